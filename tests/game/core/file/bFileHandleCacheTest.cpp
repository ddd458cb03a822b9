// The handle cache's upkeep: closing every unused handle at the end of a frame, and giving back a
// file's hold on its cached handle early.
#include "game/core/file/bFile.h"

#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fstest::Memory;
using fstest::Pattern;

class HandleCache : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
    }
    void TearDown() override
    {
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
};

std::string Name(int i) { return "mem:idle" + std::to_string(i); }

bFile* OpenAndRead(const std::string& path)
{
    bFile* f = bOpen(path.c_str(), BFILE_READ);
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        uint8_t byte;
        bRead(f, &byte, 1);
    }
    return f;
}

} // namespace

TEST_F(HandleCache, ClosingIdleHandlesLeavesOnlyHandlesInUse)
{
    for (int i = 0; i < 4; ++i)
        Memory().Put("idle" + std::to_string(i), Pattern(8, uint8_t(i)));
    std::vector<bFile*> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(OpenAndRead(Name(i)));
    bClose(files[0]);
    bClose(files[2]);
    ASSERT_EQ(bCachedHandleCount(), 4);
    const int closes = bCompletedCloses();
    bCloseIdleFileHandles();
    EXPECT_EQ(bCachedHandleCount(), 2);
    for (int i = 0; i < bCachedHandleCount(); ++i)
        EXPECT_GT(bCachedHandleUseCount(bCachedHandleNameAt(i)), 0) << bCachedHandleNameAt(i);
    EXPECT_FALSE(bIsHandleCached(Name(0).c_str()));
    EXPECT_TRUE(bIsHandleCached(Name(1).c_str()));
    bClose(files[1]);
    bClose(files[3]);
    bCloseIdleFileHandles();
    EXPECT_EQ(bCachedHandleCount(), 0);
    bFlushHandleCache(); // waits for the asynchronous closes
    EXPECT_GE(bCompletedCloses(), closes + 4);
    bCloseIdleFileHandles(); // an empty cache is fine
}

TEST_F(HandleCache, ReleasingAFilesHandleLowersItsUseCountOnceAndMakesItMostRecentlyUsed)
{
    Write("eager.bin", Pattern(16, 3));
    Memory().Put("other", Pattern(4, 1));
    bFile* eager = bOpen("eager.bin", BFILE_READ);
    ASSERT_NE(eager, nullptr);
    bOpenNow(eager);
    bFile* other = OpenAndRead("mem:other");
    ASSERT_EQ(bCachedHandleNameAt(0), std::string("eager.bin"));
    EXPECT_TRUE(bIsCachedHandleOpenedNow("eager.bin"));
    EXPECT_EQ(bCachedHandleUseCount("eager.bin"), 1);

    EXPECT_TRUE(bReleaseCachedFileHandle(eager));
    EXPECT_EQ(bCachedHandleUseCount("eager.bin"), 0);
    EXPECT_FALSE(bIsCachedHandleOpenedNow("eager.bin"));
    EXPECT_EQ(bCachedHandleNameAt(1), std::string("eager.bin")) << "the lookup moved it to the recent end";
    EXPECT_FALSE(eager->IsHandleCached());

    // The file no longer holds the node: closing it does not lower another holder's count.
    bFile* again = bOpen("eager.bin", BFILE_READ);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(bCachedHandleUseCount("eager.bin"), 1);
    // The released file can still read: its handle is opened again for the read.
    std::vector<uint8_t> bytes(16);
    bSeek(eager, 0, 0);
    EXPECT_EQ(bRead(eager, bytes.data(), 16), 16);
    EXPECT_EQ(bytes, Pattern(16, 3));
    bClose(eager);
    EXPECT_EQ(bCachedHandleUseCount("eager.bin"), 1);
    bClose(again);
    bCloseIdleFileHandles();

    struct Case {
        const char* what;
        bFile* file;
    } refused[] = {{"null file", nullptr}, {"a file whose name is not cached", other}};
    bClose(other);
    bCloseIdleFileHandles();
    bFile* uncached = bOpen("eager.bin", BFILE_READ); // size from the disk, no handle yet
    ASSERT_NE(uncached, nullptr);
    refused[1].file = uncached;
    for (const Case& c : refused)
        EXPECT_FALSE(bReleaseCachedFileHandle(c.file)) << c.what;
    bClose(uncached);
}
