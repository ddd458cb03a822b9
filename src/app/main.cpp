// nightrun: the program's entry hands everything to the shell. With --window the game is played:
// its window on the screen, the machine's keyboard, mouse and controllers, its speakers, and the
// GL device drawing into the window (PlayInWindow below).
#include "game/shell/BenchmarkHarness.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/ProgramMain.h"
#include "host/Registry.h"
#include "host/SdlInput.h"
#include "host/SdlWindow.h"
#include "host/SoundOutput.h"
#include "host/SpeakerOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPlayWidth = 1280;
constexpr int32_t kPlayHeight = 720;

// "WxH" with both sides in the display settings' range.
bool ParseSize(const char* text, int32_t* width, int32_t* height)
{
    unsigned w = 0, h = 0;
    char tail = 0;
    if (text == nullptr || std::sscanf(text, "%ux%u%c", &w, &h, &tail) != 2)
        return false;
    if (w < uint32_t(kMinScreenWidth) || h < uint32_t(kMinScreenHeight) || w > 8192 || h > 8192)
        return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// The stored display settings (a first run's preset when there are none) at the size given;
// `vsync`: in step with the display's refresh, else as stored.
void StoreScreenSize(int32_t width, int32_t height, bool vsync)
{
    PCDisplayConfig& config = GetDisplayConfig();
    PCVideoOptions options;
    const bool loaded = config.LoadOptions(options) == host::registry::kSuccess && options.values[kOptFirstTime] == 0 &&
                        options.values[kOptWidth] != 0;
    if (!loaded)
        options = PCDisplayConfig::Preset(1);
    options.values[kOptWidth] = width;
    options.values[kOptHeight] = height;
    if (vsync)
        options.values[kOptVSync] = 1;
    config.StoreOptions(options);
    config.SetDesktopAspect(float(width) / float(height));
}

// The display settings the window takes: the stored ones at the play size, windowed or full
// screen, in step with the display's refresh.
void StorePlaySettings(int32_t width, int32_t height, bool fullScreen)
{
    StoreScreenSize(width, height, true);
    GetDisplayConfig().SetWindowed(!fullScreen);
}

// Sets up play in a window; false (with the reason said) when there is no display to play on.
bool PlayInWindow(int32_t width, int32_t height, bool fullScreen)
{
    std::string why;
    host::SdlWindowOptions window;
    window.fullScreen = fullScreen;
    if (!host::InstallSdlWindowPlatform(window, &why)) {
        std::fprintf(stderr, "nightrun: --window: %s\n", why.c_str());
        return false;
    }
    // The devices live for the whole process, as the game's devices made over them do.
    static host::SdlInputSystem* input = new host::SdlInputSystem();
    host::InstallInputSystem(input);
    host::SetWindowInputFeed(input);
    if (!input->Available())
        std::fprintf(stderr, "nightrun: %s\n", input->Describe().c_str());
    host::SetSoundDeviceFactory(&host::CreateSpeakerDeviceFromEnvironment);
    StorePlaySettings(width, height, fullScreen);
    std::printf("nightrun: playing in a %dx%d %s on SDL's \"%s\" video, sound on the speakers; controllers: %s\n",
                width, height, fullScreen ? "full-screen window" : "window", host::SdlVideoDriver().c_str(),
                input->Describe().c_str());
    return true;
}

// What `--help` prints: the switches the run takes, as the README lists them.
constexpr const char* kUsage =
    "usage: nightrun [--window [--full-screen]] [--window-size WxH] [--frames N] [--fixed-frames]\n"
    "                [--race NAME [--autopilot] | --pursuit escape|arrest|roadblock|witness | --mission NAME]\n"
    "                [--input-script FILE [--drive-to X,Z/...]] [--capture-joylog | --replay-joylog]\n"
    "                [--frame-times] [--debug-keys] [--front-end] [--record-cars file|memory|off]\n"
    "                [--device gl|null [--pictures DIR [--picture-frames LIST] [--picture-screens]]]\n"
    "                [--online host|join|login ... [--online-lan ADDRESS ...]] [-safemode]\n"
    "Run it from the content folder (make_demo_content writes one; `make run` plays the demo sprint).\n"
    "  --window            play in a window on the display, with its keyboard, controllers and speakers\n"
    "  --frames N          end the run after N frames\n"
    "  --fixed-frames      every frame simulates 1/60 s, so a run does not depend on the machine's speed\n"
    "  --race NAME         start the race NAME (e.g. demo_sprint, demo_circuit) once the game roams free\n"
    "  --autopilot         the player's car is driven by its own AI in the race\n"
    "  --pursuit MODE      free roam with the car driven by the content's pursuit script\n"
    "  --front-end         the front end waits for the player's choices\n"
    "  --device gl|null    the graphics device (headless by default)\n"
    "  -openautomate INIT [-- SWITCHES]  run for the benchmark harness INIT names; its benchmark runs\n"
    "                      the game with SWITCHES (none without \"--\")\n"
    "  -h, --help          print this and end\n";
} // namespace

