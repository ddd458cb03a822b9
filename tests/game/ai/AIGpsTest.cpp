// Route guidance on the small generated city: engaging, arrival, loss and re-engagement, objects
// near and far, and the arrow handed to a recording view.
#include "game/ai/AIGps.h"
#include "game/ai/AISystem.h"
#include "game/ai/public/GpsRoute.h"
#include "game/core/string/bStringHash.h"
#include "game/core/UCrc32.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/GamePause.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/missions/GMissionStatusServices.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/script/ScriptNatives.h"
#include "game/world/WPathFinder.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AITestCar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kGpsDt = 1.0f / 60.0f;
constexpr float kGpsPi = 3.14159265358979f;

// The data layer answering whether an event is running.
struct GpsEventData : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != kValueEventInProgress)
            return false;
        *value = eventActive ? 1 : 0;
        return true;
    }
    bool eventActive = true;
};

// The HUD's flasher element: answers whether the reconnecting flasher shows.
struct GpsHudMessages : IGenericMessage {
    explicit GpsHudMessages(UCOM::Object* owner) : IGenericMessage(owner) {}
    bool Show(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
              uint32_t) override
    {
        return true;
    }
    void HideLooping(uint32_t, uint32_t) override {}
    bool IsMessageShowing(uint32_t type, uint32_t textId) const override
    {
        return reconnecting && type == 1 && textId == bStringHash("HUD_GPS_CONNECTION_LOST_RECONNECTING");
    }
    bool reconnecting = false;
};

struct GpsPlayer : coptest::LocalPlayer {
    GpsPlayer(ISimable* simable, UCOM::Object* hud) : coptest::LocalPlayer(simable), hud(hud) {}
    UCOM::Object* GetHud() override { return hud; }
    UCOM::Object* hud;
};

// A recording view: id, camera mover of a type, every Render call with its matrix.
struct GpsCameraMover : eCameraMover {
    int GetType() const override { return type; }
    const eCamera* GetCamera() const override { return &camera; }
    int type = 1;
    eCamera camera;
};
struct GpsView : eView {
    int GetId() const override { return id; }
    eCameraMover* GetCameraMover() const override { return mover; }
    void Render(eModel* model, const bMatrix4* matrix) override
    {
        models.push_back(model != nullptr ? model->GetNameHash() : 0);
        matrices.push_back(*matrix);
    }
    int id = 1;
    eCameraMover* mover = nullptr;
    std::vector<uint32_t> models;
    std::vector<bMatrix4> matrices;
};

float GpsLen(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bVector3 GpsRow(const bMatrix4& m, int r) { return bVector3{m.At(r, 0), m.At(r, 1), m.At(r, 2)}; }
float GpsDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class AIGpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        ASSERT_NE(PathFinder::Create(), nullptr);
        player.body.forward = bVector3{1.0f, 0.0f, 0.0f};
        player.vehicle.driverClass = IVehicle::kDriverHuman;
        VehicleList::Add(VEHICLE_LIST_HUMANS, &player.vehicle);
        previousData = Seam<IData>::Install(&data);
        gps = AIGps::Create();
        ASSERT_NE(gps, nullptr);
        EventSys::ResetQueue(-1);
    }
    void TearDown() override
    {
        delete gps;
        EXPECT_EQ(IGps::Instance(), nullptr);
        Seam<IData>::Install(previousData);
        VehicleList::Remove(VEHICLE_LIST_HUMANS, &player.vehicle);
        PathFinder::Destroy();
        GamePause::Reset();
        EventSys::ResetQueue(-1);
    }
    void Place(const bVector3& p, const bVector3& forward, float speed = 0.0f)
    {
        player.body.position = p;
        player.body.forward = forward;
        player.body.velocity = forward * speed;
    }
    // The names of the events waiting in queue 0, which is then emptied.
    static std::vector<std::string> Posted()
    {
        std::vector<std::string> names;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        for (uint8_t* p = q != nullptr ? q->read : nullptr; p != nullptr && p < q->write;) {
            const auto* e = reinterpret_cast<const EventSys::Event*>(p);
            names.emplace_back(e->GetName());
            if (e->GetSize() == 0)
                break;
            p += e->GetSize();
        }
        EventSys::ResetQueue(0);
        return names;
    }
    static int Count(const std::vector<std::string>& names, const char* name)
    {
        int n = 0;
        for (const std::string& s : names)
            n += s == name ? 1 : 0;
        return n;
    }

    aitest::Events events;
    aitest::SmallCityScope city;
    aitest::Car player;
    GpsEventData data;
    IData* previousData = nullptr;
    AIGps* gps = nullptr;
};

