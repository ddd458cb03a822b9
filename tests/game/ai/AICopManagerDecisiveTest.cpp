// The cop manager under seeded random play: pursuits started and ended, support requests, road
// blocks, flushes, wrecked cops, vehicles the factory takes back, script and pursuit spawn
// requests, cooldowns, lockouts and camera moves, thousands of updates per seed. After every update
// the manager is checked against a plain model kept by the test from what the factory handed out
// and took back: at most 12 cops in use (owned vehicles plus requests still without one), at most
// one helicopter, every borrowed vehicle owned exactly once and held by the dealer, every list of
// the manager and of its pursuits and road blocks naming only borrowed vehicles, the alive counts
// matching the placed vehicles. Every vehicle that goes back to the factory is freed at once, so
// under the address sanitizer nothing may still point at it.
#include "tests/game/ai/AICopManagerTestSupport.h"

#include "game/ai/AIPursuitSupport.h"
#include "game/camera/ITrafficCenter.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "tests/game/ai/AICityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

using AIPursuitSupport::IsDestroyed;
using AIPursuitSupport::IsHelicopter;
using cmtest::CopWorld;
using cmtest::Key;

// A traffic centre at a fixed place (the camera action following the player's car).
struct CopDecisiveCentre final : ITrafficCenter {
    bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) override
    {
        *matrix = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y, at.z, 1}};
        *velocity = bVector3{0.0f, 0.0f, 0.0f};
        return true;
    }
    bVector3 at{0.0f, 0.0f, 0.0f};
};

// A suspect car that drives (a perpetrator with a vehicle AI that keeps its pursuit).
struct CopDecisiveSuspect {
    CopDecisiveSuspect(const bVector3& at, const bVector3& forward) : ai(car.Table())
    {
        car.vehicle.ai = &ai;
        car.vehicle.active = true;
        car.vehicle.driverClass = 0;
        car.body.position = at;
        car.body.forward = forward;
    }
    putest::Suspect car;
    putest::PursuitVehicleAI ai;
};

// The support entries a pursuit may choose (road-block kinds 1 to 4, strategy kinds 5 to 7).
const PursuitRoadBlockEntry kCopDecisiveRoadBlockEntries[] = {
    {1, 100, 20.0f, 0}, {2, 100, 20.0f, 0}, {3, 100, 20.0f, 0}, {4, 100, 20.0f, 0}};
const PursuitStrategyEntry kCopDecisiveStrategyEntries[] = {
    {5, 100, 30.0f, 100, 0.0f}, {6, 100, 30.0f, 100, 0.0f}, {7, 100, 30.0f, 100, 0.0f}};

// The flushes the game sends: plain, without cooldown, for a cutscene, entering free roam, and a
// message without the flush bit.
const uint32_t kCopDecisiveFlushes[] = {0x1, 0x41, 0xC1, 0x81, 0x401, 0xC01, 0x0, 0x40};

// What the test's own emulation of the cops' AI remembers of each car: the duty counts it had last
// seen, so that a new duty turns into the goal the vehicle AI would take.
struct CopDecisiveDuties {
    int patrols = 0, investigations = 0, flees = 0;
};

class CopDecisiveRun {
public:
    explicit CopDecisiveRun(uint32_t seed)
        : city(nrtools::DemoSmallCity{nrtools::MakeDemoGridCity(20, 60.0f, 7), {}}), rng(seed),
          player(bVector3{560.0f, 0.0f, 540.0f}, bVector3{1.0f, 0.0f, 0.0f}),
          other(bVector3{300.0f, 0.0f, 780.0f}, bVector3{0.0f, 0.0f, 1.0f}), local(&player.car), seedValue(seed)
    {
        Sim::GetRandom().seed = seed * 2654435761u + 17u;
        centre.at = player.car.body.position;
        w.camera.at = player.car.body.position;
        w.camera.ahead = bVector3{1.0f, 0.0f, 0.0f};
        w.manager->StartCooldown(false);
    }

