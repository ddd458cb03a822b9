/*
 * Answers questions about one race event from two sources: a small record filled once at
 * construction, and the event's attribute instance, whose data may sit in vault packs that have to
 * be loaded first. Getters for cached values return the record's copy when there is one and
 * otherwise go through Resident(), which loads the missing packs before reading. The remaining
 * getters have no cached copy and take the Resident() path each time. Track data such as
 * checkpoints, finish and shortcuts lives in a separate layout collection that the event refers
 * to, reached through TrackLayoutRecord(). The attribute instance can be dropped and bound again,
 * so readers check it for null and fall back to zero, false or empty text.
 */
#include "game/gameplay/race/GRaceParametersImpl.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/manager/GVaultPacks.h"
#include "game/gameplay/race/GRaceAttributes.h"

#include <algorithm>
#include <cmath>

using namespace GRaceKeys;

namespace {

// The record's flag bits and the attributes they come from.
struct RaceFlagKey {
    // One table serves both directions: FillRecord walks it to turn attributes into bits, and Flag
    // searches it to turn a bit back into its attribute. A flag that needs an attribute must be
    // listed here, otherwise FillRecord leaves its bit clear and Flag without a record returns
    // false.
    uint32_t bit;
    uint32_t key;
};
constexpr RaceFlagKey kRaceFlagKeys[] = {
    {GRaceFlags::kListedAtStart, kListedAtStart},       {GRaceFlags::kAvailableOnline, kAvailableOnline},
    {GRaceFlags::kInitiallyUnlocked, kInitiallyUnlocked}, {GRaceFlags::kKeepPlayerState, kKeepPlayerState},
    {GRaceFlags::kBossRace, kBossRace},                 {GRaceFlags::kIsMarkerRace, kIsMarkerRace},
    {GRaceFlags::kPursuitRace, kPursuitRace},           {GRaceFlags::kIsLoopingRace, kIsLoopingRace},
    {GRaceFlags::kRankByScore, kRankByScore},           {GRaceFlags::kEventFlag10, kEventFlag10},
    {GRaceFlags::kCopsInRace, kCopsInRace},             {GRaceFlags::kEventFlag12, kEventFlag12},
    {GRaceFlags::kStartsLocked, kStartsLocked},         {GRaceFlags::kEventFlag15, kEventFlag15},
    {GRaceFlags::kOnlineRestricted, kOnlineRestricted}, {GRaceFlags::kEventFlag19, kEventFlag19},
    {GRaceFlags::kUsePresetRide, kUsePresetRide},       {GRaceFlags::kEventFlag22, kEventFlag22},
    {GRaceFlags::kMasterEvent, kMasterEvent},           {GRaceFlags::kStoryCritical, kStoryCritical},
    {GRaceFlags::kFixedOpponents, kFixedOpponents},
};

// The upper bound is applied last, so hi wins if the bounds ever cross.
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Keeps the low eight bits without clamping: 3 stays 3, 256 becomes 0 and -1 becomes 255.
uint8_t Byte(int32_t v) { return uint8_t(v); }

} // namespace

// The delegated constructor binds the attributes and finds the packs first, because FillRecord
// reads through them. The record is the caller's and only its pointer is kept, so it has to stay
// at the same address for as long as this object uses it. With a null record the object still
// works, reading attributes on every call.
GRaceParametersImpl::GRaceParametersImpl(uint32_t collectionKey, GRaceRecord* record, GVaultPacks* packs)
    : GRaceParametersImpl(NoRecordTag{}, collectionKey, packs)
{
    if (record != nullptr) {
        FillRecord(record);
        // Set only after the record is filled: GetStartPosition, called from FillRecord, takes a
        // non-null mRecord as permission to load packs. Setting it earlier would make construction
        // load packs for the event.
        mRecord = record;
    }
}

GRaceParametersImpl::GRaceParametersImpl(NoRecordTag, uint32_t collectionKey, GVaultPacks* packs)
    : mAttributes(std::make_unique<Attrib::Gen::gameplay>(collectionKey)), mPacks(packs)
{
    FindPacks();
}

