// The impact response of a loaded damage system: classification thresholds, zone levels from a
// wall hit, the car-damage message with its touched parts and direction bits, a car on its roof,
// the data value that keeps the level below totalled, and seeded impacts checked against a plain
// model of the level rules.
#include "game/damage/DamageSystem.h"

#include "game/core/math/Curve.h"
#include "game/damage/public/DamageMessages.h"
#include "game/damage/NameKey.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Damage rises linearly with speed: 1.0 at 100 mph.
struct LinearSpeedCurve {
    // The three arrays are handed to both bCurveFromPoints and Attach, so they are members and
    // live exactly as long as the curve built on them.
    float x[2], y[2], y2[2];
    Curve curve;
    LinearSpeedCurve()
    {
        // Values come first and positions second: position 100 gives 1.0, so 22.37 mph gives
        // 0.2237. Expected damage in the tests is therefore simply mph divided by 100.
        const float values[2] = {0.0f, 1.0f}, positions[2] = {0.0f, 100.0f};
        bCurveRange range{};
        bCurveFromPoints(values, positions, 2, &range, x, y, y2, 2);
        curve.Attach(range, x, y, y2, 2);
    }
};

// Collects car-damage messages. The handler is a plain static function, so the instance to fill
// arrives through the user pointer given at registration.
struct Messages {
    std::vector<MNotifyCarDamage> car;
    uint32_t id = 0;
    static void On(const Pellian::Message& m, void* user)
    {
        // The downcast holds because the handler is registered for MNotifyCarDamage::kType. The
        // message is stored by value, so a test can inspect it after the impact call has returned.
        static_cast<Messages*>(user)->car.push_back(reinterpret_cast<const MNotifyCarDamage&>(m));
    }
};

struct MallocEventAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::malloc(size); }
    void Free(void* p, std::size_t, const char*) override { std::free(p); }
};

// Answers 1 for kValueLoadFlag and refuses every other id without touching the output.
struct Data3016 : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != kValueLoadFlag)
            return false;
        *value = 1;
        return true;
    }
};

// Fills a flat rectangle at one z, its corners going round the edge: (x0,y0), (x1,y0), (x1,y1),
// (x0,y1). Only the z part of the normal can be set.
void SetZone(DamageZone& zone, float x0, float x1, float y0, float y1, float z, float nz)
{
    const float c[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    std::copy(&c[0][0], &c[0][0] + 12, &zone.corners[0][0]);
    zone.normal[0] = 0.0f, zone.normal[1] = 0.0f, zone.normal[2] = nz;
}

// Fixture with a loaded system of four parts, a front and rear made of flat zones, and a listener
// for damage messages. SetUp follows a fixed order: event system, handler, parts, tree, zones,
// collection, then FinishLoad.
class DamageImpact : public testing::Test {
protected:
    void SetUp() override
    {
        // The event system is started before any handler registers, and TearDown unregisters
        // before shutting it down.
        EventSys::Config config;
        config.allocator = &allocator;
        for (uint32_t& size : config.queueSize)
            size = 4096;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        messages.id = Pellian::Handler::Register(
            Pellian::Handler::ForFunction(&Messages::On, &messages, MNotifyCarDamage::kType, 0, true),
            kDamageMessagePort);
        // All 14 entries share one curve and one set of level speeds, so the expected numbers are
        // the same whichever entry a zone uses.
        for (int z = 0; z < 14; ++z) {
            collection.curves[z] = &curve.curve;
            collection.records[z][0] = 10.0f; // level speeds (mph): damage 0.1, 0.4, 0.8
            collection.records[z][1] = 40.0f;
            collection.records[z][2] = 80.0f;
        }
        PartTree& tree = system.Tree();
        // Parts are indexed in the order they are added: 0 is the BODY panel, 1 the plain BODY
        // with id 1, 2 the HOOD panel, 3 the plain HOOD with id 2. The tests rely on these
        // indices. The references body and hood are used after later AddPart calls, so adding a
        // part must not move earlier ones.
        AttachPart& body = tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
        tree.AddPart(MakeNameKey("BODY"), IdentityMatrix()).partId = 1;
        AttachPart& hood = tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartHasZones);
        tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix()).partId = 2;
        // The body panel gets a damage record for every zone. The hood below gets four slots with
        // only slot 3 filled, so the impact code also meets null entries.
        body.zones.resize(kDamageZoneCount);
        for (int z = 0; z < kDamageZoneCount; ++z)
            body.zones[std::size_t(z)] = std::make_unique<PartZoneDamage>();
        hood.zones.resize(4);
        hood.zones[3] = std::make_unique<PartZoneDamage>();
        tree.BuildTree();
        // The front: zone 3 in the middle, 2 and 16 beside it, facing +z at z = 2.
        SetZone(system.Zone(3), -0.5f, 0.5f, 0.0f, 1.0f, 2.0f, 1.0f);
        SetZone(system.Zone(2), 0.5f, 1.0f, 0.0f, 1.0f, 2.0f, 1.0f);
        SetZone(system.Zone(16), -1.0f, -0.5f, 0.0f, 1.0f, 2.0f, 1.0f);
        // The rear, facing -z, and the roof zone 12 facing up.
        SetZone(system.Zone(7), -1.0f, 1.0f, 0.0f, 1.0f, -2.0f, -1.0f);
        SetZone(system.Zone(12), -1.0f, 1.0f, -2.0f, 2.0f, 0.0f, 0.0f);
        // The collection is passed by address. Tests change its fields between hits, such as
        // carTuning and latchStrength, and expect the next hit to follow the new values.
        system.SetDamageCollection(&collection);
        system.FinishLoad();
    }
    void TearDown() override
    {
        Pellian::Handler::Unregister(&messages.id);
        // The roof test installs a data object that is local to its body, so the pointer is
        // cleared here before another test can use it.
        Seam<IData>::Install(nullptr);
        EventSys::Shutdown();
    }

    // A wall across the front, closing at `speed` m/s.
    static ImpactRecord WallHit(float speed, float impulse = 0.0f)
    {
        ImpactRecord r;
        r.kind = 2;
        // The contact lies on the plane of the front zones, z = 2, and the normal points back at
        // the car. A closing speed is therefore a negative z velocity.
        r.contact[2] = 2.0f;
        r.normal[2] = -1.0f;
        r.relativeVelocity[2] = -speed;
        r.sideVector[0][2] = impulse;
        // The two scalars add up to the impulse the message reports: 40 + 2 = 42. The impulse
        // argument goes into the side vector instead, which feeds the classification.
        r.sideScalar[0] = 40.0f, r.sideScalar[1] = 2.0f;
        // The box reaches from 1.9 to 3.1 in z, from -3 to 3 in x and from -1.5 to 2.5 in y, so it
        // covers the whole front at z = 2.
        r.otherBox.centre[1] = 0.5f, r.otherBox.centre[2] = 2.5f;
        r.otherBox.half[0] = 3.0f, r.otherBox.half[1] = 2.0f, r.otherBox.half[2] = 0.6f;
        return r;
    }

    MallocEventAllocator allocator;
    LinearSpeedCurve curve;
    DamageCollection collection;
    // Declared after the curve and the collection, so it is destroyed before the data it was given
    // by address.
    AttachSystemInPhysics system{nullptr};
    Messages messages;
    bMatrix4 upright = IdentityMatrix();
};

