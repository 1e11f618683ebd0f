/*
 * Provides the pieces that settings pages are built from: painted icons, a switch, clickable rows,
 * a spinner, cards and a scrolling column. SettingRow is the base: it lays out icon, texts and
 * trailing widgets and paints the states, while SwitchRow and DropDownRow add a value to it. Those
 * two emit the value asked for and leave the shown one alone until the owner calls setValue or
 * setCurrent. Sizes are logical and go through UiScale, so widgets listen to its notifier and
 * refresh their geometry on a zoom change. Colours are looked up in the palette at painting time.
 */
#include "app/pages/setting_rows.h"

#include "app/ui/appearance_context.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ltext.h"
#include "app/ui/model_status.h"
#include "app/ui/popup.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace corvel {

namespace {

constexpr double kRowMinHeight = 56;
constexpr double kRowIcon = 22;
constexpr double kChoiceListWidth = 420;

// The disabled alpha of 0.38 replaces the colour's own alpha and is not multiplied with it.
QColor faded(QRgb rgb, bool enabled)
{
    QColor c = QColor::fromRgba(rgb);
    if (!enabled)
        c.setAlphaF(0.38);
    return c;
}

// The list of a drop-down: one row per choice, the current one checked.
class ChoiceList : public PopupContent
{
public:
    // Clicking a row finishes the popup with that row's index in options. A current of -1, or one
    // past the end, matches no row, so none is checked.
    ChoiceList(const QString &title, const QStringList &options, int current)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, UiScale::px(12), 0, UiScale::px(8));
        column->setSpacing(UiScale::px(2));
        auto *heading = styledText(title, TextStyle::titleLarge, this);
        auto *headingRow = new QHBoxLayout;
        headingRow->setContentsMargins(UiScale::px(24), 0, UiScale::px(24), UiScale::px(8));
        headingRow->addWidget(heading);
        column->addLayout(headingRow);
        for (int i = 0; i < options.size(); ++i) {
            auto *row = new MenuRow(i == current ? QStringLiteral("check") : QString(), options[i],
                                    QString(), this);
            row->setChecked(i == current);
            connect(row, &QAbstractButton::clicked, this, [this, i] { finish(i); });
            column->addWidget(row);
        }
    }
};

} // namespace

PaintedIcon::PaintedIcon(QString name, double logicalSize, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_size(logicalSize)
{
    // Mouse events pass through to the widget beneath, so a click on the icon of a row counts as a
    // click on the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed to the hint, so the layout has to be told to ask for it again after a zoom
    // change.
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { updateGeometry(); });
}

void PaintedIcon::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

// Stores which role of the scheme to use, not a colour, so a changed palette takes effect at the
// next repaint.
void PaintedIcon::setInk(color::Argb color::ColorScheme::*role)
{
    m_ink = role;
    update();
}

QSize PaintedIcon::sizeHint() const
{
    return UiScale::size(m_size, m_size);
}

void PaintedIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const color::ColorScheme s = AppearanceContext::palette(this);
    paintIcon(p, m_name, QRectF(rect()), faded(s.*m_ink, isEnabled()), layoutDirection());
}

SwitchToggle::SwitchToggle(QWidget *parent) : QAbstractButton(parent)
{
    followFocusReasons();
    // As a checkable button it flips by itself when clicked; SwitchRow prevents that by making it
    // transparent to the mouse and unfocusable.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { updateGeometry(); });
}

