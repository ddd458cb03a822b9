#pragma once
// The pursuit flow: the radio's side of one pursuit from the opening exchange (the lead unit's
// vehicle report, the dispatcher's go-ahead, spotter calls) through the follow-up lines to the
// lines when the suspect stops, is lost or the pursuit ends. It has the floor in speech mode 1.
#include "game/speech/SpeechFlow.h"

#include <cstdint>

namespace Speech {

class PursuitRadio;

class PursuitFlow final : public SpeechFlow {
public:
    explicit PursuitFlow(PursuitRadio& owner) : mOwner(owner) {}

    void Update() override;
    bool IsIdle() const override { return mState == -1; }
    // Tracked cop none; idle recorded as the previous state, then state 0, count 0, kind 6.
    void Reset() override;
    void OnVoiceActorRemoved(const CopVoiceActor* actor);
    // A ram during the opening: true when the opening is to be restarted at its report.
    bool AcceptRamInterrupt();
    // The collision speech's use of it: on acceptance the queued lines are flushed, the line
    // playing is stopped and the opening report starts again at once.
    void InterruptForRam();
    // The speech status port: a line finished.
    void OnSpeechFinished(int speechId, const uint32_t* words, int wordCount);

    int OpeningKind() const { return mOpeningKind; }
    void SetOpeningKind(int kind) { mOpeningKind = kind; }
    CopVoiceActor* TrackedCop() const { return mTracked; }
    bool RamReported() const { return mRamReport; }
    bool KeepVoice() const { return mKeepVoice; }
    // States entered since construction (diagnostics).
    int StatesEntered() const { return mStatesEntered; }
    int SetState(int state) override
    {
        if (state != mState)
            ++mStatesEntered;
        return SpeechFlow::SetState(state);
    }

private:
    void ChooseOpening();
    void OpeningReport();
    void SpotterCall();
    void DispatcherOpening();
    void UnitJoins();
    void Wait();
    void SuspectStopped();
    void SuspectLost();
    void PursuitOverLines();
    void FollowUp();
    bool StopCheck();
    bool ClosingJump();
    bool RadioFree() const;
    void Escalation(bool drawFirst);

    PursuitRadio& mOwner;
    int mOpeningKind = 6;
    CopVoiceActor* mTracked = nullptr;
    bool mKeepVoice = false;
    bool mRamReport = false;
    int16_t mPreviousLeadVoice = 0;
    int mStatesEntered = 0;
};

} // namespace Speech