GRaceParametersImpl::~GRaceParametersImpl() = default;

// Works out which packs the event's data depends on; the residency methods then work on just these
// three pointers. A pointer stays null when there is no such pack or, for the named and layout
// packs, when the pack is already resident. The slot bits are or-ed in, so a pack that serves one
// event as named pack and another as layout pack carries both.
void GRaceParametersImpl::FindPacks()
{
    mHomePack = mNamedPack = mTrackLayoutPack = nullptr;
    // Without a pack table the three pointers remain null, having been cleared just above.
    if (mPacks == nullptr || mAttributes == nullptr)
        return;
    // The named pack: kept (and streamed into slot 2) unless it is resident.
    if (GVaultPack* named = GRaceRead::NamedPack(mPacks, *mAttributes); named != nullptr && !named->IsResident()) {
        mNamedPack = named;
        named->flags |= GVaultPack::kSlot2;
    }
    mHomePack = mPacks->FindPackOfCollection(mAttributes->GetCollectionKey());
    // The track layout's pack, unless it is the named pack, absent or resident (slot 3).
    const uint32_t layoutKey = GRaceRead::CollectionRef(*mAttributes, kTrackLayout);
    // Key 0 means the event refers to no track layout, so there is no third pack to look for.
    if (layoutKey != 0) {
        const Attrib::Gen::gameplay layout(layoutKey);
        GVaultPack* pack = GRaceRead::NamedPack(mPacks, layout);
        // If the named pack was resident, mNamedPack is null and the comparison cannot catch a
        // shared pack, but the residency test then rejects it. Either way one pack is not listed
        // twice as named and layout pack.
        if (pack != nullptr && pack != mNamedPack && !pack->IsResident()) {
            mTrackLayoutPack = pack;
            pack->flags |= GVaultPack::kSlot3;
        }
    }
}

// Maps a density percentage to levels 0 to 3. The flag matters only at zero or below: density 0
// with cops in the race gives 1, without them 0. Above that, 33 gives 1, 34 and 66 give 2, and 67
// gives 3.
int GRaceParametersImpl::CopLevelFor(int copDensity, bool copsInRace)
{
    if (copDensity <= 0)
        return copsInRace ? 1 : 0;
    if (copDensity <= 33)
        return 1;
    if (copDensity <= 66)
        return 2;
    return 3;
}

// Splits a percentage into three steps: 33 gives 0, 34 and 66 give 1, 67 gives 2. Negative values
// also land in 0.
int GRaceParametersImpl::DifficultyFor(int difficultyLevel)
{
    if (difficultyLevel <= 33)
        return 0;
    if (difficultyLevel <= 66)
        return 1;
    return 2;
}

