#include "game/render/cars/OnlineReplay.h"

#include "../../engine/SimTestGameState.h"
#include "../../engine/events/EventTestSupport.h"

#include "OnlineCarStandIns.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class OnlineReplayTest : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        Sim::FreeAllTasks();
        simtest::StartSimulation();
        // The modes are static and outlive any replay object, so they are cleared before and after
        // each test. One left set would make IsReplayActive true in a later test.
        OnlineReplay::Mode(0) = OnlineReplay::Mode(1) = 0;
    }
    void TearDown() override
    {
        OnlineReplay::Mode(0) = OnlineReplay::Mode(1) = 0;
        simtest::StopSimulation();
        Sim::FreeAllTasks();
        eventtest::EventSysFixture::TearDown();
    }
    // A file of `frames` frames of N + 1 records of R bytes after the first `header` bytes of the
    // header (R, start time 2.5, N).
    static std::vector<uint8_t> File(uint32_t r, uint32_t n, uint32_t frames, size_t header = 12)
    {
        std::vector<uint8_t> out(12);
        std::memcpy(out.data(), &r, 4);
        const float start = 2.5f;
        std::memcpy(out.data() + 4, &start, 4);
        std::memcpy(out.data() + 8, &n, 4);
        // Cut before the records are added, so a short header is followed directly by the first
        // record.
        out.resize(header);
        // For n = 0xFFFFFFFF the sum n + 1 wraps to 0 and no record bytes are written, which
        // leaves that file as a bare header.
        for (uint32_t f = 0; f < frames * (n + 1) * r; ++f)
            out.push_back(uint8_t(f));
        return out;
    }
    // Files written by one replay are found here by the next. Each test gets a new fixture, so
    // none carry over.
    onlinestandin::World world;
};

TEST_F(OnlineReplayTest, FramesAreFoundAfterTheHeader)
{
    world.files["positions0.rpl"] = File(40, 3, 12);
    OnlineReplay replay(world);
    ASSERT_TRUE(replay.OpenForPlayback());
    EXPECT_EQ(replay.headerSize, 12u);
    EXPECT_EQ(replay.carCount, 3u);
    // The file has 12 + 12 x 4 x 40 = 1932 bytes; without the header that is 1920, or 12 frames of
    // 160. Valid frames are 0 to 11, so seeking to 12 fails.
    EXPECT_EQ(replay.frameCount[0], 12u);
    EXPECT_EQ(replay.startTime, 2.5f);
    EXPECT_FLOAT_EQ(replay.publishedLength, 12 * OnlineReplay::kFrameSeconds);
    ASSERT_TRUE(replay.SeekFrame(10));
    EXPECT_EQ(world.open.back()->at, 1612u) << "12 + 10 x 4 x 40";
    EXPECT_FALSE(replay.SeekFrame(12));
}

TEST_F(OnlineReplayTest, ShortHeadersTakeTheirMissingFieldsAsAbsent)
{
    // A header of 8 bytes ends before the car count and one of 4 also before the start time.
    // Without a count a frame is one record, which is why those files are built with n = 0.
    const struct {
        size_t header;
        float start;
        uint32_t cars;
    } cases[] = {{12, 2.5f, 2}, {8, 2.5f, 0}, {4, 0.0f, 0}};
    for (const auto& c : cases) {
        // R = 48 keeps every header shorter than one record.
        world.files["positions0.rpl"] = File(48, c.header == 12 ? 2 : 0, 5, c.header);
        OnlineReplay replay(world);
        ASSERT_TRUE(replay.OpenForPlayback()) << c.header;
        // With 8 header bytes and five records of 48 the file has 248 bytes, and 248 leaves 8 when
        // divided by 48. That remainder equals the header size just as long as the header is
        // shorter than a record.
        EXPECT_EQ(replay.headerSize, c.header);
        EXPECT_EQ(replay.startTime, c.start) << c.header;
        EXPECT_EQ(replay.carCount, c.cars) << c.header;
        EXPECT_EQ(replay.frameCount[0], 5u) << c.header;
        ASSERT_TRUE(replay.SeekFrame(1));
        EXPECT_EQ(world.open.back()->at, c.header + (c.cars + 1) * 48u);
    }
}

TEST_F(OnlineReplayTest, BrokenFilesAreRefusedWithAMessage)
{
    const struct {
        std::vector<uint8_t> file;
        const char* why;
    } cases[] = {
        {File(0, 1, 1), "record size 0"},
        {File(3000, 0, 1), "above 2592"},
        {File(40, 0xFFFFFFFFu, 0), "car count"},
        {std::vector<uint8_t>{1, 0}, "too short"},
    };
    for (const auto& c : cases) {
        world.files["positions0.rpl"] = c.file;
        OnlineReplay replay(world);
        EXPECT_FALSE(replay.OpenForPlayback()) << c.why;
        // Looks for a part of the message, so the wording around it may change.
        EXPECT_NE(replay.LastError().find(c.why), std::string::npos) << replay.LastError();
        EXPECT_EQ(replay.frameCount[0], 0u);
        EXPECT_EQ(replay.GetLength(), 0.0f);
    }
    world.files.clear();
    OnlineReplay missing(world);
    EXPECT_FALSE(missing.OpenForPlayback());
    // Mode 2 with no file to open: Update must leave the slot not playing. TearDown puts the mode
    // back.
    OnlineReplay::Mode(0) = 2;
    ExtrapolatedCar local;
    missing.Update(local, nullptr, 0.01f, true);
    EXPECT_FALSE(missing.playing[0]) << "the driver clears the slot's playing flag";
}

