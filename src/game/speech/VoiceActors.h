#pragma once
// The speakers of the police radio besides the ground police cars: the helicopter, the
// dispatcher and the voice of scripted moments, and the pool the sound AI's actors take their
// slots from.
//
// The helicopter is a police unit with voice type 2 and call sign 1-1. It has lines of its own
// ("HeliIntentToBail", "HeliBailout", "HeliSwarming", "HeliSpotter", "HeliQuadrent",
// "HeliQuadrentMoving") and never says "NegativeRBReply", "SelfStrategy" or "BullhornArrest"; a
// "Bailout" or "Spotter" asked of it becomes its own line.
#include "game/speech/SpeechFlow.h"
#include "game/speech/SpeechPursuitRadio.h"

#include <cstdint>
#include <initializer_list>

namespace Speech {

class HeliVoiceActor final : public CopVoiceActor {
public:
    HeliVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context);
    int Line(const char* event, std::initializer_list<uint32_t> words) override;
    // Slot 68 is the helicopter's own "HeliBailout" (whatever the pursuit's length); it has no
    // other bail-out.
    int Bailout(PursuitRadio& ai, int slot) override;
    // The helicopter never proposes a strategy of its own.
    int SelfStrategy(PursuitRadio& ai, int kind) override;

    // "HeliIntentToBail" / "HeliBailout": id, state (4 when damaged below full health, else 1 with
    // the observer's line-variant flag, else 2).
    int IntentToBail();
    int Bailout();
    int Swarming() { return Say("HeliSwarming", {}); }
    int Spotter() { return Say("HeliSpotter", {}); }
    int Quadrent() { return Say("HeliQuadrent", {}); }
    int QuadrentMoving() { return Say("HeliQuadrentMoving", {}); }
    // The observer's line-variant flag the bail-out lines read.
    void SetLineVariant(bool on) { mLineVariant = on; }

private:
    uint32_t BailState() const;
    bool mLineVariant = false;
};

// The dispatcher: voice type 1, no vehicle; in contact always, and out of service while the
// radio keeps it busy.
class DispatchVoiceActor final : public RadioVoice {
public:
    DispatchVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context);
    // The update: in contact; out of service while busy with a busy count above 0.
    void Update(bool busy, int busyCount);
    // "DispArrestReply": id.
    int ArrestReply() { return Say("DispArrestReply", {}); }
    // The report bits of an area code: 1 → 1, 2 → 4, 4 → 2, 8 → 8, other 16; then a draw of
    // 2 out of bRandom(3) makes them 16.
    static uint32_t ReportBits(int areaCode, int draw3);
};

// The moment voice-over: voice type 11, the only actor heard during in-game cinematics.
class MomentVOVoiceActor final : public RadioVoice {
public:
    MomentVOVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context);
};

// The sound AI's "VoiceActors slotpool": 20 slots shared by the police cars and the helicopter.
// A full pool makes no actor (the car then has no voice).
class SlotVoiceActorPool final : public IVoiceActorPool {
public:
    static constexpr int kSlots = 20;
    static constexpr const char* kName = "VoiceActors slotpool";
    SlotVoiceActorPool(SpeechEventQueues& queues, const VoiceLineContext& context) : mQueues(queues), mContext(context) {}
    CopVoiceActor* Make(int voiceType, bool helicopter) override;
    void Destroy(CopVoiceActor* actor) override;
    int Live() const { return mLive; }
    int Refused() const { return mRefused; }

private:
    SpeechEventQueues& mQueues;
    const VoiceLineContext& mContext;
    int mLive = 0;
    int mRefused = 0;
};

} // namespace Speech
