#pragma once
// The gameplay statistics table and the milestone challenges that watch it. Other parts of the
// program report values by name; the table keeps each statistic's last and best value, posts
// MNotifyMilestoneProgress for every new best, and, while no event runs, checks the challenges of
// that statistic: a challenge whose target is reached becomes at stake (EReportMilestoneAtStake
// announces it on the HUD); the pursuit's end settles it.
//
// The gameplay manager holds one GStatTable; its ReportStat, IncrementStat and GetStat call it.
// Records keep their saved forms: 16 bytes per statistic, 20 per challenge (little-endian).
#include "game/gameplay/public/GameplayInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// A statistic definition as the table needs it (a collection of the definition class).
struct GStatDefinition {
    uint32_t key = 0;        // the collection key = Attrib::StringToKey of the statistic's name
    uint8_t resettable = 0;  // second word of the layout
    int32_t mode = 0;        // third word; 2 means lower is better
    int32_t hudIndex = 0;    // fourth word; selects "PURSUIT_MILESTONE_%02d_HUD"
};

struct GStatRecord {
    static constexpr uint32_t kHigherIsBetter = 0x1;
    static constexpr uint32_t kResettable = 0x2;
    static constexpr float kNone = -1.0f;

    uint32_t key = 0;
    float value = kNone;
    float best = kNone;
    uint32_t flags = 0;
    int32_t hudIndex = 0; // not saved

    bool HigherIsBetter() const { return (flags & kHigherIsBetter) != 0; }
};

// One milestone challenge. Its HUD number is the HUD index of its statistic's definition.
class MilestoneChallenge final : public GMilestone {
public:
    enum State : uint8_t { kLoaded = 1, kArmed = 2, kAtStake = 3, kCompleted = 4 };
    static constexpr uint8_t kHigherIsBetter = 0x1;
    static constexpr uint8_t kRecordsTarget = 0x2;

    uint32_t statKey = 0;
    uint32_t challengeKey = 0;
    uint8_t state = kLoaded;
    uint8_t flags = 0;
    uint16_t group = 0;
    float target = 0.0f;
    float achieved = 0.0f;
    int32_t hudIndex = 0; // not saved

    int GetNumber() const override { return hudIndex; }
    // In state 2: when the value reaches the target (higher-is-better: value >= target;
    // lower-is-better: value <= target), queues EReportMilestoneAtStake and takes state 3.
    // True when it became at stake.
    bool Check(float value);
};

class GStatTable {
public:
    // Attribute keys and collections.
    static constexpr uint32_t kDefinitionClass = 0xE4C3D904u;
    static constexpr uint32_t kMilestonesRoot = 0x1D975142u;   // "milestones"
    static constexpr uint32_t kMilestoneTemplate = 0xA3D34781u; // "milestone"
    static constexpr uint32_t kChildren = 0x916E0E78u;          // "Children"
    static constexpr uint32_t kMilestoneName = 0x704F72E8u;     // "MilestoneName"
    static constexpr uint32_t kGroup = 0x6CE23062u;
    static constexpr uint32_t kRecordBytes = 16;
    static constexpr uint32_t kChallengeRecordBytes = 20;
    static constexpr const char* kChallengeTag = "Gameplay milestone challenges";

    GStatTable() = default;
    GStatTable(const GStatTable&) = delete;
    GStatTable& operator=(const GStatTable&) = delete;

    // ---- definitions and challenges ----
    // Remembers the definitions (replacing earlier ones) and rebuilds the map.
    void SetDefinitions(std::vector<GStatDefinition> definitions);
    // Reads the definitions from the collections of the definition class in the attribute database.
    void ReadDefinitions();
    // (Re)fills the map from the definitions: value and best -1, flags from the definition.
    void Build();
    // Loads the challenges: the collections found by the walk from "milestones" (a collection is
    // taken when it or an ancestor is "milestone"; the walk descends into "Children", depth first,
    // bounded), one armed record each, then sorted.
    void LoadChallenges();
    // The same from a list of challenge collection keys (the walk's result), for tests and tools.
    void SetChallenges(const std::vector<uint32_t>& challengeKeys);
    // Re-reads every challenge's record from its collection in array order (state 1, then 2).
    void ReloadChallenges();
    // Re-reads one challenge from its collection (state back to 1, then armed).
    void ReloadChallenge(MilestoneChallenge& challenge);
    // Sorts: by statistic key (signed difference), within a statistic by target, higher first.
    void SortChallenges();

    // ---- reports ----
    // Stores the value, posts MNotifyMilestoneProgress on a new best, and while no event runs
    // checks the armed challenges of the statistic. A name without a definition changes nothing.
    void Update(const char* name, float value);
    void UpdateKey(uint32_t key, const char* name, float value);
    // value + 1, or 1 for a statistic never reported.
    void Increment(const char* name);
    // The last value; -1 when never reported or not defined.
    float GetValue(const char* name) const;
    // Value and best -1 for resettable statistics; completed challenges re-read and re-armed; then
    // ERefreshHud is queued.
    void ResetResettable();
    // Game.ResetMilestoneTrackingInfo: Build, then the HUD tracker's entry is cleared.
    void ResetTracking();

    // ---- the state block ----
    uint32_t StatCount() const { return uint32_t(mStats.size()); }
    uint32_t ChallengeCount() const { return uint32_t(mChallenges.size()); }
    // Writes the records (16 bytes each, in key order; 20 bytes each, in array order) into `out`
    // when it holds `capacity` bytes; returns the bytes written, 0 when they do not fit.
    uint32_t SaveStats(uint8_t* out, uint32_t capacity) const;
    uint32_t SaveChallenges(uint8_t* out, uint32_t capacity) const;
    // Rebuilds the map, clears the HUD tracker's entry, then sets value and best of each saved key
    // that exists (`count` records at `in`, which holds `length` bytes). False when the records do
    // not fit the length (nothing changes then).
    bool RestoreStats(const uint8_t* in, uint32_t length, uint32_t count);
    // Each saved challenge overwrites the challenge with the same key; unknown keys are skipped.
    bool RestoreChallenges(const uint8_t* in, uint32_t length, uint32_t count);

    const GStatRecord* Find(uint32_t key) const;
    GStatRecord* Find(uint32_t key);
    const std::map<uint32_t, GStatRecord>& Stats() const { return mStats; }
    std::vector<MilestoneChallenge>& Challenges() { return mChallenges; }
    const std::vector<MilestoneChallenge>& Challenges() const { return mChallenges; }

private:
    const GStatDefinition* FindDefinition(uint32_t key) const;

    std::map<uint32_t, GStatRecord> mStats;
    std::vector<GStatDefinition> mDefinitions;
    std::vector<MilestoneChallenge> mChallenges;
};

// The pursuit statistics step of the manager's update (the player's pursuit as the vehicle AI
// reports it), and what it decides.
struct GPursuitSample {
    bool hasPursuit = false;
    int32_t bounty = 0;
    int32_t state = 0; // 2: evading (cool-down)
    int32_t costToState = 0;
};
struct GPursuitFlags {
    bool chased = false;
    bool evading = false;
};
// Reports "bounty_in_pursuit" and "cost_to_state" with a pursuit and returns the two flags (both
// cleared unless no event runs, a mission runs or the race status's event object says so).
// `evadingOut` receives whether the player evades (told to the race status and the renderer).
GPursuitFlags RunPursuitStatistics(GStatTable& table, const GPursuitSample& pursuit, bool eventRunning,
                                   bool keepFlagsInEvent, bool* evadingOut);
