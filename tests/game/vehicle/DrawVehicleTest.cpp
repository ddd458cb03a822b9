/*
 * Checks what the draw behaviors of cars and helicopters open on the render side and what they
 * write into their service packets. The fixture hangs stub vehicle interfaces on one test car's
 * UCOM object, and Load builds a draw behavior by name over them, so a stub has to exist before
 * Load when the behavior needs it at construction. Opening goes to a recording connection that
 * keeps the open packet. Filling runs the other way: a test sends a service packet through
 * GetService and reads back what the behavior wrote. State set on the stubs between two sends
 * shows up in the second packet.
 */
#include "game/vehicle/DrawVehicle.h"
#include "game/core/UCrc32.h"
#include "game/render/cars/CarSlotNames.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "CarTuningFixture.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/sim/SimActivity.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "game/world/public/WWorldRay.h"

namespace {

using CarTuningFixture::TestCar;

// The render side as a recording stand-in: each car or helicopter connection keeps its open packet.
struct RecordingRenderConn : Sim::Connection {
    // The packet is copied by value, so a test can read it long after the open call has returned.
    // PacketType picks the cast: a car packet fills car, and whatever else arrives is taken as a
    // helicopter packet.
    explicit RecordingRenderConn(const Sim::ConnectionData& d) : Sim::Connection(d)
    {
        if (d.openPacket->PacketType() == RenderConn::CarOpenPacketType())
            car = *static_cast<RenderConn::Pkt_Car_Open*>(d.openPacket);
        else
            heli = *static_cast<RenderConn::Pkt_Heli_Open*>(d.openPacket);
        // The destructor takes the entry out again, so the size of this list is the number of
        // connections alive now, not the number ever opened.
        opened.push_back(this);
    }
    ~RecordingRenderConn() override { std::erase(opened, this); }
    // Both registrations in the fixture use this one function. A connection for a domain other
    // than render gets nullptr.
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainRender ? new RecordingRenderConn(d) : nullptr;
    }
    RenderConn::Pkt_Car_Open car;
    RenderConn::Pkt_Heli_Open heli;
    static inline std::vector<RecordingRenderConn*> opened;
};

// The vehicle as the draw code sees it. Tests change the plain fields between fills to switch
// lights, activity or the held state without any simulation running.
struct DrawnVehicle : IVehicle {
    explicit DrawnVehicle(UCOM::Object* o) : IVehicle(o) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    const char* GetModelName() const override { return name; }
    bool HasVehicleFlag1() const override { return true; }
    bool IsBudgetExempt() const override { return true; }
    bool IsActive() const override { return active; }
    void Deactivate() override { active = false; }
    void Activate() override { active = true; }
    bool IsHeld() const override { return held; }
    // Any one bit of the mask is enough: with lights at 0x6, a mask of 0x3 answers true and a mask
    // of 0x1 false.
    bool TestLightFlags(uint32_t mask) const override { return (lights & mask) != 0; }
    WWorldPos* GetWorldPos() override { return &worldPos; }
    int driverClass = 3;
    const char* name = "corvette";
    bool active = true;
    bool held = false;
    uint32_t lights = 0;
    WWorldPos worldPos;
};

// Wheel values differ by index, so a value written to the wrong packet entry fails the comparison.
// Wheel 3 is the one off the ground.
struct DrawnWheels : IChassis {
    explicit DrawnWheels(UCOM::Object* o) : IChassis(o) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    bool IsWheelOnGround(int i) const override { return i != 3; }
    float GetWheelLoad(int i) const override { return 1000.0f + float(i); }
    // Against the constant limit of 2 below, wheel i slips 3 + i too much, for example 4 for wheel
    // 1.
    float GetWheelSlip(int i) const override { return 5.0f + float(i); }
    float GetWheelSlipSpeedLimit(int) const override { return 2.0f; }
    // Negative on purpose for the check: WheelsGoToTheirEntries expects the packet to hold the
    // positive number, so a plain copy would fail.
    float GetWheelLateralSpeed(int i) const override { return -float(i); }
    float GetWheelRadius(int) const override { return 0.5f; }
    float GetWheelAngularVelocity(int i) const override { return 10.0f * float(i); }
    float GetSteerAngle(int i) const override { return i < 2 ? 0.125f : 0.0f; }
};

struct DrawnDamage : IDamageableVehicle {
    explicit DrawnDamage(UCOM::Object* o) : IDamageableVehicle(o) {}
    // destroyed overrides the masks and makes lights answer true for whatever is asked. Windows
    // below do not look at it, so they keep following their own mask.
    bool IsLightBroken(uint32_t mask) const override { return destroyed || (broken & mask) != 0; }
    bool IsLightDamaged(uint32_t mask) const override { return destroyed || (damaged & mask) != 0; }
    bool IsWindowBroken(uint32_t mask) const override { return (windows & mask) != 0; }
    uint32_t broken = 0, damaged = 0, windows = 0;
    bool destroyed = false;
};

