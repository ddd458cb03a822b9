#include "game/gameplay/race/GRaceDatabase.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/manager/GVaultPacks.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>

using namespace GRaceKeys;

namespace {

constexpr int kCareerPlayMode = 3;
// Parent chains are walked at most this deep (a loop in the data ends the walk).
constexpr int kMaxAncestors = 64;

class AbsentCareerUnlocks final : public GRaceDatabase::ICareerUnlocks {
public:
    void UnlockEvent(uint32_t eventKey) override
    {
        (void)eventKey;
        if (!mSaid)
            host::DebugOutput("race database: no career unlock table yet; initially unlocked events are not recorded\n");
        mSaid = true;
    }

private:
    bool mSaid = false;
};

AbsentCareerUnlocks gAbsentCareer;
GRaceDatabase::ICareerUnlocks* gCareer = &gAbsentCareer;

uint16_t Hundredths(float value)
{
    const float h = std::floor(100.0f * value);
    return h > 0.0f ? uint16_t(std::min(h, 65535.0f)) : uint16_t(0);
}

} // namespace

void GRaceDatabase::SetCareerUnlocks(ICareerUnlocks* career) { gCareer = career != nullptr ? career : &gAbsentCareer; }

GRaceDatabase* GRaceDatabase::Create()
{
    GManager* manager = GManager::Get();
    return Create(manager != nullptr ? &manager->GetPacks() : nullptr);
}

GRaceDatabase* GRaceDatabase::Create(GVaultPacks* packs)
{
    if (sInstance == nullptr)
        sInstance = new GRaceDatabase(packs);
    return sInstance;
}

void GRaceDatabase::Destroy() { delete sInstance; }

GRaceDatabase::GRaceDatabase(GVaultPacks* packs) : mPacks(packs), mClassKey(Attrib::Gen::gameplay::kClassKey)
{
    if (sInstance == nullptr)
        sInstance = this;
    mEventMap.reserve(kEventMapKeys);
    CountRaceBins();
    LoadEvents();
    mEventStates.assign(mRaceCount, GEventState{});
    InitEventStates();
}

GRaceDatabase::~GRaceDatabase()
{
    for (uint32_t i = 0; i < mCustomCount; ++i)
        delete mCustomRaces[i];
    mCustomCount = 0;
    if (sInstance == this)
        sInstance = nullptr;
}

// ---- building ----

int GRaceDatabase::KindOf(const Attrib::Collection* collection)
{
    if (collection == nullptr || Attrib::Gen::gameplay::IsTemplate(collection))
        return 0;
    const Attrib::Collection* c = collection->GetParent();
    for (int depth = 0; c != nullptr && depth < kMaxAncestors; ++depth, c = c->GetParent()) {
        switch (c->GetKey()) {
        case kRaceTemplate: return 1;
        case kMissionTemplate: return 2;
        case kTrackLayoutTemplate: return 3;
        default: break;
        }
    }
    return 0;
}

bool GRaceDatabase::IsRaceBin(const Attrib::Collection* collection)
{
    const Attrib::Collection* parent = Attrib::Collection::GetParent(collection);
    return parent != nullptr && parent->GetKey() == kRaceBinTemplate;
}

uint32_t GRaceDatabase::EventKeyOf(const char* eventId) { return Attrib::StringToKey(eventId != nullptr ? eventId : ""); }

void GRaceDatabase::CountRaceBins()
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(mClassKey) : nullptr;
    if (cls == nullptr)
        return;
    uint32_t count = 0;
    for (uint32_t key = cls->GetFirstCollection(); key != 0; key = cls->GetNextCollection(key))
        count += IsRaceBin(cls->GetCollection(key)) ? 1 : 0;
    mRaceBins.resize(count);
    uint32_t i = 0;
    for (uint32_t key = cls->GetFirstCollection(); key != 0 && i < count; key = cls->GetNextCollection(key)) {
        if (!IsRaceBin(cls->GetCollection(key)))
            continue;
        GRaceBin& bin = mRaceBins[i++];
        bin.attributes = std::make_unique<Attrib::Gen::gameplay>(key);
        bin.pack = GRaceRead::NamedPack(mPacks, *bin.attributes);
        if (bin.pack != nullptr && bin.attributes->GetLength(kChildren) > 0)
            bin.pack->flags |= GVaultPack::kSlot0;
    }
}

