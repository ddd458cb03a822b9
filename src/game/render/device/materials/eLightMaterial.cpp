/*
 * Turns car paint attributes into shader vectors and serves them to draws. LoadPaintRecords walks
 * the database class, makes a record for each usable collection, converts it and appends it to the
 * circular list around gHead; FindPaintRecord then searches that list by name hash.
 * RefreshPaintRecords recomputes the blocks in place, whereas a new load frees the old records
 * first. BuildPaintSchema has to run before CreatePaintScope, which otherwise returns null.
 */
#include "game/render/device/materials/eLightMaterial.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <algorithm>
#include <cstring>

// The order is binding: entry i names handle i and vector v[i] of the block, so moving a name
// without moving its vector in Convert feeds the wrong parameter.
const char* const kPaintParameterNames[kPaintBoundVectors] = {
    "cvDiffuseMin",  "cvDiffuseRange", "cvSpecularMin", "cvSpecularRange", "cvEnvmapMin",      "cvEnvmapRange",
    "cvEnvmapFTint", "cvEnvmapGTint",  "cvPowers",      "cvClampAndScales", "cvFlakes",        "cvVinylScales",
};

namespace {

// A static sentinel that is never deleted. Its links point at itself when the list is empty, so
// appending and walking need no null tests.
eLightMaterial gHead{eLightMaterial::ListHead{}};
// Points at a real record or at the head, never null, so a lookup that allows the default always
// yields a block.
eLightMaterial* gDefault = &gHead;
uint32_t gCount = 0;

const cScopeSchema* gPaintSchema = nullptr;
ScopeHandle gPaintHandles[kPaintBoundVectors];

// Up to `n` floats of the attribute (its value bytes bound the read); zeros for what is missing.
void ReadFloats(const Attrib::Instance& instance, uint32_t key, float* out, uint32_t n)
{
    // Zeros go in first, so an absent or short attribute leaves defined values behind.
    std::fill(out, out + n, 0.0f);
    const Attrib::Attribute a = instance.Get(key);
    const void* p = a.IsValid() ? a.GetElementPointer(0) : nullptr;
    if (p == nullptr)
        return;
    // The product is 64-bit so that a large array cannot overflow it. A 12-byte colour read with n
    // = 4 copies 12 / 4 = 3 floats and leaves the fourth at zero.
    const uint64_t bytes = uint64_t(a.GetTypeDesc().GetSize()) * (a.GetNode()->IsArray() ? a.GetLength() : 1);
    const uint32_t count = uint32_t(std::min<uint64_t>(n, bytes / 4));
    std::memcpy(out, p, count * 4u);
}

float Value(const Attrib::Instance& instance, uint32_t key)
{
    float v;
    ReadFloats(instance, key, &v, 1);
    return v;
}

bVector4 Colour(const Attrib::Instance& instance, uint32_t key)
{
    bVector4 c;
    ReadFloats(instance, key, &c.x, 4);
    return c;
}

// The text of a text attribute (null when absent or not a text).
const char* Text(const Attrib::Instance& instance, uint32_t key)
{
    static const uint32_t textType = Attrib::StringToKey("Qv::Reflection::Text");
    const Attrib::Attribute a = instance.Get(key);
    const void* p = a.IsValid() ? a.GetElementPointer(0) : nullptr;
    // The value is itself a pointer to characters, so type and size are checked before it is read
    // as one. The result is not a copy and must not be freed.
    if (p == nullptr || a.GetType() != textType || a.GetTypeDesc().GetSize() < sizeof(const char*))
        return nullptr;
    const char* text;
    std::memcpy(&text, p, sizeof text);
    return text;
}

bool Excluded(const Attrib::Instance& instance)
{
    const Attrib::Attribute a = instance.Get(kCarMaterialExcludedKey);
    const void* p = a.IsValid() ? a.GetElementPointer(0) : nullptr;
    return p != nullptr && *static_cast<const uint8_t*>(p) != 0;
}

// bStringHash of the name kept to 63 characters and upper-cased.
uint32_t NameKey(const char* name)
{
    // Names that agree in their first 63 characters get the same key, as do "Red" and "RED". The
    // name must not be null.
    char kept[64];
    const size_t n = strnlen(name, sizeof kept - 1);
    for (size_t i = 0; i < n; ++i)
        kept[i] = (name[i] >= 'a' && name[i] <= 'z') ? char(name[i] - 'a' + 'A') : name[i];
    kept[n] = 0;
    return bStringHash(kept);
}

void Append(eLightMaterial* record)
{
    // The record goes in just before the head, which is the end of the list, so load order is
    // kept. The list now owns it and FreePaintRecords deletes it.
    record->previous = gHead.previous;
    record->next = &gHead;
    gHead.previous->next = record;
    gHead.previous = record;
    ++gCount;
}

bVector4 Squared3(const bVector4& c, float scale)
{
    // The colour is squared but the scale is not: 0.5 with scale 2 gives 0.5. The fourth component
    // is a placeholder that Convert replaces.
    return bVector4{c.x * c.x * scale, c.y * c.y * scale, c.z * c.z * scale, 0.0f};
}

} // namespace

