// The local player's force feedback: the per-frame wheel update, the reset when the feed is not
// allowed, and the collision listener that rumbles the device.
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/LocalPlayer.h"

#include "../engine/ScopedSeam.h"
#include "../engine/SimTestGameState.h"
#include "../engine/events/EventTestSupport.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/input/GameDevice.h"

#include "../input/MotionSeatTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One log shared by the feedback device and the wheel, so a test sees their calls in the order
// they happened. SetUp and MakePlayer clear it.
std::vector<std::string> gFeedbackLog;

// Resets and collisions are logged in every test, the per-frame feed only while recordFeed is set.
// Tests about the wheel or the resets can thus compare the whole log without listing the feed.
struct RecordingFeedback : IFeedback {
    void Reset() override { gFeedbackLog.push_back("Reset"); }
    void ResetForces() override { gFeedbackLog.push_back("ResetForces"); }
    void OnCollision(const Sim::Collision::Info& record, int side) override
    {
        gFeedbackLog.push_back("OnCollision(kind " + std::to_string(record.Kind()) + ", side " + std::to_string(side) + ")");
    }
    int GetControllerClass() const override { return 5; }
    // The generic feed, recorded when asked for.
    void BeginFrame() override { Feed("BeginFrame"); }
    void SetSteering(float v) override { Feed("Steering " + Text(v)); }
    void SetWheelContact(int wheel, bool front, const SurfaceRumbleInfo& surface, float load) override
    {
        // std::to_string turns the surface's byte into an int, so a magnitude of 10 is logged as
        // "10" and not as a control character.
        Feed("Wheel " + std::to_string(wheel) + (front ? " front " : " rear ") + std::to_string(surface.magnitude) +
             " " + Text(load));
    }
    void SetEngineLoad(float fraction, float throttle) override { Feed("Engine " + Text(fraction) + " " + Text(throttle)); }
    void SetGear(int gear) override { Feed("Gear " + std::to_string(gear)); }
    void Shift(int value) override { Feed("Shift " + std::to_string(value)); }
    void SetTractionLoss(bool losing) override { Feed(losing ? "Traction lost" : "Traction held"); }
    void SetRumble(bool active, float a, float b) override
    {
        Feed(std::string("Rumble ") + (active ? "on " : "off ") + Text(a) + " " + Text(b));
    }
    void EndFrame() override { Feed("EndFrame"); }
    static std::string Text(float v)
    {
        char text[32];
        // With %g the text has no trailing zeros: 0.25 gives "0.25" and 100 gives "100", where
        // std::to_string would give "0.250000".
        std::snprintf(text, sizeof(text), "%g", v);
        return text;
    }
    void Feed(const std::string& what)
    {
        if (recordFeed)
            gFeedbackLog.push_back(what);
    }
    bool recordFeed = false;
};

// The wheel of slot 0: records the frames it runs and for which player.
struct Wheel : SteeringWheelDevice {
    Wheel() : SteeringWheelDevice(0) {}
    // Replaces the wheel's own frame, so no force is computed. The log and updatedFor tell that it
    // ran and for whom.
    void Update(IPlayer* player) override
    {
        gFeedbackLog.push_back("Wheel.Update");
        updatedFor = player;
    }
    bool IsConnected() const override { return connected; }
    bool connected = true;
    IPlayer* updatedFor = nullptr;
};

// The port is ignored and the same two devices are answered for each one. When a test finds a
// player without feedback on a negative port, that comes from the player and not from here.
struct FeedbackDevices : IPlayerDevices {
    int PortCount() override { return 1; }
    IFeedback* GetFeedback(int) override { return &feedback; }
    SteeringWheelDevice* GetSteeringWheel(int) override { return withWheel ? &wheel : nullptr; }
    // A negative index stands for a player without a profile, and for such a player vibration is
    // off whatever the flag says.
    bool IsVibrationOn(int playerIndex) override { return vibration && playerIndex >= 0; }
    RecordingFeedback feedback;
    Wheel wheel;
    bool withWheel = true;
    bool vibration = true;
};

struct FeedbackOptions : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        // Knows the force feedback option alone. For another id it answers false and leaves the
        // value unwritten.
        if (id != kOptionForceFeedback)
            return false;
        *value = forceFeedback;
        return true;
    }
    int32_t forceFeedback = 1;
};

