// Characters: the spawn states from idle to driving, the vehicle lent by the manager, made by the
// factory or taken from the spares, the unspawn that releases the car at once when it is out of
// view or leaves it to the manager's character pass, and the car a character's record resolves to.
#include "game/gameplay/instances/GCharacter.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/frontend/public/IGarage.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/ICarRender.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using gmtest::GameplayRecord;
using gptest::RecordKey;

// A car as a character drives it.
class CharCar final : public UCOM::Object, public IVehicle, public simtest::QuietSimable, public IAttachable {
public:
    // The parameter hides the field of the same name, so name(std::move(name)) moves the argument
    // into the field.
    explicit CharCar(std::string name)
        : UCOM::Object(3), IVehicle(this), simtest::QuietSimable(this), IAttachable(this), name(std::move(name)),
          links(this)
    {
    }
    // IVehicle
    ISimable* GetSimable() override { return this; }
    bVector3 GetPosition() const override { return position; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return loading; }
    // Zero stands for a car on screen; tests raise it to let an unspawn release the car.
    float GetHiddenTime() const override { return hidden; }
    // Accepts any placement and records it without moving position, so tests that depend on the
    // car's distance to a player set position themselves.
    bool SetVehicleOnGround(const bVector3& p, const bVector3& d, bool reset) override
    {
        placed = true, placedAt = p, placedFacing = d, placedReset = reset;
        return true;
    }
    void Activate() override { activated = true; }
    void Deactivate() override { deactivated = true; }
    float GetSpeed() const override { return speed; }
    // The call count tells a car set to speed 0 from one whose speed was never touched.
    void SetSpeed(float s) override { speed = s, ++speedCalls; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    void SetDriverClass(int d) override { driverClass = d; }
    int GetDriverClass() const override { return driverClass; }
    // ISimable
    HSIMABLE GetHandle() const override { return 0x77; }
    // Just marks the car. The object stays in the world's list, so a test can still read killed
    // through its pointer after the release.
    void Kill() override { killed = true; }
    // IAttachable (the simable's attachment list stays the quiet one)
    using simtest::QuietSimable::GetAttachments;
    bool Attach(UCOM::IUnknown* o) override { return links.Attach(o); }
    bool Detach(UCOM::IUnknown* o) override { return links.Detach(o); }
    bool IsAttached(const UCOM::IUnknown* o) const override { return links.IsAttached(o); }
    const Sim::Attachments* GetAttachments() const override { return &links; }

    std::string name;
    bVector3 position{0, 0, 0};
    float hidden = 0.0f;
    bool loading = false;
    bool placed = false, placedReset = false, activated = false, deactivated = false, killed = false;
    bVector3 placedAt{0, 0, 0}, placedFacing{0, 0, 0};
    float speed = 0.0f;
    int speedCalls = 0;
    // Starts at a value that is neither of the driver classes a character assigns, so an
    // unassigned car is recognisable.
    int driverClass = -1;
    Sim::Attachments links;
};

// The world a character asks: a factory that can refuse, the ground, the AI's orders and the
// players' cars, recorded.
struct CharWorld : GCharacterWorld {
    // Cars are handed out by pointer and never erased, so a later emplace_back must not move them,
    // as a vector's could.
    std::list<CharCar> cars; // stable addresses
    bool refuse = false;
    bool ground = true;
    struct Made {
        std::string name;
        uint32_t key;
        int driverClass;
    };
    std::vector<Made> made;
    // In miles per hour, whereas cruises takes metres per second.
    std::vector<float> aiActions;
    std::vector<float> cruises;
    std::vector<bVector3> destinations;
    int routesCleared = 0;
    int driversDropped = 0;
    std::vector<PlayerCar> players;
    // Three different values, so a rating copied to the wrong place would show.
    float rating[3] = {0.25f, 0.5f, 0.75f};

