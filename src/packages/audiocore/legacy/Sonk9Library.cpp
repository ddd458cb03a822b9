// Configuration, start-up and shutdown of the legacy library.
#include "packages/audiocore/legacy/Sonk9Internal.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/modules/UlmtServices.h"

#include <cmath>
#include <cpuid.h>
#include <cstring>

namespace Sonk9 {

namespace {

// Keeps the library's single process-wide record and moves it between configured, running and
// stopped. SetConfig settles the voice count while the library is down; Init sizes its arrays by
// that count under the core lock, starts the mixer and sets the initialised flag last. Shutdown
// undoes this in turn but leaves the configuration and voice count, so a later Init can reuse
// them. Memory here comes from the core system, without which Init fails.
Library g_library;

zt::audio::core::System* Core()
{
    return zt::audio::core::System::GetSingleton();
}

uint8_t ComputeCpuFeatures()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 1)
        return 1;
    // Bit 1 means SSE and bit 2 means 3DNow!, while bit 0 is set whatever the processor, so SSE
    // alone yields 3.
    uint8_t features = 1;
    __cpuid(1, a, b, c, d);
    if (d & (1u << 25))
        features |= 2;
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        if (d & (1u << 31))
            features |= 4;
    }
    return features;
}

// The fields from the random seed through the extra outputs.
void CopyRunningFields(Config& to, const Config& from)
{
    // The whole struct is copied and three fields are put back, so the target keeps its own voice
    // limit and reserved words.
    uint8_t voiceLimit = to.voiceLimit;
    uint32_t r0 = to.reserved0, r1 = to.reserved1;
    to = from;
    to.voiceLimit = voiceLimit;
    to.reserved0 = r0;
    to.reserved1 = r1;
}

void ApplyCpuOptions()
{
    Library& L = g_library;
    SetResampleQuality(L.config.resampleQuality);
    // While running, a new configuration is undone from the saved copy except for the resample
    // quality: asking for 64 voices over a running 32 leaves 32.
    if (L.initialised) {
        uint8_t quality = L.config.resampleQuality;
        CopyRunningFields(L.config, L.saved);
        L.config.resampleQuality = quality;
        return;
    }
    // The SSE bit stays only when it is both requested and present; MixerInit reads it to choose
    // the mixing routine, so it must be settled before Init.
    if (L.config.useSimdCode && (GetCpuFeatures() & 2)) {
        L.cpuFeatures |= 2;
    } else {
        L.cpuFeatures &= static_cast<uint8_t>(~2u);
        L.config.useSimdCode = 0;
    }
}

void FreeVoiceMemory()
{
    Library& L = g_library;
    CoreFree(L.speakerGains);
    L.speakerGains = nullptr;
    CoreFree(L.voices);
    L.voices = nullptr;
    CoreFree(L.bankList);
    L.bankList = nullptr;
}

} // namespace

Library& State()
{
    return g_library;
}

void* CoreAlloc(uint32_t size, const char* name, unsigned alignment)
{
    zt::audio::core::System* s = Core();
    return s ? s->Alloc(size, name, alignment) : nullptr;
}

void CoreFree(void* block)
{
    if (zt::audio::core::System* s = Core())
        s->Free(block);
}

void CoreLock()
{
    zt::audio::core::System::LockGlobal();
}

void CoreUnlock()
{
    zt::audio::core::System::UnlockGlobal();
}

uint8_t GetCpuFeatures()
{
    static const uint8_t features = ComputeCpuFeatures();
    return features;
}

int GetDefaultConfig(Config* out)
{
    Library& L = g_library;
    // Defaults are made once; later calls hand back the current configuration, including what
    // SetConfig stored.
    if (!L.defaultsMade) {
        L.config = Config{};
        L.cpuFeatures = GetCpuFeatures();
        L.saved = L.config;
        L.defaultsMade = true;
    }
    if (out)
        *out = L.config;
    return 0;
}

int SetConfig(const Config* config)
{
    Library& L = g_library;
    if (!config)
        return 0;
    if (!L.defaultsMade)
        GetDefaultConfig(nullptr);
    // The caller's voice limit is ignored: the one already held caps the voices, which is why the
    // defaults must exist first.
    uint8_t voiceLimit = L.config.voiceLimit;
    L.config = *config;
    L.config.voiceLimit = voiceLimit;
    if (L.config.channels > kMaxStreams)
        L.config.channels = kMaxStreams;
    if (L.config.voices > L.config.voiceLimit)
        L.config.voices = L.config.voiceLimit;
    // The voice count changes only while the library is down; its arrays are sized by it.
    if (!L.initialised)
        L.voiceCount = L.config.voices;
    ApplyCpuOptions();
    CopyRunningFields(L.saved, L.config);
    return 0;
}

