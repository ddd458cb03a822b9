#pragma once
// Helpers the script natives share: the racer records' vehicles, the online test, and sending
// typed messages to a named port.
#include "game/core/UCrc32.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"

#include <cstddef>

namespace GameCore::Lua::Natives {

// The race status, or null outside a race.
inline IRaceStatus* CurrentRace() { return Seam<IGameplay>::Get().RaceStatus(); }

// The simulation object of a racer record, or null when the record has none (or is null).
inline ISimable* RacerVehicle(IRacerInfo* racer) { return racer != nullptr ? racer->GetSimable() : nullptr; }

// Calls visit(record, object) for every racer record with a simulation object. The racer count is
// read again after each record, so a count that changes during the walk is respected.
template <typename Visit>
void ForEachRacerWithVehicle(IRaceStatus* race, Visit visit)
{
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        if (ISimable* object = RacerVehicle(racer))
            visit(racer, object);
    }
}

// True when the game is online: an online event (data value 3023), an active online game, or the
// front end's online manager in its online state.
inline bool IsOnline()
{
    int32_t eventInProgress = 0;
    if (Seam<IData>::Get().GetInt(kValueEventInProgress, &eventInProgress) && eventInProgress != 0)
        return true;
    return Seam<IOnline>::Get().IsGameActive() || Seam<IFrontEnd>::Get().IsOnlineManagerOnline();
}

// "MFlushVehicles" to the vehicle caches, with its flag word. Scripts cannot build it (the message
// catalogue declares it by name only); natives send it at once.
struct FlushVehiclesMessage {
    explicit FlushVehiclesMessage(uint32_t flags) : header(flags) {}
    MFlushVehicles header;
};
constexpr uint32_t kFlushForRestart = MFlushVehicles::kFlushForRestart;
constexpr uint32_t kFlushCopsForRestart = MFlushVehicles::kFlushCopsForRestart;

// Sends a typed message record to the port `port`, queued on event queue 0.
template <typename M>
void SendTo(M& message, const char* port)
{
    Pellian::PortMessage::Send(&message.header, Pellian::HashedName(port).key, 0);
}

// Sends a typed message record to the port `port` at once.
template <typename M>
void SendNowTo(M& message, const char* port)
{
    Pellian::PortMessage::SendNow(&message.header, Pellian::HashedName(port).key);
}

} // namespace GameCore::Lua::Natives
