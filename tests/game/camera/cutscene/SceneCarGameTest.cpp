// The game's side of a scene's cars: a lent vehicle's gearbox, clutch and helicopter class as the
// scene drives it (and as the recorder's playback does), a car's engine sound handed from the
// playing scene's animation through the camera seam, and the cars a scene makes for entries no
// vehicle of the world plays (by model, or by role for the default collection).
#include "formats/AnimChunkWriter.h"
#include "tests/game/camera/cutscene/SceneEngineSoundBank.h"
#include "formats/ChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "formats/VaultWriter.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/camera/anim/AnimHash.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISCarController.h"
#include "game/camera/cutscene/CutSceneGame.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/camera/recorder/AnimCarReplay.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/VehicleParams.h"
#include "game/damage/public/IDamageModel.h"
#include "game/render/world/SpaceNode.h"
#include "game/vehicle/public/INISCarControl.h"
#include "game/world/public/IWorld.h"
#include "game/world/VehicleDealer.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/BodyStandIn.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace scenecargametest {

// One vehicle as a scene borrows it: its simulation object (with a placed body), the vehicle of
// the given class, its gearbox and its driver controls, all on one owner.
struct GameCar {
    explicit GameCar(const char* vehicleClass)
        : simable(&owner, &body), vehicle(&owner, &simable, UCrc32::HashString(vehicleClass)), gearbox(&owner),
          input(&owner), chassis(&owner), sceneControl(&owner), damageable(&owner, &attachments)
    {
    }
    struct Simable : simtest::RegisteredSimable {
        Simable(UCOM::Object* o, IRigidBody* b) : simtest::RegisteredSimable(o), rigidBody(b) {}
        IRigidBody* GetRigidBody() override { return rigidBody; }
        IRigidBody* rigidBody;
    };
    struct Vehicle : simtest::QuietVehicle {
        Vehicle(UCOM::Object* o, ISimable* s, uint32_t c) : simtest::QuietVehicle(o, s), vehicleClass(c) {}
        uint32_t GetVehicleClass() const override { return vehicleClass; }
        // Placed on the ground where asked, when it may settle.
        bool SetVehicleOnGround(const bVector3&, const bVector3&, bool) override { return settles; }
        uint32_t vehicleClass;
        bool settles = false;
    };
    struct Gearbox : ITransmission {
        explicit Gearbox(UCOM::Object* o) : ITransmission(o) {}
        int GetGear() const override { return 2; }
        void SetShiftMode(int m) override
        {
            mode = m;
            modes.push_back(m);
        }
        int GetShiftMode() const override { return mode; }
        int mode = 0;
        std::vector<int> modes;
    };
    struct Input : IVehicleInput {
        explicit Input(UCOM::Object* o) : IVehicleInput(o) {}
        void SetControlSteering(float v) override { steering = v; }
        void SetControlGas(float v) override { gas = v; }
        void SetControlBrake(float v) override { brake = v; }
        void SetControlHandBrake(float v) override { handBrake = v; }
        void SetControlNOS(bool on) override { nitrous = on; }
        void SetControlClutch(float v) override { clutch = v; }
        float steering = -1, gas = -1, brake = -1, handBrake = -1, clutch = -1;
        bool nitrous = true;
    };
    struct Chassis : IChassis {
        explicit Chassis(UCOM::Object* o) : IChassis(o) {}
        const bVector3* GetWheelPosition(int) const override { return nullptr; }
        void MatchSpeed(float speed, bool flag) override { matched.push_back(flag ? speed : -1000.0f); }
        std::vector<float> matched;
    };
    // The chassis's cinematic control: the drive speed the scene sets.
    struct SceneControl : INISCarControl {
        explicit SceneControl(UCOM::Object* o) : INISCarControl(o) {}
        void SetDriveSpeed(float speed) override { speeds.push_back(speed); }
        std::vector<float> speeds;
    };
    // The damage system: its two scene values, post-move updates and end-of-playback calls.
    struct Attachments : IAttachmentSystem {
        void OnBodyMoved() override { ++moved; }
        void SetSceneValue(int index, float value) override { values.push_back(float(index) * 1000.0f + value); }
        void OnPlaybackEnded() override { ++ended; }
        int moved = 0, ended = 0;
        std::vector<float> values;
    };
    struct Damageable : IDamageable {
        Damageable(UCOM::Object* o, IAttachmentSystem* s) : IDamageable(o), system(s) {}
        void Destroy() override {}
        IAttachmentSystem* GetDamageSystem() const override { return system; }
        IAttachmentSystem* system;
    };
    UCOM::Object owner{10};
    simtest::PlacedBody body;
    Simable simable;
    Vehicle vehicle;
    Gearbox gearbox;
    Input input;
    Chassis chassis;
    Attachments attachments;
    SceneControl sceneControl;
    Damageable damageable;
};

