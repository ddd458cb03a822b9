/*
 * Turns two kinds of chunk into lookups by name hash: a catalogue of cut-scene records and a list
 * of scene data. The registered chunk loaders call Load and Unload, which return 1 for a chunk
 * they handle and 0 for another. The catalogue copies its strings and is replaced as a whole,
 * while scene data points into its chunk and is removed by that chunk. Both live in globals, so
 * pointers handed out last only until the matching unload or, for the catalogue, the next load.
 */
#include "game/camera/cutscene/NISCatalogue.h"

#include "game/camera/cutscene/CNISChooser.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "host/DebugOutput.h"

#include <cstring>
#include <unordered_map>

namespace {

std::string BoundedName(const uint8_t* p, size_t field)
{
    // A name that fills its field has no terminator; the field's length bounds it then.
    const void* end = std::memchr(p, 0, field);
    const size_t n = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - p) : field;
    return std::string(reinterpret_cast<const char*>(p), n);
}

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Catalogue {
    bool exists = false;
    // Holds positions in records, not pointers, since the vector may move its elements as it
    // grows.
    std::unordered_map<uint32_t, size_t> index;
    std::vector<NISCatalogueRecord> records;
};
Catalogue gCatalogue;
// Counts on across loads; neither Load nor Unload resets it.
int gRefusedRecords = 0;

bTList<CAnimSceneData> gSceneData;
int gSceneDataCount = 0;

// Calls `visit` for every child of a container chunk, bounded by the container.
template <class F>
void ForEachChild(bChunk* container, F visit)
{
    uint8_t* start = container->GetData();
    const size_t size = container->GetSize();
    size_t at = 0;
    while (at < size) {
        const uint32_t step = bChunkStep(start, size, at);
        // Without this exit a step of 0 would leave `at` unchanged and the loop would never end.
        if (step == 0) {
            host::DebugOutput("nightrun: cut-scene chunk has a child that leaves it; the rest is ignored\n");
            return;
        }
        visit(bChunk::At(start + at));
        at += step;
    }
}

} // namespace

bool NISCatalogueRecord::Decode(const uint8_t* body, size_t size, NISCatalogueRecord* out)
{
    // The extra name takes what lies past kExtraOffset, so a body that ends exactly there is
    // accepted with an empty one. The output is written only on success.
    if (body == nullptr || size < NISChunks::kExtraOffset)
        return false;
    NISCatalogueRecord r;
    r.flags = body[0];
    r.name = BoundedName(body + 1, NISChunks::kNameField);
    r.bundle = BoundedName(body + 21, NISChunks::kBundleField);
    r.extra = BoundedName(body + NISChunks::kExtraOffset, size - NISChunks::kExtraOffset);
    r.key = bStringHash(r.name.c_str());
    *out = std::move(r);
    return true;
}

// ---- catalogue ----

int NISCatalogue::Load(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != NISChunks::kCatalogue)
        return 0;
    gCatalogue = Catalogue{};
    gCatalogue.exists = true;
    ForEachChild(chunk, [](bChunk* child) {
        if (child->GetID() != NISChunks::kCatalogueRecord)
            return;
        NISCatalogueRecord record;
        if (!NISCatalogueRecord::Decode(child->GetData(), child->GetSize(), &record)) {
            ++gRefusedRecords;
            host::DebugOutput("nightrun: cut-scene catalogue record too short; refused\n");
            return;
        }
        // The first record of a key wins; a later one is dropped without counting as refused.
        if (gCatalogue.index.count(record.key) != 0)
            return;
        // The size before the push is the new record's position: with 3 records in, the fourth
        // gets 3.
        gCatalogue.index[record.key] = gCatalogue.records.size();
        gCatalogue.records.push_back(std::move(record));
    });
    // Comes after the walk, when the new records can be looked up.
    CNISChooser::Get().Build();
    return 1;
}

int NISCatalogue::Unload(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != NISChunks::kCatalogue)
        return 0;
    gCatalogue = Catalogue{};
    return 1;
}

bool NISCatalogue::Exists() { return gCatalogue.exists; }
bool NISCatalogue::Contains(uint32_t key) { return gCatalogue.index.count(key) != 0; }
bool NISCatalogue::Contains(const char* name) { return name != nullptr && Contains(bStringHash(name)); }

const NISCatalogueRecord* NISCatalogue::Record(uint32_t key)
{
    auto it = gCatalogue.index.find(key);
    return it != gCatalogue.index.end() ? &gCatalogue.records[it->second] : nullptr;
}

const char* NISCatalogue::Name(uint32_t key)
{
    const NISCatalogueRecord* r = Record(key);
    return r != nullptr ? r->name.c_str() : nullptr;
}

