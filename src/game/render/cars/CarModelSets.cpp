/*
 * Turns a ride's installed parts and detail levels into the model and texture keys its car needs,
 * then picks a skin texture and composes the wheel textures. The model and texture lists go into
 * arrays the caller supplies, bounded by a capacity, and the number of keys kept is returned. Key
 * 0 means "nothing" throughout and is not added to a list. The wheel steps share one key
 * derivation, so the keys collected for loading are the ones the compositing later looks up. That
 * compositing finds its textures by key and fails if a wheel or its mask cannot be found.
 */
#include "game/render/cars/CarModelSets.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/render/cars/CarSkinCompositor.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/SkinTextures.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/materials/eLightMaterial.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

namespace {

// DOOR_LEFT and DOOR_RIGHT are each listed twice, so their keys are gathered twice and reduced to
// one by the deduplication.
constexpr const char* kMorphSlotNames[30] = {
    "BUMPER_FRONT",      "BUMPER_REAR",       "SKIRT_LEFT",         "SKIRT_RIGHT",       "WHEEL_FRONT",
    "WHEEL_REAR",        "DOOR_LEFT",         "DOOR_RIGHT",         "DOOR_REAR_LEFT",    "DOOR_REAR_RIGHT",
    "FENDER_FRONT_LEFT", "FENDER_FRONT_RIGHT", "BODY",              "HOOD",              "SPOILER",
    "ROOFSCOOP",         "ROOF",              "EXHAUST",            "WINDOW_FRONT",      "WINDOW_REAR",
    "WINDOW_FRONT_LEFT", "WINDOW_FRONT_RIGHT", "WINDOW_REAR_LEFT",  "WINDOW_REAR_RIGHT", "DOOR_LEFT",
    "DOOR_RIGHT",        "INTERIOR",          "BODY_DOORLINE",      "BUMPER_REAR_EXTRA", "BUMPER_FRONT_EXTRA"};

// The 40 morph slots: the named ones, then slot 0 ten times.
const std::array<int, kMorphSlotCount>& MorphSlots()
{
    // The name lookups run once, on the first call. A negative slot is tolerated here because
    // BuildModelSet tests for it before asking for the part.
    static const std::array<int, kMorphSlotCount> slots = [] {
        std::array<int, kMorphSlotCount> s{};
        for (int i = 0; i < 30; ++i)
            s[size_t(i)] = FindCarSlotByName(kMorphSlotNames[i]);
        for (int i = 30; i < kMorphSlotCount; ++i)
            s[size_t(i)] = 0;
        return s;
    }();
    return slots;
}

// Both ends are inclusive, so a single level has lo equal to hi.
struct LodRange {
    int lo, hi;
};

// The upper level is clamped to start at the lower one, so the range is never empty: Lod {3, 1}
// gives 3..3, and Lod {-1, 9} gives 0..4. A forced level of 0 or more overrides this for every
// slot, with 7 becoming 4..4.
LodRange RangeOf(const RideInfo& ride, int slot)
{
    const int forced = Seam<IRideInfoData>::Get().DebugForcedLod();
    if (forced >= 0)
        return {std::min(forced, 4), std::min(forced, 4)};
    // The driver gets one level, either 0 or 2: a first level of 1 still gives 0, and 3 gives 2.
    if (slot == CarSlot::kDriver) {
        const int lod = ride.Lod[0] >= 2 ? 2 : 0;
        return {lod, lod};
    }
    const int lo = std::clamp(int(ride.Lod[0]), 0, 4);
    return {lo, std::clamp(int(ride.Lod[1]), lo, 4)};
}

// Removes duplicates in order (a 4096-bit set over the low key bits answers first) and compacts.
int Deduplicate(uint32_t* keys, int* slots, int count)
{
    std::bitset<4096> seen;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t k = keys[i];
        // A clear bit proves the key is new; a set bit may only be a collision, so the kept keys
        // are searched. With 0x1005, 0x2005, 0x1005 the second shares bit 5 but is not found and
        // stays, while the third is found and dropped.
        bool fresh = !seen.test(k & 0xFFF);
        if (fresh)
            seen.set(k & 0xFFF);
        else
            fresh = std::find(keys, keys + kept, k) == keys + kept;
        if (!fresh)
            continue;
        // Writing in place is sound because kept never exceeds i, so no unread entry is
        // overwritten.
        keys[kept] = k;
        if (slots != nullptr)
            slots[kept] = slots[i];
        ++kept;
    }
    return kept;
}

