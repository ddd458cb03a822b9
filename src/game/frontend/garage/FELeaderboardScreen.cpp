/*
 * Builds the leaderboard screen's state and the script objects its movie reads. Events come from a
 * replaceable source, BuildRows filters them into rows by mode and race type, and paging moves an
 * index over those rows. Ranks arrive separately through StoreRanks and are handed out when the
 * movie calls RetrieveData. The natives are free functions, so they reach the live screen through
 * one file-level pointer that the constructor sets and the destructor clears. SetLeaderboards does
 * not build rows, so BuildRows or a switch has to follow it before there is anything to page
 * through.
 */
#include "game/frontend/garage/FELeaderboardScreen.h"

#include "game/core/attrib/Instance.h"
#include "game/data/dal/DALManager.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/public/IEventParameters.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace FE {

// ---- the events ----

std::vector<ILeaderboardEvents::Event> ILeaderboardEvents::Events()
{
    // Without a race database the list is empty, which callers see as a board with no rows.
    std::vector<Event> events;
    GRaceDatabase* database = GRaceDatabase::Get();
    if (database == nullptr)
        return events;
    for (int i = 0, n = database->GetNumEvents(); i < n; ++i) {
        IEventParameters* parameters = database->GetEventByIndex(i);
        GRaceParametersImpl* race = GRaceDatabase::AsRace(parameters);
        // Entries that are not races are dropped, so positions in the result can differ from
        // database indices.
        if (race == nullptr)
            continue;
        Event e;
        e.key = parameters->GetEventKey();
        e.raceType = int32_t(race->GetRaceType());
        // The flag stays false when the event has no attributes or lacks this one. The hidden
        // field is not filled here and keeps its default of false.
        if (Attrib::Gen::gameplay* attributes = parameters->GetAttributes())
            if (const void* flag = attributes->GetAttributePointerOfSize(FELeaderboardScreen::kFlagKey, 0, 1))
                e.flagged = *static_cast<const uint8_t*>(flag) != 0;
        events.push_back(e);
    }
    return events;
}

int32_t ILeaderboardEvents::BestValue(uint32_t eventKey)
{
    // Preset so that 0 is returned if the data layer writes nothing.
    int32_t value = 0;
    DALManager::Get().GetInt(3037, &value, int32_t(eventKey));
    return value;
}

std::string ILeaderboardEvents::EventName(uint32_t eventKey)
{
    char name[128] = {};
    DALManager::Get().GetString(3044, name, int32_t(sizeof name), int32_t(eventKey));
    // Forces termination whatever the data layer wrote, so a name holds at most 127 characters.
    name[sizeof name - 1] = '\0';
    return name;
}

namespace {

ILeaderboardEvents gDefaultEvents;
ILeaderboardEvents* gEvents = &gDefaultEvents;
FELeaderboardScreen* gLeaderboardScreen = nullptr;

// Wraps an index into 0..count-1; count must not be 0. The remainder of a negative number is
// negative in C++, hence the correction: -1 with count 4 gives -1, then 3.
int32_t WrapChoice(int32_t choice, int32_t count)
{
    choice %= count;
    return choice < 0 ? choice + count : choice;
}

// Turns a missing string into an empty one, because the result goes straight to "%s", where null
// is undefined behaviour.
const char* Localised(uint32_t key)
{
    const char* text = FELocalizer::GetString(key);
    return text != nullptr ? text : "";
}

MoxValue* TextItem(const char* text)
{
    MoxObject* item = new MoxObject(MoxVFT_Object, 1);
    MoxSetMemberText(item, "text", text);
    return item;
}

} // namespace

ILeaderboardEvents& GetLeaderboardEvents() { return *gEvents; }

// The source is not owned: nothing here deletes it, so it must outlive its installation. Passing
// the returned pointer back later restores the earlier source.
ILeaderboardEvents* SetLeaderboardEvents(ILeaderboardEvents* events)
{
    ILeaderboardEvents* previous = gEvents;
    gEvents = events != nullptr ? events : &gDefaultEvents;
    return previous;
}

// ---- the screen ----

FELeaderboardScreen::FELeaderboardScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gLeaderboardScreen = this;
}

FELeaderboardScreen::~FELeaderboardScreen()
{
    // Only the registered screen clears the pointer, so destroying an older screen after a newer
    // one was made leaves the newer one reachable.
    if (gLeaderboardScreen == this)
        gLeaderboardScreen = nullptr;
}

FELeaderboardScreen* FELeaderboardScreen::Get() { return gLeaderboardScreen; }

void FELeaderboardScreen::SetLeaderboards(std::vector<LeaderboardDescriptor> leaderboards, int32_t current)
{
    mLeaderboards = std::move(leaderboards);
    // An index outside the new list becomes -1, meaning no current leaderboard. The sign is tested
    // first because a negative value cast to size_t would turn huge.
    mCurrent = current >= 0 && size_t(current) < mLeaderboards.size() ? current : -1;
}

const LeaderboardDescriptor* FELeaderboardScreen::Current() const
{
    return mCurrent >= 0 && size_t(mCurrent) < mLeaderboards.size() ? &mLeaderboards[size_t(mCurrent)] : nullptr;
}