    // A refusal returns before anything is recorded, so made counts the cars really produced. The
    // place and facing passed in are ignored; a car is placed later through SetVehicleOnGround.
    ISimable* CreateVehicle(const char* carName, uint32_t key, int driverClass, const bVector3&, const bVector3&) override
    {
        if (refuse)
            return nullptr;
        made.push_back({carName, key, driverClass});
        cars.emplace_back(carName);
        return &cars.back();
    }
    // Creates a car without an entry in made and without telling the manager; the caller offers it
    // with PutFreeVehicle.
    CharCar& AddSpare(const std::string& name)
    {
        cars.emplace_back(name);
        return cars.back();
    }
    // The height is written even when the answer is that there is no ground.
    bool FindGround(const bVector3&, float* height) override
    {
        *height = 0.0f;
        return ground;
    }
    void SetDestination(IVehicle*, const bVector3& p, const bVector3&) override { destinations.push_back(p); }
    void SendAIAction(IVehicle*, float mph) override { aiActions.push_back(mph); }
    void SetCruiseSpeed(IVehicle*, float mps) override { cruises.push_back(mps); }
    void ClearRoute(IVehicle*) override { ++routesCleared; }
    void DropDriver(IVehicle*) override { ++driversDropped; }
    // Players beyond the capacity are dropped, and the count returned is the number written.
    int GetPlayerCars(PlayerCar* out, int capacity) override
    {
        int n = 0;
        for (const PlayerCar& p : players)
            if (n < capacity)
                out[n++] = p;
        return n;
    }
    bool RateCar(const Attrib::Instance&, float out[3]) override
    {
        std::memcpy(out, rating, sizeof(rating));
        return true;
    }
};

// An empty carType or preset leaves the attribute out altogether instead of storing an empty text,
// which is how "nocar" comes to have no CarType at all.
GameplayRecord CharacterRecord(const std::string& name, const std::string& carType, const std::string& preset = "")
{
    GameplayRecord g;
    g.name = name;
    g.parent = "character";
    g.kind = 4;
    if (!carType.empty())
        g.texts.push_back({"CarType", carType});
    if (!preset.empty())
        g.texts.push_back({"PresetRide", preset});
    return g;
}

// A character whose car is made ahead of its event ("ForcePreload").
GameplayRecord PreloadedRecord()
{
    GameplayRecord g = CharacterRecord("gm/characters/preloaded", "preload_car");
    g.bools.push_back({"0x9652AF0F", true});
    return g;
}

// Loads a small cast of characters and one marker, with CharWorld standing for everything a
// character asks of the game. The fixture shares its name with a global struct, which the tests
// therefore write as ::GCharacterSpawn.
class GCharacterSpawn : public gmtest::GmRecordsFixture {
protected:
    void SetUp() override
    {
        GmRecordsFixture::SetUp();
        GManager::Create("GLOBAL\\NONE.BIN");
        GInstanceTable::SetActive(&mTable); // the manager made its own table active
        GCharacter::SetWorld(&world);
        GameplayRecord waits = CharacterRecord("gm/characters/patient", "racer_car");
        // The switch that lets this character go on while its car is still loading;
        // "gm/characters/racer" is the same without it.
        waits.bools.push_back({"0xA1009A23", true});
        GameplayRecord marker;
        marker.name = "gm/markers/goal";
        marker.parent = "marker";
        marker.kind = 5;
        marker.vectors.push_back({"Position", {1, 2, 3}});
        marker.floats.push_back({"Rotation", 90.0f});
        // An encounter's driver: its car, the car that replaces it, where it starts, its goal index
        // and its driver value.
        GameplayRecord rival = CharacterRecord("gm/characters/rival", "racer_car");
        rival.texts.push_back({"CarTypeOverride", "tuned_car"});
        rival.keyLinks.push_back({"SpawnMarker", {"gm/markers/goal"}, false});
        rival.ints.push_back({"0x4853C461", 4});
        rival.ints.push_back({"0xFB84BE75", 7});
        ASSERT_TRUE(LoadRecords({CharacterRecord("gm/characters/cop", "copmidsize"), rival,
                                 CharacterRecord("gm/characters/racer", "racer_car"), waits, marker,
                                 CharacterRecord("gm/characters/nocar", ""),
                                 CharacterRecord("gm/characters/ghostpreset", "racer_car", "no_such_preset"),
                                 CharacterRecord("gm/characters/tuned", "racer_car", "tuned_ride"),
                                 PreloadedRecord()}));
        // Built from its key, so it can be made only after the records are loaded.
        goal = std::make_unique<GMarker>(RecordKey("gm/markers/goal"));
    }
    void TearDown() override
    {
        // Characters go first, while the goal they drive to, the manager that lists them and the
        // world they ask still exist.
        characters.clear();
        goal.reset();
        GManager::Destroy();
        GCharacter::SetWorld(nullptr);
        GmRecordsFixture::TearDown();
    }
    // The vector holds pointers, so the returned address stays valid when later calls make it
    // grow.
    GCharacter* Make(const std::string& name)
    {
        characters.push_back(std::make_unique<GCharacter>(RecordKey(name)));
        return characters.back().get();
    }
    // Goes down from ISimable through QuietSimable, the base that carries it, to the whole car.
    // That holds because CharWorld makes nothing but CharCar; a null vehicle stays null through
    // both casts.
    CharCar* CarOf(GCharacter* c) { return static_cast<CharCar*>(static_cast<simtest::QuietSimable*>(c->GetCharacterVehicle())); }
    // The speed is in miles per hour here, unlike in the script spawn.
    void Drive(GCharacter* c, float mph = 30.0f) { c->Spawn(bVector3{5, 0, 5}, bVector3{0, 0, 1}, goal.get(), mph); }

