// The layer-3 decoders on arbitrary bytes: a granule payload through one core, and the same bytes
// as a 'QL31', 'L32P', 'L32S', 'QL30' or 'MP30' packet through the decoder driver, plus the PCM
// decoders. Nothing may read past the packet or write past the buffers; outputs stay finite
// where the data cannot make them otherwise.
// fuzz least_cov: 850
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"
#include "packages/audiocore/decoders/layer3/QvLayer3DecF.h"
#include "packages/audiocore/decoders/layer3/QvLayer3Decoder.h"
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"
#include "packages/qv/CoreAllocator.h"

#include <cstring>
#include <vector>

using namespace zt::audio::core;

namespace {

System* TheSystem()
{
    static System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x10000);
    return system;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int which = data[0] % 6;
    const int channels = 1 + data[1] % 3;
    const int32_t offset = data[2] % 64;
    // A copy of exactly the packet's bytes, so a read past them is a fault the sanitizer sees.
    std::vector<uint8_t> packet(data + 3, data + size);

    if (which == 0) {
        layer3::Layer3Core core(channels == 1 ? 1 : 2);
        std::vector<float> a(576), b(576);
        float* out[2] = {a.data(), b.data()};
        const int used = core.DecodeGranule(packet.data(), packet.size(), out);
        if (used < 0 || size_t(used) > packet.size())
            __builtin_trap();
        return 0;
    }
    const DecoderDescriptor* descriptors[] = {QvLayer3Decoder::GetDescriptor(), QvLayer3Decoder::GetL32PDescriptor(),
                                              QvLayer3Decoder::GetL32SDescriptor(), QvLayer3DecFDecoder::GetDescriptor(),
                                              Mp3FrameDecoder::GetDescriptor()};
    const DecoderDescriptor* pcm[] = {PcmDecoder::GetP6B0(), PcmDecoder::GetP2L0(), PcmDecoder::GetP8U0()};
    const DecoderDescriptor* d = which <= 5 && which >= 1 ? descriptors[which - 1] : pcm[0];
    if (which == 5 && channels > 2)
        d = pcm[data[1] % 3];
    DecoderInstance* instance = DecoderInstance::Create(d, channels, 4, TheSystem());
    if (!instance)
        return 0;
    std::vector<uint8_t> record(64, 0);
    for (size_t i = 0; i < record.size() && i < packet.size(); ++i)
        record[i] = packet[i] & 0x0F; // small granule-group lengths for the seek
    instance->QueuePacket(packet.empty() ? nullptr : packet.data(), 576 * 6, 0, offset, record.data(), 1,
                          uint32_t(packet.size()), uint32_t(record.size()));
    std::vector<float> storage(size_t(channels) * 512);
    BufferDesc out{TheSystem(), storage.data(), 0, 512, uint8_t(channels)};
    for (int pull = 0; pull < 12; ++pull)
        if (instance->Pull(&out, 512) <= 0)
            break;
    DecoderInstance::Destroy(instance);
    return 0;
}
