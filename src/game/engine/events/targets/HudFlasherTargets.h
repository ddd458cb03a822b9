#pragma once
// What the HUD message (flasher) and HUD toggle events reach of the HUD, the front end and the data
// layer: the generic message element and the fade-to-black element of a player's HUD, the mission
// HUD state record, the localiser's string table, the data layer's integer queries and the button
// glyphs. Global services are null while they do not exist; callers then do nothing.
#include "game/engine/events/targets/TargetInstance.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IVehicle;

// The HUD element that flashes short texts. Three message lists: 1 (3 slots), 2 (10 slots), any
// other value the third (10 slots).
class IGenericMessage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IGenericMessage)
    // Stores the message (up to 511 characters of `text`) in a slot of the chosen list; true when it
    // got one. mode 1 plays once, 2 loops until hidden.
    virtual bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                      uint32_t priority, uint32_t timed, uint32_t timer, uint32_t reserved, uint32_t sound) = 0;
    // Hides every slot of the list that shows a looping message of that priority.
    virtual void HideLooping(uint32_t list, uint32_t priority) = 0;
};

// The HUD's fade to black.
class IFadeToBlack : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IFadeToBlack)
    // Plays the fade-to-black script and marks the HUD black.
    virtual void FadeIn() = 0;
    virtual void FadeOut() = 0;
};

// The HUD's mission settings: one record shared by the HUD elements, which draw from it. Mission
// constraints are named by their keys (0 for none).
struct MissionHudState : Targets::GlobalInstance<MissionHudState> {
    static constexpr int kLabelSize = 64;

    // The distance-to-location element's settings.
    struct DistanceDisplay {
        bool active = false;
        IVehicle* vehicle = nullptr;
        uint32_t location = 0;
        char label[kLabelSize] = {};
        bool show = false;
    };

    uint32_t speedBreakerActive = 0;
    uint32_t timerTarget = 0;
    uint32_t distanceBarTarget = 0;
    uint32_t statusTarget = 0;
    uint32_t damageTarget = 0;
    uint32_t bossDamageTarget = 0;
    char bossLabel[kLabelSize] = {};
    DistanceDisplay distanceDisplay;
    char flasherTimerText[kLabelSize] = {};
    uint32_t flasherTimerType = 0;
    uint32_t opponentIconId = 0;
    uint32_t timerType = 0;
    uint32_t worldDamageDisplay = 0;
    uint8_t pursuitBarVisible = 0;
    uint8_t rvmVisible = 0;
    uint8_t minimapVisible = 0;
};

// The front end's string table.
class FELocalizer : public Targets::GlobalInstance<FELocalizer> {
public:
    virtual ~FELocalizer() = default;
    // Whether the table holds a string under `key` (a bStringHash).
    virtual bool HasString(uint32_t key) const = 0;
    // The string under `key`, or null.
    virtual const char* GetString(uint32_t key) const = 0;
};

// The data layer's integer queries.
class DALManager : public Targets::GlobalInstance<DALManager> {
public:
    virtual ~DALManager() = default;
    // True, with the value, when the data layer answers `query`.
    virtual bool GetInt(uint32_t query, int32_t* value) = 0;
};

// The front end's button glyphs.
class FEButtonGlyphs : public Targets::GlobalInstance<FEButtonGlyphs> {
public:
    virtual ~FEButtonGlyphs() = default;
    virtual int GetControllerKind() const = 0;
    // The glyph of the game action `actionKey` (its attribute key) from the data layer's answer.
    virtual uint32_t GlyphFor(int32_t value, uint32_t actionKey, int controllerKind) const = 0;
};
