/*
 * Builds a car with a hand-written body and a damage behaviour, feeds it impacts, collision
 * records and task ticks, and checks damage, zone levels, shock, tyres and event keys. The car's
 * surroundings are recorders and stubs that the fixture installs before a test and clears after
 * it. Tests either call OnImpact directly, which goes past the collision filter, or go through
 * OnCollision with a record whose two sides hold different values. Tuning is written into an
 * attribute collection before the behaviour is built. The sequence log is shared by the whole car,
 * so the order of its entries is part of what is checked. One long test compares 400 random
 * impacts with a second, simpler calculation of the same rules.
 */
#include "game/vehicle/DamageVehicle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CarTuningFixture.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/damage/public/IDamageModel.h"
#include "game/data/public/IData.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SimTask.h"
#include "game/vehicle/DrawVehicle.h"

namespace {

using CarTuningFixture::TestCar;

// ---- stand-ins ----

// The event sequences of a car: every input is logged as {sequence key, stimulus}.
struct SeqInput {
    // Zero stands for an input sent to the engine as a whole; otherwise this is the key of the
    // zone sequence that received it.
    uint32_t sequence;
    uint32_t key;
    bool operator==(const SeqInput& o) const { return sequence == o.sequence && key == o.key; }
};

// Writes to the engine's log through a pointer it does not own, so inputs to different zones land
// in one list in the order they were sent.
struct RecordingSequence : EventSequencer::ISystem {
    RecordingSequence(uint32_t key, std::vector<SeqInput>* log) : key(key), log(log) {}
    void Stimulus(uint32_t, const EventSequencer::IContext*) override {}
    // Zone inputs have to arrive with kind 2. The engine-wide Input below makes no such check.
    void Input(uint32_t stimulus, float, uint32_t, int kind) override
    {
        EXPECT_EQ(kind, 2);
        log->push_back({key, stimulus});
    }
    float GetRate() const override { return 1.0f; }
    void Reset(float, float) override {}
    uint32_t key;
    std::vector<SeqInput>* log;
};

// Holds one sequence for each damage zone. The sequences point at this object's own log, so an
// engine must stay where it was built: a copied or moved log would leave them writing to the old
// address.
struct RecordingEngine : EventSequencer::IEngine {
    RecordingEngine()
    {
        for (int z = 0; z < DamageVehicle::kNumZones; ++z) {
            const uint32_t key = DamageVehicle::ZoneSequenceKey(z);
            sequences.emplace(key, std::make_unique<RecordingSequence>(key, &log));
        }
    }
    uint32_t GetHandle() const override { return 1; }
    void Stimulus(uint32_t, const EventSequencer::IContext*) override {}
    // An unknown key gives null, as does the key 0 that ZoneSequenceKey returns for a zone past
    // the last.
    EventSequencer::ISystem* FindSystem(uint32_t key) override
    {
        auto found = sequences.find(key);
        return found != sequences.end() ? found->second.get() : nullptr;
    }
    // The repair key comes in here, which is why tests look for it under sequence 0.
    void Input(uint32_t stimulus, float, uint32_t, int) override { log.push_back({0, stimulus}); }
    void Reset(float) override {}
    std::map<uint32_t, std::unique_ptr<RecordingSequence>> sequences;
    std::vector<SeqInput> log;
};

// The engine lives inside the car, so its log starts empty with each new car and can be read for
// as long as the car exists.
class SequencedCar : public TestCar {
public:
    EventSequencer::IEngine* GetSequencerEngine() override { return &engine; }
    RecordingEngine engine;
};

// Moves nothing by itself: velocity and up vector are whatever a test sets, while forces and
// torques are only collected. A test can therefore check the exact value of a push without an
// integrator changing the state between steps.
struct DamageBody : IRigidBody {
    explicit DamageBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return mass; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = half; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    // Both conversions leave the vector as it is, so points and normals given in world axes are
    // also the car's own, and a test can aim at a zone directly.
    void LocalToWorld(bVector3*, bool) const override {}
    void WorldToLocal(bVector3*, bool) const override {} // the body is not turned
    void GetUpVector(bVector3* out) const override { *out = up; }
    void GetForwardVector(bVector3* out) const override { *out = bVector3{0, 0, 1}; }
    float GetSpeed() const override { return std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z); }
    void AddForceAtPoint(const bVector3& f, const bVector3& p) override { forces.push_back({f, p}); }
    void AddTorque(const bVector3& t) override { torques.push_back(t); }
    void GetInertia(bVector3* out) const override { *out = bVector3{1000, 2000, 500}; }
    std::vector<std::pair<bVector3, bVector3>> forces;
    std::vector<bVector3> torques;
    float mass = 1500.0f;
    // Half extents, not full sizes. The front zones start beyond half of the z value, at 1.2, and
    // the impact at z = 2.0 in FrontHit lies well past that.
    bVector3 half{1.0f, 0.7f, 2.4f};
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 up{0, 1, 0};
};

// Damage notices go to a list of their own, so the size of the text log counts just destroyed,
// punctured and blown events.
struct Notices : IDamageNotices {
    void VehicleDestroyed(HSIMABLE v) override { log.push_back("destroyed " + std::to_string(v)); }
    void TirePunctured(HSIMABLE v, int w) override { log.push_back("punctured " + std::to_string(v) + " " + std::to_string(w)); }
    void TireBlown(HSIMABLE v, int w) override { log.push_back("blown " + std::to_string(v) + " " + std::to_string(w)); }
    void VehicleDamaged(HSIMABLE v, HSIMABLE other, float added, float damage, float toughness) override
    {
        // The handles are turned into floats so that one row can be compared as a whole: vehicle,
        // other vehicle (0 when there is none), damage added, total damage, toughness.
        damaged.push_back({float(v), float(other), added, damage, toughness});
    }
    std::vector<std::string> log;
    std::vector<std::vector<float>> damaged;
};

// Answers for the damage option alone. Any other id returns false and leaves the caller's value
// untouched. Tests change the option while a behaviour is alive to switch its visual damage on or
// off.
struct DataValues : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != DamageRacer::kDamageOptionValue)
            return false;
        *value = damageOption;
        return true;
    }
    int32_t damageOption = 0;
};

struct Cameras : ICameras {
    bool CinematicIsPlaying() override { return playing; }
    bool playing = false;
};

// The damage tuning: the layout scalars, then "Control", the damage-system flag and the curves.
constexpr uint16_t kControlOffset = DamageSpecs::kLayoutSize;          // 3 words
// An array takes 8 bytes beyond its elements, so the three control words fill 8 + 12 = 20 bytes
// before the flag. The mass-ratio array fills 8 + 32 = 40 in the same way.
constexpr uint16_t kFlagOffset = kControlOffset + 8 + 12;              // 1 word
constexpr uint16_t kMassRatioOffset = kFlagOffset + 4;                 // 8 floats
constexpr uint16_t kResistanceOffset = kMassRatioOffset + 8 + 32;      // 8 floats

