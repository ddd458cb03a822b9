// The encounter goals: the bully's pull-over slots and its modes, and the encounter racer's
// approach states, its end of the approach and its handling of a candidate no class is
// registered for.
#include "game/ai/AIGoalBully.h"
#include "game/ai/AIGoalEncounterPursuit.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bMatrix.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/engine/sim/SimSystem.h"
#include "tests/game/ai/AIEncounterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using enctest::EncounterCar;
using enctest::NameKey;

namespace {

void BullyExpectNear(const bVector3& got, const bVector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// A bully car with its goal, listed among the racing vehicles while it lives.
struct BullyCar {
    BullyCar(const bVector3& at, ISimable* target) : car(1)
    {
        car.body.position = at;
        car.ai.goal = NameKey("AIGoalBully");
        car.ai.target.SetTarget(target);
        VehicleList::Add(VEHICLE_LIST_RACING, &car.vehicle);
        AIGoalParams params{&car};
        goal = std::make_unique<AIGoalBully>(&params);
    }
    ~BullyCar() { VehicleList::Remove(VEHICLE_LIST_RACING, &car.vehicle); }
    EncounterCar car;
    std::unique_ptr<AIGoalBully> goal;
};

const bMatrix4 kBullyIdentity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Facing +x: right -z, up +y, forward +x.
const bMatrix4 kBullyTurned{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};

} // namespace

TEST(AIGoalBully, ThreeBulliesShareTheSlotsAtTheLeastSummedDistanceAndAFourthGetsNone)
{
    aitest::Events events;
    EncounterCar target(2);
    target.body.position = bVector3{0.0f, 0.0f, 0.0f};
    // Slots round a target facing +z: behind (0, 0, -4), right (1.5, 0, -2), left (-1.5, 0, -2).
    // The first bully is nearest the slot behind, but the third sits right on it: the cheapest
    // assignment (the fourth permutation tried) sends the first to the right.
    BullyCar first(bVector3{0.5f, 0.0f, -3.2f}, &target);
    BullyCar second(bVector3{-2.0f, 0.0f, -2.5f}, &target);
    BullyCar third(bVector3{0.0f, 0.0f, -4.5f}, &target);
    BullyCar fourth(bVector3{0.0f, 0.0f, -9.0f}, &target);
    BullyExpectNear(first.goal->ChoosePullOverSlot(), bVector3{1.5f, 0.0f, -2.0f}, "first");
    BullyExpectNear(second.goal->ChoosePullOverSlot(), bVector3{-1.5f, 0.0f, -2.0f}, "second");
    BullyExpectNear(third.goal->ChoosePullOverSlot(), bVector3{0.0f, 0.0f, -4.0f}, "third");
    BullyExpectNear(fourth.goal->ChoosePullOverSlot(), bVector3{0.0f, 0.0f, 0.0f}, "fourth");
    // A bully farther than 20 m from the target does not count: the fourth takes its place (just
    // past the range, so a wider range shows).
    first.car.body.position = bVector3{0.0f, 0.0f, -20.5f};
    BullyExpectNear(fourth.goal->ChoosePullOverSlot(), bVector3{1.5f, 0.0f, -2.0f}, "fourth, moved up");
    BullyExpectNear(first.goal->ChoosePullOverSlot(), bVector3{0.0f, 0.0f, 0.0f}, "first, too far");
    // A target that is a position only gives no slot.
    second.car.ai.target.SetTargetPosition(bVector3{0.0f, 0.0f, 0.0f});
    BullyExpectNear(second.goal->ChoosePullOverSlot(), bVector3{0.0f, 0.0f, 0.0f}, "position target");
}

TEST(AIGoalBully, SlotAssignmentByCountAndTargetFrame)
{
    struct Case {
        const char* what;
        std::vector<bVector3> bullies;
        int own;
        const bMatrix4* frame;
        bVector3 want;
    };
    const Case cases[] = {
        {"one bully: behind", {{5, 0, 5}}, 0, &kBullyIdentity, {0, 0, -4}},
        {"two: the right one listed first", {{2, 0, -2}, {-2, 0, -2}}, 0, &kBullyIdentity, {1.5f, 0, -2}},
        {"two: the left one listed second", {{2, 0, -2}, {-2, 0, -2}}, 1, &kBullyIdentity, {-1.5f, 0, -2}},
        {"two: a tie keeps the first permutation", {{0, 0, -2}, {0, 0, -2}}, 0, &kBullyIdentity, {-1.5f, 0, -2}},
        // Facing +x the slot (-1.5, 0, -2) lies at (-2, 0, 1.5) from the target.
        {"two: turned target", {{-2, 0, -1.6f}, {-2, 0, 1.6f}}, 1, &kBullyTurned, {-1.5f, 0, -2}},
        {"three: turned target, behind", {{-4.2f, 0, 0}, {-2, 0, -1.5f}, {-2, 0, 1.5f}}, 0, &kBullyTurned, {0, 0, -4}},
        {"three: turned target, right", {{-4.2f, 0, 0}, {-2, 0, -1.5f}, {-2, 0, 1.5f}}, 1, &kBullyTurned, {1.5f, 0, -2}},
        {"none", {}, 0, &kBullyIdentity, {0, 0, 0}},
        {"four", {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}}, 0, &kBullyIdentity, {0, 0, 0}},
        {"index outside", {{0, 0, 1}}, 1, &kBullyIdentity, {0, 0, 0}},
    };
    for (const Case& c : cases)
        BullyExpectNear(AIGoalBully::AssignSlot(c.bullies.data(), int(c.bullies.size()), c.own, bVector3{0, 0, 0},
                                                *c.frame),
                        c.want, c.what);
}

