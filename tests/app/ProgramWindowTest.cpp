// The program played in a window on a virtual X display (Xvfb): it opens its window with the
// game's title at 1280x720, keys pressed through the X server (xdotool) drive the player's car
// in free roam (the run's report shows the car's motion), the window shows the drawn frame (read
// back from the X server) and its back buffer follows the window's size when the window is given
// another, the speakers (SDL's file-writing driver) were sent exactly what the WAV
// output of the same run holds, and closing the window as a window manager does ends the program
// cleanly. Skipped, saying why, where Xvfb or xdotool is not installed (`make deps` installs both).
#include "ProgramProcess.h"

#include "support/WavSamples.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would change the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// The program's path on PATH ("" when it is not there).
std::string FindOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return (fs::path(folder) / program).string();
    return std::string();
}

// Waits (a bound far above what it takes) until `done` answers true; false at the bound.
template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// "the player's car drove D m (path P m) from (..) to (X, Y, Z), ... top speed S m/s".
struct CarMotion {
    bool found = false;
    double drove = 0, path = 0, toX = 0, toZ = 0, topSpeed = 0;
};

CarMotion CarMotionOf(const std::string& out)
{
    CarMotion m;
    const size_t at = out.find("the player's car drove ");
    if (at == std::string::npos)
        return m;
    double fromX = 0, fromY = 0, fromZ = 0, toY = 0;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    m.found = std::sscanf(line.c_str(), "the player's car drove %lf m (path %lf m) from (%lf, %lf, %lf) to (%lf, %lf, %lf)",
                          &m.drove, &m.path, &fromX, &fromY, &fromZ, &m.toX, &toY, &m.toZ) == 8;
    const size_t top = line.find("top speed ");
    m.found = m.found && top != std::string::npos && std::sscanf(line.c_str() + top, "top speed %lf", &m.topSpeed) == 1;
    return m;
}

// The mean red, green and blue of an RGB picture sampled every 4th pixel each way.
struct MeanColour {
    double r = 0, g = 0, b = 0;
};

// The mean colour of a PNG file; false when it cannot be read.
bool MeanOfPng(const fs::path& path, MeanColour* mean)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    double n = 0;
    *mean = MeanColour{};
    for (uint32_t y = 0; y < image.height; y += 4)
        for (uint32_t x = 0; x < image.width; x += 4) {
            const uint8_t* p = &rgb[(size_t(y) * image.width + x) * 3];
            mean->r += p[0];
            mean->g += p[1];
            mean->b += p[2];
            ++n;
        }
    if (n > 0) {
        mean->r /= n;
        mean->g /= n;
        mean->b /= n;
    }
    return n > 0;
}

// The width and height of a PNG file (0 x 0 when it cannot be read).
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {0, 0};
    const std::pair<uint32_t, uint32_t> size{image.width, image.height};
    png_image_free(&image);
    return size;
}

// The newest picture in the folder ("" when there is none).
fs::path LatestPicture(const fs::path& folder)
{
    fs::path latest;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".png" && (latest.empty() || e.path().filename() > latest.filename()))
            latest = e.path();
    return latest;
}

// The --picture-frames list of every 30th frame from the 30th to the 60000th: the device's
// pictures then count the frames the game has drawn.
std::string EveryThirtiethFrame()
{
    std::string every30 = "30";
    for (int frame = 60; frame <= 60000; frame += 30)
        every30 += "," + std::to_string(frame);
    return every30;
}

// The frame of the newest picture "frame_NNNNNN.png" in the folder (0 when there is none yet).
uint32_t LatestPictureFrame(const fs::path& folder)
{
    uint32_t latest = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        unsigned frame = 0;
        if (e.path().extension() == ".png" && std::sscanf(e.path().filename().c_str(), "frame_%u.png", &frame) == 1)
            latest = std::max<uint32_t>(latest, frame);
    }
    return latest;
}