// The two factor arrays have no initial values, so start from DefaultTuning and change single
// fields. The field order is free, since Write places each value at its offset.
struct DamageTuning {
    float levelFactor[10];
    float damageFactor[10];
    // With these values one normalised unit is an impulse of 10000, a hit has to add more than
    // 0.01 / 2 = 0.005 to count, and a shock fades from 1 to 0 in two seconds.
    float effectsRange = 0, shockDecayTime = 2, shockImpulseScale = 10, minDamage = 0.01f, damageRange = 0,
          toughness = 2, impulseUnit = 10;
    uint32_t include = 0xFFFFFFFF, exclude = 0;
    uint32_t attachments = 0;
};

// Each zone gets its own pair of factors, from 1.0 and 0.5 for zone 0 to 3.25 and 1.4 for zone 9,
// so that reading the wrong zone's entry shows up as a wrong number.
DamageTuning DefaultTuning()
{
    DamageTuning t;
    for (int z = 0; z < 10; ++z) {
        t.levelFactor[z] = 1.0f + 0.25f * float(z);
        t.damageFactor[z] = 0.5f + 0.1f * float(z);
    }
    return t;
}

// Per-tick task dt used throughout.
constexpr float kDamageDt = 1.0f / 60.0f;

// Owns the world around one damage behaviour. A test writes its tuning if the default does not
// suit, calls Make, and then drives the behaviour through the returned pointer.
class DamageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The collision table is created first and freed last, so it outlives every car and
        // behaviour made in between.
        Sim::Collision::CreateTable();
        IDamageNotices::Install(&notices);
        Seam<IData>::Install(&data);
        Seam<ICameras>::Install(&cameras);
        db = std::make_unique<TestAttributeDatabase>();
        std::vector<TestAttributeDatabase::Field> fields;
        // One field for each 4-byte word of the layout. The keys from 0x1000 up only have to
        // differ from one another, because Write sets these words by offset.
        for (uint16_t off = 0; off < DamageSpecs::kLayoutSize; off += 4)
            fields.push_back({uint32_t(0x1000 + off), off});
        fields.push_back({DamageSpecs::kControlKey, kControlOffset, 3});
        fields.push_back({DamageSpecs::kAttachmentsKey, kFlagOffset});
        fields.push_back({DamageSpecs::kMassRatioKey, kMassRatioOffset, 8});
        fields.push_back({Attrib::StringToKey("resistance"), kResistanceOffset, 8});
        db->AddClass(DamageSpecs::kClassKey, fields);
        specs = db->AddCollection(DamageSpecs::kClassKey, Attrib::kDefaultCollectionKey);
        // Tests that never call Write still get a complete set of values.
        Write(DefaultTuning());
    }
    // Takes things down from the inside out: the behaviour, its body, the cars they were built on,
    // then the tasks and handles, and last the database and the installed stubs. Clearing a stub
    // earlier would take it away from objects that still exist.
    void TearDown() override
    {
        damage.reset();
        body.reset();
        for (TestCar* c : cars)
            c->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
        Seam<ICameras>::Install(nullptr);
        Seam<IData>::Install(nullptr);
        IDamageNotices::Install(nullptr);
        Sim::Collision::FreeTable();
    }

    // Fills the collection in place. Call it before Make, as the tests do, so that the behaviour
    // is built with the new values already there.
    void Write(const DamageTuning& t)
    {
        for (int z = 0; z < 10; ++z) {
            // Each zone has an 8-byte pair, level factor first and damage factor 4 bytes later,
            // and kPairSlot says which pair. Slot 3, for instance, puts them at bytes 24 and 28.
            TestAttributeDatabase::SetValue(specs, uint16_t(8 * DamageSpecs::kPairSlot[z]), t.levelFactor[z]);
            TestAttributeDatabase::SetValue(specs, uint16_t(8 * DamageSpecs::kPairSlot[z] + 4), t.damageFactor[z]);
        }
        // The order here is the layout order and must not change. The ten pairs end at byte 80,
        // where effectsRange goes; toughness, sixth in the list, lands at 80 + 4 x 5 = 100.
        const float scalars[7] = {t.effectsRange, t.shockDecayTime, t.shockImpulseScale, t.minDamage,
                                  t.damageRange,  t.toughness,      t.impulseUnit};
        for (int i = 0; i < 7; ++i)
            TestAttributeDatabase::SetValue(specs, uint16_t(80 + 4 * i), scalars[i]);
        // The masks travel bit for bit through an array of floats. A numeric conversion would
        // round them and change which bits are set.
        TestAttributeDatabase::SetArray(specs, kControlOffset,
                                        {std::bit_cast<float>(t.include), std::bit_cast<float>(t.exclude), 0.0f});
        TestAttributeDatabase::SetValue(specs, kFlagOffset, t.attachments);
    }

    // A car with a body and a damage behaviour of kind D.
    template <class D>
    D* Make()
    {
        // The previous behaviour and body go before new ones are made, so Make can be called
        // several times in a test. The earlier car stays in the list until TearDown, but `car`
        // then points at the new one, whose handle and log differ.
        damage.reset();
        body.reset();
        car = NewCar<SequencedCar>();
        body = std::make_unique<DamageBody>(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car)));
        // Both are static, so they outlive the behaviour built from them.
        static const uint32_t implementation = 0;
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, car, implementation, GetBehaviorMechanics().damage};
        auto* d = new D(params);
        damage.reset(d);
        // The fixture keeps ownership. The pointer is good until the next Make, a reset of
        // `damage`, or TearDown.
        return d;
    }

    // A hit on the front of the car (zone 0) whose impulse gives `norm` normalised units.
    void FrontHit(DamageVehicle* d, float norm, ISimable* other = nullptr)
    {
        // The point is far enough forward for a front zone, and the normal has no sideways part,
        // so no corner is chosen. A norm of 2 becomes an impulse of 20000, which the tuned unit of
        // 10 turns back into 2.
        d->OnImpact(bVector3{0.0f, 0.0f, 2.0f}, bVector3{0.0f, 0.0f, -1.0f}, norm * 10000.0f, 5.0f, 0, other);
    }
    // Keeps the order in which the inputs arrived; pass 0 for those sent to the engine as a whole.
    std::vector<uint32_t> KeysOf(uint32_t sequence) const
    {
        std::vector<uint32_t> keys;
        for (const SeqInput& i : car->engine.log)
            if (i.sequence == sequence)
                keys.push_back(i.key);
        return keys;
    }

    Notices notices;
    DataValues data;
    Cameras cameras;
    std::unique_ptr<TestAttributeDatabase> db;
    Attrib::Collection* specs = nullptr;
    // Every car has to be created here, since TearDown kills just the cars in this list before it
    // runs the collector.
    template <class C>
    C* NewCar()
    {
        C* c = new C;
        cars.push_back(c);
        return c;
    }
    std::vector<TestCar*> cars; // killed and deleted through the physics-object collector
    // The car of the latest Make, or one a test assigns itself. It is not owned through this
    // pointer.
    SequencedCar* car = nullptr;
    std::unique_ptr<DamageBody> body;
    std::unique_ptr<Behavior> damage;
};

} // namespace

