/*
 * Shows which model is in use as a pill or compact button and offers the choices in a popup menu.
 * A click builds a ModelMenu from the current data; its rows finish it with a result code, the
 * done button with none, and showMenu() waits for that and hands it to runModelMenuResult(), which
 * calls the matching action. The choice is not stored here: the button changes when setProps()
 * brings new data.
 */
#include "app/ui/model_status.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/icons.h"
#include "app/ui/ltext.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvel {

namespace {

constexpr double kMenuMaxWidth = 380;
// These codes join the rows of ModelMenu to the switch in runModelMenuResult(). A code known to
// one side alone falls into the default case and does nothing.
constexpr int kInstall = 2;
constexpr int kUseModel = 1;
constexpr int kNoModel = 0;

} // namespace

// An active model wins over `info`; with `info` alone the label says that no model is used, and
// with neither it is the general word. The result is still a source text, which labelText()
// translates, so a language switch needs no new data.
QString modelStatusLabel(const ModelStatusProps::Data &data)
{
    if (data.active)
        return QStringLiteral("Ondrel");
    return QString::fromUtf8(data.info ? trNoop("Без модели") : trNoop("Модель"));
}

void runModelMenuResult(std::optional<int> result, const ModelStatusProps::Actions &actions)
{
    // No result means the menu closed without a choice and the model stays as it is. That differs
    // from kNoModel, whose value 0 is a real choice, so the optional is tested and not the number.
    if (!result)
        return;
    switch (*result) {
    case kInstall:
        if (actions.onInstall)
            actions.onInstall();
        break;
    case kUseModel:
        if (actions.onSelect)
            actions.onSelect(true);
        break;
    case kNoModel:
        if (actions.onSelect)
            actions.onSelect(false);
        break;
    default:
        break;
    }
}

// The row keeps source texts and translates them when they are read, so a language switch takes
// just a repaint and a new accessible name. The fixed vertical policy makes sizeHint() decide the
// row's height, which is why a zoom change must update the geometry.
MenuRow::MenuRow(QString icon, QString title, QString subtitle, QWidget *parent)
    : KitButton(parent), m_icon(std::move(icon)), m_title(std::move(title)),
      m_subtitle(std::move(subtitle))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(titleText());
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { updateGeometry(); });
}

void MenuRow::setChecked(bool checked)
{
    m_checked = checked;
    update();
}

// An inert row is information, not a choice: it leaves the Tab order and shows no hover, yet keeps
// its full ink, unlike a disabled row. This does not stop clicked() from being emitted, so such a
// row must be left unconnected, as ModelMenu does.
void MenuRow::setInert(bool inert)
{
    m_inert = inert;
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(inert ? Qt::NoFocus : Qt::TabFocus);
    update();
}

QString MenuRow::titleText() const
{
    return TranslationContext::tr(m_title);
}

QSize MenuRow::sizeHint() const
{
    return {UiScale::px(300), UiScale::px(m_subtitle.isEmpty() ? 52 : 64)};
}