TEST_F(DamageImpact, TwoMetresPerSecondWithSmallImpulsesDoesNothing)
{
    // Speed 2 and impulse 5 lie exactly on their limits. The limits are exclusive, so neither
    // counts.
    EXPECT_EQ(system.ApplyImpact(WallHit(2.0f, 5.0f), upright), 0u);
    EXPECT_TRUE(messages.car.empty());
    EXPECT_FLOAT_EQ(system.Zones().level[3], 0.0f);
    // At 2.01 m/s the damage is only about 0.045, below level 1, yet the hit is still classified.
    // The return value depends on speed and impulse, not on the level reached.
    EXPECT_EQ(system.ApplyImpact(WallHit(2.01f, 5.0f), upright), kImpactLight | kImpactDamage);
}

TEST_F(DamageImpact, WallHitRaisesTheFrontZoneAndReportsTheTouchedParts)
{
    // 10 m/s = 22.37 mph: damage 0.2237, past level 1 (0.1) and short of level 2 (0.4).
    EXPECT_EQ(system.ApplyImpact(WallHit(10.0f), upright), kImpactLight | kImpactDamage | kImpactHeavy);
    const float d = 10.0f * kMetresPerSecondToMph / 100.0f;
    // With d = 0.2237 the zone is (0.2237 - 0.1) / 0.3 = 0.41 of the way from level 1 to level 2,
    // so the level is about 1.41.
    EXPECT_NEAR(system.Zones().level[3], 1.0f + (d - 0.1f) / 0.3f, 1e-4f);
    // The two zones beside it cancel each other on an off-centre hit.
    EXPECT_FLOAT_EQ(system.Zones().share[2], 0.0f);
    EXPECT_FLOAT_EQ(system.Zones().share[16], 0.0f);
    EXPECT_FLOAT_EQ(system.Zones().level[7], 0.0f); // the rear faces away
    // The overall level takes the highest zone level here, because the plain parts' damage counts
    // only a tenth and stays well below it.
    EXPECT_NEAR(system.OverallLevel(), system.Zones().level[3], 1e-6f);
    ASSERT_EQ(messages.car.size(), 1u);
    const MNotifyCarDamage& m = messages.car[0];
    ASSERT_EQ(m.fPartCount, 2);
    // Ids 1 and 2 were set on the plain BODY and HOOD parts, not on the panels that share their
    // names.
    EXPECT_EQ(m.fPartIds[0], 1);
    EXPECT_EQ(m.fPartIds[1], 2);
    EXPECT_FLOAT_EQ(m.fImpulse, 42.0f);
    EXPECT_FLOAT_EQ(m.fPosition[2], 2.0f);
    EXPECT_EQ(m.fDirection, 1u | 8u);
    // The hood's damage follows its panel's accumulated damage.
    EXPECT_NEAR(system.Tree().Part(3).damage, std::min(3.0f, 3.0f * 1.25f * d), 1e-4f);
}

// A level is crossed only when a single hit is strong enough for it by itself. Accumulated small
// hits come to rest just under the threshold.
TEST_F(DamageImpact, SmallHitsStopJustBelowTheNextThreshold)
{
    // 0.15 damage each: the first reaches level 1, later ones accumulate to 0.001 below 0.4.
    const float speed = 15.0f / kMetresPerSecondToMph;
    for (int i = 0; i < 4; ++i)
        system.ApplyImpact(WallHit(speed), upright);
    EXPECT_LT(system.Zones().level[3], 2.0f);
    EXPECT_NEAR(system.Tree().Part(0).zones[3]->damage, 0.4f - 0.001f, 1e-3f);
}

TEST_F(DamageImpact, OnItsRoofTheCarIsTotalledUnlessTheDataValueForbidsIt)
{
    bMatrix4 roof = IdentityMatrix();
    // Turning both y and z round is half a turn about x, so the car's up axis points down while
    // the matrix remains a proper rotation.
    roof.At(1, 1) = -1.0f, roof.At(2, 2) = -1.0f;
    system.ApplyImpact(WallHit(10.0f), roof);
    EXPECT_TRUE(system.IsTotalled());
    EXPECT_FLOAT_EQ(system.GetOverallDamage(), 1.0f);

    // A second system is needed because the first is already totalled. The data object is
    // installed before this one loads and takes its hit.
    AttachSystemInPhysics second(nullptr);
    Data3016 data;
    Seam<IData>::Install(&data);
    second.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    second.Tree().BuildTree();
    second.SetDamageCollection(&collection);
    second.FinishLoad();
    second.ApplyImpact(WallHit(10.0f), roof);
    // 2.99 keeps the integer part at 2, one step short of the 3 that means totalled.
    EXPECT_FLOAT_EQ(second.OverallLevel(), 2.99f);
}

// Each refused hit is a 10 m/s one that would otherwise set all three bits, so a result of 0 can
// come only from the condition being tested.
TEST_F(DamageImpact, IgnoredWhileSuspendedImmuneOrForKindThree)
{
    system.SetSuspended(true);
    EXPECT_EQ(system.ApplyImpact(WallHit(10.0f), upright), 0u);
    system.SetSuspended(false);
    system.SetImmune(true);
    EXPECT_EQ(system.ApplyImpact(WallHit(10.0f), upright), 0u);
    // Cleared before the interface call, so that IsImmune below can be true only if
    // SetDamageDisabled set it.
    system.SetImmune(false);
    // The race's damage switch, through the system's interface, is the immunity.
    static_cast<IAttachmentSystem&>(system).SetDamageDisabled(true);
    EXPECT_TRUE(system.IsImmune());
    EXPECT_EQ(system.ApplyImpact(WallHit(10.0f), upright), 0u);
    static_cast<IAttachmentSystem&>(system).SetDamageDisabled(false);
    EXPECT_FALSE(system.IsImmune());
    ImpactRecord three = WallHit(10.0f);
    three.kind = 3;
    EXPECT_EQ(system.ApplyImpact(three, upright), 0u);
    // None of the four refused hits may have sent a message either.
    EXPECT_TRUE(messages.car.empty());
}