void GRaceDatabase::LoadEvents()
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(mClassKey) : nullptr;
    if (cls == nullptr)
        return;
    // Count pass, then the records and parameter slots once (never resized: the parameters point
    // at their records).
    uint32_t races = 0, missions = 0;
    for (uint32_t key = cls->GetFirstCollection(); key != 0; key = cls->GetNextCollection(key)) {
        const int kind = KindOf(cls->GetCollection(key));
        races += kind == 1 ? 1 : 0;
        missions += kind == 2 ? 1 : 0;
    }
    mRaceRecords.assign(races, GRaceRecord{});
    mRaces.reserve(races);
    mMissionRecords.assign(missions, GMissionRecord{});
    mMissions.reserve(missions);
    mCustomCount = 0;
    std::fill(std::begin(mCustomRaces), std::end(mCustomRaces), nullptr);

    // Build pass in the same order.
    for (uint32_t key = cls->GetFirstCollection(); key != 0; key = cls->GetNextCollection(key)) {
        const Attrib::Collection* collection = cls->GetCollection(key);
        const int kind = KindOf(collection);
        if (kind == 1 && mRaceCount < races) {
            auto race = std::make_unique<GRaceParametersImpl>(key, &mRaceRecords[mRaceCount], mPacks);
            const bool restricted = race->IsOnlineRestricted();
            if (race->IsStoryCritical() && !restricted)
                mStoryList.push_back(race->GetEventKey());
            if (race->GetDominationTime() > 0.0f && !restricted)
                mDominationList.push_back(race->GetEventKey());
            if (restricted)
                ++mOnlineRestrictedCount;
            mEventMap[race->GetEventKey()] = race.get();
            mRaces.push_back(std::move(race));
            ++mRaceCount;
        } else if (kind == 2 && mMissionCount < missions) {
            auto mission = std::make_unique<GMissionParameters>(key, &mMissionRecords[mMissionCount], mPacks);
            if (mission->IsStoryCritical())
                mStoryList.push_back(mission->GetEventKey());
            mEventMap[mission->GetEventKey()] = mission.get();
            mMissions.push_back(std::move(mission));
            ++mMissionCount;
        } else if (kind == 3) {
            ++mTrackLayoutCount;
            const Attrib::Gen::gameplay layout(key);
            if (GVaultPack* pack = GRaceRead::NamedPack(mPacks, layout); pack != nullptr && !pack->IsResident())
                pack->flags |= GVaultPack::kSlot3;
        }
    }

    for (uint32_t i = 0; i < mRaceCount; ++i)
        if (mRaces[i]->IsInitiallyUnlocked())
            gCareer->UnlockEvent(mRaces[i]->GetEventKey());
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i]->IsInitiallyUnlocked())
            gCareer->UnlockEvent(mCustomRaces[i]->GetEventKey());
    for (uint32_t i = 0; i < mMissionCount; ++i)
        if (mMissions[i]->IsInitiallyUnlocked())
            gCareer->UnlockEvent(mMissions[i]->GetEventKey());
}

// ---- look-ups ----

GRaceParametersImpl* GRaceDatabase::AsRace(IEventParameters* event)
{
    return event != nullptr && !event->IsMission() ? static_cast<GRaceParametersImpl*>(event) : nullptr;
}

IEventParameters* GRaceDatabase::FindCustomRace(uint32_t eventKey)
{
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i]->GetEventKey() == eventKey)
            return mCustomRaces[i];
    return nullptr;
}

IEventParameters* GRaceDatabase::GetEventParameters(uint32_t eventKey)
{
    if (eventKey == 0)
        return nullptr;
    if (auto it = mEventMap.find(eventKey); it != mEventMap.end())
        return it->second;
    return FindCustomRace(eventKey);
}