void MenuRow::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(UiScale::px(8), 0, -UiScale::px(8), 0);
    QPainterPath shape;
    shape.addRoundedRect(box, UiScale::px(12), UiScale::px(12));
    const bool enabled = isEnabled();
    // The same strengths as paintStateLayer(), with the inert state tested as well, which the base
    // does not know.
    if (!m_inert && enabled && (underMouse() || isDown())) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        p.fillPath(shape, layer);
    }
    paintFocusRing(p, shape, s);
    const double fade = enabled ? 1.0 : 0.38;
    const auto ink = [fade](QRgb rgb) {
        QColor c = QColor::fromRgba(rgb);
        c.setAlphaF(fade);
        return c;
    };
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int pad = UiScale::px(24);
    const int icon = UiScale::px(22);
    // Positions are worked out for left-to-right and then moved across. At 100% zoom in a row 300
    // wide, the icon spans 24 to 46, or 254 to 276 right-to-left.
    QRectF iconBox(pad, (height() - icon) / 2.0, icon, icon);
    if (rtl)
        iconBox.moveRight(width() - pad);
    paintIcon(p, m_icon, iconBox, ink(m_checked ? s.primary : s.onSurfaceVariant));
    const int check = UiScale::px(20);
    if (m_checked) {
        QRectF checkBox(width() - pad - check, (height() - check) / 2.0, check, check);
        if (rtl)
            checkBox.moveLeft(pad);
        paintIcon(p, QStringLiteral("check"), checkBox, ink(s.primary));
    }
    const int textStart = pad + icon + UiScale::px(16);
    // The check mark takes its room from the end of the text. In the same row, a checked text runs
    // from 62 to 244, and right-to-left from 56 to 238.
    const int textEnd = pad + (m_checked ? check + UiScale::px(12) : 0);
    QRect textBox(textStart, 0, width() - textStart - textEnd, height());
    if (rtl)
        textBox.moveLeft(textEnd);
    // Leading is resolved to an absolute side here, so both lines of text start beside the icon in
    // either direction.
    const int align =
        int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading) | Qt::AlignVCenter);
    const QFont titleFont = UiScale::font(TextStyle::bodyLarge);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(titleText(), Qt::ElideRight, textBox.width());
    p.setPen(ink(s.onSurface));
    p.setFont(titleFont);
    if (m_subtitle.isEmpty()) {
        p.drawText(textBox, align, title);
        return;
    }
    const QFont subFont = UiScale::font(TextStyle::bodySmall);
    const QFontMetrics subMetrics(subFont);
    // The two lines are centred as one block: with heights of 24 and 16 and a gap of 2 they take
    // 42, so in a row of 64 the title starts at 11 and the subtitle at 37.
    const int total = titleMetrics.height() + UiScale::px(2) + subMetrics.height();
    const int top = (height() - total) / 2;
    p.drawText(QRect(textBox.left(), top, textBox.width(), titleMetrics.height()), align, title);
    p.setFont(subFont);
    p.setPen(ink(s.onSurfaceVariant));
    p.drawText(
        QRect(textBox.left(), top + titleMetrics.height() + UiScale::px(2), textBox.width(),
              subMetrics.height()),
        align,
        subMetrics.elidedText(TranslationContext::tr(m_subtitle), Qt::ElideRight, textBox.width()));
}

void MenuRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(titleText());
        update();
    }
    KitButton::changeEvent(event);
}

// The rows are built once from the data given, so props that arrive while the menu is open do not
// change it.
ModelMenu::ModelMenu(const ModelStatusProps::Data &data, bool canInstall, QWidget *parent)
    : PopupContent(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, UiScale::px(12), 0, UiScale::px(8));
    column->setSpacing(UiScale::px(2));

    m_title = new LText(trNoop("Модели"), body);
    m_title->setTextStyle(TextStyle::titleLarge);
    m_title->setContentsMargins(UiScale::px(24), 0, UiScale::px(24), UiScale::px(12));
    column->addWidget(m_title);

    // A row added without a result gets no connection, so clicking it leaves the menu open.
    const auto add = [&](MenuRow *row, std::optional<int> result) {
        m_rows << row;
        column->addWidget(row);
        if (result)
            connect(row, &QAbstractButton::clicked, this, [this, result] { finish(result); });
    };
    if (!data.info) {
        auto *none = new MenuRow(QStringLiteral("chip"), trNoop("Нет установленных моделей"),
                                 QString(), body);
        none->setInert(true);
        add(none, std::nullopt);
    } else {
        auto *model = new MenuRow(QStringLiteral("sparkle"), QStringLiteral("Ondrel"),
                                  trNoop("Локальная текстовая модель · ранняя версия"), body);
        model->setChecked(data.active);
        add(model, kUseModel);
    }
    auto *plain = new MenuRow(QStringLiteral("chat"), trNoop("Чат без модели"), QString(), body);
    // When a model is there to choose, exactly one of its row and this one is checked, as both
    // follow `active`.
    plain->setChecked(!data.active);
    add(plain, kNoModel);
    auto *install = new MenuRow(QStringLiteral("file-open"), trNoop("Установить Ondrel из файла"),
                                QString(), body);
    install->setEnabled(canInstall);
    add(install, kInstall);

    auto *doneRow = new QHBoxLayout;
    doneRow->setContentsMargins(UiScale::px(16), UiScale::px(8), UiScale::px(16), 0);
    doneRow->addStretch(1);
    auto *done = new QPushButton(body);
    setStyleRole(done, StyleRole::text);
    done->setCursor(Qt::PointingHandCursor);
    done->setText(TranslationContext::tr("Готово"));
    // Done finishes with no result, so it closes the menu without changing the model, even though
    // a row is checked.
    connect(done, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    doneRow->addWidget(done);
    column->addLayout(doneRow);
    m_done = done;

    // The menu stands on its popup's colour.
    setScrolledContent(scroll, body);
    outer->addWidget(scroll);
    setWindowTitle(TranslationContext::tr("Модели"));
}

