#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include <bit>

#include "game/engine/TestAttributeDatabase.h"
#include "physics/dynamics/motion/hkpMotion.h"

namespace rb_test {
namespace {

// The deferred changes a hook queued, applied as the world's step applies them.
struct Applied {
    bVector3 inertia;
    float mass;
    bVector3 centerOfMass;
    uint32_t flags;
};

Applied ApplyQueued(RigidBodyPart* part)
{
    ApplyQueuedCollisionModifiers();
    hkMatrix3 inverse;
    part->GetBody()->getMotion()->getInertiaInvLocal(inverse);
    const auto inv = [](float v) { return v > 0.0f ? 1.0f / v : 0.0f; };
    return Applied{{inv(inverse(0, 0)), inv(inverse(1, 1)), inv(inverse(2, 2))},
                   part->GetBody()->getMass(),
                   part->GetBodyCenterOfMass(),
                   part->GetOverrideFlags()};
}

class ContactResponseTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        DiscardQueuedCollisionModifiers();
        std::vector<TestAttributeDatabase::Field> fields;
        for (uint16_t i = 0; i < 17; ++i)
            fields.push_back({0x100u + i, uint16_t(i * 4)});
        db.AddClass(RBVehicle::kReactionClassKey, fields);
    }
    void TearDown() override
    {
        DiscardQueuedCollisionModifiers();
        WorldFixture::TearDown();
    }
    // A reaction whose zone `zone` has the values, the others 0.
    Attrib::Collection* Reaction(uint32_t key, int zone, CollisionReaction::ZoneRecord values, uint32_t ram = 0)
    {
        return FillReaction(db.AddCollection(RBVehicle::kReactionClassKey, key), zone, values, ram);
    }
    static Attrib::Collection* FillReaction(Attrib::Collection* c, int zone, CollisionReaction::ZoneRecord values,
                                            uint32_t ram = 0)
    {
        TestAttributeDatabase::SetValue(c, uint16_t(zone * 16), values.push);
        TestAttributeDatabase::SetValue(c, uint16_t(zone * 16 + 4), values.dy);
        TestAttributeDatabase::SetValue(c, uint16_t(zone * 16 + 8), values.dz);
        TestAttributeDatabase::SetValue(c, uint16_t(zone * 16 + 12), values.scale);
        TestAttributeDatabase::SetValue(c, 64, ram);
        return c;
    }
    static Creation Car(float x)
    {
        Creation c;
        c.position = {x, 0, 0};
        c.block.inertiaFromShape = 0;
        c.inertia = {100, 200, 300};
        c.block.mass = 1000.0f;
        return c;
    }
    TestAttributeDatabase db;
};

TEST_F(ContactResponseTest, BaseHooksScaleInertiaAndRenewMassForOneTick)
{
    struct Case {
        bVector3 barrierScale, objectScale;
        float massFlag;
        bool barrier;
        bVector3 inertia;
        float mass;
        uint32_t flags;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0, true, {100, 200, 300}, 1000, 0},
        {{2, 1, 0.5f}, {0, 0, 0}, 0, true, {200, 200, 150}, 1000, RigidBodyPart::kOverrideInertia},
        {{0, 0, 0}, {3, 3, 3}, 0, false, {300, 600, 900}, 1000, RigidBodyPart::kOverrideInertia},
        {{0, 0, 0}, {0, 0, 0}, 1, false, {100, 200, 300}, 1000, RigidBodyPart::kOverrideMass},
    };
    for (const Case& c : cases) {
        Creation creation = Car(0);
        RigidBodySpecs specs;
        specs.barrierContactInertiaScale = c.barrierScale;
        specs.objectContactInertiaScale = c.objectScale;
        specs.objectContactMassFlag = c.massFlag;
        RigidBodySystem* system = Make(creation, specs);
        RigidBodyPart* part = system->GetMainPart();
        ContactResponse contact{part, {0, 0, 1}, {0, 0, -1}, nullptr};
        if (c.barrier)
            system->OnBarrierContact(contact);
        else
            system->OnObjectContact(contact);
        const Applied applied = ApplyQueued(part);
        ExpectNear(applied.inertia, c.inertia, 0.01f);
        EXPECT_FLOAT_EQ(applied.mass, c.mass);
        EXPECT_EQ(applied.flags, c.flags);
        // Gone after the tick without it.
        system->PostStep();
        system->PostStep();
        ExpectNear(ApplyQueued(part).inertia, {100, 200, 300}, 0.01f);
    }
}

