#pragma once

// One row of a page's list: a rounded card on the panel colour with an icon at the start, a
// title on one line and up to two further lines beneath it, and at the end either a chevron,
// a small star or a view of the caller's (a menu button). A tap on the card calls onTap.

#include <QAbstractButton>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

namespace corvel {

class ElidedText;

class ListCard : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Trailing
    {
        none,
        chevron,
        star,
    };

    explicit ListCard(QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    // User text, shown as it is.
    void setTitle(const QString &title);
    // Beneath the title, in the muted colour; `maxLines` lines at most. Empty hides the line.
    void setDetail(const QString &text, int maxLines = 1);
    void setDetailSource(const QString &source, int maxLines = 1);
    // A third line of its own, hidden when empty.
    void setNote(const QString &text);
    void setTrailing(Trailing trailing);
    // Takes a view placed at the end (owned from now on).
    void setTrailingView(QWidget *view);

    const QString &iconName() const { return m_icon; }
    ElidedText *title() const { return m_title; }
    ElidedText *detail() const { return m_detail; }
    ElidedText *note() const { return m_note; }
    Trailing trailing() const { return m_trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyMetrics();

    QString m_icon;
    Trailing m_trailing = Trailing::none;
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_texts = nullptr;
    QWidget *m_iconSpace = nullptr;
    QWidget *m_trailingSpace = nullptr;
    QWidget *m_trailingView = nullptr;
    ElidedText *m_title = nullptr;
    ElidedText *m_detail = nullptr;
    ElidedText *m_note = nullptr;
    bool m_hovered = false;
};

} // namespace corvel
