#pragma once
// Writers of the region's placed information: the zone pack 0x80034147 (zones in 0x3414a), the
// track markers 0x34146, the region table 0x34201 (408-byte records), the track boxes
// "BCHUNK_TRACK_OBB" (96-byte records) and the preculler script "TRACKS\\PrecullerBooBooScript.hoo".
// Run-time slots are written as zero.
#include "formats/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct WorldZoneDesc {
    int32_t type = 0;
    float pointX = 0.0f, pointY = 0.0f; // reference point
    uint32_t nameKey = 0;               // the word at 12 (reset zones: direction x as a float)
    uint32_t word16 = 0;                // the word at 16 (reset zones: direction y as a float)
    float height = 0.0f;
    std::array<uint32_t, 4> sections{};  // "STREAMER_PREDICTION": section numbers, ended by 0
    std::vector<std::pair<float, float>> points; // the bounding box is computed from them
    int16_t recordSize = 0;             // 0: 68 + 8 * points (others make broken records for tests)
};

struct TrackMarkerDesc {
    std::string name; // hashed with the core's string hash
    float position[3] = {0, 0, 0};
    int32_t regionId = 0;
    uint16_t angle = 0; // heading, a 16-bit fraction of a turn (the low half of the word at 12)
};

struct TrackRegionDesc {
    std::string name; // at most 145 characters
    int16_t id = 0;
};

struct PrecullerBooBooDesc {
    std::string region;
    std::string operation = "SET"; // "SET" or "CLR"
    float x = 0, y = 0, z = 0;
};

std::vector<uint8_t> WorldZoneRecordBytes(const WorldZoneDesc& zone);
void WriteWorldZonePack(ChunkWriter& out, const std::vector<WorldZoneDesc>& zones);
void WriteTrackMarkers(ChunkWriter& out, const std::vector<TrackMarkerDesc>& markers);
void WriteTrackRegions(ChunkWriter& out, const std::vector<TrackRegionDesc>& regions);
void WriteTrackBoxes(ChunkWriter& out, const std::vector<std::array<uint8_t, 96>>& boxes);
// The script's text: one "BOOBOO:" command per entry.
std::string PrecullerScriptText(const std::vector<PrecullerBooBooDesc>& commands);

} // namespace nrtools
