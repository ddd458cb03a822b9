// The cars a scene borrows and how they move: the scene's car roles choose vehicles from the
// vehicle lists, and a car's animation is read from the scene's clip bank (body pose and driver
// controls) and drives a lent car through the scene.
#include "demo/DemoCutScenes.h"
#include "formats/AnimChunkWriter.h"
#include "tests/game/camera/cutscene/SceneEngineSoundBank.h"
#include "formats/ChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "demo/DemoAttributes.h"
#include "formats/VaultWriter.h"
#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimHash.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/anim/SkeletonPart.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/CutSceneGame.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/camera/cutscene/NISBankCarAnimation.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/SpaceNode.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scenecarstest {

// The bank hash ties the fixture to its readers: CarBank() registers its clips under it and each
// NISBankCarAnimation built with it finds its animations there. AudioBank() uses a different hash,
// so both banks can be loaded side by side.
constexpr uint32_t kBank = 0x0B0B;

// Car 1: the body moves (f, 2f, 0.5) at frame f (30 frames a second, 4 frames), rotation angles
// (1, 1, 1) (no turn) at every frame but the last, whose angles (0.5, 1, 1) turn it; car 1's
// meta channels hold steering 0.5 and throttle 0.8, its second channel a brake of 0.25. Car 2 has
// a meta animation and no body.
nrtools::AnimBankSpec CarBank()
{
    // Four frames at 30 a second span three intervals, so this clip lasts 3/30 = 0.1 s. The
    // duration checks below rest on that, not on 4/30.
    nrtools::AnimClipSpec body;
    body.frameCount = 4;
    body.framesPerSecond = 30.0f;
    nrtools::AnimChannelSpec ch;
    ch.partId = AnimHash("CarBody");
    for (int f = 0; f < 4; ++f) {
        // The channel is one flat array of three floats per frame, so frames must be appended in
        // order. Frame 2, for example, adds (2, 4, 0.5).
        ch.trans.insert(ch.trans.end(), {float(f), 2.0f * float(f), 0.5f});
        // Only frame 3 differs, so the turn is blended in between frames 2 and 3. A sample at
        // frame 1.5 still has no rotation, which lets the tests check position and turning apart.
        ch.rot.insert(ch.rot.end(), {f == 3 ? 0.5f : 1.0f, 1.0f, 1.0f});
    }
    body.channels.push_back(ch);
    // Two frames at 10 a second also span 0.1 s, the same as the body clip. Both frames hold equal
    // values, so the controls read the same at whatever time they are sampled.
    nrtools::AnimClipSpec meta;
    meta.frameCount = 2;
    meta.framesPerSecond = 10.0f;
    nrtools::AnimChannelSpec m;
    m.partId = AnimHash("CarMeta");
    m.trans = {0.5f, 0.0f, 0.8f, 0.5f, 0.0f, 0.8f};
    nrtools::AnimChannelSpec b;
    b.partId = AnimHash("CarMetaB");
    b.trans = {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f};
    // Both channels sit in one clip, so a single record such as "CarMeta1" supplies the two
    // vectors that SampleMeta returns.
    meta.channels = {m, b};
    nrtools::AnimBankSpec bank;
    bank.hash = kBank;
    bank.clips = {body, meta};
    // Builds a record with one entry that names its clip by index into bank.clips: 0 is the body
    // and 1 the meta clip. Reordering bank.clips means changing the indices passed here as well.
    auto anim = [](const char* name, int clip) {
        nrtools::AnimRecordSpec a;
        a.hash = AnimHash(name);
        nrtools::AnimClipEntrySpec e;
        e.clip = clip;
        a.entries = {e};
        return a;
    };
    // The number at the end of a name is the car's. "CarMeta1" and "CarMeta2" share clip 1, and
    // there is deliberately no "Car2" record: that is what gives car 2 controls without a body,
    // while car 3 finds nothing.
    bank.anims = {anim("Car1", 0), anim("CarMeta1", 1), anim("CarMeta2", 1)};
    return bank;
}

// Gives each test a fresh animation system that holds only CarBank()'s bank. A test that needs the
// names "Car1" or "CarMeta1" to come from somewhere else has to shut this system down first.
class SceneCarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpaceNode::CreatePool();
        // The animation system is a singleton, so whatever an earlier test left in it is dropped
        // before the registries are created again. AddBank comes last because it needs those
        // registries.
        AnimSys::Get()->Shutdown();
        AnimSys::Get()->CreateRegistries();
        payload = nrtools::AnimBankPayload(CarBank());
        ASSERT_TRUE(AnimSys::Get()->AddBank(payload.data(), payload.size()));
    }
    void TearDown() override
    {
        AnimSys::Get()->Shutdown();
        // The lists hold plain pointers to vehicles that are locals of the test body and are
        // already destroyed when this runs. Clearing them keeps the next test from walking dead
        // vehicles.
        VehicleList::Clear();
        attribtest::UnloadDbVault();
        CAnimPlayer::Get().DestroyAll();
        SpaceNode::FreeReleased();
    }
    // Kept as a member so that the bytes outlive the loaded bank, and so that a test can unload
    // the bank with the same pointer and size it was added with.
    std::vector<uint8_t> payload;
};

// The writer that builds the test data and the animation system each have a hash function of their
// own. If the two drifted apart, records would be stored under hashes the lookups never ask for,
// and the other tests here would fail with missing animations.
TEST_F(SceneCarsTest, TheToolsNameTheAnimationDataWithTheAnimationSystemsHash)
{
    for (const char* name : {"", "Car1", "CarMetaB", "DemoFinishWon", "Anim_AllCars_with_a_long_name"})
        EXPECT_EQ(nrtools::AnimNameHash(name), AnimHash(name)) << name;
}

