// The cop manager: the limits on queueing, when cops may be deployed, the out-of-view test, the
// upkeep of cops near and far from their suspect, the trim of surplus cops, the flush by its flag
// bits, the vehicle cache's answers, the hit-and-run investigators, the patrol supply's
// investigator roll and the end of a player's pursuit.
#include "tests/game/ai/AICopManagerTestSupport.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimActivity.h"

#include <gtest/gtest.h>

namespace {

using cmtest::CopWorld;
using cmtest::Key;

// The manager ready to deploy: its start cooldown ended.
void CopMgrReady(CopWorld& w) { w.manager->StartCooldown(false); }

// A police car attached to the manager directly (as other paths attach vehicles), active at `at`.
cmtest::ManagedCop* CopMgrAttachCop(CopWorld& w, std::vector<std::unique_ptr<cmtest::ManagedCop>>& keep,
                                    const bVector3& at, bool heli = false)
{
    // `keep` owns the car and the manager gets a bare pointer. Callers declare `keep` before their
    // CopWorld, so the world is destroyed first and the cars outlive the manager.
    keep.push_back(std::make_unique<cmtest::ManagedCop>(Key(heli ? "cop_hel_fed_01" : "cop_car_med"), heli));
    cmtest::ManagedCop* cop = keep.back().get();
    cop->body.position = at;
    cop->vehicle.active = true;
    // Attaching goes round the request queue and its limit of 12, which is how the trim test gets
    // to 14 cops in use.
    EXPECT_TRUE(w.manager->Attach(&cop->vehicle));
    return cop;
}

TEST(AICopManagerLimits, WithTwelveCopsInUseNoRequestIsQueuedForcedOrNot)
{
    CopWorld w;
    CopMgrReady(w);
    // Nothing serves the queue here, so all twelve are requests without a vehicle, and those count
    // as cops in use just like owned cars.
    for (int i = 0; i < AICopManager::kMaxCops; ++i)
        ASSERT_NE(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false), nullptr) << i;
    EXPECT_EQ(w.manager->CopsInUse(), 12);
    EXPECT_EQ(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false), nullptr);
    // Forcing gets a request past the lockout (see the next test) but not past the limit.
    EXPECT_EQ(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), true), nullptr);
    // The script path gives no result to check here, so the unchanged length of the request list
    // shows that it was refused.
    w.manager->SpawnCop(Key("cop_car_med"), CopSpawnRequest::kPatrol, {}, {}, {}, 0, false, -1.0f);
    EXPECT_EQ(w.F().requests.size(), 12u);
}

TEST(AICopManagerLimits, LockoutModelAndDeployStopUnforcedRequests)
{
    struct Case {
        const char* what;
        bool lockedOut, forced;
        uint32_t model;
        bool cooldown;
        bool queued;
    };
    // The row without a model is forced, so that the lockout cannot be what refuses it. The last
    // row shows that forcing does not get past a cooldown either.
    const Case cases[] = {
        {"plain", false, false, Key("cop_car_med"), false, true},
        {"locked out", true, false, Key("cop_car_med"), false, false},
        {"locked out, forced", true, true, Key("cop_car_med"), false, true},
        {"no model", false, true, 0, false, false},
        {"in cooldown, forced", false, true, Key("cop_car_med"), true, false},
    };
    for (const Case& c : cases) {
        // A new world for each row, since a queued request or a running cooldown would carry over
        // into the next one.
        CopWorld w;
        CopMgrReady(w);
        w.manager->SetLockout(c.lockedOut);
        // This has to come after CopMgrReady, which would end the cooldown again.
        if (c.cooldown)
            w.manager->StartCooldown(true);
        EXPECT_EQ(w.manager->QueueRequest(CopWorld::Request(c.model), c.forced) != nullptr, c.queued) << c.what;
    }
}

// A race status that asks for the short cooldown: 10 seconds in place of the 60 that apply without
// a race.
struct CopMgrShortRace : putest::RaceStatus {
    bool IsShortCooldown() override { return true; }
};

