#include "tests/support/program_sandbox.h"
#include "tests/support/tamso_weights_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A small valid model file; the context length tells the files apart.
QByteArray modelFile(int context)
{
    corvel::test::TamsoModelSpec spec;
    spec.context = context;
    const std::vector<std::uint8_t> bytes =
        corvel::test::tamsoFile(spec, corvel::test::zeroWeights(spec));
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

using corvel::testing::eventually;
using corvel::testing::readWholeFile;

// Runs the built program with a private runtime folder, home and desktop folders, so that a
// test never meets the user's own running Corvel.
class ProgramTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QProcess first;

    QProcessEnvironment environment() const
    {
        return corvel::testing::programEnvironment(root.path());
    }

    void startFirst(const QStringList &arguments = {})
    {
        first.setProcessEnvironment(environment());
        first.start(QStringLiteral(CORVEL_PROGRAM), arguments);
        ASSERT_TRUE(first.waitForStarted(10000));
        // Ready once it listens on its instance socket.
        const QString socket = root.path() + QStringLiteral("/run/corvel/PELLUND_CORVEL_WINDOW");
        ASSERT_TRUE(eventually([&] { return QFile::exists(socket); }))
            << "the first instance never listened";
    }

    int runSecond(const QStringList &arguments, int timeoutMs = 30000) const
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

    // The application's home folder, where an installed model lands.
    QString home() const { return corvel::testing::programHome(root.path()); }
    QString installed() const { return home() + QStringLiteral("/Tamso.imported.corvel"); }

    QString writeModel(const QString &name, int context) const
    {
        const QString path = root.path() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(modelFile(context));
        return path;
    }

    // Waits until the installed model holds bytes.
    bool installedBecomes(const QByteArray &bytes) const
    {
        return eventually([&] { return readWholeFile(installed()) == bytes; });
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

TEST_F(ProgramTest, LaterStartsHandOverModelFilesThatTheRunningOneInstalls)
{
    startFirst();
    // The exact extension, upper case, 7 bytes: handed over and accepted (there is no such
    // file, so nothing is installed from it).
    EXPECT_EQ(runSecond({QStringLiteral(".CORVEL")}), 0);
    // The running program fetches every file handed over and installs it, so more than the
    // four places of the queue go through one after the other.
    for (int i = 0; i < 6; ++i) {
        const QString path = writeModel(QStringLiteral("m%1.corvel").arg(i), 24 + i);
        ASSERT_EQ(runSecond({path}), 0) << i;
        EXPECT_TRUE(installedBecomes(modelFile(24 + i))) << i;
    }
    // Without arguments the running window is asked to come forward.
    EXPECT_EQ(runSecond({}), 0);
}

TEST_F(ProgramTest, OtherArgumentsLeaveAtOnceWithoutContact)
{
    startFirst();
    const QString spaced = writeModel(QStringLiteral(".corvel "), 30);
    const QString a = writeModel(QStringLiteral("a.corvel"), 31);
    const QString b = writeModel(QStringLiteral("b.corvel"), 32);
    const QStringList cases[] = {
        {spaced},
        {QString(32769 - 7, u'a') + QStringLiteral(".corvel")},
        {a, b},
        {QStringLiteral("--help"), a},
    };
    for (const QStringList &arguments : cases)
        EXPECT_EQ(runSecond(arguments), 0) << arguments.join(u' ').left(40).toStdString();
    // None of them was handed over: the next file handed over is the first one installed,
    // with nothing before it to back up.
    const QString last = writeModel(QStringLiteral("last.corvel"), 40);
    EXPECT_EQ(runSecond({last}), 0);
    EXPECT_TRUE(installedBecomes(modelFile(40)));
    EXPECT_TRUE(QDir(home()).entryList({QStringLiteral("model-backup-*")}, QDir::Dirs).isEmpty());
}

TEST_F(ProgramTest, TheAssociationIsWrittenOnlyWithoutArguments)
{
    const QString mimePackage =
        root.path() + QStringLiteral("/data/mime/packages/pellund-corvel.xml");
    startFirst({QStringLiteral("/m/model.corvel")});
    EXPECT_FALSE(QFile::exists(mimePackage));
    TearDown();

    startFirst();
    EXPECT_TRUE(eventually(
        [&] { return QFile::exists(root.path() + QStringLiteral("/config/mimeapps.list")); }));
    EXPECT_TRUE(QFile::exists(mimePackage));
}

} // namespace
