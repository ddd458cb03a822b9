// The disc writer against the disc directory reader and the command-script reader.
#include "formats/DiscWriter.h"

#include "game/core/commandscript/CommandScript.h"
#include "game/core/file/DiscDirectory.h"
#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using nrtools::DiscFile;

// Byte i is seed + 7 * i, cut to 8 bits, so Bytes(9, 5) runs 5, 12, 19 and so on. Two files with
// different seeds differ from their first byte, which shows up a read from the wrong place.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST(DiscWriter, NameKeysFoldCaseAndSeparators)
{
    EXPECT_EQ(nrtools::DiscNameKey("Global/InGameA.bun"), bStringHash("GLOBAL\\INGAMEA.BUN"));
    uint32_t key = 0;
    ASSERT_TRUE(DiscDirectory::NameKey("global\\ingamea.BUN", &key));
    EXPECT_EQ(key, bStringHash("GLOBAL\\INGAMEA.BUN"));
    EXPECT_EQ(nrtools::DiscNameKey(""), 0xFFFFFFFFu);
    EXPECT_TRUE(DiscDirectory::NameKey(std::string(159, 'a').c_str(), &key));
    EXPECT_FALSE(DiscDirectory::NameKey(std::string(160, 'a').c_str(), &key)) << "paths are at most 159 characters";
}

TEST(DiscWriter, EveryEntryReadsBackItsFileFromItsArchive)
{
    // The sizes sit around the 2048-byte sector: nothing, 1 byte, exactly one sector, and 5000
    // bytes that run into a third. "dup.bin" is stored with the same bytes in archives 0 and 2, so
    // its two entries share one key.
    const std::vector<DiscFile> files = {
        {"Global\\InGameA.bun", Bytes(5000, 1), 0}, {"a.bin", Bytes(1, 2), 1},    {"b.bin", Bytes(2048, 3), 1},
        {"c.bin", Bytes(0, 4), 0},                  {"dup.bin", Bytes(9, 5), 0}, {"dup.bin", Bytes(9, 5), 2},
    };
    const nrtools::DiscImage image = nrtools::WriteDisc(files, {"ZZDATA0.BIN", "ZZDATA1.BIN", "ZZDATA2.BIN"}, 8);
    // A directory entry takes 24 bytes, so the six files give 144.
    ASSERT_EQ(image.directory.size(), files.size() * 24);

    DiscDirectory dir;
    ASSERT_EQ(dir.Parse(image.directory.data(), image.directory.size()), DiscDirectory::kOk);
    ASSERT_EQ(dir.Count(), files.size());
    // Equal neighbours are allowed because the two "dup.bin" entries have the same key.
    for (size_t i = 1; i < dir.Count(); ++i)
        EXPECT_LE(dir.At(i - 1).key, dir.At(i).key) << "sorted by key";

    for (const DiscFile& f : files) {
        uint32_t key;
        ASSERT_TRUE(DiscDirectory::NameKey(f.name.c_str(), &key));
        // The key alone cannot tell the copies of "dup.bin" apart. The first sector of the wanted
        // archive goes into the lookup, and the archive check below fails if the other copy comes
        // back.
        const uint32_t first = image.archives[f.archive].firstSector;
        const DiscDirectory::Entry* e = dir.Find(key, first);
        ASSERT_NE(e, nullptr) << f.name;
        EXPECT_EQ(e->archive, f.archive) << f.name;
        // The entry holds its place twice: position counts sectors from the start of its archive,
        // sector counts them across the whole disc.
        EXPECT_EQ(e->sector, first + e->position);
        ASSERT_EQ(e->size, f.data.size());
        const std::vector<uint8_t>& archive = image.archives[e->archive].bytes;
        // This has to stop the test on failure, since std::equal below reads e->size bytes of the
        // archive without a bound of its own.
        ASSERT_LE(e->ByteOffset() + e->size, archive.size());
        EXPECT_TRUE(std::equal(f.data.begin(), f.data.end(), archive.begin() + long(e->ByteOffset()))) << f.name;
    }

    // The archive list names the archives in slot order.
    CommandScript names("NAMES.HOO", image.names.c_str(), false);
    for (const nrtools::DiscArchive& a : image.archives) {
        const char* command = names.GetNextCommand();
        ASSERT_NE(command, nullptr);
        EXPECT_STRCASEEQ(command, "Outfile:");
        EXPECT_EQ(names.GetNextArgument(), a.name);
        // Archives are padded to whole sectors: 5000 bytes of data alone would take 6144.
        EXPECT_EQ(a.bytes.size() % 2048, 0u);
    }
    EXPECT_EQ(names.GetNextCommand(), nullptr);
}

TEST(DiscWriter, AnUnusedSlotIsNotAnOutfileCommand)
{
    // Slot 0 has no name and the file goes to slot 1. The list still gives a command for slot 0,
    // just not "Outfile:", so the second command read is the one for slot 1.
    const auto image = nrtools::WriteDisc({{"x.bin", Bytes(3, 1), 1}}, {"", "ZZDATA1.BIN"});
    CommandScript names("NAMES.HOO", image.names.c_str(), false);
    const char* first = names.GetNextCommand();
    ASSERT_NE(first, nullptr);
    EXPECT_STRCASENE(first, "Outfile:");
    EXPECT_STRCASEEQ(names.GetNextCommand(), "Outfile:");
}

} // namespace
