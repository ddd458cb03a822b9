// The title's intro in the real program: the demo content's movie is played by the movie package
// over the title, its frames reach the renderer in order with the pictures a direct decode of the
// file gives, its sound reaches the mixer (the run's WAV holds its tone), and a front-end
// key skips it.
#include "ProgramProcess.h"

#include "demo/DemoIntro.h"
#include "formats/movie/MovieWriter.h"
#include "packages/movie/vp6/Vp6.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using MovieRun = program_process::Finished;

class MovieRunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!std::getenv("MOVIE_RUN_KEEP"))
            fs::remove_all(mBase, ec);
    }
    MovieRun Run(const std::vector<std::string>& words, const fs::path& folder,
                 std::vector<std::pair<std::string, std::string>> extra = {})
    {
        std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", (mBase / "home").string()},
            {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
            {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
            {"NIGHTRUN_DOCUMENTS", (mBase / "home" / "Documents").string()},
            {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()}};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return program_process::Run(words, folder, environment, mBase / (folder.filename().string() + ".out"),
                                    mBase / (folder.filename().string() + ".err"), std::chrono::seconds(300));
    }
    fs::path Content(const std::string& name)
    {
        const fs::path folder = mBase / name;
        const MovieRun made = Run({MAKE_DEMO_CONTENT, folder.string()}, mBase);
        EXPECT_EQ(made.status, 0) << made.err;
        return folder;
    }
    fs::path mBase;
};

// The luma sums of the movie's frames decoded straight from the file.
std::vector<uint64_t> IntroLumaSums(const fs::path& file)
{
    const std::string text = program_process::ReadText(file);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    std::vector<uint64_t> sums;
    Vp6::Vp6Instance* d = nullptr;
    Vp6::CreateDecoder(&d, nrtools::kDemoIntroWidth, nrtools::kDemoIntroHeight);
    for (const nrtools::MovieChunk& c : nrtools::ReadMovieChunks(bytes)) {
        if (c.id.rfind("MV", 0) != 0 || c.id == "MVhd")
            continue;
        EXPECT_EQ(Vp6::DecodeFrame(d, c.payload.data(), uint32_t(c.payload.size()), nrtools::kDemoIntroWidth,
                                   nrtools::kDemoIntroHeight),
                  0);
        Vp6::Vp6FrameInfo info;
        Vp6::GetFrameInfo(d, &info);
        uint64_t sum = 0;
        for (int y = 0; y < nrtools::kDemoIntroHeight; ++y)
            for (int x = 0; x < nrtools::kDemoIntroWidth; ++x)
                sum += info.y[std::ptrdiff_t(y) * info.yStride + x];
        sums.push_back(sum);
    }
    Vp6::DestroyDecoder(&d);
    return sums;
}

// The strongest level of the intro's tone in the WAV's 100 ms windows of its first two seconds,
// where the title and its intro are (48 kHz stereo 16-bit, mixed to mono).
double IntroToneLevel(const fs::path& wav)
{
    const std::string bytes = program_process::ReadText(wav);
    if (bytes.size() < 44)
        return 0.0;
    const double rate = 48000.0;
    const size_t window = 4800;
    std::vector<double> mono;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        const auto sample = [&](size_t i) { return double(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)); };
        mono.push_back((sample(at) + sample(at + 2)) / 2.0);
    }
    double best = 0.0;
    for (size_t at = 0; at + window <= mono.size() && at < size_t(2.0 * rate); at += window / 2) {
        // Goertzel at the tone.
        const double w = 2.0 * 3.14159265358979 * nrtools::kDemoMovieToneHz / rate;
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = at; i < at + window; ++i) {
            const double s = mono[i] + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
        best = std::max(best, std::sqrt(std::max(power, 0.0)) / double(window));
    }
    return best;
}

struct IntroFrame {
    int number;
    uint64_t lumaSum;
};

std::vector<IntroFrame> IntroFramesOf(const std::string& out)
{
    std::vector<IntroFrame> frames;
    const std::regex line("front end: movie frame (-?[0-9]+), luma sum ([0-9]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        frames.push_back({std::stoi((*it)[1].str()), std::stoull((*it)[2].str())});
    return frames;
}

} // namespace

TEST_F(MovieRunFixture, TheTitlesIntroReachesTheRendererInOrderAndItsSoundTheMixer)
{
    const fs::path content = Content("intro");
    const fs::path movie = content / "MOVIES" / "intro.vp6";
    ASSERT_TRUE(fs::exists(movie));
    const std::vector<uint64_t> expected = IntroLumaSums(movie);
    ASSERT_EQ(expected.size(), size_t(nrtools::kDemoIntroFrames));

    const fs::path wav = mBase / "intro.wav";
    const MovieRun run = Run({NIGHTRUN_PROGRAM, "--frames", "200", "--fixed-frames"}, content,
                             {{"NIGHTRUN_AUDIO_WAV", wav.string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("front end: movie \"intro\" plays (MOVIES\\intro.vp6, 160 x 96, 12 frames at 30.00 fps, with sound)"),
              std::string::npos)
        << run.out;
    // Every frame, once each, in order, with the picture the file holds.
    const std::vector<IntroFrame> shown = IntroFramesOf(run.out);
    ASSERT_EQ(shown.size(), expected.size()) << run.out;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].number, int(i));
        EXPECT_EQ(shown[i].lumaSum, expected[i]) << "frame " << i;
    }
    EXPECT_NE(run.out.find("front end: movie \"intro\" ended after 12 frame(s) shown (0 to 11, in order), its sound played"),
              std::string::npos)
        << run.out;
    // The title is shown while the intro plays over it and goes on once it is over.
    EXPECT_LT(run.out.find("front end: boot flow: title"), run.out.find("movie \"intro\" plays"));

    // The same run without the intro: no movie, and the tone is not in its sound.
    const fs::path plain = Content("nointro");
    fs::remove(plain / "MOVIES" / "intro.vp6");
    const fs::path plainWav = mBase / "nointro.wav";
    const MovieRun without = Run({NIGHTRUN_PROGRAM, "--frames", "200", "--fixed-frames"}, plain,
                                 {{"NIGHTRUN_AUDIO_WAV", plainWav.string()}});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.out.find("front end: movie"), std::string::npos) << without.out;
    const double withTone = IntroToneLevel(wav), withoutTone = IntroToneLevel(plainWav);
    EXPECT_GT(withTone, 8.0 * withoutTone + 1.0) << "tone level " << withTone << " with the intro, " << withoutTone
                                                 << " without";
}

TEST_F(MovieRunFixture, AFrontEndKeySkipsTheIntro)
{
    const fs::path content = Content("skip");
    {
        std::ofstream script(content / "skip.txt");
        // Enter early in the intro (the title comes a few frames into the run).
        script << "keyboard\nat 12 key 28 down\nat 13 key 28 up\n";
    }
    const MovieRun run = Run({NIGHTRUN_PROGRAM, "--frames", "200", "--fixed-frames", "--input-script", "skip.txt"}, content);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::regex skipped("front end: movie \"intro\" skipped after ([0-9]+) frame\\(s\\) shown");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, skipped)) << run.out;
    EXPECT_LT(std::stoi(m[1].str()), nrtools::kDemoIntroFrames);
    EXPECT_NE(run.out.find("front end: pressed ACCEPT skipped the movie"), std::string::npos) << run.out;
    EXPECT_EQ(IntroFramesOf(run.out).size(), size_t(std::stoi(m[1].str())));
}
