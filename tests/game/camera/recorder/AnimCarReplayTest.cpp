// The car motion recorder: the file's layout and limits, the sampling pace, recording to the file
// and to memory, and playing a recording back onto the cars.
#include "formats/CarAnimRecWriter.h"
#include "game/camera/recorder/AnimCarReplay.h"
#include "game/camera/recorder/CarRecorder.h"
#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace carreplaytest {

// Cars whose pose is a function of the simulation time; every apply is recorded.
class FakeWorld final : public CarReplayWorld {
public:
    float SimulationTime() const override { return time; }
    bool IsSimulationRunning() const override { return running; }
    int VehicleCount() const override { return cars; }
    void SampleCar(int index, CarAnimRecord* r) override
    {
        // The heading turns half a radian per second, with each car one radian apart. The sine and
        // cosine of half that angle make a unit quaternion about the second axis.
        const float a = time * 0.5f + float(index);
        const float s = std::sin(a * 0.5f), c = std::cos(a * 0.5f);
        r->orientation[0] = 0, r->orientation[1] = s, r->orientation[2] = 0, r->orientation[3] = c;
        // Cars move 10 units a second along x, so two frames taken 0.034 s apart differ by 0.34.
        // The playback tolerances below rely on that spacing.
        r->position[0] = time * 10.0f + float(index), r->position[1] = 1.0f, r->position[2] = -time;
        for (int i = 0; i < 5; ++i)
            r->controls[i] = float(i) * 0.1f + time;
        r->controls[5] = index % 2 == 0 ? 1.0f : 0.0f;
        for (int i = 0; i < 5; ++i)
            r->audio[i] = float(index * 10 + i);
        // Counts cars, not frames: one recorded frame of three cars adds three. The reserved
        // fields of the record are left untouched here.
        ++samples;
    }
    void ApplyCar(int index, const CarAnimRecord& record, const bVector3& position, const bVector4& q) override
    {
        // Copies are kept, so a test can still compare them after the replay has moved on to
        // another frame.
        applied.push_back({index, record, position, q});
    }
    void PrepareCar(int) override { ++prepared; }
    bool CreateReplayCar() override
    {
        // Creation always succeeds here, and the new car shows at once in VehicleCount.
        ++created;
        ++cars;
        return true;
    }
    void KillCreatedCars(int count) override
    {
        killed += count;
        cars -= count;
    }
    void ShowFlasher(const char*) override { ++flashers; }
    bool HasSceneService() const override { return scene; }

    // The record as handed over, kept apart from the position and quaternion, which playback may
    // have blended between two frames.
    struct Apply {
        int index;
        CarAnimRecord record;
        bVector3 position;
        bVector4 q;
    };
    // Starting away from zero lets the header test tell a stored start time from a zeroed field.
    float time = 100.0f;
    bool running = true;
    bool scene = true;
    int cars = 3;
    int samples = 0, prepared = 0, created = 0, killed = 0, flashers = 0;
    std::vector<Apply> applied;
};

class AnimCarReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the folder name, so two tests of one run never share a
        // recording file.
        folder = std::filesystem::temp_directory_path() /
                 ("nr-carrec-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        replay.SetWorld(&world);
        replay.SetFolder(folder.string());
    }
    void TearDown() override
    {
        // The file must be closed before the folder goes: some platforms refuse to delete an open
        // file, and remove_all would then throw.
        replay.CloseFile();
        std::filesystem::remove_all(folder);
    }
    // Ticks of dt seconds, the clock moving with them.
    void Tick(float dt, int count)
    {
        // The clock moves before the update, so the first frame is stamped one tick after the
        // start: 100 + 0.034 = 100.034.
        for (int i = 0; i < count; ++i) {
            world.time += dt;
            replay.Update(dt);
        }
    }
    std::vector<uint8_t> FileBytes() const
    {
        std::vector<uint8_t> bytes;
        std::FILE* f = std::fopen(replay.FilePath().c_str(), "rb");
        // A missing file gives an empty vector, so the caller's size or validity check fails
        // instead of the read crashing.
        if (f == nullptr)
            return bytes;
        // An int, not a char, so that a 0xFF byte in the recording is not mistaken for EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
        return bytes;
    }
    void WriteFile(const std::vector<uint8_t>& bytes) const
    {
        std::FILE* f = std::fopen(replay.FilePath().c_str(), "wb");
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    std::filesystem::path folder;
    // Declared before the replay, so it is destroyed after it: the replay is given a pointer to
    // this world.
    FakeWorld world;
    AnimCarReplay replay;
};