// The numbers sit halfway between idle and maximum: (4000 - 1000) / (7000 - 1000) = 0.5 for revs
// and (150 - 50) / (250 - 50) = 0.5 for power. Measuring from zero instead of from idle would give
// other fractions.
struct DrawnEngine : IEngine {
    explicit DrawnEngine(UCOM::Object* o) : IEngine(o) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.0f; }
    bool HasNitrous() const override { return false; }
    float GetRPM() const override { return 4000.0f; }
    float GetIdleRPM() const override { return 1000.0f; }
    float GetMaxRPM() const override { return 7000.0f; }
    float GetPower() const override { return 150.0f; }
    float GetIdlePower() const override { return 50.0f; }
    float GetPeakPower() const override { return 250.0f; }
};

struct DrawnGearbox : ITransmission {
    explicit DrawnGearbox(UCOM::Object* o) : ITransmission(o) {}
    int GetGear() const override { return gear; }
    int gear = 1;
};

struct DrawnGround : ICollisionBody {
    explicit DrawnGround(UCOM::Object* o) : ICollisionBody(o) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    void GetGroundNormal(bVector3* out) const override { *out = bVector3{0.0f, 1.0f, 0.0f}; }
};

// Owns the car, the vehicle and chassis stubs and the one draw behavior under test. Other
// interfaces, such as damage or engine, are added by the tests that need them.
class DrawFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        car = new TestCar;
        // The stubs register on this object and FindOn searches it, which is how the behavior and
        // the tests meet the same interfaces.
        table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        vehicle = std::make_unique<DrawnVehicle>(table);
        wheels = std::make_unique<DrawnWheels>(table);
    }
    void TearDown() override
    {
        // The behavior goes first, while the vehicle and chassis stubs it was built over still
        // exist. The stubs go next because they are attached to the car's object, and only then is
        // the car killed and the garbage destroyed. Tasks and handle tables are global, so they
        // are cleared last to keep one test from leaking into the next.
        draw.reset();
        wheels.reset();
        vehicle.reset();
        car->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
    }
    // Builds the named behavior in place of the current one. The result stays owned by the
    // fixture, so a pointer from an earlier Load dangles after the next one.
    template <class D = DrawCar>
    D* Load(const char* name)
    {
        static const BehaviorCustomParams custom{};
        // The old behavior is destroyed before the new one is created. With the single reset
        // below, both would be alive for a moment and their connections would overlap in the
        // opened list.
        draw.reset();
        draw.reset(Behavior::Factory::CreateInstance(UCrc32::HashString(name),
                                                     BehaviorParams{custom, car, implementation, GetBehaviorMechanics().draw}));
        // Gives nullptr both when nothing was created and when the created behavior is not a D, so
        // one null check covers the two failures.
        return dynamic_cast<D*>(draw.get());
    }
    // Sends a fresh packet, so fields the behavior leaves alone show their defaults. Tests that
    // need a preset field send their own packet instead. The behavior must have a service
    // connection, since GetService is not checked here.
    RenderConn::Pkt_Car_Service Fill(DrawCar* d, bool expected = true)
    {
        RenderConn::Pkt_Car_Service packet;
        EXPECT_EQ(d->GetService()->Send(&packet), expected);
        return packet;
    }

    // Registered as fixture members, so the connection classes are known before a test calls Load
    // and stay known until the behavior has been destroyed in TearDown.
    Sim::ConnectionRegistration carConn{"CarRenderConn", &RecordingRenderConn::Create};
    Sim::ConnectionRegistration heliConn{"HeliRenderConn", &RecordingRenderConn::Create};
    const uint32_t implementation = 0;
    TestCar* car = nullptr;
    UCOM::Object* table = nullptr;
    std::unique_ptr<DrawnVehicle> vehicle;
    std::unique_ptr<DrawnWheels> wheels;
    std::unique_ptr<Behavior> draw;
};

} // namespace

