// Archive directories read by the platform core, built here byte by byte.
#include "packages/ostrel/file/OstrelBigDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Item {
    std::string name;
    uint64_t offset;
    uint64_t size;
};

void PutBE(std::vector<uint8_t>& v, uint64_t x, int width)
{
    for (int i = width - 1; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}

void SetBE(std::vector<uint8_t>& v, size_t at, uint64_t x, int width)
{
    for (int i = 0; i < width; ++i)
        v[at + i] = uint8_t(x >> (8 * (width - 1 - i)));
}

// A directory of the given magic: type 1 for 0xC0FB, otherwise the 16-byte header form.
std::vector<uint8_t> Directory(const std::string& magic, const std::vector<Item>& items, int offsetWidth,
                               int sizeWidth, const char* tag = nullptr)
{
    std::vector<uint8_t> v(magic.begin(), magic.end());
    const bool compact = magic.size() == 2;
    v.resize(compact ? 6 : 16, 0);
    for (const Item& i : items) {
        PutBE(v, i.offset, offsetWidth);
        PutBE(v, i.size, sizeWidth);
        v.insert(v.end(), i.name.begin(), i.name.end());
        v.push_back(0);
    }
    if (tag) {
        v.insert(v.end(), tag, tag + 4);
        PutBE(v, 0x12345678, 4);
    }
    if (compact) {
        SetBE(v, 2, v.size() - 4, 2);
        SetBE(v, 4, items.size(), 2);
    } else {
        SetBE(v, 8, items.size(), 4);
        SetBE(v, 12, v.size(), 4);
    }
    return v;
}

const std::vector<Item> kItems = {{"audio/one.bin", 0x100, 10}, {"Two.DAT", 0x200, 0x1234}, {"three", 0x300, 0}};

TEST(OstrelBigDirectory, TypesAndWidthsFollowTheMagic)
{
    struct Case {
        std::string magic;
        int type;
        int offsetWidth;
        int sizeWidth;
    } cases[] = {
        {"\xC0\xFB", 1, 3, 3}, {"BIGF", 2, 4, 4}, {"Shpx", 2, 4, 4}, {"BIG4", 3, 4, 4},
        {"BIG6", 3, 6, 4},     {"BIG2", 3, 2, 2}, {"BIG8", 3, 8, 4},
    };
    for (const Case& c : cases) {
        const auto d = Directory(c.magic, kItems, c.offsetWidth, c.sizeWidth);
        EXPECT_EQ(ostrel_fs_big_type(d.data(), d.size()), c.type) << c.magic;
        EXPECT_EQ(ostrel_fs_big_header_size(d.data(), d.size()), d.size()) << c.magic;
        EXPECT_EQ(ostrel_fs_big_file_count(d.data(), d.size()), 3u);
        const char* name = nullptr;
        uint64_t offset = 0, size = 0;
        ASSERT_TRUE(ostrel_fs_big_find(d.data(), d.size(), 1, nullptr, &name, &offset, &size)) << c.magic;
        EXPECT_STREQ(name, "Two.DAT");
        EXPECT_EQ(offset, 0x200u);
        EXPECT_EQ(size, 0x1234u);
        EXPECT_EQ(ostrel_fs_big_offset(d.data(), d.size(), "AUDIO/ONE.BIN"), 0x100) << "names compare without case";
        EXPECT_STREQ(ostrel_fs_big_name(d.data(), d.size(), 2), "three");
        EXPECT_EQ(ostrel_fs_big_name(d.data(), d.size(), 3), nullptr);
        EXPECT_EQ(ostrel_fs_big_offset(d.data(), d.size(), "two.da"), -1) << "the whole name must match";
    }
    for (const char* other : {"BIG0", "BIG9", "BIGZ", "XYZW", "\xC0\xFA\0\0\0\0"}) {
        std::vector<uint8_t> d = Directory(other, kItems, 4, 4);
        EXPECT_EQ(ostrel_fs_big_type(d.data(), d.size()), 0) << other;
        EXPECT_EQ(ostrel_fs_big_header_size(d.data(), d.size()), 0u) << other;
    }
}

TEST(OstrelBigDirectory, ATagEndsTheEntries)
{
    const auto d = Directory("BIGF", kItems, 4, 4, "L231");
    EXPECT_EQ(ostrel_fs_big_version(d.data(), d.size()), 231);
    EXPECT_TRUE(ostrel_fs_big_check(d.data(), d.size(), 0x10000));
    const auto plain = Directory("BIGF", kItems, 4, 4);
    EXPECT_EQ(ostrel_fs_big_version(plain.data(), plain.size()), -1);
}

TEST(OstrelBigDirectory, OffsetsOfACommaSeparatedList)
{
    const auto d = Directory("BIG4", kItems, 4, 4);
    int64_t offsets[4] = {};
    EXPECT_EQ(ostrel_fs_big_offsets(d.data(), d.size(), "three,missing,two.dat", offsets, 4), 3);
    EXPECT_EQ(offsets[0], 0x300);
    EXPECT_EQ(offsets[1], -1);
    EXPECT_EQ(offsets[2], 0x200);
    EXPECT_EQ(ostrel_fs_big_offsets(d.data(), d.size(), "a,b,c,d,e", offsets, 2), 5) << "only capacity is written";
}

TEST(OstrelBigDirectory, DataPointersStayInsideTheArchive)
{
    auto archive = Directory("BIGF", {{"a", 64, 8}, {"b", 72, 100}}, 4, 4);
    archive.resize(80, 0xAB);
    uint64_t size = 0;
    EXPECT_NE(ostrel_fs_big_data(archive.data(), archive.size(), "a", &size), nullptr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(ostrel_fs_big_data(archive.data(), archive.size(), "b", &size), nullptr) << "its bytes are not all there";
    EXPECT_EQ(ostrel_fs_big_data_by_index(archive.data(), archive.size(), 1, &size), nullptr);
    EXPECT_FALSE(ostrel_fs_big_check(archive.data(), archive.size(), archive.size()));
    EXPECT_TRUE(ostrel_fs_big_check(archive.data(), archive.size(), 172));
}

TEST(OstrelBigDirectory, CorruptDirectoriesNeverReadPastTheirBytes)
{
    const auto good = Directory("BIGF", kItems, 4, 4);
    // The count claims more entries than there are.
    auto more = good;
    SetBE(more, 8, 1000, 4);
    EXPECT_EQ(ostrel_fs_big_name(more.data(), more.size(), 5), nullptr);
    EXPECT_FALSE(ostrel_fs_big_check(more.data(), more.size(), 1u << 20));
    // The directory size claims more bytes than are present: only what is present is read.
    auto claims = good;
    SetBE(claims, 12, 1u << 30, 4);
    EXPECT_STREQ(ostrel_fs_big_name(claims.data(), claims.size(), 0), "audio/one.bin");
    EXPECT_FALSE(ostrel_fs_big_check(claims.data(), claims.size(), 1u << 31));
    // A size below the fixed header has no type.
    auto tiny = good;
    SetBE(tiny, 12, 8, 4);
    EXPECT_EQ(ostrel_fs_big_type(tiny.data(), tiny.size()), 0);
    // A name without its terminator at the end of the bytes is not an entry.
    auto cut = good;
    cut.pop_back();
    SetBE(cut, 12, cut.size(), 4);
    EXPECT_EQ(ostrel_fs_big_name(cut.data(), cut.size(), 2), nullptr);
    EXPECT_STREQ(ostrel_fs_big_name(cut.data(), cut.size(), 1), "Two.DAT");
    // Every prefix of a directory is read safely.
    for (size_t n = 0; n <= good.size(); ++n) {
        std::vector<uint8_t> part(good.begin(), good.begin() + long(n));
        ostrel_fs_big_find(part.data(), part.size(), 2, nullptr, nullptr, nullptr, nullptr);
        ostrel_fs_big_offset(part.data(), part.size(), "three");
        ostrel_fs_big_check(part.data(), part.size(), 1u << 20);
    }
}

} // namespace