TEST_F(SceneCarsTest, ACarsBodyAndControlsAreSampledFromTheScenesClipBank)
{
    const NISBankCarAnimation car(kBank, 1);
    ASSERT_TRUE(car.HasBody());
    EXPECT_FLOAT_EQ(car.Duration(), 0.1f);
    bVector3 p;
    bVector4 q;
    ASSERT_TRUE(car.Sample(0.05f, &p, &q));
    // Frame 1.5: half way between frames 1 and 2.
    EXPECT_NEAR(p.x, 1.5f, 1e-5f);
    // Frames 1 and 2 hold y = 2 and y = 4, so frame 1.5 gives 3. The z of 0.5 is the same in all
    // frames and must come through the blend unchanged.
    EXPECT_NEAR(p.y, 3.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.5f, 1e-6f);
    // The angles (1, 1, 1) are no turn.
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    // Checking w alone would let a small turn through, because w is the cosine of half the angle.
    // A turn of 0.002 radians leaves w within 1e-6 of 1 but makes the vector part about 0.001,
    // which this line catches.
    EXPECT_NEAR(std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z), 0.0f, 1e-6f);
    // Past the end the last frame holds, and it turns the car.
    ASSERT_TRUE(car.Sample(5.0f, &p, &q));
    // 5 s would be frame 150. The time is held at the last frame, number 3, whose x is 3; it
    // neither wraps round nor extrapolates.
    EXPECT_NEAR(p.x, 3.0f, 1e-5f);
    EXPECT_LT(q.w, 0.99f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
    bVector3 meta, metaB;
    ASSERT_TRUE(car.SampleMeta(0.05f, &meta, &metaB));
    EXPECT_FLOAT_EQ(meta.x, 0.5f);
    EXPECT_FLOAT_EQ(meta.z, 0.8f);
    EXPECT_FLOAT_EQ(metaB.z, 0.25f);

    // Car 2 has controls but no body; car 3 nothing at all.
    const NISBankCarAnimation second(kBank, 2);
    // Body and controls are looked up separately: a missing "Car2" makes HasBody and Sample fail,
    // but SampleMeta still answers from "CarMeta2".
    EXPECT_FALSE(second.HasBody());
    EXPECT_FALSE(second.Sample(0.0f, &p, &q));
    EXPECT_TRUE(second.SampleMeta(0.0f, &meta, &metaB));
    const NISBankCarAnimation third(kBank, 3);
    EXPECT_FALSE(third.SampleMeta(0.0f, &meta, &metaB));
    // With no clip to measure, the duration is zero rather than an error, so a caller can ask for
    // it without checking HasBody first.
    EXPECT_FLOAT_EQ(third.Duration(), 0.0f);
}

TEST_F(SceneCarsTest, AnAnimationWhoseBankWasUnloadedAnswersNothing)
{
    const NISBankCarAnimation car(kBank, 1);
    ASSERT_TRUE(car.HasBody());
    // The bank is unloaded before its bytes are overwritten; the other way round the animation
    // system would still have a registered bank full of garbage.
    AnimSys::Get()->UnloadBank(payload.data(), payload.size());
    // The payload's bytes are gone too: the animation must not read them.
    std::memset(payload.data(), 0xFF, payload.size());
    bVector3 p;
    bVector4 q;
    // The same object answered true a few lines earlier. It therefore has to look its bank up
    // again on each question, since a cached answer or a kept clip pointer would outlive the bank.
    EXPECT_FALSE(car.HasBody());
    EXPECT_FALSE(car.Sample(0.05f, &p, &q));
    EXPECT_FLOAT_EQ(car.Duration(), 0.0f);
}

