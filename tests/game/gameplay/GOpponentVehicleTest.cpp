// The opponents' vehicles: creation values per class, the ghost bit, binding, racer records and
// release.
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using optest::OpponentCar;
using optest::OpponentFixture;

class GOpponentVehicleTest : public OpponentFixture {
protected:
    // Kinds are 0 local human, 1 remote human, 2 remote AI and anything else local AI. The AI
    // kinds get their vehicle key through kCharacter, so a test that wants an AI car must call
    // AddCharacter for it first.
    GIOpponent* Make(int kind, int32_t key)
    {
        switch (kind) {
        case 0: {
            GIOpponent* human = manager->CreateLocalHuman("me", key);
            // The services answer playerCar for any non-null entity, so this link is how an
            // offline spawn reaches the held car.
            OpponentInterface<GILocalHumanOpponent>(human)->SetPlayerEntity(services.Entity());
            return human;
        }
        case 1: {
            GIOpponent* remote = manager->CreateRemoteHuman("peer", key);
            // A remote human has no character to supply a vehicle key, so one is set by hand.
            OpponentInterface<GIRemoteHumanOpponent>(remote)->SetVehicleKey(0xCA7u);
            return remote;
        }
        case 2:
            return manager->CreateRemoteArtifical(kCharacter, key);
        default:
            return manager->CreateLocalArtifical(kCharacter, key, 0);
        }
    }
    static constexpr uint32_t kCharacter = 0xC4A2u;
};

// Ghosting adds 0x0200 to the creation flags and changes no other bit: 0x040C becomes 0x060C, and
// 0x100E becomes 0x120E. It also turns the car's collision off.
TEST_F(GOpponentVehicleTest, CreationValuesAndTheGhostBit)
{
    services.online = true; // the local human makes a car only online
    services.AddCharacter(kCharacter, 0xCA8u);
    OpponentCar held;
    services.playerCar = &held;
    struct Case {
        int kind;
        int driverClass;
        uint32_t flags;
        uint32_t ghostFlags;
    } cases[] = {
        {0, 0, 0x040Cu, 0x060Cu},
        {1, 6, 0x040Cu, 0x060Cu},
        {2, 6, 0x140Eu, 0x160Eu},
        {3, 3, 0x100Eu, 0x120Eu},
    };
    // Counts up across all eight passes, so no two opponents share a key.
    int32_t key = 1;
    for (const Case& c : cases) {
        for (bool ghost : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " ghost " << ghost);
            GIOpponent* opponent = Make(c.kind, key++);
            ASSERT_NE(opponent, nullptr);
            // Must come before the spawn, since the request is recorded with the flags it has at
            // that moment.
            opponent->SetGhost(ghost);
            // Only the requests are cleared; the cars pile up over the passes, which is why the
            // newest is taken with back().
            services.requests.clear();
            opponent->SpawnVehicle(bVector3{1.0f, 2.0f, 3.0f}, bVector3{0.0f, 0.0f, 1.0f});
            ASSERT_EQ(services.requests.size(), 1u);
            EXPECT_EQ(services.requests[0].driverClass, c.driverClass);
            EXPECT_EQ(services.requests[0].creationFlags, ghost ? c.ghostFlags : c.flags);
            OpponentCar* car = services.cars.back().get();
            EXPECT_EQ(opponent->GetSimableHandle(), car->GetHandle());
            EXPECT_EQ(car->collides, !ghost);
            opponent->SetStateGone();
            opponent->ReleaseVehicle();
            manager->RemoveGone();
        }
    }
}

// Offline, the local human requests no car and takes the one its entity holds. The ghost setting
// still reaches that car, and release neither kills nor unbinds it.
TEST_F(GOpponentVehicleTest, OfflineLocalHumanBindsTheHeldCarAndKeepsIt)
{
    OpponentCar held;
    services.playerCar = &held;
    GIOpponent* me = Make(0, 1);
    me->SetGhost(true);
    me->SpawnVehicle(bVector3{}, bVector3{});
    EXPECT_TRUE(services.requests.empty());
    EXPECT_EQ(me->GetSimableHandle(), held.GetHandle());
    EXPECT_FALSE(held.collides);
    me->ReleaseVehicle();
    EXPECT_EQ(held.kills, 0);
    EXPECT_EQ(me->GetSimable(), &held);
}