int Init()
{
    Library& L = g_library;
    if (L.initialised)
        return 0;
    zt::audio::core::System* core = Core();
    if (!core)
        return kErrNotInitialised;
    if (L.voiceCount == 0) {
        Config defaults;
        GetDefaultConfig(&defaults);
        SetConfig(&defaults);
    }
    if (L.voiceCount == 0)
        return kErrNoSlot;
    Ulmt::SeedRandom(L.config.randomSeed);

    CoreLock();
    uint32_t voiceBytes = sizeof(VoiceRecord) * L.voiceCount;
    L.voices = static_cast<VoiceRecord*>(CoreAlloc(voiceBytes, "Common Voice State", 16));
    // At least one entry is allocated, because a null block counts as failure below.
    uint32_t bankBytes = 8u * (L.config.bankListEntries ? L.config.bankListEntries : 1u);
    L.bankList = CoreAlloc(bankBytes, "Bank List Array", 16);
    L.speakerGains = static_cast<float*>(CoreAlloc(sizeof(float) * kOutputs * L.voiceCount, "Platform voices", 16));
    L.outputCount = static_cast<uint8_t>(L.config.speakers + L.config.extraOutputs);
    if (L.outputCount > kOutputs)
        L.outputCount = kOutputs;
    L.azimuthTable = static_cast<uint8_t*>(CoreAlloc(5u * 256u, "Azimuth to Spkr Table", 16));
    // One failure gives back all four blocks, and the flag stays false, so Init can be tried
    // again.
    if (!L.voices || !L.bankList || !L.speakerGains || !L.azimuthTable) {
        FreeVoiceMemory();
        CoreFree(L.azimuthTable);
        L.azimuthTable = nullptr;
        CoreUnlock();
        return kErrNoSlot;
    }
    std::memset(L.voices, 0, voiceBytes);
    std::memset(L.bankList, 0, bankBytes);
    std::memset(L.speakerGains, 0, sizeof(float) * kOutputs * L.voiceCount);
    CoreUnlock();

    L.tickCounter = 0;
    L.generation = 0;
    L.frameCallbackCount = 0;
    MixerConfig mixer{};
    mixer.sampleRate = static_cast<int>(std::nearbyint(core->sampleRate));
    // MixBlock calls this with the voice index when a source ends by itself, after the voice's
    // stages are freed.
    mixer.voiceFinished = &ReleaseVoice;
    mixer.voices = static_cast<uint8_t>(L.voiceCount);
    mixer.outputs = L.outputCount;
    mixer.flags = 0;
    if (MixerInit(mixer) != 0) {
        CoreLock();
        FreeVoiceMemory();
        CoreFree(L.azimuthTable);
        L.azimuthTable = nullptr;
        CoreUnlock();
        return kErrNoSlot;
    }
    BuildAzimuthTable();
    L.initialised = true;
    return 0;
}

int Shutdown()
{
    Library& L = g_library;
    if (!L.initialised)
        return kErrNotRunning;
    // The hook runs while the mixer and voice arrays still exist.
    if (L.channelShutdown)
        L.channelShutdown();
    CoreLock();
    CoreFree(L.azimuthTable);
    L.azimuthTable = nullptr;
    CoreUnlock();
    // MixerFree takes the core lock itself, so it runs between the two locked sections.
    MixerFree();
    CoreLock();
    FreeVoiceMemory();
    CoreUnlock();
    for (StreamRecord*& s : L.streams)
        s = nullptr;
    L.initialised = false;
    return 0;
}

bool IsInitialised()
{
    return g_library.initialised;
}

uint8_t CpuFeatures()
{
    return g_library.cpuFeatures;
}

uint32_t TickCounter()
{
    return g_library.tickCounter;
}

uint16_t VoiceCount()
{
    return g_library.voiceCount;
}

void SetChannelShutdownHook(void (*hook)())
{
    g_library.channelShutdown = hook;
}

bool AddFrameCallback(void (*callback)())
{
    Library& L = g_library;
    if (L.frameCallbackCount >= 6)
        return false;
    // Duplicates are not checked: a callback added twice runs twice. Init empties the list, so
    // callbacks have to be added after it.
    L.frameCallbacks[L.frameCallbackCount++] = callback;
    return true;
}

void RemoveFrameCallback(void (*callback)())
{
    Library& L = g_library;
    for (int i = 0; i < L.frameCallbackCount; ++i) {
        if (L.frameCallbacks[i] != callback)
            continue;
        // Closing the gap keeps the call order: removing B from A, B, C leaves A, C.
        for (int j = i + 1; j < L.frameCallbackCount; ++j)
            L.frameCallbacks[j - 1] = L.frameCallbacks[j];
        --L.frameCallbackCount;
        return;
    }
}

void RunFrameCallbacks()
{
    Library& L = g_library;
    // The flag is tested before each call, so a callback that shuts the library down ends the
    // loop.
    for (int i = 0; i < L.frameCallbackCount && L.initialised; ++i)
        L.frameCallbacks[i]();
}

} // namespace Sonk9
