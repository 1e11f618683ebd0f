/*
 * Draws a scrolling row of tab chips followed by three icon buttons, and keeps the chips matched
 * to the tabs it was last given. setProps() stores data and callbacks and calls sync() when the
 * data differ; sync() reuses chips by position. Clicks travel the other way: a chip calls its
 * callback with its id, and the strip forwards it to the action held in m_props at that moment.
 * The strip does not change the tab list itself, so a click shows its result once new props
 * arrive.
 */
#include "app/browser/browser_tab_strip.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/ui_scale.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace corvel {

namespace {

// Logical units: applyMetrics() scales this with UiScale::px().
constexpr double kLabelMaxWidth = 140;

} // namespace

QString tabLabelSource(const BrowserTabEntry &tab)
{
    return tab.visit ? tab.visit->label : QString();
}

BrowserTabChip::BrowserTabChip(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // Box layouts mirror their items but not their margins, so the padding is made of items.
    m_lead = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(m_lead);
    m_label = new ElidedText(this);
    m_label->setTextStyle(TextStyle::labelLarge);
    // Lets clicks on the text reach the chip, whose mouseReleaseEvent() does the selecting.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
    m_close = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 24, this);
    m_close->setIconSize(14);
    m_close->setToolTipSource(QStringLiteral("Закрыть вкладку"));
    // Both onClose and m_id are read at click time: sync() sets the callback after construction,
    // and setTab() may have moved the chip to another tab since.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose(m_id);
    });
    row->addWidget(m_close);
    m_trail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(m_trail);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BrowserTabChip::applyMetrics);
    applyMetrics();
}

void BrowserTabChip::applyMetrics()
{
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(UiScale::px(4));
    m_lead->changeSize(UiScale::px(8), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_trail->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // changeSize() does not inform the layout that holds the spacer, so without this the row would
    // go on using its cached sizes.
    layout()->invalidate();
    m_label->setMaximumWidth(UiScale::px(kLabelMaxWidth));
    updateGeometry();
}

// Binds the chip to a tab, possibly not the one it showed before, because sync() hands out tabs by
// position. The id has to follow, since both callbacks report m_id.
void BrowserTabChip::setTab(const BrowserTabEntry &tab, bool active)
{
    m_id = tab.id;
    // Page labels are shown as they are; a blank tab's label is an interface text.
    if (tab.visit)
        m_label->setText(tab.visit->label);
    else
        m_label->setSourceText(QStringLiteral("Новая вкладка"));
    if (m_active != active) {
        m_active = active;
        update();
    }
    m_label->setInk(active ? &color::ColorScheme::onSurface
                           : &color::ColorScheme::onSurfaceVariant);
}

// The width comes from the contents and the height is fixed. Before scaling, 34 is what the
// strip's height of 46 leaves after its margins of 6 above and below.
QSize BrowserTabChip::sizeHint() const
{
    const QSize inner = layout()->sizeHint();
    return {inner.width(), UiScale::px(34)};
}

void BrowserTabChip::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    const double r = UiScale::px(10);
    // A one-pixel pen reaches half a pixel to each side of its path, so the inset keeps the
    // outline from being cut at the widget's edge.
    chip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.fillPath(chip, QColor::fromRgba(m_active ? s.surfaceContainerHighest : s.surface));
    if (!m_active) {
        QColor line = QColor::fromRgba(s.outlineVariant);
        p.setPen(QPen(line, 1));
        p.drawPath(chip);
    }
    // The active chip has its own fill and gets no hover tint.
    if (m_hovered && !m_active) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(0.06f);
        p.fillPath(chip, layer);
    }
}

// Selects on release, and only while the pointer is still over the chip, so pressing and then
// dragging away cancels the click.
void BrowserTabChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onSelect)
        onSelect(m_id);
    QWidget::mouseReleaseEvent(event);
}

void BrowserTabChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void BrowserTabChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