// With the car's skeleton loaded the animation plays through an instance of the animation
// system, made from the five parts, and reads the same channels through its rig as the clip holds
// them; handing the instance back deletes it, and a later sample makes a new one.
TEST_F(SceneCarsTest, WithTheCarsSkeletonLoadedTheChannelsAreReadThroughAnAnimationInstance)
{
    // Everything one sampling time yields, stored so that the reading straight from the clip and
    // the reading through an instance can be compared entry by entry.
    struct Reading {
        bool body, meta;
        bVector3 p, meta0, meta1;
        bVector4 q;
    };
    // At 30 frames a second these are frames 0, 0.6, 1.5 and 2.7 and a time past the end. Frame
    // 2.7 lies in the stretch where the body turns, so the two ways of reading are also compared
    // on a blended rotation.
    const float times[] = {0.0f, 0.02f, 0.05f, 0.09f, 5.0f};
    auto read = [&](const NISBankCarAnimation& car) {
        std::vector<Reading> out;
        for (float t : times) {
            // Zeroed first, so a sample that fails leaves zeros in the record instead of
            // indeterminate values that would make the comparison random.
            Reading r{};
            r.body = car.Sample(t, &r.p, &r.q);
            r.meta = car.SampleMeta(t, &r.meta0, &r.meta1);
            out.push_back(r);
        }
        return out;
    };
    const NISBankCarAnimation plain(kBank, 1);
    // The reference reading has to be taken before any skeleton part is added; afterwards sampling
    // goes through an instance and there would be nothing independent to compare with.
    const std::vector<Reading> direct = read(plain);
    EXPECT_EQ(plain.Instance(), nullptr) << "no skeleton loaded yet";
    EXPECT_EQ(AnimSys::Get()->EntityCount(), 0u);

    // Holds the part payloads for the rest of the test. When the outer vector grows it moves the
    // inner ones, and a moved vector keeps its heap buffer, so the pointers already passed to
    // AddSkeletonPart stay valid.
    std::vector<std::vector<uint8_t>> parts;
    for (const nrtools::SkeletonPartSpec& spec : nrtools::DemoSceneCarSkeleton()) {
        parts.push_back(nrtools::SkeletonPartPayload(spec));
        ASSERT_TRUE(AnimSys::Get()->AddSkeletonPart(parts.back().data(), parts.back().size()));
    }
    NISBankCarAnimation car(kBank, 1);
    const std::vector<Reading> rigged = read(car);
    cAnimEntity* instance = car.Instance();
    ASSERT_NE(instance, nullptr);
    // Ten calls were made, Sample and SampleMeta at five times each, and they share one instance.
    // A count above 1 would mean that sampling makes a new entity per call.
    EXPECT_EQ(AnimSys::Get()->EntityCount(), 1u);
    EXPECT_NE(instance->key & kAnimKeyCategoryMask, kAnimWorldCategory) << "the task must not advance a scene car";
    // The rig gets its parts from the skeleton and not from the bank: CarBank() has no "CarAudio"
    // or "CarAudioB" channel, yet both parts must be found.
    for (const char* part : {"CarBody", "CarMeta", "CarMetaB", "CarAudio", "CarAudioB"})
        EXPECT_GE(instance->rig->FindPart(part), 0) << part;
    for (size_t i = 0; i < direct.size(); ++i) {
        SCOPED_TRACE(times[i]);
        // Asserted true instead of being compared with the direct reading, because two readings
        // that both failed would be equal and would hide the failure.
        ASSERT_TRUE(rigged[i].body);
        EXPECT_EQ(rigged[i].meta, direct[i].meta);
        EXPECT_NEAR(rigged[i].p.x, direct[i].p.x, 1e-5f);
        EXPECT_NEAR(rigged[i].p.y, direct[i].p.y, 1e-5f);
        EXPECT_NEAR(rigged[i].p.z, direct[i].p.z, 1e-5f);
        EXPECT_NEAR(rigged[i].q.x, direct[i].q.x, 1e-5f);
        EXPECT_NEAR(rigged[i].q.w, direct[i].q.w, 1e-5f);
        EXPECT_NEAR(rigged[i].meta0.z, direct[i].meta0.z, 1e-6f);
        EXPECT_NEAR(rigged[i].meta1.z, direct[i].meta1.z, 1e-6f);
    }
    // Frame 1.5 of the body: half way between (1, 2, 0.5) and (2, 4, 0.5).
    EXPECT_NEAR(rigged[2].p.x, 1.5f, 1e-5f);
    EXPECT_NEAR(rigged[2].p.y, 3.0f, 1e-5f);

    // The key is copied before the release, because the next sample gives the car a different one.
    // The old key is needed to show that the entity itself is gone and not merely detached from
    // the car.
    const uint32_t key = car.InstanceKey();
    car.ReleaseInstance();
    EXPECT_EQ(AnimSys::Get()->PeekEntity(key), nullptr);
    EXPECT_EQ(AnimSys::Get()->EntityCount(), 0u);
    bVector3 p;
    bVector4 q;
    // No call is needed to get an instance back: the sample finds none and makes it. Releasing is
    // therefore not final, and a caller that wants the instance gone must not sample again
    // afterwards.
    ASSERT_TRUE(car.Sample(0.05f, &p, &q));
    EXPECT_NE(car.Instance(), nullptr);
    EXPECT_NE(car.InstanceKey(), key) << "a new instance under a new key";
    // The animation system going first leaves the animation reading without an instance.
    AnimSys::Get()->Shutdown();
    AnimSys::Get()->CreateRegistries();
    // Only the clip bank is restored, not the skeleton parts. The car must notice that its old
    // instance died with the system and go back to reading the clip directly.
    ASSERT_TRUE(AnimSys::Get()->AddBank(payload.data(), payload.size()));
    EXPECT_EQ(car.Instance(), nullptr);
    ASSERT_TRUE(car.Sample(0.05f, &p, &q));
    EXPECT_NEAR(p.x, 1.5f, 1e-5f);
}

