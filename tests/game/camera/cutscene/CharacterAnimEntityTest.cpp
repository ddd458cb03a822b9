// Cut-scene characters: the 64-character and 16-attachment limits, a character played from its
// rig's model descriptor, re-seeking in time and the ground correction next to a car.
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISCarController.h"
#include "game/camera/cutscene/CharacterAnimEntity.h"
#include "formats/ChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "formats/VaultWriter.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "tests/game/camera/AnimTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace characterentitytest {

// Plays cut-scene characters on the real animation system, from a walk clip, a bank and model
// descriptors that are built in memory and loaded as chunk bytes. A test that needs a character
// first registers a rig with AddRig, then calls Create, then Init with the entity that Entry fills
// in; Init finds the rig and the animation by the keys in that payload. AnimSys, the node pool,
// the live character count, the character light and the loaded vault are shared by the whole
// process, so what a test loads or changes there is undone before the next one. The last test goes
// through CAnimPlayer, which makes the characters itself and binds them to lent cars.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// Gives n consecutive values as raw bytes: WordList(0x100, 4) is 16 bytes holding 0x100 to 0x103.
// With n = 0 the loop does not run and the list is empty, which is how a rig without attachments
// is written.
std::vector<uint8_t> WordList(uint32_t first, int n)
{
    std::vector<uint8_t> out(size_t(n) * 4);
    for (int i = 0; i < n; ++i)
        PutWord(out, size_t(i) * 4, first + uint32_t(i));
    return out;
}

