// The car recorder in the program: the run's recorder switch decides whether the demo drive's cars
// are recorded, into "CarAnimRec.raw" in the content folder or into the recorder's memory ring,
// and the file holds what the run drove: 30 frames a second up to the run's end, the player's car
// last where the run says it stopped.
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace crfs = std::filesystem;

uint32_t RecorderU32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}

float RecorderF32(const std::string& bytes, size_t at)
{
    const uint32_t bits = RecorderU32(bytes, at);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string RecorderLine(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return std::string();
    return text.substr(at, text.find('\n', at) - at);
}

class CarRecorderProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
        mContent = mBase / "content";
        const program_process::Finished made = program_process::Run(
            {MAKE_DEMO_CONTENT, mContent.string()}, mBase, {}, mBase / "make.out", mBase / "make.err",
            std::chrono::seconds(600));
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void TearDown() override
    {
        std::error_code ec;
        crfs::remove_all(mBase, ec);
    }
    // The demo drive with the demo's drive script, with `recorder` as the recorder's switch (none
    // when empty). A recording starts over whenever the simulation's vehicle list changes, and the
    // city's traffic fills up to its budget over the drive's first seconds, a car placed as the
    // drive ends; so the run goes on for 1200 frames of 1/60 s, the car standing where the drive
    // left it, and the last recording covers the seconds after the traffic settled.
    program_process::Finished Drive(const std::string& recorder)
    {
        std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "1200", "--fixed-frames", "--input-script",
                                          "drive.txt"};
        if (!recorder.empty())
            words.insert(words.end(), {"--record-cars", recorder});
        const std::string name = recorder.empty() ? "plain" : recorder;
        return program_process::Run(words, mContent,
                                    {{"HOME", (mBase / "home").string()},
                                     {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
                                     {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
                                     {"NIGHTRUN_DOCUMENTS", (mBase / "home" / "Documents").string()},
                                     {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()}},
                                    mBase / (name + ".out"), mBase / (name + ".err"), std::chrono::seconds(600));
    }
    crfs::path mBase;
    crfs::path mContent;
};

} // namespace

// Without the switch, and with it set to the memory ring or to off, the drive writes no recording
// file, and the run's report says what the recorder did; with the memory ring it recorded frames.
TEST_F(CarRecorderProgram, TheRecorderSwitchDecidesWhetherTheDriveIsRecorded)
{
    struct Case {
        const char* recorder;
        const char* report;
        bool framesRecorded;
    };
    const Case cases[] = {{"", "car recorder: switches off, 0 frame(s) recorded", false},
                          {"off", "car recorder: off, 0 frame(s) recorded", false},
                          {"memory", "car recorder: recording, ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--record-cars \"") + c.recorder + "\"");
        crfs::remove(mContent / "CarAnimRec.raw");
        const program_process::Finished run = Drive(c.recorder);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(crfs::exists(mContent / "CarAnimRec.raw"));
        const std::string report = RecorderLine(run.out, "car recorder: ");
        EXPECT_EQ(report.rfind(c.report, 0), 0u) << report;
        unsigned frames = 0;
        const size_t at = report.find(", ");
        ASSERT_NE(at, std::string::npos) << report;
        ASSERT_EQ(std::sscanf(report.c_str() + at, ", %u frame(s) recorded", &frames), 1) << report;
        if (c.framesRecorded)
            EXPECT_GT(frames, 30u) << report;
        else
            EXPECT_EQ(frames, 0u) << report;
    }
}

// Recording into the file: "CarAnimRec.raw" has its 16-byte header (80-byte records, the number
// of cars, the time the recording began) and whole frames of every car; the frames run 30 a
// second from that time up to the run's last tick; every orientation is a unit quaternion; and
// the last frame holds a car where the run's report says the player's car ended its drive.
TEST_F(CarRecorderProgram, RecordingIntoTheFileKeepsTheDrivesCarsThirtyTimesASecond)
{
    const program_process::Finished run = Drive("file");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = program_process::ReadText(mContent / "CarAnimRec.raw");
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(RecorderU32(bytes, 0), 16u);
    EXPECT_EQ(RecorderU32(bytes, 4), 80u);
    const uint32_t cars = RecorderU32(bytes, 8);
    const float started = RecorderF32(bytes, 12);
    ASSERT_GE(cars, 1u);
    ASSERT_LE(cars, 12u);
    ASSERT_EQ((bytes.size() - 16) % (size_t(cars) * 80), 0u) << bytes.size() << " byte(s), " << cars << " car(s)";
    const size_t frames = (bytes.size() - 16) / (size_t(cars) * 80);
    ASSERT_GE(frames, 15u) << "less than half a second recorded";

    // The run's simulated time, from its tick count.
    const std::string simulation = RecorderLine(run.out, "nightrun: simulation: ");
    const size_t ran = simulation.find(" frame(s) ran ");
    ASSERT_NE(ran, std::string::npos) << simulation;
    unsigned ticks = 0;
    ASSERT_EQ(std::sscanf(simulation.c_str() + ran, " frame(s) ran %u tick(s)", &ticks), 1) << simulation;
    const double end = double(ticks) / 60.0;
    EXPECT_GE(started, 0.0f);
    EXPECT_NEAR(double(started) + double(frames) / 30.0, end, 2.0 / 30.0)
        << frames << " frame(s) from " << started << " s; the run ended at " << end << " s";

    for (size_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < cars; ++c) {
            const size_t at = 16 + (f * cars + c) * 80;
            double q = 0.0;
            for (int i = 0; i < 4; ++i)
                q += double(RecorderF32(bytes, at + size_t(i) * 4)) * RecorderF32(bytes, at + size_t(i) * 4);
            ASSERT_NEAR(q, 1.0, 1e-3) << "frame " << f << ", car " << c;
            EXPECT_EQ(RecorderF32(bytes, at + 52), 0.0f);
            EXPECT_EQ(RecorderF32(bytes, at + 76), 0.0f);
        }
    }

    // Where the run says the player's car ended.
    const std::string summary = RecorderLine(run.out, "nightrun: run: ");
    const size_t to = summary.find(") to (");
    ASSERT_NE(to, std::string::npos) << summary;
    double x = 0.0, y = 0.0, z = 0.0;
    ASSERT_EQ(std::sscanf(summary.c_str() + to, ") to (%lf, %lf, %lf)", &x, &y, &z), 3) << summary;
    double nearest = 1e9;
    for (uint32_t c = 0; c < cars; ++c) {
        const size_t at = 16 + ((frames - 1) * cars + c) * 80 + 16;
        nearest = std::min(nearest, std::hypot(RecorderF32(bytes, at) - x, RecorderF32(bytes, at + 4) - y,
                                               RecorderF32(bytes, at + 8) - z));
    }
    EXPECT_LT(nearest, 0.5) << "no car of the last frame stands where the player's car ended (" << x << ", " << y
                            << ", " << z << ")";
    EXPECT_NE(run.out.find("car recorder: recording, " + std::to_string(frames) + " frame(s) recorded"),
              std::string::npos)
        << RecorderLine(run.out, "car recorder: ");
}
