#pragma once

// A library picture: as a thumbnail, decoded at 400 px wide and cropped to fill its box; or
// whole, decoded at 1600 px wide and fitted inside its box. Decoding runs on a worker (the
// file's header is checked before any pixel is decoded) and the result is kept in the
// ImageCache. A file that cannot be read or decoded shows a centred broken-image icon.

#include <QImage>
#include <QString>
#include <QWidget>

namespace corvel {

struct FileImageViewProps
{
    struct Data
    {
        QString file; // the picture's path
        bool thumbnail = false;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {};
    Data data;
    Actions actions;
};

inline constexpr int kThumbnailWidth = 400;
inline constexpr int kWholeImageWidth = 1600;

class FileImageView : public QWidget
{
    Q_OBJECT
public:
    explicit FileImageView(QWidget *parent = nullptr);

    void setProps(FileImageViewProps props);
    const FileImageViewProps &props() const { return m_props; }

    enum class State
    {
        decoding,
        shown,
        broken
    };
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    // Rounds the corners of what is drawn (logical pixels; 0 for square corners).
    void setCornerRadius(double logical);
    // Where the picture is drawn, in this widget's coordinates (empty unless shown).
    QRectF imageRect() const;

    bool hasHeightForWidth() const override { return m_state == State::shown; }
    int heightForWidth(int width) const override;

signals:
    // Decoding of the current file ended, shown or broken.
    void decoded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void decode();
    void finish(const QImage &image);

    FileImageViewProps m_props;
    bool m_initialised = false;
    int m_serial = 0;
    State m_state = State::decoding;
    QImage m_image;
    double m_radius = 0;
};

} // namespace corvel