// Copies the event's values into the record so that later getters need neither packs nor
// attributes. The record is reset first, which the flag loop relies on since it only adds bits.
// mAttributes must be bound. Values are narrowed here, so a getter with a record can return a
// coarser number than the attribute holds.
void GRaceParametersImpl::FillRecord(GRaceRecord* r)
{
    *r = GRaceRecord{};
    const Attrib::Gen::gameplay& a = *mAttributes;
    r->collectionKey = a.GetCollectionKey();
    const char* eventId = a.GetText(kEventID);
    GRaceRead::CopyEventId(r->eventId, eventId);
    r->challengeGoal = GCompactFloat(a.GetFloat(kChallengeGoal));
    r->milestoneKey = GRaceRead::NameHashOrZero(a.GetText(kMilestoneName));
    r->eventKey = Attrib::StringToKey(eventId);
    // Must run before the cop level and the player car key below, as both ask the record for flags
    // set here.
    for (const RaceFlagKey& f : kRaceFlagKeys)
        if (a.GetBool(f.key))
            r->flags |= f.bit;
    // The length belongs to the layout collection, not to the event. Passing false reads it
    // without requesting packs.
    r->trackLength = TrackLayoutRecord(false).GetFloat(kTrackLength);
    r->nameHash = GRaceRead::EventNameHash(eventId);
    r->cashValue = GCompactFloat(a.GetFloat(kCashValue));
    r->cashValueDominate = GCompactFloat(a.GetFloat(kCashValueDominate));
    // Hundredths of a second in 16 bits: negative times and times past 655.35 s are clamped.
    const float hundredths = std::floor(100.0f * a.GetFloat(kRivalBestTime));
    // The fraction of a hundredth is dropped: 83.456 s is stored as 8345 and read back as 83.45 s.
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined.
    r->rivalBestTime = hundredths > 0.0f ? uint16_t(std::min(hundredths, 65535.0f)) : uint16_t(0);
    r->laps = Byte(a.GetInt(kNumLaps));
    r->copLevel = uint8_t(CopLevelFor(a.GetInt(kCopDensity), r->Has(GRaceFlags::kCopsInRace)));
    const int32_t type = a.GetInt(kRaceType);
    r->raceType = int8_t(type);
    // Derived from the full attribute value, not from the eight bits kept in raceType.
    r->eventKind = uint8_t(GRace::EventKindOf(type));
    r->rounds = Byte(a.GetInt(kNumRounds));
    r->roundOption = Byte(a.GetInt(kRoundOption));
    r->region = Byte(a.GetInt(kRegion));
    r->rewardType = Byte(a.GetInt(kRewardType));
    const char* car = a.GetText(kPlayerCarType);
    // The flag decides how the same text is hashed: a preset ride uses the upper-case string hash,
    // any other car the attribute key. GetPlayerCarKey makes the same choice, so keys match with
    // or without a record.
    r->playerCarKey = r->Has(GRaceFlags::kUsePresetRide) ? bStringHashUpper(car) : Attrib::StringToKey(car);
    r->descriptionHash = bStringHash(a.GetText(kDescriptionTag));
    r->trackRecord = a.GetFloat(kTrackRecord);
    r->xp = a.GetFloat(kXP);
    r->xpDominate = a.GetFloat(kXPDominate);
    float map[2];
    GRaceRead::Floats(a, kTrackPosition, map, 2);
    r->mapX = map[0];
    r->mapY = map[1];
    r->level = a.GetFloat(kLevel);
    const char* layoutName = GRaceRead::Text(a, kTrackLayout);
    // Only the pointer is stored, so the text must outlive the record. An empty name becomes null,
    // which GetTrackLayoutName turns back into empty text.
    r->trackLayoutName = *layoutName != '\0' ? layoutName : nullptr;
    // mRecord is still null during construction, so this reads the first race point without
    // loading packs; with no layout or marker the start is stored as the origin.
    const bVector3 start = GetStartPosition();
    r->startX = start.x;
    r->startY = start.y;
    r->startZ = start.z;
    r->dominationTime = a.GetFloat(kDominationTime);
    r->timeLimit = a.GetFloat(kTimeLimit);
}

// ---- residency ----

bool GRaceParametersImpl::IsDataResident()
{
    // Entries can be null here and in the two methods below, since FindPacks leaves a pointer null
    // for a pack it does not keep.
    GVaultPack* const list[3] = {mHomePack, mNamedPack, mTrackLayoutPack};
    return GRaceRead::AllResident(list, 3);
}

void GRaceParametersImpl::MakeDataResident()
{
    GVaultPack* const list[3] = {mHomePack, mNamedPack, mTrackLayoutPack};
    GRaceRead::MakeResident(mPacks, list, 3);
}

// The gate for reads that go past the record: loads what is missing, then hands out the attribute
// instance. The pointer is fetched after the load and is null while the attributes are released,
// so callers have to test it.
Attrib::Gen::gameplay* GRaceParametersImpl::Resident()
{
    GVaultPack* const list[3] = {mHomePack, mNamedPack, mTrackLayoutPack};
    GRaceRead::LoadMissing(mPacks, list, 3);
    return mAttributes.get();
}

// Cached getters keep answering from the record afterwards; the others return their fallback
// values until the attributes are bound again.
void GRaceParametersImpl::ReleaseAttributes() { mAttributes.reset(); }

