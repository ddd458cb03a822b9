/*
 * Keeps the view of the world map: a centre in map units and a zoom, both moved by tweens, and the
 * background clip placed to match. Setters clamp and store targets; Update then advances the
 * tweens, pulls the centre back inside the map, places the background and tells the owner when a
 * zoom or pan has settled. World, map and screen points convert through the same world square and
 * the current centre and zoom. The current view and the last placement are shared by all
 * instances.
 */
#include "game/frontend/worldmap/UITrackMapStreamer.h"

#include "game/frontend/worldmap/WorldMapServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace FE {

namespace {

UITrackMapStreamer* gCurrent = nullptr;

// The last placed background: shared by every map view, so a rebuilt view with the same centre
// and zoom does not place it again.
struct PlacedRecord {
    bool valid = false;
    float cx = 0.0f, cy = 0.0f, z = 0.0f;
} gPlaced;

// The world square the map covers: x runs from -7450 to 4210 and y from 6700 down to -4960.
constexpr double kWorldWest = -7450.0, kWorldNorth = 6700.0, kWorldSpan = 11660.0;

// When the view is larger than the map, lo exceeds hi and the upper bound wins: 5 between 10 and 8
// becomes 10, then 8. std::clamp is undefined for such a range.
float ClampUpperLast(float v, float lo, float hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

} // namespace

// The screen size and the zoom have to be set before the centre, because the allowed range is
// computed from both.
UITrackMapStreamer::UITrackMapStreamer(int32_t screenId, IMapViewOwner* owner, float width) : mOwner(owner)
{
    for (Tween* t : {&pan[0], &pan[1], &zoom})
        *t = Tween{};
    SetScreenSize(width, 720.0f);
    SetPanDurations(kPanSeconds);
    zoom.duration = kZoomSeconds;
    backgroundClip.screenId = screenId;
    std::snprintf(backgroundClip.path, sizeof backgroundClip.path, "%s", "mciMapBackground");
    // The zoom is set before the default centre so the centre is clamped at the real zoom.
    SetZoomNow(1.0f);
    SnapCentre(GetDefaultCentre());
    for (int i = 0; i < 16; ++i)
        transform[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    gCurrent = this;
}

UITrackMapStreamer::~UITrackMapStreamer()
{
    // A newer view may have registered itself before this one goes away, and its entry must
    // survive.
    if (gCurrent == this)
        gCurrent = nullptr;
}

UITrackMapStreamer* UITrackMapStreamer::Current()
{
    return gCurrent;
}

void UITrackMapStreamer::ResetPlacedRecord()
{
    gPlaced = PlacedRecord{};
}

// The conversions run in double so a round trip through screen pixels keeps world points to a
// thousandth of a unit.
MapPoint UITrackMapStreamer::WorldToMap(MapPoint w)
{
    // World y grows northwards and map y downwards, hence the reversed subtraction. World (-7450,
    // 6700) becomes map (0, 0), and world x -1620 falls halfway across.
    return {float((double(w.x) - kWorldWest) / kWorldSpan * kMapSize),
            float((kWorldNorth - double(w.y)) / kWorldSpan * kMapSize)};
}

MapPoint UITrackMapStreamer::MapToWorld(MapPoint m)
{
    return {float(double(m.x) / kMapSize * kWorldSpan + kWorldWest),
            float(kWorldNorth - double(m.y) / kMapSize * kWorldSpan)};
}

void UITrackMapStreamer::SetScreenSize(float width, float height)
{
    screenWidth = width;
    screenHeight = height;
    halfWidth = width * 0.5f;
    halfHeight = height * 0.5f;
}

void UITrackMapStreamer::SetPanDurations(float seconds)
{
    pan[0].duration = seconds;
    pan[1].duration = seconds;
}

float UITrackMapStreamer::GetZoom() const
{
    // The floor keeps the divisions by the zoom finite.
    return std::max(zoom.value, 0.001f);
}

MapPoint UITrackMapStreamer::GetDefaultCentre() const
{
    float p[3] = {}, dir[2] = {};
    // The car's third coordinate serves as world x and its negated first as world y. Without a car
    // the centre is the smallest allowed one, which shows the map's top left corner.
    if (WorldMapServices().PlayerCar(p, dir))
        return WorldToMap({p[2], -p[0]});
    const float z = GetZoom();
    return {halfWidth / z, halfHeight / z};
}

void UITrackMapStreamer::AllowedRange(float z, float& x0, float& x1, float& y0, float& y1) const
{
    z = std::max(z, 0.001f);
    // Half the screen divided by the zoom is the stretch of map seen on either side of the centre.
    // On a 1280 by 720 screen at zoom 2 the centre stays at least 320 from the left edge and 180
    // from the top.
    x0 = halfWidth / z;
    x1 = mapWidth - halfWidth / z;
    y0 = halfHeight / z;
    y1 = mapHeight - halfHeight / z;
}

void UITrackMapStreamer::SetCentre(MapPoint m)
{
    float x0, x1, y0, y1;
    // The range is that of the current zoom, not of the zoom's target; ClampView corrects the
    // centre as the zoom moves.
    AllowedRange(GetZoom(), x0, x1, y0, y1);
    pan[0].SetTarget(ClampUpperLast(m.x, x0, x1));
    pan[1].SetTarget(ClampUpperLast(m.y, y0, y1));
    panMoved = true;
}

void UITrackMapStreamer::SnapCentre(MapPoint m)
{
    SetCentre(m);
    pan[0].Snap();
    pan[1].Snap();
}

void UITrackMapStreamer::SetCentreWorld(MapPoint world, bool snap)
{
    SetCentre(WorldToMap(world));
    if (snap) {
        pan[0].Snap();
        pan[1].Snap();
    }
}

void UITrackMapStreamer::SetCentreWorldNow(MapPoint world)
{
    SetCentreWorld(world, true);
    PlaceBackground(true);
}

void UITrackMapStreamer::SetZoomTarget(float z)
{
    z = std::clamp(z, kMinZoom, kMaxZoom);
    zoom.SetTarget(z);
    // Raised even when the zoom is already at the target, so the next Update still reports a
    // settled zoom and restores the normal pan durations.
    zoomTweenActive = true;
    SetPanDurations(kPanWhileZoomSeconds);
}

void UITrackMapStreamer::AddZoom(float amount, float frameSeconds)
{
    // The step starts from the zoom shown now, not from the pending target. An amount of 2 over a
    // 0.05 second frame asks for 0.1 more.
    SetZoomTarget(zoom.value + frameSeconds * amount);
}

void UITrackMapStreamer::SetZoomNow(float z)
{
    SetZoomTarget(z);
    zoom.Snap();
}

MapPoint UITrackMapStreamer::MapToScreen(MapPoint world) const
{
    return MapToScreen(world, GetCentre(), GetZoom());
}

MapPoint UITrackMapStreamer::MapToScreen(MapPoint world, MapPoint centre, float z) const
{
    const double zd = std::max(z, 0.001f);
    const double mx = (double(world.x) - kWorldWest) / kWorldSpan * kMapSize;
    const double my = (kWorldNorth - double(world.y)) / kWorldSpan * kMapSize;
    double sx = halfWidth + (mx - centre.x) * zd;
    const double sy = halfHeight + (my - centre.y) * zd;
    // ScreenToWorld and ScreenToMap subtract this same shift, so the three must change together.
    if (screenWidth < 1280.0f)
        sx += 160.0;
    return {float(sx), float(sy)};
}

MapPoint UITrackMapStreamer::ScreenToWorld(MapPoint s) const
{
    const double z = GetZoom();
    const double sx = double(s.x) - (screenWidth < 1280.0f ? 160.0 : 0.0);
    const double mx = (sx - halfWidth) / z + pan[0].value;
    const double my = (double(s.y) - halfHeight) / z + pan[1].value;
    return {float(mx / kMapSize * kWorldSpan + kWorldWest), float(kWorldNorth - my / kMapSize * kWorldSpan)};
}

MapPoint UITrackMapStreamer::ScreenToMap(MapPoint s) const
{
    const float z = GetZoom();
    const float sx = s.x - (screenWidth < 1280.0f ? 160.0f : 0.0f);
    return {(sx - halfWidth) / z + pan[0].value, (s.y - halfHeight) / z + pan[1].value};
}

void UITrackMapStreamer::ComputeTransform()
{
    const float z = GetZoom();
    const float cx = pan[0].value, cy = pan[1].value;
    // Screen pixels per world unit. The y scale is negated because screen y grows downwards, and
    // the last row moves the world square's north-west corner to where map point (0, 0) appears on
    // screen.
    const float s = float(kMapSize * z / kWorldSpan);
    const float m[16] = {s, 0, 0, 0, 0, -s, 0, 0, 0, 0, 1, 0,
                         halfWidth - z * cx + 7450.0f * s, halfHeight - z * cy + 6700.0f * s, 0, 1};
    std::memcpy(transform, m, sizeof m);
}

void UITrackMapStreamer::PlaceBackground(bool force)
{
    // Returning before the record is written means a later call still places the background once
    // the view is populated.
    if (mOwner == nullptr || !mOwner->MapViewPopulated())
        return;
    const float z = GetZoom();
    const float cx = pan[0].value, cy = pan[1].value;
    // The comparison is with the last placed centre, not the last frame's, so a slow drift adds up
    // until it passes the tolerance.
    if (!force && gPlaced.valid && std::fabs(cx - gPlaced.cx) <= 0.001f && std::fabs(cy - gPlaced.cy) <= 0.001f &&
        z == gPlaced.z)
        return;
    gPlaced = {true, cx, cy, z};
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%.6f", double(mapWidth * z));
    std::snprintf(b, sizeof b, "%.6f", double(mapHeight * z));
    const char* sizeArgs[] = {a, b};
    MapClipCall(backgroundClip, "ChangeMCSize", 2, sizeArgs);
    // The background is placed around the middle of the 1280-wide layout on both screen widths.
    std::snprintf(a, sizeof a, "%.6f", double(640.0f - (cx - mapWidth * 0.5f) * z));
    std::snprintf(b, sizeof b, "%.6f", double(360.0f - (cy - mapHeight * 0.5f) * z));
    const char* posArgs[] = {a, b};
    MapClipCall(backgroundClip, "ChangeMCPosition", 2, posArgs);
}

void UITrackMapStreamer::Update(float frameSeconds)
{
    pan[0].Update(frameSeconds);
    pan[1].Update(frameSeconds);
    zoom.Update(frameSeconds);
    // The clamp needs this frame's zoom and has to run before the background is placed, or a frame
    // could show past the map's edge.
    ClampView();
    PlaceBackground(false);
    if (zoomTweenActive && zoom.IsIdle()) {
        // Cleared before the owner is called, so a zoom started from the callback keeps its own
        // flag and pan durations.
        zoomTweenActive = false;
        SetPanDurations(kPanSeconds);
        if (mOwner != nullptr)
            mOwner->OnZoomSettled();
    }
    if (panMoved && pan[0].IsIdle() && pan[1].IsIdle()) {
        panMoved = false;
        if (mOwner != nullptr)
            mOwner->OnPanSettled();
    }
}

void UITrackMapStreamer::ClampView()
{
    float x0, x1, y0, y1;
    AllowedRange(GetZoom(), x0, x1, y0, y1);
    const MapPoint c = GetCentre();
    // Read before any snap, because SnapCentre overwrites the target.
    const MapPoint target = GetCentreTarget();
    const bool xOut = c.x < x0 || c.x > x1;
    const bool yOut = c.y < y0 || c.y > y1;
    const MapPoint clamped{ClampUpperLast(c.x, x0, x1), ClampUpperLast(c.y, y0, y1)};
    const MapPoint clampedTarget{ClampUpperLast(target.x, x0, x1), ClampUpperLast(target.y, y0, y1)};
    // A snap stops both axes. If only one was outside, the pan is started again towards the
    // clamped target so the other axis finishes its travel; if both were, the view stays at the
    // corner.
    if (xOut) {
        SnapCentre(clamped);
        if (!yOut)
            SetCentre(clampedTarget);
    } else if (yOut) {
        SnapCentre(clamped);
        SetCentre(clampedTarget);
    }
    const bool falling = zoom.state != Tween::kIdle && zoom.target < zoom.value;
    const bool rising = zoom.state != Tween::kIdle && zoom.target > zoom.value;
    float bound = -1.0f;
    if (falling && zoom.value < kMinZoom)
        bound = kMinZoom;
    else if (rising && zoom.value > kMaxZoom)
        bound = kMaxZoom;
    if (bound > 0.0f) {
        zoom.SetTarget(bound);
        zoomTweenActive = true;
        SetPanDurations(kPanWhileZoomSeconds);
    }
}

} // namespace FE