TEST_F(AnimCarReplayTest, ThreeCarsMakeFramesOf240BytesAndTenFramesLastFiveThirtieths)
{
    replay.GetSwitches().recordToFile = true;
    // One frame per tick of just over 1/30 s.
    Tick(0.034f, 10);
    EXPECT_EQ(replay.RecordedSteps(), 10u);
    replay.EndRecording();
    EXPECT_TRUE(replay.RestartPending());
    const std::vector<uint8_t> bytes = FileBytes();
    // A 16-byte header plus 10 frames of 3 cars at 80 bytes each: 16 + 2400 = 2416.
    ASSERT_EQ(bytes.size(), 2416u);
    CarAnimRecHeader header;
    uint32_t frames = 0;
    ASSERT_TRUE(AnimCarReplay::ValidateRecording(bytes.data(), bytes.size(), &header, &frames));
    EXPECT_EQ(header.headerSize, 16u);
    EXPECT_EQ(header.recordSize, 80u);
    EXPECT_EQ(header.carCount, 3u);
    EXPECT_FLOAT_EQ(header.startTime, 100.034f);
    EXPECT_EQ(frames, 10u);
    EXPECT_FLOAT_EQ(replay.GetLength(), 5.0f / 30.0f);
    EXPECT_EQ(replay.GetSceneKey(), bStringHash("_recorder"));
    EXPECT_EQ(world.flashers, 1);
}

TEST_F(AnimCarReplayTest, ATickOfATenthTakesOneRecordAndKeepsTheRest)
{
    replay.GetSwitches().recordToMemory = true;
    Tick(0.1f, 1);
    // A tick takes one record even when several frame times have built up. The accumulator begins
    // with one frame time in it, so 1/30 + 0.1 - 1/30 leaves 0.1.
    EXPECT_EQ(replay.RecordedSteps(), 1u);
    EXPECT_EQ(world.samples, 3);
    EXPECT_NEAR(replay.Accumulator(), 0.1f, 1e-6f);
    // Ticks of 1/60 s: about one record every second tick.
    AnimCarReplay fresh;
    fresh.SetWorld(&world);
    fresh.GetSwitches().recordToMemory = true;
    for (int i = 0; i < 60; ++i) {
        world.time += 1.0f / 60.0f;
        fresh.Update(1.0f / 60.0f);
    }
    // One second at 30 records a second gives 30. The margin of one covers the frame time held at
    // the start and float rounding.
    EXPECT_GE(fresh.RecordedSteps(), 29u);
    EXPECT_LE(fresh.RecordedSteps(), 31u);
}

TEST_F(AnimCarReplayTest, ARecordingStartsOverWhenTheVehicleCountChanges)
{
    replay.GetSwitches().recordToFile = true;
    Tick(0.034f, 4);
    // The tick that first sees two cars only marks the restart and adds no frame. The three ticks
    // after it make the whole file, and the four frames of three cars are gone from it.
    world.cars = 2;
    Tick(0.034f, 1);
    EXPECT_TRUE(replay.RestartPending());
    Tick(0.034f, 3);
    replay.EndRecording();
    const std::vector<uint8_t> bytes = FileBytes();
    CarAnimRecHeader header;
    uint32_t frames = 0;
    ASSERT_TRUE(AnimCarReplay::ValidateRecording(bytes.data(), bytes.size(), &header, &frames));
    EXPECT_EQ(header.carCount, 2u);
    EXPECT_EQ(frames, 3u);
}

