#pragma once
// FEWorldMapStateManager: the front-end flow of one visit to the world map. Its type sets the
// mode: career mode (choosing an event starts it through the hub) or quick-race mode (opened from
// the pause menu's map entry), and in-event mode when a race or mission runs. It pushes the
// district view, routes the player's input while the map is browsed and exits to its parent with
// 0 (back to the game), 4 (an event was chosen) or 6 (a shop was chosen).
//
// Not yet part of this flow: the load sequence of the map's textures, background pack, chops and
// route data, the save, pause and messenger children.
#include "game/frontend/framework/FEStateManager.h"
#include "game/frontend/worldmap/FEWorldMapFeatured.h"
#include "game/frontend/worldmap/WorldMapServices.h"

namespace FE {
class FEWMDistrictViewScreen;
class FEWMScreen;
}

class FEWorldMapStateManager : public FEStateManager {
public:
    enum MapState : int32_t { kEntering = 0, kBrowsing = 3, kEventChosen = 4, kWorldView = 5, kQuickRaceSetup = 6, kExiting = 11 };
    static constexpr int32_t kExitBack = 0, kExitEvent = 4, kExitShop = 6;
    static constexpr float kSelectDelay = 0.5f;
    static constexpr float kInputCooldown = 0.5f;

    // Types: 0 career, 1 career (in-event while an event runs), 2 in-event, 3 quick race,
    // 4 quick race keeping the district view.
    explicit FEWorldMapStateManager(int32_t type, bool eventRunning = false, int32_t runningRaceType = -1);
    ~FEWorldMapStateManager() override;
    static FEWorldMapStateManager* Create(int32_t type);
    static FEWorldMapStateManager* Current();

    // Who receives the hub's event start; by default the typed message is sent to the port
    // "Frontend" (queue 0). Null puts the default back.
    using HubEventSender = void (*)(const FE::MHubEventStart& message);
    static void SetHubEventSender(HubEventSender sender);

    void Start() override;
    void OnEnterComplete() override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadButton4() override;
    void OnCommand(int32_t code) override;
    bool HandleMessage(int32_t message) override { return message == 12; }
    void Update() override;
    void UpdateWithFrameTime(float frameSeconds);

    FE::FEWMDistrictViewScreen* District() const;
    FE::FEWMScreen* WorldViewScreen() const;
    // Hides the district view and runs the world view (type 0) as the child.
    void OpenWorldView();
    void OnWorldViewExited(int32_t exitCode);
    // A game-mode hub is current and may start an event now.
    bool CanStartEvent() const { return FE::WorldMapServices().HasHub(); }

    FE::FEWMFlowState mapState;
    bool keepDistrictView = false;
    int32_t selectedEvent = -1;
    float selectDelay = 0.0f;
    int32_t featuredRow = 0;
    int32_t hubEventsSent = 0;
    // The world view's cursor as a world point, stored by the world-view flow when it exits.
    float savedCursorPoint[2] = {};
};
