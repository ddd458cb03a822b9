#include "game/audio/SFXCTL_StreamingArbitrator.h"

namespace {
SFXCTL_StreamingArbitrator::StreamAdjust gAdjust = nullptr;
}

void SFXCTL_StreamingArbitrator::SetMomentStreamAdjust(StreamAdjust adjust) { gAdjust = adjust; }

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
