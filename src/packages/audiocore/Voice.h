#pragma once
// Voices and the mixer. A voice is a chain of plug-in instances in one memory block, run once per
// frame of 256 samples. Its first plug-ins may form a source section (a player, then channel,
// rate and processing plug-ins) that is pulled in passes until 256 samples are assembled; the
// rest process the whole frame. Voices hand their signal to other voices' SubMixes, so they run
// in ascending mix order, the mastering voice (order 255) last.
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/System.h"

#include <cstdint>

namespace zt::audio::core {

enum VoiceState : uint8_t { kVoicePlaying = 0, kVoiceReleasing = 1, kVoiceStopped = 2 };
enum StopReason : uint32_t {
    kStopNone = 0,
    kStopListFull = 1,
    kStopThrottled = 2,
    kStopFinished = 3,
    kStopHardware = 4,
};

struct PlugInRecord {
    int (*GetInputSamples)(PlugIn*, MixContext*, bool, int);
    int (*Process)(PlugIn*, MixContext*, bool);
    uint16_t instanceSize;
};

struct Voice {
    static constexpr float kInitialCost = 51200.0f;
    static constexpr uint8_t kNoPull = 255;

    float cost;
    float history[2];
    uint8_t olderIndex;
    System* system;
    const char* name;
    PlugInRecord* records;
    Voice* stoppedNext;
    Voice* stoppedPrevious;
    float tail;
    float silentCount;
    float latchedTail;
    uint32_t creationFrame;
    float priority;
    uint32_t lastTicks;
    uint32_t size;
    uint8_t plugInCount;
    uint8_t primedCount;
    uint8_t pullIndex;
    uint8_t state;
    uint8_t mixOrder;
    // The format the voice's source gave on its last pass (0 before its first): a source that
    // gives an empty pass in another format announces it.
    uint8_t sourceChannels;
    uint32_t stopReason;
    float sourceRate;
    PlugIn** instances;

    // Builds the voice block and queues the add-voice command (under the API lock). With
    // `convert` the specs' constructor values are packed native values, else tagged values.
    static Voice* CreateInternal(System* system, uint8_t mixOrder, int count, const PlugInSpec* specs, bool convert);
    static Voice* Create(uint8_t mixOrder, int count, const PlugInSpec* specs, PlugIn*** outInstances,
                         System* system);
    // Queues the destroy-voice command.
    static void Destroy(Voice* voice);
    static void SetPriorityDeferred(Voice* voice, float priority);
    // Playing -> releasing, latched tail = tail.
    static void Release(Voice* voice);
    // Output thread: stops the voice (state 2), unlists it and links it into the stopped list.
    static void Stop(Voice* voice, uint32_t reason);
    float GetTailSeconds() const;

    // Destroy-voice work: releases and destroys every instance, unlinks and frees the block.
    static void DestroyNow(Voice* voice);
};

// One of the three sample buffers of a mix context.
struct BufferDesc {
    System* system;
    float* samples;
    uint16_t cleared;
    uint16_t stride;
    uint8_t capacity;

    float* Channel(int k) const { return samples + k * stride; }
};

struct MixInfo {
    double streamTime;
    VoiceListEntry* voices;
    float sampleRate;
    uint16_t voiceCount;
};

// Per-frame temporary memory: plug-ins lower the top during Process and restore it before they
// return. Takes beyond the area are refused.
class ScratchStack {
public:
    static constexpr uint32_t kBytes = 30720;

    void Init(System* system, uint8_t* base);
    // `bytes` rounded up to 16 taken from the top; null (nothing taken) when they do not fit.
    void* Take(uint32_t bytes);
    uint8_t* Top() const { return m_top; }
    void Restore(uint8_t* top) { m_top = top; }
    uint32_t Available() const { return uint32_t(m_top - m_base); }

private:
    System* m_system = nullptr;
    uint8_t* m_end = nullptr;
    uint8_t* m_base = nullptr;
    uint8_t* m_top = nullptr;
};

constexpr int kMaxChannels = 64;

struct MixContext {
    alignas(128) float buffers[3][kMaxChannels * kFrameSamples];
    alignas(128) uint8_t scratchArea[ScratchStack::kBytes];
    double streamTime;
    System* system;
    BufferDesc* current;
    BufferDesc* other;
    BufferDesc* accumulation;
    MixInfo* mixInfo;
    uint32_t mixTicks;
    int32_t passSamples;
    float signalSampleRate;
    float rateFactor;
    uint8_t channelCount;
    BufferDesc descs[3];
    ScratchStack scratch;

    void Init(System* system);
    void SwapBuffers()
    {
        BufferDesc* t = current;
        current = other;
        other = t;
    }
};

class Mixer {
public:
    // Runs every voice of the list once; the result of the last voice processed.
    static int Process(MixContext* context, MixInfo* info);
};

// Writes `sampleCount` frames of 1, 2, 4 or 6 channels interleaved (6 in the order front left,
// front right, centre, low frequency, rear left, rear right); other counts write nothing.
// Returns the end of the written data.
float* InterleaveChannels(float* destination, const BufferDesc* buffer, int channelCount, int sampleCount);
// Multiplies `count` floats in place.
void MulFloatBuffer(float* buffer, float factor, int count);

} // namespace zt::audio::core
