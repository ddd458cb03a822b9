#pragma once
// A cut-scene character (entry type 1): a skinned person (a cop, the arrested driver) played by an
// animation instance of the entry's rig, hung from the scene's node, carrying up to 16 attachment
// models and kept on the ground. At most 64 characters live at a time (a program-wide list the
// render side walks once per frame); a character past that is not made.
// Entry payload: +4 owner tag, +12 animation key, +16 rig key (the model descriptor's hash).
#include "game/camera/cutscene/CAnimPlayer.h"

#include <cstdint>
#include <memory>
#include <vector>

class cAnimEntity;
class CNISCarController;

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
    std::vector<std::unique_ptr<WorldModel>> mAttachments;
    // Key and value pairs of the rig's replacement textures.
    std::vector<uint32_t> mReplacements;
};
