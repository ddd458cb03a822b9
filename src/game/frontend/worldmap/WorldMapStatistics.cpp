/*
 * Turns career figures and event tallies into the texts and clip states of the world map's two
 * popups and its career header. The statistics popup goes from page to stat number to label and
 * value, with the numbers read through the replaceable IWorldMapStatSources. The summary popup
 * instead reads the tallies and the filter in FEWMFlowState, which must be filled before it is
 * drawn. Nothing is cached here: each fill asks the sources again and pushes the finished strings
 * to the screen.
 */
#include "game/frontend/worldmap/WorldMapStatistics.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/data/public/IData.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/save/UserProfile.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/FEWMScreen.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerTables.h"
#include "game/gameplay/public/GameplayRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace FE {

// ---- the default sources ----

namespace {

// A career count query's single number; 0 without a row or a database.
int32_t CareerCountQuery(int32_t queryId)
{
    // The query runs anew on every call. With the default sources, filling the first statistics
    // page counts all career events three times, for stats 1, 7 and 10.
    SQLDatabase* db = SQLDatabase::Get();
    if (db == nullptr)
        return 0;
    SqlQuery query(queryId, db->GetConnection());
    return query.Step() == SQLITE_ROW ? query.GetInt(0) : 0;
}

constexpr int32_t kQueryNumCareerEvents = 11;
constexpr int32_t kQueryNumAttempted = 35;
constexpr int32_t kQueryNumCompleted = 39;
constexpr int32_t kQueryNumDominated = 20;
constexpr uint32_t kShowroomsKey = UCrc32::Constant("rk3_career/showrooms");

IWorldMapStatSources gDefaultStatSources;
IWorldMapStatSources* gStatSources = nullptr;

} // namespace

float IWorldMapStatSources::CareerCompletion()
{
    const GRK3Game* career = GRK3Game::Get();
    return career != nullptr ? career->GetCompletion() : 0.0f;
}
// The bounty is the career level value: its whole part the level, its fraction the progress to
// the next.
float IWorldMapStatSources::BountyValue() { return WorldMapServices().CareerLevel(); }
int32_t IWorldMapStatSources::Cash() { return DataInt(6006); }
// The career object's four running totals are kept at zero: nothing of the game adds to them.
float IWorldMapStatSources::RunningTotal(int32_t index)
{
    (void)index;
    return 0.0f;
}
int32_t IWorldMapStatSources::TotalCareerEvents() { return CareerCountQuery(kQueryNumCareerEvents); }
int32_t IWorldMapStatSources::CompletedCareerEvents() { return CareerCountQuery(kQueryNumCompleted); }
int32_t IWorldMapStatSources::DominatedCareerEvents() { return CareerCountQuery(kQueryNumDominated); }
int32_t IWorldMapStatSources::AttemptedCareerEvents() { return CareerCountQuery(kQueryNumAttempted); }
int32_t IWorldMapStatSources::CareerShowroomValue() { return GCareerUnlocks().CountUnlockedShops(); }
int32_t IWorldMapStatSources::ShowroomCount()
{
    const Attrib::Gen::gameplay showrooms(kShowroomsKey);
    // The length is unsigned, so it is capped at the largest int32_t before the cast to keep it
    // from turning negative.
    return int32_t(std::min<uint32_t>(showrooms.GetLength(GameplayKeys::kChildren), 0x7FFFFFFFu));
}
float IWorldMapStatSources::TotalPlayTime()
{
    const Database::UserProfile* profile = Database::GetUserProfile();
    return profile != nullptr ? profile->GetTotalPlayTime() : 0.0f;
}
bool IWorldMapStatSources::Metric() { return DataInt(5048) == 1; }
int32_t IWorldMapStatSources::UserDataInt(uint32_t key) { return Database::UserProfile::GetInt(key); }
float IWorldMapStatSources::UserDataFloat(uint32_t key)
{
    // The arguments name the table, its key column and its value column; the key is the hash of
    // the row's name, as made by Key below.
    return SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", key);
}

