#include "game/render/device/eRenderPools.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/effects/ePoly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const SlotPool* RenderPoolNamed(const char* name)
{
    const SlotPoolList& list = bGetSlotPoolList();
    const SlotPool* p = list.head;
    // The list is circular; bounded so that a damaged link cannot make the walk run on.
    for (int i = 0; p != nullptr && i < 100000; ++i) {
        if (std::strcmp(p->name, name) == 0)
            return p;
        p = p->next;
        if (p == list.head)
            break;
    }
    return nullptr;
}

// The renderer's start-up makes each named pool with its fixed number of slots, none of them
// growing; the screen quads' slots are not zeroed (a quad's constructor fills its slot).
TEST(eRenderPools, TheStartUpMakesEachNamedPoolAtItsFixedSize)
{
    eSetRenderPoolCreators(eRendererPoolCreators());
    eCreateRenderPools();
    const struct {
        const char* name;
        int slots;
    } pools[] = {{"ePolySlotPool", 32},
                 {"Lumora:ModelSlotPool", 3700},
                 {"TexturePackSlotPool", 1000},
                 {"Cloned solids", 1024},
                 {"Cloned solid plat", 1024}};
    for (const auto& expected : pools) {
        const SlotPool* pool = RenderPoolNamed(expected.name);
        ASSERT_NE(pool, nullptr) << expected.name;
        EXPECT_EQ(pool->totalSlots, expected.slots) << expected.name;
        EXPECT_EQ(pool->flags & SlotPool::kFlagMayGrow, 0u) << expected.name;
    }
    EXPECT_EQ(RenderPoolNamed("ePolySlotPool")->flags & SlotPool::kFlagZeroSlots, 0u);
    EXPECT_EQ(RenderPoolNamed("ePolySlotPool")->slotSize, int(sizeof(ePoly)));
}

// 32 quads and no more; a quad given back is taken again, made afresh as the default square.
TEST(eRenderPools, ScreenQuadsComeFromThirtyTwoSlots)
{
    eCreatePolyPool();
    std::vector<ePoly*> quads;
    for (int i = 0; i < kPolySlots; ++i) {
        ePoly* q = eNewPoly();
        ASSERT_NE(q, nullptr) << i;
        EXPECT_EQ(q->corners[2][0], 64.0f);
        EXPECT_EQ(q->colours[3][3], 0x80);
        quads.push_back(q);
    }
    EXPECT_EQ(eNewPoly(), nullptr) << "all 32 are taken";
    quads[5]->colours[0][0] = 0x12;
    quads[5]->corners[2][0] = 999.0f;
    ePoly* given = quads[5];
    eDeletePoly(given);
    ePoly* again = eNewPoly();
    ASSERT_EQ(again, given);
    EXPECT_EQ(again->corners[2][0], 64.0f);
    EXPECT_EQ(again->colours[0][0], 0x80);
    EXPECT_EQ(eNewPoly(), nullptr);
    for (ePoly* q : quads)
        eDeletePoly(q);
    EXPECT_EQ(RenderPoolNamed("ePolySlotPool")->inUse, 0);
}

} // namespace
