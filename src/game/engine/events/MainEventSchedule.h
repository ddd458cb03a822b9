#pragma once
// The main-event schedule and the frame's event drain. The schedule lists, in order, the main
// events every frame creates (the stages add and remove them); the drain creates them in queue 3
// and pumps until every queue is empty or the program's quit flag is set.
#include "game/engine/events/EventTypeRegistry.h"

#include <cstdint>

// Appends the event type named `className` to the schedule (duplicates are not checked). False,
// with a diagnostic, when the registry has no such type or the type has no creation function.
bool AddScheduledMainEvent(const char* className);
// Removes every schedule entry whose type has the name `className`.
void RemoveScheduledMainEvent(const char* className);
void ClearMainEventSchedule();
uint32_t ScheduledMainEventCount();
const EventSys::EventTypeDescriptor* ScheduledMainEvent(uint32_t index);

// The frame drain: calls the creation function of every scheduled type, in order, with (null, null);
// then, when the event system is initialised, pumps queue 3 until it returns false or quit is
// requested. Returns the number of events fired. A frame that quit does not stop ends with all
// four queues empty and their positions back at the start.
uint32_t RunFrameEvents();

// The program's quit flag: while it is set the drain stops pumping and the main loop ends.
bool QuitRequested();
void SetQuitRequested(bool quit);
