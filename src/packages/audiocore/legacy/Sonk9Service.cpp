/*
 * Runs the legacy library inside the audio core. Start waits for the core to pass a frame,
 * initialises the library and creates a voice of two plug-ins, the service and a send.
 * Constructing the service submits a frame request, whose callback OnFrame updates the library's
 * voices and mixes into six blocks; Process then copies those blocks to the voice's channels.
 * Release cancels the request before it shuts the library down and frees the blocks.
 */
#include "packages/audiocore/legacy/Sonk9Service.h"

#include "host/SoundClock.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace zt::audio::core {

namespace {

constexpr uint8_t kServiceMixOrder = 8;
// Six blocks of 1024 bytes, 256 floats each, so kFrameSamples must not exceed 256 with these
// offsets.
constexpr uint32_t kMixBlockBytes = 6144;
// Byte offset of each legacy output's block in the mix block (core channel order).
constexpr uint32_t kBlockOffsets[6] = {1024, 2048, 4096, 3072, 0, 5120};
// Legacy output of each core channel.
constexpr int kLegacyOfCore[6] = {4, 0, 1, 3, 2, 5};

// The header must stay the first member, because the plug-in methods cast a PlugIn pointer
// straight to this type.
struct Instance {
    PlugIn header;
    Request request;
    float* mixBlock;
    float* blocks[6];
    float sampleRate;
    // Ticks counts the 100 Hz voice updates, accounted the samples granted to them so far, and
    // pending those granted but not yet mixed. Pending carries over from one frame to the next.
    int32_t ticks;
    int32_t accounted;
    int32_t pending;
    uint8_t registered;
};

Voice* g_serviceVoice = nullptr;

int RoundedRate(float rate)
{
    return static_cast<int>(std::nearbyint(rate));
}

// Builds the mixer anew for another sample rate, with the library's current voice count and the
// default configuration's outputs, capped at kOutputs.
void ResetMixer(int rate)
{
    Sonk9::MixerFree();
    Sonk9::MixerConfig config{};
    config.sampleRate = rate;
    config.voiceFinished = &Sonk9::ReleaseVoice;
    config.voices = static_cast<uint8_t>(Sonk9::VoiceCount());
    Sonk9::Config c;
    Sonk9::GetDefaultConfig(&c);
    int outputs = c.speakers + c.extraOutputs;
    config.outputs = static_cast<uint8_t>(outputs > Sonk9::kOutputs ? Sonk9::kOutputs : outputs);
    Sonk9::MixerInit(config);
}

void OnFrame(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    System* system = s->header.system;
    System::LockGlobal();
    // Moving copies of the block pointers; the instance's own pointers must stay at the block
    // starts for Process.
    float* out[6];
    for (int o = 0; o < 6; ++o)
        out[o] = s->blocks[o];
    // The counters are in samples of the old rate, so they start over together with the mixer.
    if (system->sampleRate != s->sampleRate) {
        if (Sonk9::IsInitialised())
            ResetMixer(RoundedRate(system->sampleRate));
        s->sampleRate = system->sampleRate;
        s->ticks = 0;
        s->accounted = 0;
        s->pending = 0;
    }
    Sonk9::RunFrameCallbacks();
    const int rate = RoundedRate(s->sampleRate);
    int remaining = kFrameSamples;
    while (remaining > 0) {
        if (s->pending <= 0) {
            ++s->ticks;
            Sonk9::UpdateVoices();
            // Grants whole 16-sample segments and leaves the rest for later ticks. At 44100 the
            // first tick aims at 441 and grants 432; the second aims at 882 and grants 448 of the
            // missing 450. The product needs 64 bits, since 30000 ticks at 96000 exceed the
            // int32_t range.
            int32_t target = static_cast<int32_t>(static_cast<int64_t>(s->ticks) * rate / 100);
            s->pending = (target - s->accounted) & 0x0ffffff0;
            s->accounted += s->pending;
            // Both restart together after about five minutes, which bounds them; the samples just
            // granted stay in pending, and a remainder below 16 is dropped.
            if (s->ticks > 30000) {
                s->ticks = 0;
                s->accounted = 0;
            }
            if (s->pending <= 0) {
                // A rate too low to fill a 16-sample segment in a tick: mix the rest silent.
                for (int o = 0; o < 6; ++o)
                    std::memset(out[o], 0, sizeof(float) * static_cast<size_t>(remaining));
                // Leaves the loop rather than the function, so the global lock is still released.
                break;
            }
        }
        // A tick's samples may span frames: at 48000 with 256-sample frames, the first takes 256
        // of 480, and the next takes the remaining 224 and then 32 of a new tick.
        int k = s->pending < remaining ? s->pending : remaining;
        s->pending -= k;
        remaining -= k;
        if (Sonk9::IsInitialised()) {
            Sonk9::MixChunks(out, k);
            Sonk9::DispatchNotifications();
        } else {
            // Without a running library the blocks are cleared, or Process would repeat old sound.
            for (int o = 0; o < 6; ++o)
                std::memset(out[o], 0, sizeof(float) * static_cast<size_t>(k));
        }
        for (float*& p : out)
            p += k;
    }
    System::UnlockGlobal();
}

void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->registered) {
        // Cancelled first, because OnFrame writes into the block freed below.
        p->system->CancelRequest(&s->request);
        s->registered = 0;
    }
    Sonk9::Shutdown();
    p->system->Free(s->mixBlock);
    s->mixBlock = nullptr;
    if (g_serviceVoice == p->voice)
        g_serviceVoice = nullptr;
}

