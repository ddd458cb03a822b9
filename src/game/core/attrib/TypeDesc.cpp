#include "game/core/attrib/TypeDesc.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/attrib/Vault.h"
#include "game/core/UCrc32.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Attrib {

void TypeDesc::Construct(void* value) const
{
    if (CanConstruct())
        handler->Construct(value, 0);
    else
        std::memset(value, 0, GetSize());
}

void TypeDesc::Destruct(void* value) const
{
    if (CanDestruct())
        handler->Destruct(value);
}

void TypeDesc::Clean(void* value) const
{
    if (CanClean())
        handler->Clean(value);
}

void TypeDesc::ForgetLoadedState(void* value) const
{
    if (handler)
        handler->ForgetLoadedState(value);
}

void PrepareLoadedValue(const TypeDesc& type, void* value)
{
    type.ForgetLoadedState(value);
    if (type.CanConstruct())
        type.Construct(value);
}

void TypeDesc::Copy(void* destination, const void* source) const
{
    if (handler)
        handler->Copy(destination, source);
    else if (destination != source)
        std::memmove(destination, source, GetSize());
}

const ITypeHandler* SearchHandlerTree(const TypeHandlerEntry* table, size_t size, uint32_t typeKey)
{
    size_t i = 0;
    while (i < size) {
        if (typeKey == table[i].key)
            return table[i].handler;
        i = typeKey < table[i].key ? 2 * i + 1 : 2 * i + 2;
    }
    return nullptr;
}

namespace {

// In-order walk of the implicit tree assigns the sorted entries.
void Fill(const TypeHandlerEntry* sorted, size_t size, TypeHandlerEntry* tree, size_t node, size_t& next)
{
    if (node >= size)
        return;
    Fill(sorted, size, tree, 2 * node + 1, next);
    tree[node] = sorted[next++];
    Fill(sorted, size, tree, 2 * node + 2, next);
}

// References: Destruct and Clean release the cache; Copy assigns (taking a reference); a reference
// that arrives in loaded data starts without a cache. Only values of a whole reference's size are
// handled: a type table that gives the reference type fewer bytes has plain bytes, whose clean-up
// would otherwise write a cache word past each value.
class RefSpecHandler final : public ITypeHandler {
public:
    constexpr RefSpecHandler() : ITypeHandler(kDestruct | kCopy | kClean) {}
    uint32_t GetValueSize() const override { return sizeof(RefSpec); }
    void Construct(void* value, int) const override { new (value) RefSpec(); }
    void Destruct(void* value) const override { static_cast<RefSpec*>(value)->Clean(); }
    void Copy(void* destination, const void* source) const override
    {
        *static_cast<RefSpec*>(destination) = *static_cast<const RefSpec*>(source);
    }
    void Clean(void* value) const override { static_cast<RefSpec*>(value)->Clean(); }
    void ForgetLoadedState(void* value) const override { static_cast<RefSpec*>(value)->ForgetLoadedCache(); }
};

const RefSpecHandler gRefSpecHandler;

// Curves: Copy clones the arrays (self-copies leave the value as it is), Destruct frees owned arrays
// and leaves an empty curve. Loaded curves point at their loader's arrays, which are never freed here.
void ResetCurve(Curve& c)
{
    c.~Curve();
    new (&c) Curve();
}

// One stored curve into a native one (see StoredCurveLayout).
bool DecodeCurve(Curve& c, const uint8_t* s, const Vault& vault)
{
    using L = StoredCurveLayout;
    uint32_t counts[3];
    const uint32_t slots[3] = {L::kX, L::kY, L::kY2};
    float* arrays[3] = {};
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&counts[k], s + slots[k] + 4, 4);
        if (counts[k] > L::kMaxCount || counts[k] != counts[0])
            return false;
        if (counts[k] == 0)
            continue;
        Vault::Resolved r;
        if (!vault.Lookup(s + slots[k], r) || !r.pointer || !r.end || r.end < r.pointer ||
            uint64_t(r.end - r.pointer) < uint64_t(counts[k]) * 4 || reinterpret_cast<uintptr_t>(r.pointer) % 4)
            return false;
        arrays[k] = reinterpret_cast<float*>(r.pointer);
    }
    ResetCurve(c);
    std::memcpy(&c.xMin, s + L::kRanges, 4);
    std::memcpy(&c.xMax, s + L::kRanges + 4, 4);
    std::memcpy(&c.yMin, s + L::kRanges + 8, 4);
    std::memcpy(&c.yMax, s + L::kRanges + 12, 4);
    std::memcpy(&c.fifth, s + L::kFifth, 4);
    c.X = arrays[0], c.xCount = int(counts[0]);
    c.Y = arrays[1], c.yCount = int(counts[1]);
    c.Y2 = arrays[2], c.y2Count = int(counts[2]);
    c.owned = 0; // the arrays belong to the loaded data
    return true;
}

class CurveHandler final : public ITypeHandler {
public:
    constexpr CurveHandler() : ITypeHandler(kDestruct | kCopy) {}
    void Construct(void* value, int) const override { new (value) Curve(); }
    void Destruct(void* value) const override { ResetCurve(*static_cast<Curve*>(value)); }
    void Copy(void* destination, const void* source) const override
    {
        static_cast<Curve*>(destination)->Clone(*static_cast<const Curve*>(source));
    }
    void Clean(void*) const override {}
    void ForgetLoadedState(void* value) const override { static_cast<Curve*>(value)->owned = 0; }
    uint32_t GetValueSize() const override { return kCurveValueSize; }
    uint32_t GetStoredSize() const override { return StoredCurveLayout::kSize; }
    bool DecodeStored(void* value, const uint8_t* stored, const Vault& vault) const override
    {
        return DecodeCurve(*static_cast<Curve*>(value), stored, vault);
    }
};

