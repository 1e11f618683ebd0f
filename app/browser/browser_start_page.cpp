/*
 * Lays out a scrolling, centred column with the provider chips, the history button and the pinned
 * sites, and fills it from the props. The constructor builds the fixed parts once; setProps then
 * stores new props and, when the data differs, applyData updates the chips and syncPins fits the
 * cards to the pins. Sizes are kept apart in applyMetrics, which runs again on zoom and on resize.
 * A click changes nothing here by itself: it calls a callback from the current props, and the
 * owner answers with new props.
 */
#include "app/browser/browser_start_page.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/push_button.h"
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

constexpr double kColumnMaxWidth = 560;

// The globe in a rounded tile above the heading.
class IconTile : public QWidget
{
public:
    explicit IconTile(QWidget *parent) : QWidget(parent)
    {
        // With a fixed policy the layout uses sizeHint as the exact size, so the tile is not
        // stretched across the column.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return UiScale::size(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), UiScale::px(20), UiScale::px(20));
        p.fillPath(tile, QColor::fromRgba(s.primaryContainer));
        // The icon is half the tile's size, 32 in 64, which leaves 16 on each side at normal
        // scale.
        const double icon = UiScale::px(32);
        paintIcon(p, QStringLiteral("globe"),
                  QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                  QColor::fromRgba(s.onPrimaryContainer));
    }
};

// One pinned site: its label and host; a tap opens it.
class PinCard : public QFrame
{
public:
    PinCard(QWidget *parent) : QFrame(parent)
    {
        setStyleRole(this, StyleRole::card);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        // Box layouts mirror their items but not their margins: the start padding is an item.
        lead = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addSpacerItem(lead);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        label = new ElidedText(this);
        label->setTextStyle(TextStyle::titleSmall);
        host = new ElidedText(this);
        host->setTextStyle(TextStyle::bodySmall);
        host->setInk(&color::ColorScheme::onSurfaceVariant);
        // An address reads left to right in every language.
        host->setTextDirection(Qt::LeftToRight);
        texts->addWidget(label);
        texts->addWidget(host);
        row->addLayout(texts, 1);
        unpin = new IconButton(QStringLiteral("star-filled"), IconButton::Kind::standard, 40, this);
        unpin->setToolTipSource(QStringLiteral("Открепить сайт"));
        row->addWidget(unpin);
        applyMetrics();
    }

    // Called at construction and again by the page on each change of metrics, since the margins
    // and the spacer hold scaled pixels. A spacer's new size takes effect only once the layout is
    // invalidated.
    void applyMetrics()
    {
        layout()->setContentsMargins(UiScale::px(6), UiScale::px(8), UiScale::px(6),
                                     UiScale::px(8));
        lead->changeSize(UiScale::px(8), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        layout()->invalidate();
    }

    std::function<void()> onOpen;
    QSpacerItem *lead;
    ElidedText *label;
    ElidedText *host;
    IconButton *unpin;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, so a press dragged off the card
        // ends outside the rectangle and opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onOpen) {
            // The handler can lead back to syncPins, which assigns a new onOpen to this card.
            // Running a copy keeps the closure alive until it returns.
            const auto open = onOpen;
            open();
        }
        QFrame::mouseReleaseEvent(event);
    }
};

QString hostOf(const QString &address)
{
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    // An address that doesn't parse is shown whole, so the card's second line isn't left empty.
    return parsed ? parsed->host() : address;
}

} // namespace

BrowserStartPage::BrowserStartPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so the column narrows with the page and scrolling
    // is needed only vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *canvas = new QWidget;
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(canvas);
    // Above this width the row layout leaves the spare space equally on both sides, which centres
    // the column.
    m_column->setMaximumWidth(UiScale::px(kColumnMaxWidth));
    centre->addWidget(m_column);
    m_scroll->setWidget(canvas);
    canvas->setAutoFillBackground(false); // setWidget turns it on

    m_columnLayout = new QVBoxLayout(m_column);
    m_tile = new IconTile(m_column);
    m_columnLayout->addWidget(m_tile, 0, Qt::AlignHCenter);
    m_heading = new ElidedText(m_column);
    m_heading->setSourceText(QStringLiteral("Поиск в интернете"));
    m_heading->setTextStyle(TextStyle::titleLarge);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_columnLayout->addWidget(m_heading);

    // The chips wrap in centred lines; in a column narrower than a chip, the chip narrows and
    // cuts its name.
    auto *chips = new QWidget(m_column);
    m_chipFlow = new FlowLayout(chips, FlowLayout::Lines::centred);
    // Chips are appended in the order of kSearchProviders but looked up by int(provider), so the
    // list must hold the providers in the order of their enum values, starting at 0.
    for (SearchProvider provider : kSearchProviders) {
        auto *chip = new PushButton(chips);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_chipFlow->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, provider] {
            // A checkable button has already toggled itself when clicked arrives. Without this
            // call, a click on the selected chip would leave it unchecked until the next change of
            // data.
            applyData(); // a chip shows the provider given, not the click
            if (m_props.actions.onProvider)
                m_props.actions.onProvider(provider);
        });
        m_chips.append(chip);
    }
    m_columnLayout->addWidget(chips);

    m_history = new PushButton(m_column);
    setStyleRole(m_history, StyleRole::outlined);
    // Narrower than its text only where the column is, the text then cut.
    m_history->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_history->setCursor(Qt::PointingHandCursor);
    connect(m_history, &QPushButton::clicked, this, [this] {
        if (m_props.actions.onHistory)
            m_props.actions.onHistory();
    });
    m_columnLayout->addWidget(m_history, 0, Qt::AlignHCenter);

    m_pinsHeading = new ElidedText(m_column);
    m_pinsHeading->setSourceText(QStringLiteral("Закреплённые сайты"));
    m_pinsHeading->setTextStyle(TextStyle::titleMedium);
    m_columnLayout->addWidget(m_pinsHeading);
    m_pinsLayout = new QVBoxLayout;
    m_columnLayout->addLayout(m_pinsLayout);
    m_columnLayout->addStretch(1);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BrowserStartPage::applyMetrics);
    applyMetrics();
    applyData();
}

