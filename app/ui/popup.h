#pragma once

// Menus and short forms open in a dialog on windows at least 740 logical pixels wide and in a
// modal bottom sheet below that. The content is a PopupContent that ends with a result; the
// caller awaits it and, after the await, checks that its own view still exists.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QWidget>

#include <optional>

namespace corvel {

// The narrowest window that shows dialogs rather than bottom sheets (and the desktop layout).
inline constexpr double kDialogMinWidth = 740;

enum class PopupForm
{
    dialog,
    bottomSheet
};

PopupForm popupFormForWidth(double logicalWidth);

class PopupContent : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // A result of 0 or more, or none for a dismissal.
    void finish(std::optional<int> result);

signals:
    void finished(std::optional<int> result);
};

// The modal sheet over the lower part of a window: a scrim over the rest of it, which
// dismisses the sheet when tapped, as Escape does.
class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    BottomSheet(QWidget *window, PopupContent *content);

    PopupContent *content() const { return m_content; }
    QRect panelGeometry() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    PopupContent *m_content;
    QRect m_panel;
};

// A dialog holding a popup's content on the raised surface colour: at most `maxWidth` logical
// pixels wide and 40 clear of each side of a narrower window, as tall as the content wants
// within the window.
class PopupDialog : public QDialog
{
    Q_OBJECT
public:
    PopupDialog(QWidget *parent, PopupContent *content, double maxWidth);
    PopupContent *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PopupContent *m_content;
};

// Shows `content` over `anchor`'s window in the form the window's width calls for (a dialog
// at most `dialogMaxWidth` logical pixels wide) and gives its result. The content is owned
// by the popup and deleted with it.
QCoro::Task<std::optional<int>> presentPopup(QWidget *anchor, PopupContent *content,
                                             double dialogMaxWidth);
// Shows `content` in a dialog over `anchor`'s window at any width and gives its result; for
// the forms that stay dialogs on narrow windows too.
QCoro::Task<std::optional<int>> presentDialog(QWidget *anchor, PopupContent *content,
                                              double maxWidth);
// Shows `content` in the modal bottom sheet over `anchor`'s window at any width and gives its
// result. The keyboard focus goes back where it was when the sheet closes.
QCoro::Task<std::optional<int>> presentBottomSheet(QWidget *anchor, PopupContent *content);

} // namespace corvel
