#pragma once
// Solids and solid lists. A solid is one loaded mesh (bounds, pivot matrix, texture table,
// light-material table, markers, morph table, optional embedded texture record, platform mesh);
// solids come in solid lists whose sorted index names them. Both are decoded from the chunk family
// 0x80134000 into native records here: the file bytes stay untouched (their 32-bit pointer slots
// are never written) and every table is a native array beside them, found again by the address of
// the chunk it came from.
//
// File layouts (little-endian; a payload "aligned to 16" starts at the first 16-byte boundary at
// or after the chunk body):
//   0x80134000  resident bundle / solid pack: list chunks 0x80134001, each followed by its solid
//               chunks 0x80134010.
//   0x80134001  list: 0x134002 header record (>= 144 bytes, in place: +12 i32 solid count,
//               +104 u32 resident-block file offset, +108 u32 its size), 0x134003 index
//               {u32 hash, u32 0} x count sorted by hash, 0x134004 streaming entries (24 bytes
//               each), 0x80134008 platform data of the list.
//   0x80134010  solid: 0x134011 the 256-byte solid record (aligned), 0x134012 texture table
//               {u32 hash, u32 reserved, u32 0} x byte 25, 0x134013 light materials {u32 hash,
//               u32 0} x byte 26, 0x134015 offset table {u32 n, u32 offsets[n], data},
//               0x134017 normal-smoothing record (12 bytes), 0x134018 samples (8 bytes each),
//               0x134019 targets (12 bytes each), 0x13401a markers (80 bytes each, aligned),
//               0x13401d morph table {u32 hash, u32 0, f32 weight}, 0x13401e 16-byte records,
//               0x13401f record R, 0x134020 R's data, 0x134021 R's slots ({u32, u16 slot, ...}),
//               0x30300301 embedded texture record (aligned) with 0x30300302 / 0x30300303,
//               0x80134100 the platform mesh (the renderer's, eSolidPC).
// Solid record (256 bytes): +12 u8, +13 u8 initialised, +14 u16 flags, +16 u32 name hash, +20 i16
//   detail count, +22 u16, +24 u8, +25 u8 texture count, +26 u8 light-material count, +27 u8 marker
//   count, +28 u32, +32 3 f32 bounds min, +48 3 f32 bounds max, +64 16 f32 pivot matrix, +152 u32,
//   +156 f32 detail size, +196 u8 16-byte record count, +200 char[52] name. Other offsets are
//   run-time slots (0 in the file) and are not read.
//
// Counts, sizes, indices and offsets are checked against the chunk: a table shorter than its count
// is cut to what is there (with a message), an offset-table entry past its data is refused.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;
class eSolidPC;
class eLightMaterial;
struct eTextureInfo;
class cScope;
struct eStreamingPack;
struct eStreamingPackEntry;
struct eSolid;
struct eSolidList;

constexpr uint32_t kSolidBundleChunk = 0x80134000;
constexpr uint32_t kSolidListChunk = 0x80134001;
constexpr uint32_t kSolidListHeaderChunk = 0x134002;
constexpr uint32_t kSolidListIndexChunk = 0x134003;
constexpr uint32_t kSolidListEntriesChunk = 0x134004;
constexpr uint32_t kSolidListPlatformChunk = 0x80134008;
constexpr uint32_t kSolidChunk = 0x80134010;
constexpr uint32_t kSolidRecordChunk = 0x134011;
constexpr uint32_t kSolidTexturesChunk = 0x134012;
constexpr uint32_t kSolidLightMaterialsChunk = 0x134013;
constexpr uint32_t kSolidOffsetTableChunk = 0x134015;
constexpr uint32_t kSolidSmoothingChunk = 0x134017;
constexpr uint32_t kSolidSmoothingSamplesChunk = 0x134018;
constexpr uint32_t kSolidSmoothingTargetsChunk = 0x134019;
constexpr uint32_t kSolidMarkersChunk = 0x13401a;
constexpr uint32_t kSolidMorphChunk = 0x13401d;
constexpr uint32_t kSolidRecords16Chunk = 0x13401e;
constexpr uint32_t kSolidRecordRChunk = 0x13401f;
constexpr uint32_t kSolidRecordRDataChunk = 0x134020;
constexpr uint32_t kSolidRecordRSlotChunk = 0x134021;
constexpr uint32_t kSolidEmbeddedTextureChunk = 0x30300301;
constexpr uint32_t kSolidEmbeddedData120Chunk = 0x30300302;
constexpr uint32_t kSolidEmbeddedData124Chunk = 0x30300303;
constexpr uint32_t kSolidPlatformMeshChunk = 0x80134100;

