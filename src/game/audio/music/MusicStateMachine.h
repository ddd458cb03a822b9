#pragma once
// The small state machine under the music and siren logic: the current state is a handler of the
// concrete machine; event -1 is the tick, -2 a state's exit, -3 its entry, 0 and up requests.
#include "game/audio/AudioMemory.h"

#include <cstdint>

namespace Sound {

constexpr int kFsmTick = -1;
constexpr int kFsmExit = -2;
constexpr int kFsmEntry = -3;

class FSM : public AudioMemBase {
public:
    using Handler = void (FSM::*)(int event);

    // `clock` is the real-time clock word (1/4000-s ticks) the machine stamps its states with.
    explicit FSM(const uint32_t& clock) : mClock(clock) {}
    ~FSM() override = default;

    virtual void HandleEvent0() { Dispatch(0); }
    virtual void Dispatch(int event)
    {
        if (mState)
            (this->*mState)(event);
    }
    // One more tick in the state, then the tick event.
    virtual void Update()
    {
        ++mTicksInState;
        Dispatch(kFsmTick);
    }
    virtual float TimeInState() const { return float(uint32_t(mClock - mEntryTime)) * 0.00025f; }
    virtual uint32_t TicksInState() const { return mTicksInState; }
    // The current state gets its exit, `next` becomes current and gets its entry; then the entry
    // time is stamped and the tick count cleared (an entry step still sees the old state's time).
    virtual void Transition(Handler next)
    {
        Dispatch(kFsmExit);
        mState = next;
        Dispatch(kFsmEntry);
        mEntryTime = mClock;
        mTicksInState = 0;
    }

    Handler Current() const { return mState; }
    uint32_t EntryTime() const { return mEntryTime; }
    uint32_t Clock() const { return mClock; }

protected:
    // Makes `state` current without exit or entry steps.
    void SetStateDirect(Handler state, uint32_t entryTime)
    {
        mState = state;
        mEntryTime = entryTime;
    }

    const uint32_t& mClock;
    Handler mState = nullptr;
    uint32_t mEntryTime = 0;
    uint32_t mTicksInState = 0;
};

} // namespace Sound
