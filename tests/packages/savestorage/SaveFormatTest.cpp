/*
 * Pins down the save format at the byte level: the checksum, the 28-byte header and its soundness
 * check. The save library's results are compared with fixed values and with the separate
 * implementation in nrtools, so a change to one side alone shows up here.
 */
#include "packages/savestorage/OstmcChecksum.h"
#include "packages/savestorage/SaveHeader.h"
#include "tools/lib/formats/SaveFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(SaveChecksum, PublishedValues)
{
    struct Case {
        const char* text;
        uint32_t checksum;
    };
    // Four bytes yield themselves with the first byte highest, so "abcd" gives 0x61626364; the
    // fifth character is the first to bring in the mixing step.
    const Case cases[] = {
        {"", 0},
        {"abc", 0}, // fewer than four bytes
        {"abcd", 0x61626364u},
        {"abcde", 0x7BF0FF0Eu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ostmc::Checksum(c.text, std::strlen(c.text)), c.checksum) << c.text;
        EXPECT_EQ(nrtools::SaveChecksum(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.checksum)
            << c.text;
    }
}

TEST(SaveChecksum, TableAndBitwiseFormsAgree)
{
    std::vector<uint8_t> data(4096);
    // A fixed seed gives the same bytes on every run, so a mismatch can be repeated.
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    // The lengths include the four-byte minimum, one byte more, and sizes that are not multiples
    // of four.
    for (size_t length : {4u, 5u, 17u, 255u, 4096u}) {
        EXPECT_EQ(Ostmc::Checksum(data.data(), length), nrtools::SaveChecksum(data.data(), length)) << length;
    }
}

TEST(SaveHeader, LaidOutByteForByte)
{
    const std::string b1 = "hello";
    const std::string b2 = "world!!";
    Ostmc::SaveHeader h;
    ASSERT_TRUE(Ostmc::BuildSaveHeader(b1.data(), uint32_t(b1.size()), b2.data(), uint32_t(b2.size()), &h));
    uint8_t bytes[Ostmc::kSaveHeaderSize];
    Ostmc::EncodeSaveHeader(h, bytes);

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "20CM");
    // Reads a 32-bit field with its lowest byte first; the total of 40 is stored as 0x28 followed
    // by three zero bytes.
    auto le = [&](int at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(le(4), 28u + 5u + 7u);
    EXPECT_EQ(le(8), 5u);
    EXPECT_EQ(le(12), 7u);
    EXPECT_EQ(le(16), Ostmc::Checksum(b1.data(), b1.size()));
    EXPECT_EQ(le(20), Ostmc::Checksum(b2.data(), b2.size()));
    // The header checksum covers the 24 bytes before it, so it can be computed only after the
    // other fields are final.
    EXPECT_EQ(le(24), Ostmc::Checksum(bytes, 24));
    EXPECT_TRUE(Ostmc::SaveHeaderIsSound(bytes));

    // The tools writer lays the same bytes.
    const auto file = nrtools::WriteSaveFile(std::vector<uint8_t>(b1.begin(), b1.end()),
                                             std::vector<uint8_t>(b2.begin(), b2.end()));
    ASSERT_EQ(file.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 28), std::vector<uint8_t>(bytes, bytes + 28));
    EXPECT_EQ(std::string(file.begin() + 28, file.end()), b1 + b2);

    const Ostmc::SaveHeader back = Ostmc::DecodeSaveHeader(file.data());
    EXPECT_EQ(back.totalSize, h.totalSize);
    EXPECT_EQ(back.checksum2, h.checksum2);
    EXPECT_EQ(back.headerChecksum, h.headerChecksum);
}

TEST(SaveHeader, DamagedHeadersAreNotSound)
{
    const auto good = nrtools::WriteSaveFile({1, 2, 3, 4, 5}, {6, 7, 8, 9});
    // The offsets touch the magic, the total size, block 1's size and checksum, and the header
    // checksum itself. Flipping one bit always changes the byte.
    for (int at : {0, 3, 4, 9, 17, 24, 27}) {
        auto bad = good;
        bad[size_t(at)] ^= 0x40;
        EXPECT_FALSE(Ostmc::SaveHeaderIsSound(bad.data())) << "byte " << at;
    }
    // The check is given no length, so its caller must already hold a full 28-byte header.
    EXPECT_TRUE(Ostmc::SaveHeaderIsSound(good.data()));
}

} // namespace