// Keeps one body part of three bones, one bank with the animation "cop_walk" and one scene node
// ready for each test. Rigs are left to the tests, because their attachments and parts differ from
// test to test.
class CharacterEntityFixture : public animtest::AnimSysFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first here and torn down last in TearDown, so the part, the
        // bank and the descriptors exist only while its animation system does.
        animtest::AnimSysFixture::SetUp();
        SpaceNode::CreatePool();
        sceneNode = SpaceNode::Create(nullptr);
        body = animtest::ChainPart("cop_body", 3);
        ASSERT_TRUE(AddPart(body));
        nrtools::AnimBankSpec bank;
        bank.hash = 0xC0;
        // 31 frames at 30 per second: one second.
        bank.clips.push_back(animtest::SimpleClip(body.id, 3, 31, 30.0f));
        // Entry hashes this same name into each payload, so the two have to change together.
        bank.anims.push_back(animtest::Anim("cop_walk", "Cycle", {nrtools::AnimClipEntrySpec{}}));
        ASSERT_TRUE(AddBank(bank));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the node may still
        // be null here.
        if (sceneNode != nullptr)
            sceneNode->Release();
        SpaceNode::FreeReleased();
        // Each descriptor is unloaded with the same address and size it was loaded with, and its
        // bytes are freed only afterwards by clear().
        for (std::vector<uint8_t>& d : descriptors)
            bUnloadChunks(d.data(), d.size(), "character rig", false);
        descriptors.clear();
        animtest::AnimSysFixture::TearDown();
    }
    // Registers a descriptor of the body part with `attachments` attachment keys and two
    // replacement pairs.
    void AddRig(uint32_t hash, int attachments, std::vector<uint32_t> parts = {})
    {
        // An empty `parts` means the body part alone. An ASSERT in a helper like this one returns
        // from the helper only: the calling test goes on and then fails in its own Init.
        nrtools::ModelDescSpec desc;
        desc.hash = hash;
        desc.partHashes = parts.empty() ? std::vector<uint32_t>{body.id} : parts;
        desc.listE = WordList(0x100, 4);
        desc.countE = 2;
        desc.listF = WordList(0x200, attachments);
        desc.countF = uint32_t(attachments);
        nrtools::ChunkWriter w;
        nrtools::WriteModelDescChunk(w, desc);
        descriptors.push_back(w.Take());
        bLoadChunks(descriptors.back().data(), descriptors.back().size(), "character rig");
        ASSERT_NE(AnimSys::Get()->FindModelDesc(hash), nullptr);
    }
    // The entity returned points into the member `payload` and does not own its bytes. The next
    // call to Entry overwrites them, so an entity must be used before another one is made.
    NISSceneEntity Entry(uint32_t rigKey)
    {
        payload.assign(20, 0);
        PutWord(payload, 0, 1);
        PutWord(payload, CBasicCharacterAnimEntity::kAnimationKeyOffset, AnimHash("cop_walk"));
        PutWord(payload, CBasicCharacterAnimEntity::kRigKeyOffset, rigKey);
        return NISSceneEntity{1, payload.data(), payload.size()};
    }

    nrtools::SkeletonPartSpec body;
    SpaceNode* sceneNode = nullptr;
    // A list never moves its elements, so the address given to bLoadChunks still holds when a test
    // adds a second rig, and TearDown can unload from that same address.
    std::list<std::vector<uint8_t>> descriptors;
    std::vector<uint8_t> payload;
    bMatrix4 placement{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Creates characters up to the limit and expects the next one to be refused with null. Counting
// with LiveCount instead of a fixed 64 lets the test pass even if characters were alive before it,
// and the last check asks for exactly that earlier count.
TEST_F(CharacterEntityFixture, AtMost64CharactersLiveAtATime)
{
    const int before = CBasicCharacterAnimEntity::LiveCount();
    std::vector<std::unique_ptr<IAnimEntity>> live;
    while (CBasicCharacterAnimEntity::LiveCount() < CBasicCharacterAnimEntity::kMaxCharacters) {
        std::unique_ptr<IAnimEntity> e = CreateAnimEntity(1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetType(), 1);
        live.push_back(std::move(e));
    }
    EXPECT_EQ(CreateAnimEntity(1), nullptr);
    live.pop_back();
    // The character made here is a temporary that dies at the end of the statement, so it gives
    // its place back at once and does not disturb the final count.
    EXPECT_NE(CreateAnimEntity(1), nullptr);
    live.clear();
    EXPECT_EQ(CBasicCharacterAnimEntity::LiveCount(), before);
}

TEST_F(CharacterEntityFixture, ACharacterPlaysItsRigWithAtMost16AttachmentsAndReSeeksBackwards)
{
    AddRig(AnimHash("cop_rig"), 20);
    std::unique_ptr<CBasicCharacterAnimEntity> cop = CBasicCharacterAnimEntity::Create();
    ASSERT_NE(cop, nullptr);
    ASSERT_TRUE(cop->Init(Entry(AnimHash("cop_rig")), sceneNode, 0, placement));
    EXPECT_EQ(cop->InstanceKey() & 0xFF000000u, CBasicCharacterAnimEntity::kInstanceCategory);
    EXPECT_EQ(cop->AttachmentCount(), CBasicCharacterAnimEntity::kMaxAttachments);
    // The rig lists 20 attachments and 16 were taken without failing Init; with the table full,
    // one more is refused by return value.
    EXPECT_FALSE(cop->AddAttachment(0x300, 0, 1));
    ASSERT_NE(cop->GetModel(), nullptr);
    EXPECT_NE(cop->GetSpaceNode(), nullptr);
    EXPECT_FALSE(cop->IsPerpetrator());
    EXPECT_EQ(cop->HeadBone(), -1);
    EXPECT_TRUE(cop->FixedPlacement());

    // The clip is 31 frames at 30 per second, so it lasts (31 - 1) / 30 = 1 s and the fraction
    // equals the time in seconds. Going from 0.5 back to 0.25 has to work like a seek forward, and
    // 3.0, past the end, holds the fraction at 1.
    cop->SetTime(0.5f);
    EXPECT_FLOAT_EQ(cop->Time(), 0.5f);
    EXPECT_FLOAT_EQ(cop->Fraction(), 0.5f);
    cop->SetTime(0.25f);
    EXPECT_FLOAT_EQ(cop->Time(), 0.25f);
    EXPECT_FLOAT_EQ(cop->Fraction(), 0.25f);
    cop->SetTime(3.0f);
    EXPECT_FLOAT_EQ(cop->Fraction(), 1.0f);

    cop->ResetAttachments(0x400, 0, 1);
    EXPECT_EQ(cop->AttachmentCount(), 1);
    // Release empties the character without destroying the object. Its key can still be read
    // afterwards, which is what lets the test ask AnimSys whether the instance is gone.
    cop->Release();
    EXPECT_EQ(cop->AttachmentCount(), 0);
    EXPECT_EQ(AnimSys::Get()->FindEntity(cop->InstanceKey()), nullptr);
}

TEST_F(CharacterEntityFixture, NextToACarTheRootRisesByItsGroundOffsetUntilTheSettingsTime)
{
    AddRig(AnimHash("cop_rig"), 1);
    std::unique_ptr<CBasicCharacterAnimEntity> cop = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(cop->Init(Entry(AnimHash("cop_rig")), sceneNode, 0, placement));
    // This controller is never bound to a vehicle. The offset is written straight into it, so the
    // test depends on nothing but that field.
    CNISCarController car;
    car.groundOffset = 0.3f;
    cop->BindCar(&car, 1.0f);
    const struct {
        float time;
        float correction;
    } cases[] = {{0.5f, 0.3f}, {0.99f, 0.3f}, {1.1f, 0.15f}, {1.2f, 0.0f}, {2.0f, 0.0f}};
    for (const auto& c : cases) {
        cop->SetTime(c.time);
        EXPECT_NEAR(cop->HeightCorrection(), c.correction, 1e-4f) << c.time;
    }
    // Without a bound car there is nothing to follow.
    cop->BindCar(nullptr, 1.0f);
    // 0.5 s lies before the settings time, where a bound car would give the full 0.3, so the zero
    // comes from the missing car and not from the fade.
    cop->SetTime(0.5f);
    EXPECT_FLOAT_EQ(cop->HeightCorrection(), 0.0f);
}

TEST_F(CharacterEntityFixture, APerpetratorIsKnownByItsRigAndAMissingRigMakesNoCharacter)
{
    // The rig's key alone makes the character a perpetrator. It is hashed with bStringHash here,
    // while the cop's rig uses AnimHash, and Entry has to be given the same hash as AddRig. A rig
    // with no attachments also leaves the character without a model.
    AddRig(bStringHash("perp_recipe"), 0);
    std::unique_ptr<CBasicCharacterAnimEntity> perp = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(perp->Init(Entry(bStringHash("perp_recipe")), sceneNode, 0, placement));
    EXPECT_TRUE(perp->IsPerpetrator());
    EXPECT_EQ(perp->GetModel(), nullptr);

    std::unique_ptr<CBasicCharacterAnimEntity> nobody = CBasicCharacterAnimEntity::Create();
    EXPECT_FALSE(nobody->Init(Entry(AnimHash("no_such_rig")), sceneNode, 0, placement));
    // The rig key is the last word of a 20-byte payload, so 12 bytes end before it. Init has to
    // compare the size with its offsets before it reads, and report failure by returning false.
    const std::vector<uint8_t> shortPayload(12, 0);
    EXPECT_FALSE(nobody->Init(NISSceneEntity{1, shortPayload.data(), shortPayload.size()}, sceneNode, 0, placement));
}

// The pose the renderer draws with, the character light and the settings entry.

TEST_F(CharacterEntityFixture, EachFramesPosePublishesIntoTheOtherSkinningBuffer)
{
    AddRig(AnimHash("cop_rig"), 0);
    std::unique_ptr<CBasicCharacterAnimEntity> cop = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(cop->Init(Entry(AnimHash("cop_rig")), sceneNode, 0, placement));
    cAnimEntity* instance = AnimSys::Get()->FindEntity(cop->InstanceKey());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(cop->SkinningBuffer(), 0);
    // The rig's root and the part's three bones.
    const int n = cop->SkinnedBoneCount();
    ASSERT_EQ(n, 4);
    const bMatrix4* first = cop->SkinningMatrices();
    ASSERT_NE(first, nullptr);
    // A copy and not a pointer: it is compared with the same buffer after the next publish, to
    // show that the buffer was left alone. The last bone of the chain is used, whose matrix
    // changes with the walk.
    const bMatrix4 atStart = first[n - 1];
    // The character's node carries the published buffer: its attachments draw with it.
    SpaceNode* node = cop->GetSpaceNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->SkinningMatrices(), first);
    EXPECT_EQ(node->SkinningCount(), n);

    // SetTime moves the pose on and PublishFrame puts it into the buffer that is not being drawn,
    // then makes that one current. The index goes from 0 to 1 and, with the second publish below,
    // back to 0, so a pointer from SkinningMatrices is current for one frame only.
    cop->SetTime(0.5f);
    CBasicCharacterAnimEntity::PublishFrame(0, nullptr);
    EXPECT_EQ(cop->SkinningBuffer(), 1);
    const bMatrix4* second = cop->SkinningMatrices();
    EXPECT_EQ(node->SkinningMatrices(), second) << "the node is handed each frame's buffer";
    ASSERT_NE(second, first) << "the renderer's buffer is not written while it draws it";
    EXPECT_EQ(std::memcmp(second, instance->GetSkinMatrices(), sizeof(bMatrix4) * size_t(n)), 0);
    EXPECT_EQ(std::memcmp(&first[n - 1], &atStart, sizeof atStart), 0) << "the buffer drawn stays as it was";
    EXPECT_NE(std::memcmp(&second[n - 1], &atStart, sizeof atStart), 0) << "the pose moved on";
    CBasicCharacterAnimEntity::PublishFrame(0, nullptr);
    EXPECT_EQ(cop->SkinningBuffer(), 0);
    EXPECT_EQ(cop->SkinningMatrices(), first);
    cop->Release();
    EXPECT_EQ(cop->SkinningMatrices(), nullptr);
}

