#pragma once
// The attachments of a message: entries sorted by key, each with a type (up to 64 characters) and
// its data (bytes owned by the collection). In a packet: "<list>.i.key", "<list>.i.type",
// "<list>.i.data" (text for "text/..." types, else base64) and "<list>.[]" = the entry count.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

class FieldPacket;

class Attachments {
public:
    static constexpr int kTypeSize = 64;

    struct Entry {
        char* key;               // from the allocator; never null in a stored entry
        char type[kTypeSize];    // no terminator when full
        uint8_t* data;           // null when the entry has none
        uint32_t size;
    };

    virtual ~Attachments();
    virtual const Entry* Find(const char* key) const;
    virtual uint32_t GetSize(const char* key) const;
    virtual const uint8_t* GetData(const char* key, uint32_t* size) const;
    // Nothing for a null or empty key or type, null data or a size of 0. Stores a copy of the data.
    virtual void Set(const char* key, const char* type, const void* data, uint32_t size);
    virtual void ReleaseData(const char* key);
    virtual void ReleaseAll();
    virtual void Remove(const char* key);
    virtual int Count() const { return int(m_entries.size()); }
    // Null for an index out of range.
    virtual const char* KeyAt(int index) const;
    virtual void WriteToPacket(FieldPacket& packet, const char* listName) const;
    // Reads "<prefix>attachments.[]" entries and adds them to those held. The count is read as 0
    // when negative and capped by what the packet's text can hold.
    virtual void ReadFromPacket(const FieldPacket& packet, const char* prefix);

    // As Set, but takes the caller's allocation (from the allocator) as it is; only key and type
    // are checked, so an entry without data can be stored.
    void SetOwned(const char* key, const char* type, uint8_t* data, uint32_t size);

    const Entry& At(int index) const { return m_entries[size_t(index)]; }

    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    friend Attachments* CreateAttachments(int capacity);
    Attachments() = default;
    // Index of the first entry not below the key; `found` when equal.
    size_t LowerBound(const char* key, bool* found) const;
    void Store(const char* key, const char* type, uint8_t* data, uint32_t size);

    std::vector<Entry, StlAllocator<Entry>> m_entries;
};

// An empty collection from the allocator with room for `capacity` entries; null when the
// allocation fails. Destroy it with delete.
Attachments* CreateAttachments(int capacity);

} // namespace Vorn
