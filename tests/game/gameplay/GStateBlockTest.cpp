/*
 * Checks two layers that keep script state: a store that packs keyed spans into a caller's buffer,
 * and the block into which a GManager writes its spans, timers, flags, statistics and challenges.
 * The store tests look at addresses and byte counts, and one runs the store beside a simple model
 * for thousands of steps. The block tests fill a manager, call SaveState, then give the bytes,
 * intact or altered, to RestoreState. A block begins with an MD5 digest of what follows, so an
 * altered block needs a new digest to reach the checks behind it.
 */
#include "game/core/attrib/AttribKey.h"
#include "game/core/crypto/MD5.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/manager/GStateBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace GStateBlockLayout;

// Span lengths are multiples of 16, so with this alignment a span's header starts on a 16-byte
// boundary and its data lies 8 bytes past one.
struct StoreFixtureBuffer {
    alignas(16) uint8_t bytes[16384];
};

class GStateStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.SetBuffer(buffer->bytes, sizeof(buffer->bytes)); }
    std::unique_ptr<StoreFixtureBuffer> buffer = std::make_unique<StoreFixtureBuffer>();
    GObjectStateStore store;
};

TEST_F(GStateStoreTest, SpanOccupiesEightPlusSizeRoundedTo16)
{
    // The length is 8 header bytes plus the size, rounded up to 16: 8 + 9 = 17 gives 32, while 8 +
    // 24 = 32 needs no rounding. A size of 0 still gets a span with a header and a non-null
    // pointer.
    struct SpanCase {
        uint32_t size;
        uint32_t occupies;
    };
    // "A span of 1 byte occupies 16 bytes; of 8 bytes 16; of 9 bytes 32."
    const SpanCase cases[] = {{0, 16}, {1, 16}, {8, 16}, {9, 32}, {24, 32}, {25, 48}};
    for (const SpanCase& c : cases) {
        EXPECT_EQ(GObjectStateStore::SpanLength(c.size), c.occupies) << c.size;
        store.Reset();
        ASSERT_NE(store.AllocSpan(7, c.size, true), nullptr);
        EXPECT_EQ(store.BytesUsed(), c.occupies) << c.size;
    }
}

TEST_F(GStateStoreTest, SavedSpanIsZeroedAndHeaderWritten)
{
    // Fills the buffer with a nonzero pattern, so zeros found later were written by AllocSpan.
    std::memset(buffer->bytes, 0xAB, sizeof(buffer->bytes));
    uint8_t* data = store.AllocSpan(0x12345678u, 5, true);
    ASSERT_NE(data, nullptr);
    // Reads 8 bytes though 5 were asked for: the padding up to the 16-byte end of the span is
    // zeroed too.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(data[i], 0) << i;
    uint32_t key;
    uint32_t size;
    // The header lies just before the data, key first and then size. The size kept is the 5
    // requested, not the padded 8.
    std::memcpy(&key, data - 8, 4);
    std::memcpy(&size, data - 4, 4);
    EXPECT_EQ(key, 0x12345678u);
    EXPECT_EQ(size, 5u);
}