TEST_F(CharacterEntityFixture, APerpetratorsHeadAimsTheCharacterLightAndTheSpotlightModeSwitchesIt)
{
    // A second part with a single bone, 1.7 up the z axis. Its name is what HeadBone is expected
    // to find; the cop's rig, which has no such bone, reports -1 in an earlier test.
    nrtools::SkeletonPartSpec head;
    head.id = AnimHash("perp_head");
    nrtools::AnimBoneSpec bone;
    bone.name = "Head_Male";
    bone.translation[2] = 1.7f;
    head.bones.push_back(bone);
    head.transMap = {0};
    head.rotMap = {0};
    head.scaleMap = {0};
    ASSERT_TRUE(AddPart(head));
    AddRig(bStringHash("perp_recipe"), 0, {body.id, head.id});
    NISCharacterLight& light = CharacterLight();
    // The light is one object shared by everyone who calls CharacterLight. It is reset before
    // Init, which fills in its values, and again at the end so that nothing is carried into other
    // tests.
    light = NISCharacterLight{};
    std::unique_ptr<CBasicCharacterAnimEntity> perp = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(perp->Init(Entry(bStringHash("perp_recipe")), sceneNode, 0, placement));
    ASSERT_TRUE(perp->IsPerpetrator());
    ASSERT_GE(perp->HeadBone(), 0);
    EXPECT_FLOAT_EQ(light.first, 0.08f);
    EXPECT_FLOAT_EQ(light.second, 0.1f);
    EXPECT_TRUE(light.on);

    // The head stands 1.7 up its rig; the aim point sits 0.07 along the bone's first axis and 0.05
    // along its second, carried into the world by the character's node.
    const bMatrix4& w = perp->GetSpaceNode()->GetWorldMatrix();
    // The point goes into the world as a row vector: each world component is the sum of the
    // point's x, y and z times that column of v0, v1 and v2, plus the translation in v3.
    const float p[3] = {0.07f, 0.05f, 1.7f};
    const bVector3 expected{p[0] * w.v0.x + p[1] * w.v1.x + p[2] * w.v2.x + w.v3.x,
                            p[0] * w.v0.y + p[1] * w.v1.y + p[2] * w.v2.y + w.v3.y,
                            p[0] * w.v0.z + p[1] * w.v1.z + p[2] * w.v2.z + w.v3.z};
    // Without the renderer's light control only the aim follows the head.
    light.on = false;
    // Mode 1 asks for the light to be on, yet it stays off while controlActive is false. Only the
    // aim point is written.
    CBasicCharacterAnimEntity::PublishFrame(1, nullptr);
    EXPECT_NEAR(light.target.x, expected.x, 1e-5f);
    EXPECT_NEAR(light.target.y, expected.y, 1e-5f);
    EXPECT_NEAR(light.target.z, expected.z, 1e-5f);
    EXPECT_FLOAT_EQ(light.target.w, 1.0f);
    EXPECT_FALSE(light.on);

    light.controlActive = true;
    // In the first five rows `before` is the opposite of `after`, so only PublishFrame can have
    // produced the result. The last row has them equal, because without a view the automatic mode
    // must leave the light as it finds it.
    const struct {
        int mode;
        bool viewGiven;
        bVector3 direction;
        bool before, after;
    } cases[] = {
        {1, false, {0, 0, 0}, false, true},  // on
        {2, false, {0, 0, 0}, true, false},  // off
        {0, true, {0, 0, 1}, false, true},   // the head straight ahead: on
        {0, true, {0, 0, -1}, true, false},  // behind the view: off
        {0, true, {1, 0, 0}, true, false},   // far to the side: off
        {5, false, {0, 0, 0}, true, true},   // automatic without a view: as it was
    };
    for (const auto& c : cases) {
        light.on = c.before;
        // The view stands 10 below the head.
        const NISCharacterView view{bVector3{expected.x, expected.y, expected.z - 10.0f}, c.direction};
        CBasicCharacterAnimEntity::PublishFrame(c.mode, c.viewGiven ? &view : nullptr);
        EXPECT_EQ(light.on, c.after) << "mode " << c.mode << " direction " << c.direction.x << c.direction.z;
    }
    light = NISCharacterLight{};
}