TEST(DamageZones, TheZoneRule)
{
    // The limits are half of these half extents: 0.5 in x, 0.4 in y and 1.0 in z, each to be
    // exceeded, not just met. A corner, the roof or the underside also needs a normal component
    // beyond 0.8, which is why -0.9 gives the right corner and -0.7 stays at the front.
    const bVector3 h{1.0f, 0.8f, 2.0f};
    struct Case {
        bVector3 p, n;
        int zone;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, -1.0f}, 0},   // front quarter, head on
        {{0.9f, 0.0f, 1.5f}, {-0.9f, 0.0f, -0.2f}, 5},  // front right, from the side
        {{0.9f, 0.0f, 1.5f}, {-0.7f, 0.0f, -0.7f}, 0},  // front right at 45 degrees: still the front
        {{-0.9f, 0.0f, 1.5f}, {0.9f, 0.0f, 0.0f}, 4},   // front left
        {{0.0f, 0.0f, -1.5f}, {0.0f, 0.0f, 1.0f}, 1},   // rear
        {{0.9f, 0.0f, -1.5f}, {-0.9f, 0.0f, 0.0f}, 7},  // rear right
        {{-0.9f, 0.0f, -1.5f}, {0.9f, 0.0f, 0.0f}, 6},  // rear left
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, 2},   // exactly a quarter of the length: the middle, x = 0
        {{0.0f, 0.5f, 0.0f}, {0.0f, -1.0f, 0.0f}, 8},   // roof
        {{0.0f, -0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, 9},   // underside
        {{0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}, 2},   // on the roof but glancing: a side by x
        {{0.3f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 3},   // right
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2},    // x exactly 0: left
    };
    for (const Case& c : cases)
        EXPECT_EQ(DamageVehicle::ClassifyZone(c.p, c.n, h), c.zone) << c.p.x << " " << c.p.y << " " << c.p.z;
    // The zone keys are hashes of the sequence names. An index past zone 9 gives 0 instead of
    // reading beyond the table.
    EXPECT_EQ(DamageVehicle::ZoneSequenceKey(0), UCrc32::HashString("DZ_FRONT"));
    EXPECT_EQ(DamageVehicle::ZoneSequenceKey(9), UCrc32::HashString("DZ_BOTTOM"));
    EXPECT_EQ(DamageVehicle::ZoneSequenceKey(10), 0u);
}

TEST_F(DamageFixture, TuningIsReadFromTheDefaultCollection)
{
    DamageVehicle* d = Make<DamageVehicle>();
    const DamageSpecs& s = d->GetSpecs();
    const DamageTuning t = DefaultTuning();
    for (int z = 0; z < 10; ++z) {
        EXPECT_EQ(s.LevelFactor(z), t.levelFactor[z]) << z;
        EXPECT_EQ(s.DamageFactor(z), t.damageFactor[z]) << z;
    }
    // Zone 10 does not exist, and its factor reads as 0.
    EXPECT_EQ(s.LevelFactor(10), 0.0f);
    EXPECT_EQ(s.toughness, 2.0f);
    EXPECT_EQ(s.impulseUnit, 10.0f);
    EXPECT_EQ(s.control.include, 0xFFFFFFFFu);
    EXPECT_FALSE(s.attachmentsEnabled);
    // The constants have to agree with the hash of the names they stand for, or lookups by name
    // and by constant would reach different fields.
    EXPECT_EQ(Attrib::StringToKey("Control"), DamageSpecs::kControlKey);
    EXPECT_EQ(Attrib::StringToKey("damagespecs"), DamageSpecs::kClassKey);
}

TEST_F(DamageFixture, StepsSevenFireSixStrengthKeysAndRaiseTheZoneToLevelTwoOnly)
{
    DamageTuning t = DefaultTuning();
    t.levelFactor[0] = 1.0f;
    Write(t);
    DamageVehicle* d = Make<DamageVehicle>();
    // 7.5 x 1.0 cuts down to 7 steps, but there are six strength keys, so the seventh step fires
    // nothing. The zone level stops at 2 in the same way.
    FrontHit(d, 7.5f); // steps = 7
    const uint32_t front = DamageVehicle::ZoneSequenceKey(0);
    // The sequence hears the plain hit first, then the strength keys in rising order, then the
    // level keys. No key for another vehicle appears, since the hit has none.
    std::vector<uint32_t> expected{DamageVehicle::kHitKey};
    for (uint32_t k : DamageVehicle::kStrengthKeys)
        expected.push_back(k);
    expected.push_back(DamageVehicle::kLevelKeys[0]);
    expected.push_back(DamageVehicle::kLevelKeys[1]);
    EXPECT_EQ(KeysOf(front), expected);
    EXPECT_EQ(d->GetZoneLevel(0), 2);
    // Zone 0 occupies the lowest bits of the packed value, so its level 2 reads directly as 2.
    EXPECT_EQ(d->GetZoneLevels(), 2u);

    // Again at level 2: no level keys; a level-1 hit changes nothing.
    car->engine.log.clear();
    // These give 2 steps and 1 step. Neither is above the level already reached, so strength keys
    // still fire but no level key does, and the smaller hit does not lower the zone.
    FrontHit(d, 2.0f);
    FrontHit(d, 1.0f);
    for (uint32_t k : KeysOf(front)) {
        EXPECT_NE(k, DamageVehicle::kLevelKeys[0]);
        EXPECT_NE(k, DamageVehicle::kLevelKeys[1]);
    }
    EXPECT_EQ(d->GetZoneLevel(0), 2);
}

TEST_F(DamageFixture, DamageAccruesAboveTheMinimumAndDestroysOnce)
{
    DamageVehicle* d = Make<DamageVehicle>();
    // increment = norm * 0.5 / 2; the minimum is 0.01 / 2.
    FrontHit(d, 0.02f); // 0.005: not above the minimum
    EXPECT_EQ(d->GetDamage(), 0.0f);
    EXPECT_TRUE(notices.damaged.empty());
    // 2 x 0.5 / 2 adds 0.5, so the notice below shows the same number as the amount added and as
    // the total.
    FrontHit(d, 2.0f);
    EXPECT_FLOAT_EQ(d->GetDamage(), 0.5f);
    ASSERT_EQ(notices.damaged.size(), 1u);
    EXPECT_EQ(notices.damaged[0], (std::vector<float>{float(car->GetHandle()), 0.0f, 0.5f, 0.5f, 2.0f}));
    EXPECT_FLOAT_EQ(d->GetHealth(), 0.5f);
    // 8 x 0.5 / 2 would add 2.0; the total stops at 1.0, and reaching it posts the destruction.
    FrontHit(d, 8.0f);
    EXPECT_EQ(d->GetDamage(), 1.0f);
    EXPECT_TRUE(d->IsDestroyed());
    EXPECT_EQ(notices.log, (std::vector<std::string>{"destroyed " + std::to_string(car->GetHandle())}));
    // Neither a second Destroy nor another hit posts anything once the car is destroyed. The two
    // damage notices are those of the hits before that point.
    d->Destroy();
    FrontHit(d, 8.0f); // a destroyed car takes no more damage
    EXPECT_EQ(notices.log.size(), 1u);
    EXPECT_EQ(notices.damaged.size(), 2u);

    d->Repair();
    EXPECT_EQ(d->GetDamage(), 0.0f);
    EXPECT_EQ(d->GetZoneLevels(), 0u);
    EXPECT_EQ(car->engine.log.back(), (SeqInput{0, DamageVehicle::kRepairKey}));
    // Repair clears the destroyed state as well, so the car can be destroyed again, with a second
    // notice.
    d->Destroy();
    EXPECT_EQ(notices.log.size(), 2u);
}

