#include "game/audio/world/HornModule.h"

#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/audiocore/modules/UlmtServices.h"

#include <algorithm>
#include <cmath>

namespace HornModule {

namespace {

int gTonesStarted = 0;
int gTicksSounding = 0;

// The event's word `w` (1..11) as the horn object last notified it.
uint32_t EventWord(const Ulmt::ModuleInstance* inst, uint32_t w) { return inst->ReadWord(kNotifyBlock + 0x14 + 4 * w); }

// The slot's parameter entry k: {u8 type, 3 unused, i32 last value sent, i32 value}.
void SetSlotValue(Ulmt::ModuleInstance* inst, uint32_t k, int32_t value)
{
    inst->WriteWord(kSlot + 0x1C + 12 * k + 8, uint32_t(value));
}

void StopTone(Ulmt::ModuleInstance* inst)
{
    inst->WriteWord(kSlot + 0x18, 0);
    Ulmt::CallService(inst, Ulmt::kSoundSlotService, kSlot);
}

void Tick(Ulmt::ModuleInstance* inst)
{
    if (Ulmt::CallService(inst, 0, kStopBlock) != 0) {
        inst->SetStopFlag(1);
        Ulmt::CallService(inst, 4, kControlBlock);
        return;
    }
    if (EventWord(inst, 9) == 0) {
        StopTone(inst);
        return;
    }
    // The Doppler shift the mixer gives (4.12) on the horn type's pitch.
    const uint32_t doppler = EventWord(inst, 5);
    const float shift = doppler > 0 ? float(doppler) / 4096.0f : 1.0f;
    const float pitch = TypePitch(int32_t(EventWord(inst, 8))) * shift;
    SetSlotValue(inst, 0, int32_t(std::lround(std::clamp(pitch, 0.1f, 8.0f) * 4096.0f)));
    SetSlotValue(inst, 1, int32_t(std::min<uint32_t>(EventWord(inst, 2), 32767u)));
    inst->WriteWord(kSlot + 0x18, 1);
    const bool had = Ulmt::SlotPlayer(inst, kSlot) != nullptr;
    const uint32_t playing = Ulmt::CallService(inst, Ulmt::kSoundSlotService, kSlot);
    if (!had && Ulmt::SlotPlayer(inst, kSlot) != nullptr)
        ++gTonesStarted;
    if (playing != 0)
        ++gTicksSounding;
    if (had && playing == 0) {
        // The tone ran out while the horn still sounds: it starts again at once.
        StopTone(inst);
        inst->WriteWord(kSlot + 0x18, 1);
        Ulmt::CallService(inst, Ulmt::kSoundSlotService, kSlot);
        if (Ulmt::SlotPlayer(inst, kSlot) != nullptr)
            ++gTonesStarted;
    }
}

} // namespace

float TypePitch(int32_t hornType)
{
    static constexpr float kPitches[3] = {1.0f, 1.06f, 1.12f};
    return kPitches[uint32_t(std::clamp(hornType, 0, 8)) % 3];
}

int TonesStarted() { return gTonesStarted; }
int TicksSounding() { return gTicksSounding; }

void Register() { Ulmt::RegisterModuleCode(kCodeId, &Tick); }

} // namespace HornModule
