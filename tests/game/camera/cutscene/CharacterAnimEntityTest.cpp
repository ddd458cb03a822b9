// Cut-scene characters: the 64-character and 16-attachment limits, a character played from its
// rig's model descriptor, re-seeking in time and the ground correction next to a car.
#include "game/camera/cutscene/CNISCarController.h"
#include "game/camera/cutscene/CharacterAnimEntity.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "tests/game/camera/AnimTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace characterentitytest {

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

std::vector<uint8_t> WordList(uint32_t first, int n)
{
    std::vector<uint8_t> out(size_t(n) * 4);
    for (int i = 0; i < n; ++i)
        PutWord(out, size_t(i) * 4, first + uint32_t(i));
    return out;
}

class CharacterEntityFixture : public animtest::AnimSysFixture {
protected:
    void SetUp() override
    {
        animtest::AnimSysFixture::SetUp();
        SpaceNode::CreatePool();
        sceneNode = SpaceNode::Create(nullptr);
        body = animtest::ChainPart("cop_body", 3);
        ASSERT_TRUE(AddPart(body));
        nrtools::AnimBankSpec bank;
        bank.hash = 0xC0;
        // 31 frames at 30 per second: one second.
        bank.clips.push_back(animtest::SimpleClip(body.id, 3, 31, 30.0f));
        bank.anims.push_back(animtest::Anim("cop_walk", "Cycle", {nrtools::AnimClipEntrySpec{}}));
        ASSERT_TRUE(AddBank(bank));
    }
    void TearDown() override
    {
        if (sceneNode != nullptr)
            sceneNode->Release();
        SpaceNode::FreeReleased();
        for (std::vector<uint8_t>& d : descriptors)
            bUnloadChunks(d.data(), d.size(), "character rig", false);
        descriptors.clear();
        animtest::AnimSysFixture::TearDown();
    }
    // Registers a descriptor of the body part with `attachments` attachment keys and two
    // replacement pairs.
    void AddRig(uint32_t hash, int attachments)
    {
        nrtools::ModelDescSpec desc;
        desc.hash = hash;
        desc.partHashes = {body.id};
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
    std::list<std::vector<uint8_t>> descriptors;
    std::vector<uint8_t> payload;
    bMatrix4 placement{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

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
    EXPECT_FALSE(cop->AddAttachment(0x300, 0, 1));
    ASSERT_NE(cop->GetModel(), nullptr);
    EXPECT_NE(cop->GetSpaceNode(), nullptr);
    EXPECT_FALSE(cop->IsPerpetrator());
    EXPECT_EQ(cop->HeadBone(), -1);
    EXPECT_TRUE(cop->FixedPlacement());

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
    cop->Release();
    EXPECT_EQ(cop->AttachmentCount(), 0);
    EXPECT_EQ(AnimSys::Get()->FindEntity(cop->InstanceKey()), nullptr);
}

TEST_F(CharacterEntityFixture, NextToACarTheRootRisesByItsGroundOffsetUntilTheSettingsTime)
{
    AddRig(AnimHash("cop_rig"), 1);
    std::unique_ptr<CBasicCharacterAnimEntity> cop = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(cop->Init(Entry(AnimHash("cop_rig")), sceneNode, 0, placement));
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
    cop->SetTime(0.5f);
    EXPECT_FLOAT_EQ(cop->HeightCorrection(), 0.0f);
}

TEST_F(CharacterEntityFixture, APerpetratorIsKnownByItsRigAndAMissingRigMakesNoCharacter)
{
    AddRig(bStringHash("perp_recipe"), 0);
    std::unique_ptr<CBasicCharacterAnimEntity> perp = CBasicCharacterAnimEntity::Create();
    ASSERT_TRUE(perp->Init(Entry(bStringHash("perp_recipe")), sceneNode, 0, placement));
    EXPECT_TRUE(perp->IsPerpetrator());
    EXPECT_EQ(perp->GetModel(), nullptr);

    std::unique_ptr<CBasicCharacterAnimEntity> nobody = CBasicCharacterAnimEntity::Create();
    EXPECT_FALSE(nobody->Init(Entry(AnimHash("no_such_rig")), sceneNode, 0, placement));
    const std::vector<uint8_t> shortPayload(12, 0);
    EXPECT_FALSE(nobody->Init(NISSceneEntity{1, shortPayload.data(), shortPayload.size()}, sceneNode, 0, placement));
}

} // namespace characterentitytest
