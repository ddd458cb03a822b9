// The audio tables that are checked once and then read in place: music maps (registration, then
// every lookup, named values written and the event table searched again), sample banks
// (registration with a stream-file name written into the image, then every sample's chunks and
// stream information) and seek tables (lookups at seek points taken from the input).
// Input: a selector byte (0 music map, 1 sample bank, 2 seek table), then the image.
// fuzz least_cov: 300
#include <cstdint>
#include <cstring>
#include <vector>

#include "packages/audiocore/SeekTable.h"
#include "packages/audiocore/decoders/SampleBank.h"
#include "packages/audiolibs/music/PathMap.h"
#include "packages/qv/CoreAllocator.h"

namespace {

volatile uint32_t g_sink = 0;

void WalkMap(std::vector<uint8_t>& image)
{
    raru::PathMap map;
    if (!map.Bind(image.data(), image.size()))
        return;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < map.NodeCount(); ++i) {
            raru::PathNode node{};
            if (!map.Node(i, &node))
                continue;
            for (int b = 0; b < node.branchCount; ++b)
                g_sink = g_sink + uint32_t(map.Branch(i, b).target);
            g_sink = g_sink + uint32_t(map.Remap(i, i)) + uint32_t(map.Remap(i, 0));
        }
        for (int e = 0; e < map.EventCount(); ++e) {
            uint32_t offset = 0;
            const uint32_t id = uint32_t(e) * 0x01000001u;
            if (map.FindEvent(id, 0xFFFFFFu, &offset))
                g_sink = g_sink + map.EventSize(offset) + map.ReadU32(offset + 0x0C);
        }
        for (int t = 0; t < map.TrackCount(); ++t)
            g_sink = g_sink + uint32_t(map.PeakRate(t)) + map.TrackStreamCount(t) + map.TrackHeaderSize(t);
        for (int s = 1; s <= map.SegmentCount(); ++s) {
            raru::PathSegment segment{};
            if (map.Segment(s, &segment))
                g_sink = g_sink + segment.position;
        }
        // Named values are written in place: after the writes every checked table still reads
        // as it did.
        for (int k = 0; k < map.NamedCount(); ++k) {
            char name[17];
            std::memcpy(name, map.NamedName(k), 16);
            name[16] = 0;
            g_sink = g_sink + uint32_t(map.FindNamed(name));
            map.SetNamedValue(k, int32_t(0x7FFF0000 + k));
        }
        map.SetNamedByName("INTENSITY", -5);
    }
}

void WalkBank(std::vector<uint8_t>& image)
{
    zt::audio::core::SampleBankManager* banks =
        zt::audio::core::SampleBankManager::Create(&Qv::Allocator::MallocCoreAllocator::Instance());
    if (!banks)
        return;
    const uint8_t* handle = nullptr;
    if (banks->AddBank(&handle, image.data(), image.size(), "a-stream-file-name-longer-than-most.sbs") == 0) {
        using namespace zt::audio::core;
        const uint32_t bankId = SampleBank::BankId(image.data());
        const uint32_t count = ReadBe32(image.data() + bank::kSampleCount);
        const uint8_t* table = image.data() + ReadBe32(image.data() + bank::kSampleTable);
        for (uint32_t i = 0; i < count && i < 4096; ++i) {
            const SampleLocation location = banks->FindSample(ReadBe32(table + size_t(i) * bank::kSampleEntryBytes), bankId);
            StreamInfo info;
            SampleBank::GetStreamInfo(&info, location);
            if (info.header && info.headerBytes)
                g_sink = g_sink + info.header[0] + info.header[info.headerBytes - 1];
            for (size_t c = 0; info.streamFileName && c < info.streamFileNameBytes; ++c)
                g_sink = g_sink + uint8_t(info.streamFileName[c]);
            g_sink = g_sink + uint32_t(info.streamOffset);
            if (const uint8_t* sns = SampleBank::FindChunk(location, kChunkSns1))
                g_sink = g_sink + sns[0];
        }
        banks->RemoveBank(image.data());
    }
    zt::audio::core::SampleBankManager::Destroy(banks);
}

void WalkSeekTable(const std::vector<uint8_t>& table, const uint8_t* data, size_t size)
{
    int32_t points[6] = {1, 1152, 2500, 100000, 0x7FFFFFF0, 0};
    if (size >= 4)
        std::memcpy(&points[5], data, 4);
    for (int32_t s : points) {
        zt::audio::core::SeekResult result;
        if (zt::audio::core::SeekTable::Lookup(table.data(), table.size(), s, &result) && result.decoderState)
            g_sink = g_sink + result.decoderState[0] + result.decoderState[result.decoderStateBytes ? result.decoderStateBytes - 1 : 0];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // An exact-size copy, so a read past its end is caught.
    std::vector<uint8_t> image(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: WalkMap(image); break;
    case 1: WalkBank(image); break;
    default: WalkSeekTable(image, data + 1, size - 1); break;
    }
    return 0;
}
