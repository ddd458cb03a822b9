#pragma once
// The lead observers. In an outrun (race type 4) and a highway battle (5) the race is won by the
// racer who gets far enough ahead of every rival: the observer decides who leads, tells each
// computer-driven racer to run away or to chase, publishes each racer's battle value (the leader's
// lead, the others' deficit), sends the race's narrative stimuli and finishes every racer when the
// lead exceeds the event's winning gap. The outrun changes leader only after the rival has been
// judged ahead on the road on four consecutive updates; the highway battle compares the route
// distance left.
#include "game/core/math/bVector.h"
#include "game/gameplay/observers/IRaceObserver.h"

#include <cstdint>

class GRaceStatus;
class GRacerInfo;
struct GObserverRoadSegment;

class OutRunBaseObserver : public IRaceObserver {
public:
    static constexpr int kMaxRacers = 8;
    // Contender states.
    static constexpr int kLeader = 0;
    static constexpr int kContending = 1;
    static constexpr int kTooFar = 2;

    OutRunBaseObserver();
    ~OutRunBaseObserver() override = default;

    // ---- IRaceObserver ----
    void OnEventBegin() override {}
    void OnEventEnd() override {}
    // While actively racing with a leader: CheckLeadChange, UpdateBattleValues, CheckWin.
    void Update(float seconds) override;
    void OnRaceStart() override {}
    void Reserved() override {}
    void OnFinalizeScores() override {}
    void OnRoundStart() override {}
    void OnRaceDone() override {}

    // ---- its own operations ----
    virtual void UpdateBattleValues() {}
    // The faster-contender test (no concrete observer uses it).
    virtual void CheckLeadChange(bool force);
    virtual float GetContentionDistance() { return 20.0f; }
    virtual uint32_t GetLeaderGoal();
    virtual uint32_t GetChaserGoal();
    virtual void GetLeaderDirection(bVector3* out) { (void)out; }
    virtual void ReservedOutRun() {}
    virtual void SendStimulus(const char* name);
    virtual int ChooseInitialLeader();
    virtual float ReadCloseToWinRatio();
    virtual void OnLeaderChanged() {}
    virtual bool CanDeclareWinner() { return true; }

    void SetLeader(int index);
    void CheckWin();

    int GetLeader() const { return mLeader; }
    int GetContenderState(int racer) const { return racer >= 0 && racer < kMaxRacers ? mContenders[racer] : kTooFar; }
    float GetCloseToWinRatio() const { return mCloseToWinRatio; }
    bool IsClose() const { return mClose; }
    bool IsGuidanceEngaged() const { return mGuidanceEngaged; }

protected:
    // The race status (null without), its racer count, a record (null outside).
    static GRaceStatus* Race();
    static GRacerInfo* Racer(int index);
    static int RacerCount();
    bool IsHuman(int index);
    // The leader's race start: leader -1, then the chosen initial leader.
    void StartRace();

    int mContenders[kMaxRacers];
    int mLeader = -1;
    bool mGuidanceEngaged = false;
    float mCloseToWinRatio = 0.0f;
    bool mClose = false;
};

class OutRunObserver : public OutRunBaseObserver {
public:
    OutRunObserver();

    // The base update, then route guidance and the navigators' pairing.
    void Update(float seconds) override;
    // Initial leader; the confirmation count zeroed; the two racers' navigators paired.
    void OnRaceStart() override;
    // Straight-line distances.
    void UpdateBattleValues() override;
    // The confirmed road-passing test (four consecutive updates).
    void CheckLeadChange(bool force) override;
    void GetLeaderDirection(bVector3* out) override;
    // Restarts the time limit in an outrun that has one.
    void OnLeaderChanged() override;

    // Racer a is ahead of racer b on the road segment under b.
    bool IsAhead(int a, int b);
    int GetConfirmationCount() const { return mConfirmations; }
    bool IsPaired() const { return mPaired; }

    // The closest sample of the segment's curve to the position (horizontal distance), sampled
    // about once per metre; false for a segment the road network cannot evaluate.
    struct ClosestPoint {
        float distance = 0.0f;
        bVector3 point{0.0f, 0.0f, 0.0f};
        bVector3 tangent{0.0f, 0.0f, 0.0f};
        float t = 0.0f;
    };
    static bool ClosestPointOnRoadSegment(const GObserverRoadSegment& segment, const bVector3& position,
                                          ClosestPoint* out);
    // Metres per unit of a segment's 16-bit length.
    static constexpr double kSegmentLengthScale = 0.015259021893143654;

private:
    void FlashPassingMessage();

    int mConfirmations = 0;
    bool mPaired = false;
};

class HighwayBattleObserver : public OutRunBaseObserver {
public:
    void OnRaceStart() override;
    // Route distances.
    void UpdateBattleValues() override;
    // The first contender with less route distance left than the leader takes the lead.
    void CheckLeadChange(bool force) override;
    float GetContentionDistance() override { return 60.0f; }
    uint32_t GetLeaderGoal() override;
    uint32_t GetChaserGoal() override;
    void GetLeaderDirection(bVector3* out) override;
    // CheckWin without the CanDeclareWinner test (nothing calls it).
    void CheckWinAlways();
};
