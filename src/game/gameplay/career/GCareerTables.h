#pragma once
// The career's three table members (GCareerUnlocks, GCareerEvents, GCareerLevels) and the
// career-values record (GCareerData). They hold no table data of their own beyond the caches that
// a logic pass fills (GCareerEvents::BuildCaches, GCareerUnlocks::SetCachedAvailableCount): every
// other answer comes from the game database through the numbered queries of GCareerQuery.h.
//
// Table meanings. CareerUnlocks {Key, Type, State}: Type 0 and 2 career events, 1 career levels
// (Key = level index), 3 shops; State 0 locked, 1 unlocked, 2 unlocked and not yet announced.
// UserUnlocks: the quick races, the same columns. CareerEventTracking {Key, Rank, Flags}: the
// result flags of an event's last finish; attempted when Flags != 0, completed when Flags > 1,
// dominated when Flags > 4 in counts and key lists, and when the value 8 is set in the
// single-event tests. Writes return false when the statement could not run.
#include "game/core/math/bVector.h"
#include "game/gameplay/race/GRaceDatabase.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

using GCareerKeyList = std::list<uint32_t>;

class GCareerUnlocks : public GRaceDatabase::ICareerUnlocks {
public:
    bool IsCareerEventUnlocked(uint32_t eventKey);
    bool IsLevelUnlocked(int32_t level);
    bool IsShopUnlocked(uint32_t shopKey);
    int CountUnlockedShops();
    // The cached count while it is valid, else the count of unlocked, uncompleted career events.
    int CountAvailableCareerEvents();

    // State 2 in CareerUnlocks; also in UserUnlocks when the race database has parameters for the
    // key and the event does not start locked.
    void UnlockEvent(uint32_t eventKey) override;
    bool UnlockCareerEvent(uint32_t eventKey); // the same, with the result of the writes
    bool UnlockQuickRace(uint32_t eventKey);
    bool UnlockLevel(int32_t level);
    bool UnlockShop(uint32_t shopKey);
    // Every state 2 of career events and quick races becomes 1.
    bool MarkUnlocksSeen();
    bool ResetAllUnlocks();

    void GetUnlockedCareerEvents(GCareerKeyList& out);
    void GetRecentlyUnlockedCareerEvents(GCareerKeyList& out);
    // Unlocked and not completed.
    void GetAvailableCareerEvents(GCareerKeyList& out);
    void GetAvailableQuickRaces(GCareerKeyList& out);
    void GetRecentlyUnlockedQuickRaces(GCareerKeyList& out);
    void GetUnlockedShops(GCareerKeyList& out);

    // The collection name of the showroom child of "rk3_career/showrooms" whose ShopName has the
    // attribute key `shopKey`; none when no child matches.
    std::optional<std::string> FindShowroom(uint32_t shopKey);
    // The showroom's TrackPosition (x, y; z = 0); true when x or y is not 0.
    bool GetShowroomPosition(const char* name, bVector3* out);
    // bStringHash of "HUD_<ShopName>" upper-cased (31 characters at most).
    uint32_t GetShowroomHudKey(const char* name);

    // The logic pass's cache of the available count (GLogic::ICache, by the career object).
    void SetCachedAvailableCount(int count)
    {
        mAvailableCount = count;
        mAvailableCountCached = true;
    }
    void ClearCachedAvailableCount()
    {
        mAvailableCount = 0;
        mAvailableCountCached = false;
    }
    bool IsAvailableCountCached() const { return mAvailableCountCached; }
    // Query 18 itself, whatever the cache holds.
    int QueryAvailableCareerEvents();

private:
    bool mAvailableCountCached = false;
    int mAvailableCount = 0;
};

class GCareerEvents {
public:
    static constexpr uint32_t kDominatedBit = 8;

