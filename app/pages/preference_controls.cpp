/*
 * Shows the appearance and navigation settings and runs the dialogs for theme and language.
 * setProps stores the data and apply copies it into the rows; a user's action goes out through a
 * callback, and the owner answers with new props. A picked theme travels from a card's click
 * through ThemeGrid::picked to the dialog's result, which the coroutine chooseTheme waits for and
 * hands to onTheme. Grid arithmetic is done in logical pixels and turned into device pixels
 * through UiScale when cards are measured and placed.
 */
#include "app/pages/preference_controls.h"

#include "app/core/translation.h"
#include "app/pages/search_provider_picker.h"
#include "app/pages/setting_rows.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/ltext.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace corvel {

namespace {

constexpr double kThemeDialogWidth = 570;
constexpr double kCardGap = 10;
// Height of the miniature as a share of the card's width: a card 100 wide has a miniature 62 high.
constexpr double kMiniatureRatio = 0.62;

// The theme's accent colour as a dot at the start of the theme button.
class AccentDot : public QWidget
{
public:
    explicit AccentDot(QWidget *parent) : QWidget(parent)
    {
        // Clicks on the dot fall through to the row behind it, so the row acts as one button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setColor(QRgb color)
    {
        m_color = color;
        update();
    }
    QSize sizeHint() const override { return UiScale::size(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dot is 16 wide in a box of 22, which leaves 3 on each side before scaling.
        const double d = UiScale::px(16);
        const QRectF dot((width() - d) / 2, (height() - d) / 2, d, d);
        QColor fill = QColor::fromRgba(m_color);
        // The dot is painted by hand, so it has to fade by itself when its row is disabled.
        if (!isEnabled())
            fill.setAlphaF(0.38);
        p.setPen(QPen(QColor::fromRgba(AppearanceContext::palette(this).outlineVariant), 1));
        p.setBrush(fill);
        p.drawEllipse(dot);
    }

private:
    QRgb m_color = 0;
};

const QStringList kNavigationSizes = {QStringLiteral("Компактная"), QStringLiteral("Обычная"),
                                      QStringLiteral("Крупная")};

} // namespace

// Takes logical pixels. The dialog's grid asks for 570 - 48 = 522, which gives three columns. The
// result is at least 2, so callers can divide by it.
int themeGridColumns(double width)
{
    if (width >= 630)
        return 6;
    if (width >= 380)
        return 3;
    return 2;
}

double themeCardWidth(double width)
{
    // The gaps lie between columns, not at the edges: 522 in three columns leaves (522 - 20) / 3,
    // about 167.3 for each card.
    const int n = themeGridColumns(width);
    return (width - kCardGap * (n - 1)) / n;
}

ThemePreviewCard::ThemePreviewCard(CorvelTheme theme, QWidget *parent)
    : QAbstractButton(parent), m_theme(theme)
{
    followFocusReasons();
    // Checked is what accessibility announces as selected; a tap reports the theme and leaves
    // the state to the owner.
    setCheckable(true);
    // Named by the stored theme, which stays the same in every language.
    const std::string_view stored = storedName(theme);
    // The length is passed along because a string_view need not end in a null character.
    setObjectName(QStringLiteral("theme-") +
                  QLatin1String(stored.data(), qsizetype(stored.size())));
    setCursor(Qt::PointingHandCursor);
    // The card takes focus from the Tab key but not from a click.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(TranslationContext::tr(label(theme)));
}

void ThemePreviewCard::setSelected(bool selected)
{
    // Painting reads m_selected rather than isChecked, because a click on a checkable button flips
    // its checked state before clicked is emitted. setChecked brings the state that accessibility
    // reports in line with the owner's choice.
    m_selected = selected;
    setChecked(selected);
    update();
}

int ThemePreviewCard::heightForWidth(int width) const
{
    // Room for two label lines is reserved even when the name fits on one, so cards of the same
    // width are equally tall. ThemeGrid relies on this: it measures the first card and uses that
    // height for the others.
    const QFontMetrics metrics(UiScale::font(TextStyle::labelMedium));
    return int(width * kMiniatureRatio) + UiScale::px(8) + 2 * metrics.lineSpacing() +
           UiScale::px(6);
}

QSize ThemePreviewCard::sizeHint() const
{
    const int w = UiScale::px(100);
    return {w, heightForWidth(w)};
}

void ThemePreviewCard::paintEvent(QPaintEvent *)
{
    // Two palettes are in play: s is the application's current one and colours the border, the
    // hover and press layer, the focus ring and the label, while colors belongs to the theme being
    // previewed and fills the miniature.
    const color::ColorScheme s = AppearanceContext::palette(this);
    const CorvelThemeColors colors = themeColors(m_theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = UiScale::px(m_selected ? 2 : 1);
    const double radius = UiScale::px(12);
    // A pen is centred on its path, so half the border is taken off each side; without that the
    // outer half of the line would fall outside the widget.
    const QRectF mini = QRectF(0, 0, width(), std::round(width() * kMiniatureRatio))
                            .adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath frame;
    frame.addRoundedRect(mini, radius, radius);
    // The strip and the background are plain rectangles; the clip gives them the frame's rounded
    // corners.
    p.save();
    p.setClipPath(frame);
    p.fillRect(mini, QColor::fromRgba(colors.background));
    // The side strip on the start edge, in the panel colour, with a star and a chat bubble.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double strip = mini.width() * 0.26;
    QRectF side(mini.left(), mini.top(), strip, mini.height());
    if (rtl)
        side.moveRight(mini.right());
    p.fillRect(side, QColor::fromRgba(colors.panel));
    // The cap of 22 % of the height keeps the two icons apart: the first starts at 14 % and ends
    // by 36 %, the second starts at 44 %. In a miniature of 100 by 62 the strip is 26 wide and the
    // icon is min(15.6, 13.64) = 13.64.
    const double icon = std::min(strip * 0.6, mini.height() * 0.22);
    const QColor accent = QColor::fromRgba(colors.accent);
    paintIcon(p, QStringLiteral("sparkle-filled"),
              QRectF(side.center().x() - icon / 2, side.top() + mini.height() * 0.14, icon, icon),
              accent);
    paintIcon(p, QStringLiteral("chat-filled"),
              QRectF(side.center().x() - icon / 2, side.top() + mini.height() * 0.44, icon, icon),
              accent);
    // The content area: a short raised bar, an accent bar at 64 %, a panel bar along the bottom.
    QRectF content(rtl ? mini.left() : side.right(), mini.top(), mini.width() - strip,
                   mini.height());
    const double pad = content.width() * 0.12;
    const double bar = mini.height() * 0.12;
    // widthShare counts from the content area less its padding on both sides. With an area 74 wide
    // the padding is 8.88, so a share of 1.0 gives a bar of 56.24. Bars start at the leading edge,
    // which is the right one in a right-to-left layout.
    const auto drawBar = [&](double y, double widthShare, QColor color) {
        QRectF r(content.left() + pad, y, (content.width() - 2 * pad) * widthShare, bar);
        if (rtl)
            r.moveRight(content.right() - pad);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(r, bar / 2, bar / 2);
    };
    drawBar(mini.top() + mini.height() * 0.16, 0.55, QColor::fromRgba(colors.raised));
    QColor faint = accent;
    faint.setAlphaF(0.64);
    drawBar(mini.top() + mini.height() * 0.40, 0.8, faint);
    drawBar(mini.bottom() - mini.height() * 0.12 - bar, 1.0, QColor::fromRgba(colors.panel));
    // The clip has to go before the border is stroked, or it would cut away the outer half of the
    // line.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(m_selected ? s.primary : s.outlineVariant), border));
    p.drawPath(frame);
    // Pressed wins over hovered, and the layer covers the miniature but not the label.
    if (isEnabled() && (m_hovered || isDown())) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.12 : 0.06);
        p.fillPath(frame, layer);
    }
    // The ring surrounds the whole card, label included, unlike the border, which follows the
    // miniature.
    if (showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

    // The label under the miniature, at most two lines, with a check mark when selected.
    const QFont font = UiScale::font(TextStyle::labelMedium);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // A selected card gives up 14 + 4 = 18 logical pixels of each label line to the mark and its
    // gap, so the same name may wrap or be elided sooner than on an unselected card.
    const int check = m_selected ? UiScale::px(14) + UiScale::px(4) : 0;
    const int textTop = int(mini.bottom() + UiScale::px(8));
    const QStringList lines =
        elideLines(TranslationContext::tr(label(m_theme)), font, width() - check, 2);
    const QColor ink = QColor::fromRgba(m_selected ? s.primary : s.onSurface);
    p.setPen(ink);
    for (int i = 0; i < lines.size(); ++i) {
        // The line is worked out as if for left to right; visualRect then mirrors it, which moves
        // the space for the mark to the right edge in a right-to-left layout.
        const QRect line(check, textTop + i * metrics.lineSpacing(), width() - check,
                         metrics.lineSpacing());
        drawTextLine(p, QStyle::visualRect(layoutDirection(), rect(), line), Qt::AlignLeading,
                     layoutDirection(), lines[i]);
    }
    if (m_selected) {
        // The mark is centred on the first label line, even when there are two. Its mirroring is
        // written out because visualRect takes whole-pixel rectangles and this top may be
        // fractional.
        const QRectF box(0, textTop + (metrics.lineSpacing() - UiScale::px(14)) / 2.0,
                         UiScale::px(14), UiScale::px(14));
        paintIcon(p, QStringLiteral("check"),
                  rtl ? QRectF(width() - box.width(), box.top(), box.width(), box.height()) : box,
                  ink);
    }
}

void ThemePreviewCard::changeEvent(QEvent *event)
{
    // The accessible name is stored already translated and must be set again; the painted label is
    // translated in paintEvent, so a repaint renews it.
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(TranslationContext::tr(label(m_theme)));
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ThemePreviewCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ThemePreviewCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ThemeGrid::ThemeGrid(CorvelTheme selected, QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (CorvelTheme theme : kCorvelThemes) {
        auto *card = new ThemePreviewCard(theme, this);
        card->setSelected(theme == selected);
        connect(card, &QAbstractButton::clicked, this, [this, theme] { emit picked(theme); });
        m_cards << card;
    }
    // A zoom change alters the gaps and card sizes even if the grid's own size stays the same, in
    // which case no resizeEvent would come to place the cards.
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        place();
    });
}

int ThemeGrid::columns() const
{
    return themeGridColumns(UiScale::logical(width()));
}

int ThemeGrid::heightForWidth(int width) const
{
    const double w = UiScale::logical(width);
    const int n = themeGridColumns(w);
    // Rounds up so that a partly filled last row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (int(m_cards.size()) + n - 1) / n;
    // Needs at least one card, so kCorvelThemes must not be empty.
    const int card = m_cards.first()->heightForWidth(UiScale::px(themeCardWidth(w)));
    return rows * card + (rows - 1) * UiScale::px(kCardGap);
}

QSize ThemeGrid::sizeHint() const
{
    const int w = UiScale::px(kThemeDialogWidth - 48);
    return {w, heightForWidth(w)};
}

void ThemeGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void ThemeGrid::place()
{
    const double w = UiScale::logical(width());
    const int n = themeGridColumns(w);
    const int cardWidth = UiScale::px(themeCardWidth(w));
    const int gap = UiScale::px(kCardGap);
    const int cardHeight = m_cards.first()->heightForWidth(cardWidth);
    for (int i = 0; i < m_cards.size(); ++i) {
        const int column = i % n, row = i / n;
        // The whole offset is multiplied out before it is rounded, so the gap's fraction does not
        // add up from column to column. At a factor of 1.25 a gap counts as 12.5 px, and the two
        // gaps before the third column as 25 px.
        const int x =
            int(std::lround(column * (UiScale::logical(cardWidth) + kCardGap) * UiScale::factor()));
        // Rows step by the same rounded card height and gap that heightForWidth adds up, so the
        // last row ends exactly at the height it reports for this width.
        QRect box(x, row * (cardHeight + gap), cardWidth, cardHeight);
        m_cards[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
    }
}

ThemeDialogContent::ThemeDialogContent(CorvelTheme selected, QWidget *parent) : PopupContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(UiScale::px(20), UiScale::px(8), UiScale::px(20), UiScale::px(16));
    column->setSpacing(UiScale::px(12));
    auto *header = new QHBoxLayout;
    auto *title = styledText(QStringLiteral("Тема"), TextStyle::titleLarge, this);
    header->addWidget(title, 1);
    auto *close = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 40, this);
    close->setToolTipSource(QStringLiteral("Закрыть"));
    // An empty result means closed without a choice, and chooseTheme then changes nothing.
    connect(close, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    header->addWidget(close);
    column->addLayout(header);
    m_grid = new ThemeGrid(selected, this);
    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->addWidget(m_grid);
    column->addLayout(gridRow);
    // The result is an int, so the theme travels as its enumerator's number. chooseTheme uses that
    // number as an index into kCorvelThemes, so the enumerators must count from 0 in the order of
    // that array.
    connect(m_grid, &ThemeGrid::picked, this, [this](CorvelTheme theme) { finish(int(theme)); });
}

int ThemeDialogContent::heightForWidth(int width) const
{
    // Repeats the constructor's figures and must change with them: top margin 8, close button 40,
    // spacing 12 and bottom margin 16 make 76 above and below the grid, and the 40 taken off the
    // width is the two side margins of 20.
    return UiScale::px(8 + 40 + 12 + 16) + m_grid->heightForWidth(width - UiScale::px(40));
}

PreferenceControls::PreferenceControls(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(UiScale::px(2));

    m_theme = new SettingRow(this);
    m_theme->setObjectName(QStringLiteral("theme-button"));
    m_theme->setTitleSource(QStringLiteral("Тема"));
    auto *dot = new AccentDot(m_theme);
    m_themeDot = dot;
    // The dot stands where a row's icon stands.
    m_theme->layout()->removeWidget(m_theme->icon());
    // The cast is unchecked and holds only while SettingRow arranges itself with a QHBoxLayout.
    static_cast<QHBoxLayout *>(m_theme->layout())->insertWidget(0, dot, 0, Qt::AlignVCenter);
    m_theme->addTrailing(new PaintedIcon(QStringLiteral("chevron-right"), 22, m_theme));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without its Task object.
    connect(m_theme, &QAbstractButton::clicked, this, [this] { chooseTheme(); });
    column->addWidget(m_theme);

    m_language = new SettingRow(this);
    m_language->setObjectName(QStringLiteral("language-button"));
    m_language->setIconName(QStringLiteral("language"));
    m_language->setTitleSource(QStringLiteral("Язык"));
    m_language->addTrailing(new PaintedIcon(QStringLiteral("chevron-right"), 22, m_language));
    connect(m_language, &QAbstractButton::clicked, this, [this] { chooseLanguage(); });
    column->addWidget(m_language);

    m_animations = new SwitchRow(this);
    m_animations->setTitleSource(QStringLiteral("Анимации"));
    // The callback is looked up when the switch is used, not when it is connected, so setProps can
    // replace the actions without touching the connections. The other rows work the same way.
    connect(m_animations, &SwitchRow::switched, this, [this](bool on) {
        if (m_props.actions.onAnimations)
            m_props.actions.onAnimations(on);
    });
    column->addWidget(m_animations);

    m_backdrop = new SwitchRow(this);
    m_backdrop->setTitleSource(QStringLiteral("Фон главного экрана"));
    connect(m_backdrop, &SwitchRow::switched, this, [this](bool on) {
        if (m_props.actions.onBackdrop)
            m_props.actions.onBackdrop(on);
    });
    column->addWidget(m_backdrop);

    m_provider = new SearchProviderPicker(this);
    column->addWidget(m_provider);

    m_sizeBox = new QWidget(this);
    auto *sizeColumn = new QVBoxLayout(m_sizeBox);
    sizeColumn->setContentsMargins(UiScale::px(16), UiScale::px(8), UiScale::px(16),
                                   UiScale::px(8));
    sizeColumn->setSpacing(UiScale::px(8));
    m_sizeHeading =
        styledText(QStringLiteral("Размер нижней панели"), TextStyle::bodyLarge, m_sizeBox);
    sizeColumn->addWidget(m_sizeHeading);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(UiScale::px(8));
    // The index i is the value reported to onNavigationSize and the one apply compares with
    // navigationSize, so reordering kNavigationSizes changes the meaning of stored sizes.
    for (int i = 0; i < kNavigationSizes.size(); ++i) {
        auto *chip = new QPushButton(m_sizeBox);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // A tap on the selected chip reports it again.
            if (m_props.actions.onNavigationSize)
                m_props.actions.onNavigationSize(i);
        });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    sizeColumn->addLayout(chips);
    column->addWidget(m_sizeBox);