// The scene activity as the game's scene services read it: its cars and the world origin.
class GameCarScene final : public INIS {
public:
    explicit GameCarScene(std::vector<ISimable*> c) : cars(std::move(c))
    {
        for (ISimable* car : cars)
            table.push_back(NISSceneCar{car, 0});
    }
    bool MayEnd() const override { return true; }
    void End() override {}
    void SetPreMovie(const char*) override {}
    void SetPostMovie(const char*) override {}
    void Start(const char*, int32_t, uint32_t, int32_t) override {}
    NISCarList* GetCarList() override { return nullptr; }
    void SetPixelation(int) override {}
    void ShowHud(bool) override {}
    void GetSceneMatrix(bMatrix4* out) const override { bIdentityMatrix(out); }
    bool IsCameraTakeRunning() const override { return false; }
    NISSceneObject* GetSceneObject() override { return nullptr; }
    int GetCarCount() const override { return int(cars.size()); }
    ISimable* GetCar(int i) const override { return i >= 0 && i < GetCarCount() ? cars[size_t(i)] : nullptr; }
    const NISSceneCar* GetCarTable() const override { return table.data(); }
    std::vector<ISimable*> cars;
    std::vector<NISSceneCar> table;
};

// Ground 2 m below every point (world convention: z up).
struct GroundAtTwo : IWorld {
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 2.0f;
        *normal = bVector3{0.0f, 0.0f, 1.0f};
        return true;
    }
};

// A body that stands 5 m above the scene's spot and moves 3 m/s along the scene's x axis (the
// car's forward axis), and driver controls: brake 0.5, handbrake 0.25.
class HoveringAnimation final : public NISCarAnimation {
public:
    float Duration() const override { return 1.0f; }
    bool Sample(float t, bVector3* p, bVector4* q) const override
    {
        *p = bVector3{3.0f * t, 0.0f, 5.0f};
        *q = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
        return true;
    }
    bool SampleMeta(float, bVector3* meta, bVector3* metaB) const override
    {
        *meta = bVector3{0.0f, 0.0f, 0.5f};
        *metaB = bVector3{0.0f, 0.0f, 0.25f};
        return true;
    }
};

class SceneCarGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpaceNode::CreatePool();
        AnimSys::Get()->Shutdown();
        AnimSys::Get()->CreateRegistries();
        CAnimPlayer::Get().SetServices(&CutSceneGame::SceneServices());
    }
    void TearDown() override
    {
        INIS::Publish(nullptr);
        CAnimPlayer::Get().DestroyAll();
        AnimSys::Get()->Shutdown();
        SpaceNode::FreeReleased();
    }
};

