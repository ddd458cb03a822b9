/*
 * Turns reported values into statistic records and milestone progress. The definitions build a map
 * of records keyed by the hash of the statistic's name, and each challenge finds its statistic
 * through that same hash. A report enters by name, is stored, may post a message, and then goes
 * through the challenges of that key. Definitions must be in place before challenges are loaded,
 * since a challenge copies its direction and HUD index from them. Saving writes flat records, and
 * restoring matches them by key against what is already loaded.
 */
#include "game/gameplay/manager/GStatistics.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The longest Children chain and the most collections the milestone walk visits.
constexpr int kMaxMilestoneDepth = 32;
constexpr size_t kMaxMilestoneCollections = 4096;

// The bytes are copied, so the buffer needs no alignment; they keep the byte order of the machine.
void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void PutF32(uint8_t* at, float v) { std::memcpy(at, &v, 4); }
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
float ReadF32(const uint8_t* at)
{
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

// With no game status object, no event counts as running, so challenges are checked.
bool EventRunning()
{
    IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
    return status != nullptr && status->GetEventMode() != 0;
}

void ClearHudTracker() { Seam<IHudSystem>::Get().OnStatisticsRebuilt(); }

// The difference of two targets truncated to an integer, saturated (never undefined).
int TargetDifference(float a, float b)
{
    // In double the difference of two finite floats cannot overflow to infinity.
    const double d = double(a) - double(b);
    // Only NaN differs from itself; 0 makes the two targets count as equal.
    if (!(d == d))
        return 0;
    // Converting a double outside the range of int is undefined, so both ends are caught before
    // the cast.
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(d);
}

// a goes before b.
bool ChallengeBefore(const MilestoneChallenge& a, const MilestoneChallenge& b)
{
    // The unsigned difference wraps and is then read as signed, so this is not plain numeric
    // order: for keys 1 and 0xFFFFFFFF it is 2, which puts 0xFFFFFFFF first.
    const int32_t byKey = int32_t(a.statKey - b.statKey);
    if (byKey != 0)
        return byKey < 0;
    // Truncation makes close targets equal: 10.5 against 10.2 gives 0, so neither goes before the
    // other and the sort keeps their order.
    return TargetDifference(a.target, b.target) > 0;
}

Attrib::Class* GameplayClass()
{
    Attrib::Database* database = Attrib::Database::Get();
    return database != nullptr ? database->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
}

// The collection itself is tested first, then its ancestors. The depth limit ends the search even
// if the parent links form a loop.
bool IsMilestone(const Attrib::Collection* collection)
{
    const Attrib::Collection* at = collection;
    for (int depth = 0; at != nullptr && depth < 64; ++depth, at = Attrib::Collection::GetParent(at))
        if (Attrib::Collection::GetKey(at) == GStatTable::kMilestoneTemplate)
            return true;
    return false;
}

// Adds a key to found before it descends into the children, so parents come ahead of their
// children. Both lists are shared by the whole recursion.
void WalkMilestones(Attrib::Class* gameplay, uint32_t key, int depth, std::vector<uint32_t>& found,
                    std::vector<uint32_t>& visited)
{
    if (depth > kMaxMilestoneDepth || visited.size() >= kMaxMilestoneCollections)
        return;
    Attrib::Collection* collection = gameplay->GetCollection(key);
    if (collection == nullptr)
        return;
    // A collection reachable from two parents is taken once, and a loop in the children ends here.
    for (uint32_t seen : visited)
        if (seen == key)
            return;
    visited.push_back(key);
    if (IsMilestone(collection))
        found.push_back(key);
    const Attrib::Instance view(collection, nullptr);
    const Attrib::Attribute children = view.Get(GStatTable::kChildren);
    // A collection without the children attribute is a leaf.
    const uint32_t count = children.IsValid() ? children.GetLength() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const void* p = children.GetElementPointer(i))
            WalkMilestones(gameplay, *static_cast<const uint32_t*>(p), depth + 1, found, visited);
}

} // namespace

// ---- challenges ----

bool MilestoneChallenge::Check(float value)
{
    // UpdateKey also passes challenges already at stake; they stop here, so the event is not
    // posted again until the challenge is re-armed.
    if (state != kArmed)
        return false;
    // d is the distance still to go. Higher is better with target 100 and value 120 gives -20,
    // reached; lower is better with target 60 and value 55 gives 5, turned into -5, also reached.
    float d = target - value;
    if ((flags & kHigherIsBetter) == 0)
        d = -d;
    // Written as a negated test so that a NaN distance counts as not reached.
    if (!(d <= 0.0f))
        return false;
    EventSys::Post<EReportMilestoneAtStake>(0, this);
    state = kAtStake;
    return true;
}