TEST(AICopManagerDeploy, NoCopsForTheCooldownAndDuringCutscenes)
{
    for (bool shortMode : {false, true}) {
        // Declared before the world that points to it, so it is still alive while the world is
        // torn down.
        CopMgrShortRace race;
        CopWorld w;
        if (shortMode)
            w.gameplay.race = &race;
        EXPECT_FALSE(w.manager->CanDeployCops()) << "the manager starts in its cooldown";
        CopMgrReady(w);
        EXPECT_TRUE(w.manager->CanDeployCops());
        w.manager->StartCooldown(true);
        const float length = shortMode ? 10.0f : 60.0f;
        EXPECT_FLOAT_EQ(w.manager->GetCooldown(), length);
        // For the long cooldown this is 59.5 s, leaving 0.5. The next update takes away exactly
        // that, and a cooldown of 0 counts as over. Halves are exact in a float, so no rounding
        // blurs the boundary.
        w.manager->Update(length - 0.5f);
        EXPECT_FALSE(w.manager->CanDeployCops());
        w.manager->Update(0.5f);
        EXPECT_TRUE(w.manager->CanDeployCops()) << (shortMode ? "short" : "long");
    }
    CopWorld w;
    CopMgrReady(w);
    // A flush for a cutscene holds the cops back until no cutscene runs.
    w.manager->Flush(0x1 | 0x40 | 0x80);
    // The flags make 0xC1. Bit 0x40 leaves the cooldown at 0, so the hold alone keeps the cops
    // back in the next check.
    EXPECT_TRUE(w.F().heldForCutscene);
    EXPECT_FALSE(w.manager->CanDeployCops());
    // No cutscene runs in this world, so a single update is enough to lift the hold.
    w.manager->Update(0.25f);
    EXPECT_FALSE(w.F().heldForCutscene);
    EXPECT_TRUE(w.manager->CanDeployCops());
    // Police off, new pursuits not allowed.
    w.manager->SetCopsEnabled(false);
    EXPECT_FALSE(w.manager->CanDeployCops());
    // Switched on again first, so that the next refusal can come from AllowNewPursuits alone.
    w.manager->SetCopsEnabled(true);
    w.manager->AllowNewPursuits(false);
    EXPECT_FALSE(w.manager->CanDeployCops());
    w.manager->StartCooldown(false);
    EXPECT_TRUE(w.manager->CanDeployCops()) << "ending the cooldown allows new pursuits again";
}

TEST(AICopManagerView, OutOfViewByDistanceAndAngleFromTheCamera)
{
    CopWorld w;
    w.camera.at = bVector3{10.0f, 0.0f, 20.0f};
    w.camera.ahead = bVector3{0.0f, 0.0f, 1.0f};
    struct Case {
        float distance, degrees; // from the camera, turned from its forward axis
        bool outOfView;
    };
    // At 250 m a point is in view even to the side or behind, and at 350 m it is out of view even
    // straight ahead. In the band between, the angle decides: at 300 m the sides are out of view,
    // while ahead and behind are in view. The rows at 279 and 341 m narrow down the edges: the
    // near one lies between 279 and 300 m, the far one between 300 and 341 m.
    const Case cases[] = {
        {300.0f, 0.0f, false}, {300.0f, 90.0f, true},  {300.0f, -90.0f, true}, {300.0f, 180.0f, false},
        {250.0f, 90.0f, false}, {250.0f, 180.0f, false}, {350.0f, 0.0f, true},  {350.0f, 180.0f, true},
        {279.0f, 90.0f, false}, {341.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        // The angle is measured from +z, the camera's forward axis, toward +x, so sine goes to x
        // and cosine to z: 300 m at 90 degrees is the point (310, 0, 20).
        const float a = c.degrees * 3.14159265f / 180.0f;
        const bVector3 p{w.camera.at.x + c.distance * std::sin(a), 0.0f, w.camera.at.z + c.distance * std::cos(a)};
        // The call is static and takes just the point, so the camera it measures from is the one
        // the world `w` supplies.
        EXPECT_EQ(AICopManager::IsOutOfView(p), c.outOfView) << c.distance << " m at " << c.degrees;
    }
    w.camera.active = false;
    // With the camera at x 10 and z 20 this point is 290 m away, straight to the side.
    EXPECT_FALSE(AICopManager::IsOutOfView(bVector3{300.0f, 0.0f, 20.0f})) << "no camera: in the band, in view";
}

TEST(AICopManagerUpkeep, AStuckCarOutOfViewStaysWithin375MetresOfItsSuspect)
{
    // One metre to either side of the 375 m limit.
    for (float distance : {374.0f, 376.0f}) {
        cmtest::PlayerSuspect player;
        std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
        CopWorld w;
        CopMgrReady(w);
        // The second argument stops the pursuit from asking for a joiner, so the cop attached
        // below is the only one involved.
        w.manager->ForcePursuit(1, true);
        ASSERT_EQ(w.F().pursuits.size(), 1u);
        AIPursuit* pursuit = w.F().pursuits.front();
        // Out of view: the camera far behind the suspect.
        w.camera.at = bVector3{0.0f, 0.0f, -1000.0f};
        // The camera is more than 1370 m from this cop, far beyond the distance at which the angle
        // still matters, so the view test cannot be what separates the two cases.
        cmtest::ManagedCop* cop = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, distance});
        cop->vehicleAI.stuck = true;
        // The cop has to be one of the pursuit's own cars, or the check below that it left its
        // pursuit would prove nothing.
        ASSERT_TRUE(pursuit->AddCop(&cop->vehicle));
        // The upkeep step is called on its own, so the queue and the trim of surplus cops have no
        // part in the result.
        w.manager->UpdateCops();
        const bool kept = std::find(w.F().cops.begin(), w.F().cops.end(), &cop->vehicle) != w.F().cops.end();
        EXPECT_EQ(kept, distance < 375.0f) << distance;
        if (!kept) {
            // A cop that is dropped is also announced to the sound AI's port.
            EXPECT_TRUE(w.inbox->Count(MUnspawnCop::kType, AICopKeys::kPortSoundAI) >= 1);
            EXPECT_EQ(cop->vehicleAI.pursuit, nullptr) << "it left its pursuit";
        }
    }
}

