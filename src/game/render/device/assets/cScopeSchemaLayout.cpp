/*
 * Lays out a scope schema from a description and records, for each shader slot, which of its
 * parameters go to which registers. Build groups the records by kind and sizes an instance; the
 * Map functions then ask a shader's findRegister for each parameter and store the answers as runs,
 * lists of packed index and register pairs closed by kRunEnd. Runs live in one pool shared by all
 * schemas, and a schema's table holds offsets into it, so the pool can move when it grows. The
 * pool is freed when the last built schema is destroyed.
 */
#include "game/render/device/assets/cScopeSchemaLayout.h"

#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/core/UCrc32.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The shared mapping pool ("cShaderParamRegMapping").
uint32_t* gPool = nullptr;
uint32_t gPoolUsed = 0;
uint32_t gPoolCapacity = 0;
uint32_t gPoolInitial = cScopeSchemaLayout::kPoolEntries;
uint32_t gBuiltSchemas = 0;
// Schemas are made on the render thread and the main thread alike.
std::atomic<uint32_t> gSchemaSerial{0};
cScopeSchemaLayout* gSchemaHead = nullptr;
cScopeSchemaLayout* gSchemaTail = nullptr;
// Guards the list of built schemas and their count (with the pool they create and free): the
// renderer lays out schemas on the render thread while solids load theirs on the main thread.
std::mutex gSchemaListLock;

constexpr size_t kMapTableEntries = size_t(2) * cScopeSchemaLayout::kShaderSlots * 3;
constexpr size_t kFlagEntries = size_t(2) * cScopeSchemaLayout::kShaderSlots;

bool GrowPool(uint32_t needed)
{
    uint32_t capacity = gPoolCapacity ? gPoolCapacity : gPoolInitial;
    // Doubles until the request fits, so 1000 entries become 4000 for a request of 2500; past
    // 0x3fffffff it takes the exact need, which keeps the doubling from overflowing and ends the
    // loop.
    while (capacity < needed)
        capacity = capacity > 0x3fffffffu ? needed : capacity * 2;
    if (capacity == gPoolCapacity && gPool != nullptr)
        return true;
    auto* grown = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * capacity));
    if (grown == nullptr)
        return false;
    if (gPoolUsed)
        std::memcpy(grown, gPool, sizeof(uint32_t) * gPoolUsed);
    std::free(gPool);
    gPool = grown;
    gPoolCapacity = capacity;
    return true;
}

// The low half holds the parameter index and the high half the register: index 2 at register 5
// packs to 0x00050002.
inline uint32_t RunEntry(uint16_t index, uint16_t reg) { return uint32_t(index) | (uint32_t(reg) << 16); }

int32_t VertexRegister(const void* shader, uint32_t nameHash, uint8_t kind, uint16_t)
{
    if (kind > 1)
        return -1;
    const int32_t packed = FindConstantRegisters(static_cast<const cVertexShader*>(shader), nameHash, kind);
    // The register sits above the low 8 bits of the packed result, so 0x0503 yields 5.
    return packed == kNoConstantRegisters ? -1 : int32_t(uint32_t(packed) >> 8);
}

int32_t PixelRegister(const void* shader, uint32_t nameHash, uint8_t kind, uint16_t)
{
    const int32_t found = FindConstantRegisters(static_cast<const cPixelShader*>(shader), nameHash, kind);
    if (found == kNoConstantRegisters)
        return -1;
    return kind == 2 ? found : int32_t(uint32_t(found) >> 8);
}

} // namespace

cScopeShader ScopeShaderOf(const cVertexShader* shader, const void* params)
{
    cScopeShader s;
    s.shader = shader;
    s.slot = shader ? shader->id : -1;
    s.params = params;
    // VertexRegister casts the untyped shader pointer back to cVertexShader, so function and
    // shader type must be set as a pair.
    s.findRegister = VertexRegister;
    return s;
}

cScopeShader ScopeShaderOf(const cPixelShader* shader, const void* params)
{
    cScopeShader s;
    s.shader = shader;
    s.slot = shader ? shader->id : -1;
    s.params = params;
    s.findRegister = PixelRegister;
    return s;
}

cScopeSchemaLayout::cScopeSchemaLayout() : mSerial(gSchemaSerial.fetch_add(1, std::memory_order_relaxed)) {}