// Returns false, leaving the list unchanged, for a zero key, a full list or a key already present.
bool AddUniqueKey(uint32_t* keys, int* count, int capacity, uint32_t key)
{
    if (key == 0 || *count >= capacity || std::find(keys, keys + *count, key) != keys + *count)
        return false;
    keys[(*count)++] = key;
    return true;
}

void WheelKeys(const RideInfo& ride, int slot, uint32_t* wheel, uint32_t* mask)
{
    *wheel = *mask = 0;
    if (const CarPart* part = ride.GetInstalledPart(slot)) {
        const uint32_t base = part->GetTextureBaseKey();
        if (base != 0) {
            *wheel = bStringHashContinue("_WHEEL", base);
            *mask = bStringHashContinue("_WHEEL_INNER_MASK", base);
        }
    }
}

} // namespace

// Both arrays need room for capacity entries; slots may be null. Only the entries below the
// returned count are meaningful, since compaction does not clear what lies behind them.
int BuildModelSet(const RideInfo& ride, uint32_t* keys, int* slots, int capacity, bool partModels, bool onlyPresent)
{
    (void)onlyPresent; // keys the packs do not hold are skipped by the pack manager itself
    if (capacity <= 0)
        return 0;
    std::fill(keys, keys + capacity, 0u);
    if (slots != nullptr)
        std::fill(slots, slots + capacity, 0);
    int count = 0;
    if (partModels) {
        for (int slot = 0; slot < kNumCarModelSlots; ++slot) {
            if (slot == kLicensePlateSlot)
                continue;
            const CarPart* part = ride.GetInstalledPart(slot);
            if (part == nullptr)
                continue;
            const LodRange r = RangeOf(ride, slot);
            for (int lod = r.lo; lod <= r.hi; ++lod) {
                const uint32_t key = part->GetModelNameHash(0, lod, 0);
                if (key == 0 || count >= capacity)
                    continue;
                if (slots != nullptr)
                    slots[count] = slot;
                keys[count++] = key;
            }
        }
    } else {
        int position = 0;
        for (int slot : MorphSlots()) {
            const CarPart* part = slot >= 0 ? ride.GetInstalledPart(slot) : nullptr;
            if (part == nullptr)
                continue;
            const LodRange r = RangeOf(ride, slot);
            // Morph numbers 1 to 11 are gathered here, whereas the part models above use number 0.
            for (int lod = r.lo; lod <= r.hi; ++lod)
                for (int morph = 1; morph <= 11; ++morph) {
                    const uint32_t key = part->GetModelNameHash(0, lod, morph);
                    if (key == 0)
                        continue;
                    // The position keeps counting past the capacity without writing, and is cut
                    // back afterwards. Capacity applies before duplicates are removed: 40 slots
                    // with 5 levels and 11 morphs can give up to 2200 raw keys.
                    if (position < capacity) {
                        keys[position] = key;
                        if (slots != nullptr)
                            slots[position] = slot;
                    }
                    ++position;
                }
        }
        count = std::min(position, capacity);
    }
    return Deduplicate(keys, slots, count);
}

int BuildMorphModelSet(const RideInfo& ride, uint32_t* keys, int capacity)
{
    return BuildModelSet(ride, keys, nullptr, capacity, false, false);
}

// A ride without skin passes needs none of these, so the result is 0 and the array is left
// untouched.
int CollectSkinTextureKeys(const RideInfo& ride, uint32_t* keys, int capacity)
{
    int count = 0;
    if (ride.CountSkinPasses() > 0) {
        AddUniqueKey(keys, &count, capacity, CarSkinCompositor::kWorkingImage);
        AddUniqueKey(keys, &count, capacity, VinylSystem::kFloatMapTexture);
        if (ride.IsEditingLayer())
            AddUniqueKey(keys, &count, capacity, CarSkinCompositor::kPrimaryCache);
        AddUniqueKey(keys, &count, capacity, VinylSystem::kFillMaskTexture);
        AddUniqueKey(keys, &count, capacity, VinylSystem::kOutlineMaskTexture);
        AddUniqueKey(keys, &count, capacity, VinylSystem::kStrokeMaskTexture);
    }
    return count;
}

