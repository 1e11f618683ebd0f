/*
 * Walks a list of steps by polling: a 50 ms timer runs the current step until it returns true,
 * then moves on and restarts the step clock. Early steps keep the starting text and colour that
 * later ones compare against, while snapshots gather in members. When the last step succeeds or
 * one runs out of time, the timer stops and the members go out as one JSON object. The order
 * matters, since a step acts on what the one before it left on screen.
 */
#include "tests/support/setup_probe.h"

#include "tests/support/probe_widgets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace corvel::test {

namespace {

// Each step has this long to come about; a busy machine loads the program slowly.
constexpr qint64 kStepMs = 60'000;

QString direction(const QWidget *widget)
{
    return widget->layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                        : QStringLiteral("ltr");
}

// Read from the top-level window's palette, not the widget's own, and returned as text such as
// #1e1e1e, so two readings compare as strings.
QString windowColor(const QWidget *widget)
{
    return widget->window()->palette().color(QPalette::Window).name();
}

class SetupProbe : public QObject
{
public:
    explicit SetupProbe(QObject *parent) : QObject(parent)
    {
        m_name = qEnvironmentVariable("CORVEL_PROBE_SETUP_NAME");
        m_theme = qEnvironmentVariable("CORVEL_PROBE_SETUP_THEME");
        m_language = qEnvironmentVariable("CORVEL_PROBE_SETUP_LANGUAGE");
        m_out = qEnvironmentVariable("CORVEL_PROBE_OUT");
        m_workspace = qEnvironmentVariable("CORVEL_PROBE_WORKSPACE");
        m_steps = {
            {"the setup page with its name field and start button",
             [this] {
                 if (!field() || !start() || !field()->isEnabled() || !start()->isEnabled())
                     return false;
                 // The text and colour before any choice are the baseline: the themed and
                 // translated steps wait until the live values differ from these.
                 m_startText = start()->text();
                 m_startColor = windowColor(start());
                 return snapshot("start");
             }},
            {"typing the name",
             [this] {
                 if (!field())
                     return false;
                 // Typing is a step of its own because a step that returns false runs again: with
                 // the check of the text in here, a retry would type the name once more.
                 typeText(field(), m_name);
                 return true;
             }},
            {"the typed name in the name field",
             [this] { return field() && field()->text() == m_name && snapshot("typed"); }},
            {"a click on the theme button",
             [this] {
                 return click(shownNamed(QStringLiteral("theme-button"), "corvel::SetupPage"));
             }},
            {"a click on the card of the theme",
             [this] {
                 return click(
                     shownNamed(QStringLiteral("theme-") + m_theme, "corvel::ThemeDialogContent"));
             }},
            {"the theme dialog closed and the window in the chosen theme",
             [this] {
                 // The snapshot stands last in the chain, so nothing is recorded until the dialog
                 // has gone and the colour has changed.
                 return !shownOfClass("corvel::ThemeDialogContent") && start() &&
                        windowColor(start()) != m_startColor && snapshot("themed");
             }},
            {"a click on the language button",
             [this] {
                 return click(shownNamed(QStringLiteral("language-button"), "corvel::SetupPage"));
             }},
            {"a click on the row of the language",
             [this] {
                 return click(shownNamed(QStringLiteral("language-") + m_language,
                                         "corvel::LanguagePicker"));
             }},
            {"the language dialog closed and the start button in the chosen language",
             [this] {
                 return !shownOfClass("corvel::LanguagePicker") && start() &&
                        start()->text() != m_startText && snapshot("translated");
             }},
            {"a click on the start button",
             [this] {
                 // Read before the click, so the document cannot hold anything the click itself
                 // causes to be written.
                 m_stored = storedDocument();
                 return click(start());
             }},
            {"the shell's home page",
             [this] {
                 QWidget *home = shownOfClass("corvel::HomePage");
                 if (!home)
                     return false;
                 m_shell = shellSnapshot(home);
                 return true;
             }},
        };
        m_since.start();
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &SetupProbe::tick);
        m_timer.start();
    }

private:
    // run returns true once the step has come about, or false to be asked again at the next tick;
    // awaited is the text reported if time runs out.
    struct Step
    {
        const char *awaited;
        std::function<bool()> run;
    };

