/*
 * Drives the archive device through the same file calls a program uses: archives are built in
 * memory with WriteBig, written to the fixture's disk, added to the device and read back through
 * "big:" paths. One device serves the whole process, so the Archives fixture takes the archives
 * out again after each test. The device allocates through a recorder of allocation names, which
 * lets a test see whether a read took a buffer of its own. Expected bytes come from the entry
 * lists handed to the writer, and the corrupt cases patch single header fields in otherwise good
 * archives.
 */
#include "formats/BigWriter.h"
#include "formats/RefpackWriter.h"
#include "packages/zt/filesys/BigHandler.h"
#include "packages/zt/filesys/FileSystemFixture.h"

#include <set>

using namespace fstest;
using nrtools::BigEntry;
using nrtools::BigOptions;
using zt::core::BigHandler;

namespace {

// Counts allocations by name, so a test can tell which read path ran.
class NamingAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned, unsigned, unsigned) override
    {
        // The lock guards the name set, so an allocation on another thread may run while a test
        // asks Used or calls Reset.
        std::lock_guard<std::mutex> g(mLock);
        mNames.insert(name ? name : "");
        return std::malloc(size ? size : 1);
    }
    void* Alloc(size_t size, const char* name, unsigned flags) override { return Alloc(size, name, flags, 0, 0); }
    // Freeing leaves the name recorded, so Used still answers true for a buffer that was taken and
    // released before the test looks.
    void Free(void* block, size_t) override { std::free(block); }
    bool Used(const char* name)
    {
        std::lock_guard<std::mutex> g(mLock);
        return mNames.count(name) != 0;
    }
    // Forgets the names only; blocks handed out earlier stay valid and can still be freed.
    void Reset()
    {
        std::lock_guard<std::mutex> g(mLock);
        mNames.clear();
    }

private:
    std::mutex mLock;
    std::multiset<std::string> mNames;
};

NamingAllocator& Allocations()
{
    static NamingAllocator allocator;
    return allocator;
}

// The process's one archive device.
BigHandler& Big()
{
    // The lambda runs at the first call alone, so the device is registered with the Manager once
    // however many tests call Big(). The handler is not deleted, and archives left in it would
    // still be there for the next test.
    static BigHandler* handler = [] {
        auto* h = new BigHandler(&Allocations());
        Manager::Get()->AddDevice(h, 1);
        return h;
    }();
    return *handler;
}

// Text-like data that compresses well, with some noise.
std::vector<uint8_t> Compressible(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    const auto noise = Pattern(size, seed);
    static const char words[] = "the quick brown fox jumps over the lazy dog; ";
    // A byte is noise when the noise value is a multiple of 13, which 20 of the 256 values are, so
    // roughly one byte in 13. The others walk through the phrase; sizeof words - 1 leaves out its
    // terminator, giving a period of 45, and the seed shifts the start: with seed 1 the phrase
    // begins at 'h'.
    for (size_t i = 0; i < size; ++i)
        v[i] = (noise[i] % 13 == 0) ? noise[i] : uint8_t(words[(i + seed) % (sizeof words - 1)]);
    return v;
}

// The last field asks the writer to compress the entry. Tests pick entries by position (0 and 3
// are compressed, 1 is stored), so the order here is part of what they rely on. The sizes matter
// too: 5000 is an exact multiple of the 1000-byte pieces one test reads, and "empty.bin" covers a
// read of nothing.
std::vector<BigEntry> Entries()
{
    return {{"audio/one.wav", Compressible(5000, 1), true},
            {"Speech/Two.dat", Pattern(777, 2), false},
            {"three.txt", {'h', 'i'}, false},
            {"audio/large.wav", Compressible(300000, 3), true},
            {"empty.bin", {}, false}};
}