// Serving the requests also trims: while more than 12 cops are in use, one call sends away at most
// one far cop, the one with the lowest score.
TEST(AICopManagerTrim, AtMostOneFarCopPerUpdateTheLowestScoring)
{
    std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
    cmtest::PlayerSuspect player;
    CopWorld w;
    CopMgrReady(w);
    // The score has a term for being ahead of or behind the suspect, so its heading must be known.
    player.suspect.body.forward = bVector3{0.0f, 0.0f, 1.0f};
    // Twelve near cops and two far ones: 14 in use.
    for (int i = 0; i < 12; ++i)
        CopMgrAttachCop(w, keep, bVector3{float(i), 0.0f, 50.0f})->vehicle.hidden = 10.0f;
    // The sums beside the two far cops read: +1 straight ahead or -1 straight behind, minus the
    // distance over 50, minus twice the hidden time. For this one that is 1 - 300/50 - 2 * 1.0.
    cmtest::ManagedCop* ahead = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 300.0f});
    ahead->vehicle.hidden = 1.0f; // 1 - 6 - 2 = -7
    cmtest::ManagedCop* behind = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, -250.0f});
    behind->vehicle.hidden = 0.6f; // -1 - 5 - 1.2 = -7.2
    // By the same sum the near cop at (0, 0, 50) would get 1 - 1 - 20 = -20, far below both far
    // cops. That `behind` goes first therefore shows that near cops are not candidates at all.
    ASSERT_EQ(w.manager->CopsInUse(), 14);
    w.manager->ServeRequests();
    EXPECT_EQ(w.manager->CopsInUse(), 13);
    EXPECT_EQ(std::count(w.F().cops.begin(), w.F().cops.end(), &behind->vehicle), 0) << "the lowest score goes";
    // The second call brings the force down to the limit of 12, so the next one would have no
    // surplus to trim.
    w.manager->ServeRequests();
    EXPECT_EQ(w.manager->CopsInUse(), 12);
    // With 13 in use again but no far cop seen long enough, nobody goes.
    cmtest::ManagedCop* fresh = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 500.0f});
    // At 500 m its score is 1 - 10 - 0.8 = -9.8, lower than either cop already sent away. It stays
    // because 0.4 is too short a hidden time, whereas 0.6 was long enough for `behind`.
    fresh->vehicle.hidden = 0.4f;
    w.manager->ServeRequests();
    EXPECT_EQ(w.manager->CopsInUse(), 13);
}

TEST(AICopManagerFlush, FlagBitsChooseWhatAFlushDoes)
{
    struct Case {
        uint32_t flags;
        bool flushes;
        float cooldown;
        bool heldForCutscene;
        bool pursuitsKept;
        int32_t reason;
    };
    // Bit 0x1 makes it a flush at all. Bit 0x40 leaves out the 60 s cooldown. Bit 0x80 keeps the
    // pursuits, holds the cops back for the cutscene and changes the reported reason from 0 to 2.
    // A reason of -1 means that no message is checked.
    const Case cases[] = {
        {0x0, false, 0.0f, false, true, -1},
        {0x1, true, 60.0f, false, false, 0},
        {0x41, true, 0.0f, false, false, 0},
        {0xC1, true, 0.0f, true, true, 2},
    };
    for (const Case& c : cases) {
        cmtest::PlayerSuspect player;
        std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
        CopWorld w;
        CopMgrReady(w);
        // No joiner is asked for, so the request queued below is the only one the flush can clear.
        w.manager->ForcePursuit(1, true);
        cmtest::ManagedCop* cop = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 40.0f});
        w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false);
        ASSERT_EQ(w.F().pursuits.size(), 1u);
        w.manager->Flush(c.flags);
        EXPECT_EQ(w.F().cops.empty(), c.flushes) << std::hex << c.flags;
        EXPECT_EQ(w.F().requests.empty(), c.flushes) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(w.F().cooldown, c.cooldown) << std::hex << c.flags;
        EXPECT_EQ(w.F().heldForCutscene, c.heldForCutscene) << std::hex << c.flags;
        EXPECT_EQ(w.F().pursuits.size() == 1u, c.pursuitsKept) << std::hex << c.flags;
        if (c.reason >= 0) {
            // The newest message must be the removal of this cop: word 0 carries its handle and
            // word 1 the reason.
            ASSERT_FALSE(w.inbox->got.empty());
            EXPECT_EQ(w.inbox->got.back().type, MUnspawnCop::kType);
            EXPECT_EQ(w.inbox->got.back().Word(0), int32_t(cop->vehicle.GetSimable()->GetHandle()));
            EXPECT_EQ(w.inbox->got.back().Word(1), c.reason);
            // The car object still belongs to `keep`, so it can be read after the manager has let
            // it go.
            EXPECT_EQ(cop->vehicle.active, false) << "a removed cop leaves the world";
        }
    }
}

