/*
 * Supplies quads from a fixed slot pool that is created on first use, each one reset to the
 * default square by its constructor when taken.
 */
#include "game/render/device/effects/ePoly.h"

#include "game/core/memory/SlotPool.h"

#include <cstring>
#include <new>

ePoly::ePoly()
{
    // Also covers what the loop leaves alone: z and w of each corner, the flags and the second
    // coordinate set.
    std::memset(this, 0, sizeof *this);
    const float xy[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corners run round the square's edge, not in strip order; corner 2 gets (64, 64) with
    // coordinates (1, 1).
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = xy[i][0];
        corners[i][1] = xy[i][1];
        uv[i][0] = st[i][0];
        uv[i][1] = st[i][1];
        for (int c = 0; c < 4; ++c)
            colours[i][c] = 0x80;
    }
    uv2[0][0] = 1.0f;
}

namespace {
SlotPool* gPolyPool = nullptr;
}

SlotPool* eCreatePolyPool()
{
    if (gPolyPool == nullptr) {
        gPolyPool = bNewSlotPool(int(sizeof(ePoly)), kPolySlots, "ePolySlotPool", 0, 0);
        if (gPolyPool != nullptr)
            gPolyPool->flags &= ~uint32_t(SlotPool::kFlagZeroSlots | SlotPool::kFlagMayGrow);
    }
    return gPolyPool;
}

ePoly* eNewPoly()
{
    SlotPool* pool = eCreatePolyPool();
    void* slot = pool != nullptr ? pool->Malloc() : nullptr;
    return slot != nullptr ? new (slot) ePoly() : nullptr;
}

void eDeletePoly(ePoly* poly)
{
    if (poly == nullptr || gPolyPool == nullptr)
        return;
    // No destructor call is needed, as ePoly holds only plain numbers.
    gPolyPool->Free(poly);
}
