/*
 * Answers questions about one mission from a filled record when there is one, and from the
 * mission's attributes otherwise. The constructor opens the attributes, copies them into the
 * record and only then keeps the record pointer, so getters used during the copy still read
 * attributes. Values the record does not hold, such as the car type or the start direction, go
 * through Resident, which first asks for the missing packs to be loaded.
 */
#include "game/gameplay/race/GMissionParameters.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/manager/GVaultPacks.h"
#include "game/gameplay/race/GRaceAttributes.h"

using namespace GRaceKeys;

namespace {
struct MissionFlagKey {
    uint32_t bit;
    uint32_t key;
};
// Pairs each record bit with its attribute. FillRecord and Flag both walk this table, so a flag
// missing here is never set in a record and reads as false without one.
constexpr MissionFlagKey kMissionFlagKeys[] = {
    {GMissionFlags::kInitiallyUnlocked, kInitiallyUnlocked}, {GMissionFlags::kUsePresetRide, kUsePresetRide},
    {GMissionFlags::kBossRace, kBossRace},                   {GMissionFlags::kStartsLocked, kStartsLocked},
    {GMissionFlags::kStoryCritical, kStoryCritical},
};
} // namespace

GMissionParameters::GMissionParameters(uint32_t collectionKey, GMissionRecord* record, GVaultPacks* packs)
    : mAttributes(std::make_unique<Attrib::Gen::gameplay>(collectionKey)), mPacks(packs)
{
    if (record != nullptr) {
        // Must come before mRecord is set: FillRecord resets the record and then calls the
        // position getters, which would hand back the freshly reset fields if they already saw a
        // record.
        FillRecord(record);
        mRecord = record;
    }
    if (mPacks != nullptr) {
        // Only a named pack that is not resident yet is kept and flagged; one already resident
        // leaves mNamedPack null, so later residency checks are given the home pack alone.
        if (GVaultPack* named = GRaceRead::NamedPack(mPacks, *mAttributes); named != nullptr && !named->IsResident()) {
            mNamedPack = named;
            named->flags |= GVaultPack::kSlot2;
        }
        mHomePack = mPacks->FindPackOfCollection(collectionKey);
    }
}

GMissionParameters::~GMissionParameters() = default;

// Needs bound attributes, which it dereferences without a test, and a null mRecord, so that
// positions come from the attributes. The reset comes first because flags are only ORed in.
void GMissionParameters::FillRecord(GMissionRecord* r)
{
    *r = GMissionRecord{};
    const Attrib::Gen::gameplay& a = *mAttributes;
    r->collectionKey = a.GetCollectionKey();
    const char* eventId = a.GetText(kEventID);
    GRaceRead::CopyEventId(r->eventId, eventId);
    r->region = uint8_t(a.GetInt(kRegion));
    r->rewardType = uint8_t(a.GetInt(kRewardType));
    r->descriptionHash = bStringHash(a.GetText(kDescriptionTag));
    r->nameHash = GRaceRead::EventNameHash(eventId);
    // Stored with three significant digits: 12345 becomes 123 x 10^2 and reads back as 12300.
    r->cashValue = GCompactFloat(a.GetFloat(kCashValue));
    r->cashValueDominate = GCompactFloat(a.GetFloat(kCashValueDominate));
    r->eventKey = Attrib::StringToKey(eventId);
    for (const MissionFlagKey& f : kMissionFlagKeys)
        if (a.GetBool(f.key))
            r->flags |= f.bit;
    r->xp = a.GetFloat(kXP);
    r->xpDominate = a.GetFloat(kXPDominate);
    r->missionType = a.GetInt(kMissionType);
    const bVector3 map = GetTrackPosition();
    r->mapX = map.x;
    r->mapY = map.y;
    r->level = a.GetFloat(kLevel);
    const bVector3 start = GetCachedStartPosition();
    r->startX = start.x, r->startY = start.y, r->startZ = start.z;
    const bVector3 finish = GetFinishPosition();
    r->finishX = finish.x, r->finishY = finish.y, r->finishZ = finish.z;
}

bool GMissionParameters::IsDataResident()
{
    GVaultPack* const list[2] = {mHomePack, mNamedPack};
    return GRaceRead::AllResident(list, 2);
}

void GMissionParameters::MakeDataResident()
{
    GVaultPack* const list[2] = {mHomePack, mNamedPack};
    GRaceRead::MakeResident(mPacks, list, 2);
}

// Runs the load step on every call, before looking at the attributes. The result is null after
// ReleaseAttributes, which is why callers test it.
Attrib::Gen::gameplay* GMissionParameters::Resident()
{
    GVaultPack* const list[2] = {mHomePack, mNamedPack};
    GRaceRead::LoadMissing(mPacks, list, 2);
    return mAttributes.get();
}

void GMissionParameters::ReleaseAttributes() { mAttributes.reset(); }

void GMissionParameters::RebindAttributes()
{
    // Attributes still bound are left alone. Otherwise the key can only come from the record, as
    // GetCollectionKey has no attributes to ask; with no record either it is 0.
    if (mAttributes == nullptr)
        mAttributes = std::make_unique<Attrib::Gen::gameplay>(GetCollectionKey());
}

bool GMissionParameters::Flag(uint32_t bit)
{
    if (mRecord != nullptr)
        return mRecord->Has(bit);
    for (const MissionFlagKey& f : kMissionFlagKeys)
        if (f.bit == bit) {
            const Attrib::Gen::gameplay* a = Resident();
            return a != nullptr && a->GetBool(f.key);
        }
    return false;
}

