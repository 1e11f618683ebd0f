/*
 * Drives SharedTextures with a counting allocator and a hand-set clock, so that reuse, retirement
 * and release of surfaces show up as plain numbers. Each test asks for frames through
 * surfaceForFrame and then reads the counters: made only grows, while alive falls when the last
 * shared pointer to a surface goes. The allocator is declared before the textures because the
 * surface deleters write to it.
 */
#include "plugin/shared_textures.h"

#include <gtest/gtest.h>

namespace corvel::plugin {
namespace {

class CountingAllocator : public SurfaceAllocator
{
public:
    std::shared_ptr<SharedSurface> allocate(std::uint32_t width, std::uint32_t height) override
    {
        // Counts successful allocations, not requests: with 3, the fourth request gets null. A
        // negative value never fails.
        if (failAfter >= 0 && made >= failAfter)
            return nullptr;
        ++made;
        ++alive;
        // made is already raised here, so handles start at 1 and 0 can mean no surface.
        return std::shared_ptr<SharedSurface>(new SharedSurface{std::uint64_t(made), width, height},
                                              [this](SharedSurface *surface) {
                                                  --alive;
                                                  delete surface;
                                              });
    }

    int made = 0;
    int alive = 0;
    int failAfter = -1;
};

TEST(SharedTextures, AlternatesTwoSurfacesAndRecreatesThemOnlyOnResize)
{
    CountingAllocator allocator;
    std::int64_t now = 0;
    SharedTextures textures(allocator, [&] { return now; });
    EXPECT_EQ(textures.currentHandle(), 0u);
    std::vector<std::uint64_t> handles;
    for (int frame = 0; frame < 4; ++frame)
        handles.push_back(textures.surfaceForFrame(10, 10)->handle);
    EXPECT_EQ(handles, (std::vector<std::uint64_t>{1, 2, 1, 2}));
    EXPECT_EQ(textures.currentHandle(), 2u);
    EXPECT_EQ(allocator.made, 2);
    EXPECT_EQ(textures.surfaceForFrame(0, 10), nullptr);
}

TEST(SharedTextures, AReplacedPairLivesMoreThanThreeSecondsAfterRetirement)
{
    CountingAllocator allocator;
    std::int64_t now = 1000;
    SharedTextures textures(allocator, [&] { return now; });
    textures.surfaceForFrame(10, 10);
    textures.surfaceForFrame(20, 20); // retires the first pair at 1000
    // Two retired 10x10 surfaces plus the current 20x20 pair.
    EXPECT_EQ(allocator.alive, 4);
    const struct
    {
        // The limit is strict: 4000 is exactly 3000 after retirement and frees nothing, 4001 frees
        // the old pair.
        std::int64_t at;
        int alive;
    } steps[] = {{2000, 4}, {4000, 4}, {4001, 2}};
    for (const auto &step : steps) {
        now = step.at;
        textures.surfaceForFrame(20, 20);
        EXPECT_EQ(allocator.alive, step.alive) << step.at;
    }
}

TEST(SharedTextures, AFailedAllocationSkipsTheFrameAndTheFinalReleaseKeepsEverything)
{
    CountingAllocator allocator;
    std::int64_t now = 0;
    SharedTextures textures(allocator, [&] { return now; });
    textures.surfaceForFrame(10, 10);
    allocator.failAfter = 3; // the new pair gets only one surface
    EXPECT_EQ(textures.surfaceForFrame(30, 30), nullptr);
    EXPECT_EQ(textures.currentHandle(), 0u);
    EXPECT_EQ(textures.retiredCount(), 2u);

    // Ownership moves to the caller: the two retired surfaces and the one made for the incomplete
    // pair.
    auto held = textures.takeAll();
    EXPECT_EQ(textures.retiredCount(), 0u);
    EXPECT_EQ(allocator.alive, 3); // nothing freed while the engine may still read it
    held.clear();
    EXPECT_EQ(allocator.alive, 0);
}

} // namespace
} // namespace corvel::plugin
