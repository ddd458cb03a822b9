#pragma once
// The strategy flow: the police's tactics during an engaged pursuit (a strategy announced or a
// unit acting alone, its execution and judgement, backup and swarming calls with the
// dispatcher's answers, bullhorn warnings, the lines when sight of the suspect is lost). It has
// the floor in speech modes 2 and 666.
#include "game/speech/SpeechFlow.h"

#include <cstdint>

namespace Speech {

class PursuitRadio;

class StrategyFlow final : public SpeechFlow {
public:
    explicit StrategyFlow(PursuitRadio& owner) : mOwner(owner) {}

    void Update() override;
    bool IsIdle() const override { return mState == -1 || mState == 333; }
    void Reset() override;

    // The AI's backup answers ("Request" granted, "ReqDenied" refused) with their value.
    void OnBackupRequest(int value, bool denied);
    void OnSpeechFinished(int speechId, const uint32_t* words, int wordCount);

    bool WorksAlone() const { return (mFlags & 1u) != 0; }
    bool Denied() const { return (mFlags & 2u) != 0; }
    int BackupParameter() const { return mBackupParameter; }
    int AnnouncedStrategy() const { return mAnnounced; }

private:
    void OnStart();
    void OnAnnounce();
    void OnWatch();
    void Clear();
    void OnJudge();
    void OnLostVisual();
    void OnWaitNoPursuit();
    void OnBackup();
    void OnFormationWait();
    bool Blocked() const; // no lead unit, or the radio is busy

    PursuitRadio& mOwner;
    uint32_t mFlags = 0;
    float mStartDistance = 0.0f, mCurrentDistance = 0.0f;
    float mStartSpeed = 0.0f, mCurrentSpeed = 0.0f;
    int mStrategyCops = 0;
    int mAnnounced = 0;
    int mBackupParameter = 0;
    int32_t mBackupLineStamp = 0;
    int mBackupLineParameter = 0;
};

} // namespace Speech