eLightMaterial::eLightMaterial(ListHead) : block(new ePaintBlock{}) {}

// Only attaches the record to its collection; the block stays zero until Convert is called.
eLightMaterial::eLightMaterial(uint32_t key) : block(new ePaintBlock{}), collectionKey(key)
{
    Attrib::Collection* c = Attrib::FindCollection(kCarMaterialClassKey, key);
    // The fall-back applies to key 0 alone; an unknown non-zero key does not get the "default"
    // collection.
    if (c == nullptr && key == 0) {
        // A record of no collection gets a new run-time collection derived from "default".
        if (Attrib::Collection* base = Attrib::FindCollection(kCarMaterialClassKey, Attrib::kDefaultCollectionKey)) {
            instance.SetCollection(base);
            const uint32_t unique = instance.MakeUniqueKey("shader_parameters_car_materials");
            // collectionKey changes only when the new collection was really made. Otherwise it
            // stays 0, the key by which Convert looks the collection up.
            if (unique != 0 && instance.Modify(kCarMaterialClassKey, unique, 0))
                collectionKey = unique;
        }
        return;
    }
    instance.SetCollection(c);
}

// The block is duplicated because each destructor deletes its own. The links are not copied: they
// take their initial values, so the copy points at itself and is in no list.
eLightMaterial::eLightMaterial(const eLightMaterial& other)
    : key(other.key), block(new ePaintBlock(*other.block)), instance(other.instance), collectionKey(other.collectionKey)
{
}

eLightMaterial::~eLightMaterial()
{
    // Deletion does not unlink the record, so its neighbours would keep pointing at it;
    // FreePaintRecords copes by resetting the head afterwards.
    delete block;
}

void eLightMaterial::Convert()
{
    // The collection is looked up again by key on every call; if it has gone, the block keeps its
    // previous values.
    Attrib::Collection* c = Attrib::FindCollection(kCarMaterialClassKey, collectionKey);
    if (c == nullptr)
        return;
    const Attrib::Instance in(c, this);
    bVector4* v = block->v;
    const bVector4 diffuseMin = Colour(in, 0xD5F579ADu);
    v[0] = Squared3(diffuseMin, Value(in, 0xF30DCE85u));
    v[0].w = diffuseMin.w;
    const bVector4 diffuseMax = Colour(in, 0x220EF7D4u);
    v[1] = Squared3(diffuseMax, Value(in, 0xD32994FDu));
    // Stored as maximum minus minimum, so min + t * range runs from one to the other. With both
    // scales at 1, a minimum of 0.5 and a maximum of 1 give v[0].x = 0.25 and v[1].x = 0.75. v[0]
    // must be complete before this line.
    v[1] = bVector4{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z, diffuseMax.w - diffuseMin.w};

    const bVector4 specularMin = Colour(in, 0x1DC5D45Fu);
    const float specularMinI = Value(in, 0xDC4D3CC5u);
    // Specular colours are scaled without squaring. The mode flag is a snapshot, so after a change
    // of game flow mode it is stale until RefreshPaintRecords runs.
    v[2] = bVector4{specularMin.x * specularMinI, specularMin.y * specularMinI, specularMin.z * specularMinI,
                    GetGameFlowMode() == kGameFlowModeFrontEnd ? 1.0f : 0.0f};
    const bVector4 specularMax = Colour(in, 0x20752AF8u);
    const float specularMaxI = Value(in, 0x8060B924u);
    v[3] = bVector4{specularMax.x * specularMaxI - v[2].x, specularMax.y * specularMaxI - v[2].y,
                    specularMax.z * specularMaxI - v[2].z, Value(in, 0x5F3C91F8u)};

    const bVector4 envMin = Colour(in, 0x12631D77u);
    const float envMinI = Value(in, 0xA222B3B5u);
    // Halved here and in the maximum below, so the range is a difference of like quantities.
    v[4] = bVector4{envMin.x * envMinI * 0.5f, envMin.y * envMinI * 0.5f, envMin.z * envMinI * 0.5f,
                    Value(in, 0x185BE481u)};
    const bVector4 envMax = Colour(in, 0xC182CB37u);
    const float envMaxI = Value(in, 0xB9CF9326u);
    v[5] = bVector4{envMax.x * envMaxI * 0.5f - v[4].x, envMax.y * envMaxI * 0.5f - v[4].y,
                    envMax.z * envMaxI * 0.5f - v[4].z, Value(in, 0x9B41E277u)};
    // The tints keep the raw colours, neither halved nor multiplied, with the intensity beside
    // them. The maximum comes first here, unlike the pairs above.
    v[6] = bVector4{envMax.x, envMax.y, envMax.z, envMaxI};
    v[7] = bVector4{envMin.x, envMin.y, envMin.z, envMinI};

    const float power1 = Value(in, 0xF82EF177u), power2 = Value(in, 0xE268247Fu);
    // The small offset keeps the first three above zero when an attribute is zero or absent.
    v[8] = bVector4{Value(in, 0xBDEF95D5u) + 0.0001f, power1 + 0.0001f, power2 + 0.0001f, Value(in, 0xBB2F510Du)};
    const float a = Value(in, 0x4CC61F33u), b = Value(in, 0xE6BB6A96u);
    // The floor of 1/512 caps the reciprocals at 512: 0.25 gives 4, and 0 gives 512 instead of a
    // division by zero.
    v[9] = bVector4{a, b, 1.0f / std::max(a, 1.0f / 512.0f), 1.0f / std::max(b, 1.0f / 512.0f)};
    const float flake2 = Value(in, 0x5EBA4FD3u);
    v[10] = bVector4{Value(in, 0x096B287Cu), Value(in, 0xD8F56963u), flake2, Value(in, 0xFD53CA8Du) - flake2};
    v[11] = bVector4{Value(in, 0x631371E3u), Value(in, 0xFDC0A311u), Value(in, 0xB51AF56Cu), Value(in, 0x8F38D8F7u)};
    // From the next vector on, the block goes past kPaintBoundVectors: v[12] and v[13] are filled
    // but CreatePaintScope does not bind them.
    v[12] = bVector4{power1, power1, power1, power1};
    v[13] = bVector4{envMinI, envMaxI, power2, power2};
}