    // One round: a few random actions, then one factory delivery round and one manager update,
    // then the bookkeeping of what went back to the factory and the checks.
    void Round(int index)
    {
        round = index;
        log.clear();
        const int actions = Draw(3);
        for (int i = 0; i < actions; ++i)
            Act();
        const size_t before = w.factory.made.size();
        w.factory.Update();
        for (size_t i = before; i < w.factory.made.size(); ++i)
            borrowed.insert(&w.factory.made[i]->vehicle);
        w.manager->Update(4.0f / 60.0f);
        // The simulation loop deletes the activities released during the tick; the events the
        // tick posted (milestones, postman) are not what this test watches and are dropped.
        Sim::Activity::Garbage().Flush();
        Sim::PurgeAllRemovedTasks();
        EventSys::ResetQueue(-1);
        EmulateAI();
        FreeReturned();
        Check();
    }

    // The tallies of what happened, so the run is known to have gone through every path.
    std::map<std::string, int> seen;
    int failures = 0;

private:
    int Draw(int n) { return int(rng() % uint32_t(n)); }
    bool Chance(int percent) { return Draw(100) < percent; }

    std::vector<IVehicle*> Borrowed() const
    {
        std::vector<IVehicle*> out;
        for (const auto& c : w.factory.made)
            if (borrowed.count(&c->vehicle) != 0)
                out.push_back(&c->vehicle);
        return out;
    }
    IVehicle* RandomBorrowed()
    {
        const std::vector<IVehicle*> all = Borrowed();
        return all.empty() ? nullptr : all[size_t(Draw(int(all.size())))];
    }
    AIPursuit* RandomPursuit()
    {
        const auto& pursuits = w.F().pursuits;
        return pursuits.empty() ? nullptr : pursuits[size_t(Draw(int(pursuits.size())))];
    }
    uint32_t RandomModel()
    {
        static const char* const models[] = {"cop_car_med", "cop_car_mid_05", "cop_car_suv_04", "cop_hel_fed_01"};
        return Key(models[Draw(4)]);
    }
    bVector3 RandomStreetPoint()
    {
        // A crossing of the grid near the player.
        return bVector3{60.0f * float(4 + Draw(12)), 0.0f, 60.0f * float(4 + Draw(12))};
    }