    CharWorld world; // before the characters: their cars outlive them
    std::unique_ptr<GMarker> goal;
    std::vector<std::unique_ptr<GCharacter>> characters;
};

TEST_F(GCharacterSpawn, ASpawnedCharacterPlacesItsCarAndDrivesToTheMarker)
{
    GCharacter* cop = Make("gm/characters/cop");
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kIdle);
    Drive(cop, 30.0f);
    // With a car to be had, loaded, and ground under it, one Spawn call runs through the states
    // from idle to driving without a pass of the manager.
    ASSERT_EQ(cop->GetSpawnState(), GCharacter::kDriving);
    ASSERT_EQ(world.made.size(), 1u);
    EXPECT_EQ(world.made[0].name, "copmidsize");
    EXPECT_EQ(world.made[0].key, Attrib::StringToKey("copmidsize"));
    EXPECT_EQ(world.made[0].driverClass, GCharacter::kCopDriverClass);
    CharCar* car = CarOf(cop);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->driverClass, 4);
    EXPECT_TRUE(car->activated);
    EXPECT_TRUE(car->placed);
    EXPECT_TRUE(car->placedReset);
    EXPECT_EQ(car->placedAt, (bVector3{5, 0, 5}));
    // Miles per hour become metres per second: 30 * 0.44703 = 13.4109.
    EXPECT_FLOAT_EQ(cop->GetSpeed(), 30.0f * 0.44703f);
    EXPECT_FLOAT_EQ(car->speed, 30.0f * 0.44703f);
    ASSERT_EQ(world.aiActions.size(), 1u);
    // The AI is given miles per hour again, converted back from the stored speed: 13.4109 *
    // 2.23699 is about 30.00005, so the two factors are not exact inverses and the test repeats
    // both.
    EXPECT_FLOAT_EQ(world.aiActions[0], 30.0f * 0.44703f * 2.23699f);
    ASSERT_EQ(world.destinations.size(), 1u);
    // The marker's record holds (1, 2, 3) and the character sees (-2, 3, 1): the record's (x, y,
    // z) arrives as (-y, z, x).
    EXPECT_EQ(world.destinations[0], (bVector3{-2, 3, 1}));
    EXPECT_EQ(cop->GetDestinationPosition(), (bVector3{-2, 3, 1}));
    // A Rotation of 90 makes the marker face along -x; the tolerance allows for the rounding of
    // the trigonometry.
    EXPECT_NEAR(cop->GetDestinationDirection().x, -1.0f, 1e-6f);
    EXPECT_TRUE(GManager::Get()->HasCharacter(cop));
    // The exact value also shows that a car from the factory does not carry kLentVehicle.
    EXPECT_EQ(cop->GetCharacterFlags(), GCharacter::kInCharacterList);
    // Any other car gets driver class 1.
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    EXPECT_EQ(CarOf(racer)->driverClass, GCharacter::kOtherDriverClass);
}

// What the spawn-AI-vehicle event places for a character: its cars, spawn marker, goal index and
// driver value; a record without them gives null cars, no marker and zeros.
TEST_F(GCharacterSpawn, TheEncounterSpawnReadsTheCharactersCarsMarkerGoalAndDriver)
{
    ::GCharacterSpawn spawn{};
    ASSERT_TRUE(Make("gm/characters/rival")->GetCharacterSpawn(&spawn));
    ASSERT_NE(spawn.overrideCarName, nullptr);
    EXPECT_STREQ(spawn.overrideCarName, "tuned_car");
    ASSERT_NE(spawn.defaultCarName, nullptr);
    EXPECT_STREQ(spawn.defaultCarName, "racer_car");
    EXPECT_EQ(spawn.spawnMarker, RecordKey("gm/markers/goal"));
    EXPECT_EQ(spawn.goalIndex, 4);
    EXPECT_EQ(spawn.driver, 7u);

    ::GCharacterSpawn none{};
    // Set to values that differ from the expected result, so the zeros below must have been
    // written by the call and not left over.
    none.goalIndex = -5;
    none.driver = 9;
    none.spawnMarker = 3;
    // A character without any of these attributes still answers true; the result tells a character
    // from other instances, not whether it has a car.
    ASSERT_TRUE(Make("gm/characters/nocar")->GetCharacterSpawn(&none));
    EXPECT_EQ(none.overrideCarName, nullptr);
    EXPECT_EQ(none.defaultCarName, nullptr);
    EXPECT_EQ(none.spawnMarker, 0u);
    EXPECT_EQ(none.goalIndex, 0);
    EXPECT_EQ(none.driver, 0u);
    // A marker is no character.
    EXPECT_FALSE(goal->GetCharacterSpawn(&none));
}

TEST_F(GCharacterSpawn, ASpawnAtSpeedZeroLeavesTheCarStanding)
{
    GCharacter* cop = Make("gm/characters/cop");
    Drive(cop, 0.0f);
    ASSERT_EQ(cop->GetSpawnState(), GCharacter::kDriving);
    EXPECT_TRUE(CarOf(cop)->placed);
    // No call at all, rather than a call with 0: speed zero skips both the car's speed and the
    // AI's order, though the car is still placed.
    EXPECT_EQ(CarOf(cop)->speedCalls, 0);
    EXPECT_TRUE(world.aiActions.empty());
}

TEST_F(GCharacterSpawn, TheScriptSpawnGivesTheSpeedInMetresPerSecond)
{
    GCharacter* cop = Make("gm/characters/cop");
    GRuntimeInstance* instance = cop;
    // Called through the base class, as a script would reach it. The 10 is kept as it is; treated
    // as miles per hour it would come out as 4.4703. The destination is given as a point, so no
    // marker is involved.
    instance->SpawnCharacter(bVector3{1, 0, 1}, bVector3{0, 0, 1}, 10.0f, bVector3{7, 8, 9}, bVector3{1, 0, 0});
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kDriving);
    EXPECT_FLOAT_EQ(cop->GetSpeed(), 10.0f);
    EXPECT_EQ(cop->GetDestinationPosition(), (bVector3{7, 8, 9}));
    EXPECT_EQ(instance->GetCharacterVehicle(), static_cast<ISimable*>(CarOf(cop)));
    instance->UnspawnCharacter();
    // The car's hidden time is 0, so it counts as on screen and the unspawn has to wait.
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kUnspawnPending);
}