void GRaceParametersImpl::RebindAttributes()
{
    // An instance that is still bound is left alone, so repeated calls do nothing. On this path
    // the attributes are null, so the key has to come from the record.
    if (mAttributes == nullptr)
        mAttributes = std::make_unique<Attrib::Gen::gameplay>(GetCollectionKey());
}

bool GRaceParametersImpl::Flag(uint32_t bit)
{
    // The record answers for the bit directly, without touching packs.
    if (mRecord != nullptr)
        return mRecord->Has(bit);
    for (const RaceFlagKey& f : kRaceFlagKeys)
        if (f.bit == bit) {
            const Attrib::Gen::gameplay* a = Resident();
            return a != nullptr && a->GetBool(f.key);
        }
    // A bit with no table entry has no attribute to read and counts as clear.
    return false;
}

// ---- the event's slots ----

uint32_t GRaceParametersImpl::GetCollectionKey()
{
    // The record is asked first so that the key survives ReleaseAttributes. 0 means neither source
    // is there. No pack is loaded for this.
    if (mRecord != nullptr)
        return mRecord->collectionKey;
    return mAttributes != nullptr ? mAttributes->GetCollectionKey() : 0;
}

GRuntimeInstance* GRaceParametersImpl::GetActivity()
{
    return GRuntimeInstance::Find(GetCollectionKey(), GRuntimeInstance::kActivity);
}

const char* GRaceParametersImpl::GetEventID()
{
    if (mRecord != nullptr)
        return mRecord->eventId;
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetText(kEventID) : "";
}

uint32_t GRaceParametersImpl::GetEventKey()
{
    if (mRecord != nullptr)
        return mRecord->eventKey;
    MakeDataResident();
    // Hashes the EventID the same way FillRecord does, so the key is equal with or without a
    // record.
    return mAttributes != nullptr ? Attrib::StringToKey(mAttributes->GetText(kEventID)) : 0;
}

// Expands to a whole getter body, so it can be used once per function and nothing may follow it.
// The first argument is pasted after "mRecord->" and may continue the expression, as in
// "rivalBestTime / 100.0f". The second is evaluated only without a record, where it can use the
// local "a". With no attributes either, the result is a zero value.
#define NR_RECORD_FIRST(field, read)                                                                                   \
    if (mRecord != nullptr)                                                                                            \
        return mRecord->field;                                                                                         \
    const Attrib::Gen::gameplay* a = Resident();                                                                      \
    if (a == nullptr)                                                                                                  \
        return {};                                                                                                     \
    return read;