TEST_F(SceneCarGameTest, TheLentVehiclesGearboxClutchAndClassFollowTheScene)
{
    GameCar car("CAR"), chopper("CHOPPER");
    GameCarScene scene({&car.simable, &chopper.simable});
    INIS::Publish(&scene);
    GroundAtTwo groundWorld;
    ScopedSeam<IWorld> ground{&groundWorld};
    CAnimSceneServices& services = CutSceneGame::SceneServices();
    ASSERT_EQ(services.LentCarCount(), 2);
    NISCarVehicle* lentCar = services.LentCar(0);
    NISCarVehicle* lentChopper = services.LentCar(1);
    ASSERT_NE(lentCar, nullptr);
    ASSERT_NE(lentChopper, nullptr);
    EXPECT_FALSE(lentCar->IsHelicopter());
    EXPECT_TRUE(lentChopper->IsHelicopter()) << "the class key of \"CHOPPER\"";
    EXPECT_EQ(CutSceneGame::LentCarOf(&car.simable), lentCar);
    EXPECT_EQ(CutSceneGame::LentCarOf(nullptr), nullptr);

    // Bound, the gearbox goes to mode 3 once (a second bind finds it there already).
    HoveringAnimation animation;
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    CNISCarController carControl, chopperControl;
    carControl.Bind(0, lentCar, &animation, identity, 0.0f);
    carControl.Bind(0, lentCar, &animation, identity, 0.0f);
    chopperControl.Bind(1, lentChopper, &animation, identity, 0.0f);
    EXPECT_EQ(car.gearbox.modes, (std::vector<int>{3}));
    carControl.Advance(1.0f / 30.0f);
    chopperControl.Advance(1.0f / 30.0f);
    // The five controls and the flag: the clutch takes the fifth (1.0).
    EXPECT_FLOAT_EQ(car.input.gas, 1.0f);
    EXPECT_FLOAT_EQ(car.input.brake, 0.5f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 0.25f);
    EXPECT_FLOAT_EQ(car.input.clutch, 1.0f);
    EXPECT_FALSE(car.input.nitrous);
    // The car follows the ground below it (its animated 5 m above ground at 2 m); the helicopter
    // flies its animation as it stands.
    EXPECT_NEAR(car.body.position.y, 7.0f, 1e-5f);
    EXPECT_NEAR(chopper.body.position.y, 5.0f, 1e-5f);
    // The first step from where the car stood is a jump (no speed); the next moves it 0.1 m
    // forward in 1/30 s: its wheels are matched to 3 m/s.
    carControl.Advance(1.0f / 30.0f);
    ASSERT_EQ(car.chassis.matched.size(), 2u);
    EXPECT_FLOAT_EQ(car.chassis.matched[0], 0.0f);
    EXPECT_NEAR(car.chassis.matched[1], 3.0f, 1e-3f);

    carControl.Release();
    chopperControl.Release();
    EXPECT_EQ(car.gearbox.modes, (std::vector<int>{3, 0})) << "handed back in mode 0";
    EXPECT_EQ(chopper.gearbox.modes, (std::vector<int>{3, 0}));
}

TEST_F(SceneCarGameTest, ACarHandedBackKeepsTheAnimationsVelocityAndNoneOfTheForceGatheredThisTick)
{
    GameCar car("CAR");
    GameCarScene scene({&car.simable});
    INIS::Publish(&scene);
    GroundAtTwo groundWorld;
    ScopedSeam<IWorld> ground{&groundWorld};
    NISCarVehicle* lent = CutSceneGame::SceneServices().LentCar(0);
    ASSERT_NE(lent, nullptr);
    HoveringAnimation animation;
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    CNISCarController control;
    control.Bind(0, lent, &animation, identity, 0.0f);
    control.Advance(1.0f / 30.0f);
    control.Advance(1.0f / 30.0f);
    // Between the scene's last step and its end the car's systems push on the body.
    car.body.AddForceAndTorque(bVector3{120.0f, -40.0f, 9.0f}, bVector3{3.0f, 0.5f, -7.0f});
    control.Release();
    EXPECT_FLOAT_EQ(car.body.force.x, 0.0f);
    EXPECT_FLOAT_EQ(car.body.force.y, 0.0f);
    EXPECT_FLOAT_EQ(car.body.force.z, 0.0f);
    EXPECT_FLOAT_EQ(car.body.torque.x, 0.0f);
    EXPECT_FLOAT_EQ(car.body.torque.y, 0.0f);
    EXPECT_FLOAT_EQ(car.body.torque.z, 0.0f);
    // It leaves with the animation's 3 m/s.
    EXPECT_NEAR(bLength(&car.body.velocity), 3.0f, 1e-3f);
}

// A body 5 m above the scene's spot moving 3 m/s forward, whose meta channels ask for control
// value m.y and attachment values b.x, b.y (each clamped before it is scaled to 100).
class MetaAnimation final : public NISCarAnimation {
public:
    MetaAnimation(float my, float bx, float by) : m{0.0f, my, 0.0f}, b{bx, by, 0.0f} {}
    float Duration() const override { return 1.0f; }
    bool Sample(float t, bVector3* p, bVector4* q) const override
    {
        *p = bVector3{3.0f * t, 0.0f, 5.0f};
        *q = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
        return true;
    }
    bool SampleMeta(float, bVector3* meta, bVector3* metaB) const override
    {
        *meta = m;
        *metaB = b;
        return true;
    }
    bVector3 m, b;
};

