#pragma once
// What the road network reads from its neighbours. The running race (its shortcut and barrier
// exemption lists, which roads a shortcut bypasses, which segments the race allows) is gameplay's
// race status, asked through the gameplay seam; without a race the network reads none. The track
// (its barrier lines and world zones) is installed by its owner; absent, the track has no barriers
// and no zones.
#include "game/core/math/bVector.h"
#include "game/gameplay/public/GameplayInterfaces.h"

#include <cstdint>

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

// The running race (gameplay's race status), or null while none runs; and the installed track, or
// null.
IRaceStatus* WRoadNetworkRaceStatus();
WRoadTrackInfo* WRoadNetworkTrackInfo();

// The 2-D segment intersection of the track's barrier lines: both parameters in [0, 1]; parallel
// lines never intersect.
bool WBarrierLinesIntersect(const bVector2& a0, const bVector2& a1, const bVector2& b0, const bVector2& b1);
