/*
 * Answers the room's questions about events by forwarding them to the current hub, which is
 * fetched anew on each call, so a change of hub takes effect at once.
 */
#include "game/online/OnlineEventList.h"

#include "game/gameplay/public/GHub.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/online/OnlineGameRoom.h"

GHub* OnlineEventList::Hub() { return GHub::Current(); }

int OnlineEventList::Count()
{
    GHub* hub = Hub();
    return hub != nullptr ? hub->GetEventCount() : 0;
}

uint32_t OnlineEventList::GetEvent(int index)
{
    GHub* hub = Hub();
    return hub != nullptr ? hub->GetEventAt(index) : 0;
}

void OnlineEventList::SelectEventKind(int32_t kind)
{
    if (GHub* hub = Hub())
        hub->SetRoomType(kind);
}

bool OnlineEventList::IsSettingDSelectable()
{
    // Without a room the answer is false.
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    return room != nullptr && room->privateRoom;
}

int OnlineEventList::CurrentEventIndex()
{
    GHub* hub = Hub();
    return hub != nullptr ? hub->GetSelectedEventIndex() : -1;
}

bool OnlineEventList::FillSettings(int index, OLMSG_EventSettings& settings)
{
    // Written before the hub is looked up, so the index is set even when the call returns false.
    settings.eventIndex = index;
    GHub* hub = Hub();
    return hub != nullptr && hub->FillEventSettings(&settings);
}
