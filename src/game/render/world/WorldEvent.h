#pragma once
// World events: typed events raised by the world (section triggers hit by a moving system) and
// dispatched once a frame to every handler registered for their type. Fixed pools: 60 events
// ("EventSlotPool") and 20 handlers ("EventHandlerSlotPool"). Events raised while handlers run
// wait for the next frame; an event whose keep flag a handler sets is dispatched again next frame,
// before those. Main thread only.
#include <cstdint>

struct SectionTriggerRecord;

struct WorldEvent {
    WorldEvent* next = nullptr;
    WorldEvent* prev = nullptr;
    bool keep = false;
    uint32_t typeMask = 0;
    const SectionTriggerRecord* trigger = nullptr;
    bool inUse = false;
};

using WorldEventHandler = void (*)(WorldEvent* event);

struct WorldEventHandlerRecord {
    WorldEventHandlerRecord* next = nullptr;
    WorldEventHandler function = nullptr;
    uint32_t typeMask = 0;
    int32_t count = 0;
    double accumulatedMs = 0.0;
    bool inUse = false;
};

constexpr int kWorldEventSlots = 60;
constexpr int kWorldEventHandlerSlots = 20;

// Creates (or empties) the two pools.
void CreateEventPools();
bool RegisterEventHandler(WorldEventHandler function, uint32_t mask);
void UnregisterEventHandler(WorldEventHandler function);
// A zeroed event with the mask, appended to the current queue; null when the pool is empty.
WorldEvent* NewWorldEvent(uint32_t mask);
void DispatchWorldEvents();
// The event whose handlers are running, or null.
WorldEvent* DispatchingWorldEvent();
// Counts (tests, diagnostics).
int WorldEventsInUse();
int WorldEventHandlersInUse();
const WorldEventHandlerRecord* FindWorldEventHandler(WorldEventHandler function);
