// Loaded into the program under test, this plays the user through the widgets alone: once the
// home page's composer is shown and the model picker names the loaded model, it types the
// question from CORVEL_PROBE_QUESTION and presses Enter; once the workspace document at
// CORVEL_PROBE_WORKSPACE holds an answer, it writes what the window shows to CORVEL_PROBE_OUT
// (one JSON object: "page", the class of the page around the answer, and "shown", the texts
// of the answer view). With CORVEL_PROBE_SETUP_NAME it goes through the first-run setup
// instead (setup_probe.h). Without CORVEL_PROBE_OUT it does nothing.

#include "tests/support/probe_widgets.h"
#include "tests/support/setup_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

namespace {

using namespace corvel::test;

class Probe : public QObject
{
public:
    explicit Probe(QObject *parent) : QObject(parent)
    {
        m_question = qEnvironmentVariable("CORVEL_PROBE_QUESTION");
        m_out = qEnvironmentVariable("CORVEL_PROBE_OUT");
        m_workspace = qEnvironmentVariable("CORVEL_PROBE_WORKSPACE");
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &Probe::tick);
        m_timer.start();
    }

private:
    // The home page's message field, once the loaded model is named beside it.
    QTextEdit *readyField() const
    {
        QTextEdit *field = nullptr;
        bool modelNamed = false;
        for (QWidget *widget : visibleWidgets()) {
            if (widget->objectName() == QLatin1String("message-input") &&
                ancestorOfClass(widget, "corvel::HomePage"))
                field = qobject_cast<QTextEdit *>(widget);
            // The picker names the model once one is loaded and answers the chats.
            if (widget->inherits("corvel::ModelStatus") &&
                widget->accessibleName() == QLatin1String("Ondrel"))
                modelNamed = true;
        }
        return modelNamed ? field : nullptr;
    }

    bool answerStored() const
    {
        QFile file(m_workspace);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonArray chats = QJsonDocument::fromJson(file.readAll())["chats"].toArray();
        if (chats.isEmpty())
            return false;
        const QJsonArray messages = chats.first()["messages"].toArray();
        return messages.size() >= 2 && messages.at(1)["role"].toString() == "assistant";
    }

    void tick()
    {
        if (!m_sent) {
            QTextEdit *field = readyField();
            if (!field)
                return;
            typeText(field, m_question);
            QTest::keyClick(field, Qt::Key_Return);
            m_sent = true;
            return;
        }
        if (!answerStored())
            return;
        // What the page shows of the answer, as the user reads it.
        QJsonArray texts;
        QString page;
        for (QWidget *widget : visibleWidgets()) {
            QWidget *answer = ancestorOfClass(widget, "corvel::AssistantText");
            if (!answer)
                continue;
            QString text;
            if (auto *browser = qobject_cast<QTextBrowser *>(widget))
                text = browser->toPlainText();
            else if (auto *code = qobject_cast<QPlainTextEdit *>(widget))
                text = code->toPlainText();
            else
                continue;
            texts.append(text);
            if (QWidget *host = ancestorOfClass(answer, "corvel::ChatPage"))
                page = QString::fromLatin1(host->metaObject()->className());
        }
        if (texts.isEmpty())
            return;
        m_timer.stop();
        writeJson(m_out, QJsonObject{{"page", page}, {"shown", texts}});
    }

    QString m_question;
    QString m_out;
    QString m_workspace;
    QTimer m_timer;
    bool m_sent = false;
};

void startProbe()
{
    if (qEnvironmentVariableIsEmpty("CORVEL_PROBE_OUT"))
        return;
    // Started once the application object exists, on its thread. A name to type makes it
    // the first-run setup's user, else the one who asks a question.
    const bool setup = qEnvironmentVariableIsSet("CORVEL_PROBE_SETUP_NAME");
    QTimer::singleShot(0, qApp, [setup] {
        if (setup)
            startSetupProbe(qApp);
        else
            new Probe(qApp);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
