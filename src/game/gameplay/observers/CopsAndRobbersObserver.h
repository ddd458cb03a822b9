#pragma once
// The observer of the online team mode cops and robbers (race type 3). Every machine runs one. In
// each round one team plays the cops and the other the robbers (round 0: team 1 are the cops; the
// roles alternate every round). Money waits at one of the event's pick-up points; the robber who
// reaches it carries it to the matching drop-off point within a time limit while the cops chase
// him. On the carrier's machine the cops close to him fill a bust meter; a full meter busts him and
// the cops share the bust points in proportion to their part in the chase. Requests go to the
// "Adapter" port, which agrees them with the peers; the round state changes only on the
// notifications that come back on "Gameplay".
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"
#include "game/gameplay/observers/IRaceObserver.h"

#include <cstdint>

// The mode's constants, the payload of MCopsAndRobbersConstants (56 bytes, copied whole).
struct CopsAndRobbersConstants {
    float BustThreshold1 = 0.0f;
    float BustThreshold2 = 0.0f;
    float BustThreshold3 = 0.0f;
    float BustThreshold4 = 0.0f;
    float PursuitRadius = 0.0f;
    float ChaseRadius = 0.0f;
    float ChaseSpeedRatio = 0.0f;
    float CloseCopBonus = 0.0f;
    float PursuitUpdateInterval = 0.0f;
    float PickUpDelay = 0.0f;
    float CarryTimeLimit = 0.0f;
    float HurryUpTime = 0.0f;
    int32_t BustPoints = 0;
    int32_t DropOffPoints = 0;
};
static_assert(sizeof(CopsAndRobbersConstants) == 56, "the constants payload is 56 bytes");

struct MCopsAndRobbersConstants : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MCopsAndRobbersConstants");
    MCopsAndRobbersConstants() : Pellian::Message{kType, 0, sizeof(MCopsAndRobbersConstants), 0} {}
    CopsAndRobbersConstants constants;
};
static_assert(sizeof(MCopsAndRobbersConstants) == 72);

// The carrier's pursuit broadcast as the peers deliver it: the meter fraction and up to eight
// chasing cops with their contributions (key -1: empty).
struct MNotifyPursuitData : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyPursuitData");
    static constexpr int kEntries = 8;
    MNotifyPursuitData() : Pellian::Message{kType, 0, sizeof(MNotifyPursuitData), 0}
    {
        for (uint32_t& key : keys)
            key = 0xFFFFFFFFu;
    }
    float fraction = 0.0f;
    uint32_t keys[kEntries];
    float contributions[kEntries] = {};
};
static_assert(sizeof(MNotifyPursuitData) == 84);

// The scores changed (to "Frontend").
struct MNotifyPointsChanged : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyPointsChanged");
    MNotifyPointsChanged() : Pellian::Message{kType, 0, sizeof(MNotifyPointsChanged), 0} {}
};

class CopsAndRobbersObserver : public IRaceObserver {
public:
    enum State : int { kIdle = 0, kWaiting = 1, kPending = 2, kCarrying = 3 };
    static constexpr int kTracked = 8;
    static constexpr uint32_t kNoKey = 0xFFFFFFFFu;
    // Finish codes: a player left the game; the game ended by a forfeit.
    static constexpr int kLeftCode = 0x20A;
    static constexpr int kForfeitCode = 6;
    // Robbers within this distance of a pick-up point keep it from being chosen.
    static constexpr float kPointClearance = 20.0f;

    // Registers the constants handler.
    CopsAndRobbersObserver();
    // Removes every handler and switches the player camera mode off.
    ~CopsAndRobbersObserver() override;
    CopsAndRobbersObserver(const CopsAndRobbersObserver&) = delete;
    CopsAndRobbersObserver& operator=(const CopsAndRobbersObserver&) = delete;

    // ---- IRaceObserver ----
    void OnEventBegin() override {}
    void OnEventEnd() override {}
    void Update(float seconds) override;
    // Only when idle: the round handlers, the camera mode, then OnRoundStart.
    void OnRaceStart() override;
    void Reserved() override {}
    void OnFinalizeScores() override {}
    void OnRoundStart() override;
    void OnRaceDone() override;

    // ---- the rules ----
    bool IsCop(uint32_t opponentKey);
    void ResetRound();
    // A cop's share of the bust points (BustPoints × contribution / total, truncated), the remainder
    // one point each to the first cops in key order.
    void ScoreBust();

