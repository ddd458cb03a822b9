// Performance matching of AI cars: what a car brings (grip at rest and at top speed, nitrous, top
// speed, ratings), the matched levels between the best human car and the car's own rating, the
// blocks' values between the weakest car and the own, the cornering speed and the acceleration
// limit, the choice of mode and curves by driver and event, and the recompute message.
#include "demo/DemoRatings.h"
#include "formats/VaultWriter.h"
#include "game/ai/AIPerformance.h"
#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/math/Curve.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/vehicle/public/PerformanceMeasure.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pm_test {

// The vault's names become 32-bit keys here, and the tests look records up through the same hash.
// A name must therefore match letter for letter between the tables below and the tests; a misspelt
// one compiles and simply gives another key.
uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// Gravity is negative because it points down. The grip formula divides by it after subtracting the
// downforce term, so the two minus signs cancel and downforce raises the grip.
constexpr float kGravity = -9.8f;
// Speeds are in m/s but the grip lines run over 0 to 200 mph, so a speed is converted before a
// line is read: 50 m/s reads the line at about 111.85 mph.
constexpr float kMphPerMs = 2.23699f;

// ---- the vault: cars' tuning and body records, their vehicle records, the driving curves ----

uint32_t FloatBits(float v)
{
    // Copying the bytes keeps the float's exact bit pattern, which an inline vault node stores as
    // a 32-bit word; a numeric cast would turn 0.4 into 0.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// One car_tuning record: grip lines per axle (value at 0 and at 200 mph), a constant downforce
// coefficient, mass and nitrous figures.
struct PmTuning {
    const char* name;
    // Index 0 is the value at 0 mph and index 1 the value at 200 mph. The weaker axle sets the
    // car's grip, and which one is weaker may change with speed.
    float frontGrip[2], rearGrip[2];
    float downforce, mass, nosTorque, nosCapacity;
};
// Tests take the first two rows by index, so their order matters. In pm_fast the rear limits at
// rest (1.0 against 1.2) but the front at 50 m/s (about 0.976 against 1.056). The negative nitrous
// torque of pm_slow has to read as 0, and the zero mass of pm_massless leaves the downforce term
// without a divisor.
const PmTuning kPmTunings[] = {
    {"pm_fast", {1.2f, 0.8f}, {1.0f, 1.1f}, 0.5f, 1000.0f, 0.4f, 6.0f},
    {"pm_slow", {0.9f, 0.7f}, {0.95f, 0.9f}, 0.2f, 1200.0f, -0.1f, 3.0f},
    {"pm_massless", {0.9f, 0.7f}, {0.95f, 0.9f}, 0.2f, 0.0f, 0.1f, 2.0f},
};
// Linear grip at mph on a line from v0 (0 mph) to v1 (200 mph).
float PmLine(const float (&line)[2], float mph) { return line[0] + (line[1] - line[0]) * (mph / 200.0f); }

// The driving curves of a collection: name, (position, value) pairs.
struct PmCurveSet {
    const char* collection;
    // Positions and values alternate in one flat list, so {0, 0.8, 1, 1.0} is a line from 0.8 at
    // position 0 to 1.0 at position 1; at 0.5 it reads 0.9.
    std::vector<std::pair<const char*, std::vector<float>>> curves;
};
// The sets differ so that a test can tell which one is bound: speedScale at 0 is 1.0 in default,
// 0.8 in pm_race and 0.7 in pm_mission. Tests also rely on default having no nitrousCurve.
// Changing a pm_race point changes the expected speeds and accelerations worked out by hand in the
// tests.
const PmCurveSet kPmCurveSets[] = {
    {"default",
     {{"speedScale", {0, 1.0f, 1, 1.0f}},
      {"simpleTurnRelief", {0, 0.5f, 1, 0.5f}},
      {"gripRise", {0, 0.5f, 1, 0.5f}},
      {"accelSkillScale", {0, 1.0f, 1, 1.0f}},
      {"accelSurplusScale", {0, 1.0f, 1, 1.0f}}}},
    {"pm_race",
     {{"speedScale", {0, 0.8f, 1, 1.0f}},
      {"simpleTurnRelief", {0, 0.0f, 1, 0.4f}},
      {"nitrousCurve", {0, 0.0f, 1, 1.0f}},
      {"gripRise", {0, 0.0f, 1, 1.0f}},
      {"accelSkillScale", {0, 0.5f, 1, 1.0f}},
      {"accelSurplusScale", {0, 1.0f, 1, 1.5f}}}},
    {"pm_mission", {{"speedScale", {0, 0.7f, 1, 0.7f}}}},
};

// Builds a small attribute database in memory and loads it at the end of the constructor. Vehicle
// records refer to a tuning and a body record by key, so the code under test follows the
// references from a car's attributes to its grip, mass, gravity and nitrous figures.
class PmVault : public attribtest::OwnDatabaseScope {
public:
    PmVault()
    {
        const PhysicsSpecs::Keys& keys = PhysicsSpecs::GetKeys();
        nrtools::VaultWriter w("db");
        // The sizes registered here must agree with the data written below: a reference is three
        // 32-bit words, hence 12 bytes, and an axle pair is two stored curves laid one after the
        // other.
        w.AddDatabase(8, 64,
                      {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12},
                       {"Curve", nrtools::VaultWriter::kStoredCurveSize},
                       {"AxlePairCurve", 2 * nrtools::VaultWriter::kStoredCurveSize}});
        // These flags say how a node holds its value: inline nodes carry the bits themselves,
        // pointer nodes carry the offset that AddData or AddCurves returned.
        constexpr uint8_t kInline = 0x40, kPointer = 0x00, kHandled = 0x20;

        nrtools::VaultClass vehicle;
        vehicle.key = keys.pvehicle;
        vehicle.collectionSlots = 8;
        vehicle.definitions = {{keys.car_tuning, Key("Attrib::RefSpec"), 0, 12, 0, kHandled},
                               {keys.rigidbodyspecs, Key("Attrib::RefSpec"), 0, 12, 0, kHandled}};
        w.AddClass(vehicle);

        nrtools::VaultClass tuning;
        tuning.key = keys.car_tuning;
        tuning.collectionSlots = 4;
        w.AddClass(tuning);
        for (const PmTuning& t : kPmTunings) {
            nrtools::VaultCollection c;
            c.key = Key(t.name);
            c.classKey = keys.car_tuning;
            // The front curve comes first and the rear second, the order in which one
            // AxlePairCurve entry holds them.
            c.nodes.push_back({Key("tire_grip"),
                               w.AddCurves({nrtools::DemoStoredCurve({0, t.frontGrip[0], 200, t.frontGrip[1]}),
                                            nrtools::DemoStoredCurve({0, t.rearGrip[0], 200, t.rearGrip[1]})}),
                               Key("AxlePairCurve"), kPointer});
            // Equal values at both ends make the coefficient the same at every speed on the line,
            // which lets GripAtTop use the plain number instead of reading a curve.
            c.nodes.push_back({Key("downforce"), w.AddCurves({nrtools::DemoStoredCurve({0, t.downforce, 200, t.downforce})}),
                               Key("Curve"), kPointer});
            c.nodes.push_back({Key("mass"), FloatBits(t.mass), Key("float"), kInline});
            c.nodes.push_back({Key("nos_torque"), FloatBits(t.nosTorque), Key("float"), kInline});
            c.nodes.push_back({Key("nos_capacity"), FloatBits(t.nosCapacity), Key("float"), kInline});
            w.AddCollection(c);
        }

        // Bodies: with gravity, and weightless. There is no "default" body record.
        nrtools::VaultClass body;
        body.key = keys.rigidbodyspecs;
        body.collectionSlots = 4;
        body.layoutSize = uint16_t(PhysicsSpecs::kRigidBodySpecsLayoutSize);
        // Gravity lies in the record's fixed layout, not in a node. The offset 164 and size 4
        // given here must match the memcpy into the layout below, or the reader would find a zero
        // in place of the gravity.
        body.definitions = {{Key("gravity"), Key("float"), 164, 4, 0, 0x02}};
        w.AddClass(body);
        for (const auto& [name, gravity] : {std::pair<const char*, float>{"pm_body", kGravity}, {"pm_weightless", 0.0f}}) {
            // The rest of the layout stays zero, so gravity is the one body value that can differ
            // between the two records.
            std::vector<uint8_t> layout(PhysicsSpecs::kRigidBodySpecsLayoutSize, 0);
            std::memcpy(&layout[164], &gravity, 4);
            nrtools::VaultCollection c;
            c.key = Key(name);
            c.classKey = keys.rigidbodyspecs;
            c.hasLayout = true;
            c.layoutOffset = w.AddData(layout.data(), layout.size());
            w.AddCollection(c);
        }

        // Vehicle records (null: no reference).
        const struct {
            // A null tuning or body leaves the reference node out altogether. Such a car,
            // pm_car_bare, has a valid vehicle record but nothing to read grip or nitrous from.
            const char* name;
            const char* tuning;
            const char* body;
        } cars[] = {{"pm_car_fast", "pm_fast", "pm_body"},
                    {"pm_car_slow", "pm_slow", "pm_body"},
                    {"pm_car_weightless", "pm_fast", "pm_weightless"},
                    {"pm_car_massless", "pm_massless", "pm_body"},
                    {"pm_car_bare", nullptr, nullptr}};
        for (const auto& car : cars) {
            nrtools::VaultCollection c;
            c.key = Key(car.name);
            c.classKey = keys.pvehicle;
            if (car.tuning != nullptr) {
                // A reference is the class key, the collection key and a zero word, in that order.
                // The array is local, so its bytes are handed to the writer by address and size
                // before the block ends.
                const uint32_t ref[3] = {keys.car_tuning, Key(car.tuning), 0};
                c.nodes.push_back({keys.car_tuning, w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointer});
            }
            if (car.body != nullptr) {
                const uint32_t ref[3] = {keys.rigidbodyspecs, Key(car.body), 0};
                c.nodes.push_back({keys.rigidbodyspecs, w.AddData(ref, sizeof ref), Key("Attrib::RefSpec"), kPointer});
            }
            w.AddCollection(c);
        }

        nrtools::VaultClass curves;
        // The curve class has no field definitions; its curves are found by name key in the
        // collection's nodes, so a collection may leave some of them out.
        curves.key = AIPerformanceKeys::kTuningClass;
        curves.collectionSlots = 4;
        w.AddClass(curves);
        for (const PmCurveSet& set : kPmCurveSets) {
            nrtools::VaultCollection c;
            c.key = Key(set.collection);
            c.classKey = AIPerformanceKeys::kTuningClass;
            for (const auto& [name, points] : set.curves)
                c.nodes.push_back({Key(name), w.AddCurves({nrtools::DemoStoredCurve(points)}), Key("Curve"), kPointer});
            w.AddCollection(c);
        }

        // Building comes last because the pack is made from what the writer holds at this point; a
        // collection added afterwards would not be in the loaded database. Whether the load worked
        // is checked in the fixture's SetUp.
        Load(nrtools::WriteVaultPack({{"db", w.Build()}}));
    }
};