    m_swipe = new SwitchRow(this);
    m_swipe->setTitleSource(QStringLiteral("Свайпы по нижней панели"));
    connect(m_swipe, &SwitchRow::switched, this, [this](bool on) {
        if (m_props.actions.onNavigationSwipe)
            m_props.actions.onNavigationSwipe(on);
    });
    column->addWidget(m_swipe);
    m_animateNavigation = new SwitchRow(this);
    m_animateNavigation->setTitleSource(QStringLiteral("Переходы между разделами"));
    connect(m_animateNavigation, &SwitchRow::switched, this, [this](bool on) {
        if (m_props.actions.onAnimateNavigation)
            m_props.actions.onAnimateNavigation(on);
    });
    column->addWidget(m_animateNavigation);
    m_animateBrowser = new SwitchRow(this);
    m_animateBrowser->setTitleSource(QStringLiteral("Открытие и закрытие браузера"));
    connect(m_animateBrowser, &SwitchRow::switched, this, [this](bool on) {
        if (m_props.actions.onAnimateBrowser)
            m_props.actions.onAnimateBrowser(on);
    });
    column->addWidget(m_animateBrowser);
    // The chips get their texts and styles in apply, so it runs once here on the default data,
    // before setProps is first called.
    apply();
}

void PreferenceControls::setProps(PreferenceControlsProps props)
{
    // Actions are taken over on every call and kept out of the comparison, since std::function
    // objects cannot be compared with each other.
    m_props.actions = std::move(props.actions);
    // Has to be worked out before the new data is moved in. m_initialised makes the first call
    // reach apply even when its data equals the defaults.
    const bool same = m_initialised && props.data == m_props.data;
    m_props.data = std::move(props.data);
    m_initialised = true;
    // The picker is handed its own copy of the callback, so it must be refreshed before the early
    // return, even when the data is unchanged. An empty function stands for the disabled state.
    m_provider->setProps({{m_props.data.searchProvider},
                          {m_props.data.enabled ? m_props.actions.onProvider
                                                : std::function<void(SearchProvider)>()}});
    if (same)
        return;
    apply();
}

