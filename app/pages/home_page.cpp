/*
 * Stacks a page frame over the brand backdrop and fills it with a scrolling greeting column and a
 * composer pinned below. Header state comes from three sources: the shell's actions, the callbacks
 * in m_props and the narrowing step the frame reports. applyHeader decides which widgets the
 * header holds, while showHeader decides how they look, so it runs again after a change to any of
 * the three. setProps passes the model and composer props on at every call and compares the data
 * just for the backdrop and the greeting.
 */
#include "app/pages/home_page.h"

#include "app/core/translation.h"
#include "app/pages/icon_text_button.h"
#include "app/pages/page_column.h"
#include "app/ui/appearance_context.h"
#include "app/ui/brand_views.h"
#include "app/ui/browser_buttons.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

// How a narrow column narrows the header: the model picker shows only its icon; with the
// title on its own line, the swap button goes, then the model picker (the settings page offers
// it too), so the browser switch stays.
enum HeaderStep
{
    // Each step keeps what the earlier ones did, so showHeader compares by order: step 2 gives a
    // compact model picker and a folded swap button, and step 3 hides the picker as well.
    compactModel = 1,
    hideSwap,
    hideModel,
};

constexpr double kMarkSize = 43;
constexpr double kGreetingSize = 30;

// The greeting, larger than any step of the type scale.
class GreetingText : public ElidedText
{
public:
    explicit GreetingText(QWidget *parent) : ElidedText(parent)
    {
        setMaxLines(3);
        // Whole words only: a name broken across lines reads as two words at this size.
        setBreakWords(false);
        setAlignment(Qt::AlignHCenter);
        applySize();
        // After the base class's own handler, so this size wins.
        connect(UiScale::notifier(), &ZoomNotifier::changed, this, &GreetingText::applySize);
    }

private:
    void applySize()
    {
        setFont(UiScale::font(kGreetingSize, QFont::DemiBold));
        updateGeometry();
    }
};

} // namespace

QString homeGreeting(const QString &name)
{
    if (name.isEmpty())
        return TranslationContext::tr("Чем сегодня займёмся?");
    QString greeting = TranslationContext::tr("Привет, {name}");
    greeting.replace(QStringLiteral("{name}"), name);
    return greeting;
}

HomePage::HomePage(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_backdrop = new BrandBackground(this);
    // Both widgets share cell 0,0 and so overlap; the frame is created second and therefore lies
    // above the backdrop.
    stack->addWidget(m_backdrop, 0, 0);
    m_frame = new PageFrame(this);
    stack->addWidget(m_frame, 0, 0);
    m_frame->setProps({{QStringLiteral("Новый чат")}, {}});

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    // This stretch and the equal one after the history button centre the group vertically when
    // there is height to spare.
    column->addStretch(1);
    m_mark = new BrandMark(kMarkSize, m_column);
    column->addWidget(m_mark, 0, Qt::AlignHCenter);
    m_greeting = new GreetingText(m_column);
    column->addWidget(m_greeting);
    m_history =
        new IconTextButton(QStringLiteral("history"), QStringLiteral("История чатов"), m_column);
    column->addWidget(m_history, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(m_column);
    // QScrollArea::setWidget turns the widget's background filling on, so it is turned off after
    // that call; set earlier, it would be undone and the column would cover the backdrop.
    m_column->setAutoFillBackground(false);
    bodyLayout->addWidget(scroll, 1);
    // The composer sits outside the scroll area, so it stays at the bottom while the greeting
    // scrolls.
    m_composer = new ComposerBlock(body);
    bodyLayout->addWidget(new PageColumn(m_composer, body));
    m_frame->setBody(body);

    m_model = new ModelStatus;
    m_browser = new IconButton(QStringLiteral("globe"), IconButton::Kind::standard);
    m_browser->setToolTipSource(QStringLiteral("Браузер"));
    applyHeader();
    // The step is stored as well as applied, so that a later showHeader from setProps or
    // applyHeader keeps the current narrowing.
    m_frame->setHeaderSteps({hideModel, compactModel, [this](int step) {
                                 m_headerStep = step;
                                 showHeader();
                             }});

    connect(m_history, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onSelect)
            m_props.actions.onSelect(Destination::chats);
    });
    connect(m_browser, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onBrowser)
            m_props.actions.onBrowser();
    });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &HomePage::applyMetrics);
    applyMetrics();
    // Runs last because it touches the widgets made above. With no callbacks yet, it disables the
    // history button and hides the browser button; m_initialised lets it set the greeting although
    // the data equals the defaults.
    setProps({});
}

void HomePage::applyMetrics()
{
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    column->setContentsMargins(UiScale::px(16), UiScale::px(16), UiScale::px(16), UiScale::px(24));
    column->setSpacing(UiScale::px(14));
}

void HomePage::setHeaderActions(const QList<QWidget *> &actions)
{
    m_shellActions.clear();
    for (QWidget *action : actions)
        m_shellActions << action;
    applyHeader();
}

void HomePage::applyHeader()
{
    QList<QWidget *> header;
    // The list holds QPointers, so an action deleted elsewhere reads as null and is left out.
    for (const QPointer<QWidget> &action : m_shellActions) {
        if (action)
            header << action;
    }
    header << m_model << m_browser;
    m_frame->setActions(header);
    showHeader();
    m_frame->fitHeader();
}

void HomePage::showHeader()
{
    const int step = m_headerStep;
    m_model->setCompact(step >= compactModel);
    m_model->setVisible(step < hideModel);
    m_browser->setVisible(bool(m_props.actions.onBrowser));
    for (const QPointer<QWidget> &action : m_shellActions) {
        // qobject_cast gives null for a deleted action and for a button of another type, so both
        // are passed over.
        if (auto *buttons = qobject_cast<BrowserButtons *>(action.data()))
            buttons->setFolded(step >= hideSwap, false);
    }
}

void HomePage::setProps(HomePageProps props)
{
    m_props.actions = std::move(props.actions);
    m_history->setEnabled(bool(m_props.actions.onSelect));
    // The callbacks have been moved out of props by now, so they are read from m_props. This comes
    // before the comparison because the callbacks may be new even when the data is the same.
    m_model->setProps({props.data.model, m_props.actions.model});
    showHeader();
    m_frame->fitHeader();
    m_composer->setProps({props.data.composer, m_props.actions.composer});
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    m_backdrop->setVisible(m_props.data.showBackdrop);
    m_greeting->setText(homeGreeting(m_props.data.name));
}

void HomePage::changeEvent(QEvent *event)
{
    // The greeting is stored as finished text and setProps would skip it for an unchanged name, so
    // it is built anew in the new language.
    if (event->type() == QEvent::LanguageChange)
        m_greeting->setText(homeGreeting(m_props.data.name));
    QWidget::changeEvent(event);
}

} // namespace corvel