// A simulation object registered under a handle, with a body at a settable position. A car also
// carries the vehicle, human-AI and attachable interfaces.
struct Object : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        Simable(Object* o) : simtest::QuietSimable(o), object(o) {}
        HSIMABLE GetHandle() const override { return object->handle; }
        IRigidBody* GetRigidBody() override { return &object->body; }
        Object* object;
    };
    struct Body : IRigidBody {
        using IRigidBody::IRigidBody;
        float GetMass() const override { return 1000.0f; }
        const bVector3* GetPosition() const override { return &position; }
        void SetPosition(const bVector3& p) override { position = p; }
        const bVector3* GetLinearVelocity() const override { return &velocity; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
        void SetLinearVelocity(const bVector3& v) override { velocity = v; }
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        void LocalToWorld(bVector3*, bool) const override {}
        bVector3 position{0, 0, 0};
        bVector3 velocity{0, 0, 0};
    };
    // Registered in the constructor's body, when simable is already built. The handle is what a
    // collision record names the object by, so it has to be valid before the first dispatch.
    Object() : UCOM::Object(4), simable(this), body(this) { handle = UCOM::RegisterSimable(&simable); }
    // The handle is withdrawn while simable still exists, as members are destroyed after this
    // body.
    ~Object() { UCOM::UnregisterSimable(handle); }
    HSIMABLE handle = 0;
    Simable simable;
    Body body;
};

struct FeedbackCar : Object {
    struct Vehicle : IVehicle {
        using IVehicle::IVehicle;
        // The downcast relies on the owner being a FeedbackCar, so this Vehicle must not be given
        // to another kind of object.
        ISimable* GetSimable() override { return &static_cast<FeedbackCar*>(GetOwner())->simable; }
        bool IsLoading() const override { return false; }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        IVehicleAI* GetVehicleAI() override { return nullptr; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return 0.0f; }
        void SetSpeed(float) override {}
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        bool IsSimplified() const override { return simplified; }
        bool IsDisabled() const override { return disabled; }
        bool simplified = false;
        bool disabled = false;
    };
    struct Human : IHumanAI {
        using IHumanAI::IHumanAI;
        bool IsAIDriving() const override { return aiControlled; }
        void SetAIDriving(bool, bool) override {}
        bool aiControlled = false;
    };
    struct Attachable : IAttachable {
        using IAttachable::IAttachable;
        // Keyed by the owning object: attaching the same object again answers false, and detaching
        // one that was never attached does too.
        bool Attach(UCOM::IUnknown* o) override { return links.insert(o->GetOwner()).second; }
        bool Detach(UCOM::IUnknown* o) override { return links.erase(o->GetOwner()) != 0; }
        bool IsAttached(const UCOM::IUnknown* o) const override { return links.count(o->GetOwner()) != 0; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
        std::set<const UCOM::Object*> links;
    };
    FeedbackCar() : vehicle(this), human(this), attachable(this) {}
    Vehicle vehicle;
    Human human;
    Attachable attachable;
};

// Fields not set here are zero, so velocities and impact are zero unless a test fills them in. A
// second handle of 0 describes a collision without another object.
Sim::Collision::Info Collision(uint32_t kind, HSIMABLE first, HSIMABLE second)
{
    Sim::Collision::Info info{};
    info.kindFlags = kind;
    info.body1 = first;
    info.body2 = second;
    return info;
}

class PlayerForceFeedback : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        gFeedbackLog.clear();
        Sim::FreeAllTasks();
        // The simulation is started after leftover tasks are freed, and TearDown stops it before
        // freeing them again.
        simtest::StartSimulation();
    }
    void TearDown() override
    {
        // Null when the test has released the player itself or never made one. The player goes
        // while the devices are still there, since the fixture's members outlive TearDown and the
        // player resets its device as it goes.
        if (player != nullptr)
            player->Release();
        Sim::Entity::Garbage().Flush();
        simtest::StopSimulation();
        Sim::FreeAllTasks();
        EventSys::ResetQueue(-1);
        eventtest::EventSysFixture::TearDown();
    }
public:
    // A player on port 0 driving the car.
    void MakePlayer(int playerIndex = 0)
    {
        player = dynamic_cast<LocalPlayer*>(Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{}));
        ASSERT_NE(player, nullptr);
        // Index and port are set before the car is attached, so the player already has its device
        // when the car's collisions start to be listened to.
        player->SetPlayerIndex(playerIndex);
        player->SetControllerPort(0, false);
        ASSERT_TRUE(player->Attach(&car.simable));
        // Drops whatever the setup made the devices log, so tests see just what they cause
        // themselves.
        gFeedbackLog.clear();
    }
    // Public from MakePlayer on because the Case lambdas below reach these members through a
    // PlayerForceFeedback reference, which C++ does not allow a derived test class for protected
    // members. Each fake is declared before the seam that takes its address.
    FeedbackDevices devices;
    ScopedSeam<IPlayerDevices> devicesSeam{&devices};
    FeedbackOptions options;
    ScopedSeam<IData> optionsSeam{&options};
    FeedbackCar car;
    Object wall;
    LocalPlayer* player = nullptr;
};