TEST_F(DamageFixture, RepairMendsTheEngineToo)
{
    struct EngineDamage : IEngineDamage {
        explicit EngineDamage(UCOM::Object* o) : IEngineDamage(o) {}
        bool Blow() override { return true; }
        void Repair() override { ++repairs; }
        int repairs = 0;
    };
    DamageVehicle* d = Make<DamageVehicle>();
    // Constructing the interface on the car's object is what lets the damage behaviour find it.
    // Being a local, it is gone again before TearDown kills the car.
    EngineDamage engine(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car)));
    d->SetWindowBroken(0x4, true);
    d->AddShock(0.9f);
    d->Repair();
    EXPECT_EQ(engine.repairs, 1);
    EXPECT_FALSE(d->IsWindowBroken(0x4));
    EXPECT_EQ(d->GetShock(), 0.0f);
}

TEST_F(DamageFixture, ToughnessOverrideAndDisabledDamage)
{
    DamageVehicle* d = Make<DamageVehicle>();
    // The override replaces the tuned toughness of 2, with which the same hit would have added
    // 0.5.
    d->SetToughnessOverride(4.0f);
    FrontHit(d, 2.0f); // 2 * 0.5 / 4
    EXPECT_FLOAT_EQ(d->GetDamage(), 0.25f);
    d->EnableDamage(false);
    FrontHit(d, 2.0f);
    EXPECT_FLOAT_EQ(d->GetDamage(), 0.25f);
    EXPECT_EQ(d->GetZoneLevel(0), 2); // visual damage still rises
}

TEST_F(DamageFixture, ACinematicFiresTheSequenceButAddsNoDamage)
{
    DamageVehicle* d = Make<DamageVehicle>();
    // The cinematic holds back the damage number alone; the zone's sequence still gets its keys.
    cameras.playing = true;
    FrontHit(d, 2.0f);
    EXPECT_EQ(d->GetDamage(), 0.0f);
    EXPECT_FALSE(KeysOf(DamageVehicle::ZoneSequenceKey(0)).empty());
}

// For a racer the option governs what is seen, not what is suffered. The hit adds 10 x 0.5 / 2 =
// 2.5, capped at 1.0, and destroys the car, while zones, lights and windows report no harm.
TEST_F(DamageFixture, RacerWithoutTheDamageOptionTakesDamageButNoVisualDamage)
{
    DamageRacer* d = Make<DamageRacer>();
    data.damageOption = 0;
    FrontHit(d, 10.0f);
    EXPECT_EQ(d->GetDamage(), 1.0f);
    EXPECT_EQ(notices.log.size(), 1u); // still destroyed
    EXPECT_EQ(d->GetZoneLevel(0), 0);
    EXPECT_EQ(d->GetZoneLevels(), 0u);
    d->SetLightBroken(0x3, true);
    d->SetWindowBroken(0x1, true);
    EXPECT_FALSE(d->IsLightBroken(0x3));
    EXPECT_FALSE(d->IsWindowBroken(0x1));

    // The option is consulted at each call, not kept from construction, so changing it takes
    // effect on the living behaviour.
    data.damageOption = 1;
    EXPECT_TRUE(d->IsLightBroken(0x3)); // destroyed: every light counts as broken
    d->Repair();
    EXPECT_FALSE(d->IsLightBroken(0x3));
    // Lights and windows are bit masks: breaking 0x2 leaves 0x1 whole, and a damaged window is
    // asked about separately from a broken one.
    d->SetLightBroken(0x2, true);
    d->SetWindowDamaged(0x4, true);
    EXPECT_TRUE(d->IsLightBroken(0x2));
    EXPECT_FALSE(d->IsLightBroken(0x1));
    EXPECT_TRUE(d->IsWindowDamaged(0x4));
    // One unit gives one step and so level 1. The mask 7 picks out the low bits, where zone 0 is
    // kept.
    FrontHit(d, 1.0f);
    EXPECT_EQ(d->GetZoneLevels() & 7u, 1u);
}

// The interface's other names reach the same damage: a level raised above two tenths, an
// impulse turned into a level by the mass and the tuning's scale.
TEST_F(DamageFixture, RaiseDamageLevelAndAddImpulseDamageActThroughTheInterface)
{
    DamageVehicle* d = Make<DamageVehicle>();
    // The calls below go through the base pointer, so it is the interface's own functions that are
    // exercised.
    IDamageable* damage = d;
    damage->RaiseDamageLevel(0.2f);
    EXPECT_EQ(d->GetShock(), 0.0f);
    damage->RaiseDamageLevel(0.6f);
    EXPECT_FLOAT_EQ(d->GetShock(), 0.6f);
    // The mass and the scale cancel out: 13500 / 1500 / 10 = 0.9. The higher level replaces 0.6;
    // adding the two would have hit the cap of 1.
    damage->AddImpulseDamage(1500.0f * 10.0f * 0.9f);
    EXPECT_FLOAT_EQ(d->GetShock(), 0.9f);
    // A negative impulse neither lowers the shock nor raises it.
    damage->AddImpulseDamage(-5.0f);
    EXPECT_FLOAT_EQ(d->GetShock(), 0.9f);
}

TEST_F(DamageFixture, ShockRisesAboveTwoTenthsAndDecays)
{
    DamageVehicle* d = Make<DamageVehicle>();
    // The limit itself is not enough: a shock has to be above 0.2 to register.
    d->AddShock(0.2f);
    EXPECT_EQ(d->GetShock(), 0.0f);
    d->AddShock(1.5f);
    EXPECT_EQ(d->GetShock(), 1.0f);
    // Half a second of a two-second decay takes off 0.25.
    d->OnTaskSimulate(0.5f); // decay 1 per 2 s
    EXPECT_FLOAT_EQ(d->GetShock(), 0.75f);
    // Shock keeps the larger of the old and new values and does not add them, so 0.5 leaves 0.75
    // alone.
    d->AddShock(0.5f);
    EXPECT_FLOAT_EQ(d->GetShock(), 0.75f);
    d->AddShockImpulse(1500.0f * 10.0f * 0.9f); // impulse / mass / scale = 0.9
    EXPECT_FLOAT_EQ(d->GetShock(), 0.9f);
    // This step would take off 1.0 from 0.9; the shock stops at 0 and does not go negative. The
    // elapsed time is the sum of both steps, 0.5 + 2.0.
    d->OnTaskSimulate(2.0f);
    EXPECT_EQ(d->GetShock(), 0.0f);
    EXPECT_FLOAT_EQ(d->GetElapsed(), 2.5f);
}