// Each of the demo's finish scenes has a bundle of its own carrying the car's skeleton beside the
// scene's clip bank: loading it registers the six parts (the car's five and the marshal's) and that one bank, the car's animation
// names ("Car1", "CarMeta1", "CarAudio1", which every scene uses) are found in that bank, and car 1
// rolls its 2 m through an instance; unloading the bundle leaves it answering nothing, and the
// other scene's bundle then loads and plays the same way.
TEST_F(SceneCarsTest, EachDemoFinishSceneHasABundleOfItsOwnWithTheCarsSkeleton)
{
    // Without the fixture's own bank of the same animation names.
    AnimSys::Get()->Shutdown();
    AnimSys::Get()->CreateRegistries();
    for (const char* scene : {nrtools::kDemoFinishWonScene, nrtools::kDemoFinishLostScene}) {
        SCOPED_TRACE(scene);
        const std::vector<uint8_t> bytes = nrtools::DemoCutSceneBundle(scene);
        ASSERT_FALSE(bytes.empty());
        struct alignas(16) Block {
            uint8_t b[16];
        };
        // The bytes are copied into 16-byte aligned blocks, which a plain byte vector does not
        // promise. Size / 16 + 1 always leaves room: 100 bytes take 7 blocks (112 bytes), and 96
        // bytes also take 7. The store has to stay alive until the same pointer and size are given
        // to bUnloadChunks.
        std::vector<Block> store(bytes.size() / 16 + 1);
        std::memcpy(store.data(), bytes.data(), bytes.size());
        bLoadChunks(store.data(), bytes.size(), "demo finish");
        EXPECT_EQ(cSkeletonRegistry::Get()->Count(), 6u); // the car's five and the marshal's
        EXPECT_EQ(cBxaSingleton::Get()->BankCount(), 1u);
        // The counts above show what was registered; this shows that nothing in the bundle was
        // turned down along the way.
        EXPECT_EQ(AnimSys::Get()->refusedChunks, 0);
        for (const char* anim : {"Car1", "CarMeta1", "CarAudio1"})
            EXPECT_EQ(cBxaSingleton::Get()->FindAnimBank(AnimHash(anim)), AnimHash(scene)) << anim;
        {
            // Lives in a scope of its own, so this animation is destroyed before the second one
            // below is made. That second one is the object that stays alive across the unloading.
            NISBankCarAnimation car(AnimHash(scene), 1);
            ASSERT_TRUE(car.HasBody());
            EXPECT_NEAR(car.Duration(), 0.2f, 1e-5f);
            const struct {
                // The car covers 2 m in 0.2 s at an even 10 m/s, so 0.05 s gives 0.5 m. At 1 s,
                // past the end, it stays at 2 m.
                float t, x;
            } cases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.2f, 2.0f}, {1.0f, 2.0f}};
            for (const auto& c : cases) {
                bVector3 p;
                bVector4 q;
                ASSERT_TRUE(car.Sample(c.t, &p, &q));
                EXPECT_NEAR(p.x, c.x, 1e-4f) << c.t;
                EXPECT_NEAR(p.y, 0.0f, 1e-6f);
                EXPECT_NEAR(q.w, 1.0f, 1e-5f);
            }
            ASSERT_NE(car.Instance(), nullptr);
            bVector3 audio, audioB;
            ASSERT_TRUE(car.SampleAudio(0.1f, &audio, &audioB));
            EXPECT_NEAR(audio.x, 0.7f, 1e-5f);
            EXPECT_NEAR(audioB.y, 0.9f, 1e-5f);
        }
        NISBankCarAnimation car(AnimHash(scene), 1);
        // No Sample has been made on this object, so the instance is there without one. Having it
        // now matters: the unloading below then pulls the bank and skeleton from under a live
        // instance.
        ASSERT_NE(car.Instance(), nullptr);
        bUnloadChunks(store.data(), bytes.size(), "demo finish", false);
        std::memset(store.data(), 0xFF, bytes.size());
        // Both registries must be back at zero, or the counts of 6 and 1 expected in the next
        // round of the loop would be off.
        EXPECT_EQ(cSkeletonRegistry::Get()->Count(), 0u);
        EXPECT_EQ(cBxaSingleton::Get()->BankCount(), 0u);
        EXPECT_EQ(cBxaSingleton::Get()->FindAnimBank(AnimHash("Car1")), 0u);
        bVector3 p;
        bVector4 q;
        EXPECT_FALSE(car.Sample(0.05f, &p, &q));
    }
    EXPECT_TRUE(nrtools::DemoCutSceneBundle("NoSuchScene").empty());
}

// A lent car that records where the scene put it.
class RecordingCar final : public NISCarVehicle {
public:
    // Answers with the pose last set by PlaceHard, so whoever moves the car reads back its own
    // last step, as it would from a real body.
    void GetBody(bVector3* p, bVector4* q) const override { *p = position, *q = rotation; }
    void PlaceHard(const bVector3& p, const bVector4& q) override { position = p, rotation = q; }
    void SetVelocities(const bVector3& l, const bVector3&) override { linear = l; }
    // The arguments are positional: steering, gas, brake, handbrake. The fifth value and the flag
    // are accepted but not recorded.
    void SetControls(float s, float second, float third, float fourth, float, bool) override
    {
        steering = s, gas = second, brake = third, handBrake = fourth;
    }
    bVector3 position{0, 0, 0}, linear{0, 0, 0};
    bVector4 rotation{0, 0, 0, 1};
    float steering = 0, gas = 0, brake = 0, handBrake = 0;
};

// The least a scene needs in order to move one car: a vehicle that records its pose, and an
// animation read from the bank the fixture loaded.
class BankSceneServices final : public CAnimSceneServices {
public:
    int LentCarCount() override { return 1; }
    NISCarVehicle* LentCar(int) override { return &car; }
    // Animations are numbered from 1, as in "Car1", while LentCar counts from 0. Lent car 0
    // therefore plays animation 1, and other numbers get none.
    NISCarAnimation* CarAnimation(uint32_t, int n) override { return n == 1 ? &animation : nullptr; }
    float AnimationLength(uint32_t) override { return animation.Duration(); }
    RecordingCar car;
    NISBankCarAnimation animation{kBank, 1};
};

TEST_F(SceneCarsTest, ASceneMovesItsLentCarAlongTheBanksAnimation)
{
    // A scene is created by the hash of a catalogued name, so a catalogue with this record has to
    // be written and loaded before CreateScene.
    nrtools::ChunkWriter w;
    nrtools::NISCatalogueSpec record;
    record.name = "BankChase";
    record.flags = 0x01;
    nrtools::WriteNISCatalogue(w, {record});
    const std::vector<uint8_t> bytes = w.Bytes();
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> store(bytes.size() / 16 + 1);
    std::memcpy(store.data(), bytes.data(), bytes.size());
    bLoadChunks(store.data(), bytes.size(), "scene cars");
    BankSceneServices services;
    CAnimPlayer& player = CAnimPlayer::Get();
    // The services go in before the scene is created, because the scene takes its cars from them:
    // the car count is checked straight after creation, before any update.
    player.SetServices(&services);
    const int id = player.CreateScene(bStringHash("BankChase"), 0);
    CAnimScene* scene = player.FindScene(id);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->CarCount(), 1);
    scene->Pause();
    scene->Play();
    // 0.05 s at 30 frames a second is frame 1.5, where the body channel stands at (1.5, 3, 0.5).
    scene->Update(0.05f);
    // The world point (1.5, 3, 0.5) is the simulation's (-3, 0.5, 1.5) (no ground: fixed height).
    EXPECT_NEAR(services.car.position.x, -3.0f, 1e-3f);
    // The simulation's x is the world's -y and its z is the world's x, so world (1.5, 3) becomes x
    // = -3 and z = 1.5. A mix-up of the two conventions would show as swapped or wrongly signed
    // values here.
    EXPECT_NEAR(services.car.position.z, 1.5f, 1e-3f);
    // The controls come from the meta channels: no sideways slide, so the steering is the channel's.
    EXPECT_FLOAT_EQ(services.car.gas, 1.0f);
    // The brake is z of "CarMeta" (0.8) and the handbrake z of "CarMetaB" (0.25). No meta channel
    // of the bank holds a 1.0, so the full gas above does not come from the animation.
    EXPECT_FLOAT_EQ(services.car.brake, 0.8f);
    EXPECT_FLOAT_EQ(services.car.handBrake, 0.25f);
    // The player is a singleton and outlives this test, while the services and the car are locals.
    // The scene that uses them is stopped first, then the pointer to the services is taken away.
    player.StopScene(id, true);
    player.SetServices(nullptr);
    bUnloadChunks(store.data(), bytes.size(), "scene cars", false);
}