// A wall contact in the middle of the front, as the physics side records it: the record carries
// no box, so a patch of wall is made at the contact, facing along the normal and wider than the
// front zone, which then takes the hit whole.
TEST_F(DamageImpact, CollisionRecordsReachTheResponseAfterTheFirstUpdate)
{
    // Starts zeroed, so the fields the test leaves alone, including both body handles, read as
    // zero.
    Sim::Collision::Info record{};
    record.kindFlags = 2;
    record.contactPoint = bVector3{0.0f, 0.5f, 2.0f};
    record.normal = bVector3{0.0f, 0.0f, -1.0f};
    // This field is a raw 32-bit word that DecodeCollision reads as a float, so the test stores
    // the bit pattern of -10.0f. A plain conversion would store a different number.
    record.unread0[2] = std::bit_cast<uint32_t>(-10.0f);
    record.velocity2 = bVector3{0.0f, 0.0f, -1.0f};
    // This word and rest[0] hold the two side scalars, again as float bits. Their sum, 30 + 5 =
    // 35, is the impulse expected in the message at the end.
    record.velocityPad = std::bit_cast<uint32_t>(30.0f);
    record.rest[0] = std::bit_cast<uint32_t>(5.0f);

    const ImpactRecord decoded = DecodeCollision(record);
    EXPECT_EQ(decoded.kind, 2u);
    EXPECT_FLOAT_EQ(decoded.relativeVelocity[2], -10.0f);
    EXPECT_FLOAT_EQ(decoded.sideScalar[0] + decoded.sideScalar[1], 35.0f);
    // The patch is centred on the contact point itself, with the same half size on all three axes.
    EXPECT_FLOAT_EQ(decoded.otherBox.centre[2], 2.0f);
    EXPECT_EQ(decoded.surfaceKind[0], 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(decoded.otherBox.half[k], kWorldContactHalf) << k;
    // Third axis along the normal, first level along the wall, second up.
    EXPECT_FLOAT_EQ(decoded.otherBox.axes[2][2], -1.0f);
    // The direction along the wall may point either way, so only its size is checked.
    EXPECT_FLOAT_EQ(std::fabs(decoded.otherBox.axes[0][0]), 1.0f);
    EXPECT_FLOAT_EQ(decoded.otherBox.axes[0][1], 0.0f);
    EXPECT_FLOAT_EQ(decoded.otherBox.axes[1][1], 1.0f);

    // OnCollision takes no matrix, unlike ApplyImpact, so it depends on the one kept from the last
    // Update. Until there is one, the record is dropped and not queued: only one message arrives
    // in the end.
    system.OnCollision(record);
    EXPECT_TRUE(messages.car.empty()) << "no body matrix before the first update";
    system.Update(upright, 1.0f / 60.0f, false);
    system.OnCollision(record);
    const float d = 10.0f * kMetresPerSecondToMph / 100.0f;
    // The same speed through ApplyImpact gives the same level, about 1.41, so both entry points
    // agree.
    EXPECT_NEAR(system.Zones().level[3], 1.0f + (d - 0.1f) / 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(system.Zones().level[7], 0.0f); // the rear faces away
    ASSERT_EQ(messages.car.size(), 1u);
    EXPECT_FLOAT_EQ(messages.car[0].fImpulse, 35.0f);
}

// ---- the other side of an object hit ----

// A struck body at a known place with a known size; a vehicle one may carry a damage system.
class StruckBody : public PhysicsObject {
public:
    // The kind goes straight to PhysicsObject. The test uses 2 for the prop and 1 for the vehicle.
    StruckBody(int kind, const bVector3& at, const bVector3& half)
        : PhysicsObject(nullptr, kind, 0, 4), mAt(at), mHalf(half)
    {
    }
    void Update(float) override {}
    void GetTransform(bMatrix4* out) const override
    {
        *out = IdentityMatrix();
        // The position goes into row 3, the translation row of the matrix.
        out->At(3, 0) = mAt.x, out->At(3, 1) = mAt.y, out->At(3, 2) = mAt.z;
    }
    void GetHalfExtents(bVector3* out) const override { *out = mHalf; }
    // Gives the body's own interface table, so that a StruckDamage built on it belongs to this
    // body and can be found from the body's handle.
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }

private:
    bVector3 mAt, mHalf;
};

struct StruckDamage : IDamageable {
    using IDamageable::IDamageable;
    void Destroy() override {}
    IAttachmentSystem* GetDamageSystem() const override { return system; }
    // Set after construction, so the test can swap a loaded system for an unloaded one on the same
    // vehicle.
    IAttachmentSystem* system = nullptr;
};

// An object record (kind 1) names the other body by handle: a prop gives its own box and counts as
// an object; a vehicle with a damage system gives its bounds about its body, and one whose bounds
// are not there gives no zone damage; a handle nothing answers to keeps the patch at the contact.
TEST(DamageOtherSide, AnObjectHitTakesTheOtherBodysBoxOrItsVehicleBounds)
{
    StruckBody prop(2, {4.0f, 0.5f, 0.0f}, {0.3f, 0.4f, 0.5f});
    ImpactRecord r;
    r.kind = 1;
    // 0x77 is also passed to DescribeOtherSide as the car's own handle. The other side is
    // whichever of the two handles differs from it.
    r.handleA = 0x77; // this car
    r.handleB = prop.GetHandle();
    // 3.7 is the near face of the prop: its centre at 4.0 less its half width of 0.3.
    r.contact[0] = 3.7f;
    DescribeOtherSide(r, 0x77);
    EXPECT_TRUE(r.otherIsObject);
    EXPECT_FALSE(r.otherBoxMissing);
    EXPECT_FLOAT_EQ(r.otherBox.centre[0], 4.0f);
    EXPECT_FLOAT_EQ(r.otherBox.half[0], 0.3f);
    EXPECT_FLOAT_EQ(r.otherBox.half[2], 0.5f);

    // These half extents differ from the unit box on every axis, so the 0.5 expected below can
    // come only from the damage system's bounds.
    StruckBody car(1, {-5.0f, 0.0f, 0.0f}, {0.9f, 0.6f, 2.2f});
    StruckDamage damage(car.Table());
    AttachSystemInPhysics loaded(nullptr);
    loaded.FinishLoad(); // bounds: the unit box about the body
    damage.system = &loaded;
    ImpactRecord v;
    v.kind = 1;
    // The handles are swapped compared with the prop case, so the lookup must work from either
    // side.
    v.handleA = car.GetHandle(); // this car is side B
    v.handleB = 0x77;
    DescribeOtherSide(v, 0x77);
    EXPECT_FALSE(v.otherIsObject);
    EXPECT_FALSE(v.otherBoxMissing);
    EXPECT_FLOAT_EQ(v.otherBox.centre[0], -5.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(v.otherBox.half[k], 0.5f) << k;

    // FinishLoad is never called here, so the system has no bounds to give and the box is reported
    // missing, with no fallback to the body's own size.
    AttachSystemInPhysics unloaded(nullptr);
    damage.system = &unloaded;
    ImpactRecord m;
    m.kind = 1;
    m.handleA = car.GetHandle();
    m.handleB = 0x77;
    DescribeOtherSide(m, 0x77);
    EXPECT_TRUE(m.otherBoxMissing);

    Sim::Collision::Info unknown{};
    unknown.kindFlags = 1;
    unknown.body1 = 0x77;
    unknown.body2 = 0x7FFF0;
    unknown.normal = bVector3{1, 0, 0};
    // DecodeCollision has already put a patch at the contact. DescribeOtherSide finds no body for
    // 0x7FFF0 and must leave that patch as it is.
    ImpactRecord u = DecodeCollision(unknown);
    DescribeOtherSide(u, 0x77);
    EXPECT_FALSE(u.otherIsObject);
    EXPECT_FLOAT_EQ(u.otherBox.half[0], kWorldContactHalf);
    EXPECT_EQ(u.surfaceKind[1], 1);
}

// ---- a car that answers for its lights, glass and engine ----

struct ImpactCar {
    // Every interface below is constructed on this object, so it has to be declared first. In the
    // same way simable comes before vehicle, and calls before glass, because each is passed on by
    // address.
    UCOM::Object object;
    std::vector<std::string> calls;

    struct Simable : simtest::QuietSimable {
        explicit Simable(UCOM::Object* o) : QuietSimable(o) {}
        HSIMABLE GetHandle() const override { return 0x51; }
        IRigidBody* GetRigidBody() override { return body; }
        // Null by default, so the car has no rigid body until a test supplies one.
        IRigidBody* body = nullptr;
    } simable{&object};

    struct Vehicle : simtest::QuietVehicle {
        using QuietVehicle::QuietVehicle;
        void HidePart(uint32_t part) override { partsLeft.push_back(part); }
        void ShowPart(uint32_t part) override { partsBack.push_back(part); }
        std::vector<uint32_t> partsLeft, partsBack;
    } vehicle{&object, &simable};

    struct Engine : IEngineDamage {
        explicit Engine(UCOM::Object* o) : IEngineDamage(o) {}
        bool IsBlown() const override { return blown; }
        // Returns true only for the call that blows the engine. The assignment inside the
        // condition is deliberate: it sets the flag and gives the result.
        bool Blow() override { return !blown && (blown = true); }
        bool blown = false;
    } engine{&object};

    struct Glass : IDamageableVehicle {
        Glass(UCOM::Object* o, std::vector<std::string>* c) : IDamageableVehicle(o), calls(c) {}
        bool IsLightBroken(uint32_t m) const override { return (lightsBroken & m) != 0; }
        void SetLightBroken(uint32_t m, bool on) override { Set(lightsBroken, m, on, "LightBroken"); }
        bool IsLightDamaged(uint32_t m) const override { return (lightsDamaged & m) != 0; }
        void SetLightDamaged(uint32_t m, bool on) override { Set(lightsDamaged, m, on, "LightDamaged"); }
        bool IsWindowBroken(uint32_t m) const override { return (windowsBroken & m) != 0; }
        void SetWindowBroken(uint32_t m, bool on) override { Set(windowsBroken, m, on, "WindowBroken"); }
        bool IsWindowDamaged(uint32_t m) const override { return (windowsDamaged & m) != 0; }
        void SetWindowDamaged(uint32_t m, bool on) override { Set(windowsDamaged, m, on, "WindowDamaged"); }
        void SetToughnessOverride(float) override {}
        void EnableDamage(bool) override {}
        void LoadAttachments() override {}
        void UnloadAttachments() override {}
        // Shared by the four setters. It logs every call, even one that leaves the bits unchanged,
        // so damaging the same light twice would show up in the list.
        void Set(uint32_t& bits, uint32_t m, bool on, const char* name)
        {
            bits = on ? bits | m : bits & ~m;
            calls->push_back(std::string(name) + " " + std::to_string(m));
        }
        std::vector<std::string>* calls;
        uint32_t lightsBroken = 0, lightsDamaged = 0, windowsBroken = 0, windowsDamaged = 0;
    } glass{&object, &calls};
};

struct GlassMessages {
    std::vector<MNotifyGlassDamage> seen;
    uint32_t id = 0;
    static void On(const Pellian::Message& m, void* user)
    {
        static_cast<GlassMessages*>(user)->seen.push_back(reinterpret_cast<const MNotifyGlassDamage&>(m));
    }
};

TEST_F(DamageImpact, DeformedPanelsCrackGlassAndDamageLightsOnce)
{
    ImpactCar car;
    GlassMessages glass;
    glass.id = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(&GlassMessages::On, &glass, MNotifyGlassDamage::kType, 0, true),
        kDamageMessagePort);
    // This system is built on the car's simable, which is how it reaches the car's lights, glass
    // and engine. The fixture's own system has a null owner.
    AttachSystemInPhysics owned(&car.simable);
    owned.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    owned.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix()).partId = 1;
    AttachPart& hood = owned.Tree().AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartHasZones);
    owned.Tree().AddPart(MakeNameKey("HOOD"), IdentityMatrix()).partId = 2;
    hood.lattice = std::make_unique<DeformLattice>();
    const float p[2][3] = {{0, 0.5f, 1.5f}, {0.3f, 0.5f, 1.5f}};
    DamageSettings settings;
    settings.SetDefaults();
    ASSERT_TRUE(hood.lattice->BuildLattice(p, 2, {}, {}, nullptr, 0, settings, false));
    ResetDeformationBox(hood);
    hood.zones.resize(4);
    hood.zones[3] = std::make_unique<PartZoneDamage>();
    // Two directions to match the two lattice points, both pushing the panel inwards from the
    // front.
    hood.zones[3]->directions = {{0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, -0.5f}};
    owned.Tree().BuildTree();
    // Only the front zone gets a shape, copied from the fixture's system.
    owned.Zone(3) = system.Zone(3);
    // Lights damaged past 0.1 and broken past 0.5; windows crack past 0.1 and shatter past 0.15.
    const float thresholds[4] = {0.1f, 0.5f, 0.1f, 0.15f};
    // The four glass and light thresholds go into slots 4 to 7 of entry 3, after the level speeds.
    std::copy(thresholds, thresholds + 4, &collection.records[3][4]);
    owned.SetDamageCollection(&collection);
    owned.FinishLoad();

    owned.ApplyImpact(WallHit(10.0f), upright); // 0.2237 on the hood's front zone
    // 0.2237 is past 0.1 but short of 0.5, so both lights are damaged and neither breaks. It is
    // also past the 0.15 for shattering, yet window 1 only cracks.
    const std::vector<std::string> expected = {"LightDamaged 1", "LightDamaged 2", "WindowDamaged 1"};
    EXPECT_EQ(car.calls, expected);
    ASSERT_EQ(glass.seen.size(), 3u);
    EXPECT_EQ(glass.seen[0].fVehicle, 0x51u);
    EXPECT_EQ(glass.seen[0].fKind, MNotifyGlassDamage::kLight);
    EXPECT_EQ(glass.seen[1].fBit, 2u);
    EXPECT_EQ(glass.seen[2].fKind, MNotifyGlassDamage::kGlass);
    EXPECT_EQ(glass.seen[2].fBroken, 0u); // window 1 cracks but never shatters
    EXPECT_EQ(car.glass.windowsBroken, 0u);
    EXPECT_TRUE(owned.PartDeformed());
    // The pending deformation is applied by the next tick.
    owned.Update(upright, 1.0f / 60.0f, false);
    EXPECT_FALSE(owned.PartDeformed());
    EXPECT_FALSE(hood.flags & kPartDeformed);
    // The handler holds the address of the local glass object, so it has to be unregistered before
    // the test returns.
    Pellian::Handler::Unregister(&glass.id);
}