IEventParameters* GRaceDatabase::GetRaceParameters(uint32_t eventKey)
{
    if (eventKey == 0)
        return nullptr;
    if (auto it = mEventMap.find(eventKey); it != mEventMap.end())
        return it->second->IsMission() ? nullptr : it->second;
    return FindCustomRace(eventKey);
}

IEventParameters* GRaceDatabase::GetMissionParameters(uint32_t eventKey)
{
    auto it = eventKey != 0 ? mEventMap.find(eventKey) : mEventMap.end();
    return it != mEventMap.end() && it->second->IsMission() ? it->second : nullptr;
}

IEventParameters* GRaceDatabase::GetEventParametersByName(const char* eventId)
{
    return GetEventParameters(EventKeyOf(eventId));
}

IEventParameters* GRaceDatabase::GetMissionParametersByName(const char* eventId)
{
    return GetMissionParameters(EventKeyOf(eventId));
}

IEventParameters* GRaceDatabase::FindByCollectionKey(uint32_t collectionKey)
{
    for (uint32_t i = 0; i < mRaceCount; ++i)
        if (mRaces[i]->GetCollectionKey() == collectionKey)
            return mRaces[i].get();
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i]->GetCollectionKey() == collectionKey)
            return mCustomRaces[i];
    return nullptr;
}

IEventParameters* GRaceDatabase::FindMissionByCollectionKey(uint32_t collectionKey)
{
    for (uint32_t i = 0; i < mMissionCount; ++i)
        if (mMissions[i]->GetCollectionKey() == collectionKey)
            return mMissions[i].get();
    return nullptr;
}

IEventParameters* GRaceDatabase::FindEventOfInstance(const GRuntimeInstance* instance)
{
    return instance != nullptr ? FindByCollectionKey(instance->GetKey()) : nullptr;
}

IEventParameters* GRaceDatabase::GetEventByIndex(int index)
{
    if (index < 0)
        return nullptr;
    if (uint32_t(index) < mRaceCount)
        return mRaces[uint32_t(index)].get();
    const uint32_t slot = uint32_t(index) - mRaceCount;
    return slot < mCustomCount ? mCustomRaces[slot] : nullptr;
}

// ---- custom races ----

GRaceCustom* GRaceDatabase::CreateCustomRace(IEventParameters* source)
{
    // Four slots: a fifth race has no place (the caller purges or releases first).
    if (source == nullptr || mCustomCount >= uint32_t(kMaxCustomRaces))
        return nullptr;
    source->MakeDataResident();
    const uint32_t slot = mCustomCount++;
    mCustomRaces[slot] = new GRaceCustom(*source, mPacks);
    return mCustomRaces[slot];
}

void GRaceDatabase::RemoveCustomSlot(int slot)
{
    const uint32_t last = mCustomCount - 1;
    mCustomRaces[slot] = mCustomRaces[last];
    mCustomRaces[last] = nullptr;
    --mCustomCount;
}

void GRaceDatabase::ReleaseCustomRace(GRaceCustom* race)
{
    if (race == nullptr)
        return;
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i] == race) {
            RemoveCustomSlot(int(i));
            break;
        }
    // Nothing keeps pointing at the deleted race.
    if (mCurrentCustomRace == race) {
        mCurrentCustomRace = nullptr;
        mCurrentCustomRaceState = 0;
    }
    if (mPreviousEvent == race)
        mPreviousEvent = nullptr;
    if (mFurtherEvent == race)
        mFurtherEvent = nullptr;
    delete race;
}

void GRaceDatabase::PurgeTemporaryCustomRaces()
{
    uint32_t i = 0;
    while (i < mCustomCount) {
        if (mCustomRaces[i]->IsKept()) {
            ++i;
            continue;
        }
        // The last slot's race moves into the gap and is examined in turn.
        ReleaseCustomRace(mCustomRaces[i]);
    }
}

void GRaceDatabase::ClearCurrentCustomRace()
{
    if (mCurrentCustomRace != nullptr && mCurrentCustomRace->IsKept())
        ReleaseCustomRace(mCurrentCustomRace);
    mCurrentCustomRace = nullptr;
    mCurrentCustomRaceState = 0;
}

