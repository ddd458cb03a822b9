#pragma once
// FE::FEWMDistrictViewScreen: the street-level map (screen 79, "DistrictView"). On top of the map
// screen base it shows the background through a UITrackMapStreamer, pans at the screen edges while
// the cursor moves, zooms by input with start and stop sounds, frames a hovered event beside its
// information popup, frames the events new on this visit and shows the filter bar.
#include "game/frontend/worldmap/FEWMScreen.h"
#include "game/frontend/worldmap/UITrackMapStreamer.h"
#include "game/frontend/worldmap/WorldMapStandings.h"

namespace FE {

// The localised name of a filter (0-14; empty otherwise): the district view's names, or the
// names the other map screens show.
const char* FEWMFilterName(int32_t filter, bool districtNames);

class FEWMDistrictViewScreen : public FEWMScreen, public IMapViewOwner {
public:
    static constexpr int32_t kScreenId = 79;
    static constexpr const char* kScreenName = "DistrictView";
    static constexpr float kPopupWidth = 336.0f;

    explicit FEWMDistrictViewScreen(int32_t screenId = kScreenId, const char* movieName = kScreenName);
    ~FEWMDistrictViewScreen() override;
    static FEWMDistrictViewScreen* Current();
    // Registers screen 79 in the screen table.
    static void RegisterScreen();

    // IMapViewOwner
    bool MapViewPopulated() const override { return populated; }
    void OnZoomSettled() override;
    void OnPanSettled() override {}

    void UpdateWidescreen(float width);
    void UpdateFrame(float frameSeconds) override;
    void RefreshMap() override;
    // The movie came in after the refresh: the base's icons, the bounty level and the filter bar again.
    void OnMovieArrived() override;
    void PlaceCursorAtWorld(MapPoint world) override;
    void RefreshFilterDisplay() override;
    int32_t GetMapKind() const override { return 1; }
    void UpdateRouteTransform() override;
    void OnZoomOutStart() override;
    void OnZoomOutStop() override;
    void OnZoomInStart() override;
    void OnZoomInStop() override;
    void LayoutMap() override;
    void OnIconLeave(MoxMapItem* icon) override;
    void OnIconEnter(MoxMapItem* icon) override;
    void MoveCursor(MapPoint velocity) override;
    bool Zoom(float amount) override;
    MapPoint WorldToScreen(MapPoint world) const override;
    float GetHeadingDegrees(MapPoint direction) const override;
    MapPoint ScreenToWorld(MapPoint screen) const override;
    void OnIconsBuilt() override;
    void ShowEventRoute(uint32_t eventKey) override;
    const float* GetMapTransform() const override;

    void RebuildMapView();
    // Opens the highlighted event's sheet in its open form (button 4): frames the event, hides the
    // other places and shows its route.
    void OpenEventInfo();
    // Ends the selection: the sheet, the route and the hidden places return to browsing.
    void CloseSelection();
    bool IsStoryEventOutsideEvent(const MoxMapItem* icon) const;
    void HideOtherIcons(const MoxMapItem* keep);
    void ShowPlaceIcons();
    void FitIconsInView();
    // Frames an icon: the world centre, the zoom and the popup's screen position.
    void FrameEvent(const MoxMapItem* icon, MapPoint& centre, float& zoom, MapPoint& popup) const;
    MapPoint FocusIcon(MoxMapItem* icon, bool centreOnly, bool computeOnly);
    void RefreshFilterBar();
    // The filter page: the next (1) or previous filter, the first change with the bar's hint.
    void ChangeFilterPage(int32_t direction);
    // The localised filter name for this map kind (empty for filters outside 0-14).
    const char* GetFilterName(int32_t filter) const;
    // The selected bar of the filter bar and the bar count.
    static int32_t FilterBarCount(bool careerMode) { return careerMode ? 6 : 12; }
    static int32_t FilterBar(bool careerMode, int32_t filter);
    void UpdateIconPositions(bool force);

    UITrackMapStreamer* MapView() const { return mapView; }

    bool pendingCentre = false;
    MapPoint pendingCentreWorld;
    bool routeTransformDirty = false;
    bool zoomingIn = false;
    bool zoomInSoundOn = false, zoomOutSoundOn = false;
    // The quick-race map's online standings of the event icons.
    WorldMapStandings standings;
    // Starts the standings (once per screen) when the player is logged in on the quick-race map.
    void StartStandings();

private:
    UITrackMapStreamer* mapView = nullptr;
    bool mPlacedValid = false;
    MapPoint mPlacedCentre;
    float mPlacedZoom = 0.0f;
};

} // namespace FE
