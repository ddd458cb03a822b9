/*
 * Reads the vertex usage library, turns its semantic and type names into Direct3D 9 vertex
 * declarations, and hands out shader ids. LoadUsages walks the image with an eUsageCursor,
 * EffectUsage::Read fills the element lists for the wanted platforms, and CreateDeclarations
 * passes them through BuildVertexElements to the device. The element lists stay in memory
 * afterwards, so RecreateDeclarations can make the device objects again without the file. The
 * current manager is a plain global pointer, set from outside and not owned here.
 */
#include "game/render/device/states/cEffectManager.h"

#include "game/core/string/bString.h"
#include "game/render/device/states/cShaderProgram.h"
#include "host/Fatal.h"
#include "host/d3d9/D3D9.h"

#include <cstdio>
#include <cstring>

using namespace host::d3d9;

// The position in this array is the usage number stored in a packed element. ParseSemantic finds
// it, and kSemanticD3DUsage must keep the same order.
const char* const kSemanticNames[kSemanticCount] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",
                                                    "PSIZE",    "TEXCOORD",    "TANGENT",      "BINORMAL",
                                                    "TESSFACTOR", "COLOR",     "FOG"};
// Not the identity: D3DDECLUSAGE has POSITIONT at 9, which has no name here, so COLOR at index 9
// maps to 10 and FOG at index 10 to 11.
const uint8_t kSemanticD3DUsage[kSemanticCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
// The name, Direct3D type and byte size arrays share one index, so a new type needs an entry at
// the same place in all three. "float3" is index 2: D3DDECLTYPE_FLOAT3 and 12 bytes.
const char* const kVertexTypeNames[kVertexTypeCount] = {
    "float",   "float2",      "float3",      "float4",      "color",       "half2", "half4",
    "dec4n",   "short2n",     "short4n",     "short2n_10x", "short4n_10x", "short2n_32x",
    "short4n_32x", "cmp3n",   "ubyte4",      "ubyte4n",     "uint1",       "none"};
// Several names share one Direct3D type, such as the three short2n forms. 17 is
// D3DDECLTYPE_UNUSED, given to names without a Direct3D 9 type of their own.
const uint8_t kVertexTypeD3DType[kVertexTypeCount] = {0, 1, 2, 3, 4, 15, 16, 17, 9, 10, 9, 10, 9, 10, 17, 5, 8, 17, 17};
// Sizes in bytes; BuildVertexElements adds them up to get offsets and strides.
const uint8_t kVertexTypeSize[kVertexTypeCount] = {4, 8, 12, 16, 4, 4, 8, 4, 4, 8, 4, 8, 4, 8, 4, 4, 4, 1, 0};

namespace {

cEffectManager* gEffectManager = nullptr;

// The capacity message of the usage file (printed to standard output).
std::string TooMany(const char* what, int limit)
{
    // Besides printing the message, returns it, so that the caller can pass the same text on
    // through Fail.
    char text[200];
    std::snprintf(text, sizeof text,
                  "ERROR: Too many %s specified.  Limit is %i, you will either have to decrease the # of %s or "
                  "increase the size.\n",
                  what, limit, what);
    std::fputs(text, stdout);
    std::fflush(stdout);
    return text;
}

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

} // namespace

// Compares without regard to case. Null equals nothing, not even null, and a name that fills
// kEffectLookupBuffer or more matches nothing, itself included.
bool EffectNamesEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    const size_t na = strnlen(a, kEffectLookupBuffer), nb = strnlen(b, kEffectLookupBuffer);
    if (na >= kEffectLookupBuffer || nb >= kEffectLookupBuffer || na != nb)
        return false;
    for (size_t i = 0; i < na; ++i)
        if (bToUpperChar(a[i]) != bToUpperChar(b[i]))
            return false;
    return true;
}

// Builds the value byte by byte, so the data needs no alignment. With fewer than 4 bytes left the
// cursor does not move.
bool eUsageCursor::ReadU32(uint32_t* out)
{
    if (at == nullptr || end - at < 4)
        return false;
    *out = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    at += 4;
    return true;
}

// Reads a length and that many bytes. A null out skips the string but still moves the cursor past
// it.
bool eUsageCursor::ReadString(std::string* out, uint32_t maxLength)
{
    uint32_t n = 0;
    const uint8_t* start = at;
    if (!ReadU32(&n))
        return false;
    if (n > uint32_t(end - at) || n > maxLength) {
        // Back to the length word, so a failed read moves nothing and EffectUsage::Read can look
        // at the length again to choose its message.
        at = start;
        return false;
    }
    if (out)
        out->assign(reinterpret_cast<const char*>(at), n);
    at += n;
    return true;
}