class Archives : public DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        Big();
    }
    void TearDown() override
    {
        // The list is asked for its first archive anew on each pass, because the one just removed
        // may no longer be used. This comes before the base class's TearDown since an archive
        // holds its file open on the fixture's disk.
        while (Big().GetFirstArchive())
            Big().RemoveArchive(Big().GetFirstArchive());
        DiskRoot::TearDown();
    }
    // Writes the bytes under the fixture's root and adds them by the same name. Null when the
    // device refuses the archive. The archive pointer is good until RemoveArchive.
    BigHandler::Archive* Add(const std::string& name, const std::vector<uint8_t>& bytes, unsigned flags = 0)
    {
        Write(name, bytes);
        return Big().AddArchiveFromFile(name.c_str(), flags);
    }
    // An empty result means either an entry of no bytes or an open that failed; a test that must
    // tell them apart passes `status`, which is 1 after a good open and -2 when the entry is not
    // found.
    std::vector<uint8_t> ReadEntry(const char* path, uint32_t flags = 0, int* status = nullptr)
    {
        File* f = OpenWait(path, flags, status);
        if (!f)
            return {};
        auto data = ReadAll(f);
        CloseWait(f);
        return data;
    }
};

} // namespace

// Each form is written over the same "Pack.BIG", so the archive is removed at the end of each pass
// before the next one replaces the file.
TEST_F(Archives, EveryDirectoryFormReadsTheSameEntries)
{
    const auto entries = Entries();
    struct Form {
        BigOptions::Form form;
        char width;
        int version;
    } forms[] = {
        {BigOptions::kNamed, 'F', -1}, {BigOptions::kNamed, '4', -1}, {BigOptions::kNamed, '3', -1},
        {BigOptions::kNamed, '5', 231}, {BigOptions::kCompact, 'F', -1}, {BigOptions::kCompact, 'F', 231},
        {BigOptions::kHashed, 'F', -1},
    };
    for (const Form& form : forms) {
        BigOptions o;
        o.form = form.form;
        o.widthCharacter = form.width;
        o.version = form.version;
        auto archive = nrtools::WriteBig(entries, o);
        SCOPED_TRACE(std::string(1, form.width) + " form " + std::to_string(int(form.form)));
        BigHandler::Archive* a = Add("Pack.BIG", archive.bytes);
        ASSERT_NE(a, nullptr);
        for (const auto& e : entries) {
            int status = 0;
            EXPECT_EQ(ReadEntry(("big:" + e.name).c_str(), 0, &status), e.data) << e.name;
            // For "empty.bin" the data comparison alone would also pass on a failed open; the
            // status shows that the entry was really found.
            EXPECT_EQ(status, 1) << e.name;
        }
        // The size of a compressed entry is its inflated size; the base offset is where it lies.
        File* f = OpenWait("big:/audio/one.wav");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetSize(), 5000u);
        EXPECT_EQ(f->GetOuterFile(), a->file);
        EXPECT_EQ(f->GetDevice(), a->file->GetDevice());
        // The expected offset is looked up in the writer's own directory bytes, apart from the
        // device. A hashed directory is searched by the name's hash and the others by the name
        // itself. `expected` starts at 0, where no entry can lie because the directory is there,
        // so a lookup that found nothing fails the next check.
        const zt::core::BigView view(archive.directory.data(), archive.directory.size());
        uint64_t expected = 0;
        if (form.form == BigOptions::kHashed)
            view.FindHashedEntry(zt::core::BigView::HashName("audio/one.wav"), &expected, nullptr, nullptr);
        else
            view.FindEntry("audio/one.wav", &expected);
        EXPECT_NE(expected, 0u);
        EXPECT_EQ(f->GetBaseOffset(), expected);
        CloseWait(f);
        Big().RemoveArchive(a);
        // With its archive gone the entry must no longer be found, which also shows that no
        // earlier pass left an archive behind to answer for this one.
        EXPECT_EQ(OpenWait("big:three.txt"), nullptr);
    }
}

