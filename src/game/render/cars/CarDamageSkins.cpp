// The render info's side of the damage skins: the models handed to the damage model's builder and
// the build followed to its end.
#include "game/render/cars/CarRenderInfo.h"

#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/IDamageSkins.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"

#include <algorithm>
#include <bitset>
#include <cstring>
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

int CarRenderInfo::FixedDamageZone(int slot)
{
    switch (slot) {
    case 66: return 7;   // driver
    case 68: return 9;   // exhaust
    case 79: return 8;   // license plate
    case 84: return 10;  // roof scoop
    case 85: return 12;  // seat left
    case 86: return 13;  // seat right
    case 91: return 11;  // spoiler
    case 97: return 3;   // window front
    case 98: return 1;   // window front left
    case 99: return 2;   // window front right
    case 100: return 6;  // window rear
    case 101: return 4;  // window rear left
    case 102: return 5;  // window rear right
    default: return -1;
    }
}

bool CarRenderInfo::HasDamageSkins() const
{
    if (!DamageSkinsEnabled() || (RenderClass() == 2 && !GetCarRenderSettings().class2DamageSkins))
        return false;
    for (const DamageSkinRecord& r : mDamageSkins)
        if (r.count > 0)
            return true;
    return false;
}

void CarRenderInfo::BuildDamageSkinRecords()
{
    mDamageSkins = {};
    mDamageZones = {};
    mHighestZone = 0;
    if (mRide == nullptr || !DamageSkinsEnabled() || (RenderClass() == 2 && !GetCarRenderSettings().class2DamageSkins))
        return;
    IAttachmentSystem* system = mRide->AttachmentSystem;
    std::bitset<kParts> asked;
    for (int lod = 0; lod < kLods; ++lod) {
        DamageSkinRecord& record = mDamageSkins[size_t(lod)];
        record.lod = lod;
        for (int slot = 0; slot < kParts; ++slot) {
            const PartModel& entry = mParts[size_t(slot * kLods + lod)];
            if (!IsBodyPart(slot) || entry.model == nullptr || (entry.bits & kHidden) != 0 ||
                mRide->PartChanged[size_t(slot)] == 0)
                continue;
            // A seat takes part only where the car has its seat marker.
            if ((slot == 85 && !mAttachments.seat[0].present) || (slot == 86 && !mAttachments.seat[1].present))
                continue;
            if (!asked.test(size_t(slot))) {
                asked.set(size_t(slot));
                const uint32_t answer =
                    system != nullptr ? Seam<IDamageSkins>::Get().DamageZoneOf(system, slot) : 0xFFFFu;
                // A damage part beyond the palette's reach has no zone of its own.
                int zone = answer == 0xFFFFu || answer + 14u > uint32_t(kMaxDamageZone) ? 0 : int(answer) + 14;
                const int fixed = FixedDamageZone(slot);
                if (fixed >= 0)
                    zone = fixed;
                mDamageZones[size_t(slot)] = uint16_t(zone);
                mHighestZone = std::max(mHighestZone, zone);
            }
            record.takes[size_t(slot)] = 1;
            ++record.count;
        }
        if (record.count > 0) {
            record.textures[0] = &mTables[kLightTable];
            record.textures[1] = &mTables[kWindowTable];
            record.registered = true;
        }
    }
}

