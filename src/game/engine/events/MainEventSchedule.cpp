/*
 * Turns a list of event types into the work of a frame. Names are resolved to descriptors when
 * scheduled, so a frame only calls creation functions and then pumps the main queue. The list has
 * no lock; only the quit flag is atomic, as another thread writes it.
 */
#include "game/engine/events/MainEventSchedule.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEvents.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

std::vector<const EventSys::EventTypeDescriptor*> gSchedule;
std::atomic<bool> gQuitRequested{false}; // written by the window procedure on the render thread

} // namespace

bool AddScheduledMainEvent(const char* className)
{
    const EventSys::EventTypeDescriptor* type = EventSys::FindEventType(UCrc32::HashString(className));
    if (type == nullptr || type->create == nullptr || (type->kind & EventSys::kEventHasCreate) == 0) {
        EventSys::Internal::Diagnostic("EventSys: cannot schedule main event %s: %s\n",
                                       className != nullptr ? className : "(null)",
                                       type == nullptr ? "unknown event type" : "it has no creation function");
        return false;
    }
    // Duplicates are kept: a type added twice is created twice per frame, and one removal by name
    // drops both.
    gSchedule.push_back(type);
    return true;
}

void RemoveScheduledMainEvent(const char* className)
{
    if (className == nullptr)
        return;
    std::erase_if(gSchedule, [className](const EventSys::EventTypeDescriptor* type) {
        return std::strcmp(type->name, className) == 0;
    });
}

void ClearMainEventSchedule()
{
    gSchedule.clear();
}

uint32_t ScheduledMainEventCount()
{
    return uint32_t(gSchedule.size());
}

const EventSys::EventTypeDescriptor* ScheduledMainEvent(uint32_t index)
{
    return index < gSchedule.size() ? gSchedule[index] : nullptr;
}

uint32_t RunFrameEvents()
{
    // The whole schedule is posted before anything fires. A creation function must not add to the
    // schedule, since growing the vector would invalidate this loop.
    for (const EventSys::EventTypeDescriptor* type : gSchedule)
        type->create(nullptr, nullptr);
    uint32_t fired = 0;
    if (!EventSys::IsInitialized())
        return 0;
    // The quit flag is tested after each pump, so a frame pumps at least once.
    while (EventSys::Pump(EventSys::kMainEventQueue)) {
        // Counts events from the lower queues too. If the third event requests a quit, the result
        // is 3 and the rest stay queued.
        ++fired;
        if (gQuitRequested)
            break;
    }
    return fired;
}

bool QuitRequested()
{
    return gQuitRequested;
}

void SetQuitRequested(bool quit)
{
    gQuitRequested = quit;
}
