#pragma once
// A player's in-race HUD as far as the race needs it: the HUD object with its race countdown
// element. The countdown counts "3, 2, 1" and then reports the end of the countdown to the race
// (MCountdownDone on the gameplay port), one second per count of HUD update time. The HUD is
// registered in the global HUD list while it lives, so the frame's HUD update reaches it.
#include "game/core/ucom/UCOMObject.h"
#include "game/frontend/hud/IHud.h"

#include <cstdint>

class IPlayer;

class FEngHud final : public UCOM::Object {
public:
    // Seconds from the countdown's start to its end (three counts of a second).
    static constexpr float kCountdownSeconds = 3.0f;

    FEngHud(int type, IPlayer* player, int playerIndex);
    ~FEngHud();
    FEngHud(const FEngHud&) = delete;
    FEngHud& operator=(const FEngHud&) = delete;

    int GetType() const { return mType; }
    IPlayer* GetPlayer() const { return mPlayer; }
    int GetPlayerIndex() const { return mPlayerIndex; }
    // The countdown's state: running, the count shown (3, 2, 1; 0 once done), how many ran.
    bool IsCountingDown() const { return mCountdown.running; }
    int GetCount() const;
    int GetCountdownsDone() const { return mCountdown.done; }

private:
    class Hud final : public IHud {
    public:
        explicit Hud(FEngHud& owner) : IHud(&owner), mOwner(owner) {}
        void EnableInputQueue() override { mOwner.mInputQueue = true; }
        void Update(float seconds) override { mOwner.Update(seconds); }
        void Show(bool show) override { mOwner.mShowing = show; }
        bool IsShowing() const override { return mOwner.mShowing; }
        void SetSpeedBreakerDisplay(bool off) override { (void)off; }
        void Refresh(IPlayer* player) override { mOwner.mPlayer = player; }
        void FadeOff() override {}
        bool IsReady() const override { return true; }

    private:
        FEngHud& mOwner;
    };
    class Countdown final : public ICountdown {
    public:
        explicit Countdown(FEngHud& owner) : ICountdown(&owner), mOwner(owner) {}
        void Start(int value) override { mOwner.StartCountdown(value); }

    private:
        FEngHud& mOwner;
    };
    struct CountdownState {
        bool running = false;
        bool valueGiven = false; // the start value was non-zero
        float left = 0.0f;
        int done = 0;
    };

    void Update(float seconds);
    void StartCountdown(int value);

    int mType = 0;
    IPlayer* mPlayer = nullptr;
    int mPlayerIndex = -1;
    bool mShowing = true;
    bool mInputQueue = false;
    CountdownState mCountdown;
    Hud mHud;
    Countdown mCountdownElement;
};
