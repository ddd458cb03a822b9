// The cameras of the program's races, as the camera shows them. The crash shot: in the sprint,
// whose crash speeds total a player's car that hits something faster than 60 mph and is left below
// 30 mph, the car driven flat out down its first street and on past its corner into a wall gets
// the roadside shot of the crashed car for the crash camera's 3.5 s, then the chasing camera again;
// the crash throws the car no faster than it drove, and the totalled car is out of the race, whose
// results then show it totalled.
// The jump shot: in the circuit, the car driven flat out from the go straight on west along the
// north street, past the corner where the race turns south, flies off the jump ramp on the open
// ground beyond, and the camera cuts to the roadside shot of it, from a spot ahead where it lands,
// for twice its time in the air.
// The look-back control, as the picture shows it: in the sprint drawn on
// the GL device with the world effects high (motion blur on), holding the look-back key (V) turns
// the chasing camera round to look back at the car's front, and letting it go turns it forward
// again. Each turn is a cut of the view, which the renderer hears of: the frame the camera turns
// in draws no motion blur from the view before it, so it is as sharp as the look-back frames that
// follow (without the cut notice the blur smears the turn's frame with the old view, a sixth of
// its detail lost).
// The speed shot: in the highway patrol, the highway sprint with one police patrol car placed in
// the highway's inner westbound lane once the quick car takes the checkpoint, the car driven flat out
// from just after the go comes up behind the patrol car past 60 m/s and runs by it along its own lane's edge,
// 2 m beside it; with the patrol car close ahead on its line the camera cuts to the roadside shot of
// the car at speed for its 2 s, taken from far ahead with the car on its axis, and the car races
// on to the finish. Drawn on the GL device, the chasing camera's pictures show the patrol car's
// light bar ahead of the car before the cut, and the shot's show the car in the middle, growing
// as it comes on beside the patrol car.
// The opponent shot: the demo's mission ("--mission demo_rival") spawns its rival through the
// encounter manager 40 m ahead of the player's car and asks the camera to track it; the camera
// cuts from the chasing camera to the roadside shot of the rival for the shot's 4 s, the drawn
// frames show the rival's car in the middle, and the mission ends with the game roaming again.
#include "ProgramProcess.h"
#include "ReferencePicture.h"
#include "demo/DemoRaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace cafs = std::filesystem;

std::vector<std::string> CameraRunLines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
        at += prefix.size();
    }
    return lines;
}

// What a camera switch line says the action it leaves showed: when the switch came, how long the
// action ran, and in its last and first pictures where the camera stood and how far and how far off
// its axis the player's car lay.
struct CameraRunShot {
    double at = 0.0, after = 0.0;
    double x = 0.0, y = 0.0, z = 0.0, carMetres = 0.0, carDegrees = 0.0;
    double firstX = 0.0, firstY = 0.0, firstZ = 0.0, firstCarMetres = 0.0, firstCarDegrees = 0.0;
};

CameraRunShot ReadCameraRunShot(const std::string& line)
{
    CameraRunShot shot;
    const size_t at = line.find(" at ");
    const size_t first = line.find("; its first picture: ");
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_NE(first, std::string::npos) << line;
    if (at == std::string::npos || first == std::string::npos)
        return shot;
    EXPECT_EQ(std::sscanf(line.c_str() + at,
                          " at %lf s; its last picture after %lf s: the camera at (%lf, %lf, %lf), the player's car %lf m "
                          "away %lf degree(s) off its axis",
                          &shot.at, &shot.after, &shot.x, &shot.y, &shot.z, &shot.carMetres, &shot.carDegrees),
              7)
        << line;
    EXPECT_EQ(std::sscanf(line.c_str() + first,
                          "; its first picture: the camera at (%lf, %lf, %lf), the player's car %lf m away %lf degree(s) "
                          "off its axis",
                          &shot.firstX, &shot.firstY, &shot.firstZ, &shot.firstCarMetres, &shot.firstCarDegrees),
              5)
        << line;
    return shot;
}

// Makes the demo content into CONTENT (the maker's errors reported as a failure when it fails).
bool MakeDemoContent(const cafs::path& base, const cafs::path& content)
{
    const program_process::Finished made = program_process::Run({MAKE_DEMO_CONTENT, content.string()}, base, {},
                                                                base / "make.out", base / "make.err",
                                                                std::chrono::seconds(600));
    EXPECT_EQ(made.status, 0) << made.err;
    return made.status == 0;
}