// A scroll area limits its own size hint, so the height is taken from the content inside it, which
// makes room for the rows without scrolling. The width plays no part because rows cut their text
// and do not wrap it.
int ModelMenu::heightForWidth(int) const
{
    const auto *scroll = findChild<QScrollArea *>();
    return scroll && scroll->widget() ? scroll->widget()->sizeHint().height() : sizeHint().height();
}

void ModelMenu::changeEvent(QEvent *event)
{
    // The title and the rows follow the language themselves; this stock button holds translated
    // text and must be given it anew.
    if (event->type() == QEvent::LanguageChange && m_done)
        static_cast<QPushButton *>(m_done)->setText(TranslationContext::tr("Готово"));
    PopupContent::changeEvent(event);
}

ModelStatus::ModelStatus(QWidget *parent) : KitButton(parent)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { showMenu(); });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
    // Runs the first full update with default data, so the name, tool tip and size hold before a
    // caller sets props.
    setProps({});
}

void ModelStatus::setProps(ModelStatusProps props)
{
    // Actions are replaced even when the data is equal, so that a later click uses the newest
    // callbacks. The flag lets the first call through, whose default data would otherwise compare
    // equal and skip the set-up.
    m_props.actions = std::move(props.actions);
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    setAccessibleName(labelText());
    applyLoading();
    updateGeometry();
    update();
}

QString ModelStatus::labelText() const
{
    return TranslationContext::tr(modelStatusLabel(m_props.data));
}

// Brings the spinner and tool tip in line with the data and the compact state, and may be called
// repeatedly: the animation is made at the first load and reused, and starting it while it runs
// does not reset its turn. It loops without end and repaints at each step, so it must be stopped
// once loading is over.
void ModelStatus::applyLoading()
{
    if (m_props.data.loading) {
        if (!m_spinner) {
            m_spinner = new QVariantAnimation(this);
            m_spinner->setStartValue(0.0);
            m_spinner->setEndValue(360.0);
            m_spinner->setDuration(1000);
            m_spinner->setLoopCount(-1);
            connect(m_spinner, &QVariantAnimation::valueChanged, this, [this] { update(); });
        }
        m_spinner->start();
        setToolTip(TranslationContext::tr("Загрузка модели…"));
    } else {
        if (m_spinner)
            m_spinner->stop();
        // Without its label the button names what it stands for in its tool tip.
        setToolTip(m_compact ? labelText() : QString());
    }
}

void ModelStatus::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The tool tip depends on the compact state too, so it is renewed here although loading has
    // not changed.
    applyLoading();
    updateGeometry();
    update();
}

// Tests the data in the same order as modelStatusLabel(), so the icon and the tool tip name the
// same state.
QString ModelStatus::compactIcon() const
{
    if (m_props.data.active)
        return QStringLiteral("sparkle");
    return m_props.data.info ? QStringLiteral("chat") : QStringLiteral("chip");
}

QSize ModelStatus::sizeHint() const
{
    if (m_compact)
        return UiScale::size(40, 40);
    const QFontMetrics metrics(UiScale::font(TextStyle::labelLarge));
    // The sum mirrors the layout in paintEvent(); change both together, or the label is cut at its
    // natural width. At 100% zoom a label of 60 gives 12 + 60 + 2 + 30 = 104, and 128 with the
    // spinner and its gap.
    int width =
        UiScale::px(12) + metrics.horizontalAdvance(labelText()) + 2 + UiScale::px(4 + 18 + 8);
    if (m_props.data.loading)
        width += UiScale::px(16 + 8);
    return {width, UiScale::px(40)};
}

QSize ModelStatus::minimumSizeHint() const
{
    if (m_compact)
        return sizeHint();
    // Leaves 24 for the label, which is cut to fit when the layout squeezes the button.
    return {UiScale::px(12 + 24 + 4 + 18 + 8), UiScale::px(40)};
}

