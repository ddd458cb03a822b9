#pragma once
// HUD toggle and fade events: mission data switches parts of the HUD on and off and points them at
// mission constraints by writing the mission HUD state, then asks the first local player's HUD to
// refresh its elements. Every toggle does nothing without a first local player, its HUD, or the
// mission HUD state. All are created from data or scripts, in queue 0; texts are copied behind the
// events.
#include "game/engine/events/catalogue/EventTargets.h"

// One name (a mission constraint or an opponent) and one 8-bit flag.
#define NIGHTRUN_HUD_TOGGLE_NAME_FLAG(ClassName)                                       \
    class ClassName final : public EventSys::Event {                                   \
    public:                                                                            \
        ClassName(const char* name, int8_t toggle);                                    \
        NIGHTRUN_EVENT(ClassName)                                                      \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*); \
        const char* fName;                                                             \
        int8_t fToggle;                                                                \
    }

// One 8-bit flag.
#define NIGHTRUN_HUD_TOGGLE_FLAG(ClassName)                                            \
    class ClassName final : public EventSys::Event {                                   \
    public:                                                                            \
        explicit ClassName(int8_t toggle);                                             \
        NIGHTRUN_EVENT(ClassName)                                                      \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*); \
        int8_t fToggle;                                                                \
    }

// One 32-bit player index, not read.
#define NIGHTRUN_HUD_FADE(ClassName)                                                   \
    class ClassName final : public EventSys::Event {                                   \
    public:                                                                            \
        explicit ClassName(int32_t playerIndex);                                       \
        NIGHTRUN_EVENT(ClassName)                                                      \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*); \
        int32_t fPlayerIndex;                                                          \
    }

// fConstraint, fTimerType, fToggleTimer.
class EToggleHudTimer final : public EventSys::Event {
public:
    EToggleHudTimer(const char* constraint, int8_t timerType, int8_t toggle);
    NIGHTRUN_EVENT(EToggleHudTimer)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);
    const char* fConstraint;
    int8_t fTimerType;
    int8_t fToggleTimer;
};

NIGHTRUN_HUD_TOGGLE_NAME_FLAG(EToggleHudDistanceBar);       // fConstraint, fToggleDistanceBar
NIGHTRUN_HUD_TOGGLE_NAME_FLAG(EToggleHudCostToStatePoints); // fConstraint, fToggleCostDisplay
NIGHTRUN_HUD_TOGGLE_NAME_FLAG(EToggleHudWorldDamage);       // fConstraint, fToggleDamageBar
NIGHTRUN_HUD_TOGGLE_NAME_FLAG(EToggleHudOpponentIcon);      // fAIOpponentName, fToggleOpponentIcon

// fConstraint, fDisplayText, fTimerType, fToggleTimer.
class EToggleHudFlasherTimer final : public EventSys::Event {
public:
    EToggleHudFlasherTimer(const char* constraint, const char* displayText, int8_t timerType, int8_t toggle);
    NIGHTRUN_EVENT(EToggleHudFlasherTimer)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);
    const char* fConstraint;
    const char* fDisplayText;
    int8_t fTimerType;
    int8_t fToggleTimer;
};

// fBossName, fConstraint, fToggleDamageBar.
class EToggleHudDamage final : public EventSys::Event {
public:
    EToggleHudDamage(const char* bossName, const char* constraint, int8_t toggle);
    NIGHTRUN_EVENT(EToggleHudDamage)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);
    const char* fBossName;
    const char* fConstraint;
    int8_t fToggleDamageBar;
};

// fAIOpponentName, fTargetMarkerName, fToggleDistanceDisplay.
class EToggleHudDistanceToLocation final : public EventSys::Event {
public:
    EToggleHudDistanceToLocation(const char* opponentName, const char* markerName, int8_t toggle);
    NIGHTRUN_EVENT(EToggleHudDistanceToLocation)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);
    const char* fAIOpponentName;
    const char* fTargetMarkerName;
    int8_t fToggleDistanceDisplay;
};

NIGHTRUN_HUD_TOGGLE_FLAG(EToggleHudPursuitBar); // fTogglePursuitBar
NIGHTRUN_HUD_TOGGLE_FLAG(EToggleHudRVM);        // fToggleRVM
NIGHTRUN_HUD_TOGGLE_FLAG(EToggleHudMinimap);    // fToggleMinimap
NIGHTRUN_HUD_FADE(EHudFadeToBlackOn);
NIGHTRUN_HUD_FADE(EHudFadeToBlackOff);

#undef NIGHTRUN_HUD_TOGGLE_NAME_FLAG
#undef NIGHTRUN_HUD_TOGGLE_FLAG
#undef NIGHTRUN_HUD_FADE

namespace EventSys {
extern const EventTypeDescriptor kHudToggleEventTypes[];
extern const uint32_t kHudToggleEventTypeCount;
} // namespace EventSys
