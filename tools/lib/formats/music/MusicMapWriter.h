#pragma once
// Music map writer: lays out the 60-byte header, the remap lists and their table, node
// records and the node table, event records and the event table, named values, track records
// and the track table, and the segment table, all little-endian and 4-byte aligned.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct MusicBranchSpec {
    int8_t low = 0;
    int8_t high = 0;
    int16_t target = -1;
};

struct MusicNodeSpec {
    int16_t type = 0; // > 0 segment number; 0 selector; -1 counter; -2 random; -3 event node
    uint8_t trackSlot = 0;
    uint8_t nodeClass = 0;
    uint8_t repeat = 0;
    uint16_t remapList = 0;
    uint8_t selectorMode = 0;
    uint8_t beatsPerBar = 0;
    uint8_t bars = 0;
    uint16_t referenceIndex = 0;
    uint8_t beatUnit = 4;
    bool markerValid = false;
    uint32_t eventId = 0; // event nodes; low bits are the sync flags otherwise
    uint8_t marker = 0;
    std::vector<MusicBranchSpec> branches;
};

struct MusicActionSpec {
    uint32_t target = 0; // track mask, group bits, instance filter
    uint8_t opcode = 0;
    uint8_t sourceA = 0;
    uint8_t sourceB = 0;
    uint8_t kind = 0;       // opcode 1
    uint8_t comparison = 0; // opcode 1
    uint32_t operand = 0;
};

struct MusicEventSpec {
    uint32_t id = 0;
    uint32_t lifetimeMs = 0;
    int8_t priority = 0; // -7..7
    bool clientForbidden = false;
    std::vector<MusicActionSpec> actions;
};

struct MusicNamedSpec {
    std::string name; // stored as given (at most 16 bytes)
    int32_t value = 0;
};

struct MusicStreamEntrySpec {
    uint32_t word0 = 0, word4 = 0, sizeA = 0, sizeB = 0;
};

struct MusicTrackSpec {
    uint32_t firstSegment = 0; // 0-based table entry
    uint16_t policy = 0;
    uint32_t headerSize = 0;
    std::vector<MusicStreamEntrySpec> streams;
};

struct MusicSegmentSpec {
    uint32_t position = 0;
    uint32_t lengthMs = 0;
};

struct MusicMapSpec {
    uint8_t major = 5, minor = 3;
    uint16_t groupTag = 0;
    uint8_t group = 0;
    std::vector<MusicNodeSpec> nodes;
    std::vector<MusicEventSpec> events;
    std::vector<MusicNamedSpec> named;
    // List k (from 1) is remapLists[k - 1]: pairs {from, to}.
    std::vector<std::vector<std::pair<int16_t, uint16_t>>> remapLists;
    std::vector<MusicTrackSpec> tracks;
    std::vector<MusicSegmentSpec> segments;
};

std::vector<uint8_t> WriteMusicMap(const MusicMapSpec& spec);

// The action's +4 word as the map stores it.
uint32_t MusicActionControl(const MusicActionSpec& action);

} // namespace nrtools