QSize SwitchToggle::sizeHint() const
{
    return UiScale::size(52, 32);
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline: a pen 2 wide is centred on the path and reaches 1
    // beyond it.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    if (on) {
        p.fillPath(shape, faded(s.primary, enabled));
    } else {
        p.fillPath(shape, faded(s.surfaceContainerHighest, enabled));
        p.setPen(QPen(faded(s.outline, enabled), UiScale::px(2)));
        p.drawPath(shape);
    }
    // The thumb sits at the end when on; in right-to-left text the ends swap.
    const bool atEnd = on != (layoutDirection() == Qt::RightToLeft);
    // At a scale of 1 the widget is 52 by 32 and the track 50 by 30. The thumb is then 30 - 8 = 22
    // wide when on and 30 - 16 = 14 when off. Left to right, its centre is at 51 - 15 = 36 when on
    // and 1 + 15 = 16 when off.
    const double d = on ? track.height() - UiScale::px(8) : track.height() - UiScale::px(16);
    const double cx =
        atEnd ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    const QRectF thumb(cx - d / 2, track.center().y() - d / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? faded(s.onPrimary, enabled) : faded(s.outline, enabled));
    p.drawEllipse(thumb);
    if (showsFocusRing(this)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

// The icon and the subtitle start hidden and take no space until they get content. The texts
// ignore the mouse so that the whole row acts as one button. The text column has the stretch,
// which pushes trailing widgets to the far end.
SettingRow::SettingRow(QWidget *parent) : QAbstractButton(parent)
{
    followFocusReasons();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // As tall as its wrapped texts need at the width it gets.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_row = new QHBoxLayout(this);
    m_icon = new PaintedIcon(QString(), kRowIcon, this);
    m_icon->hide();
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_texts = new QVBoxLayout;
    m_texts->setSpacing(UiScale::px(2));
    m_title = new ElidedText(this);
    m_title->setTextStyle(TextStyle::bodyLarge);
    m_title->setMaxLines(2);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle = new ElidedText(this);
    m_subtitle->setTextStyle(TextStyle::bodyMedium);
    m_subtitle->setInk(&color::ColorScheme::onSurfaceVariant);
    m_subtitle->setMaxLines(3);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->hide();
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    m_row->addLayout(m_texts, 1);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &SettingRow::applyMetrics);
    applyMetrics();
}

// Margins and spacings are stored in pixels, so they are all set again after a zoom change.
void SettingRow::applyMetrics()
{
    m_row->setContentsMargins(UiScale::px(16), UiScale::px(8), UiScale::px(16), UiScale::px(8));
    m_row->setSpacing(UiScale::px(16));
    m_texts->setSpacing(UiScale::px(2));
    setMinimumHeight(UiScale::px(kRowMinHeight));
    updateGeometry();
}

void SettingRow::setIconName(const QString &icon)
{
    m_icon->setName(icon);
    m_icon->setVisible(!icon.isEmpty());
}

// The text is a source for translation. The button has no text of its own, so the title shown is
// also given to accessibility as its name.
void SettingRow::setTitleSource(const QString &source)
{
    m_titleSource = source;
    m_title->setSourceText(source);
    setAccessibleName(m_title->text());
}

// For text that must not be translated, such as a name; the earlier source is dropped so it cannot
// outlive the title it belonged to.
void SettingRow::setTitle(const QString &plain)
{
    m_titleSource.clear();
    m_title->setText(plain);
    setAccessibleName(plain);
}

// Changes the cursor, the focus policy and the painting, but leaves the row enabled, so its icon
// is not dimmed as in a disabled row.
void SettingRow::setInert(bool inert)
{
    m_inert = inert;
    // Inert and disabled both count here and in changeEvent, so the cursor comes out the same
    // whichever is set first.
    setCursor(inert || !isEnabled() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(inert ? Qt::NoFocus : Qt::TabFocus);
    update();
}

void SettingRow::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

// Pass plain for text to be shown as it is; otherwise it is taken as a translation source. Empty
// text hides the line, so a row without a subtitle keeps no gap for it.
void SettingRow::setSubtitle(const QString &text, bool plain)
{
    if (plain)
        m_subtitle->setText(text);
    else
        m_subtitle->setSourceText(text);
    m_subtitle->setVisible(!text.isEmpty());
}

void SettingRow::setSubtitleLines(int lines)
{
    m_subtitle->setMaxLines(lines);
}

// Sets both inks in either case: false puts back the normal roles and overrides any other ink set
// before.
void SettingRow::setDanger(bool danger)
{
    m_title->setInk(danger ? &color::ColorScheme::error : &color::ColorScheme::onSurface);
    m_icon->setInk(danger ? &color::ColorScheme::error : &color::ColorScheme::onSurfaceVariant);
}

// The row becomes the widget's parent and so its owner. Widgets line up in the order they are
// added, and show is needed because a change of parent hides a widget.
void SettingRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
    widget->show();
}

