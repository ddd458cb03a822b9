// The radio's view of the running game: the first local player's car is measured whether or not
// the police chase it, its heat and hiding states are its own perpetrator record's, the cop
// manager gives the heat service, and what the radio changes (a 911 call's heat, the service's
// start) reaches the car and the manager.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/speech/SpeechRadioLink.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/engine/sim/SimTestObjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TestPerpetrator final : IPerpetrator {
    explicit TestPerpetrator(UCOM::Object* owner) : IPerpetrator(owner) {}
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h, sets.push_back(h); }
    void LockHeat(bool) override {}
    bool IsHiddenFromCars() const override { return hiddenFromCars; }
    bool IsHiddenFromHelicopter() const override { return hiddenFromHelicopter; }
    float heat = 1.0f;
    bool hiddenFromCars = false, hiddenFromHelicopter = false;
    std::vector<float> sets;
};

struct TestDamage final : IDamageable {
    explicit TestDamage(UCOM::Object* owner) : IDamageable(owner) {}
    float GetHealth() const override { return health; }
    void Destroy() override {}
    float health = 1.0f;
};

struct TestCopMgr final : ICopMgr {
    bool AreCopsEnabled() override { return enabled; }
    float GetCooldown() override { return cooldown; }
    void StartCooldown(bool on) override { starts.push_back(on); }
    bool enabled = true;
    float cooldown = 12.5f;
    std::vector<bool> starts;
};

struct CarPlayer final : simtest::QuietPlayer {
    CarPlayer(UCOM::Object* owner, ISimable* car) : simtest::QuietPlayer(owner), car(car)
    {
        PlayerList::Add(PLAYER_LOCAL, this);
    }
    ~CarPlayer() override { PlayerList::RemoveEverywhere(this); }
    CarPlayer(const CarPlayer&) = delete;
    CarPlayer& operator=(const CarPlayer&) = delete;
    ISimable* GetSimable() override { return car; }
    ISimable* car;
};

// The player's car: a body moving at 20 m/s along x at (10, 0, -30), with a perpetrator record.
struct CarRig {
    UCOM::Object car{6};
    simtest::TestBody body{&car};
    simtest::TestSimable simable{&car, 7, &body};
    TestPerpetrator perpetrator{&car};
    UCOM::Object playerObject{2};
    CarPlayer player{&playerObject, &simable};
    TestCopMgr cops;
    CarRig()
    {
        body.position = bVector3{10.0f, 0.0f, -30.0f};
        body.velocity = bVector3{20.0f, 0.0f, 0.0f};
        ICopMgr::SetInstance(&cops);
    }
    ~CarRig() { ICopMgr::SetInstance(nullptr); }
    CarRig(const CarRig&) = delete;
    CarRig& operator=(const CarRig&) = delete;
};

} // namespace

// With no pursuit the car is still measured: where it is and how fast it goes, its own heat (a
// pursuit's heat is not the car's) and the hiding states that make the heat flag.
TEST(SpeechRadioGatherTest, ThePlayersCarIsMeasuredWithoutAPursuitWithItsOwnHeatAndHidingStates)
{
    ASSERT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 0);
    CarRig rig;
    rig.perpetrator.heat = 2.75f;
    struct Case {
        bool cars, helicopter, flag;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        rig.perpetrator.hiddenFromCars = c.cars;
        rig.perpetrator.hiddenFromHelicopter = c.helicopter;
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        EXPECT_FALSE(Speech::GatherRadioWorld(world, keys)); // no pursuit of the player
        const Speech::RadioPlayer& p = world.player;
        ASSERT_TRUE(p.exists);
        EXPECT_TRUE(p.perpetrator);
        EXPECT_FLOAT_EQ(p.heat, 2.75f);
        EXPECT_EQ(p.heatFlag, c.flag) << c.cars << c.helicopter;
        EXPECT_FLOAT_EQ(p.position[0], 10.0f);
        EXPECT_FLOAT_EQ(p.position[2], -30.0f);
        EXPECT_FLOAT_EQ(p.velocity[0], 20.0f);
        EXPECT_FLOAT_EQ(p.forward[0], 1.0f);
        EXPECT_TRUE(world.pursuits.empty());
        EXPECT_TRUE(world.heatServiceActive);
        EXPECT_FLOAT_EQ(world.heatServiceTimer, 12.5f);
    }
    // Without cops enabled the heat service is off; without a local player there is no car.
    rig.cops.enabled = false;
    Speech::RadioWorld world;
    std::vector<const void*> keys;
    Speech::GatherRadioWorld(world, keys);
    EXPECT_FALSE(world.heatServiceActive);
    rig.player.car = nullptr;
    Speech::GatherRadioWorld(world, keys);
    EXPECT_FALSE(world.player.exists);
}

