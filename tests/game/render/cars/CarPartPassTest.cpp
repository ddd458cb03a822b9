// The part pass of a car draw: which slots it leaves to their own steps, which the suppress flags
// keep away, the driver in the front end, and the extra flags of windows and fading body panels.
#include "game/render/cars/CarRenderInfo.h"

#include "game/render/cars/CarSlotNames.h"

#include <gtest/gtest.h>

namespace {

TEST(CarPartPass, SlotsAndFlagsFollowThePassRules)
{
    constexpr int64_t kSkip = -1;
    CarRenderInfo::PartPass plain;
    plain.passFlags = 0x8000000u;
    plain.transparentFlags = 0x20u;
    CarRenderInfo::PartPass cracked = plain;
    cracked.windshieldCracked = true;
    CarRenderInfo::PartPass extras = plain;
    extras.suppressExtras = true;
    CarRenderInfo::PartPass parts = plain;
    parts.suppressParts = true;
    CarRenderInfo::PartPass frontEnd = plain;
    frontEnd.frontEnd = true;
    CarRenderInfo::PartPass fading = plain;
    fading.fading = true;
    const int body = FindCarSlotByName("BODY");
    const int hood = FindCarSlotByName("HOOD");
    ASSERT_GE(body, 0);
    ASSERT_GE(hood, 0);
    struct Case {
        int slot;
        const CarRenderInfo::PartPass* pass;
        int64_t flags;
    } cases[] = {
        // Drawn by their own steps.
        {10, &plain, kSkip}, {13, &plain, kSkip}, {79, &plain, kSkip}, {84, &plain, kSkip}, {86, &plain, kSkip},
        {91, &plain, kSkip}, {95, &plain, kSkip}, {96, &plain, kSkip},
        // The roll cage and mirrors: not under either suppress flag.
        {81, &plain, 0x8000000}, {87, &extras, kSkip}, {88, &parts, kSkip},
        // Ordinary parts: not under the second flag; the first leaves them.
        {body, &plain, 0x8000000}, {body, &extras, 0x8000000}, {body, &parts, kSkip},
        // The driver stays out of the front end.
        {CarSlot::kDriver, &plain, 0x8000000}, {CarSlot::kDriver, &frontEnd, kSkip},
        // Windows and damage windows.
        {50, &plain, 0x8000020}, {53, &plain, 0x8000000}, {55, &plain, 0x8000020},
        {97, &plain, 0x8400020}, {97, &cracked, 0x84000A0}, {100, &cracked, 0x8400020},
        // Fading body panels.
        {body, &fading, 0x18000000}, {hood, &fading, 0x18000000}, {CarSlot::kDriver, &fading, 0x8000000},
        {-1, &plain, kSkip}, {CarRenderInfo::kParts, &plain, kSkip},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarRenderInfo::PartDrawFlags(c.slot, *c.pass), c.flags) << "slot " << c.slot;
}

} // namespace
