#pragma once

// The history dialog: the visited pages, newest first, with a filter, a tap to open one and a
// way to clear them all. It follows the browser data while it is open.

#include "app/core/browser_data.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace corvel {

class ElidedText;
class IconButton;

// The filter as the dialog keeps it: the typed text, trimmed and lower-cased.
QString historyFilter(const QString &typed);
// The visits whose label, a space and the address, lower-cased, contain the filter.
QList<BrowserVisit> filterHistory(const QList<BrowserVisit> &history, const QString &filter);

class BrowserHistory : public QDialog
{
    Q_OBJECT
public:
    static constexpr double kWidth = 520;
    static constexpr double kHeight = 490;

    BrowserHistory(BrowserData data, std::function<void()> onClear, QWidget *parent);

    // New data while the dialog is open.
    void setData(BrowserData data);
    // The visit chosen, once the dialog closed with one.
    const std::optional<BrowserVisit> &chosen() const { return m_chosen; }

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    ElidedText *emptyNotice() const { return m_empty; }
    QPushButton *clearButton() const { return m_clear; }
    // The rows shown, in order.
    const QList<BrowserVisit> &shown() const { return m_shown; }
    void choose(int row);

    // Asks before clearing; clears only when confirmed and the dialog still exists.
    QCoro::Task<> askToClear();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMetrics();
    void retranslate();
    void sync();

    BrowserData m_data;
    std::function<void()> m_onClear;
    QString m_filterText;
    QList<BrowserVisit> m_shown;
    std::optional<BrowserVisit> m_chosen;
    ElidedText *m_title = nullptr;
    IconButton *m_close = nullptr;
    QLineEdit *m_filter = nullptr;
    QStackedWidget *m_body = nullptr;
    QListWidget *m_list = nullptr;
    ElidedText *m_empty = nullptr;
    QPushButton *m_clear = nullptr;
};

// A small question with "Отмена" and a confirming button, both Russian source texts.
class BrowserConfirm : public QDialog
{
    Q_OBJECT
public:
    BrowserConfirm(QString question, QString confirmLabel, QWidget *parent);
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();
    QString m_question;
    QString m_confirmLabel;
    ElidedText *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace corvel
