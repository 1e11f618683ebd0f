/*
 * Shows a PopupContent over a window, as a dialog or as a bottom sheet, and hands its result to an
 * awaiting caller. Content ends by emitting finished; the presenting coroutine stores the value,
 * lets the popup close and schedules its deletion, which takes the content along. Dismissal
 * travels the same path as an empty result. Sizes are logical pixels until UiScale::px converts
 * them.
 */
#include "app/ui/popup.h"

#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace corvel {

namespace {

// The gap below is what stays free above the tallest sheet, so some scrim remains to tap.
constexpr double kSheetMaxWidth = 640;
constexpr double kSheetTopGap = 48;
constexpr double kSheetRadius = 28;
constexpr double kHandleHeight = 22;
constexpr double kDialogSideInset = 40;
// Narrower than this, a dialog's content no longer fits; it may run past the window instead.
constexpr double kMinDialogWidth = 280;

} // namespace

// The limit itself counts as wide: 740 gives a dialog, 739.9 a sheet.
PopupForm popupFormForWidth(double logicalWidth)
{
    return logicalWidth >= kDialogMinWidth ? PopupForm::dialog : PopupForm::bottomSheet;
}

// Only announces the result; closing is left to whichever presenter is connected to the signal.
void PopupContent::finish(std::optional<int> result)
{
    emit finished(result);
}

BottomSheet::BottomSheet(QWidget *window, PopupContent *content)
    : QWidget(window), m_content(content)
{
    content->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    // The sheet is a plain child outside any layout, so it has to watch the window to follow its
    // size.
    window->installEventFilter(this);
    place();
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BottomSheet::place);
}

void BottomSheet::place()
{
    QWidget *window = parentWidget();
    setGeometry(window->rect());
    const int width = qMin(window->width(), UiScale::px(kSheetMaxWidth));
    const int handle = UiScale::px(kHandleHeight);
    const int inner = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                     : m_content->sizeHint().height();
    // With one pixel per logical pixel, content 300 high in a window 800 high gives 300 + 22 + 12
    // = 334, so the panel starts at 466. Content 900 high would need 934 and is held to 800 - 48 =
    // 752.
    const int height =
        qMin(inner + handle + UiScale::px(12), window->height() - UiScale::px(kSheetTopGap));
    m_panel = QRect((window->width() - width) / 2, window->height() - height, width, height);
    // The content gets the panel less the handle strip above and 12 below, the same amounts that
    // were added to its height.
    m_content->setGeometry(m_panel.adjusted(0, handle, 0, -UiScale::px(12)));
    update();
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor scrim = QColor::fromRgba(s.scrim);
    scrim.setAlphaF(0.32);
    p.fillRect(rect(), scrim);
    // Rounded at the top only: the lower corners run past the bottom edge.
    const double radius = UiScale::px(kSheetRadius);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(m_panel).adjusted(0, 0, 0, radius), radius, radius);
    p.setClipRect(m_panel);
    p.fillPath(panel, QColor::fromRgba(s.surfaceContainerLow));
    QColor handle = QColor::fromRgba(s.onSurfaceVariant);
    handle.setAlphaF(0.4);
    const QSizeF grip(UiScale::px(32), UiScale::px(4));
    // 9 above the pill, its own 4 and 9 below add up to the 22 of the handle strip, which centres
    // it there.
    const QRectF gripBox(m_panel.center().x() - grip.width() / 2, m_panel.top() + UiScale::px(9),
                         grip.width(), grip.height());
    QPainterPath pill;
    pill.addRoundedRect(gripBox, grip.height() / 2, grip.height() / 2);
    p.fillPath(pill, handle);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses on the panel's own background are kept; the scrim dismisses.
    if (!m_panel.contains(event->position().toPoint()))
        m_content->finish(std::nullopt);
    // Accepted wherever it lands, so that the press does not travel on to the window underneath,
    // which is the sheet's parent.
    event->accept();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_content->finish(std::nullopt);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is only observed, not consumed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