    // Called as this machine's racer's race ends while the round goes on for the others (from then
    // on it asks for nothing, see LocalRaceOver). When it carries the money, the money is lost as
    // when a carrier leaves the game (the bust ask with the time-out flag goes to the adapter at
    // once, while this machine still agrees its asks with the peers; nobody scores, and the round
    // goes on with a new pick-up point). True when the ask went; nothing when this machine's racer
    // does not carry the money.
    bool HandOverFinishedCarrier();

    // ---- what tests and the HUD read ----
    int GetState() const { return mState; }
    int GetCopTeam() const { return mCopTeam; }
    int GetRobberTeam() const { return mRobberTeam; }
    int GetCopsLeft() const { return mCopsLeft; }
    int GetRobbersLeft() const { return mRobbersLeft; }
    float GetBustMeter() const { return mBustMeter; }
    float GetMeterFraction() const { return mMeterFraction; }
    float GetPursuitTotal() const { return mPursuitTotal; }
    uint32_t GetCarrier() const { return mCarrier; }
    bool IsCarrying() const { return mCarrying; }
    int GetPointIndex() const { return mPointIndex; }
    int GetTrackedCount() const { return mTrackedCount; }
    uint32_t GetTracked(int i) const { return i >= 0 && i < kTracked ? mTrackedCops[i] : kNoKey; }
    float GetPickUpWaitStart() const { return mPickUpWaitStart; }
    float GetCarryStart() const { return mCarryStart; }
    const CopsAndRobbersConstants& GetConstants() const { return mConstants; }
    void SetConstants(const CopsAndRobbersConstants& constants) { mConstants = constants; }
    bool HandlersRegistered() const { return mHandlers[1] != 0; }

private:
    // ---- handlers ----
    void OnConstants(const Pellian::Message& message);
    void OnRaceFinished(const Pellian::Message& message);
    void OnRacerFinished(const Pellian::Message& message);
    void OnPickUp(const Pellian::Message& message);
    void OnPickUpPoint(const Pellian::Message& message);
    void OnDropOff(const Pellian::Message& message);
    void OnDropOffPoint(const Pellian::Message& message);
    void OnRequestPickUp(const Pellian::Message& message);
    void OnRequestPickUpPoint(const Pellian::Message& message);
    void OnRequestDropOff(const Pellian::Message& message);
    void OnRequestDropOffPoint(const Pellian::Message& message);
    void OnPursuitData(const Pellian::Message& message);
    void OnPlayerBusted(const Pellian::Message& message);

    // ---- steps ----
    // Draws a free pick-up point (a bounded number of draws); false when none was found.
    bool ChoosePickUpPoint();
    // Counts the chasing cops into the tracked list; returns the close count.
    int CollectPursuers();
    void BustCheck();
    void CarryTimer();
    void BroadcastPursuit();
    void PlayerLeft(uint32_t vehicle);
    void ShowFlasher(const char* text, uint32_t style, uint32_t displayCode, bool once);
    void Flash(uint32_t textKey, uint32_t style, uint32_t displayCode = 2, bool once = true);
    void StopHurryUpTimer();
    void TogglePoint(bool dropOff);
    // The local player's opponent key (kNoKey without one), and whether it carries the money.
    uint32_t LocalKey();
    bool LocalIsCarrier();
    // The local racer finished its race (the round may go on for the others).
    bool LocalRaceOver();
    // The threshold for n chasing cops (five or more use the fourth).
    float Threshold(int n) const;
    void AddRoundValue(uint32_t key, float points);
    void RecomputeTotals();

    uint32_t mHandlers[13] = {};
    int mCopTeam = 0;
    int mRobberTeam = 0;
    int mCopsLeft = 0;
    int mRobbersLeft = 0;
    float mPursuitTotal = 0.0f;
    float mBustMeter = 0.0f;
    float mMeterFraction = 0.0f;
    bool mZeroSent = false;
    float mLastPursuitUpdate = 0.0f;
    float mPickUpWaitStart = 0.0f;
    float mCarryStart = 0.0f;
    uint32_t mTrackedCops[kTracked];
    int mTrackedCount = 0;
    uint32_t mCarrier = kNoKey;
    bool mCarrying = false;
    int mReserved = 0;
    int mPointIndex = -1;
    int mState = kIdle;
    CopsAndRobbersConstants mConstants;
};
