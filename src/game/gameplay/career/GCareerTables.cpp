/*
 * Answers the career's questions about unlocks, event results and stored values by running
 * numbered queries against the game database, and changes them with numbered statements. Small
 * helpers at the top do the work for nearly all methods: one tests for a row, one reads a count,
 * one collects keys and one writes. Quick races and boss events are also checked against the race
 * database, and showrooms come from attribute records instead. Two caches, filled from outside by
 * a logic pass, can stand in for queries; they don't follow later writes, so they must be rebuilt
 * or cleared after a change.
 */
#include "game/gameplay/career/GCareerTables.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/public/IEventParameters.h"

#include <cctype>
#include <cstdio>

namespace {

using V = GCareerValue;

constexpr uint32_t kCareerShowroomsKey = UCrc32::Constant("rk3_career/showrooms");
constexpr uint32_t kCareerShopNameKey = UCrc32::Constant("ShopName");
constexpr uint32_t kCareerTrackPositionKey = UCrc32::Constant("TrackPosition");
// A showroom list longer than this is not walked further.
constexpr uint32_t kCareerMaxShowrooms = 4096;

// Query `id` row test: true when the first step gives a row.
bool CareerRowExists(int id, std::initializer_list<GCareerValue> values)
{
    GCareerQuery query(id, values);
    const bool row = query.Step() == GCareerQuery::kRow;
    query.Reset();
    return row;
}

// The integer of column 0 of the last row of a count query, 0 without a row.
int CareerCount(int id)
{
    GCareerQuery query(id, {});
    int count = 0;
    while (query.Step() == GCareerQuery::kRow)
        count = query.GetInt(0);
    return count;
}

// Clears the list and appends column `column` of every row.
void CareerKeys(int id, GCareerKeyList& out, int column = 0)
{
    out.clear();
    GCareerQuery query(id, {});
    while (query.Step() == GCareerQuery::kRow)
        out.push_back(query.GetKey(column));
}

// Whether the race database holds parameters for the key and the event does not start locked.
bool CareerQuickRaceOpen(uint32_t eventKey)
{
    // Without a race database no event counts as open, so UnlockCareerEvent then writes the career
    // row alone and the quick-race lists come out empty.
    GRaceDatabase* races = GRaceDatabase::Get();
    IEventParameters* event = races ? races->GetEventParameters(eventKey) : nullptr;
    return event != nullptr && !event->StartsLocked();
}

// The result tells whether the statement ran, not whether it changed a row. SetInt and SetReal ask
// GCareerDatabase::LastChanges for that.
bool CareerWrite(int id, std::initializer_list<GCareerValue> values)
{
    GCareerQuery query;
    return query.Exec(id, values);
}

} // namespace

// ---- GCareerUnlocks ----

bool GCareerUnlocks::IsCareerEventUnlocked(uint32_t eventKey) { return CareerRowExists(5, {V::Key(eventKey)}); }
bool GCareerUnlocks::IsLevelUnlocked(int32_t level) { return CareerRowExists(14, {V::Key(uint32_t(level))}); }
bool GCareerUnlocks::IsShopUnlocked(uint32_t shopKey) { return CareerRowExists(28, {V::Key(shopKey)}); }
int GCareerUnlocks::CountUnlockedShops() { return CareerCount(29); }
int GCareerUnlocks::QueryAvailableCareerEvents() { return CareerCount(18); }

// While the cache is valid, an unlock or a finished event doesn't move this number until the count
// is set again or cleared.
int GCareerUnlocks::CountAvailableCareerEvents()
{
    return mAvailableCountCached ? mAvailableCount : QueryAvailableCareerEvents();
}

void GCareerUnlocks::UnlockEvent(uint32_t eventKey) { UnlockCareerEvent(eventKey); }

// State 2 is written first for the career event, then for the quick race of the same key if that
// is open. The second write stands before "&& ok", so it runs even when the first one failed, and
// the result is true when each attempted write ran.
bool GCareerUnlocks::UnlockCareerEvent(uint32_t eventKey)
{
    bool ok = CareerWrite(13, {V::Int(2), V::Key(eventKey)});
    if (CareerQuickRaceOpen(eventKey))
        ok = CareerWrite(80, {V::Int(2), V::Key(eventKey)}) && ok;
    return ok;
}

// A quick race that isn't open needs no write, and that counts as success, not as failure.
bool GCareerUnlocks::UnlockQuickRace(uint32_t eventKey)
{
    if (!CareerQuickRaceOpen(eventKey))
        return true;
    return CareerWrite(80, {V::Int(2), V::Key(eventKey)});
}

// Levels and shops go straight to state 1, so they have no "not yet announced" stage as events do.
bool GCareerUnlocks::UnlockLevel(int32_t level) { return CareerWrite(15, {V::Int(1), V::Key(uint32_t(level))}); }
bool GCareerUnlocks::UnlockShop(uint32_t shopKey) { return CareerWrite(27, {V::Int(1), V::Key(shopKey)}); }