TEST(AIGoalBully, RamsThenPullsOverAndReturnsToRamming)
{
    aitest::Events events;
    EncounterCar target(2);
    BullyCar bully(bVector3{0.0f, 0.0f, -10.0f}, &target);
    AIGoalBully& goal = *bully.goal;
    EXPECT_GE(goal.GetActionCount(), 1);
    // Ram mode: aim 5 m beyond the target along the line of approach, in the target's frame.
    goal.Update(0.1f);
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kRam);
    BullyExpectNear(bully.car.ai.offset, bVector3{0.0f, 0.0f, 5.0f}, "ram offset");
    // More than 2 s within 3.5 m: pull over (the slot behind the lone bully).
    bully.car.body.position = bVector3{0.0f, 0.0f, -3.0f};
    for (int i = 0; i < 16; ++i)
        goal.Update(0.125f);
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kRam);
    goal.Update(0.125f);
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kPullOver);
    EXPECT_FALSE(goal.HasLostTarget());
    BullyExpectNear(bully.car.ai.offset, bVector3{0.0f, 0.0f, -4.0f}, "pull-over slot");
    // More than 1 s within 8 m: ram again.
    for (int i = 0; i < 8; ++i)
        goal.Update(0.125f);
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kPullOver);
    goal.Update(0.125f);
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kRam);
    EXPECT_FLOAT_EQ(goal.GetCloseTime(), 0.0f);
    // The target more than 20 m away marks it lost; in pull-over that ends the mode at once. Just
    // inside the range it is not lost; just past it, it is.
    for (int i = 0; i < 17; ++i)
        goal.Update(0.125f);
    ASSERT_EQ(goal.GetMode(), AIGoalBully::kPullOver);
    bully.car.body.position = bVector3{0.0f, 0.0f, -19.5f};
    goal.Update(0.125f);
    EXPECT_FALSE(goal.HasLostTarget());
    bully.car.body.position = bVector3{0.0f, 0.0f, -20.5f};
    goal.Update(0.125f);
    EXPECT_TRUE(goal.HasLostTarget());
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kRam);
    // No target: a zero offset and no mode change.
    bully.car.ai.target.Clear();
    bully.car.ai.offset = bVector3{1, 1, 1};
    goal.Update(0.1f);
    BullyExpectNear(bully.car.ai.offset, bVector3{0, 0, 0}, "no target");
    EXPECT_EQ(goal.GetMode(), AIGoalBully::kRam);
}

namespace {

// The player's car with a vehicle AI (the encounter racer measures against it), as the first
// local player.
struct PursuitPlayer {
    PursuitPlayer() : car(1), player(&car) { car.vehicle.active = true; }
    EncounterCar car;
    coptest::LocalPlayer player;
};

// A seed of the random service whose first draw makes an off-road crew (above 0.8) or not.
uint32_t PursuitSeed(bool crew)
{
    for (uint32_t seed = 1; seed < 65536; ++seed) {
        SimRandom r = Sim::GetRandom();
        r.seed = seed;
        const bool drawn = float(r.Next16()) / 65536.0f > 0.8f;
        if (drawn == crew)
            return seed;
    }
    return 0;
}

std::unique_ptr<AIGoalEncounterPursuit> PursuitGoal(EncounterCar& racer, bool crew)
{
    Sim::GetRandom().seed = PursuitSeed(crew);
    AIGoalParams params{&racer};
    return std::make_unique<AIGoalEncounterPursuit>(&params);
}

} // namespace