// The attribute is passed through GCompactFloat and back so that it is rounded just like the
// cached value.
float GRaceParametersImpl::GetCashValue() { NR_RECORD_FIRST(cashValue.Get(), GCompactFloat(a->GetFloat(kCashValue)).Get()) }
float GRaceParametersImpl::GetCashValueDominate()
{
    NR_RECORD_FIRST(cashValueDominate.Get(), GCompactFloat(a->GetFloat(kCashValueDominate)).Get())
}
float GRaceParametersImpl::GetXP() { NR_RECORD_FIRST(xp, a->GetFloat(kXP)) }
float GRaceParametersImpl::GetXPDominate() { NR_RECORD_FIRST(xpDominate, a->GetFloat(kXPDominate)) }
float GRaceParametersImpl::GetLevel() { NR_RECORD_FIRST(level, a->GetFloat(kLevel)) }
// The cast to eight bits repeats the narrowing done for the record, so an attribute of -1 reads as
// 255 on both paths. GetRewardType does the same.
int GRaceParametersImpl::GetRegion() { NR_RECORD_FIRST(region, int(uint8_t(a->GetInt(kRegion)))) }
uint32_t GRaceParametersImpl::GetNameHash() { NR_RECORD_FIRST(nameHash, a->GetU32(kNameHash)) }
float GRaceParametersImpl::GetDominationTime() { NR_RECORD_FIRST(dominationTime, a->GetFloat(kDominationTime)) }
uint32_t GRaceParametersImpl::GetDescriptionHash()
{
    NR_RECORD_FIRST(descriptionHash, bStringHash(a->GetText(kDescriptionTag)))
}
int GRaceParametersImpl::GetRewardType() { NR_RECORD_FIRST(rewardType, int(uint8_t(a->GetInt(kRewardType)))) }
int GRaceParametersImpl::GetNumLaps() { NR_RECORD_FIRST(laps, a->GetInt(kNumLaps)) }
GRace::Type GRaceParametersImpl::GetRaceType()
{
    if (mRecord != nullptr)
        return GRace::Type(mRecord->raceType);
    const Attrib::Gen::gameplay* a = Resident();
    return GRace::Type(a != nullptr ? a->GetInt(kRaceType) : 0);
}
int GRaceParametersImpl::GetEventKind() { NR_RECORD_FIRST(eventKind, GRace::EventKindOf(a->GetInt(kRaceType))) }
uint32_t GRaceParametersImpl::GetMilestoneKey()
{
    NR_RECORD_FIRST(milestoneKey, GRaceRead::NameHashOrZero(a->GetText(kMilestoneName)))
}
uint32_t GRaceParametersImpl::GetPlayerCarKey()
{
    if (mRecord != nullptr)
        return mRecord->playerCarKey;
    const Attrib::Gen::gameplay* a = Resident();
    if (a == nullptr)
        return 0;
    const char* car = a->GetText(kPlayerCarType);
    return UsesPresetRide() ? bStringHashUpper(car) : Attrib::StringToKey(car);
}
const char* GRaceParametersImpl::GetTrackLayoutName()
{
    if (mRecord != nullptr)
        return mRecord->trackLayoutName != nullptr ? mRecord->trackLayoutName : "";
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? GRaceRead::Text(*a, kTrackLayout) : "";
}
float GRaceParametersImpl::GetTrackLength()
{
    if (mRecord != nullptr)
        return mRecord->trackLength;
    return TrackLayoutRecord(true).GetFloat(kTrackLength);
}
// Laps count only for a looping race: a track length of 5000 with 3 laps gives 15000 when looping
// and 5000 when not. A looping race with 0 laps has length 0.
float GRaceParametersImpl::GetRaceLength() { return GetTrackLength() * float(IsLoopingRace() ? GetNumLaps() : 1); }
int GRaceParametersImpl::GetCopLevel()
{
    NR_RECORD_FIRST(copLevel, CopLevelFor(a->GetInt(kCopDensity), a->GetBool(kCopsInRace)))
}
float GRaceParametersImpl::GetRivalBestTime() { NR_RECORD_FIRST(rivalBestTime / 100.0f, a->GetFloat(kRivalBestTime)) }
float GRaceParametersImpl::GetChallengeGoal() { NR_RECORD_FIRST(challengeGoal.Get(), a->GetFloat(kChallengeGoal)) }
float GRaceParametersImpl::GetTrackRecord() { NR_RECORD_FIRST(trackRecord, a->GetFloat(kTrackRecord)) }
float GRaceParametersImpl::GetTimeLimit() { NR_RECORD_FIRST(timeLimit, a->GetFloat(kTimeLimit)) }
#undef NR_RECORD_FIRST

bool GRaceParametersImpl::UsesPresetRide() { return Flag(GRaceFlags::kUsePresetRide); }

// Returns the raw text, which the record does not hold (it keeps only the hash), so this may load
// packs even for a cached race.
const char* GRaceParametersImpl::GetPlayerCarType()
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetText(kPlayerCarType) : "";
}

const char* GRaceParametersImpl::GetPresetRide()
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetText(kPresetRide) : "";
}

bVector3 GRaceParametersImpl::GetTrackPosition()
{
    if (mRecord != nullptr)
        return bVector3{mRecord->mapX, mRecord->mapY, 0.0f};
    float map[2] = {0.0f, 0.0f};
    if (const Attrib::Gen::gameplay* a = Resident())
        GRaceRead::Floats(*a, kTrackPosition, map, 2);
    // The map position is two-dimensional; z is always 0.
    return bVector3{map[0], map[1], 0.0f};
}