TEST_F(OnlineReplayTest, TheFrameTimerWritesEverySixtiethOfASecond)
{
    // Both short steps are a little under 1/60 s, so the limit lies between 0.01665 and 0.01666. A
    // step of 0.05 s spans three sixtieths and still writes one frame, not three.
    const struct {
        double dt;
        uint32_t frames;
    } cases[] = {{0.01666, 1}, {0.01665, 0}, {0.05, 1}};
    for (const auto& c : cases) {
        onlinestandin::Vehicle v;
        ExtrapolatedCar local;
        OnlineReplay replay(world);
        replay.recording[0] = true;
        replay.RecordFrame(local, &v, c.dt);
        EXPECT_EQ(replay.frameCount[0], c.frames) << c.dt;
    }
    // No vehicle, or a driver class of 6 to 8: nothing.
    onlinestandin::Vehicle parked;
    parked.driverClass = 7;
    ExtrapolatedCar local;
    OnlineReplay replay(world);
    replay.recording[0] = true;
    replay.RecordFrame(local, &parked, 1.0);
    replay.RecordFrame(local, nullptr, 1.0);
    EXPECT_EQ(replay.frameCount[0], 0u);
}

TEST_F(OnlineReplayTest, RecordsBeyondTheOnlinePlayersRegisterOpponents)
{
    // Record two frames with two players, then play with one.
    onlinestandin::Vehicle v;
    ExtrapolatedCar local, first, second;
    world.players = {&first, &second};
    OnlineReplay replay(world);
    replay.recording[0] = true;
    world.simTime = 1.0f;
    // A step of 1/60 s is enough for the frame timer, so each of the two calls writes a frame.
    replay.RecordFrame(local, &v, 1.0 / 60.0);
    world.simTime = 1.02f;
    replay.RecordFrame(local, &v, 1.0 / 60.0);
    replay.StopRecording();
    const std::vector<uint8_t>& file = world.files["positions0.rpl"];
    // Three records a frame: the local car and the two players.
    ASSERT_EQ(file.size(), 12u + 2u * 3u * replay.recordSize);
    world.players = {&first};
    OnlineReplay player(world);
    ASSERT_TRUE(player.OpenForPlayback());
    EXPECT_EQ(player.frameCount[0], 2u);
    EXPECT_EQ(player.carCount, 2u);
    ASSERT_TRUE(player.PlayFrame(local, ExtrapolatedCar::BodyView()));
    // Each frame holds two records after the local car's and one player is left to take them, so
    // the surplus one is registered as an opponent, under 1.
    EXPECT_EQ(world.opponents, std::vector<int>{1});
}

TEST_F(OnlineReplayTest, TheSceneClockAndItsModes)
{
    EXPECT_EQ(OnlineReplay::Mode(0), 0) << "off unless set";
    EXPECT_FALSE(OnlineReplay::IsReplayActive());
    world.files["positions0.rpl"] = File(40, 0, 30);
    OnlineReplay replay(world);
    // GetLength works without OpenForPlayback: it opens the file itself to count the frames.
    EXPECT_FLOAT_EQ(replay.GetLength(), 30 * OnlineReplay::kFrameSeconds);
    EXPECT_TRUE(world.open.back() == nullptr) << "opened for the length, closed again";
    world.simTime = 10.0f;
    replay.SetTime(4.0f);
    // SetTime moves the start, not the clock: 10 - 4 = 6, and GetTime gives back 10 - 6 = 4.
    EXPECT_EQ(replay.sceneStart, 6.0f);
    EXPECT_EQ(replay.GetTime(), 4.0f);
    EXPECT_TRUE(replay.IsPlaying());
    replay.Pause();
    EXPECT_TRUE(replay.IsPaused());
    EXPECT_FALSE(replay.IsPlaying());
    replay.Play();
    EXPECT_FALSE(replay.IsPaused());
    EXPECT_EQ(replay.GetPosition()[0], 0.0f);
    EXPECT_EQ(replay.GetOrientation()->At(0, 0), 1.0f);
    OnlineReplay::Mode(0) = 1;
    // Depends on the static mode alone; the object's own IsActive stays false.
    EXPECT_TRUE(OnlineReplay::IsReplayActive());
    EXPECT_FALSE(replay.IsActive()) << "the scene slot answers false";
    EXPECT_EQ(replay.GetSceneKey(), bStringHash("Recorded0001"));
    replay.Finish();
    EXPECT_TRUE(replay.IsPaused());
    // Finish stops at the end of the recording, 30 frames in, wherever the clock stood before.
    EXPECT_FLOAT_EQ(replay.GetTime(), 30 * OnlineReplay::kFrameSeconds);
}

} // namespace
