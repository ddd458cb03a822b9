// The front end's table-image helpers: the head check's order of faults, and whole-file loading
// with its messages for a missing or refused file.
#include "game/frontend/framework/FETableImage.h"

#include "game/core/file/bFile.h"
#include "host/DebugOutput.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// CheckHead is a template on the caller's result type, so the test brings an enum of its own with
// one value for each outcome.
enum class TableImageTestResult { Ok, TooSmall, BadMagic, BadVersion };

// Stored low byte first, so the bytes in the file read T, A, B, L from 0x54 up to 0x4C.
constexpr uint32_t kTableImageTestMagic = 0x4C424154; // "TABL"
constexpr uint32_t kTableImageTestVersion = 3;

// Builds an image with the magic in bytes 0 to 3, the version in bytes 4 to 7 and zeros after
// them. The bounds tests in the loops let a caller ask for fewer than 8 bytes and get a head that
// is cut off.
std::vector<uint8_t> TableImageTestHead(uint32_t magic, uint32_t version, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    for (int i = 0; i < 4 && size_t(i) < size; ++i)
        bytes[size_t(i)] = uint8_t(magic >> (8 * i));
    for (int i = 0; i < 4 && size_t(4 + i) < size; ++i)
        bytes[size_t(4 + i)] = uint8_t(version >> (8 * i));
    return bytes;
}

TEST(FETableImage, ReadsLittleEndianWords)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F};
    // The lowest address holds the lowest byte, 0x78. The second word reads as 0x3F800000, which
    // is exactly 1.0f, so comparing floats for equality is sound here.
    EXPECT_EQ(FETableImage::ReadU32(bytes), 0x12345678u);
    EXPECT_EQ(FETableImage::ReadF32(bytes + 4), 1.0f);
}

// Where a head has several faults, the first in this order is reported: 15 zero bytes give
// TooSmall, and 16 zero bytes give BadMagic although the version is wrong too.
TEST(FETableImage, HeadFaultsComeInSizeMagicVersionOrder)
{
    using R = TableImageTestResult;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Passes a null pointer along with the full size of 16, so that the pointer alone has to
        // cause TooSmall.
        bool null;
        R expected;
    } cases[] = {
        {"null", TableImageTestHead(kTableImageTestMagic, kTableImageTestVersion, 16), true, R::TooSmall},
        {"one short", TableImageTestHead(kTableImageTestMagic, kTableImageTestVersion, 15), false, R::TooSmall},
        {"short and wrong magic", TableImageTestHead(0, 0, 15), false, R::TooSmall},
        {"wrong magic and version", TableImageTestHead(0, 0, 16), false, R::BadMagic},
        {"wrong version", TableImageTestHead(kTableImageTestMagic, 4, 16), false, R::BadVersion},
        {"good", TableImageTestHead(kTableImageTestMagic, kTableImageTestVersion, 16), false, R::Ok},
        {"good and longer", TableImageTestHead(kTableImageTestMagic, kTableImageTestVersion, 40), false, R::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FETableImage::CheckHead<R>(c.null ? nullptr : c.bytes.data(), c.bytes.size(), 16,
                                             kTableImageTestMagic, kTableImageTestVersion),
                  c.expected);
    }
}

class TableImageFileRoot : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        // The sink is a plain function with a user pointer, so the lambda captures nothing and
        // gets mOutput through that pointer.
        host::SetDebugOutputSink(
            [](const char* text, void* user) { static_cast<std::string*>(user)->append(text); }, &mOutput);
    }
    void TearDown() override
    {
        // Comes first because the sink writes into mOutput, a member of this fixture. Reads are
        // then waited for and cached handles dropped before the base class takes the disk root
        // down.
        host::SetDebugOutputSink(nullptr, nullptr);
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    std::string mOutput;
};

TEST_F(TableImageFileRoot, HandsTheWholeFileToTheLoaderAndReportsOnlyFaults)
{
    const std::vector<uint8_t> image = TableImageTestHead(kTableImageTestMagic, kTableImageTestVersion, 24);
    Write("FRONTEND/TABLE.BIN", image);

    std::vector<uint8_t> seen;
    // Copies the bytes, so the comparison after the call does not depend on how long the loader's
    // buffer lives.
    const auto keep = [&](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        seen.assign(p, p + size);
        return true;
    };
    EXPECT_TRUE(FETableImage::LoadFile("FRONTEND\\TABLE.BIN", "missing\n", "refused\n", keep));
    EXPECT_EQ(seen, image);
    EXPECT_EQ(mOutput, "");

    // The file is there and is read, but the callback turns it down; its false becomes the result,
    // and the second message is written.
    EXPECT_FALSE(FETableImage::LoadFile("FRONTEND\\TABLE.BIN", "missing\n", "refused\n",
                                        [](const void*, size_t) { return false; }));
    EXPECT_EQ(mOutput, "refused\n");

    // The sink appends, so the text of the step before has to be cleared first.
    mOutput.clear();
    int calls = 0;
    // Would return true if it ran, so a false from LoadFile can only come from the missing file.
    const auto count = [&](const void*, size_t) { return ++calls > 0; };
    EXPECT_FALSE(FETableImage::LoadFile("FRONTEND\\NOTHERE.BIN", "missing\n", "refused\n", count));
    EXPECT_EQ(mOutput, "missing\n");
    mOutput.clear();
    EXPECT_FALSE(FETableImage::LoadFile("FRONTEND\\NOTHERE.BIN", nullptr, "refused\n", count));
    EXPECT_EQ(mOutput, "") << "a file that may be absent is not reported";
    // Covers both loads of the missing file: the callback is not run when there is nothing to hand
    // over.
    EXPECT_EQ(calls, 0);
}

} // namespace
