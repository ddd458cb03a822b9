/*
 * Synthesizes the siren as a single tone whose pitch follows the pattern number in the event's
 * words. Each tick advances a clock kept in the instance's own memory, asks PatternPitch for the
 * pitch at that time and hands it to ToneModule with Doppler shift and level. A pattern change
 * restarts the clock.
 */
#include "game/audio/siren/SirenModule.h"

#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SirenModule {

namespace {

constexpr float kPi = 3.14159265358979f;
int gTonesStarted = 0;
int gTicksSounding = 0;

float ReadF(const Ulmt::ModuleInstance* inst, uint32_t at)
{
    const uint32_t bits = inst->ReadWord(at);
    float v;
    std::memcpy(&v, &bits, 4);
    // A non-finite word reads as 0; otherwise a NaN in the clock would survive every later
    // addition.
    return std::isfinite(v) ? v : 0.0f;
}

void WriteF(Ulmt::ModuleInstance* inst, uint32_t at, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    inst->WriteWord(at, bits);
}

using ToneModule::EventWord;

void Tick(Ulmt::ModuleInstance* inst)
{
    if (ToneModule::EndWhenReleased(inst))
        return;
    const float dt = Ulmt::TickLengthMs() * 0.001f;
    // Pattern 0 becomes 1, which stops the tone, and 9 becomes 7.
    const int pattern = int(std::clamp<uint32_t>(EventWord(inst, 8), 1u, 7u));
    if (int32_t(inst->ReadWord(kPattern)) != pattern) {
        // A new pattern starts its sweep from the pitch it hears now.
        inst->WriteWord(kPattern, uint32_t(pattern));
        WriteF(inst, kClock, 0.0f);
        // Must precede this tick's write of kPitchNow. Only pattern 6 uses the value, as its
        // starting pitch.
        WriteF(inst, kSweepPhase, ReadF(inst, kPitchNow));
    }
    const float seconds = ReadF(inst, kClock) + dt;
    WriteF(inst, kClock, seconds);
    if (pattern == 1) {
        ToneModule::StopTone(inst);
        WriteF(inst, kPitchNow, 1.0f);
        return;
    }
    const float pitch = PatternPitch(pattern, seconds, ReadF(inst, kSweepPhase));
    // Stored without the Doppler shift, so a shut-down starting from it does not apply the shift
    // twice.
    WriteF(inst, kPitchNow, pitch);
    // The Doppler shift the mixer gives (4.12) on top of the sweep.
    const float shift = ToneModule::DopplerRatio(EventWord(inst, 5));
    // The mixer's level: the shut-down's own while shutting down, else the siren's.
    ToneModule::PlayTone(inst, pitch * shift, EventWord(inst, pattern == 6 ? 3 : 2), &gTonesStarted, &gTicksSounding);
}

} // namespace

float PatternPitch(int pattern, float seconds, float from)
{
    const float t = std::max(seconds, 0.0f);
    // A raised cosine from low to high and back in one period. For pattern 2, t = 1 gives phase
    // 0.25 and pitch 1.2, and t = 2 gives the peak of 1.6.
    auto sweep = [&](float period, float low, float high) {
        const float phase = std::fmod(t / period, 1.0f);
        return low + (high - low) * 0.5f * (1.0f - std::cos(2.0f * kPi * phase));
    };
    switch (pattern) {
    case 2: return sweep(4.0f, 0.8f, 1.6f);
    case 3: return sweep(0.33f, 0.8f, 1.6f);
    case 4: return std::fmod(t, 0.24f) < 0.12f ? 1.1f : 1.5f;
    case 5: return sweep(0.12f, 1.0f, 1.5f);
    case 6: {
        // Too small a starting pitch is replaced by 1. From 1.6 the pitch is 1.05 after one second
        // and stays at 0.5 from two seconds on.
        const float start = from > 0.1f ? from : 1.0f;
        return start + (0.5f - start) * std::min(t / 2.0f, 1.0f);
    }
    case 7: return 0.6f + 1.0f * std::min(t, 1.0f);
    default: return 1.0f;
    }
}

int TonesStarted() { return gTonesStarted; }
int TicksSounding() { return gTicksSounding; }

void Register() { Ulmt::RegisterModuleCode(kCodeId, &Tick); }

} // namespace SirenModule