TEST(AIGoalEncounterPursuit, OffRoadCrewWithoutAnActionClassKeepsAUsableGoal)
{
    aitest::Events events;
    PursuitPlayer player;
    EncounterCar racer(1);
    racer.body.position = bVector3{0.0f, 0.0f, 100.0f};
    auto plain = PursuitGoal(racer, false);
    auto crew = PursuitGoal(racer, true);
    EXPECT_FALSE(plain->IsOffRoadCrew());
    ASSERT_TRUE(crew->IsOffRoadCrew());
    // The crew's extra candidate names no class: both goals hold the same runnable list.
    EXPECT_EQ(crew->GetActionCount(), plain->GetActionCount());
    for (int i = 0; i < crew->GetActionCount(); ++i)
        EXPECT_NE(crew->GetAction(i), nullptr);
    crew->Update(0.1f);
    EXPECT_EQ(crew->GetState(), AIGoalEncounterPursuit::kApproach);
    // It targets the player, 12 m ahead of him.
    EXPECT_EQ(racer.ai.target.GetTargetVehicle(), &player.car);
    EXPECT_FLOAT_EQ(racer.ai.offset.z, 12.0f);
}

TEST(AIGoalEncounterPursuit, ApproachNearCloseAndRace)
{
    aitest::Events events;
    PursuitPlayer player;
    EncounterCar racer(1);
    racer.body.position = bVector3{0.0f, 0.0f, 100.0f};
    auto goal = PursuitGoal(racer, false);
    racer.ai.desiredSpeed = 40.0f;
    goal->Update(0.1f);
    EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kApproach);
    EXPECT_NEAR(goal->GetDistance(), 88.0f, 1e-3f);
    EXPECT_FLOAT_EQ(racer.ai.desiredSpeed, 22.3515f); // capped at 50 mph while approaching
    // 28 m from the point 12 m ahead of the player: near.
    racer.body.position = bVector3{0.0f, 0.0f, 40.0f};
    goal->Update(0.1f);
    EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kNear);
    EXPECT_FLOAT_EQ(goal->GetStateTime(), 0.0f);
    // Ahead of the player, same heading, within 20 m: close, and the point moves 8 m aside.
    racer.body.position = bVector3{0.0f, 0.0f, 25.0f};
    goal->Update(0.1f);
    EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kClose);
    goal->Update(0.1f);
    EXPECT_FLOAT_EQ(racer.ai.offset.x, -8.0f);
    EXPECT_FALSE(goal->GetFlag());
    // The challenge is taken up: race.
    MTerminateEncounter accept;
    Pellian::PortMessage::SendNow(&accept, AIGoalEncounterPursuit::kPortGameplay);
    EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kRace);
    EXPECT_TRUE(goal->GetFlag());
    goal->Update(0.1f);
    EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kRace);
}

TEST(AIGoalEncounterPursuit, OffRoadCrewGivesUpAfter40SecondsOfApproachOr10SecondsNear)
{
    aitest::Events events;
    PursuitPlayer player;
    {
        EncounterCar racer(1);
        racer.body.position = bVector3{0.0f, 0.0f, 200.0f};
        auto goal = PursuitGoal(racer, true);
        for (int i = 0; i < 40; ++i)
            goal->Update(1.0f);
        EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kApproach);
        goal->Update(0.5f);
        EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kRace);
        EXPECT_FALSE(goal->IsWaitingForPlayer());
    }
    {
        EncounterCar racer(1);
        racer.body.position = bVector3{0.0f, 0.0f, 25.0f}; // close at once
        auto goal = PursuitGoal(racer, true);
        goal->Update(0.1f);
        ASSERT_EQ(goal->GetState(), AIGoalEncounterPursuit::kClose);
        for (int i = 0; i < 10; ++i)
            goal->Update(1.0f);
        EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kClose);
        goal->Update(0.5f);
        EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kRace);
    }
    {
        // A racer without a crew never gives up the approach by time.
        EncounterCar racer(1);
        racer.body.position = bVector3{0.0f, 0.0f, 200.0f};
        auto goal = PursuitGoal(racer, false);
        for (int i = 0; i < 60; ++i)
            goal->Update(1.0f);
        EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kApproach);
    }
}

