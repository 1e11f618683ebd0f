#pragma once

// The compact pane's list of tabs, shown as a bottom sheet from the tabs button. It follows
// the session while open: a tap selects a tab and closes the sheet, a tab's close button
// closes that tab and leaves the sheet open. The history, reopen and history-switch entries
// close the sheet with their action.

#include "app/ui/popup.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace corvel {

class BrowserPaneState;
class ElidedText;
class IconButton;

// The actions of the tabs menu and sheet, in this order.
enum class BrowserTabAction
{
    history,
    restore,
    closeOthers,
    historyEnabled
};

// A row of a sheet: an icon and an interface text at the start.
class SheetRow : public QAbstractButton
{
    Q_OBJECT
public:
    SheetRow(QString icon, QString textSource, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    QString m_source;
    bool m_hovered = false;
};

class BrowserTabsSheet : public PopupContent
{
    Q_OBJECT
public:
    // At most this share of the window's height.
    static constexpr double kMaxHeightShare = 0.72;

    BrowserTabsSheet(BrowserPaneState *state, bool recordHistory, QWidget *parent = nullptr);

    void setRecordHistory(bool on);

    IconButton *addButton() const { return m_add; }
    QAbstractButton *historyButton() const { return m_history; }
    QAbstractButton *restoreButton() const { return m_restore; }
    QAbstractButton *historySwitch() const { return m_switch; }
    int rowCount() const { return int(m_rows.size()); }
    QWidget *row(int index) const { return m_rows.value(index); }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

private:
    void sync();

    QPointer<BrowserPaneState> m_state;
    bool m_recordHistory;
    IconButton *m_add = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QWidget *> m_rows;
    QWidget *m_rowsHolder = nullptr;
    SheetRow *m_history = nullptr;
    SheetRow *m_restore = nullptr;
    QAbstractButton *m_switch = nullptr;
};

} // namespace corvel
