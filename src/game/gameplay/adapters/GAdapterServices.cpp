/*
 * Answers the gameplay adapters' questions and requests by forwarding them to the simulation, the
 * current hub and event, the race status, the opponent manager and the online layer. Callers reach
 * it through Get, which gives the installed object or a built-in default. Targets are looked up
 * anew on each call and not kept, since a hub, event, race or manager may be absent; queries then
 * answer false or 0 and commands do nothing. Because 0 can also be a real answer, the Has methods
 * tell an absent target from an empty one.
 */
#include "game/gameplay/adapters/GAdapterServices.h"

#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/sim/SimServices.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/online/public/IOnline.h"

namespace {

// Not owned: the installed object must outlive its use here, or be replaced first.
GAdapterServices* gInstalledAdapterServices = nullptr;

GHub* AdapterCurrentHub() { return Seam<IGameplay>::Get().CurrentHub(); }

} // namespace

GAdapterServices& GAdapterServices::Get()
{
    // Built on the first Get even when another object is installed, and used again after
    // Install(nullptr).
    static GAdapterServices defaults;
    return gInstalledAdapterServices != nullptr ? *gInstalledAdapterServices : defaults;
}

void GAdapterServices::Install(GAdapterServices* services) { gInstalledAdapterServices = services; }

void GAdapterServices::Post(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::Send(message, port, 0); }
// The leading :: is needed: without it the name would find this member and call itself without
// end.
void GAdapterServices::ServiceBlockingFrame() { ::ServiceBlockingFrame(); }
int GAdapterServices::CountPlayers() { return Sim::CountPlayers(); }
void GAdapterServices::QueueGameModeChange(uint32_t mode) { EventSys::Post<EChangeGameMode>(0, mode); }
// The player-free test the gameplay manager's world answers (no pause, no cinematic, the
// player's car in no pursuit); never free without a manager.
bool GAdapterServices::IsPlayerFree()
{
    // The manager is tested first because its world is reached through it.
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->World().IsPlayerFree();
}

bool GAdapterServices::HasCurrentHub() { return AdapterCurrentHub() != nullptr; }
bool GAdapterServices::HubCanOpenWorldMap()
{
    GHub* hub = AdapterCurrentHub();
    return hub != nullptr && hub->CanOpenWorldMap();
}
int GAdapterServices::HubEventCount()
{
    // 0 stands both for no hub and for a hub without events; HasCurrentHub tells them apart.
    GHub* hub = AdapterCurrentHub();
    return hub != nullptr ? hub->GetEventCount() : 0;
}
void GAdapterServices::HubSelectEvent(int index)
{
    // The hub's event becomes the n-th of its list; the index is kept for the peers' echo.
    if (GHub* hub = AdapterCurrentHub()) {
        // Two separate steps: the first changes the hub's event, the second only stores the number
        // that HubSelectedEventIndex reads back.
        hub->SelectEventByIndex(index);
        hub->SetSelectedEventIndex(uint32_t(index));
    }
}
int GAdapterServices::HubSelectedEventIndex()
{
    GHub* hub = AdapterCurrentHub();
    return hub != nullptr ? hub->GetSelectedEventIndex() : 0;
}

bool GAdapterServices::HasEvent() { return GEvent::Get() != nullptr; }
int GAdapterServices::EventRoundIndex()
{
    // The round index is the event's slot value, and the round count below is its activity count.
    GEvent* event = GEvent::Get();
    return event != nullptr ? event->GetSlotValue() : 0;
}
int GAdapterServices::EventRoundCount()
{
    GEvent* event = GEvent::Get();
    return event != nullptr ? event->GetActivityCount() : 0;
}
void GAdapterServices::AdvanceEventRound()
{
    if (GEvent* event = GEvent::Get())
        event->NextRound();
}

bool GAdapterServices::HasGameStatus() { return Seam<IGameplay>::Get().GameStatus() != nullptr; }
void GAdapterServices::SetPreRaceWait(bool on)
{
    if (IGameStatus* status = Seam<IGameplay>::Get().GameStatus())
        status->SetPreRaceWait(on);
}
int GAdapterServices::GetPlayState()
{
    // The play state is the game status's mode, with 0 when there is no status.
    IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
    return status != nullptr ? status->GetMode() : 0;
}

bool GAdapterServices::HasRaceStatus() { return Seam<IGameplay>::Get().RaceStatus() != nullptr; }

