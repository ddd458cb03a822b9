#include "game/gameplay/manager/GStateBlock.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {
// The words of compaction's bitmap for `places` span starts.
constexpr uint32_t LiveWords(uint32_t places) { return (places + 63u) / 64u; }

// Moves a span of `length` bytes (a multiple of 16) down from `from` to `to` (to < from), the two
// possibly overlapping: 32 bytes a step, both loads before their stores, so no store reaches a
// byte before it has been read. Written in, with no memmove call per span.
inline void MoveDown(uint8_t* to, const uint8_t* from, uint32_t length)
{
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    uint32_t i = 0;
    for (; i + 32u <= length; i += 32u) {
        const __m128i a = load(from + i);
        const __m128i b = load(from + i + 16u);
        store(to + i, a);
        store(to + i + 16u, b);
        // Keeps the loop as written: the compiler would turn it back into a memmove call.
        asm("" : "+r"(i));
    }
    if (i != length)
        store(to + i, load(from + i));
}
} // namespace

GObjectStateStore::~GObjectStateStore()
{
    delete[] mEntryStorage;
    delete[] mTable;
    delete[] mLiveBits;
    delete[] mEntryAt;
}

void GObjectStateStore::SetBuffer(uint8_t* buffer, uint32_t size)
{
    delete[] mEntryStorage;
    delete[] mTable;
    delete[] mLiveBits;
    delete[] mEntryAt;
    mEntryStorage = nullptr;
    mTable = nullptr;
    mLiveBits = nullptr;
    mEntryAt = nullptr;
    mSorted = nullptr;
    mSortedIndex = -1;
    mBuffer = buffer;
    mSize = buffer != nullptr ? size : 0;
    // The most spans the buffer can hold: each takes at least 16 bytes.
    mMaxSpans = mSize / 16u;
    mSaved = Index{};
    mTemporary = Index{};
    mMask = 0;
    mHashShift = 0;
    mCursor = 0;
    if (mMaxSpans == 0)
        return;
    uint32_t slots = 2;
    uint32_t bits = 1;
    while (slots < 2u * mMaxSpans) {
        slots <<= 1;
        ++bits;
    }
    mEntryStorage = new Entry[size_t(mMaxSpans) * 3u];
    mTable = new Slot[slots]();
    mLiveBits = new uint64_t[LiveWords(mMaxSpans)]();
    mEntryAt = new Entry*[mMaxSpans];
    mMask = slots - 1u;
    mHashShift = 32u - bits;
    mSaved.dense = mEntryStorage;
    mTemporary.dense = mEntryStorage + mMaxSpans;
    mSaved.capacity = mMaxSpans;
    mTemporary.capacity = mMaxSpans;
    mSorted = mEntryStorage + size_t(mMaxSpans) * 2u;
}

void GObjectStateStore::Reset()
{
    // Every taken slot belongs to an entry of one of the indexes.
    for (Index* index : {&mSaved, &mTemporary}) {
        for (uint32_t i = 0; i < index->count; ++i)
            mTable[index->dense[i].slot].ref = 0;
        index->count = 0;
    }
    mSortedIndex = -1;
    mCursor = 0;
}

void GObjectStateStore::ClearTemporary()
{
    while (mTemporary.count != 0) {
        const uint32_t last = --mTemporary.count;
        EraseSlot(mTemporary.dense[last].slot);
    }
    mSortedIndex = -1;
}

uint32_t GObjectStateStore::Locate(uint32_t key) const
{
    uint32_t i = Home(key);
    while (mTable[i].ref != 0 && mTable[i].key != key)
        i = (i + 1u) & mMask;
    return i;
}

inline void GObjectStateStore::RemoveDense(Index& index, uint32_t position)
{
    const uint32_t last = --index.count;
    if (position != last) {
        const Entry& moved = index.dense[last];
        index.dense[position] = moved;
        mTable[moved.slot].ref = (mTable[moved.slot].ref & kTemporaryRef) | (position + 1u);
    }
}