// The pointer is kept, not owned: the object must live until another one or null is set.
void SetWorldMapStatSources(IWorldMapStatSources* sources) { gStatSources = sources; }
IWorldMapStatSources& WorldMapStatSources() { return gStatSources != nullptr ? *gStatSources : gDefaultStatSources; }

// ---- labels and values ----

namespace {

// Indexed by stat number, in the same order as the cases of FormatStat and the page ranges of
// StatPageFirst. Inserting a label means moving all three together.
constexpr uint32_t kLabelKeys[kStatCount] = {
    0x06EE7FFA, 0x308F8DE2, 0xA0C30D88, 0x78C647F1, 0x2C43BD6E, 0x045C8640, 0xF202B679, 0x89B51BF8,
    0x744A4221, 0x9563A8BB, 0x434FB3CC, 0x617AC3DB, 0xD3412BF7, 0xF1ED3E20, 0xBE9977AD, 0x9D8679BE,
    0xABB4749F, 0x9E4457C4, 0x41771280, 0x600FE227, 0xD093B907, 0x51746747, 0x579F5B78, 0xFE46E490,
    0xE0D97679, 0x9B166784, 0xA2D1CC39, 0x00C4ED44, 0x26EDB5B6, 0x21DC9701,
};

constexpr uint32_t kPercentFormatKey = 0x51A51E38;
constexpr uint32_t kCashFormatKey = 0x1AC20237;
constexpr uint32_t kKilometresKey = 0x61279603, kMilesKey = 0x49870DB2;
constexpr uint32_t kKphKey = 0x6127965B, kMphKey = 0x61279EDD;
constexpr uint32_t kTitleKey = 0x77C1C1F2;
constexpr uint32_t kPageHeaderKeys[kStatPages] = {0x5447D64A, 0xFEFC4A32, 0x513ACE34};
// Serves both distance and speed, since the hour is the same in km/h and mph: 100 km/h becomes
// 62.15 mph.
constexpr float kMilesPerKilometre = 0.621504f;
// A stored shortest pursuit at or above this has never been set.
constexpr float kNoShortestPursuit = 99990.0f;

// A localised format, or a plain number when the language data lacks it.
const char* FormatOf(uint32_t key, const char* fallback)
{
    // An empty string marks a missing text; FELocalize has to return a non-null pointer, as the
    // first character is read unchecked.
    const char* text = FELocalize(key);
    return text[0] != '\0' ? text : fallback;
}

int32_t Percent(float fraction)
{
    // Rounding down keeps 100 for what is really complete: 0.999 shows 99.
    const float p = std::floor(fraction * 100.0f);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 0
    // and never reaches the cast.
    if (!(p > 0.0f))
        return 0;
    return p >= 100.0f ? 100 : int32_t(p);
}

uint32_t Key(const char* name) { return bStringHash(name); }

void Cash(char* buffer, size_t size, int32_t value) { FEFormatStringN(buffer, size, FormatOf(kCashFormatKey, "{0:d}"), value); }

void Time(char* buffer, size_t size, float seconds)
{
    // Seconds become ticks of 1/4000 s, rounded by the added half: 75.5 s gives 302000. Clamping
    // in double comes before the cast, since a value outside int32_t has no defined result there.
    double ticks = double(seconds) * 4000.0 + 0.5;
    ticks = std::clamp(ticks, -2.0e9, 2.0e9);
    char text[Timer::kTimeTextSize + 2] = {};
    Timer(int32_t(ticks)).PrintToString(text, 0);
    // A time the timer prints as nothing is shown as a plain 0, so the row does not stay blank.
    if (text[0] == '\0')
        FEFormatStringN(buffer, size, "{0:d}", 0);
    else
        std::snprintf(buffer, size, "%s", text);
}

void Pair(char* buffer, size_t size, int32_t a, int32_t b) { FEFormatStringN(buffer, size, "{0:d} / {1:d}", a, b); }

int32_t Truncated(float value)
{
    // NaN and infinities become 0 here, because the clamp below would let NaN through to the cast.
    if (!std::isfinite(value))
        return 0;
    // The cast cuts toward zero, so -2.7 would give -2; callers that want rounding down apply
    // std::floor first.
    return int32_t(std::clamp(double(value), -2.0e9, 2.0e9));
}

} // namespace

