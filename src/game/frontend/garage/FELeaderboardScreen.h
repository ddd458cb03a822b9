#pragma once
// The leaderboard screen (22, "LeaderboardScreen"): a circular list of leaderboards with a current
// one (its race type, label and four column labels), the rows of events it lists with their best
// values, and the second and third filters of the ranking request. The online leaderboard flow
// switches leaderboards with its buttons 0 and 1 (SwitchLeaderboard), steps the filters and asks
// the screen for its column headings and filter texts.
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MoxValue;

namespace FE {

struct LeaderboardDescriptor {
    int32_t raceType = 0;
    uint32_t labelKey = 0;
    uint32_t columnKeys[4] = {};
};

// One rank the online leaderboard flow fetched: the player, the rank, the score and its text.
struct LeaderboardRank {
    std::string name;
    int32_t rank = 0;
    float score = 0.0f;
    std::string text;
    int64_t userId = 0;
};

struct LeaderboardRow {
    uint32_t eventKey = 0;
    int32_t bestValue = 0;
    int32_t reserved = 0;
};

// What the rows are made of: the race database's events in its order, the best value of an event
// (data value 3037), its name (data value 3044) and the leaderboard mode (0 the current
// leaderboard's race type, 1 the flagged events of race type 3, 2 no rows). The default reads the
// race database and the data layer, in mode 0; tests install their own.
class ILeaderboardEvents {
public:
    struct Event {
        uint32_t key = 0;
        int32_t raceType = -1;
        bool hidden = false;
        bool flagged = false; // the event-parameter flag 0xB91EC73E
    };
    virtual ~ILeaderboardEvents() = default;
    virtual std::vector<Event> Events();
    virtual int32_t BestValue(uint32_t eventKey);
    virtual std::string EventName(uint32_t eventKey);
    virtual int32_t Mode() { return 0; }
};
ILeaderboardEvents& GetLeaderboardEvents();
// Null puts the default back; the previous one is returned.
ILeaderboardEvents* SetLeaderboardEvents(ILeaderboardEvents* events);

class FELeaderboardScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 22;
    static constexpr const char* kMovie = "LeaderboardScreen";
    static constexpr const char* kCommandName = "cmdFELeaderboardScreen";
    static constexpr uint32_t kFlagKey = 0xB91EC73E;
    // Events mode 0 never lists.
    static constexpr uint32_t kSkippedEvents[3] = {0x418041FE, 0x57CF1A6C, 0xDDB3A87B};
    // The filters: {value sent with the ranking request, label key}.
    struct Filter {
        int32_t value;
        uint32_t labelKey;
    };
    static constexpr Filter kSecondFilters[2] = {{0, 0x974BE33B}, {2, 0xAF297461}};
    static constexpr Filter kThirdFilters[4] = {{2, 0xE29A380B}, {4, 0x62796849}, {16, 0xC7DB61C3}, {1, 0x24FCE220}};
    static constexpr const char* kSecondFilterClip = "mainContents.filter.mFilterToggle2.labelText";
    static constexpr const char* kThirdFilterClip = "mainContents.filter.mFilterToggle3.labelText";

    FELeaderboardScreen(int32_t screenId, const char* movieName);
    ~FELeaderboardScreen() override;
    static FELeaderboardScreen* Get();
    // "RetrieveData", "UpdateLabels", "UpdateFilters" and "UpdateColumnHeadings".
    void RegisterScreenCommands() override;

    // The leaderboards to cycle and the current one (-1: none).
    void SetLeaderboards(std::vector<LeaderboardDescriptor> leaderboards, int32_t current);
    const LeaderboardDescriptor* Current() const;
    int32_t CurrentIndex() const { return mCurrent; }
    // The screen's filter list (labels); "UpdateAutoSizeFilters" follows a switch only when it has
    // entries.
    void SetFilterList(std::vector<uint32_t> filters) { mFilters = std::move(filters); }

    // Moves the current leaderboard (direction > 0 the next, < 0 the previous, wrapping); false
    // with no current leaderboard or an empty list.
    bool SwitchLeaderboard(int32_t direction);
    // The rows of the leaderboard mode; the count.
    int32_t BuildRows();
    const std::vector<LeaderboardRow>& Rows() const { return mRows; }
    int32_t CurrentRow() const { return mCurrentRow; }

    // The filters stepped with wrap-around; each keeps the pair the ranking service accepts.
    void ChangeSecondFilter(int32_t step);
    void ChangeThirdFilter(int32_t step);
    int32_t SecondFilter() const { return mSecond; }
    int32_t ThirdFilter() const { return mThird; }

    // The natives' objects (new ones; undefined without a current leaderboard for the headings).
    MoxValue* ColumnHeadings() const;
    MoxValue* Filters() const;
    // "RetrieveData": {"rows": [{rank, name, score, text}...]} of the stored ranks, undefined while
    // none are stored. "UpdateLabels": {"labels": [second filter, third filter]} as "^" texts.
    MoxValue* RankData() const;
    MoxValue* Labels() const;

    // The online leaderboard flow's part: the kind of board shown (-1 an event's board), the
    // ranks it fetched (cleared when a request found none), and paging over the event rows (each
    // row is one event's board; false, nothing moved, at either end).
    void SetBoardKind(int32_t kind) { mBoardKind = kind; }
    int32_t BoardKind() const { return mBoardKind; }
    void StoreRanks(std::vector<LeaderboardRank> ranks);
    void ClearRanks();
    bool HasRanks() const { return mHaveRanks; }
    const std::vector<LeaderboardRank>& Ranks() const { return mRanks; }
    bool NextPage();
    bool PreviousPage();

private:
    void SetFilterLabel(const char* clip, uint32_t key);

    std::vector<LeaderboardDescriptor> mLeaderboards;
    int32_t mCurrent = -1;
    std::vector<uint32_t> mFilters;
    std::vector<LeaderboardRow> mRows;
    int32_t mCurrentRow = 0;
    int32_t mSecond = 0;
    int32_t mThird = 0;
    int32_t mBoardKind = 0;
    bool mHaveRanks = false;
    std::vector<LeaderboardRank> mRanks;
};
void RegisterLeaderboardScreen();

} // namespace FE
