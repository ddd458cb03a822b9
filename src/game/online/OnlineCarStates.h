#pragma once
// The car states that travel in OLMSG_CarState: which car state each racer's messages are packed
// from (local racers) or unpacked into (remote racers), the packer (the car's newest state with
// all field groups after the racer id), the unpacker (a received body checked whole before it
// reaches the car), the delivery delay of a racer's states, and the per-frame sender.
#include "game/render/cars/ExtrapolatedCar.h"

#include <cstdint>

class ActiveGame;
class OLMSG_CarState;
class IOnlineCarVehicle;

// Racer id → car state (and the vehicle it drives, when there is one). A racer id already held is
// replaced; a null car removes it. False when the table is full. Emptied when the game ends.
bool OnlineSetRacerCar(int32_t racerId, ExtrapolatedCar* car, const IOnlineCarVehicle* vehicle = nullptr);
// The racer's car state: the table's, else the online racer of the world racer's vehicle (with a
// view of that vehicle); null when neither exists.
ExtrapolatedCar* OnlineRacerCar(int32_t racerId);
const IOnlineCarVehicle* OnlineRacerVehicle(int32_t racerId);
void OnlineClearRacerCars();

// Appends the car's newest state (field set 47, then the trailing bit) to the message.
void OnlinePackCarState(OLMSG_CarState& message, ExtrapolatedCar& car);
// Reads the message's state into a remote car: refused (false, the car untouched) when the body is
// short for its own flags or its time is not a number; otherwise as the car's receive (false when
// it drops the state). `now` on the online clock, `delaySeconds` the expected delivery delay.
bool OnlineUnpackCarState(const OLMSG_CarState& message, ExtrapolatedCar& car, const IOnlineCarVehicle* vehicle,
                          float now, bool fromRelay, float delaySeconds);

// Whether the remote car starts again from a message's state (its old states forgotten and the
// car placed on the new one) rather than following it on from its last: it has taken a state and
// the states had stopped for over 1.5 s (timed by the last state taken), or the new state (`body`,
// the message's body as read; null when it could not be read) lies over 25 m from where the last
// one, carried forward by its velocity to the new state's time, has the car.
bool OnlineCarStartsAgain(const ExtrapolatedCar::FullBody* body, const ExtrapolatedCar& car, float now);

// Milliseconds: own = twice the local player's latency when above 0, else 0; a racer with a
// player record: own / 2 + that player's latency when above 0, else own; without one: 0.
float OnlineCarStateDelayMs(const ActiveGame& game, int32_t racerId);

// The OLMSG_CarState handler: a remote racer whose vehicle is spawned, once the remote cars are
// ready, takes the state. True when its car took it.
bool OnlineHandleCarState(const OLMSG_CarState& message, int32_t sourcePeer);

// The per-frame sender: while the race runs (and not from the last race's clean-up to the next
// race's start) and a race status exists, when the car-state interval is due, one OLMSG_CarState
// per local human racer still racing that has a car state (the table's first, then the world's
// racers whose vehicles carry an online racer). How many were queued.
int OnlineSendCarStates(ActiveGame& game);