    void Act()
    {
        const int what = Draw(23);
        log += std::to_string(what) + (w.factory.hold ? "h " : " ");
        switch (what) {
        case 0:
        case 1:
            w.manager->StartCooldown(false);
            ++seen["cooldown off"];
            break;
        case 2:
            if (Chance(15)) {
                w.manager->StartCooldown(true);
                ++seen["cooldown on"];
            }
            break;
        case 3:
            w.manager->ForcePursuit(1 + Draw(3), Chance(30));
            ++seen["force pursuit"];
            break;
        case 4:
            // The second suspect: a road block asked for it starts its pursuit.
            w.manager->RequestRoadBlock(&other.car.vehicle, 0, Chance(50));
            ++seen["road block asked"];
            break;
        case 5: {
            // A patrolling cop that investigates the second suspect becomes a joiner.
            IVehicle* v = RandomBorrowed();
            cmtest::ManagedCop* cop = v != nullptr ? w.Cop(v) : nullptr;
            if (cop != nullptr && cop->vehicleAI.goal == cmtest::Goal("AIGoalPatrol")) {
                cop->duties.investigateTarget = Chance(50) ? other.car.vehicle.GetSimable() : player.car.vehicle.GetSimable();
                ++seen["investigates a car"];
            }
            break;
        }
        case 6: {
            AIPursuit* p = RandomPursuit();
            if (p == nullptr)
                break;
            AIPursuit::Fields& pf = p->MutableData();
            const int how = Draw(4);
            if (how == 0)
                pf.state = IPursuit::Escaped;
            else if (how == 1)
                pf.meter.held = true;
            else if (how == 2)
                pf.state = IPursuit::Cooldown;
            else if (Chance(20))
                w.manager->EndAllPursuits();
            ++seen["pursuit ends or cools"];
            break;
        }
        case 7: {
            AIPursuit* p = RandomPursuit();
            if (p == nullptr)
                break;
            PursuitSupportRequest& s = p->MutableData().strategy;
            if (s.state != PursuitSupportRequest::Idle)
                break;
            const int entry = Draw(7);
            if (entry < 4)
                s.roadBlockEntry = &kCopDecisiveRoadBlockEntries[entry];
            else
                s.strategyEntry = &kCopDecisiveStrategyEntries[entry - 4];
            s.state = PursuitSupportRequest::Waiting;
            s.timer = 20.0f;
            ++seen["support request"];
            break;
        }
        case 8: {
            AIPursuit* p = RandomPursuit();
            if (p != nullptr && Chance(30)) {
                // The pursuit gives up its support request (its timer ran out).
                p->EndSupportRequest();
                ++seen["support request ends"];
            }
            break;
        }
        case 9:
            // A flush, also while the factory still builds an order (its vehicle must come back).
            if (Chance(25)) {
                const uint32_t flags = kCopDecisiveFlushes[Draw(int(std::size(kCopDecisiveFlushes)))];
                if (flags == 0x401 && Chance(50)) {
                    MEnterFreeRoam roam;
                    Pellian::PortMessage::SendNow(&roam.header, AICopKeys::kPortVehicleCache);
                } else {
                    MFlushVehicles flush(flags);
                    Pellian::PortMessage::SendNow(&flush, AICopKeys::kPortVehicleCache);
                }
                ++seen["flush"];
            }
            break;
        case 10: {
            IVehicle* v = RandomBorrowed();
            if (cmtest::ManagedCop* cop = v != nullptr ? w.Cop(v) : nullptr) {
                cop->damage.destroyed = true;
                cop->vehicleAI.stuck = true;
                cop->vehicle.hidden = 10.0f;
                ++seen["wrecked"];
            }
            break;
        }
        case 11: {
            IVehicle* v = RandomBorrowed();
            if (cmtest::ManagedCop* cop = v != nullptr ? w.Cop(v) : nullptr) {
                cop->vehicleAI.stuck = Chance(50);
                cop->vehicle.hidden = float(Draw(12));
                cop->render.viewDistance = float(Draw(300));
                cop->body.position = RandomStreetPoint();
                ++seen["stuck or moved"];
            }
            break;
        }
        case 12: {
            // The factory wants a vehicle back: it asks, and takes it when the cache lets go.
            for (IVehicle* v : Borrowed()) {
                const UCOM::IUnknown* object = static_cast<const UCOM::IUnknown*>(v);
                if (w.manager->CanReleaseVehicle(object) == 1) {
                    w.manager->OnVehicleRemoved(object);
                    Free(v);
                    ++seen["taken back"];
                    break;
                }
            }
            // A car the manager never owned is always free to go.
            if (w.manager->CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(&other.car.vehicle)) != 1)
                Fail("the manager holds on to a car it does not own");
            break;
        }
        case 13:
        case 14: {
            const int32_t kinds[] = {16, 32, 64, 256, 1024};
            const bVector3 position = Chance(40) ? RandomStreetPoint() : bVector3{0.0f, 0.0f, 0.0f};
            w.manager->SpawnCop(RandomModel(), kinds[Draw(5)], position, bVector3{1.0f, 0.0f, 0.0f}, RandomStreetPoint(),
                                Draw(8), Chance(50), Chance(50) ? -1.0f : 20.0f);
            ++seen["script spawn"];
            break;
        }
        case 15:
            if (AIPursuit* p = RandomPursuit()) {
                w.manager->SpawnCopForPursuit(p, RandomModel());
                ++seen["pursuit spawn"];
            }
            break;
        case 16:
            for (IVehicle* v : Borrowed())
                if (IsHelicopter(v) && Chance(50)) {
                    MUnspawnHeli unspawn;
                    unspawn.fHeliHandle = v->GetSimable()->GetHandle();
                    Pellian::PortMessage::SendNow(&unspawn.header, AICopKeys::kPortCopManager);
                    ++seen["helicopter unspawned"];
                    break;
                }
            break;
        case 17:
            if (Chance(30)) {
                w.manager->SetLockout(Chance(30));
                w.manager->AllowNewPursuits(Chance(85));
                w.manager->SetCopsEnabled(Chance(90));
                ++seen["switches"];
            }
            break;
        case 18: {
            // The camera follows the player, or looks from far away for a while.
            w.camera.at = Chance(70) ? player.car.body.position : bVector3{2000.0f, 0.0f, 2000.0f};
            ++seen["camera"];
            break;
        }
        case 19:
            if (Chance(40)) {
                w.manager->DismissFarCopOfClass(UCrc32::HashString(Chance(70) ? "CAR" : "CHOPPER"));
                ++seen["dismiss"];
            }
            break;
        case 20:
            // The factory fails the next order, or holds its orders for a round.
            if (Chance(50))
                w.factory.failNext = 1;
            else
                holdRounds = 1 + Draw(3);
            ++seen["factory trouble"];
            break;
        case 21: {
            // The player drives on: along the street it is on.
            bVector3& at = player.car.body.position;
            at.x += 30.0f;
            if (at.x > 1000.0f)
                at.x = 200.0f;
            centre.at = at;
            ++seen["player drives"];
            break;
        }
        case 22:
            // A wrecked car goes out of the world while it is still borrowed (its object is
            // deleted; its interfaces are gone before its links are let go).
            if (Chance(20))
                for (IVehicle* v : Borrowed())
                    if (IsDestroyed(v)) {
                        Free(v);
                        ++seen["wreck deleted"];
                        break;
                    }
            break;
        default:
            break;
        }
        w.factory.hold = holdRounds > 0;
        if (holdRounds > 0)
            --holdRounds;
    }

    // The cars' AI as far as the manager reads it: a car told to patrol takes the patrol goal, one
    // told to investigate the investigate goal, one sent away none; a car that is no longer
    // investigating forgets its target now and then.
    void EmulateAI()
    {
        for (IVehicle* v : Borrowed()) {
            cmtest::ManagedCop* cop = w.Cop(v);
            CopDecisiveDuties& seenDuties = duties[v];
            if (cop->duties.patrols > seenDuties.patrols)
                cop->vehicleAI.goal = cmtest::Goal(IsHelicopter(v) ? "AIGoalHeliPatrol" : "AIGoalPatrol");
            if (cop->duties.investigations > seenDuties.investigations)
                cop->vehicleAI.goal = cmtest::Goal("AIGoalInvestigate");
            if (cop->duties.flees > seenDuties.flees)
                cop->vehicleAI.goal = 0;
            seenDuties = CopDecisiveDuties{cop->duties.patrols, cop->duties.investigations, cop->duties.flees};
            if (cop->duties.investigateTarget != nullptr && Chance(5))
                cop->duties.investigateTarget = nullptr;
        }
    }

    // Every vehicle the factory got back is gone from the world at once.
    void FreeReturned()
    {
        for (IVehicle* v : std::vector<IVehicle*>(w.factory.returned))
            if (borrowed.count(v) != 0) {
                ++seen["returned"];
                Free(v);
            }
        w.factory.returned.clear();
    }

    void Free(IVehicle* v)
    {
        borrowed.erase(v);
        duties.erase(v);
        auto& made = w.factory.made;
        made.erase(std::remove_if(made.begin(), made.end(), [v](const auto& c) { return &c->vehicle == v; }), made.end());
    }

    void Fail(const std::string& what)
    {
        if (++failures <= 10)
            ADD_FAILURE() << "seed " << seedValue << ", round " << round << ": " << what << " (actions " << log << ")";
    }

    bool Borrows(const IVehicle* v) const { return borrowed.count(const_cast<IVehicle*>(v)) != 0; }

    // The manager against the model.
    void Check()
    {
        const AICopManager::Fields& f = w.manager->Data();
        // Every borrowed vehicle is owned exactly once, and nothing else is.
        std::map<const IVehicle*, int> owned;
        for (const IVehicle* v : f.cops)
            ++owned[v];
        for (const auto& [v, n] : owned) {
            if (n != 1)
                Fail("a vehicle is in the cop list more than once");
            if (!Borrows(v))
                Fail("the cop list names a vehicle the factory did not lend or has taken back");
        }
        for (IVehicle* v : borrowed)
            if (owned.count(v) == 0)
                Fail(std::string("a borrowed vehicle is in none of the manager's lists (the dealer ") +
                     (w.manager->HoldsVehicle(v) ? "holds it" : "does not hold it") + ")");
        // The dealer's view agrees: it holds each borrowed vehicle in one order and no other.
        std::map<const IVehicle*, int> held;
        for (const VehicleOrder& o : w.manager->Orders())
            if (o.vehicle != nullptr)
                ++held[o.vehicle];
        for (const auto& [v, n] : held) {
            if (n != 1)
                Fail("the dealer holds a vehicle in two orders");
            if (!Borrows(v))
                Fail("the dealer holds a vehicle that went back to the factory");
        }
        for (IVehicle* v : borrowed)
            if (!w.manager->HoldsVehicle(v))
                Fail("a borrowed vehicle is not held by the dealer");
        // Requests: each vehicle in at most one, only borrowed ones.
        int waiting = 0, heliWaiting = 0;
        std::map<const IVehicle*, int> requested;
        for (const CopSpawnRequest& r : f.requests) {
            if (r.vehicle == nullptr) {
                ++waiting;
                heliWaiting += AICopManager::IsHelicopterModel(r.model) ? 1 : 0;
                continue;
            }
            if (++requested[r.vehicle] > 1)
                Fail("two requests hold one vehicle");
            if (!Borrows(r.vehicle))
                Fail("a request holds a vehicle that is not borrowed");
            if (r.placement < 0 || r.placement > 5)
                Fail("a request keeps a placement above 5");
        }
        // The counts of the plain model: cops in use, helicopters, the alive counts.
        const int inUse = int(borrowed.size()) + waiting;
        if (w.manager->CopsInUse() != inUse)
            Fail("cops in use " + std::to_string(w.manager->CopsInUse()) + ", the model counts " + std::to_string(inUse));
        if (inUse > AICopManager::kMaxCops)
            Fail("more than 12 cops in use: " + std::to_string(inUse));
        int helis = heliWaiting, activeCars = 0, activeHelis = 0;
        for (IVehicle* v : borrowed) {
            const bool heli = IsHelicopter(v);
            helis += heli ? 1 : 0;
            if (v->IsActive())
                ++(heli ? activeHelis : activeCars);
        }
        if (helis > 1)
            Fail("more than one helicopter: " + std::to_string(helis));
        if (f.helisAlive > 1)
            Fail("helisAlive above 1");
        if (f.carsAlive != activeCars || f.helisAlive != activeHelis)
            Fail("alive counts " + std::to_string(f.carsAlive) + "/" + std::to_string(f.helisAlive) +
                 ", placed vehicles " + std::to_string(activeCars) + "/" + std::to_string(activeHelis));
        // The cache's answer for each owned vehicle: free to go only when it is neither placed nor
        // loading, waits for no request, serves no support request and stands in no road block.
        for (IVehicle* v : borrowed) {
            bool support = w.Cop(v)->duties.supportGoal != 0;
            for (const AIPursuit* p : f.pursuits) {
                const auto& listed = p->Data().strategy.vehicles;
                support = support || std::find(listed.begin(), listed.end(), v) != listed.end();
            }
            const bool free = !v->IsActive() && !v->IsLoading() && requested.count(v) == 0 && !support &&
                              std::find(f.roadBlockCops.begin(), f.roadBlockCops.end(), v) == f.roadBlockCops.end();
            if (w.manager->CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(v)) != (free ? 1 : 0))
                Fail(std::string("the cache answers ") + (free ? "no" : "yes") + " for an owned vehicle");
            seen[free ? "free to take" : "held back"] += 1;
        }
        // The side lists name only owned vehicles.
        std::set<const IVehicle*> blockCops;
        for (const IVehicle* v : f.roadBlockCops)
            if (!Borrows(v) || !blockCops.insert(v).second)
                Fail("the road-block cop list names a vehicle twice or one not borrowed");
        for (const auto& c : f.counted)
            if (!Borrows(c.vehicle))
                Fail("a counted vehicle is not borrowed");
        if (f.joiner != nullptr && !Borrows(f.joiner))
            Fail("the joiner is not borrowed");
        // Pursuits: at most eight, their pursuers and support vehicles borrowed, and every AI that
        // names a pursuit names a live one.
        if (f.pursuits.size() > size_t(AIPursuit::kMaxPursuits))
            Fail("more than eight pursuits");
        std::set<const IPursuit*> live(f.pursuits.begin(), f.pursuits.end());
        for (const AIPursuit* p : f.pursuits) {
            for (const IVehicle* v : p->Data().pursuers)
                if (!Borrows(v))
                    Fail("a pursuit's pursuer is not borrowed");
            for (const IVehicle* v : p->Data().strategy.vehicles)
                if (!Borrows(v))
                    Fail("a pursuit's support request names a vehicle not borrowed");
        }
        if (f.roadBlockPursuit != nullptr && live.count(f.roadBlockPursuit) == 0)
            Fail("the awaited road block names a released pursuit");
        for (const CopSpawnRequest& r : f.requests)
            if (r.pursuit != nullptr && live.count(r.pursuit) == 0)
                Fail("a request names a released pursuit");
        for (const CopDecisiveSuspect* s : {&player, &other})
            if (s->ai.pursuit != nullptr && live.count(s->ai.pursuit) == 0)
                Fail("a suspect's AI names a released pursuit");
        for (IVehicle* v : borrowed)
            if (const IPursuit* p = w.Cop(v)->vehicleAI.pursuit; p != nullptr && live.count(p) == 0)
                Fail("a cop's AI names a released pursuit");
        for (const AIRoadBlock* b : f.roadBlocks)
            for (const IVehicle* v : b->Data().cars)
                if (!Borrows(v))
                    Fail("a road block holds a car that is not borrowed");
        seen["max in use"] = std::max(seen["max in use"], inUse);
        seen["pursuits at once"] = std::max(seen["pursuits at once"], int(f.pursuits.size()));
        seen["active at once"] = std::max(seen["active at once"], activeCars + activeHelis);
        if (activeHelis > 0)
            ++seen["helicopter placed"];
    }

    aitest::SmallCityScope city;
    std::mt19937 rng;
    CopDecisiveSuspect player, other;
    coptest::LocalPlayer local;
    CopDecisiveCentre centre;
    CopWorld w;
    std::set<IVehicle*> borrowed;
    std::map<IVehicle*, CopDecisiveDuties> duties;
    int holdRounds = 0;
    int round = 0;
    std::string log; // the actions of the round, for a failure's message
    uint32_t seedValue;
};