// Splits a semantic into name and index, ignoring the case of the name: "texcoord3" gives the
// TEXCOORD usage with index 3, and "NORMAL" has no digit to set one.
ParsedSemantic ParseSemantic(const char* text)
{
    ParsedSemantic p;
    if (text == nullptr)
        return p;
    char upper[64];
    size_t k = 0;
    for (; text[k] != 0; ++k) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            // Reading ends at the first digit, so whatever follows it is not looked at.
            p.index = uint8_t(c - '0');
            break;
        }
        if (k + 1 >= sizeof upper)
            return ParsedSemantic{};  // longer than any name: unknown
        upper[k] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    upper[k] = 0;
    for (int i = 0; i < kSemanticCount; ++i)
        if (std::strcmp(upper, kSemanticNames[i]) == 0) {
            p.usage = uint8_t(i);
            return p;
        }
    // An unknown name falls back to usage 0, POSITION, and keeps the index that was read.
    p.usage = 0;
    return p;
}

// Unlike ParseSemantic this match is case-sensitive: "float3" is found, "FLOAT3" gives kTypeNone.
uint8_t ParseTypeName(const char* text)
{
    if (text == nullptr)
        return kTypeNone;
    for (int i = 0; i < kVertexTypeCount; ++i)
        if (std::strcmp(text, kVertexTypeNames[i]) == 0)
            return uint8_t(i);
    return kTypeNone;
}

// Lays out the elements in list order without gaps, each stream on its own. float3, color and
// float2 on stream 0 get offsets 0, 12 and 16 and leave a stride of 24. The caller's array needs
// room for one entry more than the list holds, for the end marker. Returns the element count
// without that marker.
uint32_t BuildVertexElements(eVertexElementList& list, D3DVERTEXELEMENT9* out, uint32_t* texcoordCount)
{
    uint32_t offsets[4] = {};  // streams 0..2, and one counter for any other stream
    uint32_t texcoords = 0;
    const uint32_t n = list.count < uint32_t(eVertexElementList::kMaxElements) ? list.count
                                                                               : uint32_t(eVertexElementList::kMaxElements);
    for (uint32_t i = 0; i < n; ++i) {
        const ePackedVertexElement& e = list.elements[i];
        // Both numbers index the tables below, so a value out of range is replaced before it is
        // used.
        const uint8_t type = e.type < kVertexTypeCount ? e.type : kTypeNone;
        const uint8_t usage = e.usage < kSemanticCount ? e.usage : 0;
        const uint32_t slot = e.stream < 3 ? e.stream : 3;
        D3DVERTEXELEMENT9& d = out[i];
        d.Stream = e.stream;
        d.Offset = WORD(offsets[slot]);
        d.Type = kVertexTypeD3DType[type];
        d.Method = 0;
        d.Usage = kSemanticD3DUsage[usage];
        d.UsageIndex = e.usageIndex;
        offsets[slot] += kVertexTypeSize[type];
        // Written back to the caller's list as a running total; the last element of a stream
        // leaves its full stride.
        if (slot < 3)
            list.strides[slot] = offsets[slot];
        if (usage == kUsageTexcoord)
            ++texcoords;
    }
    out[n] = D3DDECL_END();
    if (texcoordCount)
        *texcoordCount = texcoords;
    return n;
}

cEffectManager::EffectUsage::~EffectUsage() { ReleaseDeclarations(); }

// SafeRelease is applied to every slot, and the element lists are untouched, so CreateDeclarations
// can run again afterwards.
void cEffectManager::EffectUsage::ReleaseDeclarations()
{
    for (IDirect3DVertexDeclaration9*& d : declarations)
        SafeRelease(d);
}