void GRaceDatabase::SetCurrentCustomRace(GRaceCustom* race)
{
    if (race != nullptr)
        race->SetKept(true);
    mCurrentCustomRace = race;
    mCurrentCustomRaceState = race != nullptr ? kCurrentRaceActive : 0;
}

void GRaceDatabase::LeaveEvent()
{
    ClearCurrentCustomRace();
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i] == mPreviousEvent) {
            ReleaseCustomRace(mCustomRaces[i]);
            break;
        }
    mPreviousEvent = nullptr;
}

// ---- event states ----

GEventState* GRaceDatabase::GetEventState(uint32_t eventKey)
{
    // Key 0 marks a free entry and is never claimed; a key with no entry in a full table has none.
    if (eventKey == 0)
        return nullptr;
    for (GEventState& e : mEventStates) {
        if (e.eventKey == eventKey)
            return &e;
        if (e.eventKey == 0) {
            e.eventKey = eventKey;
            return &e;
        }
    }
    return nullptr;
}

bool GRaceDatabase::TestEventState(uint32_t eventKey, uint32_t mask)
{
    const GEventState* e = GetEventState(eventKey);
    return e != nullptr && (e->bits & mask) != 0;
}

void GRaceDatabase::ClearEventChanged(uint32_t eventKey)
{
    if (GEventState* e = GetEventState(eventKey))
        e->bits &= ~GEventState::kChanged;
}

void GRaceDatabase::InitEventStates()
{
    std::fill(mEventStates.begin(), mEventStates.end(), GEventState{});
    for (uint32_t i = 0; i < mRaceCount; ++i) {
        GRaceParametersImpl& race = *mRaces[i];
        if (race.IsKeepPlayerState())
            continue;
        const bool listed = race.IsListedAtStart();
        const bool online = race.IsAvailableOnline();
        const bool unlocked = race.IsInitiallyUnlocked() && !race.IsBossRace();
        const bool locked = race.StartsLocked();
        if (!(listed || online || unlocked || !locked))
            continue;
        if (GEventState* e = GetEventState(race.GetEventKey())) {
            e->bits = (listed || unlocked) ? GEventState::kListed : 0u;
            if (online)
                e->bits |= GEventState::kTargetUnlocked;
            if (!locked)
                e->bits |= GEventState::kUnlocked;
        }
    }
}

void GRaceDatabase::RecordEventResult(bool completed) { RecordEventResult(Seam<IGameplay>::Get().RaceStatus(), completed); }

void GRaceDatabase::RecordEventResult(IRaceStatus* race, bool completed)
{
    if (race == nullptr)
        return;
    GRaceParameters* parameters = race->GetRaceParameters();
    IEventParameters* event = parameters != nullptr ? GetEventParameters(parameters->GetEventKey()) : nullptr;
    RecordEventResult(race, event, race->GetWinner(), completed);
}

void GRaceDatabase::RecordEventResult(IRaceStatus* race, IEventParameters* event, IRacerInfo* winner, bool completed)
{
    if (event == nullptr || winner == nullptr)
        return;
    GEventState* e = GetEventState(event->GetEventKey());
    if (e == nullptr)
        return;
    e->bestTopSpeed = Hundredths(std::max(winner->GetTopSpeed(), e->bestTopSpeed / 100.0f));
    const float seconds = winner->GetRaceTimerSeconds();
    const float average = seconds > 0.0f ? winner->GetDistanceDriven() / seconds : 0.0f;
    e->bestAverageSpeed = Hundredths(std::max(average, e->bestAverageSpeed / 100.0f));
    const bool finishedBefore = (e->bits & (GEventState::kCompletedOther | GEventState::kCompletedCareer)) != 0;
    GRaceParametersImpl* asRace = AsRace(event);
    const int type = asRace != nullptr ? int(asRace->GetRaceType()) : int(GRace::kRaceType_None);
    if (type == GRace::kRaceType_P2P || type == GRace::kRaceType_Checkpoint) {
        if (!finishedBefore || e->best > seconds)
            e->best = seconds;
    } else if (type == GRace::kRaceType_Circuit) {
        const float lap = race != nullptr ? race->GetBestLapTime(winner->GetIndex()) : 0.0f;
        if (!finishedBefore || lap < e->best)
            e->best = lap;
    }
    if (completed) {
        const uint32_t bit = race != nullptr && race->GetPlayMode() == kCareerPlayMode ? GEventState::kCompletedCareer
                                                                                      : GEventState::kCompletedOther;
        if ((e->bits & bit) == 0)
            e->bits |= GEventState::kChanged;
        e->bits |= bit;
    }
}

