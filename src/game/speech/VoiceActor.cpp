/*
 * Turns a radio speaker's state into speech events. The line methods derive a few numeric words
 * from the actor's fields and the shared line context; Say puts the voice type in front of them
 * and posts the block with the actor as its speaker. StaticInterrupt posts its single byte
 * directly. The queues and the context are held by reference and must outlive the actor, whose
 * destructor still calls the queues.
 */
#include "game/speech/VoiceActor.h"

#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechQueues.h"

namespace Speech {

VoiceActor::VoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context, int voiceType)
    : mQueues(queues), mContext(context), mVoiceType(voiceType)
{
}

VoiceActor::~VoiceActor() { mQueues.ForgetSpeaker(this); }

int VoiceActor::Say(const char* event, std::initializer_list<uint32_t> words)
{
    // Words that don't fit in the block are dropped, and only the filled part is posted:
    // Acknowledge fills three words, so 12 bytes.
    uint32_t block[kParameterBlockBytes / 4] = {uint32_t(mVoiceType)};
    size_t n = 1;
    for (uint32_t w : words)
        if (n < sizeof block / sizeof block[0])
            block[n++] = w;
    return mQueues.PostEvent(n * 4, block, FindSpeechEvent(event), this);
}

int VoiceActor::Acknowledge() { return Say("Acknowledge", {1, IsDamaged() ? 2u : 1u}); }

int VoiceActor::AcknowledgeEscalated()
{
    return Say("Acknowledge", {Escalation() == 2 ? 1u : 2u, IsDamaged() ? 2u : 1u});
}

int VoiceActor::StaticInterrupt()
{
    const uint8_t none = 0;
    return mQueues.PostEvent(1, &none, FindSpeechEvent("StaticInterrupt"), this);
}

int VoiceActor::InterruptRam() { return Say("InterruptRam", {}); }
int VoiceActor::InterruptRamHigh() { return Say("InterruptRamHigh", {}); }
int VoiceActor::Interrupt(int variant) { return Say("Interrupt", {variant == 2 ? 2u : 1u}); }

int VoiceActor::DriverHistory()
{
    const float f = mContext.recordFigure;
    // A boundary belongs to the class above it: 25 gives 2 and 75 gives 8.
    const uint32_t cls = f < 25.0f ? 1 : f < 50.0f ? 2 : f < 75.0f ? 4 : 8;
    return Say("DriverHistory", {cls});
}

int VoiceActor::HeatJump(int n)
{
    if (!mContext.activityExists)
        return kPostRefused;
    return Say("HeatJump", {uint32_t(n)});
}

void VoiceActor::SetPosition(const float position[3])
{
    for (int i = 0; i < 3; ++i)
        mPosition[i] = position[i];
}

// Voice type, vehicle handle, area code and unit number survive a reset.
void VoiceActor::Reset()
{
    mPosition[0] = mPosition[1] = mPosition[2] = 0.0f;
    mSpeed = mDistance = mHealth = 0.0f;
    mDamaged = mEngaged = mInContact = mPursuing = 0;
    mInService = 1;
}

int VoiceActor::InfractionClass() const
{
    // The whole value is matched, so two bits at once, such as 5, give 0.
    switch (mContext.infractionBits) {
    case 1:
    case 2:
    case 16: return 1;
    case 4: return 4;
    case 8: return 2;
    default: return 0;
    }
}

int VehicleSpeedClass(float mph, bool metric, float randomBelowOne, int* unit)
{
    const float speed = metric ? mph * 1.60931f : mph;
    int u = metric ? 4 : 2;
    int i = 0;
    for (int threshold = 100; threshold <= 300; threshold += 20)
        if (speed >= float(threshold))
            ++i;
    int cls;
    if (i == 0) {
        cls = 1;
        u = 1;
    } else {
        // 130 mph reaches 100 and 120, so i is 2 and the class 4.
        cls = 2 << (i - 1);
        if (randomBelowOne > 0.5f)
            u = 1;
    }
    if (unit)
        *unit = u;
    return cls;
}

} // namespace Speech