QSize SettingRow::sizeHint() const
{
    const QSize hint = m_row->sizeHint();
    return {hint.width(), qMax(hint.height(), UiScale::px(kRowMinHeight))};
}

// Does not depend on the texts, so a long title cannot force a wide row; it wraps or is cut short
// instead.
QSize SettingRow::minimumSizeHint() const
{
    return {UiScale::px(120), UiScale::px(kRowMinHeight)};
}

bool SettingRow::hasHeightForWidth() const
{
    return true;
}

int SettingRow::heightForWidth(int width) const
{
    // The layout works out the height of the wrapped texts, with the minimum as a floor. At a
    // scale of 1, a need of 44 gives 56 and a need of 78 gives 78.
    return qMax(m_row->heightForWidth(width), UiScale::px(kRowMinHeight));
}

void SettingRow::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), UiScale::px(12), UiScale::px(12));
    if (m_highlighted)
        p.fillPath(shape, QColor::fromRgba(s.secondaryContainer));
    // isDown is tested beside the hover because the space key can press the row with the pointer
    // elsewhere. The pressed tint, 0.12, wins over the hover tint, 0.08.
    if (!m_inert && isEnabled() && (m_hovered || isDown())) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        p.fillPath(shape, layer);
    }
    if (!m_inert && showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawPath(shape);
    }
}

void SettingRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The accessible name is a copy of the title's text, so it has to be taken again when the language
// changes. Enabling or disabling must refresh the cursor, since setInert also sets it.
void SettingRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(m_title->text());
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() && !m_inert ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QAbstractButton::changeEvent(event);
}

SwitchRow::SwitchRow(QWidget *parent) : SettingRow(parent)
{
    m_toggle = new SwitchToggle(this);
    // The row takes every tap, the switch only shows the value.
    m_toggle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the row a single tab stop.
    m_toggle->setFocusPolicy(Qt::NoFocus);
    addTrailing(m_toggle);
    // Checked is what accessibility announces as the switch being on.
    setCheckable(true);
    // The new value is worked out from the switch, not from the row: Qt has already flipped the
    // checkable row when clicked arrives, while the switch still has the old value. With the
    // switch off, a click emits switched(true).
    connect(this, &QAbstractButton::clicked, this, [this] { emit switched(!value()); });
}

// Sets the switch and the row together so that what is drawn and what is announced agree. It does
// not emit switched, so an owner may call it in answer to that signal.
void SwitchRow::setValue(bool on)
{
    m_toggle->setChecked(on);
    setChecked(on);
}

bool SwitchRow::value() const
{
    return m_toggle->isChecked();
}

DropDownRow::DropDownRow(QWidget *parent) : SettingRow(parent)
{
    m_value = new ElidedText(this);
    m_value->setTextStyle(TextStyle::labelLarge);
    m_value->setInk(&color::ColorScheme::primary);
    m_value->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    addTrailing(m_value);
    auto *chevron = new PaintedIcon(QStringLiteral("chevron-down"), 20, this);
    chevron->setInk(&color::ColorScheme::primary);
    addTrailing(chevron);
    connect(this, &QAbstractButton::clicked, this, [this] { openList(); });
}

// The index is kept and applied to the new options. With index 2, a change from four options to
// two leaves the value blank, and a later longer list shows its third option.
void DropDownRow::setOptions(const QStringList &options)
{
    m_options = options;
    setCurrent(m_current);
}

// An index outside the options, such as -1, is allowed and shows an empty value.
void DropDownRow::setCurrent(int index)
{
    m_current = index;
    m_value->setSourceText(index >= 0 && index < m_options.size() ? m_options[index] : QString());
}

QString DropDownRow::currentText() const
{
    return m_value->text();
}

