/*
 * Builds the popup's rows and buttons and paints the rows and the switch by hand.
 * BrowserSession::changed drives sync(), which adds or removes rows at the end and binds them to
 * the tabs by index. Adding, selecting and closing a tab call BrowserPaneState directly, while the
 * history, reopen and switch entries just hand a BrowserTabAction to finish() and do none of that
 * work here. The pane state is held through a QPointer and checked before use, so the sheet can
 * outlive it.
 */
#include "app/browser/browser_tabs_sheet.h"

#include "app/browser/browser_pane_state.h"
#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Replaces the alpha of the value instead of multiplying it: with the default the result is opaque
// whatever alpha came in.
QColor argb(color::Argb value, double alpha = 1.0)
{
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(float(alpha));
    return c;
}

// One tab: a check mark on a tinted row for the active tab, a globe for the others.
class TabRow : public QWidget
{
public:
    TabRow(QWidget *parent) : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        // Box layouts mirror their items, not their margins: the room for the icon is an item.
        row->setContentsMargins(0, UiScale::px(4), 0, UiScale::px(4));
        // Covers the icon that paintEvent() draws: 16 before it and 22 for the icon leave a gap of
        // 14 before the label.
        row->addSpacing(UiScale::px(52));
        label = new ElidedText(this);
        label->setTextStyle(TextStyle::bodyLarge);
        // Clicks on the text must reach the row, which handles selection.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        close = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 40, this);
        close->setToolTipSource(QStringLiteral("Закрыть вкладку"));
        row->addWidget(close);
        row->addSpacing(UiScale::px(8));
        setMinimumHeight(UiScale::px(52));
    }

    // Called again on each sync, perhaps with another tab than before; id has to follow because
    // the select and close handlers read it when clicked.
    void set(const BrowserTabEntry &tab, bool isActive)
    {
        id = tab.id;
        active = isActive;
        if (tab.visit)
            label->setText(tab.visit->label);
        else
            label->setSourceText(QStringLiteral("Новая вкладка"));
        update();
    }

    int id = -1;
    bool active = false;
    ElidedText *label;
    // Public so that sync() can connect it; the row itself does nothing on a close click.
    IconButton *close;
    // A plain callback, since the class declares no signals of its own. Left empty, a click on the
    // row does nothing.
    std::function<void(int)> onSelect;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (active) {
            QPainterPath tint;
            tint.addRoundedRect(QRectF(rect()), UiScale::px(12), UiScale::px(12));
            p.fillPath(tint, argb(s.secondaryContainer));
        }
        const double icon = UiScale::px(22);
        // The painter does not mirror coordinates, so the side is chosen by hand. In a row 300
        // wide, before scaling, the icon starts at 16, or at 300 - 16 - 22 = 262 in right-to-left
        // layouts.
        const double x = layoutDirection() == Qt::RightToLeft ? width() - UiScale::px(16) - icon
                                                              : UiScale::px(16);
        paintIcon(p, active ? QStringLiteral("check") : QStringLiteral("globe"),
                  QRectF(x, (height() - icon) / 2, icon, icon),
                  argb(active ? s.onSecondaryContainer : s.onSurfaceVariant));
    }
    // Needs the release to happen inside the row, so dragging away cancels. The callback comes
    // last because it also finishes the sheet.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onSelect)
            onSelect(id);
    }
};

