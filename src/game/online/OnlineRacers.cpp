/*
 * Each operation here finds its racers afresh through the opponent manager and keeps no pointer or
 * state between calls, so a call made before the manager exists just answers null, false, 0 or -1.
 * Racers are reached in two ways: by id through FindOnlineRacer, or by walking the pool when the
 * local player or a name is wanted. The id calls depend on earlier steps:
 * OnlineRegisterLocalRacers moves the local human to its room id, and OnlineEnsureRemoteRacer
 * makes a peer's racer under its own.
 */
#include "game/online/OnlineRacers.h"

#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/online/OnlineEntityRacer.h"
#include "game/online/OnlineTransport.h"
#include "game/script/ScriptMessages.h"

#include <cstring>

namespace {
constexpr uint32_t kRacersGameplayPort = 0x20D60DBFu;
} // namespace

// The id is simply the manager's key, whatever kind of opponent holds it. Look the racer up again
// after a registration, since ChangeKey moves racers between keys.
GIOpponent* FindOnlineRacer(int32_t racerId)
{
    GOpponentManager* manager = GOpponentManager::Get();
    return manager != nullptr ? manager->FindByKey(racerId) : nullptr;
}

namespace {
// Calls each(manager, opponent, human) for every local human among the opponents; the sum of what
// it answered (0 without an opponent manager).
template <class Each>
int ForEachLocalHuman(Each&& each)
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return 0;
    // The opponents are copied out before the first callback, so a callback may change keys
    // without disturbing the walk.
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        // Opponents without the local human interface give null here and add nothing to the sum.
        if (GILocalHumanOpponent* human = OpponentInterface<GILocalHumanOpponent>(all[i]))
            sum += each(*manager, *all[i], *human);
    }
    return sum;
}
} // namespace

// With two local humans under keys 0 and 1 and racerId 5, the first moves to 5; the second then
// finds 5 occupied and is skipped, so the answer is 1. A racer already under 5 passes the check
// and has its user id and slot set again.
int OnlineRegisterLocalRacers(int32_t racerId, int32_t gridSlot, int64_t onlineUserId)
{
    return ForEachLocalHuman([&](GOpponentManager& manager, GIOpponent& opponent, GILocalHumanOpponent& human) {
        // Another racer already under the id keeps it: the map holds one racer per id.
        if (opponent.GetKey() != racerId && manager.FindByKey(racerId) != nullptr)
            return 0;
        human.SetOnlineUserId(onlineUserId);
        manager.ChangeKey(opponent.GetKey(), racerId);
        opponent.SetRacerIndex(gridSlot);
        return 1;
    });
}

int OnlineAttachLocalRacers()
{
    return ForEachLocalHuman([](GOpponentManager&, GIOpponent& opponent, GILocalHumanOpponent& human) {
        ISimable* vehicle = opponent.GetSimable();
        // This check makes repeated calls harmless: a vehicle that already has its online racer is
        // neither attached again nor counted.
        if (vehicle == nullptr || OnlineEntityRacer::FindByVehicle(vehicle) != nullptr)
            return 0;
        human.AttachOnlineRacer();
        // Success is judged by a second lookup, so an attach that left no online racer on the
        // vehicle counts 0.
        return OnlineEntityRacer::FindByVehicle(vehicle) != nullptr ? 1 : 0;
    });
}

int OnlineRecordLocalRacersNow(double clock)
{
    return ForEachLocalHuman([clock](GOpponentManager&, GIOpponent& opponent, GILocalHumanOpponent&) {
        ISimable* vehicle = opponent.GetSimable();
        OnlineEntityRacer* racer = vehicle != nullptr ? OnlineEntityRacer::FindByVehicle(vehicle) : nullptr;
        if (racer == nullptr)
            return 0;
        racer->RecordState(vehicle, clock);
        return 1;
    });
}

bool OnlineRacerEntersHub(int32_t racerId)
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    if (racer == nullptr)
        return false;
    const GOpponentState state = racer->GetState();
    // A racer already in the hub is refused too, so a repeated entry answers false.
    if (state != kOpponentCreated && state != kOpponentInEvent && state != kOpponentInHub)
        return false;
    racer->SetStateInHub();
    return true;
}

bool OnlineSetRacerGridSlot(int32_t racerId, int32_t gridSlot)
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    if (racer == nullptr)
        return false;
    racer->SetRacerIndex(gridSlot);
    return true;
}

GIOpponent* OnlineEnsureRemoteRacer(IOnlinePeerGame* peerGame, int32_t playerId, int32_t racerId)
{
    // An existing racer is returned as it is, even when peerGame is null; playerId serves only to
    // fetch a name for a new one.
    if (GIOpponent* racer = FindOnlineRacer(racerId))
        return racer;
    GOpponentManager* manager = GOpponentManager::Get();
    const char* name = peerGame != nullptr ? peerGame->PlayerName(playerId) : nullptr;
    if (manager == nullptr || name == nullptr)
        return nullptr;
    return manager->CreateRemoteHuman(name, racerId);
}

bool OnlinePostRacerFinished(int32_t racerId, uint32_t resultWord)
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    if (racer == nullptr || OpponentInterface<GILocalOpponent>(racer) != nullptr)
        return false;
    GameCore::Lua::Messages::MNotifyRacerFinished finished;
    finished.fRacer = racer->GetSimableHandle();
    // The cast keeps the bit pattern: a word of 0xFFFFFFFF arrives as reason -1.
    finished.fReason = int32_t(resultWord);
    Pellian::PortMessage::Send(&finished.header, kRacersGameplayPort, 0);
    return true;
}

bool OnlineTakeRacerCar(int32_t racerId, uint32_t carKey, const GOpponentCustomization& customization)
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    if (racer == nullptr || OpponentInterface<GILocalHumanOpponent>(racer) != nullptr)
        return false;
    // A computer-driven opponent passes the check above but lacks this interface, so it is refused
    // here.
    GIRemoteHumanOpponent* remote = OpponentInterface<GIRemoteHumanOpponent>(racer);
    if (remote == nullptr)
        return false;
    remote->SetVehicleKey(carKey);
    remote->SetCustomization(customization);
    return true;
}

// The answer has three values, so compare it explicitly: -1 for not found would also count as
// true.
int OnlineRacerByNameInWorld(const char* name)
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr || name == nullptr)
        return -1;
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    for (int i = 0; i < count; ++i) {
        const char* racerName = all[i]->GetName();
        if (racerName != nullptr && std::strcmp(racerName, name) == 0)
            return OpponentInterface<GILocalOpponent>(all[i]) != nullptr ? 1 : 0;
    }
    return -1;
}