// The draw kind in the open packet depends on both the behavior's name and the driver class.
TEST_F(DrawFixture, EachKindOpensItsDrawKind)
{
    struct Case {
        const char* implementation;
        int driverClass;
        uint32_t kind;
    };
    // Driver class 0 alone does not settle the kind: it gives 0 for DrawRaceCar but 6 for
    // DrawNISCar. Within DrawRaceCar the class decides, as 8 gives 7 and 3 gives 2.
    const Case cases[] = {{"DrawRaceCar", 8, 7}, {"DrawRaceCar", 3, 2}, {"DrawRaceCar", 0, 0}, {"DrawRaceCar", 6, 1},
                          {"DrawTraffic", 1, 4}, {"DrawCopCar", 2, 3},  {"DrawNISCar", 0, 6}};
    for (const Case& c : cases) {
        vehicle->driverClass = c.driverClass;
        DrawCar* d = Load(c.implementation);
        ASSERT_NE(d, nullptr) << c.implementation;
        // Each name builds its own class, not a shared base.
        const std::map<std::string, std::type_index> classes{{"DrawRaceCar", typeid(DrawRaceCar)},
                                                             {"DrawTraffic", typeid(DrawTraffic)},
                                                             {"DrawCopCar", typeid(DrawCopCar)},
                                                             {"DrawNISCar", typeid(DrawNISCar)}};
        // typeid on the dereferenced pointer yields the dynamic type, so a behavior built as a
        // plain DrawCar would be caught even though Load accepts it.
        EXPECT_EQ(std::type_index(typeid(*d)), classes.at(c.implementation)) << c.implementation;
        // Exactly one also proves that the connection of the previous case was closed when Load
        // replaced its behavior.
        ASSERT_EQ(RecordingRenderConn::opened.size(), 1u);
        const RenderConn::Pkt_Car_Open& open = RecordingRenderConn::opened.back()->car;
        EXPECT_EQ(open.drawKind, c.kind) << c.implementation << " " << c.driverClass;
        EXPECT_EQ(open.modelKey, bStringHash("corvette"));
        EXPECT_EQ(open.worldId, car->GetWorldID());
        EXPECT_EQ(open.flag1, 1);
        EXPECT_EQ(open.flag11, 0);
        EXPECT_EQ(open.budgetExempt, 1);
        EXPECT_EQ(open.damageSystem, nullptr);
        EXPECT_TRUE(d->IsRenderReady());
        // The model answers through the car.
        EXPECT_EQ(FindOn<IModel>(table), static_cast<IModel*>(d));
    }
    // Destroying the behavior must close its connection as well.
    draw.reset();
    EXPECT_TRUE(RecordingRenderConn::opened.empty());
}

TEST_F(DrawFixture, ACarWithoutAModelNameOrChassis)
{
    // A missing model name gives the all-ones key rather than a hash.
    vehicle->name = nullptr;
    Load("DrawTraffic");
    EXPECT_EQ(RecordingRenderConn::opened.back()->car.modelKey, 0xFFFFFFFFu);
    // The chassis is needed when the behavior is built. Without it the behavior still comes into
    // being, but it opens no connection, has no service and never counts as ready.
    wheels.reset();
    DrawCar* d = Load("DrawTraffic");
    EXPECT_TRUE(RecordingRenderConn::opened.empty());
    EXPECT_EQ(d->GetService(), nullptr);
    EXPECT_FALSE(d->IsRenderReady());
}

// Lights that are broken keep their earlier on bit, so this test reuses one packet and presets
// lightsOn before each send.
TEST_F(DrawFixture, LightsAndWindows)
{
    DrawnDamage damage(table);
    DrawCar* d = Load("DrawTraffic");
    d->OnBehaviorChange(GetBehaviorMechanics().damage);
    vehicle->lights = 0x7; // headlights on
    damage.broken = 0x1;   // left headlight broken
    damage.damaged = 0x2;
    damage.windows = 0x4;
    RenderConn::Pkt_Car_Service p;
    p.lightsOn = 0x0; // the broken light keeps the bit it had
    ASSERT_TRUE(d->GetService()->Send(&p));
    // The vehicle reports 0x7, but bit 0 belongs to the broken light and keeps its preset 0, which
    // leaves 0x6.
    EXPECT_EQ(p.lightsOn, 0x6u);
    EXPECT_EQ(p.lightsBroken, 0x1u);
    EXPECT_EQ(p.lightsDamaged, 0x2u);
    EXPECT_EQ(p.windowsBroken, 0x4u);
    EXPECT_EQ(p.windowsDamaged, 0x0u);
    damage.destroyed = true;
    p.lightsOn = 0x1;
    ASSERT_TRUE(d->GetService()->Send(&p));
    EXPECT_EQ(p.lightsBroken, 0xFFFFu); // only the sixteen single-bit lights
    EXPECT_EQ(p.lightsDamaged, 0xFFFFu);
    // With all sixteen lights broken none is updated, so the preset 0x1 survives although the
    // vehicle still reports 0x7.
    EXPECT_EQ(p.lightsOn, 0x1u);
    EXPECT_EQ(p.windowsBroken, 0x4u);
}