const PlugInMethods kMethods = {&Release, kDefaultPlugInMethods.HandleEvent, kDefaultPlugInMethods.GetRequestTicks,
                                kDefaultPlugInMethods.Destroy};

uint32_t GetSize(const PlugInSpec*)
{
    return sizeof(Instance);
}

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    s->request.Init();
    // Set before anything can fail, so that Release cancels only a request that was submitted.
    s->registered = 0;
    s->mixBlock = static_cast<float*>(
        p->system->Alloc(kMixBlockBytes, "zt::audio::core::Sonk9Service::mpMixBufStart", 128));
    if (!s->mixBlock)
        return false;
    // Gives silence if Process runs before the first OnFrame.
    std::memset(s->mixBlock, 0, kMixBlockBytes);
    for (int o = 0; o < 6; ++o)
        s->blocks[o] = s->mixBlock + kBlockOffsets[o] / sizeof(float);
    s->sampleRate = p->system->sampleRate;
    s->ticks = 0;
    s->accounted = 0;
    s->pending = 0;
    if (p->system->SubmitRequest(&s->request, &OnFrame, s, "Sonk9Service", 0, 1) != 0) {
        p->system->Free(s->mixBlock);
        s->mixBlock = nullptr;
        return false;
    }
    s->registered = 1;
    return true;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    for (int n = 0; n < 6; ++n)
        std::memcpy(c->other->Channel(n), s->blocks[kLegacyOfCore[n]], kFrameSamples * sizeof(float));
    c->passSamples = kFrameSamples;
    c->channelCount = 6;
    c->signalSampleRate = c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate;
    // The samples were written to the context's other buffer, and the swap makes that one current.
    c->SwapBuffers();
    return 1;
}

const int8_t kChannels[] = {0, 6, kChannelsEnd};

} // namespace

PlugInDescriptor gSonk9ServiceDescriptor = {
    "Sonk9Service", &GetSize, &Construct, nullptr, &Process, kChannels, nullptr, nullptr,
    FourCc("S9S0"), PLUGINTYPE_STANDARD, 0, 0, 0, {0, 0}, 0,
};

// When the library is already running, the target is ignored and no second voice is made.
int Sonk9Service::Start(PlugIn* target, int timeoutMs)
{
    if (Sonk9::IsInitialised())
        return 0;
    System* system = System::GetSingleton();
    if (!system)
        return Sonk9::kErrNotInitialised;
    // The core's output thread must be running: wait for its next frame, but not forever.
    system->Lock();
    uint32_t frame = system->frameCounter;
    system->Unlock();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The lock is held only for the test, not during the sleep, so other threads can take it
        // between polls. The test comes before the deadline check, so even a timeout of 0 tests
        // once.
        system->Lock();
        bool passed = system->HasFramePassed(frame);
        system->Unlock();
        if (passed)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return Sonk9::kErrNotInitialised;
        host::SleepOnSoundClock(1); // on a stepped sound clock the wait runs the output's frame
    }
    Sonk9::Config config;
    Sonk9::GetDefaultConfig(&config);
    Sonk9::SetConfig(&config);
    if (Sonk9::Init() != 0)
        return Sonk9::kErrNotInitialised;

    system->Lock();
    int result = 0;
    PlugInRegistry* registry = system->GetPlugInRegistry();
    if (registry) {
        registry->Register(&gSendDescriptor);
        registry->Register(&gSonk9ServiceDescriptor);
    }
    if (!target)
        target = system->GetMasterSubMix();
    // The order matters: the service produces the six channels that the send after it passes on,
    // and instances[1] below is that send.
    PlugInSpec specs[2] = {{nullptr, &gSonk9ServiceDescriptor, 6}, {nullptr, &gSendDescriptor, 6}};
    PlugIn** instances = nullptr;
    Voice* voice = registry ? Voice::Create(kServiceMixOrder, 2, specs, &instances, system) : nullptr;
    if (!voice) {
        // Undoes the Init above, so a later Start does not take the library for running and return
        // 0.
        Sonk9::Shutdown();
        result = Sonk9::kErrNotInitialised;
    } else {
        voice->name = "Sonk9 Service";
        g_serviceVoice = voice;
        if (target)
            instances[1]->SendEvent(EVENT_CONNECTBYPOINTER, &target);
    }
    system->Unlock();
    return result;
}

Voice* Sonk9Service::GetVoice()
{
    return g_serviceVoice;
}

// Null for a null instance or an output outside 0 to 5. The samples change with each frame, and
// the pointer is valid only until Release.
const float* Sonk9Service::Block(PlugIn* instance, int legacyOutput)
{
    if (!instance || legacyOutput < 0 || legacyOutput >= 6)
        return nullptr;
    return reinterpret_cast<Instance*>(instance)->blocks[legacyOutput];
}

// Includes samples still pending, so it can run ahead of what has been mixed. The instance must
// not be null.
int32_t Sonk9Service::SamplesAccounted(PlugIn* instance)
{
    return reinterpret_cast<Instance*>(instance)->accounted;
}

int32_t Sonk9Service::TickCount(PlugIn* instance)
{
    return reinterpret_cast<Instance*>(instance)->ticks;
}

} // namespace zt::audio::core