// The scene's control value reaches the chassis's cinematic control as its drive speed, the two
// attachment values the damage system, each step; after a hard placement the damage system hears
// of the move; on release the control goes back to 0.
TEST_F(SceneCarGameTest, TheSceneControlAndAttachmentValuesReachTheVehicleEachStep)
{
    struct Case {
        float my, bx, by;
        float control, first, second;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 0.75f, 50.0f, 25.0f, 75.0f},
        {-2.0f, -1.0f, 3.0f, -100.0f, 0.0f, 100.0f}, // clamped to [-1, 1] and [0, 1]
    };
    for (const Case& c : cases) {
        GameCar car("CAR");
        car.vehicle.settles = true;
        GameCarScene scene({&car.simable});
        INIS::Publish(&scene);
        GroundAtTwo groundWorld;
        ScopedSeam<IWorld> ground{&groundWorld};
        CAnimSceneServices& services = CutSceneGame::SceneServices();
        ASSERT_EQ(services.LentCarCount(), 1);
        MetaAnimation animation(c.my, c.bx, c.by);
        const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        CNISCarController control;
        control.Bind(0, services.LentCar(0), &animation, identity, 0.0f);
        control.SetTime(0.0f);             // a snap: placed hard
        control.Advance(1.0f / 30.0f);     // the ground offset stands: blended, not placed
        ASSERT_TRUE(control.offsetEstablished);
        ASSERT_EQ(car.sceneControl.speeds.size(), 2u);
        EXPECT_FLOAT_EQ(car.sceneControl.speeds[0], c.control);
        EXPECT_FLOAT_EQ(car.sceneControl.speeds[1], c.control);
        EXPECT_EQ(car.attachments.values,
                  (std::vector<float>{c.first, 1000.0f + c.second, c.first, 1000.0f + c.second}));
        EXPECT_EQ(car.attachments.moved, 1) << "only the hard placement is a move";
        control.Release();
        EXPECT_FLOAT_EQ(car.sceneControl.speeds.back(), 0.0f) << "handed back with no added wheel speed";
        INIS::Publish(nullptr);
    }
}