TEST(AICopManagerFlush, AnOnlineCopsAndRobbersRoundKeepsItsPoliceThroughASuspectFlush)
{
    struct Case {
        const char* what;
        bool online;
        int raceType;
        uint32_t flags;
        bool flushes;
    };
    // The police stay only when three things come together: the game is online, the race type is 3
    // and the flags contain 0x800. Rows two and four show that 0x400 makes no difference: 0x801
    // keeps them, 0x401 does not. The last two rows take away the race type and the online state
    // in turn.
    const Case cases[] = {
        {"online cops and robbers, suspect flush", true, 3, 0xC01, false},
        {"online cops and robbers, suspect flush without 0x400", true, 3, 0x801, false},
        {"online cops and robbers, plain flush", true, 3, 0x1, true},
        {"online cops and robbers, free roam", true, 3, 0x401, true},
        {"online circuit, suspect flush", true, 1, 0xC01, true},
        {"offline cops and robbers, suspect flush", false, 3, 0xC01, true},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
        CopWorld w;
        CopMgrReady(w);
        putest::RaceStatus race;
        race.raceType = c.raceType;
        w.gameplay.race = &race;
        w.online.active = c.online;
        cmtest::ManagedCop* cop = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 40.0f});
        w.manager->Flush(c.flags);
        EXPECT_EQ(w.F().cops.empty(), c.flushes) << c.what;
        EXPECT_EQ(cop->vehicle.active, !c.flushes) << c.what << ": the car stays on the road only when kept";
        w.online.active = false;
        // `race` was declared after the world and is destroyed before it, so the pointer is
        // cleared while the object still exists.
        w.gameplay.race = nullptr;
    }
}

// A car or prop that set off a pursuit breaker, facing +x.
struct BreakerSource : PhysicsObject {
    // `type` is what the manager can tell the sources apart by: a car, prop or explosion made here
    // has the same body and heading.
    explicit BreakerSource(int type) : PhysicsObject(nullptr, type, 0, 8), body(Table())
    {
        body.forward = bVector3{1.0f, 0.0f, 0.0f};
    }
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    // The cast in two steps names the base path through Sim::Object by which the object table is
    // reached.
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    aitest::Body body;
};

TEST(AICopManagerBreakers, ACarOrPropMovesItsBreakerZoneAheadByTheOffset)
{
    struct Case {
        const char* what;
        int sourceType; // 0: no object behind the handle
        bool shifted;
    };
    // The explosion has a heading too but does not move its zone, so the type decides and not the
    // mere presence of a body.
    const Case cases[] = {
        {"a car", kSimableVehicle, true},
        {"a smackable prop", kSimableSmackable, true},
        {"an explosion", kSimableExplosion, false},
        {"no object", 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
        CopWorld w;
        CopMgrReady(w);
        std::unique_ptr<BreakerSource> source;
        if (c.sourceType != 0)
            source = std::make_unique<BreakerSource>(c.sourceType);
        // One cop where the breaker fired, one 20 m ahead of the object; the zone is 6 m wide.
        cmtest::ManagedCop* atTrigger = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 0.0f});
        // Shifted 20 m along +x, the zone is centred on this cop and the other is 20 m away,
        // outside the radius of 6. Unshifted it is the other way round, so exactly one of the two
        // is wrecked in each case.
        cmtest::ManagedCop* ahead = CopMgrAttachCop(w, keep, bVector3{20.0f, 0.0f, 0.0f});
        MBreakerStopCops breaker;
        breaker.fVehicle = source != nullptr ? source->GetHandle() : 0;
        breaker.fDuration = 10.0f;
        breaker.fRadius = 6.0f;
        breaker.fOffset = 20.0f;
        // SendNow delivers before it returns, so the breaker can be looked up in the list on the
        // next line.
        Pellian::PortMessage::SendNow(&breaker.header, AICopKeys::kPortCopManager);
        ASSERT_EQ(w.F().breakers.size(), 1u) << c.what;
        // The breaker does its damage in this step, which is run by hand here in place of a whole
        // update.
        w.manager->UpdateBreakers();
        EXPECT_EQ(ahead->damage.destroyed, c.shifted) << c.what;
        EXPECT_EQ(atTrigger->damage.destroyed, !c.shifted) << c.what;
        source.reset();
    }
}

