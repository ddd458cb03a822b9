/*
 * Captures a Joylog byte stream, replays it and checks both directions against exact bytes, values
 * and positions. A record is a header byte, whose high nibble is the number of value bytes and
 * whose low nibble is the channel, followed by the value, low byte first. Most tests start a
 * capture, take CaptureBytes, feed them to StartReplay and read them back in the order they were
 * written, since a read of another channel ends the replay. Joylog, the clock, the random seed and
 * the game flow mode are shared program state, so the fixture sets up the first two and the mode
 * around each test. The later tests play a small simulated game twice and finish with
 * pseudo-random logs.
 */
#include "game/core/math/bRandom.h"
#include "support/TestSupport.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/services/GameFlowMode.h"
#include "host/Clock.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh folder for the log files, a manual clock the writer's throttle sleeps advance, and the
// debug text collected.
class JoylogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::MakeTestFolder("joylog");
        ASSERT_FALSE(folder.empty());
        Joylog::SetFolder(folder.c_str());
        host::UseManualClock(1'000'000'000);
        sleptMs = 0;
        // The sleep moves the manual clock instead of blocking, so the throttle sees its time pass
        // at once and the tests can count the milliseconds in sleptMs.
        Joylog::SetSleepFunction([](uint32_t ms) {
            sleptMs += ms;
            host::AdvanceManualClock(uint64_t(ms) * 1'000'000);
        });
        printed.clear();
        static const bool sinkInstalled = [] {
            // Installed once for the program: every debug text of these tests is collected.
            host::SetDebugOutputSink([](const char* text, void*) { printed += text; }, nullptr);
            return true;
        }();
        (void)sinkInstalled;
        // The mode outlives a test, and the consistency test leaves it at 6, so every test starts
        // again from 0.
        SetGameFlowMode(0);
    }
    // Joylog stops first, while its folder, sleep function and clock are still the ones the test
    // ran with. The folder is deleted last.
    void TearDown() override
    {
        Joylog::Stop();
        Joylog::SetSleepFunction(nullptr);
        Joylog::SetConsistencySource(nullptr);
        Joylog::SetFolder(nullptr);
        host::SetClockSource(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string Path(const char* name) const { return folder + "/" + name; }
    // The stream is closed by its destructor on return, so the whole content is on disk before a
    // test opens the file for replay.
    void WriteFile(const char* name, const Bytes& bytes) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Saves the capture and replays it from "ReplayJoylog.jlg".
    void ReplaySavedCapture()
    {
        // The capture has to stop before the replay starts from its copy. A failed ASSERT here
        // returns only from this helper, so the calling test carries on with its own checks.
        Joylog::Stop();
        Joylog::RequestSave();
        ASSERT_TRUE(Joylog::SaveCaptureIfRequested());
        ASSERT_TRUE(Joylog::StartReplayFile());
    }

    std::string folder;
    // These are static because the sleep function and the debug sink are lambdas without captures
    // and can't reach a fixture object. SetUp therefore has to reset both for each test.
    static inline uint32_t sleptMs = 0;
    static inline std::string printed;
};

// Packs one record without going through the capture, so a test can also build records that the
// writer would refuse, such as one on channel 9.
Bytes Record(uint32_t value, int bits, int channel)
{
    Bytes out;
    Joylog::PackRecord(out, value, bits, channel);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST_F(JoylogFixture, AValueTakesOneByteForEachStartedEightBits)
{
    // For 20 bits the byte count is (20 + 7) / 8 = 3, so on channel 13 the header is 0x3D and
    // 0x0ABCDE follows as DE BC 0A.
    struct Case {
        uint32_t value;
        int bits;
        int channel;
        Bytes bytes;
    } cases[] = {
        {1, 1, 6, {0x16, 0x01}},
        {0xAB, 8, 12, {0x1C, 0xAB}},
        {0x1234, 16, 3, {0x23, 0x34, 0x12}},
        {0x0ABCDE, 20, 13, {0x3D, 0xDE, 0xBC, 0x0A}},
        {0xDEADBEEF, 32, 10, {0x4A, 0xEF, 0xBE, 0xAD, 0xDE}},
    };
    for (const Case& c : cases) {
        Joylog::StartCapture();
        EXPECT_EQ(Joylog::Channel(c.value, c.bits, c.channel), c.value);
        EXPECT_EQ(Joylog::CaptureBytes(), c.bytes) << c.bits;
        // The reader rebuilds the value from the bytes it finds, whatever width is asked for.
        Joylog::StartReplay(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Joylog::ReadValue(32, c.channel), c.value) << c.bits;
        EXPECT_FALSE(Joylog::IsReplaying()) << "the log ends with its last record";
    }
}

TEST_F(JoylogFixture, AValueKeepsEveryBitOfItsStoredBytes)
{
    // The low (bits + 7) / 8 bytes are stored whole, not cut to `bits` bits.
    struct Case {
        // With 12 bits two bytes are stored, so 0xABCD keeps its top nibble A. With 1 bit one byte
        // is stored, so 0x1FF becomes 0xFF rather than 1.
        uint32_t value;
        int bits;
        Bytes bytes;
    } cases[] = {
        {0xABCD, 12, {0x23, 0xCD, 0xAB}},
        {0x1FF, 1, {0x13, 0xFF}},
        {0x12345678, 20, {0x33, 0x78, 0x56, 0x34}},
    };
    for (const Case& c : cases) {
        Joylog::StartCapture();
        Joylog::WriteValue(c.value, c.bits, 3);
        EXPECT_EQ(Joylog::CaptureBytes(), c.bytes) << c.bits;
    }
}

TEST_F(JoylogFixture, NumbersOutsideOneToFourteenAreNoChannel)
{
    for (int channel : {0, 15, -1, 16}) {
        SCOPED_TRACE(channel);
        Joylog::StartCapture();
        Joylog::WriteValue(5, 8, channel);
        EXPECT_EQ(Joylog::Channel(77, 8, channel), 77u);
        EXPECT_TRUE(Joylog::CaptureBytes().empty());
        // The waiting record is on channel 3. Channel hands back the live value and ReadValue
        // gives 0, but neither consumes the record nor ends the replay, unlike a mismatch between
        // two valid channels.
        const Bytes log = Record(1, 8, 3);
        Joylog::StartReplay(log.data(), log.size());
        EXPECT_EQ(Joylog::Channel(42, 8, channel), 42u);
        EXPECT_EQ(Joylog::ReadValue(8, channel), 0u);
        EXPECT_EQ(Joylog::ReplayPosition(), 0u) << "nothing was read";
        EXPECT_TRUE(Joylog::IsReplaying());
    }
    // A record that names channel 0 or 15 is corrupt: the replay ends on it.
    for (uint8_t header : {uint8_t(0x10), uint8_t(0x1F)}) {
        // A sound channel 3 record with value 2 follows the corrupt one. Reading 0 instead of 2
        // shows that the reader does not search ahead for it.
        const Bytes log = {header, 0x01, 0x13, 0x02};
        Joylog::StartReplay(log.data(), log.size());
        EXPECT_EQ(Joylog::ReadValue(8, 3), 0u);
        EXPECT_FALSE(Joylog::IsReplaying());
    }
}

TEST_F(JoylogFixture, AHeaderOf0x23IsChannel3WithATwoByteValue)
{
    // Both values are stored low byte first: 10 00 is 0x0010 and 07 00 is 7. Each record takes
    // three bytes, hence position 3 after the first read.
    const Bytes log = {0x23, 0x10, 0x00, 0x25, 0x07, 0x00};
    Joylog::StartReplay(log.data(), log.size());
    EXPECT_EQ(Joylog::ReadValue(16, 3), 0x10u);
    EXPECT_EQ(Joylog::ReplayPosition(), 3u);
    EXPECT_EQ(Joylog::ReadValue(16, 5), 7u);
    EXPECT_FALSE(Joylog::IsReplaying());
}

TEST_F(JoylogFixture, ChannelNineIsNeverLoggedAndPassesValuesThrough)
{
    Joylog::StartCapture();
    EXPECT_EQ(Joylog::Channel(77, 8, Joylog::JOYLOG_CHANNEL_MEMORY_CARD), 77u);
    Joylog::WriteValue(5, 8, Joylog::JOYLOG_CHANNEL_MEMORY_CARD);
    EXPECT_TRUE(Joylog::CaptureBytes().empty());
    // PackRecord does write a channel 9 record, so the 0 below comes from the reader refusing the
    // channel and not from an empty log.
    const Bytes log = Record(1, 8, 9);
    Joylog::StartReplay(log.data(), log.size());
    EXPECT_EQ(Joylog::ReadValue(8, 9), 0u);
    EXPECT_EQ(Joylog::Channel(42, 8, 9), 42u);
    EXPECT_TRUE(Joylog::IsReplaying()); // nothing was read
}

TEST_F(JoylogFixture, ARecordOfAnotherChannelEndsTheReplayAndTheRunGoesOnLive)
{
    // The first two logs hold the wanted record behind a foreign one, and it must not be found.
    // Header 0x63 claims six value bytes, more than a 32-bit value has, and 0x43 promises four
    // bytes where only two follow.
    struct Case {
        const char* what;
        Bytes log;
        int channel;
    } cases[] = {
        {"channel 3 asked, channel 5 next", Concat({Record(9, 16, 5), Record(4, 16, 3)}), 3},
        {"channel 2 asked, channel 10 next", Concat({Record(9, 32, 10), Record(4, 8, 2)}), 2},
        {"a corrupt header (6 bytes)", Bytes{0x63, 1, 2, 3, 4, 5, 6}, 3},
        {"a record cut short", Bytes{0x43, 1, 2}, 3},
        {"an empty log", Bytes{}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Joylog::StartReplay(c.log.data(), c.log.size());
        EXPECT_EQ(Joylog::ReadValue(16, c.channel), 0u); // 0 ticks for that read
        EXPECT_FALSE(Joylog::IsReplaying());
        // An ended replay jumps to the end of the log, so the rest is not read by later calls.
        // From then on Channel returns the live value it is given.
        EXPECT_EQ(Joylog::ReplayPosition(), Joylog::ReplayEnd());
        EXPECT_EQ(Joylog::Channel(1234, 16, c.channel), 1234u);
    }
}

TEST_F(JoylogFixture, PrintedTextBetweenRecordsNeverDisturbsAReplay)
{
    Joylog::StartCapture();
    Joylog::Channel(60, 16, 3);
    Joylog::LogPrintedText("frame done\n");
    Joylog::LogPrintedText("");
    Joylog::Channel(0x55, 8, 2);
    Joylog::LogPrintedText("tail");
    // "frame done\n" has 11 characters and a terminating zero, which makes 12 records; the empty
    // text logs just its zero. Each record is a header and one byte, so the log has 3 + 26 + 2 +
    // 10 = 41 bytes.
    const Bytes log = Joylog::CaptureBytes();
    // 3 bytes, 12 + 1 + 5 one-byte records on channel 11, 2 bytes.
    ASSERT_EQ(log.size(), 3u + 2 * (12 + 1) + 2 + 2 * 5);
    EXPECT_EQ(log[3], 0x1B);
    EXPECT_EQ(log[4], uint8_t('f'));

    Joylog::StartReplay(log.data(), log.size());
    EXPECT_EQ(Joylog::ReadValue(16, 3), 60u);
    // Text records are skipped right after a read, not before the next one. That is why the
    // position is already 29 here, and why the replay is over as soon as the last value before the
    // tail text is read.
    EXPECT_EQ(Joylog::ReplayPosition(), 3u + 2 * 13); // parked on the next record that counts
    EXPECT_EQ(Joylog::ReadValue(8, 2), 0x55u);
    EXPECT_FALSE(Joylog::IsReplaying()); // only skipped text followed
}

TEST_F(JoylogFixture, PrintedTextStopsBeingLoggedPastItsTotal)
{
    Joylog::StartCapture();
    std::string big(Joylog::kMaxPrintedBytes - 2, 'x');
    Joylog::LogPrintedText(big.c_str());
    // Every character and the terminating zero take two bytes, so the size here is 2 *
    // (kMaxPrintedBytes - 1).
    const std::size_t afterBig = Joylog::CaptureBytes().size();
    EXPECT_EQ(afterBig, 2 * (big.size() + 1));
    Joylog::LogPrintedText("ab"); // the total reaches 262,143: still logged
    EXPECT_EQ(Joylog::CaptureBytes().size(), afterBig + 2 * 3);
    Joylog::LogPrintedText("c");  // past it: not logged, nor anything after
    // An empty text would still add two bytes for its zero if logging were open, so the unchanged
    // size shows that it is closed for good in this capture.
    Joylog::LogPrintedText("");
    EXPECT_EQ(Joylog::CaptureBytes().size(), afterBig + 2 * 3);
}

TEST_F(JoylogFixture, StringsArePackedFourCharactersToAWordAndCappedAt255)
{
    struct Case {
        std::string text;
        // The length is logged in a single byte, which can't hold more than 255.
        std::size_t logged; // characters logged
    } cases[] = {{"", 0}, {"abc", 3}, {"abcd", 4}, {"abcde", 5}, {std::string(255, 'q'), 255},
                 {std::string(300, 'z'), 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        Joylog::StartCapture();
        Joylog::String(buffer.data(), buffer.size(), Joylog::JOYLOG_CHANNEL_QUEUEDFILENAME);
        EXPECT_EQ(std::strlen(buffer.data()), c.logged) << "the capturing run sees what the log holds";
        // A record behind the string marks where the reader must stand afterwards. If it took one
        // word too many or too few, the read of channel 2 would give 0 instead of 7.
        Joylog::Channel(7, 8, 2);
        const Bytes log = Joylog::CaptureBytes();
        // The length record takes 2 bytes, each word of up to four characters takes 5, and the
        // marker takes 2. Five characters need two words, so 2 + 10 + 2 = 14; 255 characters need
        // 64 words, so 324.
        ASSERT_EQ(log.size(), 2 + 5 * ((c.logged + 3) / 4) + 2);
        EXPECT_EQ(log[0], 0x1E);
        EXPECT_EQ(log[1], c.logged);

        // The buffer starts with other text, so the empty string case passes only if the replay
        // really overwrites it.
        char replayed[400] = "live text";
        Joylog::StartReplay(log.data(), log.size());
        Joylog::String(replayed, sizeof replayed, Joylog::JOYLOG_CHANNEL_QUEUEDFILENAME);
        EXPECT_EQ(std::string(replayed), c.text.substr(0, c.logged));
        EXPECT_EQ(Joylog::ReadValue(8, 2), 7u) << "the stream stays in step";
    }
    // "abcde": length 5, then 'abcd' and 'e' with three zeros.
    char text[] = "abcde";
    Joylog::StartCapture();
    Joylog::String(text, sizeof text, Joylog::JOYLOG_CHANNEL_CONFIG);
    EXPECT_EQ(Joylog::CaptureBytes(), (Bytes{0x1E, 5, 0x4E, 'a', 'b', 'c', 'd', 0x4E, 'e', 0, 0, 0}));
}

TEST_F(JoylogFixture, AReplayedStringLongerThanTheBufferIsCutAndTheRestDropped)
{
    char text[] = "QUEUED\\FILE.BUN";
    Joylog::StartCapture();
    Joylog::String(text, sizeof text, 7);
    Joylog::Channel(3, 8, 6);
    const Bytes log = Joylog::CaptureBytes();
    // Room for four characters and the terminating zero. The logged string has 15 characters in
    // four words, and all four must be consumed although only the first fits, or the channel 6
    // read below would fail.
    char small[5] = "";
    Joylog::StartReplay(log.data(), log.size());
    Joylog::String(small, sizeof small, 7);
    EXPECT_STREQ(small, "QUEU");
    EXPECT_EQ(Joylog::ReadValue(8, 6), 3u);
}

TEST_F(JoylogFixture, SixteenBitStringsUseTheCallersChannel)
{
    // The length 3 is itself a 16-bit record, then each unit gets one, with no packing and no
    // record for the terminating zero. Header 0x2C is two bytes on channel 12, and 0x263A is
    // stored as 3A 26.
    uint16_t text[] = {0x41, 0x263A, 0x42, 0};
    Joylog::StartCapture();
    Joylog::String16(text, 4, 12);
    EXPECT_EQ(Joylog::CaptureBytes(), (Bytes{0x2C, 3, 0, 0x2C, 0x41, 0, 0x2C, 0x3A, 0x26, 0x2C, 0x42, 0}));
    const Bytes log = Joylog::CaptureBytes();
    uint16_t replayed[8] = {0x58, 0};
    Joylog::StartReplay(log.data(), log.size());
    Joylog::String16(replayed, 8, 12);
    EXPECT_EQ(replayed[0], 0x41);
    EXPECT_EQ(replayed[1], 0x263A);
    EXPECT_EQ(replayed[2], 0x42);
    EXPECT_EQ(replayed[3], 0);
}

TEST_F(JoylogFixture, SignedReadsExtendFromTheirWidth)
{
    // The sign bit is the top bit of the width asked for: 0xFF in 8 bits is -1, 0x7F has the bit
    // clear and stays 127, and 0x8000 in 16 bits is -32768.
    const Bytes log = Concat({Record(0xFF, 8, 2), Record(0x7F, 8, 2), Record(0x8000, 16, 3)});
    Joylog::StartReplay(log.data(), log.size());
    EXPECT_EQ(Joylog::ReadSignedValue(8, 2), -1);
    EXPECT_EQ(Joylog::ReadSignedValue(8, 2), 127);
    EXPECT_EQ(Joylog::ReadSignedValue(16, 3), -32768);
}

TEST_F(JoylogFixture, ALongCaptureIsWrittenOutAndReplayedThroughTheWindow)
{
    // 20,000 records of 3 bytes: several buffer write-outs and window reloads.
    Joylog::StartCapture();
    // The channels cycle through 1 to 8, which keeps clear of the unlogged channel 9. From i =
    // 9363 on, i * 7 no longer fits 16 bits and only its low two bytes are stored, hence the mask
    // when reading back.
    for (uint32_t i = 0; i < 20000; ++i)
        Joylog::WriteValue(i * 7u, 16, 1 + i % 8);
    EXPECT_TRUE(std::filesystem::exists(Path(Joylog::kCaptureFileName)))
        << "the buffer is written out before it fills";
    // CaptureBytes covers the whole capture, including what has already left the buffer for the
    // file.
    EXPECT_EQ(Joylog::CaptureBytes().size(), 60000u);
    // About 2 KB of values per 30 ms: the throttle slept the 30 ms of each full window.
    EXPECT_GE(sleptMs, 30u * (40000 / 2048 - 1));
    // Only the 40,000 value bytes count here, not the 20,000 headers. 40000 / 2048 is 19 in whole
    // numbers, so the bounds are 540 and 600 ms, one window either way.
    EXPECT_LE(sleptMs, 30u * (40000 / 2048 + 1));
    ReplaySavedCapture();
    EXPECT_EQ(Joylog::ReplayEnd(), 60000u);
    for (uint32_t i = 0; i < 20000; ++i)
        ASSERT_EQ(Joylog::ReadValue(16, 1 + i % 8), (i * 7u) & 0xFFFF) << i;
    EXPECT_FALSE(Joylog::IsReplaying());
}

TEST_F(JoylogFixture, ALogThatCannotBeReloadedEndsTheReplay)
{
    Bytes log;
    for (uint32_t i = 0; i < 10000; ++i)
        Joylog::PackRecord(log, i, 16, 3);
    WriteFile(Joylog::kReplayFileName, log);
    ASSERT_TRUE(Joylog::StartReplayFile());
    uint32_t read = 0;
    // Reads on while the next record still ends before the refill margin, so these reads are
    // served from the window loaded at the start.
    while (Joylog::ReplayPosition() + 3 <= Joylog::kBufferSize - Joylog::kRefillMargin)
        ASSERT_EQ(Joylog::ReadValue(16, 3), read++);
    // Removing the file makes the reload fail. The values still lying in the window must not be
    // returned in its place.
    std::filesystem::remove(Path(Joylog::kReplayFileName));
    // The next read needs a reload that fails: the stale window is not read on.
    EXPECT_EQ(Joylog::ReadValue(16, 3), 0u);
    EXPECT_FALSE(Joylog::IsReplaying());
}

TEST_F(JoylogFixture, AMissingReplayFileStartsNoReplay)
{
    EXPECT_FALSE(Joylog::StartReplayFile());
    EXPECT_FALSE(Joylog::IsReplaying());
}

TEST_F(JoylogFixture, TheCaptureIsCopiedToTheReplayFileOnRequest)
{
    Joylog::StartCapture();
    // 9,000 one-byte values with their headers make 18,000 bytes. Values above 255 keep just their
    // low byte, which doesn't matter because the two copies are compared as bytes.
    for (uint32_t i = 0; i < 9000; ++i) // more than two 4,096-byte pieces
        Joylog::WriteValue(i, 8, 2);
    Joylog::RequestSave();
    ASSERT_TRUE(Joylog::SaveCaptureIfRequested());
    EXPECT_FALSE(Joylog::SaveCaptureIfRequested()); // once per request
    std::ifstream in(Path(Joylog::kReplayFileName), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    Bytes copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copy, Joylog::CaptureBytes());
    EXPECT_EQ(copy.size(), 18000u);

    // Not during a replay.
    Joylog::StartReplay(copy.data(), copy.size());
    Joylog::RequestSave();
    EXPECT_FALSE(Joylog::SaveCaptureIfRequested());
}

TEST_F(JoylogFixture, TheBuildRecordIsLoggedAndComparedIgnoringCase)
{
    Joylog::StartCapture();
    Joylog::Startup();
    const Bytes log = Joylog::CaptureBytes();
    // Only the start of the log is checked: a length record on channel 14 holding 13, the length
    // of the build text.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], 0x1E);
    EXPECT_EQ(log[1], std::strlen("PC ReleaseOpt"));
    EXPECT_NE(printed.find("Build Type: PC ReleaseOpt\n"), std::string::npos);

    struct Case {
        const char* logged;
        bool keepsReplaying;
    } cases[] = {{"PC ReleaseOpt", true}, {"pc releaseopt", true}, {"PC DebugOpt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.logged);
        Joylog::StartCapture();
        Joylog::String(text, sizeof text, Joylog::JOYLOG_CHANNEL_CONFIG);
        // Without a further record the log would end with the build text, and IsReplaying would be
        // false even when the builds match.
        Joylog::Channel(1, 16, 3);
        const Bytes replay = Joylog::CaptureBytes();
        // Drops what earlier cases printed, or an old error line would be found again.
        printed.clear();
        Joylog::StartReplay(replay.data(), replay.size());
        Joylog::Startup();
        EXPECT_NE(printed.find(std::string("Joylog Build Version: ") + c.logged + "\n"), std::string::npos);
        EXPECT_EQ(Joylog::IsReplaying(), c.keepsReplaying);
        EXPECT_EQ(printed.find("ERROR:  Joylog captured with") == std::string::npos, c.keepsReplaying);
    }
}

// ---- a whole run, captured and replayed ----

namespace {

// A small deterministic "game": each frame checks the joylog, takes its tick count (measured by the
// machine, or replayed), reads the input events of that frame (polled from the devices, or
// replayed) and draws from the random generator.
struct RunResult {
    uint32_t frames = 0;
    uint64_t ticks = 0;
    int64_t steering = 0;
    uint32_t randomSum = 0;
    uint32_t finalSeed = 0;
    // Counts the frames whose ticks came from the log.
    uint32_t replayedFrames = 0;
};

// The calls of a frame must keep this order in both runs, because the replay expects the records
// in the order the capture wrote them: frame check, ticks, input events, end of events. The random
// draw comes last, after the logged seed has taken effect.
RunResult PlayRun(uint32_t frameCount, uint32_t machineSeed)
{
    RunResult run;
    uint32_t machine = machineSeed; // the machine's speed and the player's hands differ per run
    for (uint32_t frame = 0; frame < frameCount; ++frame) {
        Joylog::CheckFrame(frame);
        // Steps on in a replay too, so measured differs from the captured machine's value and
        // equal totals can't come from the machine.
        machine = machine * 1103515245u + 12345u;
        const uint32_t measured = 1 + (machine >> 16) % 7;
        bool replayed = false;
        const uint32_t ticks = Joylog::FrameTicks(measured, frame, &replayed);
        run.replayedFrames += replayed ? 1 : 0;
        run.ticks += ticks;
        // Asked anew in each frame and after the check, since a failed check ends the replay in
        // mid-frame and the input must then come from the devices.
        if (Joylog::IsReplaying()) {
            int queue = 0, action = 0;
            uint32_t value = 0;
            while (Joylog::ReadInputEvent(&queue, &action, &value))
                run.steering += int64_t(queue * 100 + action) * int32_t(value);
        } else {
            // Zero to two events per frame, each on its own queue, with an action from 0 to 49 and
            // a value from 0 to 255.
            const int events = int((machine >> 8) % 3);
            for (int e = 0; e < events; ++e) {
                const int queue = e, action = int(machine >> 20) % 50;
                const uint32_t value = (machine >> 4) & 0xFF;
                Joylog::WriteInputEvent(queue, action, value);
                run.steering += int64_t(queue * 100 + action) * int32_t(value);
            }
            // Written even for a frame without events. It is what stops the reading loop above,
            // which would otherwise run on into the next frame's records.
            Joylog::EndInputEvents();
        }
        run.randomSum += uint32_t(bRandom(1000));
        ++run.frames;
    }
    run.finalSeed = bGetRandomSeed();
    return run;
}

} // namespace

TEST_F(JoylogFixture, AReplayedRunReachesTheSameFrameAndTickCountsAsTheCapturedRun)
{
    bSetRandomSeed(0x2468ACE0);
    Joylog::StartCapture();
    const RunResult captured = PlayRun(120, 17);
    EXPECT_EQ(captured.replayedFrames, 0u);
    ReplaySavedCapture();

    // Set after the replay has started and different from the captured seed, so the equal random
    // sums and final seeds below show that the generator follows the log.
    bSetRandomSeed(0x13579BDF); // another machine, another start
    const RunResult replayed = PlayRun(120, 99);
    EXPECT_EQ(replayed.frames, captured.frames);
    EXPECT_EQ(replayed.ticks, captured.ticks);
    EXPECT_EQ(replayed.steering, captured.steering);
    EXPECT_EQ(replayed.randomSum, captured.randomSum);
    EXPECT_EQ(replayed.finalSeed, captured.finalSeed);
    EXPECT_EQ(replayed.replayedFrames, 120u);
    EXPECT_EQ(Joylog::MismatchCount(), 0u);
    EXPECT_FALSE(Joylog::IsReplaying()); // the log ended with the run

    // A live run on the second machine differs, so the equality above is the log's doing.
    bSetRandomSeed(0x13579BDF);
    const RunResult live = PlayRun(120, 99);
    EXPECT_NE(live.ticks, captured.ticks);
}

TEST_F(JoylogFixture, AFailedFrameCheckEndsTheReplayAndTheNextFrameMeasuresRealTime)
{
    // Static, so that the source lambda, which captures nothing, can read it and the test can
    // change it between frames.
    static Joylog::Consistency live{0x1111, 40, 50};
    Joylog::SetConsistencySource([] { return live; });
    Joylog::StartCapture();
    for (uint32_t frame = 0; frame < 3; ++frame) {
        Joylog::CheckFrame(frame);
        Joylog::FrameTicks(4, frame, nullptr);
    }
    ReplaySavedCapture();
    Joylog::CheckFrame(0u);
    // The log holds 4 ticks for this frame, which win over the 9 measured now.
    EXPECT_EQ(Joylog::FrameTicks(9, 0, nullptr), 4u);
    live.vehicleSum = 41; // the simulation has drifted
    Joylog::CheckFrame(1u);
    EXPECT_FALSE(Joylog::IsReplaying());
    EXPECT_EQ(Joylog::MismatchCount(), 1u);
    // Starts as true so that the check below proves FrameTicks clears it for a measured frame.
    bool replayed = true;
    EXPECT_EQ(Joylog::FrameTicks(9, 1, &replayed), 9u);
    EXPECT_FALSE(replayed);
}

TEST_F(JoylogFixture, TheRandomWordIsZeroInGameplayAndTheFrameWordIsTheFrameNumber)
{
    // Each field is wider than 16 bits, which shows the cut: 0x10005 is logged as 5, 0x20007 as 7
    // and frame 0x12345 as 0x2345. The first field is also logged whole on channel 10, in both
    // modes; just its 16-bit copy on channel 4 becomes 0 in mode 6.
    static Joylog::Consistency live{0xABCD1234, 0x10005, 0x20007};
    Joylog::SetConsistencySource([] { return live; });
    struct Case {
        int32_t mode;
        uint16_t randomWord;
    } cases[] = {{3, 0x1234}, {6, 0}};
    for (const Case& c : cases) {
        SetGameFlowMode(c.mode);
        Joylog::StartCapture();
        Joylog::CheckFrame(0x12345);
        EXPECT_EQ(Joylog::CaptureBytes(),
                  Concat({Record(0xABCD1234, 32, 10), Record(5, 16, 4), Record(7, 16, 4), Record(c.randomWord, 16, 4),
                          Record(0x2345, 16, 4)}));
    }
}

TEST_F(JoylogFixture, AnyLogEndsItsReplayWithoutReadingOutsideItself)
{
    uint32_t x = 12345;
    // The comma makes the lambda return x >> 8 after stepping x. The low bits of such a generator
    // repeat quickly, so they are dropped. The fixed start value gives the same logs on every run.
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    for (int round = 0; round < 60; ++round) {
        Bytes log(next() % 40000);
        for (uint8_t& b : log)
            b = uint8_t(next());
        // Even rounds replay from the file and so go through the window, odd rounds from memory.
        const bool fromFile = round % 2 == 0;
        if (fromFile) {
            WriteFile(Joylog::kReplayFileName, log);
            ASSERT_TRUE(Joylog::StartReplayFile());
        } else {
            Joylog::StartReplay(log.data(), log.size());
        }
        int reads = 0;
        // The limit on reads turns a replay that never ends into a failed check instead of a hang.
        while (Joylog::IsReplaying() && reads < 100000) {
            // Channel 9 can come up here as well. Such a read consumes nothing and leaves the
            // replay running, so it merely costs one more pass.
            Joylog::ReadValue(32, 1 + int(next() % 14));
            ++reads;
        }
        EXPECT_FALSE(Joylog::IsReplaying()) << round;
        EXPECT_EQ(Joylog::ReplayPosition(), Joylog::ReplayEnd()) << round;
    }
}