TEST_F(GCharacterSpawn, ACharacterWhoseVehicleCannotBeHadStaysIdleAndTriesAgain)
{
    world.refuse = true;
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kIdle);
    EXPECT_EQ(racer->GetVehicle(), nullptr);
    // Being listed without a vehicle is what makes the retry work: UpdateCharacters goes through
    // this list and tries the spawn again.
    EXPECT_TRUE(GManager::Get()->HasCharacter(racer));
    GManager::Get()->UpdateCharacters();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kIdle);
    // The factory has room again: the manager's pass spawns it.
    world.refuse = false;
    GManager::Get()->UpdateCharacters();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kDriving);
}

TEST_F(GCharacterSpawn, WithoutAFactoryCarASpareOfAnyTypeIsTaken)
{
    world.refuse = true;
    CharCar& spare = world.AddSpare("other_car");
    // Filed under a type other than the character's "racer_car", so taking it proves that the
    // fallback does not look at the type.
    GManager::Get()->PutFreeVehicle(Attrib::StringToKey("other_car"), &spare);
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kDriving);
    EXPECT_EQ(CarOf(racer), &spare);
    // The flag decides what happens on release: a lent car returns to the spares, while a factory
    // car is killed.
    EXPECT_EQ(racer->GetCharacterFlags() & GCharacter::kLentVehicle, GCharacter::kLentVehicle);
    EXPECT_EQ(GManager::Get()->GetFreeVehicleCount(), 0u);
}

TEST_F(GCharacterSpawn, WithoutGroundTheCharacterWaitsPlaced)
{
    world.ground = false;
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    // In this state the car has been obtained but not yet set on the ground, which is why its
    // placed flag is still false.
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kPlaced);
    EXPECT_FALSE(CarOf(racer)->placed);
    // A pass without ground changes nothing, so the ground is asked for again on every pass until
    // it is found.
    GManager::Get()->UpdateCharacters();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kPlaced);
    world.ground = true;
    GManager::Get()->UpdateCharacters();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kDriving);
    EXPECT_TRUE(CarOf(racer)->placed);
}

TEST_F(GCharacterSpawn, APendingCarHoldsTheSpawnUnlessTheRecordLetsItGoOn)
{
    // A car still loading keeps a character in state 2; the record's switch lets it go on.
    world.refuse = true;
    // A spare is used because its loading flag can be set before the spawn; a car from this
    // factory would already be loaded when handed over.
    CharCar& slow = world.AddSpare("racer_car");
    slow.loading = true;
    GManager::Get()->PutFreeVehicle(Attrib::StringToKey("racer_car"), &slow);
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kVehicleObtained);
    slow.loading = false;
    GManager::Get()->UpdateCharacters();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kDriving);

    // The first spare is now the racer's, so this one is the only car left for the next character.
    CharCar& slow2 = world.AddSpare("racer_car");
    slow2.loading = true;
    GManager::Get()->PutFreeVehicle(Attrib::StringToKey("racer_car"), &slow2);
    GCharacter* patient = Make("gm/characters/patient");
    Drive(patient);
    // Reached with slow2 still loading, and in the Drive call itself, without a further pass.
    EXPECT_EQ(patient->GetSpawnState(), GCharacter::kDriving);
}

TEST_F(GCharacterSpawn, AnOnScreenCarUnspawnedStaysUntilOutOfViewHalfASecondAndNoPlayerNearOrBehindIt)
{
    GCharacter* cop = Make("gm/characters/cop");
    Drive(cop);
    CharCar* car = CarOf(cop);
    car->position = bVector3{0, 0, 0};
    cop->Unspawn();
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kUnspawnPending);
    // While the unspawn is pending the character keeps its car and its place in the manager's
    // list, since the later release is done by the manager's pass.
    EXPECT_EQ(cop->GetVehicle(), static_cast<IVehicle*>(car));
    EXPECT_FALSE(car->killed);
    EXPECT_TRUE(GManager::Get()->HasCharacter(cop));

    struct Case {
        const char* what;
        float hidden;
        std::vector<GCharacterWorld::PlayerCar> players;
        bool released;
    };
    // The player's car at distance r on the z axis; forward (0, 0, +1) looks away from the car at
    // the origin when the player stands at +z, towards it at -z.
    const GCharacterWorld::PlayerCar awayFar{{0, 0, 150}, {0, 0, 1}};
    // A release needs three things at once: enough hidden time, no player close by, and the car
    // behind those players. In the last case the player stands at z = 150 looking along +z, so the
    // car at the origin is behind; at z = -150 it is ahead, and at x = 150 exactly sideways, which
    // is not enough. The releasing case must come last, because it ends the pending state the
    // others start from.
    const Case cases[] = {
        {"on screen", 0.0f, {}, false},
        {"out of view 0.4 s", 0.4f, {}, false},
        {"a player 99 m away", 0.6f, {{{0, 0, 99}, {0, 0, 1}}}, false},
        {"ahead of a far player", 0.6f, {{{0, 0, -150}, {0, 0, 1}}}, false},
        {"beside a far player", 0.6f, {{{150, 0, 0}, {0, 0, 1}}}, false},
        {"one far player behind, one near", 0.6f, {awayFar, {{0, 0, 50}, {0, 0, 1}}}, false},
        {"behind a far player", 0.6f, {awayFar}, true},
    };
    for (const Case& c : cases) {
        car->hidden = c.hidden;
        world.players = c.players;
        // Asked before the manager's pass, because the pass acts on the same answer and a released
        // character has no car left to judge.
        EXPECT_EQ(cop->CanDespawn(), c.released) << c.what;
        GManager::Get()->UpdateCharacters();
        if (!c.released) {
            EXPECT_EQ(cop->GetSpawnState(), GCharacter::kUnspawnPending) << c.what;
            EXPECT_FALSE(car->killed) << c.what;
        }
    }
    // A release by the manager's pass ends in idle, unlike one made at once inside Unspawn, which
    // leaves kUnspawnPending.
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kIdle);
    EXPECT_EQ(cop->GetVehicle(), nullptr);
    EXPECT_TRUE(car->killed);
    EXPECT_FALSE(GManager::Get()->HasCharacter(cop));
    EXPECT_GE(world.routesCleared, 1);
}

