/*
 * Draws roads and a route as thin quads on a panel centred on the car and turned so that its
 * heading points up. World points go through ToPanel, which uses only x and z, and each resulting
 * line goes through DrawLine, which cuts it to the panel and adds it to the draw list.
 * FindRouteProgress finds where the car is along the route, and DrawRouteAhead takes that result
 * to leave out the part already driven. Nothing is kept between calls, so the caller holds the
 * progress.
 */
#include "game/frontend/hud/HudMinimap.h"

#include "game/frontend/framework/FEDrawList.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <algorithm>
#include <cmath>

namespace HudMinimap {

namespace {

// The road pieces one segment is drawn in when it is curved.
constexpr int kCurvePieces = 4;
// A guard on the road network walked each frame.
constexpr int kMaxSegmentsWalked = 65535;

// The horizontal unit vector of `v` (x, z), or the fallback when it has none.
void Flat(const bVector3& v, float fallbackX, float fallbackZ, float* x, float* z)
{
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    // Written as a negated test so that a NaN length also takes the fallback.
    if (!(l > 1e-6f) || !std::isfinite(l)) {
        *x = fallbackX;
        *z = fallbackZ;
        return;
    }
    *x = v.x / l;
    *z = v.z / l;
}

// Panel units per metre: a panel 200 wide showing 400 metres gives 0.5. An unusable view gives 0,
// which puts every point at the panel's centre.
float Scale(const HudMinimapView& view)
{
    return view.metresAcross > 0.0f && std::isfinite(view.metresAcross) ? view.width / view.metresAcross : 0.0f;
}

// A cubic Bezier curve: it starts at p0, ends at p1 and is drawn towards c0 and c1 between them.
bVector3 CurvePoint(const bVector3& p0, const bVector3& c0, const bVector3& c1, const bVector3& p1, float t)
{
    const float u = 1.0f - t;
    return p0 * (u * u * u) + c0 * (3.0f * u * u * t) + c1 * (3.0f * u * t * t) + p1 * (t * t * t);
}

} // namespace

void ToPanel(const HudMinimapView& view, const bVector3& world, float* px, float* py)
{
    float fx = 0.0f, fz = 1.0f, rx = 1.0f, rz = 0.0f;
    Flat(view.forward, 0.0f, 1.0f, &fx, &fz);
    // Without a usable right vector, the heading turned a quarter is used: forward (0, 1) gives
    // right (1, 0).
    Flat(view.right, fz, -fx, &rx, &rz);
    // With the car at the origin heading along +z and a scale of 0.5, the point x = 10, z = 20
    // lands 5 right of the centre and 10 above it.
    const float dx = world.x - view.car.x, dz = world.z - view.car.z;
    const float ahead = dx * fx + dz * fz;
    const float side = dx * rx + dz * rz;
    const float s = Scale(view);
    // The car's heading points up the panel (the stage's y grows downwards), its right to the right.
    *px = view.x + view.width * 0.5f + side * s;
    *py = view.y + view.height * 0.5f - ahead * s;
}

bool DrawLine(const HudMinimapView& view, float x0, float y0, float x1, float y1, float width, uint32_t colour)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Cut to the panel's inside (Liang-Barsky).
    const float left = view.x + view.inset, top = view.y + view.inset;
    const float rightEdge = view.x + view.width - view.inset, bottom = view.y + view.height - view.inset;
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = x1 - x0, dy = y1 - y0;
    // One entry for each edge: left, right, top, bottom. A negative p means the line enters across
    // that edge and can raise t0; a positive p means it leaves and can lower t1. With the left
    // edge at 0 and a line from x = -10 to 30, p = -40 and q = -10, so t0 becomes 0.25.
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {x0 - left, rightEdge - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this edge, so it is either wholly outside it or not limited by
        // it; this also avoids dividing by zero.
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f)
                return false;
            continue;
        }
        const float r = q[i] / p[i];
        if (p[i] < 0.0f)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    const float ax = x0 + dx * t0, ay = y0 + dy * t0;
    const float bx = x0 + dx * t1, by = y0 + dy * t1;
    const float lx = bx - ax, ly = by - ay;
    const float length = std::sqrt(lx * lx + ly * ly);
    // The length is a divisor below, so a line cut down to a point has to stop here.
    if (!(length > 1e-4f))
        return false;
    // A quad along the line, `width` across it; its corners turn the same way as an upright quad's.
    float nx = -ly / length * width, ny = lx / length * width;
    // This cross product equals length times width, so the sides are swapped only for a negative
    // width.
    if (lx * ny - ly * nx < 0.0f) {
        nx = -nx;
        ny = -ny;
    }
    FEDrawQuad quad;
    // Starting half a width to one side centres the quad on the line.
    quad.corner[0] = ax - nx * 0.5f;
    quad.corner[1] = ay - ny * 0.5f;
    quad.right[0] = lx;
    quad.right[1] = ly;
    quad.up[0] = nx;
    quad.up[1] = ny;
    quad.colour = colour;
    return FEDrawList::Add(quad);
}