constexpr size_t kSolidRecordSize = 256;
constexpr size_t kSolidListHeaderMinSize = 144;
constexpr size_t kSolidMarkerSize = 80;
constexpr size_t kSolidNameSize = 52;
constexpr int kSolidMaxSamplers = 10;

// Solid flags (record word at 14).
constexpr uint16_t kSolidNeverShares = 0x0010;
constexpr uint16_t kSolidShared = 0x0100;
constexpr uint16_t kSolidSharedOutsideSections = 0x0200;
constexpr uint16_t kSolidMorphResolved = 0x1000;
constexpr uint16_t kSolidVerticesMarked = 0x4000; // its vertex masks are set (cleared on unload)
constexpr uint16_t kSolidClearedOnUnload = 0xe000;

// ---- tables of a solid ----
struct eSolidTextureEntry {
    uint32_t hash = 0;
    uint32_t reserved = 0;
    eTextureInfo* info = nullptr;
};
struct eSolidLightMaterialEntry {
    uint32_t hash = 0;
    eLightMaterial* material = nullptr;
};
struct eSolidMorphEntry {
    uint32_t solidHash = 0;
    eSolid* solid = nullptr;
    float weight = 0.0f;
};
// The normal-smoothing record: samples (8 bytes each) and targets (12 bytes each), in the chunk.
struct eSolidSmoothingRecord {
    const uint8_t* samples = nullptr;
    const uint8_t* targets = nullptr;
    uint16_t sampleCount = 0;
    uint16_t targetCount = 0;
};
// The offset table: n offsets into the data that follows them; At(i) is the absolute address.
struct eSolidOffsetTable {
    const uint8_t* offsets = nullptr; // n u32
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    uint32_t count = 0;
    // Null for an index or offset out of range.
    const uint8_t* At(uint32_t i) const;
};
// Record R (carried, not interpreted): its bytes, the data set by 0x134020 and the slot payloads
// set by 0x134021 (by slot number).
struct eSolidRecordR {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    const uint8_t* data = nullptr;
    std::vector<const uint8_t*> slots;
};
// The embedded texture record and its two aligned payloads.
struct eSolidEmbeddedTexture {
    const uint8_t* record = nullptr;
    size_t size = 0;
    const uint8_t* data120 = nullptr;
    const uint8_t* data124 = nullptr;
};

// The shared tables of a loaded solid (clones point at their source's).
struct eSolidTables {
    std::vector<eSolidTextureEntry> textures;
    std::vector<eSolidLightMaterialEntry> lightMaterials;
    std::vector<eSolidMorphEntry> morphs;
    eSolidSmoothingRecord smoothing;
    eSolidOffsetTable offsetTable;
    eSolidRecordR recordR;
    eSolidEmbeddedTexture embedded;
};

// ---- platform mesh ----
// A mesh entry of a platform mesh: one 256-byte segment record of the mesh chunk. Fields used by
// the solid side: +48 u8[10] texture-table index per sampler, +58 u8 sampler count (<= 10), +59 u8
// material index (into the platform's material keys; 255 = no material), +140 u32[10] sampler name
// keys (the key of "UNKNOWN" marks a sampler that is not bound). The scope and its schema are
// made at run time.
struct eSolidMeshEntry {
    uint8_t samplerTexture[kSolidMaxSamplers] = {};
    uint8_t samplerCount = 0;
    uint8_t materialIndex = 255;
    uint32_t samplerKeys[kSolidMaxSamplers] = {};
    void* material = nullptr;         // the material instance (null: the entry is skipped)
    cScope* scope = nullptr;          // the entry's parameter scope (its samplers)
    void* schema = nullptr;           // its own eScopeFactory::cSchemaHandle (heap) of the schema store
    uint32_t vertexBytes = 0;
    uint16_t strideWord = 0;
    const uint8_t* record = nullptr;  // the 256 bytes
};
constexpr size_t kMeshEntrySamplerIndexOffset = 48;
constexpr size_t kMeshEntrySamplerCountOffset = 58;
constexpr size_t kMeshEntryMaterialIndexOffset = 59;
constexpr size_t kMeshEntrySamplerKeysOffset = 140;