TEST(AICopManagerDecisive, SeededPlayKeepsTheForceWithinItsLimitsAndItsListsTrue)
{
    int takenBack = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::map<std::string, int> seen;
        Sim::PurgeAllRemovedTasks();
        const int32_t tasksBefore = Sim::LiveTaskCount();
        {
            CopDecisiveRun run(seed);
            for (int i = 0; i < 2500 && run.failures == 0; ++i)
                run.Round(i);
            ASSERT_EQ(run.failures, 0) << "seed " << seed;
            seen = run.seen;
        }
        takenBack += seen["taken back"];
        Sim::Activity::Garbage().Flush();
        Sim::PurgeAllRemovedTasks();
        EXPECT_EQ(Sim::LiveTaskCount(), tasksBefore) << "seed " << seed << ": every task of the manager and its pursuits ends";
        std::ostringstream tally;
        for (const auto& [what, n] : seen)
            tally << what << " " << n << "; ";
        // The run went through the paths it is meant to try.
        EXPECT_GE(seen["max in use"], 8) << tally.str();
        EXPECT_GE(seen["active at once"], 3) << tally.str();
        EXPECT_GE(seen["returned"], 20) << tally.str();
        EXPECT_GE(seen["flush"], 5) << tally.str();
        EXPECT_GE(seen["pursuits at once"], 1) << tally.str();
        if (seed == 1u)
            std::printf("cop manager decisive, seed 1: %s\n", tally.str().c_str());
    }
    EXPECT_GE(takenBack, 5) << "the factory took back vehicles the cache let go";
}