// ---- definitions ----

void GStatTable::SetDefinitions(std::vector<GStatDefinition> definitions)
{
    // The rebuild drops all stored values and bests. Loaded challenges are not touched and keep
    // the flags and HUD index they copied earlier.
    mDefinitions = std::move(definitions);
    Build();
}

void GStatTable::ReadDefinitions()
{
    std::vector<GStatDefinition> definitions;
    Attrib::Database* database = Attrib::Database::Get();
    Attrib::Class* definitionClass = database != nullptr ? database->GetClass(kDefinitionClass) : nullptr;
    if (definitionClass != nullptr) {
        const uint32_t total = definitionClass->GetNumCollections();
        uint32_t key = definitionClass->GetFirstCollection();
        // The count bounds the loop as well as the zero key, so it ends even if the iteration does
        // not return to 0.
        for (uint32_t n = 0; key != 0 && n < total; ++n, key = definitionClass->GetNextCollection(key)) {
            const Attrib::Gen::Accessor record(kDefinitionClass, 16, key, nullptr);
            GStatDefinition d;
            d.key = key;
            d.resettable = record.Field<uint8_t>(4);
            d.mode = record.Field<int32_t>(8);
            d.hudIndex = record.Field<int32_t>(12);
            definitions.push_back(d);
        }
    }
    // Without a database or class the list is empty, and the table is emptied with it.
    SetDefinitions(std::move(definitions));
}

const GStatDefinition* GStatTable::FindDefinition(uint32_t key) const
{
    for (const GStatDefinition& d : mDefinitions)
        if (d.key == key)
            return &d;
    return nullptr;
}

void GStatTable::Build()
{
    mStats.clear();
    for (const GStatDefinition& d : mDefinitions) {
        GStatRecord r;
        r.key = d.key;
        // Each mode other than 2 counts as higher is better. Mode 2 with resettable 1 gives 0x2;
        // mode 0 with resettable 1 gives 0x3.
        r.flags = (d.mode != 2 ? GStatRecord::kHigherIsBetter : 0u) | (d.resettable != 0 ? GStatRecord::kResettable : 0u);
        r.hudIndex = d.hudIndex;
        mStats[d.key] = r;
    }
}

void GStatTable::LoadChallenges()
{
    // If the class is not there the list stays empty, and SetChallenges then removes the
    // challenges held so far.
    std::vector<uint32_t> found;
    if (Attrib::Class* gameplay = GameplayClass()) {
        std::vector<uint32_t> visited;
        WalkMilestones(gameplay, kMilestonesRoot, 0, found, visited);
    }
    SetChallenges(found);
}

void GStatTable::SetChallenges(const std::vector<uint32_t>& challengeKeys)
{
    mChallenges.assign(challengeKeys.size(), MilestoneChallenge{});
    for (size_t i = 0; i < challengeKeys.size(); ++i) {
        mChallenges[i].challengeKey = challengeKeys[i];
        ReloadChallenge(mChallenges[i]);
    }
    SortChallenges();
}

void GStatTable::ReloadChallenge(MilestoneChallenge& challenge)
{
    const Attrib::Gen::gameplay record(challenge.challengeKey);
    // The name text is hashed the same way as the names given to Update, which is what ties a
    // challenge to its reports.
    challenge.statKey = Attrib::StringToKey(record.GetText(kMilestoneName));
    challenge.state = MilestoneChallenge::kLoaded;
    challenge.group = record.Read<uint16_t>(kGroup);
    challenge.target = 0.0f;
    challenge.achieved = 0.0f;
    const GStatRecord* stat = Find(challenge.statKey);
    // The direction comes from the table, so the map must be built first; the other flag bits are
    // cleared.
    challenge.flags = (stat != nullptr && stat->HigherIsBetter()) ? MilestoneChallenge::kHigherIsBetter : uint8_t(0);
    const GStatDefinition* definition = FindDefinition(challenge.statKey);
    challenge.hudIndex = definition != nullptr ? definition->hudIndex : 0;
    if (challenge.state == MilestoneChallenge::kLoaded)
        challenge.state = MilestoneChallenge::kArmed;
}

