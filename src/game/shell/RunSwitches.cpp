#include "game/shell/RunSwitches.h"

#include "game/camera/public/ICameras.h"
#include "game/core/file/bFile.h"
#include "game/engine/joylog/Joylog.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/sim/SimSystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/shell/DebugKeys.h"
#include "game/shell/DriveToRun.h"
#include "game/shell/PursuitRun.h"
#include "host/InputDevices.h"
#include "host/SoundClock.h"
#include "host/d3d9/gl/GlDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The frame period of a real-time online run: a 60 Hz display's.
constexpr float kOnlineFramePeriodMs = 1000.0f / 60.0f;

// The scripted source lives for the whole process, as the devices made over it do.
std::unique_ptr<host::ScriptedInputSource> gScriptedSource;

// The clock of a `clock race` script: the game clock's ticks since the go of the first race the
// run plays (its master timer started), none before it.
struct RaceGo {
    bool seen = false;
    uint32_t tick = 0;
};
RaceGo gRaceGo;

// A script whose wait for a screen ran past its bound: the run says so and ends, and fails.
bool gScriptFailed = false;
std::string gScriptName;

void ScriptWaitFailed(const std::string& why)
{
    gScriptFailed = true;
    std::fprintf(stderr, "nightrun: input script %s: %s; the run ends\n", gScriptName.c_str(), why.c_str());
    std::fflush(stderr);
    SetQuitRequested(true);
}

bool TicksSinceTheGo(uint32_t* ticks)
{
    if (!gRaceGo.seen) {
        IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
        if (race == nullptr || !race->IsMasterTimerRunning())
            return false;
        gRaceGo.seen = true;
        gRaceGo.tick = Sim::GetTickCount();
    }
    *ticks = Sim::GetTickCount() - gRaceGo.tick;
    return true;
}

// The frame times of --frame-times: every frame's wall time, and those of the race frames (the
// frames over which the race clock advanced) kept for their median and percentile.
struct FrameTimeTally {
    uint64_t frames = 0;
    double totalUs = 0.0;
    std::vector<float> raceUs;
    float lastRaceTime = 0.0f;
    std::vector<float> pursuitUs; // the frames of a pursuit run's pursuit, up to its outcome
    // The sound mixed after those frames on the stepped sound clock (fixed frames).
    double pursuitSoundUs = 0.0;
    uint64_t lastPassNs = 0;
};
FrameTimeTally gFrameTimes;

void ObserveFrameTime(uint64_t wallNanoseconds)
{
    const double us = double(wallNanoseconds) / 1000.0;
    ++gFrameTimes.frames;
    gFrameTimes.totalUs += us;
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    const float raceTime = race != nullptr ? race->GetRaceTime() : 0.0f;
    if (race != nullptr && raceTime > gFrameTimes.lastRaceTime && raceTime > 0.0f)
        gFrameTimes.raceUs.push_back(float(us));
    gFrameTimes.lastRaceTime = raceTime;
    // The sound a frame's step mixed (run after the frame, before this observer).
    const uint64_t passNs = host::SoundClockPassNanoseconds();
    const double soundUs = double(passNs - gFrameTimes.lastPassNs) / 1000.0;
    gFrameTimes.lastPassNs = passNs;
    if (PursuitRun::IsPursuing()) {
        gFrameTimes.pursuitUs.push_back(float(us));
        gFrameTimes.pursuitSoundUs += soundUs;
    }
}

// The output's frame: 256 samples at 48 kHz.
constexpr double kAudioFrameUs = 256.0 * 1.0e6 / 48000.0;