int CollectCarTextureKeys(const RideInfo& ride, uint32_t* keys, int capacity)
{
    int count = 0;
    AddUniqueKey(keys, &count, capacity, ride.SkinTextureKey);
    // Front and rear wheels sharing a texture base give the same two keys, which are stored once.
    for (int slot : {CarSlot::kWheelFront, CarSlot::kWheelRear}) {
        uint32_t wheel, mask;
        WheelKeys(ride, slot, &wheel, &mask);
        if (wheel != 0 && mask != 0) {
            AddUniqueKey(keys, &count, capacity, wheel);
            AddUniqueKey(keys, &count, capacity, mask);
        }
    }
    return count;
}

// Returns 0 when there are no skin passes. Low detail takes precedence over the front end phase in
// choosing the kind, and an entry already owned under this skin key is preferred to taking a free
// one.
uint32_t FindCachedSkin(DummySkinTable& table, const RideInfo& ride)
{
    if (ride.CountSkinPasses() == 0)
        return 0;
    const uint32_t kind = ride.LowDetail != 0 ? 2u : GameFlowState::GetPhase() == GameFlowState::kFrontEnd ? 1u : 0u;
    if (const uint32_t owned = table.FindOwned(kind, ride.GetSkinKey()))
        return owned;
    return table.TakeFree(kind);
}

bool CompositeWheelTexture(uint32_t destinationKey, uint32_t wheelKey, uint32_t maskKey, uint32_t tint)
{
    // Without a destination there is nothing to compose, which counts as success; a missing wheel
    // or mask is a failure.
    eTextureInfo* destination = destinationKey != 0 ? eFindTextureInfo(destinationKey) : nullptr;
    if (destination == nullptr)
        return true;
    eTextureInfo* wheel = wheelKey != 0 ? eFindTextureInfo(wheelKey) : nullptr;
    eTextureInfo* mask = maskKey != 0 ? eFindTextureInfo(maskKey) : nullptr;
    if (wheel == nullptr || mask == nullptr)
        return false;
    // The three textures must be all 32-bit or all not, and equal in size, because the format
    // selects one routine for all of them.
    const bool all32 = destination->formatCode == kSkinFormat32 && wheel->formatCode == kSkinFormat32 &&
                       mask->formatCode == kSkinFormat32;
    const bool none32 = destination->formatCode != kSkinFormat32 && wheel->formatCode != kSkinFormat32 &&
                        mask->formatCode != kSkinFormat32;
    if (!(all32 || none32) || destination->width != wheel->width || destination->width != mask->width ||
        destination->height != wheel->height || destination->height != mask->height)
        return false;
    return all32 ? BlendTexturesByMask(destination, wheel, mask, tint) : TintPalettedTexture(destination, wheel, mask, tint);
}

bool BuildWheelTextures(const RideInfo& ride)
{
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        uint32_t wheel, mask;
        WheelKeys(ride, i == 0 ? CarSlot::kWheelFront : CarSlot::kWheelRear, &wheel, &mask);
        uint32_t tint = 0xFFFFFFFFu;
        if (const eLightMaterial* material = ride.GetPaintMaterial(i + 1))
            if (material->block != nullptr) {
                // Each channel is truncated to a byte, x lowest: (1.0, 0.5, 0.0, 1.0) gives 255,
                // 127, 0, 255, packed as 0xFF007FFF. Without a material block the tint stays all
                // ones.
                const bVector4& c = material->block->v[0];
                auto byte = [](float v) { return uint32_t(std::clamp(int(v * 255.0f), 0, 255)); };
                tint = byte(c.x) | byte(c.y) << 8 | byte(c.z) << 16 | byte(c.w) << 24;
            }
        // The call stands before "&& ok" so that the rear wheel is still composed when the front
        // one failed.
        ok = CompositeWheelTexture(i == 0 ? ride.WheelDummyFront : ride.WheelDummyRear, wheel, mask, tint) && ok;
    }
    return ok;
}
