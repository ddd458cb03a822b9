/*
 * Finds the attribute record that describes a render state, copies it and decodes it into the
 * kind's descriptor. Both base constructors work out a key, look the record up and capture its
 * bytes; the derived constructor then decodes them. Refresh repeats the capture and decode steps
 * for a later edit. The captured bytes also feed the store's content key, so they must be in place
 * before the asset is registered.
 */
#include "game/render/device/states/cRenderStateAssets.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Instance.h"
#include "host/Fatal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Indexed by the numeric value of eRenderStateKind, as is the size table below, so the order in
// both must follow the enum.
constexpr const char* kClassNames[4] = {"render_state_depthstencil", "render_state_blend", "render_state_rasterizer",
                                        "render_state_sampler"};
constexpr uint32_t kRecordSizes[4] = {kDepthStencilRecordSize, kBlendRecordSize, kRasterizerRecordSize,
                                      kSamplerRecordSize};

} // namespace

bool cRenderStoreAsset::SetName(const char* text)
{
    if (text == nullptr) {
        name[0] = 0;
        return true;
    }
    // The scan stops at kNameSize, so a result of 128 means the text does not fit: 127 characters
    // are kept whole and give true, 128 are cut to 127 and give false.
    const size_t n = strnlen(text, kNameSize);
    const size_t kept = n < kNameSize ? n : kNameSize - 1;
    std::memcpy(name, text, kept);
    name[kept] = 0;
    return n < kNameSize;
}

const char* RenderStateClassName(eRenderStateKind kind) { return kClassNames[int(kind)]; }
uint32_t RenderStateClassKey(eRenderStateKind kind)
{
    static const uint32_t keys[4] = {Attrib::StringToKey(kClassNames[0]), Attrib::StringToKey(kClassNames[1]),
                                     Attrib::StringToKey(kClassNames[2]), Attrib::StringToKey(kClassNames[3])};
    return keys[int(kind)];
}
uint32_t RenderStateDataKey()
{
    static const uint32_t key = Attrib::StringToKey("data");
    return key;
}
uint32_t RenderStateRecordSize(eRenderStateKind kind) { return kRecordSizes[int(kind)]; }

// Null means there is no collection, while a missing or short value yields the default block; the
// constructors use that difference to tell unresolved from resolved. The result is borrowed, so a
// caller that keeps the record must copy it.
const void* RenderStateRecordOf(eRenderStateKind kind, const Attrib::Collection* collection, bool* shortData)
{
    if (shortData)
        *shortData = false;
    if (collection == nullptr)
        return nullptr;
    const uint32_t size = RenderStateRecordSize(kind);
    Attrib::Instance instance(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute data = instance.Get(RenderStateDataKey());
    const void* value = data.IsValid() ? data.GetElementPointer(0) : nullptr;
    if (value == nullptr)
        return Attrib::DefaultData(size);
    // The bytes the value holds: its type's size, times the element count for an array.
    const uint64_t available = uint64_t(data.GetTypeDesc().GetSize()) * (data.GetNode()->IsArray() ? data.GetLength() : 1);
    // Capture copies the full record size, so a shorter value is replaced as a whole rather than
    // used in part.
    if (available < size) {
        if (shortData)
            *shortData = true;
        return Attrib::DefaultData(size);
    }
    return value;
}

const void* FindRenderStateRecord(eRenderStateKind kind, uint32_t collectionKey, bool* shortData)
{
    return RenderStateRecordOf(kind, Attrib::FindCollection(RenderStateClassKey(kind), collectionKey), shortData);
}

cRenderStateAsset::cRenderStateAsset(eRenderStateKind kind, int32_t idx, uint64_t key) : mKind(kind)
{
    index = idx;
    mKey = key;
    const void* record = FindRenderStateRecord(kind, uint32_t(key));
    if (record != nullptr) {
        collectionKey = key;
        Capture(record);
    } else {
        // Only searchKey is set here, so IndexKey falls back to it and a repeated request for the
        // same absent non-zero key finds this asset instead of making another.
        searchKey = key;
    }
}

cRenderStateAsset::cRenderStateAsset(eRenderStateKind kind, int32_t idx, const char* text) : mKind(kind)
{
    index = idx;
    if (!SetName(text))
        host::Reportf("%s: the state name \"%.40s...\" is longer than %zu characters and is cut", RenderStateClassName(kind),
                      text, kNameSize - 1);
    // Hashes the kept name, not the argument, so a cut name gets the same key that AcquireByName
    // looks up.
    mKey = RenderStoreNameKey(name);
    collectionKey = mKey;
    if (const void* record = FindRenderStateRecord(kind, uint32_t(mKey)))
        Capture(record);
}

cRenderStateAsset::~cRenderStateAsset()
{
    if (ownsSource)
        std::free(const_cast<void*>(source));
    source = nullptr;
    hasSource = ownsSource = false;
}

void cRenderStateAsset::Capture(const void* record)
{
    const uint32_t size = RenderStateRecordSize(mKind);
    // The size is fixed by the kind, so a later capture overwrites the same buffer.
    if (!ownsSource) {
        source = std::calloc(1, size);
        ownsSource = source != nullptr;
    }
    if (source == nullptr) {
        hasSource = false;
        return;
    }
    std::memcpy(const_cast<void*>(source), record, size);
    hasSource = true;
}

void cRenderStateAsset::DecodeSource()
{
    mError.clear();
    mFound = false;
    if (hasSource && source != nullptr)
        mFound = Decode(source, &mError);
    // Also wipes anything a refused record may have written to the descriptor before it failed.
    if (!mFound)
        ClearDesc();
    if (!mError.empty())
        host::Reportf("%s \"%s\" (key 0x%08X): %s; the state is left empty", RenderStateClassName(mKind), name,
                      uint32_t(mKey), mError.c_str());
}

void cRenderStateAsset::Refresh(const void* record)
{
    if (record != nullptr)
        Capture(record);
    else
        hasSource = false;
    DecodeSource();
}

// Decoding waits for the derived constructor because Decode is pure virtual in the base, and desc
// does not exist yet while the base constructor runs.
#define NR_STATE_ASSET(Class, Kind, Decoder)                                                                         \
    Class::Class(int32_t idx, uint64_t key) : cRenderStateAsset(Kind, idx, key) { DecodeSource(); }                  \
    Class::Class(int32_t idx, const char* text) : cRenderStateAsset(Kind, idx, text) { DecodeSource(); }             \
    Class::~Class() = default;                                                                                       \
    bool Class::Decode(const void* record, std::string* error) { return Decoder(record, &desc, error); }

// The base constructor finds and copies the record; the kind's constructor decodes it.
NR_STATE_ASSET(cDepthStencilStateAsset, eRenderStateKind::DepthStencil, DecodeDepthStencilRecord)
NR_STATE_ASSET(cBlendStateAsset, eRenderStateKind::Blend, DecodeBlendRecord)
NR_STATE_ASSET(cRasterizerStateAsset, eRenderStateKind::Rasterizer, DecodeRasterizerRecord)
NR_STATE_ASSET(cSamplerStateAsset, eRenderStateKind::Sampler, DecodeSamplerRecord)
#undef NR_STATE_ASSET
