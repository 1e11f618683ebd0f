#pragma once

// Starting the built program from a test without meeting the user's own running Corvel: a
// private runtime folder, home and data folders under one temporary root, the offscreen
// platform and no motion. The program is a separate process, so waits here poll the file
// system instead of running an event loop.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <functional>

namespace corvel::testing {

// The environment of a program whose every folder lies under root.
inline QProcessEnvironment programEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = root + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVEL_REDUCE_MOTION"), QStringLiteral("1"));
    // No desktop-database tools: they would touch nothing of ours anyway.
    env.insert(QStringLiteral("PATH"), root);
    return env;
}

// The application's home folder of such a program, where its workspace and models land.
inline QString programHome(const QString &root)
{
    return root + QStringLiteral("/data/Dastrim/Corvel/corvel");
}

// The whole file, or nothing when it cannot be read (yet).
inline QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Checks the condition every 50 ms until it holds or the bound passes. A whole program starts
// in these tests, which on a busy machine can take many seconds.
inline bool eventually(const std::function<bool()> &condition, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace corvel::testing