// An order the factory fills after a flush (it was loading while the flush returned the dealer's
// orders) reaches a dealer that has no request for it: the manager must give it back, or the
// vehicle stays borrowed for good and the factory can never take it (the cache refuses any vehicle
// its dealer holds).
TEST(AICopManagerDecisive, AnOrderFilledAfterAFlushGoesBackToTheFactory)
{
    CopWorld w;
    w.manager->StartCooldown(false);
    ASSERT_NE(w.manager->QueueRequest(CopWorld::Request(Key("cop_car_med")), false), nullptr);
    w.manager->ServeRequests(); // the ticket
    w.factory.hold = true;
    w.factory.Update(); // collected, still being built
    w.manager->Flush(0x41);
    EXPECT_TRUE(w.F().requests.empty());
    w.factory.hold = false;
    w.factory.Update(); // delivered to the dealer
    ASSERT_EQ(w.factory.made.size(), 1u);
    IVehicle* late = &w.factory.made.front()->vehicle;
    for (int i = 0; i < 2; ++i)
        w.Step();
    EXPECT_FALSE(w.manager->HoldsVehicle(late)) << "nobody asked for it: it goes back";
    EXPECT_TRUE(w.factory.WasReturned(late));
    EXPECT_EQ(w.manager->CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(late)), 1);
}

} // namespace