void BrowserStartPage::applyMetrics()
{
    // A tall page gets more air above the tile. At a logical height of 600 the top margin is 40;
    // at 420 or less it is 14, which leaves more room for the content. As this depends on the
    // height, resizeEvent has to run the whole method.
    const bool tall = UiScale::logical(height()) > 420;
    m_columnLayout->setContentsMargins(UiScale::px(16), UiScale::px(tall ? 40 : 14),
                                       UiScale::px(16), UiScale::px(24));
    m_columnLayout->setSpacing(UiScale::px(14));
    m_pinsLayout->setSpacing(UiScale::px(8));
    m_chipFlow->setSpacings(UiScale::px(8), UiScale::px(8));
    m_column->setMaximumWidth(UiScale::px(kColumnMaxWidth));
    const int icon = UiScale::px(18);
    m_history->setIcon(makeIcon(QStringLiteral("history"),
                                QColor::fromRgba(AppearanceContext::palette(this).primary), icon));
    m_history->setIconSize(QSize(icon, icon));
    // The list holds plain widgets because PinCard is local to this file. The cast holds as long
    // as syncPins, which makes PinCards, is the only place that fills the list.
    for (QWidget *card : m_pinCards)
        static_cast<PinCard *>(card)->applyMetrics();
}

void BrowserStartPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyMetrics();
}

PushButton *BrowserStartPage::providerChip(SearchProvider provider) const
{
    return m_chips.value(int(provider));
}

void BrowserStartPage::setProps(BrowserStartPageProps props)
{
    // Compared before the move below replaces m_props. The first call always counts as a change,
    // even when it brings the default data.
    const bool same = m_initialised && props.data == m_props.data;
    m_props = std::move(props);
    m_initialised = true;
    // Callbacks can't be compared, so they are replaced and the buttons enabled or disabled on
    // each call, before the early return for equal data.
    for (PushButton *chip : m_chips)
        chip->setEnabled(bool(m_props.actions.onProvider));
    m_history->setEnabled(bool(m_props.actions.onHistory));
    if (same)
        return;
    applyData();
}

void BrowserStartPage::applyData()
{
    for (SearchProvider provider : kSearchProviders) {
        PushButton *chip = m_chips[int(provider)];
        const bool selected = provider == m_props.data.provider;
        chip->setChecked(selected);
        setStyleRole(chip, selected ? StyleRole::tonal : StyleRole::outlined);
        // Engine names are shown as the packs give them.
        const QString text = TranslationContext::tr(label(provider));
        if (chip->text() != text)
            chip->setText(text);
    }
    const QString history = TranslationContext::tr("История браузера");
    if (m_history->text() != history)
        m_history->setText(history);
    syncPins();
}

// Cards are matched to pins by position, not by identity. When the first of three pins goes, the
// last card is removed and the other two are rewritten with the remaining pins, so every field and
// handler of a card has to be set again below.
void BrowserStartPage::syncPins()
{
    const QList<BrowserVisit> &pins = m_props.data.pins;
    while (m_pinCards.size() > pins.size())
        delete m_pinCards.takeLast();
    while (m_pinCards.size() < pins.size()) {
        auto *card = new PinCard(m_column);
        m_pinsLayout->addWidget(card);
        m_pinCards.append(card);
    }
    for (qsizetype i = 0; i < pins.size(); ++i) {
        auto *card = static_cast<PinCard *>(m_pinCards[i]);
        const BrowserVisit pin = pins[i];
        card->label->setText(pin.label);
        card->host->setText(hostOf(pin.address));
        // The address is held by value, because the pins in m_props may be replaced before the
        // click. The callback is looked up at the click, so it is the latest one.
        card->onOpen = [this, address = pin.address] {
            if (m_props.actions.onOpen)
                m_props.actions.onOpen(address);
        };
        // A reused card still has the connection for its former pin. Without dropping it, one
        // click would unpin both the old site and the new one.
        card->unpin->disconnect(this);
        connect(card->unpin, &QAbstractButton::clicked, this, [this, pin] {
            if (m_props.actions.onUnpin)
                m_props.actions.onUnpin(pin);
        });
    }
    m_pinsHeading->setVisible(!pins.isEmpty());
}

} // namespace corvel