// Body of a getter whose value the record holds. It declares the local a that the read argument
// uses and ends in a return, so it has to be the whole function body. With neither record nor
// attributes the empty braces yield 0, or a null pointer for GetEventID.
#define NR_RECORD_FIRST(field, read)                                                                                   \
    if (mRecord != nullptr)                                                                                            \
        return mRecord->field;                                                                                         \
    const Attrib::Gen::gameplay* a = Resident();                                                                      \
    if (a == nullptr)                                                                                                  \
        return {};                                                                                                     \
    return read;

// Loads no packs, and gives 0 when neither a record nor attributes are held.
uint32_t GMissionParameters::GetCollectionKey()
{
    if (mRecord != nullptr)
        return mRecord->collectionKey;
    return mAttributes != nullptr ? mAttributes->GetCollectionKey() : 0;
}
const char* GMissionParameters::GetEventID() { NR_RECORD_FIRST(eventId, a->GetText(kEventID)) }
uint32_t GMissionParameters::GetEventKey()
{
    if (mRecord != nullptr)
        return mRecord->eventKey;
    MakeDataResident();
    return mAttributes != nullptr ? Attrib::StringToKey(mAttributes->GetText(kEventID)) : 0;
}
// The attribute is packed and unpacked so that the result matches what a record would give, for
// example 12300 for 12345.
float GMissionParameters::GetCashValue() { NR_RECORD_FIRST(cashValue.Get(), GCompactFloat(a->GetFloat(kCashValue)).Get()) }
float GMissionParameters::GetCashValueDominate()
{
    NR_RECORD_FIRST(cashValueDominate.Get(), GCompactFloat(a->GetFloat(kCashValueDominate)).Get())
}
float GMissionParameters::GetXP() { NR_RECORD_FIRST(xp, a->GetFloat(kXP)) }
float GMissionParameters::GetXPDominate() { NR_RECORD_FIRST(xpDominate, a->GetFloat(kXPDominate)) }
float GMissionParameters::GetLevel() { NR_RECORD_FIRST(level, a->GetFloat(kLevel)) }
// The byte cast repeats the narrowing in FillRecord, so both paths agree: 300 reads as 44 either
// way.
int GMissionParameters::GetRegion() { NR_RECORD_FIRST(region, int(uint8_t(a->GetInt(kRegion)))) }
uint32_t GMissionParameters::GetNameHash() { NR_RECORD_FIRST(nameHash, GRaceRead::EventNameHash(a->GetText(kEventID))) }
uint32_t GMissionParameters::GetDescriptionHash()
{
    NR_RECORD_FIRST(descriptionHash, bStringHash(a->GetText(kDescriptionTag)))
}
int GMissionParameters::GetRewardType() { NR_RECORD_FIRST(rewardType, int(uint8_t(a->GetInt(kRewardType)))) }
int GMissionParameters::GetMissionType() { NR_RECORD_FIRST(missionType, a->GetInt(kMissionType)) }
#undef NR_RECORD_FIRST

GRuntimeInstance* GMissionParameters::GetActivity()
{
    return GRuntimeInstance::Find(GetCollectionKey(), GRuntimeInstance::kActivity);
}

const char* GMissionParameters::GetPlayerCarType()
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetText(kPlayerCarType) : "";
}

const char* GMissionParameters::GetPresetRide()
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetText(kPresetRide) : "";
}

float GMissionParameters::GetDominationTime()
{
    const Attrib::Gen::gameplay* a = Resident();
    return a != nullptr ? a->GetFloat(kDominationTime) : 0.0f;
}

// Reads the attributes as they stand, without loading packs. Height is 0 on both paths, because
// the record keeps only x and y.
bVector3 GMissionParameters::GetTrackPosition()
{
    if (mRecord != nullptr)
        return bVector3{mRecord->mapX, mRecord->mapY, 0.0f};
    float map[2] = {0.0f, 0.0f};
    if (const Attrib::Gen::gameplay* a = mAttributes.get())
        GRaceRead::Floats(*a, kTrackPosition, map, 2);
    return bVector3{map[0], map[1], 0.0f};
}

// Does not use the start kept in the record: with a record the marker is read again after the load
// step, without one the attributes are read directly, which is the path FillRecord takes.
bVector3 GMissionParameters::GetStartPosition()
{
    bVector3 position, direction;
    const Attrib::Gen::gameplay* a = mRecord != nullptr ? Resident() : mAttributes.get();
    GRaceRead::Marker(a != nullptr ? GRaceRead::CollectionRef(*a, kRacePoint) : 0, &position, &direction);
    return position;
}

bVector3 GMissionParameters::GetStartDirection()
{
    bVector3 position, direction;
    const Attrib::Gen::gameplay* a = Resident();
    GRaceRead::Marker(a != nullptr ? GRaceRead::CollectionRef(*a, kRacePoint) : 0, &position, &direction);
    return direction;
}

bVector3 GMissionParameters::GetCachedStartPosition()
{
    if (mRecord != nullptr)
        return bVector3{mRecord->startX, mRecord->startY, mRecord->startZ};
    return GetStartPosition();
}

bVector3 GMissionParameters::GetFinishPosition()
{
    if (mRecord != nullptr)
        return bVector3{mRecord->finishX, mRecord->finishY, mRecord->finishZ};
    bVector3 position, direction;
    const Attrib::Gen::gameplay* a = mAttributes.get();
    GRaceRead::Marker(a != nullptr ? GRaceRead::CollectionRef(*a, kFinishPoint) : 0, &position, &direction);
    return position;
}
