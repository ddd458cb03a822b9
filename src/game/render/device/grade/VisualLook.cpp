/*
 * Reads, writes and mixes visual looks through one table that gives each attribute's key, size and
 * blend rule. Get and Set look the key up there first, so a key outside the table is neither read
 * nor written. Blend computes a value for every table entry from two looks, then stores them
 * through Set in a separate write order. SelectBase instead binds the target to one of three base
 * looks and carries two values over from a source look; a process-wide override can replace the
 * mode it is given.
 */
#include "game/render/device/grade/VisualLook.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"

#include <algorithm>
#include <cstring>

namespace VisualLook {
namespace {

// Pairs: D = 0xc182cb37 / 0xb9cf9326, C = 0x12631d77 / 0xa222b3b5, B = 0x20752af8 / 0x8060b924,
// A = 0x1dc5d45f / 0xdc4d3cc5.
const AttributeInfo kAttributes[kAttributeCount] = {
    {0x4cc61f33u, 4, Rule::Lerp, 0},
    {0x096b287cu, 4, Rule::Lerp, 0},
    {0x220ef7d4u, 16, Rule::Lerp, 0},
    {0xd32994fdu, 4, Rule::Lerp, 0},
    {0xd5f579adu, 16, Rule::Lerp, 0},
    {0xf30dce85u, 4, Rule::Lerp, 0},
    {0xbdef95d5u, 4, Rule::Lerp, 0},
    {0x631371e3u, 4, Rule::Lerp, 0},
    {0x9b41e277u, 4, Rule::Lerp, 0},
    {0xbb2f510du, 4, Rule::Lerp, 0},
    {0x185be481u, 4, Rule::Lerp, 0},
    {0xe6bb6a96u, 4, Rule::Lerp, 0},
    {0xc182cb37u, 12, Rule::PairColour, 0xb9cf9326u},
    {0xb9cf9326u, 4, Rule::PairOne, 0},
    {0x12631d77u, 12, Rule::PairColour, 0xa222b3b5u},
    {0xa222b3b5u, 4, Rule::PairOne, 0},
    {0xe268247fu, 4, Rule::Lerp, 0},
    {0xb51af56cu, 4, Rule::Lerp, 0},
    {0x8f38d8f7u, 4, Rule::Copy, 0},
    {0xfdc0a311u, 4, Rule::Lerp, 0},
    {0xd8f56963u, 4, Rule::Lerp, 0},
    {0x20752af8u, 12, Rule::PairColour, 0x8060b924u},
    {0x8060b924u, 4, Rule::PairOne, 0},
    {0x1dc5d45fu, 12, Rule::PairColour, 0xdc4d3cc5u},
    {0xdc4d3cc5u, 4, Rule::PairOne, 0},
    {0xf82ef177u, 4, Rule::Lerp, 0},
    {0x5f3c91f8u, 4, Rule::Lerp, 0},
    {0xfd53ca8du, 4, Rule::Lerp, 0},
    {0x5eba4fd3u, 4, Rule::Lerp, 0},
};

// Must hold the same keys as kAttributes, each once: Blend uses every lookup result without a null
// check, and a key left out here would never be written. Each pair's intensity comes just before
// its colour.
const uint32_t kWriteOrder[kAttributeCount] = {
    0xbdef95d5u, 0x4cc61f33u, 0x096b287cu, 0x631371e3u, 0xf30dce85u, 0xd5f579adu, 0xd32994fdu, 0x220ef7d4u,
    0xf82ef177u, 0xd8f56963u, 0x5f3c91f8u, 0xdc4d3cc5u, 0x1dc5d45fu, 0x8060b924u, 0x20752af8u, 0xe268247fu,
    0xe6bb6a96u, 0x9b41e277u, 0xa222b3b5u, 0xbb2f510du, 0x12631d77u, 0x185be481u, 0xb9cf9326u, 0xc182cb37u,
    0x5eba4fd3u, 0xfd53ca8du, 0x8f38d8f7u, 0xfdc0a311u, 0xb51af56cu,
};

// The base looks by mode, and the two source attributes copied into each.
struct BaseLook {
    // valueA and valueB are attribute keys to read from the source look, not the values
    // themselves.
    uint32_t collection, valueA, valueB;
};
const BaseLook kBaseLooks[3] = {
    {0xf6f9ef57u, 0x200bd0deu, 0x817083bfu},
    {0x70cb0869u, 0x362ca92bu, 0x60f306a7u},
    {0xd04f3605u, 0xb5b57c39u, 0xcf322fd7u},
};
constexpr uint32_t kBaseValueAKey = 0xb51af56cu;
constexpr uint32_t kBaseValueBKey = 0x5f3c91f8u;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

void ReadFloats(const Attrib::Instance& look, const AttributeInfo& info, float* out)
{
    // Only called with table entries, for which Get falls back to default data rather than null.
    // The caller's buffer must hold four floats, the largest size in the table.
    const void* p = Get(look, info.key);
    std::memcpy(out, p, info.bytes);
}

} // namespace

const AttributeInfo* Attributes() { return kAttributes; }
const uint32_t* BlendWriteOrder() { return kWriteOrder; }

const AttributeInfo* FindAttribute(uint32_t key)
{
    // The result points into kAttributes itself, which lets Blend turn it back into an index by
    // subtraction.
    for (const AttributeInfo& a : kAttributes)
        if (a.key == key)
            return &a;
    return nullptr;
}

uint32_t LookClassKey()
{
    static const uint32_t key = Attrib::StringToKey("visuallook");
    return key;
}

int& ModeOverride()
{
    static int mode = -1;
    return mode;
}

const void* Get(const Attrib::Instance& look, uint32_t key)
{
    const AttributeInfo* info = FindAttribute(key);
    if (!info)
        return nullptr;
    // A value shorter than the attribute's bytes reads as the default data.
    if (const void* p = look.GetAttributePointerOfSize(key, 0, info->bytes))
        return p;
    return Attrib::DefaultData(info->bytes);
}

bool Set(Attrib::Instance& target, uint32_t key, const void* value)
{
    const AttributeInfo* info = FindAttribute(key);
    if (!info || !value || !target.IsDynamic())
        return false;
    void* p = target.GetAttributePointer(key, 0);
    if (!p)
        return false;
    // The attribute's full size is copied whatever the caller passed, so a 12-byte colour needs
    // three floats behind the pointer. memmove allows the value to lie in the target's own data.
    std::memmove(p, value, info->bytes);
    return true;
}

void Blend(Attrib::Instance& target, const Attrib::Instance& from, const Attrib::Instance& to, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (!target.GetCollection() || !from.GetCollection() || !to.GetCollection() || !target.IsDynamic())
        return;
    // Everything is read before anything is written, so a target that is also a source blends
    // from its old values.
    float values[kAttributeCount][4] = {};
    for (int i = 0; i < kAttributeCount; ++i) {
        const AttributeInfo& info = kAttributes[i];
        float a[4] = {}, b[4] = {};
        ReadFloats(from, info, a);
        ReadFloats(to, info, b);
        const int n = info.bytes / 4;
        switch (info.rule) {
        case Rule::Lerp:
            for (int c = 0; c < n; ++c)
                values[i][c] = Lerp(a[c], b[c], t);
            break;
        // Colours are multiplied by their intensity before mixing, and the intensity is then
        // written as 1 so it is not applied twice. Colour 0.5 at intensity 2 and colour 1 at
        // intensity 4 give 2.5 at t = 0.5; mixing colour and intensity separately would give 0.75
        // * 3 = 2.25.
        case Rule::PairColour: {
            const float ia = *static_cast<const float*>(Get(from, info.intensityKey));
            const float ib = *static_cast<const float*>(Get(to, info.intensityKey));
            for (int c = 0; c < n; ++c)
                values[i][c] = Lerp(a[c] * ia, b[c] * ib, t);
            break;
        }
        case Rule::PairOne:
            values[i][0] = 1.0f;
            break;
        case Rule::Copy:
            // The first look's value is kept at every t, even at 1. One float is enough because
            // the table's only Copy entry is 4 bytes.
            values[i][0] = a[0];
            break;
        }
    }
    for (uint32_t key : kWriteOrder) {
        const AttributeInfo* info = FindAttribute(key);
        // Values are stored in table order, not write order, so the entry's position in the table
        // picks the row.
        Set(target, key, values[info - kAttributes]);
    }
}

void SelectBase(Attrib::Instance& target, const Attrib::Instance& source, int mode)
{
    // The override is applied before the range check, so an override outside 0 to 2 makes the call
    // do nothing, even when the caller's mode was valid.
    if (ModeOverride() != -1)
        mode = ModeOverride();
    if (mode < 0 || mode > 2)
        return;
    const BaseLook& base = kBaseLooks[mode];
    // An unbound target has no class to search in, so the look class is used instead.
    const uint32_t classKey = target.GetCollection() ? target.GetClassKey() : LookClassKey();
    target.SetCollection(Attrib::FindCollection(classKey, base.collection));
    // A value the source lacks becomes 0 and is still handed to Set, which can replace the base
    // look's own value with 0.
    const float a = source.ValueOr<float>(base.valueA, 0.0f);
    const float b = source.ValueOr<float>(base.valueB, 0.0f);
    Set(target, kBaseValueAKey, &a);
    Set(target, kBaseValueBKey, &b);
}

} // namespace VisualLook