TEST_F(GStateStoreTest, SmallerReuseKeepsAddressLargerMovesAndCompactionReclaims)
{
    uint8_t* first = store.AllocSpan(1, 40, true);
    uint8_t* other = store.AllocSpan(2, 8, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    std::memset(other, 0x5A, 8);
    // A smaller size for the same key and index reuses the span in place and lowers its recorded
    // size; the bytes in use do not shrink yet.
    EXPECT_EQ(store.AllocSpan(1, 20, true), first);
    uint32_t size = 0;
    EXPECT_EQ(store.FindSpan(1, true, &size), first);
    EXPECT_EQ(size, 20u);

    // 100 is more than the recorded 20, so the span is made anew at byte 64 and takes 8 + 100,
    // rounded up to 112. The old 48 bytes stay counted as a hole until compaction.
    uint8_t* moved = store.AllocSpan(1, 100, true);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, first);
    const uint32_t before = store.BytesUsed();
    EXPECT_EQ(before, 48u + 16u + 112u);
    store.CompactSpans();
    // The first span's 48 bytes are reclaimed; the others move down with their data.
    EXPECT_EQ(store.BytesUsed(), 16u + 112u);
    // Compaction moves spans, so the pointer other is out of date and the span has to be looked up
    // again.
    uint8_t* otherNow = store.FindSpan(2, false);
    ASSERT_NE(otherNow, nullptr);
    EXPECT_EQ(otherNow, buffer->bytes + 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(otherNow[i], 0x5A);
    EXPECT_EQ(store.FindSpan(1, true), buffer->bytes + 16 + 8);
}

TEST_F(GStateStoreTest, FullBufferCompactsThenRefusesWhatCannotFit)
{
    // 1,024 spans of 8 bytes fill the 16 KB exactly.
    for (uint32_t k = 0; k < 1024; ++k) {
        uint8_t* d = store.AllocSpan(k, 8, (k & 1u) != 0);
        ASSERT_NE(d, nullptr) << k;
        std::memcpy(d, &k, 4);
    }
    EXPECT_EQ(store.BytesUsed(), 16384u);
    // Even one byte needs 16, and with all the spans live compaction has nothing to reclaim.
    EXPECT_EQ(store.AllocSpan(5000, 1, true), nullptr);
    // Freeing 300 spans makes room: the next allocation compacts (more than 256 spans: the
    // heap-listed path) and every survivor keeps its data.
    for (uint32_t k = 0; k < 600; k += 2)
        store.FreeSpan(k);
    // Read after the refused allocation above, so a compaction made there is not counted.
    const uint32_t compactions = store.CompactionCount();
    // The 300 freed spans left 300 x 16 = 4,800 bytes. This size plus its 8-byte header fills them
    // exactly, so the buffer is full again.
    ASSERT_NE(store.AllocSpan(5000, 300 * 16 - 8, true), nullptr);
    EXPECT_EQ(store.CompactionCount(), compactions + 1);
    EXPECT_EQ(store.BytesUsed(), 16384u);
    for (uint32_t k = 0; k < 1024; ++k) {
        uint8_t* d = store.FindSpan(k, (k & 1u) != 0);
        if (k < 600 && (k & 1u) == 0) {
            EXPECT_EQ(d, nullptr) << k;
            continue;
        }
        ASSERT_NE(d, nullptr) << k;
        uint32_t v;
        std::memcpy(&v, d, 4);
        EXPECT_EQ(v, k);
    }
    EXPECT_EQ(store.AllocSpan(6000, 1, false), nullptr);
    // A size larger than the buffer is refused without wrapping.
    EXPECT_EQ(store.AllocSpan(7000, 0xFFFFFFF0u, true), nullptr);
}

TEST_F(GStateStoreTest, TemporaryClearLeavesSavedSpans)
{
    ASSERT_NE(store.AllocSpan(1, 4, true), nullptr);
    ASSERT_NE(store.AllocSpan(2, 4, false), nullptr);
    store.ClearTemporary();
    EXPECT_NE(store.FindSpan(1, true), nullptr);
    EXPECT_EQ(store.FindSpan(2, false), nullptr);
    // The dropped span's space comes back with compaction, which leaves 16 of the 32 bytes in use.
    store.CompactSpans();
    EXPECT_EQ(store.BytesUsed(), 16u);
}

// A plain model of the store: a map of live spans, bumped at a cursor and compacted in address
// order. The store's indexes must give the same addresses, sizes, data and key order on a long
// seeded churn that fills the buffer, shares probe runs and moves keys between the two indexes.
class StoreModel {
public:
    struct Span {
        bool saved;
        uint32_t offset;
        uint32_t size;
    };
    explicit StoreModel(uint32_t capacity) : mCapacity(capacity) {}
    // The offset of the span's data, or -1 when none is made.
    int64_t Alloc(uint32_t key, uint32_t size, bool saved)
    {
        auto it = mSpans.find(key);
        if (it != mSpans.end()) {
            // Reuse compares with the current size, not the room first taken: a span shrunk from
            // 40 to 20 bytes is not reused for 40.
            if (it->second.saved == saved && it->second.size >= size) {
                it->second.size = size;
                return it->second.offset + 8;
            }
            // The old span goes before any check for room, so a call that then fails leaves the
            // key without a span. The store must do the same, or the counts compared in check
            // would differ.
            mSpans.erase(it);
        }
        // Tested before the length is computed, since a size near the top of the 32-bit range plus
        // its header would not fit in 32 bits.
        if (size > mCapacity)
            return -1;
        const uint32_t length = GObjectStateStore::SpanLength(size);
        // Holes stay in place until the cursor would pass the end; only then are the spans packed
        // and the room tested once more.
        if (uint64_t(mCursor) + length > mCapacity) {
            Compact();
            if (uint64_t(mCursor) + length > mCapacity)
                return -1;
        }
        mSpans[key] = Span{saved, mCursor, size};
        mCursor += length;
        return int64_t(mCursor - length) + 8;
    }
    // Only the entry goes. The cursor stays, so the bytes are not usable again until Compact.
    void Free(uint32_t key) { mSpans.erase(key); }
    void ClearTemporary()
    {
        for (auto it = mSpans.begin(); it != mSpans.end();)
            it = it->second.saved ? std::next(it) : mSpans.erase(it);
    }
    void Reset()
    {
        mSpans.clear();
        mCursor = 0;
    }
    // The spans of one index in key order.
    std::vector<std::pair<uint32_t, Span>> Listed(bool saved) const
    {
        std::vector<std::pair<uint32_t, Span>> out;
        for (const auto& [key, span] : mSpans)
            if (span.saved == saved)
                out.emplace_back(key, span);
        return out;
    }
    uint32_t Cursor() const { return mCursor; }

private:
    void Compact()
    {
        std::vector<Span*> live;
        for (auto& [key, span] : mSpans)
            live.push_back(&span);
        // The map is in key order, so the spans are sorted by address first; they then slide down
        // without changing places. The pointers stay good because nothing is added to or removed
        // from the map here.
        std::sort(live.begin(), live.end(), [](const Span* a, const Span* b) { return a->offset < b->offset; });
        uint32_t write = 0;
        for (Span* span : live) {
            span->offset = write;
            // Uses the current size, so a span shrunk in place gives back its surplus here: 40
            // bytes cut to 20 goes from 48 to 32.
            write += GObjectStateStore::SpanLength(span->size);
        }
        mCursor = write;
    }
    uint32_t mCapacity;
    uint32_t mCursor = 0;
    std::map<uint32_t, Span> mSpans;
};

TEST_F(GStateStoreTest, LongChurnMatchesAPlainModelOfTheStore)
{
    StoreModel model(sizeof(buffer->bytes));
    uint32_t state = 0x1234567u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The low bits are dropped because in a generator of this kind, modulo a power of two,
        // they repeat after few steps; the lowest one merely alternates.
        return state >> 8;
    };
    // Each span's data holds its key's byte pattern up to its size.
    auto pattern = [](uint32_t key, uint32_t i) { return uint8_t(key * 31u + i); };
    // Compares the whole store with the model: the cursor, both indexes in key order, the address,
    // size and bytes of each span, and that no key is found in the other index. A failed assertion
    // returns from this lambda only, so the churn goes on after it.
    auto check = [&](int step) {
        ASSERT_EQ(store.BytesUsed(), model.Cursor()) << step;
        for (bool saved : {true, false}) {
            const auto listed = model.Listed(saved);
            ASSERT_EQ(store.Count(saved), listed.size()) << step;
            for (uint32_t i = 0; i < listed.size(); ++i) {
                const GObjectStateStore::SpanView view = store.At(saved, i);
                const auto& [key, span] = listed[i];
                ASSERT_EQ(view.key, key) << step;
                ASSERT_EQ(view.size, span.size) << step;
                ASSERT_EQ(view.data, buffer->bytes + span.offset + 8) << step;
                uint32_t size = 0;
                ASSERT_EQ(store.FindSpan(key, saved, &size), view.data) << step;
                ASSERT_EQ(store.FindSpan(key, !saved), nullptr) << step;
                for (uint32_t b = 0; b < span.size; ++b)
                    ASSERT_EQ(view.data[b], pattern(key, b)) << step << " key " << key << " byte " << b;
            }
        }
    };
    // 700 keys spread over the hash table's range (several share a home slot), sizes up to 300
    // bytes: the buffer fills and compacts many times.
    uint32_t compactionsBefore = store.CompactionCount();
    for (int step = 0; step < 60000; ++step) {
        const uint32_t r = next();
        // Puts the same number into both halves of the key: 5 becomes 0x00050005.
        const uint32_t key = (r % 700u) * 0x10001u;
        const uint32_t op = next() % 100u;
        // Of 100 steps about 30 free and nearly 70 allocate. Clearing comes up about once in 2,000
        // steps (1/100 x 1/20) and a reset about once in 20,000; when the second draw fails, the
        // step allocates instead.
        if (op < 30) {
            store.FreeSpan(key);
            model.Free(key);
        } else if (op == 30 && next() % 20u == 0) {
            store.ClearTemporary();
            model.ClearTemporary();
        } else if (op == 31 && next() % 200u == 0) {
            store.Reset();
            model.Reset();
        } else {
            const uint32_t size = next() % 301u;
            const bool saved = (next() & 1u) != 0;
            const int64_t expected = model.Alloc(key, size, saved);
            uint8_t* data = store.AllocSpan(key, size, saved);
            if (expected < 0) {
                ASSERT_EQ(data, nullptr) << step;
                continue;
            }
            ASSERT_EQ(data, buffer->bytes + expected) << step;
            for (uint32_t b = 0; b < size; ++b)
                data[b] = pattern(key, b);
        }
        if (step % 97 == 0)
            check(step);
    }
    check(-1);
    // Guards the test itself: with few compactions the comparison would say little about moved
    // spans.
    EXPECT_GT(store.CompactionCount() - compactionsBefore, 100u);
}