    // Looked up afresh on each call, so no pointer is kept across ticks; null while the field is
    // not shown.
    QLineEdit *field() const
    {
        return qobject_cast<QLineEdit *>(
            shownNamed(QStringLiteral("profile-name"), "corvel::SetupPage"));
    }

    QPushButton *start() const
    {
        return qobject_cast<QPushButton *>(
            shownNamed(QStringLiteral("setup-start"), "corvel::SetupPage"));
    }

    // Returns false and records nothing when the field or the button is missing, which makes the
    // calling step wait.
    bool snapshot(const char *key)
    {
        QLineEdit *name = field();
        QPushButton *button = start();
        if (!name || !button)
            return false;
        m_setup[QLatin1String(key)] = QJsonObject{{"name", name->text()},
                                                  {"startText", button->text()},
                                                  {"direction", direction(button)},
                                                  {"windowColor", windowColor(button)}};
        return true;
    }

    // A file that cannot be opened gives null, while one that opens but holds no JSON object gives
    // an empty object, so the report tells the two apart.
    QJsonValue storedDocument() const
    {
        QFile file(m_workspace);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonValue::Null;
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QJsonObject shellSnapshot(QWidget *home) const
    {
        QStringList pages;
        bool setupShown = false;
        QString placeholder;
        for (QWidget *widget : visibleWidgets()) {
            const QString className = QString::fromLatin1(widget->metaObject()->className());
            if (className.endsWith(QLatin1String("Page")) && !pages.contains(className))
                pages << className;
            if (widget->inherits("corvel::SetupPage"))
                setupShown = true;
            // A widget of this name outside home is passed over, so the hint comes from the home
            // page's own composer.
            if (widget->objectName() == QLatin1String("message-input") &&
                home->isAncestorOf(widget)) {
                if (auto *edit = qobject_cast<QTextEdit *>(widget))
                    placeholder = edit->placeholderText();
            }
        }
        return QJsonObject{{"pages", QJsonArray::fromStringList(pages)},
                           {"setupShown", setupShown},
                           {"direction", direction(home)},
                           {"windowColor", windowColor(home)},
                           {"placeholder", placeholder}};
    }

    void tick()
    {
        // The index stays in range because report() stops the timer once m_next reaches the number
        // of steps.
        const Step &step = m_steps[m_next];
        if (step.run()) {
            m_since.restart();
            if (++m_next == m_steps.size())
                report(nullptr);
            return;
        }
        // Checked after the step has run, so one that succeeds late still counts.
        if (m_since.elapsed() > kStepMs)
            report(step.awaited);
    }

    void report(const char *failed)
    {
        m_timer.stop();
        // After an early failure the parts not reached keep their defaults: "stored" is null and
        // "shell" an empty object.
        QJsonObject out{{"setup", m_setup}, {"stored", m_stored}, {"shell", m_shell}};
        if (failed)
            out["failed"] = QString::fromLatin1(failed);
        writeJson(m_out, out);
    }

    QString m_name;
    QString m_theme;
    QString m_language;
    QString m_out;
    QString m_workspace;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QElapsedTimer m_since;
    QTimer m_timer;
    QString m_startText;
    QString m_startColor;
    QJsonObject m_setup;
    QJsonValue m_stored = QJsonValue::Null;
    QJsonObject m_shell;
};

} // namespace

void startSetupProbe(QObject *parent)
{
    // The parent deletes the probe; its timer ticks only while the thread's event loop runs.
    new SetupProbe(parent);
}

} // namespace corvel::test