TEST_F(DrawFixture, WheelsGoToTheirEntries)
{
    DrawCar* d = Load("DrawTraffic");
    const RenderConn::Pkt_Car_Service p = Fill(d);
    // The packet orders the rear pair the other way round: wheel 2 goes to entry 3 and wheel 3 to
    // entry 2.
    const int entryOf[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        const int e = entryOf[i];
        EXPECT_EQ(p.wheelLoad[e], 1000.0f + float(i)) << i;
        // Surface speed is radius times angular velocity: wheel 3 gives 0.5 * 30 = 15 in entry 2.
        // Load and speed are sent for an airborne wheel too, unlike slip below.
        EXPECT_EQ(p.wheelSpeed[e], 0.5f * 10.0f * float(i)) << i;
        EXPECT_EQ((p.wheelsOnGround >> e) & 1u, i != 3 ? 1u : 0u) << i;
        // The excess is slip minus its limit: wheel 2 gives 7 - 2 = 5 in entry 3. Wheel 3 is in
        // the air, so its excess and its lateral speed stay 0.
        EXPECT_EQ(p.wheelSlipExcess[e], i != 3 ? 3.0f + float(i) : 0.0f) << i;
        EXPECT_EQ(p.wheelLateral[e], i != 3 ? float(i) : 0.0f) << i;
    }
    // The steer angle is a fraction of a full turn. The packet wants radians with the sign
    // flipped, so 0.125 becomes about -0.785.
    EXPECT_FLOAT_EQ(p.frontSteer[0], -0.125f * 6.2831855f);
}

TEST_F(DrawFixture, RevAndPowerFractionsOnlyInLowGearsOrWhileHeld)
{
    DrawnEngine engine(table);
    DrawnGearbox gearbox(table);
    DrawCar* d = Load("DrawCopCar");
    RenderConn::Pkt_Car_Service p = Fill(d);
    EXPECT_FLOAT_EQ(p.revFraction, 0.5f);
    EXPECT_FLOAT_EQ(p.powerFraction, 0.5f);
    // Gear 3 is too high for the fractions, while the gear itself is still sent.
    gearbox.gear = 3;
    p = Fill(d);
    EXPECT_EQ(p.gear, 3);
    EXPECT_EQ(p.revFraction, 0.0f); // preset
    // Holding the vehicle brings the fraction back in the same third gear, so either condition is
    // enough by itself.
    vehicle->held = true;
    EXPECT_FLOAT_EQ(Fill(d).revFraction, 0.5f);
}

TEST_F(DrawFixture, AHiddenCarLeavesThePacketUntouched)
{
    DrawCar* d = Load("DrawTraffic");
    vehicle->lights = 0x7;
    d->Hide();
    EXPECT_FALSE(vehicle->active);
    // Reactivating the vehicle directly separates the two states: Hide deactivated it, but the
    // behavior remembers being hidden on its own.
    vehicle->active = true;
    EXPECT_TRUE(d->IsHidden()); // hidden for good
    // Send must return false here, and the fields still hold their defaults even though the lights
    // are on and the wheels carry load.
    const RenderConn::Pkt_Car_Service p = Fill(d, false);
    EXPECT_EQ(p.lightsOn, 0u);
    EXPECT_EQ(p.wheelLoad[0], 0.0f);
}

TEST_F(DrawFixture, TheRenderSideReportsWhetherItSawTheCar)
{
    DrawCar* d = Load("DrawTraffic");
    IRenderable* renderable = FindOn<IRenderable>(table);
    ASSERT_EQ(renderable, static_cast<IRenderable*>(d));
    RenderConn::Pkt_Car_Service p;
    // These two fields travel in the opposite direction: the render side sets them, and the
    // behavior reads them during Send to answer IsInView and GetViewDistance.
    p.reportedByte = 1;
    p.reportedFloat = 42.0f;
    ASSERT_TRUE(d->GetService()->Send(&p));
    EXPECT_TRUE(renderable->IsInView());
    EXPECT_EQ(renderable->GetViewDistance(), 42.0f);
    d->Hide(); // hidden: the next service clears the seen flag
    EXPECT_FALSE(d->GetService()->Send(&p));
    EXPECT_FALSE(renderable->IsInView());
}