// The process id an X server's lock file holds (-1 when there is none to read).
pid_t LockHolder(const std::string& lock)
{
    std::FILE* f = std::fopen(lock.c_str(), "r");
    if (f == nullptr)
        return -1;
    long pid = -1;
    if (std::fscanf(f, "%ld", &pid) != 1)
        pid = -1;
    std::fclose(f);
    return pid_t(pid);
}

// Errors of requests about windows that have gone answer "no such window" to the caller (the
// request returns 0) instead of ending the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (FindOnPath("Xvfb").empty())
            GTEST_SKIP() << "Xvfb is not installed (make deps installs it): no virtual display to play on";
        if (FindOnPath("xdotool").empty())
            GTEST_SKIP() << "xdotool is not installed (make deps installs it): no keys to send";
        mBase = program_process::FreshTestFolder({"home", "runtime"});
        // A display number of our own: the first whose lock and socket are free.
        for (int n = 90 + int(getpid() % 200); n < 400 && mDisplay.empty(); ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            const std::string display = ":" + std::to_string(n);
            mXvfb = program_process::Child(program_process::Start({FindOnPath("Xvfb"), display, "-screen", "0", "1600x900x24", "-nolisten",
                                            "tcp", "-noreset"},
                                           mBase, {}, mBase / "xvfb.out", mBase / "xvfb.err"));
            // The display is ours once its lock names our server (another test's server may
            // have taken the number between the look above and our server's start).
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            auto ours = [&] { return LockHolder(lock) == mXvfb.Id() && fs::exists(socket); };
            if (WaitFor([&] { return ours() || !mXvfb.Running(); }, std::chrono::seconds(60)) && ours())
                mDisplay = display;
            else
                StopXvfb();
        }
        ASSERT_FALSE(mDisplay.empty()) << "Xvfb did not start: " << program_process::ReadText(mBase / "xvfb.err");
        // A window the test looks at may go between two requests (the GL device's hidden windows
        // come and go): Xlib's own handler would end the test process on that error.
        XSetErrorHandler(&IgnoreXError);
        WaitFor([&] { return (mX = XOpenDisplay(mDisplay.c_str())) != nullptr; }, std::chrono::seconds(30));
        ASSERT_NE(mX, nullptr) << "cannot connect to " << mDisplay;
    }
    void TearDown() override
    {
        // The game and the X server go on every path; the children's holders kill them too when a
        // test leaves by a path that does not come here.
        mGame.Kill();
        if (mX != nullptr)
            XCloseDisplay(mX);
        StopXvfb();
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(mBase, ec);
    }
    void StopXvfb()
    {
        mXvfb.Stop(SIGTERM, std::chrono::seconds(30));
        mXvfb = program_process::Child();
    }
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        return {{"HOME", (mBase / "home").string()},
                {"DISPLAY", mDisplay},
                {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
                {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
                {"NIGHTRUN_DOCUMENTS", (mBase / "home" / "Documents").string()},
                {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()},
                {"SDL_AUDIODRIVER", "disk"},
                {"SDL_DISKAUDIOFILE", (mBase / "speakers.raw").string()},
                {"NIGHTRUN_AUDIO_WAV", (mBase / "beside.wav").string()}};
    }
    // Runs xdotool with the words; its standard output.
    std::string Xdotool(const std::vector<std::string>& words)
    {
        std::vector<std::string> all = {FindOnPath("xdotool")};
        all.insert(all.end(), words.begin(), words.end());
        const program_process::Finished run = program_process::Run(all, mBase, {{"DISPLAY", mDisplay}},
                                                                   mBase / "xdotool.out", mBase / "xdotool.err",
                                                                   std::chrono::seconds(60));
        EXPECT_EQ(run.status, 0) << "xdotool " << words.front() << ": " << run.err;
        return run.out;
    }
    // The shown top-level window whose name holds `name` (0 when none; the GL device's hidden
    // windows are not it).
    Window FindWindow(const std::string& name)
    {
        Window root = DefaultRootWindow(mX), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(mX, root, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char* title = nullptr;
                XWindowAttributes a{};
                if (XGetWindowAttributes(mX, children[i], &a) == 0 || a.map_state != IsViewable)
                    continue;
                if (XFetchName(mX, children[i], &title) != 0 && title != nullptr) {
                    if (std::string(title).find(name) != std::string::npos)
                        found = children[i];
                    XFree(title);
                }
            }
            if (children != nullptr)
                XFree(children);
        }
        return found;
    }

    fs::path mBase;
    std::string mDisplay;
    program_process::Child mXvfb;
    program_process::Child mGame;
    Display* mX = nullptr;
};

} // namespace