// The platform mesh record the renderer's mesh loader makes.
struct eSolidDrawRecord;
struct eSolidPlatform {
    eSolidPlatform() = default;
    eSolidPlatform(const eSolidPlatform&) = delete;
    eSolidPlatform& operator=(const eSolidPlatform&) = delete;
    // Retires the draw record (eSolidDraw.h).
    ~eSolidPlatform();

    std::vector<eSolidMeshEntry> entries;
    std::vector<uint32_t> materialKeys;
    eSolidPC* pc = nullptr; // the decoded mesh (null for code-made records)
    bool ownsPC = false;
    eSolidDrawRecord* draw = nullptr; // what the view renderer draws of it, made on first draw
};

// ---- models ----
struct eModelLinkList;
// What every model carries to follow its solid: its node in exactly one model list (its solid's,
// the unresolved-model list or the pending-move list), its hash and its solid. eModel builds on it.
struct eModelLink {
    eModelLink* next = nullptr;
    eModelLink* prev = nullptr;
    eModelLinkList* list = nullptr;
    uint32_t hash = 0;
    eSolid* solid = nullptr;
};
struct eModelLinkList {
    eModelLink* head = nullptr;
    eModelLink* tail = nullptr;
    int32_t count = 0;
    void PushBack(eModelLink* model); // unlinks it from its list first
    void Remove(eModelLink* model);   // when it is in this list
    bool Empty() const { return head == nullptr; }
};
// Unlinks a model from whatever list holds it.
void eUnlinkModel(eModelLink* model);
eModelLinkList& eUnresolvedModels();
eModelLinkList& ePendingMoveModels();

// ---- the solid ----
struct eSolid {
    eSolidPlatform* mesh = nullptr;   // platform mesh (run time)
    eSolid* next = nullptr;           // node in the loaded-solids or failed-solids list
    eSolid* prev = nullptr;
    uint8_t byte12 = 0;
    uint8_t initialised = 0;
    uint16_t flags = 0;
    uint32_t nameHash = 0;
    int16_t detailCount = 0;
    uint16_t word22 = 0;
    uint8_t byte24 = 0;
    uint8_t textureCount = 0;
    uint8_t lightMaterialCount = 0;
    uint8_t markerCount = 0;
    uint32_t word28 = 0;
    float boundsMin[3] = {};
    float boundsMax[3] = {};
    float pivot[16] = {};
    eSolidTextureEntry* textures = nullptr;
    eSolidLightMaterialEntry* lightMaterials = nullptr;
    const uint8_t* markers = nullptr;                 // markerCount x 80 bytes
    eSolidSmoothingRecord* smoothing = nullptr;
    eModelLinkList models;                                // models bound to this solid
    eSolidMorphEntry* morphs = nullptr;
    uint32_t morphCount = 0;
    eSolidRecordR* recordR = nullptr;
    uint32_t word152 = 0;
    float detailSize = 0.0f;
    eSolidOffsetTable* offsetTable = nullptr;
    eSolidEmbeddedTexture* embedded = nullptr;
    uint32_t word168 = 0;
    eSolid* source = nullptr;                         // the source of a clone
    std::vector<eSolid*> clones;                      // this solid's clones
    void** materials = nullptr;                       // material instances
    int32_t materialCount = 0;
    const uint8_t* records16 = nullptr;
    uint8_t records16Count = 0;
    uint16_t word198 = 0;
    char name[kSolidNameSize] = {};