// Car 1 of a second bank: a still body and an engine-sound animation "CarAudio1" of two frames at
// 10 a second, its "CarAudio" channel from (1000, 0.5, 0.25) to (3000, 0.7, 0.75) and its
// "CarAudioB" channel from (0.2, 0.4, 9) to (0.6, 0.8, 9).
constexpr uint32_t kAudioBank = 0x0A0A;

nrtools::AnimBankSpec AudioBank() { return SceneEngineSoundBank(kAudioBank, false); }

class AudioSceneServices final : public CAnimSceneServices {
public:
    int LentCarCount() override { return 2; }
    NISCarVehicle* LentCar(int i) override { return i == 0 ? &car : &plain; }
    // Car 2 plays from the fixture's bank, which has "CarMeta2" but no sound for it. That makes
    // one scene with a sounding car and a silent one.
    NISCarAnimation* CarAnimation(uint32_t, int n) override { return n == 1 ? &animation : &silent; }
    float AnimationLength(uint32_t) override { return 1.0f; }
    RecordingCar car, plain;
    NISBankCarAnimation animation{kAudioBank, 1};
    NISBankCarAnimation silent{kBank, 2}; // controls only, no engine sound
};

TEST_F(SceneCarsTest, ALentCarsEngineSoundChannelsFollowItsAnimation)
{
    std::vector<uint8_t> audioPayload = nrtools::AnimBankPayload(AudioBank());
    ASSERT_TRUE(AnimSys::Get()->AddBank(audioPayload.data(), audioPayload.size()));
    const NISBankCarAnimation car(kAudioBank, 1);
    bVector3 audio, audioB;
    ASSERT_TRUE(car.SampleAudio(0.05f, &audio, &audioB));
    // 0.05 s at 10 frames a second is frame 0.5, the middle of the two frames: (1000 + 3000) / 2 =
    // 2000 and (0.4 + 0.8) / 2 = 0.6.
    EXPECT_NEAR(audio.x, 2000.0f, 1e-2f);
    EXPECT_NEAR(audioB.y, 0.6f, 1e-5f);
    // The bank that does hold "CarAudio1" is loaded at this moment, so the failure shows that an
    // animation searches its own bank and does not pick up the name from another.
    EXPECT_FALSE(NISBankCarAnimation(kBank, 1).SampleAudio(0.05f, &audio, &audioB)) << "no \"CarAudio1\" in that bank";

    nrtools::ChunkWriter w;
    nrtools::NISCatalogueSpec record;
    record.name = "EngineNotes";
    record.flags = 0x01;
    nrtools::WriteNISCatalogue(w, {record});
    const std::vector<uint8_t> bytes = w.Bytes();
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> store(bytes.size() / 16 + 1);
    std::memcpy(store.data(), bytes.data(), bytes.size());
    bLoadChunks(store.data(), bytes.size(), "scene cars");
    AudioSceneServices services;
    CAnimPlayer& player = CAnimPlayer::Get();
    player.SetServices(&services);
    const int id = player.CreateScene(bStringHash("EngineNotes"), 0);
    CAnimScene* scene = player.FindScene(id);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->CarCount(), 2);
    scene->Pause();
    scene->Play();
    scene->Update(0.05f);
    // Filled with -1, a value no channel yields here, so an entry that was never written cannot
    // pass for a sampled one.
    float out[5] = {-1, -1, -1, -1, -1};
    ASSERT_TRUE(scene->GetCarAudioChannels(&services.car, out));
    // Half way between the frames: "CarAudio" x, y, z, then "CarAudioB" x, y.
    const float expect[5] = {2000.0f, 0.6f, 0.5f, 0.4f, 0.6f};
    // The z of "CarAudioB" is 9 in both frames and must not turn up: of that channel only x and y
    // are passed on. The 0.01 tolerance is wide enough for 2000 and still tells 0.5 from 0.6.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i], expect[i], 1e-2f) << i;
    // A car whose animation has no engine sound reads zeros; a vehicle the scene does not drive
    // reads nothing.
    ASSERT_TRUE(scene->GetCarAudioChannels(&services.plain, out));
    // The array still held the first car's values, so zeros here mean the call wrote them. A
    // caller must tell this from the false below, which stands for a vehicle outside the scene.
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    RecordingCar stranger;
    EXPECT_FALSE(scene->GetCarAudioChannels(&stranger, out));
    EXPECT_FALSE(scene->GetCarAudioChannels(nullptr, out));
    player.StopScene(id, true);
    player.SetServices(nullptr);
    bUnloadChunks(store.data(), bytes.size(), "scene cars", false);
    AnimSys::Get()->UnloadBank(audioPayload.data(), audioPayload.size());
}