TEST_F(AnimCarReplayTest, TheWriterAndTheReaderAgreeAndBadHeadersAreRefused)
{
    nrtools::CarAnimRecSpec spec;
    spec.carCount = 2;
    spec.startTime = 12.5f;
    for (int f = 0; f < 4; ++f) {
        std::vector<nrtools::CarAnimRecRecord> frame(2);
        // Every float in the file gets its own value, so a swapped frame, car or field shows up:
        // frame 2, car 1, field 3 holds 223. Twenty floats fill the 80-byte record.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20; ++i)
                frame[size_t(c)][size_t(i)] = float(f * 100 + c * 20 + i);
        spec.frames.push_back(frame);
    }
    WriteFile(nrtools::CarAnimRecBytes(spec));
    ASSERT_TRUE(replay.StartFilePlayback());
    EXPECT_EQ(replay.FrameCount(), 4u);
    EXPECT_EQ(replay.Header().startTime, 12.5f);
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 2; ++c) {
            const CarAnimRecord* r = replay.FileRecord(uint32_t(f), c);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(std::memcmp(r, spec.frames[size_t(f)][size_t(c)].data(), 80), 0);
        }
    // One past the last frame and one past the last car both give null rather than a neighbouring
    // record.
    EXPECT_EQ(replay.FileRecord(4, 0), nullptr);
    EXPECT_EQ(replay.FileRecord(0, 2), nullptr);
    replay.StopPlayback();

    struct Case {
        const char* what;
        uint32_t headerSize, recordSize, cars;
    };
    // Each row spoils one field of an otherwise valid 16 / 80 / 2 header, so a refusal can be
    // pinned to that field.
    const Case bad[] = {
        {"no cars", 16, 80, 0},
        {"13 cars", 16, 80, 13},
        {"record size 81", 16, 81, 2},
        {"record size 0", 16, 0, 2},
        {"header size 8", 8, 80, 2},
        {"header past the file", 100000, 80, 2},
    };
    for (const Case& c : bad) {
        nrtools::CarAnimRecSpec b = spec;
        b.headerSize = c.headerSize < 16 ? 16 : 16;
        b.recordSize = c.recordSize;
        b.carCount = c.cars;
        std::vector<uint8_t> bytes = nrtools::CarAnimRecBytes(b);
        // The header size is the first 32-bit word of the file. It is patched after the bytes are
        // built, so the rest keeps the layout of a 16-byte header while the word claims 8 or
        // 100000.
        std::memcpy(bytes.data(), &c.headerSize, 4);
        WriteFile(bytes);
        EXPECT_FALSE(replay.StartFilePlayback()) << c.what;
        CarAnimRecHeader header;
        uint32_t frames = 0;
        // The static check must refuse the same bytes that playback refuses, so the two cannot
        // drift apart.
        EXPECT_FALSE(AnimCarReplay::ValidateRecording(bytes.data(), bytes.size(), &header, &frames)) << c.what;
    }
    std::filesystem::remove(replay.FilePath());
    EXPECT_FALSE(replay.StartFilePlayback());
}