TEST_F(AIGpsTest, RegistersByNameAndOnlyOnce)
{
    EXPECT_EQ(IGps::Instance(), static_cast<IGps*>(gps));
    EXPECT_EQ(AIGps::Create(), nullptr);
    IGps* found = nullptr;
    EXPECT_TRUE(UCOM::QueryInterface(gps->AsObject(), &found));
    EXPECT_EQ(found, static_cast<IGps*>(gps));
    EXPECT_FALSE(gps->IsEngaged());
    EXPECT_FLOAT_EQ(gps->GetLookAheadDistance(), 20.0f);
    EXPECT_FLOAT_EQ(gps->GetMaxDistance(), 150.0f);
    EXPECT_TRUE(gps->ShowsMarker());
    EXPECT_NE(gps->GetTask(), 0);
    EXPECT_FALSE(gps->OnTask(gps->GetTask() + 1, kGpsDt));
    EXPECT_TRUE(gps->OnTask(gps->GetTask(), kGpsDt));
    // The game creates it by class name once none lives.
    delete gps;
    gps = nullptr;
    EXPECT_EQ(IGps::Instance(), nullptr);
    Sim::IActivity* made = Sim::CreateActivity(UCrc32::HashString(AIGps::kClassName), Sim::Param{});
    ASSERT_NE(made, nullptr);
    gps = dynamic_cast<AIGps*>(made);
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(IGps::Instance(), static_cast<IGps*>(gps));
}

TEST_F(AIGpsTest, MaximumDistanceBelowATenthOfAMetreMeans150)
{
    struct Case {
        float given, kept;
    } cases[] = {{0.0f, 150.0f}, {0.05f, 150.0f}, {-3.0f, 150.0f}, {0.1f, 0.1f}, {40.0f, 40.0f}};
    for (const Case& c : cases) {
        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, c.given, false, false)) << c.given;
        EXPECT_FLOAT_EQ(gps->GetMaxDistance(), c.kept) << c.given;
        EXPECT_EQ(gps->GetState(), AIGps::kOnRoute);
        EXPECT_TRUE(gps->GetRoadNav()->HasPath());
        EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSPathFound"});
    }
}