// What the radio changes goes to the game: the 911 call's heat to the player's car's perpetrator
// record, the heat service's start to the cop manager (its cooldown ended).
TEST(SpeechRadioGatherTest, TheRadiosGameLinkSetsTheCarsHeatAndStartsTheHeatService)
{
    CarRig rig;
    Speech::RadioWorld world;
    std::vector<const void*> keys;
    Speech::GatherRadioWorld(world, keys);
    ASSERT_NE(world.game, nullptr);
    world.game->SetPlayerHeat(3.0f);
    world.game->StartHeatService();
    EXPECT_EQ(rig.perpetrator.sets, std::vector<float>{3.0f});
    EXPECT_EQ(rig.cops.starts, std::vector<bool>{false});
}

// The car's damage the radio speaks of is its damage record's level (1 - its health), kept within
// 0 to 1; a car without a damage record reads as undamaged.
TEST(SpeechRadioGatherTest, TheCarsDamageIsItsDamageRecordsLevel)
{
    CarRig rig;
    {
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        Speech::GatherRadioWorld(world, keys);
        EXPECT_FLOAT_EQ(world.player.damage, 0.0f);
    }
    TestDamage damage{&rig.car};
    struct Case {
        float health, damage;
    } cases[] = {{1.0f, 0.0f}, {0.75f, 0.25f}, {0.0f, 1.0f}, {1.5f, 0.0f}, {-0.5f, 1.0f}};
    for (const Case& c : cases) {
        damage.health = c.health;
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        Speech::GatherRadioWorld(world, keys);
        EXPECT_FLOAT_EQ(world.player.damage, c.damage) << "health " << c.health;
    }
}

namespace {

struct NamedEvent final : GRaceParameters {
    const char* GetEventID() override { return id; }
    const char* id = "";
};

struct NamedMission final : IMissionStatus {
    IEventParameters* GetEventParameters() override { return event; }
    IEventParameters* event = nullptr;
};

struct NamedRace final : IRaceStatus {
    IEventParameters* GetEventParameters() override { return event; }
    IEventParameters* event = nullptr;
};

struct EventGameplay final : IGameplay {
    IMissionStatus* MissionStatus() override { return mission; }
    IRaceStatus* RaceStatus() override { return race; }
    IMissionStatus* mission = nullptr;
    IRaceStatus* race = nullptr;
};

} // namespace

// The radio is in the career's introduction event when the current mission's event, or else the
// race's, is "E002" in any case; another event, or none, is not it.
TEST(SpeechRadioGatherTest, TheIntroductionEventIsTheMissionsOrTheRacesE002)
{
    CarRig rig;
    EventGameplay gameplay;
    ScopedSeam<IGameplay> seam{&gameplay};
    NamedEvent missionEvent, raceEvent;
    NamedMission mission;
    NamedRace race;
    struct Case {
        const char *missionId, *raceId;
        bool introduction;
    } cases[] = {{nullptr, nullptr, false}, {"E002", nullptr, true},  {"e002", nullptr, true},
                 {"E003", nullptr, false},  {nullptr, "E002", true},  {"E186", "E002", false},
                 {"E0021", nullptr, false}};
    for (const Case& c : cases) {
        missionEvent.id = c.missionId ? c.missionId : "";
        raceEvent.id = c.raceId ? c.raceId : "";
        mission.event = c.missionId ? &missionEvent : nullptr;
        race.event = c.raceId ? &raceEvent : nullptr;
        gameplay.mission = &mission;
        gameplay.race = &race;
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        Speech::GatherRadioWorld(world, keys);
        EXPECT_EQ(world.refusingGameplayEvent, c.introduction)
            << (c.missionId ? c.missionId : "-") << " / " << (c.raceId ? c.raceId : "-");
    }
}

