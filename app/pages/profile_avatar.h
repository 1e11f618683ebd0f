#pragma once

// The profile picture: how a picked image file becomes the stored avatar (a PNG of at most
// 352 pixels on its longer side, as base64 text), how a stored avatar is decoded for showing
// with the same bounds, and the round view that shows it.

#include "platform/color/color_scheme.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace corvel {

inline constexpr qint64 kAvatarMaxBytes = 1048576;
inline constexpr qint64 kAvatarMaxPixels = 16000000;
inline constexpr int kAvatarMaxSide = 352;

// The size an image of `width` x `height` is decoded at: the longer side at most 352 pixels,
// the other following the aspect ratio, neither below 1; smaller images keep their size.
QSize avatarDecodeSize(int width, int height);

// Makes the stored avatar from the bytes of an image file. Throws FileTooLarge above 1 MiB,
// FormatError("Image dimensions") above 16,000,000 pixels, FormatError("Unreadable image")
// for bytes no decoder reads, and FormatError("PNG encoding") when the frame cannot be encoded.
QString avatarFromBytes(const QByteArray &bytes);
// The same from a file, of which at most 1 MiB + 1 byte is read. Also throws IoError.
QString avatarFromFile(const QString &path);

// A stored avatar decoded for showing: null when the text is not base64 of an image within the
// same bounds (the document does not check it).
QImage decodeAvatar(const QString &base64);

// Forgets the decoded avatars kept for showing.
void clearAvatarCache();

// A circle of the given radius in the primary container colour with a person icon, or, when an
// avatar is given and decodes, the picture covering the circle. Decoding runs off the UI thread;
// the icon shows until it is done. Clickable only while it has a use (see setClickable).
class ProfileAvatar : public QAbstractButton
{
    Q_OBJECT
public:
    ProfileAvatar(double radius, QWidget *parent = nullptr);

    void setAvatar(const std::optional<QString> &avatar);
    const std::optional<QString> &avatar() const { return m_avatar; }
    // Whether the picture (not the icon) is shown.
    bool showsPicture() const { return !m_image.isNull(); }
    void setClickable(bool clickable);
    void setToolTipSource(const QString &source);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hitButton(const QPoint &pos) const override;

signals:
    // The decoding of the current avatar ended (with a picture or without).
    void decoded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void startDecode();

    double m_radius;
    std::optional<QString> m_avatar;
    QImage m_image;
    int m_serial = 0;
    bool m_clickable = false;
    bool m_hovered = false;
    QString m_toolTip;
};

} // namespace corvel
