#pragma once
// FE::FEWMWorldViewScreen: the overview map of the whole city (screen 80, "WorldView"), without
// panning or zooming. The district under the cursor (world zones of types 50-53) is highlighted
// and its summary shown; a three-page statistics popup opens over it. The city occupies a fixed
// 688-pixel square of the virtual screen.
#include "game/frontend/worldmap/FEWMScreen.h"

namespace FE {

class FEWMWorldViewScreen : public FEWMScreen {
public:
    static constexpr int32_t kScreenId = 80;
    static constexpr const char* kScreenName = "WorldView";
    static constexpr int32_t kDistrictCount = 4;
    static constexpr int32_t kFirstDistrictZone = 50;

    explicit FEWMWorldViewScreen(int32_t screenId = kScreenId, const char* movieName = kScreenName);
    ~FEWMWorldViewScreen() override;
    static FEWMWorldViewScreen* Current();
    static void RegisterScreen();

    void UpdateWidescreen(float width);
    void UpdateFrame(float frameSeconds) override;
    // The help texts, the featured character, the base's icons, the career header, the
    // quick-race title and the hovered district.
    void RefreshMap() override;
    // The movie came in after the refresh: the base's icons, the help, featured character and
    // header texts, and the hovered district's summary again.
    void OnMovieArrived() override;
    // The base's filter, then the hovered district's summary.
    void RefreshFilterDisplay() override;
    int32_t GetMapKind() const override { return 2; }
    MapPoint WorldToScreen(MapPoint world) const override;
    MapPoint ScreenToWorld(MapPoint screen) const override;
    float GetHeadingDegrees(MapPoint direction) const override;
    const float* GetMapTransform() const override { return layoutTransform; }
    void OnCursorMoved(MapPoint from, MapPoint to) override;
    // The road-network clip is sized and centred over the world box (-8000, 6000)-(4000, -6000).
    void LayoutMap() override;
    void OnIconLeave(MoxMapItem* icon) override;
    void OnIconEnter(MoxMapItem* icon) override;
    // Snapping to icons and event routes belong to the mission view (the base's `selected`) only.
    void SnapCursorToIcon() override;
    void ShowEventRoute(uint32_t eventKey) override;
    // Rebuilds the world-to-screen transform for the current screen width.
    void ResetLayout();

    // The district (0-3) whose zone holds the world point, -1 for none.
    static int32_t DistrictAt(MapPoint world);
    void UpdateHoveredDistrict();
    void EnterDistrict(int32_t district, bool switching);
    void LeaveDistrict(int32_t district, bool switching);
    void ToggleStatsPopup();
    void ChangeStatsPage(int32_t direction);
    // The summary popup's page is the filter: the next (1) or previous filter.
    void ChangeSummaryPage(int32_t direction);
    // The default view (the districts) or the mission view: one event, the one the world map
    // asked for, with its data sheet and route.
    void InitView(bool mission);
    // In mission view: the mission icon is hidden, removed and deleted.
    void RemoveMissionIcon();

    int32_t hoveredDistrict = -1;
    bool statsOpen = false;
    int32_t statsPage = 0;
    float layoutTransform[16] = {};
    float lastShownPlayTimeSecond = 0.0f;

private:
    void SendHelpAndFeatured();
    void SendHeader();
    bool mMuteDistrictOver = false;
};

} // namespace FE