uint32_t StatLabelKey(int32_t n) { return n >= 0 && n < kStatCount ? kLabelKeys[n] : 0; }

std::string GetStatLabel(int32_t n)
{
    if (n < 0 || n >= kStatCount)
        return "Unlocalized";
    const char* text = FELocalize(kLabelKeys[n]);
    if (text[0] != '\0')
        return text;
    // Without a localised text the row shows its key, such as 0x06EE7FFA; ten characters and the
    // terminator fit the buffer.
    char key[16];
    std::snprintf(key, sizeof key, "0x%08X", unsigned(kLabelKeys[n]));
    return key;
}

void FormatStat(int32_t n, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // Emptied first, so an unknown stat number gives an empty text instead of what the caller's
    // buffer held before.
    buffer[0] = '\0';
    IWorldMapStatSources& s = WorldMapStatSources();
    switch (n) {
    case 0: FEFormatStringN(buffer, size, FormatOf(kPercentFormatKey, "{0:d}"), Percent(s.CareerCompletion())); break;
    case 1: {
        // 37 of 80 gives 0.4625 and shows 46. The test for a positive total keeps unequal counts
        // from dividing by zero.
        const int32_t completed = s.CompletedCareerEvents(), total = s.TotalCareerEvents();
        // Equal counts are all done, none at all included.
        const int32_t percent = completed == total ? 100 : (total > 0 ? Percent(float(completed) / float(total)) : 0);
        FEFormatStringN(buffer, size, FormatOf(kPercentFormatKey, "{0:d}"), percent);
        break;
    }
    // Only the whole level is shown here, 7.6 as 7; the fraction appears as the progress step in
    // ShowBountyLevel.
    case 2: FEFormatStringN(buffer, size, "{0:d}", Truncated(std::floor(s.BountyValue()))); break;
    case 3: Cash(buffer, size, s.Cash()); break;
    // Running totals 0 and 1 are money (stats 4 and 14), 2 and 3 are plain numbers (stats 5 and
    // 16).
    case 4: Cash(buffer, size, Truncated(s.RunningTotal(0))); break;
    case 5: FEFormatStringN(buffer, size, "{0:f.0}", s.RunningTotal(2)); break;
    case 6: Pair(buffer, size, s.DominatedCareerEvents(), s.CareerCount()); break;
    case 7: Pair(buffer, size, s.CompletedCareerEvents(), s.TotalCareerEvents()); break;
    case 8: Pair(buffer, size, s.UserDataInt(Key("TOTAL_PINK_SLIP_CARS")), 5); break;
    case 9: Pair(buffer, size, s.CareerShowroomValue(), s.ShowroomCount()); break;
    case 10: Pair(buffer, size, s.AttemptedCareerEvents(), s.TotalCareerEvents()); break;
    case 11: Time(buffer, size, s.TotalPlayTime()); break;
    case 12: {
        const float d = s.UserDataFloat(Key("TOTAL_TRAVEL_DISTANCE"));
        // The stored distance is in metres. It is cut to whole tenths of a kilometre before any
        // conversion: 12345 gives 123, then 12.3 km, or about 7.64 miles.
        float km = std::floor(d / 100.0f) / 10.0f;
        const bool metric = s.Metric();
        if (!metric)
            km *= kMilesPerKilometre;
        FEFormatStringN(buffer, size, "{0:f.1} {1:s}", km, FELocalize(metric ? kKilometresKey : kMilesKey));
        break;
    }
    case 13: Cash(buffer, size, Truncated(s.UserDataFloat(Key("TOTAL_CASH_EARNED")))); break;
    case 14: Cash(buffer, size, Truncated(s.RunningTotal(1))); break;
    case 15: {
        // The factor 3.6 takes metres per second to km/h: 50 becomes 180 km/h, or about 111.9 mph.
        float speed = s.UserDataFloat(Key("HIGHEST_TOP_SPEED")) * 3.6f;
        const bool metric = s.Metric();
        if (!metric)
            speed *= kMilesPerKilometre;
        FEFormatStringN(buffer, size, "{0:f.1} {1:s}", speed, FELocalize(metric ? kKphKey : kMphKey));
        break;
    }
    case 16: FEFormatStringN(buffer, size, "{0:f.0}", s.RunningTotal(3)); break;
    case 17: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("TOTAL_CARS_PURCHASED"))); break;
    case 18: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("TOTAL_CARS_IMPOUNDED"))); break;
    case 19: Time(buffer, size, s.UserDataFloat(Key("LONGEST_PURSUIT"))); break;
    case 20: {
        const float shortest = s.UserDataFloat(Key("SHORTEST_PURSUIT"));
        // The stored marker for "never set" is a huge time, so it is shown as zero rather than
        // printed as a duration of more than a day.
        Time(buffer, size, shortest >= kNoShortestPursuit ? 0.0f : shortest);
        break;
    }
    case 21: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_PURSUITS_ESCAPED"))); break;
    case 22: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_PURSUITS_BUSTED"))); break;
    // Unlike the counts around it, this one is read as a float and cut to a whole number.
    case 23: FEFormatStringN(buffer, size, "{0:d}", Truncated(s.UserDataFloat(Key("NUM_INFRACTIONS_TOTAL")))); break;
    case 24: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_COPS_DISABLED_TOTAL"))); break;
    case 25: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_COPS_DISABLED_SINGLE"))); break;
    case 26: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_ROADBLOCKS_DODGED_TOTAL"))); break;
    case 27: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_ROADBLOCKS_DODGED_SINGLE"))); break;
    case 28: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_SPIKE_STRIPS_DODGED_TOTAL"))); break;
    case 29: FEFormatStringN(buffer, size, "{0:d}", s.UserDataInt(Key("NUM_SPIKE_STRIPS_DODGED_SINGLE"))); break;
    default: break;
    }
}