TEST_F(DamageImpact, ABlownEngineLiftsTheLevelToTwoOnce)
{
    ImpactCar car;
    std::vector<MNotifyCarDamage> overall;
    // Listens on a separate port from the fixture's handler, for the same message type, so impact
    // messages do not mix with announcements of the overall level.
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                static_cast<std::vector<MNotifyCarDamage>*>(user)->push_back(
                    reinterpret_cast<const MNotifyCarDamage&>(m));
            },
            &overall, MNotifyCarDamage::kType, 0, true),
        UCrc32::Constant("OverallDamage"));
    AttachSystemInPhysics owned(&car.simable);
    owned.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    owned.Tree().BuildTree();
    owned.FinishLoad();
    // Passing false changes the level without an announcement: the list holds just one message
    // after the engine blows.
    owned.SetOverallLevel(1.4f, false);
    owned.Update(upright, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(owned.OverallLevel(), 1.4f);
    car.engine.Blow();
    owned.Update(upright, 1.0f / 60.0f, false);
    // A second tick with the engine still blown must not announce again.
    owned.Update(upright, 1.0f / 60.0f, false);
    EXPECT_EQ(owned.OverallLevel(), 2.0f);
    ASSERT_EQ(overall.size(), 1u);
    EXPECT_EQ(overall[0].fVehicle, 0x51u);
    // A level above 2 stays where it is although the engine is still blown, so the rule only
    // raises the level and never pulls it down.
    owned.SetOverallLevel(2.5f, false);
    owned.Update(upright, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(owned.OverallLevel(), 2.5f);
    EXPECT_EQ(overall.size(), 1u);
    // Repair announces the cleared level too.
    owned.ResetDamage();
    EXPECT_EQ(owned.OverallLevel(), 0.0f);
    EXPECT_EQ(overall.size(), 2u);
    Pellian::Handler::Unregister(&id);
}

// ---- the plain model ----

uint32_t ModelBits(const ImpactRecord& r)
{
    const float v = std::hypot(r.relativeVelocity[0], r.relativeVelocity[1], r.relativeVelocity[2]);
    // The impulses of both sides are added as vectors before the length is taken, so opposite
    // impulses cancel.
    const float j = std::hypot(r.sideVector[0][0] + r.sideVector[1][0], r.sideVector[0][1] + r.sideVector[1][1],
                               r.sideVector[0][2] + r.sideVector[1][2]);
    return (v > 2 || j > 100 ? 1u : 0u) | (v > 2 || j > 5 ? 2u : 0u) | (v > 5 || j > 10 ? 4u : 0u);
}

// A zone's level after a hit of share D with accumulated damage a, written out from the rule.
void ModelZoneLevel(float& L, float& D, float a, const float t[4], float cap)
{
    float m = 0.0f;
    int l = int(std::floor(L));
    if (L < 3.0f) {
        m = D;
        while (true) {
            // Limiting the index to 2 keeps t[l + 1] inside the four thresholds.
            l = std::min(int(std::floor(L)), 2);
            // A hit weaker than the threshold of the level already reached adds nothing. At level
            // 1, whose threshold is 0.1, a hit of 0.05 is dropped.
            if (t[l] > m) {
                m = 0.0f;
                break;
            }
            if (a + m < t[l + 1])
                break;
            // Crossing needs the hit alone to reach the next threshold, and a level still below
            // cap. Otherwise the damage is cut so that the total ends 0.001 short. With a = 0.3
            // and a threshold of 0.4, a hit of 0.15 becomes 0.099.
            if (cap <= L || m < t[l + 1]) {
                m = t[l + 1] - a - 0.001f;
                break;
            }
            // Moves up one whole level and tests again, so a single strong hit can climb several
            // levels.
            L = std::clamp(std::floor(L) + 1.0f, 0.0f, 3.0f);
            if (!(L < 3.0f))
                break;
        }
        m = std::min(m, 1.0f);
    }
    // The trimming above can go below zero when the accumulated damage is already past the
    // threshold. A hit must never take damage away.
    D = std::max(m, 0.0f);
    if (L < 3.0f) {
        l = std::min(int(std::floor(L)), 2);
        const float span = t[l + 1] - t[l];
        // The fraction stops at 0.99, so it can't round up into the next level; only the loop
        // above changes the integer part. Two equal thresholds give 0 rather than a division by
        // zero.
        const float f = span > 0.0f ? std::clamp((D + a - t[l]) / span, 0.0f, 0.99f) : 0.0f;
        L = std::floor(L) + f;
    }
}

TEST_F(DamageImpact, SeededImpactsFollowThePlainModel)
{
    // The seed is fixed, so a failing step can be reproduced. The system isn't repaired between
    // the 300 hits, so later ones start from high levels and large accumulated damage.
    std::mt19937 random(51);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int centredHits = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        ImpactRecord r = WallHit(unit(random) * 30.0f, unit(random) * 20.0f);
        r.kind = unit(random) < 0.5f ? 1u : 2u;
        r.otherIsObject = r.kind == 1 && unit(random) < 0.5f;
        r.otherObjectValue = unit(random) * 800.0f;
        collection.carTuning = unit(random) < 0.2f ? 0.0f : 500.0f;
        r.relativeVelocity[0] = (unit(random) - 0.5f) * 4.0f;
        // The box centre moves up to 1 to either side and its half width runs from 0.1 to 2.1, so
        // the hits range from narrow ones at one side to full-width ones.
        r.otherBox.centre[0] = (unit(random) - 0.5f) * 2.0f;
        r.otherBox.half[0] = 0.1f + unit(random) * 2.0f;
        r.normal[0] = unit(random) - 0.5f;

        // The levels, the overall level and the accumulated damage are copied before the hit,
        // because ApplyImpact changes all of them.
        ZoneLevels model = system.Zones();
        float overall = system.OverallLevel();
        float accumulated[kDamageZoneCount];
        for (int z = 0; z < kDamageZoneCount; ++z)
            accumulated[z] = system.Tree().Part(0).zones[std::size_t(z)]->damage;

        const uint32_t bits = system.ApplyImpact(r, upright);
        ASSERT_EQ(bits, ModelBits(r));
        if (!(bits & kImpactLight))
            continue;
        bool centred = false;
        float offset = 0.0f;
        // The shares come from the game's own function, not from the model. This test therefore
        // checks the level rules applied to the shares, not the geometry that produced them.
        ComputeZoneImpacts(r, true, upright, &system.Zone(0), collection, false, model.share, centred, offset);
        for (int z = 0; z < kDamageZoneCount; ++z) {
            float t[4];
            collection.LevelThresholds(z, t);
            ModelZoneLevel(model.level[z], model.share[z], accumulated[z], t, 3.0f);
            // The overall level starts from its value before the hit and takes the maximum, so a
            // hit can never lower it.
            overall = std::max(overall, model.level[z]);
        }
        if (!centred) {
            // The smaller share is taken from both sides: 0.3 and 0.1 become 0.2 and 0. It happens
            // after the levels were worked out, so the levels keep the effect of the full shares.
            for (auto [a, b] : {std::pair{2, 16}, std::pair{6, 19}}) {
                const float common = std::min(model.share[a], model.share[b]);
                model.share[a] -= common, model.share[b] -= common;
            }
        } else {
            // A centred hit moves the front zone's share to its neighbours, split by the offset,
            // unless that changes the integer part of the overall level.
            const ZoneLevels kept = model;
            // This is the share left after ModelZoneLevel trimmed it, not the raw one. With k =
            // 0.2 and an offset of 0.5 the neighbours get 0.3 and 0.1.
            const float k = model.share[3];
            model.share[2] = std::clamp(k + k * offset, 0.0f, 1.0f);
            model.share[16] = std::clamp(k - k * offset, 0.0f, 1.0f);
            model.share[3] = 0.0f;
            // The front zone starts again from level 0 with no share, so the call below rebuilds
            // its level from accumulated damage alone and the result stays under 1.
            model.level[3] = 0.0f;
            float t[4];
            collection.LevelThresholds(2, t);
            // The cap is the integer part of the overall level. At an overall level of 1.4, a
            // neighbour may climb to level 1 but is held just below 2.
            ModelZoneLevel(model.level[2], model.share[2], accumulated[2], t, std::floor(overall));
            collection.LevelThresholds(16, t);
            ModelZoneLevel(model.level[16], model.share[16], accumulated[16], t, std::floor(overall));
            collection.LevelThresholds(3, t);
            ModelZoneLevel(model.level[3], model.share[3], accumulated[3], t, 3.0f);
            const float top = std::max({model.level[2], model.level[16], model.level[3], overall});
            if (std::floor(top) != std::floor(overall)) {
                model.level[2] = kept.level[2], model.level[16] = kept.level[16];
                model.share[2] = kept.share[2], model.share[16] = kept.share[16], model.share[3] = kept.share[3];
            }
            ++centredHits;
        }
        for (int z = 0; z < kDamageZoneCount; ++z) {
            ASSERT_NEAR(system.Zones().level[z], model.level[z], 1e-5f) << "zone " << z;
            ASSERT_NEAR(system.Zones().share[z], model.share[z], 1e-5f) << "zone " << z;
        }
        // Parts without zones count through the sum of their damage divided by ten, limited to 3.
        // One part at its full 3 adds only 0.3, so this matters when many parts are damaged.
        float parts = 0.0f;
        for (int p = 0; p < system.Tree().PartCount(); ++p)
            if (!system.Tree().Part(p).HasZones())
                parts += system.Tree().Part(p).damage;
        ASSERT_NEAR(system.OverallLevel(), std::max(overall, std::min(3.0f, parts / 10.0f)), 1e-5f);
        ASSERT_TRUE(std::isfinite(system.OverallLevel()));
    }
    // Guards against a run in which the hits did no real damage and the comparisons proved
    // nothing.
    EXPECT_GT(system.OverallLevel(), 1.0f);
    EXPECT_GT(centredHits, 0); // both branches of the front balance were exercised
}

} // namespace

