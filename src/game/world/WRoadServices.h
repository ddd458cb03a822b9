#pragma once
// What the road network reads from its neighbours: the running race (its shortcut and barrier
// exemption lists, which roads a shortcut bypasses, which segments the race allows) and the track
// (its barrier lines and world zones). Each is installed by its owner; absent, the network behaves
// as without a race and with a track that has no barriers and no zones.
#include "game/core/math/bVector.h"

#include <cstdint>

// A race position with its heading: a shortcut entry or a barrier exemption.
struct WRoadRacePlace {
    bVector3 position;
    bVector3 heading;
};

class WRoadRaceStatus {
public:
    virtual ~WRoadRaceStatus() = default;
    // False outside events (no race parameters): no shortcut entries and no exemptions are read.
    virtual bool HasRaceParameters() = 0;
    virtual int GetShortcutCount() = 0;
    virtual WRoadRacePlace GetShortcut(int i) = 0;
    virtual int GetBarrierExemptionCount() = 0;
    virtual WRoadRacePlace GetBarrierExemption(int i) = 0;
    // The index (0-31) of the shortcut that bypasses the road, 255 for none (also for -1).
    virtual int GetShortcutForRoad(int road) = 0;
    // Whether the segment is in the race's allowed set.
    virtual bool IsSegmentAllowed(int segment) = 0;
    // The per-shortcut flag of the race (which way a decided shortcut goes), the shortcut paired
    // with it (255 for none), whether it is decided by chance, and its chance attributes by key
    // (false when the race parameters lack the attribute).
    virtual bool GetShortcutFlag(int /*shortcut*/) { return false; }
    virtual int GetPairedShortcut(int /*shortcut*/) { return 255; }
    virtual bool IsShortcutByChance(int /*shortcut*/) { return false; }
    virtual bool GetShortcutChance(int /*shortcut*/, uint32_t /*key*/, float* /*value*/) { return false; }
    // The turns traffic may offer at junctions (bits 1 left, 2 straight, 4 right); 0 for any.
    virtual uint32_t GetTurnMask() { return 0; }
};

// A barrier line of the track, in the 2-D plane (z, -x) of the world.
struct WBarrierLine {
    bVector2 start;
    bVector2 end;
    bool enabled;
    bool player; // a player barrier (else a race barrier)
};

constexpr int kZoneTypeRoadMark = 16;

class WRoadTrackInfo {
public:
    virtual ~WRoadTrackInfo() = default;
    virtual int GetBarrierLineCount() = 0;
    virtual WBarrierLine GetBarrierLine(int i) = 0;
    // Whether a zone polygon of the type contains the 2-D point (z, -x).
    virtual bool IsInZone(const bVector2& point, int zoneType) = 0;
};

// The 2-D segment intersection of the track's barrier lines: both parameters in [0, 1]; parallel
// lines never intersect.
bool WBarrierLinesIntersect(const bVector2& a0, const bVector2& a1, const bVector2& b0, const bVector2& b1);
