#include "game/gameplay/racestatus/GRaceServices.h"

#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/Seam.h"
#include "game/online/public/IOnline.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

namespace {

// A racer's car: a UCOM object with a simable and a vehicle AI that owns its target.
struct TargetCar : UCOM::Object {
    struct AI : IVehicleAI {
        AI(UCOM::Object* owner, ISimable* simable) : IVehicleAI(owner), target(simable) {}
        AITarget* GetTarget() override { return &target; }
        void CancelPathSearch() override { ++cancelled; }
        AITarget target;
        int cancelled = 0;
    };
    struct Simable : simtest::QuietSimable {
        using QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 9; }
    };
    TargetCar() : UCOM::Object(2), simable(this), ai(this, &simable) {}
    Simable simable;
    AI ai;
};

} // namespace

// The racer's next goal becomes its AI's target: a valid point with the goal's facing (no user
// flag, so the race actions stay on the road rather than planning a route to it), and any path
// search under way is dropped. Without a valid target the AI never counts as racing and its
// navigator would not keep to the race route.
TEST(GRaceServicesTarget, TheNextGoalBecomesTheAITargetAndDropsThePathSearch)
{
    TargetCar car;
    ASSERT_FALSE(car.ai.target.IsValid());
    GRaceServices& services = GRaceServices::Get();
    services.SetAITarget(&car.simable, bVector3{300.0f, 0.0f, 76.0f}, bVector3{0.0f, 0.0f, 1.0f});
    const AITarget& t = car.ai.target;
    EXPECT_TRUE(t.IsValid());
    EXPECT_FLOAT_EQ(t.GetPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(t.GetPosition().z, 76.0f);
    EXPECT_FLOAT_EQ(t.GetHeading().z, 1.0f);
    EXPECT_FALSE(t.GetUserFlag());
    EXPECT_EQ(t.GetTargetVehicle(), nullptr);
    EXPECT_EQ(car.ai.cancelled, 1);

    services.ClearAITarget(&car.simable);
    EXPECT_FALSE(t.IsValid());
    EXPECT_FLOAT_EQ(t.GetPosition().x, 0.0f);

    // Objects without a vehicle AI are left alone.
    services.SetAITarget(nullptr, bVector3{1.0f, 2.0f, 3.0f}, bVector3{});
    services.ClearAITarget(nullptr);
}

namespace {
struct RstOnlineGame final : IOnline {
    bool live = false;
    bool IsGameActive() override { return live; }
};
} // namespace

// The race's own services answer whether an online game session is live from the online layer:
// while one is, a finished racer is stopped, the grid follows the room and the race over coasts.
TEST(GRaceServicesTarget, AnOnlineGameSessionIsActiveWhileTheOnlineLayerHoldsALiveGame)
{
    RstOnlineGame online;
    IOnline* before = Seam<IOnline>::Install(&online);
    GRaceServices& services = GRaceServices::Get();
    EXPECT_FALSE(services.IsOnlineActive());
    online.live = true;
    EXPECT_TRUE(services.IsOnlineActive());
    online.live = false;
    EXPECT_FALSE(services.IsOnlineActive());
    Seam<IOnline>::Install(before);
}