PopupDialog::PopupDialog(QWidget *parent, PopupContent *content, double maxWidth)
    : QDialog(parent), m_content(content)
{
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, UiScale::px(8), 0, UiScale::px(8));
    layout->addWidget(content);
    setWindowTitle(content->windowTitle());
    // Kept clear of the sides of a window narrower than the widest the dialog may be.
    int width = UiScale::px(maxWidth);
    if (parent)
        width = qMax(UiScale::px(kMinDialogWidth),
                     qMin(width, parent->window()->width() - 2 * UiScale::px(kDialogSideInset)));
    // For a maximum of 560 at scale 1, a window 500 wide gives 500 - 80 = 420, while one 300 wide
    // would give 220 and is raised to 280.
    setMaximumWidth(width);
    // As tall as the content wants, within the window it opens over.
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                    : content->sizeHint().height();
    const int room = parent ? parent->window()->height() - UiScale::px(48) : wanted;
    // The lower bound of 0 matters for a window less than 48 high, where the room turns negative.
    content->setMinimumHeight(qMax(0, qMin(wanted, room)));
    // Comes after the minimum height is set, because the size hint takes that height and the
    // layout's margins into account.
    resize(width, sizeHint().height());
}

void PopupDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerHigh));
}

QCoro::Task<std::optional<int>> presentPopup(QWidget *anchor, PopupContent *content,
                                             double dialogMaxWidth)
{
    // The form is chosen once, on opening; resizing the window later does not turn a sheet into a
    // dialog or back.
    if (popupFormForWidth(UiScale::logical(anchor->window()->width())) == PopupForm::dialog) {
        const std::optional<int> chosen = co_await presentDialog(anchor, content, dialogMaxWidth);
        co_return chosen;
    }
    const std::optional<int> chosen = co_await presentBottomSheet(anchor, content);
    co_return chosen;
}

QCoro::Task<std::optional<int>> presentDialog(QWidget *anchor, PopupContent *content,
                                              double maxWidth)
{
    QWidget *window = anchor->window();
    std::optional<int> result;
    // Must be connected before accept below: slots run in connection order, and accept makes the
    // dialog emit the signal that resumes this coroutine. The other way round, the result could
    // still be empty when it is returned.
    QObject::connect(content, &PopupContent::finished, content,
                     [&result](std::optional<int> r) { result = r; });
    QPointer<PopupDialog> dialog = new PopupDialog(window, content, maxWidth);
    QObject::connect(content, &PopupContent::finished, dialog.data(), &QDialog::accept);
    dialog->open();
    // Waits for the dialog rather than the content, so closing it with Escape, which never calls
    // finish, also ends the wait and leaves the result empty.
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The result was stored before the dialog closed; the content goes with it.
    if (dialog)
        dialog->deleteLater();
    co_return result;
}

QCoro::Task<std::optional<int>> presentBottomSheet(QWidget *anchor, PopupContent *content)
{
    QWidget *window = anchor->window();
    std::optional<int> result;
    QObject::connect(content, &PopupContent::finished, content,
                     [&result](std::optional<int> r) { result = r; });
    // Read before the sheet is shown and takes the focus, since afterwards the former holder could
    // no longer be found this way.
    const QPointer<QWidget> before = QApplication::focusWidget();
    QPointer<BottomSheet> sheet = new BottomSheet(window, content);
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::PopupFocusReason);
    // Here the content's own signal ends the wait, so the scrim and Escape have to go through
    // finish as well. The slot storing the result was connected earlier and has run by then.
    co_await qCoro(content, &PopupContent::finished);
    // The sheet is a child of the window and may have been destroyed with it during the wait.
    if (sheet) {
        // Hiding the focused sheet would pass the focus on along the tab chain, to the
        // window's first control, drawn as if the keyboard had brought it there.
        if (before && before->isVisible() && before->window() == sheet->window())
            before->setFocus(Qt::PopupFocusReason);
        else if (sheet->hasFocus() || sheet->isAncestorOf(QApplication::focusWidget()))
            sheet->window()->setFocus(Qt::PopupFocusReason);
        sheet->hide();
        // Deferred, because this may be running while the content, a child of the sheet, is still
        // emitting its signal.
        sheet->deleteLater();
    }
    co_return result;
}

} // namespace corvel