// ---- the state block ----

class GStateBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<GManager>("GLOBAL\\NONE.BIN");
        manager->Initialise();
    }
    static void Redigest(std::vector<uint8_t>& block)
    {
        // The digest fills the first 16 bytes and covers the rest up to the end of the vector, so
        // the vector must have the very length passed to RestoreState.
        MD5::Digest(block.data() + 16, block.size() - 16, block.data());
    }
    static void Put32(std::vector<uint8_t>& block, uint32_t offset, uint32_t v) { std::memcpy(&block[offset], &v, 4); }
    // Gives the manager a known state. Key 0x30 is allocated before 0x10, so sorted keys in the
    // block cannot come from the order of allocation. The temporary span serves twice: it must not
    // be saved, and its survival shows that a refused restore did not reset the store.
    void Populate()
    {
        ASSERT_TRUE(manager->SetTimer("alpha", 2.0f));
        ASSERT_TRUE(manager->SetTimer("a_name_of_twenty_chars", 3.0f));
        manager->UpdateTimers(0.75f);
        manager->SetFlag(3, true);
        manager->SetFlag(511, true);
        uint8_t* a = manager->AllocSpan(0x30, 12, true);
        uint8_t* b = manager->AllocSpan(0x10, 3, true);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        std::memcpy(a, "twelve bytes", 12);
        std::memcpy(b, "abc", 3);
        ASSERT_NE(manager->AllocSpan(0x20, 4, false), nullptr); // temporary: never saved
    }
    std::unique_ptr<GManager> manager;
};