// "Сохранять историю" with a switch at the end of the row.
class SwitchRow : public QAbstractButton
{
public:
    explicit SwitchRow(QWidget *parent) : QAbstractButton(parent)
    {
        // Being checkable, the button flips itself on a click or key press and emits toggled(),
        // which the sheet turns into its action.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, but a mouse click does not take the focus.
        setFocusPolicy(Qt::TabFocus);
        retranslate();
    }
    QSize sizeHint() const override { return {UiScale::px(240), UiScale::px(52)}; }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QAbstractButton::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QSizeF track(UiScale::px(52), UiScale::px(32));
        const double edge = UiScale::px(16);
        // The track sits at the reading end. With a width of 300, before scaling, it starts at 300
        // - 16 - 52 = 232, or at 16 in right-to-left layouts.
        const QRectF trackBox(rtl ? edge : width() - edge - track.width(),
                              (height() - track.height()) / 2, track.width(), track.height());
        p.setFont(UiScale::font(TextStyle::bodyLarge));
        p.setPen(argb(s.onSurface));
        // Three edges are taken off: outside the text, between text and track, and outside the
        // track. A width of 300 leaves 300 - 52 - 48 = 200, so the text spans 16 to 216, or 84 to
        // 284 when mirrored.
        const QRectF textBox(rtl ? trackBox.right() + edge : edge, 0,
                             width() - track.width() - 3 * edge, height());
        // The painter mirrors horizontal alignment in right-to-left text: leading is start.
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
        QPainterPath pill;
        pill.addRoundedRect(trackBox, track.height() / 2, track.height() / 2);
        const bool on = isChecked();
        p.fillPath(pill, argb(on ? s.primary : s.surfaceContainerHighest));
        if (!on) {
            p.setPen(QPen(argb(s.outline), UiScale::px(2)));
            p.drawPath(pill);
        }
        const double knob = on ? UiScale::px(24) : UiScale::px(16);
        // True means the knob is on the right: when on in left-to-right layouts, when off in
        // right-to-left ones.
        const bool atEnd = on != rtl;
        // Half the track's height from the end is the centre of its rounded cap. For a track from
        // 232 to 284 the knob is centred at 268 on the right and 248 on the left.
        const double cx =
            atEnd ? trackBox.right() - track.height() / 2 : trackBox.left() + track.height() / 2;
        // Without this the pen left from the text or the outline would also draw a border around
        // the knob.
        p.setPen(Qt::NoPen);
        p.setBrush(argb(on ? s.onPrimary : s.outline));
        p.drawEllipse(QPointF(cx, trackBox.center().y()), knob / 2, knob / 2);
    }

private:
    void retranslate() { setText(TranslationContext::tr("Сохранять историю")); }
};

} // namespace

// Keeps the untranslated source in m_source, because text() holds the translation and could not be
// translated again when the language changes.
SheetRow::SheetRow(QString icon, QString textSource, QWidget *parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_source(std::move(textSource))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(TranslationContext::tr(m_source));
}

QSize SheetRow::sizeHint() const
{
    return {UiScale::px(240), UiScale::px(48)};
}

void SheetRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setText(TranslationContext::tr(m_source));
    QAbstractButton::changeEvent(event);
}

void SheetRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SheetRow::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A press tints the row more strongly than hovering, and shows without hover too, for instance
    // when the row is pressed with the keyboard.
    if (m_hovered || isDown()) {
        QPainterPath row;
        row.addRoundedRect(QRectF(rect()), UiScale::px(12), UiScale::px(12));
        p.fillPath(row, argb(s.onSurface, isDown() ? 0.12 : 0.08));
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double icon = UiScale::px(22);
    const double edge = UiScale::px(16);
    const QColor ink = isEnabled() ? argb(s.onSurface) : argb(s.onSurface, 0.38);
    if (!m_icon.isEmpty())
        paintIcon(p, m_icon,
                  QRectF(rtl ? width() - edge - icon : edge, (height() - icon) / 2, icon, icon),
                  isEnabled() ? argb(s.onSurfaceVariant) : ink, layoutDirection());
    // With an icon the text starts at 16 + 22 + 16 = 54 before scaling, without one at 16.
    const double start = edge + (m_icon.isEmpty() ? 0 : icon + edge);
    p.setFont(UiScale::font(TextStyle::bodyLarge));
    p.setPen(ink);
    // Both directions use the same width and differ in the left side. At a width of 300 the text
    // box is 230 wide, from 54 to 284, or from 16 to 246 with the icon to its right.
    const QRect box(int(rtl ? edge : start), 0, int(width() - start - edge), height());
    drawTextLine(p, box, Qt::AlignLeading, layoutDirection(), text());
}