TEST_F(ProgramWindow, KeysThroughTheXServerDriveTheCarInTheWindowAndClosingItEndsTheProgram)
{
    const fs::path content = mBase / "content";
    const program_process::Finished made = program_process::Run({MAKE_DEMO_CONTENT, content.string()}, mBase, {},
                                                                mBase / "make.out", mBase / "make.err",
                                                                std::chrono::seconds(300));
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path out = mBase / "nightrun.out";
    const fs::path err = mBase / "nightrun.err";
    // The device's own pictures of every 30th frame, to hold the window's picture against. Every
    // frame simulates 1/60 s (--fixed-frames), so the frames a key is held for below are the same
    // game time on any machine: in real time a machine drawing 15 frames a second or fewer
    // simulated four times as long a frame, so the 240 frames ahead became 16 s of driving and the
    // 120 of the left turn 8 s, long enough to circle and meet the traffic and end anywhere. The
    // fixed frames also seed the game's random numbers (the traffic) and complete its loads on the
    // same frames on every machine.
    const fs::path pictures = mBase / "pictures";
    fs::create_directories(pictures);
    mGame = program_process::Child(program_process::Start({NIGHTRUN_PROGRAM, "--window", "--fixed-frames", "--pictures", pictures.string(), "--picture-frames", EveryThirtiethFrame()},
                                   content, Environment(), out, err));

    // The window: the game's title, the play size.
    Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindow("Nightrun")) != 0 || !mGame.Running(); },
                        std::chrono::seconds(300)))
        << program_process::ReadText(err);
    ASSERT_NE(window, 0u) << "no window; the program said:\n" << program_process::ReadText(err);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(mX, window, &attributes), 0);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);

    // Free roam: the game play is loaded (the run says its stages as they begin).
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string said = program_process::ReadText(out);
            const size_t gameplay = said.find("nightrun: stage LoadGamePlay");
            return gameplay != std::string::npos && said.find("nightrun: stage FrameDelayStage", gameplay) != std::string::npos;
        },
        std::chrono::seconds(600)))
        << program_process::ReadText(out).substr(0, 4000);
    // The keys are held for a number of the game's frames, counted by the device's pictures of
    // every 30th frame (a machine that draws fewer frames a second does not drive a shorter way).
    auto latestPicture = [&] { return LatestPictureFrame(pictures); };
    auto waitFrames = [&](uint32_t from, uint32_t frames) {
        return WaitFor([&] { return latestPicture() >= from + frames || !mGame.Running(); },
                       std::chrono::seconds(600));
    };
    // Free roam has drawn 120 frames (2 s at 60 frames a second) before a key goes down.
    ASSERT_TRUE(waitFrames(latestPicture(), 120)) << program_process::ReadText(out).substr(0, 4000);
    ASSERT_TRUE(mGame.Running()) << program_process::ReadText(err);

    // Keys as a player presses them: the window in focus, the up arrow held for 240 frames (4 s
    // at 60 frames a second), then left as well for 120, then 60 more released.
    const std::string id = std::to_string(window);
    Xdotool({"windowfocus", "--sync", id});
    Xdotool({"keydown", "Up"});
    const uint32_t pressed = latestPicture();
    ASSERT_TRUE(waitFrames(pressed, 240));
    Xdotool({"keydown", "Left"});
    ASSERT_TRUE(waitFrames(pressed, 360));
    Xdotool({"keyup", "Left"});
    Xdotool({"keyup", "Up"});
    ASSERT_TRUE(waitFrames(pressed, 420));

    // What the window shows, read back from the X server, is the device's frame: its colour is the
    // colour of the device's latest picture (a fraction of a second older), not the X server's
    // background pattern nor a window left unpainted.
    XImage* shot = XGetImage(mX, window, 0, 0, 1280, 720, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    MeanColour onScreen;
    double n = 0;
    for (int y = 0; y < 720; y += 4)
        for (int x = 0; x < 1280; x += 4) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            onScreen.r += double((pixel & shot->red_mask) >> __builtin_ctzl(shot->red_mask));
            onScreen.g += double((pixel & shot->green_mask) >> __builtin_ctzl(shot->green_mask));
            onScreen.b += double((pixel & shot->blue_mask) >> __builtin_ctzl(shot->blue_mask));
            ++n;
        }
    XDestroyImage(shot);
    onScreen.r /= n;
    onScreen.g /= n;
    onScreen.b /= n;
    const fs::path latest = LatestPicture(pictures);
    ASSERT_FALSE(latest.empty()) << "the device wrote no picture";
    MeanColour drawn;
    ASSERT_TRUE(MeanOfPng(latest, &drawn)) << latest;
    EXPECT_NEAR(onScreen.r, drawn.r, 24.0) << latest;
    EXPECT_NEAR(onScreen.g, drawn.g, 24.0) << latest;
    EXPECT_NEAR(onScreen.b, drawn.b, 24.0) << latest;

    // The window given another size, as a player drags its frame: the device's back buffer
    // follows it (the pictures are the back buffer), and the window keeps the size.
    EXPECT_EQ(PngSize(latest), std::make_pair(1280u, 720u)) << latest;
    Xdotool({"windowsize", id, "960", "540"});
    EXPECT_TRUE(WaitFor(
        [&] {
            const fs::path newest = LatestPicture(pictures);
            return PngSize(newest) == std::make_pair(960u, 540u);
        },
        std::chrono::seconds(300)))
        << "the back buffer stayed " << PngSize(LatestPicture(pictures)).first << "x"
        << PngSize(LatestPicture(pictures)).second;
    ASSERT_NE(XGetWindowAttributes(mX, window, &attributes), 0);
    EXPECT_EQ(attributes.width, 960);
    EXPECT_EQ(attributes.height, 540);

    // Closed as a window manager closes it: the delete request of the window's protocols.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(mX, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(mX, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    ASSERT_NE(XSendEvent(mX, window, False, NoEventMask, &close), 0);
    XFlush(mX);
    const int status = mGame.Wait(std::chrono::seconds(300));
    const std::string said = program_process::ReadText(out);
    ASSERT_EQ(status, 0) << program_process::ReadText(err) << said.substr(said.size() > 6000 ? said.size() - 6000 : 0);
    EXPECT_NE(said.find("window \"GameFrame\" made and destroyed"), std::string::npos);
    EXPECT_NE(said.find("exit status 0"), std::string::npos);

    // The car went where the keys sent it: ahead, fast, and turned off its straight line.
    const CarMotion motion = CarMotionOf(said);
    ASSERT_TRUE(motion.found) << said.substr(said.size() > 6000 ? said.size() - 6000 : 0);
    EXPECT_GT(motion.path, 20.0);
    EXPECT_GT(motion.topSpeed, 8.0);
    EXPECT_GT(std::abs(motion.toX), 2.0) << "the car did not steer";

    // The speakers were sent the sound of the run, byte for byte what its WAV output holds.
    int channels = 0, rate = 0;
    const std::vector<int16_t> wav = testsupport::ReadWavSamples((mBase / "beside.wav").string(), &channels, &rate);
    const std::string raw = program_process::ReadText(mBase / "speakers.raw");
    ASSERT_GT(wav.size(), size_t(48000)) << "less than half a second of sound";
    // SDL's device plays silence while it is opened and not yet started; and the program's exit
    // may come between the callback's last buffers (in the WAV file) and SDL's writing them out.
    const size_t bytes = wav.size() * 2;
    const size_t buffer = 512 * 4; // one callback's stereo frames
    bool same = false;
    for (size_t cut = 0; cut <= 4 * buffer && cut < bytes && !same; cut += buffer) {
        if (raw.size() < bytes - cut)
            continue;
        const size_t lead = raw.size() - (bytes - cut);
        same = std::all_of(raw.begin(), raw.begin() + long(lead), [](char c) { return c == 0; }) &&
               std::memcmp(raw.data() + lead, wav.data(), bytes - cut) == 0;
    }
    EXPECT_TRUE(same) << raw.size() << " byte(s) sent to the speakers, " << bytes << " in the WAV file";
    int peak = 0;
    for (int16_t s : wav)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000) << "the run was silent";
}