TEST_F(PlayerForceFeedback, AConnectedWheelRunsItsFrameWithThePlayerAndTheFillKeepsTheCarPosition)
{
    MakePlayer();
    car.body.position = bVector3{3, 4, 5};
    player->Update(1.0f / 60.0f);
    EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"Wheel.Update"}));
    EXPECT_EQ(devices.wheel.updatedFor, static_cast<IPlayer*>(player));
    EXPECT_EQ(player->FeedbackPosition(), (bVector3{3, 4, 5}));
}

TEST_F(PlayerForceFeedback, TheFrameTaskFeedsTheWheel)
{
    MakePlayer();
    // Calls the task entry with the player's own handle, the way the scheduler would. It has to
    // answer true and run the same wheel frame as Update.
    ASSERT_TRUE(player->OnTask(player->GetTaskHandle(), 1.0f / 60.0f));
    EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"Wheel.Update"}));
}

TEST_F(PlayerForceFeedback, WithoutAConnectedWheelOnlyTheFillRuns)
{
    devices.wheel.connected = false;
    MakePlayer();
    car.body.position = bVector3{1, 0, 0};
    player->Update(1.0f / 60.0f);
    // recordFeed is off here, so an empty log shows that neither the wheel ran nor the forces were
    // reset. It says nothing about the generic feed.
    EXPECT_TRUE(gFeedbackLog.empty());
    EXPECT_EQ(player->FeedbackPosition(), (bVector3{1, 0, 0}));
}

// Each reason the feed is not allowed stops the device's forces and keeps the wheel's frame from
// running.
TEST_F(PlayerForceFeedback, AFeedThatIsNotAllowedResetsTheForces)
{
    struct Case {
        const char* name;
        // Applied once the player exists and has its car, since the last case detaches that car.
        void (*apply)(PlayerForceFeedback&);
    };
    const Case cases[] = {
        {"input blocked", [](PlayerForceFeedback&) { simtest::ClockState::inputBlocked = true; }},
        {"AI override", [](PlayerForceFeedback& t) { t.car.human.aiControlled = true; }},
        {"simplified", [](PlayerForceFeedback& t) { t.car.vehicle.simplified = true; }},
        {"disabled", [](PlayerForceFeedback& t) { t.car.vehicle.disabled = true; }},
        {"option off", [](PlayerForceFeedback& t) { t.options.forceFeedback = 0; }},
        {"no car", [](PlayerForceFeedback& t) { t.player->Detach(&t.car.simable); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each reason gets a fresh player and simulation by calling TearDown and SetUp by hand.
        // The pairs still match: the first TearDown answers the framework's SetUp, and the
        // framework's final TearDown answers the last SetUp here.
        TearDown();
        car.human.aiControlled = false;
        car.vehicle.simplified = car.vehicle.disabled = false;
        options.forceFeedback = 1;
        // TearDown has released the player but keeps the pointer. Clearing it prevents a second
        // release, should MakePlayer fail to replace it.
        player = nullptr;
        SetUp();
        MakePlayer();
        c.apply(*this);
        if (Sim::GetSystem() != nullptr)
            Sim::GetSystem()->BeginTick(); // the game state's input block is read at the tick
        // Applying the reason may log something itself, as detaching the car could. Only what
        // Update does is to be compared.
        gFeedbackLog.clear();
        player->Update(1.0f / 60.0f);
        EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"ResetForces"}));
    }
}

TEST_F(PlayerForceFeedback, NoFeedbackDeviceMeansNoFeedAtAll)
{
    MakePlayer();
    player->SetControllerPort(-1, false); // no device on a negative port
    ASSERT_EQ(player->GetFeedback(), nullptr);
    // The option being off would give a ResetForces if there were a device, so the empty log
    // proves that the missing device is noticed first.
    options.forceFeedback = 0;
    player->Update(1.0f / 60.0f);
    EXPECT_TRUE(gFeedbackLog.empty());
}

