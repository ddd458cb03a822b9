// The demo vault's pedal responses of the grip-racing throttle: with the vault loaded, the model's
// own look-up finds the first- and second-gear records and passes the pedal through them, so a car
// on the base engine (the player's car while the AI drives it, traffic) gets throttle in its two
// lowest gears. Without the records every look-up reads 0 and such a car never pulls away.
#include "demo/DemoAttributes.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/services/AttribServices.h"
#include "game/vehicle/Throttle.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class DemoThrottleResponses : public ::testing::Test {
protected:
    void SetUp() override
    {
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override { EXPECT_TRUE(attribtest::UnloadDbVault()); }
    std::vector<uint8_t> fPack;
};

Physics::Core::ThrottleInput DemoThrottlePedal(float gas, int gear)
{
    Physics::Core::ThrottleInput in;
    in.gas = gas;
    in.gear = gear;
    in.speed = 3.0f;
    in.sinceDownshift = 5.0f; // no downshift blip
    in.traction = 0.0f;       // no speed hold
    return in;
}

} // namespace

TEST_F(DemoThrottleResponses, FirstAndSecondGearPassThePedalThroughTheirRecords)
{
    using Physics::Core::ThrottleRacing;
    for (uint32_t key : {ThrottleRacing::kFirstGearResponse, ThrottleRacing::kSecondGearResponse})
        ASSERT_NE(Attrib::FindCollection(kSampleCurveClass, key), nullptr) << std::hex << key;

    struct Case {
        int gear; // 2 first, 3 second
        float gas, throttle;
    } cases[] = {
        // Eleven samples over [0, 1]: p = 11 x, so half pedal blends samples 5 and 6.
        {2, 0.0f, 0.0f}, {2, 0.5f, 0.55f}, {2, 1.0f, 1.0f},
        {3, 0.0f, 0.0f}, {3, 0.5f, 0.55f}, {3, 1.0f, 1.0f},
    };
    ThrottleRacing model; // the default look-up: the loaded response records
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gear " << c.gear << ", pedal " << c.gas);
        EXPECT_NEAR(model.Compute(DemoThrottlePedal(c.gas, c.gear), 1.0f / 60.0f, true), c.throttle, 1e-5f);
    }
    // Full pedal is full throttle in every forward gear, the two shaped ones included.
    for (int gear = 2; gear <= 6; ++gear)
        EXPECT_FLOAT_EQ(model.Compute(DemoThrottlePedal(1.0f, gear), 1.0f / 60.0f, true), 1.0f) << gear;
}