// Returns an instance of the layout collection the event refers to, or a default-constructed one
// if the event has no layout or no attributes. With resident set, missing packs are loaded first;
// without it, the attributes are read as they stand, which is what filling the record needs.
Attrib::Gen::gameplay GRaceParametersImpl::TrackLayoutRecord(bool resident)
{
    const Attrib::Gen::gameplay* a = resident ? Resident() : mAttributes.get();
    const uint32_t key = a != nullptr ? GRaceRead::CollectionRef(*a, kTrackLayout) : 0;
    return key != 0 ? Attrib::Gen::gameplay(key) : Attrib::Gen::gameplay();
}

// Looks up the index-th marker listed under the key in the track layout. Both outputs are zeroed
// before anything can fail, so the callers that ignore the result return the origin or a zero
// direction.
bool GRaceParametersImpl::TrackLayoutMarker(uint32_t key, int index, bVector3* position, bVector3* direction,
                                            bool resident)
{
    *position = *direction = bVector3{0.0f, 0.0f, 0.0f};
    // Tested before the cast to unsigned, where -1 would turn into 4294967295.
    if (index < 0)
        return false;
    const Attrib::Gen::gameplay layout = TrackLayoutRecord(resident);
    return GRaceRead::Marker(GRaceRead::CollectionRef(layout, key, uint32_t(index)), position, direction);
}

// Reads the first race point from the layout. Packs are loaded only if a record is attached, so
// the call made while filling the record does not load any; use GetCachedStartPosition to avoid
// the load later on.
bVector3 GRaceParametersImpl::GetStartPosition()
{
    bVector3 position, direction;
    TrackLayoutMarker(kRacePoint, 0, &position, &direction, mRecord != nullptr);
    return position;
}

bVector3 GRaceParametersImpl::GetStartDirection()
{
    bVector3 position, direction;
    TrackLayoutMarker(kRacePoint, 0, &position, &direction, true);
    return direction;
}

bVector3 GRaceParametersImpl::GetCachedStartPosition()
{
    if (mRecord != nullptr)
        return bVector3{mRecord->startX, mRecord->startY, mRecord->startZ};
    return GetStartPosition();
}

bVector3 GRaceParametersImpl::GetCheckpointPosition(int index)
{
    bVector3 position, direction;
    TrackLayoutMarker(kCheckpoint, index, &position, &direction, true);
    return position;
}

bVector3 GRaceParametersImpl::GetCheckpointDirection(int index)
{
    bVector3 position, direction;
    TrackLayoutMarker(kCheckpoint, index, &position, &direction, true);
    return direction;
}

// ---- attributes only ----

int GRaceParametersImpl::GetDifficulty()
{
    const Attrib::Gen::gameplay* a = Resident();
    return DifficultyFor(a != nullptr ? a->GetInt(kDifficultyLevel) : 0);
}

// This and the three typed getters below have no cached path: each call goes through Resident()
// and may load packs. Their fallbacks without attributes are 0, empty text, false and 0.0.
int32_t GRaceParametersImpl::GetIntAttribute(uint32_t key)
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetInt(key) : 0;
}

const char* GRaceParametersImpl::GetTextAttribute(uint32_t key)
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetText(key) : "";
}

bool GRaceParametersImpl::GetBoolAttribute(uint32_t key)
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr && a->GetBool(key);
}

float GRaceParametersImpl::GetFloatAttribute(uint32_t key)
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetFloat(key) : 0.0f;
}