BrowserTabsSheet::BrowserTabsSheet(BrowserPaneState *state, bool recordHistory, QWidget *parent)
    : PopupContent(parent), m_state(state), m_recordHistory(recordHistory)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(UiScale::px(12), 0, UiScale::px(12), UiScale::px(4));
    column->setSpacing(UiScale::px(4));
    auto *header = new QHBoxLayout;
    auto *title = new ElidedText(this);
    title->setSourceText(QStringLiteral("Вкладки браузера"));
    title->setTextStyle(TextStyle::titleLarge);
    header->addSpacing(UiScale::px(8));
    header->addWidget(title, 1);
    m_add = new IconButton(QStringLiteral("plus"), IconButton::Kind::tonal, 40, this);
    m_add->setToolTipSource(QStringLiteral("Новая вкладка"));
    // The empty result tells that no menu action was chosen, as the tab has already been added
    // here.
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->addTab();
        finish(std::nullopt);
    });
    header->addWidget(m_add);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsHolder = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(UiScale::px(2));
    // Keeps a short list at the top. sync() relies on it being the last item and inserts rows
    // before it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHolder);
    m_rowsHolder->setAutoFillBackground(false); // setWidget turns it on
    column->addWidget(scroll, 1);

    auto *divider = new QFrame(this);
    setStyleRole(divider, StyleRole::divider);
    // At least one pixel, so the line does not vanish at small scales.
    divider->setFixedHeight(qMax(1, UiScale::px(1)));
    column->addWidget(divider);
    m_history = new SheetRow(QStringLiteral("history"), QStringLiteral("История браузера"), this);
    connect(m_history, &QAbstractButton::clicked, this,
            [this] { finish(int(BrowserTabAction::history)); });
    column->addWidget(m_history);
    m_restore =
        new SheetRow(QStringLiteral("reload"), QStringLiteral("Вернуть закрытую вкладку"), this);
    connect(m_restore, &QAbstractButton::clicked, this,
            [this] { finish(int(BrowserTabAction::restore)); });
    column->addWidget(m_restore);
    m_switch = new SwitchRow(this);
    // Must come before the connection below: setting the initial state emits toggled() when
    // history is on, and that would finish the sheet while it is being built.
    m_switch->setChecked(m_recordHistory);
    // The same action is sent for both directions and does not carry the new state.
    connect(m_switch, &QAbstractButton::toggled, this,
            [this] { finish(int(BrowserTabAction::historyEnabled)); });
    column->addWidget(m_switch);

    if (state && state->session())
        connect(state->session(), &BrowserSession::changed, this, &BrowserTabsSheet::sync);
    // The signal reports later changes only, so the first rows are filled in here.
    sync();
}

// Follows a change made elsewhere. Signals are blocked because toggled() would finish the sheet as
// if the user had used the switch.
void BrowserTabsSheet::setRecordHistory(bool on)
{
    m_recordHistory = on;
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
}

QSize BrowserTabsSheet::sizeHint() const
{
    // The scroll area asks for the height of all its rows.
    QSize natural = layout()->sizeHint();
    // In a window 800 high the sheet asks for at most 576, and beyond that the list scrolls. A
    // sheet that is its own window has no outer height to measure against and is not limited.
    if (const QWidget *top = window(); top && top != this)
        natural.setHeight(qMin(natural.height(), int(top->height() * kMaxHeightShare)));
    return natural;
}

// Applies the same limit as sizeHint(), so a caller that asks by width does not get a taller
// sheet.
int BrowserTabsSheet::heightForWidth(int width) const
{
    const int natural = PopupContent::heightForWidth(width);
    const QWidget *top = window();
    return top && top != this ? qMin(natural, int(top->height() * kMaxHeightShare)) : natural;
}

// Makes the rows follow the session's tabs by position, reusing existing ones. Does nothing when
// the state or its session is gone, which leaves the last rows standing.
void BrowserTabsSheet::sync()
{
    if (!m_state || !m_state->session())
        return;
    const BrowserTabSet &set = m_state->session()->tabSet();
    while (m_rows.size() > set.tabs.size())
        delete m_rows.takeLast();
    while (m_rows.size() < set.tabs.size()) {
        auto *row = new TabRow(m_rowsHolder);
        row->onSelect = [this](int id) {
            if (m_state)
                m_state->selectTab(id);
            finish(std::nullopt);
        };
        // Captures the row and not an id, so the click closes the tab the row shows at that
        // moment. Unlike selecting, this does not finish the sheet.
        connect(row->close, &QAbstractButton::clicked, this, [this, row] {
            if (m_state)
                m_state->closeTab(row->id);
        });
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows.append(row);
    }
    // m_rows holds plain QWidget pointers because TabRow is local to this source; the cast holds
    // as long as nothing but TabRow is appended above.
    for (qsizetype i = 0; i < set.tabs.size(); ++i)
        static_cast<TabRow *>(m_rows[i])->set(set.tabs[i], set.tabs[i].id == set.active);
    m_add->setEnabled(!set.isFull());
    // Reopening needs both a closed tab to bring back and room for it.
    m_restore->setVisible(set.lastClosed && !set.isFull());
    // The preferred height depends on the number of rows, so the surrounding layout has to ask
    // again.
    updateGeometry();
}

} // namespace corvel
