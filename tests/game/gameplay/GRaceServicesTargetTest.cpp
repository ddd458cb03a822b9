#include "game/gameplay/racestatus/GRaceServices.h"

#include "formats/VaultWriter.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

namespace {

// The style awards the game hands the gameplay system manager: points, type and count.
struct RstStyleAwards final : IGameplay {
    struct Award {
        float points;
        uint32_t type, count;
    };
    void AwardStylePoints(float points, uint32_t type, uint32_t count) override { awards.push_back({points, type, count}); }
    std::vector<Award> awards;
};

// The game's style-points tuning: a 132-byte record whose overtake points lie at byte 88.
std::vector<uint8_t> RstStylePointsPack(float overtakePoints)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"float", 4}});
    nrtools::VaultClass cls;
    cls.key = 0xCBB3880Bu;
    cls.collectionSlots = 4;
    cls.layoutSize = 132;
    w.AddClass(cls);
    uint8_t layout[132] = {};
    std::memcpy(layout + 88, &overtakePoints, 4);
    const float other = 999.0f; // the repeated-contact points beside it
    std::memcpy(layout + 92, &other, 4);
    nrtools::VaultCollection c;
    c.key = Attrib::kDefaultCollectionKey;
    c.classKey = cls.key;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout, sizeof layout);
    w.AddCollection(c);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

} // namespace

// A player's passing move to a better place is a queued style award: the overtake points of the
// game's style-points tuning, style type 31 + the place, one count, fired with the event queue.
// Without the tuning the award is of no points; a place below 1 or no player gives none.
TEST(GRaceServicesTarget, APassingMoveQueuesTheOvertakeStyleAwardOfThePlace)
{
    eventtest::CheckingAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    for (uint32_t& size : config.queueSize)
        size = 4096;
    ASSERT_TRUE(EventSys::Init(config));
    RstStyleAwards awards;
    IGameplay* previous = Seam<IGameplay>::Install(&awards);
    TargetCar car;
    auto fire = [] {
        for (int fired = 0; EventSys::Pump(0) && fired < 100; ++fired) {
        }
    };
    {
        attribtest::OwnDatabaseScope scope;
        ASSERT_TRUE(scope.Load(RstStylePointsPack(250.0f)));
        GRaceServices::Get().AwardPassingStylePoints(&car.simable, 3);
        EXPECT_TRUE(awards.awards.empty()) << "queued, not handed over at once";
        fire();
        ASSERT_EQ(awards.awards.size(), 1u);
        EXPECT_FLOAT_EQ(awards.awards[0].points, 250.0f);
        EXPECT_EQ(awards.awards[0].type, 34u);
        EXPECT_EQ(awards.awards[0].count, 1u);
        awards.awards.clear();
        GRaceServices::Get().AwardPassingStylePoints(&car.simable, 0);
        GRaceServices::Get().AwardPassingStylePoints(nullptr, 2);
        fire();
        EXPECT_TRUE(awards.awards.empty());
    }
    GRaceServices::Get().AwardPassingStylePoints(&car.simable, 1);
    fire();
    ASSERT_EQ(awards.awards.size(), 1u);
    EXPECT_FLOAT_EQ(awards.awards[0].points, 0.0f);
    EXPECT_EQ(awards.awards[0].type, 32u);
    Seam<IGameplay>::Install(previous);
    EventSys::Shutdown();
}