// The recorder's playback writes all six recorded controls back (the clutch the fifth) and drives
// the gearbox in mode 3, as a scene does.
TEST_F(SceneCarGameTest, ThePlaybackOfARecordingDrivesTheClutchAndTheGearboxAsAScene)
{
    CarReplayWorld* world = AnimCarReplay::Get().World();
    ASSERT_NE(world, nullptr);
    GameCar car("CAR");
    VehicleList::Add(VEHICLE_ALL, &car.vehicle);
    ASSERT_EQ(VehicleList::Count(VEHICLE_ALL), 1);
    CarAnimRecord record{};
    const float controls[6] = {0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 1.0f};
    std::memcpy(record.controls, controls, sizeof controls);
    world->ApplyCar(0, record, bVector3{1.0f, 2.0f, 3.0f}, bVector4{0.0f, 0.0f, 0.0f, 1.0f});
    world->ApplyCar(0, record, bVector3{1.0f, 2.0f, 3.0f}, bVector4{0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(car.input.steering, 0.25f);
    EXPECT_FLOAT_EQ(car.input.gas, 0.5f);
    EXPECT_FLOAT_EQ(car.input.brake, 0.75f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 0.125f);
    EXPECT_FLOAT_EQ(car.input.clutch, 0.375f);
    EXPECT_TRUE(car.input.nitrous);
    EXPECT_EQ(car.gearbox.modes, (std::vector<int>{3})) << "set once: it stays 3";
    EXPECT_NEAR(car.body.position.z, 3.0f, 1e-6f);
    EXPECT_EQ(car.attachments.moved, 2) << "the damage system follows every placement";
    world->EndCarPlayback(0);
    EXPECT_EQ(car.attachments.ended, 1);
    VehicleList::Clear();
}

// Every recorded car carries the five engine-sound values the game audio reports for the first
// player's car, and zeros while it reports none.
TEST_F(SceneCarGameTest, ARecordedCarCarriesThePlayersEngineSoundOrZeros)
{
    struct EngineAudio : IAudio {
        bool GetPlayerEngineAudioState(float out[5]) override
        {
            if (!present)
                return false;
            for (int i = 0; i < 5; ++i)
                out[i] = 0.125f * float(i + 1);
            return true;
        }
        bool present = true;
    } audio;
    ScopedSeam<IAudio> audioSeam{&audio};
    CarReplayWorld* world = AnimCarReplay::Get().World();
    ASSERT_NE(world, nullptr);
    GameCar car("CAR");
    VehicleList::Add(VEHICLE_ALL, &car.vehicle);
    CarAnimRecord record{};
    world->SampleCar(0, &record);
    EXPECT_EQ(std::vector<float>(record.audio, record.audio + 5),
              (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.625f}));
    audio.present = false;
    world->SampleCar(0, &record);
    EXPECT_EQ(std::vector<float>(record.audio, record.audio + 5), std::vector<float>(5, 0.0f));
    VehicleList::Clear();
}

// Car 1 has a body and the engine-sound channels; car 2 a body only.
nrtools::AnimBankSpec EngineBank(uint32_t hash) { return SceneEngineSoundBank(hash, true); }

TEST_F(SceneCarGameTest, APlayingScenesAnimationGivesItsCarsEngineSoundThroughTheSeam)
{
    nrtools::ChunkWriter w;
    nrtools::NISCatalogueSpec record;
    record.name = "EngineCall";
    record.flags = 0x01;
    nrtools::WriteNISCatalogue(w, {record});
    const std::vector<uint8_t> bytes = w.Bytes();
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> store(bytes.size() / 16 + 1);
    std::memcpy(store.data(), bytes.data(), bytes.size());
    bLoadChunks(store.data(), bytes.size(), "engine call");
    std::vector<uint8_t> bank = nrtools::AnimBankPayload(EngineBank(AnimHash("EngineCall")));
    ASSERT_TRUE(AnimSys::Get()->AddBank(bank.data(), bank.size()));

    GameCar first("CAR"), second("CAR"), stranger("CAR");
    GameCarScene scene({&first.simable, &second.simable});
    INIS::Publish(&scene);
    CameraSeam seam;
    const uint32_t key = Attrib::StringToLowerCaseKey("EngineCall");
    float out[5] = {-1, -1, -1, -1, -1};
    EXPECT_FALSE(seam.GetSceneCarAudioChannels(key, &first.simable, out)) << "no scene plays yet";
    seam.PlayAnimation(key);
    CAnimScene* playing = CAnimPlayer::Get().ActivityScene();
    ASSERT_NE(playing, nullptr);
    ASSERT_EQ(playing->CarCount(), 2);
    EXPECT_FALSE(seam.AdvanceAnimation(0.05f));

    ASSERT_TRUE(seam.GetSceneCarAudioChannels(key, &first.simable, out));
    // Half way between the frames: rpm, trend and transmission value from "CarAudio" x, y, z,
    // load and throttle from "CarAudioB" x, y.
    const float expect[5] = {2000.0f, 0.6f, 0.5f, 0.4f, 0.6f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i], expect[i], 1e-2f) << i;
    // A car whose animation has no engine sound, a car the scene does not drive and another
    // scene's key give nothing.
    EXPECT_FALSE(seam.GetSceneCarAudioChannels(key, &second.simable, out));
    EXPECT_FALSE(seam.GetSceneCarAudioChannels(key, &stranger.simable, out));
    EXPECT_FALSE(seam.GetSceneCarAudioChannels(Attrib::StringToLowerCaseKey("Elsewhere"), &first.simable, out));
    EXPECT_FALSE(seam.GetSceneCarAudioChannels(key, nullptr, out));

    seam.UnloadSceneStream(key);
    EXPECT_FALSE(seam.GetSceneCarAudioChannels(key, &first.simable, out)) << "the scene went";
    bUnloadChunks(store.data(), bytes.size(), "engine call", false);
}

