/*
 * Checks the recording of input into a byte stream and its playback. Recording hands entries to
 * pfnDebugAddSavedInput, which the fixture joins into gStream; playback reads that stream back and
 * passes what it finds to the fixture's hooks, which log it with the playback clock. Each entry
 * starts with a four-byte clock, lowest byte first, followed by a word or a type. Playback is
 * driven by steps in milliseconds, and it holds its clock while a recorded file load is unresolved
 * or level 0 has no sprite.
 */
#include "packages/mox/RecordingHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxSavedInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// The hooks are lambdas without captures, so everything they record or answer with lives at
// namespace scope.
std::vector<uint8_t> gStream;
std::vector<int32_t> gPieces;                 // sizes of the host calls
std::vector<std::string> gPlayed;             // what playback handed on, with its clock
std::vector<std::string> gGrabs;
bool gSprite = true;
int32_t gLoaderSteps = 0;
int32_t gTimerAdvances = 0;

// Called from inside the hooks, so it gives the clock at the moment an entry is handed on, not the
// clock at the end of the step.
std::string PlaybackClock() { return std::to_string(MoxGetSavedInputPlaybackClock()); }

// Both the expected and the played side use this text, so events are compared at the six decimals
// std::to_string prints.
std::string EventText(const MoxInputEvent& e)
{
    return std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.controller) + "," +
           std::to_string(e.code);
}

struct SavedInputTest : ::testing::Test {
    RecordingHost host;
    SavedInputTest()
    {
        // These globals outlive a test, so each one starts by clearing them.
        gStream.clear();
        gPieces.clear();
        gPlayed.clear();
        gGrabs.clear();
        gSprite = true;
        gLoaderSteps = gTimerAdvances = 0;
        gMoxFuncs.pfnDebugAddSavedInput = [](const void* data, int32_t size) {
            // Sizes are kept per call while the bytes are joined, so a test can check both how an
            // entry is split and what the stream holds.
            gPieces.push_back(size);
            const uint8_t* p = static_cast<const uint8_t*>(data);
            gStream.insert(gStream.end(), p, p + size);
        };
        gMoxFuncs.pfnDebugSetScreenGrabPending = [](const char* name) { gGrabs.push_back(name); };
        gMoxFuncs.pfnCustomSavedInputHandler = [](const void* data, int32_t size) {
            gPlayed.push_back("custom " + std::string(static_cast<const char*>(data), size_t(size)) + " @" + PlaybackClock());
        };
        MoxSavedInputHooks h{};
        h.queueInput = [](uint32_t word) { gPlayed.push_back("word " + std::to_string(word) + " @" + PlaybackClock()); };
        h.inputEvent = [](const MoxInputEvent& e) { gPlayed.push_back("event " + EventText(e) + " @" + PlaybackClock()); };
        h.advanceTimers = [](uint32_t) { ++gTimerAdvances; };
        h.hasLevelZeroSprite = [] { return gSprite; };
        h.playFrames = [](uint32_t, uint32_t) { return false; };
        h.updateLoader = [] { ++gLoaderSteps; };
        // No file counts as resolved by itself; a test has to report it through
        // MoxSavedInputFileResolved.
        h.fileResolved = [](const char*) { return false; };
        MoxSetSavedInputHooks(&h);
        MoxCreateSavedInputFileRecords();
    }
    ~SavedInputTest() override
    {
        // Tests may end with recording still on. Playback and recording are stopped while the
        // hooks are still installed, and only then are the hooks and the file records taken away.
        if (MoxIsSavedInputPlaying())
            MoxStopSavedInputPlayback();
        MoxSetSavedInputRecording(0);
        MoxSetSavedInputHooks(nullptr);
        MoxDestroySavedInputFileRecords();
        host.TakeDebugLines();
        host.TakeCalls();
    }
    // Plays the whole stream in updates of the given lengths (cycled) until playback ends.
    void PlayAll(const std::vector<uint32_t>& steps, int32_t maxUpdates = 100000)
    {
        MoxStartSavedInputPlayback(gStream.data(), int32_t(gStream.size()));
        // The limit on updates ends the loop when playback never finishes, for instance because
        // its clock is held.
        for (int32_t i = 0; MoxIsSavedInputPlaying() && i < maxUpdates; ++i)
            MoxSavedInputPlaybackStep(steps[size_t(i) % steps.size()], 1);
    }
};

// The low two bits stay 0 and mark a position; y fills bits 2 to 16 and x starts at bit 17.
// Nothing is masked, so both values must stay below 0x8000.
uint32_t PositionWord(uint32_t x, uint32_t y) { return x << 17 | y << 2; }
// The low bits 01 mark an input. The controller has 8 bits from bit 2, the value 7 bits from bit
// 10, and the code starts at bit 17; a value of 128 or more would spill into the code.
uint32_t SavedInputWord(uint32_t code, uint32_t value, uint32_t controller) { return code << 17 | value << 10 | controller << 2 | 1; }

} // namespace