// The program's home, settings and documents, all in the test's folder.
std::vector<std::pair<std::string, std::string>> ProgramEnvironment(const cafs::path& base)
{
    return {{"HOME", (base / "home").string()},
            {"NIGHTRUN_RUNTIME_DIR", (base / "runtime").string()},
            {"NIGHTRUN_REGISTRY", (base / "home" / "registry").string()},
            {"NIGHTRUN_DOCUMENTS", (base / "home" / "Documents").string()},
            {"NIGHTRUN_LOCAL_APPDATA", (base / "home" / "appdata").string()},
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"}};
}

// Plays RACE for FRAMES fixed frames on the demo content, driven by the input-script EVENTS on the
// script clock CLOCK ("game": the game clock's ticks; "race": the ticks since the race's go).
// More switches for the run (the device and its pictures) come in EXTRA.
program_process::Finished PlayRace(const cafs::path& base, const cafs::path& content, const char* race,
                                   const std::string& events, const char* clock = "game",
                                   const std::vector<std::string>& extra = {}, const char* frames = "1800")
{
    std::ofstream(content / "drive.txt") << "keyboard demo keyboard\nclock " << clock << "\nmouse demo mouse\n"
                                         << events;
    std::vector<std::string> args = {NIGHTRUN_PROGRAM, "--frames",       frames,      "--fixed-frames", "--race",
                                     race,             "--input-script", "drive.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    return program_process::Run(args, content, ProgramEnvironment(base), base / "run.out", base / "run.err",
                                std::chrono::seconds(600));
}

// View 1's switch lines from the chasing camera to the roadside shot and back.
std::vector<std::string> CutsToTheRoadsideShot(const std::string& out)
{
    return CameraRunLines(out, "camera: view 1 switches from CDActionDrive to CDActionTrackCar at ");
}

std::vector<std::string> CutsBackFromTheRoadsideShot(const std::string& out)
{
    return CameraRunLines(out, "camera: view 1 switches from CDActionTrackCar to CDActionDrive at ");
}

// In a switch line, what the picture after `from` ("its last picture" or "its first picture") says
// of the opponent's car: its distance and its degrees off the camera's axis; false without it.
bool ReadOpponentSighting(const std::string& line, const char* from, double* metres, double* degrees)
{
    const size_t at = line.find(from);
    if (at == std::string::npos)
        return false;
    const size_t end = line.find("; its ", at + std::strlen(from));
    const size_t car = line.find(", the opponent's car ", at);
    if (car == std::string::npos || (end != std::string::npos && car > end))
        return false;
    return std::sscanf(line.c_str() + car, ", the opponent's car %lf m away %lf degree(s)", metres, degrees) == 2;
}

// Where a colour lies in a box of a picture (x0 <= x < x1, y0 <= y < y1): how many pixels have it and
// their mean place.
struct ColourSpot {
    int pixels = 0;
    double x = 0.0, y = 0.0;
};

template <typename IsColour>
ColourSpot FindColour(const reference_picture::Image& image, IsColour isColour, uint32_t x0, uint32_t y0, uint32_t x1,
                      uint32_t y1)
{
    ColourSpot spot;
    for (uint32_t y = y0; y < y1 && y < image.height; ++y)
        for (uint32_t x = x0; x < x1 && x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
            if (isColour(p[0], p[1], p[2])) {
                ++spot.pixels;
                spot.x += x;
                spot.y += y;
            }
        }
    if (spot.pixels > 0)
        spot.x /= spot.pixels, spot.y /= spot.pixels;
    return spot;
}

// The --picture-frames list of every STEP-th frame from FIRST to LAST.
std::string PictureFrames(int first, int last, int step)
{
    std::string frames;
    for (int f = first; f <= last; f += step)
        frames += (frames.empty() ? "" : ",") + std::to_string(f);
    return frames;
}

// The picture the run wrote of FRAME into IMAGE; false when there is none (the run ended before
// it) or it is not the program's 640 x 480 (a failure).
bool ReadRunPicture(const cafs::path& pictures, int frame, reference_picture::Image* image)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    *image = reference_picture::ReadPng(pictures / name);
    if (image->Empty())
        return false;
    EXPECT_EQ(image->width, 640u) << name;
    EXPECT_EQ(image->height, 480u) << name;
    return image->width == 640u && image->height == 480u;
}