BrowserTabStrip::BrowserTabStrip(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row fills the viewport while the chips fit and grows wider than it when they do not. The
    // hidden bars still hold the scroll position that sync() moves.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch must stay the last item: it packs the chips towards the start, and sync()
    // inserts new ones just before it.
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // setWidget turns it on
    row->addWidget(m_scroll, 1);

    m_add = new IconButton(QStringLiteral("plus"), IconButton::Kind::standard, 36, this);
    m_add->setToolTipSource(QStringLiteral("Новая вкладка"));
    // The button handlers look the action up in m_props on each click, so one connection keeps
    // working after setProps() replaces the actions.
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onAdd)
            m_props.actions.onAdd();
    });
    m_menu = new IconButton(QStringLiteral("history"), IconButton::Kind::standard, 36, this);
    m_menu->setToolTipSource(QStringLiteral("Вкладки и история"));
    connect(m_menu, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onMenu)
            m_props.actions.onMenu();
    });
    m_closePane = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 36, this);
    m_closePane->setObjectName(QStringLiteral("close-browser-pane"));
    m_closePane->setToolTipSource(QStringLiteral("Закрыть браузер"));
    connect(m_closePane, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onClosePane)
            m_props.actions.onClosePane();
    });
    row->addWidget(m_add);
    row->addWidget(m_menu);
    row->addWidget(m_closePane);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BrowserTabStrip::applyMetrics);
    applyMetrics();
}

void BrowserTabStrip::applyMetrics()
{
    setFixedHeight(UiScale::px(kHeight));
    layout()->setContentsMargins(UiScale::px(6), UiScale::px(6), UiScale::px(6), UiScale::px(6));
    layout()->setSpacing(UiScale::px(2));
    m_rowLayout->setSpacing(UiScale::px(6));
}

BrowserTabChip *BrowserTabStrip::chip(int id) const
{
    for (BrowserTabChip *c : m_chips)
        if (c->tabId() == id)
            return c;
    return nullptr;
}

void BrowserTabStrip::setProps(BrowserTabStripProps props)
{
    // Has to be compared before the move below empties props. m_initialised makes the first call
    // sync even if its data equal the defaults.
    const bool same = m_initialised && props.data == m_props.data;
    m_props = std::move(props);
    m_initialised = true;
    // Callbacks cannot be compared, so the button states are refreshed even when the data are the
    // same.
    m_add->setEnabled(m_props.data.canAdd && bool(m_props.actions.onAdd));
    m_menu->setEnabled(bool(m_props.actions.onMenu));
    m_closePane->setVisible(bool(m_props.actions.onClosePane));
    if (!same)
        sync();
}

// Matches chips to tabs by index, not by id. With tabs 1, 2, 3 and tab 2 closed, the third chip is
// deleted and the second one is bound to tab 3.
void BrowserTabStrip::sync()
{
    const QList<BrowserTabEntry> &tabs = m_props.data.tabs;
    while (m_chips.size() > tabs.size())
        delete m_chips.takeLast();
    while (m_chips.size() < tabs.size()) {
        auto *chip = new BrowserTabChip(m_row);
        chip->onSelect = [this](int id) {
            if (m_props.actions.onSelect)
                m_props.actions.onSelect(id);
        };
        chip->onClose = [this](int id) {
            if (m_props.actions.onClose)
                m_props.actions.onClose(id);
        };
        m_rowLayout->insertWidget(m_rowLayout->count() - 1, chip);
        m_chips.append(chip);
    }
    for (qsizetype i = 0; i < tabs.size(); ++i)
        m_chips[i]->setTab(tabs[i], tabs[i].id == m_props.data.active);
    // Brings the active chip into view with a small margin at its sides; an active id that matches
    // no tab leaves the scroll position alone.
    if (BrowserTabChip *active = chip(m_props.data.active))
        m_scroll->ensureWidgetVisible(active, UiScale::px(8), 0);
}

} // namespace corvel
