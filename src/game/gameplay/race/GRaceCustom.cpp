#include "game/gameplay/race/GRaceCustom.h"

#include "game/core/attrib/Database.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/race/GRaceAttributes.h"

#include <algorithm>
#include <cstring>

using namespace GRaceKeys;

namespace {
constexpr uint32_t kTextType = UCrc32::Constant("Qv::Reflection::Text");
constexpr int kCareerPlayMode = 3;
} // namespace

GRaceCustom::GRaceCustom(IEventParameters& source, GVaultPacks* packs)
    : GRaceParametersImpl(NoRecordTag{}, source.GetCollectionKey(), packs)
{
    // The race's own collection derives from the source's, so unwritten attributes read through.
    if (mAttributes != nullptr && mAttributes->GetCollection() != nullptr) {
        const uint32_t key = mAttributes->MakeUniqueKey("GRaceCustom");
        if (key != 0 && mAttributes->Modify(Attrib::Gen::gameplay::kClassKey, key, 8))
            mAttributes->SetParent(source.GetCollectionKey());
    }
    FillRecord(&mOwnRecord);
    mRecord = &mOwnRecord;
    mWantedOpponents = GetNumOpponents();
    mHeatOverride = GetIntAttribute(kForceHeatLevel);
}

GRaceCustom::~GRaceCustom()
{
    // The race's own collection (and the reference it holds on the source's) goes at once, so that
    // nothing of it outlives the source's pack.
    mActivity.reset();
    mAttributes.reset();
    Attrib::CollectGarbage();
}

GRuntimeInstance* GRaceCustom::GetActivity()
{
    return mActivity != nullptr ? mActivity.get() : GRaceParametersImpl::GetActivity();
}

bVector3 GRaceCustom::GetCheckpointDirection(int index)
{
    bVector3 position, direction;
    TrackLayoutMarker(kCheckpoint, index, &position, &direction, false);
    return direction;
}

bool GRaceCustom::WriteScalar(uint32_t key, const void* value, uint32_t size)
{
    if (mAttributes == nullptr || !mAttributes->IsDynamic() || mAttributes->GetCollection() == nullptr)
        return false;
    Attrib::Collection* own = mAttributes->GetCollection();
    if (own->FindOwnNode(key) == nullptr && !mAttributes->Add(key, 1))
        return false;
    const Attrib::Attribute a = mAttributes->Get(key);
    if (!a.IsValid() || a.GetCollection() != own || a.GetTypeDesc().GetSize() != size)
        return false;
    void* to = a.GetElementPointer(0);
    if (to == nullptr)
        return false;
    std::memcpy(to, value, size);
    return true;
}

bool GRaceCustom::SetAttribute(uint32_t key, int32_t value) { return WriteScalar(key, &value, sizeof value); }
bool GRaceCustom::SetAttribute(uint32_t key, float value) { return WriteScalar(key, &value, sizeof value); }
bool GRaceCustom::SetAttribute(uint32_t key, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return WriteScalar(key, &byte, 1);
}

void GRaceCustom::SetDifficulty(int level)
{
    static constexpr int32_t kLevels[3] = {33, 66, 100};
    SetAttribute(kDifficultyLevel, level >= 0 && level < 3 ? kLevels[level] : int32_t(0));
}

void GRaceCustom::Commit()
{
    MakeDataResident();
    int existing = GetNumOpponents();
    bool boss = false;
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race != nullptr && race->GetPlayMode() != kCareerPlayMode && IsBossRace()) {
        existing = 0;
        boss = true;
    }
    if (existing != mWantedOpponents) {
        uint32_t names[kMaxOpponents] = {};
        int copied = 0;
        if (!boss && mAttributes != nullptr)
            for (; copied < std::min(existing, kMaxOpponents); ++copied)
                names[copied] = GRaceRead::CollectionRef(*mAttributes, kOpponents, uint32_t(copied));
        const int n = std::clamp(mWantedOpponents, 0, kMaxOpponents);
        mWantedOpponents = n;
        for (int j = copied; j < n; ++j)
            names[j] = copied > 0 ? names[j % copied] : kDefaultOpponentKey;
        // The list is the race's own: added to its collection, sized, written as keys.
        if (mAttributes != nullptr && mAttributes->IsDynamic() && mAttributes->GetCollection() != nullptr) {
            Attrib::Collection* own = mAttributes->GetCollection();
            if (own->FindOwnNode(kOpponents) == nullptr)
                mAttributes->Add(kOpponents, uint32_t(n));
            Attrib::Attribute list = mAttributes->Get(kOpponents);
            if (list.IsValid() && list.GetCollection() == own && list.GetType() != kTextType &&
                list.GetTypeDesc().GetSize() == sizeof(uint32_t) && list.SetLength(uint32_t(n))) {
                for (int j = 0; j < n; ++j)
                    if (void* to = list.GetElementPointer(uint32_t(j)))
                        std::memcpy(to, &names[j], sizeof(uint32_t));
            }
        }
    }
    if (mHeatOverride != -1 && mHeatOverride != 0)
        SetAttribute(kForceHeatLevel, int32_t(mHeatOverride));
    // The race's activity over its own collection, with room for the collection's connections.
    const uint32_t key = mAttributes != nullptr ? mAttributes->GetCollectionKey() : GetCollectionKey();
    mActivity.reset();
    mActivity = std::make_unique<GActivity>(key);
    mActivity->AllocateConnectionStorage(GRuntimeInstance::CountConnections(key), "GRaceCustom");
    mActivity->ClearConnections();
}

void GRaceCustom::ReleaseAttributes()
{
    mActivity.reset();
    GRaceParametersImpl::ReleaseAttributes();
}