// A vehicle factory that makes every car asked of it at once (a car per order, of the model
// asked) and records what comes back.
class MadeCarFactory final : public IVehicleFactory {
public:
    MadeCarFactory() { sInstance = this; }
    ~MadeCarFactory() override
    {
        if (sInstance == this)
            sInstance = nullptr;
    }
    MadeCarFactory(const MadeCarFactory&) = delete;
    MadeCarFactory& operator=(const MadeCarFactory&) = delete;
    struct Made {
        explicit Made(uint32_t key) : car("CAR"), modelKey(key) {}
        GameCar car;
        uint32_t modelKey;
    };
    void AddDealer(VehicleDealer*) override {}
    void RemoveDealer(VehicleDealer*) override {}
    void ReturnOrder(VehicleOrder& order) override { returned.push_back(order.vehicle); }
    bool QueueOrder(const VehicleOrder&) override { return false; }
    bool ProcessOrder(VehicleOrder& order) override
    {
        if (order.state == VehicleOrder::kReturning) {
            returned.push_back(order.vehicle);
            return false;
        }
        made.emplace_back(order.params.modelKey);
        drivers.push_back(int(order.params.driverClass));
        order.vehicle = &made.back().car.vehicle;
        return false;
    }
    void Update() override {}
    std::list<Made> made;
    std::vector<int> drivers;
    std::vector<IVehicle*> returned;
};

// A scene "MadeCall" whose car entries are the given models (nullptr: the default collection),
// with the given roles.
void LoadMadeCallAttributes(const std::vector<const char*>& models, const std::vector<int32_t>& roles,
                            const char* sceneName = "MadeCall")
{
    namespace N = NISAttributeNames;
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"Attrib::RefSpec", 12}});
    nrtools::VaultClass nis;
    nis.key = Attrib::StringToKey(N::kClass);
    nis.collectionSlots = 2;
    nis.definitions.push_back({Attrib::StringToKey(N::kCars), Attrib::StringToKey("Attrib::RefSpec"), 0, 12, 0, 0x01});
    nis.definitions.push_back({Attrib::StringToKey(N::kCarRoles), Attrib::StringToKey("int32_t"), 0, 4, 0, 0x01});
    w.AddClass(nis);
    nrtools::VaultCollection c;
    c.key = Attrib::StringToLowerCaseKey(sceneName);
    c.classKey = nis.key;
    auto array = [](size_t n, size_t size) {
        std::vector<uint8_t> out(8 + n * size);
        const uint16_t header[4] = {uint16_t(n), uint16_t(n), uint16_t(size), 0};
        std::memcpy(out.data(), header, sizeof header);
        return out;
    };
    std::vector<uint8_t> cars = array(models.size(), 12);
    for (size_t i = 0; i < models.size(); ++i) {
        const uint32_t model = models[i] != nullptr ? Attrib::StringToKey(models[i]) : Attrib::kDefaultCollectionKey;
        const uint32_t ref[3] = {Attrib::StringToKey("pvehicle"), model, 0};
        std::memcpy(cars.data() + 8 + i * 12, ref, 12);
    }
    std::vector<uint8_t> roleArray = array(roles.size(), 4);
    if (!roles.empty())
        std::memcpy(roleArray.data() + 8, roles.data(), roles.size() * 4);
    c.nodes.push_back({Attrib::StringToKey(N::kCars), w.AddData(cars.data(), cars.size(), 4),
                       Attrib::StringToKey("Attrib::RefSpec"), 0x02});
    c.nodes.push_back({Attrib::StringToKey(N::kCarRoles), w.AddData(roleArray.data(), roleArray.size(), 4),
                       Attrib::StringToKey("int32_t"), 0x02});
    w.AddCollection(c);
    static std::vector<uint8_t> pack;
    pack = nrtools::WriteVaultPack({{"db", w.Build()}});
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
}