TEST(AICopManagerFlush, TheFlushMessageAndFreeRoamReachTheManager)
{
    std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
    CopWorld w;
    CopMgrReady(w);
    CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 40.0f});
    MEnterFreeRoam roam;
    Pellian::PortMessage::SendNow(&roam.header, AICopKeys::kPortVehicleCache);
    EXPECT_TRUE(w.F().cops.empty()) << "free roam without a running pursuit flushes (0x401)";
    // 0x401 lacks bit 0x40, so this flush starts the full cooldown.
    EXPECT_FLOAT_EQ(w.F().cooldown, 60.0f);
    // Attaching works during the cooldown. Without a new cop the list would already be empty and
    // the second flush would show nothing.
    CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 40.0f});
    MFlushVehicles flush(0x41);
    Pellian::PortMessage::SendNow(&flush, AICopKeys::kPortVehicleCache);
    EXPECT_TRUE(w.F().cops.empty());
    // Bit 0x40 does more than skip the cooldown: the 60 s still running from the free-roam flush
    // are cleared as well.
    EXPECT_FLOAT_EQ(w.F().cooldown, 0.0f);
    // The message is sent with its fields as constructed, and the check below shows that this
    // turns the police off.
    MSetCopsEnabled off;
    Pellian::PortMessage::SendNow(&off.header, AICopKeys::kPortCopManager);
    EXPECT_FALSE(w.manager->AreCopsEnabled());
    MSetCopAutoSpawnMode autoSpawn;
    autoSpawn.fOn = 0;
    Pellian::PortMessage::SendNow(&autoSpawn.header, AICopKeys::kPortCopManager);
    EXPECT_TRUE(w.F().lockedOut) << "automatic spawning off locks the unscripted cops out";
}

// The cache answers 1 when a vehicle may go back to the factory and 0 while something still needs
// it. The test follows one vehicle from its order to its removal.
TEST(AICopManagerCache, TheVehicleCacheAnswersUnderItsName)
{
    CopWorld w;
    CopMgrReady(w);
    EXPECT_STREQ(static_cast<IVehicleCache*>(w.manager)->GetName(), "AICopManager");
    ASSERT_TRUE(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false));
    w.Step(); // the ticket
    // The hold splits the delivery in two: the first factory update collects the order, the second
    // hands over the finished vehicle.
    w.factory.hold = true;
    w.factory.Update(); // collected, not yet delivered
    w.factory.hold = false;
    w.factory.Update(); // delivered to the dealer
    IVehicle* delivered = &w.factory.made.back()->vehicle;
    // The manager has not taken the vehicle into its own list yet. That the dealer holds it is
    // enough for a refusal.
    EXPECT_EQ(w.manager->CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(delivered)), 0)
        << "the dealer holds it";
    w.manager->Update(1.0f / 15.0f); // served: no traffic centre, so it cannot be placed and stays
    // The vehicle now belongs to the manager although it could not be placed in the world.
    ASSERT_EQ(w.F().cops.size(), 1u);
    EXPECT_EQ(w.manager->CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(delivered)), 0)
        << "its request is still pending";
    // Clearing the requests by hand removes the last thing that held the vehicle back, so the
    // answer changes from 0 to 1.
    w.F().requests.clear();
    EXPECT_EQ(w.manager->CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(delivered)), 1)
        << "inactive, loaded, no request, no support duty";
    w.manager->OnVehicleRemoved(static_cast<const UCOM::IUnknown*>(delivered));
    EXPECT_TRUE(w.F().cops.empty()) << "a vehicle taken away leaves every list";
    EXPECT_FALSE(w.manager->HoldsVehicle(delivered));
}

TEST(AICopManagerHitAndRun, RepeatedHitAndRunsSendInvestigatorsThere)
{
    CopWorld w; // 5 s apart, within 80 m, +1 each, past 2: two investigators
    CopMgrReady(w);
    w.F().copsEnabled = true;
    w.gameplay.hasHitAndRun = true;
    const bVector3 at{100.0f, 0.0f, 200.0f};
    // Nothing pending keeps the patrol supply from queueing: no free-roam level wants cops.
    float t = 10.0f;
    // The three events come at 10, 16 and 22 s, more than 5 s apart, and 1 m from each other, well
    // within 80 m. The score goes 1, 2, 3, and the third event takes it past 2.
    for (int i = 0; i < 3; ++i, t += 6.0f) {
        w.gameplay.hitAndRunAt = bVector3{at.x + float(i), at.y, at.z};
        w.gameplay.hitAndRunTime = t;
        w.manager->UpdateHitAndRun(0.25f);
    }
    int investigators = 0;
    for (const CopSpawnRequest& r : w.F().requests)
        if (r.kind == CopSpawnRequest::kInvestigator) {
            ++investigators;
            // The events differ in x and share their z, so z can be checked whichever of them the
            // request took its place from.
            EXPECT_FLOAT_EQ(r.offset.z, at.z);
        }
    EXPECT_EQ(investigators, 2);
    // Sending the investigators uses up the score, so the count starts again from nothing.
    EXPECT_FLOAT_EQ(w.F().hitAndRunScore, 0.0f);
    // A race status resets the record.
    putest::RaceStatus race;
    w.gameplay.race = &race;
    w.manager->UpdateHitAndRun(0.25f);
    EXPECT_FLOAT_EQ(w.F().hitAndRunStamp, 0.0f);
    // The race status is destroyed before the world, so the world must stop pointing to it.
    w.gameplay.race = nullptr;
}