// Reads one usage record: name, flag, geometry types with their platforms and elements, then extra
// records. Parts that are not kept must still be read, because the format has no sizes to jump by.
// A failure leaves the object half filled, and LoadUsages throws it away.
bool cEffectManager::EffectUsage::Read(eUsageCursor& c, const char* const* platforms, int platformCount,
                                       std::string* error)
{
    std::string text;
    uint32_t word = 0;
    // One less than the buffer, which leaves room for the closing zero.
    if (!c.ReadString(&text, kNameSize - 1)) {
        uint32_t n = 0;
        // A copy of the cursor rereads the length to tell a name that is whole but too long from
        // one that is cut short.
        eUsageCursor peek = c;
        if (peek.ReadU32(&n) && n > kNameSize - 1 && n <= uint32_t(peek.end - peek.at))
            return Fail(error, "a usage name of " + std::to_string(n) + " characters is longer than 63");
        return Fail(error, "the usage record is cut short (name)");
    }
    std::memcpy(name, text.data(), text.size());
    name[text.size()] = 0;
    if (!c.ReadU32(&word))
        return Fail(error, std::string("usage \"") + name + "\" is cut short (flag)");
    transparent = word != 0;
    uint32_t geometryCount = 0;
    if (!c.ReadU32(&geometryCount))
        return Fail(error, std::string("usage \"") + name + "\" is cut short (geometry types)");
    for (uint32_t g = 0; g < geometryCount; ++g) {
        // The geometry type's name is skipped; types are known by their position alone.
        if (!c.ReadString(nullptr, kNoLimit))
            return Fail(error, std::string("usage \"") + name + "\" is cut short (geometry type name)");
        if (count >= uint32_t(kMaxGeometryTypes))
            return Fail(error, TooMany("Geometry Types", kMaxGeometryTypes));
        GeometryType& geo = geometry[count++];
        geo = GeometryType{};
        uint32_t platformTotal = 0;
        if (!c.ReadU32(&platformTotal))
            return Fail(error, std::string("usage \"") + name + "\" is cut short (platforms)");
        for (uint32_t p = 0; p < platformTotal; ++p) {
            std::string platform;
            if (!c.ReadString(&platform, kNoLimit))
                return Fail(error, std::string("usage \"") + name + "\" is cut short (platform name)");
            bool matches = false;
            // Compared with case, against the whole name.
            for (int i = 0; i < platformCount && !matches; ++i)
                matches = platform == platforms[i];
            geo.listCount = 3;
            eVertexElementList* target = nullptr;
            if (matches) {
                // List 0 takes the main pass layout and list 1 the shadow one. The list is emptied
                // first, so a later platform entry for the same list replaces the earlier one
                // instead of adding to it.
                target = &geo.lists[platform.find("_SHADOW") != std::string::npos ? 1 : 0];
                *target = eVertexElementList{};
            }
            uint32_t elementCount = 0;
            if (!c.ReadU32(&elementCount))
                return Fail(error, std::string("usage \"") + name + "\" is cut short (elements)");
            for (uint32_t e = 0; e < elementCount; ++e) {
                uint32_t stream = 0;
                std::string semantic, type;
                if (!c.ReadU32(&stream) || !c.ReadString(&semantic, kNoLimit) || !c.ReadString(&type, kNoLimit))
                    return Fail(error, std::string("usage \"") + name + "\" is cut short (element)");
                // Elements of other platforms are read to move the cursor, then dropped. They do
                // not count towards the limit below.
                if (target == nullptr)
                    continue;
                if (target->count >= uint32_t(eVertexElementList::kMaxElements))
                    return Fail(error, TooMany("Vertex Element Type", eVertexElementList::kMaxElements));
                const ParsedSemantic s = ParseSemantic(semantic.c_str());
                target->elements[target->count++] = {uint8_t(stream & 0xFF), s.usage, ParseTypeName(type.c_str()),
                                                     s.index};
            }
        }
    }
    uint32_t extras = 0;
    if (!c.ReadU32(&extras))
        return Fail(error, std::string("usage \"") + name + "\" is cut short (extras)");
    // Each extra record is six strings, all skipped, so that the cursor ends at the next usage.
    for (uint32_t x = 0; x < extras; ++x)
        for (int s = 0; s < 6; ++s)
            if (!c.ReadString(nullptr, kNoLimit))
                return Fail(error, std::string("usage \"") + name + "\" is cut short (extra record)");
    return true;
}

