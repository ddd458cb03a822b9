#pragma once
// Open-addressing table from a 32-bit key to an object (the class table and each class's
// collection table). Home slot = key modulo the slot count; empty entries point at themselves.
#include <cstddef>
#include <cstdint>

namespace Attrib {

class ObjectTable {
public:
    struct Entry {
        uint32_t key;
        uint32_t probe;
        void* value; // points at the entry itself when empty

        bool IsEmpty() const { return value == this; }
        void MakeEmpty()
        {
            key = 0;
            value = this;
        }
    };

    // limit: largest probe length tolerated before the table grows (16 or 96).
    explicit ObjectTable(uint32_t limit) : mLimit(limit) {}
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;
    ~ObjectTable() { Free(); }

    // An empty table of the given size in attribute memory.
    void Init(uint32_t slots);
    void Free();

    void* Find(uint32_t key) const
    {
        const int s = SlotOf(key);
        return s < 0 ? nullptr : mTable[s].value;
    }
    // False when the key is present.
    bool Add(uint32_t key, void* value);
    bool Remove(uint32_t key);
    // Re-inserts every entry into slots new slots: in the buffer (external, never freed) or,
    // with a null buffer, in new attribute memory. Repeats with one slot more while the largest
    // probe length exceeds the limit.
    bool Rebuild(uint32_t slots, Entry* buffer = nullptr);

    uint32_t GetNumSlots() const { return mNumSlots; }
    uint32_t GetNumEntries() const { return mNumEntries; }
    uint32_t GetMaxProbe() const { return mMaxProbe; }
    bool IsExternal() const { return mExternal; }
    const Entry* Entries() const { return mTable; }
    // Slot index of the key, or -1: probes the home slot's run, which its probe length bounds
    // (never beyond the table's size).
    int SlotOf(uint32_t key) const
    {
        if (mNumEntries == 0)
            return -1;
        uint32_t s = key % mNumSlots;
        const Entry* e = &mTable[s];
        if (e->key == key && !e->IsEmpty())
            return static_cast<int>(s);
        const uint32_t run = e->probe < mNumSlots ? e->probe : mNumSlots - 1;
        for (uint32_t n = run; n != 0; --n) {
            if (++s == mNumSlots)
                s = 0;
            e = &mTable[s];
            if (e->key == key && !e->IsEmpty())
                return static_cast<int>(s);
        }
        return -1;
    }
    // The first used slot at or after index, or -1.
    int NextUsed(int index) const;
    uint32_t KeyAt(int slot) const { return mTable[slot].key; }
    void* ValueAt(int slot) const { return mTable[slot].value; }

    // Slot-order access for the probe algorithms.
    uint32_t Slots() const { return mNumSlots; }
    bool Used(uint32_t i) const { return !mTable[i].IsEmpty(); }
    uint32_t Key(uint32_t i) const { return mTable[i].key; }
    uint32_t Home(uint32_t key) const { return key % mNumSlots; }
    uint32_t Probe(uint32_t i) const { return mTable[i].probe; }
    void SetProbe(uint32_t i, uint32_t v) { mTable[i].probe = v; }
    void Clear(uint32_t i) { mTable[i].MakeEmpty(); }
    void Move(uint32_t to, uint32_t from)
    {
        mTable[to].key = mTable[from].key;
        mTable[to].value = mTable[from].value;
    }
    uint32_t MaxProbe() const { return mMaxProbe; }
    void SetMaxProbe(uint32_t v) { mMaxProbe = v; }

    static constexpr size_t kEntrySize = sizeof(Entry);

private:
    bool Insert(uint32_t key, void* value);

    Entry* mTable = nullptr;
    uint32_t mNumSlots = 0;
    uint32_t mNumEntries = 0;
    bool mExternal = false;
    uint32_t mMaxProbe = 0;
    uint32_t mLimit;
};

} // namespace Attrib