TEST_F(SavedInputTest, OneRecordedUpdateWritesPositionInputThenCheckpoint)
{
    MoxSetSavedInputRecording(1);
    EXPECT_EQ(MoxGetFrameClock(), 0u);
    MoxRecordInputWord(PositionWord(100, 50), nullptr);
    MoxRecordInputWord(SavedInputWord(13, 1, 0), nullptr);
    MoxSetFrameClock(66); // two frames of 33 ms played
    MoxRecordCheckpoint();
    // Each word goes out in one call of 8 bytes, clock and word together. The checkpoint takes 5:
    // the clock and the type byte 3.
    EXPECT_EQ(gPieces, (std::vector<int32_t>{8, 8, 5}));
    // 100 << 17 | 50 << 2 is 0x00C800C8, and 13 << 17 | 1 << 10 | 1 is 0x001A0401; both appear
    // lowest byte first.
    const std::vector<uint8_t> expect = {0, 0, 0, 0, 0xC8, 0x00, 0xC8, 0x00, // position 100, 50
                                         0, 0, 0, 0, 0x01, 0x04, 0x1A, 0x00, // input 13, value 1
                                         66, 0, 0, 0, 3};
    EXPECT_EQ(gStream, expect);
    // The checkpoint also asks for a screen grab, named after the clock padded to six digits.
    EXPECT_EQ(gGrabs, std::vector<std::string>{"000066"});
}

TEST_F(SavedInputTest, NothingIsWrittenWhileNotRecording)
{
    MoxRecordInputWord(PositionWord(1, 1), nullptr);
    MoxRecordCheckpoint();
    MoxRecordFileLoaded("menu");
    MoxAddCustomSavedInput("x", 1);
    EXPECT_TRUE(gStream.empty());
    EXPECT_TRUE(gGrabs.empty());
}