bool FELeaderboardScreen::SwitchLeaderboard(int32_t direction)
{
    if (Current() == nullptr || mLeaderboards.empty())
        return false;
    const int32_t count = int32_t(mLeaderboards.size());
    // Adding count before subtracting keeps the dividend non-negative: with 3 boards, stepping
    // back from 0 gives (0 + 3 - 1) % 3 = 2.
    if (direction > 0)
        mCurrent = (mCurrent + 1) % count;
    else if (direction < 0)
        mCurrent = (mCurrent + count - 1) % count;
    if (direction != 0) {
        // In mode 1 the rows do not depend on the current leaderboard, so the list and the paging
        // position are kept.
        if (GetLeaderboardEvents().Mode() != 1)
            BuildRows();
        if (!mFilters.empty())
            CallScreenFunction("UpdateAutoSizeFilters", nullptr, 0, 0);
        CallScreenFunction("UpdateColumnHeadings", nullptr, 0, 0);
    }
    CallScreenFunction("UpdateAutoSizeFilters", nullptr, 0, 0);
    return true;
}

int32_t FELeaderboardScreen::BuildRows()
{
    mRows.clear();
    // Rebuilding returns paging to the first row, so an index from a longer list cannot survive
    // into a shorter one.
    mCurrentRow = 0;
    ILeaderboardEvents& source = GetLeaderboardEvents();
    const int32_t mode = source.Mode();
    const LeaderboardDescriptor* current = Current();
    // Mode 1 passes without a current leaderboard because its race type is fixed below; mode 0
    // needs one to read the type from.
    if (mode == 2 || (mode == 0 && current == nullptr))
        return 0;
    const int32_t raceType = mode == 1 ? 3 : current->raceType;
    for (const ILeaderboardEvents::Event& e : source.Events()) {
        if (e.raceType != raceType || e.hidden)
            continue;
        // The skip list applies to mode 0 only; a flagged event on it can still appear in mode 1.
        if (mode == 0 && std::find(std::begin(kSkippedEvents), std::end(kSkippedEvents), e.key) != std::end(kSkippedEvents))
            continue;
        if (mode == 1 && !e.flagged)
            continue;
        mRows.push_back(LeaderboardRow{e.key, source.BestValue(e.key), 0});
    }
    return int32_t(mRows.size());
}

void FELeaderboardScreen::SetFilterLabel(const char* clip, uint32_t key)
{
    // Longer labels are cut to 255 characters, the leading "^" included.
    char text[256];
    std::snprintf(text, sizeof text, "^%s", Localised(key));
    SetClipText(clip, text);
}

void FELeaderboardScreen::ChangeSecondFilter(int32_t step)
{
    // The second filter takes precedence when it is stepped: the third gives way. From second 0
    // and third 3 (value 1), a step of 1 gives second 1 (value 2), so third falls back to 0 and
    // both labels are rewritten.
    mSecond = WrapChoice(mSecond + step, 2);
    // The ranking service has no third filter of value 1 with a second filter of value 2.
    if (kSecondFilters[mSecond].value == 2 && kThirdFilters[mThird].value == 1) {
        mThird = 0;
        SetFilterLabel(kThirdFilterClip, kThirdFilters[mThird].labelKey);
    }
    SetFilterLabel(kSecondFilterClip, kSecondFilters[mSecond].labelKey);
}

void FELeaderboardScreen::ChangeThirdFilter(int32_t step)
{
    mThird = WrapChoice(mThird + step, 4);
    // Here the third filter yields instead. With second at value 2, stepping from index 2 lands on
    // 3 (value 1) and moves on to 0; with second at value 0, index 3 is kept.
    if (kThirdFilters[mThird].value == 1 && kSecondFilters[mSecond].value != 0)
        mThird = 0;
    SetFilterLabel(kThirdFilterClip, kThirdFilters[mThird].labelKey);
}

MoxValue* FELeaderboardScreen::ColumnHeadings() const
{
    const LeaderboardDescriptor* current = Current();
    if (current == nullptr)
        return MoxValue::GetUndefined();
    // Two fixed headings come first, then the leaderboard's four column labels, giving the six
    // entries passed to MoxMakeArray.
    MoxValue* items[6];
    items[0] = TextItem("~OL_SUBTITLE_RANK");
    items[1] = TextItem("~OL_SUBTITLE_GAME_TAG");
    for (int i = 0; i < 4; ++i) {
        char text[256];
        std::snprintf(text, sizeof text, "%c%s", '^', Localised(current->columnKeys[i]));
        items[2 + i] = TextItem(text);
    }
    MoxObject* out = new MoxObject(MoxVFT_Object, 1);
    MoxSetMember(out, "colHeading", MoxMakeArray(6, items));
    return out;
}