int GRaceParametersImpl::GetTrafficLevel() { return GetIntAttribute(kTrafficLevel); }
const char* GRaceParametersImpl::GetTrafficPattern() { return GetTextAttribute(kTrafficPattern); }
const char* GRaceParametersImpl::GetTrafficHighwayPattern() { return GetTextAttribute(kTrafficHighwayPattern); }
int GRaceParametersImpl::GetTrafficHighwayDifficulty() { return GetIntAttribute(kTrafficHighwayDifficulty); }
int GRaceParametersImpl::GetTrafficStartDensity() { return GetIntAttribute(kTrafficStartDensity); }
float GRaceParametersImpl::GetStartTime() { return GetFloatAttribute(kStartTime); }
float GRaceParametersImpl::GetInitialPlayerSpeed() { return GetFloatAttribute(kInitialPlayerSpeed); }
float GRaceParametersImpl::GetPlayerCarPerformance() { return GetFloatAttribute(kPlayerCarPerformance); }
int GRaceParametersImpl::GetKnockoutsPerLap() { return GetIntAttribute(kKnockoutsPerLap); }
const char* GRaceParametersImpl::GetStartText() { return GetTextAttribute(kStartText); }
float GRaceParametersImpl::GetWinningGap() { return GetFloatAttribute(kMaxSplitDistance); }
// A negative limit is raised to 0.
float GRaceParametersImpl::GetPursuitSpeedLimit() { return std::max(GetFloatAttribute(kPursuitSpeedLimit), 0.0f); }
bool GRaceParametersImpl::CheckpointsVisible() { return GetBoolAttribute(kCheckpointsVisible); }
bool GRaceParametersImpl::CatchUp() { return GetBoolAttribute(kCatchUp); }
bool GRaceParametersImpl::IsRollingStart() { return GetBoolAttribute(kRollingStart); }

// Converts whole percentages into fractions, starting from default settings that remain in place
// if there are no attributes. The pointer must not be null.
void GRaceParametersImpl::GetAISkillSettings(GAISkillSettings* out)
{
    *out = GAISkillSettings{};
    const Attrib::Gen::gameplay* a = Resident();
    if (a == nullptr)
        return;
    // Dividing by a float keeps the fraction: 45 becomes 0.45 and 130 is cut to 1. Biases differ
    // only in that they may go down to -1.
    auto fraction = [&](uint32_t key) { return Clamp(float(a->GetInt(key)) / 100.0f, 0.0f, 1.0f); };
    auto bias = [&](uint32_t key) { return Clamp(float(a->GetInt(key)) / 100.0f, -1.0f, 1.0f); };
    out->handlingMax = fraction(kAIHandlingMax);
    out->accelMax = fraction(kAIAccelMax);
    out->speedMax = fraction(kAISpeedMax);
    // Each minimum is capped by its maximum, which therefore has to be computed first. A minimum
    // of 80 with a maximum of 60 gives 0.6 for both, so a range never comes out reversed.
    out->handlingMin = std::min(fraction(kAIHandlingMin), out->handlingMax);
    out->accelMin = std::min(fraction(kAIAccelMin), out->accelMax);
    out->speedMin = std::min(fraction(kAISpeedMin), out->speedMax);
    out->handlingBias = bias(kAIHandlingBias);
    out->accelBias = bias(kAIAccelBias);
    out->speedBias = bias(kAISpeedBias);
    out->skillMax = fraction(kAISkillMax);
    out->skillMin = std::min(fraction(kAISkillMin), out->skillMax);
    out->profileKey = GRaceRead::NameHashOrZero(a->GetText(kAIProfileName));
}

// Counts the entries listed in the attributes, not the live characters, so GetOpponent can still
// return null for an index below this count.
int GRaceParametersImpl::GetNumOpponents()
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? int(a->GetLength(kOpponents)) : 0;
}

GRuntimeInstance* GRaceParametersImpl::GetOpponent(int index)
{
    const Attrib::Gen::gameplay* a = Resident();
    if (a == nullptr || index < 0)
        return nullptr;
    const uint32_t key = GRaceRead::CollectionRef(*a, kOpponents, uint32_t(index));
    return key != 0 ? GRuntimeInstance::Find(key, GRuntimeInstance::kCharacter) : nullptr;
}

// ---- the track layout ----

