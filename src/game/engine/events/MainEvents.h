#pragma once
// The frame's main events, 16 bytes each, created in queue 3 by the frame schedule and fired in
// schedule order: EMainIO, EMainSimulation, EMainService, EMainUI, EMainOnline, EMainAudio,
// EMainStreamer, EMainRender (EMainMinBoot alone during boot).
//
// The work each of them drives lives in the subsystems it serves. Until those are connected, the
// action of every main event only reports the event to the main-event hook, which the program sets.
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"

namespace EventSys {

constexpr int kMainEventQueue = 3;

// Called by the action of every main event with the event that fires.
using MainEventHook = void (*)(const Event& event, void* user);
void SetMainEventHook(MainEventHook hook, void* user);

// The main events' descriptors, for the registry.
extern const EventTypeDescriptor kMainEventTypes[];
extern const uint32_t kMainEventTypeCount;

namespace Internal {
void ReportMainEvent(const Event& event);
}

} // namespace EventSys

// A main event: no parameters; its creation function posts it into queue 3.
#define NIGHTRUN_DECLARE_MAIN_EVENT(ClassName)                                                   \
    class ClassName final : public EventSys::Event {                                             \
    public:                                                                                      \
        ClassName() : EventSys::Event(sizeof(ClassName)) {}                                      \
        ~ClassName() override { EventSys::Internal::ReportMainEvent(*this); }                    \
        const char* GetName() const override { return #ClassName; }                             \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context); \
    }

NIGHTRUN_DECLARE_MAIN_EVENT(EMainIO);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainSimulation);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainService);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainUI);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainOnline);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainAudio);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainStreamer);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainRender);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainMinBoot);

static_assert(sizeof(EMainIO) == 16, "a main event takes 16 bytes of its queue");
