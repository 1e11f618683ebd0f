#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs the built program with a private runtime folder, home and desktop folders, so that a
// test never meets the user's own running Corvel.
class ProgramTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QProcess first;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString runtime = root.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), root.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVEL_REDUCE_MOTION"), QStringLiteral("1"));
        // No desktop-database tools: they would touch nothing of ours anyway.
        env.insert(QStringLiteral("PATH"), root.path());
        return env;
    }

    void startFirst(const QStringList &arguments = {})
    {
        first.setProcessEnvironment(environment());
        first.start(QStringLiteral(CORVEL_PROGRAM), arguments);
        ASSERT_TRUE(first.waitForStarted(10000));
        // Ready once it listens on its instance socket.
        const QString socket = root.path() + QStringLiteral("/run/corvel/PELLUND_CORVEL_WINDOW");
        for (int i = 0; i < 200; ++i) {
            if (QFile::exists(socket))
                return;
            QThread::msleep(50);
        }
        FAIL() << "the first instance never listened";
    }

    int runSecond(const QStringList &arguments, int timeoutMs = 20000) const
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(QStringLiteral(CORVEL_PROGRAM), arguments);
        if (!second.waitForFinished(timeoutMs)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.terminate();
            if (!first.waitForFinished(5000)) {
                first.kill();
                first.waitForFinished();
            }
        }
    }
};

TEST_F(ProgramTest, LaterStartsHandOverModelFilesUntilTheQueueIsFull)
{
    startFirst();
    // The exact extension, upper case, 7 bytes: handed over and accepted.
    EXPECT_EQ(runSecond({QStringLiteral(".CORVEL")}), 0);
    // Three more fill the queue of four (the application has not fetched any), the next is
    // refused.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(runSecond({QStringLiteral("/m/%1.corvel").arg(i)}), 0);
    EXPECT_EQ(runSecond({QStringLiteral("/m/full.corvel")}), 1);
    // Without arguments the running window is asked to come forward.
    EXPECT_EQ(runSecond({}), 0);
}

TEST_F(ProgramTest, OtherArgumentsLeaveAtOnceWithoutContact)
{
    startFirst();
    const QStringList cases[] = {
        {QStringLiteral(".corvel ")},
        {QString(32769 - 7, u'a') + QStringLiteral(".corvel")},
        {QStringLiteral("a.corvel"), QStringLiteral("b.corvel")},
        {QStringLiteral("--help")},
    };
    for (const QStringList &arguments : cases)
        EXPECT_EQ(runSecond(arguments, 5000), 0) << arguments.join(u' ').left(40).toStdString();
    // None of them took a place in the queue.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(runSecond({QStringLiteral("/m/%1.corvel").arg(i)}), 0);
    EXPECT_EQ(runSecond({QStringLiteral("/m/full.corvel")}), 1);
}

TEST_F(ProgramTest, TheAssociationIsWrittenOnlyWithoutArguments)
{
    const QString mimePackage =
        root.path() + QStringLiteral("/data/mime/packages/pellund-corvel.xml");
    startFirst({QStringLiteral("/m/model.corvel")});
    EXPECT_FALSE(QFile::exists(mimePackage));
    TearDown();

    startFirst();
    bool written = false;
    for (int i = 0; i < 100 && !written; ++i) {
        written = QFile::exists(root.path() + QStringLiteral("/config/mimeapps.list"));
        if (!written)
            QThread::msleep(50);
    }
    EXPECT_TRUE(written);
    EXPECT_TRUE(QFile::exists(mimePackage));
}

} // namespace