int GRaceParametersImpl::GetNumCheckpoints() { return int(TrackLayoutRecord(true).GetLength(kCheckpoint)); }
int GRaceParametersImpl::GetNumLayoutMarkers() { return int(TrackLayoutRecord(true).GetLength(kLayoutMarkers)); }
int GRaceParametersImpl::GetNumShortcuts() { return int(TrackLayoutRecord(true).GetLength(kShortcuts)); }

// Tells a missing finish apart from one at the origin, since GetRaceFinishPosition returns zeros
// when no marker is found.
bool GRaceParametersImpl::HasRaceFinish() { return GRaceRead::CollectionRef(TrackLayoutRecord(true), kRaceFinish) != 0; }

bVector3 GRaceParametersImpl::GetRaceFinishPosition()
{
    bVector3 position, direction;
    TrackLayoutMarker(kRaceFinish, 0, &position, &direction, true);
    return position;
}

bVector3 GRaceParametersImpl::GetRaceFinishDirection()
{
    bVector3 position, direction;
    TrackLayoutMarker(kRaceFinish, 0, &position, &direction, true);
    return direction;
}

GRuntimeInstance* GRaceParametersImpl::GetLayoutMarker(int index)
{
    if (index < 0)
        return nullptr;
    const uint32_t key = GRaceRead::CollectionRef(TrackLayoutRecord(true), kLayoutMarkers, uint32_t(index));
    return key != 0 ? GRuntimeInstance::Find(key, GRuntimeInstance::kMarker) : nullptr;
}

GRuntimeInstance* GRaceParametersImpl::GetShortcutMarker(int index)
{
    if (index < 0)
        return nullptr;
    const uint32_t key = GRaceRead::CollectionRef(TrackLayoutRecord(true), kShortcuts, uint32_t(index));
    return key != 0 ? GRuntimeInstance::Find(key, GRuntimeInstance::kMarker) : nullptr;
}

// Finds the place of one entry in a layout list. A live marker instance is preferred because it
// reports its own current position; without one, the marker data in the layout is used. The marker
// passed in must be the one for this index, or null. Outside 0 to count - 1 the outputs are zero
// and the result is false.
bool GRaceParametersImpl::ListedMarkerPlace(uint32_t list, GRuntimeInstance* marker, int count, int index,
                                            bVector3* position, bVector3* direction)
{
    *position = *direction = bVector3{0.0f, 0.0f, 0.0f};
    if (index < 0 || index >= count)
        return false;
    if (marker != nullptr) {
        marker->GetPosition(position);
        marker->GetDirection(direction);
        return true;
    }
    return TrackLayoutMarker(list, index, position, direction, true);
}

bool GRaceParametersImpl::GetShortcutPlace(int index, bVector3* position, bVector3* direction)
{
    const int count = GetNumShortcuts();
    // The index is checked before the lookup so that an instance is searched for only when the
    // list has that entry.
    GRuntimeInstance* marker = index >= 0 && index < count ? GetShortcutMarker(index) : nullptr;
    return ListedMarkerPlace(kShortcuts, marker, count, index, position, direction);
}

// The barrier exemptions are the entries of the layout marker list, resolved the same way as
// shortcuts.
bool GRaceParametersImpl::GetBarrierExemptionPlace(int index, bVector3* position, bVector3* direction)
{
    const int count = GetNumLayoutMarkers();
    GRuntimeInstance* marker = index >= 0 && index < count ? GetLayoutMarker(index) : nullptr;
    return ListedMarkerPlace(kLayoutMarkers, marker, count, index, position, direction);
}

// Reads one element of the per-shortcut array chosen by the key. The array belongs to the event
// itself, not to the layout, so the index is checked against its own length, which need not equal
// GetNumShortcuts(). On false the output is left untouched, so the caller must set a default or
// test the result.
bool GRaceParametersImpl::GetShortcutChance(int index, uint32_t key, float* value)
{
    const Attrib::Gen::gameplay* a = Resident();
    if (a == nullptr || index < 0 || uint32_t(index) >= a->GetLength(key))
        return false;
    *value = a->GetFloat(key, uint32_t(index));
    return true;
}