TEST_F(CharacterEntityFixture, TheSettingsEntryIsTheOneNamedLikeTheCharactersAnimation)
{
    namespace N = NISAttributeNames;
    // Removes a vault that may still be loaded from elsewhere, so that the one built below is the
    // one Init reads.
    attribtest::UnloadDbVault();
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"NISCharacterSetting", 8}});
    nrtools::VaultClass nis;
    nis.key = Attrib::StringToKey(N::kClass);
    nis.collectionSlots = 2;
    nis.definitions.push_back(
        {Attrib::StringToKey(N::kCharacterSettings), Attrib::StringToKey("NISCharacterSetting"), 0, 8, 0, 0x01});
    w.AddClass(nis);
    const struct {
        const char* name;
        float time;
    } entries[] = {{"cop_idle", 0.5f}, {"cop_walk", 1.25f}};
    // The array has 8 header bytes and then two entries of 8 bytes, each with its name slot at +0
    // and its time at +4. The name slots of the two entries therefore lie at 8 and 16.
    std::vector<uint8_t> array(8 + 2 * 8, 0);
    const uint16_t header[4] = {2, 2, 8, 0};
    std::memcpy(array.data(), header, sizeof header);
    // Each entry's name slot holds its text's offset in the data block, with a fix-up.
    uint32_t names[2];
    for (int i = 0; i < 2; ++i) {
        names[i] = w.AddData(entries[i].name, std::strlen(entries[i].name) + 1, 4);
        std::memcpy(array.data() + 8 + i * 8, &names[i], 4);
        std::memcpy(array.data() + 8 + i * 8 + 4, &entries[i].time, 4);
    }
    const uint32_t at = w.AddData(array.data(), array.size(), 4);
    for (int i = 0; i < 2; ++i)
        w.AddDataSlot(at + 8 + uint32_t(i) * 8, names[i]);
    nrtools::VaultCollection c;
    c.key = Attrib::StringToLowerCaseKey("ArrestScene");
    c.classKey = nis.key;
    c.nodes.push_back(
        {Attrib::StringToKey(N::kCharacterSettings), at, Attrib::StringToKey("NISCharacterSetting"), 0x02});
    w.AddCollection(c);
    // An ASSERT that fails below returns before the vault is unloaded. A static pack still exists
    // at that point, so the loaded vault does not refer to freed bytes.
    static std::vector<uint8_t> pack;
    pack = nrtools::WriteVaultPack({{"db", w.Build()}});
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();

    AddRig(AnimHash("cop_rig"), 0);
    std::unique_ptr<CBasicCharacterAnimEntity> cop = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(cop->Init(Entry(AnimHash("cop_rig")), sceneNode, Attrib::StringToLowerCaseKey("ArrestScene"),
                          placement));
    // "cop_walk" is the second entry. Taking the first one regardless of its name would give 0.5.
    EXPECT_FLOAT_EQ(cop->SettingsTime(), 1.25f);
    ASSERT_TRUE(cop->Init(Entry(AnimHash("cop_rig")), sceneNode, Attrib::StringToLowerCaseKey("OtherScene"),
                          placement));
    // The vault has no collection for this scene, and a negative time is how a character shows
    // that it has no settings. Init is called on the same character again, so the 1.25 found
    // before must not survive.
    EXPECT_LT(cop->SettingsTime(), 0.0f);
    cop->Release();
    attribtest::UnloadDbVault();
}

