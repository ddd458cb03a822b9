/*
 * Keeps world events and their handlers in two fixed arrays and passes the events through linked
 * queues. NewWorldEvent takes a free slot and appends it to the queue that `current` points to.
 * DispatchWorldEvents empties the main queue, points `current` at the pending queue while handlers
 * run, then refills the main queue for the next call. A slot is free when its inUse is false, so
 * resetting a record to its default also returns it.
 */
#include "game/render/world/WorldEvent.h"

#include "host/Clock.h"

#include <cstring>

namespace {

struct WorldEventQueue {
    WorldEvent* head = nullptr;
    WorldEvent* tail = nullptr;
    // Overwrites both links, so `e` must not be in another queue at the time.
    void Append(WorldEvent* e)
    {
        e->next = nullptr;
        e->prev = tail;
        if (tail != nullptr)
            tail->next = e;
        else
            head = e;
        tail = e;
    }
    WorldEvent* PopFront()
    {
        WorldEvent* e = head;
        if (e == nullptr)
            return nullptr;
        head = e->next;
        if (head != nullptr)
            head->prev = nullptr;
        else
            tail = nullptr;
        // Cleared links let the event go straight into another queue.
        e->next = e->prev = nullptr;
        return e;
    }
    // Moves the events in order and leaves `other` empty. It must be a different queue, or the
    // loop would keep popping what it appends.
    void AppendAll(WorldEventQueue& other)
    {
        while (WorldEvent* e = other.PopFront())
            Append(e);
    }
};

struct WorldEventState {
    WorldEvent events[kWorldEventSlots];
    WorldEventHandlerRecord handlers[kWorldEventHandlerSlots];
    WorldEventHandlerRecord* handlerHead = nullptr;
    WorldEventQueue mainQueue;
    WorldEventQueue pendingQueue; // events raised while the main queue is dispatched
    // Also marks a running dispatch: it differs from &mainQueue only while handlers run.
    WorldEventQueue* current = &mainQueue;
    WorldEvent* dispatching = nullptr;
    int eventsInUse = 0;
    int handlersInUse = 0;
};

WorldEventState& WorldEvents()
{
    static WorldEventState state;
    return state;
}

// The event must be out of its queue already: the reset wipes its links without mending its
// neighbours'.
void FreeWorldEvent(WorldEvent* e)
{
    *e = WorldEvent{};
    --WorldEvents().eventsInUse;
}

} // namespace

void CreateEventPools()
{
    WorldEventState& s = WorldEvents();
    for (WorldEvent& e : s.events)
        e = WorldEvent{};
    for (WorldEventHandlerRecord& h : s.handlers)
        h = WorldEventHandlerRecord{};
    s.handlerHead = nullptr;
    s.mainQueue = {};
    s.pendingQueue = {};
    s.current = &s.mainQueue;
    s.dispatching = nullptr;
    s.eventsInUse = 0;
    s.handlersInUse = 0;
}

bool RegisterEventHandler(WorldEventHandler function, uint32_t mask)
{
    if (function == nullptr || mask == 0)
        return false;
    WorldEventState& s = WorldEvents();
    WorldEventHandlerRecord* last = nullptr;
    // One record per function: registering again raises the count and keeps the first mask. Mask
    // 1, then mask 2, leaves mask 1 and count 2.
    for (WorldEventHandlerRecord* h = s.handlerHead; h != nullptr; h = h->next) {
        if (h->function == function) {
            ++h->count;
            return true;
        }
        last = h;
    }
    for (WorldEventHandlerRecord& h : s.handlers) {
        if (h.inUse)
            continue;
        h = WorldEventHandlerRecord{};
        h.inUse = true;
        h.function = function;
        h.typeMask = mask;
        h.count = 1;
        // New records go to the tail, so handlers run in the order of their first registration.
        if (last != nullptr)
            last->next = &h;
        else
            s.handlerHead = &h;
        ++s.handlersInUse;
        return true;
    }
    return false;
}

void UnregisterEventHandler(WorldEventHandler function)
{
    WorldEventState& s = WorldEvents();
    WorldEventHandlerRecord* previous = nullptr;
    for (WorldEventHandlerRecord* h = s.handlerHead; h != nullptr; previous = h, h = h->next) {
        if (h->function != function)
            continue;
        // The record goes only when as many unregistrations as registrations have come in.
        if (--h->count > 0)
            return;
        if (previous != nullptr)
            previous->next = h->next;
        else
            s.handlerHead = h->next;
        *h = WorldEventHandlerRecord{};
        --s.handlersInUse;
        return;
    }
}

WorldEvent* NewWorldEvent(uint32_t mask)
{
    WorldEventState& s = WorldEvents();
    for (WorldEvent& e : s.events) {
        if (e.inUse)
            continue;
        e = WorldEvent{};
        e.inUse = true;
        e.typeMask = mask;
        ++s.eventsInUse;
        // The event is queued before the caller has filled it in, so its other fields must be set
        // before the next dispatch.
        s.current->Append(&e);
        return &e;
    }
    return nullptr;
}

void DispatchWorldEvents()
{
    WorldEventState& s = WorldEvents();
    if (s.current != &s.mainQueue)
        return; // a handler dispatching again: the running dispatch owns the queues
    // Copies only the two end pointers; the events stay in their slots and now belong to `queued`.
    WorldEventQueue queued = s.mainQueue;
    s.mainQueue = {};
    s.current = &s.pendingQueue;
    WorldEventQueue kept;
    while (WorldEvent* e = queued.PopFront()) {
        s.dispatching = e;
        for (WorldEventHandlerRecord *h = s.handlerHead, *next = nullptr; h != nullptr; h = next) {
            next = h->next; // a handler may unregister itself
            // One shared bit is enough: a handler mask of 6 takes an event of type 4 but not one
            // of type 1.
            if ((h->typeMask & e->typeMask) == 0)
                continue;
            const uint64_t start = host::NowNanoseconds();
            h->function(e);
            h->accumulatedMs += double(host::NowNanoseconds() - start) / 1e6;
        }
        s.dispatching = nullptr;
        if (e->keep) {
            // Cleared before requeueing, so a handler must set it again at each dispatch to hold
            // the event longer.
            e->keep = false;
            kept.Append(e);
        } else {
            FreeWorldEvent(e);
        }
    }
    // Kept events go first: with A kept and B raised meanwhile, the next dispatch sees A, then B.
    s.mainQueue.AppendAll(kept);
    s.mainQueue.AppendAll(s.pendingQueue);
    s.current = &s.mainQueue;
}

WorldEvent* DispatchingWorldEvent() { return WorldEvents().dispatching; }
int WorldEventsInUse() { return WorldEvents().eventsInUse; }
int WorldEventHandlersInUse() { return WorldEvents().handlersInUse; }

const WorldEventHandlerRecord* FindWorldEventHandler(WorldEventHandler function)
{
    for (WorldEventHandlerRecord* h = WorldEvents().handlerHead; h != nullptr; h = h->next)
        if (h->function == function)
            return h;
    return nullptr;
}