namespace {

struct TypedRace final : IRaceStatus {
    int GetRaceType() const override { return type; }
    int type = -1;
};

struct ModeStatus final : IGameStatus {
    int GetMode() const override { return mode; }
    int mode = 0;
};

struct KindGameplay final : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IGameStatus* GameStatus() override { return status; }
    float CareerCompletion() override { return completion; }
    IRaceStatus* race = nullptr;
    IGameStatus* status = nullptr;
    float completion = 0.0f;
};

} // namespace

// The running event's race type gives the kinds the radio tells apart: a cops-and-robbers round
// (3) keeps the 911 report out; a police challenge (6 to 9) opens its pursuit with the dispatcher
// and starts it without a 911 report; other races, and free roam whatever race status is left,
// are neither.
TEST(SpeechRadioGatherTest, TheEventsRaceTypeGivesTheKindsTheRadioTellsApart)
{
    CarRig rig;
    TypedRace race;
    ModeStatus status;
    KindGameplay gameplay;
    gameplay.race = &race;
    gameplay.status = &status;
    ScopedSeam<IGameplay> seam{&gameplay};
    struct Case {
        int mode, type;
        bool excludes911, special;
    } cases[] = {{1, 0, false, false}, {1, 1, false, false}, {1, 3, true, false},  {1, 5, false, false},
                 {1, 6, false, true},  {1, 9, false, true},  {1, 10, false, false}, {1, -1, false, false},
                 {0, 3, false, false}, {0, 7, false, false}};
    for (const Case& c : cases) {
        status.mode = c.mode;
        race.type = c.type;
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        Speech::GatherRadioWorld(world, keys);
        EXPECT_EQ(world.raceRunning, c.mode == 1);
        EXPECT_EQ(world.eventExcludes911, c.excludes911) << "mode " << c.mode << ", race type " << c.type;
        EXPECT_EQ(world.specialEvent, c.special) << "mode " << c.mode << ", race type " << c.type;
        EXPECT_EQ(world.eventSecondSpecial, c.special) << "mode " << c.mode << ", race type " << c.type;
    }
}

// The player's record figure is the career's completion in percent, within 0 to 100; 0 without a
// career.
TEST(SpeechRadioGatherTest, TheRecordFigureIsTheCareersCompletionInPercent)
{
    CarRig rig;
    KindGameplay gameplay;
    ScopedSeam<IGameplay> seam{&gameplay};
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.3f, 30.0f}, {1.0f, 100.0f}, {1.5f, 100.0f}, {-0.2f, 0.0f}};
    for (const auto& [completion, figure] : cases) {
        gameplay.completion = completion;
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        Speech::GatherRadioWorld(world, keys);
        EXPECT_FLOAT_EQ(world.recordFigure, figure) << "completion " << completion;
    }
}

namespace {

// A road block standing with its cars where the test puts them.
struct BlockAI final : IAISystem {
    bool GetRadioRoadBlock(const IPursuit*, RoadBlockRadioView* out) override
    {
        *out = view;
        return true;
    }
    RoadBlockRadioView view;
};

} // namespace

// The cars standing in a road block are read with the block: those within the far sight range
// (120 m without a pursuit) of the player's car have it in view; a car farther off, or above or
// below it by that much, does not.
TEST(SpeechRadioGatherTest, TheRoadBlocksCarsNearThePlayersCarHaveItInView)
{
    CarRig rig; // the player's car at (10, 0, -30)
    BlockAI ai;
    ai.view.identity = &ai;
    ai.view.position = bVector3{120.0f, 0.0f, -30.0f};
    ai.view.vehicles = {31, 32, 33, 34};
    ai.view.vehiclePositions = {bVector3{125.0f, 0.0f, -33.0f}, bVector3{129.0f, 0.0f, -30.0f},
                                bVector3{131.0f, 0.0f, -30.0f}, bVector3{10.0f, 121.0f, -30.0f}};
    ai.view.vehicleCount = 4;
    ScopedSeam<IAISystem> seam{&ai};
    Speech::RadioWorld world;
    std::vector<const void*> keys;
    Speech::GatherRadioWorld(world, keys);
    ASSERT_TRUE(world.roadBlock.exists);
    EXPECT_EQ(world.roadBlock.vehicles, (std::vector<uint32_t>{31, 32, 33, 34}));
    EXPECT_EQ(world.roadBlock.vehiclesInView, (std::vector<uint32_t>{31, 32}));
    // Without the player's car no car has it in view.
    rig.player.car = nullptr;
    Speech::GatherRadioWorld(world, keys);
    EXPECT_TRUE(world.roadBlock.vehiclesInView.empty());
}