MoxValue* FELeaderboardScreen::Filters() const
{
    // Stays empty when no row is current, for example before BuildRows has run; the movie then
    // gets a bare "^" rather than undefined.
    std::string event;
    if (mCurrentRow >= 0 && size_t(mCurrentRow) < mRows.size())
        event = GetLeaderboardEvents().EventName(mRows[size_t(mCurrentRow)].eventKey);
    const LeaderboardDescriptor* current = Current();
    char text[256];
    std::snprintf(text, sizeof text, "^%s", event.c_str());
    MoxValue* items[2];
    items[0] = TextItem(text);
    std::snprintf(text, sizeof text, "^%s", current != nullptr ? Localised(current->labelKey) : "");
    items[1] = TextItem(text);
    MoxObject* out = new MoxObject(MoxVFT_Object, 1);
    MoxSetMember(out, "filters", MoxMakeArray(2, items));
    return out;
}

MoxValue* FELeaderboardScreen::RankData() const
{
    // Tests the flag, not the list: storing an empty list yields an object with an empty "rows"
    // array, while ClearRanks brings back undefined.
    if (!mHaveRanks)
        return MoxValue::GetUndefined();
    std::vector<MoxValue*> rows;
    rows.reserve(mRanks.size());
    for (const LeaderboardRank& r : mRanks) {
        MoxObject* row = new MoxObject(MoxVFT_Object, 4);
        MoxSetMemberInt(row, "rank", r.rank);
        MoxSetMemberText(row, "name", r.name.c_str());
        MoxSetMemberFloat(row, "score", r.score);
        MoxSetMemberText(row, "text", r.text.c_str());
        rows.push_back(row);
    }
    MoxObject* out = new MoxObject(MoxVFT_Object, 1);
    MoxSetMember(out, "rows", MoxMakeArray(int32_t(rows.size()), rows.data()));
    return out;
}

MoxValue* FELeaderboardScreen::Labels() const
{
    char text[256];
    MoxValue* items[2];
    std::snprintf(text, sizeof text, "^%s", Localised(kSecondFilters[mSecond].labelKey));
    items[0] = TextItem(text);
    std::snprintf(text, sizeof text, "^%s", Localised(kThirdFilters[mThird].labelKey));
    items[1] = TextItem(text);
    MoxObject* out = new MoxObject(MoxVFT_Object, 1);
    MoxSetMember(out, "labels", MoxMakeArray(2, items));
    return out;
}

void FELeaderboardScreen::StoreRanks(std::vector<LeaderboardRank> ranks)
{
    mRanks = std::move(ranks);
    mHaveRanks = true;
}

void FELeaderboardScreen::ClearRanks()
{
    mRanks.clear();
    mHaveRanks = false;
}

bool FELeaderboardScreen::NextPage()
{
    // Also covers an empty list, since 0 + 1 >= 0. Only the index moves; stored ranks stay until
    // StoreRanks or ClearRanks is called.
    if (mCurrentRow + 1 >= int32_t(mRows.size()))
        return false;
    ++mCurrentRow;
    return true;
}

bool FELeaderboardScreen::PreviousPage()
{
    if (mCurrentRow <= 0 || mRows.empty())
        return false;
    --mCurrentRow;
    return true;
}

namespace {

// This and the three natives below look the screen up on every call, so a call made while no
// screen exists returns undefined.
MoxValue* LeaderboardRetrieveData(MoxValue*, int32_t)
{
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    return screen != nullptr ? screen->RankData() : MoxValue::GetUndefined();
}

MoxValue* LeaderboardUpdateLabels(MoxValue*, int32_t)
{
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    return screen != nullptr ? screen->Labels() : MoxValue::GetUndefined();
}

MoxValue* LeaderboardUpdateFilters(MoxValue*, int32_t)
{
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    return screen != nullptr ? screen->Filters() : MoxValue::GetUndefined();
}

MoxValue* LeaderboardUpdateColumnHeadings(MoxValue*, int32_t)
{
    FELeaderboardScreen* screen = FELeaderboardScreen::Get();
    return screen != nullptr ? screen->ColumnHeadings() : MoxValue::GetUndefined();
}

// Binds the names the movie calls to the natives above. The object holds no screen pointer, so it
// does not depend on a particular screen instance.
class LeaderboardCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FELeaderboardScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("RetrieveData", MoxNativeFunction::Create(&LeaderboardRetrieveData));
        SetMember("UpdateLabels", MoxNativeFunction::Create(&LeaderboardUpdateLabels));
        SetMember("UpdateFilters", MoxNativeFunction::Create(&LeaderboardUpdateFilters));
        SetMember("UpdateColumnHeadings", MoxNativeFunction::Create(&LeaderboardUpdateColumnHeadings));
    }
};

MoxExtObject* MakeLeaderboardCommands() { return new LeaderboardCommands(); }

MoxMenuScreen* MakeLeaderboardScreen(int32_t screenId, const char* movieName)
{
    return new FELeaderboardScreen(screenId, movieName);
}

} // namespace

void FELeaderboardScreen::RegisterScreenCommands()
{
    RegisterScreenCommandObject(kCommandName, &MakeLeaderboardCommands);
}

// Ties the screen id and movie name to the factory, which makes a new screen on each call.
void RegisterLeaderboardScreen()
{
    FEScreenTable::Register(FELeaderboardScreen::kScreenId, FELeaderboardScreen::kMovie, &MakeLeaderboardScreen);
}

} // namespace FE