int DrawRoads(const HudMinimapView& view)
{
    const float s = Scale(view);
    // The scale must be positive because the reach below divides by it. A 200 by 200 panel at 0.5
    // has a half diagonal of about 141, which gives a reach of about 283 metres.
    if (!(s > 0.0f) || !WRoadNetwork::IsValid())
        return 0;
    // The world square around the car that covers the panel whichever way the car points.
    const float reach = 0.5f * std::sqrt(view.width * view.width + view.height * view.height) / s;
    const int segments = std::min(WRoadNetwork::GetSegmentCount(), kMaxSegmentsWalked);
    int lines = 0;
    for (int i = 0; i < segments && lines < kMaxRoadLines; ++i) {
        const RoadSegment* segment = WRoadNetwork::GetSegment(i);
        const RoadNode* a = segment != nullptr ? WRoadNetwork::GetNode(segment->node[0]) : nullptr;
        const RoadNode* b = segment != nullptr ? WRoadNetwork::GetNode(segment->node[1]) : nullptr;
        if (a == nullptr || b == nullptr)
            continue;
        bVector3 h0, h1;
        segment->GetHandle(0, &h0);
        segment->GetHandle(1, &h1);
        const bVector3 p0 = a->Position(), p1 = b->Position();
        // The handles are offsets from their own nodes, so adding the node positions gives the
        // curve's control points.
        const bVector3 c0 = p0 + h0, c1 = p1 + h1;
        // The curve lies inside its control points' box: a box off the square is not drawn.
        const float minX = std::min({p0.x, c0.x, c1.x, p1.x}), maxX = std::max({p0.x, c0.x, c1.x, p1.x});
        const float minZ = std::min({p0.z, c0.z, c1.z, p1.z}), maxZ = std::max({p0.z, c0.z, c1.z, p1.z});
        if (maxX < view.car.x - reach || minX > view.car.x + reach || maxZ < view.car.z - reach ||
            minZ > view.car.z + reach)
            continue;
        const int pieces = segment->IsCurved() ? kCurvePieces : 1;
        float px = 0.0f, py = 0.0f;
        ToPanel(view, p0, &px, &py);
        for (int k = 1; k <= pieces && lines < kMaxRoadLines; ++k) {
            float qx = 0.0f, qy = 0.0f;
            // The last piece ends on the node itself rather than a computed point, so segments
            // sharing a node meet exactly.
            ToPanel(view, k == pieces ? p1 : CurvePoint(p0, c0, c1, p1, float(k) / float(pieces)), &qx, &qy);
            // Lines that fall outside the panel do not count towards the limit.
            lines += DrawLine(view, px, py, qx, qy, kRoadWidth, kRoadColour) ? 1 : 0;
            px = qx;
            py = qy;
        }
    }
    return lines;
}

int DrawRoute(const HudMinimapView& view, const std::vector<bVector3>& route)
{
    int lines = 0;
    // A route of fewer than two points draws nothing.
    for (size_t i = 1; i < route.size() && lines < kMaxRouteLines; ++i) {
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        ToPanel(view, route[i - 1], &x0, &y0);
        ToPanel(view, route[i], &x1, &y1);
        lines += DrawLine(view, x0, y0, x1, y1, kRouteWidth, kRouteColour) ? 1 : 0;
    }
    return lines;
}

RouteProgress FindRouteProgress(const std::vector<bVector3>& route, const bVector3& car, size_t fromPiece)
{
    RouteProgress progress;
    // The size is tested first because size() - 1 would wrap round for an empty route.
    if (route.size() < 2 || fromPiece >= route.size() - 1)
        return progress;
    // The search looks only a limited way ahead, so the match cannot jump to a much later part of
    // the route that passes close to the car.
    const size_t last = std::min(route.size() - 2, fromPiece + kRouteSearchPieces);
    float best = INFINITY;
    for (size_t i = fromPiece; i <= last; ++i) {
        const bVector3& a = route[i];
        const bVector3& b = route[i + 1];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length2 = dx * dx + dz * dz;
        // t is how far along the piece the nearest point lies. For a piece from (0, 0) to (10, 0)
        // and a car at (4, 3), t = 40 / 100 = 0.4, the point is (4, 0) and the squared distance 9.
        // A piece with almost no length uses its start.
        float t = length2 > 1e-6f ? ((car.x - a.x) * dx + (car.z - a.z) * dz) / length2 : 0.0f;
        t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
        const bVector3 on = a + (b - a) * t;
        const float ex = car.x - on.x, ez = car.z - on.z;
        // Height is left out of the distance. A car position that is NaN fails the comparison
        // below for every piece, so the progress stays invalid.
        const float d2 = ex * ex + ez * ez;
        // The first of equally near pieces: the car has not passed the later one yet.
        if (d2 < best) {
            best = d2;
            progress.piece = i;
            progress.at = on;
            progress.valid = true;
        }
    }
    return progress;
}

int DrawRouteAhead(const HudMinimapView& view, const std::vector<bVector3>& route, const RouteProgress& progress)
{
    // Without a usable position the whole route is drawn.
    if (!progress.valid || progress.piece + 1 >= route.size())
        return DrawRoute(view, route);
    int lines = 0;
    float x0 = 0.0f, y0 = 0.0f;
    ToPanel(view, progress.at, &x0, &y0);
    // The first line runs from the car's point on the route to the end of its piece; later ones
    // join the remaining points.
    for (size_t i = progress.piece + 1; i < route.size() && lines < kMaxRouteLines; ++i) {
        float x1 = 0.0f, y1 = 0.0f;
        ToPanel(view, route[i], &x1, &y1);
        lines += DrawLine(view, x0, y0, x1, y1, kRouteWidth, kRouteColour) ? 1 : 0;
        // The start moves on even when the line was not drawn, so a stretch outside the panel does
        // not bend the next line.
        x0 = x1;
        y0 = y1;
    }
    return lines;
}

} // namespace HudMinimap
