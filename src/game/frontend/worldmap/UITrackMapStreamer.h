#pragma once
// UITrackMapStreamer: the pan-and-zoom view of the district map's 3072 x 3072-pixel background.
// It keeps a centre (map pixels) and a zoom (screen pixels per map pixel) on cubic tweens, keeps
// the view on the image, places the background clip in the movie and converts between world
// ground points, map pixels and screen pixels. Its owner (the district view) hears when a zoom
// change and a pan have settled.
#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/frontend/worldmap/Tween.h"

namespace FE {

class IMapViewOwner {
public:
    virtual ~IMapViewOwner() = default;
    // The owning screen has built its icons (the background is only placed from then on).
    virtual bool MapViewPopulated() const = 0;
    virtual void OnZoomSettled() = 0;
    virtual void OnPanSettled() = 0;
};

class UITrackMapStreamer {
public:
    static constexpr float kMapSize = 3072.0f;
    static constexpr float kMinZoom = 0.45f, kMaxZoom = 1.0f;
    static constexpr float kPanSeconds = 0.77f, kPanWhileZoomSeconds = 0.37f, kZoomSeconds = 0.37f;

    // The background clip "mciMapBackground" of screen `screenId`; `screenWidth` 1280 or 960.
    UITrackMapStreamer(int32_t screenId, IMapViewOwner* owner, float screenWidth = 1280.0f);
    virtual ~UITrackMapStreamer();
    UITrackMapStreamer(const UITrackMapStreamer&) = delete;
    UITrackMapStreamer& operator=(const UITrackMapStreamer&) = delete;

    static UITrackMapStreamer* Current();

    // World ground point <-> map pixels.
    static MapPoint WorldToMap(MapPoint world);
    static MapPoint MapToWorld(MapPoint map);

    void SetScreenSize(float width, float height);
    MapPoint GetDefaultCentre() const;
    float GetZoom() const;
    MapPoint GetCentre() const { return {pan[0].value, pan[1].value}; }
    MapPoint GetCentreTarget() const { return {pan[0].target, pan[1].target}; }
    float GetZoomTarget() const { return zoom.target; }
    bool ZoomRunning() const { return !zoom.IsIdle(); }

    void SetCentre(MapPoint map);
    void SnapCentre(MapPoint map);
    void SetCentreWorld(MapPoint world, bool snap);
    void SetCentreWorldNow(MapPoint world);
    void SetZoomTarget(float z);
    void AddZoom(float amount, float frameSeconds);
    void SetZoomNow(float z);

    // World point to screen with the current (or a given) centre and zoom.
    MapPoint MapToScreen(MapPoint world) const;
    MapPoint MapToScreen(MapPoint world, MapPoint centre, float z) const;
    MapPoint ScreenToMap(MapPoint screen) const;
    MapPoint ScreenToWorld(MapPoint screen) const;
    void ComputeTransform();
    const float* Transform() const { return transform; }

    void PlaceBackground(bool force);
    void Update(float frameSeconds);
    void ClampView();

    // Clears the record of the last placed background (shared by all instances).
    static void ResetPlacedRecord();

    float screenWidth = 1280.0f, screenHeight = 720.0f;
    float halfWidth = 640.0f, halfHeight = 360.0f;
    float mapWidth = kMapSize, mapHeight = kMapSize;
    Tween pan[2];
    Tween zoom;
    bool zoomTweenActive = false;
    bool panMoved = false;
    MapClip backgroundClip;
    float transform[16] = {};

private:
    void AllowedRange(float z, float& x0, float& x1, float& y0, float& y1) const;
    void SetPanDurations(float seconds);
    IMapViewOwner* mOwner;
};

} // namespace FE
