/*
 * Plays the rotor tone for a module instance: each tick either finds the event released and stops,
 * or passes the current pitch and volume on to the shared tone player.
 */
#include "game/audio/world/RotorModule.h"

#include "packages/audiocore/modules/Ulmt.h"

#include <algorithm>

namespace RotorModule {

namespace {

int gTonesStarted = 0;
int gTicksSounding = 0;

using ToneModule::EventWord;

void Tick(Ulmt::ModuleInstance* inst)
{
    if (ToneModule::EndWhenReleased(inst))
        return;
    ToneModule::PlayTone(inst, RotorPitch(EventWord(inst, 5), EventWord(inst, 9)), EventWord(inst, 2), &gTonesStarted,
                         &gTicksSounding);
}

} // namespace

float RotorPitch(uint32_t dopplerWord, uint32_t speedWord)
{
    const float doppler = ToneModule::DopplerRatio(dopplerWord);
    // Words above 32767 count as full speed; word 16384 gives about 0.5 and leaves the Doppler
    // ratio unchanged.
    const float speed = float(std::min<uint32_t>(speedWord, 32767u)) / 32767.0f;
    return doppler * (0.96f + 0.08f * speed);
}

int TonesStarted() { return gTonesStarted; }
int TicksSounding() { return gTicksSounding; }

void Register() { Ulmt::RegisterModuleCode(kCodeId, &Tick); }

} // namespace RotorModule