TEST_F(GCharacterSpawn, WithNoPlayerTheOutOfViewCarIsReleased)
{
    GCharacter* cop = Make("gm/characters/cop");
    Drive(cop);
    CharCar* car = CarOf(cop);
    // Exactly half a second is enough, so the limit itself is included; with 0.4 s the car stayed.
    car->hidden = 0.5f;
    EXPECT_TRUE(cop->CanDespawn());
    GCharacter* idle = Make("gm/characters/racer");
    // Never spawned, so there is no car to release.
    EXPECT_FALSE(idle->CanDespawn());
}

TEST_F(GCharacterSpawn, AnOutOfViewCarUnspawnedIsReleasedAtOnce)
{
    GCharacter* cop = Make("gm/characters/cop");
    Drive(cop);
    CharCar* car = CarOf(cop);
    // Too short for CanDespawn, which wants half a second, but Unspawn itself asks only whether
    // the car is already out of view.
    car->hidden = 0.1f;
    cop->Unspawn();
    // The state alone does not tell whether a car is left: here it is pending with a null vehicle
    // and no place in the manager's list, so the manager's pass below does not move it on to idle.
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kUnspawnPending);
    EXPECT_EQ(cop->GetVehicle(), nullptr);
    EXPECT_TRUE(car->killed);
    EXPECT_FALSE(GManager::Get()->HasCharacter(cop));
    // It stays so until its next spawn; a second unspawn changes nothing.
    cop->Unspawn();
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kUnspawnPending);
    GManager::Get()->UpdateCharacters();
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kUnspawnPending);
}

TEST_F(GCharacterSpawn, UnspawnBeforeDrivingReturnsToIdleAndOfAnIdleCharacterDoesNothing)
{
    // Missing ground holds the spawn short of driving, the state this test needs.
    world.ground = false;
    GCharacter* racer = Make("gm/characters/racer");
    racer->Unspawn();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kIdle);
    Drive(racer);
    ASSERT_EQ(racer->GetSpawnState(), GCharacter::kPlaced);
    CharCar* car = CarOf(racer);
    racer->Unspawn();
    // The car's hidden time is 0, yet it is killed at once: waiting to be out of view applies to a
    // driving character, not to one whose car was never set on the ground.
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kIdle);
    EXPECT_TRUE(car->killed);
    EXPECT_FALSE(GManager::Get()->HasCharacter(racer));
}

TEST_F(GCharacterSpawn, ALentCarGoesBackToTheSparesInsteadOfBeingKilled)
{
    CharCar& spare = world.AddSpare("copmidsize");
    GManager::Get()->PutFreeVehicle(Attrib::StringToKey("copmidsize"), &spare);
    GCharacter* cop = Make("gm/characters/cop");
    Drive(cop);
    EXPECT_TRUE(world.made.empty()); // the spare of its type, not the factory
    EXPECT_EQ(CarOf(cop), &spare);
    EXPECT_EQ(spare.driverClass, 4);
    // Releases without regard to view: the hidden time is 0 and the character still goes straight
    // to idle.
    cop->Reset();
    EXPECT_EQ(cop->GetSpawnState(), GCharacter::kIdle);
    EXPECT_FALSE(spare.killed);
    // The driver is taken off the car before another character can be lent it.
    EXPECT_EQ(world.driversDropped, 1);
    EXPECT_EQ(GManager::Get()->GetFreeVehicleCount(), 1u);
    // Found by type name although it was filed under the hashed key, so a returned car is again
    // offered under its own type.
    EXPECT_EQ(GManager::Get()->TakeFreeVehicle("copmidsize"), static_cast<ISimable*>(&spare));
    // Both flags are gone, the lent mark and the mark for being listed.
    EXPECT_EQ(cop->GetCharacterFlags(), 0);
}

TEST_F(GCharacterSpawn, SpawningAgainWhileDrivingFirstReleasesTheOldCar)
{
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    CharCar* first = CarOf(racer);
    Drive(racer);
    EXPECT_TRUE(first->killed);
    // The comparison is meaningful because the killed car still exists in the world's list, so the
    // new one cannot reuse its address.
    EXPECT_NE(CarOf(racer), first);
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kDriving);
    // Spawning twice must not enter the character twice.
    EXPECT_EQ(GManager::Get()->GetCharacters().size(), 1u);
}