TEST_F(SceneCarGameTest, EntriesNoCarPlaysAreMadeByModelOrRoleAndHandedBackAtTheEnd)
{
    attribtest::UnloadDbVault();
    // A model no car of the world has; three default entries by role (racer, police, traffic); a
    // default entry of no known role; the player's model, which the world has.
    LoadMadeCallAttributes({"nobody_drives_this", nullptr, nullptr, nullptr, nullptr, "player_car"}, {0, 1, 2, 3, 9, 0});
    GameCar player("CAR");
    struct PlayerVehicle : simtest::QuietVehicle {
        using simtest::QuietVehicle::QuietVehicle;
        uint32_t GetVehicleKey() const override { return Attrib::StringToKey("player_car"); }
        int GetDriverClass() const override { return 0; }
    };
    UCOM::Object listed(2);
    PlayerVehicle playerVehicle(&listed, &player.simable);
    VehicleList::Add(VEHICLE_LIST_ALL, &playerVehicle);
    VehicleList::Add(VEHICLE_LIST_HUMANS, &playerVehicle);

    const uint32_t key = Attrib::StringToLowerCaseKey("MadeCall");
    CameraSeam seam;
    NISSceneCar cars[8];
    // Without a vehicle factory nothing can be made: only the player's car plays.
    ASSERT_EQ(seam.SetUpCars(key, cars, 8), 1);
    EXPECT_EQ(cars[0].car, &player.simable);

    MadeCarFactory factory;
    ASSERT_EQ(seam.SetUpCars(key, cars, 8), 6);
    const std::vector<uint32_t> models = {Attrib::StringToKey("nobody_drives_this"),
                                          Attrib::StringToKey("ptn_901_gt2_08"), Attrib::StringToKey("cop_car_mid_05"),
                                          Attrib::StringToKey("trf_car_sed_81"), Attrib::kDefaultCollectionKey};
    ASSERT_EQ(factory.made.size(), models.size());
    auto made = factory.made.begin();
    for (size_t i = 0; i < models.size(); ++i, ++made) {
        EXPECT_EQ(made->modelKey, models[i]) << i;
        EXPECT_EQ(cars[i].car, &made->car.simable) << i;
        EXPECT_EQ(cars[i].driverClass, 5) << "the scene drives the cars it made";
        EXPECT_EQ(factory.drivers[i], 5);
    }
    EXPECT_EQ(cars[5].car, &player.simable);
    EXPECT_EQ(cars[5].driverClass, 0);

    // The made cars go back; the player's car stays.
    seam.ReleaseCars(key, cars, 6);
    ASSERT_EQ(factory.returned.size(), models.size());
    made = factory.made.begin();
    for (size_t i = 0; i < models.size(); ++i, ++made)
        EXPECT_EQ(factory.returned[i], &made->car.vehicle) << i;
    seam.ReleaseCars(key, cars, 6);
    EXPECT_EQ(factory.returned.size(), models.size()) << "each goes back once";
    VehicleList::Clear();
    attribtest::UnloadDbVault();
}

// A playback's first car preparation makes every car the replay scene's collection "_recorder"
// lists whose model no vehicle of the simulation is of (as the cars a missing recorded car gets:
// a "PVehicle" with creation flags 1028); the later preparations make none.
TEST_F(SceneCarGameTest, APlaybackMakesTheCarsTheRecorderCollectionListsThatTheWorldLacks)
{
    attribtest::UnloadDbVault();
    LoadMadeCallAttributes({"player_car", "replay_extra", "replay_extra"}, {}, "_recorder");
    struct Factory : IPhysics {
        ISimable* CreatePhysicsObject(uint32_t classKey, const void* params) override
        {
            const auto* p = static_cast<const VehicleParams*>(params);
            made.push_back({classKey, p->modelKey, p->creationFlags});
            return nullptr;
        }
        struct Made {
            uint32_t classKey, model, flags;
        };
        std::vector<Made> made;
    } factory;
    ScopedSeam<IPhysics> physics{&factory};
    GameCar player("CAR");
    struct PlayerVehicle : simtest::QuietVehicle {
        using simtest::QuietVehicle::QuietVehicle;
        uint32_t GetVehicleKey() const override { return Attrib::StringToKey("player_car"); }
    };
    UCOM::Object listed(2);
    PlayerVehicle playerVehicle(&listed, &player.simable);
    VehicleList::Add(VEHICLE_ALL, &playerVehicle);
    CarReplayWorld* world = AnimCarReplay::Get().World();
    ASSERT_NE(world, nullptr);
    world->PrepareCar(0);
    // The factory makes nothing here, so both "replay_extra" entries ask for one.
    ASSERT_EQ(factory.made.size(), 2u);
    for (const auto& m : factory.made) {
        EXPECT_EQ(m.classKey, VehicleParams::kVehicleClass);
        EXPECT_EQ(m.model, Attrib::StringToKey("replay_extra"));
        EXPECT_EQ(m.flags, 1028u);
    }
    world->PrepareCar(1);
    EXPECT_EQ(factory.made.size(), 2u) << "only the first preparation looks at the list";
    VehicleList::Clear();
    attribtest::UnloadDbVault();
    world->PrepareCar(0);
    EXPECT_EQ(factory.made.size(), 2u) << "without the collection nothing is made";
}

} // namespace scenecargametest
