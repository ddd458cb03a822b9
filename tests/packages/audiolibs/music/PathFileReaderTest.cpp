/*
 * Exercises the library's file reader on real files in a temporary directory that is mounted as
 * C:. An asynchronous read hands back its buffer and an id at once, and the data counts as present
 * only when Poll reports that id done. Success is a separate question, answered by LastReadFailed.
 * Buffers that reach the test are released with PathFree, or the allocation check in the base
 * TearDown fails.
 */
#include "MusicTestSupport.h"

#include "packages/audiolibs/music/PathFileReader.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/thread/Thread.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace musictest;

namespace {

class MusicFileReader : public MusicLibrary {
protected:
    void SetUp() override
    {
        // Runs first because it installs the counting allocator that the reader's memory has to
        // come from.
        MusicLibrary::SetUp();
        host::SetClockSource(nullptr); // the device threads wait on the real clock
        // The process id keeps test processes running at the same time out of each other's files.
        root = std::filesystem::temp_directory_path() / ("music_reader_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(root.string().c_str()));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
        ASSERT_EQ(PATH_vectortoztfilesystem(nullptr), 0);
        // Belongs to the library, so it must not be used once TearDown has shut that down.
        reader = raru::State().reader;
    }
    void TearDown() override
    {
        // The library goes down before the directory is deleted, so the reader is finished with
        // the files.
        MusicLibrary::TearDown();
        // With an error code remove_all reports a failed deletion here instead of throwing out of
        // the teardown.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Byte i holds i * 7 modulo 256, so byte 99 is 693 - 512 = 181 and byte 2999 is 1. The stream
    // closes on return, which leaves the file complete for the reader.
    void Put(const char* name, size_t bytes)
    {
        std::ofstream out(root / name, std::ios::binary);
        for (size_t i = 0; i < bytes; ++i)
            out.put(char(i * 7));
    }
    // Polls until done (bounded).
    int PollDone(uint32_t id, void* buffer)
    {
        // At most 5000 tries with 1 ms sleeps, so a read that never finishes fails the test after
        // some seconds instead of hanging it.
        for (int i = 0; i < 5000; ++i) {
            if (reader->Poll(id, buffer))
                return 1;
            zt::core::thread::SleepMs(1);
        }
        return 0;
    }
    std::filesystem::path root;
    raru::PathFileReader* reader = nullptr;
};

} // namespace

TEST_F(MusicFileReader, ReadsWholeFilesSynchronouslyAndAsynchronously)
{
    Put("a.mus", 3000);
    EXPECT_TRUE(reader->FileExists("C:/a.mus"));
    EXPECT_EQ(reader->GetFileSize("C:/a.mus"), 3000);
    // A size of 0 asks for the whole file.
    auto* bytes = static_cast<uint8_t*>(reader->ReadFileSync("C:/a.mus", 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[2999], uint8_t(2999 * 7));
    raru::PathFree(bytes);

    reader->SetAsync(true);
    uint32_t id = 0;
    auto* head = static_cast<uint8_t*>(reader->ReadFile("C:/a.mus", &id, 100));
    ASSERT_NE(head, nullptr);
    EXPECT_NE(id, raru::PathFileReader::kDoneId);
    // The reader handles one read at a time; a second request gets null until Poll has finished
    // the first.
    uint32_t other = 0;
    EXPECT_EQ(reader->ReadFile("C:/a.mus", &other, 100), nullptr); // busy
    ASSERT_EQ(PollDone(id, head), 1);
    EXPECT_FALSE(reader->Busy());
    EXPECT_FALSE(reader->LastReadFailed());
    EXPECT_EQ(head[99], uint8_t(99 * 7));
    raru::PathFree(head);
}

// A read whose file cannot be opened reports done and stops being busy, so the next read runs.
TEST_F(MusicFileReader, FailedReadClearsBusy)
{
    Put("b.mus", 64);
    reader->SetAsync(true);
    uint32_t id = 0;
    // The missing file does not show up here: the buffer still comes back, and the caller owns it
    // even though the read fails.
    void* buffer = reader->ReadFile("C:/missing.mus", &id, 64);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(PollDone(id, buffer), 1);
    EXPECT_TRUE(reader->LastReadFailed());
    EXPECT_FALSE(reader->Busy());
    raru::PathFree(buffer);
    void* next = reader->ReadFile("C:/b.mus", &id, 64);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(PollDone(id, next), 1);
    // The flag describes the latest read, so a success clears the earlier failure.
    EXPECT_FALSE(reader->LastReadFailed());
    raru::PathFree(next);
    // Synchronous: a failed read gives nothing rather than an unread buffer.
    EXPECT_EQ(reader->ReadFileSync("C:/missing.mus", 64), nullptr);
    // With size 0 the length has to come from the file itself, so this covers a missing file on
    // that path too.
    EXPECT_EQ(reader->ReadFileSync("C:/missing.mus", 0), nullptr);
    EXPECT_EQ(reader->ReadFileSync("C:/b.mus", 100), nullptr); // shorter than asked
    EXPECT_FALSE(reader->Busy());
}