TEST_F(DamageFixture, TyresPunctureAndBlowAfterDeflating)
{
    struct Chassis : IChassis {
        explicit Chassis(UCOM::Object* o) : IChassis(o) {}
        const bVector3* GetWheelPosition(int) const override { return nullptr; }
        void MatchSpeed(float, bool) override {}
    };
    DamageRacer* d = Make<DamageRacer>();
    Chassis chassis(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car)));
    // The chassis was attached after the racer was built, so the racer is told that the suspension
    // changed.
    d->OnBehaviorChange(GetBehaviorMechanics().suspension);
    // Wheels are numbered 0 to 3. Indices on either side of that are ignored and send no notice.
    d->PunctureTire(4);
    d->PunctureTire(-1);
    EXPECT_TRUE(notices.log.empty());
    d->PunctureTire(2);
    d->PunctureTire(2); // already punctured
    // State 0 is whole, 1 punctured and 2 blown. CountBlownTires counts state 2 only, so a tyre
    // that is still deflating is left out.
    EXPECT_EQ(d->GetTireState(2), 1);
    EXPECT_EQ(d->GetTireState(4), 0);
    EXPECT_EQ(d->CountBlownTires(), 0);
    for (int i = 0; i < 9; ++i) // 0.15 s
        d->OnTaskSimulate(kDamageDt);
    EXPECT_EQ(d->GetTireState(2), 1);
    // The tenth tick, at about 0.167 s, is the one that turns the puncture into a blown tyre and
    // sends the second notice.
    d->OnTaskSimulate(kDamageDt);
    EXPECT_EQ(d->GetTireState(2), 2);
    EXPECT_EQ(d->CountBlownTires(), 1);
    const std::string h = std::to_string(car->GetHandle());
    EXPECT_EQ(notices.log, (std::vector<std::string>{"punctured " + h + " 2", "blown " + h + " 2"}));

    d->DamageWheel(1);
    // There is no wheel 7, so just one wheel counts as damaged.
    d->DamageWheel(7);
    EXPECT_EQ(d->CountDamagedWheels(), 1);
    EXPECT_EQ(d->GetWheelDamage(1), 1);
    d->Repair();
    EXPECT_EQ(d->CountBlownTires(), 0);
    EXPECT_EQ(d->CountDamagedWheels(), 0);
    // The interfaces answer through the car and are on the global lists while the racer lives.
    ISpikeable* spikeable = FindOn<ISpikeable>(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car)));
    ASSERT_NE(spikeable, nullptr);
    spikeable->PunctureTire(0);
    EXPECT_EQ(d->GetTireState(0), 1);
    EXPECT_TRUE(SpikeableList::Contains(DAMAGE_LIST_ALL, spikeable));
    EXPECT_EQ(WheelDamageList::Count(DAMAGE_LIST_ALL), 1);
    // Destroying the racer has to take its interfaces off the global lists, or the lists would
    // keep pointers to a dead object.
    damage.reset();
    EXPECT_EQ(SpikeableList::Count(DAMAGE_LIST_ALL), 0);
    EXPECT_EQ(WheelDamageList::Count(DAMAGE_LIST_ALL), 0);
}

// ---- the collision listener ----

namespace {

// A damage behaviour that records the impacts its listener lets through.
class ImpactLog final : public DamageVehicle {
public:
    explicit ImpactLog(const BehaviorParams& p) : DamageVehicle(p) {}
    // Does not call the base class, so an impact that gets through adds no damage and fires no
    // sequence. Shock can still change, because OnCollision applies it before it reaches this
    // call.
    void OnImpact(const bVector3& point, const bVector3& normal, float impulse, float speed, uint32_t surface,
                  ISimable* other) override
    {
        impacts.push_back({point, normal, impulse, speed, surface, other});
    }
    struct Impact {
        bVector3 point, normal;
        float impulse, speed;
        uint32_t surface;
        ISimable* other;
    };
    std::vector<Impact> impacts;
};

// Counts calls only, which is enough to show whether a collision or a task run reached the
// attachments.
struct RecordingDamageSystem : IAttachmentSystem {
    void OnCollision(const Sim::Collision::Info&) override { ++collisions; }
    void Update(const bMatrix4&, float, bool) override { ++updates; }
    int collisions = 0;
    int updates = 0;
};

// Remembers the latest system without deleting it. Do not read through `made` after an unload has
// run; a new load sets it again.
struct DamageModel : IDamageModel {
    IAttachmentSystem* CreateDamageSystem(ISimable*) override
    {
        made = new RecordingDamageSystem;
        return made;
    }
    RecordingDamageSystem* made = nullptr;
};

// Builds a collision in which the sides can be told apart: opposite contact points, different
// velocity vectors, surfaces 11 and 22, velocity changes 2.0 and 1.0. A value taken from the wrong
// side then fails a check. Floats that sit in integer words are stored as bit patterns. Pass 0 as
// a handle for a side without an object.
Sim::Collision::Info Record(uint32_t kind, HSIMABLE a, HSIMABLE b, float speed)
{
    Sim::Collision::Info r{};
    r.kindFlags = kind | 0x80u;
    r.unread0[0] = std::bit_cast<uint32_t>(speed);
    r.impact = 3000.0f;
    r.normal = bVector3{0.0f, 0.0f, 1.0f};
    r.contact1 = bVector3{0.1f, 0.2f, 0.3f};
    r.contact2 = bVector3{-0.1f, -0.2f, -0.3f};
    r.body1 = a;
    r.body2 = b;
    r.velocity1 = bVector3{1.0f, 2.0f, 3.0f};
    r.velocityPad = std::bit_cast<uint32_t>(2.0f);
    r.velocity2 = bVector3{4.0f, 5.0f, 6.0f};
    r.rest[0] = std::bit_cast<uint32_t>(1.0f);
    r.contactPad = 11;
    r.rest[4] = 22;
    return r;
}

} // namespace

TEST_F(DamageFixture, TheControlRecordFiltersImpacts)
{
    // The include mask has to match and the exclude mask must not; exclusion wins. The masks are
    // not compared with the record's own flags: each record carries 0x80 in kindFlags, yet the
    // last row excludes 0x80 and passes. The speed limit lets exactly 1.0 m/s through and stops
    // 0.99.
    struct Case {
        const char* name;
        uint32_t include, exclude, kind;
        float speed;
        bool passes;
    };
    const Case cases[] = {
        {"include 0 suppresses every impact", 0, 0, 2, 10.0f, false},
        {"everything in, nothing out", 0xFFFFFFFF, 0, 2, 1.0f, true},
        {"below 1 m/s", 0xFFFFFFFF, 0, 2, 0.99f, false},
        {"everything excluded", 0xFFFFFFFF, 0xFFFFFFFF, 2, 10.0f, false},
        {"barrier hits only (0x40), a barrier", 0x40, 0, 2, 5.0f, true},
        {"barrier hits only (0x40), the ground", 0x40, 0, 3, 5.0f, false},
        {"no other object (0x2) but barrier hits excluded", 0x2, 0x40, 2, 5.0f, false},
        {"no other object (0x2)", 0x2, 0x80, 2, 5.0f, true},
    };
    for (const Case& c : cases) {
        DamageTuning t = DefaultTuning();
        t.include = c.include;
        t.exclude = c.exclude;
        Write(t);
        ImpactLog* d = Make<ImpactLog>();
        // The car is body1 here, so the values of side A are expected: surface 11, contact z 0.3
        // and the first velocity vector.
        d->OnCollision(Record(c.kind, car->GetHandle(), 0, c.speed));
        EXPECT_EQ(d->impacts.size(), c.passes ? 1u : 0u) << c.name;
        if (c.passes && !d->impacts.empty()) {
            EXPECT_FLOAT_EQ(d->impacts[0].impulse, 1500.0f * 2.0f) << c.name; // mass x side-A change
            EXPECT_EQ(d->impacts[0].surface, 11u);
            EXPECT_EQ(d->impacts[0].point.z, 0.3f);
            EXPECT_EQ(d->GetLastContact().x, 1.0f);
        }
        damage.reset();
    }
}