TEST_F(DrawFixture, PartsHiddenTwiceNeedTwoShows)
{
    DrawCar* d = Load("DrawTraffic");
    // Hiding is counted per key. Two hides of 11 need two shows, so the single ShowPart below
    // leaves it hidden.
    d->HidePart(11);
    d->HidePart(11);
    d->HidePart(5);
    EXPECT_FALSE(d->IsPartShown(11));
    d->ShowPart(11);
    EXPECT_FALSE(d->IsPartShown(11));
    RenderConn::Pkt_Car_Service p = Fill(d);
    // The list holds keys, not hide calls: 11 appears once whatever its count.
    ASSERT_EQ(p.hiddenPartCount, 2);
    EXPECT_EQ(p.hiddenParts[0], 5u); // key order
    EXPECT_EQ(p.hiddenParts[1], 11u);
    d->ShowPart(11);
    EXPECT_TRUE(d->IsPartShown(11));
    // Part 5 was never shown again by hand; releasing the attachments drops its hide.
    d->ReleaseAttachments();
    EXPECT_TRUE(d->IsPartShown(5));
}

TEST_F(DrawFixture, APartThatCameOffMarksItsSlotInTheDetachedPartMask)
{
    // Comes before the lookups by slot name and before any part is hidden by a slot's key.
    InitCarSlotNameKeys();
    DrawCar* d = Load("DrawTraffic");
    const int hood = FindCarSlotByName("HOOD");
    d->HidePart(UCrc32::HashString("HOOD")); // the damage model names a part that came off by its slot
    d->HidePart(UCrc32::HashString("BUMPER_FRONT"));
    d->HidePart(77); // a key that names no slot stays in the hidden-part list
    RenderConn::Pkt_Car_Service p = Fill(d);
    // A slot number splits into a word and a bit: slot 40 would be word 1, bit 8. The exact
    // comparison means no other hidden part may share the hood's word.
    EXPECT_EQ(p.detachedParts[hood / 32], 1u << (hood % 32));
    // The shift has no modulo, so this slot must lie below 32, and the hood must lie in a later
    // word or both checks would see two bits.
    EXPECT_EQ(p.detachedParts[0], 1u << FindCarSlotByName("BUMPER_FRONT"));
    ASSERT_EQ(p.hiddenPartCount, 1);
    EXPECT_EQ(p.hiddenParts[0], 77u);
    // Shown again: the bit clears.
    d->ShowPart(UCrc32::HashString("HOOD"));
    EXPECT_EQ(Fill(d).detachedParts[hood / 32], 0u);
}

TEST_F(DrawFixture, AnEffectKeyIsMadeOnce)
{
    DrawCar* d = Load("DrawTraffic");
    const bVector3 zero{0, 0, 0};
    // Key 0 means no effect and is ignored. Of two attaches with key 7, the second adds nothing,
    // so a single StopEffect removes it.
    d->AttachEffect(0, nullptr, zero, zero, false);
    EXPECT_EQ(d->CountEffects(), 0u);
    d->AttachEffect(7, nullptr, zero, zero, false);
    d->AttachEffect(7, nullptr, zero, zero, false);
    EXPECT_EQ(d->CountEffects(), 1u);
    d->StopEffect(7);
    EXPECT_FALSE(d->HasEffect(7));
}

TEST_F(DrawFixture, AHelicopterWashesTheGroundBelowIt)
{
    // The values fit a straight line from 1 at height 5 down to 0 at height 30, clamped at both
    // ends: (30 - 17.5) / 25 = 0.5.
    EXPECT_EQ(DrawHeli::WashStrength(17.5f), 0.5f);
    EXPECT_EQ(DrawHeli::WashStrength(5.0f), 1.0f);
    EXPECT_EQ(DrawHeli::WashStrength(2.0f), 1.0f);
    EXPECT_EQ(DrawHeli::WashStrength(30.0f), 0.0f);

    DrawnGround ground(table);
    DrawHeli* d = Load<DrawHeli>("DrawHeli");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(RecordingRenderConn::opened.size(), 1u);
    EXPECT_EQ(RecordingRenderConn::opened.back()->heli.modelKey, bStringHash("corvette"));
    // The wash is worked out in a task. The test calls OnTask by hand with this handle instead of
    // running a scheduler.
    EXPECT_NE(d->GetWashTask(), 0);
    // No ground face under it: no wash.
    d->OnTask(d->GetWashTask(), 0.1f);
    EXPECT_EQ(d->GetWashLevel(), 0.0f);
    // Flat ground at -17.5 under a helicopter at the origin.
    const float g = -17.5f;
    // The three corners span a triangle at height g that contains the origin in plan, with its
    // normal pointing up. The height above it is 17.5, the middle value checked at the top.
    vehicle->worldPos.SetFace(bVector3{-100, g, -100}, bVector3{100, g, -100}, bVector3{0, g, 100}, bVector3{0, 1, 0});
    d->OnTask(d->GetWashTask(), 0.1f);
    EXPECT_FLOAT_EQ(d->GetWashLevel(), 0.5f);
    // Only the vehicle's active flag is cleared, without calling Hide, and the next task run must
    // drop the wash from 0.5 to 0.
    vehicle->active = false; // hidden
    d->OnTask(d->GetWashTask(), 0.1f);
    EXPECT_EQ(d->GetWashLevel(), 0.0f);
}

