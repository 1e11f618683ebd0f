#pragma once

// A side rail of the desktop window (the chat history at the start edge, the browser tabs at
// the end edge): a title row with the collapse button, an add button and a scrolling list of
// entries. Open, it is `width` wide and shows labels; closed (icons mode, hover mode without
// the mouse over it, hidden) it is 56 px wide and shows icons. In hover mode the mouse over it
// opens it. A change of width is animated over 205 ms (a jump without animations); the content
// is laid out at once at the new width, anchored to the rail's edge and clipped to the width
// shown, so opening reveals it and closing covers it.
//
// The rail does not place itself: the layout reads shownWidth() and follows shownWidthChanged.

#include "app/core/app_enums.h"
#include "app/ui/kit_button.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QVBoxLayout;
class QHBoxLayout;

namespace corvel {

class ElidedText;
class IconButton;

enum class RailEdge
{
    start,
    end
};

struct DesktopRailItem
{
    QString id;
    QString icon;
    QString label; // shown as it is
    bool active = false;
    bool closable = false;

    bool operator==(const DesktopRailItem &) const = default;
};

struct DesktopRailProps
{
    struct Data
    {
        DesktopPaneMode mode = DesktopPaneMode::expanded;
        RailEdge alignment = RailEdge::start;
        QString title;    // a Russian source text
        QString addLabel; // a Russian source text
        QList<DesktopRailItem> items;
        bool tips = true;
        double width = 232; // logical pixels, when open
        bool animate = true;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onAdd;
        std::function<void(DesktopPaneMode)> onMode;
        std::function<void(const QString &id)> onOpen;
        std::function<void(const QString &id)> onClose;
    };
    Data data;
    Actions actions;
};

// The width of a closed rail, in logical pixels.
inline constexpr double kClosedRailWidth = 56;
inline constexpr int kRailAnimationMs = 205;

// Whether a rail in `mode` is open, with the mouse over it or not.
bool railIsOpen(DesktopPaneMode mode, bool hovered);

// The entries of a rail, for its list.
class DesktopRailModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        IconRole = Qt::UserRole + 1,
        ActiveRole,
        ClosableRole,
        IdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Rows of the same ids in the same order are updated in place; anything else resets.
    void setItems(const QList<DesktopRailItem> &items);
    void setTips(bool tips);
    const QList<DesktopRailItem> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<DesktopRailItem> m_items;
    bool m_tips = true;
};

// Paints a row of the open rail, or an icon button of the closed one.
class DesktopRailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DesktopRailDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

    void setOpen(bool open) { m_open = open; }
    bool isOpen() const { return m_open; }
    // The close button of a row, in the row's coordinates given by `row`.
    QRect closeRect(const QRect &row, Qt::LayoutDirection direction) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    bool m_open = true;
};

class DesktopRailList : public QListView
{
    Q_OBJECT
public:
    explicit DesktopRailList(QWidget *parent);

    DesktopRailDelegate *railDelegate() const { return m_delegate; }
    // Where a press on the row at `index` lands: its close button or the row.
    bool hitsClose(const QModelIndex &index, const QPoint &at) const;

signals:
    void opened(const QString &id);
    void closed(const QString &id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    DesktopRailDelegate *m_delegate;
    QPersistentModelIndex m_pressed;
    bool m_pressedClose = false;
};

// The add button: a plus and the label at the start when the rail is open, a round plus alone
// when it is closed.
class DesktopRailAddButton : public KitButton
{
    Q_OBJECT
public:
    explicit DesktopRailAddButton(QWidget *parent);

    void setLabel(const QString &source);
    void setOpen(bool open);
    void setTips(bool tips);
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_source;
    bool m_open = true;
    bool m_tips = true;
};

class DesktopRail : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopRail(QWidget *parent = nullptr);

    void setProps(DesktopRailProps props);
    const DesktopRailProps &props() const { return m_props; }

    bool isOpen() const;
    bool hovered() const { return m_hovered; }
    // The width the rail wants now and the width it shows (they differ while it animates), in
    // device-independent widget pixels.
    int targetWidth() const;
    int shownWidth() const;

    QWidget *content() const { return m_content; }
    ElidedText *title() const { return m_title; }
    IconButton *collapseButton() const { return m_collapse; }
    IconButton *expandButton() const { return m_expand; }
    DesktopRailAddButton *addButton() const { return m_add; }
    DesktopRailList *list() const { return m_list; }
    DesktopRailModel *model() const { return m_model; }

signals:
    void shownWidthChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
    void sync(bool animate);
    void placeContent();

    DesktopRailProps m_props;
    bool m_initialised = false;
    bool m_hovered = false;
    double m_shown = kClosedRailWidth; // logical pixels
    QVariantAnimation *m_animation;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QHBoxLayout *m_header;
    ElidedText *m_title;
    IconButton *m_collapse;
    IconButton *m_expand;
    DesktopRailAddButton *m_add;
    DesktopRailList *m_list;
    DesktopRailModel *m_model;
};

} // namespace corvel