TEST(AIGoalEncounterPursuit, WithoutAPlayerCarTheGoalRacesAtOnce)
{
    aitest::Events events;
    EncounterCar racer(1);
    auto goal = PursuitGoal(racer, false);
    EXPECT_EQ(racer.ai.target.GetTargetVehicle(), nullptr);
    goal->Update(0.1f);
    EXPECT_FLOAT_EQ(goal->GetDistance(), 0.0f);
    EXPECT_EQ(goal->GetState(), AIGoalEncounterPursuit::kRace);
}

namespace {

struct PursuitStatus : IGameStatus {};
struct PursuitGameplay : IGameplay {
    IGameStatus* GameStatus() override { return &status; }
    PursuitStatus status;
};

} // namespace

TEST(AIGoalEncounterPursuit, OutrunCarTracksTheLeadAfterTheChallengeIsAccepted)
{
    aitest::Events events;
    PursuitGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam(&gameplay);
    PursuitPlayer player;
    for (const bool outrun : {true, false}) {
        EncounterCar racer(Attrib::StringToKey(outrun ? "camaro" : "bmwm3gtr"));
        racer.body.position = bVector3{0.0f, 0.0f, 15.0f};
        racer.vehicle.speed = 5.0f;
        auto goal = PursuitGoal(racer, false);
        EXPECT_EQ(goal->IsOutrunCar(), outrun);
        MTerminateEncounter accept;
        Pellian::PortMessage::SendNow(&accept, AIGoalEncounterPursuit::kPortGameplay);
        ASSERT_TRUE(goal->ChallengeAccepted());
        ASSERT_EQ(goal->GetState(), AIGoalEncounterPursuit::kRace);
        EXPECT_FALSE(goal->RacerLeads());
        // Ahead of the player, same heading, faster than 5 mph: the racer takes the lead.
        goal->Update(0.1f);
        EXPECT_EQ(goal->RacerLeads(), outrun);
        // Behind again with the player faster than 5 mph: the player has it back and is chased.
        racer.body.position = bVector3{0.0f, 0.0f, -10.0f};
        player.car.vehicle.speed = 5.0f;
        goal->Update(0.1f);
        EXPECT_FALSE(goal->RacerLeads());
        if (outrun) {
            EXPECT_EQ(racer.ai.target.GetTargetVehicle(), &player.car);
        }
        // Farther than 40 m from the point ahead of the player: no change.
        racer.body.position = bVector3{0.0f, 0.0f, 60.0f};
        goal->Update(0.1f);
        EXPECT_FALSE(goal->RacerLeads());
        player.car.vehicle.speed = 0.0f;
    }
}

namespace {

// The race status as the encounter racer sees it: the race instance it holds, or none.
struct LeaderRaceStatus : IRaceStatus {
    GRuntimeInstance* GetRaceTargetInstance() override { return instance; }
    GRuntimeInstance* instance = nullptr;
};
struct LeaderRaceInstance : GRuntimeInstance {
    uint32_t GetKey() const override { return 0x5EC7A11Du; }
};
struct LeaderGameplay : IGameplay {
    IGameStatus* GameStatus() override { return &status; }
    IRaceStatus* RaceStatus() override { return &race; }
    PursuitStatus status;
    LeaderRaceStatus race;
};

// What a listener on the gameplay port receives of "MTriggerEnter": (instance key, object).
class TriggerEnterPort {
public:
    TriggerEnterPort()
    {
        id = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &TriggerEnterPort::On, MTriggerEnter::kType, 0, true),
            AIGoalEncounterPursuit::kPortGameplay);
    }
    ~TriggerEnterPort() { Pellian::Handler::Unregister(&id); }
    TriggerEnterPort(const TriggerEnterPort&) = delete;
    TriggerEnterPort& operator=(const TriggerEnterPort&) = delete;
    // The messages delivered since the last call (the posted ones are delivered first).
    std::vector<std::pair<uint32_t, uint32_t>> Take()
    {
        aitest::Events::Drain();
        std::vector<std::pair<uint32_t, uint32_t>> out;
        out.swap(got);
        return out;
    }
    uint32_t id = 0;

private:
    void On(const Pellian::Message& m)
    {
        ASSERT_EQ(m.size, sizeof(MTriggerEnter));
        const auto& entered = static_cast<const MTriggerEnter&>(m);
        got.emplace_back(entered.fSender, entered.fElement);
    }
    std::vector<std::pair<uint32_t, uint32_t>> got;
};

} // namespace

