#pragma once
// Attribute nodes, their open-addressing table and array values.
#include <cstddef>
#include <cstdint>

namespace Attrib {

// Node flags.
constexpr uint8_t kNodeInUse = 0x80;
constexpr uint8_t kNodeInline = 0x40;   // the value lives in the data word (up to 4 bytes)
constexpr uint8_t kNodeStatic = 0x20;   // data: offset into the class's static block
constexpr uint8_t kNodeLayout = 0x10;   // data: offset into the layout block of the collection read
constexpr uint8_t kNodeHandled = 0x08;  // the type has a handler
constexpr uint8_t kNodeArray = 0x02;    // the value is an Attrib::Array
constexpr uint8_t kNodeOwned = 0x01;    // the value's memory belongs to the node

// One slot of an attribute table. The data word is a native pointer-sized word: an inline value
// in its low 4 bytes, an offset, or an address. An empty slot has key 0, flags 0 and its data
// word pointing at itself.
struct Node {
    uint32_t mKey = 0;
    uint16_t mTypeIndex = 0;
    uint8_t mMax = 0; // probe length of this slot (belongs to the slot, not to the entry)
    uint8_t mFlags = 0;
    uintptr_t mData = 0;

    bool IsValid() const { return (mFlags & kNodeInUse) != 0; }
    bool IsInline() const { return (mFlags & kNodeInline) != 0; }
    bool IsLayout() const { return (mFlags & kNodeLayout) != 0; }
    bool IsStatic() const { return (mFlags & kNodeStatic) != 0; }
    bool IsArray() const { return (mFlags & kNodeArray) != 0; }
    bool IsOwned() const { return (mFlags & kNodeOwned) != 0; }
    bool IsHandled() const { return (mFlags & kNodeHandled) != 0; }
    void* GetPointer() const { return reinterpret_cast<void*>(mData); }
    uint32_t GetOffset() const { return static_cast<uint32_t>(mData); }
    void MakeEmpty()
    {
        mKey = 0;
        mFlags = 0;
        mTypeIndex = 0;
        mData = reinterpret_cast<uintptr_t>(this);
    }
};

// The value of an array attribute: an 8-byte header (16 when bit 15 of the type word is set)
// followed by the elements. The layout is the data files' own.
struct Array {
    uint16_t mAlloc = 0;    // capacity
    uint16_t mCount = 0;    // elements in use
    uint16_t mSize = 0;     // bytes per element
    uint16_t mTypeWord = 0; // bits 0-14 element type index; bit 15 elements at +16

    static constexpr uint16_t kWideHeader = 0x8000;

    uint32_t GetCount() const { return mCount; }
    uint32_t GetCapacity() const { return mAlloc; }
    bool SetCount(uint32_t n)
    {
        if (n > mAlloc)
            return false;
        mCount = static_cast<uint16_t>(n);
        return true;
    }
    uint16_t GetTypeIndex() const { return mTypeWord & 0x7FFF; }
    void SetTypeIndex(uint16_t index) { mTypeWord = static_cast<uint16_t>((mTypeWord & kWideHeader) | (index & 0x7FFF)); }
    uint32_t HeaderSize() const { return (mTypeWord & kWideHeader) ? 16u : 8u; }
    static uint32_t HeaderSizeFor(uint32_t elementSize) { return elementSize >= 16 ? 16u : 8u; }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + HeaderSize(); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + HeaderSize(); }
    // Element i (i below the count), else null.
    void* GetElement(uint32_t i) { return i < mCount ? Data() + size_t(i) * mSize : nullptr; }
    const void* GetElement(uint32_t i) const { return i < mCount ? Data() + size_t(i) * mSize : nullptr; }
    // Bytes the whole block takes.
    size_t BlockSize() const { return HeaderSize() + size_t(mAlloc) * mSize; }

    // A new array for a type index with the wanted count, from attribute memory; the capacity
    // fills the block up to the next multiple of 64 bytes. Elements are zeroed, the first count
    // constructed.
    static Array* Create(uint16_t typeIndex, uint32_t count);
    // Destructs the elements in use; frees the block when owned.
    static void Destroy(Array* array, bool owned);
};
static_assert(sizeof(Array) == 8, "array header is 8 bytes in the data files");

// The table behind a collection or a class's defaults.
struct NodeTable {
    Node* mTable = nullptr;
    uint16_t mNumSlots = 0;
    uint16_t mNumEntries = 0;
    uint16_t mRefCount = 0; // reference count of the object that holds the table
    uint8_t mMaxProbe = 0;  // largest probe length of the table
    uint8_t mRotation = 0;
    bool mOwnsStorage = true; // false while the nodes array lies in a vault's shared node area

    static constexpr uint8_t kGrowLimit = 16;

    uint32_t HomeOf(uint32_t key) const
    {
        uint32_t r = mRotation & 31u;
        uint32_t rotated = r ? (key << r) | (key >> (32 - r)) : key;
        return rotated % mNumSlots;
    }
    // Sets up an empty table of the given size; storage null: allocated from attribute memory.
    void Init(uint16_t slots, uint8_t rotation, Node* storage = nullptr);
    void Free();

    // Probes the home slot's run (its probe length bounds it); holes are skipped, not stops.
    Node* Find(uint32_t key) const
    {
        if (mNumEntries == 0)
            return nullptr;
        uint32_t s = HomeOf(key);
        Node* node = &mTable[s];
        if (node->mKey == key && node->IsValid())
            return node;
        // The rest of the home slot's run.
        for (uint32_t n = node->mMax; n != 0; --n) {
            if (++s == mNumSlots)
                s = 0;
            node = &mTable[s];
            if (node->mKey == key && node->IsValid())
                return node;
        }
        return nullptr;
    }
    // Inserts a node; false when the key is present or no slot can take it. Growth happens when
    // the table is full, and after the insertion (unless forbidden) when a probe exceeds 16.
    bool Add(uint32_t key, uint16_t typeIndex, uintptr_t data, uint8_t flags, bool noGrow);
    // Removes the key's node (its value is the caller's), repairing the probe chains.
    bool Remove(uint32_t key);
    // Rebuilds into a new array of the given slot count (at least the entry count).
    bool Rebuild(uint16_t slots);
    // The next size by the 25 % rule: 0 -> 1, else slots * 20 / 16 + 3 with bits 0-1 cleared;
    // 0 when the table cannot grow any more.
    static uint32_t GrowSize(uint32_t slots);

    // Keys in slot order: the first used slot at or after index, or -1.
    int NextUsed(int index) const;
    bool CheckInvariants() const;
};

} // namespace Attrib