TEST(AICopManagerPatrol, TheInvestigatorRollByHeatAndAnEmptyChanceArray)
{
    struct Case {
        std::vector<float> chances;
        float heat;
        int32_t kind;
    };
    // Chances of 0 and 100 make the roll certain whatever the random state. The whole part of the
    // heat picks the element, counted from 1 and kept inside the array: heat 2.5 is level 2, the
    // second element, whose chance of 0 gives a patrol.
    const Case cases[] = {
        {{}, 1.0f, CopSpawnRequest::kPatrol},             // no chances: chance 0, never element -1
        {{100.0f}, 0.0f, CopSpawnRequest::kInvestigator}, // below level 1: the first element
        {{0.0f, 100.0f}, 9.0f, CopSpawnRequest::kInvestigator}, // above the array: the last element
        {{100.0f, 0.0f}, 2.5f, CopSpawnRequest::kPatrol},
    };
    for (const Case& c : cases) {
        cmtest::PlayerSuspect player;
        CopWorld w(nrtools::DemoPursuit(), c.chances);
        CopMgrReady(w);
        player.suspect.perpetrator.heat = c.heat;
        // The vehicle list is global, so the player's car is put in for the call and taken out
        // right after it. That happens before the ASSERT, which would leave the function on
        // failure with a dead car still listed.
        VehicleList::Add(VEHICLE_LIST_ALL, &player.suspect.vehicle);
        w.gameplay.hasInfraction = true;
        w.gameplay.lastInfraction = bVector3{5.0f, 0.0f, 7.0f};
        w.manager->SpawnPatrolCop();
        VehicleList::RemoveEverywhere(&player.suspect.vehicle);
        ASSERT_EQ(w.F().requests.size(), 1u);
        EXPECT_EQ(w.F().requests.front().kind, c.kind) << c.heat;
        EXPECT_EQ(w.F().requests.front().model, Key("cop_car_med"));
        // Patrols and investigators alike are sent to the place of the last infraction.
        EXPECT_FLOAT_EQ(w.F().requests.front().offset.x, 5.0f);
    }
}

TEST(AICopManagerEnd, APlayersEscapeIsCountedAndReported)
{
    cmtest::PlayerSuspect player;
    CopWorld w;
    CopMgrReady(w);
    // Level 2 rather than 1, so that the check below sees the heat raised as far as the level
    // asked for.
    w.manager->ForcePursuit(2, true);
    ASSERT_EQ(w.F().pursuits.size(), 1u);
    AIPursuit* pursuit = w.F().pursuits.front();
    EXPECT_GE(player.suspect.perpetrator.heat, 2.0f) << "the heat rises to the forced level";
    EXPECT_EQ(player.ai.pursuit, static_cast<IPursuit*>(pursuit));
    EXPECT_TRUE(w.manager->IsPursuitActive());
    // The end is reported by hand while the pursuit is still in the list. Taking it down is a
    // separate step, done by EndAllPursuits below.
    w.manager->OnPursuitEnded(pursuit);
    if (pursuit->IsPlayerSuspect()) {
        EXPECT_FLOAT_EQ(w.gameplay.Last("pursuits_in_a_row"), 1.0f);
        ASSERT_EQ(w.gameplay.commits.size(), 1u);
        EXPECT_TRUE(w.gameplay.commits.front());
    }
    EXPECT_EQ(w.inbox->Count(MPerpEscaped::kType, AICopKeys::kPortGameplay), 1);
    // Ending every pursuit takes them down.
    w.manager->EndAllPursuits();
    EXPECT_TRUE(w.F().pursuits.empty());
    // The suspect's AI must let go of the pursuit too, or it would point at one that is on its way
    // to deletion.
    EXPECT_EQ(player.ai.pursuit, nullptr);
}