TEST_F(Archives, HashedArchiveReadsBackWhatTheWriterPut)
{
    // A "Viv4" archive tells compression by its directory alone and finds entries by the exact
    // name's hash; the named form sniffs each entry's data and ignores letter case.
    const auto refpackBody = nrtools::RefpackCompress(Compressible(3000, 5));
    const std::vector<BigEntry> entries = {
        {"audio/one.wav", Compressible(5000, 1), true}, // stored compressed: full size differs
        {"packed.raw", refpackBody, false},             // stored as it is, though it reads as RefPack
        {"Case.txt", {1}, false},
        {"case.txt", {2, 2}, false},
        {"empty.bin", {}, false},
    };
    BigOptions hashed;
    hashed.form = BigOptions::kHashed;
    const auto archive = nrtools::WriteBig(entries, hashed);
    ASSERT_EQ(std::string(archive.bytes.begin(), archive.bytes.begin() + 4), "Viv4");
    BigHandler::Archive* a = Add("voices.big", archive.bytes);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->form, zt::core::BigView::kHashed);
    for (uint32_t flags : {0u, uint32_t(kOpenDecompressInPlace)}) {
        for (const BigEntry& e : entries) {
            SCOPED_TRACE(e.name + " flags " + std::to_string(flags));
            File* f = OpenWait(("big:" + e.name).c_str(), flags);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->GetSize(), e.data.size());
            // The read asks for 20 bytes more than the entry holds. Cutting the buffer to the
            // transferred count makes a read that delivers too much fail the comparison as surely
            // as one that delivers too little; for "empty.bin" the count must be 0.
            std::vector<uint8_t> buffer(e.data.size() + 20, 0xCD);
            AsyncRequest r;
            r.Read(f, buffer.data(), 0, buffer.size(), nullptr, nullptr, 0);
            buffer.resize(r.WaitForTransfer());
            EXPECT_EQ(buffer, e.data);
            CloseWait(f);
        }
    }
    // "Case.txt" and "case.txt" are separate entries here, and a third spelling has a hash of its
    // own that matches neither.
    EXPECT_FALSE(FileExists("big:CASE.TXT"));
    EXPECT_FALSE(FileExists("big:audio/one.wa"));
    Big().RemoveArchive(a);

    // The same entries in the named form: the RefPack-looking entry is inflated, and the first of
    // the two names that differ only in case serves both.
    ASSERT_NE(Add("named.big", nrtools::WriteBig(entries).bytes), nullptr);
    EXPECT_EQ(ReadEntry("big:packed.raw"), Compressible(3000, 5));
    EXPECT_EQ(ReadEntry("big:case.txt"), (std::vector<uint8_t>{1}));
}

TEST_F(Archives, NamesMatchIgnoringCaseButNotLength)
{
    ASSERT_NE(Add("pack.big", nrtools::WriteBig(Entries()).bytes), nullptr);
    // The device prefix ignores case as well as the entry name does, and the next line shows that
    // a leading backslash is dropped before the names are compared.
    EXPECT_EQ(ReadEntry("BIG:SPEECH/TWO.DAT"), Pattern(777, 2));
    EXPECT_EQ(ReadEntry("big:\\three.TXT"), (std::vector<uint8_t>{'h', 'i'}));
    int status = 0;
    EXPECT_TRUE(ReadEntry("big:three.tx", 0, &status).empty());
    EXPECT_EQ(status, -2);
    // A name that is only the tail of an entry's name must not match, just as "three.tx", which is
    // only its beginning, does not.
    EXPECT_FALSE(FileExists("big:hree.txt"));
    EXPECT_TRUE(FileExists("big:three.txt"));
    EXPECT_EQ(GetFileSize("big:audio/one.wav"), 5000u);
}

