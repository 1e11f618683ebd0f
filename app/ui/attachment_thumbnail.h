#pragma once

// An image card: the file's picture decoded at 480 px wide off the UI thread and cropped to
// fill the card, a broken-image icon when it cannot be decoded, and the name on a dark strip
// along the bottom. A tap anywhere calls onTap.

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace corvel {

struct AttachmentThumbnailProps
{
    struct Data
    {
        QString file; // the image file
        QString name;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onTap;
    };
    Data data;
    Actions actions;
};

// The width pictures are decoded at.
inline constexpr int kThumbnailDecodeWidth = 480;
// Decodes `path` at most `width` pixels wide (never enlarged), or gives a null image when it
// is not a readable picture of a sane size. Reads the file itself: call it off the UI thread.
QImage decodeThumbnail(const QString &path, int width = kThumbnailDecodeWidth);

class AttachmentThumbnail : public QWidget
{
    Q_OBJECT
public:
    explicit AttachmentThumbnail(QWidget *parent = nullptr);
    ~AttachmentThumbnail() override;

    void setProps(AttachmentThumbnailProps props);
    const AttachmentThumbnailProps &props() const { return m_props; }

    enum class State
    {
        decoding,
        shown,
        broken
    };
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }

signals:
    // The decoding of the current file ended (shown or broken).
    void decoded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void decode();

    AttachmentThumbnailProps m_props;
    bool m_initialised = false;
    int m_serial = 0;
    State m_state = State::decoding;
    QImage m_image;
    bool m_pressed = false;
};

} // namespace corvel
