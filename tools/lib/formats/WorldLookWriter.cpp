/*
 * Writes two attribute classes into a vault. For each class the definitions are first gathered
 * from all its specs and added with the class; then every spec becomes a collection with a fixed
 * layout in the data block and a node per keyed value. Definitions and nodes take type and size
 * from the same two helpers, which choose by the number of floats. The pack function registers the
 * types these helpers can name before it adds either class.
 */
#include "formats/WorldLookWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace nrtools {
namespace {

constexpr uint8_t kLookDefNoDefault = 0x08;
// An inline node carries the value in its own word; in a pointer node that word is the offset
// returned by AddData.
constexpr uint8_t kLookNodeInline = 0x40;
constexpr uint8_t kLookPointerNode = 0x00;

uint32_t LookTypeKey(size_t floats)
{
    return Attrib::StringToKey(floats >= 4 ? "UMath::Vector4" : floats == 3 ? "Attrib::Types::Vector3" : "float");
}

// The thresholds must match those of LookTypeKey, or a value would be stored with a size that
// differs from its type's.
uint16_t LookTypeBytes(size_t floats) { return uint16_t(floats >= 4 ? 16 : floats == 3 ? 12 : 4); }

void LookPutF32(std::vector<uint8_t>& b, size_t offset, float f) { std::memcpy(b.data() + offset, &f, 4); }

uint32_t LookFloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A keyed value as a node: one float inline, more as a pointer into the data block.
VaultNode LookValueNode(VaultWriter& w, uint32_t key, const std::vector<float>& floats)
{
    // An empty list is written as an inline 0.0.
    if (floats.size() <= 1)
        return {key, LookFloatBits(floats.empty() ? 0.0f : floats[0]), LookTypeKey(1), kLookNodeInline};
    std::vector<uint8_t> bytes(LookTypeBytes(floats.size()), 0);
    // The second bound drops floats beyond the type's size: five floats become a 16-byte vector of
    // the first four.
    for (size_t i = 0; i < floats.size() && i * 4 < bytes.size(); ++i)
        LookPutF32(bytes, i * 4, floats[i]);
    return {key, w.AddData(bytes.data(), bytes.size()), LookTypeKey(floats.size()), kLookPointerNode};
}

// The class definitions of every keyed value the collections use (size from the first use).
template <typename Spec>
std::vector<VaultDefinition> LookDefinitions(const std::vector<Spec>& specs, bool withInts)
{
    std::vector<VaultDefinition> defs;
    // Shared by the float and int passes, so a key gets one definition even when many specs use
    // it. The first use also fixes the type, so a key should have the same number of floats in
    // every spec.
    std::set<uint32_t> seen;
    for (const Spec& s : specs) {
        for (const auto& [key, floats] : s.values)
            if (seen.insert(key).second)
                defs.push_back({key, LookTypeKey(floats.size()), 0, LookTypeBytes(floats.size()), 0, kLookDefNoDefault});
        // Treatment looks have no `ints` member; the compile-time test lets one template serve
        // both spec types.
        if constexpr (requires { s.ints; }) {
            if (withInts)
                for (const auto& [key, value] : s.ints)
                    if (seen.insert(key).second)
                        defs.push_back({key, Attrib::StringToKey("int32_t"), 0, 4, 0, kLookDefNoDefault});
        }
    }
    return defs;
}

} // namespace

void AddTreatmentLookClass(VaultWriter& w, const std::vector<TreatmentLookSpec>& looks)
{
    VaultClass c;
    c.key = kTreatmentLookClass;
    c.collectionSlots = 32;
    c.layoutSize = 80;
    c.definitions = LookDefinitions(looks, false);
    w.AddClass(c);
    for (const TreatmentLookSpec& look : looks) {
        std::vector<uint8_t> layout(80, 0);
        // The points go to bytes 4, 20, 36 and 52. The floats between them are not set from the
        // spec and stay zero.
        for (int i = 0; i < 4; ++i)
            LookPutF32(layout, size_t(4 * (1 + 4 * i)), look.curve[i]);
        LookPutF32(layout, 16 * 4, look.scale);
        LookPutF32(layout, 17 * 4, look.defaultRate);
        LookPutF32(layout, 18 * 4, look.threshold);
        VaultCollection col;
        col.key = look.key;
        col.classKey = c.key;
        col.hasLayout = true;
        col.layoutOffset = w.AddData(layout.data(), layout.size());
        for (const auto& [key, floats] : look.values)
            col.nodes.push_back(LookValueNode(w, key, floats));
        w.AddCollection(col);
    }
}

void AddVisualStyleClass(VaultWriter& w, const std::vector<VisualStyleSpec>& styles)
{
    VaultClass c;
    c.key = kVisualStyleClass;
    c.collectionSlots = 32;
    c.layoutSize = 8;
    c.definitions = LookDefinitions(styles, true);
    w.AddClass(c);
    for (const VisualStyleSpec& style : styles) {
        // The data block receives 16 bytes although the class declares a layout of 8; the second
        // half is zero.
        std::vector<uint8_t> layout(16, 0);
        LookPutF32(layout, 0, style.azimuth);
        LookPutF32(layout, 4, style.heading);
        VaultCollection col;
        col.key = style.key;
        col.classKey = c.key;
        col.hasLayout = true;
        col.layoutOffset = w.AddData(layout.data(), layout.size());
        for (const auto& [key, floats] : style.values)
            col.nodes.push_back(LookValueNode(w, key, floats));
        // Integers are always inline, as their 32-bit pattern: -1 is stored as 0xFFFFFFFF.
        for (const auto& [key, value] : style.ints)
            col.nodes.push_back({key, uint32_t(value), Attrib::StringToKey("int32_t"), kLookNodeInline});
        w.AddCollection(col);
    }
}

std::vector<uint8_t> WriteWorldLookVaultPack(const std::vector<TreatmentLookSpec>& looks,
                                             const std::vector<VisualStyleSpec>& styles)
{
    VaultWriter w("db");
    // The names and sizes must agree with LookTypeKey, LookTypeBytes and the "int32_t"
    // definitions, since nodes refer to a type only by the key of its name.
    w.AddDatabase(8, 256,
                  {{"float", 4}, {"int32_t", 4}, {"Attrib::Types::Vector3", 12}, {"UMath::Vector4", 16}});
    // An empty list leaves its class out altogether, rather than adding a class without
    // collections.
    if (!looks.empty())
        AddTreatmentLookClass(w, looks);
    if (!styles.empty())
        AddVisualStyleClass(w, styles);
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
