#pragma once
// The gameplay event object: one at a time, made when the gameplay activity is constructed. It
// owns the root activity of the event in progress (a private dynamic copy of the root event
// record, whose "races" array holds one element per round) and a small table of per-round values:
// one float per round for each participant, and 3 x 3 team values (team 0..2, round 0..2).
//
// Scripts reach it through the Lua table "GEvent" (the script bridge registers its methods). The
// operations that scripts call and that other areas read are virtual with their whole behaviour
// in this header, so stand-ins of other areas may derive from it without the gameplay library.
#include <cstdint>
#include <map>
#include <vector>

class GActivity;

class GEvent {
public:
    static constexpr int kTeams = 3;
    static constexpr int kTeamRounds = 3;

    // A blank object: no root activity, round count 0, current round -1 (stand-ins, and the first
    // step of Create).
    GEvent() = default;
    virtual ~GEvent() = default;
    GEvent(const GEvent&) = delete;
    GEvent& operator=(const GEvent&) = delete;

    // ---- the one current event ----
    // Makes the event object (root activity included) and keeps it as the current one; an existing
    // one is destroyed first. Returns it.
    static GEvent* Create();
    static GEvent* Get() { return sCurrent; }
    static bool Exists() { return sCurrent != nullptr; }
    // Tears the current object down (root activity deleted, connections relinked, Cleanup) and
    // forgets it.
    static void Destroy();

    // Prepares the event object for the event `eventKey` and returns the root activity's key
    // (the key given when the race database has no parameters for it).
    uint32_t SetUp(uint32_t eventKey);

    // ---- the script methods ----
    virtual void Prepare()
    {
        if (sPrepareHook != nullptr)
            sPrepareHook(*this);
    }
    virtual void Tally() {}
    virtual void Cleanup()
    {
        mRoundCount = 0;
        mParticipants.clear();
        Reset();
        if (sCleanupHook != nullptr)
            sCleanupHook(*this);
    }
    virtual void BestowRewards() {}
    virtual void Reset()
    {
        mRoundValues.clear();
        for (int r = 0; r < mRoundCount && r < kTeamRounds; ++r)
            mTeamValues[1][r] = mTeamValues[2][r] = 0.0f;
        mCurrentRound = -1;
    }
    virtual bool IsLastRound() { return mCurrentRound == mRoundCount - 1; }
    virtual bool IsFirstRound() { return mCurrentRound == 0; }
    virtual bool IsMultiRound() { return mRoundCount > 1; }
    // What other areas read: the current round (the slot value), the round count (the activity
    // count) and the decided flag (a multi-round event that a team has forfeited).
    virtual int GetSlotValue() { return mCurrentRound; }
    virtual int GetActivityCount() { return mRoundCount; }
    virtual bool WantsOutro() { return mDecided != 0; }

    // ---- rounds and values ----
    bool NextRound()
    {
        if (mCurrentRound < mRoundCount - 1) {
            ++mCurrentRound;
            return true;
        }
        return false;
    }
    // The participant's value at a round (0 for a negative round); the participant's array is
    // created zero-filled on first use.
    float GetRoundValue(uint32_t participant, int round);
    float GetCurrentRoundValue(uint32_t participant) { return GetRoundValue(participant, mCurrentRound); }
    // Stores a participant's value at a round (the array grows zero-filled; negative rounds ignored).
    void SetRoundValue(uint32_t participant, int round, float value);
    float GetTeamValue(int team, int round) const
    {
        return InTeamRange(team, round) ? mTeamValues[team][round] : 0.0f;
    }
    // Team totals of the current round from the participants' round values; `teamOf` gives a
    // participant's team (-1 when the opponent manager does not know it).
    void RecomputeTeamTotals(int (*teamOf)(uint32_t participant));
    // The round value at `round` of every participant of team `team` := 0.
    void ClearTeamRoundValue(int team, int round, int (*teamOf)(uint32_t participant));

    GActivity* GetRootActivity() const { return mRoot; }
    std::vector<uint32_t>& Participants() { return mParticipants; }
    const std::map<uint32_t, std::vector<float>>& RoundValues() const { return mRoundValues; }
    int32_t GetRoundCount() const { return mRoundCount; }
    int32_t GetCurrentRound() const { return mCurrentRound; }
    bool IsDecided() const { return mDecided != 0; }
    void SetDecided(bool decided) { mDecided = decided ? 1 : 0; }

    // Hooks of the opponent manager, which owns the participants: filling them (Prepare), and
    // removing the opponents that quit or are driven by the AI (after Cleanup).
    static inline void (*sPrepareHook)(GEvent&) = nullptr;
    static inline void (*sCleanupHook)(GEvent&) = nullptr;

protected:
    static bool InTeamRange(int team, int round) { return team >= 0 && team < kTeams && round >= 0 && round < kTeamRounds; }

    GActivity* mRoot = nullptr;
    std::vector<uint32_t> mParticipants;
    std::map<uint32_t, std::vector<float>> mRoundValues;
    float mTeamValues[kTeams][kTeamRounds] = {};
    int32_t mRoundCount = 0;
    int32_t mCurrentRound = -1;
    uint8_t mDecided = 0;

private:
    static inline GEvent* sCurrent = nullptr;
};