// The car is attached: its collisions reach the device with the car's side of the record.
TEST_F(PlayerForceFeedback, CollisionsOfTheCarReachTheDeviceFromTheCarsSide)
{
    MakePlayer();
    Sim::Collision::Dispatch(Collision(1, car.handle, wall.handle));
    // The same pair the other way round. The side follows the car's place in the record: 0 as
    // first body, 1 as second.
    Sim::Collision::Dispatch(Collision(1, wall.handle, car.handle));
    EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"OnCollision(kind 1, side 0)", "OnCollision(kind 1, side 1)"}));
}

// Without a second object the car must have moved 5 m since the last fill.
TEST_F(PlayerForceFeedback, ASoloCollisionRumblesOnlyFiveMetresFromTheLastFill)
{
    MakePlayer();
    car.body.position = bVector3{0, 0, 0};
    // Update stores the position (0, 0, 0), and the distances below are measured from it.
    player->Update(1.0f / 60.0f);
    gFeedbackLog.clear();
    // 4.99 m from the stored position, just short of the limit.
    car.body.position = bVector3{0, 4.99f, 0};
    Sim::Collision::Dispatch(Collision(2, car.handle, 0));
    EXPECT_TRUE(gFeedbackLog.empty());
    // The square root of 9 + 16 is exactly 5, so the limit itself counts. The quiet collision
    // before did not move the reference point either: from (0, 4.99, 0) this would be only about
    // 3.2 m.
    car.body.position = bVector3{3, 4, 0};
    Sim::Collision::Dispatch(Collision(2, car.handle, 0));
    EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"OnCollision(kind 2, side 0)"}));
}

TEST_F(PlayerForceFeedback, VibrationOffOrNoProfileKeepsCollisionsQuiet)
{
    devices.vibration = false;
    MakePlayer();
    Sim::Collision::Dispatch(Collision(1, car.handle, wall.handle));
    EXPECT_TRUE(gFeedbackLog.empty());
    devices.vibration = true;
    // Vibration is on again, so the negative index alone keeps this collision quiet.
    player->SetPlayerIndex(-1); // no profile record
    Sim::Collision::Dispatch(Collision(1, car.handle, wall.handle));
    EXPECT_TRUE(gFeedbackLog.empty());
}

TEST_F(PlayerForceFeedback, TheListenerGoesWithTheCarAndWithThePlayer)
{
    MakePlayer();
    // Taken as a baseline with the player's listener included, so the checks do not depend on how
    // many other listeners exist.
    const int32_t withPlayer = Sim::Collision::RecordCount();
    ASSERT_TRUE(player->Detach(&car.simable));
    EXPECT_EQ(Sim::Collision::RecordCount(), withPlayer - 1);
    Sim::Collision::Dispatch(Collision(1, car.handle, wall.handle));
    EXPECT_TRUE(gFeedbackLog.empty());

    ASSERT_TRUE(player->Attach(&car.simable));
    EXPECT_EQ(Sim::Collision::RecordCount(), withPlayer);
    player->Release();
    // Cleared at once, so that TearDown does not release the player a second time.
    player = nullptr;
    // Makes the player's end happen here, inside the test, so its last reset and the loss of its
    // listener can be checked.
    Sim::Entity::Garbage().Flush();
    EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"Reset"})); // the device is reset as the player goes
    EXPECT_EQ(Sim::Collision::RecordCount(), withPlayer - 1);
    gFeedbackLog.clear();
    Sim::Collision::Dispatch(Collision(1, car.handle, wall.handle)); // no call into a freed player
    EXPECT_TRUE(gFeedbackLog.empty());
}

// The game device is the feedback device of its port; its resets reach the wheel layer.
TEST(GameDeviceFeedback, TheGameDeviceIsTheFeedbackDeviceOfItsPort)
{
    GameDevice device(0);
    IFeedback* feedback = &device;
    feedback->Reset(); // no wheel layer: nothing to stop, and nothing breaks
    feedback->ResetForces();
    // Casts from the input device side across to IFeedback. Both ways have to end at the same
    // object, or a holder of the InputDevice would not find the feedback.
    EXPECT_EQ(dynamic_cast<IFeedback*>(static_cast<InputDevice*>(&device)), feedback);
}

} // namespace