int32_t StatPageFirst(int32_t page)
{
    // The pages must follow each other without gaps and match kCount in StatPageCount: 0 + 11 =
    // 11, 11 + 8 = 19, 19 + 11 = 30, the number of labels.
    static constexpr int32_t kFirst[kStatPages] = {0, 11, 19};
    return page >= 0 && page < kStatPages ? kFirst[page] : 0;
}

int32_t StatPageCount(int32_t page)
{
    static constexpr int32_t kCount[kStatPages] = {11, 8, 11};
    return page >= 0 && page < kStatPages ? kCount[page] : 0;
}

int32_t StatPageStep(int32_t page, int32_t delta)
{
    // In C++ the remainder of a negative number is negative, so the page count is added and the
    // remainder taken again. Stepping back from page 0 gives -1, then 2, the last page.
    const int32_t p = (page % kStatPages + kStatPages) % kStatPages;
    return ((p + delta) % kStatPages + kStatPages) % kStatPages;
}

void FillStatsPopup(FEWMScreen& screen, int32_t page)
{
    static constexpr const char* kBox = "rightMover.mciStatsPopup.mci_data_box_mc.";
    // A page out of range is clamped here, not wrapped as in StatPageStep: page 7 shows page 2.
    // The header lookup below relies on it.
    const int32_t shown = std::clamp(page, 0, kStatPages - 1);
    auto clip = [](const char* name) { return std::string(kBox) + name; };
    // The path is a temporary string that lives until the end of this call, so c_str() may be
    // passed on directly but not kept in a variable.
    screen.SetClipText(clip("title_text").c_str(), FELocalize(kTitleKey));
    screen.SetClipText(clip("header_text").c_str(), FELocalize(kPageHeaderKeys[shown]));
    const std::string bar = clip("mcBumper.trail_bar");
    // The number before the strings is how many follow, and has to match them. "COUNT_3" is
    // written out by hand and must change along with kStatPages.
    screen.CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, bar.c_str(), "COUNT_3", "stop");
    for (int32_t b = 1; b <= kStatPages; ++b) {
        const std::string path = bar + ".bar" + std::to_string(b);
        // Bars are numbered from 1 and pages from 0, hence the comparison with shown + 1.
        screen.CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, path.c_str(),
                                  b == shown + 1 ? "selected" : "unselected", "play");
    }
    const int32_t first = StatPageFirst(shown), count = StatPageCount(shown);
    char value[128];
    for (int32_t r = 1; r <= count; ++r) {
        // Rows count from 1 in the clip names, stats from 0: row 3 of page 1 is stat 11 + 3 - 1 =
        // 13.
        const int32_t n = first + r - 1;
        const std::string header = clip(("data_header_" + std::to_string(r)).c_str());
        const std::string text = clip(("data_text_" + std::to_string(r)).c_str());
        screen.SetClipText(header.c_str(), GetStatLabel(n).c_str());
        // The same buffer serves every row, which works because FormatStat empties it before
        // writing.
        FormatStat(n, value, sizeof value);
        screen.SetClipText(text.c_str(), value);
    }
    const std::string rows = std::to_string(count), index = std::to_string(shown + 1);
    screen.CallScreenFunction("SetStatsInfoNumRows", nullptr, 0, 1, rows.c_str());
    screen.CallScreenFunction("SetStatsToggleStateIndex", nullptr, 0, 1, index.c_str());
}