void ModelStatus::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const QRectF box = rect();
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    paintStateLayer(p, pill, QColor::fromRgba(s.onSurface));
    paintFocusRing(p, pill, s);
    QColor ink = QColor::fromRgba(s.onSurface);
    if (!isEnabled())
        ink.setAlphaF(0.38);
    if (m_compact) {
        // One centred sign: the loading indicator while a model loads, else the icon.
        if (m_props.data.loading) {
            const int d = UiScale::px(18);
            const QRectF arc((width() - d) / 2.0, (height() - d) / 2.0, d, d);
            QPen track(QColor::fromRgba(s.primary), UiScale::px(2), Qt::SolidLine, Qt::RoundCap);
            p.setPen(track);
            const double turn = m_spinner ? m_spinner->currentValue().toDouble() : 0.0;
            // Arc angles are in sixteenths of a degree and grow anticlockwise, so the negated
            // start turns the arc clockwise: a turn of 90 starts it at -1440. The span of 270
            // degrees leaves a quarter open, which makes the turning visible.
            p.drawArc(arc.adjusted(1, 1, -1, -1), int(-turn * 16), 270 * 16);
        } else {
            const int icon = UiScale::px(22);
            paintIcon(p, compactIcon(),
                      QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), ink,
                      layoutDirection());
        }
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Laid out from the start edge: spinner, label, chevron.
    int x = UiScale::px(12);
    // Hands out the next `w` pixels from the start edge and returns their left side, so call it
    // once per item in reading order. In a button 104 wide, a label of 60 at x = 12 lands at 12,
    // or at 32 right-to-left, and x moves on to 72.
    const auto place = [&](int w) {
        const int start = x;
        x += w;
        return rtl ? width() - start - w : start;
    };
    if (m_props.data.loading) {
        const int d = UiScale::px(16);
        const QRectF arc(place(d), (height() - d) / 2.0, d, d);
        x += UiScale::px(8);
        QPen track(QColor::fromRgba(s.primary), UiScale::px(2), Qt::SolidLine, Qt::RoundCap);
        p.setPen(track);
        const double turn = m_spinner ? m_spinner->currentValue().toDouble() : 0.0;
        p.drawArc(arc.adjusted(1, 1, -1, -1), int(-turn * 16), 270 * 16);
    }
    const QFont font = UiScale::font(TextStyle::labelLarge);
    const QFontMetrics metrics(font);
    const int chevron = UiScale::px(18);
    // What is left after the chevron and its gaps. At the minimum width of 66 while loading, x is
    // 36 and the rest takes 30, so the room is 0; qMax guards narrower buttons.
    const int room = width() - x - UiScale::px(4) - chevron - UiScale::px(8);
    const QString label = metrics.elidedText(labelText(), Qt::ElideRight, qMax(0, room));
    // The width of the cut text, not of the room, so the chevron follows the label directly.
    const int labelWidth = metrics.horizontalAdvance(label);
    p.setPen(ink);
    p.setFont(font);
    p.drawText(QRect(place(labelWidth), 0, labelWidth, height()), Qt::AlignCenter, label);
    x += UiScale::px(4);
    paintIcon(p, QStringLiteral("chevron-down"),
              QRectF(place(chevron), (height() - chevron) / 2.0, chevron, chevron), ink);
}

QCoro::Task<> ModelStatus::showMenu()
{
    if (m_menu)
        co_return;
    // The button can be destroyed while the menu is open, so no member may be touched after the
    // await until this pointer has been checked.
    QPointer<ModelStatus> self(this);
    // An empty install callback shows its row disabled.
    auto *menu = new ModelMenu(m_props.data, bool(m_props.actions.onInstall));
    m_menu = menu;
    emit menuOpened();
    const std::optional<int> result = co_await presentPopup(this, menu, kMenuMaxWidth);
    // A button that left the screen meanwhile does nothing with the answer.
    if (!self || !self->isVisible())
        co_return;
    // The actions are read after the wait, so callbacks that setProps() replaced meanwhile are the
    // ones called.
    runModelMenuResult(result, self->m_props.actions);
}

void ModelStatus::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(labelText());
        // Renews the translated tool tip; the geometry follows because the new label may have
        // another width.
        applyLoading();
        updateGeometry();
        update();
    }
    KitButton::changeEvent(event);
}

} // namespace corvel