void PreferenceControls::apply()
{
    const PreferenceControlsProps::Data &d = m_props.data;
    const bool on = d.enabled;
    static_cast<AccentDot *>(m_themeDot)->setColor(themeColors(d.theme).accent);
    m_theme->setSubtitle(label(d.theme));
    m_theme->setEnabled(on);
    m_language->setSubtitle(d.languageName);
    m_language->setEnabled(on);
    // The row is worded the other way round from the data: reduceMotion true shows the switch off.
    // onAnimations receives the switch's value, so true there means motion is wanted.
    m_animations->setValue(!d.reduceMotion);
    m_animations->setEnabled(on);
    m_backdrop->setValue(d.showBackdrop);
    m_backdrop->setEnabled(on);
    m_provider->setVisible(d.setup);
    m_sizeBox->setVisible(d.phone);
    for (int i = 0; i < m_chips.size(); ++i) {
        QPushButton *chip = m_chips[i];
        chip->setText(TranslationContext::tr(kNavigationSizes[i]));
        setStyleRole(chip, i == d.navigationSize ? StyleRole::tonal : StyleRole::outlined);
        chip->setEnabled(on);
    }
    // The bottom bar's size is offered on a phone during setup too, while the swipe and transition
    // switches wait until setup is over.
    const bool phoneOnly = d.phone && !d.setup;
    m_swipe->setVisible(phoneOnly);
    m_swipe->setValue(d.navigationSwipe);
    m_swipe->setEnabled(on);
    m_animateNavigation->setVisible(phoneOnly);
    m_animateNavigation->setValue(d.animateNavigation);
    // Reduced motion locks this switch and the browser one below but leaves their values showing,
    // so the saved choices are visible again as usable switches once motion is allowed.
    m_animateNavigation->setEnabled(on && !d.reduceMotion);
    m_animateBrowser->setVisible(phoneOnly);
    m_animateBrowser->setValue(d.animateBrowser);
    m_animateBrowser->setEnabled(on && !d.reduceMotion);
}

