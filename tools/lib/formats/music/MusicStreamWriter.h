#pragma once
// Music stream file writer: the header (40 bytes, one 28-byte entry per segment, then each
// segment's sample header on a 16-byte boundary) followed by each segment's streamed sample
// data on a 128-byte boundary, so an entry's block index and position key locate both.
#include "formats/audio/SampleFileWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

struct MusicStreamFile {
    std::vector<uint8_t> bytes;
    uint32_t headerSize = 0;            // what the track record's header size must say
    std::vector<uint32_t> positionKeys; // per segment: the key the map's segment table names
    std::vector<uint32_t> blockIndices; // per segment
};

// Each segment is a streamed sample (its `resident` part is the sample header and resident
// blocks, its `stream` part the streamed blocks).
MusicStreamFile WriteMusicStream(const std::vector<SampleFile>& segments);

} // namespace nrtools