// The motion seat takes the hit's strength and its direction from the car's side of the record,
// only while a car is registered with it and it is not suspended.
TEST_F(PlayerForceFeedback, CollisionsMoveTheMotionSeatWhileACarIsRegistered)
{
    seattest::Fake fake;
    seattest::Handler handler;
    seattest::FakeSeatScope seatScope(&fake, &handler);
    fake.files[seattest::kBeside] = seattest::FakeFile{};
    devices.vibration = false; // the rumble plays no part here
    MakePlayer();
    const auto collision = [&](HSIMABLE first, HSIMABLE second, bVector3 v1, bVector3 v2, float impact) {
        Sim::Collision::Info info = Collision(1, first, second);
        info.velocity1 = v1;
        info.velocity2 = v2;
        info.impact = impact;
        return info;
    };
    // Picks the collision posts out of those the handler kept and reads two floats from each,
    // intensity and then angle. It empties the handler afterwards, so each call returns just the
    // posts since the last one.
    const auto seatPosts = [&] {
        std::vector<std::pair<float, float>> out;
        for (const auto& p : handler.posts) {
            if (p.first != kinet::kOutputCollision)
                continue;
            float record[2];
            std::memcpy(record, p.second.data(), sizeof(record));
            out.emplace_back(record[0], record[1]);
        }
        handler.posts.clear();
        return out;
    };
    // No seat yet: nothing is made for a collision.
    Sim::Collision::Dispatch(collision(car.handle, wall.handle, {0, 1, 0}, {0, 0, 0}, 0.5f));
    // Find answers null while no seat exists and Get makes one. A collision must not be what
    // brings the seat into being.
    EXPECT_EQ(kinet::KinetMotion::Find(), nullptr);
    kinet::KinetMotion& seat = kinet::KinetMotion::Get();
    Sim::Collision::Dispatch(collision(car.handle, wall.handle, {0, 1, 0}, {0, 0, 0}, 0.5f));
    EXPECT_TRUE(seatPosts().empty()) << "no car registered";
    // Sending a car setup is what registers a car, and collisions move the seat from here on.
    seat.SendCarSetup(kinet::CarSetupRecord{});
    const float pi = 3.14159265f;
    const struct {
        bool carFirst;
        bVector3 carSide;
        float impact;
        float intensity, angle;
    } cases[] = {
        {true, {0, 2, 0}, 0.5f, 0.5f, 0.0f},         // straight along +y
        {true, {0, -3, 0}, 0.25f, 0.25f, pi},        // along -y
        {false, {-4, 0, 0}, 2.0f, 1.0f, -pi / 2},    // the car second: its side; negative x; clamped
        {true, {3, 3, 9}, 0.0f, 0.0f, pi / 4},       // only x and y count
        {true, {0, 0, 0}, 0.5f, 0.5f, pi / 2},       // no direction: length held at 1e-6
    };
    for (const auto& c : cases) {
        // Goes to the other object's side of the record, so reading the wrong side would give a
        // clearly different angle.
        const bVector3 junk{100, -100, 7};
        const Sim::Collision::Info info = c.carFirst ? collision(car.handle, wall.handle, c.carSide, junk, c.impact)
                                                     : collision(wall.handle, car.handle, junk, c.carSide, c.impact);
        Sim::Collision::Dispatch(info);
        const auto posts = seatPosts();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_FLOAT_EQ(posts[0].first, c.intensity);
        // Compared with a tolerance, because pi is rounded here and the angle comes from a float
        // computation.
        EXPECT_NEAR(posts[0].second, c.angle, 1e-5f);
    }
    seat.SetPaused(true);
    Sim::Collision::Dispatch(collision(car.handle, wall.handle, {0, 1, 0}, {0, 0, 0}, 0.5f));
    EXPECT_TRUE(seatPosts().empty()) << "suspended";
}