bool CarRenderInfo::BuildPartPalette(int modelLod)
{
    mPalette = nullptr;
    mPaletteCount = 0;
    if (!HasDamageSkins() || mRide->DamageSkinState != 2)
        return false;
    const int count = mHighestZone + 2;
    bMatrix4* palette = eFrameMallocMatrices(count);
    if (palette == nullptr)
        return false;
    // Zone 0, and every zone whose damage part gives no matrix, keeps the car's own placement.
    bMatrix4 car;
    if (mWorld != nullptr)
        car = *mWorld;
    else
        bIdentityMatrix(&car);
    for (int z = 0; z < count; ++z)
        palette[z] = car;
    IAttachmentSystem* system = mRide->AttachmentSystem;
    for (int slot = 0; slot < kParts; ++slot) {
        // The licence plate is left off at LOD 3.
        if (slot == CarAttachmentSet::kPlateSlot) {
            uint8_t& bits = mParts[size_t(slot * kLods + mMinLod)].bits;
            bits = modelLod == 3 ? uint8_t((bits | kHidden) & ~2u) : uint8_t(bits & ~(kHidden | 2u));
        }
        const int zone = mDamageZones[size_t(slot)];
        if (zone == 0 || zone >= count)
            continue;
        bMatrix4 onCar;
        IDamageSkins& skins = Seam<IDamageSkins>::Get();
        if (system == nullptr || !skins.PartCarMatrix(system, slot, &onCar.v0.x))
            continue;
        // A hidden part, or one that came off the car, collapses: its zone takes the zero matrix.
        // The others lie where their damage part has taken them on the car as it is drawn (its
        // pivot, height and lean): the damage model's world is the car's body, not the drawn
        // model's origin, so its world placement would float the part by the pivot.
        if ((mParts[size_t(slot * kLods + mMinLod)].bits & kHidden) != 0 || !skins.IsPartAttached(system, slot))
            std::memset(static_cast<void*>(&palette[zone]), 0, sizeof(bMatrix4));
        else
            bMulMatrix4(&onCar, &car, &palette[zone]);
    }
    palette[0] = car;
    // The seats sit at their markers on the car.
    for (int s = 0; s < 2; ++s)
        if (12 + s < count && mAttachments.seat[s].present && mWorld != nullptr)
            bMulMatrix4(&mAttachments.seat[s].matrix, mWorld, &palette[12 + s]);
    mPalette = palette;
    mPaletteCount = count;
    mPalettePrepared = CarRenderFrame();
    return true;
}

void CarRenderInfo::ApplyDamage(eView* view)
{
    // The shadow takes the damaged shape in the two player views while damage effects run.
    const int id = view != nullptr ? view->GetId() : 0;
    ShadowDamaged = (id == 1 || id == 2) && GetCarRenderSettings().damageEffects > 0;
    if (!DamageSkinsEnabled() || mRide == nullptr)
        return;
    BuildDamageSkinModels();
    if (mRide->DamageSkinState == 1 && mRide->AttachmentSystem != nullptr &&
        Seam<IDamageSkins>::Get().DamageSkinState(mRide->AttachmentSystem) == 2) {
        mRide->DamageSkinState = 2;
        // The damage model is loaded: the attached parts follow its markers from now on.
        BindDamageMarkers();
    }
}

int CarRenderInfo::BindDamageMarkers()
{
    IAttachmentSystem* system = mRide != nullptr ? mRide->AttachmentSystem : nullptr;
    IDamageSkins& skins = Seam<IDamageSkins>::Get();
    if (system == nullptr || !skins.IsReady(system))
        return 0;
    skins.ResetDamageMarkers(system);
    int bound = 0;
    auto bind = [&](int slot, const CarAttachment& a, const bMatrix4& matrix) {
        float m[16];
        std::memcpy(m, &matrix, sizeof m);
        skins.SetDamageMarker(system, CarAttachmentSet::DamageLetter(slot), a.key, a.index, m);
        ++bound;
    };
    // The exhaust tips and the spoiler mounts are bound as they are.
    for (const CarAttachment& a : mAttachments.exhaust)
        if (a.present)
            bind(CarAttachmentSet::kExhaustSlot, a, a.matrix);
    for (const CarAttachment& a : mAttachments.spoiler)
        if (a.present)
            bind(CarAttachmentSet::kSpoilerSlot, a, a.matrix);
    // The other attached parts take the damage model's own marker of their key nearest to where
    // the part sits.
    auto bindNearest = [&](int slot, const CarAttachment& a) {
        if (!a.present)
            return;
        const float at[3] = {a.matrix.v3.x, a.matrix.v3.y, a.matrix.v3.z};
        float m[16];
        if (!skins.NearestDamageMarker(system, a.key, at, m))
            return;
        bMatrix4 found;
        std::memcpy(&found, m, sizeof m);
        bind(slot, a, found);
    };
    for (const CarAttachment& a : mAttachments.plate)
        bindNearest(CarAttachmentSet::kPlateSlot, a);
    bindNearest(CarAttachmentSet::kRoofScoopSlot, mAttachments.roofScoop);
    return bound;
}

void CarRenderInfo::ReleaseDamageSkins()
{
    if (mDamageSkinSystem != nullptr)
        Seam<IDamageSkins>::Get().ReleaseDamageSkin(mDamageSkinSystem);
    mDamageSkinSystem = nullptr;
}
