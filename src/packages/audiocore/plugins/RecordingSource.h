#pragma once
// A source plug-in that plays a recorded block of samples: the stand-in for the sample players
// until they exist, used by tools, tests and benchmarks to drive voices. Its one constructor
// parameter points to a `RecordingSource::Script` that the caller owns for the voice's life: the
// samples to play and how many to deliver per pass; the plug-in writes back what it was asked.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct RecordingSourceScript {
    const float* samples = nullptr; // channel-major: channel k starts at samples + k * length
    int channels = 1;               // 1 .. 64
    int length = 0;                 // samples per channel
    int perPass = 256;              // most samples delivered per pass (1 .. 256)
    bool loop = false;              // start again at the end instead of stopping
    bool releaseAtEnd = true;       // release the voice when the samples run out
    float sampleRate = 0.0f;        // signal rate reported to the chain; 0 = the system's rate
    // Written by the plug-in.
    int position = 0;
    int passes = 0;
    int restarts = 0;
    int lastWanted = 0;
};

extern PlugInDescriptor gRecordingSourceDescriptor;

} // namespace zt::audio::core
