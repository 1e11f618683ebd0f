#pragma once

// The window placement kept between runs: a fixed 44-byte little-endian record (length,
// flags, show state, minimised and maximised positions, normal rectangle).

#include <QByteArray>
#include <QList>
#include <QRect>

#include <cstdint>
#include <optional>

namespace corvel::desktop {

struct WindowPlacement
{
    static constexpr std::uint32_t kRecordSize = 44;
    static constexpr std::uint32_t kRestoreToMaximized = 2;
    enum ShowState : std::uint32_t
    {
        hidden = 0,
        normal = 1,
        minimized = 2,
        maximized = 3
    };

    std::uint32_t length = kRecordSize;
    std::uint32_t flags = 0;
    std::uint32_t showState = normal;
    std::int32_t minX = -1, minY = -1;
    std::int32_t maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    QRect normalRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

    QByteArray toBytes() const;
    static std::optional<WindowPlacement> fromBytes(const QByteArray &bytes);

    // The stored record when it can be trusted: exactly 44 bytes, length field 44, a
    // non-empty normal rectangle that lies at least partly on one of `screens`. A minimised
    // state becomes maximised or normal (by the restore flag), and a state that would never
    // show the window becomes normal.
    static std::optional<WindowPlacement> validated(const QByteArray &bytes,
                                                    const QList<QRect> &screens);
};

// Where the record is kept between runs.
class PlacementStore
{
public:
    virtual ~PlacementStore() = default;
    virtual QByteArray read() const = 0;
    virtual void write(const QByteArray &record) = 0;
};

// The user's settings of the organisation "Dastrim" and application "Corvel", value
// "WindowPlacement".
class SettingsPlacementStore : public PlacementStore
{
public:
    QByteArray read() const override;
    void write(const QByteArray &record) override;
};

} // namespace corvel::desktop