// A vehicle of a model in the lists, with a driver class.
struct ListedCar {
    // The model name is hashed with Attrib::StringToKey, the same function LoadSceneAttributes
    // uses for its references, so equal names match. The constructor enters the vehicle in the
    // lists by address and nothing here takes it out again; the fixture's TearDown does that.
    ListedCar(std::initializer_list<int> lists, const char* model, int driverClass)
        : simable(&owner), vehicle(&owner, &simable, Attrib::StringToKey(model), driverClass)
    {
        for (int list : lists)
            VehicleList::Add(list, &vehicle);
    }
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 0; }
    };
    struct Vehicle : simtest::QuietVehicle {
        Vehicle(UCOM::Object* o, ISimable* s, uint32_t k, int c) : simtest::QuietVehicle(o, s), key(k), driverClass(c) {}
        uint32_t GetVehicleKey() const override { return key; }
        int GetDriverClass() const override { return driverClass; }
        uint32_t key;
        int driverClass;
    };
    // Declared ahead of simable and vehicle because members are built in order of declaration, and
    // both are constructed on this owner.
    UCOM::Object owner{4};
    Simable simable;
    Vehicle vehicle;
};

// The demo's cut-scene attributes and a scene "RoleCall" whose cars are the given vehicle models.
void LoadSceneAttributes(const std::vector<const char*>& models)
{
    namespace N = NISAttributeNames;
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"Attrib::RefSpec", 12}});
    // Brings the class definition that the "RoleCall" collection below refers to by key, together
    // with the demo's own finish scenes.
    nrtools::AddDemoCutSceneAttributes(w);
    nrtools::VaultCollection c;
    // Scene names use the lower-case key, while class, attribute and model names use StringToKey.
    // A lookup with the other function would not find the collection.
    c.key = Attrib::StringToLowerCaseKey("RoleCall");
    c.classKey = Attrib::StringToKey(N::kClass);
    const uint16_t n = uint16_t(models.size());
    // An 8-byte header precedes the elements: the count twice, the element size and a zero. Six
    // models make 8 + 6 * 12 = 80 bytes.
    const uint16_t header[4] = {n, n, 12, 0};
    std::vector<uint8_t> array(sizeof header + models.size() * 12);
    std::memcpy(array.data(), header, sizeof header);
    for (size_t i = 0; i < models.size(); ++i) {
        // One reference is three 32-bit words, 12 bytes, which has to match the size registered
        // for "Attrib::RefSpec" above and the element size in the header.
        const uint32_t ref[3] = {Attrib::StringToKey("pvehicle"), Attrib::StringToKey(models[i]), 0};
        std::memcpy(array.data() + sizeof header + i * 12, ref, 12);
    }
    c.nodes.push_back({Attrib::StringToKey(N::kCars), w.AddData(array.data(), array.size(), 4),
                       Attrib::StringToKey("Attrib::RefSpec"), 0x02});
    w.AddCollection(c);
    // Static so that the bytes outlive this function, since the vault is used in place. Each call
    // overwrites them, so callers unload the previous vault first.
    static std::vector<uint8_t> pack;
    pack = nrtools::WriteVaultPack({{"db", w.Build()}});
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
}

TEST_F(SceneCarsTest, TheScenesVehicleReferencesChooseDistinctCarsOfTheirModels)
{
    attribtest::UnloadDbVault();
    // Two racers of one model, the player's car (a model a racer shares too), a police car, and a
    // model no car has.
    LoadSceneAttributes({"racer_a", "player_car", "racer_a", "nobody_drives_this", "cop_car", "racer_a"});
    ListedCar racerA({VEHICLE_LIST_ALL, VEHICLE_LIST_RACERS}, "racer_a", 1);
    // Entered in the list of all vehicles ahead of the player and of the same model. A search that
    // simply took the first match would pick this one for "player_car".
    ListedCar lookalike({VEHICLE_LIST_ALL, VEHICLE_LIST_RACERS}, "player_car", 1);
    ListedCar racerB({VEHICLE_LIST_ALL, VEHICLE_LIST_RACERS}, "racer_a", 1);
    ListedCar player({VEHICLE_LIST_ALL, VEHICLE_LIST_HUMANS}, "player_car", 0);
    ListedCar cop({VEHICLE_LIST_ALL, VEHICLE_LIST_COPS}, "cop_car", 2);
    CameraSeam seam;
    NISSceneCar cars[8];
    // Entry by entry: racerA, the player, racerB, nobody, the police car, and nobody again because
    // both "racer_a" cars are taken. Entries without a car leave no gap, so the police car, fifth
    // in the scene, lands in cars[3].
    ASSERT_EQ(seam.SetUpCars(Attrib::StringToLowerCaseKey("RoleCall"), cars, 8), 4);
    EXPECT_EQ(cars[0].car, &racerA.simable);
    EXPECT_EQ(cars[1].car, &player.simable) << "the players' cars are chosen first";
    EXPECT_EQ(cars[1].driverClass, 0);
    EXPECT_EQ(cars[2].car, &racerB.simable);
    EXPECT_EQ(cars[3].car, &cop.simable);
    EXPECT_EQ(cars[3].driverClass, 2);
    // The capacity bounds the table; an unknown scene lends nothing.
    EXPECT_EQ(seam.SetUpCars(Attrib::StringToLowerCaseKey("RoleCall"), cars, 2), 2);
    EXPECT_EQ(seam.SetUpCars(Attrib::StringToLowerCaseKey("NoSuchScene"), cars, 8), 0);
}

