#pragma once
// The online racer of an online entity: the extrapolated car through which its vehicle's state
// travels to the peers (a local car records into it, the sender packs its newest state) and from
// them (a remote car is driven to the states received into it). One is made for every vehicle of
// an online event and handed to the entity's online player, which owns it from then on; deleting
// it takes it out of the live set. At most kLiveRacers live at once.
#include "game/gameplay/OnlinePlayers.h"
#include "game/online/OnlineCarVehicle.h"
#include "game/render/cars/ExtrapolatedCar.h"

class ISimable;

class OnlineEntityRacer final : public OnlineRacer, public ExtrapolatedCar {
public:
    static constexpr int kLiveRacers = 30;

    // A new racer for `vehicle` (null when kLiveRacers are alive). With `broadcast` the car-state
    // layer sends from it as it does for the local human's car.
    static OnlineEntityRacer* Create(ISimable* vehicle, bool broadcast);
    // The live racer made for that vehicle, or null. The vehicle is only compared, never followed.
    static OnlineEntityRacer* FindByVehicle(const ISimable* vehicle);
    static int LiveCount();

    ~OnlineEntityRacer() override;

    // Captures the car's state (with its controls) into the ring slot the sender packs next.
    void RecordState(ISimable* car, double clock) override;
    // The per-frame driver of a remote car with the online race flow's world and race state.
    void ApplyState(ISimable* car, double clock, float dt) override;
    // The car's body after this tick into the history.
    void StoreState(ISimable* car, double clock) override;

    // The vehicle view bound to `car` (the racer's own vehicle when null).
    OnlineCarVehicle& VehicleView(ISimable* car = nullptr);
    const ISimable* Vehicle() const { return mVehicle; }
    bool Broadcast() const { return mBroadcast; }

private:
    OnlineEntityRacer(ISimable* vehicle, bool broadcast);
    const ISimable* mVehicle;
    bool mBroadcast;
    OnlineCarVehicle mView;
};