TEST_F(GCharacterSpawn, LeavingGameplayReleasesEveryCharactersCarAndTheSpares)
{
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    CharCar* car = CarOf(racer);
    CharCar& spare = world.AddSpare("spare_car");
    GManager::Get()->PutFreeVehicle(Attrib::StringToKey("spare_car"), &spare);
    // Clears both kinds of car in one call, those that characters drive and the unused spares,
    // without waiting for them to be out of view.
    GManager::Get()->ReleaseCharacterVehicles();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kIdle);
    EXPECT_TRUE(car->killed);
    EXPECT_TRUE(spare.killed);
    EXPECT_TRUE(GManager::Get()->GetCharacters().empty());
    EXPECT_EQ(GManager::Get()->GetFreeVehicleCount(), 0u);
}

// A race's preparation lets the gameplay manager release its characters' cars and its spares
// before the event's own characters are made ahead.
TEST_F(GCharacterSpawn, TheRaceEventsReleaseOfCachedCharacterVehiclesEmptiesTheManagersCars)
{
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    CharCar* car = CarOf(racer);
    CharCar& spare = world.AddSpare("spare_car");
    GManager::Get()->PutFreeVehicle(Attrib::StringToKey("spare_car"), &spare);
    // Holds nothing of its own here: the call works on the manager that GManager::Get returns, so
    // the outcome matches a direct ReleaseCharacterVehicles.
    GRaceEventServices events;
    events.ReleaseCachedCharacterVehicles();
    EXPECT_EQ(racer->GetSpawnState(), GCharacter::kIdle);
    EXPECT_TRUE(car->killed);
    EXPECT_TRUE(spare.killed);
    EXPECT_TRUE(GManager::Get()->GetCharacters().empty());
    EXPECT_EQ(GManager::Get()->GetFreeVehicleCount(), 0u);
}

TEST_F(GCharacterSpawn, TheCarRatingIsTakenAtConstructionFromTheResolvedCar)
{
    // No car records are loaded: nothing resolves, the rating stays zero.
    GCharacter* racer = Make("gm/characters/racer");
    // CharWorld would rate any car 0.25, so a zero shows that no rating was taken when the car did
    // not resolve.
    EXPECT_EQ(racer->GetCarRating()[0], 0.0f);
    Attrib::Instance car;
    EXPECT_FALSE(racer->ResolveVehicle(&car, nullptr));
    GCharacter* nocar = Make("gm/characters/nocar");
    EXPECT_FALSE(nocar->ResolveVehicle(&car, nullptr));
    // Without the attribute the type is an empty text, not null.
    EXPECT_STREQ(nocar->GetCarType(), "");
    EXPECT_EQ(nocar->GetSpawnAttributeA(), 0u);
    EXPECT_EQ(nocar->GetSpawnAttributeB(), 0u);
}