TEST_F(GStateBlockTest, SavingTwiceGivesIdenticalBlocks)
{
    Populate();
    // The two fills differ, so the blocks can be equal only if SaveState writes the whole length
    // given, the unused tail included.
    std::vector<uint8_t> first(kSaveGameBlockBytes, 0xEE);
    std::vector<uint8_t> second(kSaveGameBlockBytes, 0x11);
    ASSERT_TRUE(manager->SaveState(first.data(), uint32_t(first.size())));
    ASSERT_TRUE(manager->SaveState(second.data(), uint32_t(second.size())));
    EXPECT_EQ(first, second);
    uint32_t magic;
    uint32_t version;
    std::memcpy(&magic, &first[16], 4);
    std::memcpy(&version, &first[20], 4);
    EXPECT_EQ(magic, 0x656D6147u);
    EXPECT_EQ(std::memcmp(&first[16], "Game", 4), 0);
    EXPECT_EQ(version, 12u);
    uint32_t spans;
    uint32_t timers;
    uint32_t bits;
    std::memcpy(&spans, &first[24], 4);
    std::memcpy(&timers, &first[28], 4);
    std::memcpy(&bits, &first[48], 4);
    EXPECT_EQ(spans, 2u);
    // All 8 timer slots are written, though only two are set.
    EXPECT_EQ(timers, 8u);
    EXPECT_EQ(bits, 512u);
    // Spans in key order from byte 128: 0x10 (3 bytes, 16 in all), then 0x30.
    uint32_t k0;
    uint32_t k1;
    std::memcpy(&k0, &first[128], 4);
    // The first span ends at 128 + 16 = 144. The second takes 8 + 12 = 20, rounded up to 32, and
    // ends at 176.
    std::memcpy(&k1, &first[144], 4);
    EXPECT_EQ(k0, 0x10u);
    EXPECT_EQ(k1, 0x30u);
    // The timers follow at the next multiple of 16 (144 + 32 = 176); names cut to 18 characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(&first[176 + 12]), "alpha");
    EXPECT_STREQ(reinterpret_cast<const char*>(&first[176 + 32 + 12]), "a_name_of_twenty_c");
    uint8_t digest[16];
    MD5::Digest(first.data() + 16, first.size() - 16, digest);
    EXPECT_EQ(std::memcmp(digest, first.data(), 16), 0);
}

