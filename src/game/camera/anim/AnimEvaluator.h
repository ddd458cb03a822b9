#pragma once
// Pose evaluation: every track's bone channels are sampled for every skeleton part of the rig,
// decoded ("BoneScale", "BoneTrans", "BoneRot", "BoneRotComp") and blended into the pose's local
// array: a running weighted average when all tracks share one layer and no mask, a masked and
// layered blend otherwise. No allocation per evaluation.
#include "game/camera/anim/AnimMath.h"

#include <cstdint>

class cRig;
class cRigPose;
struct AnimClip;

constexpr int kMaxAnimTracks = 32;
constexpr int kMaxBoneGroups = 32;

struct cAnimTrack {
    uint32_t bankHash = 0;
    int32_t clipIndex = 0;
    float time = 0.0f;
    int32_t layerId = 0;
    float weight = 0.0f;
    int32_t maskA = -1;
    int32_t maskB = -1;
    uint8_t mirror = 0;
};

// The frame and fraction a clip samples at a time: t = min(time, duration) (never below 0),
// p = fps t, frame = floor(p), fraction = p - frame; a fraction at or below 0.003 reads one frame.
struct AnimFrameSample {
    int frame = 0;
    int nextFrame = 0;
    float fraction = 0.0f;
    bool interpolate = false;
};
AnimFrameSample AnimFrameAt(const AnimClip& clip, float time);

// Channel decoders.
bVector4 MakeBoneTrans(const float v[3], float scale);
bVector4 MakeBoneTransMirrored(const float v[3], float scale);
bVector4 DecodeBoneRot(const float v[3]);
bVector4 DecodeBoneRotMirrored(const float v[3]);
bVector4 DecodeBoneRotComp(uint32_t word);
bVector4 DecodeBoneRotCompMirrored(uint32_t word);

class cAnimEvaluator {
public:
    explicit cAnimEvaluator(cRigPose* pose);

    void SetTracks(const cAnimTrack* tracks, int count)
    {
        mTracks = tracks;
        mTrackCount = count < 0 ? 0 : (count > kMaxAnimTracks ? kMaxAnimTracks : count);
    }
    void Evaluate();
    bool IsUniformLayer() const;

    // Channel bone 0 of a part in one track (bind values where the clip has no such channel).
    static void SampleRootTranslation(bVector4* out, const cAnimTrack& track, int partIndex, const cRig& rig);
    static void SampleRootRotation(bVector4* out, const cAnimTrack& track, int partIndex, const cRig& rig);

private:
    void SamplePart(int partIndex);
    void SamplePartMerged(int partIndex);

    const cRig* mRig;
    cRigPose* mPose;
    int mTrackCount = 0;
    const cAnimTrack* mTracks = nullptr;
};
