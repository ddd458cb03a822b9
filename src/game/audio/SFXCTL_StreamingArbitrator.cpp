/*
 * Passes stream allocations to one callback shared by all instances, which must be installed
 * before a request has any effect, while the two flags track the claim even without it.
 */
#include "game/audio/SFXCTL_StreamingArbitrator.h"

namespace {
SFXCTL_StreamingArbitrator::StreamAdjust gAdjust = nullptr;
}

void SFXCTL_StreamingArbitrator::SetMomentStreamAdjust(StreamAdjust adjust) { gAdjust = adjust; }
SFXCTL_StreamingArbitrator::StreamAdjust SFXCTL_StreamingArbitrator::MomentStreamAdjust() { return gAdjust; }

AudioMemBase* SFXCTL_StreamingArbitrator::Create(int createFlag, const SndTypeInfo* record)
{
    return new ("SFXCTL_StreamingArbitrator", createFlag != 0) SFXCTL_StreamingArbitrator(record);
}

void SFXCTL_StreamingArbitrator::InitSFX()
{
    flagA = 0;
    flagB = 0;
    if (gAdjust != nullptr)
        gAdjust(2, 3);
}

void SFXCTL_StreamingArbitrator::ClaimMusicStreams()
{
    if (gAdjust != nullptr)
        gAdjust(1, 2);
    // Copied before the overwrite: a second claim in a row leaves `flagB` 1, a first one 0.
    flagB = flagA;
    flagA = 1;
}

void SFXCTL_StreamingArbitrator::ReleaseMusicStreams()
{
    if (gAdjust != nullptr)
        gAdjust(2, 3);
    flagB = flagA;
    flagA = 0;
}