cScopeSchemaLayout::~cScopeSchemaLayout() { DestroyIfBuilt(); }

void cScopeSchemaLayout::Build(const cScopeSchemaDesc& desc)
{
    // Must come before the lock below: Destroy takes the same non-recursive mutex and would
    // deadlock.
    DestroyIfBuilt();
    std::free(mMapTable);
    std::free(mShaderFlags);
    mMapTable = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kMapTableEntries));
    mShaderFlags = static_cast<uint8_t*>(std::calloc(kFlagEntries, 1));
    for (size_t i = 0; i < kMapTableEntries; ++i)
        mMapTable[i] = kUnmapped;

    std::lock_guard<std::mutex> lock(gSchemaListLock);
    if (gBuiltSchemas++ == 0) {
        gPoolUsed = 0;
        GrowPool(gPoolInitial);
    }

    // Parameter indices are 16-bit (0xffff means none): a longer description keeps its first 65534.
    const uint32_t n = desc.Count() < 0xfffeu ? desc.Count() : 0xfffeu;
    // Zeroed memory keeps the padding inside records equal, since eScopeSchemaHolder::Create
    // hashes their raw bytes.
    mRecords = n ? static_cast<cParamSchema*>(std::calloc(n, sizeof(cParamSchema))) : nullptr;
    mCount = 0;
    mDataBytes = 0;
    // One pass per kind groups the records while keeping the description's order within a kind.
    // Float A, vector B, float C becomes B, A, C, with starts 0, 1, 3 and counts 1, 2, 0.
    for (uint8_t kind = 0; kind < 3; ++kind) {
        mStarts[kind] = uint16_t(mCount);
        mFirsts[kind] = nullptr;
        mCounts[kind] = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const cScopeSchemaDesc::Entry& e = desc.Entries()[i];
            if (e.kind != kind)
                continue;
            cParamSchema& r = mRecords[mCount];
            r.nameHash = e.nameHash;
            r.name = desc.NameAt(i);
            r.count = e.count;
            r.elementSize = eScopeParamElementSize(kind);
            r.kind = kind;
            r.storage = uint16_t(e.storage);
            if (mCounts[kind] == 0)
                mFirsts[kind] = &r;
            ++mCounts[kind];
            // Only values kept inside the scope take data space: an inline vector of count 2 adds
            // 32 bytes, a pointer slot adds none here.
            if (e.storage == 1)
                mDataBytes += uint32_t(r.elementSize) * r.count;
            ++mCount;
        }
    }

    mPrev = gSchemaTail;
    mNext = nullptr;
    if (gSchemaTail)
        gSchemaTail->mNext = this;
    else
        gSchemaHead = this;
    gSchemaTail = this;

    // The pointer array ends on a 16-byte boundary so that inline vectors stay aligned.
    mDataOffset = (kScopeHeaderBytes + mCount * uint32_t(sizeof(void*)) + 15u) & ~15u;
    // With an 80-byte header and three 8-byte pointers the offset is 104 rounded up to 112; 32
    // inline bytes then make an instance of 144.
    mInstanceSize = mDataOffset + mDataBytes;
    mBuilt = 1;
}

void cScopeSchemaLayout::Destroy()
{
    if (mBuilt) {
        std::lock_guard<std::mutex> lock(gSchemaListLock);
        if (mPrev)
            mPrev->mNext = mNext;
        else if (gSchemaHead == this)
            gSchemaHead = mNext;
        if (mNext)
            mNext->mPrev = mPrev;
        else if (gSchemaTail == this)
            gSchemaTail = mPrev;
        mNext = mPrev = nullptr;
        // With no built schema left, nothing else holds an offset into the pool, so it can go;
        // this schema's own table is freed just below.
        if (gBuiltSchemas > 0 && --gBuiltSchemas == 0) {
            std::free(gPool);
            gPool = nullptr;
            gPoolUsed = gPoolCapacity = 0;
        }
    }
    std::free(mRecords);
    mRecords = nullptr;
    mCount = 0;
    for (int k = 0; k < 3; ++k) {
        mCounts[k] = 0;
        mFirsts[k] = nullptr;
        mStarts[k] = 0;
    }
    std::free(mMapTable);
    std::free(mShaderFlags);
    mMapTable = nullptr;
    mShaderFlags = nullptr;
    mInstanceSize = mDataBytes = mDataOffset = 0;
    mBuilt = 0;
}

