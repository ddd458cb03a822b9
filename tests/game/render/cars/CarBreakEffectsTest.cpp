// The bursts of breaking lights and glass: each newly broken light or window throws one effect at
// every effect position of its kind, placed by the body's world matrix, with its own emitter.
#include "game/render/cars/CarBreakEffects.h"

#include "game/render/cars/CarEffectPositions.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CarBreakEffectsTest : public AcidParticleFixture {
protected:
    static std::vector<AcidEffect*> Live()
    {
        std::vector<AcidEffect*> out;
        for (AcidEffect* e = AcidEffectManager::Get().ActiveHead(); e != nullptr; e = e->next)
            out.push_back(e);
        return out;
    }
};

TEST_F(CarBreakEffectsTest, EachNewlyBrokenPartBurstsAtThePositionsOfItsKind)
{
    const AcidEffectData* shatter = RegisterEffect(301, 1);
    RegisterEffect(302, 1);
    RegisterEffect(303, 1);
    ASSERT_NE(shatter, nullptr);
    CarEffectPositions positions;
    positions.kind[22] = {{1, 0.5f, 0}, {1, -0.5f, 0}}; // the left brake light has two markers
    positions.kind[19] = {{-2, 0, 0.5f}};
    positions.kind[14] = {{0, 1, 1}};
    positions.kind[13] = {{0, 0, 1.2f}};
    CarBreakEmitters emitters;
    emitters.lightShatter = 301;
    emitters.glass[0] = 302;
    emitters.glass[2] = 303;
    // A body turned a quarter about z and standing at (10, 20, 0): car x runs along world y.
    bMatrix4 body{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}};

    struct Case {
        uint32_t lights, windows;
        int made;
    } cases[] = {
        {0x08, 0, 2},    // left brake light: kind 22
        {0x10, 0, 0},    // right brake light: kind 23 has no positions
        {0x01, 0, 1},    // left headlight: kind 19
        {0, 0x01, 0},    // window bit 0 throws nothing
        {0, 0x02, 1},    // kind 14, the first glass emitter
        {0, 0x04, 0},    // kind 15: no positions, and no second emitter
        {0, 0x20, 1},    // kind 13, the third glass emitter
        {0x09, 0x22, 5}, // several at once
    };
    for (const Case& c : cases) {
        AcidEffectManager::Get().DestroyAll();
        EXPECT_EQ(CarBreakEffects::Spawn(c.lights, c.windows, positions, body, emitters), c.made)
            << c.lights << " " << c.windows;
        EXPECT_EQ(int(Live().size()), c.made);
    }
    AcidEffectManager::Get().DestroyAll();
    ASSERT_EQ(CarBreakEffects::Spawn(0x08, 0, positions, body, emitters), 2);
    const std::vector<AcidEffect*> live = Live();
    ASSERT_EQ(live.size(), 2u);
    // Car (1, 0.5, 0) is world (10 - 0.5, 20 + 1, 0).
    EXPECT_FLOAT_EQ(live[0]->Position().x, 9.5f);
    EXPECT_FLOAT_EQ(live[0]->Position().y, 21.0f);
    EXPECT_EQ(live[0]->data, shatter);
    EXPECT_FLOAT_EQ(live[0]->scale, 1.0f);
    EXPECT_TRUE(live[0]->flags & AcidEffect::kActive);
    // Without an emitter nothing bursts.
    AcidEffectManager::Get().DestroyAll();
    EXPECT_EQ(CarBreakEffects::Spawn(0x08, 0x20, positions, body, CarBreakEmitters{}), 0);
}

} // namespace