int NISCatalogue::Count() { return int(gCatalogue.records.size()); }

const NISCatalogueRecord* NISCatalogue::At(int n)
{
    return n >= 0 && n < Count() ? &gCatalogue.records[size_t(n)] : nullptr;
}

bool NISCatalogue::HasAnimation(uint32_t key)
{
    const NISCatalogueRecord* r = Record(key);
    return r != nullptr && r->HasAnimation();
}

int NISCatalogue::RefusedCount() { return gRefusedRecords; }

// ---- scene data ----

int NISSceneData::Load(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    const uint32_t id = chunk->GetID();
    if (id == NISChunks::kIgnoredA || id == NISChunks::kIgnoredB)
        return 1;
    if (id != NISChunks::kSceneData)
        return 0;
    // The scene that entity entries go to: for start, entity, entity, start, entity, the first
    // scene gets two entries and the second gets one.
    CAnimSceneData* current = nullptr;
    ForEachChild(chunk, [&](bChunk* child) {
        if (child->GetID() == NISChunks::kSceneStart) {
            if (child->GetSize() < 4) {
                host::DebugOutput("nightrun: cut-scene data start chunk too short; refused\n");
                // Without this reset the entities after a bad start would join the scene before
                // it.
                current = nullptr;
                return;
            }
            current = new CAnimSceneData;
            current->container = chunk;
            current->nameKey = ReadU32(child->GetData());
            gSceneData.AddTail(current);
            ++gSceneDataCount;
        } else if (child->GetID() == NISChunks::kSceneEntity && current != nullptr) {
            uint8_t* body = child->GetData();
            uint8_t* payload = child->GetAlignedData();
            const size_t skip = size_t(payload - body);
            // Padding before the aligned payload is taken off the size, and 4 bytes must remain
            // for the type: a 40-byte child with 8 of padding leaves a payload of 32.
            if (skip + 4 > child->GetSize()) {
                host::DebugOutput("nightrun: cut-scene entity entry too short; refused\n");
                return;
            }
            NISSceneEntity e;
            // Not a copy: the entry is good only while the chunk's memory stays in place.
            e.payload = payload;
            e.size = child->GetSize() - skip;
            e.type = ReadU32(payload);
            current->entities.push_back(e);
        }
    });
    return 1;
}

int NISSceneData::Unload(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    const uint32_t id = chunk->GetID();
    if (id == NISChunks::kIgnoredA || id == NISChunks::kIgnoredB)
        return 1;
    if (id != NISChunks::kSceneData)
        return 0;
    for (CAnimSceneData* d = gSceneData.GetHead(); d != gSceneData.EndNode();) {
        // Read before d is deleted, since the link is in the node. The walk goes on to the end
        // because one chunk can hold several scenes.
        CAnimSceneData* next = d->GetNext();
        if (d->container == chunk) {
            bTList<CAnimSceneData>::Remove(d);
            delete d;
            --gSceneDataCount;
        }
        d = next;
    }
    return 1;
}

CAnimSceneData* NISSceneData::Find(uint32_t nameKey)
{
    // New scenes join at the tail, so of two with the same key the one loaded earlier is found.
    for (CAnimSceneData* d = gSceneData.GetHead(); d != gSceneData.EndNode(); d = d->GetNext())
        if (d->nameKey == nameKey)
            return d;
    return nullptr;
}

int NISSceneData::Count() { return gSceneDataCount; }

void NISSceneData::Clear()
{
    while (CAnimSceneData* d = gSceneData.RemoveHead())
        delete d;
    gSceneDataCount = 0;
}

namespace {
bool gLoadersRegistered = false;
}

void RegisterNISChunkLoaders()
{
    if (gLoadersRegistered)
        return;
    gLoadersRegistered = true;
    static bChunkLoader catalogue(NISChunks::kCatalogue, &NISCatalogue::Load, &NISCatalogue::Unload);
    static bChunkLoader sceneData(NISChunks::kSceneData, &NISSceneData::Load, &NISSceneData::Unload);
    static bChunkLoader ignoredA(NISChunks::kIgnoredA, &NISSceneData::Load, &NISSceneData::Unload);
    static bChunkLoader ignoredB(NISChunks::kIgnoredB, &NISSceneData::Load, &NISSceneData::Unload);
}

namespace {
// The comma expression runs the registration during static initialisation. gLoadersRegistered has
// a constant initialiser and is ready before that, so an explicit call, earlier or later,
// registers nothing twice.
[[maybe_unused]] const bool gNISLoadersInstalled = (RegisterNISChunkLoaders(), true);
}