// ---- the district summary and the career header ----

namespace {

constexpr uint32_t kRacesKey = 0xC49291A9, kChallengesKey = 0x029EA505, kStoryKey = 0x022D7F22;
constexpr uint32_t kMasterKey = 0x71F1C8BF;
constexpr int32_t kRaceKinds[] = {0, 1, 2, 4, 5};
constexpr int32_t kChallengeKinds[] = {7, 8, 9};
// The race and challenge kinds plus 10 for story events. Kinds 3 and 6 are in none of these lists,
// so tallies under them do not enter any summary row.
constexpr int32_t kAllKinds[] = {0, 1, 2, 4, 5, 7, 8, 9, 10};

// The header is a borrowed pointer to text from FELocalize or FEWMFilterName and must stay valid
// until the popup has been written.
struct SummaryRow {
    const char* header;
    int32_t value;
};

// Rows of the summary table for the filter and mode; false when this mode shows no rows for it.
bool SummaryRows(const int32_t (&tally)[11][6], int32_t filter, bool career, std::vector<SummaryRow>& rows)
{
    auto counter = [&](int32_t kind, int32_t c) { return tally[kind][c]; };
    // Adds counters 1 and 2 and leaves out counter 0: a kind with 4, 5 and 3 in them counts as 8.
    auto count = [&](int32_t kind) { return counter(kind, 1) + counter(kind, 2); };
    // Takes any array of kinds and any function from kind to number, so the same loop serves
    // single counters, count and the master pairs.
    auto sum = [&](const auto& kinds, auto&& of) {
        int32_t total = 0;
        for (int32_t k : kinds)
            total += of(k);
        return total;
    };
    auto row = [&](uint32_t key, int32_t value) { rows.push_back({FELocalize(key), value}); };
    static constexpr struct {
        uint32_t key;
        int32_t kind;
    } kQuickRaces[] = {{0xFDD51778, 1}, {0x5C0E10E5, 0}, {0x531528D2, 4}, {0x66F4A912, 5}, {0x2BE8DC4D, 2}};
    static constexpr struct {
        uint32_t key;
        int32_t kind;
    } kQuickChallenges[] = {{0x870EAFA4, 8}, {0x8740DC22, 7}, {0x3B93C616, 9}};
    // Filters 0 to 2 select the counter of the same number, and the master row takes the one three
    // places higher: filter 1 reads counter 1 and, for master, counter 4.
    if (filter >= 0 && filter <= 2) {
        if (!career)
            return false;
        const int32_t f = filter;
        row(kRacesKey, sum(kRaceKinds, [&](int32_t k) { return counter(k, f); }));
        row(kChallengesKey, sum(kChallengeKinds, [&](int32_t k) { return counter(k, f); }));
        row(kStoryKey, counter(10, f));
        row(kMasterKey, sum(kAllKinds, [&](int32_t k) { return counter(k, f + 3); }));
        return true;
    }
    switch (filter) {
    case 3:
        if (career) {
            row(kRacesKey, sum(kRaceKinds, count));
            // Counters 4 and 5 are the master counterparts of the 1 and 2 that count adds up.
            row(kMasterKey, sum(kRaceKinds, [&](int32_t k) { return counter(k, 4) + counter(k, 5); }));
        } else {
            for (const auto& r : kQuickRaces)
                row(r.key, count(r.kind));
        }
        return true;
    case 4:
        if (career) {
            row(kChallengesKey, sum(kChallengeKinds, count));
            row(kMasterKey, sum(kChallengeKinds, [&](int32_t k) { return counter(k, 4) + counter(k, 5); }));
        } else {
            for (const auto& r : kQuickChallenges)
                row(r.key, count(r.kind));
        }
        return true;
    case 5: row(kStoryKey, count(10)); return true;
    // The quick-race overview lists every kind separately: five races, three challenges and the
    // story events, nine rows in all.
    case 6:
        if (career)
            return false;
        for (const auto& r : kQuickRaces)
            row(r.key, count(r.kind));
        for (const auto& r : kQuickChallenges)
            row(r.key, count(r.kind));
        row(0x885C6591, count(10));
        return true;
    default: break;
    }
    // Each of these filters stands for one kind and gives one row. The table turns the filter into
    // its kind: filter 12 is entry 5, kind 8.
    if (filter >= 7 && filter <= 14 && !career) {
        static constexpr int32_t kFilterKinds[8] = {1, 0, 2, 4, 5, 8, 7, 9};
        rows.push_back({FEWMFilterName(filter, false), count(kFilterKinds[filter - 7])});
        return true;
    }
    return false;
}

// Without a live flow the header counts as shown; with one it needs career mode and no running
// event.
bool CareerHeaderShown()
{
    const FEWMFlowState* flow = FEWMCurrentFlow();
    return flow == nullptr || (flow->careerMode && !flow->inEvent);
}

} // namespace

