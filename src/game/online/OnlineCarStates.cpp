#include "game/online/OnlineCarStates.h"

#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineEntityRacer.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineTransport.h"
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cmath>

namespace {
struct RacerCar {
    int32_t racerId = 0;
    ExtrapolatedCar* car = nullptr;
    const IOnlineCarVehicle* vehicle = nullptr;
};
constexpr int kRacerCars = 16;
// As long as the car's driver follows a state (a car without a fresher one rests).
constexpr float kOnlineCarResumeSeconds = 1.5f;
// How far a state may lie from where the car's last state, carried forward to its time, has the
// car before the car counts as placed anew. Between two states of a car that drives on (a
// twentieth of a second to a second and a half apart) the carried state misses by a few metres.
constexpr float kOnlineCarMovedMetres = 25.0f;
RacerCar gRacerCars[kRacerCars];

RacerCar* FindRacerCar(int32_t racerId)
{
    for (RacerCar& entry : gRacerCars)
        if (entry.car != nullptr && entry.racerId == racerId)
            return &entry;
    return nullptr;
}

ExtrapolatedCar::BodyView ViewOf(const IOnlineCarVehicle* vehicle)
{
    ExtrapolatedCar::BodyView view;
    if (vehicle == nullptr)
        return view;
    const OnlineVehicleBody body = vehicle->Body();
    view.present = true;
    for (int i = 0; i < 4; ++i)
        view.orientation[i] = body.orientation[i];
    view.speed = std::sqrt(body.velocity[0] * body.velocity[0] + body.velocity[1] * body.velocity[1] +
                           body.velocity[2] * body.velocity[2]);
    return view;
}
} // namespace

bool OnlineSetRacerCar(int32_t racerId, ExtrapolatedCar* car, const IOnlineCarVehicle* vehicle)
{
    if (RacerCar* held = FindRacerCar(racerId)) {
        held->car = car;
        held->vehicle = car != nullptr ? vehicle : nullptr;
        return true;
    }
    if (car == nullptr)
        return true;
    for (RacerCar& entry : gRacerCars)
        if (entry.car == nullptr) {
            entry = {racerId, car, vehicle};
            return true;
        }
    return false;
}

// The online racer that the world's racer with that id drives: the racer made for its vehicle.
static OnlineEntityRacer* WorldRacerCar(int32_t racerId, ISimable** vehicle)
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    ISimable* simable = racer != nullptr ? racer->GetSimable() : nullptr;
    if (vehicle != nullptr)
        *vehicle = simable;
    return OnlineEntityRacer::FindByVehicle(simable);
}

ExtrapolatedCar* OnlineRacerCar(int32_t racerId)
{
    if (const RacerCar* entry = FindRacerCar(racerId))
        return entry->car;
    return WorldRacerCar(racerId, nullptr);
}

const IOnlineCarVehicle* OnlineRacerVehicle(int32_t racerId)
{
    if (const RacerCar* entry = FindRacerCar(racerId))
        return entry->vehicle;
    ISimable* simable = nullptr;
    OnlineEntityRacer* car = WorldRacerCar(racerId, &simable);
    return car != nullptr ? &car->VehicleView(simable) : nullptr;
}

void OnlineClearRacerCars()
{
    for (RacerCar& entry : gRacerCars)
        entry = RacerCar{};
}

void OnlinePackCarState(OLMSG_CarState& message, ExtrapolatedCar& car)
{
    PacketBitBuffer bits;
    car.WriteForSend(bits, CarState::kFullMessage);
    message.SetStateBits(bits);
}

namespace {
// The message's state body: its bits and the full body read from them; false when the body is
// short for its own flags or its time is not a number.
bool ReadCarStateBody(const OLMSG_CarState& message, ExtrapolatedCar::FullBody* body)
{
    PacketBitBuffer bits;
    message.StateBits(&bits);
    return ExtrapolatedCar::ReadFullBody(bits, body);
}

// A body read whole reaches the car (one cut short, or a time that is not a number, never does).
bool GiveCarState(const ExtrapolatedCar::FullBody& body, ExtrapolatedCar& car, const IOnlineCarVehicle* vehicle,
                  float now, bool fromRelay, float delaySeconds)
{
    return car.ReceiveFull(body, ViewOf(vehicle), now, fromRelay ? 1 : 0, delaySeconds, 0.0f);
}
} // namespace

bool OnlineUnpackCarState(const OLMSG_CarState& message, ExtrapolatedCar& car, const IOnlineCarVehicle* vehicle,
                          float now, bool fromRelay, float delaySeconds)
{
    ExtrapolatedCar::FullBody body;
    return ReadCarStateBody(message, &body) && GiveCarState(body, car, vehicle, now, fromRelay, delaySeconds);
}

