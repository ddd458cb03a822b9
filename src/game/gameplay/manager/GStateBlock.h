#pragma once
// The object-state store and the layout of the gameplay state block.
//
// The store keeps variable-sized spans of object state in one fixed scratch buffer (16 KB in the
// gameplay manager): each span is {u32 key, u32 size, data, padding to 16}, bumped at the cursor
// and compacted in place when the buffer fills. Two indexes (saved and temporary spans) map a key
// to its span. Nothing is allocated per span: the indexes' arrays, their shared hash table and
// compaction's place map are sized once for the most spans the buffer can hold.
//
// The state block is what gameplay carries across a save: a digest-protected little-endian block
// (see GStateBlockLayout) written by GManager::SaveState and read by GManager::RestoreState.
#include <cstddef>
#include <cstdint>

class GObjectStateStore {
public:
    static constexpr uint32_t kHeaderBytes = 8;
    // The bytes a span of `size` data bytes occupies: 8 + size rounded up to 16.
    static constexpr uint32_t SpanLength(uint32_t size) { return (size + 23u) & ~15u; }

    GObjectStateStore() = default;
    ~GObjectStateStore();
    GObjectStateStore(const GObjectStateStore&) = delete;
    GObjectStateStore& operator=(const GObjectStateStore&) = delete;

    // Works in `buffer` (16-byte aligned, `size` bytes, not owned); empties both indexes. A null
    // buffer leaves the store unable to hold anything.
    void SetBuffer(uint8_t* buffer, uint32_t size);
    // Empties both indexes and rewinds the cursor.
    void Reset();
    // Empties the index of temporary spans (their bytes are reclaimed by the next compaction).
    void ClearTemporary();
    // The instance shift applied to keys before they index the maps (0 in practice).
    void SetKeyShift(uint32_t shift) { mShift = shift & 31u; }

    // The data of the span of `key` in the saved or temporary index, reused in place when it holds
    // at least `size` bytes (its recorded size becomes `size`), else a new span at the cursor
    // (zero-filled when saved) after the old one is freed; null when even a compacted buffer
    // cannot take it.
    uint8_t* AllocSpan(uint32_t key, uint32_t size, bool saved);
    // Takes the key out of both indexes; its bytes stay until the next compaction.
    void FreeSpan(uint32_t key);
    // Moves every live span down to the start of the buffer in address order.
    void CompactSpans();
    // The data of the key's span in one index (its recorded size in *size), or null.
    uint8_t* FindSpan(uint32_t key, bool saved, uint32_t* size = nullptr) const;

    // A span as it lies in the buffer.
    struct SpanView {
        uint32_t key;
        uint32_t size;
        const uint8_t* data;
    };
    // The number of spans in one index, and span `index` of it in key order.
    uint32_t Count(bool saved) const { return saved ? mSaved.count : mTemporary.count; }
    SpanView At(bool saved, uint32_t index) const;

    uint32_t BytesUsed() const { return mCursor; }
    uint32_t Capacity() const { return mSize; }
    const uint8_t* Buffer() const { return mBuffer; }
    // How many compactions ran (for tests and the benchmark).
    uint32_t CompactionCount() const { return mCompactions; }

private:
    struct Entry {
        uint32_t key;    // the shifted key
        uint32_t offset; // of the span's header in the buffer
        uint32_t slot;   // of the key in the table
    };
    // A table slot: the shifted key and a reference to its entry (0: free; else the entry's dense
    // position + 1, with kTemporaryRef set for the temporary index).
    struct Slot {
        uint32_t key;
        uint32_t ref;
    };
    static constexpr uint32_t kTemporaryRef = 0x80000000u;
    // A dense array of one index's entries, walked by compaction and the sorted view.
    struct Index {
        Entry* dense = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
    };
    // Both indexes share one open-addressing table (a key lives in one index at most): linear
    // probing, deletion by backward shift, a power-of-two size of at least twice the most spans
    // the buffer can hold. A look-up reads the table alone; nothing is allocated per span.
    uint32_t Home(uint32_t key) const { return (key * 0x9E3779B1u) >> mHashShift; }
    // The slot holding `key`, or the free slot where it would go.
    uint32_t Locate(uint32_t key) const;
    Index& Holder(uint32_t ref) { return (ref & kTemporaryRef) != 0 ? mTemporary : mSaved; }
    static uint32_t Position(uint32_t ref) { return (ref & ~kTemporaryRef) - 1u; }
    // Takes the entry at `position` out of its dense array (the last entry fills the gap).
    void RemoveDense(Index& index, uint32_t position);
    // Whether a span of `size` bytes fits behind the cursor once compaction has run where it
    // does not fit as things are (kept out of AllocSpan's placing path).
    bool MakeRoom(const Index& index, uint32_t size);
    // The span at the cursor once MakeRoom has made room, or null (the key's slot freed when it
    // held the key) where it cannot; AllocSpan's path for a span that does not fit as things are.
    [[gnu::noinline]] uint8_t* PlaceAfterRoom(uint32_t key, uint32_t size, bool saved, uint32_t slot, bool slotTaken);
    // A new span of `key` at the cursor, entered in `index` and the table slot.
    uint8_t* Place(Index& index, uint32_t key, uint32_t mapKey, uint32_t slot, uint32_t size, bool saved);
    // Frees a table slot, moving up the entries of its probe run that belong before it.
    void EraseSlot(uint32_t hole);
    // The entries of one index sorted by key (for At), rebuilt when the index changed.
    void SortIndex(bool saved) const;

