#include "app/pages/chat_tile.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

constexpr double kIconDisc = 40;
constexpr double kPad = 14;

// One line of a message as a row shows it: line breaks become blanks.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text.simplified();
}

} // namespace

ChatTileProps::Data chatTileData(const Chat &chat)
{
    ChatTileProps::Data data;
    data.title = chat.title;
    data.favorite = chat.favorite;
    if (!chat.messages.isEmpty()) {
        data.hasSubtitle = true;
        const QString text = oneLine(chat.messages.back().text);
        data.subtitle = text.isEmpty() ? TranslationContext::tr("Вложение") : text;
    }
    return data;
}

ListCard::ListCard(QString icon, QWidget *parent) : QAbstractButton(parent), m_icon(std::move(icon))
{
    followFocusReasons();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void ListCard::setLines(const QString &title, const QString &subtitle, bool hasSubtitle)
{
    const bool grows = hasSubtitle != m_hasSubtitle;
    m_title = title;
    m_subtitle = subtitle;
    m_hasSubtitle = hasSubtitle;
    setAccessibleName(title);
    setAccessibleDescription(hasSubtitle ? subtitle : QString());
    if (grows)
        updateGeometry();
    update();
}

void ListCard::setEndIcon(const QString &icon, bool accent)
{
    m_endIcon = icon;
    m_endAccent = accent;
    update();
}

void ListCard::setEndRoom(double logical)
{
    m_endRoom = logical;
    update();
}

QSize ListCard::sizeHint() const
{
    return {UiScale::px(320), UiScale::px(m_hasSubtitle ? 68 : 56)};
}

QSize ListCard::minimumSizeHint() const
{
    return {UiScale::px(160), sizeHint().height()};
}

void ListCard::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    const double radius = UiScale::px(16);
    card.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(card, QColor::fromRgba(s.surfaceContainer));
    if (isEnabled() && (m_hovered || isDown())) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.10 : 0.05);
        p.fillPath(card, layer);
    }
    if (showsFocusRing(this))
        p.strokePath(card, QPen(QColor::fromRgba(s.primary), UiScale::px(2)));

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto mirrored = [&](QRectF box) {
        if (rtl)
            box.moveLeft(width() - box.left() - box.width());
        return box;
    };
    const double pad = UiScale::px(kPad);
    const double disc = UiScale::px(kIconDisc);
    const QRectF discBox = mirrored(QRectF(pad, (height() - disc) / 2, disc, disc));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(s.secondaryContainer));
    p.drawEllipse(discBox);
    const double icon = UiScale::px(20);
    paintIcon(p, m_icon, QRectF(discBox.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
              QColor::fromRgba(s.onSecondaryContainer), layoutDirection());

    const double endMark = UiScale::px(20);
    const double endRoom = m_endRoom > 0 ? UiScale::px(m_endRoom) : endMark + pad;
    if (!m_endIcon.isEmpty()) {
        const QRectF markBox =
            mirrored(QRectF(width() - pad - endMark, (height() - endMark) / 2, endMark, endMark));
        paintIcon(p, m_endIcon, markBox,
                  QColor::fromRgba(m_endAccent ? s.primary : s.onSurfaceVariant),
                  layoutDirection());
    }

    const int textStart = int(pad + disc + UiScale::px(12));
    const int textWidth = qMax(0, int(width() - textStart - endRoom - UiScale::px(8)));
    const QFont titleFont = UiScale::font(TextStyle::titleSmall, QFont::DemiBold);
    const QFont subtitleFont = UiScale::font(TextStyle::bodySmall);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int gap = UiScale::px(2);
    const int block = titleHeight + (m_hasSubtitle ? gap + subtitleHeight : 0);
    int y = (height() - block) / 2;
    const auto box = [&](int top, int h) {
        return mirrored(QRectF(textStart, top, textWidth, h)).toRect();
    };
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(s.onSurface));
    drawTextLine(p, box(y, titleHeight), Qt::AlignLeading, layoutDirection(), m_title);
    if (m_hasSubtitle) {
        y += titleHeight + gap;
        p.setFont(subtitleFont);
        p.setPen(QColor::fromRgba(s.onSurfaceVariant));
        drawTextLine(p, box(y, subtitleHeight), Qt::AlignLeading, layoutDirection(), m_subtitle);
    }
}

void ListCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ListCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ChatTile::ChatTile(QWidget *parent) : ListCard(QStringLiteral("chat"), parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onTap)
            m_props.actions.onTap();
    });
}

void ChatTile::setProps(ChatTileProps props)
{
    m_props.actions = std::move(props.actions);
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    const ChatTileProps::Data &d = m_props.data;
    setLines(d.title, d.subtitle, d.hasSubtitle);
    setEndIcon(d.favorite ? QStringLiteral("star-filled") : QStringLiteral("chevron-forward"),
               d.favorite);
}

FolderTile::FolderTile(QWidget *parent) : ListCard(QStringLiteral("folder"), parent)
{
    m_menuButton =
        new IconButton(QStringLiteral("dots-vertical"), IconButton::Kind::standard, 36, this);
    m_menuButton->setToolTipSource(trNoop("Действия с папкой"));
    setEndRoom(8 + 36 + 6);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onOpen)
            m_props.actions.onOpen();
    });
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
}

QMenu *FolderTile::makeMenu()
{
    auto *menu = new QMenu(this);
    QAction *rename = menu->addAction(TranslationContext::tr("Переименовать"));
    rename->setEnabled(bool(m_props.actions.onRename));
    connect(rename, &QAction::triggered, this, [this] {
        if (m_props.actions.onRename)
            m_props.actions.onRename();
    });
    QAction *remove = menu->addAction(TranslationContext::tr("Удалить папку"));
    remove->setEnabled(bool(m_props.actions.onDelete));
    connect(remove, &QAction::triggered, this, [this] {
        if (m_props.actions.onDelete)
            m_props.actions.onDelete();
    });
    return menu;
}

void FolderTile::setProps(FolderTileProps props)
{
    m_props.actions = std::move(props.actions);
    m_menuButton->setEnabled(m_props.actions.onRename || m_props.actions.onDelete);
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    setLines(m_props.data.name, {}, false);
}

void FolderTile::resizeEvent(QResizeEvent *)
{
    const QSize size = m_menuButton->sizeHint();
    const int end = UiScale::px(8);
    const int x = layoutDirection() == Qt::RightToLeft ? end : width() - end - size.width();
    m_menuButton->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
}

} // namespace corvel