namespace {

// A police car standing in a road block: its pursuit AI is hot and holds no target, so its sight
// measure stays where a car without a target keeps it.
struct BlockDuty final : IPursuitAI {
    explicit BlockDuty(UCOM::Object* owner) : IPursuitAI(owner) {}
    bool IsInPursuit() const override { return inPursuit; }
    float GetTimeSinceTargetSeen() const override { return sinceSeen; }
    bool inPursuit = true;
    float sinceSeen = 0.25f;
};

struct BlockVehicle final : simtest::QuietVehicle {
    using simtest::QuietVehicle::QuietVehicle;
    bVector3 GetPosition() const override { return at; }
    const char* GetModelName() const override { return "copmidsize"; }
    bVector3 at{0.0f, 0.0f, 0.0f};
};

struct BlockCar {
    BlockCar(HSIMABLE handle, const bVector3& at) : simable(&object, handle, &body), vehicle(&object, &simable)
    {
        body.position = at;
        vehicle.at = at;
    }
    BlockCar(const BlockCar&) = delete;
    BlockCar& operator=(const BlockCar&) = delete;
    UCOM::Object object{6};
    simtest::TestBody body{&object};
    simtest::TestSimable simable;
    BlockDuty duty{&object};
    BlockVehicle vehicle;
};

} // namespace

// The cars of the road block put up for the player's pursuit are police vehicles of that pursuit
// as the radio lists them, each marked as the block's unit: engaged while its AI is in pursuit,
// with its AI's sight measure, visible within the far sight range (120 m without a pursuit) of the
// player's car, where it stands and of its model. A block put up for another pursuit lists none.
TEST(SpeechRadioGatherTest, TheCarsOfTheBlockOfThePlayersPursuitAreListedAsItsUnits)
{
    CarRig rig; // the player's car at (10, 0, -30)
    BlockCar near{41, bVector3{100.0f, 0.0f, -30.0f}}, far{42, bVector3{140.0f, 0.0f, -30.0f}};
    far.duty.inPursuit = false;
    BlockAI ai;
    ai.view.identity = &ai;
    ai.view.position = bVector3{120.0f, 0.0f, -30.0f};
    ai.view.vehicles = {41, 42};
    ai.view.vehiclePositions = {near.vehicle.at, far.vehicle.at};
    ai.view.cars = {&near.vehicle, &far.vehicle};
    ai.view.vehicleCount = 2;
    ScopedSeam<IAISystem> seam{&ai};
    for (const bool ofPursuit : {true, false}) {
        ai.view.ofPursuit = ofPursuit;
        Speech::RadioWorld world;
        std::vector<const void*> keys;
        Speech::GatherRadioWorld(world, keys);
        ASSERT_TRUE(world.roadBlock.exists);
        if (!ofPursuit) {
            EXPECT_TRUE(world.cops.empty()) << "a block of another pursuit";
            continue;
        }
        ASSERT_EQ(world.cops.size(), 2u);
        const Speech::RadioCopVehicle* a = world.FindCop(41);
        const Speech::RadioCopVehicle* b = world.FindCop(42);
        ASSERT_TRUE(a && b);
        for (const Speech::RadioCopVehicle* c : {a, b}) {
            EXPECT_TRUE(c->roadBlockUnit) << c->vehicle;
            EXPECT_TRUE(c->pursuingPlayer) << c->vehicle;
            EXPECT_FLOAT_EQ(c->sight, 0.25f) << c->vehicle;
            EXPECT_FALSE(c->helicopter) << c->vehicle;
            EXPECT_STREQ(c->model, "copmidsize");
        }
        EXPECT_TRUE(a->engaged);
        EXPECT_FALSE(b->engaged);
        EXPECT_TRUE(a->visible);
        EXPECT_FALSE(b->visible);
        EXPECT_FLOAT_EQ(a->renderDistance, 90.0f);
        EXPECT_FLOAT_EQ(a->position[0], 100.0f);
        EXPECT_FLOAT_EQ(b->position[0], 140.0f);
    }
}
