/*
 * Keeps a row of two icon buttons in step with the owner's props. Clicks go out through the
 * actions, and the selected look comes back in through setProps(). Three inputs decide what is
 * seen: the props, whether the row is offered, and which buttons are folded; each setter stores
 * its part and ends in applyVisibility(), which shows or hides the buttons first and the row after
 * them.
 */
#include "app/ui/browser_buttons.h"

#include "app/ui/icon_button.h"
#include "app/ui/ui_scale.h"

#include <QHBoxLayout>

namespace corvel {

BrowserButtons::BrowserButtons(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_swap = new IconButton(QStringLiteral("swap"), IconButton::Kind::standard, 40, this);
    m_swap->setObjectName(QStringLiteral("swap-panes"));
    m_swap->setToolTipSource(QStringLiteral("Поменять панели местами"));
    m_layout->addWidget(m_swap);
    m_toggle = new IconButton(QStringLiteral("globe"), IconButton::Kind::standard, 40, this);
    m_toggle->setObjectName(QStringLiteral("toggle-browser"));
    // A checkable button flips itself before it sends clicked, so the handler below has to put the
    // mark back.
    m_toggle->setCheckable(true);
    m_layout->addWidget(m_toggle);
    connect(m_swap, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onSwap)
            m_props.actions.onSwap();
    });
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        // Only the props move the mark; a click only asks.
        m_toggle->setChecked(m_props.data.shown);
        if (m_props.actions.onToggle)
            m_props.actions.onToggle();
    });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BrowserButtons::applyMetrics);
    applyMetrics();
    setProps({});
}

void BrowserButtons::applyMetrics()
{
    m_layout->setSpacing(UiScale::px(4));
    updateGeometry();
}

void BrowserButtons::setProps(BrowserButtonsProps props)
{
    // Functions cannot be compared, so the actions are taken over on each call and only the data
    // decides whether the looks are redone. Without m_initialised the constructor's default props
    // would count as unchanged and leave the toggle without a tooltip.
    const bool same = m_initialised && props.data == m_props.data;
    m_props = std::move(props);
    m_initialised = true;
    m_swap->setEnabled(bool(m_props.actions.onSwap));
    m_toggle->setEnabled(bool(m_props.actions.onToggle));
    if (same)
        return;
    const bool shown = m_props.data.shown;
    m_toggle->setChecked(shown);
    m_toggle->setKind(shown ? IconButton::Kind::tonal : IconButton::Kind::standard);
    m_toggle->setToolTipSource(shown ? QStringLiteral("Скрыть браузер")
                                     : QStringLiteral("Показать браузер"));
    applyVisibility();
}

void BrowserButtons::setOffered(bool offered)
{
    m_offered = offered;
    applyVisibility();
}

void BrowserButtons::setFolded(bool swap, bool toggle)
{
    m_swapFolded = swap;
    m_toggleFolded = toggle;
    applyVisibility();
}

void BrowserButtons::applyVisibility()
{
    // The row's own state is derived below from isHidden(), which reads a button's own flag.
    // isVisible() would stay false while the row is hidden, and the row could not come back.
    m_swap->setVisible(m_props.data.shown && !m_swapFolded);
    m_toggle->setVisible(!m_toggleFolded);
    // Shown only within a header: a row without a parent is not made a window of its own.
    const bool wanted = m_offered && (!m_swap->isHidden() || !m_toggle->isHidden());
    if (!wanted)
        hide();
    else if (parentWidget())
        show();
    updateGeometry();
    adjustSize();
}

QSize BrowserButtons::sizeHint() const
{
    // Summed from the buttons shown, so a fold is measured at once.
    int width = 0;
    int shown = 0;
    for (const IconButton *button : {m_swap, m_toggle}) {
        if (button->isHidden())
            continue;
        width += button->sizeHint().width();
        ++shown;
    }
    // Gaps count only between shown buttons: two of 40 px with a spacing of 4 give 84, one gives
    // 40, none gives 0.
    return {width + qMax(0, shown - 1) * m_layout->spacing(), m_toggle->sizeHint().height()};
}

} // namespace corvel
