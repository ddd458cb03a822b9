#pragma once
// The bounded editable attribute map: text keys to text values, kept sorted by key (byte order),
// with a changed flag per entry so that only changes need to be sent. Four kinds differ in their
// limits (key, value): 1 (64, 64), 2 (128, 128), 3 (32, 128), 4 (256, 256); a limit counts the
// terminator, so a key or value of exactly the limit is refused. The capacity is fixed at creation.
#include <cstddef>
#include <cstdint>

#include "packages/vorn/base/AttributeCollection.h"

namespace Vorn {

class AttributeMap : public AttributeCollection {
public:
    // A map of the kind (1-4) and capacity; null when the allocation fails or the kind is unknown.
    static AttributeMap* Create(int kind, int capacity);
    ~AttributeMap() override;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    int Kind() const { return m_kind; }
    bool Changed() const { return m_changed != 0; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The flag of the entry with that key (false when absent).
    bool EntryFlag(const char* key) const;

    int Count() const override { return m_count; }
    int MaxCount() const override { return m_capacity; }
    int MaxKeyLength() const override { return m_keyLimit; }
    int MaxValueLength() const override { return m_valueLimit; }
    // -901 read-only, the key check's errors, -904 value too long, -902 full.
    int SetString(const char* key, const char* value) override;
    const char* GetValue(const char* key) const override;
    Position First() const override;
    int NextWithFlag(Position& position, char* keyBuffer, int size, bool* flag) const override;
    // Clears every entry's flag and the map's changed flag.
    void AfterCopy() override;

private:
    struct Entry {
        char* key;   // keyLimit bytes of this map's storage
        char* value; // valueLimit bytes
        uint8_t flag;
    };
    AttributeMap(int kind, int capacity, int keyLimit, int valueLimit, Entry* entries, char* texts);
    // Index of the first entry not below the key; `found` when equal.
    int LowerBound(const char* key, bool* found) const;

    uint8_t m_changed = 0;
    Entry* m_entries;
    int m_capacity;
    int m_count = 0;
    int m_kind;
    int m_keyLimit;
    int m_valueLimit;
    char* m_texts; // capacity x (keyLimit + valueLimit) bytes
};

// Kind 1 when both limits are at most 64, kind 4 when either is above 128, else kind 2.
AttributeMap* CreateAttributeMap(int capacity, int keyLimit, int valueLimit);
// A new map with the same kind and capacity, filled with the (flagged) entries of `map`, flags
// cleared.
AttributeMap* CopyAttributeMap(const AttributeMap& map, bool onlyFlagged);

} // namespace Vorn
