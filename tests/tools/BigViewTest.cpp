/*
 * Writes small archives in memory with WriteBig and reads them back through BigView, comparing
 * names, offsets, sizes and versions with what went in. The archives take the named, compact and
 * hashed directory forms, and some are cut short or overwritten to show what a reader refuses. Two
 * of the tests hand the same bytes to the ostrel_fs_big functions and compare both readers. A view
 * is given a pointer and a length, so the written archive stays in scope while its view is in use.
 */
#include "formats/BigWriter.h"
#include "packages/ostrel/file/OstrelBigDirectory.h"
#include "packages/zt/filesys/BigView.h"

#include <gtest/gtest.h>

using zt::core::BigView;
using nrtools::BigEntry;
using nrtools::BigOptions;

namespace {

// The order matters: tests look entries up by index, so "Speech/Two.dat" has to stay at 1 and
// "three.txt" at 2. The 500 equal bytes carry the true flag and shrink in the hashed form, while
// the other two are stored at full size.
std::vector<BigEntry> SomeEntries()
{
    return {{"audio/one.bin", {1, 2, 3}, false},
            {"Speech/Two.dat", std::vector<uint8_t>(500, 7), true},
            {"three.txt", {'h', 'i'}, false}};
}

} // namespace

TEST(BigView, NamedFormsBigFAndBig4ReadAlike)
{
    for (char width : {'F', '4', '3'}) {
        BigOptions o;
        o.widthCharacter = width;
        auto a = nrtools::WriteBig(SomeEntries(), o);
        BigView v(a.bytes.data(), a.bytes.size());
        EXPECT_EQ(v.GetFormat(), BigView::kNamed);
        EXPECT_EQ(v.GetEntryCount(), 3u);
        EXPECT_EQ(v.GetHeaderSize(), a.directory.size());
        uint64_t offset = 0, size = 0;
        // Asserted rather than expected, because the offset found here indexes the archive bytes
        // below.
        ASSERT_NE(v.FindEntry("three.txt", &offset, &size), nullptr) << width;
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(a.bytes[offset], 'h');
        // Width 3: 3 bytes of offset and of size per entry; 4 and F: 4 and 4.
        const size_t perEntryFixed = width == '3' ? 6 : 8;
        // Name lengths with their closing NULs: 13 + 1, 14 + 1 and 9 + 1. With the 16-byte header
        // this makes 16 + 24 + 39 = 79 bytes for F and 4, and 16 + 18 + 39 = 73 for 3.
        const size_t names = 14 + 15 + 10;
        EXPECT_EQ(a.directory.size(), 16 + 3 * perEntryFixed + names) << width;
    }
}

TEST(BigView, NameLookupIgnoresCaseButNotLength)
{
    auto a = nrtools::WriteBig(SomeEntries());
    BigView v(a.bytes.data(), a.bytes.size());
    EXPECT_STREQ(v.FindEntry("AUDIO/ONE.BIN"), "audio/one.bin");
    EXPECT_EQ(v.FindEntry("audio/one.bi"), nullptr);
    // Both start at 1 so that the zeros below can only come from the failed lookup.
    uint64_t offset = 1, size = 1;
    EXPECT_EQ(v.FindEntry("missing", &offset, &size), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 0u);
}

TEST(BigView, TrailerGivesVersionAndEndsEntries)
{
    BigOptions o;
    o.version = 231;
    for (auto form : {BigOptions::kNamed, BigOptions::kCompact}) {
        o.form = form;
        auto a = nrtools::WriteBig(SomeEntries(), o);
        BigView v(a.bytes.data(), a.bytes.size());
        EXPECT_EQ(v.GetVersion(), 231u);
        EXPECT_STREQ(v.FindEntry(2u), "three.txt");
        // Index 3 is where the trailer follows the last entry, and it must not be taken for a
        // fourth one.
        EXPECT_EQ(v.FindEntry(3u), nullptr);
    }
    // Without a version set in the options, the view reports 0.
    auto plain = nrtools::WriteBig(SomeEntries());
    EXPECT_EQ(BigView(plain.bytes.data(), plain.bytes.size()).GetVersion(), 0u);
}

