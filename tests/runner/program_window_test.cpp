// The built program in its own window, used as a person would: a new user goes through the
// first-run setup into the shell; a question typed into the home page's composer is answered
// by the shipped model in the chat page and stored, and a model file handed over by a later
// start is installed in the running program.

#include "app/core/corvel_theme.h"
#include "app/core/language_pack.h"
#include "app/core/workspace.h"
#include "tests/support/program_sandbox.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/source_tree.h"
#include "tests/support/tamso_weights_writer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using corvel::CorvelTheme;
using corvel::LanguagePack;
using corvel::Workspace;

using corvel::testing::eventually;
using corvel::testing::readWholeFile;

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

    QString home() const { return corvel::testing::programHome(root.path()); }
    QString workspacePath() const { return home() + QStringLiteral("/workspace.json"); }
    QString probeOut() const { return root.path() + QStringLiteral("/probe.json"); }

    QProcessEnvironment environment() const
    {
        return corvel::testing::programEnvironment(root.path());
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

    // Starts the program with the window probe loaded and waits for what it saw.
    QJsonObject runProbe(QProcessEnvironment env)
    {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVEL_WINDOW_PROBE));
        env.insert(QStringLiteral("CORVEL_PROBE_WORKSPACE"), workspacePath());
        env.insert(QStringLiteral("CORVEL_PROBE_OUT"), probeOut());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(CORVEL_PROGRAM), {});
        if (!program.waitForStarted(10000)) {
            ADD_FAILURE() << "the program did not start";
            return {};
        }
        // Loading, typing and answering take a while on a busy machine.
        if (!eventually([&] { return QFile::exists(probeOut()); }, 120'000)) {
            ADD_FAILURE() << "the probe saw nothing; the program "
                          << (program.state() == QProcess::NotRunning ? "ended" : "still runs");
            return {};
        }
        return QJsonDocument::fromJson(readWholeFile(probeOut())).object();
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
    env.insert(QStringLiteral("CORVEL_PROBE_QUESTION"), question);
    const QJsonObject probe = runProbe(env);
    ASSERT_FALSE(probe.isEmpty()) << "no answer was shown";

    const QJsonObject document = QJsonDocument::fromJson(readWholeFile(workspacePath())).object();
    const QJsonArray chats = document["chats"].toArray();
    ASSERT_EQ(chats.size(), 1);
    const QJsonArray messages = chats.first()["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0)["text"].toString(), question);
    EXPECT_EQ(messages.at(1)["role"].toString(), QStringLiteral("assistant"));
    const QString answer = messages.at(1)["text"].toString();
    ASSERT_FALSE(lettersOf(answer).isEmpty()) << "the stored answer is empty";

    // The chat page shows that answer.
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
    EXPECT_TRUE(eventually(
        [&] { return readWholeFile(home() + QStringLiteral("/Tamso.imported.corvel")) == model; },
        30'000));
    EXPECT_EQ(program.state(), QProcess::Running);
    // The conversation is kept through the install.
    EXPECT_EQ(QJsonDocument::fromJson(readWholeFile(workspacePath()))["chats"].toArray().size(), 1);
}

// The colour of the window's pages in a theme.
QString surfaceOf(CorvelTheme theme)
{
    return QColor::fromRgba(corvel::themeScheme(theme).surface).name();
}

QString storedNameOf(CorvelTheme theme)
{
    const std::string_view stored = corvel::storedName(theme);
    return QString::fromLatin1(stored.data(), qsizetype(stored.size()));
}

TEST_F(ProgramWindowTest, ANewUserChoosesThemeLanguageAndNameInTheSetupAndLandsOnHome)
{
    ASSERT_FALSE(QFile::exists(workspacePath()));
    // Cyrillic with a letter of its own, and a space the setup trims away.
    const QString name = QStringLiteral("Алёна Смирнова ");
    const CorvelTheme startTheme = Workspace::initial().theme;
    const CorvelTheme theme = CorvelTheme::paper;
    ASSERT_NE(theme, startTheme);
    const QString language = QStringLiteral("ar");
    const LanguagePack pack = LanguagePack::fromBytes(
        readWholeFile(corvel::testsupport::sourcePath(QStringLiteral("assets/languages/ar.json"))));
    const auto translated = [&pack](const QString &source) {
        const QString *text = pack.strings.find(source);
        return text ? *text : QString();
    };
    ASSERT_FALSE(translated(QStringLiteral("Начать")).isEmpty());

    QProcessEnvironment env = environment();
    // The platform asks for Russian, so the new user's setup starts in it.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(variable));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    env.insert(QStringLiteral("CORVEL_PROBE_SETUP_NAME"), name);
    env.insert(QStringLiteral("CORVEL_PROBE_SETUP_THEME"), storedNameOf(theme));
    env.insert(QStringLiteral("CORVEL_PROBE_SETUP_LANGUAGE"), language);
    const QJsonObject probe = runProbe(env);
    ASSERT_FALSE(probe.isEmpty());
    ASSERT_FALSE(probe.contains("failed"))
        << "the probe waited in vain for " << probe["failed"].toString().toStdString() << "\n"
        << QJsonDocument(probe).toJson().toStdString();

    // The setup opens in Russian, left to right, in the default theme, with an empty name.
    const QJsonObject setup = probe["setup"].toObject();
    const QJsonObject first = setup["start"].toObject();
    EXPECT_EQ(first["startText"].toString(), QStringLiteral("Начать"));
    EXPECT_EQ(first["direction"].toString(), QStringLiteral("ltr"));
    EXPECT_EQ(first["windowColor"].toString(), surfaceOf(startTheme));
    EXPECT_EQ(first["name"].toString(), QString());
    // The chosen theme and then the chosen language show at once, and the typed name stays.
    const QJsonObject themed = setup["themed"].toObject();
    EXPECT_EQ(themed["windowColor"].toString(), surfaceOf(theme));
    EXPECT_EQ(themed["startText"].toString(), QStringLiteral("Начать"));
    const QJsonObject translatedSetup = setup["translated"].toObject();
    EXPECT_EQ(translatedSetup["startText"].toString(), translated(QStringLiteral("Начать")));
    EXPECT_EQ(translatedSetup["direction"].toString(), QStringLiteral("rtl"));
    EXPECT_EQ(translatedSetup["windowColor"].toString(), surfaceOf(theme));
    for (const char *step : {"typed", "themed", "translated"})
        EXPECT_EQ(setup[QLatin1String(step)]["name"].toString(), name) << step;

    // The previews stored nothing.
    const QJsonValue before = probe["stored"];
    if (before.isObject()) {
        EXPECT_FALSE(before["profileConfigured"].toBool());
        EXPECT_NE(before["theme"].toString(), storedNameOf(theme));
        EXPECT_NE(before["language"]["code"].toString(), language);
    }

    // The shell took the setup's place with its home page, in that theme and language.
    const QJsonObject shell = probe["shell"].toObject();
    const QJsonArray pages = shell["pages"].toArray();
    EXPECT_TRUE(pages.contains(QStringLiteral("corvel::HomePage")));
    EXPECT_FALSE(pages.contains(QStringLiteral("corvel::SetupPage")));
    EXPECT_FALSE(shell["setupShown"].toBool());
    EXPECT_EQ(shell["direction"].toString(), QStringLiteral("rtl"));
    EXPECT_EQ(shell["windowColor"].toString(), surfaceOf(theme));
    EXPECT_EQ(shell["placeholder"].toString(), translated(QStringLiteral("Напишите сообщение…")));

    // Everything chosen was stored together.
    const QJsonObject document = QJsonDocument::fromJson(readWholeFile(workspacePath())).object();
    EXPECT_TRUE(document["profileConfigured"].toBool());
    EXPECT_TRUE(document["welcomed"].toBool());
    EXPECT_EQ(document["name"].toString(), name.trimmed());
    EXPECT_EQ(document["theme"].toString(), storedNameOf(theme));
    EXPECT_EQ(document["language"]["code"].toString(), language);
    EXPECT_TRUE(document["language"]["rtl"].toBool());
}

} // namespace
