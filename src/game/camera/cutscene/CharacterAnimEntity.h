#pragma once
// A cut-scene character (entry type 1): a skinned person (a cop, the arrested driver) played by an
// animation instance of the entry's rig, hung from the scene's node, carrying up to 16 attachment
// models and kept on the ground. At most 64 characters live at a time (a program-wide list the
// render side walks once per frame); a character past that is not made.
// Entry payload: +4 owner tag, +12 animation key, +16 rig key (the model descriptor's hash).
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class cAnimEntity;
class CNISCarController;

// The renderer's character light, which lights the arrested driver's face: its two parameters,
// on or off, the point it aims at (x, y, z, 1), and whether the renderer's light control is
// active (the render side sets it while it drives the light).
struct NISCharacterLight {
    float first = 0.0f;
    float second = 0.0f;
    bool on = false;
    bool controlActive = false;
    bVector4 target{0.0f, 0.0f, 0.0f, 1.0f};
};
NISCharacterLight& CharacterLight();

// Where the player's view looks from (world convention), for the light's automatic mode.
struct NISCharacterView {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
};

class CBasicCharacterAnimEntity final : public IAnimEntity {
public:
    static constexpr int kMaxCharacters = 64;
    static constexpr int kMaxAttachments = 16;
    static constexpr uint32_t kInstanceCategory = 0x06000000u;
    static constexpr size_t kOwnerTagOffset = 4;
    static constexpr size_t kAnimationKeyOffset = 12;
    static constexpr size_t kRigKeyOffset = 16;
    // The root bone's ground correction fades out over this long after the settings time.
    static constexpr float kGroundFadeSeconds = 0.2f;

    // Null while 64 characters live.
    static std::unique_ptr<CBasicCharacterAnimEntity> Create();
    static int LiveCount();
    // Once per frame, for every live character: the pose is finished and published into the other
    // skinning buffer, which the node then draws with; a perpetrator's head aims the character
    // light. The scene's spotlight mode: 1 switches the light on, 2 off, any other value on only
    // while the head lies in the cone in front of the view (no view: left as it is).
    static void PublishFrame(int spotlightMode, const NISCharacterView* view);
    // The skinning matrices the node draws with (bone count of them), and which of the two buffers.
    const bMatrix4* SkinningMatrices() const;
    int SkinningBuffer() const { return mSkinBuffer; }
    int SkinnedBoneCount() const { return int(mSkin[mSkinBuffer].size()); }
    // The point the character light aims at: the head bone's position moved 0.07 along its first
    // axis and 0.05 along its second, in the world; false without a head bone.
    bool HeadPoint(bVector3* out) const;
    // The time of the scene's settings entry for the character's animation; negative without one.
    float SettingsTime() const { return mSettingsEntryTime; }
    ~CBasicCharacterAnimEntity() override;

    bool Init(const NISSceneEntity& entry, SpaceNode* sceneNode, uint32_t collectionKey,
              const bMatrix4& placement) override;
    void Release() override;
    SpaceNode* GetSpaceNode() override { return mNode; }
    // Forwards re-plays the difference; backwards re-seeks without replaying the interval.
    void SetTime(float t) override;
    void Advance(float dt) override;
    // Releases every attachment, then adds one.
    void ResetAttachments(uint32_t key, int value, int flag) override;
    WorldModel* GetModel() override { return mAttachments.empty() ? nullptr : mAttachments.front().get(); }
    int GetType() const override { return 1; }
    bool IsPerpetrator() const override { return mPerpetrator; }

    // A world model of the solid on the character's node; false past 16 attachments.
    bool AddAttachment(uint32_t key, int value, int flag);
    int AttachmentCount() const { return int(mAttachments.size()); }
    // The car the character stands by and the settings time up to which it takes the car's ground
    // offset (negative: no settings entry).
    void BindCar(const CNISCarController* car, float settingsTime);
    const CNISCarController* BoundCar() const { return mCar; }
    float Time() const { return mTime; }
    float Fraction() const { return mFraction; }
    // The root bone's last height correction.
    float HeightCorrection() const { return mCorrection; }
    bool FixedPlacement() const { return mFixedPlacement; }
    uint32_t InstanceKey() const { return mInstanceKey; }
    int HeadBone() const { return mHeadBone; }

private:
    CBasicCharacterAnimEntity();
    float GroundCorrection();
    void Publish();
    // The published buffer becomes the node's skinning matrices, which its attachments draw with.
    void HandSkinToNode();
    // The settings entry of the scene's per-character array for the animation key.
    void ReadSettings(uint32_t collectionKey);

    SpaceNode* mNode = nullptr;
    bMatrix4 mPlacement{};
    cAnimEntity* mAnimation = nullptr;
    uint32_t mInstanceKey = 0;
    uint32_t mAnimationKey = 0;
    float mDuration = 0.0f;
    float mTime = 0.0f;
    float mFraction = 0.0f;
    float mCorrection = 0.0f;
    int mRootBone = 1;
    int mHeadBone = -1;
    bool mPerpetrator = false;
    bool mFixedPlacement = false;
    const CNISCarController* mCar = nullptr;
    float mSettingsTime = -1.0f;
    float mSettingsEntryTime = -1.0f;
    // The two skinning buffers: the renderer draws one while the next frame's pose goes into the
    // other.
    std::vector<bMatrix4> mSkin[2];
    int mSkinBuffer = 0;
    std::vector<std::unique_ptr<WorldModel>> mAttachments;
    // Key and value pairs of the rig's replacement textures.
    std::vector<uint32_t> mReplacements;
};