TEST_F(ContactResponseTest, ZonesByWhereTheHitLandsAndItsAngleToTheLongAxis)
{
    Creation creation = Car(0);
    RBVehicle* car = MakeVehicle(creation, RigidBodySpecs{});
    struct Case {
        bVector3 position, normal;
        CollisionReaction::Zone zone;
    };
    const Case cases[] = {
        {{0, 0, 2}, {0, 0, -1}, CollisionReaction::kFront},
        {{0.5f, 0, 2}, {0.6f, 0, -0.8f}, CollisionReaction::kFrontSide}, // 37 degrees off the axis
        {{0.5f, 0, 2}, {0.4f, 0, -0.9165f}, CollisionReaction::kFront},  // 24 degrees
        {{0.5f, 0, 2}, {0.42262f, 0, -0.90631f}, CollisionReaction::kFront},     // 25 degrees
        {{0.5f, 0, 2}, {0.57358f, 0, -0.81915f}, CollisionReaction::kFrontSide}, // 35 degrees
        {{0, 0, -2}, {0, 0, 1}, CollisionReaction::kRear},
        {{1, 0, -0.5f}, {-1, 0, 0}, CollisionReaction::kRearSide},
        {{1, 0, 0}, {-1, 0, 0}, CollisionReaction::kRearSide}, // level with the centre counts as behind
    };
    for (const Case& c : cases)
        EXPECT_EQ(car->SelectZone(c.position, c.normal), c.zone) << c.position.x << " " << c.position.z;
}

// The collision response an AI goal hands the body through its vehicle interface is the reaction
// to the driver class of its set: a hit by a car of that class takes its zone, another class none.
TEST_F(ContactResponseTest, TheGoalsCollisionSpecsAreTheReactionToTheirDriverClass)
{
    Creation a = Car(0), b = Car(5);
    VehicleOwner* ownerA = nullptr;
    VehicleOwner* ownerB = nullptr;
    RBVehicle* carA = MakeVehicle(a, RigidBodySpecs{}, &ownerA);
    RBVehicle* carB = MakeVehicle(b, RigidBodySpecs{}, &ownerB);
    IRBVehicle* body = carA;
    body->SetCollisionSpecs(3, Attrib::Instance(Reaction(0x53, CollisionReaction::kFront, {1.0f, 0.1f, -0.2f, 3.0f}), nullptr));
    ASSERT_NE(carA->GetCollisionReaction(3)->GetCollection(), nullptr);
    const ContactResponse contact{carA->GetMainPart(), {0, 0, 2}, {0, 0, -1}, carB->GetMainPart()};
    ownerB->vehicle.driverClass = 3;
    carA->OnObjectContact(contact);
    Applied applied = ApplyQueued(carA->GetMainPart());
    EXPECT_FLOAT_EQ(applied.mass, 3000.0f);
    ExpectNear(applied.centerOfMass, {0, 0.1f, -0.2f});
    ownerB->vehicle.driverClass = 0;
    carA->PreStep(kDt); // the contact flags of the tick are cleared, the overrides roll over
    carA->PostStep();
    carA->PostStep();
    carA->OnObjectContact(contact);
    applied = ApplyQueued(carA->GetMainPart());
    EXPECT_FLOAT_EQ(applied.mass, 1000.0f) << "no reaction to a class-0 car";
}

// The body holds the response it is handed. A goal's record that nothing else holds any more
// stays in the attribute database through the garbage collection that runs every frame, and the
// body still reacts with it; a body that kept the record without holding it would leave it to be
// destroyed under its pointer.
TEST_F(ContactResponseTest, AHandedResponseOutlivesTheGoalThatHandedIt)
{
    Creation a = Car(0), b = Car(5);
    VehicleOwner* ownerB = nullptr;
    RBVehicle* carA = MakeVehicle(a, RigidBodySpecs{});
    RBVehicle* carB = MakeVehicle(b, RigidBodySpecs{}, &ownerB);
    constexpr uint32_t kKey = 0x54;
    Attrib::Class* cls = Attrib::Database::Get()->GetClass(RBVehicle::kReactionClassKey);
    ASSERT_NE(cls, nullptr);
    // Made here rather than through the test database, so that its making is the only other hold.
    Attrib::Collection* response = Attrib::Collection::CreateDynamic(cls, nullptr, kKey, 8);
    ASSERT_NE(response, nullptr);
    FillReaction(response, CollisionReaction::kFront, {1.0f, 0.1f, -0.2f, 3.0f});
    {
        const Attrib::Instance goal(response, nullptr);
        static_cast<IRBVehicle*>(carA)->SetCollisionSpecs(3, goal);
    }
    response->Release();
    Attrib::CollectGarbage();
    EXPECT_EQ(Attrib::FindCollection(RBVehicle::kReactionClassKey, kKey), response) << "the record was destroyed";
    ASSERT_EQ(carA->GetCollisionReaction(3)->GetCollection(), response);
    ownerB->vehicle.driverClass = 3;
    carA->OnObjectContact(ContactResponse{carA->GetMainPart(), {0, 0, 2}, {0, 0, -1}, carB->GetMainPart()});
    const Applied applied = ApplyQueued(carA->GetMainPart());
    EXPECT_FLOAT_EQ(applied.mass, 3000.0f);
    ExpectNear(applied.centerOfMass, {0, 0.1f, -0.2f});
}

