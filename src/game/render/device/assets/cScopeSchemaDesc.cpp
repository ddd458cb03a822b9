/*
 * Collects shader parameters into two parallel arrays, hashed entries and name pointers, and
 * interns the names' text in one fixed table that all descriptions share. The add functions check
 * kind and room, then pass to Append, which writes at the current count. Because the table never
 * moves, descriptions can hold and copy bare pointers into it. ContentHash reads raw entry bytes,
 * so the padding inside entries has to be zeroed before they are filled.
 */
#include "game/render/device/assets/cScopeSchemaDesc.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

char gParamNameTable[eScopeParamNames::kTableBytes];
uint32_t gParamNameBytes = 0;
uint32_t gParamNameCount = 0;
uint32_t gParamNameRefused = 0;

} // namespace

const char* eScopeParamNames::Find(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    // Every stored name ends with its NUL inside the used bytes, so the walk stays in the table.
    for (uint32_t at = 0; at < gParamNameBytes;) {
        const char* stored = gParamNameTable + at;
        const size_t len = strnlen(stored, gParamNameBytes - at);
        if (std::strcmp(stored, name) == 0)
            return stored;
        at += uint32_t(len) + 1;
    }
    return nullptr;
}

// Does not look for an existing copy, so callers that want each name stored once go through
// Intern.
const char* eScopeParamNames::Add(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    const size_t len = strnlen(name, kTableBytes);
    // The terminator needs a byte too: with 3000 bytes used, 72 remain, so a 71-character name
    // just fits and a 72-character one is refused. The used count never passes kTableBytes, so the
    // subtraction cannot wrap.
    if (len + 1 > kTableBytes - gParamNameBytes) {
        ++gParamNameRefused;
        return nullptr;
    }
    char* at = gParamNameTable + gParamNameBytes;
    std::memcpy(at, name, len);
    at[len] = 0;
    gParamNameBytes += uint32_t(len) + 1;
    ++gParamNameCount;
    return at;
}

const char* eScopeParamNames::Intern(const char* name)
{
    if (const char* found = Find(name))
        return found;
    return Add(name);
}

uint32_t eScopeParamNames::BytesUsed() { return gParamNameBytes; }
uint32_t eScopeParamNames::Count() { return gParamNameCount; }
uint32_t eScopeParamNames::Refused() { return gParamNameRefused; }

void eScopeParamNames::ResetForTests()
{
    std::memset(gParamNameTable, 0, sizeof gParamNameTable);
    gParamNameBytes = gParamNameCount = gParamNameRefused = 0;
}

uint32_t eScopeParamHash(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    return Attrib::StringToKey(name);
}

uint16_t eScopeParamElementSize(uint32_t kind)
{
    switch (kind) {
    case kScopeParamVector: return 16;
    case kScopeParamFloat: return 4;
    case kScopeParamSampler: return 124;
    default: return 0;
    }
}

cScopeSchemaDesc::cScopeSchemaDesc(uint32_t capacity)
{
    if (capacity)
        Reserve(capacity);
}

cScopeSchemaDesc::~cScopeSchemaDesc() { FreeBuffers(); }

cScopeSchemaDesc::cScopeSchemaDesc(const cScopeSchemaDesc& other) { *this = other; }

cScopeSchemaDesc& cScopeSchemaDesc::operator=(const cScopeSchemaDesc& other)
{
    // Self-assignment has to leave early, since FreeBuffers would drop the source.
    if (this == &other)
        return *this;
    FreeBuffers();
    // Capacity becomes exactly the source's count, so a fresh copy is full and AddParam refuses
    // until Reserve makes room.
    Reserve(other.mCount);
    if (other.mCount) {
        std::memcpy(mEntries, other.mEntries, sizeof(Entry) * other.mCount);
        std::memcpy(mNames, other.mNames, sizeof(const char*) * other.mCount);
    }
    mCount = other.mCount;
    return *this;
}

void cScopeSchemaDesc::Reserve(uint32_t n)
{
    n = std::max(n, mCount);
    if (n <= mCapacity)
        return;
    // Zeroed, so the padding inside entries is the same for equal descriptions (they are hashed).
    auto* entries = static_cast<Entry*>(std::calloc(n, sizeof(Entry)));
    auto* names = static_cast<const char**>(std::calloc(n, sizeof(const char*)));
    // Both arrays must be obtained before the old ones are released; on failure the description
    // keeps its contents and capacity, which AddParamGrow detects.
    if (entries == nullptr || names == nullptr) {
        std::free(entries);
        std::free(names);
        return;
    }
    if (mCount) {
        std::memcpy(entries, mEntries, sizeof(Entry) * mCount);
        std::memcpy(names, mNames, sizeof(const char*) * mCount);
    }
    std::free(mEntries);
    std::free(mNames);
    mEntries = entries;
    mNames = names;
    mCapacity = n;
}

void cScopeSchemaDesc::FreeBuffers()
{
    std::free(mEntries);
    std::free(mNames);
    mEntries = nullptr;
    mNames = nullptr;
    mCount = mCapacity = 0;
}

// Expects a valid kind and mCount below mCapacity, which both callers check.
bool cScopeSchemaDesc::Append(uint32_t kind, uint32_t nameHash, uint16_t count, const char* name, uint32_t storage)
{
    Entry& e = mEntries[mCount];
    std::memset(&e, 0, sizeof e);
    e.kind = kind;
    e.nameHash = nameHash;
    e.count = count;
    e.storage = storage;
    mNames[mCount] = eScopeParamNames::Intern(name);
    ++mCount;
    return true;
}

bool cScopeSchemaDesc::AddParam(uint32_t kind, const char* name, uint16_t count, uint32_t storage)
{
    if (kind >= kScopeParamKinds || mCount >= mCapacity)
        return false;
    return Append(kind, eScopeParamHash(name), count, name, storage);
}

bool cScopeSchemaDesc::AddParamGrow(uint32_t kind, uint32_t nameHash, uint16_t count, const char* name,
                                    uint32_t storage)
{
    if (kind >= kScopeParamKinds)
        return false;
    if (mCount >= mCapacity) {
        // Capacity runs 0, 4, 8, 12, 18 as the description fills; the minimum step of 4 lets an
        // empty one start.
        Reserve(mCapacity + std::max(mCapacity / 2, 4u));
        if (mCount >= mCapacity)
            return false;
    }
    return Append(kind, nameHash, count, name, storage);
}

// Entry order counts, so the same parameters added in another order can give a different key; a
// name's text enters only through its hash.
uint32_t cScopeSchemaDesc::ContentHash() const
{
    if (mCount == 0)
        return 0;
    return UCrc32::HashBuffer(mEntries, uint32_t(sizeof(Entry) * mCount));
}
