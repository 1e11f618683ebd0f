#pragma once

// The image editor's size dialog: the output width in pixels, within the limit that keeps the
// derived height within bounds, with the resulting size shown while the entry is valid.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QRectF>

#include <optional>

class QLineEdit;
class QPushButton;

namespace corvel {

class ElidedText;

class ImageSizeDialog : public QDialog
{
    Q_OBJECT
public:
    // `crop` in pixels of the decoded image; `current` the width the entry starts with.
    ImageSizeDialog(const QRectF &crop, int current, QWidget *parent = nullptr);

    // The width as entered, or none while the text is no number.
    std::optional<int> entered() const { return m_entered; }
    int limit() const { return m_limit; }
    // Once closed: 0 for the crop's own size, else the chosen width; none when dismissed.
    std::optional<int> chosen() const { return m_chosen; }

    QLineEdit *field() const { return m_field; }
    ElidedText *sizeLine() const { return m_size; }
    QPushButton *originalButton() const { return m_original; }
    QPushButton *chooseButton() const { return m_choose; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void applyMetrics();
    void edited(const QString &text);
    // Whether the entry is a width the dialog can choose.
    bool enteredValid() const;

    QRectF m_crop;
    int m_limit;
    std::optional<int> m_entered;
    std::optional<int> m_chosen;
    ElidedText *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    ElidedText *m_range = nullptr;
    ElidedText *m_note = nullptr;
    ElidedText *m_size = nullptr;
    QPushButton *m_original = nullptr;
    QPushButton *m_choose = nullptr;
};

// Shows the dialog over `parent` and waits for it.
QCoro::Task<std::optional<int>> askImageWidth(QWidget *parent, QRectF crop, int current);

} // namespace corvel