TEST_F(GStateBlockTest, RestoreBringsBackWhatWasSaved)
{
    Populate();
    std::vector<uint8_t> block(kSaveGameBlockBytes);
    ASSERT_TRUE(manager->SaveState(block.data(), uint32_t(block.size())));

    GManager other("GLOBAL\\NONE.BIN");
    other.Initialise();
    // Restoring must replace this timer and the span below, not add to them.
    ASSERT_TRUE(other.SetTimer("stale", 9.0f));
    ASSERT_NE(other.AllocSpan(0x99, 4, true), nullptr);
    ASSERT_TRUE(other.RestoreState(block.data(), uint32_t(block.size())));
    EXPECT_EQ(other.FindSpan(0x99, true), nullptr);
    uint32_t size = 0;
    const uint8_t* a = other.FindSpan(0x30, true, &size);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::memcmp(a, "twelve bytes", 12), 0);
    EXPECT_EQ(other.FindSpan(0x20, false), nullptr);
    for (int i = 0; i < GManagerBase::kTimerCount; ++i) {
        const GScriptTimer& x = manager->GetTimer(i);
        const GScriptTimer& y = other.GetTimer(i);
        EXPECT_EQ(x.active, y.active) << i;
        EXPECT_EQ(x.period, y.period) << i;
        EXPECT_EQ(x.elapsed, y.elapsed) << i;
        EXPECT_STREQ(x.name, y.name) << i;
        EXPECT_EQ(x.key, y.key) << i;
    }
    EXPECT_TRUE(other.GetFlag(3));
    EXPECT_TRUE(other.GetFlag(511));
    EXPECT_FALSE(other.GetFlag(4));
    // And saving the restored state gives the same block again.
    std::vector<uint8_t> again(kSaveGameBlockBytes);
    ASSERT_TRUE(other.SaveState(again.data(), uint32_t(again.size())));
    EXPECT_EQ(again, block);
}

