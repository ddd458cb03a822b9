#pragma once
// The road-block flow: whether the police may set up a road block at the pursuit's level (the
// call and the dispatcher's answer), the approach to a road block in place, the moment its units
// see the player, and the outcome (dodged, hit, spike strip, cops damaged).
#include "game/speech/SpeechFlow.h"

#include <cstdint>

namespace Speech {

class PursuitRadio;
struct RadioWorld;

class RoadblockFlow final : public SpeechFlow {
public:
    enum Flag : uint32_t {
        kSeen = 0x1,
        kInSight = 0x2,
        kHeliJoinAsked = 0x4,
        kDodged = 0x8,
        kSpikeHit = 0x10,
        kObjectHit = 0x20,
        kCarHit = 0x40,
        kHit = 0x80,
        kPositionKnown = 0x100,
        kSpeech76Done = 0x200,
        kRoadBlocksAnnounced = 0x400,
        kSpikeStripsAnnounced = 0x1000,
        kSpeech76Reply2 = 0x2000,
        kSpeech76Reply1 = 0x4000,
        kSpeech77Reply4 = 0x8000,
        kSpeech77Other = 0x10000,
        kFinished = 0x20000,
        kOutcomePending = 0x40000,
        kApproachPending = 0x10000000,
    };

    explicit RoadblockFlow(PursuitRadio& owner);

    void Update() override;
    void UpdateWith(const RadioWorld& world);
    bool IsIdle() const override { return true; }
    void Reset() override;

    void NoteRoadblockHit(uint32_t kindBits);
    void OnDodged();
    void OnPosition(int value);
    void OnHeliJoinAsked() { mFlags |= kHeliJoinAsked; }
    void OnSpeechFinished(int speechId, const uint32_t* words, int wordCount);
    // The value the road block's line-of-sight message carries each time it is posted ("RBLOS").
    int LineOfSightPosts() const { return mLineOfSightPosts; }

    uint32_t Flags() const { return mFlags; }
    float Distance() const { return mDistance; }
    int32_t HitStamp() const { return mHitStamp; }
    int32_t DodgedStamp() const { return mDodgedStamp; }
    int RoadBlocksPassed() const { return mPassed; }
    // The vehicles counted at the current road block.
    int CountedVehicles() const { return mVehicles; }

private:
    void Watch(const RadioWorld& world);
    void Lines(const RadioWorld& world);
    void Availability();
    void LineOfSight();
    void Approach();
    void ApproachBeforeSeen();
    void Outcome();

    PursuitRadio& mOwner;
    int32_t mSeenStamp = 0, mHitStamp = 0, mDodgedStamp = 0, mFinishedStamp = 0;
    float mDistance = 32767.0f;
    uint32_t mFlags = 0;
    int mPosition = 0;
    uint32_t mLastFinished = 0;
    uint32_t mCurrent = 0;
    int mPassed = 0;
    int mDamaged = 0, mDestroyed = 0, mVehicles = 0;
    int mLineOfSightPosts = 0;
};

} // namespace Speech