int32_t FillSummaryPopup(FEWMScreen& screen, int32_t district)
{
    // The tallies hold four districts, so the index is checked before any use. Here -1 means the
    // screen was not touched at all.
    if (district < 0 || district > 3)
        return -1;
    static constexpr const char* kBox = "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.";
    auto clip = [](const std::string& name) { return std::string(kBox) + name; };
    const FEWMFlowState* flow = FEWMCurrentFlow();
    const bool career = flow == nullptr || flow->careerMode;
    const FEWMFlowState& state = FEWMFlowOrStatic();
    const int32_t filter = state.filter;
    std::vector<SummaryRow> rows;
    int32_t filled = -1;
    // When the mode has no rows for the filter, the result stays -1, but the description, toggle
    // state and bars below are still updated.
    if (SummaryRows(state.stats[district], filter, career, rows)) {
        filled = int32_t(rows.size());
        char name[64];
        WorldMapServices().DistrictName(district, name, sizeof name);
        // Ends the text at the last byte, in case a name filled the whole buffer without a
        // terminator.
        name[sizeof name - 1] = '\0';
        screen.SetClipText(clip("title_text").c_str(), name);
        screen.SetClipText(clip("header_text").c_str(), FEWMFilterName(filter, false));
        const std::string n = std::to_string(rows.size());
        screen.CallScreenFunction("SetSummaryInfoNumRows", nullptr, 0, 1, n.c_str());
        char value[32];
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::string number = std::to_string(r + 1);
            screen.SetClipText(clip("data_header_" + number).c_str(), rows[r].header);
            FEFormatStringN(value, sizeof value, "{0:d}", rows[r].value);
            screen.SetClipText(clip("data_text_" + number).c_str(), value);
        }
    }
    screen.SetClipText(clip("mission_desc").c_str(), "");
    // The toggle has six states, numbered from 1. Filters above 5 share the last one: filter 9 is
    // clamped to 5 and sent as 6.
    const std::string index = std::to_string(std::clamp(filter, 0, 5) + 1);
    screen.CallScreenFunction("SetSummaryToggleStateIndex", nullptr, 0, 1, index.c_str());
    const int32_t bars = FEWMDistrictViewScreen::FilterBarCount(career);
    const std::string bar = clip("mcBumper.trail_bar");
    // The number of bars depends on the mode, so the label is built from the same count that
    // bounds the loop below.
    const std::string label = "COUNT_" + std::to_string(bars);
    screen.CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, bar.c_str(), label.c_str(), "stop");
    const int32_t chosen = FEWMDistrictViewScreen::FilterBar(career, filter);
    for (int32_t b = 1; b <= bars; ++b) {
        const std::string path = bar + ".bar" + std::to_string(b);
        screen.CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, path.c_str(),
                                  b - 1 == chosen ? "selected" : "unselected", "play");
    }
    return filled;
}