// Lent cars of the given driver classes; the scene places them wherever it likes.
class BindingCars final : public CAnimSceneServices {
public:
    // `classes` has been moved from by the time `cars` is made, so the count is taken from the
    // member. This works because driverClasses is declared before cars and members are initialised
    // in that order; swapping the two declarations would break it.
    explicit BindingCars(std::vector<int> classes) : driverClasses(std::move(classes)), cars(driverClasses.size()) {}
    class Car final : public NISCarVehicle {
    public:
        void GetBody(bVector3* p, bVector4* q) const override { *p = bVector3{0, 0, 0}, *q = bVector4{0, 0, 0, 1}; }
        void PlaceHard(const bVector3&, const bVector4&) override {}
        void SetVelocities(const bVector3&, const bVector3&) override {}
    };
    int LentCarCount() override { return int(cars.size()); }
    // Hands out a pointer into the vector. The number of cars is fixed in the constructor, so
    // these pointers stay valid as long as the services do.
    NISCarVehicle* LentCar(int i) override { return &cars[size_t(i)]; }
    int CarDriverClass(int i) override { return driverClasses[size_t(i)]; }
    std::vector<int> driverClasses;
    std::vector<Car> cars;
};

TEST_F(CharacterEntityFixture, EachCharacterIsBoundToTheCarWhoseDriverItStandsIn)
{
    AddRig(AnimHash("cop_rig"), 0);
    AddRig(bStringHash("perp_recipe"), 0);
    nrtools::ChunkWriter w;
    nrtools::NISCatalogueSpec record;
    record.name = "DriverCall";
    record.flags = 0x01;
    nrtools::WriteNISCatalogue(w, {record});
    // Three cops and the arrested driver, then a prop; each character payload holds its
    // animation key at +12 and its rig key at +16 (the bytes after the type word).
    auto character = [](uint32_t rig) {
        nrtools::NISSceneEntitySpec e;
        e.type = 1;
        e.bytes.assign(16, 0);
        const uint32_t animation = AnimHash("cop_walk");
        // `bytes` begins after the four-byte type word, so index 8 here is payload offset 12 and
        // index 12 below is payload offset 16.
        std::memcpy(e.bytes.data() + 8, &animation, 4);
        std::memcpy(e.bytes.data() + 12, &rig, 4);
        return e;
    };
    nrtools::NISSceneEntitySpec prop;
    prop.type = 2;
    prop.bytes.assign(92, 0);
    const uint32_t cop = AnimHash("cop_rig"), perp = bStringHash("perp_recipe");
    nrtools::WriteNISSceneData(w, bStringHash("DriverCall"),
                               {character(cop), character(perp), character(cop), character(cop), prop});
    const std::vector<uint8_t> bytes = w.Bytes();
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> store(bytes.size() / 16 + 1);
    std::memcpy(store.data(), bytes.data(), bytes.size());
    bLoadChunks(store.data(), bytes.size(), "driver call");

    // A police car, the player's car and a racer: the first cop by the police car, the arrested
    // driver by the player's car, the second cop by the racer, the third cop by no car.
    BindingCars services({2, 0, 3});
    CAnimPlayer& player = CAnimPlayer::Get();
    player.SetServices(&services);
    const int id = player.CreateScene(bStringHash("DriverCall"), 0);
    CAnimScene* scene = player.FindScene(id);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->EntityCount(), 5);
    // The controllers follow the order of the lent cars. Each car is given to one character, so
    // two cops use up the police car and the racer and the third gets null.
    const CNISCarController* expected[4] = {&scene->Car(0), &scene->Car(1), &scene->Car(2), nullptr};
    for (int i = 0; i < 4; ++i) {
        auto* c = dynamic_cast<CBasicCharacterAnimEntity*>(scene->Entity(i));
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->BoundCar(), expected[i]) << "character " << i;
    }
    // The scene goes first, while the lent cars and the chunk bytes it was made from still exist.
    // The services are a local object, so the player must let go of them before the test returns.
    player.DestroyScene(id);
    player.SetServices(nullptr);
    bUnloadChunks(store.data(), bytes.size(), "driver call", false);
    NISSceneData::Clear();
}

} // namespace characterentitytest
