/*
 * Plays a cut-scene person from a rig, keeps the root bone at ground height and hands skinning
 * matrices to the scene node. Create and the constructor enter the character in a program-wide
 * list, Init builds the animation instance, node and attachments, and Advance moves the pose on.
 * PublishFrame then walks the list, copies each pose into the spare skinning buffer and aims the
 * one shared light, so it has to follow the frame's Advance calls for the new pose to be drawn.
 * The node holds a pointer into the character's own buffers, which is why Release detaches it
 * before they are emptied.
 */
#include "game/camera/cutscene/CharacterAnimEntity.h"

#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimLayerMan.h"
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/cutscene/CNISCarController.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The filled slots are the first gLiveCharacters of the array, so the count is also the index of
// the next free slot.
int gLiveCharacters = 0;
// Counts up and is never lowered on release, so an instance key is not reused until the low 24
// bits wrap.
uint32_t gCharacterCounter = 0;
// The live characters, in the order they were made (Create makes no more than 64). A plain
// array: characters that outlive the program's statics still find it.
CBasicCharacterAnimEntity* gCharacters[CBasicCharacterAnimEntity::kMaxCharacters] = {};
// Shared by all characters: with several perpetrators alive, the last one in list order sets the
// final target of the frame.
NISCharacterLight gCharacterLight;

uint32_t ReadWord(const NISSceneEntity& entry, size_t offset)
{
    // Bytes outside the payload read as 0. memcpy is used because the payload need not be aligned
    // for a 32-bit load.
    uint32_t v = 0;
    if (entry.payload != nullptr && entry.size >= offset + 4)
        std::memcpy(&v, entry.payload + offset, 4);
    return v;
}

