// A player hands a value to its car's rigid body: the local and the remote player alike, false
// without a car or without a body.
#include "game/gameplay/LocalPlayer.h"
#include "game/gameplay/OnlinePlayers.h"

#include "../engine/events/EventTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A body that keeps every value its reserved operation was given.
struct CarBodyRecorder : IRigidBody {
    using IRigidBody::IRigidBody;
    float GetMass() const override { return 1000.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void Reserved(uint32_t value) override { given.push_back(value); }
    bVector3 position{0, 0, 0};
    std::vector<uint32_t> given;
};

// A car whose body can be taken away.
struct CarBodyObject : UCOM::Object {
    struct Simable : simtest::RegisteredSimable {
        explicit Simable(CarBodyObject* o) : simtest::RegisteredSimable(o), object(o) {}
        // Looks at withBody on each call, so the test can take the body away while the same car
        // stays set on the player.
        IRigidBody* GetRigidBody() override { return object->withBody ? &object->body : nullptr; }
        CarBodyObject* object;
    };
    CarBodyObject() : UCOM::Object(2), simable(this), body(this) {}
    Simable simable;
    CarBodyRecorder body;
    bool withBody = true;
};

class PlayerCarBodyTest : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        Sim::FreeAllTasks();
    }
    void TearDown() override
    {
        // The live entities are copied out before the first Release, so the walk by index does not
        // depend on what releasing does to the list it reads.
        std::vector<Sim::IEntity*> live;
        for (int i = 0; i < Sim::EntityList::Count(0); ++i)
            live.push_back(Sim::EntityList::At(0, i));
        for (Sim::IEntity* entity : live)
            entity->Release();
        // Comes after the releases and before the base TearDown, so what they left in the garbage
        // list is gone while the event system is still up.
        Sim::Entity::Garbage().Flush();
        Sim::FreeAllTasks();
        EventSys::ResetQueue(-1);
        eventtest::EventSysFixture::TearDown();
    }
};

TEST_F(PlayerCarBodyTest, BothPlayerKindsForwardTheValueToTheCarsBodyAndAnswerFalseWithoutOne)
{
    Sim::IEntity* localEntity = Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{});
    Sim::IEntity* remoteEntity = Sim::CreateEntity(UCrc32::HashString("OnlineRemotePlayer"), Sim::Param{});
    // The factory answers a plain IEntity. The casts prove that each hashed name made the class
    // the test is about, and a null would stop the test here.
    auto* local = dynamic_cast<LocalPlayer*>(localEntity);
    auto* remote = dynamic_cast<OnlineRemotePlayer*>(remoteEntity);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    // The same two objects seen from two sides: Sim::Entity to set the car, IPlayer to forward the
    // value.
    Sim::Entity* entities[] = {local, remote};
    IPlayer* players[] = {local, remote};

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "local" : "remote");
        // A new car for each player, so its record starts empty and the counts below hold for both
        // rounds.
        CarBodyObject car;
        IPlayer* player = players[i];
        EXPECT_FALSE(player->ForwardToCarBody(7)) << "no car";
        entities[i]->SetSimable(&car.simable);
        EXPECT_TRUE(player->ForwardToCarBody(0x12345678u));
        // Zero is forwarded like another value. The answer tells whether a body was reached, not
        // what was sent.
        EXPECT_TRUE(player->ForwardToCarBody(0));
        EXPECT_EQ(car.body.given, (std::vector<uint32_t>{0x12345678u, 0u}));
        car.withBody = false;
        EXPECT_FALSE(player->ForwardToCarBody(9)) << "a car without a body";
        // Still the two values from before: the 9 was refused and reached no body.
        EXPECT_EQ(car.body.given.size(), 2u);
        // The car dies at the end of this round, so the player must let go of it first.
        entities[i]->SetSimable(nullptr);
    }
}

} // namespace
