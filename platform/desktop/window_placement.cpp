/*
 * Converts a window placement to and from a record of eleven little-endian 32-bit fields, checks a
 * stored record against the current screens, and keeps the bytes in QSettings. The store does not
 * interpret the bytes; validated decodes them and either rejects the record or adjusts its show
 * state.
 */
#include "platform/desktop/window_placement.h"

#include <QSettings>
#include <QtEndian>

namespace corvel::desktop {

namespace {

const QString kPlacementKey = QStringLiteral("WindowPlacement");

} // namespace

QByteArray WindowPlacement::toBytes() const
{
    QByteArray bytes(kRecordSize, '\0');
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    // This order is the stored layout and must match the indexes in fromBytes: left is field 7 and
    // starts at byte 28. Negative coordinates survive the casts, so -1 is stored as 0xFFFFFFFF and
    // reads back as -1.
    const std::uint32_t fields[11] = {length,
                                      flags,
                                      showState,
                                      std::uint32_t(minX),
                                      std::uint32_t(minY),
                                      std::uint32_t(maxX),
                                      std::uint32_t(maxY),
                                      std::uint32_t(left),
                                      std::uint32_t(top),
                                      std::uint32_t(right),
                                      std::uint32_t(bottom)};
    for (int i = 0; i < 11; ++i)
        qToLittleEndian(fields[i], out + 4 * i);
    return bytes;
}

std::optional<WindowPlacement> WindowPlacement::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() != kRecordSize)
        return std::nullopt;
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    const auto field = [in](int i) { return qFromLittleEndian<std::uint32_t>(in + 4 * i); };
    WindowPlacement p;
    p.length = field(0);
    p.flags = field(1);
    p.showState = field(2);
    p.minX = std::int32_t(field(3));
    p.minY = std::int32_t(field(4));
    p.maxX = std::int32_t(field(5));
    p.maxY = std::int32_t(field(6));
    p.left = std::int32_t(field(7));
    p.top = std::int32_t(field(8));
    p.right = std::int32_t(field(9));
    p.bottom = std::int32_t(field(10));
    return p;
}

std::optional<WindowPlacement> WindowPlacement::validated(const QByteArray &bytes,
                                                          const QList<QRect> &screens)
{
    std::optional<WindowPlacement> p = fromBytes(bytes);
    // fromBytes checked the array's size; this checks the length written inside it. Testing the
    // edges before normalRect also keeps its right - 1 and bottom - 1 from overflowing.
    if (!p || p->length != kRecordSize || p->right <= p->left || p->bottom <= p->top)
        return std::nullopt;
    const QRect rect = p->normalRect();
    // One shared pixel is enough: on a screen 1920 wide starting at 0, a left edge of 1919 can
    // pass but 1920 cannot. An empty screen list rejects the record.
    const bool onScreen = std::any_of(screens.begin(), screens.end(),
                                      [&rect](const QRect &s) { return s.intersects(rect); });
    if (!onScreen)
        return std::nullopt;
    // The flag is tested as a bit, so minimised with flags 3 becomes maximised and with flags 1
    // becomes normal.
    if (p->showState == minimized)
        p->showState = (p->flags & kRestoreToMaximized) ? maximized : normal;
    else if (p->showState != maximized)
        // Anything else, a hidden state included, would leave the window unseen or in a
        // state this program never stores; it opens in its normal rectangle.
        p->showState = normal;
    return p;
}

QByteArray SettingsPlacementStore::read() const
{
    // A missing key gives an invalid variant, which fails the type test below and so reads as an
    // empty array.
    const QVariant value =
        QSettings(QStringLiteral("Dastrim"), QStringLiteral("Corvel")).value(kPlacementKey);
    // Only binary data is accepted; a text or number someone put there is ignored.
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    return value.toByteArray();
}

void SettingsPlacementStore::write(const QByteArray &record)
{
    QSettings settings(QStringLiteral("Dastrim"), QStringLiteral("Corvel"));
    settings.setValue(kPlacementKey, record);
    settings.sync();
}

} // namespace corvel::desktop
