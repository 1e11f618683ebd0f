/*
 * Checks how files and folders are handed to an external opener, and what the Qt file dialogs
 * offer and return. Small shell scripts in a temporary folder play the opener: they record the
 * path they were given in a file named opened, then either exit with a chosen status or keep
 * running until a file named close appears. Asynchronous results are awaited with QCoro::waitFor,
 * which runs an event loop meanwhile. The dialog tests depend on events being handled too, because
 * a timer has to dismiss the dialog.
 */
#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/launcher.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel::desktop {
namespace {

// A stand-in for xdg-open that records its argument and exits with the given status.
QString fakeOpener(const QTemporaryDir &dir, int status)
{
    // The status is part of the name, so scripts for different statuses can share one folder.
    const QString path = dir.path() + QStringLiteral("/opener-%1").arg(status);
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // printf with '%s' adds no newline and leaves the path as it is, so the record can be compared
    // exactly. QString::arg replaces only a percent sign followed by digits and leaves the %s
    // alone.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1/opened\"\nexit %2\n")
                     .arg(dir.path())
                     .arg(status)
                     .toUtf8());
    // Closing flushes the buffered text, so the script is complete before anyone runs it.
    script.close();
    // A newly created file is not executable, and without this the opener could not be started.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(XdgLauncher, ReportsWhetherAnApplicationTookTheFile)
{
    QTemporaryDir dir;
    // A name with a space, quotes and a dollar: passed as one argument, never through a shell.
    const QString file = dir.path() + QStringLiteral("/my \"notes\" $HOME.txt");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The file has to exist, since the launcher turns down missing ones.
    QFile(file).open(QIODevice::WriteOnly);

    struct Case
    {
        int status;
        bool opened;
    } const cases[] = {{0, true}, {3, false}, {4, false}};
    // Only exit status 0 counts as opened. The script's redirect overwrites the record on each
    // run.
    for (const Case &c : cases) {
        // The script ends well within 5000 ms, so its status decides the result and not the time
        // limit.
        XdgLauncher launcher(fakeOpener(dir, c.status), 5000);
        EXPECT_EQ(QCoro::waitFor(launcher.openLocalFile(file)), c.opened) << c.status;
        QFile record(dir.path() + QStringLiteral("/opened"));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(record.readAll()), file);
    }
}

TEST(XdgLauncher, AMissingFileOrOpenerOpensNothing)
{
    QTemporaryDir dir;
    XdgLauncher launcher(fakeOpener(dir, 0), 5000);
    EXPECT_FALSE(QCoro::waitFor(launcher.openLocalFile(dir.path() + QStringLiteral("/none"))));
    // No record exists, so the missing file was noticed before the opener was started.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/opened")));
    XdgLauncher nowhere(dir.path() + QStringLiteral("/no-such-opener"), 5000);
    const QString file = dir.path() + QStringLiteral("/a.txt");
    // The file exists this time, which leaves the missing opener as the only reason to fail.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(QCoro::waitFor(nowhere.openLocalFile(file)));
}

// An opener that runs the application itself and returns only when it is closed (xdg-open
// outside a desktop environment): it waits until the test closes it.
QString foregroundOpener(const QTemporaryDir &dir)
{
    const QString path = dir.path() + QStringLiteral("/foreground-opener");
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // Looks for the close file every 50 ms, then leaves a closed file as proof that the script
    // reached its own end and was not killed.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1/opened\"\n"
                                "while [ ! -e \"%1/close\" ]; do sleep 0.05; done\n"
                                "touch \"%1/closed\"\n")
                     .arg(dir.path())
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(XdgLauncher, AnApplicationRunningInTheOpenersPlaceHasTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/a.txt");
    QFile(file).open(QIODevice::WriteOnly);
    // The 200 ms run out while the script is still looping. An opener that is still running by
    // then counts as having taken the file.
    XdgLauncher launcher(foregroundOpener(dir), 200);
    EXPECT_TRUE(QCoro::waitFor(launcher.openLocalFile(file)));
    // Still running: it was neither killed nor waited for.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/closed")));
    QFile(dir.path() + QStringLiteral("/close")).open(QIODevice::WriteOnly);
    // This also holds the test until the script is done, before the temporary folder is deleted.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(dir.path() + QStringLiteral("/closed")); }, 30'000));
}

TEST(XdgLauncher, AFolderIsShownWithoutWaitingForTheFileManager)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/data $HOME 'x'");
    QDir().mkpath(folder);
    XdgLauncher launcher(foregroundOpener(dir), 200);
    // The answer is a plain bool that only says the opener was started, so the test has to poll
    // for the record.
    EXPECT_TRUE(launcher.showFolder(folder));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(dir.path() + QStringLiteral("/opened")); }, 30'000));
    QFile record(dir.path() + QStringLiteral("/opened"));
    // The opener may still be writing; wait for the whole path.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each try opens the file afresh and so reads from its beginning. The shell creates
            // the file before printf fills it, which means its existence alone does not prove its
            // content.
            record.open(QIODevice::ReadOnly);
            const bool whole = QString::fromUtf8(record.readAll()) == folder;
            record.close();
            return whole;
        },
        30'000));
    QFile(dir.path() + QStringLiteral("/close")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(dir.path() + QStringLiteral("/closed")); }, 30'000));

    EXPECT_FALSE(launcher.showFolder(dir.path() + QStringLiteral("/no-such-folder")));
    XdgLauncher nowhere(dir.path() + QStringLiteral("/no-such-opener"));
    // The folder exists, so the false comes from the opener that could not be started.
    EXPECT_FALSE(nowhere.showFolder(folder));
}

TEST(QtFileDialogs, ACancelledDialogChoosesNothing)
{
    QtFileDialogs dialogs;
    // Set up before the call because the test then waits inside it. The timer fires from the event
    // loop once the dialog is open, and other top-level widgets are passed over by the cast.
    QTimer::singleShot(50, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                dialog->reject();
        }
    });
    EXPECT_EQ(QCoro::waitFor(dialogs.pickFolder(nullptr, QStringLiteral("x"))), std::nullopt);
}

TEST(QtFileDialogs, AnOpenDialogOffersOnlyItsTypeGroups)
{
    QtFileDialogs dialogs;
    QStringList offered;
    QTimer::singleShot(50, [&offered] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
                // The filters are read while the dialog is still open, before reject closes it.
                offered = dialog->nameFilters();
                dialog->reject();
            }
        }
    });
    const QList<FileTypeGroup> groups{
        {QStringLiteral("Ondrel"), {QStringLiteral("application/octet-stream")}, {"corvel"}},
        {QStringLiteral("Pictures"), {}, {"png", "jpg"}}};
    EXPECT_TRUE(QCoro::waitFor(dialogs.pickFiles(nullptr, QString(), false, groups)).isEmpty());
    // Each filter is built from the group's name and extensions, so png and jpg become (*.png
    // *.jpg). The MIME type does not show, and no entry for all files is added.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Ondrel (*.corvel)"),
                                    QStringLiteral("Pictures (*.png *.jpg)")}));
}

} // namespace
} // namespace corvel::desktop
