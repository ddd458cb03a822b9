#pragma once
// What another area needs of an online racer: the car state that travels to and from the peers
// (OnlineRacer) and the interface of an entity that holds one (IOnlinePlayer).
#include "game/core/ucom/UCOMObject.h"

#include <cstdint>

class ISimable;

// One racer's car state as the online layer keeps it: recorded from a local car, applied to a
// remote car, stored after a tick.
class OnlineRacer {
public:
    virtual ~OnlineRacer() = default;
    // Records the car's state at online time `clock` (seconds).
    virtual void RecordState(ISimable* car, double clock) = 0;
    // Drives the car to the state the racer gives for `clock` and this step.
    virtual void ApplyState(ISimable* car, double clock, float dt) = 0;
    // Keeps the car's state after this tick in the racer's history.
    virtual void StoreState(ISimable* car, double clock) = 0;
    // The 2-bit sequence counter of the racer's packets.
    uint8_t GetSequence() const { return mSequence; }
    void BumpSequence() { mSequence = uint8_t((mSequence + 1) & 3); }

private:
    uint8_t mSequence = 0;
};

class IOnlinePlayer : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IOnlinePlayer"; }
    explicit IOnlinePlayer(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IOnlinePlayer>()) {}

    // The online player owns the racer it holds and deletes it when it goes; setting another one
    // (or null) only forgets the one held.
    virtual void SetOnlineRacer(OnlineRacer* racer) = 0;
    virtual OnlineRacer* GetOnlineRacer() = 0;
    // With a racer: records the car's state at the current online clock.
    virtual void SampleNow() = 0;
    // Local entities advance the racer's sequence counter; remote ones do nothing.
    virtual void BumpSequence() = 0;
    // The online clock jumped ahead (a catch-up above the loop's threshold): the car's state is
    // recorded at the new clock at once, so the state the peers get next is stamped after the jump
    // instead of being extrapolated from one recorded before it.
    virtual void OnClockJump() { SampleNow(); }
};
