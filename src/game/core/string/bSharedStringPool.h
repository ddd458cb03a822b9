#pragma once
// A reference-counted pool of shared strings: one copy of each frequently repeated name.
//
// One block of memory is cut into entries of whole 8-byte units, back to back. Each entry is a
// 6-byte header (size in units, size of the entry before it in units, references; u16 each)
// followed by the terminated text and filler up to the unit boundary; a string of n characters
// takes (n + 14) / 8 units. References 0 mark a free entry. Live entries are found by their
// text through an index keyed by a hash of the text (its own, read a word at a time), so a lookup
// compares only the texts whose hashes collide with it, however many strings the pool holds.
//
// References are 16-bit and saturate: a string referenced 65,535 times stays in the pool for
// good, because from then on its count no longer says when the last holder lets go.
//
// Every call takes the pool's own lock once the process has more than one thread; any thread may
// use it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class bSharedStringPool {
public:
    static constexpr int kUnitBytes = 8;
    static constexpr int kHeaderBytes = 6;
    static constexpr int kMaxUnits = 0xFFFF;       // sizes are 16-bit unit counts
    static constexpr int kMaxReferences = 0xFFFF;  // saturation point of the 16-bit count

    bSharedStringPool() = default;
    ~bSharedStringPool();
    bSharedStringPool(const bSharedStringPool&) = delete;
    bSharedStringPool& operator=(const bSharedStringPool&) = delete;

    // Sets the pool up over bytes rounded down to a multiple of 8 (at most kMaxUnits units);
    // the whole block is one free entry. False when it is already set up, the size gives no
    // unit, or the block cannot be allocated.
    bool Init(int bytes);
    // Releases the block; every text handed out becomes invalid.
    void Shutdown();

    // The pooled copy of s, with one more reference; null for a null s, when the pool has no
    // block, or when no free entry is large enough.
    const char* Allocate(const char* s);
    // Drops one reference of a pooled text; anything that is not a live pooled text is ignored.
    void Free(const char* text);

    // References held on a pooled text; 0 for anything else.
    int References(const char* text);
    bool Contains(const char* text);

    // Walks the whole block and checks every link and count: entry sizes tile the block, each
    // previous size matches, no two free entries touch, the rover points at an entry, the index
    // holds exactly the live entries, each where a lookup finds it, and the in-use figures
    // agree with the live entries. For diagnostics and tests.
    bool Validate();

    int BlockBytes() const { return mUnits * kUnitBytes; }
    int BytesInUse();
    int PeakBytesInUse();
    int StringsInUse();
    int PeakStringsInUse();

private:
    std::uint16_t Size(int unit) const;
    std::uint16_t Prev(int unit) const;
    std::uint16_t Refs(int unit) const;
    void SetSize(int unit, int value);
    void SetPrev(int unit, int value);
    void SetRefs(int unit, int value);
    char* Text(int unit) const;
    int Next(int unit) const; // the entry after unit, wrapping to the block start
    inline int FindLive(const char* text) const; // entry unit of a live pooled text, or -1
    const char* AddReference(int unit);
    // Allocate's work once the text's length and cell tag are known: the found entry with one
    // more reference, else a new one.
    inline const char* FindOrInsert(const char* s, std::size_t length, std::uint32_t cellTag);
    // Allocate under the pool's lock, once the process has a second thread.
    const char* AllocateLocked(const char* s, std::size_t length, std::uint32_t cellTag);
    // A new entry for s (of the given length and cell tag), or null when none fits; the lock held.
    const char* Insert(const char* s, std::size_t length, std::uint32_t cellTag);
    // Free's work: one reference less, and the entry released with its last one.
    inline void DropReference(const char* text);
    // Free under the pool's lock, once the process has a second thread.
    void FreeLocked(const char* text);
    // Takes a free entry's text out of the index and merges the entry with free neighbours.
    void Release(int unit);

    // The index: open addressing with linear probing over 2^mIndexBits cells, kept at most half
    // full (up to 16 bits, which holds every string the largest block can). A cell is the
    // entry's unit in its low half and the top 16 bits of the mixed text hash in its high half;
    // those give the cell's home, and pass over most unequal texts without reading them.
    static constexpr std::uint32_t kEmptyCell = 0xFFFF; // no unit reaches kMaxUnits
    static constexpr int kMaxIndexBits = 16;
    std::uint32_t Home(std::uint32_t cell) const { return cell >> (32 - mIndexBits); }
    inline int Find(const char* s, std::size_t length, std::uint32_t cellTag) const; // entry unit, or -1
    bool Index(int unit, std::uint32_t cellTag);          // false when no cell is left
    void Unindex(int unit, std::uint32_t cellTag);
    void Reindex(std::unique_ptr<std::uint32_t[]> cells, int bits);

    std::mutex mMutex;
    std::uint8_t* mBlock = nullptr;
    int mUnits = 0;
    int mRover = 0;
    int mBytesInUse = 0;
    int mPeakBytes = 0;
    int mStringsInUse = 0;
    int mPeakStrings = 0;
    std::unique_ptr<std::uint32_t[]> mIndex;
    int mIndexBits = 0;
    std::vector<std::uint8_t> mEntryStart;  // 1 where an entry begins, to validate frees
};

// The program's pool. The engine sets it up with 65,536 bytes.
bSharedStringPool& bGetSharedStringPool();
void bInitSharedStrings(int bytes);
const char* bAllocateSharedString(const char* s);
void bFreeSharedString(const char* text);