// Goes from vehicle handle to simulation object to the race's racer record. Each missing link
// returns false with `out` untouched; handle 0 is refused before any lookup.
bool GAdapterServices::FindRacer(uint32_t vehicleHandle, GAdapterRacer* out)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr || vehicleHandle == 0)
        return false;
    ISimable* object = GRaceServices::Get().Resolve(vehicleHandle);
    if (object == nullptr)
        return false;
    IRacerInfo* racer = race->GetRacerInfo(object);
    if (racer == nullptr)
        return false;
    *out = GAdapterRacer{};
    out->human = racer->IsHumanOpponent();
    // The key, the local flag and the results exist only on GRacerInfo. For another kind of
    // IRacerInfo they keep their defaults, and the call still returns true with `human` set.
    if (auto* record = dynamic_cast<GRacerInfo*>(racer)) {
        out->opponentKey = record->GetOpponentKey();
        out->localOpponent = GRaceServices::Get().IsLocalOpponent(out->opponentKey);
        out->results = record->GetResults();
    }
    return true;
}

bool GAdapterServices::RaceFinishBlocked()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // Either check is enough to block the finish. Without a race status nothing blocks it.
    return race != nullptr && (race->StateRangeCheckAny(1, 8, 1) || race->StateCheckAll(10));
}

bool GAdapterServices::FindOpponentByVehicle(uint32_t vehicleHandle, GAdapterOpponent* out)
{
    GOpponentManager* manager = GOpponentManager::Get();
    GIOpponent* opponent = manager != nullptr ? manager->FindByVehicleHandle(vehicleHandle) : nullptr;
    if (opponent == nullptr)
        return false;
    *out = GAdapterOpponent{};
    // The key is carried as unsigned, so a key of -2 would travel as 4294967294; SetOpponentCar
    // casts it back to int32_t before its lookup. Racer key and opponent key are the same value
    // here.
    out->racerKey = uint32_t(opponent->GetKey());
    out->opponentKey = out->racerKey;
    // The two flags come from separate interface queries, so neither is derived from the other.
    out->localHuman = OpponentInterface<GILocalHumanOpponent>(opponent) != nullptr;
    out->local = OpponentInterface<GILocalOpponent>(opponent) != nullptr;
    return true;
}

// Writes the keys of local human opponents to `out` and returns how many were written. A negative
// playerIndex accepts every player. With playerIndex -1, capacity 2 and three such opponents, two
// keys are written and 2 is returned, so a full buffer may mean that more exist.
int GAdapterServices::LocalHumanRacerKeys(int playerIndex, uint32_t* out, int capacity)
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr || capacity <= 0)
        return 0;
    // Sized for the whole pool, and the same size is passed as the limit, so filtering happens
    // after the complete list is fetched.
    GIOpponent* all[GOpponentManager::kPoolSize];
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    int n = 0;
    for (int i = 0; i < count && n < capacity; ++i) {
        auto* human = OpponentInterface<GILocalHumanOpponent>(all[i]);
        if (human != nullptr && (playerIndex < 0 || human->GetPlayerIndex() == playerIndex))
            out[n++] = uint32_t(all[i]->GetKey());
    }
    return n;
}

void GAdapterServices::SetOpponentCar(uint32_t racerKey, uint32_t carHandle)
{
    GOpponentManager* manager = GOpponentManager::Get();
    GIOpponent* opponent = manager != nullptr ? manager->FindByKey(int32_t(racerKey)) : nullptr;
    // Only a local human opponent takes a car handle; for another kind of opponent the call
    // changes nothing.
    if (auto* human = OpponentInterface<GILocalHumanOpponent>(opponent))
        human->SetCarHandle(int32_t(carHandle));
}

// The online layer's peer-message side is not part of the game yet: nothing is sent, no game room
// or peer game exists and the game phase stays 0.
void GAdapterServices::SendPeer(const GAdapterPeerMessage& message) { (void)message; }
void GAdapterServices::DiscardPeerMessages() {}
int GAdapterServices::GetOnlinePhase() { return 0; }
void GAdapterServices::SetOnlinePhase(int phase) { (void)phase; }
bool GAdapterServices::HasGameRoom() { return false; }
void GAdapterServices::SetRoomLeaving(bool leaving) { (void)leaving; }
bool GAdapterServices::HasActivePeerGame() { return false; }
void GAdapterServices::SetPeerRaceState(int state) { (void)state; }
uint32_t GAdapterServices::LocalRacerKey() { return 0; }
void GAdapterServices::ShutdownPeerGame() {}
// Unlike the peer calls above, these two are answered by the online layer.
// PlayerCarSpawner::OnlineGateOpen reads the same pair, asking for the record before the byte.
bool GAdapterServices::HasOnlineStatusRecord() { return Seam<IOnline>::Get().HasStatusRecord(); }
uint8_t GAdapterServices::OnlineStatusByteIfIdle() { return Seam<IOnline>::Get().StatusByteIfIdle(); }
