#pragma once
// The frame's main events, 16 bytes each, created in queue 3 by the frame schedule and fired in
// schedule order: EMainIO, EMainSimulation, EMainService, EMainUI, EMainOnline, EMainAudio,
// EMainStreamer, EMainRender (EMainMinBoot alone during boot).
//
// The action of a main event reports the event to the main-event hook (when one is set) and then
// runs the action installed for it: the engine loop installs the real work of every main event at
// start-up (the frame's service calls). Without installed actions a main event only reports itself.
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"

namespace EventSys {

constexpr int kMainEventQueue = 3;

// Called by the action of every main event with the event that fires.
using MainEventHook = void (*)(const Event& event, void* user);
void SetMainEventHook(MainEventHook hook, void* user);

// The nine main events.
enum class MainEventId { kIO, kSimulation, kService, kUI, kOnline, kAudio, kStreamer, kRender, kMinBoot, kCount };
// The work a main event does when it fires (after the hook). Null: none.
using MainEventAction = void (*)();
void SetMainEventAction(MainEventId id, MainEventAction action);
MainEventAction GetMainEventAction(MainEventId id);

// The main events' descriptors, for the registry.
extern const EventTypeDescriptor kMainEventTypes[];
extern const uint32_t kMainEventTypeCount;

namespace Internal {
void ReportMainEvent(const Event& event, MainEventId id);
}

} // namespace EventSys

// A main event: no parameters; its creation function posts it into queue 3.
#define NIGHTRUN_DECLARE_MAIN_EVENT(ClassName, Id)                                               \
    class ClassName final : public EventSys::Event {                                             \
    public:                                                                                      \
        ClassName() : EventSys::Event(sizeof(ClassName)) {}                                      \
        ~ClassName() override { EventSys::Internal::ReportMainEvent(*this, EventSys::MainEventId::Id); } \
        const char* GetName() const override { return #ClassName; }                             \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context); \
    }

NIGHTRUN_DECLARE_MAIN_EVENT(EMainIO, kIO);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainSimulation, kSimulation);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainService, kService);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainUI, kUI);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainOnline, kOnline);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainAudio, kAudio);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainStreamer, kStreamer);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainRender, kRender);
NIGHTRUN_DECLARE_MAIN_EVENT(EMainMinBoot, kMinBoot);

static_assert(sizeof(EMainIO) == 16, "a main event takes 16 bytes of its queue");
