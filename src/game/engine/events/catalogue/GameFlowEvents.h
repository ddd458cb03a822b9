/*
 * Declares events that carry a request as plain public fields, so whoever handles one needs no
 * other context. The two macros stamp out the classes with no argument or one, and the classes
 * with more arguments or copied texts are written out below them. A constructor body shown here
 * passes the size of its own class to EventSys::Event and stores its arguments. The catalogue's
 * type table and its length are declared at the end, next to the data-layer numbers these events
 * read.
 */
#pragma once
// Events that carry requests between gameplay, the front end and the HUD: game modes and logic
// states, pauses, quitting, result and post-mission screens, the world map, reloads, HUD refresh
// and fades, autosave requests, teleports, asset commits, dynamic regions.
#include "game/engine/events/catalogue/CatalogueSupport.h"
#include "game/frontend/public/IFrontEnd.h"

// A forward declaration is enough because EDeleteChildManager only stores a pointer to it.
class FEStateManager;

#include <cstdint>

// The create argument is pasted into the class body as it stands, so an empty one adds nothing.
// The constructor is only declared, so each name listed needs its own definition elsewhere.
#define NIGHTRUN_FLOW_EVENT_0(Name, create)                               \
    class Name final : public EventSys::Event {                           \
    public:                                                               \
        Name();                                                           \
        NIGHTRUN_EVENT(Name)                                              \
        create                                                            \
    };
// For example, EReloadGame gets an explicit constructor taking a uint32_t and a public uint32_t
// fMissionKey. Being explicit, it keeps a bare integer from turning into an event unnoticed.
#define NIGHTRUN_FLOW_EVENT_1(Name, Type, field, create)                               \
    class Name final : public EventSys::Event {                                        \
    public:                                                                            \
        explicit Name(Type value);                                                     \
        NIGHTRUN_EVENT(Name)                                                           \
        create                                                                         \
        Type field;                                                                    \
    };

// Entries ending in a comma and a blank pass an empty create argument; the comma has to stay
// because the macro takes four parameters.
NIGHTRUN_FLOW_EVENT_1(EChangeGameMode, uint32_t, fGameMode, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_1(EQueueFEFlow, uint32_t, fFlowKey, )
NIGHTRUN_FLOW_EVENT_1(EReloadGame, uint32_t, fMissionKey, )
NIGHTRUN_FLOW_EVENT_1(EMessengerPause, uint32_t, fValue, )
NIGHTRUN_FLOW_EVENT_0(EWorldMapOn, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_1(EShowResults, uint32_t, fRequestKind, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_1(EShowMilestones, uint32_t, fValue, )
NIGHTRUN_FLOW_EVENT_0(EShowTotalledAnim, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_0(EAutoSave, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_0(ECancelAutoSaveRequest, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_0(EServiceTeleports, )
NIGHTRUN_FLOW_EVENT_0(ERefreshHud, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_1(ESetShouldDeleteHuds, uint8_t, fFlag, )
NIGHTRUN_FLOW_EVENT_1(EHudFadeOff, int32_t, fPlayerIndex, )
NIGHTRUN_FLOW_EVENT_0(ELoadMinimapResources, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_0(EMagicBlackCurtain, )
NIGHTRUN_FLOW_EVENT_0(EMagicBlackCurtainOff, )
NIGHTRUN_FLOW_EVENT_0(ECommitAudioAssets, )
NIGHTRUN_FLOW_EVENT_0(ECommitRenderAssets, )
NIGHTRUN_FLOW_EVENT_0(EResetProps, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_FLOW_EVENT_1(EDeleteChildManager, FEStateManager*, fManager, )

#undef NIGHTRUN_FLOW_EVENT_0
#undef NIGHTRUN_FLOW_EVENT_1

class EChangeState final : public EventSys::Event {
public:
    // The base cannot know the size of the derived object, so it is passed in. Using sizeof keeps
    // it right when fields are added, and final rules out a larger subclass that would report too
    // small a size.
    EChangeState(uint32_t owner, uint32_t state) : EventSys::Event(sizeof(EChangeState)), fOwner(owner), fState(state) {}
    NIGHTRUN_EVENT(EChangeState)
    uint32_t fOwner; // runtime-instance keys
    uint32_t fState;
};

class EQuitToFE final : public EventSys::Event {
public:
    EQuitToFE(uint32_t requestKind, uint32_t value)
        : EventSys::Event(sizeof(EQuitToFE)), fRequestKind(requestKind), fValue(value)
    {
    }
    NIGHTRUN_EVENT(EQuitToFE)
    uint32_t fRequestKind;
    uint32_t fValue;
};

class EPause final : public EventSys::Event {
public:
    // The kind is held in 8 bits, so a wider value passed here is reduced modulo 256: 256 would
    // arrive as 0.
    EPause(uint32_t requester, uint8_t kind) : EventSys::Event(sizeof(EPause)), fRequester(requester), fPauseKind(kind) {}
    NIGHTRUN_EVENT(EPause)
    uint32_t fRequester;
    uint8_t fPauseKind;
};

// Acts in its constructor; firing does nothing.
class EShowPostMission final : public EventSys::Event {
public:
    explicit EShowPostMission(const char* text);
    NIGHTRUN_EVENT_NO_ACTION(EShowPostMission)
    const char* fText; // the poster's text, used during construction only
};

class EShowPostMissionFlow final : public EventSys::Event {
public:
    // Either text may be null, so code that reads fText or fMovie has to test each one separately.
    EShowPostMissionFlow(const char* text, const char* movie);
    NIGHTRUN_EVENT(EShowPostMissionFlow)
    NIGHTRUN_EVENT_CREATE
    const char* fText;  // copies in the queue, or null
    const char* fMovie;
};

class EShowMissionSelectionSet final : public EventSys::Event {
public:
    EShowMissionSelectionSet(const char* setName, uint32_t on);
    NIGHTRUN_EVENT(EShowMissionSelectionSet)
    NIGHTRUN_EVENT_CREATE
    const char* fSetName; // copy in the queue, or null
    uint32_t fOn;
};

class EDynamicRegion final : public EventSys::Event {
public:
    // The position and both vectors are copied into the event, so the caller's objects need not
    // outlive this call.
    EDynamicRegion(uint32_t on, const bVector4& position, const bVector4& vector1, const bVector4& vector2,
                   HSIMABLE activator)
        : EventSys::Event(sizeof(EDynamicRegion)), fOn(on), fPosition(position), fVector1(vector1),
          fVector2(vector2), fActivator(activator)
    {
    }
    NIGHTRUN_EVENT(EDynamicRegion)
    NIGHTRUN_EVENT_CREATE
    uint32_t fOn;
    bVector4 fPosition;
    bVector4 fVector1;
    bVector4 fVector2;
    HSIMABLE fActivator;
};

namespace Catalogue {
// The array has no bound here, so other files cannot apply sizeof to it and need the separate
// count to walk it.
extern const EventSys::EventTypeDescriptor kGameFlowEventTypes[];
extern const uint32_t kGameFlowEventTypeCount;
// Data-layer integers read by these events.
constexpr uint32_t kDataPostEventScreens = 3016;
constexpr uint32_t kDataAutosaveEnabled = 5044;
} // namespace Catalogue