class AxlePairCurveHandler final : public ITypeHandler {
public:
    constexpr AxlePairCurveHandler() : ITypeHandler(kDestruct | kCopy) {}
    void Construct(void* value, int) const override { new (value) AxlePairCurve(); }
    void Destruct(void* value) const override
    {
        auto* v = static_cast<AxlePairCurve*>(value);
        ResetCurve(v->Front);
        ResetCurve(v->Rear);
    }
    void Copy(void* destination, const void* source) const override
    {
        auto* d = static_cast<AxlePairCurve*>(destination);
        const auto* s = static_cast<const AxlePairCurve*>(source);
        d->Front.Clone(s->Front);
        d->Rear.Clone(s->Rear);
    }
    void Clean(void*) const override {}
    void ForgetLoadedState(void* value) const override
    {
        auto* v = static_cast<AxlePairCurve*>(value);
        v->Front.owned = 0;
        v->Rear.owned = 0;
    }
    uint32_t GetValueSize() const override { return kAxlePairCurveValueSize; }
    uint32_t GetStoredSize() const override { return kStoredAxlePairCurveSize; }
    bool DecodeStored(void* value, const uint8_t* stored, const Vault& vault) const override
    {
        auto* v = static_cast<AxlePairCurve*>(value);
        return DecodeCurve(v->Front, stored, vault) && DecodeCurve(v->Rear, stored + StoredCurveLayout::kSize, vault);
    }
};

const CurveHandler gCurveHandler;
const AxlePairCurveHandler gAxlePairCurveHandler;

// Texts: in memory a native pointer to a NUL-terminated string; loaded data stores a 32-bit pointer
// slot, resolved through the vault to a string that must end inside its block (an empty slot is a
// null text). Loaded texts point into their vault's data and are never freed here.
class TextHandler final : public ITypeHandler {
public:
    constexpr TextHandler() : ITypeHandler(kCopy) {}
    void Construct(void* value, int) const override { std::memset(value, 0, sizeof(const char*)); }
    void Destruct(void*) const override {}
    void Copy(void* destination, const void* source) const override
    {
        std::memmove(destination, source, sizeof(const char*));
    }
    void Clean(void*) const override {}
    uint32_t GetValueSize() const override { return kTextValueSize; }
    uint32_t GetStoredSize() const override { return kStoredTextSize; }
    bool DecodeStored(void* value, const uint8_t* stored, const Vault& vault) const override
    {
        const char* text = nullptr;
        Vault::Resolved r;
        if (vault.Lookup(stored, r)) {
            if (!r.pointer || !r.end || r.end <= r.pointer || !std::memchr(r.pointer, 0, size_t(r.end - r.pointer)))
                return false;
            text = reinterpret_cast<const char*>(r.pointer);
        } else {
            uint32_t word;
            std::memcpy(&word, stored, 4);
            if (word != 0)
                return false; // a pointer without a fix-up
        }
        std::memcpy(value, &text, sizeof text);
        return true;
    }
};

const TextHandler gTextHandler;

// Name keys ("Attrib::StringKey"): in memory {32-bit key, native text pointer}; loaded data stores
// {key, 32-bit text pointer slot}, the text resolved as a plain text is.
struct StringKeyValue {
    uint32_t key;
    const char* text;
};
constexpr uint32_t kStoredStringKeySize = 8;

class StringKeyHandler final : public ITypeHandler {
public:
    constexpr StringKeyHandler() : ITypeHandler(kCopy) {}
    void Construct(void* value, int) const override { new (value) StringKeyValue{0, nullptr}; }
    void Destruct(void*) const override {}
    void Copy(void* destination, const void* source) const override
    {
        std::memmove(destination, source, sizeof(StringKeyValue));
    }
    void Clean(void*) const override {}
    uint32_t GetValueSize() const override { return sizeof(StringKeyValue); }
    uint32_t GetStoredSize() const override { return kStoredStringKeySize; }
    bool DecodeStored(void* value, const uint8_t* stored, const Vault& vault) const override
    {
        StringKeyValue v{0, nullptr};
        std::memcpy(&v.key, stored, 4);
        const bool ok = gTextHandler.DecodeStored(&v.text, stored + 4, vault);
        std::memcpy(value, &v, sizeof v);
        return ok;
    }
};

const StringKeyHandler gStringKeyHandler;

struct HandlerTable {
    static constexpr size_t kSize = 5;
    TypeHandlerEntry tree[kSize];
    HandlerTable()
    {
        TypeHandlerEntry sorted[kSize] = {
            {UCrc32::Constant("Attrib::RefSpec"), &gRefSpecHandler},
            {UCrc32::Constant("Curve"), &gCurveHandler},
            {UCrc32::Constant("AxlePairCurve"), &gAxlePairCurveHandler},
            {UCrc32::Constant("Qv::Reflection::Text"), &gTextHandler},
            {UCrc32::Constant("Attrib::StringKey"), &gStringKeyHandler},
        };
        std::sort(sorted, sorted + kSize, [](const auto& a, const auto& b) { return a.key < b.key; });
        BuildHandlerTree(sorted, kSize, tree);
    }
};

} // namespace

void BuildHandlerTree(const TypeHandlerEntry* sorted, size_t size, TypeHandlerEntry* tree)
{
    size_t next = 0;
    Fill(sorted, size, tree, 0, next);
}

const ITypeHandler* FindTypeHandler(uint32_t typeKey)
{
    static const HandlerTable table;
    return SearchHandlerTree(table.tree, HandlerTable::kSize, typeKey);
}

} // namespace Attrib
