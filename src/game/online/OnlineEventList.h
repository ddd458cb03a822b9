#pragma once
// The events an online room chooses from: the current hub's event list (the online hub keeps the
// online events of one race kind). The room selects the kind of event received settings name,
// looks events up by index and fills event-settings messages from an event's race parameters.
#include <cstdint>

class GHub;
class OLMSG_EventSettings;

class OnlineEventList {
public:
    // The current hub (null while none is current: the list is empty).
    static GHub* Hub();
    static int Count();
    // The career key of the event at `index` (0 outside the list).
    static uint32_t GetEvent(int index);
    // The list becomes the online events of that kind.
    static void SelectEventKind(int32_t kind);
    // Whether the room's leader chooses setting D (the session setting) himself: in a room opened
    // by private matchmaking; otherwise it is the hub's own.
    static bool IsSettingDSelectable();
    // The hub's selected event index (-1 without a hub).
    static int CurrentEventIndex();
    // The event fields of `settings` from the event at `index` (its event index set to `index`);
    // false, with only the index set, when there is no hub or that event has no race parameters.
    static bool FillSettings(int index, OLMSG_EventSettings& settings);
};