// "; N pursuit frame(s), mean ..." for the frames of a pursuit ("" when none was measured), and
// with fixed frames the sound mixed for them: a 1/60 s frame's share of sound is 1/60 s, so the
// mixing time of a frame over the audio frames in 1/60 s is the work of one audio frame.
std::string DescribePursuitFrameTimes(const std::vector<float>& frames, double soundUs, double budgetUs)
{
    if (frames.empty())
        return std::string();
    std::vector<float> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (float us : sorted)
        sum += us;
    const double mean = sum / double(sorted.size());
    const float p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    char text[200];
    std::snprintf(text, sizeof text,
                  "; %zu pursuit frame(s), mean %.1f us a frame (median %.1f, 95th percentile %.1f), %.4f of the "
                  "frame budget",
                  sorted.size(), mean, double(sorted[sorted.size() / 2]), double(p95), mean / budgetUs);
    std::string described = text;
    if (host::IsSoundClockStepped() && soundUs > 0.0) {
        const double soundPerFrame = soundUs / double(sorted.size());
        const double audioFrame = soundPerFrame / (budgetUs / kAudioFrameUs);
        std::snprintf(text, sizeof text,
                      "; their sound mixed in %.1f us a frame, %.1f us an audio frame of %.2f ms, %.4f of its budget",
                      soundPerFrame, audioFrame, kAudioFrameUs / 1000.0, audioFrame / kAudioFrameUs);
        described += text;
    }
    return described;
}

bool gObserveFrameTimes = false;

// After every frame: its time for --frame-times, the pursuit run's watch.
void ObserveFrame(uint64_t wallNanoseconds)
{
    if (gObserveFrameTimes)
        ObserveFrameTime(wallNanoseconds);
    DebugKeys::Update();
    PursuitRun::Update();
    DriveToRun::Update();
    OnlineRun::Update();
}

std::string DescribeFrameTimes()
{
    const FrameTimeTally& t = gFrameTimes;
    char text[400];
    const double meanAll = t.frames != 0 ? t.totalUs / double(t.frames) : 0.0;
    constexpr double kBudgetUs = 1.0e6 / 60.0;
    if (t.raceUs.empty()) {
        std::snprintf(text, sizeof text, "frame times: %llu frame(s), mean %.1f us a frame; no race frame",
                      static_cast<unsigned long long>(t.frames), meanAll);
        return text + DescribePursuitFrameTimes(t.pursuitUs, t.pursuitSoundUs, kBudgetUs);
    }
    std::vector<float> sorted = t.raceUs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (float us : sorted)
        sum += us;
    const double mean = sum / double(sorted.size());
    const float median = sorted[sorted.size() / 2];
    const float p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    std::snprintf(text, sizeof text,
                  "frame times: %llu frame(s), mean %.1f us a frame; %zu race frame(s), mean %.1f us a frame "
                  "(median %.1f, 95th percentile %.1f, longest %.1f), %.4f of the %.0f us frame budget",
                  static_cast<unsigned long long>(t.frames), meanAll, sorted.size(), mean, double(median), double(p95),
                  double(sorted.back()), mean / kBudgetUs, kBudgetUs);
    return text + DescribePursuitFrameTimes(t.pursuitUs, t.pursuitSoundUs, kBudgetUs);
}

} // namespace

