#include "platform/desktop/launcher.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace corvel::desktop {

namespace {

// The opener on `path` alone, without a terminal to read from or write to. The path is one
// argument, never parsed by a shell; "--" is not needed because the path is absolute and so
// never looks like an option.
void prepare(QProcess &process, const QString &program, const QString &path)
{
    process.setProgram(program);
    process.setArguments({QFileInfo(path).absoluteFilePath()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

} // namespace

XdgLauncher::XdgLauncher(QString program, int settleMs)
    : m_program(std::move(program)), m_settleMs(settleMs)
{}

QString XdgLauncher::resolvedProgram() const
{
    return QFileInfo(m_program).isAbsolute() ? m_program
                                             : QStandardPaths::findExecutable(m_program);
}

QCoro::Task<bool> XdgLauncher::openLocalFile(QString path)
{
    const QString program = resolvedProgram();
    if (program.isEmpty() || !QFileInfo(path).isFile())
        co_return false;
    // Owned by nobody: an opener that outlives this call deletes itself when it ends, and is
    // never killed for taking long.
    QPointer<QProcess> process = new QProcess;
    prepare(*process, program, path);
    process->start();
    const bool started =
        co_await qCoro(process.data()).waitForStarted(std::chrono::milliseconds(m_settleMs));
    if (!process)
        co_return false;
    if (!started) {
        process->deleteLater();
        co_return false;
    }
    const bool finished =
        co_await qCoro(process.data()).waitForFinished(std::chrono::milliseconds(m_settleMs));
    if (!process)
        co_return false;
    if (!finished) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    process->deleteLater();
    co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

bool XdgLauncher::showFolder(QString path)
{
    const QString program = resolvedProgram();
    if (program.isEmpty() || !QFileInfo(path).isDir())
        return false;
    QProcess process;
    prepare(process, program, path);
    return process.startDetached();
}

} // namespace corvel::desktop