// ---- cars ----

// A vehicle AI with a top speed and an acceleration falling linearly with speed.
struct PmVehicleAI : IVehicleAI {
    explicit PmVehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    float GetTopSpeed() const override { return topSpeed; }
    // Acceleration falls in a straight line and is not held at 0. With the default figures, 8.0 at
    // rest and a fall of 0.1, a car at 10 m/s has 8.0 - 0.1 * 10 = 7.0.
    float GetAccelerationAt(float speed) const override { return accelAtRest - accelFall * speed; }
    float topSpeed = 0.0f;
    float accelAtRest = 0.0f;
    float accelFall = 0.0f;
};

struct PmSimable : simtest::RegisteredSimable {
    explicit PmSimable(UCOM::Object* owner) : simtest::RegisteredSimable(owner) {}
    // Null by default, meaning that no entity drives the car. Pointing it at an object makes the
    // car entity-driven, which takes it out of event matching.
    UCOM::Object* GetEntity() override { return entity; }
    UCOM::Object* entity = nullptr;
};

struct PmVehicle : simtest::QuietVehicle {
    PmVehicle(UCOM::Object* owner, ISimable* simable) : simtest::QuietVehicle(owner, simable) {}
    // Null stands for a car without a vehicle AI. Its top speed and acceleration are then not
    // available, though its attribute records still are.
    IVehicleAI* GetVehicleAI() override { return ai; }
    const Attrib::Instance& GetAttributes() const override { return attributes; }
    int GetDriverClass() const override { return driverClass; }
    // The ratings stand in the last three entries of the rating's normalised table, the first
    // rating last.
    bool GetPerformance(Physics::Info::CorrectedPerformance* out) const override
    {
        // The table is filled even when the car is unrated, so a caller that ignores the false
        // return would pick up these ratings. One test gives an unrated car 5.0 in each rating to
        // make that visible.
        if (out != nullptr) {
            Physics::Info::PerformanceTable table;
            // ratings[0] goes into the last entry, ratings[1] into the one before it and
            // ratings[2] into the third from the end. The 99 just below them shows up in a
            // comparison if the code reads one entry too far.
            for (int k = 0; k < 3; ++k)
                table.n[size_t(Physics::Info::kPerformanceValues - 1 - k)] = ratings[k];
            table.n[size_t(Physics::Info::kPerformanceValues - 4)] = 99.0f; // not a rating
            out->SetTable(table);
        }
        return rated;
    }
    IVehicleAI* ai = nullptr;
    Attrib::Instance attributes;
    int driverClass = IVehicle::kDriverRacer;
    bool rated = true;
    float ratings[3] = {0.0f, 0.0f, 0.0f};
};

struct PmCarSpec {
    // The defaults describe a car that works in full: the fast record, 50 m/s, rated 0.8
    // throughout and with a vehicle AI. Tests change just what they are about, and a brace list
    // such as {"pm_car_fast", 50.0f} keeps the other defaults.
    const char* record = "pm_car_fast";
    float topSpeed = 50.0f;
    // The order is grip, acceleration, top speed, as the matched levels show; the wanted ratings
    // in race settings and mission records use the same order.
    float ratings[3] = {0.8f, 0.8f, 0.8f};
    bool rated = true;
    bool hasAI = true;
    float accelAtRest = 8.0f;
    float accelFall = 0.1f;
};