TEST_F(SavedInputTest, RandomRecordingsReplayTheirWordsAtTheSameClocks)
{
    // A fixed seed gives the same number sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(65);
    for (int32_t round = 0; round < 10; ++round) {
        gStream.clear();
        gPlayed.clear();
        std::vector<std::string> expect;
        MoxSetSavedInputRecording(1);
        uint32_t clock = 0;
        for (int32_t n = 0; n < 60; ++n) {
            // The clock may advance by 0, so several entries can share a time stamp and must come
            // back in the order they were recorded.
            clock += random() % 40;
            MoxSetFrameClock(clock);
            const std::string at = " @" + std::to_string(clock);
            switch (random() % 5) {
            case 0: {
                const uint32_t w = PositionWord(random() % 0x7FFF, random() % 0x7FFF);
                MoxRecordInputWord(w, nullptr);
                expect.push_back("word " + std::to_string(w) + at);
                break;
            }
            case 1: {
                const uint32_t w = SavedInputWord(random() % 400, random() % 128, random() % 256);
                MoxRecordInputWord(w, nullptr);
                expect.push_back("word " + std::to_string(w) + at);
                break;
            }
            case 2: {
                const MoxInputEvent e{float(random() % 640), float(random() % 480), uint32_t(random() % 4),
                                      random() % 2 ? kMoxInputCodeEventA : kMoxInputCodeEventB};
                // With an event passed along, playback hands on the event and not the word.
                MoxRecordInputWord(SavedInputWord(e.code, 1, e.controller), &e);
                expect.push_back("event " + EventText(e) + at);
                break;
            }
            case 3: {
                // The movement runs from 0.25 to 1 and is never 0, because an analogue event
                // without movement writes no entry and the expected list would then be one too
                // long.
                const MoxInputEvent e{0.25f * float(1 + random() % 4), 0.0f, uint32_t(random() % 4), kMoxInputCodeAnalogueX};
                MoxRecordAnalogueEvent(e);
                expect.push_back("event " + EventText(e) + at);
                break;
            }
            default: {
                const std::string data = "blob" + std::to_string(random() % 1000);
                MoxAddCustomSavedInput(data.data(), int32_t(data.size()));
                expect.push_back("custom " + data + at);
                break;
            }
            }
        }
        MoxSetSavedInputRecording(0);
        std::vector<uint32_t> steps;
        for (int32_t i = 0; i < 7; ++i)
            steps.push_back(random() % 50);
        // The random steps could all be 0; this one makes each cycle of eight updates advance by
        // at least 1 ms. The last entry lies at 60 * 39 = 2340 ms at most, so 18720 updates are
        // enough, well under the limit in PlayAll.
        steps.push_back(1);
        PlayAll(steps);
        EXPECT_FALSE(MoxIsSavedInputPlaying());
        // The playback steps have nothing to do with the recorded ones, yet each entry must carry
        // its recorded clock, even when one step passes several of them.
        EXPECT_EQ(gPlayed, expect) << "round " << round;
    }
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(SavedInputTest, AnalogueEntriesOnlyForMovement)
{
    MoxSetSavedInputRecording(1);
    // Only the axis named by the code counts: y is 0.5 here, but the X code looks at x, which is
    // 0.
    MoxRecordAnalogueEvent({0.0f, 0.5f, 0, kMoxInputCodeAnalogueX});
    MoxRecordAnalogueEvent({0.5f, 0.0f, 0, kMoxInputCodeAnalogueY});
    EXPECT_TRUE(gStream.empty());
    MoxRecordAnalogueEvent({0.0f, 0.5f, 0, kMoxInputCodeAnalogueY});
    // 4 bytes of clock, 4 of word and 16 of event, in a single call.
    EXPECT_EQ(gPieces, std::vector<int32_t>{24});
}

TEST_F(SavedInputTest, ReadsAreCheckedAndBadStreamsEndPlayback)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tail; // after one good input entry at clock 0
        std::string assertText;
    };
    // The first four tails break off inside a word, a time stamp, an event and a name. The fifth
    // announces 50 bytes and has one. The last is long enough but has a sub-type nobody reads, the
    // one case that also asserts.
    const std::vector<Case> cases = {
        {"cut input word", {0, 0, 0, 0, 1, 0}, ""},
        {"cut time stamp", {0, 0}, ""},
        {"cut event", {0, 0, 0, 0, 0x01, 0x00, 0xEA, 0x03, 1, 2, 3}, ""},
        {"file name without end", {0, 0, 0, 0, 6, 'm', 'e'}, ""},
        {"custom longer than the stream", {0, 0, 0, 0, 7, 0, 50, 0, 'a'}, ""},
        {"unknown sub-type", {0, 0, 0, 0, 0x0F, 0, 0, 0}, "Unknown Saved Input Type Reached!!!"},
    };
    for (const Case& c : cases) {
        gStream = {0, 0, 0, 0, 0x01, 0x04, 0x1A, 0x00};
        gStream.insert(gStream.end(), c.tail.begin(), c.tail.end());
        gPlayed.clear();
        PlayAll({5});
        EXPECT_FALSE(MoxIsSavedInputPlaying()) << c.what;
        // The good entry before the damage must still be played, and nothing from the tail may
        // follow it.
        EXPECT_EQ(gPlayed, std::vector<std::string>{"word " + std::to_string(SavedInputWord(13, 1, 0)) + " @0"}) << c.what;
        const std::vector<std::string> asserts = host.TakeAsserts();
        if (c.assertText.empty())
            EXPECT_TRUE(asserts.empty()) << c.what;
        else
            EXPECT_EQ(asserts, std::vector<std::string>{c.assertText}) << c.what;
        bool stopped = false;
        // Only the start of the line is compared, so the text after it may vary.
        for (const std::string& l : host.TakeDebugLines())
            stopped |= l.rfind("Playback of inputs stopped", 0) == 0;
        EXPECT_TRUE(stopped) << c.what;
    }
}

TEST_F(SavedInputTest, CustomBlocksOverTheSizeFieldAreRefused)
{
    MoxSetSavedInputRecording(1);
    // 0x10000 is one more than a 16-bit size can hold. It has to be refused before the header goes
    // out, or the stream would be left with a header and no data.
    std::vector<uint8_t> big(0x10000, 1);
    MoxAddCustomSavedInput(big.data(), int32_t(big.size()));
    EXPECT_TRUE(gStream.empty());
    EXPECT_EQ(host.TakeAsserts().size(), 1u);
    MoxAddCustomSavedInput(big.data(), 0xFFFF);
    // The largest size that fits goes out as two calls, an 8-byte header and then the data.
    EXPECT_EQ(gPieces, (std::vector<int32_t>{8, 0xFFFF}));
}

