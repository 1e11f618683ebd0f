/*
 * Gives out two surfaces in turn, so the one handed out last is not the next one written. A size
 * change or a failed allocation moves the old surfaces to a retired list with the current tick. A
 * successful surfaceForFrame ends with purge, which drops the entries that are old enough. takeAll
 * empties both the slots and the list for the final release.
 */
#include "plugin/shared_textures.h"

#include <algorithm>

namespace corvel::plugin {

void SharedTextures::retire()
{
    if (m_surfaces[0] || m_surfaces[1])
        m_retired.push_back({{std::move(m_surfaces[0]), std::move(m_surfaces[1])}, m_clock()});
    m_surfaces[0].reset();
    m_surfaces[1].reset();
}

std::shared_ptr<SharedSurface> SharedTextures::surfaceForFrame(std::uint32_t width,
                                                               std::uint32_t height)
{
    if (width == 0 || height == 0)
        return nullptr;
    const bool pairFits = m_surfaces[0] && m_surfaces[1] && m_width == width && m_height == height;
    if (!pairFits) {
        // Cleared first, so that currentHandle gives 0 if the new pair cannot be made. The slots
        // are then empty and the next call tries again.
        m_current = 0;
        retire();
        auto first = m_allocator.allocate(width, height);
        auto second = first ? m_allocator.allocate(width, height) : nullptr;
        if (first && second) {
            m_surfaces[0] = std::move(first);
            m_surfaces[1] = std::move(second);
            m_width = width;
            m_height = height;
            m_writeIndex = 0;
        } else {
            // Whatever was made is kept until the purge, like any replaced surface.
            m_surfaces[0] = std::move(first);
            retire();
            return nullptr;
        }
    }
    std::shared_ptr<SharedSurface> target = m_surfaces[m_writeIndex];
    m_current = target->handle;
    m_writeIndex = 1 - m_writeIndex;
    purge();
    return target;
}

void SharedTextures::purge()
{
    const std::int64_t now = m_clock();
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [now](const Retired &entry) {
                                       // Strictly greater: a pair retired at tick 10000 is still
                                       // kept at 13000 and goes at 13001.
                                       return now - entry.tick > retireMilliseconds;
                                   }),
                    m_retired.end());
}

std::vector<SharedTextures::Retired> SharedTextures::takeAll()
{
    std::vector<Retired> all = std::move(m_retired);
    m_retired.clear();
    // Added even when both slots are empty, so the result has at least one entry.
    all.push_back({{std::move(m_surfaces[0]), std::move(m_surfaces[1])}, 0});
    m_surfaces[0].reset();
    m_surfaces[1].reset();
    m_current = 0;
    return all;
}

} // namespace corvel::plugin
