#pragma once
// The world view's statistics popup: thirty career statistics on three pages (0-10, 11-18,
// 19-29), each a localised label and a value text. The values come from the career, the data
// layer's cash and units, the profile's play time and the saved user-data statistics (UserData
// rows keyed by the string hash of the statistic's name) through IWorldMapStatSources.
#include <cstddef>
#include <cstdint>
#include <string>

namespace FE {

class FEWMScreen;

inline constexpr int32_t kStatCount = 30;
inline constexpr int32_t kStatPages = 3;

// What the statistics read. The defaults: the game database's career counts and UserData rows,
// data values 6006 (cash) and 5048 (1: metric units), the profile's total play time; the
// career object's completion (0 without a career) and its four running totals (kept at zero by
// the career); the bounty as the world map's career level value; the shops: the
// showrooms listed by the gameplay collection "rk3_career/showrooms" (its Children) and the
// career's unlocked shops (the count of shop rows of CareerUnlocks with a state other than 0).
class IWorldMapStatSources {
public:
    virtual ~IWorldMapStatSources() = default;
    virtual float CareerCompletion();    // 0..1
    virtual float BountyValue();
    virtual int32_t Cash();
    virtual float RunningTotal(int32_t index); // the career's four running totals, 0-3
    virtual int32_t TotalCareerEvents();
    virtual int32_t CompletedCareerEvents();
    virtual int32_t DominatedCareerEvents();
    virtual int32_t AttemptedCareerEvents();
    virtual int32_t CareerCount() { return TotalCareerEvents(); }
    virtual int32_t CareerShowroomValue();
    virtual int32_t ShowroomCount();
    virtual float TotalPlayTime(); // seconds
    virtual bool Metric();
    virtual int32_t UserDataInt(uint32_t key);
    virtual float UserDataFloat(uint32_t key);
};
void SetWorldMapStatSources(IWorldMapStatSources* sources); // null: the defaults
IWorldMapStatSources& WorldMapStatSources();

// The localisation key of statistic n's label (0 outside 0-29).
uint32_t StatLabelKey(int32_t n);
// The label's text; "Unlocalized" outside 0-29 (and the key's hexadecimal text when the language
// data lacks it).
std::string GetStatLabel(int32_t n);
// Statistic n's value text into `buffer` (always terminated); empty outside 0-29.
void FormatStat(int32_t n, char* buffer, size_t size);

// The first statistic of a page and the page's count.
int32_t StatPageFirst(int32_t page);
int32_t StatPageCount(int32_t page);
// The page "next" (+1) or "previous" (-1) leads to: the three pages wrap around.
int32_t StatPageStep(int32_t page, int32_t delta);

// Fills the popup's title, header, trail bar and rows for the page on the screen.
void FillStatsPopup(FEWMScreen& screen, int32_t page);

// The district summary popup: the event counts of district 0-3 under the current filter
// (nothing for another district). Returns the rows filled; -1 when the filter fills none in this
// mode (or for another district), the title, header and rows then left as they were.
int32_t FillSummaryPopup(FEWMScreen& screen, int32_t district);
// The career header (completion and bounty level), with no world-map flow or in career mode
// outside an event.
void ShowCareerHeader(FEWMScreen& screen);
// The bounty level alone ("SetBountyLevel"), under the same condition.
void ShowBountyLevel(FEWMScreen& screen);

} // namespace FE