void GObjectStateStore::EraseSlot(uint32_t hole)
{
    // Backward-shift deletion: entries of the probe run behind the hole move up when their home
    // does not lie between the hole and themselves.
    for (uint32_t j = (hole + 1u) & mMask; mTable[j].ref != 0; j = (j + 1u) & mMask) {
        const uint32_t home = Home(mTable[j].key);
        const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!between) {
            mTable[hole] = mTable[j];
            Holder(mTable[hole].ref).dense[Position(mTable[hole].ref)].slot = hole;
            hole = j;
        }
    }
    mTable[hole].ref = 0;
}

uint32_t GObjectStateStore::SpanSizeAt(uint32_t offset) const
{
    uint32_t size;
    std::memcpy(&size, mBuffer + offset + 4, 4);
    return size;
}

// Writes the span of `key` at the cursor into `index` and its table slot (the caller made room).
// Saved spans are zero-filled sixteen bytes a store: a span's length is a multiple of 16 and its
// start lies on a 16-byte step of the buffer.
inline uint8_t* GObjectStateStore::Place(Index& index, uint32_t key, uint32_t mapKey, uint32_t slot, uint32_t size,
                                         bool saved)
{
    const uint32_t length = SpanLength(size);
    uint8_t* span = mBuffer + mCursor;
    index.dense[index.count] = Entry{mapKey, mCursor, slot};
    mTable[slot] = Slot{mapKey, (saved ? 0u : kTemporaryRef) | ++index.count};
    mCursor += length;
    if (saved) {
        const __m128i zero = _mm_setzero_si128();
        for (uint8_t *p = span, *end = span + length; p != end; p += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), zero);
            // Keeps the loop as written: the compiler would turn it back into a memset call.
            asm("" : "+r"(p));
        }
    }
    std::memcpy(span, &key, 4);
    std::memcpy(span + 4, &size, 4);
    return span + kHeaderBytes;
}

uint8_t* GObjectStateStore::AllocSpan(uint32_t key, uint32_t size, bool saved)
{
    // No table: no buffer, or one too small for a span.
    if (mTable == nullptr)
        return nullptr;
    Index& index = saved ? mSaved : mTemporary;
    const uint32_t mapKey = key >> mShift;
    const uint32_t slot = Locate(mapKey);
    const uint32_t ref = mTable[slot].ref;
    // A key lives in one index at most: the old span, in whichever index holds it, is freed. Its
    // slot stays with the key for the new span; it is freed when no new span is made.
    if (ref != 0) {
        Index& holder = Holder(ref);
        const uint32_t position = Position(ref);
        const uint32_t offset = holder.dense[position].offset;
        if (&holder == &index && SpanSizeAt(offset) >= size) {
            std::memcpy(mBuffer + offset + 4, &size, 4);
            return mBuffer + offset + kHeaderBytes;
        }
        RemoveDense(holder, position);
    }
    mSortedIndex = -1;
    const uint32_t length = SpanLength(size);
    // The span fits behind the cursor (a size that leaves no room cannot wrap the length either),
    // else compaction must make room. A span that fits is placed without a call (the zero-fill
    // written in, no memset); one that does not goes on in PlaceAfterRoom, which ends this call.
    const uint32_t room = mSize - mCursor;
    if (size >= room || length > room || index.count >= index.capacity)
        return PlaceAfterRoom(key, size, saved, slot, ref != 0);
    return Place(index, key, mapKey, slot, size, saved);
}

uint8_t* GObjectStateStore::PlaceAfterRoom(uint32_t key, uint32_t size, bool saved, uint32_t slot, bool slotTaken)
{
    Index& index = saved ? mSaved : mTemporary;
    if (!MakeRoom(index, size)) {
        if (slotTaken)
            EraseSlot(slot);
        return nullptr;
    }
    return Place(index, key, key >> mShift, slot, size, saved);
}

