#pragma once
// The entities of an online race: the local player that records its car for the peers
// (OnlineLocalPlayer, on top of RecordablePlayer, which hands its car to an online replay), the
// local AI that does the same (OnlineLocalAI), and the remote cars, AI or human, whose state comes
// from the peers (OnlineRemoteAI, OnlineRemotePlayer). Each reaches the car state that travels to
// and from the peers through its OnlineRacer, which the online layer creates and hands over.
#include "game/engine/Seam.h"
#include "game/gameplay/LocalPlayer.h"
#include "game/render/cars/ExtrapolatedCar.h"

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

// The three per-tick tasks of the online entities, in phases 1, 5 and 18.
struct OnlineTasks {
    static constexpr int32_t kPhases[3] = {1, 5, 18};
    int32_t handle[3] = {0, 0, 0};
    // The phase of a task handle of ours, or -1.
    int32_t PhaseOf(int32_t task) const
    {
        for (int i = 0; i < 3; ++i)
            if (task != 0 && handle[i] == task)
                return kPhases[i];
        return -1;
    }
};

class RecordablePlayer : public LocalPlayer {
public:
    RecordablePlayer();
    ~RecordablePlayer() override;
    bool OnTask(int32_t task, float dt) override;
    const OnlineTasks& RecordableTasks() const { return mTasks; }
    // The car state an online replay records from and plays back into.
    ExtrapolatedCar& Extrapolated() { return mExtrapolated; }

private:
    OnlineTasks mTasks;
    ExtrapolatedCar mExtrapolated;
};

class OnlineLocalPlayer : public RecordablePlayer, public IOnlinePlayer {
public:
    OnlineLocalPlayer();
    ~OnlineLocalPlayer() override;
    bool OnTask(int32_t task, float dt) override;
    const OnlineTasks& OwnTasks() const { return mTasks; }

    void SetOnlineRacer(OnlineRacer* racer) override { mRacer = racer; }
    OnlineRacer* GetOnlineRacer() override { return mRacer; }
    void SampleNow() override;
    void BumpSequence() override;

private:
    OnlineTasks mTasks;
    OnlineRacer* mRacer = nullptr;
    bool mLastPaused = false;
};

class OnlineLocalAI : public Sim::Entity, public IOnlinePlayer {
public:
    OnlineLocalAI();
    ~OnlineLocalAI() override;
    bool OnTask(int32_t task, float dt) override;
    const OnlineTasks& OwnTasks() const { return mTasks; }

    void SetOnlineRacer(OnlineRacer* racer) override { mRacer = racer; }
    OnlineRacer* GetOnlineRacer() override { return mRacer; }
    void SampleNow() override;
    void BumpSequence() override;

private:
    OnlineTasks mTasks;
    OnlineRacer* mRacer = nullptr;
    bool mLastPaused = false;
};

// The tasks and racer of a remote car (AI or human).
class OnlineRemoteAI : public Sim::Entity, public IOnlinePlayer {
public:
    OnlineRemoteAI();
    ~OnlineRemoteAI() override;
    bool OnTask(int32_t task, float dt) override;
    const OnlineTasks& OwnTasks() const { return mTasks; }

    void SetOnlineRacer(OnlineRacer* racer) override { mRacer = racer; }
    OnlineRacer* GetOnlineRacer() override { return mRacer; }
    void SampleNow() override;
    void BumpSequence() override {}

private:
    OnlineTasks mTasks;
    OnlineRacer* mRacer = nullptr;
};

class OnlineRemotePlayer : public Sim::Entity, public IOnlinePlayer, public IPlayer {
public:
    OnlineRemotePlayer();
    ~OnlineRemotePlayer() override;
    bool OnTask(int32_t task, float dt) override;
    const OnlineTasks& OwnTasks() const { return mTasks; }

    void SetOnlineRacer(OnlineRacer* racer) override { mRacer = racer; }
    OnlineRacer* GetOnlineRacer() override { return mRacer; }
    void SampleNow() override;
    void BumpSequence() override {}

    // IPlayer: a remote player has no port, HUD, devices or speed breaker here.
    ISimable* GetSimable() override { return Sim::Entity::GetSimable(); }
    bool IsLocal() const override { return false; }
    int GetPlayerIndex() const override { return mPlayerIndex; }
    void SetPlayerIndex(int index) override { mPlayerIndex = index; }
    UCOM::Object* GetHud() override { return nullptr; }
    void ReleaseHud() override {}
    bool IsSpeedBreakerOn() const override { return false; }
    bool ToggleSpeedBreaker() override { return false; }
    void SetNosRechargeModifier(float) override {}
    void SetNosTorqueModifier(float) override {}
    void SetNosThirdModifier(float) override {}
    void SetNoBrakes(uint8_t) override {}
    int GetPlayerNumber() const override { return -1; }
    // The remote car's position, as for a local player.
    bVector3 GetPosition() override;
    // The remote car's body takes the value as a local player's does.
    bool ForwardToCarBody(uint32_t value) override { return LocalPlayer::ForwardToBody(GetSimable(), value); }

private:
    OnlineTasks mTasks;
    OnlineRacer* mRacer = nullptr;
    int mPlayerIndex = -1;
};