void FreePaintRecords()
{
    eLightMaterial* r = gHead.next;
    while (r != &gHead) {
        // The link must be read before the record is deleted.
        eLightMaterial* next = r->next;
        delete r;
        r = next;
    }
    gHead.next = gHead.previous = &gHead;
    // The default may have been one of the deleted records. Pointers obtained earlier from
    // FindPaintRecord, and their blocks, are invalid from here on.
    gDefault = &gHead;
    gCount = 0;
}

void LoadPaintRecords()
{
    FreePaintRecords();
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(kCarMaterialClassKey) : nullptr;
    if (cls == nullptr)
        return;
    static const uint32_t defaultKey = bStringHash("DEFAULT");
    // Bounded by the class's collection count: a table that changed under the walk cannot loop.
    uint32_t budget = cls->GetNumCollections();
    for (uint32_t key = cls->GetFirstCollection(); key != 0 && budget > 0; key = cls->GetNextCollection(key), --budget) {
        Attrib::Collection* c = cls->GetCollection(key);
        if (c == nullptr)
            continue;
        const Attrib::Instance in(c, nullptr);
        const char* name = Text(in, kCarMaterialNameKey);
        // An unnamed collection could not be found by key, so it is left out like an excluded one.
        if (name == nullptr || name[0] == 0 || Excluded(in))
            continue;
        auto* record = new eLightMaterial(key);
        record->key = NameKey(name);
        record->Convert();
        Append(record);
        // Keys are made from upper-cased names, so "default" matches too. If several match, the
        // last becomes the default, while FindPaintRecord returns the first.
        if (record->key == defaultKey)
            gDefault = record;
    }
}

eLightMaterial* FindPaintRecord(uint32_t key, bool useDefault)
{
    for (eLightMaterial* r = gHead.next; r != &gHead; r = r->next)
        if (r->key == key)
            return r;
    return useDefault ? gDefault : nullptr;
}

void RefreshPaintRecords()
{
    for (eLightMaterial* r = gHead.next; r != &gHead; r = r->next)
        r->Convert();
}

uint32_t PaintRecordCount()
{
    return gCount;
}

eLightMaterial* PaintRecordListHead()
{
    return &gHead;
}

void BuildPaintSchema()
{
    // Only a successful build is remembered; after a failure the next call tries again.
    if (gPaintSchema != nullptr)
        return;
    eScopeFactory::cParameterDescription description(kPaintBoundVectors);
    for (const char* name : kPaintParameterNames)
        description.AddVector(name, 1);
    gPaintSchema = eScopeFactory::BuildNamedSchema("cDomainScopeManager-cScopeSchema", description, nullptr);
    for (int i = 0; i < kPaintBoundVectors; ++i)
        gPaintHandles[i] = gPaintSchema != nullptr ? gPaintSchema->Find(kPaintParameterNames[i], kScopeVector)
                                                   : ScopeHandle{};
}

const cScopeSchema* PaintSchema()
{
    return gPaintSchema;
}

const ScopeHandle* PaintHandles()
{
    return gPaintHandles;
}

cParameterScope* CreatePaintScope(const ePaintSource& source)
{
    // renderData and car are only tested for presence here and not read.
    if (source.block == nullptr || source.renderData == nullptr || source.car == nullptr || gPaintSchema == nullptr)
        return nullptr;
    cParameterScope* scope = eScopeFactory::CreateTransientScope(gPaintSchema);
    if (scope == nullptr)
        return nullptr;
    // The scope refers to the block's vectors, so the record has to outlive the scope's use.
    for (int i = 0; i < kPaintBoundVectors; ++i)
        eScopeFactory::BindSlot(scope, gPaintHandles[i], &source.block->v[i]);
    return scope;
}