    // Native side.
    eSolidTables* tables = nullptr;   // owned by a loaded solid (clones share their source's)
    const uint8_t* chunk = nullptr;   // the solid chunk it was loaded from (null: made in code)
    uint32_t chunkBytes = 0;
    eSolidList* list = nullptr;
    bool loaded = false;              // in the loaded list (else failed or code-made)

    // The 80-byte marker whose first word is `key`, or null.
    const uint8_t* FindMarker(uint32_t key) const;
    bool HasLightMaterial(uint32_t hash) const;
    // One material instance per material key of the platform mesh (material factory).
    void CreateMaterials();
    void ReleaseMaterials();
    // Finds another loaded solid of the same hash and marks both as sharing.
    void FindSharedSolid(bool sectionLoading);
    // After a move: clones get the new source address and a fresh copy of the shared fields.
    void FixListsAfterMove();

    // Mesh-entry scopes and textures (eSolidTexture.cpp).
    void BuildMeshScopes();
    void ReleaseMeshScopes();
    void RebindSamplers();
    void ResolveTextures();
    bool ReplaceDefaultTextures(struct TexturePack* pack);
    bool ReResolveTextures(struct TexturePack* pack);
    void MoveTextureEntry(eTextureInfo* info, intptr_t delta);
    void MoveTextureEntries(struct TexturePack* pack, intptr_t delta);
};

// ---- solid lists ----
struct eSolidListIndexEntry {
    uint32_t hash = 0;
    eSolid* solid = nullptr;
};
struct eSolidList {
    eSolidList* next = nullptr; // the list of solid lists
    eSolidList* prev = nullptr;
    uint32_t version = 0;       // word at 8
    int32_t solidCount = 0;
    char name[88] = {};         // the record's bytes from 16 (code-made lists: "Cloned")
    uint32_t residentOffset = 0;
    uint32_t residentSize = 0;
    uint16_t parsed = 0;
    std::vector<eSolidListIndexEntry> index; // sorted by hash
    const uint8_t* entries = nullptr;        // streaming entries (24 bytes each) in the chunk
    uint32_t entryCount = 0;
    // Texture usage (eSolidTexture.cpp): -1 = rebuild before use.
    int16_t packUsageCount = -1;
    int16_t defaultUserCount = 0;
    std::vector<struct TexturePack*> packUsage;
    std::vector<eSolidTextureEntry*> defaultUsers;
    // Native side.
    const uint8_t* chunk = nullptr; // the list chunk (null: made in code)
    bool cloned = false;            // a code-made "Cloned" list

    // The index entry of a hash by bisection (the first of equal hashes), or null.
    eSolidListIndexEntry* FindEntry(uint32_t hash);
    void BuildTextureUsage();
    void ClearTextureUsage();
};

// ---- loading ----
// Null unless the chunk is a list chunk (or it does not fit its size).
eSolidList* eLoadSolidList(bChunk* chunk);
eSolidList* eUnloadSolidList(bChunk* chunk);
eSolid* eLoadSolid(bChunk* chunk, eSolidList* list);
void eUnloadSolid(bChunk* chunk, eSolidList* list);
// The loaded solid of a hash, or null; the second form searches only the list's index.
eSolid* eFindSolid(uint32_t hash);
eSolid* eFindSolid(uint32_t hash, eSolidList* list);
// The native record of a solid chunk / list chunk that is loaded, or null.
eSolid* eSolidOfChunk(const void* chunk);
eSolidList* eSolidListOfChunk(const void* chunk);
// The chunk loader of 0x80134000 and its unloader (registered with the chunk-loader registry).
int eLoadSolidBundle(bChunk* chunk);
int eUnloadSolidBundle(bChunk* chunk);
void eBindModelsToSolidList(eSolidList* list);
void eRehomeSolidModels(eSolid* solid, intptr_t delta);