TEST_F(AIGpsTest, EngagingWithoutPlayerCarOrRoadFails)
{
    VehicleList::Remove(VEHICLE_LIST_HUMANS, &player.vehicle);
    EXPECT_FALSE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    EXPECT_FALSE(gps->IsEngaged());
    VehicleList::Add(VEHICLE_LIST_HUMANS, &player.vehicle);
    // Far from every road.
    Place(bVector3{-3000.0f, 0.0f, 3000.0f}, bVector3{1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    EXPECT_FALSE(gps->IsEngaged());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(AIGpsTest, PositionCloserThan30MetresFinishesAtTheNextUpdate)
{
    struct Case {
        float targetX;
        bool finishes;
    } cases[] = {{160.0f, true}, {168.0f, true}, {185.0f, false}};
    for (const Case& c : cases) {
        Place(bVector3{140.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        ASSERT_TRUE(gps->EngageToPosition(bVector3{c.targetX, 0.0f, 0.0f}, 0.0f, false, false)) << c.targetX;
        EXPECT_EQ(gps->GetState(), AIGps::kOnRoute);
        Posted();
        gps->Update(kGpsDt);
        const std::vector<std::string> after = Posted();
        EXPECT_EQ(Count(after, "EGPSFinished"), c.finishes ? 1 : 0) << c.targetX;
        EXPECT_EQ(gps->IsEngaged(), !c.finishes) << c.targetX;
        if (c.finishes) {
            // The path left over is dropped on the update after.
            gps->Update(kGpsDt);
            EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSPathRemoved"});
            EXPECT_FALSE(gps->GetRoadNav()->HasPath());
            gps->Update(kGpsDt);
            EXPECT_EQ(Count(Posted(), "EGPSFinished"), 0);
        }
        gps->Disengage();
        gps->Update(kGpsDt);
        Posted();
    }
}

// The AI system says whether guidance guides the player: from an engage that planned a route to
// the player's arrival, and not after a disengage.
TEST_F(AIGpsTest, TheAISystemSaysWhetherGuidanceIsEngaged)
{
    AISystem system;
    EXPECT_FALSE(system.IsGpsEngaged());
    Place(bVector3{140.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(system.EngageGpsToPoint(bVector3{185.0f, 0.0f, 0.0f}, 0.0f, false, false));
    EXPECT_TRUE(system.IsGpsEngaged());
    gps->Update(kGpsDt);
    EXPECT_TRUE(system.IsGpsEngaged());
    // Arrived: off.
    Place(bVector3{170.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
    gps->Update(kGpsDt);
    EXPECT_FALSE(system.IsGpsEngaged());
    ASSERT_TRUE(system.EngageGpsToPoint(bVector3{185.0f, 0.0f, 0.0f}, 0.0f, false, false));
    EXPECT_TRUE(system.IsGpsEngaged());
    system.TurnOffGps();
    EXPECT_FALSE(system.IsGpsEngaged());
    gps->Update(kGpsDt);
    Posted();
}

TEST_F(AIGpsTest, NoPlayerCarSwitchesGuidanceOffWithoutEvent)
{
    Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    Posted();
    VehicleList::Remove(VEHICLE_LIST_HUMANS, &player.vehicle);
    gps->Update(kGpsDt);
    EXPECT_FALSE(gps->IsEngaged());
    EXPECT_TRUE(Posted().empty());
    VehicleList::Add(VEHICLE_LIST_HUMANS, &player.vehicle);
}

// The player jumps between a street and the highway, each off the path planned from the other, with a maximum
// distance of 1 m: every update loses the route and re-engages from where the player is.
TEST_F(AIGpsTest, LostGuidanceReengagesAtMostFiveTimesUnlessPersistent)
{
    const bVector3 p1{50.0f, 0.0f, 0.0f}, p2{300.0f, 0.0f, -100.0f};
    const bVector3 east{1.0f, 0.0f, 0.0f}, west{-1.0f, 0.0f, 0.0f};
    const bVector3 target{100.0f, 0.0f, -100.0f};
    for (bool persistent : {false, true}) {
        Place(p1, east);
        ASSERT_TRUE(gps->EngageToPosition(target, 1.0f, false, persistent));
        Posted();
        int lostEvents = 0, found = 0;
        for (int i = 0; i < 8; ++i) {
            if (i % 2 == 0)
                Place(p2, west);
            else
                Place(p1, east);
            gps->Update(kGpsDt);
            const std::vector<std::string> names = Posted();
            lostEvents += Count(names, "EGPSLost");
            found += Count(names, "EGPSPathFound");
            if (!persistent && i < 5) {
                EXPECT_EQ(gps->GetRetryCount(), i + 1) << i;
                EXPECT_TRUE(gps->IsEngaged()) << i;
            }
        }
        if (persistent) {
            EXPECT_EQ(gps->GetRetryCount(), 8);
            EXPECT_EQ(found, 8);
            EXPECT_EQ(lostEvents, 0);
            EXPECT_TRUE(gps->IsEngaged());
        } else {
            // Five re-engagements; the sixth loss gives up and guidance stays off.
            EXPECT_EQ(gps->GetRetryCount(), 5);
            EXPECT_EQ(found, 5);
            EXPECT_EQ(lostEvents, 1);
            EXPECT_FALSE(gps->IsEngaged());
        }
        // An engage that is not a retry starts counting again.
        Place(p1, east);
        ASSERT_TRUE(gps->EngageToPosition(target, 1.0f, false, false));
        EXPECT_EQ(gps->GetRetryCount(), 0);
        gps->Disengage();
        gps->Update(kGpsDt);
        Posted();
    }
}

TEST_F(AIGpsTest, LeavingEveryRoadLosesGuidanceAndTheRetryFails)
{
    Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    Posted();
    Place(bVector3{-3000.0f, 0.0f, 3000.0f}, bVector3{1.0f, 0.0f, 0.0f});
    gps->Update(kGpsDt);
    EXPECT_FALSE(gps->IsEngaged());
    EXPECT_EQ(gps->GetRetryCount(), 1);
    EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSLost"});
}

TEST_F(AIGpsTest, LookAheadGrowsAtMostTenMetresPerSecondBetween20And80)
{
    Place(bVector3{10.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f}, 40.0f);
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    float previous = gps->GetLookAheadDistance();
    for (int i = 0; i < 60 * 8; ++i) {
        gps->Update(kGpsDt);
        const float d = gps->GetLookAheadDistance();
        EXPECT_LE(d - previous, 10.0f * kGpsDt + 1e-4f);
        EXPECT_GE(d, 20.0f);
        EXPECT_LE(d, 80.0f);
        previous = d;
    }
    // 3 s at 40 m/s wants 120 m: held at 80.
    EXPECT_FLOAT_EQ(gps->GetLookAheadDistance(), 80.0f);
}

TEST_F(AIGpsTest, NearObjectIsShownDirectlyAndAnEarlierPathRemoved)
{
    aitest::Car racer;
    ASSERT_NE(racer.GetHandle(), 0u);
    Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    Posted();
    racer.body.position = bVector3{110.0f, 0.0f, 0.0f};
    ASSERT_TRUE(gps->EngageToObject(&racer, 0.0f, false, false));
    EXPECT_EQ(gps->GetState(), AIGps::kOnRoute);
    EXPECT_TRUE(gps->FollowsObject());
    EXPECT_FLOAT_EQ(gps->GetLookAheadPoint().x, 110.0f);
    gps->Update(kGpsDt);
    EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSPathRemoved"});
    EXPECT_FALSE(gps->GetRoadNav()->HasPath());
    // Far away: a path is planned to it.
    racer.body.position = bVector3{100.0f, 0.0f, -100.0f};
    gps->Update(kGpsDt);
    EXPECT_EQ(gps->GetState(), AIGps::kOnRoute);
    EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSPathFound"});
    EXPECT_FLOAT_EQ(gps->GetTarget().z, -100.0f);
    // Its loss leaves guidance engaged, doing nothing more.
    const HSIMABLE handle = racer.GetHandle();
    UCOM::UnregisterSimable(handle);
    gps->Update(kGpsDt);
    EXPECT_EQ(gps->GetObjectHandle(), 0u);
    EXPECT_TRUE(gps->IsEngaged());
}

// The gameplay callers that guide the player to a car, through the AI's guidance to an object:
// the outrun observer to the leading rival (default off-route distance, no flags) and a mission to
// its object (35 m, both flags). The arrow follows the car as it moves, a rival 10 m ahead does not
// count as reached, and a far car gets a route to where it is now, re-planned as it drives on.
TEST_F(AIGpsTest, GameplayGuidanceToACarFollowsTheCarWithTheCallersFlags)
{
    AISystem system;
    IAISystem* previous = Seam<IAISystem>::Install(&system);
    struct Case {
        const char* caller;
        float maxDistance;
        bool keepsRetries, persistent;
    } cases[] = {{"outrun", 150.0f, false, false}, {"mission", 35.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // One loss before: a retry keeps counting from it, a fresh engage starts again.
        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
        Place(bVector3{-3000.0f, 0.0f, 3000.0f}, bVector3{1.0f, 0.0f, 0.0f});
        gps->Update(kGpsDt);
        ASSERT_FALSE(gps->IsEngaged());
        ASSERT_EQ(gps->GetRetryCount(), 1);
        Posted();

        aitest::Car racer;
        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        racer.body.position = bVector3{60.0f, 0.0f, 0.0f};
        if (std::string(c.caller) == "outrun") {
            GObserverServices services;
            services.EngageGps(racer.GetHandle());
        } else {
            GMissionStatusServices services;
            services.EngageGpsToObject(&racer, 35.0f, true, true);
        }
        EXPECT_FLOAT_EQ(gps->GetMaxDistance(), c.maxDistance);
        EXPECT_EQ(gps->IsPersistent(), c.persistent);
        EXPECT_EQ(gps->GetRetryCount(), c.keepsRetries ? 1 : 0);
        gps->Update(kGpsDt);
        ASSERT_TRUE(gps->IsEngaged()) << "a car 10 m ahead is not a destination reached";
        EXPECT_FLOAT_EQ(gps->GetLookAheadPoint().x, 60.0f);
        EXPECT_EQ(Count(Posted(), "EGPSFinished"), 0);
        // It drives on: the arrow points where it is now.
        racer.body.position = bVector3{120.0f, 0.0f, 0.0f};
        gps->Update(kGpsDt);
        EXPECT_FLOAT_EQ(gps->GetLookAheadPoint().x, 120.0f);
        EXPECT_FLOAT_EQ(gps->GetLookAheadPoint().z, 0.0f);
        // Far away: a route to it, and a new one once it has gone on more than 30 m.
        for (const bVector3& at : {bVector3{100.0f, 0.0f, -100.0f}, bVector3{300.0f, 0.0f, 150.0f}}) {
            racer.body.position = at;
            gps->Update(kGpsDt);
            EXPECT_EQ(gps->GetState(), AIGps::kOnRoute) << at.x;
            EXPECT_EQ(Count(Posted(), "EGPSPathFound"), 1) << at.x;
            EXPECT_FLOAT_EQ(gps->GetTarget().x, at.x);
            EXPECT_FLOAT_EQ(gps->GetTarget().z, at.z);
        }
        gps->Disengage();
        gps->Update(kGpsDt);
        Posted();
    }
    Seam<IAISystem>::Install(previous);
}

// The gameplay callers that guide the player to a fixed point, through the AI's guidance to a
// position: a mission to a named instance (35 m, both flags), and the scripts' routes to an
// instance and to a racer (the script's radius, a fresh route that is persistent). Each plans a
// route to the point, keeps or restarts the count of earlier losses by its retry flag, does not
// follow a racer that drives on, comes back after every loss however many there are, and
// finishes once the player arrives.
TEST_F(AIGpsTest, GameplayGuidanceToAPointCarriesTheCallersFlags)
{
    struct Marker : GRuntimeInstance {
        void GetPosition(bVector3* out) const override { *out = at; }
        bVector3 at{0.0f, 0.0f, 0.0f};
    };
    AISystem system;
    IAISystem* previous = Seam<IAISystem>::Install(&system);
    const bVector3 destination{100.0f, 0.0f, -100.0f};
    struct Case {
        const char* caller;
        float maxDistance;
        bool keepsRetries, persistent;
    } cases[] = {{"mission to an instance", 35.0f, true, true},
                 {"script to an instance", 40.0f, false, true},
                 {"script to a racer", 25.0f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // One loss before: a retry keeps counting from it, a fresh engage starts again.
        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        ASSERT_TRUE(gps->EngageToPosition(destination, 0.0f, false, false));
        Place(bVector3{-3000.0f, 0.0f, 3000.0f}, bVector3{1.0f, 0.0f, 0.0f});
        gps->Update(kGpsDt);
        ASSERT_FALSE(gps->IsEngaged());
        ASSERT_EQ(gps->GetRetryCount(), 1);
        gps->Update(kGpsDt);
        Posted();

        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        Marker marker;
        marker.at = destination;
        aitest::Car racer;
        racer.body.position = destination;
        const std::string caller = c.caller;
        if (caller == "mission to an instance") {
            GMissionStatusServices services;
            services.EngageGpsToPoint(destination, 35.0f, true, true);
        } else if (caller == "script to an instance") {
            GameCore::Lua::Natives::NavigatePlayerTo(&marker, nullptr, 40.0f, true);
        } else {
            GameCore::Lua::Natives::NavigatePlayerToRacer(&racer, 25.0f);
        }
        ASSERT_TRUE(gps->IsEngaged());
        EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSPathFound"});
        EXPECT_FALSE(gps->FollowsObject());
        EXPECT_FLOAT_EQ(gps->GetTarget().x, destination.x);
        EXPECT_FLOAT_EQ(gps->GetTarget().z, destination.z);
        EXPECT_FLOAT_EQ(gps->GetMaxDistance(), c.maxDistance);
        EXPECT_EQ(gps->IsPersistent(), c.persistent);
        EXPECT_EQ(gps->GetRetryCount(), c.keepsRetries ? 1 : 0);
        // The racer drives on: the route still leads to where it stood.
        racer.body.position = bVector3{300.0f, 0.0f, 150.0f};
        gps->Update(kGpsDt);
        EXPECT_EQ(gps->GetState(), AIGps::kOnRoute);
        EXPECT_FLOAT_EQ(gps->GetTarget().x, destination.x);
        EXPECT_TRUE(Posted().empty());
        // The player strays again and again, driving fast along a street off the route: each time
        // the look-ahead runs beyond the caller's distance the route is lost and, being
        // persistent, planned again from where the player is, however often that happens.
        int lost = 0, replanned = 0;
        for (int loss = 0; loss < 7; ++loss) {
            if (loss % 2 == 0)
                Place(bVector3{300.0f, 0.0f, -100.0f}, bVector3{-1.0f, 0.0f, 0.0f}, 40.0f);
            else
                Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f}, 40.0f);
            std::vector<std::string> names;
            for (int tick = 0; tick < 60 * 20 && names.empty(); ++tick) {
                gps->Update(kGpsDt);
                names = Posted();
            }
            lost += Count(names, "EGPSLost");
            replanned += Count(names, "EGPSPathFound");
        }
        EXPECT_EQ(replanned, 7);
        EXPECT_EQ(lost, 0);
        if (!gps->IsEngaged()) {
            ADD_FAILURE() << "guidance gave up after " << replanned << " losses";
            continue;
        }
        EXPECT_FLOAT_EQ(gps->GetTarget().x, destination.x);
        EXPECT_FLOAT_EQ(gps->GetTarget().z, destination.z);
        // The player arrives: guidance finishes there.
        Place(bVector3{100.0f, 0.0f, -80.0f}, bVector3{0.0f, 0.0f, -1.0f});
        gps->Update(kGpsDt);
        EXPECT_FALSE(gps->IsEngaged());
        EXPECT_EQ(Posted(), std::vector<std::string>{"EGPSFinished"});
        gps->Update(kGpsDt);
        Posted();
    }
    Seam<IAISystem>::Install(previous);
}

// ---- the arrow ----

class AIGpsArrowTest : public AIGpsTest {
protected:
    void SetUp() override
    {
        AIGpsTest::SetUp();
        eFrameMallocBuffer::Init(2 * 4096, 0);
        FrameSeconds = kGpsDt;
        view.mover = &mover;
        // The camera 6 m behind and 2 m above the player (sim (50, 0, 0), facing sim +x, which is
        // render -y), looking along render -y.
        SetCamera(bVector3{0.0f, -44.0f, 2.0f}, bVector3{0.0f, -1.0f, 0.0f});
        mover.camera.fieldOfView = 0x3000;
        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        eFrameMallocBuffer::Free();
        AIGpsTest::TearDown();
    }
    // Camera rows (camera to world) as the program's cameras lay them out (CameraLookAt): right,
    // down, forward, position; the view matrix is its inverse.
    void SetCamera(const bVector3& at, const bVector3& forward)
    {
        const bVector3 up{0.0f, 0.0f, 1.0f};
        const bVector3 right{forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                             forward.x * up.y - forward.y * up.x};
        cameraRows[0] = right, cameraRows[1] = up * -1.0f, cameraRows[2] = forward, cameraRows[3] = at;
        bMatrix4& m = mover.camera.matrix;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.At(r, c) = (&cameraRows[c].x)[r];
        for (int c = 0; c < 3; ++c)
            m.At(3, c) = -GpsDot(at, cameraRows[c]);
        m.At(0, 3) = m.At(1, 3) = m.At(2, 3) = 0.0f;
        m.At(3, 3) = 1.0f;
    }
    bVector3 ExpectedMarkerPosition() const
    {
        const float h = float(mover.camera.fieldOfView) * 0.5f * (2.0f * kGpsPi / 65536.0f);
        const float y = 2.0f * std::cos(h) * std::sin(-0.65f * h), z = 2.0f * std::cos(h) * std::cos(-0.65f * h);
        return cameraRows[3] - cameraRows[1] * y + cameraRows[2] * z;
    }
    bVector3 AimPoint() const
    {
        const bVector3 a = gps->GetLookAheadPoint();
        return bVector3{a.z, -a.x, a.y};
    }
    GpsCameraMover mover;
    GpsView view;
    bVector3 cameraRows[4];
};

TEST_F(AIGpsArrowTest, ArrowMatrixReachesTheViewPointingAtTheLookAhead)
{
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    gps->DrawMarker(&view);
    ASSERT_EQ(view.matrices.size(), 1u);
    EXPECT_EQ(view.models[0], bStringHash("MARKER_DIRECTION_AID"));
    const bMatrix4& m = view.matrices[0];
    const bVector3 side = GpsRow(m, 0), up = GpsRow(m, 1), f = GpsRow(m, 2), at = GpsRow(m, 3);
    const bVector3 expected = ExpectedMarkerPosition();
    EXPECT_NEAR(at.x, expected.x, 1e-4f);
    EXPECT_NEAR(at.y, expected.y, 1e-4f);
    EXPECT_NEAR(at.z, expected.z, 1e-4f);
    EXPECT_NEAR(m.At(3, 3), 1.0f, 1e-6f);
    // The arrow sits below the centre of view.
    EXPECT_LT(at.z, cameraRows[3].z);
    for (const bVector3& axis : {side, up, f})
        EXPECT_NEAR(GpsLen(axis), 0.12f, 1e-5f);
    EXPECT_NEAR(GpsDot(side, f), 0.0f, 1e-6f);
    EXPECT_NEAR(GpsDot(up, f), 0.0f, 1e-6f);
    EXPECT_NEAR(GpsDot(side, up), 0.0f, 1e-6f);
    // The nose points at the aim point seen from above.
    const bVector3 aim = AimPoint();
    const float wanted = std::atan2(aim.y - at.y, aim.x - at.x);
    EXPECT_NEAR(std::atan2(f.y, f.x), wanted, 1e-4f);
    EXPECT_NEAR(gps->GetMarkerHeading(), wanted, 1e-5f);
    EXPECT_TRUE(gps->HasHeading());
}

// The nose is lowered by 0.3 x (1 - |cos q|) of its length over the ground, q half the angle
// between the nose and the camera's line of sight reversed: an arrow pointing straight ahead dips
// the full 0.3, one pointing a quarter turn to the side 0.3 x (1 - cos 45 degrees), whichever way
// the camera faces.
TEST_F(AIGpsArrowTest, TheArrowsNoseDipsByItsAngleToTheLineOfSightWhicheverWayTheCameraFaces)
{
    const float kQuarter = kGpsPi / 2.0f;
    struct Case {
        float cameraYaw; // of the camera's line of sight, render frame
        float aimOff;    // of the aim point seen from the camera, from its line of sight
    } cases[] = {{0.0f, 0.0f},      {kQuarter, 0.0f},      {-kQuarter, 0.0f},      {kGpsPi, 0.0f},
                 {0.0f, kQuarter},  {kQuarter, kQuarter},  {-kQuarter, kQuarter},  {kGpsPi, kQuarter},
                 {0.0f, -kQuarter}, {kQuarter, -kQuarter}, {-kQuarter, -kQuarter}, {kGpsPi, -kQuarter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "camera yaw " << c.cameraYaw << ", aim off by " << c.aimOff);
        ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
        const bVector3 aim = AimPoint();
        const bVector3 forward{std::cos(c.cameraYaw), std::sin(c.cameraYaw), 0.0f};
        // The camera 40 m from the aim point (its yaw plus the offset away) at the aim's height + 2.
        const float away = c.cameraYaw + c.aimOff;
        SetCamera(bVector3{aim.x - 40.0f * std::cos(away), aim.y - 40.0f * std::sin(away), aim.z + 2.0f}, forward);
        view.matrices.clear();
        view.models.clear();
        gps->DrawMarker(&view);
        ASSERT_EQ(view.matrices.size(), 1u);
        const bVector3 f = GpsRow(view.matrices[0], 2);
        // The nose's angle to the line of sight, from the heading the arrow took.
        const float turn = std::remainder(std::atan2(f.y, f.x) - c.cameraYaw, 2.0f * kGpsPi);
        EXPECT_NEAR(std::fabs(turn), std::fabs(c.aimOff), 0.06f);
        const float q = std::acos(std::clamp(-std::cos(turn), -1.0f, 1.0f)) * 0.5f;
        EXPECT_NEAR(f.z / std::hypot(f.x, f.y), -0.3f * (1.0f - std::fabs(std::cos(q))), 1e-4f);
        const float dip = c.aimOff == 0.0f ? 0.3f : 0.3f * (1.0f - std::cos(kGpsPi / 4.0f));
        EXPECT_NEAR(f.z / std::hypot(f.x, f.y), -dip, 0.01f);
        gps->Disengage();
        gps->Update(kGpsDt);
        Posted();
    }
}

// The frame program's GPS layer is where a player view's pass draws the arrow: the guidance puts
// its arrow there, and once the guidance is gone the layer draws nothing.
TEST_F(AIGpsArrowTest, TheFrameProgramsGpsLayerDrawsTheArrowOfTheGuidanceThereIs)
{
    void (*const layer)(eView*) = eGetFrameProgramHooks().viewDraw;
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    layer(&view);
    ASSERT_EQ(view.matrices.size(), 1u);
    EXPECT_EQ(view.models[0], bStringHash("MARKER_DIRECTION_AID"));
    const bVector3 at = GpsRow(view.matrices[0], 3), expected = ExpectedMarkerPosition();
    EXPECT_NEAR(at.x, expected.x, 1e-4f);
    EXPECT_NEAR(at.y, expected.y, 1e-4f);
    gps->Disengage();
    layer(&view);
    EXPECT_EQ(view.matrices.size(), 1u) << "an arrow drawn without guidance";
}

TEST_F(AIGpsArrowTest, ArrowTurnsBetweenAnEighthAndOneTurnPerSecondWithoutOvershoot)
{
    struct Case {
        float frameTime;
        bool snaps;
    } cases[] = {{0.05f, false}, {0.1f, false}, {1.0f, true}};
    for (const Case& c : cases) {
        Place(bVector3{50.0f, 0.0f, 0.0f}, bVector3{1.0f, 0.0f, 0.0f});
        SetCamera(bVector3{0.0f, -44.0f, 2.0f}, bVector3{0.0f, -1.0f, 0.0f});
        ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
        FrameSeconds = kGpsDt;
        gps->DrawMarker(&view);
        const float before = gps->GetMarkerHeading();
        // The camera moves so that the aim point lies a quarter turn to the side.
        const bVector3 aim = AimPoint();
        const bVector3 from = ExpectedMarkerPosition();
        const float side = std::hypot(aim.x - from.x, aim.y - from.y);
        // The marker lands where the aim point is seen a quarter turn to the left of the arrow.
        const bVector3 newMarker{aim.x + std::sin(before) * side, aim.y - std::cos(before) * side, from.z};
        SetCamera(cameraRows[3] + (newMarker - from), cameraRows[2]);
        const bVector3 at = ExpectedMarkerPosition();
        const float wanted = std::atan2(aim.y - at.y, aim.x - at.x);
        float g = std::fabs(std::remainder(wanted - before, 2.0f * kGpsPi));
        ASSERT_NEAR(g, kGpsPi / 2.0f, 1e-3f);
        FrameSeconds = c.frameTime;
        gps->DrawMarker(&view);
        const float turned = std::fabs(std::remainder(gps->GetMarkerHeading() - before, 2.0f * kGpsPi));
        const float k = (0.125f + 0.875f * 0.5f) * c.frameTime * 2.0f * kGpsPi;
        if (c.snaps) {
            EXPECT_NEAR(gps->GetMarkerHeading(), wanted, 1e-4f);
        } else {
            EXPECT_NEAR(turned, k, 2e-3f) << c.frameTime;
            // Towards the wanted yaw.
            EXPECT_LT(std::fabs(std::remainder(wanted - gps->GetMarkerHeading(), 2.0f * kGpsPi)), g);
        }
        EXPECT_LE(turned, g + 1e-4f);
        gps->Disengage();
        gps->Update(kGpsDt);
        Posted();
    }
}

TEST_F(AIGpsArrowTest, NoArrowUnlessEveryConditionHolds)
{
    auto hud = std::make_unique<UCOM::Object>(2);
    GpsHudMessages messages(hud.get());
    GpsPlayer local(&player, hud.get());
    enum Blocker { kNone, kOtherView, kNoMover, kOtherMover, kNoEvent, kPaused, kOff, kReconnecting };
    struct Case {
        Blocker blocker;
        bool draws;
    } cases[] = {{kNone, true},         {kOtherView, false}, {kNoMover, false}, {kOtherMover, false},
                 {kNoEvent, false},     {kPaused, false},    {kOff, false},     {kReconnecting, false}};
    for (const Case& c : cases) {
        view.matrices.clear();
        view.id = c.blocker == kOtherView ? 2 : 1;
        view.mover = c.blocker == kNoMover ? nullptr : &mover;
        mover.type = c.blocker == kOtherMover ? 3 : 1;
        data.eventActive = c.blocker != kNoEvent;
        messages.reconnecting = c.blocker == kReconnecting;
        ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
        if (c.blocker == kPaused) {
            ASSERT_TRUE(GamePause::Request(true));
        }
        if (c.blocker == kOff)
            gps->Disengage();
        gps->DrawMarker(&view);
        EXPECT_EQ(view.matrices.size(), c.draws ? 1u : 0u) << int(c.blocker);
        // Path events reach the minimap whether or not the arrow shows.
        EXPECT_EQ(Count(Posted(), "EGPSPathFound"), 1) << int(c.blocker);
        GamePause::Reset();
    }
}

TEST_F(AIGpsArrowTest, FullFrameMemorySkipsTheArrowForThatFrame)
{
    ASSERT_TRUE(gps->EngageToPosition(bVector3{100.0f, 0.0f, -100.0f}, 0.0f, false, false));
    // Fill the current half to its end: the matrix does not fit.
    while (eFrameMallocMatrices(1) != nullptr) {
    }
    ASSERT_TRUE(eFrameMallocBuffer::Overflowed());
    gps->DrawMarker(&view);
    EXPECT_TRUE(view.matrices.empty());
    EXPECT_FALSE(gps->HasHeading());
    // The next frame has room again.
    eFrameMallocBuffer::Swap();
    gps->DrawMarker(&view);
    EXPECT_EQ(view.matrices.size(), 1u);
    EXPECT_TRUE(gps->HasHeading());
}

} // namespace

// The route handed to the minimap is the planned path followed along its streets, in the order the
// car drives it, from the car's street to the destination's: on the small city's loop, eastwards
// along z = 0 and north up x = 300 to a place on the loop's east side; westwards along z = 0 (the
// loop's A-B and B-C driven against their node order) and north up x = 0. Without a path, none.
TEST_F(AIGpsTest, TheRouteFollowsThePlannedStreetsInTheOrderTheyAreDriven)
{
    AISystem system;
    EXPECT_EQ(system.GetRoute(), nullptr) << "no guidance engaged";
    struct Case {
        bVector3 from, forward, to;
        float cornerX; // the corner where the route turns north, from z = 0
    } cases[] = {
        {{40.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {300.0f, 0.0f, 150.0f}, 300.0f},
        {{250.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 150.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        Place(c.from, c.forward);
        ASSERT_TRUE(gps->EngageToPosition(c.to, 0.0f, false, false)) << c.cornerX;
        const GpsRoute* route = system.GetRoute();
        ASSERT_NE(route, nullptr) << c.cornerX;
        const std::vector<bVector3>& points = route->points;
        ASSERT_GE(points.size(), 3u);
        const float east = c.forward.x;
        bool turned = false;
        for (size_t i = 0; i < points.size(); ++i) {
            const bVector3& p = points[i];
            // Every point on the two streets, along z = 0 until the corner, then up the side.
            if (!turned && std::fabs(p.z) > 0.01f)
                turned = true;
            if (!turned) {
                EXPECT_NEAR(p.z, 0.0f, 0.01f) << i;
            } else {
                EXPECT_NEAR(p.x, c.cornerX, 0.01f) << i;
            }
            if (i == 0)
                continue;
            const bVector3& q = points[i - 1];
            // Driven forwards: each point on from the last, no step back, none longer than a quarter
            // of the longest street.
            if (!turned)
                EXPECT_GE((p.x - q.x) * east, -0.01f) << i;
            else
                EXPECT_GE(p.z - q.z, -0.01f) << i;
            EXPECT_LE(GpsLen(p - q), 80.0f) << i;
        }
        EXPECT_TRUE(turned) << c.cornerX;
        // It reaches the destination's street past the destination, and begins behind the car.
        EXPECT_GE(points.back().z, c.to.z - 0.01f);
        EXPECT_LE((points.front().x - c.from.x) * east, 0.01f);
        gps->Disengage();
        EXPECT_EQ(system.GetRoute(), nullptr);
        gps->Update(kGpsDt);
        Posted();
    }
}