// The rival's violet paint (lit and in shade), and the player's car's red.
bool IsRivalPaint(int r, int g, int b) { return b >= 80 && 3 * g < b && r > 2 * g && r < b; }
bool IsPlayerPaint(int r, int g, int b) { return r >= 150 && 4 * g < r && 4 * b < r; }
// The quick car's white paint in the light (the smoke it leaves is a darker grey), and the two
// halves of a police car's light bar: deep blue and deep red (a traffic car's blue has more green).
bool IsQuickCarPaint(int r, int g, int b)
{
    return std::min({r, g, b}) >= 215 && std::max({r, g, b}) - std::min({r, g, b}) <= 20;
}
bool IsLightBarBlue(int r, int g, int b) { return b >= 100 && r < 40 && g < 40; }
bool IsLightBarRed(int r, int g, int b) { return r >= 90 && g < 25 && b < 25; }
// The chasing camera's rear-view mirror at the top of the picture: the car's dark roof lining
// along its lower edge (sky or town where no mirror is drawn).
bool IsMirrorLining(int r, int g, int b) { return r + g + b < 250; }

} // namespace

TEST(CameraProgram, TheMissionsRivalGetsTheOpponentShotWithItsCarInTheMiddleOfThePicture)
{
    const cafs::path base = program_process::FreshTestFolder({"home", "runtime"});
    const cafs::path content = base / "content";
    ASSERT_TRUE(MakeDemoContent(base, content));
    const cafs::path pictures = base / "pictures";
    cafs::create_directories(pictures);
    // A picture every 10 frames from the 200th (the mission under way, its rival on the road) to
    // the 700th (the game roaming again).
    constexpr int kFirst = 200, kLast = 700, kStep = 10;
    const std::string frames = PictureFrames(kFirst, kLast, kStep);
    const program_process::Finished run = program_process::Run(
        {NIGHTRUN_PROGRAM, "--frames", "3000", "--fixed-frames", "--mission", "demo_rival", "--device", "gl",
         "--pictures", pictures.string(), "--picture-frames", frames},
        content, ProgramEnvironment(base), base / "run.out", base / "run.err", std::chrono::seconds(600));
    if (run.status == 2 && run.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;

    // The mission ran from its start to its end, and the game roamed free again.
    EXPECT_NE(run.out.find("mission: \"demo_rival\" runs at "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mission: \"demo_rival\" is over at "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nightrun: mission: started, ran, ended, back to free roaming"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the encounter manager: 1 encounter(s) placed"), std::string::npos) << run.out;

    // One cut from the chasing camera to the opponent shot, and back after the shot's 4 s.
    const std::vector<std::string> toShot =
        CameraRunLines(run.out, "camera: view 1 switches from CDActionDrive to CDActionTrackOpponent at ");
    const std::vector<std::string> fromShot =
        CameraRunLines(run.out, "camera: view 1 switches from CDActionTrackOpponent to CDActionDrive at ");
    ASSERT_EQ(toShot.size(), 1u) << "the mission's rival did not get the opponent shot once\n" << run.out;
    ASSERT_EQ(fromShot.size(), 1u) << "the opponent shot did not hand back to the chasing camera\n" << run.out;
    const CameraRunShot chase = ReadCameraRunShot(toShot[0]);
    const CameraRunShot shot = ReadCameraRunShot(fromShot[0]);
    EXPECT_LT(chase.carMetres, 10.0) << toShot[0];
    EXPECT_NEAR(shot.after, 4.0, 0.05) << fromShot[0];
    EXPECT_NEAR(shot.at - chase.at, 4.0, 0.05) << fromShot[0];
    // Its camera stands by the road ahead of the rival, far from the chasing camera, and keeps the
    // rival's car on its axis from its first picture to its last; the rival is nearer the camera
    // than the player's car, so it is not hidden behind it.
    double firstMetres = 0.0, firstDegrees = 0.0, lastMetres = 0.0, lastDegrees = 0.0;
    ASSERT_TRUE(ReadOpponentSighting(fromShot[0], "; its first picture: ", &firstMetres, &firstDegrees)) << fromShot[0];
    ASSERT_TRUE(ReadOpponentSighting(fromShot[0], "; its last picture ", &lastMetres, &lastDegrees)) << fromShot[0];
    EXPECT_GT(std::hypot(shot.firstX - chase.x, shot.firstY - chase.y), 20.0) << fromShot[0];
    EXPECT_LT(firstDegrees, 5.0) << fromShot[0];
    EXPECT_LT(lastDegrees, 15.0) << fromShot[0];
    EXPECT_LT(firstMetres, shot.firstCarMetres) << fromShot[0];

    // The pictures: the chasing camera's (the player's red car big in the lower middle), then the
    // shot's for about 4 s, each (but the one the cut comes in) with the rival's violet car in the
    // middle across, in the lower half (the camera looks a little above the car), then the chasing
    // camera's again.
    struct Seen {
        int frame;
        bool chase, rival;
    };
    std::vector<Seen> seen;
    for (int f = kFirst; f <= kLast; f += kStep) {
        reference_picture::Image image;
        if (!ReadRunPicture(pictures, f, &image))
            break;
        const ColourSpot player = FindColour(image, IsPlayerPaint, 160, 240, 480, 480);
        const ColourSpot rival = FindColour(image, IsRivalPaint, 0, 0, 640, 480);
        const bool centred = rival.pixels > 1000 && std::fabs(rival.x - 320.0) < 60.0 && rival.y > 240.0 &&
                             rival.y < 400.0;
        seen.push_back({f, player.pixels > 5000, centred});
    }
    ASSERT_GE(seen.size(), 40u) << "the run ended before frame " << kFirst + 40 * kStep;
    const auto chasing = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.chase; });
    ASSERT_NE(chasing, seen.end()) << "no picture shows the chasing camera's view";
    const auto cut = std::find_if(chasing, seen.end(), [](const Seen& s) { return !s.chase; });
    ASSERT_NE(cut, seen.end()) << "the chasing camera's view never went";
    const auto back = std::find_if(cut, seen.end(), [](const Seen& s) { return s.chase; });
    ASSERT_NE(back, seen.end()) << "the chasing camera's view did not come back";
    // 4 s at 60 frames a second is 24 pictures 10 frames apart (one more or less at its ends).
    const int shotPictures = int(back - cut);
    EXPECT_GE(shotPictures, 23) << "the shot was pictured from frame " << cut->frame << " " << shotPictures << " time(s)";
    EXPECT_LE(shotPictures, 25) << "the shot was pictured from frame " << cut->frame << " " << shotPictures << " time(s)";
    for (auto s = std::next(cut); s != back; ++s)
        EXPECT_TRUE(s->rival) << "frame " << s->frame << " of the shot does not show the rival's car in the middle";
    for (auto s = back; s != seen.end(); ++s)
        EXPECT_FALSE(s->rival) << "frame " << s->frame << " after the shot shows the rival's car in the middle";
}

