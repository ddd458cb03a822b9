// The memory-file image writer against the file layer's resident groups, and the header span of
// the car packs that the car loader's boot image holds.
#include "formats/ResidentGroupWriter.h"

#include "demo/DemoCarGeometry.h"
#include "demo/DemoCars.h"
#include "formats/StreamingPackWriter.h"
#include "game/core/file/bFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t ImageU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::vector<nrtools::ResidentFile> ImageFiles()
{
    std::vector<nrtools::ResidentFile> files(3);
    files[0] = {"CARS\\ONE\\GEOMETRY.BIN", 5000, std::vector<uint8_t>(301, 0x11)};
    files[1] = {"cars/two/geometry.bin", 7, std::vector<uint8_t>(7, 0x22)};
    files[2] = {"CARS\\THREE\\TEXTURES.BIN", 100, {}};
    return files;
}

TEST(ResidentGroupWriter, TheFileLayerServesEachFilesSizeAndBytesFromTheImage)
{
    const std::vector<nrtools::ResidentFile> files = ImageFiles();
    const std::vector<uint8_t> image = nrtools::WriteResidentGroup(files);
    ASSERT_TRUE(bAddResidentGroup(image.data(), image.size(), "image"));
    // The names fold case and separators as the disc's do.
    const char* asked[] = {"cars/one/geometry.bin", "CARS\\TWO\\GEOMETRY.BIN", "Cars\\Three\\Textures.bin"};
    for (size_t i = 0; i < files.size(); ++i) {
        int size = -1, present = -1;
        EXPECT_TRUE(bFindResidentFile(asked[i], &size, &present)) << asked[i];
        EXPECT_EQ(size, int(files[i].fileSize)) << asked[i];
        EXPECT_EQ(present, int(files[i].present.size())) << asked[i];
        const uint32_t offset = ImageU32(image, 16 + i * 20 + 4);
        EXPECT_EQ(offset % 16, 0u) << asked[i];
        ASSERT_LE(offset + files[i].present.size(), image.size());
        EXPECT_TRUE(std::equal(files[i].present.begin(), files[i].present.end(), image.begin() + offset)) << asked[i];
    }
    EXPECT_FALSE(bFindResidentFile("CARS\\FOUR\\GEOMETRY.BIN", nullptr, nullptr));
    bRemoveResidentGroup(image.data());
    EXPECT_FALSE(bFindResidentFile(asked[0], nullptr, nullptr)) << "the image outlived its removal";
}

TEST(ResidentGroupWriter, AnImageThatDoesNotHoldWhatItClaimsIsRefused)
{
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    } damages[] = {
        {"more entries than it holds", 12, 4},
        {"an entry's data past the end", 16 + 20 + 4, 0xFFFFFF00u},
        {"more bytes present than the file has", 16 + 12, 5001},
        {"bytes present past the image's end", 16 + 8, 0x7FFFFFF0u},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> image = nrtools::WriteResidentGroup(ImageFiles());
        if (d.at == 16 + 8) // the file as long as the bytes present claim, which the image lacks
            std::memcpy(image.data() + 16 + 12, &d.value, 4);
        std::memcpy(image.data() + d.at, &d.value, 4);
        EXPECT_FALSE(bAddResidentGroup(image.data(), image.size(), "image")) << d.what;
        EXPECT_FALSE(bFindResidentFile("CARS\\TWO\\GEOMETRY.BIN", nullptr, nullptr)) << d.what;
    }
    const std::vector<uint8_t> image = nrtools::WriteResidentGroup(ImageFiles());
    EXPECT_FALSE(bAddResidentGroup(image.data(), image.size() - 1, "image")) << "cut short by a byte";
}

// Every demo car pack's span takes in the header block the loader reads (the chunk and the 8 bytes
// after it), and no stored resource or resident block begins inside it and ends past it.
TEST(ResidentGroupWriter, ACarPacksHeaderSpanEndsWhereNoLaterReadCrossesIt)
{
    int streamed = 0;
    for (const nrtools::DemoCarType& car : nrtools::DemoCarTypes()) {
        SCOPED_TRACE(car.name);
        const nrtools::StreamingPackFile pack = nrtools::DemoCarGeometryPackFile(car);
        const uint32_t span = nrtools::StreamingPackHeaderSpan(pack);
        const uint64_t headerEnd = uint64_t(pack.headerOffset) + ImageU32(pack.bytes, pack.headerOffset + 4) + 16;
        EXPECT_EQ(span, std::min<uint64_t>(pack.bytes.size(), std::max<uint64_t>(span, headerEnd)));
        EXPECT_GE(span, std::min<uint64_t>(pack.bytes.size(), headerEnd));
        EXPECT_LT(span, pack.bytes.size()) << "the whole pack, not its header";
        for (const nrtools::StreamingPackEntryInfo& e : pack.entries)
            EXPECT_FALSE(e.offset < span && e.offset + e.storedSize > span) << std::hex << e.hash;
        if (pack.residentSize != 0) {
            EXPECT_FALSE(pack.residentOffset < span && pack.residentOffset + pack.residentSize > span);
        }
        streamed += pack.entries.empty() ? 0 : 1;
    }
    EXPECT_GE(streamed, 1) << "no pack with streamed resources was checked";
}

// A stored resource that begins within the 8 bytes after the header chunk is taken in whole.
TEST(ResidentGroupWriter, AResourceStartingInsideTheHeaderBlockIsTakenInWhole)
{
    nrtools::StreamingPackFile pack;
    pack.bytes.assign(4096, 0);
    pack.headerOffset = 20;
    const uint32_t payload = 100; // the chunk ends at 128, the block the loader reads at 136
    std::memcpy(pack.bytes.data() + 24, &payload, 4);
    pack.entries.push_back({1, 128, 1000, 1000, 0});
    pack.entries.push_back({2, 1152, 50, 50, 0});
    EXPECT_EQ(nrtools::StreamingPackHeaderSpan(pack), 1128u);
    pack.entries[0].offset = 136;
    EXPECT_EQ(nrtools::StreamingPackHeaderSpan(pack), 136u) << "a resource at the block's end is left out";
    pack.residentOffset = 130;
    pack.residentSize = 2000;
    EXPECT_EQ(nrtools::StreamingPackHeaderSpan(pack), 2130u) << "nor was the resident block";
}

} // namespace