namespace {

TEST_F(DamageImpact, SnapshotsBringTheDamageBackAfterARepair)
{
    // A system that never loaded reports size 0, which is also the result for every refused call
    // below.
    EXPECT_EQ(AttachSystemInPhysics(nullptr).WriteDamageState(nullptr, 0), 0u) << "unloaded";
    system.ApplyImpact(WallHit(10.0f), upright);
    AttachPart& hood = system.Tree().Part(3);
    // The flags are set by hand, without going through a real break. The list of free parts
    // checked after reading must then have been rebuilt from the flags in the snapshot.
    hood.flags |= kPartDetached | kPartFree;
    const float level = system.Zones().level[3];
    const float overall = system.OverallLevel();
    const float accumulated = system.Tree().Part(0).zones[3]->damage;
    ASSERT_GT(level, 1.0f);

    // A null buffer asks for the size needed, so callers measure first and write second.
    const std::size_t size = system.WriteDamageState(nullptr, 0);
    std::vector<uint8_t> snapshot(size);
    EXPECT_EQ(system.WriteDamageState(snapshot.data(), size - 1), 0u) << "too small a buffer";
    ASSERT_EQ(system.WriteDamageState(snapshot.data(), snapshot.size()), size);

    // The repair clears the state first, so the values checked afterwards can come only from the
    // snapshot.
    system.ResetDamage();
    ASSERT_EQ(system.Zones().level[3], 0.0f);
    EXPECT_EQ(system.ReadDamageState(snapshot.data(), size - 1), 0u) << "a short snapshot is refused";
    ASSERT_EQ(system.ReadDamageState(snapshot.data(), snapshot.size()), size);
    EXPECT_FLOAT_EQ(system.Zones().level[3], level);
    EXPECT_FLOAT_EQ(system.OverallLevel(), overall);
    EXPECT_FLOAT_EQ(system.Tree().Part(0).zones[3]->damage, accumulated);
    EXPECT_TRUE(hood.flags & kPartDetached);
    ASSERT_EQ(system.Tree().FreeParts().size(), 1u);
    EXPECT_EQ(system.Tree().FreeParts()[0], &hood);

    // Another car's layout is refused and changes nothing.
    AttachSystemInPhysics other(nullptr);
    other.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    other.Tree().BuildTree();
    other.FinishLoad();
    // This car has one part where the snapshot was taken from four, so the layouts do not match.
    EXPECT_EQ(other.ReadDamageState(snapshot.data(), snapshot.size()), 0u);
    EXPECT_EQ(other.OverallLevel(), 0.0f);
}

TEST_F(DamageImpact, ReadingASnapshotTellsTheVehicleWhichPartsAreGone)
{
    ImpactCar car;
    AttachSystemInPhysics owned(&car.simable);
    // The parts are BODY 0, HOOD 1, PLATE 2 and the DOOR panel 3. Only the door has zones, which
    // is what makes it a body panel.
    owned.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix());
    owned.Tree().AddPart(MakeNameKey("HOOD"), IdentityMatrix());
    owned.Tree().AddPart(MakeNameKey("PLATE"), IdentityMatrix());
    AttachPart& panel = owned.Tree().AddPart(MakeNameKey("DOOR"), IdentityMatrix(), kPartHasZones);
    owned.Tree().BuildTree();
    owned.Sockets().AddSocket(MakeNameKey("SOCKET_PLATE"), MakeNameKey("LICENSE_PLATE"), "plate");
    // Ties the socket to part 2, the plate. Sockets() gives read-only access, hence the cast. From
    // here on the vehicle is told about this part by the socket's LICENSE_PLATE key instead of the
    // part's own name.
    const_cast<AttachSocket&>(owned.Sockets().Sockets()[0]).partIndex = 2;
    owned.FinishLoad();
    owned.Tree().Part(1).flags |= kPartDetached;
    owned.Tree().Part(2).flags |= kPartDetached | kPartLatched;
    panel.flags |= kPartDetached; // a body panel is not a part the vehicle shows
    std::vector<uint8_t> snapshot(owned.WriteDamageState(nullptr, 0));
    ASSERT_EQ(owned.WriteDamageState(snapshot.data(), snapshot.size()), snapshot.size());
    owned.ResetDamage();
    // Neither setting the flags by hand nor repairing reports a part as gone, so the list checked
    // at the end is filled by the read alone.
    EXPECT_TRUE(car.vehicle.partsLeft.empty());
    // The repair put every part that is not a body panel back on the car.
    const std::vector<uint32_t> back = {MakeNameKey("BODY"), MakeNameKey("HOOD"), MakeNameKey("LICENSE_PLATE")};
    EXPECT_EQ(car.vehicle.partsBack, back);
    ASSERT_EQ(owned.ReadDamageState(snapshot.data(), snapshot.size()), snapshot.size());
    // Only the detached parts are reported, in part order. BODY was never detached, and the door
    // is left out as a panel.
    const std::vector<uint32_t> expected = {MakeNameKey("HOOD"), MakeNameKey("LICENSE_PLATE")};
    EXPECT_EQ(car.vehicle.partsLeft, expected);
}