void PreferenceControls::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The chips are plain push buttons holding text that is already translated, so it has to
        // be set again from the Russian source.
        for (int i = 0; i < m_chips.size(); ++i)
            m_chips[i]->setText(TranslationContext::tr(kNavigationSizes[i]));
    }
    QWidget::changeEvent(event);
}

QCoro::Task<> PreferenceControls::chooseTheme()
{
    if (!m_props.data.enabled || !m_props.actions.onTheme)
        co_return;
    // This widget can be destroyed while the dialog is open. The pointer lives in the coroutine
    // and becomes null in that case, so it must be tested after the wait before any member is
    // read.
    QPointer<PreferenceControls> self(this);
    auto *content = new ThemeDialogContent(m_props.data.theme);
    emit dialogOpened(content);
    const std::optional<int> picked = co_await presentDialog(this, content, kThemeDialogWidth);
    if (!self || !picked || *picked < 0 || *picked >= int(kCorvelThemes.size()))
        co_return;
    // Checked a second time because setProps may have disabled the controls or replaced the
    // callback while the dialog was open.
    if (m_props.data.enabled && m_props.actions.onTheme)
        m_props.actions.onTheme(kCorvelThemes[size_t(*picked)]);
}

QCoro::Task<> PreferenceControls::chooseLanguage()
{
    if (!m_props.data.enabled || !m_props.actions.onLanguage)
        co_return;
    QPointer<PreferenceControls> self(this);
    auto *picker = new LanguagePicker(m_props.data.offered, m_props.data.languageCode,
                                      m_props.actions.download);
    // The finished signal carries just an optional int, which has no room for a LanguagePack, so
    // the choice is copied out of the picker as it finishes. Shared ownership lets both the
    // handler and this coroutine hold the result, which stays readable after the wait without
    // touching the picker.
    auto chosen = std::make_shared<std::optional<LanguagePack>>();
    connect(picker, &PopupContent::finished, picker,
            [picker, chosen](std::optional<int>) { *chosen = picker->chosen(); });
    emit dialogOpened(picker);
    co_await presentDialog(this, picker, 520);
    // The choice is still empty if the picker finished without one, and then the language stays as
    // it is.
    if (!self || !*chosen)
        co_return;
    if (m_props.data.enabled && m_props.actions.onLanguage)
        m_props.actions.onLanguage(**chosen);
}

} // namespace corvel
