#pragma once
// Track-block engine data writer (asset type 5 of the sound folders): the block (header, control
// inputs, modulator pairs, tracks, tables, the second source list, the control and source value
// areas, the sources) followed by the source data (granular images, samples) that the sources
// address by offsets from the end of the block. All words little-endian 32-bit; pointer words
// are written as 0 (the reader resolves them from the offsets and ids).
#include <cstdint>
#include <vector>

namespace nrtools {

// Source type codes: four characters read big-endian into one word.
constexpr uint32_t kTrackSourceGranular = 0x4D525620u; // "MRV "
constexpr uint32_t kTrackSourceSample = 0x534E5220u;   // "SNR "
constexpr uint32_t kTrackSourceControl = 0x4354524Cu;  // "CTRL"

struct TrackBlockDesc {
    struct Control {
        int32_t id = 0;
        uint32_t count = 1; // values of this input
    };
    struct Half {
        int32_t id = 0;
        int32_t curve = 9;
        int32_t controlId = 0;
        int32_t element = 0;
        float minimum = 0.0f;
        float scale = 1.0f;
        float lower = 0.0f;
        float upper = 1.0f;
    };
    // Envelope indexes count single envelopes of a track (2k fade-in, 2k + 1 fade-out of pair k).
    struct Zone {
        uint32_t trackA = 0, envelopeA = 0, trackB = 0, envelopeB = 0;
    };
    struct ModPair {
        Half a, b;
        bool invert = false;
        std::vector<Zone> zones;
    };
    struct Envelope {
        int32_t slot = 0; // the source value slot it writes
        int32_t curve = 1;
        float start = 0.0f;
        float length = 1.0f;
        float gain = 1.0f;
    };
    struct EnvelopePair {
        Envelope in, out;
    };
    struct Track {
        int32_t controlId = 0;
        int32_t element = 0;
        std::vector<int32_t> dependencies; // modulator-half ids
        std::vector<EnvelopePair> pairs;
    };
    struct Point {
        float x = 0.0f, y = 0.0f;
        int32_t target = 0; // the slot of a record of the second source list
    };
    struct Table {
        int32_t controlId = 0;
        int32_t element = 0;
        std::vector<int32_t> dependencies;
        std::vector<Point> points;
    };
    struct Source {
        uint32_t code = kTrackSourceControl;
        int32_t slot = 0;
        uint32_t dataOffset = 0; // from the end of the block
        uint32_t history = 0;
        float base = 0.0f;
    };

    uint32_t identity[3] = {0, 0, 0};
    uint32_t valueSlots = 0; // source value slots before the second value area
    uint32_t secondSlots = 0; // floats of the second value area
    std::vector<Control> controls;
    std::vector<ModPair> modulators;
    std::vector<Track> tracks;
    std::vector<Table> tables;
    std::vector<Source> sources;
    std::vector<Source> second; // one record per table (the header's table count counts both)
    std::vector<uint8_t> data;  // the source data after the block

    // Appends `bytes` (padded to 4) to the source data; their offset from the end of the block.
    uint32_t AddData(const std::vector<uint8_t>& bytes);
};

// The block's size in bytes (without the source data).
uint32_t TrackBlockSize(const TrackBlockDesc& desc);
// The engine data file: the block, then the source data. A second list whose size differs from
// the table count is written with as many records as there are tables (missing ones zero).
std::vector<uint8_t> WriteTrackBlock(const TrackBlockDesc& desc);

// Byte offsets of the header words.
namespace TrackBlockHeader {
constexpr uint32_t kModHalves = 16, kTracks = 20, kTables = 24, kSources = 40, kValueSlots = 44, kControls = 48,
                   kCommon = 56, kModSection = 60, kTrackSection = 64, kTableSection = 68, kSecondList = 72,
                   kControl16 = 76, kControlFloat = 80, kValueArea = 84, kSourceSection = 88, kTotalSize = 92,
                   kControlRecords = 96;
}

// A demo engine: one granular source rising over the engine-speed range of `image` and one
// control source following the load; used by the demo content and by tests.
TrackBlockDesc DemoEngineBlock(uint32_t identity, const std::vector<uint8_t>& granularImage, float lowRpm,
                               float highRpm);

} // namespace nrtools