TEST(AICopManagerForce, AForcedPursuitAsksForAJoinerUnlessToldNot)
{
    for (bool noSpawn : {false, true}) {
        cmtest::PlayerSuspect player;
        CopWorld w;
        CopMgrReady(w);
        w.manager->ForcePursuit(1, noSpawn);
        ASSERT_EQ(w.F().pursuits.size(), 1u);
        ASSERT_EQ(w.F().requests.size(), noSpawn ? 0u : 1u);
        if (!noSpawn) {
            EXPECT_EQ(w.F().requests.front().kind, CopSpawnRequest::kJoiner);
            // The joiner's request names the pursuit it is meant for.
            EXPECT_EQ(w.F().requests.front().pursuit, w.F().pursuits.front());
        }
        // A second force finds the same pursuit.
        w.manager->ForcePursuit(1, true);
        // Forcing again while the suspect is already pursued must not start a second pursuit.
        EXPECT_EQ(w.F().pursuits.size(), 1u);
    }
}

} // namespace

namespace {

TEST(AICopManagerCache, AVehicleDestroyedWhileOwnedLeavesNoTraceBehind)
{
    std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
    CopWorld w;
    CopMgrReady(w);
    cmtest::ManagedCop* cop = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 40.0f});
    // A second cop that stays, so the checks below can tell the removal of one car from a list
    // that was emptied.
    CopMgrAttachCop(w, keep, bVector3{5.0f, 0.0f, 40.0f});
    // Attaching does not count a car as alive. Two are attached but just this one is counted,
    // hence 1 below.
    w.manager->CountSpawned(&cop->vehicle);
    ASSERT_EQ(w.F().carsAlive, 1);
    // The car object goes away; its vehicle interface is gone before its links are let go.
    keep.erase(keep.begin());
    EXPECT_EQ(w.F().cops.size(), 1u);
    EXPECT_EQ(w.F().carsAlive, 0);
    EXPECT_EQ(w.manager->CopsInUse(), 1);
}

} // namespace

namespace {

// The data layer: answers the player's profile entry and records what is set.
struct CopMgrData : IData {
    // Just one id has an answer. For any other the value is left untouched and the call reports
    // failure.
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != 6003)
            return false;
        *value = 1;
        return true;
    }
    void SetInt(int32_t id, int32_t value) override { set.emplace_back(id, value); }
    std::vector<std::pair<int32_t, int32_t>> set;
};

TEST(AICopManagerEnd, ThePostPursuitRecordTellsABustFromAnEscape)
{
    for (bool busted : {true, false}) {
        CopMgrData data;
        // Declared after `data`, so the seam is put back before the object it points to goes away.
        ScopedSeam<IData> dataSeam(&data);
        cmtest::PlayerSuspect player;
        CopWorld w;
        CopMgrReady(w);
        // The record is global. One left behind by an earlier test would satisfy the check that
        // this pursuit made one.
        FE::FEPlayerPostPursuit::Delete();
        w.manager->ForcePursuit(1, true);
        ASSERT_EQ(w.F().pursuits.size(), 1u);
        AIPursuit* pursuit = w.F().pursuits.front();
        AIPursuit::Fields& pf = const_cast<AIPursuit::Fields&>(pursuit->Data());
        pf.carsJoined = 4;
        pf.roadBlocksDodged = 1;
        // Starts at 3 so that the reset to 0 after a bust can be seen.
        w.F().evadedInARow = 3;
        if (busted)
            pf.meter.held = true;
        else
            pf.state = IPursuit::Escaped;
        // Both endings are picked up here: the held meter counts as a bust, the Escaped state as
        // an escape.
        w.manager->UpdatePursuits();
        FE::FEPlayerPostPursuit* record = FE::FEPlayerPostPursuit::Get();
        ASSERT_NE(record, nullptr) << busted;
        // The outcome is 2 for a bust and 3 for an escape, while the counts set above are carried
        // over in both cases.
        EXPECT_EQ(record->outcome, busted ? 2 : 3);
        EXPECT_EQ(record->copsDeployed, 4);
        EXPECT_EQ(record->roadblocks, 1);
        const bool flagged = std::find(data.set.begin(), data.set.end(), std::make_pair(6018, 1)) != data.set.end();
        EXPECT_EQ(flagged, busted) << "value 6018 marks a bust";
        if (busted) {
            EXPECT_TRUE(pursuit->Data().endHandled);
            EXPECT_EQ(w.F().evadedInARow, 0);
            // Without pursuers a held meter finishes the pursuit: lost, not evaded.
            EXPECT_TRUE(w.F().pursuits.empty());
            ASSERT_EQ(w.gameplay.commits.size(), 1u);
            // The commit carries false for a lost pursuit. The escape test above expects true.
            EXPECT_FALSE(w.gameplay.commits.front());
        } else {
            EXPECT_TRUE(w.F().pursuits.empty()) << "an escaped pursuit is taken down";
            // and released: the next collection deletes it, and it leaves the live pursuits the
            // police radio and the music read.
            EXPECT_TRUE(pursuit->IsReleased());
            // This deletes the pursuit, so `pursuit` must not be used afterwards. That is why
            // IsReleased is asked first.
            Sim::Activity::Garbage().Flush();
            EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 0);
            EXPECT_EQ(w.inbox->Count(MPerpEscaped::kType, AICopKeys::kPortGameplay), 1);
        }
        FE::FEPlayerPostPursuit::Delete();
    }
}

