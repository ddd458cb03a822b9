// A career car keeps its heat between drives: the hub hands the heat the front end holds for the
// car to the vehicle it made, through the game's own services.
#include "game/ai/public/AIInterfaces.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

namespace {

struct HeatCarPerp final : IPerpetrator {
    explicit HeatCarPerp(UCOM::Object* owner) : IPerpetrator(owner) {}
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h; }
    bool IsHeatPersistent() const override { return true; }
    void LockHeat(bool) override {}
    float heat = 1.0f;
};

struct HeatCar final : UCOM::Object {
    HeatCar() : UCOM::Object(2), simable(this), perpetrator(this) {}
    simtest::RegisteredSimable simable;
    HeatCarPerp perpetrator;
};

struct NoPerpCar final : UCOM::Object {
    NoPerpCar() : UCOM::Object(1), simable(this) {}
    simtest::RegisteredSimable simable;
};

} // namespace

TEST(HubCarHeat, TheVehicleByItsHandleTakesTheHeatAndAnyOtherHandleChangesNothing)
{
    GHubServices services;
    HeatCar car;
    HeatCar other;
    ASSERT_NE(car.simable.GetHandle(), 0u);
    services.SetPlayerCarHeat(car.simable.GetHandle(), 4.0f);
    EXPECT_FLOAT_EQ(car.perpetrator.heat, 4.0f);
    EXPECT_FLOAT_EQ(other.perpetrator.heat, 1.0f) << "only the vehicle named takes it";

    // A vehicle that is not a perpetrator, a handle no longer in the table and no vehicle at all.
    NoPerpCar plain;
    services.SetPlayerCarHeat(plain.simable.GetHandle(), 5.0f);
    uint32_t gone = 0;
    {
        HeatCar removed;
        gone = removed.simable.GetHandle();
    }
    services.SetPlayerCarHeat(gone, 5.0f);
    services.SetPlayerCarHeat(0, 5.0f);
    EXPECT_FLOAT_EQ(car.perpetrator.heat, 4.0f);
    EXPECT_FLOAT_EQ(other.perpetrator.heat, 1.0f);
}