TEST_F(GStateBlockTest, VersionElevenAndAlteredBytesAreRefused)
{
    Populate();
    std::vector<uint8_t> block(kSaveGameBlockBytes);
    ASSERT_TRUE(manager->SaveState(block.data(), uint32_t(block.size())));
    // "A block whose byte 20 holds 11 is refused", with a digest that matches it.
    std::vector<uint8_t> old = block;
    old[20] = 11;
    // Without a fresh digest the block would be refused for its digest, and the version check
    // would not be tested.
    Redigest(old);
    EXPECT_FALSE(manager->RestoreState(old.data(), uint32_t(old.size())));
    // Any byte after byte 15 changed fails the digest.
    for (uint32_t offset : {16u, 128u, 200u, kSaveGameBlockBytes - 1}) {
        // The offsets fall in the header, the first span, the first timer (bytes 176 to 207) and
        // the end of the block.
        std::vector<uint8_t> changed = block;
        changed[offset] ^= 0x01;
        EXPECT_FALSE(manager->RestoreState(changed.data(), uint32_t(changed.size()))) << offset;
    }
    std::vector<uint8_t> wrongMagic = block;
    wrongMagic[16] = 'g';
    Redigest(wrongMagic);
    EXPECT_FALSE(manager->RestoreState(wrongMagic.data(), uint32_t(wrongMagic.size())));
    // The spans start at byte 128, so 127 bytes cannot hold even the header before them.
    EXPECT_FALSE(manager->RestoreState(block.data(), 127));
    // Nothing was touched by the refusals.
    EXPECT_NE(manager->FindSpan(0x20, false), nullptr);
    EXPECT_TRUE(manager->RestoreState(block.data(), uint32_t(block.size())));
}

TEST_F(GStateBlockTest, ForgedCountsAndSpansAreRefusedBeforeAnythingResets)
{
    Populate();
    std::vector<uint8_t> block(4096);
    ASSERT_TRUE(manager->SaveState(block.data(), uint32_t(block.size())));
    struct ForgeCase {
        const char* what;
        uint32_t offset;
        uint32_t value;
    };
    // Offsets 24 to 48 are counts in the header. Offset 132 is the size of the first span (128 +
    // 4) and 144 is the key of the second. 16,385 is one more than the store's 16 KB, and
    // 0xFFFFFFF8 plus the 8-byte header wraps to 0 in 32 bits.
    const ForgeCase cases[] = {
        {"span count beyond the block", 24, 0x10000000u},
        {"span size beyond the block", 132, 0x7FFFFFF0u},
        {"span size beyond the store", 132, 16385},
        {"span size wrapping", 132, 0xFFFFFFF8u},
        {"keys out of order", 144, 0x01},
        {"a key repeated (the first span's, 0x10)", 144, 0x10},
        {"nine timers", 28, 9},
        {"statistics the data does not define", 32, 1},
        {"challenges the data does not define", 36, 5},
        {"speed traps", 40, 1},
        {"flag bits beyond 512", 48, 513},
    };
    for (const ForgeCase& c : cases) {
        // Starts from a good copy each time, so a case can be refused only for its own field.
        std::vector<uint8_t> forged = block;
        Put32(forged, c.offset, c.value);
        Redigest(forged);
        EXPECT_FALSE(manager->RestoreState(forged.data(), uint32_t(forged.size()))) << c.what;
    }
    // A timer name without its terminator inside the record.
    std::vector<uint8_t> unterminated = block;
    // The name runs from byte 12 to the end of the 32-byte record, so 20 letters leave no room for
    // a terminator.
    std::memset(&unterminated[176 + 12], 'x', 20);
    Redigest(unterminated);
    EXPECT_FALSE(manager->RestoreState(unterminated.data(), uint32_t(unterminated.size())));
    // The sections after the spans must fit the length as well: the same content cut short.
    std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 440);
    // The timers end at 432 and the flags run to 496, so a length of 440 cuts through the flags.
    Redigest(shortBlock);
    EXPECT_FALSE(manager->RestoreState(shortBlock.data(), uint32_t(shortBlock.size())));
    // State untouched: the temporary span and the timers are as before.
    EXPECT_NE(manager->FindSpan(0x20, false), nullptr);
    EXPECT_STREQ(manager->GetTimer(0).name, "alpha");
    EXPECT_EQ(manager->GetTimer(0).elapsed, 0.75f);
}