TEST_F(DrawFixture, AHelicoptersAIValuesReachTheRenderSide)
{
    struct HeliAI : IAIHelicopter {
        explicit HeliAI(UCOM::Object* o) : IAIHelicopter(o) {}
        void SetLift(float v) override { lift = v; }
        float GetLift() const override { return lift; }
        void SetExtraValue(float v) override { extra = v; }
        float GetExtraValue() const override { return extra; }
        float lift = 0.0f, extra = 0.0f;
    };
    DrawHeli* d = Load<DrawHeli>("DrawHeli");
    ASSERT_NE(d, nullptr);
    // Without a helicopter AI the values stay as the render side preset them.
    RenderConn::Pkt_Heli_Service p;
    // Values unlike the defaults show that the behavior leaves these fields alone, not that it
    // writes zeros.
    p.aiValue[0] = 9.0f, p.aiValue[1] = 8.0f;
    ASSERT_TRUE(d->GetService()->Send(&p));
    EXPECT_EQ(p.aiValue[0], 9.0f);
    EXPECT_EQ(p.aiValue[1], 8.0f);
    // The AI is looked up at each fill: one that comes later is read.
    HeliAI ai(table);
    ai.SetLift(0.75f);
    ai.SetExtraValue(3.5f);
    ASSERT_TRUE(d->GetService()->Send(&p));
    EXPECT_EQ(p.aiValue[0], 0.75f);
    EXPECT_EQ(p.aiValue[1], 3.5f);
}

namespace {

// Gameplay with a scripted mission (its damage bars and target) and race (its type and racers).
struct MarkerGameplay : IGameplay {
    struct Mission : IMissionStatus {
        // Answers for one vehicle only and leaves out untouched when it returns false.
        bool GetDamageBar(ISimable* vehicle, DamageBar* out) override
        {
            if (!showBar || vehicle != shownFor)
                return false;
            *out = bar;
            return true;
        }
        uint32_t GetTargetHandle() const override { return target; }
        bool showBar = false;
        ISimable* shownFor = nullptr;
        DamageBar bar;
        uint32_t target = 0;
    };
    struct Racer : IRacerInfo {
        void NotifyDestroyed() override {}
        void NotifyEngineBlown() override {}
        bool HasFlags(uint32_t) const override { return false; }
        bool GetIsLocalPlayer() override { return local; }
        const char* GetName() override { return name; }
        bool local = false;
        const char* name = nullptr;
    };
    struct Race : IRaceStatus {
        // Only the car set in racerOf counts as a racer; another car gets nullptr.
        IRacerInfo* GetRacerInfo(ISimable* s) override { return s == racerOf ? &racer : nullptr; }
        int NotifyRaceBonus(int, ISimable*) override { return 0; }
        void Abandon() override {}
        int GetRaceType() const override { return type; }
        bool KeepsOnlineTiming() const override { return online; }
        bool online = true;
        int GetRaceState() const override { return 0; }
        int type = 0;
        ISimable* racerOf = nullptr;
        Racer racer;
    };
    bool FindOpponentMarker(ISimable* vehicle, OpponentMarker* out) override
    {
        if (!opponentFound || vehicle == nullptr)
            return false;
        *out = opponent;
        return true;
    }
    bool opponentFound = false;
    OpponentMarker opponent;
    // A null status stands for no race running, and likewise for the mission below, so the flags
    // switch these on and off while the scripted data stays in place.
    IRaceStatus* RaceStatus() override { return raceRuns ? &race : nullptr; }
    IMissionStatus* MissionStatus() override { return missionRuns ? &mission : nullptr; }
    bool raceRuns = false, missionRuns = false;
    Race race;
    Mission mission;
};

} // namespace