bool GRaceDatabase::OnlineEventsOpen() const { return DataInt(kValueOnlineEventsOpen) != 0; }

bool GRaceDatabase::IsEventUnlocked(uint32_t eventKey)
{
    if (!TestEventState(eventKey, GEventState::kUnlocked))
        return false;
    GRaceParametersImpl* race = AsRace(GetEventParameters(eventKey));
    return race == nullptr || !race->IsOnlineRestricted() || OnlineEventsOpen();
}

bool GRaceDatabase::IsTargetEventUnlocked(uint32_t eventKey)
{
    if (!TestEventState(eventKey, GEventState::kTargetUnlocked))
        return false;
    GRaceParametersImpl* race = AsRace(GetEventParameters(eventKey));
    return race == nullptr || !race->IsOnlineRestricted() || OnlineEventsOpen();
}

bool GRaceDatabase::IsEventRestricted(uint32_t eventKey)
{
    IEventParameters* event = GetEventParameters(eventKey);
    if (event == nullptr)
        return true;
    GRaceParametersImpl* race = AsRace(event);
    return race != nullptr && race->IsOnlineRestricted() && !OnlineEventsOpen();
}

// ---- packs ----

void GRaceDatabase::OnPackLoaded(GVaultPack* pack)
{
    if (pack == nullptr)
        return;
    for (uint32_t i = 0; i < mRaceCount; ++i)
        if (mRaces[i]->GetHomePack() == pack && mRaces[i]->GetAttributes() == nullptr)
            mRaces[i]->RebindAttributes();
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i]->GetHomePack() == pack && mCustomRaces[i]->GetAttributes() == nullptr)
            mCustomRaces[i]->RebindAttributes();
    for (uint32_t i = 0; i < mMissionCount; ++i)
        if (mMissions[i]->GetHomePack() == pack && mMissions[i]->GetAttributes() == nullptr)
            mMissions[i]->RebindAttributes();
}

void GRaceDatabase::OnPackUnloading(GVaultPack* pack)
{
    if (pack == nullptr)
        return;
    if (mCurrentCustomRace != nullptr && mCurrentCustomRace->GetHomePack() == pack) {
        GRaceCustom* current = mCurrentCustomRace;
        mCurrentCustomRace = nullptr;
        mCurrentCustomRaceState = 0;
        if (current->IsKept())
            ReleaseCustomRace(current);
    }
    if (mFurtherEvent != nullptr && mFurtherEvent->GetHomePack() == pack)
        mFurtherEvent = nullptr;
    for (uint32_t i = 0; i < mRaceCount; ++i)
        if (mRaces[i]->GetHomePack() == pack)
            mRaces[i]->ReleaseAttributes();
    for (uint32_t i = 0; i < mCustomCount; ++i)
        if (mCustomRaces[i]->GetHomePack() == pack)
            mCustomRaces[i]->ReleaseAttributes();
    for (uint32_t i = 0; i < mMissionCount; ++i)
        if (mMissions[i]->GetHomePack() == pack)
            mMissions[i]->ReleaseAttributes();
}

bool IsPursuitLengthChallenge()
{
    IData& data = Seam<IData>::Get();
    if (DataInt(3017) == 0)
        return false;
    const int32_t challenge = DataInt(3022);
    int32_t kind = 0;
    return data.GetIntAt(10009, challenge, &kind) && uint32_t(kind) == Attrib::StringToKey("pursuit_length");
}
