#pragma once
// What events reach of the HUD: the elements on a player's HUD object (UCOM interfaces), the
// minimap and HUD resources, and the flasher (HUD message) events. The mission HUD state is
// MissionHudState (HudFlasherTargets.h).
#include "game/engine/events/targets/HudFlasherTargets.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/TargetInstance.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IGps;

class IHud : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IHud)
    // Plays the HUD's speed-breaker scripts (argument: not on).
    virtual void SetSpeedBreakerDisplay(bool off) = 0;
    virtual void Refresh(IPlayer* player) = 0;
    // Switches the HUD's fade off.
    virtual void FadeOff() = 0;
    virtual bool IsShowing() const = 0;
};

class ICountdown : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ICountdown)
    virtual void Start(int value) = 0;
};

class ITimeExtension : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITimeExtension)
    virtual void Show(IPlayer* player, float seconds) = 0;
};

class IRaceOverMessage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRaceOverMessage)
    virtual void Show(IPlayer* player, int result) = 0;
};

class IInfractions : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IInfractions)
    virtual void Show(const char* text) = 0;
};

// HUD services outside a player's HUD.
class IHudServices : public Targets::GlobalInstance<IHudServices> {
public:
    struct Route;
    virtual ~IHudServices() = default;
    // The HUD minimap; false when it does not exist.
    virtual bool HasMinimap() const = 0;
    virtual void ShowRoute(const void* route) = 0;
    virtual void RemoveRoute() = 0;
    virtual void LoadMinimapResources() = 0;
    // The HUD's text hash of a formatted name (FEngHashPrintf hashes its result with it).
    virtual uint32_t HashName(const char* text) const = 0;
};

// The flasher (HUD message) events, posted for other events through their catalogue.
class IFlasherEvents : public Targets::GlobalInstance<IFlasherEvents> {
public:
    virtual ~IFlasherEvents() = default;
    // Posts EFlasherGeneric in queue 0.
    virtual void PostFlasherGeneric(int playerIndex, const char* text, uint32_t value1, uint32_t icon,
                                    uint32_t value2, uint32_t value3, uint32_t value4) = 0;
};

// ShowPlayerFlasher: when the player is local and its HUD is showing, an EFlasherGeneric with the
// player's index, the localised text of `textKey`, 1, the icon, 1, 1 and the tag.
void ShowPlayerFlasher(uint32_t textKey, uint32_t icon, uint32_t tag, IPlayer* player, int flag);