bool GObjectStateStore::MakeRoom(const Index& index, uint32_t size)
{
    // A size this large could never fit; it must not wrap the length computation either.
    if (size > mSize || index.count >= index.capacity)
        return false;
    if (uint64_t(mCursor) + SpanLength(size) <= mSize)
        return true;
    CompactSpans();
    return uint64_t(mCursor) + SpanLength(size) <= mSize;
}

void GObjectStateStore::FreeSpan(uint32_t key)
{
    if (mTable == nullptr)
        return;
    const uint32_t slot = Locate(key >> mShift);
    const uint32_t ref = mTable[slot].ref;
    if (ref == 0)
        return;
    RemoveDense(Holder(ref), Position(ref));
    mSortedIndex = -1;
    EraseSlot(slot);
}

void GObjectStateStore::CompactSpans()
{
    ++mCompactions;
    // Live spans never share a start, so marking each one's place and walking the places upward
    // visits them in address order.
    // The arrays are held in locals: a store through them could otherwise be taken to change the
    // store's own pointers, and every step would load them again.
    uint64_t* const liveBits = mLiveBits;
    Entry** const entryAt = mEntryAt;
    for (Index* index : {&mSaved, &mTemporary}) {
        Entry* const dense = index->dense;
        const uint32_t count = index->count;
        for (uint32_t i = 0; i < count; ++i) {
            Entry& entry = dense[i];
            const uint32_t place = entry.offset >> 4;
            liveBits[place >> 6] |= uint64_t(1) << (place & 63u);
            entryAt[place] = &entry;
        }
    }
    uint8_t* const buffer = mBuffer;
    uint32_t write = 0;
    const uint32_t words = LiveWords(mCursor >> 4);
    for (uint32_t w = 0; w < words; ++w) {
        uint64_t bits = liveBits[w];
        liveBits[w] = 0;
        while (bits != 0) {
            const uint32_t place = w * 64u + uint32_t(__builtin_ctzll(bits));
            bits &= bits - 1u;
            Entry* entry = entryAt[place];
            const uint32_t from = entry->offset;
            const uint32_t length = SpanLength(SpanSizeAt(from));
            if (from != write)
                MoveDown(buffer + write, buffer + from, length);
            entry->offset = write;
            write += length;
        }
    }
    mCursor = write;
    mSortedIndex = -1;
}

uint8_t* GObjectStateStore::FindSpan(uint32_t key, bool saved, uint32_t* size) const
{
    if (mTable == nullptr)
        return nullptr;
    const uint32_t ref = mTable[Locate(key >> mShift)].ref;
    if (ref == 0 || ((ref & kTemporaryRef) == 0) != saved)
        return nullptr;
    const Index& index = saved ? mSaved : mTemporary;
    const uint32_t offset = index.dense[Position(ref)].offset;
    if (size != nullptr)
        *size = SpanSizeAt(offset);
    return mBuffer + offset + kHeaderBytes;
}

void GObjectStateStore::SortIndex(bool saved) const
{
    const int which = saved ? 1 : 0;
    if (mSortedIndex == which)
        return;
    const Index& index = saved ? mSaved : mTemporary;
    std::copy(index.dense, index.dense + index.count, mSorted);
    std::sort(mSorted, mSorted + index.count, [](const Entry& a, const Entry& b) { return a.key < b.key; });
    mSortedIndex = which;
}

GObjectStateStore::SpanView GObjectStateStore::At(bool saved, uint32_t index) const
{
    const Index& idx = saved ? mSaved : mTemporary;
    if (index >= idx.count)
        return SpanView{0, 0, nullptr};
    SortIndex(saved);
    const uint32_t offset = mSorted[index].offset;
    uint32_t key;
    std::memcpy(&key, mBuffer + offset, 4);
    return SpanView{key, SpanSizeAt(offset), mBuffer + offset + kHeaderBytes};
}