    bool ResetAll();
    bool Record(uint32_t eventKey, int32_t rank, uint32_t flags);
    void GetEventState(uint32_t eventKey, bool* completed, bool* dominated);
    bool IsCompleted(uint32_t eventKey);
    // Tests the value 8 of the event's flags (while the caches are valid: the dominated list).
    bool IsDominated(uint32_t eventKey);
    int CountCompleted();
    int CountAll();
    // Flags > 4.
    int CountDominated();
    int CountAttempted();
    int CountCompletedBossEvents();
    // Fills both key lists (completed: Flags > 1; dominated: Flags > 4) and marks them valid.
    void BuildCaches();
    // Empties both lists and marks them invalid.
    void ClearCaches();
    bool CachesValid() const { return mCachesValid; }
    const GCareerKeyList& CompletedKeys() const { return mCompleted; }
    const GCareerKeyList& DominatedKeys() const { return mDominated; }
    // The uncached key lists (queries 37, 38, 19).
    void GetCompletedKeys(GCareerKeyList& out);
    void GetDominatedKeys(GCareerKeyList& out);
    void GetUncompletedKeys(GCareerKeyList& out);
    // 0 when no row matches; with several rows of the key, the last row's time.
    double GetBestTime(uint32_t eventKey);
    bool SetBestTime(uint32_t eventKey, double seconds);

private:
    bool mCachesValid = false;
    GCareerKeyList mCompleted;
    GCareerKeyList mDominated;
};

// One career level: the collection derived from "level" that defines it.
struct GCareerLevelRow {
    std::string collectionName;
    int32_t level = 0;
    std::string text1;
    std::string text2;
    float threshold = 0.0f; // XP threshold
    bool reached = false;
};

// The level rows (filled by the career object) and the current level. The rules that move the
// level belong to the reward code.
class GCareerLevels {
public:
    std::vector<GCareerLevelRow>& Rows() { return mRows; }
    const std::vector<GCareerLevelRow>& Rows() const { return mRows; }
    int Count() const { return int(mRows.size()); }
    // The row of `index`, null outside the rows.
    GCareerLevelRow* Row(int index) { return index >= 0 && index < Count() ? &mRows[size_t(index)] : nullptr; }
    int GetCurrentLevel() const { return mCurrent; }
    void SetCurrentLevel(int level) { mCurrent = level; }
    float GetProgress() const { return mProgress; }
    void SetProgress(float progress) { mProgress = progress; }

    // The level rules (defined with the rewards, GRewards.cpp). Refresh: the rows rebuilt by the
    // career object, every level the unlock table holds marked reached, the current level the last
    // of them and the progress recomputed. Update: every row whose threshold `xp` reaches and that
    // is not reached yet is reached (SetLevel, its rewards and unlocks); the progress recomputed;
    // the current level returned. SetLevel: the current level, its unlock and, above level 1, the
    // level-up announcement.
    void Refresh();
    int Update(float xp);
    void SetLevel(int level);
    // current + (xp - threshold[current]) / (threshold[current + 1] - threshold[current]) with a
    // next row whose threshold is above the current one, else the current level.
    float ProgressOf(float xp, bool clampCurrentThreshold) const;

private:
    std::vector<GCareerLevelRow> mRows;
    int mCurrent = 0;
    float mProgress = 0.0f;
};

// The career-values record (CareerData {CDKey, CDValue}; key = Attrib::StringToKey of the name).
// The getters leave *value unchanged without a row.
class GCareerData {
public:
    static void GetInt(uint32_t key, int32_t* value);
    static void GetReal(uint32_t key, double* value);
    static void GetReal(uint32_t key, float* value);
    static bool SetInt(uint32_t key, int32_t value);
    static bool SetReal(uint32_t key, double value);
    // The same by name.
    static void GetInt(const char* name, int32_t* value);
    static void GetReal(const char* name, float* value);
    static bool SetInt(const char* name, int32_t value);
    static bool SetReal(const char* name, double value);
};

// The presentation-queue resets the career reset uses (query 49: every Status becomes 0).
bool GCareerResetPresentationQueue();