// A body that only answers for its size.
struct SizedBody : IRigidBody {
    explicit SizedBody(UCOM::Object* o) : IRigidBody(o) {}
    float GetMass() const override { return 1.0f; }
    // The position is zero and also serves as the velocity, so the body is at rest at the origin.
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3&) override {}
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = dimensions; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    bVector3 position{0, 0, 0};
    bVector3 dimensions{0.9f, 0.3f, 2.2f};
};

TEST_F(DamageImpact, BoundsAreTheUnitBoxWidenedByTheVehiclesBody)
{
    ImpactCar car;
    // Hides the fixture's system of the same name, because this test needs one that belongs to a
    // vehicle.
    AttachSystemInPhysics system(&car.simable);
    // Bounds far larger than the unit box, to show that widening starts afresh from the unit box
    // and does not grow whatever was set before.
    const float low[3] = {-5, -5, -5}, high[3] = {5, 5, 5};
    system.SetBounds(low, high);
    EXPECT_TRUE(system.WidenBoundsForVehicle()); // no body: the unit box
    system.FinishLoad();
    float l[3], h[3];
    ASSERT_TRUE(system.GetBounds(l, h));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(l[k], -0.5f);
        EXPECT_EQ(h[k], 0.5f);
    }

    UCOM::Object bodyObject;
    SizedBody body(&bodyObject);
    car.simable.body = &body;
    EXPECT_TRUE(system.WidenBoundsForVehicle());
    ASSERT_TRUE(system.GetBounds(l, h));
    // Each axis reaches the larger of 0.5 and the body's size, both ways.
    const float expected[3] = {0.9f, 0.5f, 2.2f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(h[k], expected[k]) << k;
        EXPECT_FLOAT_EQ(l[k], -expected[k]) << k;
    }
}

} // namespace