TEST_F(SceneCarsTest, TheDemosFinishScenesBorrowThePlayersCar)
{
    attribtest::UnloadDbVault();
    // An empty list still writes "RoleCall" with a header that counts zero cars. The finish scenes
    // used here come from the demo attributes that the helper always adds.
    LoadSceneAttributes({});
    ListedCar player({VEHICLE_LIST_ALL, VEHICLE_LIST_HUMANS}, nrtools::kDemoPlayerCar, 0);
    CameraSeam seam;
    NISSceneCar cars[8];
    for (const char* scene : {nrtools::kDemoFinishWonScene, nrtools::kDemoFinishLostScene}) {
        ASSERT_EQ(seam.SetUpCars(Attrib::StringToLowerCaseKey(scene), cars, 8), 1) << scene;
        EXPECT_EQ(cars[0].car, &player.simable);
    }
    // Each scene's bundle holds car 1's animation in the scene's bank.
    for (const char* scene : {nrtools::kDemoFinishWonScene, nrtools::kDemoFinishLostScene}) {
        const std::vector<uint8_t> bundle = nrtools::DemoCutSceneBundle(scene);
        struct alignas(16) Block {
            uint8_t b[16];
        };
        std::vector<Block> store(bundle.size() / 16 + 1);
        std::memcpy(store.data(), bundle.data(), bundle.size());
        bLoadChunks(store.data(), bundle.size(), "demo cut-scenes");
        const NISBankCarAnimation car(AnimHash(scene), 1);
        EXPECT_TRUE(car.HasBody()) << scene;
        EXPECT_NEAR(car.Duration(), 0.2f, 1e-6f);
        bVector3 p, meta, metaB;
        bVector4 q;
        ASSERT_TRUE(car.Sample(0.1f, &p, &q));
        // 0.1 s is half of the 0.2 s clip, so the car has covered 1 of its 2 m.
        EXPECT_NEAR(p.x, 1.0f, 1e-4f);
        EXPECT_NEAR(q.w, 1.0f, 1e-6f);
        EXPECT_TRUE(car.SampleMeta(1.0f, &meta, &metaB));
        // The engine sound while it rolls: rpm 0.7, transmission value 1, load 0.8, throttle 0.9.
        bVector3 audio, audioB;
        ASSERT_TRUE(car.SampleAudio(0.1f, &audio, &audioB));
        EXPECT_NEAR(audio.x, 0.7f, 1e-5f);
        EXPECT_NEAR(audio.z, 1.0f, 1e-5f);
        EXPECT_NEAR(audioB.x, 0.8f, 1e-5f);
        EXPECT_NEAR(audioB.y, 0.9f, 1e-5f);
        bUnloadChunks(store.data(), bundle.size(), "demo cut-scenes", false);
    }
    NISSceneData::Clear();
}

// ---- the game's answers ----

class OneCarScene final : public INIS {
public:
    // Fills the table as well as the pointer, so GetCar(0) and GetCarTable() name the same car.
    // Other indices give null, which the driver test uses to ask for a car that is not there.
    explicit OneCarScene(ISimable* c) : car(c) { table[0].car = c; }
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
    int GetCarCount() const override { return 1; }
    ISimable* GetCar(int i) const override { return i == 0 ? car : nullptr; }
    const NISSceneCar* GetCarTable() const override { return table; }
    ISimable* car;
    NISSceneCar table[1];
};

class DriverParts final : public ICarRender {
public:
    VehicleRenderConn* FindVehicleRenderConn(uint32_t worldId) override
    {
        // The connection is only an opaque handle, so the address of a local int serves as one. It
        // is compared and never read through.
        return worldId == 77 ? reinterpret_cast<VehicleRenderConn*>(&marker) : nullptr;
    }
    // Answers for a single name, so a recorded slot of 12 proves that the part was asked for as
    // "DRIVER".
    int FindCarSlotByName(const char* name) override { return std::string(name) == "DRIVER" ? 12 : -1; }
    void SetPartState(VehicleRenderConn* c, int slot, int state) override
    {
        calls.push_back({c == reinterpret_cast<VehicleRenderConn*>(&marker), slot, state});
    }
    struct Call {
        bool ours;
        int slot, state;
    };
    int marker = 0;
    std::vector<Call> calls;
};

TEST_F(SceneCarsTest, HidingADriverHidesTheDriverPartOfTheLentCarsRenderConnection)
{
    struct Car : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 0; }
        uint32_t GetWorldID() const override { return id; }
        uint32_t id = 77;
    };
    UCOM::Object owner{4};
    Car car(&owner);
    OneCarScene scene(&car);
    INIS::Publish(&scene);
    DriverParts render;
    ICarRender* previous = Seam<ICarRender>::Install(&render);
    CAnimSceneServices& services = CutSceneGame::SceneServices();
    services.SetDriverHidden(0, true);
    services.SetDriverHidden(0, false);
    services.SetDriverHidden(1, true);
    car.id = 5; // no render connection
    services.SetDriverHidden(0, true);
    // The previous renderer is put back before the first ASSERT. A failed ASSERT leaves the test
    // at once, and the seam would then keep pointing at a destroyed local.
    Seam<ICarRender>::Install(previous);
    INIS::Publish(nullptr);
    // Four requests were made and two get through: car index 1 is not in the scene, and a car with
    // world id 5 has no render connection.
    ASSERT_EQ(render.calls.size(), 2u);
    EXPECT_TRUE(render.calls[0].ours);
    EXPECT_EQ(render.calls[0].slot, 12);
    EXPECT_EQ(render.calls[0].state, 1) << "state 1 hides the part";
    EXPECT_EQ(render.calls[1].state, 0);
}