void ShowBountyLevel(FEWMScreen& screen)
{
    if (!CareerHeaderShown())
        return;
    float v = WorldMapStatSources().BountyValue();
    // A NaN would pass through floor and clamp and reach the integer cast for the step, so it is
    // replaced first.
    if (!std::isfinite(v))
        v = 0.0f;
    const float whole = std::floor(v);
    const int32_t level = Truncated(whole);
    // The fraction is split into twentieths, counted from 1: a value of 4.37 gives 7.4, cut to 7,
    // so step 8 at level 4. The clamp bounds the step whatever rounding does to the difference.
    const int32_t step = int32_t(std::floor(std::clamp(v - whole, 0.0f, 1.0f) * 20.0f)) + 1;
    char stepText[16], levelText[32];
    std::snprintf(stepText, sizeof stepText, "%d", int(step));
    FEFormatStringN(levelText, sizeof levelText, "{0:d}", level);
    screen.CallScreenFunction("SetBountyLevel", nullptr, 0, 2, stepText, levelText);
}

void ShowCareerHeader(FEWMScreen& screen)
{
    if (!CareerHeaderShown())
        return;
    float f = WorldMapStatSources().CareerCompletion();
    if (!std::isfinite(f))
        f = 0.0f;
    char fraction[32], percent[64];
    // The completion is sent twice, as a rounded fraction and as a percentage rounded down: 0.4567
    // gives "0.457" and 45.
    std::snprintf(fraction, sizeof fraction, "%.3f", double(f));
    FEFormatStringN(percent, sizeof percent, FormatOf(kPercentFormatKey, "{0:d}"), Truncated(std::floor(f * 100.0f)));
    screen.CallScreenFunction("SetCareerProgress", nullptr, 0, 2, fraction, percent);
    // The bounty level belongs to the same header and is refreshed with it; ShowBountyLevel
    // repeats the visibility test because it can also be called alone.
    ShowBountyLevel(screen);
}

} // namespace FE