bool ParseRunSwitches(int argumentCount, char** arguments, RunSwitches* out, std::string* error)
{
    *out = RunSwitches{};
    for (int i = 1; i < argumentCount; ++i) {
        const char* a = arguments[i];
        if (a == nullptr)
            continue;
        if (const int used = OnlineRun::ParseSwitch(argumentCount, arguments, i, &out->online, error); used != 0) {
            if (used < 0)
                return false;
            i += used - 1;
            continue;
        }
        if (std::strcmp(a, "--capture-joylog") == 0) {
            out->captureJoylog = true;
        } else if (std::strcmp(a, "--replay-joylog") == 0) {
            out->replayJoylog = true;
        } else if (std::strcmp(a, "--fixed-frames") == 0) {
            out->fixedFrames = true;
        } else if (std::strcmp(a, "--input-script") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr || arguments[i + 1][0] == '\0') {
                *error = "--input-script needs a file";
                return false;
            }
            out->inputScript = arguments[++i];
        } else if (std::strcmp(a, "--race") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr || arguments[i + 1][0] == '\0') {
                *error = "--race needs a race name";
                return false;
            }
            out->race = arguments[++i];
        } else if (std::strcmp(a, "--mission") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr || arguments[i + 1][0] == '\0') {
                *error = "--mission needs a mission name";
                return false;
            }
            out->mission = arguments[++i];
        } else if (std::strcmp(a, "--drive-to") == 0) {
            std::vector<DriveToRun::Point> points;
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr ||
                !DriveToRun::ParsePoints(arguments[i + 1], &points)) {
                *error = "--drive-to needs points \"X,Z/X,Z,S/...\" (metres, an optional speed S in m/s, 0 a halt)";
                return false;
            }
            out->driveTo = arguments[++i];
        } else if (std::strcmp(a, "--autopilot") == 0) {
            out->autopilot = true;
        } else if (std::strcmp(a, "--debug-keys") == 0) {
            out->debugKeys = true;
        } else if (std::strcmp(a, "--pursuit") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr ||
                PursuitRun::ScriptFileOf(arguments[i + 1]).empty()) {
                *error = "--pursuit needs \"escape\", \"arrest\", \"roadblock\" or \"witness\"";
                return false;
            }
            out->pursuit = arguments[++i];
        } else if (std::strcmp(a, "--front-end") == 0) {
            out->frontEnd = true;
        } else if (std::strcmp(a, "--frame-times") == 0) {
            out->frameTimes = true;
        } else if (std::strcmp(a, "--device") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr ||
                (std::strcmp(arguments[i + 1], "gl") != 0 && std::strcmp(arguments[i + 1], "null") != 0)) {
                *error = "--device needs \"gl\" or \"null\"";
                return false;
            }
            out->device = arguments[++i];
        } else if (std::strcmp(a, "--pictures") == 0) {
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr || arguments[i + 1][0] == '\0') {
                *error = "--pictures needs a folder";
                return false;
            }
            out->picturesDir = arguments[++i];
        } else if (std::strcmp(a, "--picture-frames") == 0) {
            std::set<uint32_t> frames;
            if (i + 1 >= argumentCount || arguments[i + 1] == nullptr ||
                !host::d3d9::gl::ParsePictureFrames(arguments[i + 1], &frames)) {
                *error = "--picture-frames needs a list of frame numbers from 1 (\"1,60,120-125\")";
                return false;
            }
            out->pictureFrames = arguments[++i];
        } else if (std::strcmp(a, "--picture-screens") == 0) {
            out->pictureScreens = true;
        } else if (std::strcmp(a, "--record-cars") == 0) {
            const char* v = i + 1 < argumentCount ? arguments[i + 1] : nullptr;
            if (v == nullptr ||
                (std::strcmp(v, "file") != 0 && std::strcmp(v, "memory") != 0 && std::strcmp(v, "off") != 0)) {
                *error = "--record-cars needs \"file\", \"memory\" or \"off\"";
                return false;
            }
            out->recordCars = arguments[++i];
        } else if (std::strcmp(a, "--frames") == 0) {
            ++i; // the frame count, read where the frames are counted
        } else if (std::strncmp(a, "--", 2) == 0) {
            // A misspelt switch would otherwise leave the run doing something else unsaid.
            *error = std::string("unknown switch ") + a + " (nightrun --help lists the switches)";
            return false;
        }
    }
    if ((!out->picturesDir.empty() || !out->pictureFrames.empty() || out->pictureScreens) && out->device != "gl") {
        *error = "--pictures and --picture-frames need --device gl";
        return false;
    }
    if (out->picturesDir.empty() != (out->pictureFrames.empty() && !out->pictureScreens)) {
        *error = "--pictures and --picture-frames go together";
        return false;
    }
    if (!out->pursuit.empty() && !out->race.empty()) {
        *error = "--pursuit and --race cannot be used together";
        return false;
    }
    if (!out->mission.empty() && (!out->race.empty() || !out->pursuit.empty())) {
        *error = "--mission plays one mission: not with --race or --pursuit";
        return false;
    }
    if (!out->driveTo.empty() && out->inputScript.empty()) {
        *error = "--drive-to drives through the keyboard of --input-script: it needs one";
        return false;
    }
    if (out->frontEnd && !out->pursuit.empty()) {
        *error = "--front-end waits for the player's choice: not with --pursuit";
        return false;
    }
    if (!OnlineRun::CheckSwitches(out->online, error))
        return false;
    if (out->captureJoylog && out->replayJoylog) {
        *error = "--capture-joylog and --replay-joylog cannot be used together";
        return false;
    }
    return true;
}

