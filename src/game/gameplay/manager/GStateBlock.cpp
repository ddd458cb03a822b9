#include "game/gameplay/manager/GStateBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Compaction lists up to this many spans on the stack; more take a temporary heap list.
constexpr uint32_t kLocalCompactionList = 256;

} // namespace

GObjectStateStore::~GObjectStateStore()
{
    delete[] mEntryStorage;
    delete[] mTableStorage;
}

void GObjectStateStore::SetBuffer(uint8_t* buffer, uint32_t size)
{
    delete[] mEntryStorage;
    delete[] mTableStorage;
    mEntryStorage = nullptr;
    mTableStorage = nullptr;
    mSorted = nullptr;
    mSortedIndex = -1;
    mBuffer = buffer;
    mSize = buffer != nullptr ? size : 0;
    // The most spans the buffer can hold: each takes at least 16 bytes.
    mMaxSpans = mSize / 16u;
    mSaved = Index{};
    mTemporary = Index{};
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
    mTableStorage = new uint32_t[size_t(slots) * 2u];
    int i = 0;
    for (Index* index : {&mSaved, &mTemporary}) {
        index->dense = mEntryStorage + size_t(mMaxSpans) * size_t(i);
        index->table = mTableStorage + size_t(slots) * size_t(i);
        index->mask = slots - 1u;
        index->hashShift = 32u - bits;
        index->capacity = mMaxSpans;
        index->Clear();
        ++i;
    }
    mSorted = mEntryStorage + size_t(mMaxSpans) * 2u;
}

void GObjectStateStore::Reset()
{
    mSaved.Clear();
    mTemporary.Clear();
    mSortedIndex = -1;
    mCursor = 0;
}

void GObjectStateStore::ClearTemporary()
{
    mTemporary.Clear();
    mSortedIndex = -1;
}

void GObjectStateStore::Index::Clear()
{
    if (table != nullptr)
        std::memset(table, 0, (size_t(mask) + 1u) * sizeof(uint32_t));
    count = 0;
}

uint32_t GObjectStateStore::Index::Slot(uint32_t key) const
{
    uint32_t i = Home(key);
    while (table[i] != 0 && dense[table[i] - 1u].key != key)
        i = (i + 1u) & mask;
    return i;
}

GObjectStateStore::Entry* GObjectStateStore::Index::Find(uint32_t key)
{
    if (table == nullptr)
        return nullptr;
    const uint32_t v = table[Slot(key)];
    return v != 0 ? &dense[v - 1u] : nullptr;
}

const GObjectStateStore::Entry* GObjectStateStore::Index::Find(uint32_t key) const
{
    return const_cast<Index*>(this)->Find(key);
}

bool GObjectStateStore::Index::Insert(uint32_t key, uint32_t offset)
{
    if (table == nullptr)
        return false;
    const uint32_t slot = Slot(key);
    if (table[slot] != 0) {
        dense[table[slot] - 1u].offset = offset;
        return true;
    }
    if (count >= capacity)
        return false;
    dense[count] = Entry{key, offset};
    table[slot] = ++count;
    return true;
}

bool GObjectStateStore::Index::Erase(uint32_t key)
{
    if (table == nullptr)
        return false;
    uint32_t hole = Slot(key);
    const uint32_t v = table[hole];
    if (v == 0)
        return false;
    // Backward-shift deletion: entries of the probe run behind the hole move up when their home
    // does not lie between the hole and themselves.
    for (uint32_t j = (hole + 1u) & mask; table[j] != 0; j = (j + 1u) & mask) {
        const uint32_t home = Home(dense[table[j] - 1u].key);
        const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!between) {
            table[hole] = table[j];
            hole = j;
        }
    }
    table[hole] = 0;
    // The last dense entry fills the gap.
    const uint32_t last = count - 1u;
    if (v - 1u != last) {
        dense[v - 1u] = dense[last];
        table[Slot(dense[last].key)] = v;
    }
    --count;
    return true;
}

uint32_t GObjectStateStore::SpanSizeAt(uint32_t offset) const
{
    uint32_t size;
    std::memcpy(&size, mBuffer + offset + 4, 4);
    return size;
}

uint8_t* GObjectStateStore::AllocSpan(uint32_t key, uint32_t size, bool saved)
{
    if (mBuffer == nullptr)
        return nullptr;
    Index& index = saved ? mSaved : mTemporary;
    const uint32_t mapKey = key >> mShift;
    // A key lives in one index at most: the old span, in whichever index holds it, is freed.
    if (Entry* entry = index.Find(mapKey)) {
        if (SpanSizeAt(entry->offset) >= size) {
            std::memcpy(mBuffer + entry->offset + 4, &size, 4);
            return mBuffer + entry->offset + kHeaderBytes;
        }
        index.Erase(mapKey);
    } else {
        (saved ? mTemporary : mSaved).Erase(mapKey);
    }
    mSortedIndex = -1;
    // A size this large could never fit; it must not wrap the length computation either.
    if (size > mSize)
        return nullptr;
    const uint32_t length = SpanLength(size);
    if (uint64_t(mCursor) + length > mSize) {
        CompactSpans();
        if (uint64_t(mCursor) + length > mSize)
            return nullptr;
    }
    uint8_t* span = mBuffer + mCursor;
    if (!index.Insert(mapKey, mCursor))
        return nullptr;
    mSortedIndex = -1;
    mCursor += length;
    if (saved)
        std::memset(span, 0, length);
    std::memcpy(span, &key, 4);
    std::memcpy(span + 4, &size, 4);
    return span + kHeaderBytes;
}

void GObjectStateStore::FreeSpan(uint32_t key)
{
    const uint32_t mapKey = key >> mShift;
    if (!mSaved.Erase(mapKey))
        mTemporary.Erase(mapKey);
    mSortedIndex = -1;
}

struct GObjectStateStore::CompactionItem {
    uint32_t offset;
    Entry* entry;
};

void GObjectStateStore::CompactSpans()
{
    ++mCompactions;
    const uint32_t total = mSaved.count + mTemporary.count;
    CompactionItem local[kLocalCompactionList];
    std::unique_ptr<CompactionItem[]> heap;
    CompactionItem* list = local;
    if (total > kLocalCompactionList) {
        // "Temp buffer to defrag object state"
        heap.reset(new CompactionItem[total]);
        list = heap.get();
    }
    uint32_t n = 0;
    for (Index* index : {&mSaved, &mTemporary}) {
        for (uint32_t i = 0; i < index->count; ++i)
            list[n++] = CompactionItem{index->dense[i].offset, &index->dense[i]};
    }
    std::sort(list, list + n, [](const CompactionItem& a, const CompactionItem& b) { return a.offset < b.offset; });

    uint32_t write = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t from = list[i].offset;
        const uint32_t length = SpanLength(SpanSizeAt(from));
        if (from != write)
            std::memmove(mBuffer + write, mBuffer + from, length);
        list[i].entry->offset = write;
        write += length;
    }
    mCursor = write;
    mSortedIndex = -1;
}

uint8_t* GObjectStateStore::FindSpan(uint32_t key, bool saved, uint32_t* size) const
{
    const Index& index = saved ? mSaved : mTemporary;
    const Entry* entry = index.Find(key >> mShift);
    if (entry == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = SpanSizeAt(entry->offset);
    return mBuffer + entry->offset + kHeaderBytes;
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