QCoro::Task<> DropDownRow::openList()
{
    // One popup at a time: clicks that come while it is open are ignored.
    if (m_open)
        co_return;
    m_open = true;
    // The row may be deleted while the popup is awaited, so self is tested before m_open or any
    // other member is used.
    QPointer<DropDownRow> self(this);
    const std::optional<int> picked = co_await presentPopup(
        this, new ChoiceList(titleSource(), m_options, m_current), kChoiceListWidth);
    if (!self)
        co_return;
    m_open = false;
    // The options may have been replaced and the row disabled during the wait, so both are checked
    // now: a pick of 3 is dropped if two options are left. m_current stays as it is; the owner
    // answers chosen with setCurrent.
    if (picked && *picked >= 0 && *picked < m_options.size() && isEnabled())
        emit chosen(*picked);
}

ProgressSpinner::ProgressSpinner(double logicalSize, QWidget *parent)
    : QWidget(parent), m_size(logicalSize), m_turn(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    // Runs without end, one full turn of 360 degrees in 1000 ms; showEvent and hideEvent start and
    // stop it.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

QSize ProgressSpinner::sizeHint() const
{
    return UiScale::size(m_size, m_size);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    // Stops the repaints that the animation would go on asking for while nothing can be seen.
    m_turn->stop();
    QWidget::hideEvent(event);
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An eighth of the width but at least 2: a width of 24 gives 3, while 12 would give 1.5 and
    // gets 2.
    const double pen = std::max(2.0, width() / 8.0);
    p.setPen(QPen(QColor::fromRgba(AppearanceContext::palette(this).primary), pen, Qt::SolidLine,
                  Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus sign makes the turn
    // clockwise. At 90 degrees the start is -1440; the span of 4320 is three quarters of the
    // circle.
    p.drawArc(box, int(-m_angle * 16), 270 * 16);
}

// The title is a translation source. The heading row comes first in the column, and addRow appends
// below it.
SettingsCard::SettingsCard(QString icon, QString title, QWidget *parent) : QFrame(parent)
{
    setStyleRole(this, StyleRole::card);
    m_column = new QVBoxLayout(this);
    m_header = new QHBoxLayout;
    m_icon = new PaintedIcon(std::move(icon), kRowIcon, this);
    m_icon->setInk(&color::ColorScheme::primary);
    m_heading = new ElidedText(this);
    m_heading->setTextStyle(TextStyle::titleMedium);
    m_heading->setSourceText(title);
    m_header->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_header->addWidget(m_heading, 1, Qt::AlignVCenter);
    m_column->addLayout(m_header);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &SettingsCard::applyMetrics);
    applyMetrics();
}

void SettingsCard::applyMetrics()
{
    m_column->setContentsMargins(UiScale::px(8), UiScale::px(14), UiScale::px(8), UiScale::px(8));
    m_column->setSpacing(UiScale::px(2));
    // Puts the heading's icon above the row icons: the column adds 8 to the 16 here, just as it
    // does to a SettingRow's own left margin of 16.
    m_header->setContentsMargins(UiScale::px(16), 0, UiScale::px(16), UiScale::px(6));
    m_header->setSpacing(UiScale::px(12));
}

// Takes the row over as a child, so the card deletes it.
void SettingsCard::addRow(QWidget *row)
{
    row->setParent(this);
    m_column->addWidget(row);
    row->show();
}

// The text is looked up as a translation source, so it is not meant for names or other user text;
// use setText on an ElidedText for those.
ElidedText *styledText(const QString &source, TextStyle style, QWidget *parent, int weight,
                       int maxLines)
{
    auto *text = new ElidedText(parent);
    text->setTextStyle(style, weight);
    text->setMaxLines(maxLines);
    text->setSourceText(source);
    return text;
}

// The content is resized with the viewport and the horizontal bar is off, so texts should wrap to
// the width available.
QWidget *scrollingColumn(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's own background (or the brand backdrop) shows through the list.
    setScrolledContent(scroll, content);
    return scroll;
}

} // namespace corvel
