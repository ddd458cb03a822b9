/*
 * Plays the mix through a looping sound buffer. Each pass of LoopBody works out how many samples
 * are due, runs the system's frame step, mixes the voices, converts the result to 16-bit samples
 * and writes it ahead of the play cursor; the distance kept is then adapted to how close the
 * cursor came. Passes come from an own thread, from the steps of a stepped sound clock or from a
 * test call, while offline frames are made on request by an event. Queued commands set
 * requestedMode, which the loop follows. Instance and loop share a reference-counted DacControl,
 * because a frame step may release the Dac.
 */
#include "packages/audiocore/plugins/Dac.h"

#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/SoundOutput.h"
#include "host/Thread.h"
#include "packages/audiocore/Voice.h"
#include "packages/zt/filesys/Stream.h"
#include "packages/zt/thread/Thread.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace zt::audio::core {
namespace {

constexpr float k707 = 0.7070000171661377f;
constexpr int kMaxOutputChannels = 8;

// Raised before a thread is started and lowered as its last act, or when the start fails.
std::atomic<int> gThreadsRunning{0};
// Read during construction, so a change affects only Dacs built afterwards.
std::atomic<bool> gThreadless{false};

// Both tables are indexed by mode. Probe and ExecuteSetMode go no further than 5.1, so the last
// two entries have names but are reported as unsupported.
const char* const kModeNames[6] = {"Mono", "Stereo", "Quad", "5.1", "7.1", "Dolby Pro Logic II"};
const int kModeChannels[6] = {1, 2, 4, 6, 8, 2};
// Must stay in ascending order: ExecuteSetRate takes the first rate that is high enough and treats
// the last supported one as the highest.
const uint32_t kProbeRates[5] = {22050, 24000, 32000, 44100, 48000};

struct DacInstance;

// What the output thread reads after the Dac may have been released: kept apart from the instance
// and freed by whichever of the two lets go last.
struct DacControl {
    // Starts at 1 for the Dac itself; the output thread, a clock pass, an offline frame and a test
    // pass each add their own.
    std::atomic<int> references{1};
    // 1 from construction to release. Once it reads 0, the instance must not be touched.
    std::atomic<int> running{0};
    // 0 is stopped, 1 plays to the device, 2 is offline. Commands write it, and the loop adopts it
    // in AfterPass.
    std::atomic<int> requestedMode{0};
    // The mode the loop is in. For the output thread it also tells whether the mix lock is held:
    // in every mode but 2.
    int currentMode = 0;
    System* system = nullptr;
    DacInstance* dac = nullptr;
    bool stepped = false; // run by the stepped sound clock's steps, not by a thread of its own
    zt::core::thread::Thread thread;
};

void ReleaseControl(DacControl* control)
{
    // The system pointer is read first because the destructor ends the block's life before its
    // memory goes back to that system's allocator.
    if (control->references.fetch_sub(1) == 1) {
        System* s = control->system;
        control->~DacControl();
        s->Free(control);
    }
}

struct DacInstance {
    PlugIn header;
    Value attributes[3];
    MixContext* context;
    DacControl* control;
    host::SoundDevice* device;
    host::SoundBuffer* ring;
    float targetLatencyMs;
    float minMarginMs;
    // In sample frames from the start of the ring, a multiple of kFrameSamples.
    uint32_t writePosition;
    uint32_t ringFrames;
    uint32_t halfRing;
    // Passes still to be filled with silence after a start.
    int skipCount;
    // Stream time in seconds before which a late write does not raise the latency.
    double adaptationStart;
    uint32_t clockNow;
    // Smallest distance in milliseconds between play cursor and end of written data in the current
    // window; 1000 means none measured yet.
    uint32_t clockPrevious;
    double windowEnd;
    // Samples already mixed against the clock while there is no device to consume them.
    double virtualFrames;
    uint32_t virtualStartMs;
    bool noDevice;
    uint8_t bytesPerFrame;
    int outputChannels;
    bool fadeIn;
    int supportedModes[4];
    int supportedModeCount;
    uint32_t supportedRates[5];
    int supportedRateCount;
    MixInfo mixInfo;
    alignas(16) float interleaved[kFrameSamples * kMaxOutputChannels];
};

DacInstance* Self(PlugIn* p)
{
    return reinterpret_cast<DacInstance*>(p);
}

float Rate(const DacInstance* d)
{
    return d->attributes[ATTRIBUTE_GETSAMPLERATE].LowFloat();
}

// Half a second, rounded up to a multiple of 256 so that mix frames end exactly at the wrap: 48000
// gives 24000, then 24064.
uint32_t RingFramesFor(uint32_t rate)
{
    uint32_t frames = rate * 500u / 1000u;
    return (frames + 255u) & ~255u;
}

host::WaveFormat FormatFor(int channels, uint32_t rate)
{
    host::WaveFormat f;
    f.channels = uint16_t(channels);
    f.sampleRate = rate;
    f.channelMask = channels == 4 ? 0x33u : (channels == 6 ? 0x3Fu : 0u);
    return f;
}

// Creates the ring for the format; the bytes per frame are stored on success.
host::SoundBuffer* CreateRing(DacInstance* d, host::SoundDevice* device, int channels, uint32_t rate)
{
    host::WaveFormat format = FormatFor(channels, rate);
    host::SoundBuffer* ring = device->CreateBuffers(format, RingFramesFor(rate) * format.BlockAlign());
    if (ring)
        d->bytesPerFrame = uint8_t(format.BlockAlign());
    return ring;
}

void ReleaseOutput(DacInstance* d)
{
    // The ring goes before the device that created it. Clearing both pointers makes a second call
    // harmless.
    delete d->ring;
    d->ring = nullptr;
    delete d->device;
    d->device = nullptr;
}

// Tries out the formats on a temporary device. If that cannot be opened, both counts stay 0, which
// StartOutput takes as having no device.
void Probe(DacInstance* d)
{
    d->supportedModeCount = 0;
    d->supportedRateCount = 0;
    host::SoundDevice* device = host::CreateSoundDevice();
    if (!device)
        return;
    uint32_t minRate = 0, maxRate = 0;
    if (!device->SetCooperativeLevel() || !device->GetCaps(&minRate, &maxRate)) {
        delete device;
        return;
    }
    int largest = 0;
    // Every mode is tried at 44100 Hz; the rates are then tried only with the largest channel
    // count that worked.
    for (int mode = MODE_MONO; mode <= MODE_5POINT1; ++mode) {
        if (host::SoundBuffer* ring = CreateRing(d, device, kModeChannels[mode], 44100)) {
            d->supportedModes[d->supportedModeCount++] = mode;
            if (kModeChannels[mode] > largest)
                largest = kModeChannels[mode];
            delete ring;
        }
    }
    if (largest > 0) {
        for (uint32_t rate : kProbeRates) {
            if (rate < minRate || rate > maxRate)
                continue;
            if (host::SoundBuffer* ring = CreateRing(d, device, largest, rate)) {
                d->supportedRates[d->supportedRateCount++] = rate;
                delete ring;
            }
        }
    }
    delete device;
}

bool ModeSupported(const DacInstance* d, int mode)
{
    for (int i = 0; i < d->supportedModeCount; ++i)
        if (d->supportedModes[i] == mode)
            return true;
    return false;
}

void EnterNoDevice(DacInstance* d)
{
    // From here on samples are consumed by the clock. The time base starts now, so no backlog from
    // before is counted. The ring sizes become 0, so code that divides by them must test noDevice
    // first.
    ReleaseOutput(d);
    d->noDevice = true;
    d->virtualFrames = 0.0;
    d->virtualStartMs = host::SoundClockTickCountMs();
    d->ringFrames = d->halfRing = 0;
}

void StartOutput(DacInstance* d)
{
    // Each failure below ends in EnterNoDevice as well, so the stream keeps advancing without
    // hardware.
    if (d->supportedModeCount == 0) {
        EnterNoDevice(d);
        return;
    }
    ReleaseOutput(d);
    d->device = host::CreateSoundDevice();
    const uint32_t rate = uint32_t(Rate(d));
    if (d->device && d->device->SetCooperativeLevel())
        d->ring = CreateRing(d, d->device, d->outputChannels, rate);
    if (!d->ring) {
        EnterNoDevice(d);
        return;
    }
    d->ringFrames = RingFramesFor(rate);
    d->halfRing = d->ringFrames / 2;
    void *p1, *p2;
    uint32_t b1, b2;
    // The whole ring is zeroed before Play, because the cursor starts running over parts that no
    // frame has filled yet.
    bool ok = d->ring->Lock(0, d->ring->Size(), &p1, &b1, &p2, &b2);
    if (ok) {
        std::memset(p1, 0, b1);
        if (p2)
            std::memset(p2, 0, b2);
        d->ring->Unlock(p1, b1, p2, b2);
    }
    if (!ok || !d->ring->Play()) {
        EnterNoDevice(d);
        return;
    }
    d->noDevice = false;
}

// Resets the per-start state. The target latency is not among it, so a value learned earlier
// survives a restart.
void StartSteps(DacInstance* d)
{
    System* s = d->header.system;
    d->fadeIn = true;
    d->writePosition = 0;
    d->windowEnd = s->streamTime + 20.0;
    // Lies above the 500 ms limit in AdaptLatency, so a window without a measurement does not
    // lower the latency.
    d->minMarginMs = 1000.0f;
    d->skipCount = 5;
    d->adaptationStart = s->streamTime + 1.0;
    s->cpuLoadMeter.Reset();
    s->cpuLoadMeter.Start();
}

void StopOutputOfMode(DacInstance* d)
{
    if (d->control->requestedMode.load() != 0) {
        if (d->control->requestedMode.load() == 1)
            ReleaseOutput(d);
        d->control->requestedMode.store(0);
    }
}

void Restart(DacInstance* d)
{
    // Must be read before StopOutputOfMode sets the mode to 0. A stopped Dac stays stopped and
    // picks up its new format at the next start.
    int previous = d->control->requestedMode.load();
    StopOutputOfMode(d);
    if (previous == 1) {
        StartSteps(d);
        StartOutput(d);
        d->control->requestedMode.store(1);
    } else if (previous == 2) {
        StartSteps(d);
        d->control->requestedMode.store(2);
    }
}

// ---- commands ----

struct ObjectRecord {
    // Both record types are laid over the queue's raw memory, so the order and size of their
    // members must match what the queue writes. The Execute functions return the record's size on
    // every path, even when they do nothing.
    CommandHandler handler;
    DacInstance* dac;
};

struct ValuesRecord {
    CommandHandler handler;
    DacInstance* dac;
    uint32_t count;
    uint32_t pad;
    Value value;
};

uint32_t ExecuteStart(void* record)
{
    DacInstance* d = static_cast<ObjectRecord*>(record)->dac;
    // A start while running is ignored. The mode is set last, after the output has been prepared.
    if (d->control->requestedMode.load() == 0) {
        StartSteps(d);
        StartOutput(d);
        d->control->requestedMode.store(1);
    }
    return sizeof(ObjectRecord);
}

uint32_t ExecuteStart2(void* record)
{
    auto* r = static_cast<ValuesRecord*>(record);
    DacInstance* d = r->dac;
    if (d->control->requestedMode.load() == 0) {
        StartSteps(d);
        // Offline mode opens no device, since its frames are made on request.
        if (RoundToInt(r->value.Number()) == STARTMODE_OFFLINE) {
            d->control->requestedMode.store(2);
        } else {
            StartOutput(d);
            d->control->requestedMode.store(1);
        }
    }
    return sizeof(ValuesRecord);
}

uint32_t ExecuteStop(void* record)
{
    DacInstance* d = static_cast<ObjectRecord*>(record)->dac;
    if (d->control->requestedMode.load() != 0) {
        StopOutputOfMode(d);
        d->header.system->cpuLoadMeter.Update();
    }
    return sizeof(ObjectRecord);
}

uint32_t ExecuteSetMode(void* record)
{
    auto* r = static_cast<ValuesRecord*>(record);
    DacInstance* d = r->dac;
    int requested = RoundToInt(r->value.Number());
    if (d->supportedModeCount == 0) {
        d->attributes[ATTRIBUTE_GETMODE] = Value::Float(float(MODE_STEREO));
        return sizeof(ValuesRecord);
    }
    static const int kFallback[4] = {MODE_5POINT1, MODE_QUAD, MODE_STEREO, MODE_MONO};
    // A mode outside the list starts the search at 5.1. The search only goes down: a request for
    // 5.1 on a device with mono and stereo ends at stereo.
    int start = 0;
    for (int i = 0; i < 4; ++i)
        if (kFallback[i] == requested)
            start = i;
    for (int i = start; i < 4; ++i) {
        if (ModeSupported(d, kFallback[i])) {
            d->attributes[ATTRIBUTE_GETMODE] = Value::Float(float(kFallback[i]));
            break;
        }
    }
    // Derived from the attribute rather than the request, so when nothing matched, the former mode
    // stays in force.
    int mode = RoundToInt(d->attributes[ATTRIBUTE_GETMODE].LowFloat());
    d->outputChannels = mode >= 0 && mode < 6 ? kModeChannels[mode] : 2;
    Restart(d);
    return sizeof(ValuesRecord);
}

uint32_t ExecuteSetRate(void* record)
{
    auto* r = static_cast<ValuesRecord*>(record);
    DacInstance* d = r->dac;
    if (d->supportedRateCount == 0)
        return sizeof(ValuesRecord);
    double requested = r->value.Number();
    // Picks the lowest supported rate that reaches the request, or else the highest one: with all
    // five available, 40000 gives 44100 and 96000 gives 48000.
    uint32_t chosen = d->supportedRates[d->supportedRateCount - 1];
    for (int i = 0; i < d->supportedRateCount; ++i) {
        if (double(d->supportedRates[i]) >= requested) {
            chosen = d->supportedRates[i];
            break;
        }
    }
    System* s = d->header.system;
    d->attributes[ATTRIBUTE_GETSAMPLERATE] = Value::Float(float(chosen));
    s->sampleRate = float(chosen);
    // One mix frame is 256 samples, about 5.33 ms at 48000 Hz. System and attribute must change
    // together, since mixing reads the one and the latency arithmetic the other.
    s->frameDuration = s->requestTimeStep = 256.0f / float(chosen);
    Restart(d);
    return sizeof(ValuesRecord);
}

// ---- the output ----

int MixFrame(DacInstance* d)
{
    System* s = d->header.system;
    s->cpuLoadMeter.Update();
    // The stream time passed in is that of the frame's start; it advances only after the mix.
    d->mixInfo = MixInfo{s->streamTime, s->VoiceList(), s->sampleRate, s->VoiceCount()};
    int result = Mixer::Process(d->context, &d->mixInfo);
    s->mixTicks = d->context->mixTicks;
    s->streamTime += s->frameDuration;
    s->cpuLoadMeter.Start();
    return result;
}

// Folds the 6-channel mix down to the output's channels into the other buffer and swaps.
void FoldDown(MixContext* c, int outputs)
{
    // The six channels run front left, centre, front right, rear left, rear right; the sixth is
    // left out of the folds.
    const float* fl = c->current->Channel(0);
    const float* ce = c->current->Channel(1);
    const float* fr = c->current->Channel(2);
    const float* rl = c->current->Channel(3);
    const float* rr = c->current->Channel(4);
    float* o0 = c->other->Channel(0);
    float* o1 = c->other->Channel(1);
    float* o2 = c->other->Channel(2);
    float* o3 = c->other->Channel(3);
    for (int i = 0; i < kFrameSamples; ++i) {
        switch (outputs) {
        case 1:
            // Both sides weigh alike: a mono mix keeps the stereo image's balance.
            o0[i] = k707 * fl[i] + k707 * fr[i] + k707 * ce[i] + k707 * rl[i] + k707 * rr[i];
            break;
        case 2:
            // A centre sample of 1.0 goes to both sides at 0.5. Sums may pass 1.0 here, because
            // ConvertFrame clamps afterwards.
            o0[i] = k707 * fl[i] + 0.5f * ce[i] + 0.5f * rl[i];
            o1[i] = k707 * fr[i] + 0.5f * ce[i] + 0.5f * rr[i];
            break;
        default:
            o0[i] = fl[i] + k707 * ce[i];
            o1[i] = fr[i] + k707 * ce[i];
            o2[i] = rl[i];
            o3[i] = rr[i];
            break;
        }
    }
    c->SwapBuffers();
}

// The frame as 16-bit samples, interleaved in the ring's channel order.
void ConvertFrame(DacInstance* d, int result, int16_t* out)
{
    const int channels = d->outputChannels;
    const int count = kFrameSamples * channels;
    // A result of 0 writes silence and leaves fadeIn set, so the fade applies to the first frame
    // that has sound.
    if (result == 0) {
        std::memset(out, 0, size_t(count) * sizeof(int16_t));
        return;
    }
    MixContext* c = d->context;
    if (channels < 6)
        FoldDown(c, channels);
    InterleaveChannels(d->interleaved, c->current, channels, kFrameSamples);
    // Clamping has to come before the scaling: it bounds the result to -32767..32767, which fits
    // int16_t.
    for (int i = 0; i < count; ++i) {
        float x = d->interleaved[i];
        d->interleaved[i] = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    }
    // Ramps the first 128 samples per channel from 0 to avoid a click: sample 0 is silent, sample
    // 64 has half its level.
    if (d->fadeIn) {
        for (int k = 0; k < 128; ++k)
            for (int ch = 0; ch < channels; ++ch)
                d->interleaved[k * channels + ch] *= float(k) / 128.0f;
        d->fadeIn = false;
    }
    for (int i = 0; i < count; ++i)
        out[i] = int16_t(std::lrint(d->interleaved[i] * 32767.0f));
}

void WriteFrame(DacInstance* d, int result)
{
    void *p1, *p2;
    uint32_t b1, b2;
    const uint32_t bytes = kFrameSamples * d->bytesPerFrame;
    // If the lock fails this frame is lost, but the caller still moves writePosition on, so timing
    // is kept.
    if (!d->ring->Lock(d->writePosition * d->bytesPerFrame, bytes, &p1, &b1, &p2, &b2))
        return;
    alignas(16) int16_t frame[kFrameSamples * kMaxOutputChannels];
    ConvertFrame(d, result, frame);
    std::memcpy(p1, frame, b1);
    // A range that crosses the end of the ring comes back in two parts; the second takes up where
    // the first b1 bytes stopped.
    if (p2 && b2)
        std::memcpy(p2, reinterpret_cast<uint8_t*>(frame) + b1, b2);
    d->ring->Unlock(p1, b1, p2, b2);
}

// Returns how many samples to produce in this pass, as a multiple of kFrameSamples.
int64_t FramesDue(DacInstance* d)
{
    if (d->control->requestedMode.load() == 0)
        return 0;
    const float rate = Rate(d);
    if (d->noDevice || !d->ring) {
        // The unsigned tick difference stays right when the counter wraps. After 10 ms at 48000
        // Hz, 480 samples are due; with 256-sample frames one is made, and the remaining 224 count
        // towards the next pass.
        double due = double(host::SoundClockTickCountMs() - d->virtualStartMs) * rate * 0.001 - d->virtualFrames;
        int64_t frames = int64_t(due);
        return frames < kFrameSamples ? 0 : frames & ~int64_t(kFrameSamples - 1);
    }
    uint32_t playBytes = 0, writeBytes = 0;
    d->ring->GetCurrentPosition(&playBytes, &writeBytes);
    const int64_t ring = d->ringFrames, half = d->halfRing;
    const int64_t play = playBytes / d->bytesPerFrame;
    // The position to fill up to is the play cursor plus the target latency, rounded up to a whole
    // frame: 30 ms at 48000 Hz is 1440, and with the cursor at 1000 the target is 2440, rounded to
    // 2560.
    int64_t target = int64_t(std::lrint(d->targetLatencyMs * 0.001f * rate)) + play;
    target = ((target + kFrameSamples - 1) & ~int64_t(kFrameSamples - 1)) % ring;
    int64_t due = target - int64_t(d->writePosition);
    int64_t frames;
    // The difference is read around the ring. With 24064 frames, write position 23808 and target
    // 256, due is -23552 and becomes 512. In the remaining cases the data already reaches past the
    // target, so nothing is written.
    if (due >= 0 && due <= half)
        frames = due;
    else if (due <= -half)
        frames = due + ring;
    else
        frames = 0;
    // Distance from the device's write cursor to the end of the data before this pass adds to it,
    // published in seconds.
    int64_t latency = (int64_t(d->writePosition) - int64_t(writeBytes / d->bytesPerFrame)) % ring;
    if (latency < 0)
        latency += ring;
    d->attributes[ATTRIBUTE_GETLATENCY] = Value::Float(float(latency) / rate);
    return frames;
}

// Compares the play cursor with the write position from before the pass, which shows how near the
// cursor came to running out of data.
void AdaptLatency(DacInstance* d, uint32_t writeBefore)
{
    if (!d->ring)
        return;
    const double streamTime = d->header.system->streamTime;
    const float rate = Rate(d);
    uint32_t playBytes = 0, writeBytes = 0;
    d->ring->GetCurrentPosition(&playBytes, &writeBytes);
    int64_t p = playBytes / d->bytesPerFrame;
    int64_t w = writeBefore;
    // A cursor half a ring or more ahead means the write position has wrapped, so one ring length
    // is added before comparing.
    if (p >= w + d->halfRing)
        w += d->ringFrames;
    const int64_t tenMs = int64_t(rate * 0.01f);
    // Less than about 10 ms was left: the latency grows by a tenth, from 30 to 33 ms for instance,
    // and a new 20-second window starts. Just after a start, late writes do not raise it.
    if (p + tenMs >= w) {
        if (streamTime >= d->adaptationStart)
            d->targetLatencyMs *= 1.1f;
        d->windowEnd = streamTime + 20.0;
        d->minMarginMs = 1000.0f;
    } else {
        float margin = float(w - p) * 1000.0f / rate;
        if (margin < d->minMarginMs)
            d->minMarginMs = margin;
        if (streamTime >= d->windowEnd) {
            d->windowEnd = streamTime + 20.0;
            // Gives back half of what exceeds 10 ms: a smallest margin of 30 ms lowers a latency
            // of 40 to 30 ms. It does not fall below 20 ms.
            if (d->minMarginMs > 15.0f && d->minMarginMs < 500.0f) {
                d->targetLatencyMs -= (d->minMarginMs - 10.0f) * 0.5f;
                if (d->targetLatencyMs < 20.0f)
                    d->targetLatencyMs = 20.0f;
            } else if (d->minMarginMs < 10.0f) {
                d->targetLatencyMs += 10.0f - d->minMarginMs;
            }
            d->minMarginMs = 1000.0f;
        }
    }
    // The ring holds about 500 ms, so this cap keeps the target within the half ring that
    // FramesDue can tell from a wrap.
    if (d->targetLatencyMs > 200.00000298023224f)
        d->targetLatencyMs = 200.0f;
}

// One pass of the output loop's body for the current mode; false when the Dac was released
// during the frame step (nothing of the instance may be touched then).
bool LoopBody(DacControl* control)
{
    System* s = control->system;
    switch (control->currentMode) {
    case 0:
        // The frame step also runs while stopped, but nothing is mixed.
        s->ProcessFrame();
        return control->running.load() != 0;
    case 1: {
        DacInstance* d = control->dac;
        s->cpuLoadMeter.Start();
        d->clockPrevious = d->clockNow;
        d->clockNow = host::SoundClockTickCountMs();
        int64_t frames = FramesDue(d);
        const uint32_t writeBefore = d->writePosition;
        while (frames > 0) {
            s->ProcessFrame();
            // Has to come before any use of `d`, which the frame step may have released.
            if (!control->running.load())
                return false;
            // The frame step may also have stopped the output or gone offline, and the ring may be
            // gone with it.
            if (control->requestedMode.load() != 1)
                break;
            // While passes are skipped, silence is still written and the position moves on, but
            // the stream time stands still because MixFrame is not called.
            int result = d->skipCount > 0 ? 0 : MixFrame(d);
            if (d->ring && !d->noDevice) {
                WriteFrame(d, result);
                d->writePosition = (d->writePosition + kFrameSamples) % d->ringFrames;
            } else {
                d->virtualFrames += kFrameSamples;
            }
            frames -= kFrameSamples;
        }
        if (control->requestedMode.load() == 1)
            AdaptLatency(d, writeBefore);
        // Counts passes, not mix frames.
        if (d->skipCount > 0)
            --d->skipCount;
        return true;
    }
    // Offline mode has nothing to do here; EVENT_OFFLINEMIXFRAME makes the frames.
    default: return true;
    }
}

// The bookkeeping after a pass: the meter's stopwatch and a change of run mode (offline mode runs
// without the mix lock, which the offline-frame event takes).
void AfterPass(DacControl* control, bool holdsMixLock)
{
    System* s = control->system;
    const int requested = control->requestedMode.load();
    if (!(requested == 0 || control->currentMode == 2))
        s->cpuLoadMeter.Stop();
    // A caller that keeps the lock between passes gives it up on entering offline mode and takes
    // it back on leaving it. A caller that locks around each pass passes false and balances the
    // lock itself.
    if (requested != control->currentMode) {
        if (holdsMixLock && control->currentMode == 2)
            s->MixLock().Enter();
        if (holdsMixLock && requested == 2)
            s->MixLock().Leave();
        control->currentMode = requested;
    }
}

int OutputThread(void* argument)
{
    auto* control = static_cast<DacControl*>(argument);
    System* s = control->system;
    uint32_t next = host::TickCountMs();
    control->currentMode = control->requestedMode.load();
    if (control->currentMode != 2)
        s->MixLock().Enter();
    while (control->running.load()) {
        if (!LoopBody(control))
            break;
        // Passes follow a 10 ms schedule rather than a fixed pause. When a pass ends late, the
        // thread sleeps 1 ms per round until it has caught up; the signed difference also copes
        // with a wrapping tick counter.
        next += 10;
        int32_t sleep = int32_t(next - host::TickCountMs());
        if (sleep < 0 || sleep > 200)
            sleep = 1;
        AfterPass(control, true);
        zt::core::thread::SleepMs(uint32_t(sleep));
    }
    // currentMode tells whether the lock is still held, so it must be read before the control
    // block is let go.
    if (control->currentMode != 2)
        s->MixLock().Leave();
    // Comes before the counter is lowered, so a count of 0 means that no thread still holds a
    // control block.
    ReleaseControl(control);
    gThreadsRunning.fetch_sub(1);
    return 0;
}

// One pass of the output loop run by a step of the stepped sound clock, on the stepping thread: the
// frames due at the clock's new time are mixed and written at once, so what the output holds
// after each step depends on the steps alone.
void SteppedPass(void* context)
{
    auto* control = static_cast<DacControl*>(context);
    if (!control->running.load())
        return;
    System* s = control->system;
    // What the streams read meanwhile is in before the frames are mixed.
    zt::core::filesys::SettleStreamsForSteppedClock();
    // Remembered before the pass, because AfterPass may change currentMode, and the lock must be
    // left exactly when it was entered.
    const bool holdsMixLock = control->currentMode != 2;
    if (holdsMixLock)
        s->MixLock().Enter();
    if (LoopBody(control))
        AfterPass(control, false);
    if (holdsMixLock)
        s->MixLock().Leave();
}

// The stepped clock holds a reference to the control block across each pass, taken before the pass
// starts: the pass's frame step may release the Dac (its voice destroyed), and a Dac released on
// another thread meanwhile frees the block only after the pass.
void HoldControl(void* context, bool hold)
{
    auto* control = static_cast<DacControl*>(context);
    if (hold)
        control->references.fetch_add(1);
    else
        ReleaseControl(control);
}

// ---- plug-in entry points ----

void DacRelease(PlugIn* p)
{
    DacInstance* d = Self(p);
    DacControl* control = d->control;
    // A second release, or a construction that failed before the control block existed, ends here.
    if (!control)
        return;
    if (control->requestedMode.load() != 0) {
        if (control->requestedMode.load() == 1)
            ReleaseOutput(d);
        control->requestedMode.store(0);
    }
    ReleaseOutput(d);
    // Tells the loop that the instance is gone. The thread is not waited for; its own reference
    // keeps the control block until it leaves.
    control->running.store(0);
    if (control->stepped) {
        host::DetachSoundClockPass(control);
        control->stepped = false;
    }
    // Clears the thread id that DacConstruct stored.
    uint32_t zero = 0;
    p->system->SetStatusWord(&zero);
    p->system->Free(d->context);
    d->context = nullptr;
    d->control = nullptr;
    control->dac = nullptr;
    ReleaseControl(control);
}

void DacHandleEvent(PlugIn* p, int index, Value* params)
{
    DacInstance* d = Self(p);
    System* s = p->system;
    switch (index) {
    // Answered at once: params[0] is the mode, params[1] receives whether it is supported and
    // params[2] its name. An unknown mode gives 0 and a null name. Changes of mode, rate and run
    // state are queued instead.
    case EVENT_ENUMERATEMODE: {
        if (!params)
            return;
        int mode = RoundToInt(params[0].Number());
        bool known = mode >= 0 && mode < 6;
        params[2] = Value::String(known ? kModeNames[mode] : nullptr);
        params[1] = Value::Float(known && ModeSupported(d, mode) ? 1.0f : 0.0f);
        return;
    }
    case EVENT_SETMODE:
    case EVENT_SETSAMPLERATE:
    case EVENT_START2: {
        CommandHandler h = index == EVENT_SETMODE ? &ExecuteSetMode
                           : index == EVENT_SETSAMPLERATE ? &ExecuteSetRate
                                                           : &ExecuteStart2;
        Value v = params ? params[0] : Value::Float(0.0f);
        if (!params)
            PlugInDescriptor::GetEventParamDefaults(s, p->descriptor, index, &v);
        s->QueueCommand(h, d, 1, &v);
        return;
    }
    case EVENT_START: s->QueueObjectCommand(&ExecuteStart, d); return;
    case EVENT_STOP: s->QueueObjectCommand(&ExecuteStop, d); return;
    case EVENT_OFFLINEMIXFRAME: {
        DacControl* control = d->control;
        if (!control)
            return;
        // The frame step may destroy the mastering voice and with it this Dac: the control block
        // is held so the running flag can still be read after it.
        control->references.fetch_add(1);
        // The lock is free for this in offline mode, since the output thread gives it up there.
        // The frame is mixed on the calling thread and not written to the ring.
        s->MixLock().Enter();
        if (control->running.load()) {
            s->cpuLoadMeter.Start();
            s->ProcessFrame();
            if (control->running.load() && control->requestedMode.load() != 0) {
                MixFrame(d);
                s->cpuLoadMeter.Stop();
            }
        }
        s->MixLock().Leave();
        ReleaseControl(control);
        return;
    }
    default: return;
    }
}

// Switches back to the default methods; bit 0 of the flags asks for the memory to be freed too.
void DacDestroy(PlugIn* p, uint32_t flags)
{
    p->methods = &kDefaultPlugInMethods;
    if (flags & 1)
        p->system->Free(p);
}

const PlugInMethods kDacMethods = {&DacRelease, &DacHandleEvent, kDefaultPlugInMethods.GetRequestTicks, &DacDestroy};

uint32_t DacSize(const PlugInSpec*)
{
    return sizeof(DacInstance);
}

bool DacConstruct(PlugIn* p, const Value*)
{
    DacInstance* d = Self(p);
    System* s = p->system;
    p->methods = &kDacMethods;
    p->attributes = d->attributes;
    d->attributes[ATTRIBUTE_GETMODE] = Value::Float(float(MODE_5POINT1));
    d->attributes[ATTRIBUTE_GETSAMPLERATE] = Value::Float(48000.0f);
    d->attributes[ATTRIBUTE_GETLATENCY] = Value::Float(0.0f);
    // Cleared before the first step that can fail, because DacRelease decides by these pointers
    // what to give back.
    d->control = nullptr;
    d->device = nullptr;
    d->ring = nullptr;
    d->context = nullptr;
    s->cpuLoadMeter.Init(s);
    d->context = static_cast<MixContext*>(s->Alloc(sizeof(MixContext), nullptr, 128));
    if (!d->context)
        return false;
    d->context->Init(s);
    void* controlBlock = s->Alloc(sizeof(DacControl), "zt::audio::core::Dac", 16);
    if (!controlBlock) {
        // The context must be freed right here, since DacRelease returns early without a control
        // block.
        s->Free(d->context);
        d->context = nullptr;
        return false;
    }
    d->control = new (controlBlock) DacControl();
    d->control->system = s;
    d->control->dac = d;
    d->fadeIn = false;
    d->supportedModeCount = d->supportedRateCount = 0;
    s->sampleRate = Rate(d);
    s->frameDuration = s->requestTimeStep = 256.0f / Rate(d);
    d->targetLatencyMs = 30.0f;
    d->minMarginMs = 1000.0f;
    d->writePosition = d->ringFrames = d->halfRing = 0;
    d->skipCount = 0;
    d->adaptationStart = d->windowEnd = 0.0;
    d->clockNow = d->clockPrevious = 0;
    d->virtualFrames = 0.0;
    d->virtualStartMs = 0;
    d->noDevice = true;
    d->bytesPerFrame = 4;
    // Must be set before the thread or clock pass begins, or the loop would end at once.
    d->control->running.store(1);
    Probe(d);
    // Stereo is the starting mode whatever Probe found; EVENT_SETMODE changes it.
    d->attributes[ATTRIBUTE_GETMODE] = Value::Float(float(MODE_STEREO));
    d->outputChannels = 2;
    // On a stepped sound clock the clock's steps run the output; the pass starts with the next step.
    if (!gThreadless.load() && host::IsSoundClockStepped() && host::AttachSoundClockPass(&SteppedPass, d->control, &HoldControl)) {
        d->control->stepped = true;
        // If the clock does not accept the pass, the next branch starts a thread. In threadless
        // mode neither runs, and DacRunLoopIterationForTest drives the loop.
        d->control->currentMode = d->control->requestedMode.load();
    } else if (!gThreadless.load()) {
        zt::core::thread::ThreadParameters parameters;
        parameters.name = "ZTAudioCore Dac";
        parameters.priority = s->outputThreadPriority;
        parameters.stackSize = s->outputThreadStackSize;
        parameters.processor = s->outputThreadProcessor;
        // The thread's reference and count are taken before Begin, since the thread may finish and
        // give both back before Begin returns.
        d->control->references.fetch_add(1);
        gThreadsRunning.fetch_add(1);
        host::ThreadHandle h = d->control->thread.Begin(&OutputThread, d->control, &parameters);
        if (!h) {
            gThreadsRunning.fetch_sub(1);
            d->control->references.fetch_sub(1);
            return false; // Release frees the context and the control block
        }
        uint32_t word = host::GetThreadId(h);
        s->SetStatusWord(&word);
    }
    return true;
}

// Leaves the signal alone: MixFrame's caller takes the finished mix from the context.
int DacProcess(PlugIn*, MixContext*, bool)
{
    return 1;
}

// Six channels in and none out, the layout FoldDown expects.
const int8_t kDacConfigs[] = {6, 0, kChannelsEnd};
// Three attributes come first, then the event parameters in event order.
ValueDef gDacDefs[] = {
    MakeDef(kValueOutput, kValueEnum, 3.0, 0.0, 5.0),            // ATTRIBUTE_GETMODE
    MakeDef(kValueOutput, kValueFloat, 48000.0, 22050.0, 192000.0), // ATTRIBUTE_GETSAMPLERATE
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 1.0),           // ATTRIBUTE_GETLATENCY
    MakeDef(kValueInput, kValueEnum, 1.0, 0.0, 5.0),             // ENUMERATEMODEPARAM_MODE
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 1.0),           // ENUMERATEMODEPARAM_ISSUPPORTED
    MakeDef(kValueOutput, kValueString, 0.0, 0.0, 0.0),          // ENUMERATEMODEPARAM_MODENAME
    MakeDef(kValueInput, kValueEnum, 1.0, 0.0, 5.0),             // SETMODEPARAM_MODE
    MakeDef(kValueInput, kValueFloat, 48000.0, 22050.0, 192000.0), // SETSAMPLERATEPARAM_SAMPLERATE
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),             // START2PARAM_STARTMODE
};
// The first numbers are the parameter counts per event; they add up to the six event entries of
// gDacDefs, so both tables must change together.
const EventDef gDacEvents[7] = {{3, 0}, {1, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}};

} // namespace