TEST(CameraProgram, AJumpOffTheRampGetsTheRoadsideShotForTwiceItsFlight)
{
    const cafs::path base = program_process::FreshTestFolder({"home", "runtime"});
    const cafs::path content = base / "content";
    ASSERT_TRUE(MakeDemoContent(base, content));
    // The throttle held from the go, and the program's drive (--drive-to) keeping the car on the
    // north street's line westwards, past the loop's corner where the race turns south, through
    // the gap between the buildings beyond it, up the ramp and through the air, running by any
    // car ahead on its way in the next lane; it drives on flat out past where it lands and then
    // slows to 15 m/s and stops. The race is the checkpoint race on the circuit's loop, which has
    // no traffic and no police: in the circuit a patrol car's head-on ram stops the car on the
    // north street 10.5 s after the go, short of the ramp. (Held blind, the throttle left the car
    // to the drift the pack's first touch gives it: with a touch of right timed to straighten it,
    // it met a traffic car on the north street, and once that moved, it drifted into the building
    // beside the gap at 34 m/s.)
    const program_process::Finished run =
        PlayRace(base, content, "demo_checkpoint", "at 0 key 200 down\n", "race",
                 {"--drive-to", "-80,200,80,pass/-180,200,80/-230,200,15"});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<std::string> toShot = CutsToTheRoadsideShot(run.out);
    const std::vector<std::string> fromShot = CutsBackFromTheRoadsideShot(run.out);
    ASSERT_EQ(toShot.size(), 1u) << "the jump did not cut to the roadside shot once\n" << run.out;
    ASSERT_EQ(fromShot.size(), 1u) << "the roadside shot did not hand back to the chasing camera\n" << run.out;
    const CameraRunShot chase = ReadCameraRunShot(toShot[0]);
    const CameraRunShot shot = ReadCameraRunShot(fromShot[0]);
    EXPECT_GT(chase.carMetres, 3.0) << toShot[0];
    EXPECT_LT(chase.carMetres, 10.0) << toShot[0];
    EXPECT_LT(chase.carDegrees, 15.0) << toShot[0];
    // Some 1.4 s in the air: a shot of about 2.8 s (a flight whose landing the measurement missed
    // would run on to its 3 s horizon, and the shot to its longest, 4 s).
    EXPECT_GT(shot.after, 2.0) << fromShot[0];
    EXPECT_LT(shot.after, 3.5) << fromShot[0];
    EXPECT_NEAR(shot.at - chase.at, shot.after, 0.05) << fromShot[0];
    // Its first picture is taken from a spot ahead, by where the car comes down, far from where
    // the chasing camera stood, looking at the car in the air; to its last it keeps the car on its
    // axis.
    EXPECT_GT(shot.firstCarMetres, 20.0) << fromShot[0];
    EXPECT_GT(std::hypot(shot.firstX - chase.x, shot.firstY - chase.y), 20.0) << fromShot[0];
    EXPECT_LT(shot.firstCarDegrees, 5.0) << fromShot[0];
    EXPECT_LT(shot.carDegrees, 10.0) << fromShot[0];
}

