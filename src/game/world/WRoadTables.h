#pragma once
// The records of the road network pack, laid over the pack's bytes and used in place: lane profiles,
// nodes, segments and roads. All fields are little-endian; the records hold no pointers. Node,
// segment and road indexes are 16-bit and -1 (0xFFFF) means none.
#include "game/core/math/bVector.h"

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "road records are read in place, little-endian");

constexpr int kRoadMaxLanes = 15;
constexpr int kRoadMaxNodeSegments = 7;

// Segment flags (RoadSegment::flags). "Pack" bits come with the file; the others are written at
// run time by the race marks.
enum RoadSegmentFlag : uint16_t {
    kSegJunctionLink = 0x0001,   // short connector inside a junction
    kSegRestricted = 0x0002,     // avoided by navigators that ask for it
    kSegRouteForward = 0x0004,   // run time: the race route runs from node 0 to node 1
    kSegInZone = 0x0008,         // a node lies in a world zone of type 16
    kSegRouteEntry = 0x0010,     // on the route, the junction links into its start join the route
    kSegRestrictedPair = 0x0020, // paired with kSegRestricted
    kSegOneWay = 0x0040,         // may only be entered at node 0
    kSegShortcut = 0x0080,       // run time: the road is one of the race's shortcut roads
    kSegCurved = 0x0100,         // has curve handles
    kSegSwapSidesTo1 = 0x0200,   // lane sides swapped for travel towards node 1
    kSegSwapSidesTo0 = 0x0400,   // lane sides swapped for travel towards node 0
    kSegBypassed = 0x0800,       // the road is bypassed by a race shortcut
    kSegRaceBarrier = 0x1000,    // run time: blocked by a race barrier
    kSegPlayerBarrier = 0x2000,  // run time: blocked by a player barrier
    kSegOnRoute = 0x8000,        // run time: on the race route
};

#pragma pack(push, 1)

// The cross-section of the road at a node (64 bytes). Lane word: bits 0-3 type (signed), bits 4-17
// width, bits 18-31 lateral offset of the lane centre (both signed, 8191 units = 100 m).
struct RoadLaneProfile {
    uint8_t laneCount; // at most 15
    uint8_t split;     // lanes 0..split-1 form side 0, split..n-1 side 1
    uint8_t padding[2];
    uint32_t lanes[kRoadMaxLanes];

    static int LaneType(uint32_t word) { return int32_t(word << 28) >> 28; }
    static float LaneWidth(uint32_t word) { return float(int32_t(word << 14) >> 18) * (100.0f / 8191.0f); }
    static float LaneOffset(uint32_t word) { return float(int32_t(word) >> 18) * (100.0f / 8191.0f); }
    static uint32_t MakeLane(int type, float width, float offset);

    int Count() const { return laneCount > kRoadMaxLanes ? kRoadMaxLanes : laneCount; }
    int Split() const { return split > Count() ? Count() : split; }
    // Number of traffic lanes (type 1) on side 0 or 1.
    int CountTrafficLanes(int side) const;
    // The k-th traffic lane counted from the split outwards (from the outer edge inwards); when the
    // side has fewer, the last one found; when it has none, n - split for side 0 and split for side 1.
    int GetTrafficLaneFromInside(int k, int side) const;
    int GetTrafficLaneFromOutside(int k, int side) const;
};

// A shape point or junction (32 bytes).
struct RoadNode {
    float x, y, z;
    uint16_t index;
    int16_t profile; // -1 for none
    uint8_t segmentCount;
    uint8_t unused;
    uint16_t segments[kRoadMaxNodeSegments];

    bVector3 Position() const { return {x, y, z}; }
    int SegmentCount() const { return segmentCount > kRoadMaxNodeSegments ? kRoadMaxNodeSegments : segmentCount; }
    // Whether the segment index is in the node's list, and where.
    bool FindSegment(int segment, int* position) const;
};

// A cubic curve or straight line between two nodes (22 bytes).
struct RoadSegment {
    uint16_t node[2];
    uint16_t length; // 65535 units = 1000 m
    int16_t road;    // -1 for none
    int16_t index;
    uint16_t flags;
    uint16_t handleLength1; // node-1 end, 65535 units = 500 m
    uint16_t handleLength0; // node-0 end
    int8_t handleDir1[3];   // units of 1/127
    int8_t handleDir0[3];

    float Length() const { return float(length) * (1000.0f / 65535.0f); }
    bool Has(uint16_t flag) const { return (flags & flag) != 0; }
    bool IsCurved() const { return Has(kSegCurved); }
    // The handle vector of the node-1 end (end 1) or the node-0 end (end 0).
    void GetHandle(int end, bVector3* out) const;
    // Horizontal direction of travel at an end, from the handle bytes only.
    void GetEndTangent2D(int end, float* x, float* z) const;
};

// A chain of segments between junctions (8 bytes).
struct RoadRecord {
    uint16_t distanceWeight; // 256 = 1.0
    uint16_t length;         // written by the pack writer; not read by the network
    uint8_t shortcut;        // race shortcut index, 255 for none
    uint8_t unused;
    uint16_t roadId; // reported to the police radio
};

#pragma pack(pop)

static_assert(sizeof(RoadLaneProfile) == 64 && offsetof(RoadLaneProfile, lanes) == 4);
static_assert(sizeof(RoadNode) == 32 && offsetof(RoadNode, index) == 12 && offsetof(RoadNode, profile) == 14 &&
              offsetof(RoadNode, segmentCount) == 16 && offsetof(RoadNode, segments) == 18);
static_assert(sizeof(RoadSegment) == 22 && offsetof(RoadSegment, length) == 4 && offsetof(RoadSegment, road) == 6 &&
              offsetof(RoadSegment, flags) == 10 && offsetof(RoadSegment, handleLength1) == 12 &&
              offsetof(RoadSegment, handleLength0) == 14 && offsetof(RoadSegment, handleDir1) == 16 &&
              offsetof(RoadSegment, handleDir0) == 19);
static_assert(sizeof(RoadRecord) == 8 && offsetof(RoadRecord, shortcut) == 4 && offsetof(RoadRecord, roadId) == 6);

// Tags of the road pack's group tree.
namespace RoadPackTag {
constexpr uint32_t kNetwork = 0x524E6770;  // RNgp
constexpr uint32_t kHeader = 0x524E6864;   // RNhd
constexpr uint32_t kProfiles = 0x524E7066; // RNpf
constexpr uint32_t kNodes = 0x524E6E64;    // RNnd
constexpr uint32_t kSegments = 0x524E7367; // RNsg
constexpr uint32_t kRoads = 0x524E7264;    // RNrd
constexpr uint32_t kGridData = 0x43446174; // CDat
constexpr uint32_t kGridHeader = 0x43477264; // CGrd
constexpr uint32_t kSectionEntry = 0x636C0000; // "cl" + entry number
constexpr uint32_t kSection = 0x53656374;  // Sect
} // namespace RoadPackTag
