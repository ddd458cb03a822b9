#pragma once
// The entities of an online race: the local player that records its car for the peers
// (OnlineLocalPlayer, on top of RecordablePlayer, which hands its car to an online replay), the
// local AI that does the same (OnlineLocalAI), and the remote cars, AI or human, whose state comes
// from the peers (OnlineRemoteAI, OnlineRemotePlayer). Each reaches the car state that travels to
// and from the peers through its OnlineRacer, which the online layer creates and hands over.
#include "game/engine/Seam.h"
#include "game/gameplay/public/IOnlinePlayer.h"
#include "game/gameplay/LocalPlayer.h"
#include "game/render/cars/ExtrapolatedCar.h"

#include <cstdint>

class ISimable;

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
