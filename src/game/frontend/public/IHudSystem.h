#pragma once
// What the rest of the game asks of the HUD beyond the HUD objects themselves (IHud.h): the HUD
// manager, the minimap and its resources, the HUD's text hash, the scene overlay and the mission HUD
// state record. Reached through Seam<IHudSystem>; the methods below are the do-nothing default used
// while the HUD is absent: no minimap, no mission HUD state.
#include "game/engine/Seam.h"
#include "game/frontend/public/MissionHudState.h"

#include <cstdint>
#include <string>

struct GpsRoute;
class IPlayer;
namespace UCOM {
class Object;
}

class IHudSystem {
public:
    static constexpr const char* kSubsystem = "HUD";
    virtual ~IHudSystem() = default;

    // FeHudManager::Create.
    virtual void CreateHudManager() {}
    // A player's HUD (FEngHud) of `type` from the HUD package `package`, for `player` with index
    // `playerIndex`; null while no HUD can be made. DestroyPlayerHud deletes one made here.
    virtual UCOM::Object* CreatePlayerHud(int type, const char* package, IPlayer* player, int playerIndex)
    {
        (void)type, (void)package, (void)player, (void)playerIndex;
        return nullptr;
    }
    virtual void DestroyPlayerHud(UCOM::Object* hud) { (void)hud; }
    // The HUD minimap: whether it exists; a route shown on it and removed; its resources loaded.
    virtual bool HasMinimap() { return false; }
    virtual void ShowRoute(const GpsRoute* route) { (void)route; }
    virtual void RemoveRoute() {}
    virtual void LoadMinimapResources() {}
    // The HUD's text hash of a formatted name (FEngHashPrintf hashes its result with it).
    virtual uint32_t HashName(const char* text) { (void)text; return 0; }
    // The scene overlay: on with a text, off.
    virtual void ShowSceneOverlay(const char* text) { (void)text; }
    virtual void HideSceneOverlay() {}
    // Scenes that hide the HUD while they play: each playing one is counted, and the HUD stays
    // hidden while the count is above 0.
    virtual void AddHudHidingScene() {}
    virtual void RemoveHudHidingScene() {}
    virtual int HudHidingScenes() { return 0; }
    virtual bool IsSceneOverlayOn() { return false; }
    virtual const char* SceneOverlayText() { return ""; }
    // A short notice (text, icon, kind, car icon, flags) on the first local player's HUD; false
    // without one.
    virtual bool ShowHudNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags)
    {
        (void)text, (void)icon, (void)kind, (void)carIcon, (void)flags;
        return false;
    }
    // One line on what the HUDs did over the run ("" while the HUD is absent).
    virtual std::string DescribeRun() { return {}; }
    // The mission HUD state record while it exists, else null.
    virtual MissionHudState* GetMissionHudState() { return nullptr; }
    // The gameplay statistics table was rebuilt: the milestone tracker forgets its entry.
    virtual void OnStatisticsRebuilt() {}
};