TEST_F(SceneCarsTest, TheGamesSceneServicesAnimateCarsFromTheScenesBankOnly)
{
    nrtools::ChunkWriter w;
    nrtools::NISCatalogueSpec record;
    record.name = "BankedScene";
    record.flags = 0x01;
    nrtools::WriteNISCatalogue(w, {record});
    const std::vector<uint8_t> bytes = w.Bytes();
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> store(bytes.size() / 16 + 1);
    std::memcpy(store.data(), bytes.data(), bytes.size());
    bLoadChunks(store.data(), bytes.size(), "banked scene");
    nrtools::AnimBankSpec spec = CarBank();
    // The services are asked by the bStringHash of the scene's name, but the bank is registered
    // under its AnimHash. The catalogue record is what joins the two, so a name outside the
    // catalogue finds no animation.
    spec.hash = AnimHash("BankedScene");
    std::vector<uint8_t> bank = nrtools::AnimBankPayload(spec);
    ASSERT_TRUE(AnimSys::Get()->AddBank(bank.data(), bank.size()));
    CAnimSceneServices& services = CutSceneGame::SceneServices();
    NISCarAnimation* first = services.CarAnimation(bStringHash("BankedScene"), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(services.CarAnimation(bStringHash("BankedScene"), 1), first) << "one animation per car";
    EXPECT_FLOAT_EQ(first->Duration(), 0.1f);
    // The bank does hold "CarMeta2", but controls alone are not enough for the services: without a
    // body the car gets no animation.
    EXPECT_EQ(services.CarAnimation(bStringHash("BankedScene"), 2), nullptr) << "car 2 has no body";
    EXPECT_EQ(services.CarAnimation(bStringHash("NotCatalogued"), 1), nullptr);
    EXPECT_FLOAT_EQ(services.AnimationLength(bStringHash("BankedScene")), 0.1f);
    bUnloadChunks(store.data(), bytes.size(), "banked scene", false);
}

// A track whose arrest markers the test lays out (world convention).
class ArrestMarkers final : public IRenderWorld {
public:
    bool FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out) override
    {
        int seen = 0;
        // The counter goes up only on a matching name, because && stops at the first false
        // operand. For "BustedAlley" with n = 1 the marker at 100 is counted as number 0 and the
        // one at -30 is returned. Running out of matches gives false, which tells the caller where
        // to stop.
        for (const auto& [hash, at] : markers)
            if (hash == nameHash && seen++ == n) {
                out->position = at;
                return true;
            }
        return false;
    }
    std::vector<std::pair<uint32_t, bVector3>> markers;
};

TEST_F(SceneCarsTest, TheNearestArrestLocationIsTheTypeOfTheMarkerNearestThePlayersCar)
{
    struct Player : simtest::QuietVehicle {
        using simtest::QuietVehicle::QuietVehicle;
        bVector3 GetPosition() const override { return at; }
        bVector3 at{0, 0, 0};
    };
    UCOM::Object owner{4};
    Player player(&owner, nullptr);
    NISChooserServices& chooser = CutSceneGame::ChooserServices();
    EXPECT_EQ(chooser.NearestArrestLocation(), "") << "no player car";
    VehicleList::Add(VEHICLE_PLAYERS, &player);
    ArrestMarkers world;
    IRenderWorld* previous = Seam<IRenderWorld>::Install(&world);
    EXPECT_EQ(chooser.NearestArrestLocation(), "") << "no markers";
    // The distances from the origin are 100, 40, 60, 30 and 1. The last marker is nearest by far
    // but is not an arrest location, so it must not win. The two alley markers check that more
    // than the first of a type is considered.
    world.markers = {{bStringHash("BustedAlley"), {100, 0, 0}},
                     {bStringHash("BustedCity"), {0, 40, 0}},
                     {bStringHash("BustedHwy"), {0, 0, 60}},
                     {bStringHash("BustedAlley"), {-30, 0, 0}},
                     {bStringHash("SomethingElse"), {1, 0, 0}}};
    // The car at the simulation's origin: the second alley marker (30 m) is nearest.
    EXPECT_EQ(chooser.NearestArrestLocation(), "BustedAlley");
    // The simulation point (-40, 0, 0) is the world's (0, 40, 0): the city marker.
    player.at = bVector3{-40.0f, 0.0f, 0.0f};
    // From world (0, 40, 0) the city marker is 0 m away, the nearer alley 50 m and the highway
    // about 72 m. Without the change of axes the car would be at (-40, 0, 0), 10 m from the alley,
    // and the answer would be wrong.
    EXPECT_EQ(chooser.NearestArrestLocation(), "BustedCity");
    Seam<IRenderWorld>::Install(previous);
}

TEST_F(SceneCarsTest, AScenesPlacementNameIsReadFromItsAttributes)
{
    namespace N = NISAttributeNames;
    attribtest::UnloadDbVault();
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"Qv::Reflection::Text", 4}});
    nrtools::VaultClass nis;
    // Defines the class with just the two attributes this test reads, instead of loading the
    // demo's attributes.
    nis.key = Attrib::StringToKey(N::kClass);
    nis.collectionSlots = 2;
    nis.definitions.push_back({Attrib::StringToKey(N::kKind), Attrib::StringToKey("int32_t"), 0, 4, 0, 0x00});
    nis.definitions.push_back(
        {Attrib::StringToKey(N::kPlacementName), Attrib::StringToKey("Qv::Reflection::Text"), 0, 4, 0, 0x00});
    w.AddClass(nis);
    nrtools::VaultCollection c;
    c.key = Attrib::StringToLowerCaseKey("BustHere");
    c.classKey = nis.key;
    // The number is stored in the node itself, while the text node below holds what AddText
    // returned for the string. The test thus covers both ways an attribute can be kept.
    c.nodes.push_back({Attrib::StringToKey(N::kKind), 3u, Attrib::StringToKey("int32_t"), 0x40});
    c.nodes.push_back({Attrib::StringToKey(N::kPlacementName), w.AddText("BustedHwy"),
                       Attrib::StringToKey("Qv::Reflection::Text"), 0x00});
    w.AddCollection(c);
    // The vault is loaded in place: its bytes live on past the test's unloading.
    static std::vector<uint8_t> pack;
    pack = nrtools::WriteVaultPack({{"db", w.Build()}});
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
    NISAttributes a;
    ASSERT_TRUE(CutSceneGame::ReadAttributes(Attrib::StringToLowerCaseKey("BustHere"), &a));
    EXPECT_EQ(a.kind, 3);
    EXPECT_EQ(a.placementName, "BustedHwy");
    attribtest::UnloadDbVault();
}

} // namespace scenecarstest