TEST_F(ContactResponseTest, AVehicleHitUsesTheReactionForTheOtherDriversClass)
{
    Creation a = Car(0), b = Car(5);
    VehicleOwner* ownerA = nullptr;
    VehicleOwner* ownerB = nullptr;
    RigidBodySpecs specs;
    specs.objectContactInertiaScale = {2, 2, 2};
    RBVehicle* carA = MakeVehicle(a, specs, &ownerA);
    RBVehicle* carB = MakeVehicle(b, specs, &ownerB);
    ownerB->vehicle.driverClass = 2; // a cop hits the car from the front
    carA->SetCollisionReaction(
        2, Attrib::Instance(Reaction(0x51, CollisionReaction::kFront, {1.0f, 0.1f, -0.2f, 3.0f}), nullptr));
    const ContactResponse contact{carA->GetMainPart(), {0, 0, 2}, {0, 0, -1}, carB->GetMainPart()};
    carA->OnObjectContact(contact);
    // The zone scales inertia and mass by 3 and moves the centre; the specs scaling then doubles
    // the permanent inertia (the later change of the same kind wins).
    Applied applied = ApplyQueued(carA->GetMainPart());
    ExpectNear(applied.inertia, {200, 400, 600}, 0.01f);
    EXPECT_FLOAT_EQ(applied.mass, 3000.0f);
    ExpectNear(applied.centerOfMass, {0, 0.1f, -0.2f});
    // A contact that lasts: after a tick with the contact flag set, only the zone applies.
    carA->MarkContact(RigidBodySystem::kObjectContact);
    carA->PostStep();
    carA->OnObjectContact(contact);
    applied = ApplyQueued(carA->GetMainPart());
    ExpectNear(applied.inertia, {300, 600, 900}, 0.01f);
    // Another class has no reaction: no zone, the specs scaling only on the first tick.
    ownerB->vehicle.driverClass = 1;
    carA->PreStep(kDt); // the contact flags of the tick are cleared
    carA->PostStep();
    carA->PostStep();
    carA->OnObjectContact(contact);
    applied = ApplyQueued(carA->GetMainPart());
    ExpectNear(applied.inertia, {200, 400, 600}, 0.01f);
    EXPECT_FLOAT_EQ(applied.mass, 1000.0f);
}

TEST_F(ContactResponseTest, TheCollisionMassStandsInForTheBodysOwn)
{
    Creation a = Car(0), b = Car(5);
    RBVehicle* car = MakeVehicle(a, RigidBodySpecs{});
    RigidBodySystem* prop = Make(b, RigidBodySpecs{});
    car->SetSpeedBreakerMass(3000.0f);
    car->OnObjectContact({car->GetMainPart(), {0, 0, 2}, {0, 0, -1}, prop->GetMainPart()});
    const Applied applied = ApplyQueued(car->GetMainPart());
    ExpectNear(applied.inertia, {300, 600, 900}, 0.01f);
    EXPECT_FLOAT_EQ(applied.mass, 3000.0f);
    // Anchored, or without a collision mass, nothing of it.
    car->PostStep();
    car->PostStep();
    car->SetAnchored(true, 1.0f);
    car->OnObjectContact({car->GetMainPart(), {0, 0, 2}, {0, 0, -1}, prop->GetMainPart()});
    EXPECT_FLOAT_EQ(ApplyQueued(car->GetMainPart()).mass, 1000.0f);
}