// The array is not sorted again here, so the order stays as it was.
void GStatTable::ReloadChallenges()
{
    for (MilestoneChallenge& challenge : mChallenges)
        ReloadChallenge(challenge);
}

void GStatTable::SortChallenges()
{
    // Insertion sort: stable, in place, and safe whatever the key differences do.
    for (size_t i = 1; i < mChallenges.size(); ++i) {
        // A copy is taken because the shifting below overwrites this element.
        MilestoneChallenge moving = mChallenges[i];
        size_t j = i;
        while (j > 0 && ChallengeBefore(moving, mChallenges[j - 1])) {
            mChallenges[j] = mChallenges[j - 1];
            --j;
        }
        mChallenges[j] = moving;
    }
}

// ---- reports ----

const GStatRecord* GStatTable::Find(uint32_t key) const
{
    auto found = mStats.find(key);
    return found != mStats.end() ? &found->second : nullptr;
}

GStatRecord* GStatTable::Find(uint32_t key)
{
    auto found = mStats.find(key);
    return found != mStats.end() ? &found->second : nullptr;
}

void GStatTable::Update(const char* name, float value)
{
    if (name == nullptr)
        return;
    UpdateKey(Attrib::StringToKey(name), name, value);
}

// Stores the value first, then the best with its message, then checks the challenges. An unknown
// key returns before anything changes.
void GStatTable::UpdateKey(uint32_t key, const char* name, float value)
{
    GStatRecord* record = Find(key);
    if (record == nullptr)
        return;
    record->value = value;
    // kNone doubles as the mark for no best yet, so the first report is a new best in either
    // direction. After that, with a best of 60, a report of 55 is a new best only where lower is
    // better.
    const bool newBest = record->best == GStatRecord::kNone ||
                         (record->HigherIsBetter() ? value > record->best : value < record->best);
    if (newBest) {
        record->best = value;
        GameCore::Lua::Messages::MNotifyMilestoneProgress message;
        message.fMilestoneName = GameCore::Lua::InternScriptText(name != nullptr ? name : "");
        message.fValueReached = value;
        Pellian::PortMessage::Send(&message.header, GameCore::Lua::PostOffice::kGameplayPort, 0);
    }
    // During an event the value and the best are still recorded; only the challenge check is left
    // out.
    if (EventRunning())
        return;
    // Several challenges may watch one statistic, so the loop does not stop at the first match.
    for (MilestoneChallenge& challenge : mChallenges)
        if (challenge.statKey == key &&
            (challenge.state == MilestoneChallenge::kArmed || challenge.state == MilestoneChallenge::kAtStake))
            challenge.Check(value);
}

void GStatTable::Increment(const char* name)
{
    if (name == nullptr)
        return;
    const uint32_t key = Attrib::StringToKey(name);
    const GStatRecord* record = Find(key);
    if (record == nullptr)
        return;
    // Going through UpdateKey gives an increment the same best and challenge handling as a report.
    // The kNone case is needed because -1 + 1 would give 0 for the first count.
    UpdateKey(key, name, record->value == GStatRecord::kNone ? 1.0f : record->value + 1.0f);
}

float GStatTable::GetValue(const char* name) const
{
    const GStatRecord* record = name != nullptr ? Find(Attrib::StringToKey(name)) : nullptr;
    return record != nullptr ? record->value : GStatRecord::kNone;
}

void GStatTable::ResetResettable()
{
    for (auto& entry : mStats)
        if ((entry.second.flags & GStatRecord::kResettable) != 0)
            entry.second.value = entry.second.best = GStatRecord::kNone;
    // Armed and at-stake challenges keep their state; only completed ones start over.
    for (MilestoneChallenge& challenge : mChallenges)
        if (challenge.state == MilestoneChallenge::kCompleted)
            ReloadChallenge(challenge);
    EventSys::Post<ERefreshHud>(0);
}

void GStatTable::ResetTracking()
{
    // This clears every statistic, resettable or not, and leaves the challenges alone.
    Build();
    ClearHudTracker();
}

// ---- the state block ----

