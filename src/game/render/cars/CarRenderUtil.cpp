/*
 * Offers lookups and conversions over fixed tables, and keeps three records for the whole process:
 * the treatment snapshot, the backdrop key and the world reset state. The first two change only
 * through ReadTreatmentSettings and SetShowroomBackdrop; the third is cleared by ResetWorldState,
 * and GetWorldResetState also hands out a writable reference to it. Effects on the backdrop and
 * the world go through Seam interfaces.
 */
#include "game/render/cars/CarRenderUtil.h"

#include "game/core/attrib/Database.h"
#include "game/core/math/bColour.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLiveryHashes[kNumLiveries] = {
    0x6F8FAB53, 0xCC02A72A, 0xCC028D82, 0xA708E720, 0xF760C7FE, 0xFFD37D2B, 0xE8BC6459, 0xFD64A817,
    0x1A04BDEB, 0xA9FE8B4E, 0xAA02B0BE, 0xE92C9261, 0x6BABA42C, 0xA9F8784D, 0x414D650A, 0x0BBD8FBA,
    0x15891E9A, 0x102AF2B7, 0x1B1449E0, 0x8D219EE9, 0x9D551D53, 0xAE81C80C, 0x21BDC335, 0x1589270F,
    0xC6B02F90, 0x15891EB7, 0x15891EBA, 0xE4E1C473, 0xC6ACE035, 0x7D9D8612, 0xE9CFF561,
};

TreatmentSettings gTreatment;
uint32_t gBackdropKey = 0;
WorldResetState gWorldReset;

constexpr uint32_t kDamageLightBits[] = {1, 2, 4, 8, 16, 32, 0};
constexpr CarLightFlag kLightFlags[] = {{1, 0, false}, {0, 0, false}};

} // namespace

uint32_t LiveryHashFromIndex(int index) { return index >= 0 && index < kNumLiveries ? kLiveryHashes[index] : 0; }

// Hash 0, which LiveryHashFromIndex gives for an index out of range, is not in the table and so
// comes back as -1.
int LiveryIndexFromHash(uint32_t hash)
{
    for (int i = 0; i < kNumLiveries; ++i)
        if (kLiveryHashes[i] == hash)
            return i;
    return -1;
}

bVector4 ComplementaryColour(const bVector4& colour, float range)
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
    bRGBToHSV(colour.x, colour.y, colour.z, &h, &s, &v);
    // A half turn is 0.5 and one subtraction wraps it: 0.75 becomes 1.25, then 0.25.
    h += 0.5f;
    if (h >= 1.0f)
        h -= 1.0f;
    bVector4 out{0.0f, 0.0f, 0.0f, colour.w};
    bHSVToRGB(h, s, 1.0f, &out.x, &out.y, &out.z);
    // With range 0.25 a channel of 0 becomes 0.25 and one of 1 becomes 0.75. The range must not be
    // negative, because std::clamp needs low to be no greater than high.
    const float low = 0.5f - range, high = 0.5f + range;
    out.x = std::clamp(out.x, low, high);
    out.y = std::clamp(out.y, low, high);
    out.z = std::clamp(out.z, low, high);
    return out;
}

bool ReadTreatmentSettings()
{
    const Attrib::Collection* c = Attrib::FindCollection(kTreatmentClassKey, kTreatmentCollectionKey);
    if (c == nullptr || c->GetClass() == nullptr || c->GetLayout() == nullptr)
        return false;
    // The collection's layout holds the floats; it must hold all eight that are read.
    if (c->GetClass()->GetLayoutSize() < 8 * sizeof(float))
        return false;
    float floats[8];
    std::memcpy(floats, c->GetLayout(), sizeof floats);
    static constexpr int kOrder[8] = {5, 7, 6, 4, 3, 1, 0, 2};
    // values[0] takes floats[5] and values[7] takes floats[2].
    for (int i = 0; i < 8; ++i)
        gTreatment.values[i] = floats[kOrder[i]];
    return true;
}

const TreatmentSettings& GetTreatmentSettings() { return gTreatment; }

void SetShowroomBackdrop(uint32_t textureKey)
{
    if (textureKey == gBackdropKey)
        return;
    gBackdropKey = textureKey;
    Seam<IShowroomBackdrop>::Get().ApplyTexture(textureKey);
}

uint32_t GetShowroomBackdropKey() { return gBackdropKey; }

const uint32_t* GetDamageLightBits() { return kDamageLightBits; }

const CarLightFlag* GetLightFlagTable() { return kLightFlags; }

uint32_t FindLightFlag(uint32_t function)
{
    // Function 0 matches the first entry and gives bit 1; the terminator is told by its bit, not
    // by its function.
    for (const CarLightFlag* f = kLightFlags; f->bit != 0; ++f)
        if (f->function == function)
            return f->bit;
    return 0;
}

void ResetWorldState()
{
    ICarWorldReset& world = Seam<ICarWorldReset>::Get();
    world.ResetWorldSimulation();
    world.ResetWorldObjects();
    if (world.GetGameMode() == 1)
        world.DisablePropGroups(4);
    else
        world.EnablePropGroups(4);
    world.FinishGameplayEntries(12);
    gWorldReset = WorldResetState{};
}

WorldResetState& GetWorldResetState() { return gWorldReset; }

const void* FindSortedEntry16(const void* entries, int low, int high, uint32_t key)
{
    if (entries == nullptr)
        return nullptr;
    const uint8_t* base = static_cast<const uint8_t*>(entries);
    // The range is half open: from low 0 and high 5 the first probe is 2, and a smaller key leaves
    // [0, 2). Among duplicate keys the result is whichever one a probe meets first.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        uint32_t k;
        std::memcpy(&k, base + size_t(mid) * 16, 4);
        if (key == k)
            return base + size_t(mid) * 16;
        if (key < k)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}
