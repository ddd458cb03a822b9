#pragma once
// The layout of a shader-parameter schema, built once from a cScopeSchemaDesc: its parameter
// records grouped by kind (vectors, floats, samplers, description order within a kind), the size
// of one scope of it, and, per vertex and pixel shader slot (0..404), the mapping from its
// parameters to the shader's constant registers or sampler stages. Mappings are made lazily, once
// per schema and shader, and kept as runs in one pool shared by every schema; a run that equals
// one already stored is not stored again.
//
// eScopeFactory::cScopeSchema (the schema-store asset) derives from this class, so every member
// here is one of the schema's. Schemas are built and mapped on one thread at a time.
#include "game/render/device/ScopeHandle.h"

#include <cstddef>
#include <cstdint>

class cScopeSchemaDesc;
struct cVertexShader;
struct cPixelShader;

// One parameter record of a built schema ("cParamSchema").
struct cParamSchema {
    uint32_t nameHash;
    const char* name;
    uint16_t count;
    uint16_t elementSize;
    uint16_t kind;
    uint16_t storage;
};

// A shader a schema is mapped to and a scope bound to: the shader object, its slot (0..404; -1 or
// no object binds nothing), the parameter block passed through to the constant setters, and the
// lookup of a parameter's register (vectors, floats) or sampler stage: >= 0 found, < 0 absent.
struct cScopeShader {
    using FindRegisterFn = int32_t (*)(const void* shader, uint32_t nameHash, uint8_t kind, uint16_t count);
    const void* shader = nullptr;
    int32_t slot = -1;
    const void* params = nullptr;
    FindRegisterFn findRegister = nullptr;
};
// The program's shaders seen as scope shaders (their constant tables and sampler lists answer).
cScopeShader ScopeShaderOf(const cVertexShader* shader, const void* params = nullptr);
cScopeShader ScopeShaderOf(const cPixelShader* shader, const void* params = nullptr);

enum : uint8_t { kScopeShaderVertex = 0, kScopeShaderPixel = 1 };

// Bytes of a scope header (the cScope fields before its parameter pointers).
constexpr uint32_t kScopeHeaderBytes = 80;

class cScopeSchemaLayout {
public:
    static constexpr int kShaderSlots = 405;
    static constexpr uint32_t kPoolEntries = 262144;
    // A map-table entry of a kind not yet mapped for the slot.
    static constexpr uint32_t kUnmapped = 0xffffffffu;
    static constexpr uint32_t kRunEnd = 0xffffffffu;
    // shaderFlags bits.
    static constexpr uint8_t kFlagMapped = 1;
    static constexpr uint8_t kFlagBindsNothing = 2;

    cScopeSchemaLayout();
    ~cScopeSchemaLayout();
    cScopeSchemaLayout(const cScopeSchemaLayout&) = delete;
    cScopeSchemaLayout& operator=(const cScopeSchemaLayout&) = delete;

    // Builds the layout from `desc` (an earlier build is destroyed first). Names point into the
    // shared name table.
    void Build(const cScopeSchemaDesc& desc);
    void Destroy();
    void DestroyIfBuilt();
    bool IsBuilt() const { return mBuilt != 0; }

    // Lookups by hashed name (linear; the first match of the kind wins). Not found: kind 3,
    // index 0xffff, null schema.
    ScopeHandle FindVectorByHash(uint32_t nameHash) const { return FindByHash(kScopeVector, nameHash); }
    ScopeHandle FindFloatByHash(uint32_t nameHash) const { return FindByHash(kScopeFloat, nameHash); }
    ScopeHandle FindSamplerByHash(uint32_t nameHash) const { return FindByHash(kScopeSampler, nameHash); }
    ScopeHandle FindByHash(uint8_t kind, uint32_t nameHash) const;
    // Index within the kind, or -1.
    int32_t IndexOf(uint8_t kind, const char* name) const;

