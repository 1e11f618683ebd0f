// The built program in its own window, used as a person would: a question typed into the home
// page's composer is answered by the shipped model in the chat page and stored, and a model
// file handed over by a later start is installed in the running program.

#include "app/core/workspace.h"
#include "tests/support/tamso_weights_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using corvel::Workspace;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

// Letters and digits only: the page lays light markup out as text, the document keeps it.
QString lettersOf(const QString &text)
{
    QString letters;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            letters += c.toLower();
    }
    return letters;
}

class ProgramWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QProcess program;

    QString home() const { return root.path() + QStringLiteral("/data/Dastrim/Corvel/corvel"); }
    QString workspacePath() const { return home() + QStringLiteral("/workspace.json"); }
    QString probeOut() const { return root.path() + QStringLiteral("/probe.json"); }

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
        env.insert(QStringLiteral("PATH"), root.path());
        return env;
    }

    // A workspace past the first-run setup whose questions the local model answers, without
    // lookups on the network.
    void writeWorkspace()
    {
        Workspace::Changes changes;
        changes.profileConfigured = true;
        changes.name = QStringLiteral("Тест");
        changes.tamsoAutoSearch = false;
        QDir().mkpath(home());
        QFile file(workspacePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(Workspace::initial().copyWith(changes).toJsonText()));
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000)) {
                program.kill();
                program.waitForFinished();
            }
        }
    }
};

TEST_F(ProgramWindowTest, AQuestionOnHomeIsAnsweredByTheShippedModelAndAHandedOverModelIsInstalled)
{
    writeWorkspace();
    const QString question = QStringLiteral("Привет! Что ты умеешь?");
    QProcessEnvironment env = environment();
    // The probe types into the window from inside the program, through its widgets only.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVEL_WINDOW_PROBE));
    env.insert(QStringLiteral("CORVEL_PROBE_QUESTION"), question);
    env.insert(QStringLiteral("CORVEL_PROBE_WORKSPACE"), workspacePath());
    env.insert(QStringLiteral("CORVEL_PROBE_OUT"), probeOut());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(CORVEL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Loading the model, typing, answering and storing take a while on a busy machine.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(probeOut()); }, 120'000))
        << "no answer was shown; the program "
        << (program.state() == QProcess::NotRunning ? "ended" : "still runs");

    const QJsonObject document = QJsonDocument::fromJson(readFile(workspacePath())).object();
    const QJsonArray chats = document["chats"].toArray();
    ASSERT_EQ(chats.size(), 1);
    const QJsonArray messages = chats.first()["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0)["text"].toString(), question);
    EXPECT_EQ(messages.at(1)["role"].toString(), QStringLiteral("assistant"));
    const QString answer = messages.at(1)["text"].toString();
    ASSERT_FALSE(lettersOf(answer).isEmpty()) << "the stored answer is empty";

    // The chat page shows that answer.
    const QJsonObject probe = QJsonDocument::fromJson(readFile(probeOut())).object();
    EXPECT_EQ(probe["page"].toString(), QStringLiteral("corvel::ChatPage"));
    QString shown;
    for (const QJsonValue &text : probe["shown"].toArray())
        shown += text.toString();
    EXPECT_EQ(lettersOf(shown), lettersOf(answer)) << shown.toStdString();

    // A later start hands a model file over; the running program installs and selects it.
    corvel::test::TamsoModelSpec spec;
    spec.context = 40;
    const std::vector<std::uint8_t> bytes =
        corvel::test::tamsoFile(spec, corvel::test::zeroWeights(spec));
    const QByteArray model(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    const QString modelPath = root.path() + QStringLiteral("/other.corvel");
    {
        QFile file(modelPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(model);
    }
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(CORVEL_PROGRAM), {modelPath});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor(
        [&] { return readFile(home() + QStringLiteral("/Tamso.imported.corvel")) == model; },
        30'000));
    EXPECT_EQ(program.state(), QProcess::Running);
    // The conversation is kept through the install.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(workspacePath()))["chats"].toArray().size(), 1);
}

} // namespace