uint32_t ReadListWord(const uint8_t* list, size_t bytes, size_t index)
{
    // The index counts words, not bytes: index 6 needs a list of at least 28 bytes, and anything
    // shorter reads as 0.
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

NISCharacterLight& CharacterLight() { return gCharacterLight; }

CBasicCharacterAnimEntity::CBasicCharacterAnimEntity()
{
    // There is no bounds test here. The constructor is private, and Create's check of the live
    // count keeps this index below 64.
    gCharacters[gLiveCharacters++] = this;
}

CBasicCharacterAnimEntity::~CBasicCharacterAnimEntity()
{
    // Release must run while the buffers still exist, because the node may point into them.
    Release();
    // The later characters move up one place, keeping their order.
    int i = 0;
    while (i < gLiveCharacters && gCharacters[i] != this)
        ++i;
    for (; i + 1 < gLiveCharacters; ++i)
        gCharacters[i] = gCharacters[i + 1];
    --gLiveCharacters;
    // Removing B from A, B, C leaves A, C and a null in the third slot.
    gCharacters[gLiveCharacters] = nullptr;
}

const bMatrix4* CBasicCharacterAnimEntity::SkinningMatrices() const
{
    // The pointer stays good until this buffer is written again, two publishes later, or until
    // Release empties it.
    return mSkin[mSkinBuffer].empty() ? nullptr : mSkin[mSkinBuffer].data();
}

void CBasicCharacterAnimEntity::Publish()
{
    // Without matrices the buffers do not flip, so the node keeps what it had.
    if (mAnimation == nullptr || mAnimation->matrices == nullptr)
        return;
    // Brings the skin matrices up to date with the pose, so it has to come before the copy.
    mAnimation->BuildSkinMatrices();
    const std::vector<bMatrix4>& skin = mAnimation->matrices->skin;
    // The new frame goes into the buffer the node is not using, and only then does the index flip.
    // With buffer 0 in use, the copy fills buffer 1 and the node is handed buffer 1.
    std::vector<bMatrix4>& next = mSkin[1 - mSkinBuffer];
    next.assign(skin.begin(), skin.end());
    mSkinBuffer = 1 - mSkinBuffer;
    HandSkinToNode();
}

void CBasicCharacterAnimEntity::HandSkinToNode()
{
    if (mNode != nullptr)
        mNode->SetSkinningMatrices(SkinningMatrices(), SkinnedBoneCount());
}

bool CBasicCharacterAnimEntity::HeadPoint(bVector3* out) const
{
    if (mAnimation == nullptr || mAnimation->pose == nullptr || mHeadBone < 0 ||
        size_t(mHeadBone) >= mAnimation->pose->model.size())
        return false;
    bMatrix4 bone;
    // The bone matrix is in model space, and the node's world matrix takes it to the world;
    // without a node the point stays in model space. With unit axes, a head at (2, 3, 1) gives
    // (2.07, 3.05, 1).
    BoneTransformMatrix(mAnimation->pose->model[size_t(mHeadBone)], &bone);
    bMatrix4 world = bone;
    if (mNode != nullptr)
        MultiplyMatrix4(bone, mNode->GetWorldMatrix(), &world);
    *out = bVector3{world.v3.x + 0.07f * world.v0.x + 0.05f * world.v1.x,
                    world.v3.y + 0.07f * world.v0.y + 0.05f * world.v1.y,
                    world.v3.z + 0.07f * world.v0.z + 0.05f * world.v1.z};
    return true;
}

void CBasicCharacterAnimEntity::PublishFrame(int spotlightMode, const NISCharacterView* view)
{
    for (int i = 0; i < gLiveCharacters; ++i) {
        CBasicCharacterAnimEntity* c = gCharacters[i];
        c->Publish();
        bVector3 head;
        if (!c->mPerpetrator || !c->HeadPoint(&head))
            continue;
        // The target follows the head even while light control is inactive, so the aim is already
        // current when control starts. The on flag changes in this loop only under active control.
        gCharacterLight.target = bVector4{head.x, head.y, head.z, 1.0f};
        if (!gCharacterLight.controlActive)
            continue;
        if (spotlightMode == 1) {
            gCharacterLight.on = true;
        } else if (spotlightMode == 2) {
            gCharacterLight.on = false;
        } else if (view != nullptr) {
            // On while the head lies in the cone in front of the view: its distance along the
            // view direction is more than 0.6 of its distance.
            const bVector3 d{head.x - view->position.x, head.y - view->position.y, head.z - view->position.z};
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float along = d.x * view->direction.x + d.y * view->direction.y + d.z * view->direction.z;
            // With a unit view direction, a head 10 away switches the light on when it lies 7
            // along the view, since 7 > 6, and off at 5. That is a cone of about 53 degrees to
            // each side.
            gCharacterLight.on = along > distance * 0.6f;
        }
    }
}

void CBasicCharacterAnimEntity::ReadSettings(uint32_t collectionKey)
{
    namespace N = NISAttributeNames;
    // Set first, so that every early return below means no entry. Init must have stored
    // mAnimationKey before this runs, as the entries are matched against it.
    mSettingsEntryTime = -1.0f;
    Attrib::Collection* collection = Attrib::FindCollection(Attrib::StringToKey(N::kClass), collectionKey);
    if (collection == nullptr)
        return;
    const Attrib::Instance in(collection, nullptr);
    const Attrib::Attribute settings = in.Get(Attrib::StringToKey(N::kCharacterSettings));
    // An entry smaller than expected is rejected here, before the time is read from inside it.
    if (!settings.IsValid() || settings.GetTypeDesc().GetSize() < N::kCharacterSettingsEntrySize)
        return;
    const uint32_t n = settings.GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = static_cast<const uint8_t*>(settings.GetElementPointer(i));
        const char* name = settings.GetElementText(i, 0);
        // Entries name their animation as text, so the name is hashed to compare it with the key.
        // The first match ends the search.
        if (entry == nullptr || name == nullptr || AnimSys::Hash(name) != mAnimationKey)
            continue;
        float time;
        std::memcpy(&time, entry + 4, 4);
        // A time that is not a number counts as no entry.
        mSettingsEntryTime = time >= 0.0f ? time : -1.0f;
        return;
    }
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
    // Starting from a released state lets the same object be initialised again without keeping its
    // old node or instance.
    Release();
    // The rig key is the last word read, so these 20 bytes cover the animation key at offset 12 as
    // well.
    if (entry.payload == nullptr || entry.size < kRigKeyOffset + 4)
        return false;
    const uint32_t rigKey = ReadWord(entry, kRigKeyOffset);
    mAnimationKey = ReadWord(entry, kAnimationKeyOffset);
    AnimSys* system = AnimSys::Get();
    const AnimModelDesc* rig = system != nullptr ? system->FindModelDesc(rigKey) : nullptr;
    if (rig == nullptr)
        return false;
    // The category fills the top byte and the counter the lower 24 bits, so the first key is
    // 0x06000001. Release needs this key to give the instance back.
    mInstanceKey = (++gCharacterCounter & 0x00FFFFFFu) | kInstanceCategory;
    mAnimation = system->CreateEntityFromDesc(mInstanceKey, rigKey);
    if (mAnimation == nullptr)
        return false;
    if (mAnimation->layers != nullptr)
        mAnimation->layers->SwitchTo(0, mAnimationKey);
    mRootBone = 1;
    // An index of -1 makes HeadPoint return false, and the light is then not aimed by this
    // character.
    mHeadBone = mAnimation->rig != nullptr ? mAnimation->rig->FindBone("Head_Male") : -1;
    mDuration = AnimationDuration(mAnimationKey);

    mNode = SpaceNode::Create(sceneNode);
    if (mNode == nullptr) {
        // The animation instance already exists at this point, so a plain return would leave it
        // registered with the animation system.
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
    // Each pair takes 8 bytes. A count of 3 with a 16-byte list gives two pairs.
    for (uint32_t i = 0; i < replacementCount && (i + 1) * 8 <= rig->listEBytes; ++i) {
        mReplacements.push_back(ReadListWord(rig->listE, rig->listEBytes, i * 2));
        mReplacements.push_back(ReadListWord(rig->listE, rig->listEBytes, i * 2 + 1));
    }
    for (uint32_t i = 0; i < attachmentCount && (i + 1) * 4 <= rig->listFBytes; ++i)
        if (!AddAttachment(ReadListWord(rig->listF, rig->listFBytes, i), 0, 1))
            break;

    // Buffer 0 starts with the instance's current matrices.
    mAnimation->BuildSkinMatrices();
    // Gives the node something to draw before the first PublishFrame.
    if (mAnimation->matrices != nullptr)
        mSkin[0].assign(mAnimation->matrices->skin.begin(), mAnimation->matrices->skin.end());
    mSkin[1].clear();
    // The index must be back at 0 before the hand-over, which reads the current buffer.
    mSkinBuffer = 0;
    HandSkinToNode();
    ReadSettings(collectionKey);

    mPerpetrator = rigKey == bStringHash("perp_with_secondary_recipe") || rigKey == bStringHash("perp_recipe");
    if (mPerpetrator) {
        // The arrested driver is lit by the character light.
        gCharacterLight.first = 0.08f;
        gCharacterLight.second = 0.1f;
        gCharacterLight.on = true;
    }
    // The result is ignored because the attributes start from defaults, and a placementMode of 0
    // there means fixed placement.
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
    // Attachments hang from the node, so none can be added before Init or after Release.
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
        // Fixed placement is corrected only through a bound car, and only with a settings time
        // that is not negative.
        if (mCar == nullptr || mSettingsTime < 0.0f)
            return 0.0f;
        const float offset = mCar->groundOffset;
        if (mTime < mSettingsTime)
            return offset;
        // The car's offset holds in full up to the settings time and then fades out linearly over
        // 0.2 seconds. With an offset of 0.5 and a settings time of 2.0, the result is 0.5 at 1.9,
        // 0.25 at 2.1 and 0 from 2.2 on.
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
    // Positive lifts and negative lowers: ground at 2.8 under a node at 3.0 gives -0.2. If no
    // ground is found, the height is left alone.
    return ground - at.z;
}

void CBasicCharacterAnimEntity::Advance(float dt)
{
    mTime += dt;
    // A clip without a length counts as finished, which also avoids dividing by zero. Past the end
    // the fraction stays at 1.
    mFraction = mDuration > 0.0f ? std::min(mTime / mDuration, 1.0f) : 1.0f;
    if (mAnimation != nullptr)
        mAnimation->Update(dt);
    // Computed after the clock has moved, because the fade depends on mTime.
    mCorrection = GroundCorrection();
    if (mAnimation != nullptr && mAnimation->pose != nullptr && mRootBone >= 0 &&
        size_t(mRootBone) < mAnimation->pose->local.size()) {
        // The correction is added to the local pose, so the model matrices have to be rebuilt from
        // it afterwards; the head point is read from those.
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
    // Advance only adds to the clock, so a step back sets it directly. The zero step then works
    // out the fraction and the ground correction for the new time.
    mTime = t;
    Advance(0.0f);
}

void CBasicCharacterAnimEntity::Release()
{
    // The attachment models were made on the node, so they go before it does.
    mAttachments.clear();
    mReplacements.clear();
    if (mNode != nullptr) {
        // Clears the node's pointer into mSkin first, in case the node outlives this reference to
        // it.
        mNode->SetSkinningMatrices(nullptr, 0);
        mNode->Release();
    }
    mNode = nullptr;
    // The animation system may already be gone at shutdown, in which case there is nothing to give
    // the instance back to.
    if (mAnimation != nullptr && AnimSys::Get() != nullptr)
        AnimSys::Get()->ReleaseEntity(mInstanceKey);
    // With the pointers null, a second Release has no node or instance left to give back, so both
    // Init and the destructor can call it freely.
    mAnimation = nullptr;
    mCar = nullptr;
    mSettingsTime = -1.0f;
    mSettingsEntryTime = -1.0f;
    // The skinning buffers go with the pose.
    mSkin[0].clear();
    mSkin[1].clear();
    mSkinBuffer = 0;
}
