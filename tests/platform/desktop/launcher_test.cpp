#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/launcher.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel::desktop {
namespace {

// A stand-in for xdg-open that records its argument and exits with the given status.
QString fakeOpener(const QTemporaryDir &dir, int status)
{
    const QString path = dir.path() + QStringLiteral("/opener-%1").arg(status);
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1/opened\"\nexit %2\n")
                     .arg(dir.path())
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(XdgLauncher, ReportsWhetherAnApplicationTookTheFile)
{
    QTemporaryDir dir;
    // A name with a space, quotes and a dollar: passed as one argument, never through a shell.
    const QString file = dir.path() + QStringLiteral("/my \"notes\" $HOME.txt");
    QFile(file).open(QIODevice::WriteOnly);

    struct Case
    {
        int status;
        bool opened;
    } const cases[] = {{0, true}, {3, false}, {4, false}};
    for (const Case &c : cases) {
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
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/opened")));
    XdgLauncher nowhere(dir.path() + QStringLiteral("/no-such-opener"), 5000);
    const QString file = dir.path() + QStringLiteral("/a.txt");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(QCoro::waitFor(nowhere.openLocalFile(file)));
}

TEST(QtFileDialogs, ACancelledDialogChoosesNothing)
{
    QtFileDialogs dialogs;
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
                offered = dialog->nameFilters();
                dialog->reject();
            }
        }
    });
    const QList<FileTypeGroup> groups{
        {QStringLiteral("Ondrel"), {QStringLiteral("application/octet-stream")}, {"corvel"}},
        {QStringLiteral("Pictures"), {}, {"png", "jpg"}}};
    EXPECT_TRUE(QCoro::waitFor(dialogs.pickFiles(nullptr, QString(), false, groups)).isEmpty());
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Ondrel (*.corvel)"),
                                    QStringLiteral("Pictures (*.png *.jpg)")}));
}

} // namespace
} // namespace corvel::desktop