TEST_F(GOpponentVehicleTest, RemoteReleaseKillsTheCarAndClearsItsRecord)
{
    // Has to exist before RegisterRacer, which takes no race argument.
    GRaceStatus race;
    GIOpponent* peer = Make(1, 42);
    peer->SpawnVehicle(bVector3{}, bVector3{});
    EXPECT_TRUE(OpponentInterface<GIRemoteOpponent>(peer)->IsVehicleSpawned());
    peer->RegisterRacer();
    ASSERT_EQ(race.GetNumRacers(), 1);
    GRacerInfo* record = race.GetRacerInfoByIndex(0);
    EXPECT_EQ(record->GetOpponentKey(), 42u);
    EXPECT_STREQ(record->GetName(), "peer");
    EXPECT_EQ(peer->GetRacerIndex(), 0);
    OpponentCar* car = services.cars.back().get();
    peer->ReleaseVehicle();
    EXPECT_EQ(car->kills, 1);
    EXPECT_EQ(peer->GetSimableHandle(), 0u);
    EXPECT_EQ(peer->GetRacerIndex(), -1);
    // The record itself remains in the race; only its opponent key goes back to the all-ones value
    // that means none.
    EXPECT_EQ(record->GetOpponentKey(), 0xFFFFFFFFu);
    EXPECT_FALSE(OpponentInterface<GIRemoteOpponent>(peer)->IsVehicleSpawned());
}

TEST_F(GOpponentVehicleTest, ReleaseWithoutRacerIndexTouchesNoRecord)
{
    GRaceStatus race;
    GRacerInfo* other = race.AddRacerFromOpponent(nullptr);
    // Same key as the peer below, so a release that searched records by opponent key instead of
    // using the racer index would wrongly clear this one.
    other->SetOpponentKey(42);
    GIOpponent* peer = Make(1, 42);
    peer->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_EQ(peer->GetRacerIndex(), -1);
    peer->ReleaseVehicle();
    EXPECT_EQ(other->GetOpponentKey(), 42u);
    // Without a vehicle and without a race status every release path is safe.
    GIOpponent* idle = Make(2, 43);
    idle->ReleaseVehicle();
    EXPECT_EQ(idle->GetSimableHandle(), 0u);
}

// The services record the request before returning null, so one request is expected even though no
// car exists. The entity made for the driver must be released again, leaving one made and one
// released.
TEST_F(GOpponentVehicleTest, RemoteAIWithoutVehicleBindsNothingAndReleasesItsEntity)
{
    services.AddCharacter(kCharacter, 0xCA8u);
    services.makeVehicles = false;
    GIOpponent* ai = Make(2, 5);
    ai->SpawnVehicle(bVector3{}, bVector3{});
    EXPECT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(ai->GetSimableHandle(), 0u);
    EXPECT_FALSE(OpponentInterface<GIRemoteOpponent>(ai)->IsVehicleSpawned());
    EXPECT_EQ(services.entitiesMade, 1);
    EXPECT_EQ(services.entitiesReleased, 1);
}

// With no character registered the vehicle key is 0, and the spawn stops before asking for a car.
TEST_F(GOpponentVehicleTest, LocalAIWithoutCharacterGetsNoVehicle)
{
    GIOpponent* ai = Make(3, 6);
    EXPECT_EQ(ai->GetVehicleKey(), 0u);
    ai->SpawnVehicle(bVector3{}, bVector3{});
    EXPECT_TRUE(services.requests.empty());
    EXPECT_EQ(ai->GetSimableHandle(), 0u);
}

TEST_F(GOpponentVehicleTest, LocalAIRegistersByCharacterAndKeepsItsCarOnRelease)
{
    GRaceStatus race;
    services.AddCharacter(kCharacter, 0xCA8u);
    GIOpponent* ai = Make(3, 9);
    ai->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0].vehicleKey, 0xCA8u);
    OpponentCar* car = services.cars.back().get();
    EXPECT_EQ(car->mode, 0);
    ai->RegisterRacer();
    ASSERT_EQ(race.GetNumRacers(), 1);
    GRacerInfo* record = race.GetRacerInfoByIndex(0);
    // An AI's racer key is its character key, while the opponent key stays the one given at
    // creation.
    EXPECT_EQ(record->GetRacerKey(), kCharacter);
    EXPECT_EQ(record->GetOpponentKey(), 9u);
    EXPECT_EQ(record->GetHandle(), car->GetHandle());
    ai->ReleaseVehicle();
    // The car survives although the opponent lets go of it and its record is cleared.
    EXPECT_EQ(car->kills, 0);
    EXPECT_EQ(ai->GetSimableHandle(), 0u);
    EXPECT_EQ(record->GetOpponentKey(), 0xFFFFFFFFu);
}