// Makes declarations for the first geometry type only. No device or no geometry counts as success.
// A refused list is reported and the loop goes on, so false means at least one list failed. The
// strides of the lists are filled in here too, through BuildVertexElements.
bool cEffectManager::EffectUsage::CreateDeclarations(IDirect3DDevice9* device)
{
    if (device == nullptr || count == 0)
        return true;
    GeometryType& geo = geometry[0];
    bool ok = true;
    const uint32_t lists = geo.listCount < 3 ? geo.listCount : 3;
    for (uint32_t l = 0; l < lists; ++l) {
        eVertexElementList& list = geo.lists[l];
        if (list.count == 0)
            continue;
        // One entry more than a full list, for D3DDECL_END.
        D3DVERTEXELEMENT9 elements[eVertexElementList::kMaxElements + 1];
        uint32_t texcoords = 0;
        BuildVertexElements(list, elements, &texcoords);
        IDirect3DVertexDeclaration9* made = nullptr;
        if (device->CreateVertexDeclaration(elements, &made) < 0 || made == nullptr) {
            host::Reportf("usage \"%s\": the device refused the vertex declaration of list %u", name, l);
            ok = false;
            continue;
        }
        // A later list replaces an earlier one in slot 0; the replaced one is released.
        SafeRelease(declarations[0]);
        declarations[0] = made;
    }
    return ok;
}

cEffectManager::cEffectManager() = default;

cEffectManager::~cEffectManager()
{
    // Cleared only when this manager is the current one, so destroying another leaves the global
    // alone.
    if (gEffectManager == this)
        gEffectManager = nullptr;
}

// Adds the usages of an image to those already held. All records are parsed before the first is
// moved into mUsages, so a bad record adds none. A null image reads as empty and fails at the
// count.
bool cEffectManager::LoadUsages(const void* image, size_t size, IDirect3DDevice9* device, std::string* error)
{
    static const char* const kPlatforms[3] = {"PC", "PC_SHADOW", ""};
    eUsageCursor c{static_cast<const uint8_t*>(image), static_cast<const uint8_t*>(image) + (image ? size : 0)};
    uint32_t n = 0;
    if (!c.ReadU32(&n))
        return Fail(error, "the usage library is shorter than its count");
    std::vector<std::unique_ptr<EffectUsage>> read;
    for (uint32_t i = 0; i < n; ++i) {
        auto usage = std::make_unique<EffectUsage>();
        std::string why;
        if (!usage->Read(c, kPlatforms, 3, &why))
            return Fail(error, "usage " + std::to_string(i) + " of " + std::to_string(n) + ": " + why);
        read.push_back(std::move(usage));
    }
    for (auto& u : read) {
        // The result is not checked: a usage whose declaration the device refused is still kept
        // and can be found by name. With a null device the declarations wait for
        // RecreateDeclarations.
        u->CreateDeclarations(device);
        mUsages.push_back(std::move(u));
    }
    return true;
}

// The first match wins when names repeat. The pointer stays valid when more usages are loaded,
// since the list holds unique_ptrs and growth does not move the objects.
const cEffectManager::EffectUsage* cEffectManager::FindUsage(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& u : mUsages)
        if (EffectNamesEqual(u->name, name))
            return u.get();
    return nullptr;
}

// Releases before creating, so that no declaration made earlier, perhaps by another device, is
// left in any slot.
void cEffectManager::RecreateDeclarations(IDirect3DDevice9* device)
{
    for (auto& u : mUsages) {
        u->ReleaseDeclarations();
        u->CreateDeclarations(device);
    }
}

void cEffectManager::ReleaseDeclarations()
{
    for (auto& u : mUsages)
        u->ReleaseDeclarations();
}

// Gives the lowest free id of one of two separate id sets, or -1 for a bad set number or a full
// set. Id 37 is bit 5 of word 1.
int32_t cEffectManager::TakeShaderId(int bitmap)
{
    if (bitmap < 0 || bitmap > 1)
        return -1;
    for (int32_t i = 0; i < kShaderIds; ++i) {
        uint32_t& w = mIdBits[bitmap][i / 32];
        if ((w & (1u << (i % 32))) == 0) {
            w |= 1u << (i % 32);
            return i;
        }
    }
    return -1;
}

// An id out of range is ignored, so the -1 of a failed TakeShaderId may be passed in. A freed id
// can be handed out again by the next take.
void cEffectManager::FreeShaderId(int bitmap, int32_t id)
{
    if (bitmap < 0 || bitmap > 1 || id < 0 || id >= kShaderIds)
        return;
    mIdBits[bitmap][id / 32] &= ~(1u << (id % 32));
}

cEffectManager* eGetEffectManager() { return gEffectManager; }
// Takes no ownership: the caller keeps the manager alive while it is set, and null unsets it.
void eSetEffectManager(cEffectManager* manager) { gEffectManager = manager; }
