// The player's look-back control in the program, as the picture shows it: in the sprint drawn on
// the GL device with the world effects high (motion blur on), holding the look-back key (V) turns
// the chasing camera round to look back at the car's front, and letting it go turns it forward
// again. Each turn is a cut of the view, which the renderer hears of: the frame the camera turns
// in draws no motion blur from the view before it, so it is as sharp as the look-back frames that
// follow (without the cut notice the blur smears the turn's frame with the old view, a sixth of
// its detail lost).
#include "ProgramProcess.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace cafs = std::filesystem;

} // namespace

TEST(CameraProgram, LookingBackTurnsTheCameraRoundInACutTheRendererDrawsSharp)
{
    const cafs::path base = program_process::FreshTestFolder({"home", "runtime"});
    const cafs::path content = base / "content";
    const program_process::Finished made = program_process::Run({MAKE_DEMO_CONTENT, content.string()}, base, {},
                                                                base / "make.out", base / "make.err",
                                                                std::chrono::seconds(600));
    ASSERT_EQ(made.status, 0) << made.err;
    // Stored settings that are not a first run's, with the world-effects level at 3.
    const char* key = "HKLM\\software\\qv games\\skarda nightrun\t";
    std::ofstream(base / "home" / "registry") << key << "firsttime\t4\t00000000\n"
                                              << key << "g_worldfxlevel\t4\t03000000\n";
    // The look-back key held from the 760th tick of the game's clock to the 800th, the car at
    // about 45 mph down the sprint's first street.
    std::ofstream(content / "lookback.txt") << "keyboard demo keyboard\nclock game\nmouse demo mouse\n"
                                            << "at 760 key 47 down\nat 800 key 47 up\n";
    const cafs::path pictures = base / "pictures";
    cafs::create_directories(pictures);
    // (The run's last frames are not all presented: it runs on past the pictures.)
    constexpr int kFirst = 880, kLast = 950;
    const program_process::Finished run = program_process::Run(
        {NIGHTRUN_PROGRAM, "--frames", "1000", "--fixed-frames", "--race", "demo_sprint",
         "--autopilot", "--input-script", "lookback.txt", "--device", "gl", "--pictures", pictures.string(),
         "--picture-frames", std::to_string(kFirst) + "-" + std::to_string(kLast)},
        content,
        {{"HOME", (base / "home").string()},
         {"NIGHTRUN_RUNTIME_DIR", (base / "runtime").string()},
         {"NIGHTRUN_REGISTRY", (base / "home" / "registry").string()},
         {"NIGHTRUN_DOCUMENTS", (base / "home" / "Documents").string()},
         {"NIGHTRUN_LOCAL_APPDATA", (base / "home" / "appdata").string()},
         {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"}},
        base / "run.out", base / "run.err", std::chrono::seconds(600));
    if (run.status == 2 && run.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("motion blur chain "), std::string::npos) << "no motion blur at world effects 3";

    std::vector<reference_picture::Image> frames;
    for (int f = kFirst; f <= kLast; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", f);
        frames.push_back(reference_picture::ReadPng(pictures / name));
        ASSERT_FALSE(frames.back().Empty()) << name;
        ASSERT_EQ(frames.back().width, 640u);
        ASSERT_EQ(frames.back().height, 480u);
    }
    // The view's turns: the frames that differ wholly from the frame before them (about 12 dB;
    // between two frames of the chase the picture changes little, above 20 dB).
    std::vector<size_t> turns;
    for (size_t i = 1; i < frames.size(); ++i)
        if (reference_picture::Psnr(frames[i - 1], frames[i]) < 17.0)
            turns.push_back(i);
    ASSERT_EQ(turns.size(), 2u) << "the camera turned round " << turns.size() << " time(s), not back and forth";
    const size_t back = turns[0], forward = turns[1];
    ASSERT_GE(forward, back + 20) << "looking back lasted " << forward - back << " frame(s)";
    ASSERT_LT(forward + 3, frames.size());
    // While it looks back the view holds (the frames of the look-back are alike), and the frames
    // the camera turns in are as sharp as the ones after them.
    EXPECT_GT(reference_picture::Psnr(frames[back + 2], frames[back + 3]), 18.0);
    for (size_t turn : {back, forward}) {
        const double sharpness = reference_picture::Detail(frames[turn]) / reference_picture::Detail(frames[turn + 2]);
        EXPECT_GT(sharpness, 0.95) << "the turn at frame " << kFirst + int(turn)
                                   << " is blurred with the view before it (detail " << sharpness
                                   << " of two frames on)";
    }
}