    // Mapping (see the class comment). Ensure* maps only the kinds not yet mapped for the slot.
    void MapVertexShader(const cScopeShader& shader);
    void MapPixelShader(const cScopeShader& shader);
    void EnsureVertexMapped(const cScopeShader& shader);
    void EnsurePixelMapped(const cScopeShader& shader);
    // The run of {u16 parameter index within the kind, u16 register or stage} entries ending with
    // kRunEnd, for shader type (0 vertex, 1 pixel), kind and slot; null when not mapped. Valid
    // until the next mapping of any schema (the pool may move when it grows).
    const uint32_t* GetMappingRun(uint8_t shaderType, uint8_t kind, int32_t slot) const;
    uint32_t RunStart(uint8_t shaderType, uint8_t kind, int32_t slot) const;
    uint8_t ShaderFlags(uint8_t shaderType, int32_t slot) const;

    // Parameter records in kind order, and per kind: count, first record, start index.
    const cParamSchema* ParamRecords() const { return mRecords; }
    uint32_t ParamCount() const { return mCount; }
    uint16_t KindCount(uint8_t kind) const { return kind < 3 ? mCounts[kind] : 0; }
    const cParamSchema* KindFirst(uint8_t kind) const { return kind < 3 ? mFirsts[kind] : nullptr; }
    uint16_t KindStart(uint8_t kind) const { return kind < 3 ? mStarts[kind] : 0; }
    const cParamSchema* Param(uint8_t kind, uint16_t index) const;
    uint32_t InstanceSize() const { return mInstanceSize; }
    // Offset of the inline data inside a scope (after the header and the pointer array, 16-aligned).
    uint32_t DataOffset() const { return mDataOffset; }
    uint32_t DataBytes() const { return mDataBytes; }
    uint32_t Serial() const { return mSerial; }
    uint16_t Signature(uint8_t shaderType) const { return mSignature[shaderType & 1]; }
    uint16_t History(uint8_t shaderType, uint32_t frame) const { return mHistory[shaderType & 1][frame & 7]; }
    uint32_t MappingFrame() const { return mMappingFrame; }
    bool Mapping() const { return mMapping; }

    // Drops every built schema's mappings (and the pool's runs): the shader slots they were made
    // for may since hold other shaders. They are made again as the shaders are next bound.
    static void ForgetAllMappings();
    // The shared pool: entries in use, capacity, built schemas (0 when the pool is freed).
    static uint32_t PoolUsed();
    static uint32_t PoolCapacity();
    static uint32_t BuiltSchemas();
    // Initial capacity of the pool when it is next created (tests use small ones); 0 restores
    // kPoolEntries.
    static void SetPoolEntriesForTests(uint32_t entries);

private:
    void Map(uint8_t shaderType, const cScopeShader& shader, bool onlyUnmapped);
    void StoreMappingRun(const uint32_t* run, uint32_t n, uint8_t shaderType, uint8_t kind, int32_t slot);
    static bool SlotOk(int32_t slot) { return slot >= 0 && slot < kShaderSlots; }

    cScopeSchemaLayout* mNext = nullptr;
    cScopeSchemaLayout* mPrev = nullptr;
    cParamSchema* mRecords = nullptr;   // "cParamSchema"
    uint32_t mCount = 0;
    uint32_t mInstanceSize = 0;
    uint32_t mDataOffset = 0;
    uint32_t mDataBytes = 0;
    uint32_t mSerial = 0;
    uint16_t mSignature[2] = {};
    uint16_t mHistory[2][8] = {};
    uint32_t mMappingFrame = 0;
    bool mMapping = false;
    uint8_t mBuilt = 0;
    uint16_t mCounts[3] = {};
    const cParamSchema* mFirsts[3] = {};
    uint16_t mStarts[3] = {};
    uint32_t* mMapTable = nullptr;      // [2][405][3] run starts (32-bit: the pool outgrows 16 bits)
    uint8_t* mShaderFlags = nullptr;    // [2][405]
};

// The holder of a schema inside a schema-store asset: {hash of the schema's records, 0, schema,
// built flag}.
struct eScopeSchemaHolder {
    uint32_t hash = 0;
    uint32_t reserved = 0;
    cScopeSchemaLayout* schema = nullptr;
    uint8_t built = 0;

    // Makes and builds a schema of `desc` into the holder (an earlier one is destroyed).
    static void Create(eScopeSchemaHolder& holder, const cScopeSchemaDesc& desc);
    static void Destroy(eScopeSchemaHolder& holder);
};
