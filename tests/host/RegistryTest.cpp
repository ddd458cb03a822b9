/*
 * Drives the settings registry through its public calls, with the store file redirected to a new
 * folder for each test. A test creates or opens a key, sets or queries values and closes the key;
 * closing a key opened for writing is where the file gets written, and where a failed write is
 * returned. After SetStoreFile, the next open reads the file from disk. The later tests place
 * special, damaged or oversized files at the store's path, then compare the captured stderr text
 * and what is left on disk. The store path belongs to the whole process, so the tests depend on
 * the fixture to set and release it.
 */
#include "host/Registry.h"

#include "host/Fatal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace host::registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset variable and one set to nothing both fall back to the system's temporary
        // folder.
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        const std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "nr-registry-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the writable string; afterwards
        // pattern holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The cfg folder does not exist yet: tests that save without making it rely on the
        // registry to create it.
        SetStoreFile(folder + "/cfg/registry");
    }
    void TearDown() override
    {
        // The path outlives the fixture, so it is let go before the folder under it is removed.
        SetStoreFile("");
        std::error_code ec;
        // The error_code overload does not throw, so a failed cleanup does not fail the test.
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
};

} // namespace

TEST_F(RegistryTest, ValuesPersistAcrossReloadAndIgnoreCase)
{
    KeyHandle key;
    // Opening without write access must not create the key; only the CreateKey after it does.
    EXPECT_EQ(OpenKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", false, &key), kNotFound);
    ASSERT_EQ(CreateKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", &key), kSuccess);
    const uint32_t seven = 7;
    EXPECT_EQ(SetValue(key, "g_CarEffects", kTypeDword, &seven, 4), kSuccess);
    // The 7 counts the six letters of "French" and its closing zero byte.
    EXPECT_EQ(SetValue(key, "Language", kTypeString, "French", 7), kSuccess);
    EXPECT_EQ(CloseKey(key), kSuccess);

    SetStoreFile(folder + "/cfg/registry"); // drop what was loaded: read the file again
    // Forward slashes and different letter case must lead to the key that was created with
    // backslashes.
    ASSERT_EQ(OpenKey(Root::LocalMachine, "software/qv games/SKARDA NIGHTRUN", false, &key), kSuccess);
    uint32_t value = 0, type = 0, size = 4;
    EXPECT_EQ(QueryValue(key, "G_CAREFFECTS", &type, &value, &size), kSuccess);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(type, uint32_t(kTypeDword));
    // Four bytes are too few for the seven stored: the query answers kMoreData and puts the needed
    // size in size.
    char text[4];
    size = sizeof text;
    EXPECT_EQ(QueryValue(key, "Language", &type, text, &size), kMoreData);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(QueryValue(key, "Missing", &type, text, &size), kNotFound);
    EXPECT_EQ(SetValue(key, "x", kTypeDword, &value, 4), kAccessDenied); // opened for reading
    EXPECT_EQ(CloseKey(key), kSuccess);
    // The two roots are separate trees, so a path created under one is not found under the other.
    EXPECT_EQ(OpenKey(Root::CurrentUser, "Software\\Qv Games\\Skarda Nightrun", false, &key), kNotFound);
}

TEST_F(RegistryTest, NamesWithLineBreaksAreRefused)
{
    KeyHandle key;
    ASSERT_EQ(CreateKey(Root::CurrentUser, "A", &key), kSuccess);
    const uint32_t v = 1;
    // The store keeps one setting per line with tabs between the fields, so a line break or tab
    // inside a name would corrupt the lines when read back.
    EXPECT_EQ(SetValue(key, "bad\nname", kTypeDword, &v, 4), kInvalidParameter);
    EXPECT_EQ(SetValue(key, "null", kTypeDword, nullptr, 4), kInvalidParameter);
    CloseKey(key);
    EXPECT_EQ(CreateKey(Root::CurrentUser, "bad\tkey", &key), kInvalidParameter);
}

namespace {

// A file that is missing or cannot be opened also reads as an empty string, so callers that need a
// file must check for that.
std::string ReadStoreBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `work` on a thread with a watchdog: a FIFO that holds an open fails the test, not CI.
bool InTime(const std::function<void()>& work, const std::string& fifo)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The verdict is taken before the rescue loop below, so a worker that had to be freed still
    // counts as late.
    const bool inTime = done;
    while (!done) {
        // On Linux, opening a FIFO for both reading and writing does not wait for a peer and
        // serves as one for whoever is blocked. The loop repeats because the work may open the
        // FIFO more than once.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fd >= 0)
            ::close(fd);
    }
    // The worker uses this frame's variables by reference, and destroying an unjoined thread ends
    // the program, so the join must come before the return.
    worker.join();
    return inTime;
}

} // namespace

// A FIFO, folder or device in place of the store is refused at once, naming it; what the run sets is
// kept in memory but never written over the file that could not be read.
TEST_F(RegistryTest, SpecialFilesInPlaceOfTheStoreAreRefusedByNameAndNeverWrittenOver)
{
    struct Case {
        const char* what;
        std::string file;
        const char* said;
    } cases[] = {
        {"FIFO", folder + "/fifo", "a FIFO, not a regular file; the settings are not read, nor written back"},
        {"folder", folder + "/dir", "a directory, not a regular file; the settings are not read, nor written back"},
        // A device node of its own (/dev/zero's numbers), never the system's: a store that wrongly
        // wrote back would replace the file it names.
        {"device", folder + "/zero", "a character device, not a regular file; the settings are not read, nor "
                                     "written back"},
    };
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder + "/dir").c_str(), 0700), 0);
    const bool device = mknod((folder + "/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file == folder + "/zero" && !device)
            continue; // making device nodes takes a privilege this run lacks
        SetStoreFile(c.file);
        // Both start at a value the checks below reject, so work that stops early at an ASSERT,
        // which leaves only the lambda, cannot pass unnoticed.
        long opened = kSuccess;
        long closed = kSuccess;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(InTime(
            [&] {
                KeyHandle key;
                // This first open triggers the reading of the store, and so the refusal; with
                // nothing loaded, the key is not found.
                opened = OpenKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", false, &key);
                ASSERT_EQ(CreateKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", &key), kSuccess);
                const uint32_t one = 1;
                EXPECT_EQ(SetValue(key, "FirstTime", kTypeDword, &one, 4), kSuccess);
                closed = CloseKey(key);
                uint32_t got = 0, size = 4;
                // Opened again after the failed close, to show that the value lives on in memory.
                ASSERT_EQ(OpenKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", false, &key), kSuccess);
                EXPECT_EQ(QueryValue(key, "FirstTime", nullptr, &got, &size), kSuccess) << "kept for the run";
                EXPECT_EQ(got, 1u);
                CloseKey(key);
            },
            c.file))
            << "blocked";
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, kNotFound);
        EXPECT_EQ(closed, kAccessDenied);
        // Searched for rather than compared whole, because the run prints two messages: one on
        // reading and one on writing.
        EXPECT_NE(printed.find("nightrun: " + c.file + ": " + c.said), std::string::npos) << printed;
        EXPECT_NE(printed.find("nightrun: " + c.file + ": the settings of this run are not written"),
                  std::string::npos)
            << printed;
        struct stat st {};
        EXPECT_EQ(lstat((c.file + ".tmp").c_str(), &st), -1) << "no temporary file";
    }
    // The originals must still be what they were: replacing them by a rename would have left a
    // regular file here.
    struct stat st {};
    ASSERT_EQ(lstat((folder + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((folder + "/dir").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Lines that hold no setting are said once and dropped when the store is written back; the settings
// around them survive.
TEST_F(RegistryTest, LinesThatHoldNoSettingAreDroppedWhenWrittenBack)
{
    const std::string file = folder + "/cfg/registry";
    // Writing through ofstream does not create folders, so this one is made by hand.
    mkdir((folder + "/cfg").c_str(), 0700);
    // The fields are key, name, type and data, the data as hex bytes with the lowest first: 80 02
    // 00 00 is 0x280, or 640.
    const std::string good = "HKLM\\software\\qv games\\skarda nightrun\tg_width\t4\t80020000\n";
    // The g_height lines would give 480 if their fault were overlooked, so the kNotFound for
    // g_Height below covers them all.
    const char* bad[] = {
        "g_width=ffffffff\n",
        "HKLM\\software\\qv games\\skarda nightrun\tg_height\tfour\te0010000\n", // type no number
        "HKLM\\software\\qv games\\skarda nightrun\tg_height\t4\te001000\n",     // half a byte
        "HKLM\\software\\qv games\\skarda nightrun\tg_height\t4\te00100zz\n",    // no hex
        "HKLM\\software\\qv games\\skarda nightrun\tg_height\t4\te0010000\textra\n",
        "HKLM\\software\\qv games\\skarda nightrun\tg_height\t99999999999\te0010000\n",
        "SOFTWARE\\qv games\tg_height\t4\te0010000\n", // no root
        "\n",
    };
    std::string text = good;
    for (const char* line : bad)
        text += line;
    text += "HKLM\\Software\\Qv Games\\Skarda Nightrun\tG_Refresh\t4\t3c000000\n"; // hand-written letter case
    // The temporary stream is flushed and closed at the end of this statement, before the registry
    // reads the file.
    std::ofstream(file, std::ios::binary) << text;
    SetStoreFile(file);
    KeyHandle key;
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenKey(Root::LocalMachine, "Software\\Qv Games\\Skarda Nightrun", true, &key), kSuccess);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "nightrun: " + file +
                  ": 7 line(s) that hold no setting (the first is line 2) are dropped when the settings are "
                  "written back\n");
    uint32_t value = 0, size = 4;
    EXPECT_EQ(QueryValue(key, "g_Width", nullptr, &value, &size), kSuccess);
    EXPECT_EQ(value, 640u);
    EXPECT_EQ(QueryValue(key, "g_Height", nullptr, &value, &size), kNotFound);
    EXPECT_EQ(QueryValue(key, "g_Refresh", nullptr, &value, &size), kSuccess);
    EXPECT_EQ(value, 60u);
    EXPECT_EQ(CloseKey(key), kSuccess);
    // Written back sorted by name.
    EXPECT_EQ(ReadStoreBytes(file), "HKLM\\software\\qv games\\skarda nightrun\tg_refresh\t4\t3c000000\n" + good);
}

// A write that fails (here: past the file-size limit, as a full disk would) is said, naming the file;
// the old store stays whole and no empty temporary file is left behind.
TEST_F(RegistryTest, AFailedWriteIsReportedAndLeavesTheOldFileAndNoTemporary)
{
    // Writing past the limit raises SIGXFSZ, which by default ends the process; once ignored, the
    // write fails with "File too large" instead.
    host::IgnoreFileSizeSignal(); // as the program does at its start
    const std::string file = folder + "/cfg/registry";
    KeyHandle key;
    ASSERT_EQ(CreateKey(Root::CurrentUser, "Settings", &key), kSuccess);
    const uint32_t one = 1;
    ASSERT_EQ(SetValue(key, "small", kTypeDword, &one, 4), kSuccess);
    ASSERT_EQ(CloseKey(key), kSuccess);
    const std::string before = ReadStoreBytes(file);
    ASSERT_FALSE(before.empty());

    // As hex this takes 200000 characters, far past the 4096-byte limit set below.
    std::vector<uint8_t> big(100000, 0xAB);
    ASSERT_EQ(CreateKey(Root::CurrentUser, "Settings", &key), kSuccess);
    ASSERT_EQ(SetValue(key, "big", kTypeBinary, big.data(), uint32_t(big.size())), kSuccess);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit is lowered, so it can be raised again without privilege. It holds for
    // the whole process and is restored right after the close.
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    testing::internal::CaptureStderr();
    const long closed = CloseKey(key);
    const std::string printed = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(closed, kAccessDenied);
    EXPECT_EQ(printed, "nightrun: " + file + ".tmp: the settings cannot be written: File too large; " + file +
                           " keeps the previous settings\n");
    EXPECT_EQ(ReadStoreBytes(file), before);
    struct stat st {};
    EXPECT_EQ(lstat((file + ".tmp").c_str(), &st), -1) << "no temporary file";

    // A folder in the temporary file's place: refused by name, left alone.
    ASSERT_EQ(mkdir((file + ".tmp").c_str(), 0700), 0);
    // No value is set this time, yet closing the key still attempts the write and meets the
    // folder.
    ASSERT_EQ(CreateKey(Root::CurrentUser, "Settings", &key), kSuccess);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CloseKey(key), kAccessDenied);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "nightrun: " + file + ".tmp: a directory, not a regular file; the settings are not written\n");
    EXPECT_EQ(ReadStoreBytes(file), before);
}

// A store far larger than any the program writes is refused by name, measured in 64 bits (sparse).
TEST_F(RegistryTest, AStoreLargerThanASettingsFileMayBeIsRefusedByName)
{
    const std::string file = folder + "/huge";
    // The limit is 256 MiB. Cut to 32 bits, 5 GiB would read as 1073741824, so the exact size in
    // the message proves the 64-bit measure.
    for (const off_t size : {off_t(300) << 20, off_t(5) << 30}) {
        std::ofstream(file).close();
        // Extending an empty file this way stores no data, so the huge sizes take almost no disk
        // space.
        ASSERT_EQ(truncate(file.c_str(), size), 0);
        SetStoreFile(file);
        KeyHandle key;
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenKey(Root::LocalMachine, "Software", false, &key), kNotFound);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "nightrun: " + file + ": " + std::to_string(size) +
                      " bytes, more than the 268435456 bytes a settings file may have; it is not read, nor "
                      "written back\n");
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
    }
    unlink(file.c_str());
}
