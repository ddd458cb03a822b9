#pragma once
// The career reward flow: what the end of a career event or of a pursuit turns into (cash, career
// XP, style points converted to XP, reward items, unlocked events, the new level, the event's
// tracking row and best time, the completion and its achievements, the save of the career values),
// the reward grant of one item, and the milestone settlement at a pursuit's end. The style-point
// manager calls OnEventFinished / OnPursuitEnded with its own points, which the flow consumes.
// What the flow asks of the rest of the game (the data layer's cash value, achievements, the
// statistics and telemetry, the race-now icons) goes through GRewardServices.
#include "game/core/UCrc32.h"

#include <cstdint>
#include <vector>

class IEventParameters;
class MilestoneChallenge;
class GStatTable;

// The kinds of reward items, by their kind text; any other text is kind 13 (nothing).
enum GRewardKind : int {
    kRewardEarnings = 0,
    kRewardStyle = 1,
    kRewardZoneMultiplier = 2,
    kRewardEngine = 3,
    kRewardTransmission = 4,
    kRewardNos = 5,
    kRewardAirInduction = 6,
    kRewardSuspension = 7,
    kRewardBrakes = 8,
    kRewardTires = 9,
    kRewardPartsDiscount = 10,
    kRewardPerformance = 12,
    kRewardNone = 13,
};
int GRewardKindOf(const char* text);

// The reward settings of the "default" collection of the career constants class (missing values
// read as 0).
struct GRewardSettings {
    static constexpr uint32_t kClassKey = 0x173751a3u;
    float replayCashScale = 0.0f;         // replay_cash_scale
    float eventXpScale = 0.0f;            // event_xp_scale
    float stylePointXpScale = 0.0f;       // style_point_xp_scale
    float pursuitXpScale = 0.0f;          // pursuit_xp_scale
    std::vector<float> maxPursuitXp;      // max_pursuit_xp, by career level
    float zoneMultiplierIncrement = 0.0f; // zone_multiplier_increment
    float zoneMultiplierMax = 0.0f;       // zone_multiplier_max
    static GRewardSettings Read();
};

// Attribute keys of the records the rewards read (name hashes). An event's or a level's reward
// lists name reward items; an item gives its kind as text and its amount as a real.
namespace GRewardKeys {
constexpr uint32_t kRewardsForCompletion = UCrc32::Constant("RewardsForCompletion");
constexpr uint32_t kRewardsForDominate = UCrc32::Constant("RewardsForDominate");
constexpr uint32_t kRewardsForLevel = UCrc32::Constant("RewardsForLevel");
constexpr uint32_t kUnlockEvents = 0xB69E0FFDu; // "UnlockEvents" (array of event collection keys)
constexpr uint32_t kRewardKind = UCrc32::Constant("RewardKind");
constexpr uint32_t kRewardAmount = UCrc32::Constant("RewardAmount");
constexpr uint32_t kCashReward = UCrc32::Constant("CashReward");
constexpr const char* kRewardsRoot = "rk3_career/rewards";
} // namespace GRewardKeys

class GRewardServices {
public:
    virtual ~GRewardServices() = default;
    static GRewardServices& Get();
    // Null puts the default back.
    static void Install(GRewardServices* services);

    virtual GRewardSettings Settings();
    // The data layer: adds to the career cash (value 6006); refreshes its career rewards.
    virtual void AddCareerCash(int32_t amount);
    virtual void RefreshRewards();
    // `MZoneMultiplier` to "Frontend", queue 0.
    virtual void PostZoneMultiplier(bool decreasing);
    // The achievement manager and the online friends service.
    virtual void AwardAchievement(const char* name);
    virtual void RequestAchievementSync();
    virtual bool FriendsServiceAvailable();
    virtual void ReportDominationFeat();
    // The race-now manager's map icons.
    virtual void RefreshRaceNowIcons();
    // The player's race result: its race time (false without a racer record) and the place of
    // the first local player (0 without one).
    virtual bool PlayerRaceTime(float* seconds);
    virtual int PlayerPlace();
    // The statistics after an event: the race result statistics, the style-point maximum, the
    // event-finish packet and, for a boss race, the boss packet.
    virtual void EventStatistics(bool won, uint32_t flags, float stylePoints, IEventParameters* event);
    // The demo hub's event record (game mode 6).
    virtual void RecordDemoEvent(bool won);
    // The game-over packet with the completion and the career id.
    virtual void SendGameOver(float completion, uint32_t careerId);
    // The milestone settlement's pursuit-over packet: (escaped, heat, z, -x, duration) of the
    // player's pursuit, false when there is no pursuit with a focus position.
    virtual bool PlayerPursuitOver(bool escaped);
    // Whether the game status exists in mode 0.
    virtual bool GameStatusInMode0();
};

// The style-point manager's values a reward consumes: its style points become the style bonus.
struct GRewardPoints {
    float stylePoints = 0.0f;
    float costToState = 0.0f;
};

class GRewards {
public:
    static constexpr uint32_t kFlagWon = 4;
    static constexpr uint32_t kFlagDominated = 8;

    // The event-finished flow: best time, the reward by the current hub's game mode, statistics.
    static void OnEventFinished(uint32_t flags, uint32_t collectionKey, GRewardPoints& points);
    // The event reward alone (game modes other than 2 and 3).
    static void EventReward(uint32_t flags, uint32_t collectionKey, GRewardPoints& points);
    // The pursuit-ended flow; false when the level lies outside max_pursuit_xp (nothing happened).
    static bool OnPursuitEnded(GRewardPoints& points);
    // Grants one reward item (a gameplay collection with its kind text and amount).
    static void GrantReward(uint32_t itemKey, bool apply);
    // The milestone settlement of the gameplay manager's challenges at a pursuit's end (called
    // by the pursuit code with true when the player escaped): without an escape every challenge
    // at stake goes back to armed; with one, the first challenge at stake of each statistic is
    // completed and the later ones of that statistic go back to armed.
    static void SettlePursuitChallenges(bool escaped);
    // A challenge at stake completed: its achieved value, MNotifyMilestoneReached, its CashReward
    // added to the career cash, MNotifyChallengePassed.
    static void CompleteChallenge(MilestoneChallenge& challenge, const GStatTable& table);
    // The race database's event of a collection key: races first, then missions (null for none).
    static IEventParameters* FindEvent(uint32_t collectionKey);
    // The level rows rebuilt by the career object.
    static void RebuildLevelRows();
    // The logic pass, the race-now icons, the save of the career values and the completion that
    // end every reward.
    static void FinishReward();
};