// The car's views a device without a wheel is fed from.
struct FeedViews {
    struct Input : IVehicleInput {
        using IVehicleInput::IVehicleInput;
        void SetControlSteering(float) override {}
        void SetControlGas(float) override {}
        void SetControlBrake(float) override {}
        void SetControlHandBrake(float) override {}
        void SetControlNOS(bool) override {}
        float GetControlSteering() const override { return -0.5f; }
        float GetControlGas() const override { return 0.75f; }
    };
    struct Chassis : IChassis {
        using IChassis::IChassis;
        const bVector3* GetWheelPosition(int) const override { return nullptr; }
        void MatchSpeed(float, bool) override {}
        // Each wheel has its own load (100 to 400) and magnitude (10 to 13), so a wheel skipped,
        // swapped or paired with another's values shows up in the log.
        float GetWheelLoad(int wheel) const override { return 100.0f * float(wheel + 1); }
        SurfaceRumbleInfo GetWheelSurface(int wheel) const override
        {
            SurfaceRumbleInfo s;
            s.magnitude = uint8_t(wheel + 10);
            return s;
        }
        float GetSlide() const override { return slide; }
        float slide = 0.0f;
    };
    struct Engine : IEngine {
        using IEngine::IEngine;
        void MatchSpeed(float) override {}
        float GetNitrousLevel() const override { return 0.0f; }
        bool HasNitrous() const override { return false; }
        float GetRPM() const override { return rpm; }
        float GetIdleRPM() const override { return 1000.0f; }
        float GetRedLineRPM() const override { return 7000.0f; }
        // With idle at 1000 and the red line at 7000, 2500 rpm is (2500 - 1000) / 6000 = 0.25 of
        // the range. The 9000 rpm used later would be 1.33 and is expected as 1.
        float rpm = 2500.0f;
    };
    struct Transmission : ITransmission {
        using ITransmission::ITransmission;
        int GetGear() const override { return 3; }
        // The value is written even when no shift is under way, so the returned bool alone decides
        // whether a shift is fed.
        bool GetShift(int* value) const override
        {
            *value = 1;
            return shifting;
        }
        bool IsLosingTraction() const override { return losing; }
        bool shifting = false;
        bool losing = false;
    };
    // The transmission is left out, so the car starts without an ITransmission. The test adds one
    // and takes it away again to cover both ways of judging traction.
    explicit FeedViews(UCOM::Object* car) : input(car), chassis(car), engine(car) {}
    Input input;
    Chassis chassis;
    Engine engine;
    std::unique_ptr<Transmission> transmission;
};

// Without a connected wheel the device gets the generic feed, in its order, every frame.
TEST_F(PlayerForceFeedback, ADeviceWithoutAWheelIsFedTheCarsStateInOrder)
{
    // Set before MakePlayer, so the player takes its port with no wheel behind it.
    devices.withWheel = false;
    devices.feedback.recordFeed = true;
    FeedViews views(&car);
    MakePlayer();
    car.body.position = bVector3{1, 2, 3};
    const std::vector<std::string> wheels = {"Wheel 0 front 10 100", "Wheel 1 front 11 200", "Wheel 2 rear 12 300",
                                             "Wheel 3 rear 13 400"};
    // Builds the whole frame around the part that varies. Steering and the four wheels come first
    // and EndFrame last, so the comparison fixes the order as well as the values.
    auto expected = [&](std::vector<std::string> middle) {
        std::vector<std::string> out = {"BeginFrame", "Steering -0.5"};
        out.insert(out.end(), wheels.begin(), wheels.end());
        out.insert(out.end(), middle.begin(), middle.end());
        out.push_back("EndFrame");
        return out;
    };
    // No transmission: the chassis's slide above 0.1 tells the traction.
    views.chassis.slide = 0.2f;
    player->Update(1.0f / 60.0f);
    // No Gear or Shift entry without a transmission. The slide of 0.2 is above 0.1, so traction
    // counts as lost.
    EXPECT_EQ(gFeedbackLog, expected({"Engine 0.25 0.75", "Traction lost", "Rumble off 0 0"}));
    EXPECT_EQ(player->FeedbackPosition().z, 3.0f) << "the car fills the record";
    // With a transmission: its gear, a shift under way and its own traction; a close call rumbles.
    views.transmission = std::make_unique<FeedViews::Transmission>(&car);
    views.transmission->shifting = true;
    views.engine.rpm = 9000.0f;
    player->OnCloseCall(15.0f, 150.0f, 35.0f);
    // The close call came before this, so the log holds the next frame alone, and the rumble is
    // seen as part of that frame.
    gFeedbackLog.clear();
    player->Update(1.0f / 60.0f);
    // The chassis still slides at 0.2, yet traction is held: the transmission's own answer
    // replaces the slide test as soon as there is one.
    EXPECT_EQ(gFeedbackLog, expected({"Engine 1 0.75", "Gear 3", "Shift 1", "Traction held", "Rumble on 0.5 1"}));
    // A connected wheel takes the frame instead.
    views.transmission.reset();
    devices.withWheel = true;
    // Gives the port up and takes it again now that a wheel is there, so the player meets the
    // wheel as a newly chosen device.
    player->SetControllerPort(-1, false);
    player->SetControllerPort(0, false);
    gFeedbackLog.clear();
    player->Update(1.0f / 60.0f);
    // recordFeed is still on, so the single entry also proves that the generic feed is left out
    // once a connected wheel runs the frame.
    EXPECT_EQ(gFeedbackLog, (std::vector<std::string>{"Wheel.Update"}));
}