TEST(CameraProgram, ACrashInTheSprintGetsTheRoadsideShotOfTheCarForThreeAndAHalfSeconds)
{
    const cafs::path base = program_process::FreshTestFolder({"home", "runtime"});
    const cafs::path content = base / "content";
    ASSERT_TRUE(MakeDemoContent(base, content));
    // The throttle held from the go, and the program's drive (--drive-to) keeping the car on a
    // line down the sprint's first street at up to about 42 m/s, past the corner where the race
    // turns north, and into the middle of the face of the building that stands beyond it south of
    // the street's line (x 330.5, z -19.5 to -5.5). The line first holds the lane the car starts
    // in for 110 m, running by any traffic car ahead on its way in the next lane, while the pack
    // pulls out beside and ahead of it, then runs straight for the face, leaving the street short
    // of the corner, clear of the cars that turn there among the traffic the sprint's density asks
    // for; the last point, in front of the face, is where the drive ends, so the wreck is not
    // driven on after the crash. (With the throttle alone the car goes where the pack's first
    // touch turns it: among the traffic it drifted south off the street and struck a building's
    // side at 37 m/s a glancing blow that left it too fast for the crash. On a line straight from
    // the grid to the corner it ran into the back of the leading racer 70 m along the street. Cut
    // across to the street's southern lane in the first 110 m, it met the pack's cars beside it
    // twice and reached the corner at 22 m/s; running by traffic on the second leg too, it hit the
    // face at 37 m/s and the shot's last picture had the car 10 degrees off its axis.)
    const program_process::Finished run =
        PlayRace(base, content, "demo_sprint", "at 0 key 200 down\n", "race",
                 {"--drive-to", "150,1.5,80,pass/322,-12.3,80/327,-12.5,80"}, "2400");
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<std::string> toShot = CutsToTheRoadsideShot(run.out);
    const std::vector<std::string> fromShot = CutsBackFromTheRoadsideShot(run.out);
    ASSERT_EQ(toShot.size(), 1u) << "the crash did not cut to the roadside shot once\n" << run.out;
    ASSERT_EQ(fromShot.size(), 1u) << "the roadside shot did not hand back to the chasing camera\n" << run.out;
    const CameraRunShot chase = ReadCameraRunShot(toShot[0]);
    const CameraRunShot shot = ReadCameraRunShot(fromShot[0]);
    // Up to the crash the chasing camera stood a few metres behind the car, looking at it.
    EXPECT_GT(chase.after, 10.0) << toShot[0];
    EXPECT_GT(chase.carMetres, 3.0) << toShot[0];
    EXPECT_LT(chase.carMetres, 10.0) << toShot[0];
    EXPECT_LT(chase.carDegrees, 15.0) << toShot[0];
    // The shot lasts the crash camera's 3.5 s, and it keeps turning to the car: the car lies on its
    // axis in its first picture and its last.
    EXPECT_NEAR(shot.after, 3.5, 0.05) << fromShot[0];
    EXPECT_NEAR(shot.at - chase.at, 3.5, 0.05) << fromShot[0];
    EXPECT_LT(shot.firstCarDegrees, 20.0) << fromShot[0];
    EXPECT_LT(shot.carDegrees, 5.0) << fromShot[0];

    // The crash's launch is a push, not a fling through the wall: the car, sampled every tick of
    // the run, was never faster than the flat-out 42-43 m/s it hit the wall with.
    const size_t top = run.out.find(", top speed ");
    ASSERT_NE(top, std::string::npos) << run.out;
    const double topSpeed = std::atof(run.out.c_str() + top + std::strlen(", top speed "));
    EXPECT_GT(topSpeed, 35.0) << "the car did not reach the wall flat out";
    EXPECT_LT(topSpeed, 45.0) << "the crash threw the car faster than it drove";

    // The totalled car is out of the race: the race ends for it once the shot has ended, and its
    // results (the program's and the results screen's) say so; the others did not finish.
    const size_t results = run.out.find("race: results of \"demo_sprint\"");
    ASSERT_NE(results, std::string::npos) << "the race did not end for the totalled car\n" << run.out;
    EXPECT_NE(run.out.find("Player               totalled (player)", results), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("race:   1. ", results), std::string::npos) << "a racer finished after the player was out\n"
                                                                     << run.out;
    const size_t screen = run.out.find("front end: post-race: results shown (race type 0, not won) titled "
                                       "\"~MISSION_FAIL_TOTALLED\"");
    ASSERT_NE(screen, std::string::npos) << run.out;
    EXPECT_GT(screen, run.out.find(fromShot[0])) << "the results came up before the crash shot ended";
    EXPECT_NE(run.out.find("race: back to free roaming", screen), std::string::npos) << run.out;
}

