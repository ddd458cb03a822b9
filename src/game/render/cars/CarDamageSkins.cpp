// The render info's side of the damage skins: the models handed to the damage model's builder and
// the build followed to its end.
#include "game/render/cars/CarRenderInfo.h"

#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/IDamageSkins.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace {

int gBuildsStarted = 0;

} // namespace

bool CarRenderInfo::DamageSkinsEnabled()
{
    const CarRenderSettings& settings = GetCarRenderSettings();
    return settings.gameState != 3 && settings.damageSkins;
}

int CarRenderInfo::DamageSkinBuildsStarted() { return gBuildsStarted; }

int CarRenderInfo::BuildDamageSkinModels()
{
    if (mRide == nullptr || mRide->DamageSkinState != 0)
        return 0;
    IAttachmentSystem* system = mRide->AttachmentSystem;
    IDamageSkins& skins = Seam<IDamageSkins>::Get();
    if (system == nullptr || !skins.IsReady(system))
        return 0;
    // The keys of the loaded part models (driver and dummy-wheel rules as loaded), each once: a
    // 4096-bit filter on the key, then a look through the list for the keys it lets by.
    std::vector<uint32_t> keys;
    std::vector<int32_t> slots;
    keys.reserve(kMaxDamageSkinModels);
    slots.reserve(kMaxDamageSkinModels);
    std::bitset<4096> seen;
    for (int slot = 0; slot < kParts && int(keys.size()) < kMaxDamageSkinModels; ++slot)
        for (int lod = mMinLod; lod <= mMaxLod && int(keys.size()) < kMaxDamageSkinModels; ++lod) {
            const PartModel& entry = mParts[size_t(slot * kLods + lod)];
            if (entry.key == 0 || entry.model == nullptr)
                continue;
            const size_t bit = entry.key & 4095u;
            if (seen.test(bit) && std::find(keys.begin(), keys.end(), entry.key) != keys.end())
                continue;
            seen.set(bit);
            keys.push_back(entry.key);
            slots.push_back(slot);
        }
    mRide->DamageSkinState = 1;
    DamageSkinRequest request;
    request.system = system;
    request.modelKeys = keys.data();
    request.slots = slots.data();
    request.count = int(keys.size());
    request.carTypeName = mCarType != nullptr ? mCarType->name : "";
    if (skins.BuildDamageSkin(request)) {
        mDamageSkinSystem = system;
        ++gBuildsStarted;
    }
    return request.count;
}

void CarRenderInfo::ApplyDamage(eView* view)
{
    (void)view;
    if (!DamageSkinsEnabled() || mRide == nullptr)
        return;
    BuildDamageSkinModels();
    if (mRide->DamageSkinState == 1 && mRide->AttachmentSystem != nullptr &&
        Seam<IDamageSkins>::Get().DamageSkinState(mRide->AttachmentSystem) == 2)
        mRide->DamageSkinState = 2;
}

void CarRenderInfo::ReleaseDamageSkins()
{
    if (mDamageSkinSystem != nullptr)
        Seam<IDamageSkins>::Get().ReleaseDamageSkin(mDamageSkinSystem);
    mDamageSkinSystem = nullptr;
}