// The slow record's car at 40 m/s, rated `rating` in all three ratings (the human of most cases).
PmCarSpec PmSlowSpec(float rating)
{
    // With a human rated 0.4 and an own car rated 0.8, a wanted rating of 0.6 lies half way and
    // gives level 0.5. Its 40 m/s is below the default 50, so it also sets the low end of the top
    // speed.
    PmCarSpec spec;
    spec.record = "pm_car_slow";
    spec.topSpeed = 40.0f;
    spec.ratings[0] = spec.ratings[1] = spec.ratings[2] = rating;
    return spec;
}

// A car: its object with simable, vehicle and vehicle AI; a human car joins the humans' list.
class PmCar {
public:
    // The members exist before this body runs, so it can fill them and then put the finished
    // vehicle on the humans' list. The list holds the address of the member, which is why the car
    // can't be copied.
    explicit PmCar(const PmCarSpec& spec, bool human = false) : fHuman(human)
    {
        ai.topSpeed = spec.topSpeed;
        ai.accelAtRest = spec.accelAtRest;
        ai.accelFall = spec.accelFall;
        // The AI object exists either way; hasAI decides whether the vehicle hands it out.
        vehicle.ai = spec.hasAI ? &ai : nullptr;
        vehicle.attributes = Attrib::Instance(
            Attrib::FindCollection(PhysicsSpecs::GetKeys().pvehicle, Key(spec.record)), nullptr);
        vehicle.rated = spec.rated;
        for (int k = 0; k < 3; ++k)
            vehicle.ratings[k] = spec.ratings[k];
        if (human) {
            vehicle.driverClass = IVehicle::kDriverHuman;
            VehicleList::Add(VEHICLE_LIST_HUMANS, &vehicle);
        }
    }
    ~PmCar()
    {
        // The destructor body runs before the members are destroyed, so the vehicle leaves the
        // list while it is still whole. This also lets a test add humans for one inner block and
        // have them gone after it.
        if (fHuman)
            VehicleList::Remove(VEHICLE_LIST_HUMANS, &vehicle);
    }
    PmCar(const PmCar&) = delete;
    PmCar& operator=(const PmCar&) = delete;
    // The value a recompute message carries to name this car.
    uint32_t Handle() const { return uint32_t(simable.GetHandle()); }

    // The order of declaration matters: the object comes first because the others register with
    // it, and the simable comes before the vehicle, which takes its address.
    UCOM::Object table{4};
    PmSimable simable{&table};
    PmVehicle vehicle{&table, &simable};
    PmVehicleAI ai{&table};

private:
    bool fHuman;
};

// A fast-driving action that does nothing but keep its limits.
class PmAction final : public AIActionPerformance {
public:
    // The base class does the work under test: it computes the limits on construction and listens
    // for the recompute message. This subclass fills in the remaining virtuals with nothing, apart
    // from Begin, which refreshes the limits again.
    explicit PmAction(AIActionParams* p) : AIActionPerformance(p, "PmAction", 1.0f) {}
    void Update(float) override {}
    bool IsFinished() const override { return false; }
    void Begin(float) override { RefreshLimits(); }
    void End(float) override {}
    bool CanRun(float) override { return true; }
    void Notify(uint32_t) override {}
};

// The limits can be read as soon as this returns, without a call to Begin, so a test must set up
// the humans, the driver and the event first. Later changes to the settings show after a message,
// a Begin or a new action.
std::unique_ptr<PmAction> MakeAction(PmCar& car)
{
    AIActionParams params;
    params.owner = &car.simable;
    return std::make_unique<PmAction>(&params);
}

// The encounter manager: which name it gives each vehicle.
class PmEncounters final : public IAISystem {
public:
    bool HasEncounterManager() override { return exists; }
    const char* GetEncounterName(IVehicle* vehicle) override
    {
        // The search is by vehicle address. A vehicle not in the list gets null, which leads to
        // the mission's default record instead of a named one.
        for (const auto& [v, name] : names)
            if (v == vehicle)
                return name;
        return nullptr;
    }
    // False makes the game look as if it had no encounter manager; the mission's record is then
    // not asked for by name.
    bool exists = true;
    std::vector<std::pair<IVehicle*, const char*>> names;
};

class AIPerformanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vehicle lists are static and outlive a test, so they are emptied before and after: a
        // human left behind would change the best rating and the lows of the next test.
        VehicleList::Clear();
        ASSERT_TRUE(vault.Loaded()) << Attrib::GetLastVaultError();
        // The recompute messages travel through the event system, so it has to run before an
        // action is made and registers its handler.
        ASSERT_TRUE(events.Start());
    }
    void TearDown() override { VehicleList::Clear(); }

    // The tests are defined outside pm_test, where a plain Key would not be found; as a member of
    // the fixture it is.
    static uint32_t Key(const char* name) { return pm_test::Key(name); }

    // The grip a tuning record gives at top speed T (m/s) with gravity G, as the formula has it.
    static float GripAtTop(const PmTuning& t, float top)
    {
        // For pm_fast at 50 m/s the weaker axle gives about 0.976. The load is 50 * 50 * 0.5 =
        // 1250, over 1000 kg that is 1.25 m/s², and (-9.8 - 1.25) / -9.8 is about 1.128, so the
        // grip comes to about 1.10. The test leaves out records with zero mass or zero gravity,
        // since both are divisors.
        const float mph = std::fabs(top) * kMphPerMs;
        const float grip = std::min(PmLine(t.frontGrip, mph), PmLine(t.rearGrip, mph));
        const float load = top * top * t.downforce;
        return grip * (kGravity - load / t.mass) / kGravity;
    }
    static float GripAtRest(const PmTuning& t) { return std::min(t.frontGrip[0], t.rearGrip[0]); }

    // The vault is built with the fixture, before SetUp and before any car looks up its record,
    // and it outlives the cars, which are locals of the test bodies.
    PmVault vault;
    eventtest::PostOfficeEvents events;
    ai_standins::RecordingGameplay gameplay;
    ai_standins::RecordingRaceStatus race;
    ai_standins::RecordingMissionStatus mission;
    PmEncounters encounters;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    ScopedSeam<IAISystem> aiSeam{&encounters};
};

// Limits bound to a collection of curves, for the queries on blocks set by hand.
struct PmBoundLimits {
    // Refreshing with a null vehicle and matching off binds the curves without needing a car.
    // Grip, top speed and levels then come from the block the test fills.
    explicit PmBoundLimits(const char* collection)
    {
        const float wanted[3] = {1.0f, 1.0f, 1.0f};
        limits.Refresh(nullptr, wanted, false, Key(collection));
    }
    PerformanceBlock Block(float gripAtRest, float gripAtTop, float topSpeed) const
    {
        PerformanceBlock b;
        // A block reads its curves through this pointer, so it must not outlive the PmBoundLimits
        // that made it.
        b.limits = &limits;
        b.gripAtRest = gripAtRest;
        b.gripAtTopSpeed = gripAtTop;
        b.topSpeed = topSpeed;
        return b;
    }
    PerformanceLimits limits;
};

} // namespace pm_test