TEST(CameraProgram, LookingBackTurnsTheCameraRoundInACutTheRendererDrawsSharp)
{
    const cafs::path base = program_process::FreshTestFolder({"home", "runtime"});
    const cafs::path content = base / "content";
    ASSERT_TRUE(MakeDemoContent(base, content));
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
        ProgramEnvironment(base),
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

TEST(CameraProgram, PassingAPatrolCarPastSixtyMetresASecondGetsTheSpeedShot)
{
    const cafs::path base = program_process::FreshTestFolder({"home", "runtime"});
    const cafs::path content = base / "content";
    ASSERT_TRUE(MakeDemoContent(base, content));
    const cafs::path pictures = base / "pictures";
    cafs::create_directories(pictures);
    // A picture every 5 frames from the 1100th (the car racing along the highway towards the patrol
    // car) to the 1700th (the chasing camera's again, near the finish).
    constexpr int kFirst = 1100, kLast = 1700, kStep = 5;
    const std::string frames = PictureFrames(kFirst, kLast, kStep);
    // The throttle held from 13 frames (0.22 s) after the go. (The traffic the race's density asks
    // for rides the westbound lanes the shot's camera looks along, a lane's width off its line:
    // from the go itself, a traffic car came between the shot's last spot and the car and hid it
    // in the shot's last pictures; from half a second on, traffic cars stand about the car in the
    // shot's first pictures, a shaded deep blue beside the light bar's or white paint beside the
    // car's; from a quarter second, with the car standing on its springs at the start, it came into
    // the shot 87 pixels off its axis, small behind a traffic car.)
    const program_process::Finished run =
        PlayRace(base, content, "demo_highway_patrol", "at 13 key 200 down\n", "race",
                 {"--device", "gl", "--pictures", pictures.string(), "--picture-frames", frames});
    if (run.status == 2 && run.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("race: \"demo_highway_patrol\" starts from the quick-race hub"), std::string::npos)
        << run.out;

    // The patrol car is the one police car out, from the checkpoint on (no other cop joins it).
    int policeSeconds = 0;
    for (const std::string& line : CameraRunLines(run.out, "traffic: ")) {
        const size_t at = line.rfind(", ");
        int police = -1;
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, ", %d police vehicle(s) out", &police), 1) << line;
        EXPECT_LE(police, 1) << line;
        policeSeconds += police == 1 ? 1 : 0;
    }
    EXPECT_GE(policeSeconds, 3) << run.out;

    // One cut from the chasing camera to the roadside shot, and back after the speed shot's 2 s.
    const std::vector<std::string> toShot = CutsToTheRoadsideShot(run.out);
    const std::vector<std::string> fromShot = CutsBackFromTheRoadsideShot(run.out);
    ASSERT_EQ(toShot.size(), 1u) << "passing the patrol car did not cut to the speed shot once\n" << run.out;
    ASSERT_EQ(fromShot.size(), 1u) << "the speed shot did not hand back to the chasing camera\n" << run.out;
    const CameraRunShot chase = ReadCameraRunShot(toShot[0]);
    const CameraRunShot shot = ReadCameraRunShot(fromShot[0]);
    EXPECT_GT(chase.carMetres, 3.0) << toShot[0];
    EXPECT_LT(chase.carMetres, 10.0) << toShot[0];
    EXPECT_LT(chase.carDegrees, 15.0) << toShot[0];
    EXPECT_NEAR(shot.after, 2.0, 0.05) << fromShot[0];
    EXPECT_NEAR(shot.at - chase.at, 2.0, 0.05) << fromShot[0];
    // The cut comes where the patrol car was placed: the chasing camera, a few metres behind the
    // car, last stood by the patrol's start. (The switch lines give places in the world's axes: x
    // across the highway, y along it westwards, the start marker's x negated.)
    EXPECT_NEAR(-chase.y, nrtools::kDemoHighwayPatrolStartX, 15.0) << toShot[0];
    EXPECT_NEAR(chase.x, nrtools::kDemoHighwayPatrolLaneZ, 5.0) << toShot[0];
    // The car was past 60 m/s when the cut came: the race's last line before it says so (the car
    // gathers speed all the way).
    const size_t cut = run.out.find(toShot[0]);
    double speedBefore = 0.0;
    for (const std::string& line : CameraRunLines(run.out.substr(0, cut), "race: ")) {
        int second = 0;
        double speed = 0.0, toGo = 0.0;
        if (std::sscanf(line.c_str(), "race: %d s: 1. Player %lf m/s %lf m to go", &second, &speed, &toGo) == 3)
            speedBefore = speed;
    }
    EXPECT_GT(speedBefore, 60.0) << run.out.substr(0, cut);
    // Its first picture is taken from far ahead by the road, far from where the chasing camera
    // stood, with the car coming on its axis; to its last it keeps the car on its axis.
    EXPECT_GT(shot.firstCarMetres, 40.0) << fromShot[0];
    EXPECT_GT(std::hypot(shot.firstX - chase.x, shot.firstY - chase.y), 40.0) << fromShot[0];
    EXPECT_LT(shot.firstCarDegrees, 5.0) << fromShot[0];
    EXPECT_LT(shot.carDegrees, 10.0) << fromShot[0];

    // The car runs by the patrol car and on to the finish.
    const std::vector<std::string> results = CameraRunLines(run.out, "race:   ");
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results[0].find("race:   1. Player "), 0u) << results[0];

    // The pictures. The chasing camera's show its mirror and the quick car's white back big in the
    // lower middle; in its last second before the cut the patrol car's light bar is in the picture
    // ahead of the car (above it, near the middle across). The shot's, from far ahead by the road on
    // a long lens, show the quick car coming on the camera's axis beside the patrol car, in the
    // middle across and growing as it nears, till it runs by the camera about 1.3 s in; the camera
    // then stands far ahead again and the shot ends with the car in the middle once more.
    struct Seen {
        int frame;
        bool chase;
        ColourSpot car, blue, red;
    };
    std::vector<Seen> seen;
    for (int f = kFirst; f <= kLast; f += kStep) {
        reference_picture::Image image;
        if (!ReadRunPicture(pictures, f, &image))
            break;
        // (The paint below the sky line: the sky and the HUD's digits stay out of it.)
        seen.push_back({f, FindColour(image, IsMirrorLining, 240, 80, 400, 104).pixels > 2000,
                        FindColour(image, IsQuickCarPaint, 0, 120, 640, 480),
                        FindColour(image, IsLightBarBlue, 0, 0, 640, 480),
                        FindColour(image, IsLightBarRed, 0, 0, 640, 480)});
    }
    ASSERT_GE(seen.size(), size_t((kLast - kFirst) / kStep)) << "the run ended before frame " << kLast;
    const auto chasing = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.chase; });
    ASSERT_NE(chasing, seen.end()) << "no picture shows the chasing camera's view";
    const auto cutAt = std::find_if(chasing, seen.end(), [](const Seen& s) { return !s.chase; });
    ASSERT_NE(cutAt, seen.end()) << "the chasing camera's view never went";
    const auto back = std::find_if(cutAt, seen.end(), [](const Seen& s) { return s.chase; });
    ASSERT_NE(back, seen.end()) << "the chasing camera's view did not come back";
    // 2 s at 60 frames a second is 24 pictures 5 frames apart (one more or less at its ends).
    const int shotPictures = int(back - cutAt);
    EXPECT_GE(shotPictures, 23) << "the shot was pictured from frame " << cutAt->frame << " " << shotPictures
                                << " time(s)";
    EXPECT_LE(shotPictures, 25) << "the shot was pictured from frame " << cutAt->frame << " " << shotPictures
                                << " time(s)";
    ASSERT_GE(cutAt - chasing, 12) << "the chasing camera was pictured for less than a second before the cut";
    ASSERT_GE(shotPictures, 20);

    // A police light bar: both its halves, side by side.
    const auto lightBar = [](const Seen& s) {
        return s.blue.pixels >= 5 && s.red.pixels >= 5 && std::fabs(s.blue.x - s.red.x) < 60.0 &&
               std::fabs(s.blue.y - s.red.y) < 20.0;
    };
    // In the second before the cut, the car big in the lower middle; in its last half second the
    // patrol car ahead of it (above it in the picture, near the middle across).
    for (auto s = cutAt - 12; s != cutAt; ++s) {
        EXPECT_GT(s->car.pixels, 3000) << "frame " << s->frame << " of the chasing camera does not show the car";
        EXPECT_NEAR(s->car.x, 320.0, 60.0) << "frame " << s->frame;
        EXPECT_GT(s->car.y, 240.0) << "frame " << s->frame;
    }
    for (auto s = cutAt - 6; s != cutAt; ++s)
        EXPECT_TRUE(lightBar(*s) && s->red.y < s->car.y - 40.0 && std::fabs(s->red.x - 320.0) < 100.0)
            << "frame " << s->frame << ", just before the cut, does not show the patrol car ahead of the car";

    // The shot's first 1.25 s: the car in the middle across, in the lower half, growing; the patrol
    // car beside it in the first pictures.
    const auto nearing = cutAt + 15;
    for (auto s = cutAt; s != nearing; ++s) {
        EXPECT_GT(s->car.pixels, 1000) << "frame " << s->frame << " of the shot does not show the car";
        EXPECT_NEAR(s->car.x, 320.0, 80.0) << "frame " << s->frame << " of the shot";
        EXPECT_GT(s->car.y, 240.0) << "frame " << s->frame << " of the shot";
        EXPECT_LT(s->car.y, 400.0) << "frame " << s->frame << " of the shot";
    }
    for (auto s = cutAt; s != cutAt + 3; ++s)
        EXPECT_TRUE(lightBar(*s)) << "frame " << s->frame << " of the shot does not show the patrol car by the car";
    const double firstPaint = (cutAt[0].car.pixels + cutAt[1].car.pixels + cutAt[2].car.pixels) / 3.0;
    const double nearPaint = (nearing[-3].car.pixels + nearing[-2].car.pixels + nearing[-1].car.pixels) / 3.0;
    EXPECT_GT(nearPaint, 1.5 * firstPaint) << "the car did not grow in the shot from frame " << cutAt->frame << " to "
                                           << nearing[-1].frame;
    // Its last pictures: the car in the middle across again, far off.
    for (auto s = back - 3; s != back; ++s) {
        EXPECT_GT(s->car.pixels, 500) << "frame " << s->frame << " at the shot's end does not show the car";
        EXPECT_NEAR(s->car.x, 320.0, 80.0) << "frame " << s->frame << " at the shot's end";
    }
}
