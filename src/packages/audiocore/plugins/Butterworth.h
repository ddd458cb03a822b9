#pragma once
// Butterworth high-pass and low-pass plug-ins of order 1 to 4: bilinear transform of the analog
// prototype with pre-warping, normalised to exactly unit gain in the pass band. Every channel
// runs the same fourth-order direct-form-I recursion; defaults bypass both filters.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct MixContext;

struct ButterworthFilter {
    float b[5]; // feed-forward b0..b4
    float a[5]; // feedback a0..a4 (a0 is 1 after a design)
    uint32_t channels;
    uint16_t inputHistoryOffset;  // from the start of the record
    uint16_t outputHistoryOffset; // from the start of the record

    // Bytes for a record serving `channels` channels, histories included.
    static uint32_t GetSize(uint32_t channels);
    static void Init(ButterworthFilter* f, uint32_t channels);
    // Orders outside 1 to 4 are clamped into the design tables.
    static void Design(ButterworthFilter* f, float cutoff, int order, float sampleRate, bool highPass);
    // Filters one frame of every channel from the current signal into the scratch buffer, then
    // swaps the two; channels beyond the record's count are copied unfiltered.
    static void Process(ButterworthFilter* f, MixContext* c, int signalChannels);
    static void Reset(ButterworthFilter* f);

    float* InputHistory(uint32_t ch) { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + inputHistoryOffset) + 5 * ch; }
    float* OutputHistory(uint32_t ch) { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + outputHistoryOffset) + 5 * ch; }
};

namespace Butterworth {
enum Attribute { ATTRIBUTE_SETFREQUENCY = 0, ATTRIBUTE_SETORDER = 1 };
} // namespace Butterworth

extern PlugInDescriptor gHighPassButterworthDescriptor;
extern PlugInDescriptor gLowPassButterworthDescriptor;

struct HighPassButterworth {
    static PlugInDescriptor* GetDescriptor() { return &gHighPassButterworthDescriptor; }
};
struct LowPassButterworth {
    static PlugInDescriptor* GetDescriptor() { return &gLowPassButterworthDescriptor; }
};

} // namespace zt::audio::core
