/*
 * Adapts the common radio lines to the special speakers and makes actors within a fixed count. The
 * helicopter overrides Line, so a line asked for by name is refused, redirected to its own line or
 * passed on to Say. The pool only counts: each actor is a separate heap object that has to go back
 * through Destroy to free its slot.
 */
#include "game/speech/VoiceActors.h"
#include "game/speech/SpeechObserver.h"
#include "game/speech/SpeechQueues.h"

#include <cstring>

namespace Speech {

HeliVoiceActor::HeliVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context)
    : CopVoiceActor(queues, context, kVoiceTypeHelicopter, true)
{
    SetAreaCode(1);
    SetUnitNumber(1);
}

uint32_t HeliVoiceActor::BailState() const
{
    // Damage outranks the line variant: health 0.9 gives 4 whatever the flag.
    if (Health() < 1.0f)
        return 4;
    return mLineVariant ? 1 : 2;
}

int HeliVoiceActor::IntentToBail() { return Say("HeliIntentToBail", {BailState()}); }
int HeliVoiceActor::Bailout() { return Say("HeliBailout", {BailState()}); }

int HeliVoiceActor::Bailout(PursuitRadio& ai, int slot)
{
    if (slot != 68)
        return kPostRefused;
    // Copied before BailState reads it, so the state follows the observer's current flag.
    mLineVariant = ai.Watch().LineVariant();
    return Post(ai, "HeliBailout", {BailState()});
}

int HeliVoiceActor::SelfStrategy(PursuitRadio&, int) { return kPostRefused; }

int HeliVoiceActor::Line(const char* event, std::initializer_list<uint32_t> words)
{
    // strcmp can't take a null name, so this test has to come first.
    if (!event)
        return Say(event, words);
    if (!std::strcmp(event, "NegativeRBReply") || !std::strcmp(event, "SelfStrategy") ||
        !std::strcmp(event, "BullhornArrest"))
        return kPostRefused;
    if (!std::strcmp(event, "Bailout"))
        return Bailout();
    if (!std::strcmp(event, "Spotter"))
        return Spotter();
    return Say(event, words);
}

DispatchVoiceActor::DispatchVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context)
    : RadioVoice(queues, context, kVoiceTypeDispatcher)
{
    SetInContact(true);
}

void DispatchVoiceActor::Update(bool busy, int busyCount)
{
    SetInContact(true);
    SetInService(!(busy && busyCount > 0));
}

uint32_t DispatchVoiceActor::ReportBits(int areaCode, int draw3)
{
    uint32_t bits;
    switch (areaCode) {
    case 1: bits = 1; break;
    case 2: bits = 4; break;
    case 4: bits = 2; break;
    case 8: bits = 8; break;
    default: bits = 16; break;
    }
    // The draw overrides the area: code 4 gives 2, but 16 when draw3 is 2.
    return draw3 == 2 ? 16u : bits;
}

MomentVOVoiceActor::MomentVOVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context)
    : RadioVoice(queues, context, kVoiceTypeMoment)
{
}

CopVoiceActor* SlotVoiceActorPool::Make(int voiceType, bool helicopter)
{
    if (mLive >= kSlots) {
        ++mRefused;
        return nullptr;
    }
    ++mLive;
    if (helicopter)
        return new HeliVoiceActor(mQueues, mContext);
    return new CopVoiceActor(mQueues, mContext, voiceType, false);
}

void SlotVoiceActorPool::Destroy(CopVoiceActor* actor)
{
    if (!actor)
        return;
    // A null actor must not reach this count, since a refused Make took no slot.
    --mLive;
    delete actor;
}

} // namespace Speech