TEST(BigView, WalkByIndexContinues)
{
    BigOptions o;
    o.form = BigOptions::kCompact;
    auto a = nrtools::WriteBig(SomeEntries(), o);
    BigView v(a.bytes.data(), a.bytes.size());
    EXPECT_EQ(v.GetFormat(), BigView::kCompact);
    // Carries the position from one lookup to the next, so index 2 can go on from entry 1. A lower
    // index has to start over, since the walk only moves forward.
    BigView::Walk walk;
    EXPECT_STREQ(v.FindEntry(1u, nullptr, nullptr, &walk), "Speech/Two.dat");
    EXPECT_EQ(walk.index, 1u);
    EXPECT_STREQ(v.FindEntry(2u, nullptr, nullptr, &walk), "three.txt");
    EXPECT_STREQ(v.FindEntry(0u, nullptr, nullptr, &walk), "audio/one.bin"); // behind the walk: restart
    // Room for seven characters and the NUL, which is exactly "Speech/" out of "Speech/Two.dat".
    char name[8];
    EXPECT_NE(v.GetEntryName(1, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "Speech/"); // bounded copy
    // A failed lookup also empties the buffer, which still held "Speech/" from the call before.
    EXPECT_EQ(v.GetEntryName(9, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "");
}

TEST(BigView, HashedEntries)
{
    BigOptions o;
    o.form = BigOptions::kHashed;
    auto a = nrtools::WriteBig(SomeEntries(), o);
    BigView v(a.bytes.data(), a.bytes.size());
    EXPECT_EQ(v.GetFormat(), BigView::kHashed);
    uint64_t offset, full, stored;
    ASSERT_TRUE(v.FindHashedEntry(BigView::HashName("Speech/Two.dat"), &offset, &full, &stored));
    EXPECT_EQ(full, 500u);
    EXPECT_LT(stored, 500u); // compressed
    ASSERT_TRUE(v.FindHashedEntry(BigView::HashName("three.txt"), &offset, &full, &stored));
    EXPECT_EQ(full, stored);
    // The hash is taken over the name as spelled, so unlike the lookup by name this one depends on
    // case.
    EXPECT_FALSE(v.FindHashedEntry(BigView::HashName("THREE.TXT"), &offset, &full, &stored));
    EXPECT_EQ(BigView::HashName(""), 5381u);
    // One step of the hash is the value so far times 33 plus the character: 5381 * 33 + 97 =
    // 177670. The empty name leaves the start value.
    EXPECT_EQ(BigView::HashName("a"), 5381u * 33 + 'a');
}

TEST(BigView, TruncatedAndForeignDirectories)
{
    auto a = nrtools::WriteBig(SomeEntries());
    // The cuts leave nothing, less than a magic, a header without entries, part of the first
    // entry, and a last name that stops at "three", without ".txt" and its NUL.
    for (size_t cut : {size_t(0), size_t(3), size_t(16), size_t(20), a.directory.size() - 5}) {
        // The buffer behind the pointer is still whole, so a reader that ignored the length would
        // find the name and fail the test.
        BigView v(a.bytes.data(), cut);
        EXPECT_EQ(v.FindEntry("three.txt"), nullptr) << cut; // never read past the bytes present
    }
    const uint8_t zip[] = {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    BigView none(zip, sizeof zip);
    EXPECT_EQ(none.GetFormat(), BigView::kNone);
    EXPECT_EQ(none.GetHeaderSize(), 0u);
    // A count larger than the entries present stops at the end of the directory.
    auto b = nrtools::WriteBig(SomeEntries());
    // Byte 11 is the low byte of the big-endian entry count, which goes from 3 to 200.
    b.bytes[11] = 200;
    BigView v(b.bytes.data(), b.bytes.size());
    EXPECT_EQ(v.FindEntry("nothere"), nullptr);
    // 150 is below the claimed count but beyond the three real entries, so only the end of the
    // directory can stop this search.
    EXPECT_EQ(v.FindEntry(150u), nullptr);
}

TEST(BigView, PlatformCoreReadsTheSameDirectories)
{
    // The archive device and the platform core read the directory forms they share alike: the same
    // entries, sizes, header size and trailer version.
    struct Form {
        BigOptions::Form form;
        char width;
        // -1 writes no trailer. The core then reports -1, while the view reports 0.
        int version;
        int coreType;
    } forms[] = {
        {BigOptions::kNamed, 'F', -1, 2},  {BigOptions::kNamed, '3', 7, 3},     {BigOptions::kNamed, '8', -1, 3},
        {BigOptions::kNamed, '1', 999, 3}, {BigOptions::kCompact, 'F', -1, 1}, {BigOptions::kCompact, 'F', 42, 1},
    };
    std::vector<BigEntry> entries = SomeEntries();
    entries.push_back({"", {9}, false}); // an empty name is still an entry
    for (const Form& f : forms) {
        BigOptions o;
        o.form = f.form;
        o.widthCharacter = f.width;
        o.version = f.version;
        o.dataAlignment = 1;
        // Width 1 leaves a single byte for a size, at most 255, so the 500-byte entry cannot be
        // written and one empty entry takes the place of the list.
        const auto a = nrtools::WriteBig(f.width == '1' ? std::vector<BigEntry>{{"x", {}, false}} : entries, o);
        SCOPED_TRACE(std::string(1, f.width) + " form " + std::to_string(int(f.form)));
        const BigView v(a.bytes.data(), a.bytes.size());
        const void* p = a.bytes.data();
        const size_t n = a.bytes.size();
        EXPECT_EQ(ostrel_fs_big_type(p, n), f.coreType);
        EXPECT_EQ(ostrel_fs_big_header_size(p, n), v.GetHeaderSize());
        EXPECT_EQ(ostrel_fs_big_file_count(p, n), v.GetEntryCount());
        EXPECT_EQ(ostrel_fs_big_version(p, n), f.version);
        EXPECT_EQ(v.GetVersion(), uint32_t(f.version < 0 ? 0 : f.version));
        // Runs one index past the last entry, where both readers have to find nothing.
        for (uint32_t i = 0; i <= v.GetEntryCount(); ++i) {
            uint64_t offset = 0, size = 0, coreOffset = 0, coreSize = 0;
            const char* name = v.FindEntry(i, &offset, &size);
            const char* coreName = nullptr;
            EXPECT_EQ(ostrel_fs_big_find(p, n, i, nullptr, &coreName, &coreOffset, &coreSize), name != nullptr) << i;
            // Compares addresses, not text: both readers must point at the same name inside the
            // archive, or both give null.
            EXPECT_EQ(coreName, name) << i;
            if (name) {
                EXPECT_EQ(coreOffset, offset) << i;
                EXPECT_EQ(coreSize, size) << i;
                EXPECT_EQ(ostrel_fs_big_offset(p, n, name), int64_t(offset)) << i;
            }
        }
        EXPECT_TRUE(ostrel_fs_big_check(p, n, n));
    }
}

TEST(BigView, EachReaderKeepsItsOwnMagic)
{
    // Only the archive device knows the hashed form and reads "BIG" with any fourth byte (a digit
    // out of 1-8 as width 4); only the platform core knows "Shp" and refuses other "BIG" widths.
    auto named = nrtools::WriteBig(SomeEntries()).bytes;
    BigOptions hashed;
    hashed.form = BigOptions::kHashed;
    struct Case {
        const char* magic; // over a "BIGF" archive; null: the hashed archive as written
        BigView::Format view;
        // 0 means that the core does not recognise the directory.
        int coreType;
    } cases[] = {
        {nullptr, BigView::kHashed, 0}, {"Shpx", BigView::kNone, 2}, {"BIG0", BigView::kNamed, 0},
        {"BIG9", BigView::kNamed, 0},   {"BIGx", BigView::kNamed, 0}, {"BIG4", BigView::kNamed, 3},
    };
    for (const Case& c : cases) {
        auto bytes = c.magic ? named : nrtools::WriteBig(SomeEntries(), hashed).bytes;
        // Only the magic changes. The entries behind it keep the 4-byte offsets and sizes of
        // "BIGF", so a reader that accepts the new magic can still read them.
        if (c.magic)
            std::copy(c.magic, c.magic + 4, bytes.begin());
        SCOPED_TRACE(c.magic ? c.magic : "Viv4");
        const BigView v(bytes.data(), bytes.size());
        EXPECT_EQ(v.GetFormat(), c.view);
        EXPECT_EQ(ostrel_fs_big_type(bytes.data(), bytes.size()), c.coreType);
        // Where both read the entries of a width-4 directory, they find the same one.
        if (c.view == BigView::kNamed) {
            EXPECT_NE(v.FindEntry("three.txt"), nullptr);
        }
        // Separate from the check above because either reader may be the only one to accept the
        // magic: "Shpx" gets here alone, "BIG0" only there.
        if (c.coreType != 0) {
            EXPECT_GE(ostrel_fs_big_offset(bytes.data(), bytes.size(), "three.txt"), 0);
        }
    }
}

TEST(BigView, HashedFormMagicTrailerAndIndex)
{
    BigOptions o;
    o.form = BigOptions::kHashed;
    // The same name twice: a search from an index goes on past the first match.
    auto a = nrtools::WriteBig({{"twice", {1}, false}, {"other", {2}, false}, {"twice", {3, 3}, false}}, o);
    ASSERT_EQ(std::string(a.bytes.begin(), a.bytes.begin() + 4), "Viv4");
    BigView v(a.bytes.data(), a.bytes.size());
    const uint32_t hash = BigView::HashName("twice");
    uint64_t offset = 0, full = 0, stored = 0;
    // Goes in as the entry to start from and comes back as the entry found.
    uint32_t index = 0;
    ASSERT_TRUE(v.FindHashedEntry(hash, &offset, &full, &stored, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(a.bytes[offset], 1);
    // Without this step the next search would find the same entry again.
    ++index;
    ASSERT_TRUE(v.FindHashedEntry(hash, &offset, &full, &stored, &index));
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(stored, 2u);
    EXPECT_EQ(a.bytes[offset], 3);
    ++index;
    EXPECT_FALSE(v.FindHashedEntry(hash, &offset, &full, &stored, &index));

    // A hashed directory has no trailer: a last entry whose full size reads like one ("V001")
    // stays an entry, and the version is 0.
    auto b = a.bytes;
    // The header's 16 bytes, two entries of 16 and 8 bytes into the third: offset 56, the start of
    // the last 8 bytes of a 64-byte directory.
    const size_t lastFull = 16 + 2 * 16 + 8;
    std::copy_n("V001", 4, b.begin() + long(lastFull));
    BigView t(b.data(), b.size());
    EXPECT_EQ(t.GetVersion(), 0u);
    // Starts at the altered entry, as entry 0 has the same hash and would be found first.
    index = 2;
    ASSERT_TRUE(t.FindHashedEntry(hash, &offset, &full, &stored, &index));
    // The characters "V001" read as a big-endian number.
    EXPECT_EQ(full, 0x56303031u);

    // Only the whole four-character magic names the hashed form.
    auto c = a.bytes;
    c[3] = '3';
    EXPECT_EQ(BigView(c.data(), c.size()).GetFormat(), BigView::kNone);
    EXPECT_EQ(BigView(a.bytes.data(), 3).GetFormat(), BigView::kNone);
}
