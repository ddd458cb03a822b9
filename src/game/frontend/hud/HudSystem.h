#pragma once
// The HUD system behind Seam<IHudSystem>: the HUD manager (made once at boot) with the mission HUD
// state record, the players' HUDs (FEngHud), the minimap's route and resources, the scene overlay,
// the scenes that hide the HUD and the milestone tracker. It is installed at program start.
#include "game/ai/public/GpsRoute.h"
#include "game/frontend/public/IHudSystem.h"

#include <memory>
#include <string>
#include <vector>

// The HUD's milestone tracker: the statistics entry it follows (cleared on a statistics rebuild).
struct HudMilestoneTracker {
    uint32_t currentEntry = 0;
    void OnStatisticsRebuilt() { currentEntry = 0; }
};

class HudSystem final : public IHudSystem {
public:
    void CreateHudManager() override;
    UCOM::Object* CreatePlayerHud(int type, const char* package, IPlayer* player, int playerIndex) override;
    void DestroyPlayerHud(UCOM::Object* hud) override;
    bool HasMinimap() override { return mManager; }
    void ShowRoute(const GpsRoute* route) override;
    void RemoveRoute() override;
    void LoadMinimapResources() override;
    uint32_t HashName(const char* text) override;
    void ShowSceneOverlay(const char* text) override;
    void HideSceneOverlay() override;
    void AddHudHidingScene() override { ++mHidingScenes; }
    void RemoveHudHidingScene() override
    {
        if (mHidingScenes > 0)
            --mHidingScenes;
    }
    int HudHidingScenes() override { return mHidingScenes; }
    bool IsSceneOverlayOn() override { return mOverlayOn; }
    const char* SceneOverlayText() override { return mOverlayText.c_str(); }
    bool ShowHudNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags) override;
    MissionHudState* GetMissionHudState() override { return mMissionState.get(); }
    void OnStatisticsRebuilt() override { mMilestones.OnStatisticsRebuilt(); }
    std::string DescribeRun() override;

    bool HasManager() const { return mManager; }
    int ManagersCreated() const { return mManagersCreated; }
    const GpsRoute* GetRoute() const { return mRoute; }
    // The points of the route the minimap shows (its own copy of the route last shown; empty
    // without one).
    const std::vector<bVector3>& ShownRoutePoints() const { return mShownRoute.points; }
    // The piece of the shown route the player's car has come to (0 for a route just shown): the
    // minimap draws the route from there on, not the part already driven.
    size_t ShownRoutePiece() const { return mShownRoutePiece; }
    void SetShownRoutePiece(size_t piece) { mShownRoutePiece = piece; }
    int RoutesShown() const { return mRoutesShown; }
    bool MinimapResourcesLoaded() const { return mMinimapResources; }
    const std::string& GetSceneOverlayText() const { return mOverlayText; }
    HudMilestoneTracker& GetMilestoneTracker() { return mMilestones; }
    // HUDs made and deleted so far.
    int GetMadeCount() const { return mMade; }
    int GetLiveCount() const { return mMade - mDestroyed; }
    // Back to the state before the manager was made (tests).
    void Reset();

    static HudSystem& Get();
    static void Install();

private:
    bool mManager = false;
    int mManagersCreated = 0;
    std::unique_ptr<MissionHudState> mMissionState;
    const GpsRoute* mRoute = nullptr;
    GpsRoute mShownRoute;
    size_t mShownRoutePiece = 0;
    int mRoutesShown = 0;
    bool mMinimapResources = false;
    bool mOverlayOn = false;
    std::string mOverlayText;
    int mHidingScenes = 0;
    HudMilestoneTracker mMilestones;
    int mMade = 0;
    int mDestroyed = 0;
    // What the deleted HUDs drew.
    long long mPastFrames = 0, mPastObjects = 0;
    int mPastCountdowns = 0, mPastFlashers = 0; // of the HUDs deleted
    int mPastRouteFrames = 0;
};