TEST_F(GOpponentVehicleTest, FindsOpponentsByTheirVehicle)
{
    GIOpponent* peer = Make(1, 3);
    peer->SpawnVehicle(bVector3{}, bVector3{});
    OpponentCar* car = services.cars.back().get();
    EXPECT_EQ(manager->FindByVehicleHandle(car->GetHandle()), peer);
    EXPECT_EQ(manager->FindByVehicle(&car->vehicle), peer);
}

} // namespace

// ---- the local player's opponent ----
#include "game/engine/sim/SimActivity.h"
#include "game/gameplay/Gameplay.h"

namespace {

// A local player entity: an IEntity and a player on one UCOM object.
struct OpponentPlayerHolder {
    UCOM::Object object{3};
};
// The holder is the first base so that its object is constructed before IEntity and player receive
// its address. Sharing one object is what lets the binding get from the player to this entity.
struct OpponentPlayerEntity : OpponentPlayerHolder, Sim::IEntity {
    OpponentPlayerEntity() : Sim::IEntity(&object), player(&object) {}
    void SetSimable(UCOM::IUnknown*) override {}
    void ClearSimable() override {}
    ISimable* GetSimable() const override { return nullptr; }
    const bVector3* GetPosition() const override { return nullptr; }
    void Release() override {}
    bool AttachSimable(UCOM::IUnknown*) override { return false; }
    bool DetachSimable(UCOM::IUnknown*) override { return false; }
    const Sim::Attachments* GetAttachments() const override { return nullptr; }
    simtest::QuietPlayer player;
};

// Binding discards the opponents already present: the stale remote under key 77 is gone and the
// count is 1. The new opponent takes its name from the services' string, and a null player is
// refused.
TEST_F(GOpponentVehicleTest, BindingThePlayerMakesAFreshLocalHumanOpponent)
{
    manager->CreateRemoteHuman("stale", 77);
    OpponentPlayerEntity entity;
    Gameplay gameplay;
    ASSERT_TRUE(gameplay.BindLocalHumanOpponent(&entity.player));
    ASSERT_EQ(manager->GetCount(), 1u);
    GIOpponent* all[1] = {};
    manager->GetOpponents(all, 1);
    auto* human = OpponentInterface<GILocalHumanOpponent>(all[0]);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->GetPlayerEntity(), static_cast<Sim::IEntity*>(&entity));
    EXPECT_STREQ(all[0]->GetName(), "Racer");
    EXPECT_FALSE(gameplay.BindLocalHumanOpponent(nullptr));
}

// The reset rekeys the same opponent instead of making another: key 31 finds nothing afterwards
// and key 0 returns the same pointer. The name and vehicle override return to their defaults, and
// the held car is kept alive with its mode changed from 0 to 1.
TEST_F(GOpponentVehicleTest, ResetToOfflineMovesTheLocalHumanToKeyZero)
{
    OpponentCar held;
    held.mode = 0;
    services.playerCar = &held;
    GIOpponent* me = Make(0, 31);
    me->SpawnVehicle(bVector3{}, bVector3{}); // offline: binds the held car
    auto* human = OpponentInterface<GILocalHumanOpponent>(me);
    human->SetName("online name");
    human->SetVehicleOverride(0xABCu);
    human->ResetToOffline();
    EXPECT_EQ(manager->FindByKey(31), nullptr);
    EXPECT_EQ(manager->FindByKey(0), me);
    EXPECT_STREQ(me->GetName(), "Racer");
    EXPECT_EQ(human->GetVehicleOverride(), 0u);
    EXPECT_EQ(held.mode, 1);
    EXPECT_EQ(held.kills, 0);
}

} // namespace