int main(int argc, char** argv)
{
    bool window = false;
    bool device = false;
    bool fullScreen = false;
    bool sizeGiven = false;
    int32_t width = kPlayWidth, height = kPlayHeight;
    std::vector<char*> arguments;
    // "--" ends the program's own command line: the words after it are the switches of the game a
    // benchmark run starts (the harness's run otherwise starts it with none), so that a harness's
    // run can be bounded and kept to fixed frames as the program's other runs are.
    int end = argc;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            end = i;
            break;
        }
    for (int i = 1; i < end; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (end < argc) {
        if (!HasCommandLineSwitch(end, argv, "-openautomate")) {
            std::fprintf(stderr, "nightrun: the switches after \"--\" are a benchmark run's: they go with -openautomate\n");
            return 2;
        }
        // Kept for the whole process: the harness starts the game with them at its benchmark run.
        static std::vector<char*> runArguments;
        runArguments.assign(argv + end + 1, argv + argc);
        runArguments.insert(runArguments.begin(), argv[0]);
        const int runCount = int(runArguments.size());
        runArguments.push_back(nullptr);
        SetBenchmarkRunArguments(runCount, runArguments.data());
    }
    for (int i = 0; i < end; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--window") == 0) {
            window = true;
            continue;
        }
        if (i > 0 && std::strcmp(argv[i], "--full-screen") == 0) {
            fullScreen = true;
            continue;
        }
        if (i > 0 && std::strcmp(argv[i], "--window-size") == 0) {
            if (i + 1 >= end || !ParseSize(argv[i + 1], &width, &height)) {
                std::fprintf(stderr, "nightrun: --window-size needs WIDTHxHEIGHT (from %dx%d)\n", kMinScreenWidth,
                             kMinScreenHeight);
                return 2;
            }
            sizeGiven = true;
            ++i;
            continue;
        }
        if (i > 0 && std::strcmp(argv[i], "--device") == 0) {
            device = true;
            if (window && i + 1 < end && std::strcmp(argv[i + 1], "gl") != 0) {
                std::fprintf(stderr, "nightrun: --window draws with --device gl\n");
                return 2;
            }
        }
        arguments.push_back(argv[i]);
    }
    static char deviceSwitch[] = "--device";
    static char glDevice[] = "gl";
    if (fullScreen && !window) {
        std::fprintf(stderr, "nightrun: --full-screen goes with --window\n");
        return 2;
    }
    if (window) {
        // Played by a person: what the run says is seen as it happens.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        if (!PlayInWindow(width, height, fullScreen))
            return 2;
        if (!device) {
            arguments.push_back(deviceSwitch);
            arguments.push_back(glDevice);
        }
    }
    else if (sizeGiven) {
        // Without a window the size is the headless device's back buffer, kept in the display
        // settings as a window's is.
        StoreScreenSize(width, height, false);
    }
    const int count = int(arguments.size());
    arguments.push_back(nullptr);
    return ProgramMain(count, arguments.data());
}