bool OnlineCarStartsAgain(const ExtrapolatedCar::FullBody* body, const ExtrapolatedCar& car, float now)
{
    const CarState& last = car.current;
    if (last.time == 0.0f)
        return false;
    if (now - last.time > kOnlineCarResumeSeconds)
        return true;
    // The state as the car would take it on its own (a car with no state yet): a newer state.
    if (body == nullptr || !ExtrapolatedCar::NewCarTakes(*body, now) || !(body->sendTime > last.time))
        return false;
    const CarState& taken = body->state;
    const float dt = body->sendTime - last.time;
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float off = taken.position[i] - (last.position[i] + last.velocity[i] * dt);
        squared += off * off;
    }
    return squared > kOnlineCarMovedMetres * kOnlineCarMovedMetres;
}

float OnlineCarStateDelayMs(const ActiveGame& game, int32_t racerId)
{
    float own = 0.0f;
    if (const OnlineGamePlayer* local = game.FindLocalPlayer(); local != nullptr && local->latency > 0.0f)
        own = 2.0f * local->latency;
    const OnlineGamePlayer* record = game.FindPlayerByRacerId(racerId);
    if (record == nullptr)
        return 0.0f;
    return record->latency > 0.0f ? own / 2.0f + record->latency : own;
}

bool OnlineHandleCarState(const OLMSG_CarState& message, int32_t sourcePeer)
{
    const int32_t racerId = int32_t(message.racerId);
    GIOpponent* racer = FindOnlineRacer(racerId);
    if (racer == nullptr || !GetOnlineActiveGameState().remoteCarsReady)
        return false;
    GIRemoteOpponent* remote = OpponentInterface<GIRemoteOpponent>(racer);
    if (remote == nullptr || !remote->IsVehicleSpawned())
        return false;
    ExtrapolatedCar* car = OnlineRacerCar(racerId);
    if (car == nullptr)
        return false;
    const ActiveGame* game = GetActiveGame();
    const float delayMs = game != nullptr ? OnlineCarStateDelayMs(*game, racerId) : 0.0f;
    const float now = OnlineRaceFlowWorld().OnlineClockSeconds();
    // A car that starts again from the state taken is placed on it: its old states, carried
    // forward, would pull it across the world (and up whatever stands in the way) before the new
    // ones are followed. It starts again when its states had stopped for longer than a state stays
    // fresh (over the gap between a race and the room's next round, say), timed by the last state
    // taken (the driver carries the states it follows forward to the time it shows), or when the
    // state taken puts the car far from where its last one, carried forward, has it: its own side
    // has placed it anew (on the next round's grid while its states went on).
    // The message's body is read once, for both.
    ExtrapolatedCar::FullBody body;
    const bool read = ReadCarStateBody(message, &body);
    if (OnlineCarStartsAgain(read ? &body : nullptr, *car, now)) {
        car->Reset();
        car->snapRequested = true;
    }
    if (!read || !GiveCarState(body, *car, OnlineRacerVehicle(racerId), now, sourcePeer < 0, delayMs / 1000.0f))
        return false;
    // The car's driver puts a remote car to rest while no state of it has come (before its first,
    // or once they stop): a state taken brings it back, to be driven from it again.
    if (IVehicle* vehicle = FindSibling<IVehicle>(racer->GetSimable()); vehicle != nullptr && !vehicle->IsActive())
        vehicle->Activate();
    return true;
}

namespace {
// One OLMSG_CarState for a local human racer still racing; false when the pool is empty.
bool SendCarStateOf(ActiveGame& game, int32_t racerId, ExtrapolatedCar& car, int& sent)
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    if (OpponentInterface<GILocalHumanOpponent>(racer) == nullptr)
        return true;
    const GRacerInfo* info = GRaceStatus::Get()->GetRacerInfoByOpponentKey(uint32_t(racerId));
    if (info == nullptr || !info->IsRacing())
        return true;
    OLMSG_CarState* message = NewOnlineMessage<OLMSG_CarState>();
    if (message == nullptr)
        return false;
    message->racerId = uint32_t(racerId);
    OnlinePackCarState(*message, car);
    QueueOutgoingOnlineMessage(message);
    ++game.raceStats[0];
    ++sent;
    return true;
}
} // namespace

int OnlineSendCarStates(ActiveGame& game)
{
    if (!GetOnlineActiveGameState().raceRunning || game.carStatesStopped || !GRaceStatus::Exists())
        return 0;
    const OnlineClockSync& clock = GetOnlineClockSync();
    if (!game.CarStatesDue(clock.IsSynced() ? clock.SyncedSeconds() : 0.0f))
        return 0;
    int sent = 0;
    for (RacerCar& entry : gRacerCars)
        if (entry.car != nullptr && !SendCarStateOf(game, entry.racerId, *entry.car, sent))
            return sent;
    // The world's racers whose cars carry an online racer (those the table names went above).
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return sent;
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    for (int i = 0; i < count; ++i) {
        const int32_t racerId = all[i]->GetKey();
        if (FindRacerCar(racerId) != nullptr || OpponentInterface<GILocalHumanOpponent>(all[i]) == nullptr)
            continue;
        OnlineEntityRacer* car = OnlineEntityRacer::FindByVehicle(all[i]->GetSimable());
        if (car != nullptr && !SendCarStateOf(game, racerId, *car, sent))
            break;
    }
    return sent;
}
