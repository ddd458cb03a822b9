#pragma once
// The gameplay instance table: open addressing over {hashed key, instance} with linear probing
// and the longest probe run recorded so far. Hashed key = collection key >> R (the instance
// shift); two keys that agree above R are the same instance to the table. The gameplay manager
// owns one and makes it the active table, which registering instances enter.
#include <cstdint>

class GRuntimeInstance;

struct GInstanceTableEntry {
    uint32_t hashedKey;
    GRuntimeInstance* instance;
};

class GInstanceTable {
public:
    GInstanceTable() = default;
    ~GInstanceTable();
    GInstanceTable(const GInstanceTable&) = delete;
    GInstanceTable& operator=(const GInstanceTable&) = delete;

    // The table size for a capacity: the smallest power of two >= 256 that is >= 1.5 x capacity.
    static uint32_t SizeFor(uint32_t capacity);
    // Replaces the entries by a zero-filled table sized for `capacity` (see SizeFor); false when
    // memory runs out (the table then has size 0 and takes nothing).
    bool Allocate(uint32_t capacity);
    void Free();

    // Enters the instance under its collection key; false when the table is full (or has size 0).
    bool Add(GRuntimeInstance* instance);
    // The instance entered under `key`, or null.
    GRuntimeInstance* Find(uint32_t key) const;
    // Takes the instance's entry out (the entry that holds this very instance).
    void Remove(const GRuntimeInstance* instance);

    void SetShift(uint32_t shift) { mShift = shift & 31u; }
    uint32_t GetShift() const { return mShift; }
    uint32_t GetSize() const { return mSize; }
    uint32_t GetMask() const { return mSize ? mSize - 1 : 0; }
    uint32_t GetLongestProbe() const { return mLongestProbe; }
    uint32_t GetCount() const { return mCount; }
    const GInstanceTableEntry* GetEntries() const { return mEntries; }

    // The table registering instances enter (null: they stay off any table).
    static GInstanceTable* GetActive() { return sActive; }
    static void SetActive(GInstanceTable* table) { sActive = table; }

private:
    static inline GInstanceTable* sActive = nullptr;

    GInstanceTableEntry* mEntries = nullptr;
    uint32_t mSize = 0;
    uint32_t mShift = 0;
    uint32_t mLongestProbe = 0;
    uint32_t mCount = 0;
};

// The connection key shift S of the running gameplay (set at boot from the data's keys).
namespace GInstanceShifts {
uint32_t GetConnectionShift();
void SetConnectionShift(uint32_t shift);
} // namespace GInstanceShifts

// The link pass: for every instance of the table (table order) the connection list is emptied
// and refilled from its record (key connections of its own collection and its ancestors, then
// child connections), never past the list's capacity, then sorted; the linked bit is set.
// Returns the number of entries that did not fit (0 for data that the sizing counted).
uint32_t LinkInstanceConnections(const GInstanceTable& table);