// The front end played by keys through the X server: with --front-end the main menu waits for the
// player after the title; the arrows move its highlight and Enter chooses the quick race, which
// loads and starts the race asked for; Esc in the race asks for the pause menu, which holds the
// race's clock while it is up, and Esc again resumes the race; closing the window ends the program.
TEST_F(ProgramWindow, TheFrontEndIsPlayedByKeysFromTheTitleToARaceAndEscPausesTheRace)
{
    const fs::path content = mBase / "content";
    const program_process::Finished made = program_process::Run({MAKE_DEMO_CONTENT, content.string()}, mBase, {},
                                                                mBase / "make.out", mBase / "make.err",
                                                                std::chrono::seconds(300));
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path out = mBase / "nightrun.out";
    const fs::path err = mBase / "nightrun.err";
    // The device's pictures of every 30th frame count the frames the game has drawn: the waits
    // below are the game's frames, not the wall clock's seconds, and each frame simulates 1/60 s
    // (--fixed-frames), so those frames are the same game time on any machine.
    const fs::path pictures = mBase / "pictures";
    fs::create_directories(pictures);
    mGame = program_process::Child(program_process::Start({NIGHTRUN_PROGRAM, "--window", "--fixed-frames", "--front-end", "--race", "demo_sprint",
                                                           "--pictures", pictures.string(), "--picture-frames",
                                                           EveryThirtiethFrame()},
                                                          content, Environment(), out, err));
    // Waits until the game has drawn `frames` more frames than it had when asked (false at the
    // bound, or when the game has ended).
    const auto awaitFrames = [&](uint32_t frames) {
        const uint32_t from = LatestPictureFrame(pictures);
        return WaitFor([&] { return LatestPictureFrame(pictures) >= from + frames || !mGame.Running(); },
                       std::chrono::seconds(600)) &&
               mGame.Running();
    };
    const auto said = [&] { return program_process::ReadText(out); };
    const auto tail = [&](const std::string& text) { return text.substr(text.size() > 6000 ? text.size() - 6000 : 0); };
    // Waits until `text` is said after the position `from` of the output; its position (npos at the bound).
    const auto awaitSaid = [&](const std::string& text, size_t from) {
        size_t at = std::string::npos;
        WaitFor(
            [&] {
                const std::string now = said();
                at = now.size() > from ? now.find(text, from) : std::string::npos;
                return at != std::string::npos || !mGame.Running();
            },
            std::chrono::seconds(300));
        return at;
    };

    Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindow("Nightrun")) != 0 || !mGame.Running(); },
                        std::chrono::seconds(300)))
        << program_process::ReadText(err);
    ASSERT_NE(window, 0u) << "no window; the program said:\n" << program_process::ReadText(err);
    const std::string id = std::to_string(window);

    // The title, then the main menu, which waits for the player.
    const size_t title = awaitSaid("front end: screen 2 \"Title\" pushed", 0);
    ASSERT_NE(title, std::string::npos) << tail(said());
    const size_t menu = awaitSaid("front end: screen 39 \"TreeMenu\" pushed", title);
    ASSERT_NE(menu, std::string::npos) << tail(said());
    // 180 frames (3 s at 60 frames a second) without a key: the menu has not chosen.
    ASSERT_TRUE(awaitFrames(180)) << tail(said());
    EXPECT_EQ(said().find("front end: main menu: ", menu), std::string::npos) << "the menu chose by itself";

    // The arrows move the highlight (the menu's movie or the front end itself says the row), Enter
    // chooses the quick race.
    Xdotool({"windowfocus", "--sync", id});
    Xdotool({"key", "Down"});
    const size_t pressedDown = awaitSaid("front end: pressed DOWN on screen 39", menu);
    ASSERT_NE(pressedDown, std::string::npos) << tail(said());
    const size_t down = awaitSaid("row 2 of 5", pressedDown);
    ASSERT_NE(down, std::string::npos) << tail(said());
    Xdotool({"key", "Up"});
    const size_t pressedUp = awaitSaid("front end: pressed UP on screen 39", down);
    ASSERT_NE(pressedUp, std::string::npos) << tail(said());
    const size_t up = awaitSaid("row 1 of 5", pressedUp);
    ASSERT_NE(up, std::string::npos) << tail(said());
    Xdotool({"key", "Return"});
    const size_t chosen = awaitSaid("front end: main menu: quick race chosen", up);
    ASSERT_NE(chosen, std::string::npos) << tail(said());
    const size_t starts = awaitSaid("race: \"demo_sprint\" starts", chosen);
    ASSERT_NE(starts, std::string::npos) << tail(said());
    const size_t racing = awaitSaid("race: 2 s: ", starts);
    ASSERT_NE(racing, std::string::npos) << tail(said());

    // Esc: the pause menu, and the race's clock holds while it is up.
    Xdotool({"key", "Escape"});
    const size_t paused = awaitSaid("front end: screen 98 \"PauseMenu\" pushed", racing);
    ASSERT_NE(paused, std::string::npos) << tail(said());
    EXPECT_NE(said().find("front end: pressed START in play: the pause menu is asked for", racing), std::string::npos);
    // The last race second said before the pause menu came up.
    const auto lastRaceSecond = [](const std::string& text, size_t from, size_t to) {
        int last = -1;
        for (size_t at = text.find("\nrace: ", from); at != std::string::npos && at < to; at = text.find("\nrace: ", at + 1)) {
            int second = 0;
            if (std::sscanf(text.c_str() + at, "\nrace: %d s: ", &second) == 1)
                last = second;
        }
        return last;
    };
    // 240 frames (4 s at 60 frames a second) with the pause menu up.
    ASSERT_TRUE(awaitFrames(240)) << tail(said());
    const std::string whilePaused = said();
    const int before = lastRaceSecond(whilePaused, starts, paused);
    ASSERT_GE(before, 2) << tail(whilePaused);
    // One second may still have been on its way when the menu came up; no more.
    EXPECT_LE(lastRaceSecond(whilePaused, starts, whilePaused.size()), before + 1) << tail(whilePaused);

    // Esc again resumes the race: the menu goes and the race's clock runs on.
    Xdotool({"key", "Escape"});
    const size_t resumed = awaitSaid("front end: screen 98 \"PauseMenu\" popped", paused);
    ASSERT_NE(resumed, std::string::npos) << tail(said());
    const std::string next = "race: " + std::to_string(before + 2) + " s: ";
    EXPECT_NE(awaitSaid(next, resumed), std::string::npos) << tail(said());

    // Closed as a window manager closes it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(mX, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(mX, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    ASSERT_NE(XSendEvent(mX, window, False, NoEventMask, &close), 0);
    XFlush(mX);
    const int status = mGame.Wait(std::chrono::seconds(300));
    ASSERT_EQ(status, 0) << program_process::ReadText(err) << tail(said());
    EXPECT_NE(said().find("exit status 0"), std::string::npos);
}