// The car classes, made in memory: "pvehicle" with the car flag and a 28-byte layout whose
// seventh word is the car value, and "presetride" with its car and the ride word as the eighth.
class GCharacterCars : public GCharacterSpawn {
protected:
    void SetUp() override
    {
        // Has to be set before the base SetUp runs, since that is where the records and their
        // types are loaded.
        mMoreTypes = {{"Attrib::RefSpec", 12}};
        GCharacterSpawn::SetUp();
        Attrib::Database* db = Attrib::Database::Get();
        ASSERT_NE(db, nullptr);
        AddClass(db, GCharacter::kPVehicleClassKey,
                 {{GCharacter::kCarFlagKey, Attrib::StringToKey("bool"), 0, 1, 0, Attrib::Definition::kInLayout, 0}}, 28);
        // The preset's car is a reference, as the content stores it: the class key, then the
        // collection key.
        AddClass(db, VehicleParams::PresetRideClassKey(),
                 {{Attrib::StringToKey("CarType"), Attrib::StringToKey("Attrib::RefSpec"), 0, 12, 0,
                   Attrib::Definition::kInLayout, 0}},
                 32);
        Attrib::Collection* racer = AddCollection(db, GCharacter::kPVehicleClassKey, Attrib::StringToKey("racer_car"));
        // Byte 0 of the layout is the car flag defined above.
        static_cast<uint8_t*>(racer->GetLayout())[0] = 1;
        const uint32_t value = 12345;
        // Byte 24 is where the seventh word begins (6 * 4), the last one in the 28-byte layout.
        std::memcpy(static_cast<uint8_t*>(racer->GetLayout()) + 24, &value, 4);
        // Its layout is left as created, so the tests expect a value and flag of 0 from this car
        // and can tell it from "racer_car".
        AddCollection(db, GCharacter::kPVehicleClassKey, Attrib::StringToKey("tuned_car"));
        Attrib::Collection* preset = AddCollection(db, VehicleParams::PresetRideClassKey(), Attrib::StringToKey("tuned_ride"));
        // Words 0 to 2 are the 12-byte reference, of which the first two name the class and the
        // collection; word 7, at byte 28, is the ride word.
        const uint32_t words[8] = {GCharacter::kPVehicleClassKey, Attrib::StringToKey("tuned_car"), 0, 0, 0, 0, 0, 0xC0FFEEu};
        std::memcpy(preset->GetLayout(), words, sizeof(words));
    }
    // Released in the order of use: characters, then the collections, then the classes behind
    // them. Garbage is collected between the last two, so the collections are gone before their
    // classes are released, and again before the base fixture takes the database down.
    void TearDown() override
    {
        characters.clear();
        for (Attrib::Collection* c : collections)
            c->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            for (Attrib::Class* c : classes)
                c->Release();
            db->CollectGarbage();
        }
        GCharacterSpawn::TearDown();
    }
    void AddClass(Attrib::Database* db, uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        // The class setup is given a bare pointer into this vector, so the definitions are kept in
        // a list that later calls do not move.
        std::vector<Attrib::Definition>& kept = definitions.emplace_back(std::move(defs));
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 8;
        s.definitions = kept.data();
        s.numDefinitions = uint16_t(kept.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(kept.size() + 1);
        Attrib::Class* cls = Attrib::Class::Create(s);
        // A fatal assertion in a helper leaves just the helper; SetUp would go on.
        ASSERT_NE(cls, nullptr);
        ASSERT_TRUE(db->AddClass(cls));
        classes.push_back(cls);
    }
    Attrib::Collection* AddCollection(Attrib::Database* db, uint32_t classKey, uint32_t key)
    {
        // Created without a parent, so no values are inherited from another collection.
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(db->GetClass(classKey), nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        collections.push_back(c);
        return c;
    }
    std::list<std::vector<Attrib::Definition>> definitions;
    std::vector<Attrib::Class*> classes;
    std::vector<Attrib::Collection*> collections;
};

TEST_F(GCharacterCars, ThePresetDecidesTheCarAndAMissingPresetFallsBackToCarType)
{
    GCharacter* racer = Make("gm/characters/racer");
    Attrib::Instance car;
    // Starts away from 0 to show that a car without a preset has its ride word written as 0.
    uint32_t ride = 99;
    ASSERT_TRUE(racer->ResolveVehicle(&car, &ride));
    EXPECT_EQ(car.GetCollectionKey(), Attrib::StringToKey("racer_car"));
    EXPECT_EQ(ride, 0u);
    EXPECT_EQ(racer->GetCarRating()[0], 0.25f);
    EXPECT_EQ(racer->GetCarRating()[2], 0.75f);
    EXPECT_EQ(racer->GetCarValue(), 12345u);
    EXPECT_EQ(racer->GetCarFlag(), 1);

    // A preset that names no record: the CarType decides.
    GCharacter* ghost = Make("gm/characters/ghostpreset");
    Attrib::Instance ghostCar;
    ASSERT_TRUE(ghost->ResolveVehicle(&ghostCar, &ride));
    EXPECT_EQ(ghostCar.GetCollectionKey(), Attrib::StringToKey("racer_car"));

    // A preset that names a record: its car and its ride word, whatever the CarType says.
    GCharacter* tuned = Make("gm/characters/tuned");
    Attrib::Instance tunedCar;
    ASSERT_TRUE(tuned->ResolveVehicle(&tunedCar, &ride));
    EXPECT_EQ(tunedCar.GetCollectionKey(), Attrib::StringToKey("tuned_car"));
    EXPECT_EQ(ride, 0xC0FFEEu);
    EXPECT_EQ(tuned->GetCarValue(), 0u);
    EXPECT_EQ(tuned->GetCarFlag(), 0);
    // The ride word is optional; a caller that wants the car alone passes null.
    ASSERT_TRUE(tuned->ResolveVehicle(&tunedCar, nullptr));
}

// The garage and car render behind a preset's customisation: the garage has one customisation
// for the "tuned_ride" preset; the render makes ride informations (or none, as without car render
// data) and, without one, blends the customisation's parts into the car by giving it its own
// collection, "tuned_car_parts".
struct PresetCustomising : IGarage, ICarRender {
    const CarCustomisation* CustomisationFromPreset(const Attrib::Collection* preset) override
    {
        return preset != nullptr && preset->GetKey() == Attrib::StringToKey("tuned_ride") ? Customisation() : nullptr;
    }
    RideInfo* CreateRideInfo(uint32_t, const CarCustomisation* customisation) override
    {
        // Needs both the switch and the right customisation.
        if (!makesRides || customisation != Customisation())
            return nullptr;
        ++liveRides;
        // The address is a mere token for a ride that is not null and must not be read as a
        // RideInfo; liveRides counts how many have not been given back.
        return reinterpret_cast<RideInfo*>(&liveRides);
    }
    void DestroyRideInfo(RideInfo*) override { --liveRides; }
    bool PrepareHandling(const CarCustomisation* customisation, Attrib::Instance& car) override
    {
        // Swaps the collection under the caller's instance, so the caller sees the changed car
        // through the same object. An unknown customisation leaves the car alone and still answers
        // true.
        if (customisation == Customisation())
            car.SetCollection(Attrib::FindCollection(GCharacter::kPVehicleClassKey, Attrib::StringToKey("tuned_car_parts")));
        return true;
    }
    // Stands for the one customisation and is compared by address alone; its contents are never
    // read.
    const CarCustomisation* Customisation() const { return reinterpret_cast<const CarCustomisation*>(&marker); }
    int marker = 0;
    bool makesRides = false;
    int liveRides = 0;
};

TEST_F(GCharacterCars, APresetsPartsGoIntoTheCharactersCar)
{
    // Has to exist before the character is made, because the constructor already resolves the car
    // and takes its value.
    Attrib::Collection* parts =
        AddCollection(Attrib::Database::Get(), GCharacter::kPVehicleClassKey, Attrib::StringToKey("tuned_car_parts"));
    const uint32_t value = 777;
    std::memcpy(static_cast<uint8_t*>(parts->GetLayout()) + 24, &value, 4);
    PresetCustomising customising;
    // The scopes come after customising, so both seams are removed before the object they point to
    // is destroyed.
    ScopedSeam<IGarage> garage(&customising);
    ScopedSeam<ICarRender> render(&customising);

    // No car render data: the preset's parts blend the car, whose value the character takes.
    GCharacter* tuned = Make("gm/characters/tuned");
    // The blended collection's 777, not the 0 of the plain "tuned_car".
    EXPECT_EQ(tuned->GetCarValue(), 777u);
    Attrib::Instance car;
    ASSERT_TRUE(tuned->ResolveVehicle(&car, nullptr));
    EXPECT_EQ(car.GetCollectionKey(), Attrib::StringToKey("tuned_car_parts"));
    // A character without a preset keeps its car as it is.
    GCharacter* racer = Make("gm/characters/racer");
    EXPECT_EQ(racer->GetCarValue(), 12345u);

    // With a ride information that holds no parts for the physics the car stays as it is, and
    // the ride made for the preset is given back.
    customising.makesRides = true;
    Attrib::Instance rideCar;
    // The same character gives another car than before: ResolveVehicle works the result out on
    // each call instead of keeping the one from construction.
    ASSERT_TRUE(tuned->ResolveVehicle(&rideCar, nullptr));
    EXPECT_EQ(rideCar.GetCollectionKey(), Attrib::StringToKey("tuned_car"));
    // Back to 0, so the ride created during the resolve was also destroyed in it.
    EXPECT_EQ(customising.liveRides, 0);
}

// The spare vehicles made ahead of an event: one per car type (driver class 4, deactivated until a
// character takes it), none for an empty car type; the race status's loading test waits while one
// of them still loads.
TEST_F(GCharacterSpawn, CachedVehiclesAreMadeOncePerCarTypeAndHoldTheEventWhileTheyLoad)
{
    GManager* manager = GManager::Get();
    manager->CacheVehicle("racer_car");
    manager->CacheVehicle("racer_car");
    manager->CacheVehicle("");
    manager->CacheVehicle(nullptr);
    // Four requests, one car: the repeated type finds a spare already there, and the empty and
    // null types are ignored.
    ASSERT_EQ(world.made.size(), 1u);
    EXPECT_EQ(world.made[0].name, "racer_car");
    EXPECT_EQ(world.made[0].key, Attrib::StringToKey("racer_car"));
    EXPECT_EQ(world.made[0].driverClass, 4);
    CharCar& cached = world.cars.back();
    EXPECT_TRUE(cached.deactivated);
    EXPECT_EQ(manager->GetFreeVehicleCount(), 1u);

    EXPECT_TRUE(manager->AreCachedVehiclesLoaded());
    // The race status gives the manager's answer, so the two are checked side by side as the car's
    // loading flag changes.
    EXPECT_TRUE(GRaceEventServices::Get().AreCachedVehiclesLoaded());
    cached.loading = true;
    EXPECT_FALSE(manager->AreCachedVehiclesLoaded());
    EXPECT_FALSE(GRaceEventServices::Get().AreCachedVehiclesLoaded());
    cached.loading = false;
    EXPECT_TRUE(GRaceEventServices::Get().AreCachedVehiclesLoaded());

    // A character takes the cached car instead of a new one.
    GCharacter* racer = Make("gm/characters/racer");
    Drive(racer);
    // The cached car is loaded again by now, so the spawn can run through, and made stays at one
    // because the factory was not asked.
    EXPECT_EQ(CarOf(racer), &cached);
    EXPECT_EQ(world.made.size(), 1u);
}

// A character's car is made ahead when its record asks for it or the caller forces it.
TEST_F(GCharacterSpawn, PreloadingMakesTheCarsOfCharactersThatAskForItOrWhenForced)
{
    GManager* manager = GManager::Get();
    GCharacter* plain = Make("gm/characters/racer");
    GCharacter* preloaded = Make("gm/characters/preloaded");
    manager->PreloadCharacterVehicles(plain, false);
    // Neither the record nor the caller asks for it, so no car is made.
    EXPECT_TRUE(world.made.empty());
    manager->PreloadCharacterVehicles(preloaded, false);
    ASSERT_EQ(world.made.size(), 1u);
    EXPECT_EQ(world.made[0].name, "preload_car");
    // Forcing overrides the record, which has no such switch.
    manager->PreloadCharacterVehicles(plain, true);
    ASSERT_EQ(world.made.size(), 2u);
    EXPECT_EQ(world.made[1].name, "racer_car");
    EXPECT_EQ(manager->GetFreeVehicleCount(), 2u);
    // A null character is ignored, even when forced.
    manager->PreloadCharacterVehicles(nullptr, true);
    EXPECT_EQ(world.made.size(), 2u);
}

} // namespace