TEST_F(ContactResponseTest, TheBarrierReactionScalesInertiaAndMovesTheCentreOnly)
{
    Reaction(RBVehicle::kBarrierReactionKey, CollisionReaction::kRearSide, {0.5f, -0.3f, 0.4f, 0.05f});
    Creation creation = Car(0);
    RBVehicle* car = MakeVehicle(creation, RigidBodySpecs{});
    ASSERT_NE(car->GetBarrierReaction().GetCollection(), nullptr);
    car->OnBarrierContact({car->GetMainPart(), {1, 0, -1}, {-1, 0, 0}, nullptr});
    const Applied applied = ApplyQueued(car->GetMainPart());
    ExpectNear(applied.inertia, {10, 20, 30}, 0.001f); // scale raised to 0.1
    EXPECT_FLOAT_EQ(applied.mass, 1000.0f);
    ExpectNear(applied.centerOfMass, {0, -0.3f, 0.4f});
    // A front hit falls in a zone without scale: nothing is queued.
    car->PostStep();
    car->PostStep();
    car->OnBarrierContact({car->GetMainPart(), {0, 0, 2}, {0, 0, -1}, nullptr});
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

Sim::Collision::Info Record(int kind, bVector3 position, bVector3 normal, bVector3 closing, float impulse,
                            HSIMABLE first, HSIMABLE second)
{
    Sim::Collision::Info info{};
    info.contactPoint = position;
    info.normal = normal;
    info.kindFlags = uint32_t(kind) | 0x80u;
    info.unread0[0] = std::bit_cast<uint32_t>(closing.x);
    info.unread0[1] = std::bit_cast<uint32_t>(closing.y);
    info.unread0[2] = std::bit_cast<uint32_t>(closing.z);
    info.impact = impulse;
    info.body1 = first;
    info.body2 = second;
    return info;
}

TEST_F(ContactResponseTest, CollisionEventsPushTheCarBackWithItsZonesPush)
{
    Sim::Collision::CreateTable();
    Reaction(RBVehicle::kBarrierReactionKey, CollisionReaction::kFront, {0.25f, 0, 0, 0});
    Creation a = Car(0), b = Car(5);
    VehicleOwner* ownerA = nullptr;
    VehicleOwner* ownerB = nullptr;
    RBVehicle* car = MakeVehicle(a, RigidBodySpecs{}, &ownerA);
    MakeVehicle(b, RigidBodySpecs{}, &ownerB);
    ownerB->vehicle.driverClass = 2;
    car->SetCollisionReaction(2, Attrib::Instance(Reaction(0x52, CollisionReaction::kFront, {0.5f, 0, 0, 0}), nullptr));
    const HSIMABLE self = ownerA->GetHandle();
    const HSIMABLE other = ownerB->GetHandle();
    ASSERT_NE(self, 0u);
    struct Case {
        int kind;
        bVector3 closing;
        HSIMABLE first, second;
        float force; // along -z, with impulse 1200 at 60 ticks a second
    };
    const Case cases[] = {
        {1, {0, 0, 10}, other, self, 1200.0f * 0.5f * 60.0f},
        {1, {0, 0, 10}, self, other, 1200.0f * 0.5f * 60.0f},   // the other car is either side
        {1, {0, 0, 32.5f}, other, self, 1200.0f * 0.25f * 60.0f}, // halfway through the fade
        {1, {0, 0, 50}, other, self, 0.0f},                        // faded out
        {1, {0, 0.5f, 0.5f}, other, self, 0.0f},                   // too slow to count
        {2, {0, 0, 10}, self, 0, 1200.0f * 0.25f * 60.0f},         // the barrier reaction
        {3, {0, 0, 10}, self, 0, 0.0f},
    };
    for (const Case& c : cases) {
        car->GetMainPart()->ClearAccumulators();
        Sim::Collision::Dispatch(Record(c.kind, {0, 0, 2}, {0, 0, -1}, c.closing, 1200.0f, c.first, c.second));
        ExpectNear(*car->GetMainPart()->GetForceAccumulator(), {0, 0, -c.force}, 0.5f);
    }
    // A normal pointing away from the car is turned toward it.
    car->GetMainPart()->ClearAccumulators();
    car->OnCollision(Record(2, {0, 0, 2}, {0, 0, 1}, {0, 0, 10}, 1200.0f, self, 0));
    EXPECT_NEAR(car->GetMainPart()->GetForceAccumulator()->z, -18000.0f, 0.5f);
    systems.clear();
    EXPECT_EQ(Sim::Collision::RecordCount(), 0);
    Sim::Collision::FreeTable();
}

} // namespace
} // namespace rb_test
