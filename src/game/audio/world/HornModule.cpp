/*
 * Plays or stops one horn tone per module instance on each tick, as the words of its sound event
 * direct.
 */
#include "game/audio/world/HornModule.h"

#include "packages/audiocore/modules/Ulmt.h"

#include <algorithm>

namespace HornModule {

namespace {

int gTonesStarted = 0;
int gTicksSounding = 0;

using ToneModule::EventWord;

void Tick(Ulmt::ModuleInstance* inst)
{
    if (ToneModule::EndWhenReleased(inst))
        return;
    // A silent horn only stops its tone; the instance stays and can sound again when word 9
    // returns.
    if (EventWord(inst, 9) == 0) {
        ToneModule::StopTone(inst);
        return;
    }
    // The Doppler shift the mixer gives (4.12) on the horn type's pitch, at the mixer's volume.
    const float pitch = TypePitch(int32_t(EventWord(inst, 8))) * ToneModule::DopplerRatio(EventWord(inst, 5));
    ToneModule::PlayTone(inst, pitch, EventWord(inst, 2), &gTonesStarted, &gTicksSounding);
}

} // namespace

float TypePitch(int32_t hornType)
{
    static constexpr float kPitches[3] = {1.0f, 1.06f, 1.12f};
    // Types are held to 0-8 and then wrap by three: type 4 gives 1.06, type 12 becomes 8 and gives
    // 1.12.
    return kPitches[uint32_t(std::clamp(hornType, 0, 8)) % 3];
}

int TonesStarted() { return gTonesStarted; }
int TicksSounding() { return gTicksSounding; }

void Register() { Ulmt::RegisterModuleCode(kCodeId, &Tick); }

} // namespace HornModule
