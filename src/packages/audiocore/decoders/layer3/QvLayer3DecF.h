#pragma once
// 'QL30': the older packaging of layer-3 granule payloads. Each decode call's data holds, per
// channel pair, a granule count (the first pair's count serves every pair) and that many granule
// records: a raw flag byte, the granule payload, and when the flag is set a raw chunk (32-bit
// count, 32-bit offset, count 16-bit samples per channel, big-endian) whose samples overwrite the
// delivered output at the offset, flowing on into later granules until used up. A call delivers
// up to 1152 frames; a stream start drops the first 1105 decoded samples. The frame decoders use
// the 16-bit synthesis when the processor has MMX, so their output stays in the 16-bit range.
// Available for registration by id; the core does not register it.
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <cstdint>

namespace zt::audio::core {

struct QvLayer3FrameDecoder {
    layer3::Layer3Core core;
    int32_t delay = 1105;
    int32_t available = 0;
    int32_t readOffset = 0;
    alignas(16) float decoded[2][576]{};
    // The raw chunk in progress ("CQvLayer3DecF-rawSamples": channels x count floats).
    float* raw = nullptr;
    int32_t rawCount = 0;
    int32_t rawOffset = 0;
    int32_t rawConsumed = 0;

    explicit QvLayer3FrameDecoder(int channels) : core(channels) {}
};

class CQvLayer3DecF {
public:
    static constexpr int kStagingFloats = 1728;
    static constexpr int kCallSamples = 1152;

    CQvLayer3DecF(System* system, int channels);
    ~CQvLayer3DecF();

    // Takes a packet's data unless samples of the last one remain; allocates the arrays on first
    // use. False when they cannot be allocated.
    bool SetPacket(const uint8_t* data, const uint8_t* end, int32_t count);
    // A stream start: every frame decoder drops 1105 samples again and restarts its synthesis.
    void Reset();
    // Decodes one call's data into out (at most the block length per channel): the frames
    // produced, or -1 (data position unchanged) when a record cannot be decoded within the
    // packet's bytes, the staging buffers or an allocation.
    int DecodeCall(BufferDesc* out);

    const uint8_t* dataPosition = nullptr;
    const uint8_t* packetEnd = nullptr;
    int32_t remaining = 0;
    int32_t channels;
    float** channelTable = nullptr;
    QvLayer3FrameDecoder* frameDecoders = nullptr;
    int32_t evenChannels;
    int32_t pairs;

private:
    int DecodeRecords(int pair, int count, const uint8_t*& p, int* produced);
    void DropRaw(QvLayer3FrameDecoder& f);

    System* m_system;
    void* m_arrays = nullptr;
};

struct QvLayer3DecFInstance {
    DecoderInstance base;
    CQvLayer3DecF* object;
    const uint8_t* dataPosition;
    int32_t remaining;
    alignas(16) unsigned char storage[sizeof(CQvLayer3DecF)];
};

namespace QvLayer3DecFDecoder {
const DecoderDescriptor* GetDescriptor(); // 'QL30'
} // namespace QvLayer3DecFDecoder

} // namespace zt::audio::core