// Both results are taken before they are combined. Joining the calls with && would skip the quick
// races whenever the career statement failed.
bool GCareerUnlocks::MarkUnlocksSeen()
{
    const bool events = CareerWrite(22, {});
    const bool quick = CareerWrite(23, {});
    return events && quick;
}

bool GCareerUnlocks::ResetAllUnlocks() { return CareerWrite(16, {}); }

void GCareerUnlocks::GetUnlockedCareerEvents(GCareerKeyList& out) { CareerKeys(9, out); }
void GCareerUnlocks::GetRecentlyUnlockedCareerEvents(GCareerKeyList& out) { CareerKeys(21, out); }
void GCareerUnlocks::GetAvailableCareerEvents(GCareerKeyList& out) { CareerKeys(17, out); }
void GCareerUnlocks::GetUnlockedShops(GCareerKeyList& out) { CareerKeys(24, out); }

// The rows of query 7 are filtered through the race database, so a key whose event has no
// parameters there, or starts locked, is left out although its row exists.
void GCareerUnlocks::GetAvailableQuickRaces(GCareerKeyList& out)
{
    GCareerKeyList keys;
    CareerKeys(7, keys);
    out.clear();
    for (uint32_t key : keys)
        if (key != 0 && CareerQuickRaceOpen(key))
            out.push_back(key);
}

void GCareerUnlocks::GetRecentlyUnlockedQuickRaces(GCareerKeyList& out)
{
    GCareerKeyList keys;
    CareerKeys(8, keys);
    out.clear();
    for (uint32_t key : keys)
        if (key != 0 && CareerQuickRaceOpen(key))
            out.push_back(key);
}

// The match goes by the key of the ShopName text, not by the record's own name, and the first
// matching child wins. The name is copied into a std::string so that it doesn't depend on the
// child record, which ends with the loop pass.
std::optional<std::string> GCareerUnlocks::FindShowroom(uint32_t shopKey)
{
    const Attrib::Gen::gameplay showrooms(kCareerShowroomsKey);
    const uint32_t count = showrooms.GetLength(GameplayKeys::kChildren);
    for (uint32_t i = 0; i < count && i < kCareerMaxShowrooms; ++i) {
        const Attrib::Gen::gameplay child(showrooms.GetU32(GameplayKeys::kChildren, i));
        if (Attrib::StringToKey(child.GetText(kCareerShopNameKey)) == shopKey)
            return std::string(child.GetRecordName());
    }
    return std::nullopt;
}

// The position is written to `out` even when the result is false; it is then (0, 0, 0). A null
// name is looked up as the empty name.
bool GCareerUnlocks::GetShowroomPosition(const char* name, bVector3* out)
{
    const Attrib::Gen::gameplay showroom(UCrc32::HashString(name ? name : ""));
    const float x = showroom.GetFloat(kCareerTrackPositionKey, 0);
    const float y = showroom.GetFloat(kCareerTrackPositionKey, 1);
    if (out != nullptr)
        *out = bVector3{x, y, 0.0f};
    return x != 0.0f || y != 0.0f;
}

uint32_t GCareerUnlocks::GetShowroomHudKey(const char* name)
{
    const Attrib::Gen::gameplay showroom(UCrc32::HashString(name ? name : ""));
    char text[32];
    // "HUD_" takes 4 of the 31 usable characters, which leaves 27 for the shop name; a longer one
    // is cut before hashing. A ShopName of "Mall" gives the hash of "HUD_MALL".
    std::snprintf(text, sizeof(text), "HUD_%s", showroom.GetText(kCareerShopNameKey));
    text[sizeof(text) - 1] = '\0';
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return bStringHash(text);
}

// ---- GCareerEvents ----

bool GCareerEvents::ResetAll() { return CareerWrite(44, {}); }

bool GCareerEvents::Record(uint32_t eventKey, int32_t rank, uint32_t flags)
{
    // The values follow the order of the statement's parameters (rank, flags, key), not that of
    // the method's arguments.
    return CareerWrite(43, {V::Int(rank), V::Key(flags), V::Key(eventKey)});
}

// A row from query 41 is enough for completed; dominated also needs the value 8 in column 2. Flags
// of 9 (8 + 1) give both, flags of 5 (4 + 1) only completed. Either pointer may be null, and
// without a row both answers are false.
void GCareerEvents::GetEventState(uint32_t eventKey, bool* completed, bool* dominated)
{
    bool c = false, d = false;
    GIsEventCompleteQuery query(41, {V::Key(eventKey)});
    while (query.Step() == GCareerQuery::kRow) {
        c = true;
        if ((query.GetKey(2) & kDominatedBit) != 0)
            d = true;
    }
    if (completed)
        *completed = c;
    if (dominated)
        *dominated = d;
}

bool GCareerEvents::IsCompleted(uint32_t eventKey)
{
    if (mCachesValid) {
        for (uint32_t key : mCompleted)
            if (key == eventKey)
                return true;
        return false;
    }
    return CareerRowExists(41, {V::Key(eventKey)});
}

