/*
 * Finds the start position and direction of a quick game by running a fixed chain of rules in
 * which a later match replaces an earlier one. The region table comes first, then the installed
 * gameplay data, then the per-track overrides, and last the marker used when the front end is
 * skipped. An override changes the position only, so the direction found before it stays.
 */
#include "game/render/world/QuickGameStart.h"

#include "game/core/math/bAngle.h"
#include "game/core/math/bMatrix.h"
#include "game/render/world/TrackMarker.h"
#include "game/render/world/TrackRegion.h"

#include <strings.h>

namespace {

struct QuickGameRegionStart {
    const char* region;
    bVector3 position;
    float yaw; // turns
};
constexpr QuickGameRegionStart kQuickGameRegionStarts[] = {
    {"L2RA", {-2510.0f, 151.0f, 1767.0f}, 0.15f}, {"L2RB", {0.0f, 21.0f, 0.0f}, 0.0f},
    {"L2RC", {0.0f, 21.0f, 0.0f}, 0.0f},          {"L2RD", {16.0f, 457.0f, 43.0f}, 0.63f},
    {"L2RE", {16.0f, 457.0f, 43.0f}, 0.0f},       {"L2RG", {2036.0f, 70.0f, -2010.0f}, 0.0f},
    {"L4RA", {30.0f, 20.0f, 40.0f}, 0.0f},        {"L5RD", {-20.0f, 2.0f, 100.0f}, 0.0f},
    {"L2RX", {-2510.0f, 151.0f, 1773.0f}, 0.63f},
};

struct QuickGameTrackOverride {
    const char* region;
    bVector3 position;
};
constexpr QuickGameTrackOverride kQuickGameTrackOverrides[] = {
    {"L8R_OWT_BigIslandSlope", {2064.0f, 5.0f, -1806.0f}},
    {"L8R_OWT_IslandKeys", {2145.0f, 10.0f, -2533.0f}},
    {"L8R_OWT_NarrowIsland", {1483.6f, 1.0f, -1586.2f}},
    {"L8R_OWT_SouthPeninsula", {1540.0f, 1.0f, -5283.0f}},
};

IQuickGameStartData gQuickGameNoStartData;
// Points at the default object rather than null, so the search can call it without a test.
IQuickGameStartData* gQuickGameStartData = &gQuickGameNoStartData;

// A null region name matches no row, so both tables are skipped when no region is loaded.
bool QuickGameSameName(const char* a, const char* b) { return a != nullptr && strcasecmp(a, b) == 0; }

} // namespace

IQuickGameStartData* SetQuickGameStartData(IQuickGameStartData* data)
{
    // The default is reported as null, so the returned value can be passed back later to restore
    // what was there. Only the pointer is kept; the caller's object must stay alive while
    // installed.
    IQuickGameStartData* previous = gQuickGameStartData == &gQuickGameNoStartData ? nullptr : gQuickGameStartData;
    gQuickGameStartData = data != nullptr ? data : &gQuickGameNoStartData;
    return previous;
}

void FindQuickGameStartPosition(const char* region, bVector3* position, bVector3* direction)
{
    float yaw = 0.0f;
    for (const QuickGameRegionStart& row : kQuickGameRegionStarts)
        if (QuickGameSameName(region, row.region)) {
            *position = row.position;
            yaw = row.yaw;
            break;
        }

    *direction = bVector3{0.0f, 0.0f, 1.0f};
    // A yaw of 0 keeps the +z direction; 0.15 turns is 54 degrees.
    if (yaw != 0.0f) {
        bMatrix4 identity, rotation;
        bIdentityMatrix(&identity);
        bRotateMatrixY(&identity, yaw, &rotation);
        const bVector3 forward = *direction;
        bRotateVector(&forward, &rotation, direction);
    }

    IQuickGameStartData& data = *gQuickGameStartData;
    // The getters work on copies, so one that writes something and then returns false leaves the
    // result alone. The career start is asked for only when the event has none.
    bVector3 p = *position, d = *direction;
    if (data.GetEventStart(&p, &d) || data.GetCareerStart(&p, &d)) {
        *position = p;
        *direction = d;
    }

    for (const QuickGameTrackOverride& row : kQuickGameTrackOverrides)
        if (QuickGameSameName(region, row.region)) {
            *position = row.position;
            break;
        }

    if (data.SkipFrontEnd()) {
        if (const TrackMarker* marker = FindTrackMarker("SkipFEStartPosition", 0)) {
            // Converts from world to simulation axes: a marker at (10, 20, 3) becomes (-20, 3,
            // 10), and angle 0 faces +z.
            const bVector3& w = marker->position;
            *position = bVector3{-w.y, w.z, w.x};
            // The marker's 16-bit angle is the low half of its record word at 12.
            const int angle = int(marker->extra & 0xFFFFu);
            *direction = bVector3{-bSin(angle), 0.0f, bCos(angle)};
        }
    }
}

void FindQuickGameStartPosition(bVector3* position, bVector3* direction)
{
    const TrackRegion* region = CurrentTrackRegion();
    FindQuickGameStartPosition(region != nullptr ? region->name : nullptr, position, direction);
}
