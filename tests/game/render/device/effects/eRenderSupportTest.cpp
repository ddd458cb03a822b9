/*
 * Checks small render support routines against hand-worked results: range and relocation lists,
 * display size queries, naming and geometry helpers, and a walk over section records. The lists
 * run on arrays the tests own, and the display tests change the static facts of DisplayScope
 * between calls to switch from full screen to windowed. The remaining tests are plain calls
 * compared with constants.
 */
#include "game/render/device/effects/eRenderSupport.h"

#include "game/core/math/bVector.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace effectstest;

namespace {

TEST(RenderSupportRanges, SameTagMergesAndCapacityIsKept)
{
    RangeList::Entry storage[2];
    RangeList list(storage, 2);
    EXPECT_EQ(list.Add(100, 50, 7), 1u);
    // The first range ends at 150 and the second starts at 200, yet the shared tag makes them one
    // entry from 100 to 240, gap included.
    EXPECT_EQ(list.Add(200, 40, 7), 1u);
    EXPECT_EQ(list.At(0).end, 240u);
    EXPECT_EQ(list.Lowest(), 100u);
    EXPECT_EQ(list.End(), 240u);
    EXPECT_EQ(list.Add(20, 10, 8), 2u);
    EXPECT_EQ(list.Lowest(), 20u);
    // A third entry does not fit: refused, nothing written past the storage.
    EXPECT_EQ(list.Add(400, 10, 9), 2u);
    EXPECT_EQ(list.Refused(), 1u);
    // A refused range must not move the bounds: 400 + 10 would have made the end 410.
    EXPECT_EQ(list.End(), 240u);
    // The same tag as the last entry still merges at capacity.
    EXPECT_EQ(list.Add(300, 10, 8), 2u);
    EXPECT_EQ(list.At(1).end, 310u);
}

TEST(RenderSupportRanges, RelocationTranslatesOnlyInsideItsEntries)
{
    RangeList::Entry storage[4];
    RelocationList list(storage, 4);
    ASSERT_TRUE(list.AddRelocation(1000, 100, 5000));
    ASSERT_TRUE(list.AddRelocation(2000, 100, -1000));
    struct Case {
        uint64_t in, out;
    };
    // Ends are exclusive: 1099 is the last address moved by 5000, and 1100 comes back unchanged.
    // 2050 takes the negative offset, giving 1050.
    const Case cases[] = {{1000, 6000}, {1099, 6099}, {1100, 1100}, {1500, 1500}, {2050, 1050}, {10, 10}, {99999, 99999}};
    for (const Case& c : cases)
        EXPECT_EQ(list.Translate(c.in), c.out) << c.in;
}

TEST(RenderSupportDisplay, WindowedUsesTheOptionsFullScreenTheMode)
{
    DisplayScope display(1024, 768);
    EXPECT_EQ(eGetDisplayWidth(), 1024u);
    EXPECT_FALSE(eIsWidescreen());
    // 1024 / 768 is 4:3, which gives a virtual width of 960; the 16:9 size below gives 1280.
    EXPECT_EQ(eGetVirtualScreenWidth(), 960.0f);
    DisplayScope::sFacts.windowed = true;
    DisplayScope::sFacts.optionWidth = 1280;
    DisplayScope::sFacts.optionHeight = 720;
    EXPECT_EQ(eGetDisplayWidth(), 1280u);
    EXPECT_EQ(eGetDisplayHeight(), 720u);
    EXPECT_TRUE(eIsWidescreen());
    EXPECT_FLOAT_EQ(eGetDisplayAspect(), 1280.0f / 720.0f);
    EXPECT_EQ(eGetVirtualScreenWidth(), 1280.0f);
    EXPECT_EQ(eGetVirtualScreenHeight(), 720.0f);
}

TEST(RenderSupportMisc, SmallRoutines)
{
    volatile int32_t counter = 3;
    EXPECT_EQ(AtomicRelease(&counter), 2);
    EXPECT_EQ(ContainerFromListNode(nullptr), nullptr);
    uint8_t object[32];
    // The node lies 16 bytes into its object, so the result is the node's address less 16.
    EXPECT_EQ(ContainerFromListNode(object + 16), object);
    NamedRefNames names;
    NamedRefSpecNames(0xAB, 0x1234, &names);
    EXPECT_STREQ(names.pairName, "NameHash_0x000000ab_00001234");
    EXPECT_STREQ(names.className, "NameHash_0x000000ab");
    bVector3 c[4];
    RectangleCorners(bVector3{10, 0, 0}, bVector3{1, 0, 0}, bVector3{0, 2, 0}, c);
    // Corner 0 is the centre less the first axis plus the second: 10 - 1 = 9 and 0 + 2 = 2. Corner
    // 2 adds both axes.
    EXPECT_EQ(c[0].x, 9.0f);
    EXPECT_EQ(c[0].y, 2.0f);
    EXPECT_EQ(c[2].x, 11.0f);
    EXPECT_EQ(c[2].y, 2.0f);
    eLightRecord r;
    LightRecordInit(&r, object, nullptr, 5);
    EXPECT_FLOAT_EQ(r.intensity, 0.1f);
    EXPECT_EQ(r.value, 5);
    const eLightRecordSource src{0.7f, 0xFF00FF00u, 12.0f};
    LightRecordInit(&r, object, &src, 5);
    EXPECT_EQ(r.colour, 0xFF00FF00u);
}

TEST(RenderSupportMisc, SectionRecordWalkStaysInsideTheList)
{
    // Header, a record without sub-entries, a record with two, then a record cut short.
    std::vector<uint8_t> list(16 + 80 + 80 + 96 + 40, 0);
    const uint16_t two = 2;
    std::memcpy(&list[16 + 80 + 10], &two, 2);
    EXPECT_EQ(SectionRecordAt(list.data(), list.size(), 3, 0), list.data() + 16);
    EXPECT_EQ(SectionRecordAt(list.data(), list.size(), 3, 1), list.data() + 16 + 80 + 80);
    EXPECT_EQ(SectionRecordAt(list.data(), list.size(), 3, 2), nullptr);
    EXPECT_EQ(SectionRecordAt(list.data(), list.size(), 3, 3), nullptr);
}

} // namespace
