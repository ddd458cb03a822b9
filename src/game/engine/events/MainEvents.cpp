/*
 * Gives each main event class its creation function and descriptor, and holds the hook and the
 * per-event actions in file-level variables. A scheduled type's Create posts the event into queue
 * 3; when that event is destroyed, its destructor calls ReportMainEvent, which runs the hook and
 * then the action. Hook and actions are plain shared state without locking, read at the moment an
 * event fires.
 */
#include "game/engine/events/MainEvents.h"

#include "game/core/UCrc32.h"

namespace EventSys {
namespace {

MainEventHook gHook = nullptr;
void* gHookUser = nullptr;
MainEventAction gActions[int(MainEventId::kCount)] = {};

} // namespace

void SetMainEventHook(MainEventHook hook, void* user)
{
    gHook = hook;
    gHookUser = user;
}

void SetMainEventAction(MainEventId id, MainEventAction action)
{
    // Ids outside the table are ignored: kMinBoot is 8, the last valid index, and kCount is 9.
    if (int(id) >= 0 && id < MainEventId::kCount)
        gActions[int(id)] = action;
}

MainEventAction GetMainEventAction(MainEventId id)
{
    return int(id) >= 0 && id < MainEventId::kCount ? gActions[int(id)] : nullptr;
}

namespace Internal {
void ReportMainEvent(const Event& event, MainEventId id)
{
    if (gHook != nullptr)
        gHook(event, gHookUser);
    // Looked up after the hook returns, so an action the hook installs already runs for this
    // event.
    if (MainEventAction action = GetMainEventAction(id))
        action();
}
} // namespace Internal

// Key and name come from the same token, so they cannot disagree.
#define NIGHTRUN_MAIN_EVENT_TYPE(ClassName) \
    {UCrc32::Constant(#ClassName), #ClassName, kEventHasCreate, &ClassName::Create, 0, nullptr, 4}

const EventTypeDescriptor kMainEventTypes[] = {
    NIGHTRUN_MAIN_EVENT_TYPE(EMainIO),       NIGHTRUN_MAIN_EVENT_TYPE(EMainSimulation),
    NIGHTRUN_MAIN_EVENT_TYPE(EMainService),  NIGHTRUN_MAIN_EVENT_TYPE(EMainUI),
    NIGHTRUN_MAIN_EVENT_TYPE(EMainOnline),   NIGHTRUN_MAIN_EVENT_TYPE(EMainAudio),
    NIGHTRUN_MAIN_EVENT_TYPE(EMainStreamer), NIGHTRUN_MAIN_EVENT_TYPE(EMainRender),
    NIGHTRUN_MAIN_EVENT_TYPE(EMainMinBoot),
};
const uint32_t kMainEventTypeCount = sizeof kMainEventTypes / sizeof kMainEventTypes[0];

#undef NIGHTRUN_MAIN_EVENT_TYPE

} // namespace EventSys

#define NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(ClassName)                                    \
    EventSys::Event* ClassName::Create(const void*, const EventSys::DynamicData*)       \
    {                                                                                   \
        return EventSys::Post<ClassName>(EventSys::kMainEventQueue);                    \
    }

NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainIO)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainSimulation)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainService)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainUI)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainOnline)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainAudio)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainStreamer)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainRender)
NIGHTRUN_DEFINE_MAIN_EVENT_CREATE(EMainMinBoot)