void cScopeSchemaLayout::DestroyIfBuilt()
{
    if (mBuilt)
        Destroy();
}

// Linear search within one kind; with duplicate hashes the first in description order wins, and an
// unset handle means not found.
ScopeHandle cScopeSchemaLayout::FindByHash(uint8_t kind, uint32_t nameHash) const
{
    if (kind < 3) {
        for (uint16_t i = 0; i < mCounts[kind]; ++i) {
            if (mFirsts[kind][i].nameHash == nameHash)
                return ScopeHandle{this, i, kind};
        }
    }
    return ScopeHandle{};
}

int32_t cScopeSchemaLayout::IndexOf(uint8_t kind, const char* name) const
{
    const ScopeHandle h = FindByHash(kind, eScopeParamHash(name));
    return h.IsSet() ? int32_t(h.index) : -1;
}

const cParamSchema* cScopeSchemaLayout::Param(uint8_t kind, uint16_t index) const
{
    if (kind >= 3 || index >= mCounts[kind])
        return nullptr;
    return &mFirsts[kind][index];
}

// Resets the table and flags of every built schema together with the pool: an offset left behind
// would point into runs that later mappings overwrite.
void cScopeSchemaLayout::ForgetAllMappings()
{
    std::lock_guard<std::mutex> lock(gSchemaListLock);
    for (cScopeSchemaLayout* s = gSchemaHead; s != nullptr; s = s->mNext) {
        if (s->mMapTable != nullptr)
            for (size_t i = 0; i < kMapTableEntries; ++i)
                s->mMapTable[i] = kUnmapped;
        if (s->mShaderFlags != nullptr)
            std::memset(s->mShaderFlags, 0, kFlagEntries);
    }
    // No run is referenced any more.
    gPoolUsed = 0;
}

// Asks the shader again for every kind, replacing offsets already stored; the Ensure functions
// below map only what is missing.
void cScopeSchemaLayout::MapVertexShader(const cScopeShader& shader) { Map(kScopeShaderVertex, shader, false); }
void cScopeSchemaLayout::MapPixelShader(const cScopeShader& shader) { Map(kScopeShaderPixel, shader, false); }

void cScopeSchemaLayout::EnsureVertexMapped(const cScopeShader& shader)
{
    if (SlotOk(shader.slot) && mShaderFlags && !(mShaderFlags[shader.slot] & kFlagMapped))
        Map(kScopeShaderVertex, shader, true);
}

void cScopeSchemaLayout::EnsurePixelMapped(const cScopeShader& shader)
{
    if (SlotOk(shader.slot) && mShaderFlags && !(mShaderFlags[kShaderSlots + shader.slot] & kFlagMapped))
        Map(kScopeShaderPixel, shader, true);
}

void cScopeSchemaLayout::Map(uint8_t type, const cScopeShader& shader, bool onlyUnmapped)
{
    if (!mBuilt || !SlotOk(shader.slot) || shader.findRegister == nullptr)
        return;
    const int32_t slot = shader.slot;
    mMapping = true;
    mMappingFrame = eFrameMallocBuffer::FrameCount();
    uint8_t& flags = mShaderFlags[type * kShaderSlots + slot];
    // Starts by assuming nothing binds; the second flag is cleared below once a kind has a run
    // with at least one entry.
    flags = kFlagMapped | kFlagBindsNothing;
    std::vector<uint32_t> run;
    for (uint8_t kind = 0; kind < 3; ++kind) {
        uint32_t& start = mMapTable[(size_t(type) * kShaderSlots + slot) * 3 + kind];
        if (onlyUnmapped && start != kUnmapped) {
            if (gPool[start] != kRunEnd)
                flags &= uint8_t(~kFlagBindsNothing);
            continue;
        }
        run.clear();
        for (uint16_t k = 0; k < mCounts[kind]; ++k) {
            const cParamSchema& p = mFirsts[kind][k];
            const int32_t c = shader.findRegister(shader.shader, p.nameHash, kind, p.count);
            if (c < 0 || c > 0xfffe)
                continue;
            // Folds index and register into a running value, index 2 with register 5 contributing
            // 7; a frame's latest value goes into one of eight places, frame 13 into place 5.
            mSignature[type] = uint16_t(mSignature[type] ^ (k ^ uint16_t(c)));
            mHistory[type][mMappingFrame & 7] = mSignature[type];
            run.push_back(RunEntry(k, uint16_t(c)));
        }
        // The terminator is stored even when nothing matched, so the kind counts as mapped and an
        // Ensure call does not look it up again.
        run.push_back(kRunEnd);
        StoreMappingRun(run.data(), uint32_t(run.size()), type, kind, slot);
        if (run.size() > 1)
            flags &= uint8_t(~kFlagBindsNothing);
    }
    mMapping = false;
}

