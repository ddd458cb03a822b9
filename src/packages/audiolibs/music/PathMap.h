#pragma once
// A registered music map image: the header's sections resolved to offsets and every table,
// index and record checked against the image size once, at registration, so the lookups that
// follow read in place without further bounds checks. All fields are little-endian; a word
// index is an offset in 4-byte units. Only the named values are ever written (in place).
#include <cstddef>
#include <cstdint>

namespace raru {

constexpr uint32_t kMapMagic = 0x50464478u;
constexpr size_t kMapHeaderSize = 60;
constexpr int kMaxTrackSlots = 24;

// Node types.
constexpr int kNodeSelector = 0;
constexpr int kNodeCounter = -1;
constexpr int kNodeRandom = -2;
constexpr int kNodeEvent = -3;

struct PathBranch {
    int8_t low;
    int8_t high;
    int16_t target;
};

// A node record decoded from its four words.
struct PathNode {
    int16_t type;           // > 0: segment node playing segment `type`
    uint8_t trackSlot;      // bits 16-20
    uint8_t nodeClass;      // bits 21-26
    uint8_t repeat;         // bits 27-31
    uint16_t remapList;     // bits 0-11 of +4
    uint8_t branchCount;    // bits 12-16 of +4
    uint8_t selectorMode;   // bits 17-19 of +4
    uint8_t beatsPerBar;    // bits 20-23 of +4
    uint8_t bars;           // byte +7
    uint16_t referenceIndex;// bits 0-15 of +8
    uint8_t beatUnit;       // bits 20-23 of +8
    bool markerValid;       // bit 30 of +8
    uint32_t eventId;       // bits 0-23 of +0x0C
    uint8_t marker;         // low 4 bits of byte +0x0F
    uint32_t word8;         // the raw +8 word
};

struct PathSegment {
    uint32_t position; // key in the stream-file header
    uint32_t lengthMs;
};

class PathMap {
public:
    // Checks the magic and the version bytes only (what registration requires of a map).
    static bool HeaderAccepted(const uint8_t* image, size_t size);
    // Resolves and checks every section against `size`; false (nothing kept) for a map whose
    // tables, indices or records leave the image, or whose named values (written in place
    // later) share a byte with the header or with any table or record read in place.
    bool Bind(uint8_t* image, size_t size);

    uint8_t* Image() const { return m_image; }
    size_t Size() const { return m_size; }
    uint16_t GroupTag() const;
    uint8_t Group() const { return m_image[0x0C]; }
    int TrackCount() const { return m_image[0x0D]; }
    int EventCount() const { return m_image[0x0F]; }
    int NamedCount() const { return m_image[0x11]; }
    int NodeCount() const { return m_nodeCount; }
    int SegmentCount() const { return static_cast<int>(m_segmentCount); }

    bool ValidNode(int index) const { return index >= 0 && index < m_nodeCount; }
    // Decodes node `index`; false for an invalid index.
    bool Node(int index, PathNode* out) const;
    PathBranch Branch(int index, int entry) const; // entry < branchCount of a valid node
    // Offset of the node record (valid index only).
    uint32_t NodeOffset(int index) const;

    // The last event in table order whose id matches under `mask`: its record offset; false
    // when none matches.
    bool FindEvent(uint32_t id, uint32_t mask, uint32_t* offset) const;
    // Size in bytes of the event record at `offset` (20 + 12 per action).
    uint32_t EventSize(uint32_t offset) const;

    // Offset of the track record of slot t, 0 when t >= T.
    uint32_t TrackRecord(int t) const;
    uint32_t TrackFirstSegment(int t) const; // 0-based table entry
    uint32_t TrackSegmentEnd(int t) const;   // exclusive
    uint16_t TrackStreamCount(int t) const;
    uint32_t TrackHeaderSize(int t) const;
    // Segment s (numbered from 1); false when s is out of the table.
    bool Segment(int s, PathSegment* out) const;
    // Peak data rate of track t (128 x bytes-position per ms, rounded), 0 when none qualifies.
    int PeakRate(int t) const;

    // Named value k: name bytes (16, maybe without NUL) and the value, read and written in place.
    const char* NamedName(int k) const;
    int32_t NamedValue(int k) const;
    void SetNamedValue(int k, int32_t value);
    // Sets every non-empty named value whose stored name equals the folded `name`; the count set.
    int SetNamedByName(const char* name, int32_t value);
    // Index of the first named value matching the folded `name`, -1 when none.
    int FindNamed(const char* name) const;

    // Applies the remap list of node `from` to `target`.
    int Remap(int from, int target) const;

    uint32_t ReadU32(uint32_t offset) const;
    uint16_t ReadU16(uint32_t offset) const;

private:
    bool RemapRange(uint32_t list, uint32_t* begin, uint32_t* end) const;

    uint8_t* m_image = nullptr;
    size_t m_size = 0;
    int m_nodeCount = 0;
    uint32_t m_nodes = 0, m_events = 0, m_named = 0, m_remaps = 0, m_tracks = 0, m_segments = 0;
    uint32_t m_segmentCount = 0;
};

// Folds a client's name the way lookups do: bit 0x20 on every character up to the first NUL,
// at most 16 characters; `out` receives a NUL-terminated copy.
void FoldName(const char* name, char out[17]);

} // namespace raru
