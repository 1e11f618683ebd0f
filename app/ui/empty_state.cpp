/*
 * Shows a notice made of an icon, a title and an optional message and button in a scrolling
 * column. The constructor builds the children once; setProps then fills, shows or hides them.
 * Title and message follow the language and the zoom by themselves, while the button's text is
 * translated here, both when it is set and on a language change. The action callback is kept apart
 * from the compared data.
 */
#include "app/ui/empty_state.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

// The icon at 36 px in the on-surface-variant colour.
class EmptyIcon : public QWidget
{
public:
    explicit EmptyIcon(QWidget *parent) : QWidget(parent) {}
    void setName(const QString &name)
    {
        m_name = name;
        update();
    }
    QSize sizeHint() const override { return UiScale::size(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, m_name, rect(),
                  QColor::fromRgba(AppearanceContext::palette(this).onSurfaceVariant),
                  layoutDirection());
    }

private:
    QString m_name;
};

} // namespace

EmptyState::EmptyState(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    // Together with the stretch at the end this centres the column vertically, as the body is
    // resized to fill the viewport. Once the content is taller, the stretches shrink to nothing
    // and the area scrolls.
    m_column->addStretch(1);
    auto *icon = new EmptyIcon(body);
    m_icon = icon;
    m_column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = new ElidedText(body);
    m_title->setTextStyle(TextStyle::titleLarge);
    m_title->setMaxLines(0);
    m_title->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(m_title);
    m_message = new ElidedText(body);
    m_message->setTextStyle(TextStyle::bodyMedium);
    m_message->setMaxLines(0);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setInk(&color::ColorScheme::onSurfaceVariant);
    m_column->addWidget(m_message);
    m_action = new QPushButton(body);
    setStyleRole(m_action, StyleRole::filled);
    m_action->setCursor(Qt::PointingHandCursor);
    // Reads the stored callback at click time, so setProps can replace it without a new
    // connection.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_props.actions.onAction)
            m_props.actions.onAction();
    });
    m_column->addWidget(m_action, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    // The page behind paints the background (a backdrop, a card).
    setScrolledContent(scroll, body);
    outer->addWidget(scroll);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &EmptyState::applyMetrics);
    applyMetrics();
    // Takes the full path because m_initialised is still false, which hides the message and the
    // button.
    setProps({});
}

void EmptyState::applyMetrics()
{
    m_column->setContentsMargins(UiScale::px(24), UiScale::px(24), UiScale::px(24),
                                 UiScale::px(24));
    m_column->setSpacing(UiScale::px(12));
    // The icon's size hint depends on the zoom, so the layout has to ask for it again.
    m_icon->updateGeometry();
}

void EmptyState::setProps(EmptyStateProps props)
{
    // Taken before the comparison because callbacks cannot be compared: a new one takes effect
    // even when the data is unchanged. Without a callback the button is disabled.
    m_props.actions = std::move(props.actions);
    m_action->setEnabled(bool(m_props.actions.onAction));
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    const EmptyStateProps::Data &d = m_props.data;
    // The cast holds because the constructor stores an EmptyIcon in m_icon and nothing reassigns
    // it.
    static_cast<EmptyIcon *>(m_icon)->setName(d.icon);
    m_title->setSourceText(d.title);
    m_message->setSourceText(d.message);
    m_message->setVisible(!d.message.isEmpty());
    m_action->setVisible(!d.actionLabel.isEmpty());
    m_action->setText(d.actionLabel.isEmpty() ? QString() : TranslationContext::tr(d.actionLabel));
}

void EmptyState::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && !m_props.data.actionLabel.isEmpty())
        m_action->setText(TranslationContext::tr(m_props.data.actionLabel));
    QWidget::changeEvent(event);
}

} // namespace corvel
