#pragma once

// Bookkeeping of the GPU shared-surface path: two shared surfaces written alternately,
// recreated only when the frame size changes, and replaced pairs kept alive for at least
// retireMilliseconds after they were last handed out. This platform has no shared GPU
// surfaces, so the plug-in only uses the pixel path; the bookkeeping runs against the
// allocator given to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvel::plugin {

struct SharedSurface
{
    std::uint64_t handle = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class SurfaceAllocator
{
public:
    virtual ~SurfaceAllocator() = default;
    // A new shared surface, or null when none can be made.
    virtual std::shared_ptr<SharedSurface> allocate(std::uint32_t width, std::uint32_t height) = 0;
};

class SharedTextures
{
public:
    static constexpr std::int64_t retireMilliseconds = 3000;
    using Clock = std::function<std::int64_t()>; // milliseconds, never decreasing

    SharedTextures(SurfaceAllocator &allocator, Clock clock)
        : m_allocator(allocator), m_clock(std::move(clock))
    {}

    // The surface the next frame of this size is copied into (null when the pair cannot be
    // made); its handle becomes the current one.
    std::shared_ptr<SharedSurface> surfaceForFrame(std::uint32_t width, std::uint32_t height);
    // The handle last handed out, 0 when none.
    std::uint64_t currentHandle() const { return m_current; }

    // Retires the current pair (at tick 0 when asked for the final release) and gives up the
    // surfaces still kept, for a holder that lives until the engine lets go of the texture.
    struct Retired
    {
        std::shared_ptr<SharedSurface> surfaces[2];
        std::int64_t tick = 0;
    };
    std::vector<Retired> takeAll();

    std::size_t retiredCount() const { return m_retired.size(); }
    void purge();

private:
    void retire();

    SurfaceAllocator &m_allocator;
    Clock m_clock;
    std::shared_ptr<SharedSurface> m_surfaces[2];
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    int m_writeIndex = 0;
    std::uint64_t m_current = 0;
    std::vector<Retired> m_retired;
};

} // namespace corvel::plugin