TEST_F(DamageFixture, ATwoObjectCollisionDoublesTheImpulseAndShocksBeforeTheFilter)
{
    DamageTuning t = DefaultTuning();
    t.include = 0; // the Control record stops everything, the shock included
    Write(t);
    auto* other = NewCar<TestCar>();
    ImpactLog* d = Make<ImpactLog>();
    // impact 3000 / mass 1500 / scale 10 = 0.2: not above 0.2; a bigger one shocks.
    Sim::Collision::Info r = Record(1, other->GetHandle(), car->GetHandle(), 3.0f);
    // 6000 / 1500 / 10 = 0.4, clearly above the shock limit. The zero shock below can therefore
    // only come from the empty include mask.
    r.impact = 6000.0f;
    d->OnCollision(r);
    EXPECT_TRUE(d->impacts.empty());
    EXPECT_EQ(d->GetShock(), 0.0f); // an include mask of 0 stops it before the shock

    // A filter that refuses object contacts (barriers only) still lets the shock through first.
    t.include = 0x40;
    Write(t);
    // A new behaviour brings a new car, so the record has to be built again with the new handle.
    // The other car stays the same throughout.
    d = Make<ImpactLog>();
    r = Record(1, other->GetHandle(), car->GetHandle(), 3.0f);
    r.impact = 6000.0f;
    // The refused contact records no impact but leaves a shock of 0.4, which fixes the order:
    // empty mask, then shock, then filter.
    d->OnCollision(r);
    EXPECT_TRUE(d->impacts.empty());
    EXPECT_FLOAT_EQ(d->GetShock(), 0.4f);

    t.include = 0xFFFFFFFF;
    Write(t);
    d = Make<ImpactLog>();
    r = Record(1, other->GetHandle(), car->GetHandle(), 3.0f);
    r.impact = 6000.0f;
    d->OnCollision(r);
    EXPECT_FLOAT_EQ(d->GetShock(), 0.4f);
    ASSERT_EQ(d->impacts.size(), 1u);
    // Side B: 2 x mass x side-B change, the normal turned round, side B's point, vector and surface.
    EXPECT_FLOAT_EQ(d->impacts[0].impulse, 2.0f * 1500.0f * 1.0f);
    EXPECT_EQ(d->impacts[0].normal.z, -1.0f);
    EXPECT_EQ(d->impacts[0].point.z, -0.3f);
    EXPECT_EQ(d->impacts[0].surface, 22u);
    EXPECT_EQ(d->impacts[0].other, static_cast<ISimable*>(other));
    EXPECT_EQ(d->GetLastContact().x, 4.0f);
    EXPECT_FLOAT_EQ(d->impacts[0].speed, 3.0f);
}

TEST_F(DamageFixture, SlowCollisionsReachTheDamageSystemButNotTheImpact)
{
    DamageModel model;
    // Has to be installed before Make, because the behaviour asks for its attachment system while
    // it is being built.
    Seam<IDamageModel>::Install(&model);
    DamageTuning t = DefaultTuning();
    t.attachments = 1;
    Write(t);
    ImpactLog* d = Make<ImpactLog>();
    ASSERT_NE(model.made, nullptr);
    EXPECT_EQ(d->GetAttachmentSystem(), model.made);
    EXPECT_NE(d->GetAttachmentTask(), 0);
    // 0.5 m/s is below the limit for an impact, but the attachment system is told about the
    // collision all the same.
    d->OnCollision(Record(2, car->GetHandle(), 0, 0.5f));
    EXPECT_EQ(model.made->collisions, 1);
    EXPECT_TRUE(d->impacts.empty());
    d->OnTask(d->GetAttachmentTask(), kDamageDt);
    EXPECT_EQ(model.made->updates, 1);
    // Unloading: repaired now, the system goes at the task's next run.
    d->UnloadAttachments();
    // The unload is carried out in this run of the task, and the system is gone after it. Loading
    // again brings one back without waiting for a task run.
    d->OnTask(d->GetAttachmentTask(), kDamageDt);
    EXPECT_EQ(d->GetAttachmentSystem(), nullptr);
    d->LoadAttachments();
    EXPECT_NE(d->GetAttachmentSystem(), nullptr);
    // The model is a local of this test, so the global pointer to it has to be cleared before it
    // goes out of scope.
    Seam<IDamageModel>::Install(nullptr);
}

TEST_F(DamageFixture, ARolledCopCarIsDestroyedAfterSixSeconds)
{
    struct Chassis : IChassis {
        explicit Chassis(UCOM::Object* o) : IChassis(o) {}
        const bVector3* GetWheelPosition(int) const override { return nullptr; }
        void MatchSpeed(float, bool) override {}
        int GetNumWheelsOnGround() const override { return onGround; }
        int onGround = 0;
    };
    struct Collision : ICollisionBody {
        explicit Collision(UCOM::Object* o) : ICollisionBody(o) {}
        void SuspendModeling() override {}
        void ResumeModeling() override {}
        void SetGeometryFlag(uint32_t, bool) override {}
        bool IsInWorld() const override { return true; }
        void GetGroundNormal(bVector3* out) const override { *out = bVector3{0, 1, 0}; }
    };
    // The roll-over task exists as soon as the behaviour does. The test calls it by hand with
    // steps of half a second, so no scheduler takes part.
    DamageCopCar* d = Make<DamageCopCar>();
    UCOM::Object* table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
    Chassis chassis(table);
    Collision collision(table);
    ASSERT_NE(d->GetRollOverTask(), 0);
    body->up = bVector3{0.0f, -1.0f, 0.0f}; // on its roof
    for (int i = 0; i < 12; ++i)
        d->OnTask(d->GetRollOverTask(), 0.5f);
    // Twelve steps reach exactly 6.0 s, which is not yet enough: the time has to go beyond six
    // seconds.
    EXPECT_FLOAT_EQ(d->GetRollOverTime(), 6.0f);
    EXPECT_FALSE(d->IsDestroyed());
    // Landing on its wheels restarts the count.
    chassis.onGround = 4;
    d->OnTask(d->GetRollOverTask(), 0.5f);
    EXPECT_EQ(d->GetRollOverTime(), 0.0f);
    // One wheel touching the ground does not end a roll-over, whereas four did. The count starts
    // from 0, stands at 6.0 after twelve steps and destroys the car on the thirteenth, at 6.5.
    chassis.onGround = 1;
    for (int i = 0; i < 12; ++i)
        d->OnTask(d->GetRollOverTask(), 0.5f);
    EXPECT_FALSE(d->IsDestroyed());
    d->OnTask(d->GetRollOverTask(), 0.5f);
    EXPECT_TRUE(d->IsDestroyed());
    EXPECT_EQ(notices.log.size(), 1u);
    // On its side but the ground tilted under it the same way: not rolled.
    d->Repair();
    body->up = bVector3{1.0f, 0.0f, 0.0f};
    d->OnTask(d->GetRollOverTask(), 0.5f);
    EXPECT_EQ(d->GetRollOverTime(), 0.5f);
}