PlugInDescriptor gDacDescriptor = {
    "Dac", &DacSize, &DacConstruct, nullptr, &DacProcess, kDacConfigs, gDacDefs, gDacEvents,
    FourCc("Dac0"), PLUGINTYPE_STANDARD, 0, 3, 7, {0, 0}, 0,
};

int DacOutputThreadsRunning()
{
    return gThreadsRunning.load();
}

void SetDacThreadlessForTest(bool threadless)
{
    gThreadless.store(threadless);
}

// Runs one pass on the calling thread, holding a reference so the control block outlives a release
// during the pass. False means the Dac is gone or was not running.
bool DacRunLoopIterationForTest(PlugIn* dac)
{
    DacControl* control = Self(dac)->control;
    if (!control || !control->running.load())
        return false;
    control->references.fetch_add(1);
    bool alive = LoopBody(control);
    if (alive)
        AfterPass(control, false);
    ReleaseControl(control);
    return alive;
}

float DacTargetLatencyMsForTest(const PlugIn* dac)
{
    return reinterpret_cast<const DacInstance*>(dac)->targetLatencyMs;
}

uint32_t DacRingFramesForTest(const PlugIn* dac)
{
    return reinterpret_cast<const DacInstance*>(dac)->ringFrames;
}

} // namespace zt::audio::core