TEST_F(DrawFixture, TheMissionsDamageBarAndTheDamageArrowOverTargetsAndRivals)
{
    MarkerGameplay gameplay;
    // The seam holds a pointer to this local object, so it is cleared again at the end of the
    // test.
    Seam<IGameplay>::Install(&gameplay);
    DrawCar* d = Load("DrawRaceCar");
    ASSERT_NE(d, nullptr);
    ISimable* self = car;
    const uint32_t arrow = bStringHash("HUD_3D_DAMAGE_ARROW");
    struct Case {
        const char* name;
        bool mission, bar, target;
        bool race;
        int raceType;
        bool racer, local;
        bool showsBar;
        bool showsArrow;
    };
    // The arrow has two independent sources: being the mission's target, or being a racer other
    // than the local player in race type 4 or 5. The last row shows the first source winning even
    // for the local player.
    const Case cases[] = {
        {"nothing runs", false, false, false, false, 0, false, false, false, false},
        {"a damage bar over the car", true, true, false, false, 0, false, false, true, false},
        {"the mission's target", true, false, true, false, 0, false, false, false, true},
        {"a bar over the mission's target", true, true, true, false, 0, false, false, true, true},
        {"a rival in a highway battle", false, false, false, true, 5, true, false, false, true},
        {"a rival in an out-run", false, false, false, true, 4, true, false, false, true},
        {"the local player in a highway battle", false, false, false, true, 5, true, true, false, false},
        {"a car that is no racer in a highway battle", false, false, false, true, 5, false, false, false, false},
        {"a rival in another race", false, false, false, true, 1, true, false, false, false},
        {"the local player in a highway battle who is the mission's target", true, false, true, true, 5, true, true,
         false, true},
    };
    for (const Case& c : cases) {
        gameplay.missionRuns = c.mission;
        gameplay.mission.showBar = c.bar;
        gameplay.mission.shownFor = self;
        gameplay.mission.bar = {0x00FF00FFu, 0.25f, 75.0f};
        // A handle one higher stands for some other target, so a mission that has a target must
        // not mark this car.
        gameplay.mission.target = c.target ? car->GetHandle() : car->GetHandle() + 1;
        gameplay.raceRuns = c.race;
        gameplay.race.type = c.raceType;
        gameplay.race.racerOf = c.racer ? self : nullptr;
        gameplay.race.racer.local = c.local;
        RenderConn::Pkt_Car_Service p;
        // Nonzero presets tell a field that was written from one that was left alone.
        p.markerKey = 7;
        p.markerFraction = 0.5f;
        p.markerColour = 1;
        ASSERT_TRUE(d->GetService()->Send(&p)) << c.name;
        if (c.showsBar) {
            EXPECT_EQ(p.markerColour, 0x00FF00FFu) << c.name;
            EXPECT_EQ(p.markerFraction, 0.25f) << c.name;
            EXPECT_EQ(p.markerValue, 75.0f) << c.name;
        } else {
            // Without a bar the fraction is cleared, while the colour keeps its preset 1.
            EXPECT_EQ(p.markerFraction, 0.0f) << c.name;
            EXPECT_EQ(p.markerColour, 1u) << c.name;
        }
        // A bar alone leaves the preset key 7, and neither bar nor arrow clears it to 0. When the
        // arrow is due, its hash replaces the key in both situations.
        const uint32_t keyWithoutArrow = c.showsBar ? 7u : 0u;
        EXPECT_EQ(p.markerKey, c.showsArrow ? arrow : keyWithoutArrow) << c.name;
        EXPECT_EQ(p.arrowColour, c.showsArrow ? 0xFFFFFFFFu : 0u) << c.name;
    }
    Seam<IGameplay>::Install(nullptr);
}

namespace {

struct Online : IOnline {
    bool IsClockSynced() override { return synced; }
    bool synced = false;
};

// A player entity: attached to a car, it makes the car player-driven; the player at this machine
// or (local false) one whose car comes from a peer.
struct Driver : UCOM::Object, Sim::IEntity, simtest::QuietPlayer {
    Driver() : Sim::IEntity(this), simtest::QuietPlayer(this) {}
    bool IsLocal() const override { return local; }
    bool local = true;
    void SetSimable(UCOM::IUnknown*) override {}
    void ClearSimable() override {}
    ISimable* GetSimable() const override { return nullptr; }
    ISimable* GetSimable() override { return nullptr; }
    const bVector3* GetPosition() const override { return nullptr; }
    void Release() override {}
    bool AttachSimable(UCOM::IUnknown*) override { return false; }
    bool DetachSimable(UCOM::IUnknown*) override { return false; }
    const Sim::Attachments* GetAttachments() const override { return nullptr; }
};

} // namespace