TEST_F(DamageFixture, TheFactoryMakesEachKindByName)
{
    // The car is made without Make, since here the car itself loads and unloads the behaviour by
    // the hash of its name.
    car = NewCar<SequencedCar>();
    for (const char* name : {"DamageVehicle", "DamageRacer", "DamageBoss", "DamageCopCar", "DamageHeli"}) {
        Behavior* b = car->LoadBehavior(GetBehaviorMechanics().damage, UCrc32::HashString(name), BehaviorCustomParams{});
        ASSERT_NE(b, nullptr) << name;
        EXPECT_NE(dynamic_cast<DamageVehicle*>(b), nullptr) << name;
        IDamageable* damageable = FindOn<IDamageable>(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car)));
        ASSERT_NE(damageable, nullptr) << name;
        EXPECT_EQ(damageable->GetHealth(), 1.0f);
        // Unloading leaves the car free for the next kind, so the interface found in each round
        // belongs to the behaviour just loaded.
        car->UnloadBehavior(GetBehaviorMechanics().damage);
    }
}

// The decisive check: a seeded stream of impacts against a plain model of the zone, steps,
// damage, level keys and events.
TEST_F(DamageFixture, ASeededStreamOfImpactsMatchesAPlainModel)
{
    // The fixed seed gives the same impacts on each run of a build. Another standard library may
    // draw different floats from it, so no expected number is written down; the model works them
    // out.
    std::mt19937 rng(4512);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> strength(0.0f, 3.0f);
    DamageTuning t = DefaultTuning();
    Write(t);
    DamageVehicle* d = Make<DamageVehicle>();
    auto* otherCar = NewCar<TestCar>();
    const bVector3 h = body->half;

    // The state of the model: total damage, the level of each zone, the inputs the log should hold
    // and how often the car was destroyed.
    float damage = 0.0f;
    int levels[10] = {};
    std::vector<SeqInput> expected;
    int destroyedPosts = 0;
    for (int i = 0; i < 400; ++i) {
        const bVector3 p{unit(rng) * h.x, unit(rng) * h.y, unit(rng) * h.z};
        bVector3 n{unit(rng), unit(rng), unit(rng)};
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = n * (1.0f / len);
        // Normals pointing straight along an axis now and then, to reach the corner and roof zones.
        if (i % 5 == 0)
            n = bVector3{p.x > 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
        // Runs after the sideways case and replaces it when both apply, as at i = 35.
        if (i % 7 == 0)
            n = bVector3{0.0f, p.y > 0 ? -1.0f : 1.0f, 0.0f};
        // Every fiftieth impact has no strength: it must still send the hit key, but no strength
        // key and no damage.
        const float impulse = strength(rng) * 10000.0f * (i % 50 == 0 ? 0.0f : 1.0f);
        ISimable* other = i % 3 == 0 ? otherCar : nullptr;

        // The plain model.
        const bool front = p.z > h.z / 2, rear = p.z < -h.z / 2;
        const bool right = p.x > h.x / 2 && n.x < -0.8f, left = p.x < -h.x / 2 && n.x > 0.8f;
        int zone;
        // The offsets lead to the corner numbers: front right 0 + 5 = 5, front left 0 + 4 = 4,
        // rear right 1 + 6 = 7, rear left 1 + 5 = 6. The ends are tried before roof and underside,
        // so a downward normal at the front still counts as front.
        if (front || rear)
            zone = (front ? 0 : 1) + (right ? (front ? 5 : 6) : left ? (front ? 4 : 5) : 0);
        else if (p.y > h.y / 2 && n.y < -0.8f)
            zone = 8;
        else if (p.y < -h.y / 2 && n.y > 0.8f)
            zone = 9;
        else
            zone = p.x > 0 ? 3 : 2;
        const float norm = impulse / 10000.0f;
        // The fraction is dropped: 2.9 units on zone 2, whose factor is 1.5, give 4.35 and so 4
        // steps.
        const int steps = int(norm * t.levelFactor[zone]);
        const float toughness = t.toughness;
        const float increment = norm * t.damageFactor[zone] / toughness;
        // A car already at 1.0 takes nothing more, so a destruction is counted once until the next
        // repair.
        if (damage < 1.0f && increment > t.minDamage / toughness) {
            damage = std::min(1.0f, damage + increment);
            if (damage >= 1.0f)
                ++destroyedPosts;
        }
        const uint32_t seq = DamageVehicle::ZoneSequenceKey(zone);
        expected.push_back({seq, DamageVehicle::kHitKey});
        if (other != nullptr)
            expected.push_back({seq, DamageVehicle::kOtherVehicleKey});
        for (int s = 0; s < std::min(steps, 6); ++s)
            expected.push_back({seq, DamageVehicle::kStrengthKeys[s]});
        const int level = std::min(steps, 2);
        // Only levels not reached before send a key. Going from 0 to 2 sends both, from 1 to 2
        // just the second, and a weaker hit none.
        for (int l = levels[zone] + 1; l <= level; ++l)
            expected.push_back({seq, DamageVehicle::kLevelKeys[l - 1]});
        levels[zone] = std::max(levels[zone], level);

        d->OnImpact(p, n, impulse, 3.0f, 0, other);
        // Stops at the first difference, because the later values build on this one and would all
        // fail with it.
        ASSERT_FLOAT_EQ(d->GetDamage(), damage) << i;
        for (int z = 0; z < 10; ++z)
            ASSERT_EQ(d->GetZoneLevel(z), levels[z]) << i << " zone " << z;
        // Waiting for a multiple of 40 leaves stretches in which a destroyed car is still being
        // hit, so the keys it goes on sending are covered too.
        if (damage >= 1.0f && i % 40 == 0) {
            d->Repair(); // the model starts again too
            damage = 0.0f;
            for (int& l : levels)
                l = 0;
            expected.push_back({0, DamageVehicle::kRepairKey});
        }
    }
    // Compares the whole history, so a missing, additional or misplaced key fails even where the
    // final state agrees.
    EXPECT_EQ(car->engine.log, expected);
    EXPECT_EQ(int(notices.log.size()), destroyedPosts);
    // Makes sure the stream was strong enough to destroy the car; otherwise the comparison of
    // notices could pass with nothing in it.
    EXPECT_GT(destroyedPosts, 0);
}

TEST_F(DamageFixture, ADestroyedBossIsSpunWhenFastAndPushedWhenSlow)
{
    data.damageOption = 1;
    DamageBoss* d = Make<DamageBoss>();
    // Alive: no reaction.
    body->velocity = bVector3{0, 0, 10};
    FrontHit(d, 1.0f);
    EXPECT_EQ(d->GetRequest(), DamageBoss::kNone);
    // A boss reacts only to a hit that comes after it was destroyed; destroying it requests
    // nothing by itself.
    d->Destroy();
    FrontHit(d, 1.0f);
    EXPECT_EQ(d->GetRequest(), DamageBoss::kSpinning);
    // The hit leaves a request, and the next simulation step takes it up as the reaction.
    d->OnTaskSimulate(kDamageDt);
    EXPECT_EQ(d->GetReaction(), DamageBoss::kSpinning);
    ASSERT_EQ(body->torques.size(), 1u);
    // The torque that gives 6 rad/s within one step: 6 x 2000 x 60 = 720000 N m, where 2000 is the
    // body's inertia about y.
    EXPECT_FLOAT_EQ(body->torques[0].y, 6.0f * 2000.0f / kDamageDt);
    // Still driving straight: the spin waits, then gives up after 3 s.
    for (int i = 0; i < 200; ++i)
        d->OnTaskSimulate(kDamageDt);
    // 200 steps of 1/60 s make 3.3 s, just past the limit. No force was added in that time.
    EXPECT_EQ(d->GetReaction(), DamageBoss::kDone);
    EXPECT_TRUE(body->forces.empty());

    // Slow: pushed up at a point along the normal (negated when it is across the car).
    d->Repair();
    // The repair ends the finished reaction, so the second destruction can start a new one at the
    // lower speed.
    d->Destroy();
    body->velocity = bVector3{0, 0, 2};
    d->OnImpact(bVector3{0.5f, 0.0f, 0.0f}, bVector3{-1.0f, 0.0f, 0.0f}, 10000.0f, 5.0f, 0, nullptr);
    EXPECT_EQ(d->GetRequest(), DamageBoss::kPushed);
    d->OnTaskSimulate(kDamageDt);
    d->OnTaskSimulate(kDamageDt);
    // One push over two steps: the force is not repeated, and the reaction ends with it.
    ASSERT_EQ(body->forces.size(), 1u);
    // The force that gives 2 m/s upward in one step: 2 x 1500 x 60 = 180000 N.
    EXPECT_FLOAT_EQ(body->forces[0].first.y, 2.0f * 1500.0f / kDamageDt); // the direction is not behind the car
    EXPECT_FLOAT_EQ(body->forces[0].second.x, 5.0f);                 // the normal (-1, 0, 0) turned round
    EXPECT_EQ(d->GetReaction(), DamageBoss::kDone);
}

namespace {

// The car's drawing, which records the model's partner.
IModel* AddDrawing(TestCar* car, std::unique_ptr<Behavior>* holder)
{
    static const BehaviorCustomParams custom{};
    static const uint32_t implementation = 0;
    // The holder owns the drawing, and the returned model is another view of the same object,
    // valid only until the holder is reset. It is null if the object made is not a model, so
    // callers check it.
    holder->reset(Behavior::Factory::CreateInstance(UCrc32::HashString("DrawTraffic"),
                                                   BehaviorParams{custom, car, implementation, GetBehaviorMechanics().draw}));
    return dynamic_cast<IModel*>(holder->get());
}

} // namespace

TEST_F(DamageFixture, TheFilterSeesTheModelsPartner)
{
    DamageTuning t = DefaultTuning();
    t.include = 0x4; // only with another object or a partner
    Write(t);
    ImpactLog* d = Make<ImpactLog>();
    std::unique_ptr<Behavior> drawing;
    IModel* model = AddDrawing(car, &drawing);
    ASSERT_NE(model, nullptr);
    // The same barrier hit is sent twice, and only the partner differs. Without one the 0x4 mask
    // refuses it; with one it passes.
    d->OnCollision(Record(2, car->GetHandle(), 0, 5.0f));
    EXPECT_TRUE(d->impacts.empty());
    auto* partner = NewCar<TestCar>();
    model->SetPartner(partner->GetHandle(), 0.0f);
    d->OnCollision(Record(2, car->GetHandle(), 0, 5.0f));
    EXPECT_EQ(d->impacts.size(), 1u);
    // The drawing goes while its car still exists; TearDown kills the cars later.
    drawing.reset();
}

TEST_F(DamageFixture, ARolledCopCarPushedOverByThePlayerIsDestroyedAtOnce)
{
    struct Chassis : IChassis {
        explicit Chassis(UCOM::Object* o) : IChassis(o) {}
        const bVector3* GetWheelPosition(int) const override { return nullptr; }
        void MatchSpeed(float, bool) override {}
        int GetNumWheelsOnGround() const override { return 0; }
    };
    struct Collision : ICollisionBody {
        explicit Collision(UCOM::Object* o) : ICollisionBody(o) {}
        void SuspendModeling() override {}
        void ResumeModeling() override {}
        void SetGeometryFlag(uint32_t, bool) override {}
        bool IsInWorld() const override { return true; }
        void GetGroundNormal(bVector3* out) const override { *out = bVector3{0, 1, 0}; }
    };
    // Makes the second car count as a player's. Of its answers only the simable is set by the
    // test; the others are fixed.
    struct Player : IVehicle {
        explicit Player(UCOM::Object* o) : IVehicle(o) {}
        ISimable* GetSimable() override { return simable; }
        uint32_t GetVehicleClass() const override { return 0; }
        bool IsLoading() const override { return false; }
        float GetSpeed() const override { return 0.0f; }
        void SetSpeed(float) override {}
        IVehicleAI* GetVehicleAI() override { return nullptr; }
        ISimable* simable = nullptr;
    };
    DamageCopCar* d = Make<DamageCopCar>();
    UCOM::Object* table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
    Chassis chassis(table);
    Collision collision(table);
    std::unique_ptr<Behavior> drawing;
    IModel* model = AddDrawing(car, &drawing);
    auto* human = NewCar<TestCar>();
    Player player(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(human)));
    player.simable = human;
    // The list, not the type of the object, is what marks this vehicle as a player.
    VehicleList::Add(VEHICLE_PLAYERS, &player);
    body->up = bVector3{0.0f, -1.0f, 0.0f};
    d->OnTask(d->GetRollOverTask(), 0.1f);
    EXPECT_FALSE(d->IsDestroyed()); // no partner yet
    model->SetPartner(human->GetHandle(), 0.0f);
    // Only 0.2 s on the roof have passed in all, far from the six seconds of the slow case, so it
    // is the player as partner that destroys the car.
    d->OnTask(d->GetRollOverTask(), 0.1f);
    EXPECT_TRUE(d->IsDestroyed());
    // The list holds a pointer to a local object, so the entry has to go before the function
    // returns.
    VehicleList::RemoveEverywhere(&player);
    drawing.reset();
}