TEST_F(DamageImpact, DamagingHitsDentTheParticlesTheNextSubStepFinds)
{
    AttachPart& body = system.Tree().Part(0);
    body.lattice = std::make_unique<DeformLattice>();
    // The wall box covers z from 1.9 to 3.1, so the point at 2.4 lies inside it and the one at 1.5
    // outside.
    const float p[2][3] = {{0.0f, 0.5f, 2.4f}, {0.0f, 0.5f, 1.5f}}; // at the front, and well inside
    DamageSettings settings;
    settings.SetDefaults();
    ASSERT_TRUE(body.lattice->BuildLattice(p, 2, {}, {}, nullptr, 0, settings, false));
    ResetDeformationBox(body);

    // Speed 1.5 and impulse 4 are both under the lowest limits of 2 and 5.
    EXPECT_EQ(system.ApplyImpact(WallHit(1.5f, 4.0f), upright), 0u); // not damaging: no element
    EXPECT_TRUE(system.Volumes().Empty());
    system.ApplyImpact(WallHit(10.0f), upright);
    ASSERT_EQ(system.Volumes().Boxes().size(), 1u);
    EXPECT_EQ(body.lattice->Particles()[0].damage, 0.0f); // applied by the sub-step, not the hit
    // Update applies the queued box to the lattice and empties the queue, so each hit dents only
    // once.
    system.Update(upright, 1.0f / 60.0f, false);
    EXPECT_TRUE(system.Volumes().Empty());
    EXPECT_NEAR(body.lattice->Particles()[0].damage, 0.334f, 5e-4f);
    EXPECT_EQ(body.lattice->Particles()[1].damage, 0.0f);
    system.ApplyImpact(WallHit(10.0f), upright);
    system.Update(upright, 1.0f / 60.0f, false);
    // The same hit again adds far less than the first, 0.0715 against 0.334, so dents build up by
    // shrinking amounts.
    EXPECT_NEAR(body.lattice->Particles()[0].damage, 0.334f + 0.0715f, 5e-4f);
    // A repair empties the queue with the rest.
    system.ApplyImpact(WallHit(10.0f), upright);
    system.ResetDamage();
    EXPECT_TRUE(system.Volumes().Empty());
}