    uint32_t SpanSizeAt(uint32_t offset) const;

    uint8_t* mBuffer = nullptr;
    uint32_t mSize = 0;
    uint32_t mCursor = 0;
    uint32_t mShift = 0;
    uint32_t mCompactions = 0;
    uint32_t mMaxSpans = 0;
    Index mSaved;
    Index mTemporary;
    Slot* mTable = nullptr;
    uint32_t mMask = 0;      // table size - 1
    uint32_t mHashShift = 0; // 32 - log2(table size)
    // Both indexes' arrays and the sorted view, the table, and compaction's bitmap and entries:
    // four allocations per buffer.
    Entry* mEntryStorage = nullptr;
    // Compaction places every live span by its offset / 16 (spans start on 16-byte steps): a bit
    // per place says a span starts there, and the entry of that span. The bits are all clear
    // between compactions; the entries are read only where a bit is set.
    uint64_t* mLiveBits = nullptr;
    Entry** mEntryAt = nullptr;
    mutable Entry* mSorted = nullptr;
    mutable int mSortedIndex = -1; // 1 saved, 0 temporary, -1 none valid
};

// The state block's layout (little-endian). See GManager::SaveState.
namespace GStateBlockLayout {
constexpr uint32_t kMagic = 0x656D6147u; // "Game"
constexpr uint32_t kVersion = 12;
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kDigestBytes = 16;
constexpr uint32_t kOffMagic = 16;
constexpr uint32_t kOffVersion = 20;
constexpr uint32_t kOffSpanCount = 24;
constexpr uint32_t kOffTimerCount = 28;
constexpr uint32_t kOffStatCount = 32;
constexpr uint32_t kOffChallengeCount = 36;
constexpr uint32_t kOffSpeedTrapCount = 40;
constexpr uint32_t kOffFlagBitCount = 48;
constexpr uint32_t kTimerCount = 8;
constexpr uint32_t kTimerRecordBytes = 32;
constexpr uint32_t kStatRecordBytes = 16;
constexpr uint32_t kChallengeRecordBytes = 20;
constexpr uint32_t kSpeedTrapRecordBytes = 20;
constexpr uint32_t kFlagBits = 512;
constexpr uint32_t kFlagBytes = kFlagBits / 8;
// The second zone-menu key lies 16 bytes after the first.
constexpr uint32_t kZoneKeyStride = 16;
// The length of the block the save game reserves for gameplay.
constexpr uint32_t kSaveGameBlockBytes = 32768;
constexpr uint32_t RoundUp16(uint32_t v) { return (v + 15u) & ~15u; }
} // namespace GStateBlockLayout

// A script timer's record in the state block (32 bytes): period, active byte and three zero bytes,
// elapsed, the NUL-terminated name (at most 18 characters in 20 bytes).
struct GTimerRecord {
    float period;
    uint8_t active;
    uint8_t pad[3];
    float elapsed;
    char name[20];
};
static_assert(sizeof(GTimerRecord) == 32, "a timer record takes 32 bytes");
static_assert(offsetof(GTimerRecord, elapsed) == 8 && offsetof(GTimerRecord, name) == 12);