TEST_F(GStateBlockTest, StatisticsAndChallengesTravelInTheirSections)
{
    const std::vector<GStatDefinition> definitions = {{Attrib::StringToKey("cops_destroyed"), 1, 0, 3},
                                                      {Attrib::StringToKey("pursuit_length"), 0, 2, 4}};
    auto prepare = [&](GManager& m) {
        // The definitions have to be in place before a restore: a manager that defines fewer
        // statistics than the block holds refuses it, as the end of this test shows.
        m.GetStatTable().SetDefinitions(definitions);
        m.GetStatTable().SetChallenges({0x1111u, 0x2222u, 0x3333u});
    };
    prepare(*manager);
    manager->ReportStat("cops_destroyed", 4.0f);
    manager->ReportStat("pursuit_length", 90.0f);
    // A second report for the same key: the value becomes the latest, 120, while best keeps the
    // lower 90.
    manager->ReportStat("pursuit_length", 120.0f);
    manager->GetStatTable().Challenges()[1].state = MilestoneChallenge::kCompleted;
    manager->GetStatTable().Challenges()[1].achieved = 7.5f;
    std::vector<uint8_t> block(kSaveGameBlockBytes);
    ASSERT_TRUE(manager->SaveState(block.data(), uint32_t(block.size())));
    uint32_t stats;
    uint32_t challenges;
    std::memcpy(&stats, &block[32], 4);
    std::memcpy(&challenges, &block[36], 4);
    EXPECT_EQ(stats, 2u);
    EXPECT_EQ(challenges, 3u);

    GManager other("GLOBAL\\NONE.BIN");
    other.Initialise();
    prepare(other);
    ASSERT_TRUE(other.RestoreState(block.data(), uint32_t(block.size())));
    EXPECT_EQ(other.GetStat("cops_destroyed"), 4.0f);
    EXPECT_EQ(other.GetStat("pursuit_length"), 120.0f);
    const GStatRecord* length = other.GetStatTable().Find(Attrib::StringToKey("pursuit_length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->best, 90.0f); // lower is better
    const MilestoneChallenge& restored = other.GetStatTable().Challenges()[1];
    EXPECT_EQ(restored.challengeKey, manager->GetStatTable().Challenges()[1].challengeKey);
    EXPECT_EQ(restored.state, MilestoneChallenge::kCompleted);
    EXPECT_EQ(restored.achieved, 7.5f);
    std::vector<uint8_t> again(kSaveGameBlockBytes);
    ASSERT_TRUE(other.SaveState(again.data(), uint32_t(again.size())));
    EXPECT_EQ(again, block);
    // A manager whose data defines fewer statistics refuses the block.
    GManager fewer("GLOBAL\\NONE.BIN");
    fewer.Initialise();
    // Only the statistics differ, one against the two in the block; the challenges match, so they
    // cannot be the reason for the refusal.
    fewer.GetStatTable().SetDefinitions({definitions[0]});
    fewer.GetStatTable().SetChallenges({0x1111u, 0x2222u, 0x3333u});
    EXPECT_FALSE(fewer.RestoreState(block.data(), uint32_t(block.size())));
}

TEST_F(GStateBlockTest, SaveFailsWhenASectionDoesNotFit)
{
    Populate();
    std::vector<uint8_t> block(kSaveGameBlockBytes, 0x77);
    // Too short even for the 128 bytes that come before the first span.
    EXPECT_FALSE(manager->SaveState(block.data(), 100));
    // The spans fit (to byte 176) but the timers and flags do not.
    EXPECT_FALSE(manager->SaveState(block.data(), 300));
    // 176 + 256 timers = 432, flags 432..496, keys at 496 and 512: 516 bytes.
    EXPECT_FALSE(manager->SaveState(block.data(), 515));
    EXPECT_TRUE(manager->SaveState(block.data(), 516));
    // A span that does not fit.
    EXPECT_FALSE(manager->SaveState(block.data(), 150));
}

} // namespace
