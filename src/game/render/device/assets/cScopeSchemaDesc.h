#pragma once
// Shader-parameter descriptions: the list of named parameters (kind, hashed name, element count,
// storage) a parameter schema is built from, and the one table of parameter names they share.
//
// Kinds: 0 vector (16-byte elements), 1 float (4 bytes), 2 sampler (124 bytes, a texture info).
// Storage 1 keeps the value inside the scope; 0 leaves a pointer slot for the user's own data.
// Names are hashed with the attribute string key; a null or empty name hashes to 0 and is not
// recorded in the name table.
#include <cstddef>
#include <cstdint>

// The shared parameter-name table: 3072 bytes of NUL-terminated names, each stored once (exact
// comparison). A name that does not fit is refused (null) and counted; the parameter keeps its
// hash and simply has no text.
class eScopeParamNames {
public:
    static constexpr uint32_t kTableBytes = 3072;

    // The stored copy of `name`, or null when it is not in the table.
    static const char* Find(const char* name);
    // Stores `name` (at most kTableBytes - 1 characters are considered); null when the table has
    // no room for it (counted in Refused) or the name is null or empty.
    static const char* Add(const char* name);
    // Find, else Add.
    static const char* Intern(const char* name);

    static uint32_t BytesUsed();
    static uint32_t Count();
    static uint32_t Refused();
    // Empties the table (tests; nothing may hold a name from it afterwards).
    static void ResetForTests();
};

// The name hash of parameters: 0 for null or "", else Attrib::StringToKey.
uint32_t eScopeParamHash(const char* name);

enum : uint32_t { kScopeParamVector = 0, kScopeParamFloat = 1, kScopeParamSampler = 2, kScopeParamKinds = 3 };
// Bytes of one element of a kind (16, 4, 124); 0 for any other kind.
uint16_t eScopeParamElementSize(uint32_t kind);

class cScopeSchemaDesc {
public:
    struct Entry {
        uint32_t kind;
        uint32_t nameHash;
        uint16_t count;
        uint32_t storage;
    };

    explicit cScopeSchemaDesc(uint32_t capacity = 0);
    ~cScopeSchemaDesc();
    cScopeSchemaDesc(const cScopeSchemaDesc& other);
    cScopeSchemaDesc& operator=(const cScopeSchemaDesc& other);

    // Makes room for n entries in all (never shrinks below the count).
    void Reserve(uint32_t n);
    void FreeBuffers();

    // No growth: false (nothing added) when the description is full or the kind is not 0..2.
    bool AddParam(uint32_t kind, const char* name, uint16_t count, uint32_t storage);
    // Grows to capacity + max(capacity / 2, 4) when full. False only for a kind outside 0..2.
    bool AddParamGrow(uint32_t kind, uint32_t nameHash, uint16_t count, const char* name, uint32_t storage);

    uint32_t Count() const { return mCount; }
    uint32_t Capacity() const { return mCapacity; }
    const Entry* Entries() const { return mEntries; }
    // The entry's name in the shared table, or null.
    const char* NameAt(uint32_t i) const { return i < mCount ? mNames[i] : nullptr; }
    // UCrc32::HashBuffer over the count entries (the key that makes equal descriptions share one
    // schema in the schema store); 0 for an empty description.
    uint32_t ContentHash() const;

private:
    bool Append(uint32_t kind, uint32_t nameHash, uint16_t count, const char* name, uint32_t storage);

    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
    Entry* mEntries = nullptr;       // "cData"
    const char** mNames = nullptr;   // "cDataString"
};
