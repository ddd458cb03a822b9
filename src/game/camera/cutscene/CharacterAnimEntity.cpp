#include "game/camera/cutscene/CharacterAnimEntity.h"

#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimLayerMan.h"
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/cutscene/CNISCarController.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "game/world/IWorld.h"

#include <algorithm>
#include <cstring>

namespace {

int gLiveCharacters = 0;
uint32_t gCharacterCounter = 0;

uint32_t ReadWord(const NISSceneEntity& entry, size_t offset)
{
    uint32_t v = 0;
    if (entry.payload != nullptr && entry.size >= offset + 4)
        std::memcpy(&v, entry.payload + offset, 4);
    return v;
}

uint32_t ReadListWord(const uint8_t* list, size_t bytes, size_t index)
{
    uint32_t v = 0;
    if (list != nullptr && (index + 1) * 4 <= bytes)
        std::memcpy(&v, list + index * 4, 4);
    return v;
}

// The longest clip the animation plays; 0 when no bank plays it.
float AnimationDuration(uint32_t animationKey)
{
    const cBxaSingleton* banks = cBxaSingleton::Get();
    if (banks == nullptr)
        return 0.0f;
    const uint32_t bank = banks->FindAnimBank(animationKey);
    const AnimRecord* record = bank != 0 ? banks->FindAnim(bank, animationKey) : nullptr;
    float duration = 0.0f;
    if (record != nullptr)
        for (const AnimClipEntry& e : record->entries)
            duration = std::max(duration, banks->GetClipDuration(bank, e.clipIndex));
    return duration;
}

} // namespace

CBasicCharacterAnimEntity::CBasicCharacterAnimEntity() { ++gLiveCharacters; }

CBasicCharacterAnimEntity::~CBasicCharacterAnimEntity()
{
    Release();
    --gLiveCharacters;
}

std::unique_ptr<CBasicCharacterAnimEntity> CBasicCharacterAnimEntity::Create()
{
    if (gLiveCharacters >= kMaxCharacters)
        return nullptr;
    return std::unique_ptr<CBasicCharacterAnimEntity>(new CBasicCharacterAnimEntity);
}

int CBasicCharacterAnimEntity::LiveCount() { return gLiveCharacters; }

bool CBasicCharacterAnimEntity::Init(const NISSceneEntity& entry, SpaceNode* sceneNode, uint32_t collectionKey,
                                     const bMatrix4& placement)
{
    Release();
    if (entry.payload == nullptr || entry.size < kRigKeyOffset + 4)
        return false;
    const uint32_t rigKey = ReadWord(entry, kRigKeyOffset);
    mAnimationKey = ReadWord(entry, kAnimationKeyOffset);
    AnimSys* system = AnimSys::Get();
    const AnimModelDesc* rig = system != nullptr ? system->FindModelDesc(rigKey) : nullptr;
    if (rig == nullptr)
        return false;
    mInstanceKey = (++gCharacterCounter & 0x00FFFFFFu) | kInstanceCategory;
    mAnimation = system->CreateEntityFromDesc(mInstanceKey, rigKey);
    if (mAnimation == nullptr)
        return false;
    if (mAnimation->layers != nullptr)
        mAnimation->layers->SwitchTo(0, mAnimationKey);
    mRootBone = 1;
    mHeadBone = mAnimation->rig != nullptr ? mAnimation->rig->FindBone("Head_Male") : -1;
    mDuration = AnimationDuration(mAnimationKey);

    mNode = SpaceNode::Create(sceneNode);
    if (mNode == nullptr) {
        Release();
        return false;
    }
    // A quarter turn about y takes the rig's authored axes to the scene's.
    bMatrix4 local;
    bIdentityMatrix(&local);
    bRotateMatrixYAngle(&local, &local, 0x4000);
    mNode->SetLocalMatrix(local);
    mPlacement = placement;

    // The rig's replacement textures (key and value pairs) and attachment keys, each list bounded
    // by its payload and by the count the descriptor header gives.
    const uint32_t replacementCount = rig->headerBytes >= 20 ? ReadListWord(rig->header, rig->headerBytes, 4) : 0;
    const uint32_t attachmentCount = rig->headerBytes >= 28 ? ReadListWord(rig->header, rig->headerBytes, 6) : 0;
    for (uint32_t i = 0; i < replacementCount && (i + 1) * 8 <= rig->listEBytes; ++i) {
        mReplacements.push_back(ReadListWord(rig->listE, rig->listEBytes, i * 2));
        mReplacements.push_back(ReadListWord(rig->listE, rig->listEBytes, i * 2 + 1));
    }
    for (uint32_t i = 0; i < attachmentCount && (i + 1) * 4 <= rig->listFBytes; ++i)
        if (!AddAttachment(ReadListWord(rig->listF, rig->listFBytes, i), 0, 1))
            break;

    mPerpetrator = rigKey == bStringHash("perp_with_secondary_recipe") || rigKey == bStringHash("perp_recipe");
    NISAttributes attributes;
    (void)CNISChooser::Get().Services().ReadAttributes(collectionKey, &attributes);
    mFixedPlacement = attributes.placementMode == 0;
    mTime = 0.0f;
    mFraction = 0.0f;
    mCorrection = 0.0f;
    return true;
}