bool StartRun(const RunSwitches& switches, uint32_t frameLimit, std::string* error)
{
    // A pursuit run drives the car by the content's pursuit script unless another is named.
    const std::string inputScript = !switches.inputScript.empty() || switches.pursuit.empty()
                                        ? switches.inputScript
                                        : PursuitRun::ScriptFileOf(switches.pursuit);
    if (!inputScript.empty()) {
        std::ifstream in(inputScript, std::ios::binary);
        if (!in) {
            *error = (switches.inputScript.empty() ? "--pursuit: cannot read " : "--input-script: cannot read ") +
                     inputScript;
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        auto source = std::make_unique<host::ScriptedInputSource>();
        std::string why;
        if (!source->LoadScript(text.str(), &why)) {
            *error = (switches.inputScript.empty() ? "--pursuit " : "--input-script ") + inputScript + ": " + why;
            return false;
        }
        // A script on the game clock counts the simulation's ticks, so its drive does not shift
        // with the number of frames the loading took; one on the race's clock counts them from the
        // race's go, so it does not shift with the intro and the countdown either.
        source->SetGameClock(&Sim::GetTickCount);
        gRaceGo = RaceGo{};
        source->SetRaceClock(&TicksSinceTheGo);
        // A script's waits ask the front end for its screens; a wait that never ends fails the run.
        source->SetScreenQuery([](const char* movie) { return Seam<IFrontEnd>::Get().IsScreenUp(movie); });
        gScriptFailed = false;
        gScriptName = inputScript;
        source->SetScriptFailureHandler(&ScriptWaitFailed);
        gScriptedSource = std::move(source);
        host::InstallInputSystem(gScriptedSource.get());
    }
    if (switches.device == "gl") {
        // Every Direct3D object made from now on draws on GL (the checks stay the null device's).
        host::d3d9::gl::GlOptions options;
        options.picturesDir = switches.picturesDir;
        host::d3d9::gl::ParsePictureFrames(switches.pictureFrames, &options.pictureFrames);
        options.namedPictures = switches.pictureScreens;
        std::string why;
        if (!host::d3d9::gl::GlAvailable(&why)) {
            *error = "--device gl: " + why;
            return false;
        }
        host::d3d9::SetDefaultNullScript(host::d3d9::gl::GlScript(options));
    }
    // A race of its own, or only the autopilot for the races the run plays.
    if (!switches.race.empty() || switches.autopilot)
        Seam<IGameplay>::Get().RequestRace(switches.race, switches.autopilot);
    if (!switches.mission.empty())
        Seam<IGameplay>::Get().RequestMission(switches.mission);
    if (switches.replayJoylog && !Joylog::StartReplayFile()) {
        *error = std::string("--replay-joylog: cannot open ") + Joylog::kReplayFileName;
        return false;
    }
    if (switches.captureJoylog)
        Joylog::StartCapture();
    if (switches.captureJoylog || switches.replayJoylog || switches.fixedFrames)
        SetMainLoopFrameLimit(frameLimit);
    if (switches.fixedFrames) {
        SetMainLoopFixedFrameMs(1000.0f / 60.0f);
        // A load then completes on the frame it would on any machine, not when the reading thread
        // happens to be done: the frames a load takes, and all that follows, are the same each run.
        SetQueuedFileReadsAwaited(true);
        // So does every other read of the file layer (a car's damage image, say): its callback
        // runs at the first service after it was asked for.
        bSetReadsAwaited(true);
        // The sound too runs on the frames: each frame mixes its share of sound once it has run.
        host::SetSoundClockStepped(true);
    }
    if (!switches.recordCars.empty())
        Seam<ICameras>::Get().SetCarRecorderSwitches(switches.recordCars == "file", switches.recordCars == "memory",
                                                      switches.recordCars == "off");
    if (!switches.pursuit.empty())
        PursuitRun::Request(switches.pursuit, switches.pictureScreens, gScriptedSource.get());
    if (!switches.driveTo.empty()) {
        std::vector<DriveToRun::Point> points;
        DriveToRun::ParsePoints(switches.driveTo, &points);
        DriveToRun::Request(points, gScriptedSource.get());
    }
    OnlineRun::Switches online = switches.online;
    online.pictures = switches.pictureScreens;
    if (!OnlineRun::Start(online, error))
        return false;
    // An online game plays in real time. With no display to present to, the loop would run a frame
    // every quarter millisecond and keep a core busy drawing them; its frames come at a 60 Hz
    // display's pace instead (the game's rules that count frames see the frame rate they are made
    // for).
    if (!switches.fixedFrames && (switches.online.mode == "host" || switches.online.mode == "join"))
        SetMainLoopFramePeriodMs(kOnlineFramePeriodMs);
    if (switches.frameTimes)
        gFrameTimes = FrameTimeTally{};
    gObserveFrameTimes = switches.frameTimes;
    DebugKeys::Enable(switches.debugKeys);
    if (switches.frameTimes || switches.debugKeys || !switches.pursuit.empty() || !switches.driveTo.empty() ||
        !switches.online.mode.empty())
        SetMainLoopFrameObserver(&ObserveFrame);
    return true;
}

namespace {

std::string FinishJournal(const RunSwitches& switches)
{
    char text[256];
    if (switches.captureJoylog) {
        Joylog::Stop();
        Joylog::RequestSave();
        const bool saved = Joylog::SaveCaptureIfRequested();
        const std::size_t bytes = Joylog::CaptureBytes().size();
        std::snprintf(text, sizeof text, "joylog: captured %zu byte(s) into %s%s", bytes, Joylog::kCaptureFileName,
                      saved ? (std::string(", copied to ") + Joylog::kReplayFileName).c_str()
                            : "; it could not be written out");
        return text;
    }
    if (switches.replayJoylog) {
        const bool still = Joylog::IsReplaying();
        std::snprintf(text, sizeof text, "joylog: replayed %zu of %zu byte(s) of %s; %s; %u failed frame check(s)",
                      Joylog::ReplayPosition(), Joylog::ReplayEnd(),
                      Joylog::kReplayFileName, still ? "the run ended before the journal" : "the journal ended",
                      Joylog::MismatchCount());
        Joylog::Stop();
        return text;
    }
    return std::string();
}

} // namespace

bool InputScriptFailed() { return gScriptFailed; }

std::string FinishRun(const RunSwitches& switches)
{
    std::string report = FinishJournal(switches);
    if (switches.frameTimes || switches.debugKeys || !switches.pursuit.empty() || !switches.driveTo.empty() ||
        !switches.online.mode.empty())
        SetMainLoopFrameObserver(nullptr);
    DebugKeys::Enable(false);
    SetMainLoopFramePeriodMs(0.0f);
    if (switches.frameTimes)
        report += (report.empty() ? "" : "\nnightrun: ") + DescribeFrameTimes();
    if (!switches.pursuit.empty())
        report += (report.empty() ? "" : "\nnightrun: ") + PursuitRun::DescribeRun();
    if (!switches.driveTo.empty())
        report += (report.empty() ? "" : "\nnightrun: ") + DriveToRun::DescribeRun();
    if (!switches.online.mode.empty())
        report += (report.empty() ? "" : "\nnightrun: ") + OnlineRun::DescribeRun();
    if (switches.device == "gl") {
        char text[160];
        std::snprintf(text, sizeof text, "; %llu present(s), %llu picture(s) written, %llu draw(s) skipped",
                      static_cast<unsigned long long>(host::d3d9::gl::GlPresents()),
                      static_cast<unsigned long long>(host::d3d9::gl::GlPicturesWritten()),
                      static_cast<unsigned long long>(host::d3d9::gl::GlSkippedDraws()));
        std::string line = "drawn on " + host::d3d9::gl::LastGlDeviceDescription() + text;
        if (host::d3d9::gl::GlPicturesWritten() > 0)
            line += " (pictures in " + switches.picturesDir + ")";
        if (host::d3d9::gl::GlSkippedDraws() > 0) line += " (last: " + host::d3d9::gl::GlLastSkipReason() + ")";
        report += (report.empty() ? "" : "\nnightrun: ") + line;
    }
    return report;
}