TEST(AIGoalEncounterPursuit, OutrunLeaderFarAwayEntersTheRaceInstance)
{
    aitest::Events events;
    LeaderGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam(&gameplay);
    LeaderRaceInstance raceInstance;
    TriggerEnterPort port;
    PursuitPlayer player;
    EncounterCar racer(Attrib::StringToKey("camaro"));
    racer.body.position = bVector3{0.0f, 0.0f, 15.0f};
    racer.vehicle.speed = 5.0f;
    auto goal = PursuitGoal(racer, false);
    using Got = std::vector<std::pair<uint32_t, uint32_t>>;
    const uint32_t playerHandle = uint32_t(player.car.GetHandle());
    const uint32_t racerHandle = uint32_t(racer.GetHandle());
    ASSERT_NE(playerHandle, racerHandle);

    // The point the racer drives to lies 12 m ahead of the player: 320 m beyond it is farther
    // than 1000 ft, 300 m is not.
    struct Case {
        const char* what;
        float z;
        bool instance;
        Got want;
    };
    const Case approach[] = {
        {"within 1000 ft", 12.0f + 300.0f, true, {}},
        {"beyond 1000 ft: the player leads", 12.0f + 320.0f, true, {{0x5EC7A11Du, playerHandle}}},
        {"no race instance", 12.0f + 320.0f, false, {}},
    };
    for (const Case& c : approach) {
        gameplay.race.instance = c.instance ? &raceInstance : nullptr;
        racer.body.position = bVector3{0.0f, 0.0f, c.z};
        goal->Update(0.1f);
        EXPECT_EQ(port.Take(), c.want) << c.what;
    }

    // After the challenge the racer takes the lead; far away again, the racer is reported.
    gameplay.race.instance = &raceInstance;
    racer.body.position = bVector3{0.0f, 0.0f, 15.0f};
    MTerminateEncounter accept;
    Pellian::PortMessage::SendNow(&accept, AIGoalEncounterPursuit::kPortGameplay);
    goal->Update(0.1f);
    ASSERT_TRUE(goal->RacerLeads());
    EXPECT_EQ(port.Take(), Got{});
    racer.body.position = bVector3{0.0f, 0.0f, 12.0f + 320.0f};
    goal->Update(0.1f);
    EXPECT_EQ(port.Take(), (Got{{0x5EC7A11Du, racerHandle}}));

    // A racer that is not the outrun car reports nothing.
    EncounterCar other(Attrib::StringToKey("bmwm3gtr"));
    other.body.position = bVector3{0.0f, 0.0f, 12.0f + 320.0f};
    auto otherGoal = PursuitGoal(other, false);
    otherGoal->Update(0.1f);
    EXPECT_EQ(port.Take(), Got{});
}

// The leader's entry is posted on every update it is beyond 1000 ft, not only when it gets there:
// a listener armed later (or a persistent one, which fires on each entry) hears it at once.
TEST(AIGoalEncounterPursuit, TheLeaderEntersTheRaceInstanceOnEveryUpdateItIsAway)
{
    aitest::Events events;
    LeaderGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam(&gameplay);
    LeaderRaceInstance raceInstance;
    gameplay.race.instance = &raceInstance;
    TriggerEnterPort port;
    PursuitPlayer player;
    EncounterCar racer(Attrib::StringToKey("camaro"));
    racer.vehicle.speed = 5.0f;
    racer.body.position = bVector3{0.0f, 0.0f, 15.0f};
    auto goal = PursuitGoal(racer, false);
    using Got = std::vector<std::pair<uint32_t, uint32_t>>;
    const std::pair<uint32_t, uint32_t> entry{0x5EC7A11Du, uint32_t(player.car.GetHandle())};
    struct Step {
        const char* what;
        float z;
        int updates;
        int entries;
    };
    const Step steps[] = {
        {"within 1000 ft", 12.0f + 300.0f, 3, 0},
        {"beyond 1000 ft", 12.0f + 320.0f, 4, 4},
        {"back within", 12.0f + 300.0f, 2, 0},
        {"beyond again", 12.0f + 400.0f, 2, 2},
    };
    for (const Step& step : steps) {
        racer.body.position = bVector3{0.0f, 0.0f, step.z};
        for (int i = 0; i < step.updates; ++i)
            goal->Update(0.1f);
        EXPECT_EQ(port.Take(), Got(size_t(step.entries), entry)) << step.what;
    }
}