uint32_t GStatTable::SaveStats(uint8_t* out, uint32_t capacity) const
{
    // The product is taken in 64 bits so that it cannot wrap before it is compared with the
    // capacity.
    const uint64_t bytes = uint64_t(mStats.size()) * kRecordBytes;
    // Nothing is written unless all records fit. An empty table also returns 0, so a caller must
    // look at the count to tell the two apart.
    if (bytes > capacity || (out == nullptr && bytes != 0))
        return 0;
    uint8_t* at = out;
    for (const auto& entry : mStats) {
        PutU32(at, entry.second.key);
        PutF32(at + 4, entry.second.value);
        PutF32(at + 8, entry.second.best);
        PutU32(at + 12, entry.second.flags);
        at += kRecordBytes;
    }
    return uint32_t(bytes);
}

uint32_t GStatTable::SaveChallenges(uint8_t* out, uint32_t capacity) const
{
    const uint64_t bytes = uint64_t(mChallenges.size()) * kChallengeRecordBytes;
    if (bytes > capacity || (out == nullptr && bytes != 0))
        return 0;
    uint8_t* at = out;
    for (const MilestoneChallenge& c : mChallenges) {
        // Layout: statistic key at 0, challenge key at 4, state at 8, flags at 9, group at 10,
        // target at 12, achieved at 16.
        PutU32(at, c.statKey);
        PutU32(at + 4, c.challengeKey);
        at[8] = c.state;
        at[9] = c.flags;
        std::memcpy(at + 10, &c.group, 2);
        PutF32(at + 12, c.target);
        PutF32(at + 16, c.achieved);
        at += kChallengeRecordBytes;
    }
    return uint32_t(bytes);
}

bool GStatTable::RestoreStats(const uint8_t* in, uint32_t length, uint32_t count)
{
    // Tested before Build, so a refused block leaves the table as it was.
    if (uint64_t(count) * kRecordBytes > length || (in == nullptr && count != 0))
        return false;
    // Starting from fresh records means that statistics absent from the block end up at kNone.
    Build();
    ClearHudTracker();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = in + size_t(i) * kRecordBytes;
        if (GStatRecord* record = Find(ReadU32(at))) {
            // The saved flags are not read back; the current definitions decide them.
            record->value = ReadF32(at + 4);
            record->best = ReadF32(at + 8);
        }
    }
    return true;
}

bool GStatTable::RestoreChallenges(const uint8_t* in, uint32_t length, uint32_t count)
{
    if (uint64_t(count) * kChallengeRecordBytes > length || (in == nullptr && count != 0))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = in + size_t(i) * kChallengeRecordBytes;
        const uint32_t challengeKey = ReadU32(at + 4);
        const uint8_t state = at[8];
        if (state < MilestoneChallenge::kLoaded || state > MilestoneChallenge::kCompleted)
            continue; // not a state a challenge can be in
        // Matching by challenge key lets the saved order differ from the array's. A challenge
        // without a saved record keeps its present state.
        for (MilestoneChallenge& c : mChallenges) {
            if (c.challengeKey != challengeKey)
                continue;
            c.statKey = ReadU32(at);
            c.state = state;
            c.flags = at[9];
            std::memcpy(&c.group, at + 10, 2);
            c.target = ReadF32(at + 12);
            c.achieved = ReadF32(at + 16);
            const GStatDefinition* definition = FindDefinition(c.statKey);
            // The HUD index is not in the record, so it is looked up again from the restored
            // statistic key.
            c.hudIndex = definition != nullptr ? definition->hudIndex : 0;
            break;
        }
    }
    return true;
}

// ---- the pursuit statistics step ----

GPursuitFlags RunPursuitStatistics(GStatTable& table, const GPursuitSample& pursuit, bool eventRunning,
                                   bool keepFlagsInEvent, bool* evadingOut)
{
    bool evading = false;
    if (pursuit.hasPursuit) {
        table.Update("bounty_in_pursuit", float(pursuit.bounty));
        evading = pursuit.state == 2;
    }
    // Written before the event rule below: with state 2 in an event whose flags are not kept, this
    // receives true while both returned flags are false.
    if (evadingOut != nullptr)
        *evadingOut = evading;
    if (pursuit.hasPursuit)
        table.Update("cost_to_state", float(pursuit.costToState));
    GPursuitFlags flags;
    // At most one of the two flags is set, and neither without a pursuit.
    flags.chased = pursuit.hasPursuit && !evading;
    flags.evading = pursuit.hasPursuit && evading;
    if (eventRunning && !keepFlagsInEvent)
        flags = GPursuitFlags{};
    return flags;
}
