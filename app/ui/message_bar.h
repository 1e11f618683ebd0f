#pragma once

// The transient message bar at the bottom of the window: one Russian source text, shown
// translated for a few seconds, then gone. A new message replaces the one shown. A view that
// reports on its own shows its message in the nearest bar above it (the shell's), or in one
// made for its window when there is none.

#include <QTimer>
#include <QWidget>

namespace corvel {

class MessageBar : public QWidget
{
    Q_OBJECT
public:
    explicit MessageBar(QWidget *window);

    void showMessage(const QString &source);
    // The bar of the nearest widget at or above `from` that has one, else a new one on
    // `from`'s window.
    static MessageBar *nearest(QWidget *from);
    QString sourceText() const { return m_source; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QString m_source;
    QTimer m_hide;
};

} // namespace corvel
