#include "game/audio/ToneModule.h"

#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/audiocore/modules/UlmtServices.h"

#include <algorithm>
#include <cmath>

namespace ToneModule {

namespace {

// The slot's parameter entry k: {u8 type, 3 unused, i32 last value sent, i32 value}.
void SetSlotValue(Ulmt::ModuleInstance* inst, uint32_t k, int32_t value)
{
    inst->WriteWord(kSlot + 0x1C + 12 * k + 8, uint32_t(value));
}

// Asks the slot to play (or stop) and answers whether it sounds.
uint32_t SetPlaying(Ulmt::ModuleInstance* inst, bool play)
{
    inst->WriteWord(kSlot + 0x18, play ? 1u : 0u);
    return Ulmt::CallService(inst, Ulmt::kSoundSlotService, kSlot);
}

} // namespace

bool EndWhenReleased(Ulmt::ModuleInstance* inst)
{
    if (Ulmt::CallService(inst, 0, kStopBlock) == 0)
        return false;
    inst->SetStopFlag(1);
    Ulmt::CallService(inst, 4, kControlBlock);
    return true;
}

uint32_t EventWord(const Ulmt::ModuleInstance* inst, uint32_t w) { return inst->ReadWord(kNotifyBlock + 0x14 + 4 * w); }

void StopTone(Ulmt::ModuleInstance* inst) { SetPlaying(inst, false); }

void PlayTone(Ulmt::ModuleInstance* inst, float pitch, uint32_t volume, int* tonesStarted, int* ticksSounding)
{
    SetSlotValue(inst, 0, int32_t(std::lround(std::clamp(pitch, 0.1f, 8.0f) * 4096.0f)));
    SetSlotValue(inst, 1, int32_t(std::min<uint32_t>(volume, 32767u)));
    const bool had = Ulmt::SlotPlayer(inst, kSlot) != nullptr;
    const uint32_t playing = SetPlaying(inst, true);
    if (!had && Ulmt::SlotPlayer(inst, kSlot) != nullptr)
        ++*tonesStarted;
    if (playing != 0)
        ++*ticksSounding;
    if (had && playing == 0) {
        // The tone ran out: it starts again at once.
        SetPlaying(inst, false);
        SetPlaying(inst, true);
        if (Ulmt::SlotPlayer(inst, kSlot) != nullptr)
            ++*tonesStarted;
    }
}

} // namespace ToneModule