TEST_F(Archives, ArchiveAndEntryPaths)
{
    // Both archives hold "same.txt" with different contents, so the bytes read tell which archive
    // answered: {1} is the first, {2, 2} the second. The part before "|" picks the archive.
    ASSERT_NE(Add("first.big", nrtools::WriteBig({{"same.txt", {1}, false}, {"only1.txt", {3}, false}}).bytes), nullptr);
    std::filesystem::create_directories(mRoot + "/sub");
    Write("sub/second.big", nrtools::WriteBig({{"same.txt", {2, 2}, false}}).bytes);
    ASSERT_NE(Big().AddArchiveFromFile("C:sub/second.big", 0), nullptr);

    EXPECT_EQ(ReadEntry("big:same.txt"), (std::vector<uint8_t>{1}));            // first added wins
    EXPECT_EQ(ReadEntry("big:first.big|same.txt"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(ReadEntry("big:sub/second.big|same.txt"), (std::vector<uint8_t>{2, 2})); // after the colon
    int status = 0;
    EXPECT_TRUE(ReadEntry("big:sub/second.big|only1.txt", 0, &status).empty()); // not in the named one
    EXPECT_EQ(status, -2);
    EXPECT_TRUE(ReadEntry("big:C:sub/second.big|same.txt", 0, &status).empty()); // compared exactly
    EXPECT_EQ(status, -2);
    EXPECT_TRUE(ReadEntry("big:FIRST.BIG|same.txt", 0, &status).empty());
    EXPECT_EQ(status, -2);
}

TEST_F(Archives, HeaderFilesHoldTheDirectory)
{
    auto archive = nrtools::WriteBig(Entries());
    // The archive's own directory is unreadable: only the ".bh" file can serve it.
    std::vector<uint8_t> body = archive.bytes;
    // Wiping the first 16 bytes removes the fixed part of the header and leaves the entries' data
    // where the directory says it lies, so offsets from the ".bh" file still hold.
    std::fill(body.begin(), body.begin() + 16, 0);
    Write("speech/en.big", body);
    EXPECT_EQ(Big().AddArchiveFromFile("speech/en.big", 0), nullptr);
    // The flag does not help while the ".bh" file is still missing: the device falls back on the
    // archive's own directory, which is wiped.
    EXPECT_EQ(Big().AddArchiveFromFile("speech/en.big", BigHandler::kUseHeaderFile), nullptr);
    Write("speech/en.bh", archive.directory);
    BigHandler::Archive* a = Big().AddArchiveFromFile("speech/en.big", BigHandler::kUseHeaderFile);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->file->GetSize(), body.size()); // entries are read from the archive itself
    EXPECT_EQ(ReadEntry("big:audio/one.wav"), Entries()[0].data);
    Big().RemoveArchive(a);

    // Without a header file the archive's own directory is used.
    Write("plain.big", archive.bytes);
    ASSERT_NE(Big().AddArchiveFromFile("plain.big", BigHandler::kUseHeaderFile), nullptr);
    // A header file whose archive does not open adds nothing.
    Write("lonely.bh", archive.directory);
    EXPECT_EQ(Big().AddArchiveFromFile("lonely.big", BigHandler::kUseHeaderFile), nullptr);
    // Only "plain.big" is left: "speech/en.big" was removed above and the refused adds left
    // nothing in the list.
    EXPECT_EQ(Big().GetArchiveCount(), 1);
}

TEST_F(Archives, WholeCompressedReadWithInPlaceFlag)
{
    const auto entries = Entries();
    auto bytes = nrtools::WriteBig(entries).bytes;
    // An entry that does not compress: its inflated output would overrun its own input in place.
    // Entries whose inflated output would overrun their own unread input in place: noise (larger
    // compressed than inflated) and a long run of zeros followed by noise.
    std::vector<uint8_t> mixed(10000, 0);
    const auto tail = Pattern(5000, 8);
    // 10000 zeros then 5000 noise bytes. The zeros come from very little packed input, so the
    // output runs ahead and would reach the noise that has not been read yet, although the entry
    // as a whole does compress.
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    std::vector<BigEntry> noisy = {{"noise.bin", Pattern(40000, 9), true}, {"mixed.bin", mixed, true}};
    Write("noise.big", nrtools::WriteBig(noisy).bytes);
    ASSERT_NE(Add("pack.big", bytes), nullptr);
    ASSERT_NE(Big().AddArchiveFromFile("noise.big", 0), nullptr);

    for (const BigEntry* e : std::vector<const BigEntry*>{&entries[0], &entries[3], &noisy[0], &noisy[1]}) {
        File* f = OpenWait(("big:" + e->name).c_str(), kOpenDecompressInPlace);
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> buffer(e->data.size() + 20, 0xCD);
        // Cleared after the open, so that only names allocated from here on, by the read, are
        // counted.
        Allocations().Reset();
        AsyncRequest r;
        r.Read(f, buffer.data(), 0, buffer.size(), nullptr, nullptr, 0);
        EXPECT_EQ(r.WaitForTransfer(), e->data.size()) << e->name;
        // Compares as many bytes as the entry holds; the 20 spare bytes at the buffer's end are
        // not looked at here, the transferred count above covers them.
        EXPECT_TRUE(std::equal(e->data.begin(), e->data.end(), buffer.begin())) << e->name;
        // Only the entries that cannot be inflated in place need a buffer of their own.
        EXPECT_EQ(Allocations().Used("zt::core::BigHandler::temp Z buf"), e == &noisy[1] || e == &noisy[0]) << e->name;
        CloseWait(f);
    }
}

TEST_F(Archives, CompressedEntriesReadInPiecesEqualOneRead)
{
    const auto entries = Entries();
    for (auto form : {BigOptions::kNamed, BigOptions::kHashed}) {
        BigOptions o;
        o.form = form;
        BigHandler::Archive* a = Add("pack.big", nrtools::WriteBig(entries, o).bytes);
        ASSERT_NE(a, nullptr);
        for (const BigEntry* e : {&entries[0], &entries[3]}) {
            File* f = OpenWait(("big:" + e->name).c_str());
            ASSERT_NE(f, nullptr);
            std::vector<uint8_t> joined;
            // A piece shorter than 1000 bytes ends the loop. The 5000-byte entry fills five pieces
            // exactly, so it takes a sixth read at offset 5000 that delivers 0 bytes; the
            // 300000-byte entry takes 301 reads. Each offset is where the last piece ended, which
            // is the order a compressed entry can be read in.
            for (uint64_t at = 0;; at += 1000) {
                std::vector<uint8_t> piece(1000);
                AsyncRequest r;
                r.Read(f, piece.data(), at, piece.size(), nullptr, nullptr, 0);
                piece.resize(r.WaitForTransfer());
                joined.insert(joined.end(), piece.begin(), piece.end());
                if (piece.size() < 1000)
                    break;
            }
            EXPECT_EQ(joined, e->data) << e->name;
            CloseWait(f);
        }
        Big().RemoveArchive(a);
    }
}

TEST_F(Archives, SeekingCompressedEntries)
{
    const auto entries = Entries();
    ASSERT_NE(Add("pack.big", nrtools::WriteBig(entries).bytes), nullptr);
    const auto& data = entries[3].data;
    File* f = OpenWait("big:audio/large.wav");
    ASSERT_NE(f, nullptr);
    auto readAt = [&](uint64_t offset) {
        std::vector<uint8_t> piece(1000);
        AsyncRequest r;
        r.Read(f, piece.data(), offset, piece.size(), nullptr, nullptr, 0);
        piece.resize(r.WaitForTransfer());
        return piece;
    };
    // The three slices are the stream's order, not the offsets asked for. After a restart at 0,
    // the reads at 1000 and then at 7 give bytes 1000 to 1999 and 2000 to 2999, since any offset
    // but 0 simply takes the next output.
    const std::vector<uint8_t> first(data.begin(), data.begin() + 1000);
    const std::vector<uint8_t> second(data.begin() + 1000, data.begin() + 2000);
    const std::vector<uint8_t> third(data.begin() + 2000, data.begin() + 3000);
    EXPECT_EQ(readAt(0), first);
    EXPECT_EQ(readAt(50000), second); // elsewhere: decompression goes on where it was
    EXPECT_EQ(readAt(0), first);      // 0: starts again
    EXPECT_EQ(readAt(1000), second);
    EXPECT_EQ(readAt(7), third);
    CloseWait(f);

    // A stored entry seeks anywhere.
    f = OpenWait("big:Speech/Two.dat");
    ASSERT_NE(f, nullptr);
    // The entry has 777 bytes, so a read from 700 on gives the last 77.
    EXPECT_EQ(ReadAll(f, 700, 100), std::vector<uint8_t>(entries[1].data.begin() + 700, entries[1].data.end()));
    CloseWait(f);
}

TEST_F(Archives, FindListsMatchingEntriesArchiveByArchive)
{
    ASSERT_NE(Add("a.big", nrtools::WriteBig({{"x/one.wav", {1}, false}, {"two.txt", {2}, false},
                                              {"dir\\three.wav", {3, 3, 3}, false}}).bytes),
              nullptr);
    BigOptions hashed;
    hashed.form = BigOptions::kHashed;
    // The hashed archive sits between the two named ones. Its directory is searched by hash, so a
    // pattern has no name to match, and "hidden.wav" must not show up in the lists nor stop the
    // search from reaching "b.big".
    ASSERT_NE(Add("h.big", nrtools::WriteBig({{"hidden.wav", {1}, false}}, hashed).bytes), nullptr);
    ASSERT_NE(Add("b.big", nrtools::WriteBig({{"four.wav", {4, 4}, false}, {"five.WAV", {5}, false}}).bytes), nullptr);

    // Gives "name:size" for each match. FindFirst has already filled `info` with the first match,
    // hence the do-while; when it answers null there is no search to close.
    auto list = [&](const char* pattern) {
        std::vector<std::string> names;
        FindInfo info;
        void* find = Big().FindFirst(pattern, &info);
        if (!find)
            return names;
        do {
            names.push_back(info.name + std::string(":") + std::to_string(info.size));
            EXPECT_EQ(info.flags, uint32_t(FindInfo::kReadOnly));
        } while (Big().FindNext(find, &info));
        EXPECT_TRUE(Big().FindClose(find));
        return names;
    };
    // Matches come in the order the archives were added and, within one, in the order of its
    // entries. Names are given without their folder, and "five.WAV" is left out because patterns,
    // unlike opens, respect letter case.
    EXPECT_EQ(list("big:*.wav"), (std::vector<std::string>{"one.wav:1", "three.wav:3", "four.wav:2"}));
    EXPECT_EQ(list("big:\\dir\\*"), (std::vector<std::string>{"three.wav:3"}));
    EXPECT_EQ(list("big:two.tx?"), (std::vector<std::string>{"two.txt:1"}));
    EXPECT_TRUE(list("big:*.mp3").empty());
}

// A star at the end of a pattern needs at least one character, so "ab*" does not match "ab" and
// "*" does not match an empty name. A star with more pattern after it may stand for nothing:
// "*.wav" matches ".wav" and "a*b" matches "ab". A question mark takes exactly one character.
TEST(BigHandlerPattern, StarsQuestionMarksAndCase)
{
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"ab*", "abc", true},     {"ab*", "ab", false},     {"*", "", false},       {"*", "x", true},
        {"*.wav", ".wav", true},  {"*.wav", "a.WAV", false}, {"a?c", "abc", true},   {"a?c", "ac", false},
        {"", "", true},           {"", "a", false},          {"a*b*c", "aXbYc", true}, {"a*b", "ab", true},
        {"x/*/y", "x/q/y", true}, {"?", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BigHandler::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(Archives, CorruptArchivesAreRefused)
{
    auto good = nrtools::WriteBig(Entries()).bytes;
    // Writes the low `bytes` bytes of `v`, highest first: setBE(b, 2, 0xFFF0, 2) puts FF at 2 and
    // F0 at 3. In the named form the cases patch the entry count at 8, the header size at 12, and
    // the first entry's offset at 16 and size at 20.
    auto setBE = [](std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
    };
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    { auto b = good; setBE(b, 12, uint32_t(b.size() + 1), 4); cases.push_back({"header beyond file", b}); }
    { auto b = good; setBE(b, 12, 8, 4); cases.push_back({"header below fixed part", b}); }
    { auto b = good; setBE(b, 8, 0xFFFFFFFFu, 4); cases.push_back({"count beyond entries", b}); }
    { auto b = good; setBE(b, 16, uint32_t(b.size()), 4); cases.push_back({"offset beyond file", b}); }
    { auto b = good; setBE(b, 20, 0x7FFFFFFFu, 4); cases.push_back({"size beyond file", b}); }
    {
        auto b = nrtools::WriteBig({{"name", {1}, false}}).bytes;
        // 16 bytes of fixed header, 8 for the entry's offset and size, 5 for "name" and its
        // terminator: 29 in all, so the terminator is byte 28.
        const size_t header = 16 + 8 + 5;
        b[header - 1] = 'x'; // the name loses its terminator
        cases.push_back({"unterminated name", b});
    }
    {
        BigOptions o;
        o.form = BigOptions::kHashed;
        auto b = nrtools::WriteBig(Entries(), o).bytes;
        setBE(b, 8, 1000, 4);
        cases.push_back({"hashed count beyond header", b});
        auto c = nrtools::WriteBig(Entries(), o).bytes;
        // The first hashed entry also starts at 16, with its size 4 bytes in.
        setBE(c, 16 + 4, 0x00FFFFFFu, 4);
        cases.push_back({"hashed size beyond file", c});
    }
    {
        BigOptions o;
        o.form = BigOptions::kCompact;
        auto b = nrtools::WriteBig({{"a.bin", {1, 2, 3}, false}}, o).bytes;
        // The compact form keeps its header size in two bytes at offset 2.
        setBE(b, 2, 0xFFF0, 2);
        cases.push_back({"compact header beyond file", b});
    }
    // Six bytes end inside the fixed header, while the next case is long enough at 18 bytes and
    // fails on its first four letters.
    cases.push_back({"tiny", {'B', 'I', 'G', 'F', 0, 0}});
    cases.push_back({"not an archive", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"empty", {}});
    for (auto& [what, bytes] : cases) {
        Write("bad.big", bytes);
        EXPECT_EQ(Big().AddArchiveFromFile("bad.big", 0), nullptr) << what;
    }
    // No refused archive may stay in the list, whichever check turned it away.
    EXPECT_EQ(Big().GetArchiveCount(), 0);
}

TEST_F(Archives, CorruptCompressedDataEndsTheRead)
{
    const auto data = Compressible(20000, 4);
    auto packed = nrtools::RefpackCompress(data);
    // Hashed directories tell compression by the sizes alone; the data is not RefPack at all.
    BigOptions hashed;
    hashed.form = BigOptions::kHashed;
    auto bad = nrtools::WriteBig({{"nothing.bin", data, true}}, hashed).bytes;
    // The entry's offset is stored highest byte first at 16. Zeroing the first two bytes there
    // spoils the start of the packed data but leaves the directory intact, so the archive is still
    // accepted and the entry opens with its full size; the fault shows only when it is read.
    const uint32_t offset = uint32_t(bad[16]) << 24 | uint32_t(bad[17]) << 16 | uint32_t(bad[18]) << 8 | bad[19];
    bad[offset] = 0;
    bad[offset + 1] = 0;
    ASSERT_NE(Add("bad.big", bad), nullptr);
    File* f = OpenWait("big:nothing.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), data.size());
    EXPECT_EQ(ReadAll(f).size(), 0u);
    CloseWait(f);
    Big().RemoveArchive(Big().GetFirstArchive());

    // A named entry whose compressed body is cut short delivers what it has, and no more.
    auto whole = nrtools::WriteBig({{"cut.bin", data, true}}).bytes;
    const size_t header = 16 + 8 + 8;
    const uint32_t start = uint32_t(whole[16]) << 24 | uint32_t(whole[17]) << 16 | uint32_t(whole[18]) << 8 | whole[19];
    // Both the size field at 20 and the file's length are cut to match. With only the file cut,
    // the entry would reach past its end and the archive would be refused when added, before any
    // read. Cutting the tail works because this is the archive's single entry.
    const uint32_t shorter = uint32_t(packed.size() / 2);
    whole[20] = uint8_t(shorter >> 24);
    whole[21] = uint8_t(shorter >> 16);
    whole[22] = uint8_t(shorter >> 8);
    whole[23] = uint8_t(shorter);
    whole.resize(start + shorter);
    (void)header;
    ASSERT_NE(Add("cut.big", whole), nullptr);
    for (uint32_t flags : {0u, uint32_t(kOpenDecompressInPlace)}) {
        f = OpenWait("big:cut.bin", flags);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetSize(), data.size());
        std::vector<uint8_t> buffer(data.size() + 20);
        AsyncRequest r;
        r.Read(f, buffer.data(), 0, buffer.size(), nullptr, nullptr, 0);
        const uint64_t got = r.WaitForTransfer();
        // The count must fall short of the full size, and what was delivered must be a true
        // beginning of the original data. This holds for both read paths, with the in-place flag
        // and without it.
        EXPECT_LT(got, data.size());
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(got), data.begin()));
        CloseWait(f);
    }
}
