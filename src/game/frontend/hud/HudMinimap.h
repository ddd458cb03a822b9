#pragma once
// The HUD's minimap: drawn over its panel (the package's "MINIMAP" image), it shows the roads
// near the player's car, turned so that the car's heading points up the panel with the car at its
// centre, and the route guidance's planned route over them; the car's arrow is the package's
// "MINIMAP_ARROW" image drawn after it, in the middle of the panel. Each road and route piece is a
// line cut to the panel's inside; the lines drawn each frame are bounded.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct HudMinimapView {
    // The panel on the stage (y down): its top-left corner and size.
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    // Stage units left clear inside the panel's edge (its rim).
    float inset = 3.0f;
    // The car's place and its forward and right directions (world axes, y up; only x and z count).
    bVector3 car{};
    bVector3 forward{0.0f, 0.0f, 1.0f};
    bVector3 right{1.0f, 0.0f, 0.0f};
    // The metres the panel's width shows.
    float metresAcross = 320.0f;
};

namespace HudMinimap {

inline constexpr uint32_t kRoadColour = 0xE0B8C0D0u;
inline constexpr uint32_t kRouteColour = 0xFF30F060u;
inline constexpr float kRoadWidth = 4.0f;
inline constexpr float kRouteWidth = 2.5f;
// The lines one frame draws at most: roads and route.
inline constexpr int kMaxRoadLines = 480;
inline constexpr int kMaxRouteLines = 320;

// Where a world point lies on the panel (stage units).
void ToPanel(const HudMinimapView& view, const bVector3& world, float* px, float* py);
// The line from (x0, y0) to (x1, y1), `width` wide, cut to the panel's inside: its quad added to
// the draw list; false when nothing of it is inside (or the list is full).
bool DrawLine(const HudMinimapView& view, float x0, float y0, float x1, float y1, float width, uint32_t colour);
// Draws the roads of the road network near the car; returns the lines drawn.
int DrawRoads(const HudMinimapView& view);
// Draws the route's consecutive points as lines; returns the lines drawn.
int DrawRoute(const HudMinimapView& view, const std::vector<bVector3>& route);

// How far the car has come along a route: the route's piece it is on (from point `piece` to
// point `piece + 1`) and the car's nearest place on that piece (horizontally).
struct RouteProgress {
    size_t piece = 0;
    bVector3 at{};
    bool valid = false;
};
// The pieces looked at past the car's last piece each frame: the car moves on by a few a frame at
// most, and a route that later passes near its own start is not taken for the car's place.
inline constexpr size_t kRouteSearchPieces = 48;
// The car's progress along the route from the piece it was on last (`fromPiece`) on: the piece
// nearest the car among that one and the next kRouteSearchPieces. Not valid for a route of fewer
// than two points or a piece past its end; the car never goes back along the route.
RouteProgress FindRouteProgress(const std::vector<bVector3>& route, const bVector3& car, size_t fromPiece);
// Draws what is left of the route from the car's place on: from `progress.at` to the end of its
// piece, then the pieces after it; the whole route when the progress is not valid. The lines drawn.
int DrawRouteAhead(const HudMinimapView& view, const std::vector<bVector3>& route, const RouteProgress& progress);

} // namespace HudMinimap