void cScopeSchemaLayout::StoreMappingRun(const uint32_t* run, uint32_t n, uint8_t type, uint8_t kind, int32_t slot)
{
    uint32_t& start = mMapTable[(size_t(type) * kShaderSlots + slot) * 3 + kind];
    // An equal run already stored (runs start at 0 and after every terminator) is shared.
    if (gPool != nullptr && gPoolUsed >= n) {
        uint32_t at = 0;
        while (at + n <= gPoolUsed) {
            // The terminator is part of the comparison, so a run never matches the mere beginning
            // of a longer one. With the pool holding A, end, B, end, a search for B, end fails at
            // 0 and matches at 2.
            if (std::memcmp(gPool + at, run, sizeof(uint32_t) * n) == 0) {
                start = at;
                return;
            }
            while (at < gPoolUsed && gPool[at] != kRunEnd)
                ++at;
            ++at;
        }
    }
    // Without memory for a larger pool the kind stays unmapped for the slot (nothing of it is sent).
    if (gPoolUsed + n > gPoolCapacity && !GrowPool(gPoolUsed + n)) {
        start = kUnmapped;
        return;
    }
    std::memcpy(gPool + gPoolUsed, run, sizeof(uint32_t) * n);
    start = gPoolUsed;
    gPoolUsed += n;
}

uint32_t cScopeSchemaLayout::RunStart(uint8_t type, uint8_t kind, int32_t slot) const
{
    if (!mMapTable || type > 1 || kind > 2 || !SlotOk(slot))
        return kUnmapped;
    return mMapTable[(size_t(type) * kShaderSlots + slot) * 3 + kind];
}

// The pointer is good only until the pool grows, is emptied by ForgetAllMappings or is freed, so
// fetch it again after any mapping.
const uint32_t* cScopeSchemaLayout::GetMappingRun(uint8_t type, uint8_t kind, int32_t slot) const
{
    const uint32_t start = RunStart(type, kind, slot);
    if (start == kUnmapped || gPool == nullptr || start >= gPoolUsed)
        return nullptr;
    return gPool + start;
}

uint8_t cScopeSchemaLayout::ShaderFlags(uint8_t type, int32_t slot) const
{
    if (!mShaderFlags || type > 1 || !SlotOk(slot))
        return 0;
    return mShaderFlags[type * kShaderSlots + slot];
}

uint32_t cScopeSchemaLayout::PoolUsed() { return gPoolUsed; }
uint32_t cScopeSchemaLayout::PoolCapacity() { return gPoolCapacity; }
uint32_t cScopeSchemaLayout::BuiltSchemas() { return gBuiltSchemas; }
// Takes effect when the pool is next created. 0 restores the default, as a zero capacity could
// never grow by doubling.
void cScopeSchemaLayout::SetPoolEntriesForTests(uint32_t entries) { gPoolInitial = entries ? entries : kPoolEntries; }

void eScopeSchemaHolder::Create(eScopeSchemaHolder& holder, const cScopeSchemaDesc& desc)
{
    // The holder must already be initialised, because its old schema is deleted first.
    Destroy(holder);
    auto* schema = new cScopeSchemaLayout;  // "eScopeFactory::cScopeSchema"
    schema->Build(desc);
    holder.schema = schema;
    // Hashes the grouped records, name pointers included, so the value depends on addresses in the
    // shared name table as well as on content.
    holder.hash = schema->ParamCount()
                      ? UCrc32::HashBuffer(schema->ParamRecords(), uint32_t(sizeof(cParamSchema) * schema->ParamCount()))
                      : 0;
    holder.reserved = 0;
    holder.built = 1;
}

void eScopeSchemaHolder::Destroy(eScopeSchemaHolder& holder)
{
    delete holder.schema;
    holder.schema = nullptr;
    holder.hash = 0;
    holder.built = 0;
}
