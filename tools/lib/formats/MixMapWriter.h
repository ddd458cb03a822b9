#pragma once
// Writer (and reader, for round trips) of the dynamic mixer's mix map
// ("SOUND\MixMaps\MAPOUTPUTCIRCUIT.mxb"): little-endian words, a header {key, entry count,
// entry-table offset}, the entry table, and per entry seven words {0, mix controls, 3-D mix
// controls, submixes, master mixes, master output lists, event mix controls} of offsets from the
// entry, each element list a 16-byte header {count, 0, masters' target count, 0} and packed
// records. Absent entries are written as -1 in the table.
#include <cstdint>
#include <vector>

namespace nrtools {

// Reference words: elements (kinds 0, 1, 4, 5) and input words (kinds 2 and 3).
uint32_t MixElementRef(uint32_t kind, uint32_t entry, uint32_t instance, uint32_t index, bool submix = false);
uint32_t MixInputRef(uint32_t kind, uint32_t slot, uint32_t instance, uint32_t typeIndex, uint32_t word);

struct MixCtlDesc {
    uint32_t curveInput = 0; // a reference; bits 24-27 are replaced by the curve type
    uint32_t curveType = 0;
    int16_t range = 0;       // negative: attenuation range, positive: boost range (mB)
    std::vector<uint32_t> scaleInputs;
    bool operator==(const MixCtlDesc&) const = default;
};

struct Mix3DVariantDesc {
    uint32_t mode = 0;
    uint32_t distanceSource = 0; // 0 input word 1, 1 input word 0, other: none
    uint32_t angleSource = 0;    // 0 input word 3, 1 input word 2, other: none
    uint32_t quadrantCurves[4] = {};
    uint32_t dopplerSpeed = 0;   // 0 = no Doppler
    uint32_t bandMin[4] = {};    // 15 bits each
    uint32_t bandMax[4] = {};
    bool operator==(const Mix3DVariantDesc&) const = default;
};

struct Mix3DDesc {
    // The controller, a kind-3 reference: bits 16-23 slot, 11-15 instance, 4-10 type index, 0-3
    // first input word (the number of variants is written into bits 24-27).
    uint32_t controller = 0;
    std::vector<Mix3DVariantDesc> variants; // 1..15
    bool operator==(const Mix3DDesc&) const = default;
};

struct SubMixDesc {
    uint32_t entry = 0;
    int32_t floor = -10000;  // -65536..-1, stored in 16 bits
    uint32_t ceiling = 0;    // 0..0x7FFF
    std::vector<uint32_t> inputs;
    bool operator==(const SubMixDesc&) const = default;
};

struct MixOutputDesc {
    int16_t offset = 0;
    uint32_t channel = 0; // 3-D channel 0..31
    uint32_t slot = 0;    // 0..31
    bool angle = false;
    bool operator==(const MixOutputDesc&) const = default;
};

struct MasterMixDesc {
    uint32_t entry = 0;
    int16_t base = 0;
    uint32_t target = 0;            // the SoundId of the object or controller receiving the outputs
    std::vector<uint32_t> inputs;   // kind 4 = 3-D channels, others channel inputs
    uint32_t valueType = 0;         // 0/4 volume, 1 pitch, 2 cut-off, 3 raw
    std::vector<MixOutputDesc> outputs; // at most 31
    bool operator==(const MasterMixDesc&) const = default;
};

struct EventMixDesc {
    uint32_t envelope = 0; // 0 AR, 1 AHR, 2 none, 3 ADSR
    bool gate = false, gain = false, retrigger = false;
    int16_t range = 0;
    uint32_t trigger = 0;
    uint32_t attack = 0, attackCurve = 0;   // times in 1/60 s, 12 bits
    uint32_t hold = 0;
    uint32_t decay = 0, decayCurve = 0;
    uint32_t release = 0, releaseCurve = 0;
    uint32_t sustain = 0;
    std::vector<uint32_t> scaleInputs; // at most 15
    bool operator==(const EventMixDesc&) const = default;
};

struct MixEntryDesc {
    bool present = true;
    std::vector<MixCtlDesc> mixControls;
    std::vector<Mix3DDesc> controls3D;
    std::vector<SubMixDesc> subMixes;
    std::vector<MasterMixDesc> masters;
    std::vector<EventMixDesc> events;
    bool operator==(const MixEntryDesc&) const = default;
};

struct MixMapDesc {
    uint32_t key = 0;
    std::vector<MixEntryDesc> entries;
    bool operator==(const MixMapDesc&) const = default;
};

std::vector<uint8_t> WriteMixMap(const MixMapDesc& map);
// Reads a map written by WriteMixMap back (false on any offset or count outside the bytes).
bool ReadMixMap(const std::vector<uint8_t>& bytes, MixMapDesc* map);

} // namespace nrtools