bool CBasicCharacterAnimEntity::AddAttachment(uint32_t key, int value, int flag)
{
    (void)value, (void)flag;
    if (mNode == nullptr || int(mAttachments.size()) >= kMaxAttachments)
        return false;
    mAttachments.push_back(std::make_unique<WorldModel>(mNode, key, uint8_t(1), uint8_t(0)));
    return true;
}

void CBasicCharacterAnimEntity::ResetAttachments(uint32_t key, int value, int flag)
{
    mAttachments.clear();
    AddAttachment(key, value, flag);
}

void CBasicCharacterAnimEntity::BindCar(const CNISCarController* car, float settingsTime)
{
    mCar = car;
    mSettingsTime = settingsTime;
}

float CBasicCharacterAnimEntity::GroundCorrection()
{
    if (mFixedPlacement) {
        if (mCar == nullptr || mSettingsTime < 0.0f)
            return 0.0f;
        const float offset = mCar->groundOffset;
        if (mTime < mSettingsTime)
            return offset;
        const float fade = (mTime - mSettingsTime) / kGroundFadeSeconds;
        return fade < 1.0f ? offset * (1.0f - fade) : 0.0f;
    }
    // Free placement: the root stands on the ground found below the character.
    if (mNode == nullptr)
        return 0.0f;
    const bMatrix4& world = mNode->GetWorldMatrix();
    const bVector3 at{world.v3.x, world.v3.y, world.v3.z};
    float ground = 0.0f;
    bVector3 normal{0.0f, 0.0f, 1.0f};
    if (!Seam<IWorld>::Get().FindGround(at, &ground, &normal))
        return 0.0f;
    return ground - at.z;
}

void CBasicCharacterAnimEntity::Advance(float dt)
{
    mTime += dt;
    mFraction = mDuration > 0.0f ? std::min(mTime / mDuration, 1.0f) : 1.0f;
    if (mAnimation != nullptr)
        mAnimation->Update(dt);
    mCorrection = GroundCorrection();
    if (mAnimation != nullptr && mAnimation->pose != nullptr && mRootBone >= 0 &&
        size_t(mRootBone) < mAnimation->pose->local.size()) {
        mAnimation->pose->local[size_t(mRootBone)].translation.y += mCorrection;
        mAnimation->PoseToModel();
    }
}

void CBasicCharacterAnimEntity::SetTime(float t)
{
    if (t >= mTime) {
        Advance(t - mTime);
        return;
    }
    mTime = t;
    Advance(0.0f);
}

void CBasicCharacterAnimEntity::Release()
{
    mAttachments.clear();
    mReplacements.clear();
    if (mNode != nullptr)
        mNode->Release();
    mNode = nullptr;
    if (mAnimation != nullptr && AnimSys::Get() != nullptr)
        AnimSys::Get()->ReleaseEntity(mInstanceKey);
    mAnimation = nullptr;
    mCar = nullptr;
    mSettingsTime = -1.0f;
}