TEST(AICopManagerMessages, AnUnspawnedHelicopterGoesBackToTheDealer)
{
    std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
    CopWorld w;
    CopMgrReady(w);
    cmtest::ManagedCop* heli = CopMgrAttachCop(w, keep, bVector3{0.0f, 40.0f, 0.0f}, true);
    CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 10.0f});
    ASSERT_EQ(w.F().cops.size(), 2u);
    EXPECT_TRUE(w.manager->HelicopterExists());
    MUnspawnHeli unspawn;
    // The message names the helicopter by the handle of its simulation object, not by a pointer.
    unspawn.fHeliHandle = heli->vehicle.GetSimable()->GetHandle();
    Pellian::PortMessage::SendNow(&unspawn.header, AICopKeys::kPortCopManager);
    // The car attached beside the helicopter stays, so the message removes the one it names and
    // not the whole force.
    EXPECT_EQ(w.F().cops.size(), 1u);
    EXPECT_EQ(std::count(w.F().cops.begin(), w.F().cops.end(), &heli->vehicle), 0);
}

// The police radio hears the cops the manager holds: each cop attached to the manager is attached to
// the radio's activity (which listens to the cop's collisions), and leaves it as it leaves the
// manager.
TEST(AICopManagerRadio, TheRadioHearsEveryCopTheForceHolds)
{
    // Counts the attachments and passes them on to the base class, which keeps the record that
    // IsAttached reads below.
    struct Radio final : Sim::Activity {
        Radio() : Sim::Activity(0) {}
        void OnAttached(IAttachable* other) override
        {
            ++heard;
            Sim::Activity::OnAttached(other);
        }
        void OnDetached(IAttachable* other) override
        {
            ++gone;
            Sim::Activity::OnDetached(other);
        }
        int heard = 0, gone = 0;
    };
    // Static because the factory function is a lambda without captures, which can still reach a
    // static local.
    static Radio* radio = nullptr;
    // A static keeps its value between runs of the test in one process, so a stale pointer from an
    // earlier run is cleared.
    radio = nullptr;
    // Must be registered before the CopWorld is made: the radio is created under this name while
    // the world is being set up, as the check after it shows.
    const Sim::ActivityFactory::Prototype speech("SoundAI", [](Sim::Param) -> Sim::IActivity* {
        radio = new Radio;
        return radio;
    });
    std::vector<std::unique_ptr<cmtest::ManagedCop>> keep;
    CopWorld w;
    ASSERT_NE(radio, nullptr);
    CopMgrReady(w);
    // The count is not 0 at this point, so the cops are measured as a difference from it.
    const int before = radio->heard; // the manager itself
    cmtest::ManagedCop* car = CopMgrAttachCop(w, keep, bVector3{0.0f, 0.0f, 10.0f});
    cmtest::ManagedCop* heli = CopMgrAttachCop(w, keep, bVector3{0.0f, 40.0f, 0.0f}, true);
    EXPECT_EQ(radio->heard - before, 2);
    EXPECT_TRUE(radio->IsAttached(&car->vehicle));
    EXPECT_TRUE(radio->IsAttached(&heli->vehicle));
    EXPECT_TRUE(w.manager->Detach(&car->vehicle));
    EXPECT_FALSE(radio->IsAttached(&car->vehicle)) << "a cop that leaves the force leaves the radio";
    EXPECT_TRUE(radio->IsAttached(&heli->vehicle));
    // Just the car has left. The helicopter and the manager itself are still attached.
    EXPECT_EQ(radio->gone, 1);
}

} // namespace

namespace {

// The run report says what the cop manager holds (and that there is none without one).
TEST(AICopManagerReport, TheRunReportSaysWhatTheManagerHolds)
{
    // Has to be asked before the CopWorld exists, since the world brings a cop manager with it.
    EXPECT_NE(Seam<IAISystem>::Get().DescribeRun().find("; no cop manager"), std::string::npos);
    CopWorld w;
    w.manager->StartCooldown(false);
    ASSERT_NE(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false), nullptr);
    const std::string report = Seam<IAISystem>::Get().DescribeRun();
    // The one cop in use is the waiting request itself. It has no vehicle yet, so both placed
    // counts stay at 0.
    EXPECT_NE(report.find("; the cop manager: 1 cop(s) in use (0 car(s), 0 helicopter(s) placed), 0 pursuit(s), "
                          "1 request(s) waiting, cooldown 0.0 s"),
              std::string::npos)
        << report;
}

} // namespace