TEST_F(AnimCarReplayTest, ARecordWrittenToTheFilePlaysBackOntoTheCars)
{
    replay.GetSwitches().recordToFile = true;
    std::vector<CarAnimRecord> sampled;
    for (int f = 0; f < 12; ++f) {
        Tick(0.034f, 1);
        // Sampling again gives exactly what the recorder just took, because SampleCar depends only
        // on the car and the clock, and the clock has not moved since the tick.
        for (int c = 0; c < world.cars; ++c) {
            CarAnimRecord r{};
            world.SampleCar(c, &r);
            // The later comparisons cover all 80 bytes, so the recorder must store zeros in the
            // reserved fields too.
            r.reserved0 = r.reserved1 = 0.0f;
            sampled.push_back(r);
        }
    }
    replay.GetSwitches().recordToFile = false;
    replay.EndRecording();
    ASSERT_TRUE(replay.StartFilePlayback());
    ASSERT_EQ(replay.FrameCount(), 12u);
    for (uint32_t f = 0; f < 12; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(std::memcmp(replay.FileRecord(f, c), &sampled[f * 3 + uint32_t(c)], 80), 0);
    // Playback: frame k is on the cars k / 30 s after the start.
    world.applied.clear();
    // Playback follows the world clock, not the tick length, so a zero tick is enough to prepare
    // the cars and apply frame 0.
    replay.Update(0.0f);
    EXPECT_EQ(world.prepared, 3);
    ASSERT_EQ(world.applied.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(world.applied[size_t(c)].position.x, sampled[size_t(c)].position[0]);
        EXPECT_EQ(std::memcmp(&world.applied[size_t(c)].record, &sampled[size_t(c)], 80), 0);
    }
    for (int k = 1; k < 12; ++k) {
        world.applied.clear();
        // The small extra keeps the time inside frame k. Near 100 s a float clock moves in steps
        // of about 0.000008 s, so aiming at exactly k / 30 could land just below it and give frame
        // k - 1.
        const float target = float(k) / 30.0f + 0.0001f;
        // Moving by the difference from the replay's own time stops rounding errors adding up over
        // the eleven steps.
        world.time += target - replay.GetTime();
        replay.Update(0.0f);
        ASSERT_EQ(world.applied.size(), 3u);
        for (int c = 0; c < 3; ++c) {
            const CarAnimRecord& s = sampled[size_t(k) * 3 + size_t(c)];
            EXPECT_EQ(std::memcmp(&world.applied[size_t(c)].record, &s, 80), 0) << k;
            // The position may already be blended slightly towards the next frame, so it is only
            // near the sample, while the record itself must match byte for byte.
            EXPECT_NEAR(world.applied[size_t(c)].position.x, s.position[0], 0.05f) << k;
        }
    }
    replay.StopPlayback();
    EXPECT_FALSE(replay.IsPlaybackRequested());
}

TEST_F(AnimCarReplayTest, PausedPlaybackHoldsTheSameFrameWhileTimeRuns)
{
    replay.GetSwitches().recordToMemory = true;
    Tick(0.034f, 20);
    replay.EndRecording();
    replay.StartPlayback();
    replay.Update(0.0f);
    world.time += 0.11f;
    replay.Update(0.11f);
    const int frame = replay.CurrentFrame();
    // 0.11 s at 30 frames a second is 3.3, which falls in frame 3.
    EXPECT_EQ(frame, 3);
    replay.Pause();
    // Half a second passes on both the clock and the ticks, worth 15 frames, and the frame must
    // not move.
    for (int i = 0; i < 10; ++i) {
        world.time += 0.05f;
        replay.Update(0.05f);
        EXPECT_EQ(replay.CurrentFrame(), frame);
    }
    replay.Play();
    world.time += 0.1f;
    replay.Update(0.1f);
    // Asks only that frames advance again, not which frame follows the pause.
    EXPECT_GT(replay.CurrentFrame(), frame);
}

TEST_F(AnimCarReplayTest, MemoryPlaybackInterpolatesAndResumesRecordingAtTheEnd)
{
    replay.GetSwitches().recordToMemory = true;
    Tick(0.034f, 8);
    ASSERT_EQ(replay.RecordedSteps(), 8u);
    // As a replay scene's start does: the recording ends and its playback is asked for.
    replay.EndRecording();
    replay.StartPlayback();
    replay.Update(0.0f);
    EXPECT_EQ(replay.FrameCount(), 8u);
    // Half way between frames 2 and 3.
    world.applied.clear();
    world.time += 2.5f / 30.0f;
    replay.Update(0.0f);
    ASSERT_EQ(world.applied.size(), 3u);
    const CarAnimRecord* a = replay.RingRecord(2, 0);
    const CarAnimRecord* b = replay.RingRecord(3, 0);
    ASSERT_NE(a, nullptr);
    // The neighbouring frames lie 0.34 apart, so the midpoint is 0.17 from either one and the
    // tolerance cannot accept an unblended position.
    EXPECT_NEAR(world.applied[0].position.x, 0.5f * (a->position[0] + b->position[0]), 1e-3f);
    const bVector4& q = world.applied[0].q;
    // The blended quaternion must be brought back to unit length. A plain average of these two
    // would have a squared length of about 0.999982, just outside the tolerance.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // The last frame ends playback; recording resumes at once.
    world.time += 1.0f;
    replay.Update(0.0f);
    EXPECT_FALSE(replay.IsPlaybackRequested());
    EXPECT_TRUE(replay.IsRecording());
    // One frame time is already in the accumulator, so the resumed recording need not wait for its
    // first frame.
    EXPECT_NEAR(replay.Accumulator(), AnimCarReplay::kFrameTime, 1e-7f);
}

TEST_F(AnimCarReplayTest, MissingCarsAreCreatedForPlaybackAndKilledAfter)
{
    replay.GetSwitches().recordToMemory = true;
    Tick(0.034f, 6);
    // The recording holds three cars. No tick runs between this change and the end of recording,
    // so the new count does not trigger a restart.
    world.cars = 1;
    replay.EndRecording();
    replay.StartPlayback();
    replay.Update(0.0f);
    EXPECT_EQ(world.created, 2);
    // Still the shortfall found at the start, 3 - 1 = 2, although the created cars have since
    // raised the world's count to three.
    EXPECT_EQ(replay.MissingCars(), 2);
    replay.StopPlayback();
    EXPECT_EQ(world.killed, 2);
    EXPECT_EQ(world.cars, 1);
}

TEST_F(AnimCarReplayTest, WithEverySwitchOffTheTickOnlyClosesAFileThatIsOpen)
{
    replay.GetSwitches().recordToFile = true;
    Tick(0.034f, 2);
    replay.GetSwitches().recordToFile = false;
    const int samples = world.samples;
    Tick(0.034f, 3);
    EXPECT_EQ(world.samples, samples);
    // The first tick with the switch off ends the open recording without sampling a car.
    EXPECT_TRUE(replay.RestartPending());
    // This switch wins over the recording switches: asking for a file again still samples nothing.
    replay.GetSwitches().recorderOff = true;
    replay.GetSwitches().recordToFile = true;
    Tick(0.034f, 3);
    EXPECT_EQ(world.samples, samples);
}

TEST(CarRecorderTest, ItsTaskTicksTheProgramWideReplay)
{
    // This object is shared by the whole program, so the test compares step counts relatively and
    // turns the switch off again at the end.
    AnimCarReplay& replay = AnimCarReplay::Get();
    CarRecorder* recorder = new CarRecorder;
    const int32_t task = recorder->TaskHandle();
    // A handle that is not the recorder's own is turned down.
    EXPECT_FALSE(recorder->OnTask(task + 1, 0.1f));
    replay.GetSwitches().recordToMemory = true;
    // With no task handle there is nothing to tick, so this part is passed over.
    if (task != 0) {
        // The program-wide replay may hold an earlier recording (of another car count): two ticks
        // settle it on the current cars, then each tick takes one frame.
        EXPECT_TRUE(recorder->OnTask(task, 0.1f));
        EXPECT_TRUE(recorder->OnTask(task, 0.1f));
        const uint32_t before = replay.RecordedSteps();
        EXPECT_GE(before, 1u);
        EXPECT_TRUE(recorder->OnTask(task, 0.1f));
        EXPECT_EQ(replay.RecordedSteps(), before + 1);
    }
    replay.GetSwitches().recordToMemory = false;
    replay.EndRecording();
    recorder->Release();
    // The flush empties the garbage list, so the released recorder does not linger into later
    // tests.
    Sim::Entity::Garbage().Flush();
}

} // namespace carreplaytest