// The racer's name goes to the render side for the label over the car in an online race when
// another human drives the car; the car the player drives here, a car no player drives, a car
// that is no racer, a racer without a name, no race at all, or a race offline sends none.
TEST_F(DrawFixture, TheRacersNameGoesToTheRenderSide)
{
    MarkerGameplay gameplay;
    Seam<IGameplay>::Install(&gameplay);
    Driver driver;
    DrawCar* d = Load("DrawRaceCar");
    ASSERT_NE(d, nullptr);
    // Comparing two char pointers checks addresses, not text, so the packet has to carry the very
    // pointer that GetName returned.
    static const char kName[] = "Viper";
    enum DrivenBy { kPeer, kHere, kNobody };
    const struct {
        const char* what;
        DrivenBy by;
        bool race, racer;
        const char* expected;
        const char* name = kName;
        // Rows that leave out the last two values use the name above and an online race. Only the
        // final two rows change them.
        bool online = true;
    } cases[] = {{"another human's car", kPeer, true, true, kName},
                 {"the player's own car", kHere, true, true, nullptr},
                 {"a car no player drives", kNobody, true, true, nullptr},
                 {"no racer", kPeer, true, false, nullptr},
                 {"no race", kPeer, false, true, nullptr},
                 {"a racer without a name", kPeer, true, true, nullptr, ""},
                 {"offline", kPeer, true, true, nullptr, kName, false}};
    for (const auto& c : cases) {
        // The first two rows both attach the driver, yet the assertion below expects the single
        // detach of the third row to leave the car without a player.
        if (c.by == kNobody)
            car->Detach(static_cast<Sim::IEntity*>(&driver));
        else
            car->Attach(static_cast<Sim::IEntity*>(&driver));
        driver.local = c.by == kHere;
        ASSERT_EQ(car->IsPlayer(), c.by != kNobody) << c.what;
        gameplay.race.racer.name = c.name;
        gameplay.race.online = c.online;
        gameplay.raceRuns = c.race;
        gameplay.race.racerOf = c.racer ? static_cast<ISimable*>(car) : nullptr;
        RenderConn::Pkt_Car_Service p;
        ASSERT_TRUE(d->GetService()->Send(&p)) << c.what;
        EXPECT_EQ(p.driverName, c.expected) << c.what;
    }
    // The last row leaves the driver attached, and it is a local object, so it is detached before
    // it goes away.
    car->Detach(static_cast<Sim::IEntity*>(&driver));
    Seam<IGameplay>::Install(nullptr);
}

// The record is sent when the clock is synced, a player drives the car and the opponent found is
// not the local human. The marker needs its flag as well. No race or mission runs in this test, so
// neither is a condition.
TEST_F(DrawFixture, AnOnlineRivalsCarCarriesItsOpponentsMarker)
{
    MarkerGameplay gameplay;
    Online online;
    Seam<IGameplay>::Install(&gameplay);
    Seam<IOnline>::Install(&online);
    Driver driver;
    DrawCar* d = Load("DrawRaceCar");
    ASSERT_NE(d, nullptr);
    // Only its address matters, as a recognisable pointer to find again in the packet.
    const int record = 0;
    struct Case {
        const char* name;
        bool online, player, found, localHuman, flag;
        bool record, marker;
    };
    const Case cases[] = {
        {"a rival human with the marker flag", true, true, true, false, true, true, true},
        {"a rival human without it", true, true, true, false, false, true, false},
        {"offline", false, true, true, false, true, false, false},
        {"a car no player drives", true, false, true, false, true, false, false},
        {"no opponent drives it", true, true, false, false, true, false, false},
        {"the local human", true, true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        online.synced = c.online;
        if (c.player)
            car->Attach(static_cast<Sim::IEntity*>(&driver));
        else
            car->Detach(static_cast<Sim::IEntity*>(&driver));
        ASSERT_EQ(car->IsPlayer(), c.player) << c.name;
        gameplay.opponentFound = c.found;
        // Whether this is the local human comes from the opponent data here. The driver entity
        // stays local in all rows, including those that expect a record.
        gameplay.opponent = {c.localHuman, &record, c.flag};
        RenderConn::Pkt_Car_Service p;
        // Starts at an unrelated non-null address, so a null afterwards proves that the behavior
        // cleared the field.
        p.onlineRecord = &driver;
        ASSERT_TRUE(d->GetService()->Send(&p)) << c.name;
        EXPECT_EQ(p.onlineRecord, c.record ? static_cast<const void*>(&record) : nullptr) << c.name;
        // A rival without the flag still sends its record but leaves the marker numbers and their
        // values at zero.
        EXPECT_EQ(p.onlineMarker[0], c.marker ? 5 : 0) << c.name;
        EXPECT_EQ(p.onlineMarker[1], c.marker ? 1 : 0) << c.name;
        EXPECT_EQ(p.onlineMarkerValues[0], c.marker ? 4.5f : 0.0f) << c.name;
        EXPECT_EQ(p.onlineMarkerValues[1], c.marker ? 1.4f : 0.0f) << c.name;
    }
    car->Detach(static_cast<Sim::IEntity*>(&driver));
    Seam<IOnline>::Install(nullptr);
    Seam<IGameplay>::Install(nullptr);
}