// Solid pack manager hooks (installed on the solid pack manager by eInstallSolidPackHooks).
void eSolidLoadHook(void* data, eStreamingPackEntry* entry, eStreamingPack* pack);
void eSolidUnloadHook(void* data, eStreamingPackEntry* entry, eStreamingPack* pack);
struct eStreamingPackHeaderInfo;
bool eSolidPackParseHook(eStreamingPackHeaderInfo& info);
void eSolidPackUnloadHook(eStreamingPack* pack);
void eInstallSolidPackHooks();

// Code-made lists (the "Cloned" lists): into and out of the list of solid lists, and the
// presence table and hash map entries of a solid entered in one by hand.
void eLinkCodeSolidList(eSolidList* list);
void eUnlinkSolidList(eSolidList* list);
void eRegisterSolidHash(uint32_t hash, eSolidList* list);
void eUnregisterSolidHash(uint32_t hash, eSolidList* list);
// A mesh entry's counted schema reference: one more (a copied entry), or released and cleared.
void eRetainMeshEntrySchema(eSolidMeshEntry& entry);
void eReleaseMeshEntrySchema(eSolidMeshEntry& entry);

// After a streamed block moved (installed with the pack hooks): the replacement tables' cached
// infos follow it, then the car render data re-points (eFixCarRenderDataAfterMove). The car
// render data installs its fix-up here; until then a stand-in counts the calls.
void eSetCarRenderDataMoveHook(void (*fixAfterMove)(void* block));
uint32_t eCarRenderDataMoveCalls();
void eAfterStreamingBlockMoved(void* newAddress, void* oldAddress, uint32_t size);

// The debug name of a loaded solid (null when none).
const char* eSolidNameOfHash(uint32_t hash);

// ---- global state ----
eSolidList* eSolidListsHead();
eSolid* eLoadedSolidsHead();
eSolid* eFailedSolidsHead();
// The presence counter of a hash (a 32-bit counter per slot: no wrap).
uint32_t eSolidPresence(uint32_t hash);
// The per-solid record of the car render data, present for loaded solids with markers.
bool eSolidHasMarkerRecord(uint32_t hash);
struct eSolidCounters {
    int32_t solidLists = 0;
    int32_t loadedSolids = 0;
    int64_t solidBytes = 0;
    int32_t textureRefs = 0;
    int64_t smoothingBytes = 0;
    uint32_t presenceTotal = 0;
    uint32_t mapLookups = 0; // lookups that reached the hash map (the presence filter let them past)
};
const eSolidCounters& eGetSolidCounters();
// Read and cleared by the refresh after asset changes.
bool eSolidsChanged();
void eClearSolidsChanged();
// Whether a track section is being loaded (sharing outside section loading sets 0x0200).
void eSetTrackSectionLoading(bool loading);

// ---- renderer services (the platform mesh and the material factory) ----
// Defaults: the mesh loader decodes the 0x80134100 chunk with eSolidPC (the segment records
// become the mesh entries, the counted array 0x134F01 the material keys); the material factory is
// a stand-in that records what it made and released. Tests install recording versions.
struct eSolidRendererServices {
    int (*loadMesh)(eSolid* solid, bChunk* chunk) = nullptr;   // 0 on failure
    void (*unloadMesh)(eSolid* solid, bChunk* chunk) = nullptr;
    void (*listPlatformData)(eSolidList* list, bChunk* chunk, bool load) = nullptr;
    void* (*createMaterial)(uint32_t key) = nullptr;
    void (*releaseMaterial)(void* material) = nullptr;
    // The materials createMaterial makes are the renderer's (cHVFXMaterial) and can be drawn.
    bool drawableMaterials = false;
};
// Whether the solids' materials are the renderer's (the material factory is installed).
bool eSolidMaterialsDrawable();
// Null fields keep the defaults.
void eSetSolidRendererServices(const eSolidRendererServices& services);
int eDefaultLoadPlatformMesh(eSolid* solid, bChunk* chunk);
void eDefaultUnloadPlatformMesh(eSolid* solid, bChunk* chunk);
// What the material stand-in did.
struct eSolidMaterialStats {
    int32_t created = 0;
    int32_t released = 0;
};
eSolidMaterialStats eGetSolidMaterialStats();

// Everything back to the start (tests): lists, maps, counters, services.
void eResetSolidsForTests();