// Stands in for the code that throws off loose parts. It hands out a made-up handle and records
// the name key of each part launched.
struct LaunchedFragments : IPartFragments {
    std::vector<uint32_t> launched;
    bool Create(AttachPart& part) override
    {
        part.fragment = 0x2000; // a handle no object answers to
        return true;
    }
    void Launch(AttachPart& part, const bMatrix4&, const float*, const float*) override
    {
        launched.push_back(part.nameKey);
    }
    void PartLeft(AttachPart&) override {}
};

TEST_F(DamageImpact, AHeavyHitBreaksTheHoodOffAndReportsIt)
{
    // Hides the fixture's system. Neither part has zones, so BODY is part 0 and HOOD part 1 here,
    // unlike in the fixture.
    AttachSystemInPhysics system(nullptr); // the body rigid at the root, the hood on it
    system.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix()).partId = 1;
    system.Tree().AddPart(MakeNameKey("HOOD"), IdentityMatrix()).partId = 2;
    // A single rigid attachment holds the hood to the body, anchored at the z = 2 plane where the
    // wall touches.
    std::vector<AttachmentRecord> records(1);
    AttachmentRecord& latch = records[0];
    latch.flags |= kAttachRigid;
    latch.anchorPartKey = MakeNameKey("BODY");
    latch.heldPartKey = MakeNameKey("HOOD");
    latch.anchorPoint[1] = 0.5f, latch.anchorPoint[2] = 2.0f; // at the front
    latch.damageLevels[0] = 10, latch.damageLevels[1] = 20, latch.damageLevels[2] = 30;
    system.Tree().SetAttachments(records);
    system.Tree().BuildTree();
    system.SetDamageCollection(&collection);
    system.FinishLoad();
    LaunchedFragments fragments;
    system.SetPartFragments(&fragments);
    // The tests below watch the record held by the tree, not the local one it was set from.
    AttachmentRecord& a = system.Tree().Attachments()[0];

    // Without the class's latch strength a strong hit does nothing to attachments.
    system.ApplyImpact(WallHit(30.0f), upright);
    EXPECT_EQ(a.damageAmount, 0.0f);
    // Takes effect on the next hit without loading again, because the system reads the fixture's
    // collection through its pointer.
    collection.latchStrength = 10.0f;
    // Damaging but not heavy (4 m/s): no attachment damage either.
    system.ApplyImpact(WallHit(4.0f), upright);
    EXPECT_EQ(a.damageAmount, 0.0f);
    // Earlier hits have sent messages too. Clearing them makes the first entry below the one from
    // the hit that breaks the hood off.
    messages.car.clear();
    system.ApplyImpact(WallHit(30.0f), upright);
    EXPECT_NE(a.flags & kAttachBroken, 0);
    AttachPart& hood = system.Tree().Part(1);
    EXPECT_NE(hood.flags & kPartDetached, 0u);
    ASSERT_EQ(fragments.launched.size(), 1u);
    EXPECT_EQ(fragments.launched[0], MakeNameKey("HOOD"));
    EXPECT_EQ(system.RefreshCounter(), 30);
    EXPECT_TRUE(system.GetRenderRefresh());
    EXPECT_FLOAT_EQ(hood.damage, 3.0f); // a part that came off counts whole
    ASSERT_FALSE(messages.car.empty());
    const MNotifyCarDamage& m = messages.car[0];
    EXPECT_NE(std::find(m.fPartIds, m.fPartIds + m.fPartCount, 2), m.fPartIds + m.fPartCount);
    // The refresh counter runs down with the sub-steps; a repair puts the hood back.
    system.Update(upright, 0.1f, false);
    // 30 to 24 is six sub-steps, which is 0.1 s at 60 steps a second.
    EXPECT_EQ(system.RefreshCounter(), 24);
    system.ResetDamage();
    EXPECT_EQ(hood.flags & kPartDetached, 0u);
    EXPECT_EQ(a.flags & kAttachBroken, 0);
    EXPECT_EQ(hood.fragment, 0u); // the flying piece is let go
}