// The two paths use different tests: the cached list holds events with Flags > 4, the query path
// looks for the value 8. An event with flags 5 is therefore dominated while the caches are valid
// and not dominated otherwise.
bool GCareerEvents::IsDominated(uint32_t eventKey)
{
    if (mCachesValid) {
        for (uint32_t key : mDominated)
            if (key == eventKey)
                return true;
        return false;
    }
    bool completed = false, dominated = false;
    GetEventState(eventKey, &completed, &dominated);
    return dominated;
}

// This is the one count here that uses the caches; the others run their query each time.
int GCareerEvents::CountCompleted() { return mCachesValid ? int(mCompleted.size()) : CareerCount(39); }
int GCareerEvents::CountAll() { return CareerCount(11); }
int GCareerEvents::CountDominated() { return CareerCount(20); }
int GCareerEvents::CountAttempted() { return CareerCount(35); }

// The query gives candidate keys only. Whether an event is a boss race is known to the race
// database, so keys without parameters there aren't counted.
int GCareerEvents::CountCompletedBossEvents()
{
    GCareerKeyList keys;
    CareerKeys(36, keys);
    GRaceDatabase* races = GRaceDatabase::Get();
    int count = 0;
    for (uint32_t key : keys) {
        IEventParameters* event = key != 0 && races ? races->GetEventParameters(key) : nullptr;
        if (event != nullptr && event->IsBossRace())
            ++count;
    }
    return count;
}

void GCareerEvents::BuildCaches()
{
    CareerKeys(37, mCompleted);
    CareerKeys(38, mDominated);
    mCachesValid = true;
}

void GCareerEvents::ClearCaches()
{
    mCompleted.clear();
    mDominated.clear();
    mCachesValid = false;
}

void GCareerEvents::GetCompletedKeys(GCareerKeyList& out) { CareerKeys(37, out); }
void GCareerEvents::GetDominatedKeys(GCareerKeyList& out) { CareerKeys(38, out); }
void GCareerEvents::GetUncompletedKeys(GCareerKeyList& out) { CareerKeys(19, out); }

double GCareerEvents::GetBestTime(uint32_t eventKey)
{
    GGetHighScoresQuery query(32, {});
    double time = 0.0;
    // Query 32 takes no key, so every row is walked and the wanted event is picked here by column
    // 0.
    while (query.Step() == GCareerQuery::kRow)
        if (query.GetKey(0) == eventKey)
            time = query.GetReal(2);
    return time;
}

bool GCareerEvents::SetBestTime(uint32_t eventKey, double seconds)
{
    return CareerWrite(33, {V::Real(seconds), V::Key(eventKey)});
}

// ---- GCareerData ----

void GCareerData::GetInt(uint32_t key, int32_t* value)
{
    GGetCareerDataQuery query(50, {V::Key(key)});
    while (query.Step() == GCareerQuery::kRow)
        if (value)
            *value = query.GetInt(0);
}

void GCareerData::GetReal(uint32_t key, double* value)
{
    GGetCareerDataQuery query(50, {V::Key(key)});
    while (query.Step() == GCareerQuery::kRow)
        if (value)
            *value = query.GetReal(0);
}

void GCareerData::GetReal(uint32_t key, float* value)
{
    // The caller's value is loaded first, so it survives when there is no row: float to double and
    // back changes nothing.
    double v = value ? double(*value) : 0.0;
    GetReal(key, &v);
    if (value)
        *value = float(v);
}

// An update of a value that has no row yet changes nothing; the value then gets its row, so a
// new career's values are stored rather than reported written and lost.
bool GCareerData::SetInt(uint32_t key, int32_t value)
{
    if (!CareerWrite(51, {V::Int(value), V::Key(key)}))
        return false;
    // LastChanges must be read right after the update, before another statement can replace its
    // count. Above 0 means the row existed and the insert is skipped.
    return GCareerDatabase::LastChanges() > 0 || CareerWrite(kCareerDataInsert, {V::Int(value), V::Key(key)});
}
bool GCareerData::SetReal(uint32_t key, double value)
{
    if (!CareerWrite(52, {V::Real(value), V::Key(key)}))
        return false;
    return GCareerDatabase::LastChanges() > 0 || CareerWrite(kCareerDataInsertReal, {V::Real(value), V::Key(key)});
}
void GCareerData::GetInt(const char* name, int32_t* value) { GetInt(Attrib::StringToKey(name), value); }
void GCareerData::GetReal(const char* name, float* value) { GetReal(Attrib::StringToKey(name), value); }
bool GCareerData::SetInt(const char* name, int32_t value) { return SetInt(Attrib::StringToKey(name), value); }
bool GCareerData::SetReal(const char* name, double value) { return SetReal(Attrib::StringToKey(name), value); }

bool GCareerResetPresentationQueue() { return CareerWrite(49, {}); }