TEST_F(SavedInputTest, RecordedLoadHoldsPlaybackUntilTheFileResolvesAndTheLoaderRan)
{
    MoxSetSavedInputRecording(1);
    MoxRecordFileLoaded("menu");
    MoxSetFrameClock(1);
    MoxRecordInputWord(SavedInputWord(13, 1, 0), nullptr);
    MoxSetSavedInputRecording(0);
    // The load entry is 4 bytes of clock, one type byte and "menu" with its terminating zero, 10
    // in all.
    EXPECT_EQ(gPieces, (std::vector<int32_t>{10, 8}));

    MoxStartSavedInputPlayback(gStream.data(), int32_t(gStream.size()));
    // A step of 10 would reach the word at clock 1, but the load at clock 0 stops the clock first.
    MoxSavedInputPlaybackStep(10, 1);
    EXPECT_EQ(MoxGetSavedInputFileStatus("menu"), 1);
    EXPECT_EQ(MoxGetSavedInputPlaybackClock(), 0u); // held
    EXPECT_EQ(gLoaderSteps, 1);
    MoxSavedInputPlaybackStep(10, 1);
    EXPECT_EQ(MoxGetSavedInputPlaybackClock(), 0u);
    EXPECT_TRUE(gPlayed.empty());

    MoxSavedInputFileResolved("menu");
    EXPECT_EQ(MoxGetSavedInputFileStatus("menu"), 3);
    EXPECT_TRUE(MoxSavedInputRecordsReady());
    MoxClearSavedInputFileRecords(); // the loader placed it and cleared its records
    // With the records cleared the clock runs again: the word is played at its own clock 1, and
    // the stream ends within the same step.
    MoxSavedInputPlaybackStep(10, 1);
    EXPECT_FALSE(MoxIsSavedInputPlaying());
    EXPECT_EQ(gPlayed, std::vector<std::string>{"word " + std::to_string(SavedInputWord(13, 1, 0)) + " @1"});
}

TEST_F(SavedInputTest, EndOfBufferAndStoppingByHand)
{
    MoxSetSavedInputRecording(1);
    MoxRecordCheckpoint();
    MoxSetSavedInputRecording(0);
    // Recording the checkpoint has already grabbed once, so this leaves only the grab made by
    // playback.
    gGrabs.clear();
    MoxStartSavedInputPlayback(gStream.data(), int32_t(gStream.size()));
    MoxSavedInputPlaybackStep(1, 1);
    EXPECT_FALSE(MoxIsSavedInputPlaying());
    EXPECT_EQ(gGrabs, std::vector<std::string>{"000000"}); // the checkpoint replayed
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"Playback of inputs completed.\n"});

    // A recording of a playback stops with it.
    MoxSetSavedInputRecording(1);
    MoxStartSavedInputPlayback(gStream.data(), int32_t(gStream.size()));
    MoxStopSavedInputPlayback();
    EXPECT_FALSE(MoxIsSavedInputPlaying());
    EXPECT_FALSE(MoxIsSavedInputRecording());
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"Playing of saved inputs stopped before completion\n"});
}

TEST_F(SavedInputTest, WithoutATimelineOnLevelZeroPlaybackWaitsForTheLoader)
{
    MoxSetSavedInputRecording(1);
    MoxSetFrameClock(5);
    MoxRecordInputWord(SavedInputWord(13, 1, 0), nullptr);
    MoxSetSavedInputRecording(0);
    // The entry at clock 5 lies within the first step, so only the missing sprite can keep it from
    // being played.
    gSprite = false;
    MoxStartSavedInputPlayback(gStream.data(), int32_t(gStream.size()));
    MoxSavedInputPlaybackStep(10, 1);
    EXPECT_EQ(MoxGetSavedInputPlaybackClock(), 0u);
    EXPECT_EQ(gLoaderSteps, 1);
    gSprite = true;
    MoxSavedInputPlaybackStep(10, 1);
    EXPECT_FALSE(MoxIsSavedInputPlaying());
    EXPECT_EQ(gPlayed, std::vector<std::string>{"word " + std::to_string(SavedInputWord(13, 1, 0)) + " @5"});
}

// The file records of playback live in the host's memory (records and names) and go back to
// it when they are destroyed.
TEST_F(SavedInputTest, FileRecordsLiveInTheHostsMemory)
{
    const size_t before = host.LiveBlocks();
    // The fixture's constructor has already created the records, and its destructor destroys them
    // again after this test, so both calls have to stand being repeated.
    MoxCreateSavedInputFileRecords();
    MoxSavedInputReplayLoad("menu", false);
    // The second argument decides the starting status: false leaves the file waiting at 1, true
    // puts it at 3, the value a resolved file has. A name never loaded gives 0.
    MoxSavedInputReplayLoad("hud", true);
    EXPECT_GT(host.LiveBlocks(), before);
    EXPECT_EQ(MoxGetSavedInputFileStatus("menu"), 1);
    EXPECT_EQ(MoxGetSavedInputFileStatus("hud"), 3);
    EXPECT_EQ(MoxGetSavedInputFileStatus("other"), 0);
    MoxDestroySavedInputFileRecords();
    EXPECT_EQ(host.LiveBlocks(), before);
    EXPECT_EQ(MoxGetSavedInputFileStatus("menu"), 0);
}