using pm_test::AIPerformanceTest;
using pm_test::PmAction;
using pm_test::PmCar;
using pm_test::PmCarSpec;
using pm_test::PmSlowSpec;

TEST_F(AIPerformanceTest, TheMessageAndTheCurveClassHaveTheirPublishedKeys)
{
    EXPECT_EQ(0x2ACDD5F1u, AIPerformanceKeys::RecomputeMessageType());
    EXPECT_EQ(UCrc32::HashString("AI"), AIPerformanceKeys::MessagePort());
    EXPECT_EQ(0xEEC2271Au, Attrib::StringToKey("default"));
    // The constructor's argument comes back as the filter word. The message tests pass a vehicle's
    // handle there, and 0 to reach all listeners.
    const MRecomputePerformance m(77);
    EXPECT_EQ(16u, m.size);
    EXPECT_EQ(77u, m.FilterWord());
    EXPECT_STREQ("gripRise", PerformanceCurveName(PerformanceCurve::kGripRise));
}

TEST_F(AIPerformanceTest, ACarBringsItsGripNitrousTopSpeedAndRatingsFromItsRecords)
{
    const pm_test::PmTuning& fast = pm_test::kPmTunings[0];
    const pm_test::PmTuning& slow = pm_test::kPmTunings[1];
    struct Case {
        const char* what;
        PmCarSpec spec;
        bool tuning, gripRated;
        // Expected values for an unrated grip are 0, so the two cases with a zero divisor must be
        // caught before the division and not leave an infinity or NaN behind.
        float gripAtRest, gripAtTop, boost, duration;
    } cases[] = {
        {"the rear axle limits at rest, the front at speed", {"pm_car_fast", 50.0f}, true, true, GripAtRest(fast), GripAtTop(fast, 50.0f), 0.4f, 6.0f},
        {"a slower car with a negative boost", {"pm_car_slow", 80.0f}, true, true, GripAtRest(slow),
         GripAtTop(slow, 80.0f), 0.0f, 3.0f},
        {"no gravity: unrated for grip, nitrous still read", {"pm_car_weightless", 50.0f}, true, false, 0, 0, 0.4f,
         6.0f},
        {"no mass: unrated for grip", {"pm_car_massless", 50.0f}, true, false, 0, 0, 0.1f, 2.0f},
        {"no car_tuning record", {"pm_car_bare", 50.0f}, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PmCar car(c.spec);
        // Three different ratings, set after the car is made, show up a swapped order, which the
        // equal defaults would hide.
        car.vehicle.ratings[0] = 0.3f, car.vehicle.ratings[1] = 0.5f, car.vehicle.ratings[2] = 0.7f;
        const PerformanceCarValues v = ReadPerformanceCarValues(&car.vehicle);
        EXPECT_TRUE(v.hasVehicleAI);
        EXPECT_EQ(c.spec.topSpeed, v.topSpeed);
        EXPECT_EQ(c.tuning, v.hasTuning);
        EXPECT_EQ(c.gripRated, v.gripRated);
        EXPECT_NEAR(c.gripAtRest, v.gripAtRest, 1e-5f);
        EXPECT_NEAR(c.gripAtTop, v.gripAtTopSpeed, 1e-5f);
        EXPECT_TRUE(std::isfinite(v.gripAtTopSpeed));
        EXPECT_FLOAT_EQ(c.boost, v.nitrousBoost) << "a negative boost reads 0";
        EXPECT_FLOAT_EQ(c.duration, v.nitrousDuration);
        EXPECT_TRUE(v.rated);
        EXPECT_FLOAT_EQ(0.3f, v.ratings[0]);
        EXPECT_FLOAT_EQ(0.5f, v.ratings[1]);
        EXPECT_FLOAT_EQ(0.7f, v.ratings[2]);
    }
    // The downforce raises the grip at speed: gravity points down.
    EXPECT_GT(GripAtTop(fast, 50.0f), std::min(pm_test::PmLine(fast.frontGrip, 50.0f * pm_test::kMphPerMs),
                                               pm_test::PmLine(fast.rearGrip, 50.0f * pm_test::kMphPerMs)));

    // The car keeps its record, so the nitrous is still read, but without an AI there is no top
    // speed and the grip, which depends on it, is not rated.
    PmCarSpec noAI;
    noAI.hasAI = false;
    PmCar car(noAI);
    car.vehicle.rated = false;
    const PerformanceCarValues v = ReadPerformanceCarValues(&car.vehicle);
    EXPECT_FALSE(v.hasVehicleAI);
    EXPECT_FALSE(v.gripRated) << "no top speed to read the grip at";
    EXPECT_EQ(0.0f, v.topSpeed);
    EXPECT_FLOAT_EQ(0.4f, v.nitrousBoost);
    EXPECT_FALSE(v.rated);
    // A null vehicle is accepted and gives empty values.
    EXPECT_FALSE(ReadPerformanceCarValues(nullptr).hasTuning);
}

TEST_F(AIPerformanceTest, WithEqualGripTheCorneringSpeedIsTheGripLimitCappedByTopSpeedTimesSpeedScale)
{
    const pm_test::PmBoundLimits bound("pm_race");
    AISkill skill;
    skill.adjustedSkill = 0.5f; // speedScale 0.9
    const float speedScale = 0.9f;
    struct Case {
        float grip, topSpeed, k;
    } cases[] = {{1.0f, 50.0f, 0.01f}, {1.0f, 50.0f, -0.01f}, {1.0f, 50.0f, 0.001f}, {1.3f, 70.0f, 0.05f},
                 {0.8f, 20.0f, 0.0005f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grip " << c.grip << " top " << c.topSpeed << " k " << c.k);
        const PerformanceBlock b = bound.Block(c.grip, c.grip, c.topSpeed);
        // A turn of curvature k needs |k| v² of sideways acceleration, so v is the root of 9.8 *
        // grip / |k|. For grip 1.0 and k 0.01 that is about 31.3 m/s, times 0.9 about 28.2. For k
        // 0.001 it would be about 99, so the cap of 50 holds and the result is 45. The scale
        // applies after the cap, and the sign of k, left or right, makes no difference.
        const float expected = std::min(c.topSpeed, std::sqrt(9.8f * c.grip / std::fabs(c.k))) * speedScale;
        EXPECT_NEAR(expected, b.GetCorneringSpeed(c.k, skill, false), expected * 1e-5f);
    }
}

TEST_F(AIPerformanceTest, RisingGripLetsTheCarCornerFasterAtTheSpeedWhereGripMeetsTheTurn)
{
    const pm_test::PmBoundLimits bound("pm_race");
    AISkill skill;
    skill.adjustedSkill = 0.75f; // gripRise 0.75, speedScale 0.95
    const float r = 0.75f, speedScale = 0.95f;
    // Grip grows from 1.0 at rest towards 1.6 at 80 m/s, and gripRise lets 0.75 of that growth
    // count. For k 0.01 the equation 0.01 v² = 9.8 + 0.055125 v gives about 34.2 m/s, against 31.3
    // on the grip at rest.
    const PerformanceBlock b = bound.Block(1.0f, 1.6f, 80.0f);
    for (float k : {0.005f, 0.01f, 0.03f}) {
        SCOPED_TRACE(k);
        // Dividing by the speed scale gives back the speed at which grip and turn balance; the
        // scaled speed would not satisfy the equation.
        const float v = b.GetCorneringSpeed(k, skill, false) / speedScale;
        // A speed held at the top-speed cap would not meet the balance either, so the check below
        // is meaningful just for speeds under it.
        ASSERT_LT(v, 80.0f);
        const float grip = 9.8f * (1.0f + (1.6f - 1.0f) * r * v / 80.0f);
        EXPECT_NEAR(k * v * v, grip, grip * 1e-4f) << "|k| v² equals the grip at v";
        EXPECT_GT(v, std::sqrt(9.8f / k)) << "faster than on the grip at rest";
    }
}

TEST_F(AIPerformanceTest, StraightRoadsNoTopSpeedAndSimplePhysicsTurnRelief)
{
    const pm_test::PmBoundLimits bound("pm_race");
    AISkill skill;
    skill.adjustedSkill = 0.5f; // speedScale 0.9
    // Curvature 0 puts no limit on the speed, so the result is the top speed times the scale, 45
    // m/s.
    EXPECT_FLOAT_EQ(50.0f * 0.9f, bound.Block(1.0f, 1.2f, 50.0f).GetCorneringSpeed(0.0f, skill, false));
    EXPECT_FLOAT_EQ(0.1f * 0.9f, bound.Block(1.0f, 1.2f, 0.05f).GetCorneringSpeed(0.0f, skill, false))
        << "the top speed counts at least 0.1";
    // Zero or negative top speed gives 0 outright; the floor of 0.1 applies to small positive
    // values such as the 0.05 above.
    EXPECT_EQ(0.0f, bound.Block(1.0f, 1.2f, 0.0f).GetCorneringSpeed(0.01f, skill, false));
    EXPECT_EQ(0.0f, bound.Block(1.0f, 1.2f, -3.0f).GetCorneringSpeed(0.0f, skill, false));
    // A car without grip values on a straight road: its top speed, not 0 / 0.
    EXPECT_FLOAT_EQ(50.0f * 0.9f, bound.Block(0.0f, 0.0f, 50.0f).GetCorneringSpeed(0.0f, skill, false));

    // In simple physics with a surplus the turn counts 1 - simpleTurnRelief (surplus) of itself.
    const PerformanceBlock b = bound.Block(1.0f, 1.0f, 60.0f);
    // The relief curve reads 0.4 * 0.5 = 0.2 at this surplus, so in simple physics a curvature of
    // 0.02 counts as 0.016. With the flag false the relief is not applied.
    skill.surplus = 0.5f; // relief 0.2
    EXPECT_FLOAT_EQ(b.GetCorneringSpeed(0.02f * 0.8f, skill, false), b.GetCorneringSpeed(0.02f, skill, true));
    EXPECT_FLOAT_EQ(b.GetCorneringSpeed(0.02f, skill, false),
                    pm_test::PmBoundLimits("pm_race").Block(1.0f, 1.0f, 60.0f).GetCorneringSpeed(0.02f, skill, false));
    // The relief curve of pm_race starts at 0, so without a surplus the simple and the full
    // physics must agree.
    skill.surplus = 0.0f;
    EXPECT_FLOAT_EQ(b.GetCorneringSpeed(0.02f, skill, false), b.GetCorneringSpeed(0.02f, skill, true))
        << "no surplus, no relief";
}

TEST_F(AIPerformanceTest, TheAccelerationLimitBlendsFromTheWeakestHumanCarToTheOwn)
{
    const pm_test::PmBoundLimits bound("pm_race");
    PmCarSpec own, strong, weak, noAI;
    own.accelAtRest = 6.0f, strong.accelAtRest = 9.0f, weak.accelAtRest = 4.0f;
    noAI.hasAI = false;
    PmCar self(own);
    // The strongest human is on the list to show that the weakest one sets the low end, and the
    // human without an AI to show that such a car is passed over.
    PmCar strongHuman(strong, true), weakHuman(weak, true), humanWithoutAI(noAI, true);
    AISkill skill;
    skill.adjustedSkill = 0.5f; // accelSkillScale 0.75
    skill.surplus = 0.2f;       // accelSurplusScale 1.1
    const float scales = 0.75f * 1.1f;
    // At this speed the own car has 6 - 1 = 5, the strong human 8 and the weak human 3. Level 0.5
    // therefore gives 4, and the two scales, 0.75 * 1.1 = 0.825, bring it to 3.3.
    const float speed = 10.0f; // every car loses 1 m/s² by then
    struct Case {
        float accelLevel, expected;
    } cases[] = {{1.0f, 5.0f * scales}, {0.0f, 3.0f * scales}, {0.5f, 4.0f * scales}};
    for (const Case& c : cases) {
        PerformanceBlock b = bound.Block(1.0f, 1.0f, 50.0f);
        b.accelLevel = c.accelLevel;
        EXPECT_FLOAT_EQ(c.expected, b.GetAccelerationLimit(&self.ai, speed, skill)) << "level " << c.accelLevel;
    }
    // When the own car is the weakest, level 0 gives its own acceleration.
    PmCarSpec weakest;
    weakest.accelAtRest = 2.0f;
    // This car has 2 - 1 = 1 at 10 m/s, less than the weak human's 3. The low end takes in the own
    // car, so level 0 can't raise it to the human's acceleration.
    PmCar slowSelf(weakest);
    PerformanceBlock b = bound.Block(1.0f, 1.0f, 50.0f);
    b.accelLevel = 0.0f;
    EXPECT_FLOAT_EQ(1.0f * scales, b.GetAccelerationLimit(&slowSelf.ai, speed, skill));
}

// ---- matching ----

TEST_F(AIPerformanceTest, MatchedLevelsPlaceTheWantedRatingsBetweenTheBestHumanAndTheOwn)
{
    PmCarSpec ownSpec, humanSpec, unratedSpec;
    // The level is (wanted - best human) / (own - best human), held between 0 and 1. For grip,
    // wanted 0.6 gives (0.6 - 0.4) / (0.8 - 0.4) = 0.5. The middle rating is 0.6 for both cars, so
    // there is nothing to divide by and the level is 0 whatever is wanted.
    ownSpec.ratings[0] = 0.8f, ownSpec.ratings[1] = 0.6f, ownSpec.ratings[2] = 0.9f;
    humanSpec.record = "pm_car_slow";
    humanSpec.topSpeed = 40.0f;
    humanSpec.ratings[0] = 0.4f, humanSpec.ratings[1] = 0.6f, humanSpec.ratings[2] = 0.5f;
    unratedSpec.rated = false;
    // If this car counted in spite of being unrated, its 5.0 would become the best human rating
    // and change the levels in the cases below.
    unratedSpec.ratings[0] = unratedSpec.ratings[1] = unratedSpec.ratings[2] = 5.0f;
    PmCar own(ownSpec);
    PmCar human(humanSpec, true);
    PmCar unrated(unratedSpec, true);
    struct Case {
        const char* what;
        float wanted[3];
        float levels[3];
    } cases[] = {
        {"the own ratings", {0.8f, 0.6f, 0.9f}, {1, 0, 1}},
        {"the best human's", {0.4f, 0.6f, 0.5f}, {0, 0, 0}},
        {"half way", {0.6f, 0.6f, 0.7f}, {0.5f, 0, 0.5f}},
        {"beyond both ends", {2.0f, 1.0f, -1.0f}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PerformanceLimits limits;
        limits.Refresh(&own.vehicle, c.wanted, true, Key("pm_race"));
        EXPECT_TRUE(limits.ready);
        EXPECT_FLOAT_EQ(c.levels[0], limits.matched.gripLevel);
        EXPECT_FLOAT_EQ(c.levels[1], limits.matched.accelLevel) << "equal ratings: no spread, level 0";
        EXPECT_FLOAT_EQ(c.levels[2], limits.matched.topSpeedLevel);
        // Matching leaves the full block alone: its level stays 1 in the cases where the matched
        // level is lower.
        EXPECT_EQ(1.0f, limits.full.gripLevel);
        EXPECT_EQ(Key("pm_race"), limits.tuning.GetCollectionKey());
    }
}

TEST_F(AIPerformanceTest, MatchedValuesRunFromTheLowestOverTheCarAndTheHumansToTheOwn)
{
    const pm_test::PmTuning& fast = pm_test::kPmTunings[0];
    const pm_test::PmTuning& slow = pm_test::kPmTunings[1];
    PmCarSpec ownSpec, humanSpec, bareSpec;
    ownSpec.topSpeed = 60.0f;
    ownSpec.ratings[0] = ownSpec.ratings[1] = ownSpec.ratings[2] = 0.8f;
    humanSpec.record = "pm_car_slow";
    humanSpec.topSpeed = 45.0f;
    humanSpec.ratings[0] = humanSpec.ratings[1] = humanSpec.ratings[2] = 0.4f;
    // A human car without records or top speed: left out of the grip and top-speed lows, its
    // missing nitrous counts as none.
    bareSpec.record = "pm_car_bare";
    bareSpec.topSpeed = 0.0f;
    bareSpec.rated = false;
    PmCar own(ownSpec);
    PmCar human(humanSpec, true);

    PerformanceLimits limits;
    // Wanted equals own, so the levels are 1 and the matched block must equal the full one
    // exactly, without a rounding difference from the blend.
    const float equalOwn[3] = {0.8f, 0.8f, 0.8f};
    limits.Refresh(&own.vehicle, equalOwn, true, Key("pm_race"));
    // A reference into limits, so it shows the values of the latest Refresh, not a snapshot.
    const PerformanceBlock& full = limits.full;
    EXPECT_NEAR(GripAtRest(fast), full.gripAtRest, 1e-5f);
    EXPECT_NEAR(GripAtTop(fast, 60.0f), full.gripAtTopSpeed, 1e-5f);
    EXPECT_FLOAT_EQ(60.0f, full.topSpeed);
    EXPECT_FLOAT_EQ(0.4f, full.nitrousBoost);
    EXPECT_FLOAT_EQ(6.0f, full.nitrousDuration);
    for (float PerformanceBlock::*field : {&PerformanceBlock::gripAtRest, &PerformanceBlock::gripAtTopSpeed,
                                           &PerformanceBlock::topSpeed, &PerformanceBlock::nitrousBoost,
                                           &PerformanceBlock::nitrousDuration})
        EXPECT_EQ(full.*field, limits.matched.*field) << "wanted = own: the matched block is the full block";

    // The best human's ratings give level 0, which puts the lows themselves into the matched
    // block.
    const float best[3] = {0.4f, 0.4f, 0.4f};
    {
        // These two cars are on the humans' list just for the Refresh inside this block. Once they
        // are gone the half-way case below blends from the slow car's nitrous again and not from
        // the bare car's 0.
        PmCar bare(bareSpec, true);
        // A human car without gravity has no grip values: it stays out of the grip lows.
        PmCarSpec weightlessSpec;
        weightlessSpec.record = "pm_car_weightless";
        weightlessSpec.rated = false;
        PmCar weightless(weightlessSpec, true);
        // Must run inside the block, while both extra cars exist. The results can be read after it
        // because the limits hold numbers and not the cars.
        limits.Refresh(&own.vehicle, best, true, Key("pm_race"));
    }
    const PerformanceBlock& low = limits.matched;
    EXPECT_NEAR(GripAtRest(slow), low.gripAtRest, 1e-5f);
    EXPECT_NEAR(GripAtTop(slow, 45.0f), low.gripAtTopSpeed, 1e-5f) << "the human's grip at its own top speed";
    EXPECT_FLOAT_EQ(45.0f, low.topSpeed) << "the bare car has no top speed";
    EXPECT_FLOAT_EQ(0.0f, low.nitrousBoost) << "the bare car counts with none";
    EXPECT_FLOAT_EQ(0.0f, low.nitrousDuration);
    EXPECT_FLOAT_EQ(60.0f, limits.full.topSpeed) << "the full block keeps the own values";

    // Level 0.5 puts each value in the middle: top speed (45 + 60) / 2 = 52.5 and nitrous duration
    // (3 + 6) / 2 = 4.5.
    const float half[3] = {0.6f, 0.6f, 0.6f};
    limits.Refresh(&own.vehicle, half, true, Key("pm_race"));
    EXPECT_NEAR((GripAtRest(slow) + GripAtRest(fast)) / 2.0f, limits.matched.gripAtRest, 1e-5f);
    EXPECT_FLOAT_EQ(52.5f, limits.matched.topSpeed);
    EXPECT_FLOAT_EQ((0.0f + 0.4f) / 2.0f, limits.matched.nitrousBoost) << "the slow car's boost reads 0";
    EXPECT_FLOAT_EQ(4.5f, limits.matched.nitrousDuration);
}

TEST_F(AIPerformanceTest, WithoutARatedHumanOrAnOwnRatingTheMatchedCarIsItsOwnWeakestSelf)
{
    PmCarSpec ownSpec;
    ownSpec.topSpeed = 60.0f;
    PmCar own(ownSpec);
    // With no human to compare with, these ratings have no effect: the levels fall to 0. Nothing
    // is lost by it, since the lows then come from the own car alone.
    const float wanted[3] = {0.5f, 0.5f, 0.5f};
    PerformanceLimits alone;
    alone.Refresh(&own.vehicle, wanted, true, Key("pm_race"));
    EXPECT_EQ(0.0f, alone.matched.gripLevel);
    EXPECT_EQ(0.0f, alone.matched.accelLevel);
    EXPECT_EQ(0.0f, alone.matched.topSpeedLevel);
    EXPECT_EQ(alone.full.gripAtRest, alone.matched.gripAtRest) << "the lows over the car alone are its values";
    EXPECT_EQ(alone.full.gripAtTopSpeed, alone.matched.gripAtTopSpeed);
    EXPECT_EQ(alone.full.topSpeed, alone.matched.topSpeed);
    EXPECT_EQ(alone.full.nitrousBoost, alone.matched.nitrousBoost);

    PmCar human(PmSlowSpec(0.2f), true);
    // A rated human is now present but the own car has no rating, so the level is still 0. This
    // time that has an effect: the low top speed is min(60, 40) = 40.
    own.vehicle.rated = false;
    PerformanceLimits unrated;
    unrated.Refresh(&own.vehicle, wanted, true, Key("pm_race"));
    EXPECT_EQ(0.0f, unrated.matched.topSpeedLevel) << "an unrated own car gets level 0";
    EXPECT_FLOAT_EQ(40.0f, unrated.matched.topSpeed);
}

// ---- the mode and curves an action takes ----

TEST_F(AIPerformanceTest, PoliceAndEntityDrivenCarsDriveAtFullCapabilityWhateverTheEvent)
{
    // Human and wanted ratings are both 0.2, so a car that was matched would come out at level 0
    // with 40 m/s. Levels of 1 and 50 m/s prove that matching was skipped.
    PmCar human(PmSlowSpec(0.2f), true);
    GRaceSettings settings;
    settings.wantedRatings[0] = settings.wantedRatings[1] = settings.wantedRatings[2] = 0.2f;
    settings.aiTuningKey = Key("pm_race");
    race.settings = &settings;
    gameplay.raceStatus = &race;

    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "a police car" : "a car an entity drives");
        PmCar car(PmCarSpec{});
        // It needs to be no more than a non-null entity. It is declared before the action and so
        // outlives it.
        UCOM::Object driver;
        if (which == 0)
            car.vehicle.driverClass = IVehicle::kDriverCop;
        else
            car.simable.entity = &driver;
        // Cleared on each pass, so the count below covers the current car alone.
        race.calls.lines.clear();
        const std::unique_ptr<PmAction> action = pm_test::MakeAction(car);
        const PerformanceLimits& limits = action->GetLimits();
        EXPECT_TRUE(limits.ready);
        EXPECT_EQ(1.0f, limits.matched.gripLevel);
        EXPECT_EQ(1.0f, limits.matched.accelLevel);
        EXPECT_EQ(1.0f, limits.matched.topSpeedLevel);
        EXPECT_EQ(50.0f, limits.matched.topSpeed);
        EXPECT_EQ(AIPerformanceKeys::kDefaultCollection, limits.tuning.GetCollectionKey());
        EXPECT_EQ(0u, race.calls.Count("GetRaceSettings")) << "the event is not asked";
    }
}

TEST_F(AIPerformanceTest, ARaceMatchesToItsSettingsWithItsCurves)
{
    PmCar human(PmSlowSpec(0.4f), true);
    PmCar car(PmCarSpec{}); // rated 0.8
    GRaceSettings settings;
    // Against the human's 0.4 and the own 0.8 the three ratings give levels 0.5, 1 and 0; three
    // different levels show that the ratings are not mixed up.
    settings.wantedRatings[0] = 0.6f, settings.wantedRatings[1] = 0.8f, settings.wantedRatings[2] = 0.4f;
    settings.aiTuningKey = Key("pm_race");
    race.settings = &settings;
    gameplay.raceStatus = &race;
    // Race and mission are both present here, to show that the race is taken and the mission is
    // not even asked.
    gameplay.missionStatus = &mission;
    {
        const std::unique_ptr<PmAction> action = pm_test::MakeAction(car);
        const PerformanceLimits& limits = action->GetLimits();
        EXPECT_FLOAT_EQ(0.5f, limits.matched.gripLevel);
        EXPECT_FLOAT_EQ(1.0f, limits.matched.accelLevel);
        EXPECT_FLOAT_EQ(0.0f, limits.matched.topSpeedLevel);
        EXPECT_FLOAT_EQ(40.0f, limits.matched.topSpeed);
        EXPECT_EQ(Key("pm_race"), limits.tuning.GetCollectionKey());
        // 0.8 is the start of pm_race's own speedScale; the default set would read 1.0.
        EXPECT_FLOAT_EQ(0.8f, limits.GetCurveValue(PerformanceCurve::kSpeedScale, 0.0f));
        EXPECT_TRUE(mission.calls.lines.empty()) << "a race comes before a mission";
    }
    // Settings that name no curves use the default ones, and so does a profile the class does not
    // hold: unbound, its speed scale would read 0 and the car's cornering speed with it.
    settings.aiTuningKey = 0;
    // Key 0 counts as no name. The first action has gone by now, and this one reads the changed
    // settings as it is made.
    const std::unique_ptr<PmAction> unnamed = pm_test::MakeAction(car);
    EXPECT_EQ(AIPerformanceKeys::kDefaultCollection, unnamed->GetLimits().tuning.GetCollectionKey());
    settings.aiTuningKey = Key("pm_no_such_curves");
    const std::unique_ptr<PmAction> unknown = pm_test::MakeAction(car);
    EXPECT_EQ(AIPerformanceKeys::kDefaultCollection, unknown->GetLimits().tuning.GetCollectionKey());
    const float scale = unnamed->GetLimits().GetCurveValue(PerformanceCurve::kSpeedScale, 0.5f);
    EXPECT_GT(scale, 0.0f);
    EXPECT_EQ(scale, unknown->GetLimits().GetCurveValue(PerformanceCurve::kSpeedScale, 0.5f));
    const AISkill skill{0.5f, 0.5f, 0.0f};
    EXPECT_GT(unknown->GetLimits().matched.GetCorneringSpeed(0.0f, skill, false), 0.0f) << "a straight road";
    EXPECT_TRUE(unknown->GetLimits().ready);
}

TEST_F(AIPerformanceTest, AMissionCarTakesItsEncounterRecord)
{
    PmCar human(PmSlowSpec(0.4f), true);
    PmCar car(PmCarSpec{}); // rated 0.8
    gameplay.missionStatus = &mission;
    encounters.names.push_back({&car.vehicle, "rival"});
    GMissionDifficulty record{};
    record.key1 = Key("pm_mission");
    // The wanted ratings, half way between the human's 0.4 and the own 0.8, so a matched car has
    // level 0.5 for grip and top speed.
    record.value3[0] = record.value3[1] = record.value3[2] = 0.6f;
    // The record is copied into the list, so the cases below change the entry in mission.records
    // and not the local variable.
    mission.records.push_back({"rival", record});
    struct Case {
        const char* what;
        bool manager;
        bool matchingOff;
        uint32_t key;
        float level;
        uint32_t collection;
    } cases[] = {
        {"matching on", true, false, Key("pm_mission"), 0.5f, Key("pm_mission")},
        {"matching off", true, true, Key("pm_mission"), 1.0f, Key("pm_mission")},
        {"no curves named", true, false, 0, 0.5f, AIPerformanceKeys::kDefaultCollection},
        {"no encounter manager", false, false, Key("pm_mission"), 1.0f, AIPerformanceKeys::kDefaultCollection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        encounters.exists = c.manager;
        // Turning matching off raises the levels to 1 but keeps the curves the record names; the
        // two choices are independent.
        mission.records[0].second.flag1 = c.matchingOff;
        mission.records[0].second.key1 = c.key;
        mission.calls.lines.clear();
        const std::unique_ptr<PmAction> action = pm_test::MakeAction(car);
        const PerformanceLimits& limits = action->GetLimits();
        EXPECT_FLOAT_EQ(c.level, limits.matched.gripLevel);
        EXPECT_FLOAT_EQ(c.level, limits.matched.topSpeedLevel);
        EXPECT_EQ(c.collection, limits.tuning.GetCollectionKey());
        EXPECT_EQ(c.manager ? 1u : 0u, mission.calls.Count("GetEncounterRecord rival"));
    }
    // A car no encounter drives gets the mission's default record.
    encounters.exists = true;
    PmCar other(PmCarSpec{});
    mission.defaultRecord.value3[0] = mission.defaultRecord.value3[1] = mission.defaultRecord.value3[2] = 0.4f;
    const std::unique_ptr<PmAction> action = pm_test::MakeAction(other);
    // The log was last cleared in the case without an encounter manager, so a count of one also
    // shows that no null name was asked for there.
    EXPECT_EQ(1u, mission.calls.Count("GetEncounterRecord (null)"));
    EXPECT_FLOAT_EQ(0.0f, action->GetLimits().matched.gripLevel) << "the default record wants the best human's";
    // Without any record: full capability with the default curves.
    mission.hasRecords = false;
    const std::unique_ptr<PmAction> none = pm_test::MakeAction(other);
    EXPECT_FLOAT_EQ(1.0f, none->GetLimits().matched.gripLevel);
    EXPECT_EQ(AIPerformanceKeys::kDefaultCollection, none->GetLimits().tuning.GetCollectionKey());
}

TEST_F(AIPerformanceTest, OutsideAnyEventTheCarDrivesAtFullCapabilityWithTheDefaultCurves)
{
    PmCarSpec humanSpec;
    humanSpec.ratings[0] = humanSpec.ratings[1] = humanSpec.ratings[2] = 0.2f;
    // A rated human is present, so the full capability comes from there being no event and not
    // from the lack of anyone to match.
    PmCar human(humanSpec, true);
    PmCar car(PmCarSpec{});
    const std::unique_ptr<PmAction> action = pm_test::MakeAction(car);
    EXPECT_TRUE(action->GetLimits().ready);
    EXPECT_EQ(1.0f, action->GetLimits().matched.gripLevel);
    EXPECT_EQ(AIPerformanceKeys::kDefaultCollection, action->GetLimits().tuning.GetCollectionKey());
    EXPECT_FLOAT_EQ(1.0f, action->GetLimits().GetCurveValue(PerformanceCurve::kSpeedScale, 0.3f));
    EXPECT_EQ(0.0f, action->GetLimits().GetCurveValue(PerformanceCurve::kNitrousCurve, 0.3f))
        << "a curve the collection lacks reads 0";
}

// ---- the recompute message ----

TEST_F(AIPerformanceTest, TheRecomputeMessageRefreshesTheVehiclesItNamesOrEveryVehicleForHandleZero)
{
    // With the best human at 0.25 and the AI cars at 0.75, the wanted ratings 0.25, 0.5 and 0.75
    // give the grip levels 0, 0.5 and 1, so each step below has a value of its own.
    PmCar human(PmSlowSpec(0.25f), true);
    PmCarSpec aiSpec;
    aiSpec.ratings[0] = aiSpec.ratings[1] = aiSpec.ratings[2] = 0.75f;
    PmCar first(aiSpec), second(aiSpec), bystander(aiSpec);
    GRaceSettings settings;
    settings.wantedRatings[0] = settings.wantedRatings[1] = settings.wantedRatings[2] = 0.25f;
    race.settings = &settings;
    gameplay.raceStatus = &race;
    // Taken before the actions are made, so the checks count handlers relative to what was already
    // registered: one more per living action.
    const uint32_t handlersBefore = Pellian::System::HandlerCount();
    std::unique_ptr<PmAction> a = pm_test::MakeAction(first), b = pm_test::MakeAction(second);
    EXPECT_NE(0u, a->GetMessageHandler());
    EXPECT_EQ(handlersBefore + 2, Pellian::System::HandlerCount());
    // Reads both actions through references at the time of the call, so it must not be used after
    // b is reset further down.
    auto levels = [&]() {
        return std::make_pair(a->GetLimits().matched.gripLevel, b->GetLimits().matched.gripLevel);
    };
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), levels());

    settings.wantedRatings[0] = 0.5f; // grip level 0.5 once recomputed
    // The bystander has a real handle but no action, so the message names a vehicle to which
    // neither listener belongs.
    MRecomputePerformance other(bystander.Handle());
    Pellian::PortMessage::SendNow(&other, AIPerformanceKeys::MessagePort());
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), levels()) << "a message naming another vehicle changes nothing";

    MRecomputePerformance onlyFirst(first.Handle());
    Pellian::PortMessage::SendNow(&onlyFirst, AIPerformanceKeys::MessagePort());
    // The second action keeps level 0 although the settings it would read have changed: a change
    // in the settings alone does not reach an action.
    EXPECT_EQ(std::make_pair(0.5f, 0.0f), levels());

    settings.wantedRatings[0] = 0.75f;
    MRecomputePerformance everyone(0);
    Pellian::PortMessage::SendNow(&everyone, AIPerformanceKeys::MessagePort());
    EXPECT_EQ(std::make_pair(1.0f, 1.0f), levels()) << "handle 0: every vehicle re-reads its record";

    // Queued, the message arrives when its event fires; after an action goes, it hears nothing.
    settings.wantedRatings[0] = 0.25f;
    // The handler goes with the action, which the count confirms, so the message queued next finds
    // just the first one.
    b.reset();
    EXPECT_EQ(handlersBefore + 1, Pellian::System::HandlerCount());
    MRecomputePerformance queued(0);
    ASSERT_NE(nullptr, Pellian::PortMessage::Post(&queued, AIPerformanceKeys::MessagePort()));
    // Posting only queues: the old level 1 still stands until the queue is drained, and then the
    // wanted 0.25 brings it to 0.
    EXPECT_EQ(1.0f, a->GetLimits().matched.gripLevel);
    eventtest::PostOfficeEvents::Drain();
    EXPECT_EQ(0.0f, a->GetLimits().matched.gripLevel);
    a.reset();
    EXPECT_EQ(handlersBefore, Pellian::System::HandlerCount());
}

TEST_F(AIPerformanceTest, ASubclassRefreshesItsLimitsWhenItBegins)
{
    PmCarSpec humanSpec;
    humanSpec.ratings[0] = humanSpec.ratings[1] = humanSpec.ratings[2] = 0.4f;
    PmCar human(humanSpec, true);
    PmCar car(PmCarSpec{});
    GRaceSettings settings;
    settings.wantedRatings[0] = settings.wantedRatings[1] = settings.wantedRatings[2] = 0.4f;
    race.settings = &settings;
    gameplay.raceStatus = &race;
    const std::unique_ptr<PmAction> action = pm_test::MakeAction(car);
    // Construction read the settings with 0.4 wanted, the best human's rating, hence level 0.
    EXPECT_EQ(0.0f, action->GetLimits().matched.topSpeedLevel);
    // Just the top-speed rating changes, to the own car's 0.8. No message is sent, so the level of
    // 1 after Begin comes from the refresh there.
    settings.wantedRatings[2] = 0.8f;
    action->Begin(0.0f);
    EXPECT_EQ(1.0f, action->GetLimits().matched.topSpeedLevel);
}
