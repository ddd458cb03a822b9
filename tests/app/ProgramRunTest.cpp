// The program as a user runs it: nightrun on the demo content, damaged one file at a time. Every
// damage is said on standard error naming the file, the exit status tells whether the run could go
// on, and no run hangs (each is killed after a time limit, which fails the case).
#include "ProgramProcess.h"
#include "LampPicture.h"
#include "ReferencePicture.h"
#include "HudPicture.h"
#include "RaceLines.h"

#include "demo/DemoFrontEnd.h"
#include "demo/DemoFrontEndArt.h"
#include "demo/DemoFrontEndDrive.h"
#include "demo/DemoFrontEndDriveShop.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoAdaptiveDifficulty.h"
#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarPlates.h"
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoDistricts.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoVehicleSpecs.h"
#include "demo/DemoCars.h"
#include "demo/DemoMapMovies.h"
#include "demo/DemoFrontEndDriveGarage.h"
#include "demo/DemoScreenMovies.h"
#include "demo/DemoWorldMeshes.h"
#include "formats/DiscWriter.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/core/attrib/AttribKey.h"
#include "formats/GameDbImageWriter.h"
#include "formats/SaveImageWriter.h"
#include "formats/fng/FengPackageWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "support/WavSamples.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using reference_picture::ReadPngPixels;

// exit status; -1 when the program was killed (a hang)
using RunResult = program_process::Finished;

using program_process::ReadText;

// Runs `program arguments...` in `folder` with the environment given, stdout and stderr sent to
// files; killed after `limit`.
RunResult RunProgram(const std::vector<std::string>& words, const fs::path& folder,
               const std::vector<std::pair<std::string, std::string>>& environment,
               std::chrono::seconds limit = std::chrono::seconds(180))
{
    return program_process::Run(words, folder, environment,
                                folder.parent_path() / (folder.filename().string() + ".out"),
                                folder.parent_path() / (folder.filename().string() + ".err"), limit);
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }

    // Fresh demo content in its own folder.
    fs::path Content(const std::string& name)
    {
        const fs::path folder = mBase / name;
        fs::remove_all(folder);
        const RunResult made = RunProgram({MAKE_DEMO_CONTENT, folder.string()}, mBase, {});
        EXPECT_EQ(made.status, 0) << made.err;
        return folder;
    }

    // The environment of a run whose home is the test folder's `home`.
    std::vector<std::pair<std::string, std::string>> Environment(const std::string& home = "home") const
    {
        const fs::path h = mBase / home;
        fs::create_directories(h);
        return {{"HOME", h.string()},
                {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
                {"NIGHTRUN_REGISTRY", (h / "registry").string()},
                {"NIGHTRUN_DOCUMENTS", (h / "Documents").string()},
                {"NIGHTRUN_LOCAL_APPDATA", (h / "appdata").string()}};
    }

    RunResult Nightrun(const fs::path& content, std::vector<std::pair<std::string, std::string>> extra = {})
    {
        auto environment = Environment();
        environment.insert(environment.end(), extra.begin(), extra.end());
        return RunProgram({NIGHTRUN_PROGRAM, "--frames", "10"}, content, environment);
    }

    fs::path mBase;
};

void Replace(const fs::path& file, const std::function<void(const fs::path&)>& by)
{
    fs::remove_all(file);
    by(file);
}

void Fifo(const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }
void Folder(const fs::path& p) { fs::create_directories(p); }

// Writes the 32-bit `value` `at` bytes into the file `path` names on the demo disc in `content`,
// in place in the disc's first archive (its directory entry: 24 bytes of key, archive, position in
// 2,048-byte units, sector, size, unused); "" when written, else why not.
std::string PatchDiscWord(const fs::path& content, const char* path, size_t at, uint32_t value)
{
    const std::string directory = ReadText(content / "SKD" / "ZDIR.BIN");
    const uint32_t key = nrtools::DiscNameKey(path);
    auto u32 = [&](size_t from) {
        uint32_t v = 0;
        std::memcpy(&v, directory.data() + from, 4);
        return v;
    };
    size_t entry = directory.size();
    for (size_t from = 0; from + 24 <= directory.size(); from += 24)
        if (u32(from) == key)
            entry = from;
    if (entry >= directory.size())
        return std::string(path) + " is not on the disc";
    if (u32(entry + 4) != 0)
        return std::string(path) + " is not in the first archive";
    std::fstream archive(content / "SKD" / "ZZDATA0.BIN", std::ios::in | std::ios::out | std::ios::binary);
    if (!archive.is_open())
        return "the first archive does not open";
    archive.seekp(std::streamoff(u32(entry + 8)) * 2048 + std::streamoff(at));
    archive.write(reinterpret_cast<const char*>(&value), 4);
    return archive ? "" : "the write failed";
}

} // namespace

TEST_F(Program, RunsOnTheDemoContentWithoutAComplaint)
{
    const RunResult run = Nightrun(Content("intact"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("nightrun: stage LoadGlobalBBundle"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("exit status 0"), std::string::npos) << run.out;
    // The boot flow loads no track: the simulation says so, with both game states registered.
    EXPECT_NE(run.out.find("nightrun: simulation: not started (no track was loaded); 2 game-state class(es)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("missing"), std::string::npos) << run.err;
}

// Run long enough, the headless run launches the game: with no front end it loads the track at
// once (the region bundle, and the sections the render world streams), the game state starts the simulation and spawns the player's car
// through the vehicle factory, which makes it: the car part database of the global bundle knows its
// car type, so the world's car type registry has its record and the budget its cost. The traffic
// manager's cars follow as the simulation ticks (how many ticks run depends on the machine's pace).
TEST_F(Program, TheHeadlessRunStartsTheGameAndMakesThePlayersCar)
{
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "600"}, Content("launched"), Environment());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* said : {"nightrun: stage LaunchGameStage", "nightrun: stage LoadGamePlay",
                             "nightrun: simulation: started 1 time(s) with CareerGame",
                             // The report names the car, where it is and the behaviours it runs.
                             "; vehicle \"ptn_901_tur_06\" (driver class 0) at (",
                             ") with RBVehicle, EngineRacer, ChassisHuman"})
        EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
    // The player's car (55 budget units) and, once the simulation has ticked a little, the traffic
    // manager's cars (the demo's traffic car, 35 units each, its car type the second record).
    const size_t at = run.out.find("vehicles: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    unsigned made = 0, refused = 1, alive = 0, units = 0, asked = 0, loaded = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "vehicles: %u made, %u refused (last result flags 0x0), %u alive, budget %u of 1000",
                          &made, &refused, &alive, &units),
              4)
        << run.out;
    EXPECT_GE(made, 1u);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(alive, made);
    EXPECT_EQ(units, 55u + 35u * (made - 1)) << run.out;
    const size_t types = run.out.find(" car type record(s) asked for, ");
    ASSERT_NE(types, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.rfind("; ", types) + 2, "%u car type record(s) asked for, %u loaded", &asked,
                          &loaded),
              2)
        << run.out;
    EXPECT_EQ(asked, made > 1 ? 2u : 1u) << run.out;
    EXPECT_EQ(loaded, asked);
    // The global bundle's car part database, as the run leaves it: every demo car type, the one
    // part pack, and the two chunks of tables it keeps for readers outside it (a key per car type;
    // 32 words of ids, then a base-name key per car type).
    const size_t database = run.out.find("; car part database: ");
    ASSERT_NE(database, std::string::npos) << run.out;
    unsigned carTypes = 0, parts = 0, packs = 0, overrides = 0, kept = 0, first = 0, second = 0, sorted = 0, of = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + database,
                          "; car part database: %u car type(s), %u part(s) in %u pack(s), %u slot override(s), kept "
                          "tables of %u byte(s) and %u + %u byte(s), part records sorted by car type in %u of the %u "
                          "pack(s)",
                          &carTypes, &parts, &packs, &overrides, &kept, &first, &second, &sorted, &of),
              9)
        << run.out.substr(database, 300);
    const unsigned demoTypes = unsigned(nrtools::DemoCarTypes().size());
    EXPECT_EQ(carTypes, demoTypes);
    EXPECT_EQ(packs, 1u);
    EXPECT_GE(parts, demoTypes);
    EXPECT_EQ(kept, 4 * demoTypes);
    EXPECT_EQ(first, 128u);
    EXPECT_EQ(second, 4 * demoTypes);
    // The demo's part pack lists its records by car type, so a car type's parts are found by
    // bisection rather than by walking every record.
    EXPECT_EQ(sorted, 1u);
    EXPECT_EQ(of, 1u);
    EXPECT_EQ(run.err.find("part records not sorted by car type"), std::string::npos) << run.err;
    // The motion seat is fed the player's car as it drives: its engine's speed (at least idle) and
    // its gear, whether or not a seat's library is there to take them.
    const size_t seat = run.out.find("motion seat: ");
    ASSERT_NE(seat, std::string::npos) << run.out;
    const std::string seatLine = run.out.substr(seat, run.out.find('\n', seat) - seat);
    const size_t fed = seatLine.find(" car state(s) fed, the last at ");
    ASSERT_NE(fed, std::string::npos) << seatLine;
    unsigned states = 0, rpm = 0;
    int gear = -1;
    ASSERT_EQ(std::sscanf(seatLine.c_str() + seatLine.rfind("; ", fed) + 2,
                          "%u car state(s) fed, the last at %u rpm in gear %d", &states, &rpm, &gear),
              3)
        << seatLine;
    EXPECT_GE(states, 1u) << seatLine;
    EXPECT_GT(rpm, 0u) << seatLine;
    EXPECT_GE(gear, 0) << seatLine;
}

// The car packs' headers are read at boot from the car loader's boot image, a memory-file image in
// the disc's first archive that holds the header of every car type's geometry pack. An image that
// does not hold what it claims is named and given back; the headers are then read from the packs'
// own files and the player's car is made just the same.
TEST_F(Program, TheCarPacksHeadersComeFromTheirBootImageAndADamagedImageIsNamed)
{
    const uint32_t types = uint32_t(nrtools::DemoCarTypes().size());
    struct Case {
        const char* what;
        size_t at;      // byte of the image to change (the entry count, entry 0's bytes present)
        uint32_t value;
        const char* said;
    } cases[] = {
        {"intact", 0, 0, nullptr},
        {"count past its end", 12, 0x00FFFFFFu, "resident group claims more entries than it holds"},
        {"entry outside it", 16 + 12, 0x7FFFFFF0u, "resident group entry 0 lies outside the group"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path content = Content("car-headers-" + std::to_string(n++));
        if (c.said != nullptr) {
            ASSERT_EQ(PatchDiscWord(content, nrtools::kDemoCarHeadersImagePath, c.at, c.value), "");
        }
        const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "600"}, content, Environment());
        EXPECT_EQ(run.status, 0) << run.err;
        unsigned all = 0, fromImage = 0;
        const size_t at = run.out.find(" car pack header(s) loaded, ");
        ASSERT_NE(at, std::string::npos) << run.out;
        ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.rfind("cars: ", at),
                              "cars: %u car pack header(s) loaded, %u of them from Global\\CarHeadersMemoryFile.bin", &all,
                              &fromImage),
                  2)
            << run.out;
        EXPECT_EQ(all, types) << run.out;
        EXPECT_EQ(fromImage, c.said == nullptr ? types : 0u) << run.out;
        EXPECT_NE(run.out.find("; vehicle \"ptn_901_tur_06\" (driver class 0) at ("), std::string::npos) << run.out;
        if (c.said == nullptr) {
            EXPECT_EQ(run.err.find("CarHeadersMemoryFile"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find(std::string("Global\\CarHeadersMemoryFile.bin: ") + c.said), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Global\\CarHeadersMemoryFile.bin: no memory-file image; the car packs' headers are "
                                   "read from their files"),
                      std::string::npos)
                << run.err;
        }
        std::error_code ec;
        fs::remove_all(content, ec);
    }
}

// The licence plates' two files are read whole at boot and stay resident; a plate file whose
// chunks do not tile it is named and left out (nothing is read past its bytes), and the race
// goes on without it.
TEST_F(Program, ThePlateFilesLoadAtBootAndADamagedOneIsNamedAndLeftOut)
{
    struct Case {
        const char* what;
        bool damaged;
    } cases[] = {{"intact", false}, {"geometry damaged", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path content = Content("plates-" + std::to_string(n++));
        // The geometry file's first chunk claims far more bytes than the file holds.
        if (c.damaged) {
            ASSERT_EQ(PatchDiscWord(content, nrtools::kDemoPlateGeometryPath, 4, 0x7FFFFFF0u), "");
        }
        const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "300"}, content, Environment());
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string geometry = std::string("cars: ") + nrtools::kDemoPlateGeometryPath + " loaded (" +
                                     std::to_string(nrtools::DemoPlateGeometryFile().size()) + " bytes)";
        const std::string textures = std::string("cars: ") + nrtools::kDemoPlateTexturesPath + " loaded (" +
                                     std::to_string(nrtools::DemoPlateTexturesFile().size()) + " bytes)";
        EXPECT_NE(run.out.find(textures), std::string::npos) << run.out;
        const std::string refused = std::string(nrtools::kDemoPlateGeometryPath) +
                                    ": its chunks do not tile the file; the cars carry no licence plates from it";
        if (c.damaged) {
            EXPECT_EQ(run.out.find(geometry), std::string::npos) << run.out;
            EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.out.find(geometry), std::string::npos) << run.out;
            EXPECT_EQ(run.err.find("PLATES"), std::string::npos) << run.err;
        }
        EXPECT_NE(run.out.find("; vehicle \"ptn_901_tur_06\" (driver class 0) at ("), std::string::npos) << run.out;
        std::error_code ec;
        fs::remove_all(content, ec);
    }
}

// The line of `text` that begins with `prefix`, without its end of line ("" when there is none).
std::string LineStartingWith(const std::string& text, const std::string& prefix)
{
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::string();
}

// The ticks of the 600-frame demo drive from a fresh profile (the career hub saves the career as
// the career's free roam begins, which takes frames before the first tick).
constexpr unsigned kDemoRunTicks = 494;

// The demo run as `make run` plays it: 600 frames of 1/60 s each with the demo's drive script. The
// start does not wait on the subsystems that are not installed (and says which), so the simulation
// runs: every tick steps the physics world once, and the run ends with its summary. Every frame
// lasting the same game time, two runs print the same summary.
TEST_F(Program, TheDemoRunTicksTheSimulationAndStepsThePhysicsEveryTick)
{
    const fs::path content = Content("drive");
    ASSERT_TRUE(fs::exists(content / "drive.txt"));
    const std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "600", "--fixed-frames", "--input-script",
                                            "drive.txt"};
    const RunResult run = RunProgram(words, content, Environment());
    ASSERT_EQ(run.status, 0) << run.err;
    // The car sound and car render connections are installed, so the start waits for the cars'
    // sounds and for their render data.
    EXPECT_EQ(run.err.find("the cars to be render-ready"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the cars' sounds (no sound system exists)"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("nightrun: simulation: started 1 time(s) with CareerGame, running; "), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("the start did not wait for the cars to be render-ready"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nightrun: cars: "), std::string::npos) << run.out;

    // The track streamer loads the region's sections around the start, the ground under it among
    // them, each with its world collision.
    const std::string streamed = LineStartingWith(run.out, "nightrun: render world: ");
    ASSERT_FALSE(streamed.empty()) << run.out;
    EXPECT_NE(streamed.find("region DEMO, stream TRACKS\\STREAMDEMO.BUN: 10 section(s) in its table"), std::string::npos)
        << streamed;
    EXPECT_NE(streamed.find(", 0 failed, 0 without world collision;"), std::string::npos) << streamed;
    for (const char* section : {" A6", " Y0", " Z0"})
        EXPECT_NE(streamed.find(section, streamed.find("(active:")), std::string::npos) << section << ": " << streamed;
    const std::string summary = LineStartingWith(run.out, "nightrun: run: ");
    ASSERT_FALSE(summary.empty()) << run.out;
    unsigned ticks = 0, steps = 0, contacts = 0, samples = 0;
    unsigned long long taskRuns = 0;
    ASSERT_EQ(std::sscanf(summary.c_str(), "nightrun: run: %u tick(s), %llu task run(s), %u physics step(s), %u contact",
                          &ticks, &taskRuns, &steps, &contacts),
              4)
        << summary;
    // The simulation runs for most of the 600 frames, one tick a frame, and the physics world
    // steps once in each tick. The rest is the same every run, as every load ends on the frame it
    // would on any machine: the boot, the front end's title and main menu take 91 frames and the
    // game's loading 12 before the first tick (the career's own car, which the start makes, has no
    // vinyl to composite; a change to the boot or the loading moves them).
    EXPECT_EQ(ticks, kDemoRunTicks) << summary;
    EXPECT_NE(run.out.find("nightrun: simulation: started 1 time(s) with CareerGame, running; " +
                           std::to_string(ticks + 12) + " frame(s) ran " + std::to_string(ticks) + " tick(s) of 1/60 s"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(steps, ticks) << summary;
    EXPECT_GT(taskRuns, 10ull * ticks) << summary;
    const size_t over = summary.find(" over ");
    ASSERT_NE(over, std::string::npos) << summary;
    ASSERT_EQ(std::sscanf(summary.c_str() + over, " over %u sample", &samples), 1) << summary;
    EXPECT_EQ(samples, steps) << summary; // the player's car is sampled after every step
    // The car is placed 1 m above the demo ground and falls onto it: it settles on its four wheels,
    // its body (0.55 m half height) held clear of the ground by the suspension, and does not fall
    // through.
    const size_t from = summary.find(" from (");
    ASSERT_NE(from, std::string::npos) << summary;
    float start[3] = {}, end[3] = {}, lowest = 0, topSpeed = 0;
    ASSERT_EQ(std::sscanf(summary.c_str() + from, " from (%f, %f, %f) to (%f, %f, %f), lowest height %f m, top speed %f",
                          &start[0], &start[1], &start[2], &end[0], &end[1], &end[2], &lowest, &topSpeed),
              8)
        << summary;
    EXPECT_FLOAT_EQ(start[1], 0.0f) << summary;
    EXPECT_LT(end[1], -0.05f) << summary;
    EXPECT_GT(end[1], -0.45f) << summary;
    // The landing's deepest dip depends on when the car's render data arrives (the start waits
    // for it), but stays well clear of the body's half height.
    EXPECT_GT(lowest, -0.5f) << summary;
    int wheels = -1;
    const size_t onGround = summary.find(" wheel(s) on the ground at the end");
    ASSERT_NE(onGround, std::string::npos) << summary;
    ASSERT_EQ(std::sscanf(summary.c_str() + summary.rfind(", ", onGround) + 2, "%d", &wheels), 1) << summary;
    EXPECT_EQ(wheels, 4) << summary;
    // The drive script's keys reach the car through the player's action queue: it drives forward
    // (down +z) some tens of metres, steers left then right and brakes.
    float drove = 0.0f;
    ASSERT_EQ(std::sscanf(summary.c_str() + summary.find("the player's car drove "), "the player's car drove %f m", &drove), 1)
        << summary;
    EXPECT_GT(drove, 30.0f) << summary;
    EXPECT_GT(end[2], 30.0f) << summary;
    EXPECT_GT(topSpeed, 8.0f) << summary;
    unsigned steered = 0, braked = 0;
    float maxTurn = 0.0f, endTurn = 0.0f, speedLost = 0.0f;
    const size_t driver = summary.find("; its driver steered in ");
    ASSERT_NE(driver, std::string::npos) << summary;
    ASSERT_EQ(std::sscanf(summary.c_str() + driver,
                          "; its driver steered in %u sample(s), the heading turning up to %f degrees (%f at the end), "
                          "and braked in %u, losing %f m/s",
                          &steered, &maxTurn, &endTurn, &braked, &speedLost),
              5)
        << summary;
    EXPECT_GT(steered, 60u) << summary;  // a second of left, a second of right
    EXPECT_GT(maxTurn, 10.0f) << summary;
    EXPECT_GT(braked, 60u) << summary;   // most of the script's brake press, while moving
    EXPECT_GT(speedLost, 2.0f) << summary;
    // The summary is the last line but one (the last gives the exit status).
    const size_t last = run.out.rfind("nightrun: ");
    EXPECT_NE(run.out.find(summary + "\nnightrun: global memory file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("exit status 0", last), std::string::npos) << run.out;

    // The same run again (over the profile the first one saved, so its start takes other frames):
    // the car drives the same way. The drive script runs on the simulation's ticks, so up to the
    // shorter run's last tick the two drives are the same, and the longer run's car only rolls on
    // for its extra ticks at about the speed it ended with.
    const RunResult again = RunProgram(words, content, Environment());
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string repeated = LineStartingWith(again.out, "nightrun: run: ");
    ASSERT_NE(repeated.find("the player's car drove "), std::string::npos) << repeated;
    unsigned ticksAgain = 0;
    ASSERT_EQ(std::sscanf(repeated.c_str(), "nightrun: run: %u tick", &ticksAgain), 1) << repeated;
    // The boot finds the profile instead of making and saving one: a frame sooner to the first tick.
    EXPECT_EQ(ticksAgain, kDemoRunTicks + 1) << repeated;
    float droveAgain = 0.0f, endSpeed = 0.0f, endSpeedAgain = 0.0f;
    ASSERT_EQ(std::sscanf(repeated.c_str() + repeated.find("the player's car drove "), "the player's car drove %f m",
                          &droveAgain),
              1)
        << repeated;
    auto speedAtEnd = [](const std::string& line, float* speed) {
        const size_t at = line.find(" m/s at the end");
        return at != std::string::npos && std::sscanf(line.c_str() + line.rfind(", ", at) + 2, "%f", speed) == 1;
    };
    ASSERT_TRUE(speedAtEnd(summary, &endSpeed)) << summary;
    ASSERT_TRUE(speedAtEnd(repeated, &endSpeedAgain)) << repeated;
    const double extraSeconds = std::abs(double(ticksAgain) - double(ticks)) / 60.0;
    EXPECT_NEAR(double(droveAgain), double(drove), extraSeconds * std::max(endSpeed, endSpeedAgain) * 1.05 + 0.02)
        << summary << "\n" << repeated;
}

// An input script's wait for a screen: one that comes (the title, from the first frames on) lets the
// script go on and the run end as usual; one for a screen the program never shows fails the run
// once its bound has passed, ending it there, with the script, its line, the step and the screen
// named on standard error.
TEST_F(Program, AnInputScriptsWaitForAScreenThatNeverComesEndsTheRunAndFailsIt)
{
    const fs::path content = Content("screenwait");
    struct Case {
        const char* movie;
        int status;
        const char* said; // on standard output (status 0) or standard error (status 1)
    } cases[] = {
        {"Title", 0, "input script: line 3: the screen \"Title\" is up after "},
        {"NoSuchScreen", 1,
         "nightrun: input script wait.txt: line 3: waited 120 read(s) at step 5 for the screen \"NoSuchScreen\", "
         "which never came up; the run ends\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        std::ofstream(content / "wait.txt") << "keyboard demo keyboard\nmouse demo mouse\nat 5 wait " << c.movie
                                            << " within 120\nat 6 key 28 down\nat 8 key 28 up\n";
        const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "900", "--fixed-frames", "--input-script", "wait.txt"},
                                         content, Environment(), std::chrono::seconds(300));
        ASSERT_NE(run.status, -1) << "the program hung";
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_NE(run.out.find("exit status " + std::to_string(c.status)), std::string::npos) << run.out;
        std::smatch ran;
        ASSERT_TRUE(std::regex_search(run.out, ran, std::regex("\nnightrun: ([0-9]+) frame\\(s\\) ran"))) << run.out;
        const unsigned frames = unsigned(std::stoul(ran[1]));
        if (c.status == 0)
            EXPECT_GE(frames, 900u) << run.out;
        else // the wait began at the script's sixth read and ended the run 120 reads on
            EXPECT_LT(frames, 300u) << run.out;
    }
}

// The development keys of a run with --debug-keys: F9 gives the player the next car of the debug
// vehicle selection (the demo's racing cars, listed by name), and left Ctrl with F1 saves the
// player's car as the track's first hot position, in the tracks' folder of the content. Without
// the switch the same keys do nothing.
TEST_F(Program, TheDebugKeysGiveThePlayerTheNextSelectableCarAndSaveItsHotPosition)
{
    const fs::path content = Content("debugkeys");
    {
        std::ofstream script(content / "debugkeys.txt", std::ios::binary);
        script << "keyboard demo keyboard\nclock game\n"
                  "at 20 key 200 down\n"               // throttle
                  "at 60 key 67 down\nat 64 key 67 up\n" // F9: the next car
                  "at 150 key 200 up\n"
                  "at 160 key 29 down\nat 162 key 59 down\nat 166 key 59 up\nat 168 key 29 up\n"; // Ctrl+F1
    }
    std::vector<std::string> selectable;
    for (const nrtools::DemoCarType* car : nrtools::DemoRacingCars())
        selectable.push_back(car->name);
    selectable.push_back(nrtools::kDemoQuickCar); // the player's car on its own tuning
    std::sort(selectable.begin(), selectable.end());
    const fs::path hot = content / "TRACKS" / "HotPositionDEMO.HOT";
    for (const bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "with --debug-keys" : "without --debug-keys");
        fs::remove(hot);
        std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "400", "--fixed-frames", "--input-script",
                                          "debugkeys.txt"};
        if (keys)
            words.push_back("--debug-keys");
        const RunResult run = RunProgram(words, content, Environment());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string cars = LineStartingWith(run.out, "nightrun: cars: ");
        const size_t at = cars.find("; debug vehicle selection: ");
        ASSERT_NE(at, std::string::npos) << cars;
        const size_t open = cars.find(" car(s) (", at);
        ASSERT_NE(open, std::string::npos) << cars;
        const size_t first = open + std::strlen(" car(s) ("), close = cars.find(')', first);
        ASSERT_NE(close, std::string::npos) << cars;
        std::vector<std::string> names;
        std::stringstream list(cars.substr(first, close - first));
        for (std::string name; std::getline(list, name, ',');)
            names.push_back(name.substr(name.find_first_not_of(' ')));
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, selectable) << cars;
        ASSERT_GE(names.size(), 2u) << cars;
        const std::string driven = keys ? names[1] : std::string(nrtools::kDemoPlayerCar);
        ASSERT_NE(names[1], nrtools::kDemoPlayerCar) << "the next car must be another: " << cars;
        EXPECT_NE(cars.find(", the player drives " + driven), std::string::npos) << cars;
        if (!keys) {
            EXPECT_FALSE(fs::exists(hot)) << "no hot position saved";
            continue;
        }
        EXPECT_NE(cars.find(", showing " + names[1] + ","), std::string::npos) << cars;
        std::ifstream in(hot, std::ios::binary);
        ASSERT_TRUE(in) << hot;
        std::stringstream text;
        text << in.rdbuf();
        const std::string saved = text.str();
        const std::string header = "//\r\n// HotPosition - TRACKS\\HotPositionDEMO.HOT\r\n//\r\n\r\n";
        ASSERT_EQ(saved.compare(0, header.size(), header), 0) << saved;
        const std::string line = saved.substr(header.size());
        float x = 0, y = 0, z = 0, speed = -1;
        unsigned angle = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "HOTPOSITION: %f, %f, %f Angle = 0x%x Speed = %f", &x, &y, &z, &angle, &speed), 5)
            << saved;
        EXPECT_EQ(line.find("HOTPOSITION:", 1), std::string::npos) << "one position: " << saved;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << saved;
    }
}

// A track section written without its world collision pack: the streamer loads it, the run names
// the stream file and the section, and the player's car, placed over it, is held where it was put
// instead of falling; the run goes on to its end.
TEST_F(Program, ATrackSectionWithoutItsCollisionPackIsNamedAndNoCarFallsThroughIt)
{
    const fs::path content = mBase / "nocollision";
    const RunResult made = RunProgram({MAKE_DEMO_CONTENT, content.string(), "--no-collision-in", "6"}, mBase, {});
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "200", "--fixed-frames", "--input-script", "drive.txt"},
                                     content, Environment());
    ASSERT_NE(run.status, -1) << "the program hung";
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string said = "TRACKS\\STREAMDEMO.BUN: track section A6 holds no world collision pack";
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(said), run.err.rfind(said)) << "said more than once:\n" << run.err;
    EXPECT_EQ(run.err.find("section A5 holds no"), std::string::npos) << run.err;
    EXPECT_NE(LineStartingWith(run.out, "nightrun: render world: ").find(", 1 without world collision;"), std::string::npos)
        << run.out;
    const std::string summary = LineStartingWith(run.out, "nightrun: run: ");
    const size_t lowestAt = summary.find("lowest height ");
    ASSERT_NE(lowestAt, std::string::npos) << run.out;
    float lowest = -1000.0f;
    ASSERT_EQ(std::sscanf(summary.c_str() + lowestAt, "lowest height %f", &lowest), 1) << summary;
    EXPECT_GT(lowest, -2.0f) << summary;
}

// Each damage: what it does to the content folder, the exit status, and what standard error must say.
TEST_F(Program, DamagedContentIsNamedOnStandardErrorAndNeverHangs)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& content)> damage;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"empty content folder",
         [](const fs::path& c) {
             for (const auto& entry : fs::directory_iterator(c))
                 fs::remove_all(entry.path());
         },
         3,
         {"SKD\\ZDIR.BIN: no disc directory (missing or refused)",
          "GLOBAL\\ATTRIBUTES.BIN: the attribute database cannot be loaded"}},
        {"disc directory a FIFO", [](const fs::path& c) { Replace(c / "SKD/ZDIR.BIN", Fifo); }, 3,
         {"SKD/ZDIR.BIN: a FIFO, not a regular file; refused", "GLOBAL\\ATTRIBUTES.BIN: the attribute database"}},
        {"archive list a folder", [](const fs::path& c) { Replace(c / "SKD/NAMES.HOO", Folder); }, 3,
         {"SKD/NAMES.HOO: a directory, not a regular file; refused",
          "SKD\\NAMES.HOO: the archive list is missing or refused"}},
        {"bundle archive a FIFO", [](const fs::path& c) { Replace(c / "SKD/ZZDATA1.BIN", Fifo); }, 0,
         {"SKD/ZZDATA1.BIN: a FIFO, not a regular file; refused",
          "SKD\\ZZDATA1.BIN: missing or refused: the 3 file(s) SKD\\ZDIR.BIN places in it cannot be read"}},
        {"vault archive cut short", [](const fs::path& c) { fs::resize_file(c / "SKD/ZZDATA0.BIN", 100); }, 3,
         {"SKD\\ZZDATA0.BIN: 100 bytes, shorter than the", "GLOBAL\\ATTRIBUTES.BIN: the attribute database"}},
        {"disc directory cut short",
         [](const fs::path& c) { fs::resize_file(c / "SKD/ZDIR.BIN", fs::file_size(c / "SKD/ZDIR.BIN") - 5); },
         0, {"SKD\\ZDIR.BIN: the last 19 byte(s) make no whole entry and are ignored"}},
        // 5 GiB, sparse: once cut to 1 GiB and read into memory until the allocator gave up.
        {"disc directory of 5 GiB", [](const fs::path& c) { fs::resize_file(c / "SKD/ZDIR.BIN", 5ull << 30); }, 3,
         {"SKD\\ZDIR.BIN: 5368709120 bytes, more than the 2147483647 bytes a game file may have; refused"}},
        {"disc directory of 3 GiB", [](const fs::path& c) { fs::resize_file(c / "SKD/ZDIR.BIN", 3ull << 30); }, 3,
         {"SKD\\ZDIR.BIN: 3221225472 bytes, more than the 2147483647 bytes a game file may have; refused"}},
        {"archive a link out of the content folder",
         [](const fs::path& c) {
             fs::remove(c / "SKD/ZZDATA1.BIN");
             fs::create_symlink("/dev/zero", c / "SKD/ZZDATA1.BIN");
         },
         0, {"SKD/ZZDATA1.BIN: leads outside the content folder"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path content = Content("case" + std::to_string(n++));
        c.damage(content);
        const RunResult run = Nightrun(content);
        EXPECT_NE(run.status, -1) << "the program hung";
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& line : c.said)
            EXPECT_NE(run.err.find(line), std::string::npos) << "not said: " << line << "\nsaid:\n" << run.err;
        EXPECT_EQ(run.err.find("Out of memory"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(content / "MemoryExhausted.log"));
        std::error_code ec;
        fs::remove_all(content, ec);
    }
}

// A device node in place of a content file (made where the run may make devices).
TEST_F(Program, ADeviceInPlaceOfAContentFileIsRefusedByName)
{
    const fs::path content = Content("device");
    fs::remove(content / "SKD/ZDIR.BIN");
    if (mknod((content / "SKD/ZDIR.BIN").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
        GTEST_SKIP() << "making device nodes takes a privilege this run lacks";
    const RunResult run = Nightrun(content);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("SKD/ZDIR.BIN: a character device, not a regular file; refused"), std::string::npos)
        << run.err;
}

// A fatal stop keeps what was printed: standard output sent to a file holds the stage trace.
TEST_F(Program, AFatalStopKeepsTheStageTracePrintedBeforeIt)
{
    const fs::path content = Content("corrupt-bundle");
    // Garbage of the archive's own length, so the bundle is read whole and found corrupt.
    const auto length = fs::file_size(content / "SKD/ZZDATA1.BIN");
    {
        std::ofstream out(content / "SKD/ZZDATA1.BIN", std::ios::binary | std::ios::trunc);
        for (uintmax_t i = 0; i < length; ++i)
            out.put(char((i * 131 + 7) ^ (i >> 3)));
    }
    const RunResult run = Nightrun(content);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("GLOBAL\\GLOBALA.BUN"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("nightrun: stage AddBootFlowEventsStage"), std::string::npos) << run.out;
}

// The settings store: a FIFO in its place is refused and left alone; a value outside its range is
// read clamped and written back clamped.
TEST_F(Program, TheSettingsStoreIsNeverWaitedOnAndItsValuesAreClamped)
{
    const fs::path content = Content("settings");
    const fs::path registry = mBase / "home" / "registry";
    ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0);
    RunResult run = Nightrun(content);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("registry: a FIFO, not a regular file; the settings are not read, nor written back"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_fifo(registry));

    fs::remove(registry);
    std::ofstream(registry) << "HKLM\\software\\qv games\\skarda nightrun\tg_width\t4\tffffffff\n"
                            << "g_height=ffffffff\n";
    run = Nightrun(content);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("1 line(s) that hold no setting (the first is line 2)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("registry value \"g_Width\" = -1 lies outside 640-8192: read as 640"), std::string::npos)
        << run.err;
    const std::string written = ReadText(registry);
    EXPECT_NE(written.find("\tg_width\t4\t80020000\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("g_height="), std::string::npos) << written;
}

TEST_F(Program, ASecondInstanceSaysSoAndALockThatCannotBeMadeIsAFailure)
{
    const fs::path content = Content("instance");
    const fs::path lock = mBase / "runtime" / "SKD_Nightrun.lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    RunResult run = Nightrun(content);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("nightrun: another instance is running"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    close(fd);

    run = Nightrun(content, {{"NIGHTRUN_RUNTIME_DIR", (content / "SKD/ZDIR.BIN/locks").string()}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot tell whether another instance runs: the lock folder"), std::string::npos)
        << run.err;
}

// The fixed-frame demo run, played twice from the same start (fresh content, no saved profile),
// ends in the same state: the random stream's state, where every car is and what its AI does, the
// player's drive, the simulation's ticks and task runs, the game time the frames simulated and the
// stage trace, and the render thread's figures: the frames handed to it and presented, its passes,
// kicks and hand-offs, the deferred commands and what its frames drew (the colour grade's blends
// among them). Lines that state wall-clock figures (the window's keep-awake inputs) are left out.
TEST_F(Program, TwoFixedFrameRunsOfTheDemoDriveEndInTheSameState)
{
    const fs::path content = Content("repeat");
    const std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "600", "--fixed-frames", "--input-script",
                                            "drive.txt"};
    auto summaryOf = [](const std::string& out) {
        std::vector<std::string> lines;
        std::string stages;
        for (size_t at = 0; at < out.size();) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind("nightrun: stage ", 0) == 0)
                stages += line.substr(16) + " ";
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        lines.push_back("stages: " + stages);
        // The game time of the frames and the frames handed to the render thread and presented.
        lines.push_back(LineStartingWith(out, "nightrun: 600 frame(s) ran, "));
        for (const char* prefix : {"nightrun: input: ", "nightrun: simulation: ", "nightrun: physics: ",
                                   "nightrun: vehicle AI: ", "nightrun: run: ", "nightrun: render thread: "})
            lines.push_back(LineStartingWith(out, prefix));
        return lines;
    };
    std::vector<std::string> first;
    for (const char* documents : {"Documents", "Documents2"}) {
        auto environment = Environment();
        environment.emplace_back("NIGHTRUN_DOCUMENTS", (mBase / "home" / documents).string());
        const RunResult run = RunProgram(words, content, environment);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> summary = summaryOf(run.out);
        for (const std::string& line : summary)
            ASSERT_GT(line.size(), 24u) << "a summary line is missing:\n" << run.out;
        EXPECT_NE(summary[2].find("; random state "), std::string::npos) << summary[2];
        EXPECT_NE(summary[4].find(" at ("), std::string::npos) << summary[4];
        if (first.empty()) {
            first = summary;
            continue;
        }
        for (size_t i = 0; i < summary.size(); ++i)
            EXPECT_EQ(summary[i], first[i]);
    }
}

namespace {

// The lines of a run's output that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

// The result lines of a race run ("race:   1. name  time s, best split ..."), with the hash line.
std::vector<std::string> RaceResultsOf(const std::string& out)
{
    std::vector<std::string> lines = LinesStartingWith(out, "race: results of ");
    for (const std::string& line : LinesStartingWith(out, "race:   "))
        lines.push_back(line);
    return lines;
}

// From one second's line to the next a racer's distance to go rises by at most a car's length
// (4.5 m) beyond the metres the line says it drove back, and the lines print whole metres; a
// second before its finish a racer is at most a second's drive from the line.
constexpr double kRaceLineRise = 4.5 + 1.0;
constexpr double kRaceLineLastBeforeFinish = 40.0;

const std::vector<std::string> kRaceWords = {NIGHTRUN_PROGRAM, "--frames", "9000", "--fixed-frames", "--race",
                                             "demo_sprint", "--autopilot"};

// The frames of the sprint drawn on the GL device that the tests below read as pictures, counted
// from the run's first.
constexpr const char* kSprintPictureFrames = "1,6,150,254,420,501,901,1500";
// And those counted back from its last presented frame: the race ends when its last racer finishes
// (a moment the traffic in the racers' way moves), and what follows takes the same frames in every
// run: the finish scene's 2 s (the marshal waving in its first second, four pictures 5 frames
// apart), the results screen over the finished race and the return to free roaming.
constexpr uint32_t kSprintMarshalFromEnd[] = {427, 422, 417, 412};
constexpr uint32_t kSprintResultsFromEnd = 331;

// The sprint's runs that several tests read, each made once a process by the first test that asks
// for it (a run takes minutes on the GL device): the sprint on fresh demo content from a fresh
// home, on the null device and on the GL device (writing the pictures of kSprintPictureFrames), each
// run as a user starts it. A test that needs a run of its own (the career the null run saved,
// say) runs it itself.
class SprintProgram : public Program {
protected:
    struct Runs {
        program_process::SharedFolder folder{"shared-sprint"};
        fs::path content;
        bool nullMade = false, glMade = false;
        RunResult null, gl;
    };
    static Runs& Shared()
    {
        static Runs runs;
        if (runs.content.empty()) {
            runs.content = runs.folder.Path() / "content";
            const RunResult made =
                RunProgram({MAKE_DEMO_CONTENT, runs.content.string()}, runs.folder.Path(), {});
            EXPECT_EQ(made.status, 0) << made.err;
            fs::create_directories(runs.folder.Path() / "runtime");
        }
        return runs;
    }
    // The environment of a run whose home is <the shared folder>/`home`.
    static std::vector<std::pair<std::string, std::string>> SharedEnvironment(const std::string& home)
    {
        const fs::path h = Shared().folder.Path() / home;
        fs::create_directories(h);
        return {{"HOME", h.string()},
                {"NIGHTRUN_RUNTIME_DIR", (Shared().folder.Path() / "runtime").string()},
                {"NIGHTRUN_REGISTRY", (h / "registry").string()},
                {"NIGHTRUN_DOCUMENTS", (h / "Documents").string()},
                {"NIGHTRUN_LOCAL_APPDATA", (h / "appdata").string()}};
    }
    static const fs::path& SharedContent() { return Shared().content; }
    static std::vector<std::pair<std::string, std::string>> NullHome() { return SharedEnvironment("home_null"); }
    static const RunResult& NullRun()
    {
        Runs& runs = Shared();
        if (!runs.nullMade) {
            runs.null = RunProgram(kRaceWords, runs.content, NullHome(), std::chrono::seconds(900));
            runs.nullMade = true;
        }
        return runs.null;
    }
    // The frames the null run presented: the GL run plays the same frames (the same results and
    // race-state hash), so its closing frames are counted back from this.
    static uint32_t PresentedFrames()
    {
        const std::string& out = NullRun().out;
        const size_t at = out.find(" presented on the headless device");
        if (at == std::string::npos)
            return 0;
        const size_t from = out.rfind(' ', at - 1);
        return uint32_t(std::strtoul(out.c_str() + from + 1, nullptr, 10));
    }
    // The name of the GL run's picture of the frame `fromEnd` frames before its last presented.
    static std::string PictureFromEnd(uint32_t fromEnd)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06u.png", PresentedFrames() - fromEnd);
        return name;
    }
    static fs::path GlPictures() { return Shared().folder.Path() / "pictures"; }
    static const RunResult& GlRun()
    {
        Runs& runs = Shared();
        if (!runs.glMade) {
            fs::create_directories(GlPictures());
            std::string frames = kSprintPictureFrames;
            const uint32_t presented = PresentedFrames();
            EXPECT_GT(presented, kSprintMarshalFromEnd[0] + 1500u) << NullRun().out;
            if (presented > kSprintMarshalFromEnd[0] + 1500u) {
                for (const uint32_t fromEnd : kSprintMarshalFromEnd)
                    frames += "," + std::to_string(presented - fromEnd);
                frames += "," + std::to_string(presented - kSprintResultsFromEnd);
            }
            std::vector<std::string> words = kRaceWords;
            for (const std::string& w : {std::string("--device"), std::string("gl"), std::string("--pictures"),
                                         GlPictures().string(), std::string("--picture-frames"), frames})
                words.push_back(w);
            // Mesa keeps memory its unloaded driver code allocated: the instrumented build's leak
            // check cannot tell it from ours (the address checks stay on).
            auto environment = SharedEnvironment("home_gl");
            environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0");
            runs.gl = RunProgram(words, runs.content, environment, std::chrono::seconds(900));
            runs.glMade = true;
        }
        return runs.gl;
    }
};

} // namespace

// The sprint from the grid to the results: eight cars start, the per-second lines follow the race,
// the racers finish with their times and best splits, the game roams free again and the run ends
// by itself long before its frame limit.
TEST_F(SprintProgram, TheSprintRunsFromTheGridToTheResultsAndBackToFreeRoaming)
{
    const RunResult& run = NullRun();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("race: \"demo_sprint\" starts from the quick-race hub"), std::string::npos) << run.out;
    const std::vector<std::string> seconds = LinesStartingWith(run.out, "race: 1 s: ");
    ASSERT_EQ(seconds.size(), 1u) << run.out;
    // Every racer on the first second's line: place, speed and distance to go.
    size_t racers = 0;
    for (size_t at = seconds[0].find(" m to go"); at != std::string::npos; at = seconds[0].find(" m to go", at + 1))
        ++racers;
    EXPECT_EQ(racers, 8u) << seconds[0];
    const std::vector<std::string> results = RaceResultsOf(run.out);
    ASSERT_EQ(results.size(), 9u) << run.out;
    EXPECT_NE(results[0].find("race-state hash "), std::string::npos);
    EXPECT_NE(results[1].find("race:   1. "), std::string::npos) << results[1];
    int finished = 0;
    for (size_t i = 1; i < results.size(); ++i)
        finished += results[i].find(" s, best split ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(finished, 8) << run.out;
    // What a person following the race reads: places in order of the distance to go, which falls
    // smoothly as each racer drives (a point-to-point racer that misses a checkpoint only stalls).
    race_lines::CheckProgress(run.out, 8, kRaceLineRise, kRaceLineLastBeforeFinish);
    race_lines::CheckHudPlaces(run.out, race_lines::PlayerName(run.out));
    // The start as the player sees it: the loading screen goes, then the HUD counts 3, 2, 1 down to
    // the go with every car standing on the grid and the race clock at zero, which starts at the go:
    // a second into the race no racer is more than a few metres from the grid (920 m to go), as it
    // would be had it driven during the countdown.
    const size_t gone = run.out.find("front end: loading screen gone");
    ASSERT_NE(gone, std::string::npos) << run.out;
    size_t cursor = gone;
    for (const char* count : {"hud: countdown shows 3; race time 0.00 s, speed 0\n",
                              "hud: countdown shows 2; race time 0.00 s, speed 0\n",
                              "hud: countdown shows 1; race time 0.00 s, speed 0\n",
                              "hud: countdown: go; race time 0.00 s, speed 0\n"}) {
        const size_t next = run.out.find(count, cursor);
        ASSERT_NE(next, std::string::npos) << "no \"" << count << "\" after the loading screen went: " << run.out;
        cursor = next;
    }
    EXPECT_LT(cursor, run.out.find("race: 1 s: ")) << run.out;
    EXPECT_EQ(run.out.find("hud: countdown shows", cursor), std::string::npos) << "a second countdown: " << run.out;
    // The race's start put its start text up on the HUD once, before the countdown, and the HUD
    // counted it among the run's flashers.
    const size_t flashed = run.out.find("hud: flasher shows \"SPRINT / FIRST TO THE FINISH\"\n");
    ASSERT_NE(flashed, std::string::npos) << run.out;
    EXPECT_LT(flashed, run.out.find("hud: countdown shows 3;")) << run.out;
    EXPECT_EQ(run.out.find("hud: flasher shows", flashed + 1), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("over the run 1 countdown(s) and 1 flasher(s) shown"), std::string::npos) << run.out;
    const std::vector<race_lines::Second> raceSeconds = race_lines::ParseSeconds(run.out);
    ASSERT_FALSE(raceSeconds.empty());
    ASSERT_EQ(raceSeconds[0].second, 1);
    for (const race_lines::Entry& e : raceSeconds[0].entries)
        EXPECT_GE(e.toGo, 910.0) << e.name << " left the grid before the go: " << seconds[0];
    EXPECT_NE(run.out.find("(player)"), std::string::npos) << run.out;
    // The player races under the player's name, not the car's model code.
    for (const race_lines::Entry& e : raceSeconds[0].entries)
        EXPECT_NE(e.name, "ptn_901_tur_06") << seconds[0];
    EXPECT_NE(seconds[0].find(". Player "), std::string::npos) << seconds[0];
    EXPECT_EQ(race_lines::PlayerName(run.out), "Player");
    EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
    // The sprint's settings let no police take part: none is out at any second of the race.
    const std::vector<std::string> traffic = LinesStartingWith(run.out, "traffic: ");
    ASSERT_FALSE(traffic.empty()) << run.out;
    for (const std::string& line : traffic)
        EXPECT_NE(line.find(" removed so far, 0 police vehicle(s) out"), std::string::npos) << line;
    // The sprint asks for 40 % of the full traffic, a budget of trunc(0.4 x 20) = 8 cars, and its
    // own traffic pattern (which stands in for the city's while the race runs; free roaming asks
    // once a second) asks for a car every half second wherever the survey finds a road 200 m or
    // more ahead of the player. In a race a traffic car is put on the race's route (its navigator
    // follows the route), so a place the survey finds on a side street becomes the nearest route
    // point. The sprint runs nearly once round the loop: such places lie ahead of the player in
    // the seconds after the start, with the loop's south side ahead, and again once the player
    // turns west along the north side; between the two (up the loop's east side, with no road
    // north of it) the asks find nothing. The start's window gets enough asks to fill most of the
    // budget: in this run 6 cars are out at the race's first second, and the roads hold 6 or more
    // for every second the player races from 10 s on, but for the few seconds after cars left out
    // of the player's sight behind it are taken off (here four within three seconds, the roads
    // down to 4 until their places are filled again ahead two to four seconds later). Never more
    // than the budget is out or asked for, and at the race's end more cars are out than at its
    // start; what is out is what was placed less what was taken off.
    constexpr int kSprintBudget = 8;
    constexpr int kSprintFilled = 5;
    constexpr int kSprintFilledSeconds = 15;
    constexpr int kSprintEarlyFrom = 10;
    constexpr int kSprintEarlyFilled = 6;
    constexpr int kSprintRefillSeconds = 5;
    constexpr int kSprintLeastOut = 4;
    std::map<int, int> outAt;
    std::map<int, unsigned> removedAt;
    int mostBudget = 0, firstOut = -1, lastOut = 0;
    for (const std::string& line : traffic) {
        int second = 0, out = 0, asked = 0, budget = 0, density = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "traffic: %d s: %d car(s) out, %d asked for, budget %d (density %d %%)",
                              &second, &out, &asked, &budget, &density),
                  5)
            << line;
        EXPECT_EQ(density, 40) << line;
        EXPECT_LE(out + asked, kSprintBudget) << line;
        unsigned placedSoFar = 0, removedSoFar = 0;
        const size_t so = line.find(" in the city; ");
        ASSERT_NE(so, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + so, " in the city; %u placed and %u removed so far", &placedSoFar, &removedSoFar),
                  2)
            << line;
        EXPECT_EQ(placedSoFar, unsigned(out) + removedSoFar) << line;
        mostBudget = std::max(mostBudget, budget);
        if (firstOut < 0)
            firstOut = out;
        lastOut = out;
        outAt[second] = out;
        removedAt[second] = removedSoFar;
    }
    EXPECT_EQ(mostBudget, kSprintBudget);
    EXPECT_EQ(firstOut, 6) << "the cars out at the start";
    EXPECT_GT(lastOut, firstOut) << "the sprint's roads held no more traffic at its end than at its start";
    // The seconds the player races: its line has it on the road, not finished.
    std::vector<int> playerRaces;
    for (const race_lines::Second& s : race_lines::ParseSeconds(run.out))
        for (const race_lines::Entry& e : s.entries)
            if (e.name == "Player" && !e.finished)
                playerRaces.push_back(s.second);
    ASSERT_FALSE(playerRaces.empty()) << run.out;
    int filled = 0;
    for (const int second : playerRaces) {
        const auto out = outAt.find(second);
        ASSERT_NE(out, outAt.end()) << "no traffic line for race second " << second;
        filled += out->second >= kSprintFilled ? 1 : 0;
        if (second < kSprintEarlyFrom)
            continue;
        // Cars taken off in this second or the few before it leave their places to be filled again.
        bool refilling = false;
        for (int back = 0; back < kSprintRefillSeconds; ++back) {
            const auto now = removedAt.find(second - back), before = removedAt.find(second - back - 1);
            refilling = refilling || (now != removedAt.end() && before != removedAt.end() && now->second > before->second);
        }
        EXPECT_GE(out->second, refilling ? kSprintLeastOut : kSprintEarlyFilled)
            << "cars out at race second " << second << " of the player's race";
    }
    EXPECT_GE(filled, kSprintFilledSeconds) << "seconds of the player's " << playerRaces.size()
                                            << " in the race with " << kSprintFilled << " or more cars out";
    const std::string ai = LineStartingWith(run.out, "nightrun: vehicle AI: ");
    const size_t trafficAt = ai.find("the traffic manager: ");
    unsigned placed = 0;
    ASSERT_NE(trafficAt, std::string::npos) << ai;
    ASSERT_EQ(std::sscanf(ai.c_str() + trafficAt, "the traffic manager: %u car(s) placed", &placed), 1) << ai;
    EXPECT_GE(placed, unsigned(kSprintBudget)) << ai;
    // The race's end shows its results screen, which the unattended run leaves by itself.
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 0, "), std::string::npos) << run.out;
    // The race is set up with the options the quick-race screen offers for a sprint.
    EXPECT_NE(run.out.find("front end: quick race: 5 options for race type 0 taken ("), std::string::npos) << run.out;
    const std::string report = LineStartingWith(run.out, "nightrun: race: ");
    EXPECT_NE(report.find("started, raced, "), std::string::npos) << report;
    EXPECT_NE(report.find(", back to free roaming"), std::string::npos) << report;
    unsigned frames = 0;
    const size_t at = run.out.find(" frame(s) ran, ");
    ASSERT_NE(at, std::string::npos);
    const size_t start = run.out.rfind("nightrun: ", at);
    ASSERT_EQ(std::sscanf(run.out.c_str() + start, "nightrun: %u frame(s) ran", &frames), 1);
    EXPECT_LT(frames, 9000u) << "the run did not end by itself after the race";
    // The run's last lines: the ticks, contacts, collisions and resets.
    const std::string summary = LineStartingWith(run.out, "nightrun: run: ");
    for (const char* part : {" tick(s), ", " contact point(s) made, ", " collision(s) handed to collision listeners, ",
                             " car reset(s); "})
        EXPECT_NE(summary.find(part), std::string::npos) << part << ": " << summary;
    // Nothing the device made outlives it, and no call was at fault.
    EXPECT_EQ(run.err.find("objects are still held"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("objects are still held"), std::string::npos) << run.out;
    EXPECT_NE(LineStartingWith(run.out, "nightrun: render thread: ").find("; 0 device call(s) at fault"),
              std::string::npos)
        << LineStartingWith(run.out, "nightrun: render thread: ");
    // The render thread frees the state and effect managers once the device is gone; the report
    // still tells what they held.
    const std::string renderThread = LineStartingWith(run.out, "nightrun: render thread: ");
    EXPECT_NE(renderThread.find("the state and effect managers freed after the device"), std::string::npos)
        << renderThread;
    EXPECT_EQ(renderThread.find(" 0 effect usage(s) from"), std::string::npos) << renderThread;
    // The career is saved after the race; the next run loads it.
    EXPECT_NE(run.err.find("save system: career of profile \"Player\" saved (result 1)"), std::string::npos) << run.err;
    const RunResult again = RunProgram(kRaceWords, SharedContent(), NullHome(), std::chrono::seconds(900));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("save system: auto-load of profile \"Player\" done (result 1)"), std::string::npos)
        << again.err;
}

// The camera key (C) steps the player's driving camera through the views the car's camera set
// allows: from the profile's view 2 to 3, past view 4 (never offered) to 0, then 1; the camera
// shows each view the key chose.
TEST_F(Program, TheCameraKeyStepsTheDrivingCameraThroughTheViewsTheCarAllows)
{
    const fs::path content = Content("camera");
    {
        std::ofstream script(content / "camera.txt");
        script << "keyboard demo keyboard\nclock game\nmouse demo mouse\n";
        for (int tick : {100, 200, 300})
            script << "at " << tick << " key 46 down\nat " << tick + 4 << " key 46 up\n";
    }
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "600", "--fixed-frames", "--input-script", "camera.txt"},
                                     content, Environment());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> changes = LinesStartingWith(run.out, "camera: view 1's driving camera changes ");
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "camera: view 1's driving camera changes from point of view 2 to 3",
                           "camera: view 1's driving camera changes from point of view 3 to 0",
                           "camera: view 1's driving camera changes from point of view 0 to 1"}))
        << run.out;
}

// The tyres' smoke in pixels: the demo drive brakes hard and locks its wheels to a stop, and on the
// GL device the smoke rolling off the hot tyres (copies of the instanced smoke-ball mesh) stands
// pale grey around the car in the lower part of the picture, where the picture before the lock-up
// shows none.
TEST_F(Program, TheTyresSmokeRollsOffTheWheelsTheDemoDriveLocks)
{
    const fs::path content = Content("smoke");
    const fs::path pictures = mBase / "smoke_pictures";
    fs::create_directories(pictures);
    auto environment = Environment();
    environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0");
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "620", "--fixed-frames", "--input-script",
                                      "drive.txt", "--device", "gl", "--pictures", pictures.string(),
                                      "--picture-frames", "475,575"},
                                     content, environment, std::chrono::seconds(600));
    if (run.status == 2 && run.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch drawn;
    ASSERT_TRUE(std::regex_search(run.out, drawn, std::regex("([0-9]+) smoke-ball mesh\\(es\\), ([0-9]+) smoke-ball draw")))
        << run.out;
    EXPECT_EQ(drawn[1].str(), "2") << drawn[0];
    EXPECT_GT(std::stoul(drawn[2].str()), 20u) << drawn[0];
    // Pale, nearly neutral pixels below the horizon: the smoke's grey over the ground (the paving
    // and the car stay darker or coloured).
    auto smoke = [&](const char* name) {
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> picture = ReadPngPixels(pictures / name, &width, &height);
        EXPECT_EQ(picture.size(), size_t(640) * 480 * 4) << name;
        size_t n = 0;
        for (uint32_t y = 200; y < std::min<uint32_t>(height, 470); ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &picture[(size_t(y) * width + x) * 4];
                n += std::min({p[0], p[1], p[2]}) >= 195 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 16;
            }
        return n;
    };
    EXPECT_LT(smoke("frame_000475.png"), 400u) << "smoke before the wheels lock";
    EXPECT_GT(smoke("frame_000575.png"), 8000u) << "the smoke of the locked wheels";
}

// The finish scene stands where the player's car was when the race ended (the finish camera names
// no marker to stand at): the scene's place is where the car was lent, turned to its heading, and
// the car is sent along its clip from there, never across the map to the world's origin.
TEST_F(SprintProgram, TheFinishSceneStandsWhereThePlayersCarWasWhenTheRaceEnded)
{
    const RunResult& run = NullRun();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string all = run.out + run.err;
    double lent[3] = {}, place[3] = {}, axis[3] = {};
    std::vector<std::array<double, 3>> sent;
    bool lentSeen = false;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
        if (std::sscanf(line.c_str(),
                        "cut-scene car 1: lent with its body at (%lf, %lf, %lf); the scene stands at world (%lf, "
                        "%lf, %lf), its x axis along (%lf, %lf, %lf)",
                        &lent[0], &lent[1], &lent[2], &place[0], &place[1], &place[2], &axis[0], &axis[1],
                        &axis[2]) == 9)
            lentSeen = true;
        const size_t to = line.find(", sent to (");
        std::array<double, 3> p{};
        if (line.rfind("cut-scene car 1: scene time ", 0) == 0 && to != std::string::npos &&
            std::sscanf(line.c_str() + to, ", sent to (%lf, %lf, %lf)", &p[0], &p[1], &p[2]) == 3)
            sent.push_back(p);
    }
    ASSERT_TRUE(lentSeen) << all;
    ASSERT_GE(sent.size(), 10u) << all;
    // The race left the car far from where it started (the world's origin).
    EXPECT_GT(std::hypot(lent[0], lent[2]), 50.0);
    // The scene's place is the car's (simulation (x, y, z) is world (z, -x, y)), its x axis level.
    EXPECT_NEAR(place[0], lent[2], 0.01);
    EXPECT_NEAR(place[1], -lent[0], 0.01);
    EXPECT_NEAR(place[2], lent[1], 0.01);
    EXPECT_NEAR(std::hypot(axis[0], axis[1]), 1.0, 1e-3);
    EXPECT_NEAR(axis[2], 0.0, 1e-6);
    // Every place the scene sends the car to lies within the clip's 2 m of where it was lent, on the
    // line of the scene's x axis.
    for (const std::array<double, 3>& p : sent) {
        const double dx = p[0] - lent[0], dz = p[2] - lent[2];
        EXPECT_LT(std::hypot(dx, dz), 2.05);
        // The scene's x axis in simulation axes: world (a, b, 0) is simulation (-b, 0, a).
        EXPECT_NEAR(dx * axis[0] - dz * (-axis[1]), 0.0, 0.05) << "off the scene's x axis";
        EXPECT_NEAR(p[1], lent[1], 0.1);
    }
}

// The race's finish scene plays the player's car through an instance of the animation system
// made from the car's skeleton in the scene's bundle: at every step of the scene the body channel
// is where the clip puts it (2 m along the scene's x axis in 0.2 s, then still), the place the car
// is sent to moves as far, and the car's body, as the world holds it, follows to within a blend's
// lag; the run's report counts the six parts (the car's five and the marshal's) and the one bank the
// scene's bundle loaded and the instances, handed back when the scene gave the car back.
TEST_F(SprintProgram, TheFinishSceneRollsThePlayersCarAlongItsClipThroughAnAnimationInstance)
{
    const RunResult& run = NullRun();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string all = run.out + run.err;
    struct Step {
        double t;
        double channel[3], sent[3], body[3];
        unsigned instance;
    };
    std::vector<Step> steps;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
        Step s{};
        if (std::sscanf(line.c_str(),
                        "cut-scene car 1: scene time %lf s, the animation's body at (%lf, %lf, %lf) (animation "
                        "instance %x), sent to (%lf, %lf, %lf), its body at (%lf, %lf, %lf)",
                        &s.t, &s.channel[0], &s.channel[1], &s.channel[2], &s.instance, &s.sent[0], &s.sent[1],
                        &s.sent[2], &s.body[0], &s.body[1], &s.body[2]) == 11)
            steps.push_back(s);
    }
    ASSERT_GE(steps.size(), 10u) << all;
    ASSERT_GT(steps.back().t, 0.2) << "the scene ended before its clip";
    auto distance = [](const double* a, const double* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_NE(s.instance, 0u) << "not played through an animation instance";
        EXPECT_EQ(s.instance, steps[0].instance);
        EXPECT_NE(s.instance & 0x0FF00000u, 0x04000000u) << "a world-category key";
        EXPECT_NEAR(s.channel[0], 2.0 * std::min(s.t, 0.2) / 0.2, 2e-3);
        EXPECT_NEAR(s.channel[1], 0.0, 1e-3);
        EXPECT_NEAR(s.channel[2], 0.0, 1e-3);
        EXPECT_NEAR(distance(s.sent, steps[0].sent), s.channel[0] - steps[0].channel[0], 1e-2);
    }
    // Where the car is seen: it rolls most of the 2 m, and ends near where it was sent.
    EXPECT_GT(distance(steps.back().body, steps[0].body), 1.5);
    const double dx = steps.back().body[0] - steps.back().sent[0], dz = steps.back().body[2] - steps.back().sent[2];
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 0.5);
    // The scene's parts (the marshal's among them) and the road block sawhorse's rig, which the
    // in-game bundle carries.
    EXPECT_NE(all.find("animation: at most 7 skeleton part(s) and 1 clip bank(s) loaded at once"), std::string::npos)
        << all;
    // Only the playing scene's bundle is loaded, so no other bank shares its animations' names.
    EXPECT_EQ(all.find("unloading a bank erases an animation another bank still plays"), std::string::npos) << all;
    EXPECT_NE(all.find(" entit(ies) made (0 live at the end)"), std::string::npos) << all;
    EXPECT_EQ(all.find(" 0 entit(ies) made"), std::string::npos) << all;
}

// The finish scene's marshal waves in the picture: the scene holds its 2 s before the results, the
// driving camera comes to rest behind the stopped car with the marshal ahead, left of the road, and
// over four pictures 5 frames apart his body's orange pixels stay where they were while his arm's
// (the rows above his shoulders) move. (Two pictures 10 frames apart show little move when they
// fall either side of one of the arm's turns, which come every 20 frames: the four span 15, so
// some two of them lie apart on the swing whatever its phase at the first. With the sprint round
// the loop the pair 427 and 417 frames from the end fell either side of a turn and showed 54 arm
// pixels moved, where some two of these four show 78 or more at any phase of the swing.)
TEST_F(SprintProgram, TheFinishScenesMarshalSwingsHisArmBetweenTwoPictures)
{
    const fs::path pictures = GlPictures();
    const RunResult& gl = GlRun();
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    // The marshal's lit orange, in the part of the picture where he stands.
    using Pixels = std::set<std::pair<uint32_t, uint32_t>>;
    auto marshal = [&](const char* name, Pixels* arm, Pixels* body) {
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> rgba = ReadPngPixels(pictures / name, &width, &height);
        ASSERT_EQ(rgba.size(), size_t(640) * 480 * 4) << name;
        for (uint32_t y = 120; y < 250; ++y)
            for (uint32_t x = 190; x < 270; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                if (!(p[0] > 90 && p[2] < 40 && p[0] - p[1] > 50 && p[1] > 25))
                    continue;
                if (y < 190)
                    arm->insert({x, y});
                else if (y >= 195)
                    body->insert({x, y});
            }
    };
    std::vector<Pixels> arms(std::size(kSprintMarshalFromEnd)), bodies(std::size(kSprintMarshalFromEnd));
    for (size_t i = 0; i < arms.size(); ++i)
        marshal(PictureFromEnd(kSprintMarshalFromEnd[i]).c_str(), &arms[i], &bodies[i]);
    for (const Pixels& body : bodies)
        EXPECT_GT(body.size(), 300u) << "the marshal's body";
    for (const Pixels& arm : arms)
        EXPECT_GT(arm.size(), 100u) << "the marshal's raised arm";
    auto changed = [](const Pixels& a, const Pixels& b) {
        size_t n = 0;
        for (const auto& p : a)
            n += b.count(p) == 0;
        for (const auto& p : b)
            n += a.count(p) == 0;
        return n;
    };
    size_t armMoved = 0;
    for (size_t i = 0; i < arms.size(); ++i)
        for (size_t j = i + 1; j < arms.size(); ++j) {
            EXPECT_LT(changed(bodies[i], bodies[j]), 20u) << "the camera stands still";
            armMoved = std::max(armMoved, changed(arms[i], arms[j]));
        }
    EXPECT_GT(armMoved, 60u) << "the arm's pixels move";
}

// The sprint drawn on the GL device plays as on the null device: the same results and race-state
// hash, no call at fault and no object held at the end (a held object is a call at fault when the
// device is released); the run names the GL renderer and writes the pictures asked for as PNG.
TEST_F(SprintProgram, TheSprintDrawnOnOpenGlEndsAsOnTheNullDeviceAndWritesItsPictures)
{
    const RunResult& null = NullRun();
    ASSERT_EQ(null.status, 0) << null.err;
    const fs::path pictures = GlPictures();
    const RunResult& gl = GlRun();
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    const std::vector<std::string> results = RaceResultsOf(null.out);
    ASSERT_EQ(results.size(), 9u) << null.out;
    EXPECT_EQ(RaceResultsOf(gl.out), results) << gl.out;
    const std::string drawn = LineStartingWith(gl.out, "nightrun: drawn on OpenGL ");
    EXPECT_NE(drawn.find(" present(s), 13 picture(s) written"), std::string::npos) << gl.out;
    EXPECT_NE(gl.out.find("; 0 device call(s) at fault"), std::string::npos) << gl.out;
    EXPECT_EQ(gl.err.find("objects are still held"), std::string::npos) << gl.err;
    // Every call reached GL, whichever thread made it (the game thread releases the intro movie's
    // frame textures while the render thread draws).
    EXPECT_EQ(gl.err.find("is left out"), std::string::npos) << gl.err;
    // The demo's options take the full treatment: every frame graded is drawn with it over the
    // bloom, and the screen effect finds every pass the bloom asks for.
    std::smatch grade;
    ASSERT_TRUE(std::regex_search(gl.out, grade,
                                  std::regex("grade: ([0-9]+) frame\\(s\\) graded, [^;]*?([0-9]+) full \\(([0-9]+) "
                                             "drawn, ([0-9]+) over the bloom\\) and ([0-9]+) simple treatment "
                                             "draw\\(s\\) \\([^)]*\\), ([0-9]+) bloom\\(s\\) \\(([0-9]+) "
                                             "screen-effect pass")))
        << gl.out;
    EXPECT_GT(std::stoul(grade[1].str()), 400u) << grade[0];
    for (int i : {2, 3, 4, 6})
        EXPECT_EQ(grade[i].str(), grade[1].str()) << grade[0];
    EXPECT_EQ(grade[5].str(), "0") << grade[0];
    EXPECT_EQ(grade[7].str(), "0") << grade[0];
    for (const char* name :
         {"frame_000001.png", "frame_000006.png", "frame_000150.png", "frame_000254.png", "frame_000420.png", "frame_000501.png"}) {
        const std::string png = ReadText(pictures / name);
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
        // The IHDR chunk: the back buffer's 640 x 480.
        auto word = [&](size_t at) {
            return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                   (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
        };
        EXPECT_EQ(word(16), 640u) << name;
        EXPECT_EQ(word(20), 480u) << name;
    }
    // Each picture is the one its scene's reference shows.
    for (const char* frame : {"000001", "000006", "000150", "000254", "000420", "000501"})
        EXPECT_TRUE(reference_picture::MatchesReference(pictures / ("frame_" + std::string(frame) + ".png"),
                                                        "sprint_" + std::string(frame)));
    {
        // Frame 6 is the boot loading screen: under its title the boot's progress, one of the
        // values the boot's stages set, as a percentage in white (16 units high), and the orange bar
        // over its track as long as that percentage of the track.
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> boot = ReadPngPixels(pictures / "frame_000006.png", &w, &h);
        ASSERT_EQ(boot.size(), size_t(640) * 480 * 4);
        const hud_picture::Picture picture{&boot, w, h};
        auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
        const hud_picture::ReadText percent = hud_picture::Read(picture, nrtools::kDemoBootPercentX, nrtools::kDemoBootPercentY,
                                                                1.0 / 3.0, 4, "0123456789% ", white);
        const std::string number = percent.text.substr(0, percent.text.find('%'));
        ASSERT_NE(percent.text.find('%'), std::string::npos) << percent.text;
        // At a third of the font's size the filtered glyphs cover their dots loosely.
        EXPECT_GE(percent.worstMatch, 0.25) << percent.text;
        const int value = std::atoi(number.c_str());
        EXPECT_NE((std::set<int>{5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}).count(value), 0u) << percent.text;
        auto orange = [](const uint8_t* p) { return p[0] > 180 && p[1] > 60 && p[1] < 140 && p[2] < 80; };
        const int barY = int(nrtools::kDemoBootBarY + nrtools::kDemoBootBarHeight / 2.0f);
        int bar = 0;
        for (int x = 0; x < 640; ++x)
            bar += orange(picture.At(x, barY)) ? 1 : 0;
        EXPECT_NEAR(double(bar), nrtools::kDemoBootBarWidth * value / 100.0, 2.0) << percent.text;
        EXPECT_TRUE(orange(picture.At(int(nrtools::kDemoBootBarX) + 1, barY))) << "the bar starts at its track's left end";
    }
    // What the picture two seconds after the go shows (frame 501, the chasing camera behind the
    // player's car leaving the grid): the sky above the horizon, the ground below it, and the
    // player's car in its red paint in the middle of the lower half, nowhere else.
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> grid = ReadPngPixels(pictures / "frame_000501.png", &width, &height);
    ASSERT_EQ(grid.size(), size_t(640) * 480 * 4);
    auto pixel = [&](uint32_t x, uint32_t y) { return &grid[(size_t(y) * width + x) * 4]; };
    auto sky = [](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 40; };
    auto paint = [](const uint8_t* p) { return p[0] > 160 && p[1] < 70 && p[2] < 70; };
    auto countIn = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, auto test) {
        size_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += test(pixel(x, y)) ? 1 : 0;
        return n;
    };
    // Above the street's gap (right of the mirror and under it) the sky; along the bottom of the
    // picture the road and the ground.
    EXPECT_GE(countIn(416, 40, 536, 100, sky), size_t(120 * 60 * 9 / 10));
    EXPECT_GE(countIn(260, 110, 380, 118, sky), size_t(120 * 8 * 9 / 10));
    // (The minimap's panel stands in the bottom-left corner.)
    const uint32_t mapRight = uint32_t(nrtools::kDemoHudMinimapX + nrtools::kDemoHudMinimapSize) + 1;
    EXPECT_LE(countIn(0, 420, uint32_t(nrtools::kDemoHudMinimapX), 480, sky) + countIn(mapRight, 420, 640, 480, sky),
              size_t(640 * 60 / 100));
    // The rear-view mirror (clip space x 0.276 to -0.274, y 0.570 to 0.826 on the 4:3 screen)
    // shows what lies behind the car: the sky over the street behind (and the buildings along it)
    // in its upper part, the street and the ground in its lower part; nothing of the HUD's grey
    // place for it is left.
    auto grey = [](const uint8_t* p) {
        return std::abs(p[0] - 128) < 4 && std::abs(p[1] - 128) < 4 && std::abs(p[2] - 128) < 4;
    };
    EXPECT_GE(countIn(240, 48, 400, 62, sky), size_t(160 * 14 * 6 / 10)) << "no sky in the mirror's upper part";
    EXPECT_LE(countIn(240, 86, 400, 98, sky), size_t(160 * 12 / 10)) << "no ground in the mirror's lower part";
    EXPECT_LE(countIn(236, 44, 404, 100, grey), size_t(168 * 56 / 100)) << "the mirror is the HUD's grey box";
    const size_t car = countIn(180, 200, 460, 400, paint);
    EXPECT_GE(car, 3000u) << "the player's car is not in the middle of the lower half";
    EXPECT_LE(countIn(0, 0, 640, 480, paint) - car, car / 100) << "the car's paint where the car is not";
    // The car's ground shadow lies on the road under the car: from the chasing camera it shows as
    // the dark road at the foot of the car, below and beside its lowest rows (darker than the
    // asphalt, about 56, 58, 70, and not the car's own black trim and tyres, about 6, 6, 8 and
    // 4, 4, 7; where the sun's shadow of the car falls on it too it is darker still, about 5, 5,
    // 6, while the sun's shadow alone leaves the asphalt above 30), and nothing dark hangs over the
    // car's roof and rear window (where a shadow left at the world's origin, a metre above this
    // road, lay). Without the ground shadow the foot of the car holds no such pixels.
    uint32_t paintLeft = 640, paintRight = 0, paintTop = 480, paintBottom = 0;
    for (uint32_t y = 200; y < 400; ++y)
        for (uint32_t x = 180; x < 460; ++x)
            if (paint(pixel(x, y)))
                paintLeft = std::min(paintLeft, x), paintRight = std::max(paintRight, x), paintTop = std::min(paintTop, y),
                paintBottom = std::max(paintBottom, y);
    ASSERT_LT(paintLeft, paintRight);
    auto shade = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 30; };
    EXPECT_LE(countIn(paintLeft, paintTop - 8, paintRight + 1, paintTop + 36, shade), 100u)
        << "a dark patch over the player's car";
    auto shadedRoad = [](const uint8_t* p) {
        const int most = std::max({p[0], p[1], p[2]});
        const bool trim = (std::abs(p[0] - 6) <= 1 && std::abs(p[1] - 6) <= 1 && std::abs(p[2] - 8) <= 1) ||
                          (p[0] == 4 && p[1] == 4 && p[2] == 7);
        return most > 3 && most < 30 && p[2] >= p[0] && !trim;
    };
    EXPECT_GE(countIn(paintLeft - 30, paintBottom, paintRight + 31, std::min(paintBottom + 60, 480u), shadedRoad), 300u)
        << "no ground shadow at the foot of the player's car";
    {
        // At frame 150 (the start, the mirror's view still without its camera) the HUD's place for
        // the mirror shows what lies behind it, neither its grey stand-in nor its dark frame.
        uint32_t w150 = 0, h150 = 0;
        const std::vector<uint8_t> start = ReadPngPixels(pictures / "frame_000150.png", &w150, &h150);
        ASSERT_EQ(start.size(), size_t(640) * 480 * 4);
        auto near = [](const uint8_t* p, int v) {
            return std::abs(p[0] - v) < 4 && std::abs(p[1] - v) < 4 && std::abs(p[2] - v) < 4;
        };
        size_t standIn = 0, frame = 0;
        for (uint32_t y = 42; y < 103; ++y)
            for (uint32_t x = 232; x < 408; ++x) {
                const uint8_t* p = &start[(size_t(y) * w150 + x) * 4];
                standIn += near(p, 128) ? 1 : 0;
            }
        for (uint32_t y = 38; y < 108; ++y)
            for (uint32_t x = 228; x < 412; ++x)
                frame += near(&start[(size_t(y) * w150 + x) * 4], 32) ? 1 : 0;
        EXPECT_LE(standIn, size_t(176 * 61 / 10)) << "the HUD's grey stand-in for the mirror at the start";
        EXPECT_LE(frame, size_t(184 * 70 / 20)) << "the HUD's dark mirror frame at the start";
    }
    {
        // The opponents wear their bodies. On the grid under the countdown (frame 254) the racer
        // beside the player's car, the kto_rx7_fd_99 in its yellow paint, stands at the picture's
        // lower right: its lit paint fills that corner and lies nowhere else. Just after the go
        // (frame 420) it follows the player's car, and the rear-view mirror shows it.
        ASSERT_EQ(nrtools::DemoCarPaintColour(nrtools::DemoRacingCars()[1]->name) & 0xFFFFFFu, 0xF0C020u);
        auto yellow = [](const uint8_t* p) { return p[0] > 150 && p[1] * 4 > p[0] * 3 && p[2] * 20 < p[1] * 7; };
        auto countYellow = [&](const std::vector<uint8_t>& rgba, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
            size_t n = 0;
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x)
                    n += yellow(&rgba[(size_t(y) * 640 + x) * 4]) ? 1 : 0;
            return n;
        };
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> onTheGrid = ReadPngPixels(pictures / "frame_000254.png", &w, &h);
        ASSERT_EQ(onTheGrid.size(), size_t(640) * 480 * 4);
        const size_t beside = countYellow(onTheGrid, 520, 340, 640, 480);
        EXPECT_GE(beside, 3000u) << "the opponent beside the player's car on the grid shows no body";
        EXPECT_LE(countYellow(onTheGrid, 0, 0, 640, 480) - beside, beside / 50) << "its paint where it is not";
        const std::vector<uint8_t> away = ReadPngPixels(pictures / "frame_000420.png", &w, &h);
        ASSERT_EQ(away.size(), size_t(640) * 480 * 4);
        EXPECT_GE(countYellow(away, 236, 44, 404, 100), 40u) << "the mirror does not show the car behind";
    }
    // The street's centre line lies on the street: its white dashes in the lower half have the
    // asphalt on both sides of them. White within the player's car's outline (between its paint's
    // leftmost and rightmost pixels in that row) is the car's own or what its glass shows of the
    // street ahead, not a dash the camera sees on the road, and is not counted.
    auto marking = [](const uint8_t* p) { return p[0] >= 245 && p[1] >= 245 && p[2] >= 245; };
    auto asphalt = [](const uint8_t* p) { return p[0] < 90 && p[1] < 90 && p[2] < 100 && p[2] >= p[0]; };
    auto onTheCar = [&](uint32_t x, uint32_t y) {
        if (y < paintTop || y > paintBottom)
            return false;
        bool leftOf = false, rightOf = false;
        for (uint32_t c = paintLeft; c <= paintRight && !(leftOf && rightOf); ++c)
            if (paint(pixel(c, y))) {
                leftOf = leftOf || c < x;
                rightOf = rightOf || c > x;
            }
        return leftOf && rightOf;
    };
    size_t dashes = 0, onTheStreet = 0;
    for (uint32_t y = 240; y < 480; ++y)
        for (uint32_t x = 40; x + 40 < 640; ++x) {
            if (!marking(pixel(x, y)) || onTheCar(x, y))
                continue;
            ++dashes;
            bool left = false, right = false;
            for (uint32_t d = 1; d <= 40; ++d) {
                left = left || asphalt(pixel(x - d, y));
                right = right || asphalt(pixel(x + d, y));
            }
            onTheStreet += left && right ? 1 : 0;
        }
    EXPECT_GE(dashes, 200u) << "no centre line in sight";
    EXPECT_GE(onTheStreet, dashes * 95 / 100) << "centre-line pixels off the street";
    // The buildings along the street show rows of windows: the dark glass (a cool grey, blue over
    // green over red, darker than any facade) in the picture's upper part beside the mirror, in
    // panes a few pixels across with the facade between them.
    auto glass = [](const uint8_t* p) {
        return p[0] < p[1] && p[1] < p[2] && p[2] - p[0] >= 4 && p[2] - p[0] <= 24 && p[2] < 110;
    };
    size_t panes = 0, glassPixels = 0;
    for (uint32_t y = 30; y < 190; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            if (x >= 220 && x < 420 && y < 110)
                continue; // the mirror and its frame
            if (!glass(pixel(x, y)))
                continue;
            ++glassPixels;
            // A pane's left edge: glass with facade to its left.
            panes += x > 0 && !glass(pixel(x - 1, y)) ? 1 : 0;
        }
    // Measured: about 19,000 glass pixels in 2,300 pane edges; the city without windows has some
    // 11,000 pixels of a like grey in the shaded walls, but in 560 runs.
    EXPECT_GE(glassPixels, 1500u) << "no windows on the buildings";
    EXPECT_GE(panes, 1500u) << "no rows of window panes on the buildings";
    // The road is drawn with its asphalt's grain: neighbouring asphalt pixels in the lower half
    // differ. Measured: about 63 % of the neighbouring pairs differ; drawn in its flat colour
    // (lit and fogged, untextured) 3.5 % do.
    size_t asphaltPairs = 0, grainy = 0;
    for (uint32_t y = 300; y < 480; ++y)
        for (uint32_t x = 0; x + 1 < 640; ++x) {
            const uint8_t* a = pixel(x, y);
            const uint8_t* b = pixel(x + 1, y);
            if (!asphalt(a) || !asphalt(b))
                continue;
            ++asphaltPairs;
            grainy += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] ? 1 : 0;
        }
    EXPECT_GE(asphaltPairs, 20000u) << "little road in sight";
    EXPECT_GE(grainy, asphaltPairs * 30 / 100) << "the road is drawn without its asphalt texture";

    // Pictures need the GL device, and a frame list is checked.
    const fs::path content = Content("options");
    const fs::path optionPictures = mBase / "pictures";
    fs::create_directories(optionPictures);
    const RunResult without = RunProgram({NIGHTRUN_PROGRAM, "--pictures", optionPictures.string(), "--picture-frames", "1"},
                                         content, Environment());
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("--pictures and --picture-frames need --device gl"), std::string::npos) << without.err;
    const RunResult badList = RunProgram({NIGHTRUN_PROGRAM, "--device", "gl", "--pictures", optionPictures.string(),
                                          "--picture-frames", "3-1"},
                                         content, Environment());
    EXPECT_EQ(badList.status, 2);
    EXPECT_NE(badList.err.find("--picture-frames needs a list"), std::string::npos) << badList.err;

    // --help (or -h, among other switches) prints the switches and ends before the game starts:
    // nothing is played and nothing is written into the home folder.
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const std::string home = std::string("help") + (help[1] == '-' ? "long" : "short");
        const RunResult asked = RunProgram({NIGHTRUN_PROGRAM, "--frames", "600", help, "--race", "demo_sprint"}, content,
                                           Environment(home));
        EXPECT_EQ(asked.status, 0) << asked.err;
        EXPECT_EQ(asked.out.rfind("usage: nightrun ", 0), 0u) << asked.out;
        for (const char* sw : {"--window", "--frames N", "--fixed-frames", "--race NAME", "--pursuit", "--device gl|null"})
            EXPECT_NE(asked.out.find(sw), std::string::npos) << sw << " is not listed\n" << asked.out;
        EXPECT_EQ(asked.out.find("stage "), std::string::npos) << "the game started\n" << asked.out;
        EXPECT_TRUE(fs::is_empty(mBase / home)) << "the run wrote into its home folder";
    }

    // Without a window, --window-size is the size of the headless device's back buffer: the
    // pictures come out at that size.
    auto smallHome = Environment();
    for (auto& [key, value] : smallHome)
        if (key == "NIGHTRUN_REGISTRY")
            value = (mBase / "home" / "registry_small").string(); // the others' settings stay as they were
    const fs::path small = mBase / "pictures_small";
    fs::create_directories(small);
    const RunResult sized = RunProgram({NIGHTRUN_PROGRAM, "--frames", "30", "--fixed-frames", "--device", "gl",
                                        "--window-size", "640x480", "--pictures", small.string(), "--picture-frames", "20"},
                                       content, smallHome);
    ASSERT_EQ(sized.status, 0) << sized.err;
    uint32_t smallWidth = 0, smallHeight = 0;
    ReadPngPixels(small / "frame_000020.png", &smallWidth, &smallHeight);
    EXPECT_EQ(smallWidth, 640u);
    EXPECT_EQ(smallHeight, 480u);
}

// The player's car wears its licence plate: in the sprint's pictures from the chasing camera (on the
// grid, frames 150 and 254, and leaving it, frame 501) the rear of the player's red car shows the
// plate's pale yellow field (dimmed, as the car's tail is, by the light) with its dark characters
// on it, a patch some tens of pixels across. The car is found as the box of its red paint (its
// tail in shade included) in the picture's lower middle; the field's pixels are the yellow ones in
// that box (red and green alike, blue about half the green), which no other part of the car shows.
TEST_F(SprintProgram, ThePlayersCarShowsItsRearLicencePlateFromTheChasingCamera)
{
    const fs::path pictures = GlPictures();
    const RunResult& gl = GlRun();
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    for (const char* frame : {"000150", "000254", "000501"}) {
        SCOPED_TRACE(frame);
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = ReadPngPixels(pictures / ("frame_" + std::string(frame) + ".png"), &w, &h);
        ASSERT_EQ(rgba.size(), size_t(640) * 480 * 4);
        auto at = [&](uint32_t x, uint32_t y) { return &rgba[(size_t(y) * w + x) * 4]; };
        uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (uint32_t y = h / 2; y < h; ++y)
            for (uint32_t x = w / 4; x < 3 * w / 4; ++x) {
                const uint8_t* p = at(x, y);
                if (p[0] > 70 && p[1] < 0.25 * p[0] && p[2] < 0.25 * p[0])
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_LT(x0, x1) << "no red car in the picture";
        uint32_t field = 0, fx0 = w, fy0 = h, fx1 = 0, fy1 = 0;
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x) {
                const uint8_t* p = at(x, y);
                const bool yellow = p[0] >= 50 && std::abs(int(p[0]) - int(p[1])) < 0.15 * p[0];
                if (yellow && p[2] > 0.3 * p[1] && p[2] < 0.65 * p[1]) {
                    ++field;
                    fx0 = std::min(fx0, x), fx1 = std::max(fx1, x), fy0 = std::min(fy0, y), fy1 = std::max(fy1, y);
                }
            }
        EXPECT_GE(field, 80u) << "the plate's field in the car's box " << x0 << "," << y0 << " .. " << x1 << "," << y1;
        if (field == 0)
            continue;
        EXPECT_GE(fx1 - fx0, 2 * (fy1 - fy0)) << "a plate is wider than it is high";
        EXPECT_LE(fx1 - fx0, (x1 - x0) / 2) << "and far narrower than the car";
        // The characters: dark grey pixels inside the field's box.
        uint32_t ink = 0;
        for (uint32_t y = fy0; y <= fy1; ++y)
            for (uint32_t x = fx0; x <= fx1; ++x) {
                const uint8_t* p = at(x, y);
                ink += p[0] < 45 && p[1] < 45 && p[2] < 45 && std::abs(int(p[0]) - int(p[1])) < 8 ? 1 : 0;
            }
        EXPECT_GE(ink, 10u) << "the plate's characters";
    }
}

// The player's car casts the sun's shadow into the shadow cascades, and the road shows it: the same
// sprint drawn with the world-shadow setting at 1 (one cascade) and at 0, two seconds after the go
// (frame 501, the chasing camera behind the car). With shadows on, the run hands the device the
// cars' draws for the cascade, and the picture differs from the one without only where the car's
// shadow falls: on the road at the car's foot (the sun stands high and a little to the side, so
// the shadow lies under and beside the car) and on the road behind the car the rear-view mirror
// shows. There the road is darker than the same road without shadows by a quarter or more, while
// the road beside the shadow keeps its colour. Without the shadow pass (or with the car missing
// from it, or the road not reading the map) the two pictures are the same.
TEST_F(SprintProgram, TheCarsSunShadowFallsOnTheRoadWhereShadowsAreOn)
{
    auto race = [&](int level) {
        const std::string home = "home_shadow" + std::to_string(level);
        auto environment = SharedEnvironment(home);
        environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0");
        // Stored settings that are not a first run's, so the level is kept as stored.
        const char* key = "HKLM\\software\\qv games\\skarda nightrun\t";
        std::ofstream(Shared().folder.Path() / home / "registry")
            << key << "firsttime\t4\t00000000\n" << key << "g_shadowenable\t4\t0" << level << "000000\n";
        const fs::path pictures = Shared().folder.Path() / ("pictures_shadow" + std::to_string(level));
        fs::create_directories(pictures);
        const std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "520", "--fixed-frames", "--race",
                                                "demo_sprint", "--autopilot", "--device", "gl", "--pictures",
                                                pictures.string(), "--picture-frames", "501"};
        return std::make_pair(RunProgram(words, SharedContent(), environment, std::chrono::seconds(600)),
                              pictures / "frame_000501.png");
    };
    const auto [on, onPicture] = race(1);
    if (on.status == 2 && on.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << on.err;
    ASSERT_EQ(on.status, 0) << on.err;
    const auto [off, offPicture] = race(0);
    ASSERT_EQ(off.status, 0) << off.err;
    // What the runs say of their cascades: one, with the cars' draws in it; none.
    std::smatch views;
    ASSERT_TRUE(std::regex_search(on.out, views,
                                  std::regex("views: [^;]*?([0-9]+) shadow cascade\\(s\\) \\([0-9]+ shadow pass\\(es\\) "
                                             "recorded, ([0-9]+) car draw\\(s\\) into them\\)")))
        << on.out;
    EXPECT_EQ(views[1].str(), "1") << views[0];
    EXPECT_GT(std::stoul(views[2].str()), 500u) << views[0];
    EXPECT_NE(off.out.find(" 0 shadow cascade(s) (0 shadow pass(es) recorded, 0 car draw(s) into them)"),
              std::string::npos)
        << off.out;

    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> lit = ReadPngPixels(offPicture, &w, &h);
    ASSERT_EQ(lit.size(), size_t(640) * 480 * 4);
    const std::vector<uint8_t> shaded = ReadPngPixels(onPicture, &w, &h);
    ASSERT_EQ(shaded.size(), size_t(640) * 480 * 4);
    auto at = [&](const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y) { return &rgba[(size_t(y) * 640 + x) * 4]; };
    auto sum = [](const uint8_t* p) { return int(p[0]) + int(p[1]) + int(p[2]); };
    // The car: the box of its red paint in the picture's lower middle.
    uint32_t left = 640, right = 0, top = 480;
    for (uint32_t y = 200; y < 440; ++y)
        for (uint32_t x = 160; x < 480; ++x) {
            const uint8_t* p = at(lit, x, y);
            if (p[0] > 160 && p[1] < 70 && p[2] < 70)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
        }
    ASSERT_LT(left, right) << "no red car in the picture";
    const uint32_t nearLeft = left > 60 ? left - 60 : 0, nearRight = std::min(right + 60, 639u);
    auto inMirror = [](uint32_t x, uint32_t y) { return x >= 228 && x < 412 && y >= 38 && y < 108; };
    size_t darkened = 0, elsewhere = 0;
    int64_t shadowedLight = 0, unshadowedLight = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const uint8_t* a = at(lit, x, y);
            const uint8_t* b = at(shaded, x, y);
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            const bool atTheCar = x >= nearLeft && x <= nearRight && y >= top;
            if (!atTheCar && !inMirror(x, y)) {
                ++elsewhere;
                continue;
            }
            if (atTheCar && sum(b) * 4 <= sum(a) * 3) {
                ++darkened;
                shadowedLight += sum(b);
                unshadowedLight += sum(a);
            }
        }
    EXPECT_EQ(elsewhere, 0u) << "the picture changed away from the car and the mirror";
    EXPECT_GE(darkened, 300u) << "no shadow of the car on the road at its foot";
    EXPECT_LT(shadowedLight * 10, unshadowedLight * 7) << "the shadow is too faint";
    // The road beside the shadow: each row at the car's foot that holds shadowed road holds road a
    // little to the side of it that kept its colour.
    size_t rows = 0, rowsWithLitRoad = 0;
    for (uint32_t y = top; y < 480; ++y) {
        uint32_t first = 640, last = 0;
        for (uint32_t x = nearLeft; x <= nearRight; ++x)
            if (sum(at(shaded, x, y)) * 4 <= sum(at(lit, x, y)) * 3)
                first = std::min(first, x), last = std::max(last, x);
        if (first > last || last + 12 >= 640)
            continue;
        ++rows;
        bool kept = false;
        for (uint32_t x = last + 4; x < last + 12; ++x) {
            const uint8_t* a = at(lit, x, y);
            const uint8_t* b = at(shaded, x, y);
            kept = kept || (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && sum(b) > 60);
        }
        rowsWithLitRoad += kept ? 1 : 0;
    }
    EXPECT_GE(rows, 10u);
    EXPECT_GE(rowsWithLitRoad * 10, rows * 8) << "the road beside the shadow is darkened too";
}

// The HUD over the race on the GL device, read glyph by glyph against the demo font's own glyphs
// in the pictures make run writes. On the grid under the countdown (frame 254) the countdown reads
// 2, the race time stands at 0:00.00, the lap 1 of 1 and the place one of eight, and the sprint's
// start text flashes in two lines under the countdown. Nine seconds
// into the race (frame 901) the place, race time and speed read what the race reports: the player's
// place in the race line of that second, a time within that second and the speed the race line
// gives the player's car (in miles an hour, within what the car gains in a second). Over the
// finished race (after the finish scene) the results screen shows the player's result.
TEST_F(SprintProgram, TheHudOverTheRaceReadsThePlaceTimeAndSpeedTheRaceReports)
{
    const fs::path pictures = GlPictures();
    const RunResult& gl = GlRun();
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    struct Frame {
        std::vector<uint8_t> rgba;
        hud_picture::Picture picture;
    };
    auto load = [&](const char* name, Frame& f) {
        uint32_t width = 0, height = 0;
        f.rgba = ReadPngPixels(pictures / name, &width, &height);
        f.picture = hud_picture::Picture{&f.rgba, width, height};
        return f.rgba.size() == size_t(640) * 480 * 4;
    };
    // The HUD's texts are amber; 24 units high on the font's 48-unit line.
    auto amber = [](const uint8_t* p) { return p[0] > 150 && p[1] > 100 && p[2] < 130 && p[0] > p[2] + 80; };
    const double scale = 0.5;

    Frame start;
    ASSERT_TRUE(load("frame_000254.png", start));
    // The countdown's count, large in the middle (twice the font's size).
    const hud_picture::ReadText count = hud_picture::Read(start.picture, nrtools::kDemoHudCountdownX,
                                                          nrtools::kDemoHudCountdownY, 2.0, 1, "0123456789", amber);
    EXPECT_EQ(count.text, "2");
    EXPECT_GE(count.worstMatch, 0.6) << count.text;
    const hud_picture::ReadText startTime = hud_picture::Read(start.picture, 500, 20, scale, 7, "0123456789:.", amber);
    EXPECT_EQ(startTime.text, "0:00.00") << startTime.text;
    EXPECT_GE(startTime.worstMatch, 0.6) << startTime.text;
    const hud_picture::ReadText startLap = hud_picture::Read(start.picture, 20, 50, scale, 3, "0123456789/", amber);
    EXPECT_EQ(startLap.text, "1/1");
    const hud_picture::ReadText startPlace = hud_picture::Read(start.picture, 20, 20, scale, 3, "0123456789/", amber);
    EXPECT_EQ(startPlace.text.substr(1), "/8");
    EXPECT_GE(startPlace.text[0], '1');
    EXPECT_LE(startPlace.text[0], '8');
    // The sprint's start text flashes under the countdown's panel from the race's start: its two
    // lines, one under the other.
    const std::string flasherLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    const hud_picture::ReadText flasherTop =
        hud_picture::Read(start.picture, nrtools::kDemoHudFlasherX, nrtools::kDemoHudFlasherY, scale, 6, flasherLetters, amber);
    EXPECT_EQ(flasherTop.text, "SPRINT");
    EXPECT_GE(flasherTop.worstMatch, 0.6) << flasherTop.text;
    const hud_picture::ReadText flasherBottom = hud_picture::Read(
        start.picture, nrtools::kDemoHudFlasherX, nrtools::kDemoHudFlasherY + 24, scale, 19, flasherLetters, amber);
    EXPECT_EQ(flasherBottom.text, "FIRST TO THE FINISH");
    EXPECT_GE(flasherBottom.worstMatch, 0.6) << flasherBottom.text;
    // The HUD said what it put up.
    EXPECT_NE(gl.out.find("hud: flasher shows \"SPRINT / FIRST TO THE FINISH\"\n"), std::string::npos) << gl.out;

    Frame race;
    ASSERT_TRUE(load("frame_000901.png", race));
    const hud_picture::Picture& picture = race.picture;
    // What the race reports for the player at 9 s: the place, and the speed in m/s.
    int place = 0;
    double metresPerSecond = -1.0;
    for (const std::string& line : LinesStartingWith(gl.out, "race: 9 s: ")) {
        const size_t at = line.find(". Player ");
        ASSERT_NE(at, std::string::npos) << line;
        size_t begin = line.rfind(' ', at - 1);
        place = std::atoi(line.c_str() + (begin == std::string::npos ? 0 : begin + 1));
        metresPerSecond = std::atof(line.c_str() + at + std::strlen(". Player "));
    }
    ASSERT_GT(place, 0) << gl.out;
    ASSERT_GT(metresPerSecond, 5.0) << gl.out;

    const hud_picture::ReadText position = hud_picture::Read(picture, 20, 20, scale, 3, "0123456789/", amber);
    EXPECT_EQ(position.text, std::to_string(place) + "/8");
    EXPECT_GE(position.worstMatch, 0.6) << position.text;
    const hud_picture::ReadText time = hud_picture::Read(picture, 500, 20, scale, 7, "0123456789:.", amber);
    EXPECT_GE(time.worstMatch, 0.6) << time.text;
    ASSERT_EQ(time.text.size(), 7u);
    EXPECT_EQ(time.text.substr(0, 3), "0:0") << time.text;
    EXPECT_EQ(time.text[4], '.') << time.text;
    EXPECT_EQ(time.text[3], '9') << time.text << " is not nine seconds into the race";
    const hud_picture::ReadText speed = hud_picture::Read(picture, 500, 400, scale, 2, "0123456789", amber);
    EXPECT_GE(speed.worstMatch, 0.6) << speed.text;
    const double mph = metresPerSecond * 2.2369363;
    EXPECT_NEAR(std::atof(speed.text.c_str()), mph, 5.0) << speed.text;
    // Its unit beside it (the demo's unit setting is miles an hour).
    const hud_picture::ReadText unit = hud_picture::Read(picture, 548, 400, scale, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ/ ", amber);
    EXPECT_EQ(unit.text, "MPH ");
    EXPECT_GE(unit.worstMatch, 0.6) << unit.text;
    // Nothing amber where the HUD draws no text: the sky between the time and the mirror, and
    // the flasher's place, its start text gone after its three seconds.
    size_t stray = 0;
    for (uint32_t y = 70; y < 120; ++y)
        for (uint32_t x = 420; x < 490; ++x)
            stray += amber(picture.At(int(x), int(y))) ? 1 : 0;
    EXPECT_EQ(stray, 0u);
    size_t flasherInk = 0;
    for (int y = int(nrtools::kDemoHudFlasherY); y < int(nrtools::kDemoHudFlasherY) + 48; ++y)
        for (int x = int(nrtools::kDemoHudFlasherX); x < int(nrtools::kDemoHudFlasherX) + 19 * 13; ++x)
            flasherInk += amber(picture.At(x, y)) ? 1 : 0;
    EXPECT_EQ(flasherInk, 0u);
    // The root movie's "NIGHTRUN" label stands at the top edge's middle (its eight glyphs, 12
    // units high, fill their box there: too small to read glyph by glyph), and nothing of it stands
    // over the place panel in the top-left corner (it stood there, over the panel's top rule).
    auto labelWhite = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    int labelLeft = 640, labelRight = -1, labelTop = 480, labelBottom = -1;
    size_t labelInk = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 200; x < 440; ++x)
            if (labelWhite(picture.At(x, y))) {
                ++labelInk;
                labelLeft = std::min(labelLeft, x), labelRight = std::max(labelRight, x);
                labelTop = std::min(labelTop, y), labelBottom = std::max(labelBottom, y);
            }
    EXPECT_GT(labelInk, 100u) << "the label's glyphs";
    EXPECT_NEAR(labelLeft, nrtools::kDemoRootLabelX, 3.0);
    EXPECT_NEAR(labelRight, nrtools::kDemoRootLabelX + 7 * 6.5 + 5, 3.0) << "eight glyphs 6.5 units apart";
    EXPECT_GE(labelTop, int(nrtools::kDemoRootLabelY));
    EXPECT_LE(labelBottom, int(nrtools::kDemoRootLabelY) + 12);
    size_t overPanel = 0;
    for (uint32_t y = 4; y < 20; ++y)
        for (uint32_t x = 4; x < 90; ++x)
            overPanel += labelWhite(picture.At(int(x), int(y))) ? 1 : 0;
    EXPECT_EQ(overPanel, 0u) << "white text over the place panel";
    // The minimap in the bottom-left corner shows the route guidance's route (its green) over the
    // roads, running ahead of the car (up the panel, the car's heading) from the car's arrow in
    // the middle; the route's green shows nowhere outside the panel.
    // The route is drawn from the car on: none of its green lies below the car's arrow (what the
    // car has driven, and the start of the road it was on when the route was planned, are not
    // shown; 19 s in, at frame 1500, the whole route drawn lay behind the car and to its left).
    auto routeGreen = [](const uint8_t* p) { return p[1] > 190 && p[0] < 120 && p[2] < 150; };
    const int mapX = int(nrtools::kDemoHudMinimapX), mapY = int(nrtools::kDemoHudMinimapY);
    const int mapSize = int(nrtools::kDemoHudMinimapSize), centreX = mapX + mapSize / 2, centreY = mapY + mapSize / 2;
    struct RouteGreen {
        size_t ahead = 0, behind = 0, nearCar = 0, outside = 0;
    };
    auto countRoute = [&](const hud_picture::Picture& shown) {
        RouteGreen g;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (!routeGreen(shown.At(x, y)))
                    continue;
                if (x < mapX || y < mapY || x >= mapX + mapSize || y >= mapY + mapSize) {
                    ++g.outside;
                    continue;
                }
                // The route's line, 2.5 units wide, starts at the arrow's place.
                if (y < centreY)
                    ++g.ahead;
                else if (y > centreY + 3)
                    ++g.behind;
                g.nearCar += std::abs(x - centreX) < 16 && std::abs(y - centreY) < 24 ? 1 : 0;
            }
        return g;
    };
    const RouteGreen at9 = countRoute(picture);
    EXPECT_GT(at9.ahead, 60u) << "the route ahead of the car on the minimap";
    EXPECT_EQ(at9.behind, 0u) << "the route behind the car on the minimap";
    EXPECT_GT(at9.nearCar, 0u) << "the route passes the car";
    EXPECT_EQ(at9.outside, 0u);
    Frame corner;
    ASSERT_TRUE(load("frame_001500.png", corner));
    const RouteGreen at19 = countRoute(corner.picture);
    EXPECT_EQ(at19.behind, 0u) << "the route behind the car on the minimap at frame 1500";
    EXPECT_EQ(at19.outside, 0u);
    EXPECT_NE(gl.out.find("route(s) shown on the minimap, drawn in "), std::string::npos);

    // The results screen's texts are white, its title 24 units high.
    ASSERT_NE(gl.out.find("front end: post-race: results shown (race type 0, won)"), std::string::npos) << gl.out;
    Frame results;
    const std::string resultsFrame = PictureFromEnd(kSprintResultsFromEnd);
    ASSERT_TRUE(load(resultsFrame.c_str(), results));
    auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    const hud_picture::ReadText title = hud_picture::Read(results.picture, 120, 120, 0.5, 7, letters, white);
    EXPECT_EQ(title.text, "YOU WON");
    EXPECT_GE(title.worstMatch, 0.6) << title.text;
    // The summary's first line (16 units high) is the player's finishing time, as the race's results report it
    // (in hundredths, "m:ss.hh"), not a time cleared after the finish.
    double playerSeconds = -1.0;
    for (const std::string& line : LinesStartingWith(gl.out, "race:   1. Player "))
        playerSeconds = std::atof(line.c_str() + std::strlen("race:   1. Player "));
    ASSERT_GT(playerSeconds, 10.0) << gl.out;
    ASSERT_LT(playerSeconds, 600.0) << gl.out;
    // At a third of the font's size the filtered glyphs match their dots less closely than the
    // larger texts do, but each still reads as its own digit. A text drawn once (not twice over
    // itself) leaves its glyphs' filtered edges grey: the ink taken is every light pixel.
    auto light = [](const uint8_t* p) { return p[0] > 140 && p[1] > 140 && p[2] > 140; };
    const hud_picture::ReadText finish = hud_picture::Read(results.picture, 340, 160, 1.0 / 3.0, 7, "0123456789:.", light);
    EXPECT_GE(finish.worstMatch, 0.3) << finish.text;
    ASSERT_EQ(finish.text.size(), 7u);
    ASSERT_EQ(finish.text[1], ':') << finish.text;
    const double shown = (finish.text[0] - '0') * 60.0 + std::atof(finish.text.c_str() + 2);
    EXPECT_NEAR(shown, playerSeconds, 0.011) << finish.text << " for " << playerSeconds << " s";
    EXPECT_TRUE(reference_picture::MatchesReference(pictures / "frame_000901.png", "sprint_000901"));
    EXPECT_TRUE(reference_picture::MatchesReference(pictures / resultsFrame, "sprint_results"));
}

// In free roam there is no race: the HUD shows the speed and its unit, and the minimap, but
// none of the race's place, lap and time, nor their panels (they showed "0/0", "0/0" and
// "0:00.00" over the city).
TEST_F(Program, InFreeRoamTheHudShowsTheSpeedAndTheMinimapButNoRacePanels)
{
    const fs::path content = Content("roam");
    const fs::path pictures = mBase / "pictures";
    fs::create_directories(pictures);
    const RunResult gl = RunProgram({NIGHTRUN_PROGRAM, "--frames", "320", "--fixed-frames", "--device", "gl", "--pictures",
                                     pictures.string(), "--picture-frames", "300"},
                                    content, Environment(), std::chrono::seconds(600));
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadPngPixels(pictures / "frame_000300.png", &width, &height);
    ASSERT_EQ(rgba.size(), size_t(640) * 480 * 4);
    const hud_picture::Picture picture{&rgba, width, height};
    auto amber = [](const uint8_t* p) { return p[0] > 150 && p[1] > 100 && p[2] < 130 && p[0] > p[2] + 80; };
    // The speed and its unit read as in a race.
    const hud_picture::ReadText speed = hud_picture::Read(picture, 500, 400, 0.5, 1, "0123456789", amber);
    EXPECT_EQ(speed.text, "0");
    EXPECT_GE(speed.worstMatch, 0.6);
    const hud_picture::ReadText unit = hud_picture::Read(picture, 548, 400, 0.5, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", amber);
    EXPECT_EQ(unit.text, "MPH");
    // Where the race's place, lap and time stand in a race: no amber text, and no panel's light
    // blue top rule (the place panel's at y 14-15, the time panel's likewise).
    auto rule = [](const uint8_t* p) {
        return p[2] > 180 && p[0] > 30 && p[0] < 100 && p[1] > 90 && p[1] < 150 && p[2] > p[0] + 110;
    };
    size_t texts = 0, rules = 0;
    for (const auto& [x0, y0, x1, y1] : {std::array<int, 4>{12, 14, 84, 80}, std::array<int, 4>{492, 14, 600, 46}}) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                texts += amber(picture.At(x, y)) ? 1 : 0;
        int ruled = 0;
        for (int x = x0 + 2; x < x1 - 2; ++x)
            ruled += rule(picture.At(x, y0)) ? 1 : 0;
        rules += ruled > (x1 - x0) / 2 ? 1 : 0;
    }
    EXPECT_EQ(texts, 0u) << "race texts in free roam";
    EXPECT_EQ(rules, 0u) << "race panels in free roam";
    // The minimap's panel, its rim light blue along its top, and the car's white arrow in its middle.
    const int mapX = int(nrtools::kDemoHudMinimapX), mapY = int(nrtools::kDemoHudMinimapY);
    const int mapSize = int(nrtools::kDemoHudMinimapSize);
    int rim = 0;
    for (int x = mapX + 20; x < mapX + mapSize - 20; ++x)
        rim += rule(picture.At(x, mapY + 1)) ? 1 : 0;
    EXPECT_GT(rim, (mapSize - 40) / 2) << "the minimap's rim";
    int arrow = 0;
    for (int y = mapY + mapSize / 2 - 6; y < mapY + mapSize / 2 + 6; ++y)
        for (int x = mapX + mapSize / 2 - 6; x < mapX + mapSize / 2 + 6; ++x) {
            const uint8_t* p = picture.At(x, y);
            arrow += p[0] > 220 && p[1] > 220 && p[2] > 220 ? 1 : 0;
        }
    EXPECT_GT(arrow, 10) << "the car's arrow";
    // The minimap's sides are the car's: free roam starts at the small city's corner A (0, 0),
    // facing north (+z) up the loop's west street, where the loop's south street A-B leaves east,
    // to the car's right, and no road leaves west. So on the car's row the minimap shows a road
    // right of the arrow (25 to 135 m east, the panel showing 320 m across) and none left of it.
    auto road = [](const uint8_t* p) { return p[0] > 100 && p[2] > 130 && p[2] > p[0] + 15 && p[0] < 200; };
    const int rowY = mapY + mapSize / 2;
    const int nearX = int(25.0f * nrtools::kDemoHudMinimapSize / 320.0f), farX = mapSize / 2 - 8;
    int right = 0, left = 0;
    for (int y = rowY - 4; y <= rowY + 4; ++y)
        for (int d = nearX; d < farX; ++d) {
            right += road(picture.At(mapX + mapSize / 2 + d, y)) ? 1 : 0;
            left += road(picture.At(mapX + mapSize / 2 - d, y)) ? 1 : 0;
        }
    EXPECT_GT(right, (farX - nearX) * 3) << "the street east of the car, on its right";
    EXPECT_EQ(left, 0) << "a road drawn west of the car, on its left";
}

// Motion blur in the race where the world effects are high: the same sprint with the settings'
// world-effects level at 3 (display option 10 on) and at 2, the same moment nine seconds in (frame
// 901, the player's car at about 45 mph behind the chasing camera). At level 3 the run draws a blur
// chain in the frames where the car is fast and its picture differs visibly from level 2's, softer
// (less fine detail); at level 2 no chain is drawn.
TEST_F(Program, AtHighWorldEffectsTheRaceIsDrawnWithMotionBlur)
{
    const fs::path content = Content("blur");
    struct Drawn {
        RunResult run;
        reference_picture::Image picture;
    };
    auto race = [&](int level) {
        const std::string home = "home_fx" + std::to_string(level);
        std::vector<std::pair<std::string, std::string>> environment = Environment();
        for (auto& [name, value] : environment)
            if (value.rfind((mBase / "home").string(), 0) == 0)
                value = (mBase / home).string() + value.substr((mBase / "home").string().size());
        environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0");
        fs::create_directories(mBase / home);
        // Stored settings that are not a first run's, so the level is kept as stored.
        const char* key = "HKLM\\software\\qv games\\skarda nightrun\t";
        std::ofstream(mBase / home / "registry") << key << "firsttime\t4\t00000000\n"
                                                 << key << "g_worldfxlevel\t4\t0" << level << "000000\n";
        const fs::path pictures = mBase / ("pictures_fx" + std::to_string(level));
        fs::create_directories(pictures);
        const std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "960", "--fixed-frames", "--race",
                                                "demo_sprint", "--autopilot", "--device", "gl", "--pictures",
                                                pictures.string(), "--picture-frames", "901"};
        Drawn d{RunProgram(words, content, environment, std::chrono::seconds(600)), {}};
        d.picture = reference_picture::ReadPng(pictures / "frame_000901.png");
        return d;
    };
    const Drawn high = race(3);
    if (high.run.status == 2 && high.run.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << high.run.err;
    ASSERT_EQ(high.run.status, 0) << high.run.err;
    const Drawn medium = race(2);
    ASSERT_EQ(medium.run.status, 0) << medium.run.err;
    auto chains = [](const RunResult& r, unsigned* drawn) {
        const std::string all = r.out + r.err;
        const size_t at = all.find("motion blur chain ");
        unsigned recorded = 0;
        *drawn = 0;
        if (at != std::string::npos)
            std::sscanf(all.c_str() + at, "motion blur chain %u time(s) recorded, %u drawn", &recorded, drawn);
        return recorded;
    };
    unsigned drawnHigh = 0, drawnMedium = 0;
    const unsigned recordedHigh = chains(high.run, &drawnHigh);
    EXPECT_GT(recordedHigh, 100u) << high.run.out;
    EXPECT_EQ(drawnHigh, recordedHigh);
    EXPECT_EQ(chains(medium.run, &drawnMedium), 0u) << medium.run.out;
    EXPECT_EQ(drawnMedium, 0u);

    ASSERT_EQ(high.picture.width, 640u);
    ASSERT_EQ(high.picture.height, 480u);
    ASSERT_EQ(medium.picture.width, 640u);
    ASSERT_EQ(medium.picture.height, 480u);
    // The same scene, visibly changed (a picture that differs only by rounding reads over 40 dB).
    const double psnr = reference_picture::Psnr(medium.picture, high.picture);
    EXPECT_LT(psnr, 35.0);
    EXPECT_GT(psnr, 15.0);
    // Softer: the fine detail (the Laplacian's magnitude) of the scene between the HUD's rows.
    EXPECT_LT(reference_picture::Detail(high.picture), 0.98 * reference_picture::Detail(medium.picture));
}


// A race captured into the input journal and replayed from it ends with the same results and the
// same race-state hash, and its UI draws the same: the HUD's movie is drawn once between two
// updates, whatever the render thread's speed, so both runs count the same quads.
TEST_F(Program, ACapturedRaceReplaysToTheSameResultsAndRaceState)
{
    const fs::path content = Content("replay");
    std::vector<std::string> first;
    std::vector<std::string> firstQuads;
    std::string firstInput;
    for (const char* mode : {"--capture-joylog", "--replay-joylog"}) {
        std::vector<std::string> words = kRaceWords;
        words.push_back(mode);
        auto environment = Environment();
        environment.emplace_back("NIGHTRUN_DOCUMENTS", (mBase / "home" / (std::string("Documents") + mode)).string());
        const RunResult run = RunProgram(words, content, environment, std::chrono::seconds(900));
        ASSERT_EQ(run.status, 0) << mode << "\n" << run.err;
        const std::vector<std::string> results = RaceResultsOf(run.out);
        ASSERT_EQ(results.size(), 9u) << mode << "\n" << run.out;
        const std::vector<std::string> quads = LinesStartingWith(run.err, "nightrun: UI host: 2000 UI frame(s) updated, ");
        ASSERT_EQ(quads.size(), 1u) << mode << "\n" << run.err;
        // A frame's UI drawing given up on a busy machine would change the count: none is.
        EXPECT_EQ(run.err.find("that frame's drawing is given up"), std::string::npos) << mode;
        // The input actions queued over the run, with their hash: the replay queues what the
        // capture did, to its last frame.
        const std::string input = LineStartingWith(run.out, "nightrun: input: ");
        ASSERT_NE(input.find(" action(s) queued (hash "), std::string::npos) << mode << "\n" << run.out;
        if (first.empty()) {
            first = results;
            firstQuads = quads;
            firstInput = input;
            continue;
        }
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], first[i]);
        EXPECT_EQ(quads, firstQuads);
        EXPECT_EQ(input, firstInput);
    }
}

// Bad race content is named with the file it came from, the run ends with status 1 and no race is
// run empty: a race that the database does not hold, an opponent's car type that no vehicle record
// holds, a checkpoint that no road reaches.
TEST_F(Program, ARaceThatCannotBeRunIsNamedAndFailsTheRun)
{
    struct RaceFaultCase {
        const char* contentSwitch; // null: plain content
        const char* race;
        const char* said;
    } cases[] = {
        {nullptr, "no_such_race", "race: no race \"no_such_race\" in the race database (GLOBAL\\GAMEPLAY.BIN)"},
        {"--missing-car-type", "demo_sprint",
         "race: the race \"demo_sprint\" (GLOBAL\\GAMEPLAY.BIN) names the car type \"no_such_car\" for its opponent"},
        {"--unreachable-checkpoint", "demo_sprint",
         "race: the race \"demo_sprint\" (GLOBAL\\GAMEPLAY.BIN) cannot be raced: no road route joins its start, "
         "checkpoints and finish"},
    };
    int n = 0;
    for (const RaceFaultCase& c : cases) {
        SCOPED_TRACE(c.said);
        const fs::path content = mBase / ("fault" + std::to_string(n++));
        std::vector<std::string> make = {MAKE_DEMO_CONTENT, content.string()};
        if (c.contentSwitch != nullptr)
            make.push_back(c.contentSwitch);
        const RunResult made = RunProgram(make, mBase, {});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::string> words = kRaceWords;
        words[5] = c.race;
        const RunResult run = RunProgram(words, content, Environment(), std::chrono::seconds(900));
        ASSERT_NE(run.status, -1) << "the program hung";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_TRUE(RaceResultsOf(run.out).empty()) << run.out;
    }
}

// A mission that the race database does not hold is named, the run ends by itself with status 1
// and no mission runs.
TEST_F(Program, AMissionThatTheDatabaseDoesNotHoldIsNamedAndFailsTheRun)
{
    const fs::path content = Content("no_mission");
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "3000", "--fixed-frames", "--mission", "no_such_mission"},
                                     content, Environment(), std::chrono::seconds(900));
    ASSERT_NE(run.status, -1) << "the program hung";
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("mission: no mission \"no_such_mission\" in the race database"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("nightrun: mission: no mission \"no_such_mission\" in the race database"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("mission: \"no_such_mission\" runs"), std::string::npos) << run.out;
}

// The circuit asks for traffic and for the police: both appear in the race (the vehicle budget
// refuses none of the cars), the race still ends, and --frame-times reports the wall time of the
// race frames beside the 1/60 s frame budget.
TEST_F(Program, TheCircuitRacesWithTrafficAndPoliceAndReportsItsFrameTimes)
{
    const fs::path content = Content("circuit");
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "24000", "--fixed-frames", "--race", "demo_circuit",
                                      "--autopilot", "--frame-times"},
                                     content, Environment(), std::chrono::seconds(900));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
    // Each racer aims at its next checkpoint, so a car knocked round in the pack turns back the
    // race's way round the loop: all eight finish the three laps, the player's car among them (the
    // last of them may cross the line after the last second's line: the results say who finished).
    const std::string report = LineStartingWith(run.out, "nightrun: race: ");
    EXPECT_NE(report.find(", 8 of 8 racer(s) finished, "), std::string::npos) << report;
    EXPECT_EQ(run.out.find(" did not finish"), std::string::npos) << run.out;
    // The three laps read right: the distance to go runs down from the race's whole length, a
    // racer that drives past a checkpoint is said to have missed it (its distance to go goes back
    // to where that leg began until it comes round again), and none finishes from far away.
    race_lines::CheckProgress(run.out, 8, kRaceLineRise, kRaceLineLastBeforeFinish);
    race_lines::CheckHudPlaces(run.out, race_lines::PlayerName(run.out));
    const std::vector<race_lines::Second> seconds = race_lines::ParseSeconds(run.out);
    ASSERT_FALSE(seconds.empty());
    EXPECT_GT(seconds.front().entries.back().toGo, 2900.0) << "three laps of the 1000 m loop";
    EXPECT_GT(seconds.back().second, 150) << "three laps take minutes";
    const std::string physics = LineStartingWith(run.out, "nightrun: physics: ");
    EXPECT_NE(physics.find(" made, 0 refused "), std::string::npos) << physics;
    const std::string ai = LineStartingWith(run.out, "nightrun: vehicle AI: ");
    int cops = 0, cars = 0, helicopters = 0;
    const size_t copAt = ai.find("the cop manager: ");
    ASSERT_NE(copAt, std::string::npos) << ai;
    ASSERT_EQ(std::sscanf(ai.c_str() + copAt, "the cop manager: %d cop(s) in use (%d car(s), %d helicopter(s)", &cops,
                          &cars, &helicopters),
              3)
        << ai;
    // The post-race flow flushes the race's vehicles when it ends (the cops among them), so the
    // police's part in the race shows in the pursuit radio's count of pursuits.
    const std::string speech = LineStartingWith(run.out, "nightrun: speech: ");
    int pursuits = 0;
    const size_t overAt = speech.find(" task(s) over ");
    ASSERT_NE(overAt, std::string::npos) << speech;
    ASSERT_EQ(std::sscanf(speech.c_str() + overAt, " task(s) over %d pursuit(s)", &pursuits), 1) << speech;
    EXPECT_GE(pursuits, 1) << speech;
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 1, "), std::string::npos) << run.out;
    unsigned placed = 0, removed = 0, live = 0;
    const size_t trafficAt = ai.find("the traffic manager: ");
    ASSERT_NE(trafficAt, std::string::npos) << ai;
    ASSERT_EQ(std::sscanf(ai.c_str() + trafficAt, "the traffic manager: %u car(s) placed, %u removed, %u live", &placed,
                          &removed, &live),
              3)
        << ai;
    // A traffic line beside every second's line says how many traffic cars are out: never more
    // than the budget of that second. The circuit asks for 60 % of the full traffic, a budget of
    // trunc(0.6 x 20) = 12 cars while the player drives faster than 13 m/s, and its pattern (a car a
    // second, at most 14) lets the roads fill up to that budget: a city car is placed only at a
    // spawn point more than 200 m ahead of the player's car and the cars left far behind are taken
    // away, so at its fullest the traffic stands at the budget or a car short of it, waiting for
    // the manager's next point (which of the two a race shows follows where its racers and police
    // knock the traffic about; the manager's unit tests fill the budget's last place), and the run
    // places at least that many.
    constexpr int kCircuitBudget = 12;
    const std::vector<std::string> traffic = LinesStartingWith(run.out, "traffic: ");
    EXPECT_EQ(traffic.size(), seconds.size()) << run.out;
    int mostOut = 0, mostPolice = 0, mostBudget = 0;
    for (const std::string& line : traffic) {
        int second = 0, out = 0, asked = 0, budget = 0, density = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "traffic: %d s: %d car(s) out, %d asked for, budget %d (density %d %%)",
                              &second, &out, &asked, &budget, &density),
                  5)
            << line;
        EXPECT_EQ(density, 60) << line;
        EXPECT_LE(out + asked, kCircuitBudget) << line;
        EXPECT_LE(budget, kCircuitBudget) << line;
        mostBudget = std::max(mostBudget, budget);
        mostOut = std::max(mostOut, out);
        const size_t police = line.find(" removed so far, ");
        int cops = 0;
        ASSERT_NE(police, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + police, " removed so far, %d police vehicle(s) out", &cops), 1) << line;
        mostPolice = std::max(mostPolice, cops);
    }
    EXPECT_EQ(mostBudget, kCircuitBudget);
    EXPECT_GE(mostOut, kCircuitBudget - 1) << "the traffic never filled the budget the race asks for";
    EXPECT_GE(placed, unsigned(kCircuitBudget)) << ai;
    // The circuit lets the police take part, and they are out while it runs.
    EXPECT_GE(mostPolice, 1) << "no police vehicle was ever out during the race";
    // The frame times: every frame measured, the race frames among them.
    const std::string times = LineStartingWith(run.out, "nightrun: frame times: ");
    unsigned long long frames = 0;
    double meanAll = 0.0, mean = 0.0;
    size_t raceFrames = 0;
    ASSERT_EQ(std::sscanf(times.c_str(), "nightrun: frame times: %llu frame(s), mean %lf us a frame; %zu race frame(s), mean %lf",
                          &frames, &meanAll, &raceFrames, &mean),
              4)
        << times;
    EXPECT_GT(raceFrames, 60u * 30u) << times; // three laps take more than half a minute of race time
    EXPECT_LT(raceFrames, frames) << times;
    EXPECT_GT(mean, 0.0) << times;
    EXPECT_NE(times.find(" of the 16667 us frame budget"), std::string::npos) << times;
}

// The pursuit run in free roam: for each of the demo's two pursuit drives a patrol car notices the
// player's car speeding past and the police pursue it, the heat rises, a line a second follows the pursuit and the run ends by itself after
// its own outcome (the escape drive escapes, the arrest drive meets a road block on the highway
// and is arrested); the drive captured
// into the input journal replays to the same outcome and the same pursuit-state hash, and to the
// same sound: the fixed frames' sound is mixed on the frames, so both runs write the same samples
// into their WAV files, as many as the frames simulated.
namespace {

// The pursuit's helicopter, followed through the per-second lines that give where it flies and
// what its AI last asked of its flight: the way it flies (the road ahead of the car, the car
// itself, or a swoop), its flight point's level and its height above what that way measures it
// from, the distance to the car that chose the height, and how far the helicopter is from the
// point vertically. It comes at the suspect's car from where it was sent, climbs from the street
// it was placed on and then flies the pursuit 22 m above the road ahead of the car, or above the
// car's way ahead when it follows the car itself, while within 100 m of the car and 35 m while
// farther: along the ground while it flies the road, in a straight line while it follows the car.
// The distance the line gives for the choice is the AI's own at its last think (it thinks eight
// times a second), so it lies within what the helicopter and the car fly in one think of the
// distance the line's positions give. A swoop dives at a car that goes under 10 mph and is not
// held to a height: it lasts its 8 s (the pass keeps 2 s more) and its point lies a few metres
// above the car.
// Once its flight has settled after its climb, a change of the way it flies, of the height asked,
// of its point's level by more than 5 m, or a roof that lifted it (it keeps 5 m over the ground
// round the point it flies for and ahead of it: a roof within 30 m of it that stands higher than
// its point less that clearance lifts it), every second finds it within 5 m of its point. Its
// flight overshoots a change of height (past a 25 m roof it came down to 8 m over the car, 14 m
// under its height, in the run) and settles within 10 s, so for 14 s after a change a second
// need only lie clear of the street by 5 m (its ground clearance: measured from the street's
// level, not from the car's body, which rides 0.7 m above it, so a helicopter at its lowest over
// the open ground, 5.1 m above it, passes; the line gives its height in whole metres) and no
// more than 10 m over the higher height; and it closes in on the car. It never stands in a
// building: wherever its rotor (5.2 m blades) reaches over a building the demo city stands, it
// flies above the roof, clear of it by its skids' depth (the helicopter hovering beside a building
// once stood 8 m below the roof, 4.5 m from the wall).
void CheckPursuitHelicopterFlies(const std::string& out)
{
    constexpr double kRotorReach = 5.5, kSkids = 1.5;
    std::vector<nrtools::DemoBuilding> buildings;
    {
        const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel);
        for (const nrtools::DemoCollisionSection& s : nrtools::DemoCityCollisionSections(city.pack))
            for (const nrtools::DemoBuilding& b : nrtools::DemoSectionBuildings(s))
                buildings.push_back(b);
    }
    ASSERT_GT(buildings.size(), 20u);
    enum Way { kNoWay, kRoad, kFollow, kSwoop, kLeave };
    struct Sample {
        int at;
        unsigned vehicle;
        double carY, carSpeed, x, y, z, distance;
        Way way;
        double swoopFromMph, pointY, height, askedAt, vertical;
    };
    std::vector<Sample> samples;
    for (const std::string& line : LinesStartingWith(out, "pursuit: ")) {
        const size_t car = line.find(": the player's car at (");
        const size_t heli = line.find("; the helicopter ");
        if (car == std::string::npos || heli == std::string::npos)
            continue;
        Sample s{};
        double carX = 0.0, carZ = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "pursuit: %d s: ", &s.at), 1) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + car, ": the player's car at (%lf, %lf, %lf) at %lf m/s", &carX, &s.carY, &carZ,
                              &s.carSpeed),
                  4)
            << line;
        ASSERT_EQ(std::sscanf(line.c_str() + heli, "; the helicopter %u at (%lf, %lf, %lf), %lf m from the car", &s.vehicle,
                              &s.x, &s.y, &s.z, &s.distance),
                  5)
            << line;
        EXPECT_NE(s.vehicle, 0u) << line;
        const std::string flight = line.substr(line.find(" m from the car", heli) + std::strlen(" m from the car"));
        if (flight.rfind(", no flight asked", 0) != 0) {
            static const std::pair<const char*, Way> kWays[] = {{", flying the road ahead", kRoad},
                                                                {", following the car", kFollow},
                                                                {", swooping at the car", kSwoop},
                                                                {", leaving", kLeave}};
            for (const auto& [name, way] : kWays) {
                if (flight.rfind(name, 0) == 0)
                    s.way = way;
            }
            ASSERT_NE(s.way, kNoWay) << line;
            if (s.way == kSwoop) {
                ASSERT_EQ(std::sscanf(flight.c_str(), ", swooping at the car (begun at %lf mph)", &s.swoopFromMph), 1) << line;
            }
            const size_t point = flight.find(": its point at y = ");
            const size_t asked = flight.find(", asked ");
            const size_t vertical = flight.find(", the helicopter ");
            ASSERT_TRUE(point != std::string::npos && asked != std::string::npos && vertical != std::string::npos) << line;
            ASSERT_EQ(std::sscanf(flight.c_str() + point, ": its point at y = %lf, %lf m above", &s.pointY, &s.height), 2) << line;
            ASSERT_EQ(std::sscanf(flight.c_str() + asked, ", asked %lf m from the car", &s.askedAt), 1) << line;
            ASSERT_EQ(std::sscanf(flight.c_str() + vertical, ", the helicopter %lf m from it vertically", &s.vertical), 1) << line;
        }
        samples.push_back(s);
    }
    ASSERT_GE(samples.size(), 10u) << "the helicopter's flight is not followed\n" << out;
    // The pursuit's flight: the police give the helicopter a minute of flight time, so it
    // pursues the minute from its first line on and then leaves (what the leaving flies is not
    // judged here). A helicopter just placed has not thought yet and flies for no point.
    constexpr double kNear = 22.0, kFar = 35.0, kFarFrom = 100.0, kBandMargin = 5.0, kClearance = 5.0, kOvershoot = 10.0;
    constexpr double kRoofReach = 30.0, kHeightRounding = 0.06, kDistanceRounding = 0.05, kSwoopMph = 10.0;
    constexpr double kSwoopAbove = 6.0;
    // What the helicopter (at its top speed) and the car close or open between two thinks, and the
    // line's rounding of the positions.
    constexpr double kThink = 0.125, kRounding = 1.5;
    constexpr int kSettle = 14, kSwoopLongest = 10;
    const double topSpeed = double(nrtools::DemoChopperSpecs{}.maxSpeed) * 0.44704;
    constexpr int kFlightTime = 60;
    size_t followed = 0;
    while (followed < samples.size() && followed < size_t(kFlightTime) && samples[followed].way != kLeave)
        ++followed;
    if (followed < samples.size() && samples[followed].way == kLeave) {
        EXPECT_GE(samples[followed].at - samples[0].at, kFlightTime - 2) << "the helicopter leaves the pursuit early";
    }
    size_t first = 0;
    while (first < followed && samples[first].way == kNoWay)
        ++first;
    ASSERT_LT(first, followed) << "the helicopter never flies for a point";
    EXPECT_LE(samples[first].at - samples[0].at, 1) << "the helicopter flies for no point";
    double closest = samples[0].distance;
    bool climbed = false;
    int changedAt = samples[0].at; // the climb, each change of the flight asked and a lifting roof start a settling
    double settledLevel = samples[first].pointY;
    int swoopSince = -1;
    size_t settled = 0;
    std::string changes; // when the settling started again, and why
    for (size_t i = first; i < followed; ++i) {
        const Sample& s = samples[i];
        SCOPED_TRACE("helicopter sample " + std::to_string(i) + ", " + std::to_string(s.at) + " s into the pursuit, " +
                     std::to_string(s.distance) + " m from the car");
        const double above = s.y - s.carY;
        ASSERT_NE(s.way, kNoWay) << "the helicopter pursues without a flight asked";
        const bool far = s.height > (kNear + kFar) / 2.0;
        if (s.way == kRoad || s.way == kFollow) {
            // The point lies at the height for the distance that chose it, as its way measures it.
            EXPECT_NEAR(s.height, far ? kFar : kNear, kHeightRounding) << "the helicopter flies for a height of neither distance";
            // The line gives the distance to a tenth of a metre: one that rounds to 100 m may
            // have chosen either height.
            if (std::fabs(s.askedAt - kFarFrom) > kDistanceRounding)
                EXPECT_EQ(far, s.askedAt > kFarFrom) << "the height asked is not the one for the distance " << s.askedAt << " m";
            const double measured = s.way == kRoad ? s.distance : std::hypot(s.distance, above);
            EXPECT_NEAR(s.askedAt, measured, (topSpeed + s.carSpeed) * kThink + kRounding)
                << "the distance that chose the height is not the helicopter's from the car";
        } else if (s.way == kSwoop) {
            // A swoop begins at a car under the swoop speed and dives to a few metres above it.
            EXPECT_LT(s.swoopFromMph, kSwoopMph) << "a swoop at a car driving";
            EXPECT_GE(s.height, 0.0) << "the swoop aims under the car";
            EXPECT_LE(s.height, kSwoopAbove) << "the swoop aims high above the car";
            if (swoopSince < 0)
                swoopSince = s.at;
            EXPECT_LE(s.at - swoopSince, kSwoopLongest) << "the swoop goes on past its time";
        }
        if (s.way != kSwoop)
            swoopSince = -1;
        const char* change = nullptr;
        if (i > first && s.way != samples[i - 1].way)
            change = "way";
        else if (i > first && far != (samples[i - 1].height > (kNear + kFar) / 2.0))
            change = "height";
        else if (std::fabs(s.pointY - settledLevel) > kBandMargin)
            change = "level";
        if (change != nullptr) {
            changedAt = s.at;
            settledLevel = s.pointY;
        }
        // A roof near its way lifts the flight over it: the settling starts again from there.
        for (const nrtools::DemoBuilding& b : buildings) {
            const double dx = std::max({double(-b.y1) - s.x, 0.0, s.x - double(-b.y0)});
            const double dz = std::max({double(b.x0) - s.z, 0.0, s.z - double(b.x1)});
            if (std::hypot(dx, dz) < kRoofReach && double(b.top) + kClearance > s.pointY - kBandMargin) {
                changedAt = s.at;
                change = change != nullptr ? change : "roof";
            }
        }
        if (change != nullptr)
            changes += " " + std::to_string(s.at) + " s (" + change + ")";
        EXPECT_GT(above, 0.0) << "the helicopter flies below the car";
        climbed = climbed || above >= kNear - kBandMargin;
        if (climbed) {
            EXPECT_GE(s.y - double(nrtools::kDemoStreetLevel), kClearance) << "the helicopter drops to the street";
            EXPECT_LE(above, kFar + kOvershoot) << "the helicopter climbs away from the pursuit";
            if (s.way != kSwoop && s.at - changedAt >= kSettle) {
                ++settled;
                EXPECT_LE(std::fabs(s.vertical), kBandMargin)
                    << "the helicopter flies off its point, " << s.height << " m above what its way measures from";
            }
        }
        closest = std::min(closest, s.distance);
    }
    ASSERT_TRUE(climbed) << "the helicopter never climbs to its height band";
    // The flight settles for a good part of the minute (17 of its 59 seconds in the run): the
    // checks of its settling above are not all skipped.
    EXPECT_GE(settled, 10u) << settled << " of " << followed - first
                            << " seconds judged settled onto their point; the settling started again at" << changes;
    // It flies the whole pursuit, leaving included: from one second to the next the same
    // helicopter moves no farther than its top speed takes it (a fifth more for its speed's
    // margin, 2 m for the line's rounding); the helicopter leaving over the city's edge was once
    // set down on a street 722 m away within a second.
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        if (a.vehicle != b.vehicle)
            continue;
        const double flown = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        EXPECT_LE(flown, topSpeed * 1.2 * double(b.at - a.at) + 2.0)
            << "the helicopter moves from (" << a.x << ", " << a.y << ", " << a.z << ") at " << a.at << " s to (" << b.x
            << ", " << b.y << ", " << b.z << ") at " << b.at << " s";
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        for (const nrtools::DemoBuilding& b : buildings) {
            // The box in the simulation's frame: x is the world's -y, z the world's x.
            const double dx = std::max({double(-b.y1) - s.x, 0.0, s.x - double(-b.y0)});
            const double dz = std::max({double(b.x0) - s.z, 0.0, s.z - double(b.x1)});
            if (std::hypot(dx, dz) < kRotorReach) {
                EXPECT_GE(s.y, double(b.top) + kSkids)
                    << "helicopter sample " << i << " at (" << s.x << ", " << s.y << ", " << s.z << ") stands in the building from ("
                    << -b.y1 << ", " << b.x0 << ") to (" << -b.y0 << ", " << b.x1 << "), its roof at " << b.top;
            }
        }
    }
    EXPECT_GT(samples[0].distance, 100.0) << "the helicopter is sent from afar";
    EXPECT_LT(closest, 40.0) << "the helicopter never closes on the car";
}

// The length of the shortest way along the demo city's streets between two points of the ground
// (the simulation's x and z): from each point straight to the nearest point of its nearest street,
// then along the streets at their lengths, a one-way street only in its own direction (from its
// first node), as the police's route finder plans a chase.
class DemoRoadRoute {
public:
    DemoRoadRoute() : mPack(nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel).pack)
    {
        for (const nrtools::RoadPackSegment& s : mPack.segments) {
            const nrtools::RoadPackNode& a = mPack.nodes.at(s.node0);
            const nrtools::RoadPackNode& b = mPack.nodes.at(s.node1);
            mLength.push_back(s.length >= 0.0f ? double(s.length)
                                                : std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) +
                                                            double(b.z - a.z) * (b.z - a.z)));
        }
    }

    double Between(double ax, double az, double bx, double bz) const
    {
        const Foot a = Nearest(ax, az), b = Nearest(bx, bz);
        // The nearest way from a's foot to every node (a walk over the few nodes the city has).
        const size_t n = mPack.nodes.size();
        std::vector<double> way(n, std::numeric_limits<double>::infinity());
        std::vector<bool> done(n, false);
        const nrtools::RoadPackSegment& from = mPack.segments[a.segment];
        if (!OneWay(a.segment))
            way[from.node0] = a.t * mLength[a.segment];
        way[from.node1] = std::min(way[from.node1], (1.0 - a.t) * mLength[a.segment]);
        for (size_t round = 0; round < n; ++round) {
            size_t next = n;
            for (size_t i = 0; i < n; ++i)
                if (!done[i] && std::isfinite(way[i]) && (next == n || way[i] < way[next]))
                    next = i;
            if (next == n)
                break;
            done[next] = true;
            for (size_t k = 0; k < mPack.segments.size(); ++k) {
                const nrtools::RoadPackSegment& s = mPack.segments[k];
                if (s.node0 == next)
                    way[s.node1] = std::min(way[s.node1], way[next] + mLength[k]);
                if (s.node1 == next && !OneWay(k))
                    way[s.node0] = std::min(way[s.node0], way[next] + mLength[k]);
            }
        }
        const nrtools::RoadPackSegment& to = mPack.segments[b.segment];
        double along = way[to.node0] + b.t * mLength[b.segment];
        if (!OneWay(b.segment))
            along = std::min(along, way[to.node1] + (1.0 - b.t) * mLength[b.segment]);
        if (a.segment == b.segment && (!OneWay(a.segment) || b.t >= a.t))
            along = std::min(along, std::fabs(a.t - b.t) * mLength[a.segment]);
        return a.off + along + b.off;
    }

private:
    static constexpr uint16_t kOneWay = 0x40; // the segment may only be entered at its first node
    bool OneWay(size_t segment) const { return (mPack.segments[segment].flags & kOneWay) != 0; }
    struct Foot {
        size_t segment = 0;
        double t = 0.0, off = std::numeric_limits<double>::infinity();
    };
    // The nearest point of the streets (seen from above): its street, how far along it from its
    // first node (0 to 1) and how far off it the point lies.
    Foot Nearest(double x, double z) const
    {
        Foot best;
        for (size_t k = 0; k < mPack.segments.size(); ++k) {
            const nrtools::RoadPackNode& a = mPack.nodes[mPack.segments[k].node0];
            const nrtools::RoadPackNode& b = mPack.nodes[mPack.segments[k].node1];
            const double dx = double(b.x) - a.x, dz = double(b.z) - a.z, l2 = dx * dx + dz * dz;
            const double t = l2 > 0.0 ? std::clamp(((x - a.x) * dx + (z - a.z) * dz) / l2, 0.0, 1.0) : 0.0;
            const double off = std::hypot(x - (a.x + t * dx), z - (a.z + t * dz));
            if (off < best.off)
                best = Foot{k, t, off};
        }
        return best;
    }

    nrtools::RoadPack mPack;
    std::vector<double> mLength;
};

// The police cars of the pursuit, followed through the per-second lines that say where each is,
// how far from the suspect's car and what its AI does, do their job as a watcher sees it:
// - a car that stands (slower than 10 m/s) where the police see it is reached: from its fifth
//   such second on, the nearest police car that pursues it is within 30 m of it (the surround of
//   a slow suspect stands 8 m round it and the bust takes a car within 15 m; the rest is room for
//   the cars jostling round it), or the police close in: the nearest pursuing car is at least 10 m
//   nearer than four seconds before, in a straight line or along the streets (once, the nearest
//   went from 108 m to 283 m while the car stood still for a minute). Along the streets, because
//   a police car that chases on the roads reaches a car beyond them by the roads: one on the
//   highway 100 m south of a car standing by the south street has 370 m to drive, west to the
//   link street and back east, and drives away from the car as it goes; the nearest along the
//   streets is then another car, coming down the east street. The fifth second
//   is the last a reached car may show: a police car within 15 m of a car slower than 7 m/s
//   arrests it after 5 s, so a car the police reach as it stops is arrested before its sixth;
// - a police car that pursues never holds one spot for long away from the suspect (farther than
//   15 m, where pushing against the suspect is not being stuck): none stays within 5 m of one
//   place for more than 20 s (cars shuttled there on the road), and none stands (below 1.5 m/s)
//   for more than 6 s, twice the time a pursuing car that pushes without moving takes to be
//   reversed out: the chase asks for speed towards the suspect, so a car standing still was held
//   back by its steering (a car at the end of the road beside a suspect off it was held at the
//   road's edge). A car in the run stands 3 s at most: at a junction as others go by, or turning
//   round after it joined from a road block. A car sent away (fleeing the pursuit) no longer
//   pursues; one too damaged to drive, stunned by a hit or stopping short at a bust stands on
//   purpose.
// `standingDrive`: the drive brings the car to a stand in sight of the police, so at least one
// second of a car standing seen is checked.
void CheckPursuitCopsPursue(const std::string& out, bool standingDrive)
{
    const DemoRoadRoute streets;
    struct Cop {
        unsigned vehicle = 0;
        double x = 0.0, z = 0.0, distance = 0.0, speed = 0.0;
        double route = 0.0; // m along the streets to the suspect's car
        std::string goal, action;
    };
    struct Second {
        int at = 0;
        double x = 0.0, z = 0.0;
        double speed = 0.0;
        bool seen = false;
        std::vector<Cop> cops;
    };
    std::vector<Second> seconds;
    for (const std::string& line : LinesStartingWith(out, "pursuit: ")) {
        Second s;
        double x = 0.0, y = 0.0, z = 0.0;
        if (std::sscanf(line.c_str(), "pursuit: %d s: the player's car at (%lf, %lf, %lf) at %lf m/s", &s.at, &x, &y, &z,
                        &s.speed) != 5)
            continue;
        s.x = x;
        s.z = z;
        const size_t suspect = line.find(", suspect ");
        ASSERT_NE(suspect, std::string::npos) << line;
        s.seen = line.compare(suspect, 15, ", suspect seen ") == 0;
        for (size_t at = line.find("; cop car "); at != std::string::npos; at = line.find("; cop car ", at + 1)) {
            Cop c;
            char goal[64] = "", action[64] = "";
            ASSERT_EQ(std::sscanf(line.c_str() + at, "; cop car %u at (%lf, %lf), %lf m from the car, at %lf m/s, %63s %63[^;]",
                                  &c.vehicle, &c.x, &c.z, &c.distance, &c.speed, goal, action),
                      7)
                << line;
            c.goal = goal;
            c.action = action;
            c.route = streets.Between(c.x, c.z, s.x, s.z);
            s.cops.push_back(std::move(c));
        }
        seconds.push_back(std::move(s));
    }
    ASSERT_GE(seconds.size(), 10u) << out;
    size_t listed = 0;
    for (const Second& s : seconds)
        listed += s.cops.size();
    ASSERT_GT(listed, seconds.size()) << "the per-second lines list no police cars\n" << out;

    constexpr double kSlow = 10.0, kReached = 30.0, kClosing = 10.0;
    constexpr int kSlowFor = 4;
    constexpr double kBeside = 15.0, kSpot = 5.0, kStanding = 1.5;
    constexpr int kHoldsAtMost = 20, kStandsAtMost = 6;
    auto pursues = [](const Cop& c) { return c.goal != "AIGoalFleePursuit"; };
    auto nearest = [&](const Second& s) {
        double d = std::numeric_limits<double>::infinity();
        for (const Cop& c : s.cops)
            if (pursues(c))
                d = std::min(d, c.distance);
        return d;
    };
    auto nearestByStreets = [&](const Second& s) {
        double d = std::numeric_limits<double>::infinity();
        for (const Cop& c : s.cops)
            if (pursues(c))
                d = std::min(d, c.route);
        return d;
    };
    // Each second that ends kSlowFor consecutive seconds of the car standing seen.
    int standingChecked = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        size_t from = i;
        while (from > 0 && i - from < size_t(kSlowFor) && seconds[from - 1].at == seconds[from].at - 1 &&
               seconds[from - 1].seen && seconds[from - 1].speed < kSlow)
            --from;
        const Second& now = seconds[i];
        if (!now.seen || now.speed >= kSlow || i - from < size_t(kSlowFor))
            continue;
        const double then = nearest(seconds[from]), d = nearest(now);
        const double routeThen = nearestByStreets(seconds[from]), route = nearestByStreets(now);
        if (!std::isfinite(then) || !std::isfinite(d))
            continue;
        ++standingChecked;
        EXPECT_TRUE(d <= kReached || d <= then - kClosing || route <= routeThen - kClosing)
            << "the car stood seen for " << kSlowFor << " s and the nearest pursuing police car went from " << then << " m to "
            << d << " m of it (the nearest along the streets from " << routeThen << " m to " << route << " m), " << now.at
            << " s into the pursuit";
    }
    if (standingDrive) {
        EXPECT_GE(standingChecked, 1) << "the car never stood seen for " << kSlowFor << " s\n" << out;
    }
    // Each pursuing police car's spot and standing, second by second.
    struct Track {
        int lastAt = -1;
        double spotX = 0.0, spotZ = 0.0;
        int spotFrom = -1;  // first second of the spot it holds (-1: none)
        int standFrom = -1; // first second it stands (-1: it moves)
    };
    std::map<unsigned, Track> tracks;
    for (const Second& s : seconds) {
        for (const Cop& c : s.cops) {
            Track& t = tracks[c.vehicle];
            const bool followed = t.lastAt == s.at - 1;
            t.lastAt = s.at;
            const bool chasing = pursues(c) && c.distance > kBeside;
            const bool standsOnPurpose =
                c.action == "AIActionTooDamaged" || c.action == "AIActionStunned" || c.action == "AIActionStopShort";
            if (!chasing || !followed || t.spotFrom < 0 || std::hypot(c.x - t.spotX, c.z - t.spotZ) > kSpot) {
                t.spotFrom = chasing ? s.at : -1;
                t.spotX = c.x;
                t.spotZ = c.z;
            }
            if (!chasing || standsOnPurpose || c.speed >= kStanding)
                t.standFrom = -1;
            else if (!followed || t.standFrom < 0)
                t.standFrom = s.at;
            EXPECT_FALSE(t.spotFrom >= 0 && s.at - t.spotFrom > kHoldsAtMost)
                << "police car " << c.vehicle << " has held (" << t.spotX << ", " << t.spotZ << ") since " << t.spotFrom
                << " s into the pursuit, now " << c.distance << " m from the car (" << c.goal << " " << c.action << ")";
            EXPECT_FALSE(t.standFrom >= 0 && s.at - t.standFrom + 1 > kStandsAtMost)
                << "police car " << c.vehicle << " has stood at (" << c.x << ", " << c.z << ") since " << t.standFrom
                << " s into the pursuit, now " << c.distance << " m from the car (" << c.goal << " " << c.action << ")";
        }
    }
}

// The pursuit's heat, followed through the per-second lines, rises as the police's rules have it:
// it never falls; outside the cooldown it rises steadily towards the pursuit's ceiling, each
// 120 s by 20 to 40 % of the way from its start to the ceiling (the demo's pursuit settings), and
// not at all in the cooldown; and once the pursuit has run 60 to 120 s outside the cooldown (the
// demo's free-roam escalation times) it escalates at once to the level past its ceiling (the demo's
// escalation step, one level), after which it no longer changes. A run whose pursuit ends sooner
// shows the steady rise alone.
// The demo level's keyed value KEY (of the pursuit's escalation).
template <typename T>
double DemoPursuitKeyed(const std::vector<std::pair<uint32_t, T>>& values, uint32_t key)
{
    for (const auto& [k, v] : values)
        if (k == key)
            return double(v);
    ADD_FAILURE() << "the demo's pursuit level has no value of key " << key;
    return 0.0;
}

void CheckPursuitHeatRises(const std::string& out)
{
    // The city's pursuit settings; its free-roam levels escalate alike.
    const nrtools::DemoPursuitSpec& demo = nrtools::DemoCityPursuit();
    ASSERT_FALSE(demo.roamLevels.empty());
    const nrtools::DemoPursuitLevelSpec& level = demo.roamLevels.front();
    const double kRisePeriod = demo.heatRisePeriod, kRiseLeast = demo.heatRiseLow / 100.0,
                 kRiseMost = demo.heatRiseHigh / 100.0;
    const double kEscalateFrom = DemoPursuitKeyed(level.keyedFloats, AIPursuitKeys::kEscalateAfterLow),
                 kEscalateUntil = DemoPursuitKeyed(level.keyedFloats, AIPursuitKeys::kEscalateAfterHigh),
                 kStep = DemoPursuitKeyed(level.keyedInts, AIPursuitKeys::kEscalationStep);
    constexpr double kShown = 0.005; // the lines give the heat to two places
    double start = 0.0;
    const std::string started = LineStartingWith(out, "pursuit: the police pursue the player at heat ");
    ASSERT_EQ(std::sscanf(started.c_str(), "pursuit: the police pursue the player at heat %lf", &start), 1) << out;
    struct Second {
        int at = 0;
        double heat = 0.0;
        bool cooldown = false;
    };
    std::vector<Second> seconds;
    for (const std::string& line : LinesStartingWith(out, "pursuit: ")) {
        Second s;
        const size_t heat = line.find("; heat "), strategy = line.find(", strategy ");
        if (std::sscanf(line.c_str(), "pursuit: %d s: the player's car at (", &s.at) != 1 || heat == std::string::npos ||
            strategy == std::string::npos)
            continue;
        ASSERT_EQ(std::sscanf(line.c_str() + heat, "; heat %lf", &s.heat), 1) << line;
        const size_t state = line.rfind(", ", strategy - 1);
        ASSERT_NE(state, std::string::npos) << line;
        s.cooldown = line.compare(state + 2, strategy - state - 2, "cooldown") == 0;
        seconds.push_back(s);
    }
    ASSERT_GE(seconds.size(), 10u) << "the heat is not followed\n" << out;
    double previous = start;
    int rising = 0; // seconds outside the cooldown so far
    int escalations = 0;
    double escalated = 0.0;
    bool cooled = false;   // the second before was in the cooldown
    double cooledAt = 0.0; // the heat on the cooldown's first line
    for (const Second& s : seconds) {
        SCOPED_TRACE("the heat at " + std::to_string(s.at) + " s of the pursuit");
        const double rise = s.heat - previous;
        EXPECT_GE(rise, -kShown) << "the heat fell from " << previous << " to " << s.heat;
        if (escalations > 0) {
            EXPECT_NEAR(s.heat, escalated, kShown) << "the heat changed after its escalation";
        } else if (rise > 0.02) {
            // The escalation: to the level past the ceiling, whole, after its time.
            ++escalations;
            escalated = s.heat;
            const double ceiling = s.heat - kStep;
            EXPECT_NEAR(s.heat, std::round(s.heat), kShown) << "the heat escalated to no whole level";
            EXPECT_GE(ceiling, previous - kShown) << "the heat escalated from above its ceiling";
            EXPECT_GE(rising, kEscalateFrom - 2.0) << "the heat escalated early";
            EXPECT_LE(rising, kEscalateUntil + 2.0) << "the heat escalated late";
            // Until then it rose steadily towards that ceiling over the seconds outside the cooldown.
            const double least = kRiseLeast * (ceiling - start) / kRisePeriod * rising;
            const double most = kRiseMost * (ceiling - start) / kRisePeriod * rising;
            EXPECT_GE(previous - start, std::min(least, ceiling - start) - 3.0 * kShown)
                << "from " << start << " towards " << ceiling << " in " << rising << " s";
            EXPECT_LE(previous - start, most + 3.0 * kShown) << "from " << start << " towards " << ceiling << " in " << rising << " s";
        } else if (s.cooldown && cooled) {
            EXPECT_LE(s.heat - cooledAt, 2.0 * kShown + 1.0e-9) << "the heat rose in the cooldown from " << cooledAt;
        }
        // The heat on the cooldown's first line (the second the pursuit went into it may have
        // risen before it did).
        if (s.cooldown && !cooled)
            cooledAt = s.heat;
        cooled = s.cooldown;
        rising += s.cooldown ? 0 : 1;
        previous = s.heat;
    }
}

// The run report a program prints once its frames have run: every "nightrun: " line from the
// frame count on. The journal's own line and the wheel layer's frame steps (a replay reads its
// input from the journal, so it never steps the wheel) are the two that tell a capture from its
// replay; they are left out.
std::vector<std::string> PursuitRunReport(const std::string& out)
{
    std::vector<std::string> report;
    const size_t frames = out.rfind(" frame(s) ran, ");
    if (frames == std::string::npos)
        return report;
    std::istringstream in(out.substr(out.rfind("nightrun: ", frames)));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("nightrun: ", 0) != 0 || line.rfind("nightrun: joylog: ", 0) == 0)
            continue;
        if (line.rfind("nightrun: wheel layer: ", 0) == 0)
            line = line.substr(0, line.find("; "));
        report.push_back(line);
    }
    return report;
}


// What a "pursuit: a road block of ..." line tells: where the block stands, how far from the
// player's car, where the car was and which way it headed, and which way the block awaits it.
struct RoadBlockSite {
    double bx = 0.0, bz = 0.0, metres = 0.0, cx = 0.0, cz = 0.0, hx = 0.0, hz = 0.0, wx = 0.0, wz = 0.0;
};
bool ReadRoadBlockSite(const std::string& line, RoadBlockSite* site)
{
    const size_t from = line.find(" stands across the road at (");
    return from != std::string::npos &&
           std::sscanf(line.c_str() + from,
                       " stands across the road at (%lf, %lf), %lf m from the player's car at (%lf, %lf) heading "
                       "(%lf, %lf); it awaits the car heading (%lf, %lf)",
                       &site->bx, &site->bz, &site->metres, &site->cx, &site->cz, &site->hx, &site->hz, &site->wx,
                       &site->wz) == 9;
}

// Every road block of the escape stands where the police's site search puts it from where the car
// was, and which way it went, in the tick the block was placed (the line that tells of the block
// is written in that tick). The search starts at the road nearest the car (found within a square
// window of 160 m half-size, so the car may be off the road: the escape's drive cuts across open
// ground) with the car's heading and goes 250 m down the road from there, turning back at a dead
// end. So a block is never farther from the car than those two reaches together; and where the
// highway (z = -100, x = -200 to 600 in the demo world, 21 m wide) is the road nearest the car and
// the block stands on it, the block stands 250 m of highway from the highway's point nearest the
// car, the way the car headed along it, or back from an end the search came to first (awaiting
// the car as it comes back from that end). A block sited from a stale place or heading, or with
// the search's distance measured otherwise, fails.
void CheckEscapeRoadBlockSites(const std::string& out)
{
    constexpr double kSite = 250.0, kWindow = 160.0, kHighwayZ = -100.0, kHighwayWest = -200.0,
                     kHighwayEast = 600.0, kHighwayHalfWidth = 10.5, kStreetHalfWidth = 3.5;
    const std::vector<std::string> sited = LinesStartingWith(out, "pursuit: a road block of ");
    ASSERT_FALSE(sited.empty()) << "no road block stood\n" << out;
    // The distance from (x, z) to a straight road's surface from (x0, z0) to (x1, z1).
    auto offRoad = [](double x, double z, double x0, double z0, double x1, double z1, double halfWidth) {
        const double dx = x1 - x0, dz = z1 - z0, length = std::hypot(dx, dz);
        const double along = ((x - x0) * dx + (z - z0) * dz) / length;
        const double across = std::fabs((x - x0) * dz - (z - z0) * dx) / length;
        const double beyond = std::max(0.0, along - length) + std::max(0.0, -along);
        return std::hypot(beyond, std::max(0.0, across - halfWidth));
    };
    for (const std::string& line : sited) {
        RoadBlockSite site;
        ASSERT_TRUE(ReadRoadBlockSite(line, &site)) << line;
        const auto [bx, bz, metres, cx, cz, hx, hz, wx, wz] = site;
        EXPECT_LE(metres, kSite + kWindow * std::sqrt(2.0) + kHighwayHalfWidth)
            << "a road block farther from the car than the site search reaches\n" << line;
        const double highway = offRoad(cx, cz, kHighwayWest, kHighwayZ, kHighwayEast, kHighwayZ, kHighwayHalfWidth);
        // The other streets near the highway: the link street down from the loop's corner A, the
        // loop's south street and its west street.
        const double streets = std::min({offRoad(cx, cz, 0.0, kHighwayZ, 0.0, 0.0, kStreetHalfWidth),
                                         offRoad(cx, cz, 0.0, 0.0, 300.0, 0.0, kStreetHalfWidth),
                                         offRoad(cx, cz, 0.0, 0.0, 0.0, 200.0, kStreetHalfWidth)});
        if (std::fabs(bz - kHighwayZ) > kHighwayHalfWidth || highway > kWindow || highway + 5.0 > streets ||
            std::fabs(hx) < 0.5)
            continue;
        const double start = std::clamp(cx, kHighwayWest, kHighwayEast);
        const double toEnd = hx > 0.0 ? kHighwayEast - start : start - kHighwayWest;
        const double way = hx > 0.0 ? 1.0 : -1.0;
        const double expected = toEnd >= kSite ? start + way * kSite : start + way * (2.0 * toEnd - kSite);
        EXPECT_NEAR(bx, expected, 15.0) << "a road block off the highway's way from the car\n" << line;
        EXPECT_GT(wx * (toEnd >= kSite ? way : -way), 0.9) << "a road block awaiting the car the wrong way\n" << line;
    }
}
} // namespace

// Each drive in a test of its own (the two take minutes together).
class PursuitProgram : public Program, public ::testing::WithParamInterface<const char*> {};

TEST_P(PursuitProgram, APursuitRunsToItsOutcomeAndReplaysToTheSameOutcome)
{
    const char* mode = GetParam();
    const fs::path content = Content(std::string("pursuit-") + mode);
    std::string captured;
    std::string capturedSound;
    std::vector<std::string> capturedReport;
    for (const char* journal : {"--capture-joylog", "--replay-joylog"}) {
        auto environment = Environment();
        environment.emplace_back("NIGHTRUN_DOCUMENTS",
                                 (mBase / "home" / (std::string("Documents-") + mode + journal)).string());
        const fs::path wav = mBase / (std::string("pursuit-") + mode + journal + ".wav");
        environment.emplace_back("NIGHTRUN_AUDIO_WAV", wav.string());
        // The escape's drive holds the police close until the chase has shown itself and then
        // breaks away: its pursuit may run five minutes and more.
        const unsigned frameBound = std::string(mode) == "escape" ? 30000u : 18000u;
        const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", std::to_string(frameBound), "--fixed-frames",
                                          "--pursuit", mode, journal},
                                         content, environment, std::chrono::seconds(900));
        ASSERT_EQ(run.status, 0) << journal << "\n" << run.err;
        EXPECT_NE(run.out.find(std::string("pursuit: free roaming; the \"") + mode + "\" drive runs"),
                  std::string::npos)
            << run.out;
        // Until a pursuit starts a line a second tells where the car is; the patrol car the run
        // places on the south street calls the speeding car in by itself, and the run's own
        // call for a pursuit is not needed.
        EXPECT_EQ(LinesStartingWith(run.out, "pursuit: roaming 1 s: the player's car at (").size(), 1u) << run.out;
        EXPECT_NE(run.out.find("pursuit: a patrol car (\"cop_car_med\") is placed on the south street"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(LineStartingWith(run.out, "pursuit: the police pursue the player at heat ")
                      .find(" (a police car noticed the player's car)"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("the cop manager is asked for a pursuit"), std::string::npos) << run.out;
        const std::vector<std::string> seconds = LinesStartingWith(run.out, "pursuit: 1 s: the player's car at (");
        ASSERT_EQ(seconds.size(), 1u) << run.out;
        for (const char* part : {"; heat ", " cop car(s) and ", " helicopter(s) in pursuit (", ", strategy ",
                                 " road block(s) standing (", " spike strip(s)), ", "; radio: "})
            EXPECT_NE(seconds[0].find(part), std::string::npos) << part << ": " << seconds[0];
        const std::vector<std::string> outcome = LinesStartingWith(run.out, "pursuit: the suspect ");
        ASSERT_EQ(outcome.size(), 1u) << run.out;
        // The drive that rolls on breaks away and escapes through the cooldown; the one that
        // stops is caught up with and arrested.
        const std::string expected = std::string(mode) == "escape" ? "pursuit: the suspect escaped after "
                                                                   : "pursuit: the suspect was arrested after ";
        EXPECT_EQ(outcome[0].rfind(expected, 0), 0u) << outcome[0];
        EXPECT_NE(outcome[0].find("(pursuit-state hash "), std::string::npos) << outcome[0];
        // The car stays on the world: a car driven past an edge is put back inside, not left to
        // fall under the street. The drive itself keeps the car well inside the edges: it gets
        // away (or is caught) by its driving, never thrown across the world by an edge's reset.
        constexpr double kInside = 25.0;
        for (const std::string& line : LinesStartingWith(run.out, "pursuit: ")) {
            const size_t car = line.find(": the player's car at (");
            double x = 0.0, y = 0.0, z = 0.0;
            if (car != std::string::npos &&
                std::sscanf(line.c_str() + car, ": the player's car at (%lf, %lf, %lf)", &x, &y, &z) == 3) {
                EXPECT_GT(y, -5.0) << line;
                EXPECT_GT(x, nrtools::kDemoWorldMinX + kInside) << line;
                EXPECT_LT(x, nrtools::kDemoWorldMaxX - kInside) << line;
                EXPECT_GT(z, nrtools::kDemoWorldMinZ + kInside) << line;
                EXPECT_LT(z, nrtools::kDemoWorldMaxZ - kInside) << line;
            }
        }
        // Every police car stays on the world too: a car whose ground is unloaded under it goes to
        // simple physics and is kept on the road, and cars waiting for a road block stand switched
        // off, so none falls through the world (a line a second gives the lowest one's height).
        {
            const std::vector<std::string> police = LinesStartingWith(run.out, "police: ");
            EXPECT_GE(police.size(), 20u) << run.out;
            for (const std::string& line : police) {
                double y = 0.0;
                const size_t at = line.find(" stands at y = ");
                ASSERT_NE(at, std::string::npos) << line;
                ASSERT_EQ(std::sscanf(line.c_str() + at, " stands at y = %lf", &y), 1) << line;
                EXPECT_GT(y, -3.0) << line;
            }
        }
        {
            const std::vector<std::string> registered = LinesStartingWith(run.out, "hub: registered car ");
            ASSERT_FALSE(registered.empty()) << run.out;
            unsigned vehicle = 0;
            ASSERT_EQ(std::sscanf(registered[0].c_str(), "hub: registered car %*d (vehicle %u)", &vehicle), 1)
                << registered[0];
            EXPECT_TRUE(LinesStartingWith(run.out, "reset: vehicle " + std::to_string(vehicle) + " ").empty()) << run.out;
        }
        // The radio hears where the suspect drives: the off-road map's zone over the east street
        // the chase runs down, and in the arrest, where the car holds its way along a road after
        // turning into it, the direction it takes.
        EXPECT_NE(run.out.find("speech: the radio says \"OffroadMoment\""), std::string::npos) << run.out;
        if (std::string(mode) == "arrest") {
            EXPECT_NE(run.out.find("speech: the radio says \"DirectionHigh\""), std::string::npos) << run.out;
        }
        {
            // Free roam's own pursuit records: in both drives the police put a road block with
            // spike strips on the road ahead (the line a second says where it stands), and in
            // the escape they send the helicopter before the car gets away.
            int mostSpikes = 0;
            for (const std::string& line : LinesStartingWith(run.out, "pursuit: ")) {
                int blocks = 0, spikes = 0;
                const size_t at = line.find(" road block(s) standing (");
                if (at == std::string::npos)
                    continue;
                const size_t from = line.rfind(", ", at);
                ASSERT_NE(from, std::string::npos) << line;
                ASSERT_EQ(std::sscanf(line.c_str() + from, ", %d road block(s) standing (%d spike", &blocks, &spikes), 2)
                    << line;
                if (blocks > 0)
                    mostSpikes = std::max(mostSpikes, spikes);
            }
            EXPECT_GE(mostSpikes, 1) << "no road block with spike strips stood\n" << run.out;
            EXPECT_NE(run.out.find(" spike strip(s)) at ("), std::string::npos) << run.out;
            int deployed = 0, helicopters = 0;
            const size_t most = outcome[0].find(" cop car(s) and ");
            ASSERT_NE(most, std::string::npos) << outcome[0];
            ASSERT_EQ(std::sscanf(outcome[0].c_str() + most, " cop car(s) and %d helicopter(s) at most, %d road block(s) deployed",
                                  &helicopters, &deployed),
                      2)
                << outcome[0];
            EXPECT_GE(deployed, 1) << outcome[0];
            if (std::string(mode) == "escape") {
                EXPECT_GE(helicopters, 1) << outcome[0];
                CheckPursuitHelicopterFlies(run.out);
                CheckEscapeRoadBlockSites(run.out);
            }
            CheckPursuitCopsPursue(run.out, std::string(mode) == "arrest");
        }
        {
            // The cameras: the driving camera stands a few metres behind the player's car, looking
            // at it; when a pursuing police car is in sight the cop cut takes over, swings its
            // look-at onto the cop car until it lies on its axis, and after its two seconds hands
            // back to the driving camera. Where the cut's first picture finds the cop on the
            // camera's side of the car (well behind the camera's axis), the camera moves round the
            // car so that the cop is seen past it; where the cop lies beyond the car (a patrol car
            // ahead that calls the car in, a road block ahead) the camera already stands on the far
            // side of the car and stays where it stood: only its look-at swings. Which of the two a
            // run shows follows where its police come from (the camera's unit tests take both).
            const std::vector<std::string> toCop =
                LinesStartingWith(run.out, "camera: view 1 switches from CDActionDrive to CDActionTrackCop at ");
            const std::vector<std::string> fromCop =
                LinesStartingWith(run.out, "camera: view 1 switches from CDActionTrackCop to CDActionDrive at ");
            ASSERT_GE(toCop.size(), 1u) << run.out;
            ASSERT_EQ(fromCop.size(), toCop.size()) << run.out;
            struct CopCutPicture {
                double at = 0.0, after = 0.0, x = 0.0, y = 0.0, z = 0.0, carMetres = 0.0, carDegrees = 0.0;
                double copMetres = 0.0, copDegrees = 0.0;
            };
            auto read = [](const std::string& line, bool withCop) {
                CopCutPicture p;
                const size_t at = line.find(" at ");
                const int n = std::sscanf(line.c_str() + at,
                                          " at %lf s; its last picture after %lf s: the camera at (%lf, %lf, %lf), the "
                                          "player's car %lf m away %lf degree(s) off its axis, the cop car %lf m away %lf",
                                          &p.at, &p.after, &p.x, &p.y, &p.z, &p.carMetres, &p.carDegrees, &p.copMetres,
                                          &p.copDegrees);
                EXPECT_EQ(n, withCop ? 9 : 7) << line;
                return p;
            };
            size_t dropped = 0;
            for (size_t i = 0; i < toCop.size(); ++i) {
                const CopCutPicture driving = read(toCop[i], false);
                const CopCutPicture cut = read(fromCop[i], true);
                // Where the cut's first picture saw the cop car.
                double firstCopMetres = 0.0, firstCopDegrees = -1.0;
                const size_t first = fromCop[i].find("; its first picture: ");
                ASSERT_NE(first, std::string::npos) << fromCop[i];
                const size_t firstCop = fromCop[i].find(", the cop car ", first);
                ASSERT_NE(firstCop, std::string::npos) << fromCop[i];
                ASSERT_EQ(std::sscanf(fromCop[i].c_str() + firstCop, ", the cop car %lf m away %lf", &firstCopMetres,
                                      &firstCopDegrees),
                          2)
                    << fromCop[i];
                EXPECT_GT(driving.carMetres, 3.0) << toCop[i];
                EXPECT_LT(driving.carMetres, 10.0) << toCop[i];
                // The first cut finds the car driving away from the cop chasing it, the camera
                // squarely behind it. A later cut may come while the police ram and box the car in
                // (the arrest's last cut, 1-2 s after two rams turned it), when the driving camera
                // is still swinging round behind the car: there the car stays near its axis.
                EXPECT_LT(driving.carDegrees, i == 0 ? 15.0 : 25.0) << toCop[i];
                // A cut is asked for half a second before it begins, on a cop then in sight; where
                // by then the cop has gone behind a building (or out of range), the cut cannot show
                // it and hands back at the next frame, the camera unmoved and its look-at unswung.
                if (cut.after < 0.05) {
                    ++dropped;
                    EXPECT_NEAR(cut.at - driving.at, cut.after, 0.001) << fromCop[i];
                    EXPECT_NEAR(cut.copDegrees, firstCopDegrees, 0.1) << fromCop[i];
                    EXPECT_LT(std::hypot(cut.x - driving.x, cut.y - driving.y, cut.z - driving.z), 0.5)
                        << "a cop cut that could not show its cop moved the camera\n"
                        << toCop[i] << "\n" << fromCop[i];
                    continue;
                }
                EXPECT_NEAR(cut.after, 2.0, 0.05) << fromCop[i];
                EXPECT_NEAR(cut.at - driving.at, 2.0, 0.05) << fromCop[i];
                EXPECT_LT(cut.copDegrees, 2.0) << fromCop[i];
                EXPECT_LT(cut.carMetres, 30.0) << fromCop[i];
                const double moved = std::hypot(cut.x - driving.x, cut.y - driving.y, cut.z - driving.z);
                if (firstCopDegrees > 110.0) {
                    EXPECT_GT(moved, 3.0) << "the cop cut left the camera on the cop's side of the car\n"
                                          << toCop[i] << "\n" << fromCop[i];
                } else if (firstCopDegrees < 70.0) {
                    EXPECT_LT(moved, 0.5) << "the cop cut moved the camera with the cop already beyond the car\n"
                                          << toCop[i] << "\n" << fromCop[i];
                }
            }
            // The police stay in sight for most cuts: at least one runs its two seconds.
            EXPECT_LT(dropped, toCop.size()) << "no cop cut showed its cop\n" << run.out;
            std::printf("cop cuts: %zu, %zu of them handed back at once\n", toCop.size(), dropped);
        }
        // Two seconds on, the run says what the police, the radio and the music made of the end.
        EXPECT_EQ(LinesStartingWith(run.out, "pursuit: 2 s after the outcome (").size(), 1u) << run.out;
        // The report: the heat at the start and at its highest.
        const std::string report = LineStartingWith(run.out, "nightrun: pursuit: ");
        float first = 0.0f, highest = 0.0f;
        const size_t heatAt = report.find(", heat ");
        ASSERT_NE(heatAt, std::string::npos) << report;
        ASSERT_EQ(std::sscanf(report.c_str() + heatAt, ", heat %f to %f", &first, &highest), 2) << report;
        // The pursuit draws its start heat and the ceiling of its steady rise; drawn equal, the
        // heat changes only by the whole-level escalation, which a short pursuit may not reach.
        const std::string started = LineStartingWith(run.out, "pursuit: the police pursue the player at heat ");
        const size_t towards = started.find("; the heat rises towards ");
        ASSERT_NE(towards, std::string::npos) << started;
        const double ceiling = std::atof(started.c_str() + towards + std::strlen("; the heat rises towards "));
        if (ceiling > first + 0.005) {
            EXPECT_GT(highest, first) << report << "\n" << started;
        } else {
            EXPECT_TRUE(highest == first || (highest > first && highest == std::round(highest)))
                << report << "\n" << started;
        }
        CheckPursuitHeatRises(run.out);
        unsigned frames = 0;
        const size_t at = run.out.find(" frame(s) ran, ");
        ASSERT_NE(at, std::string::npos);
        const size_t start = run.out.rfind("nightrun: ", at);
        ASSERT_EQ(std::sscanf(run.out.c_str() + start, "nightrun: %u frame(s) ran", &frames), 1);
        EXPECT_LT(frames, frameBound) << "the run did not end by itself after the pursuit";
        // The sound: a 48 kHz stereo 16-bit WAV as long as the frames simulated (less the
        // frames before the sound started).
        std::string sound = ReadText(wav);
        ASSERT_GT(sound.size(), 44u);
        const double soundSeconds = double(sound.size() - 44) / (48000.0 * 4.0);
        EXPECT_LE(soundSeconds, double(frames) / 60.0) << sound.size();
        EXPECT_GT(soundSeconds, double(frames) / 60.0 - 1.0) << sound.size();
        if (captured.empty()) {
            captured = outcome[0];
            capturedSound = std::move(sound);
            capturedReport = PursuitRunReport(run.out);
            ASSERT_GE(capturedReport.size(), 10u) << run.out;
            continue;
        }
        EXPECT_EQ(outcome[0], captured);
        // The two runs' reports are the same figure for figure (what was drawn, streamed, pumped,
        // heard and simulated): with fixed frames nothing of them depends on how fast the
        // machine ran the threads.
        const std::vector<std::string> replayedReport = PursuitRunReport(run.out);
        EXPECT_EQ(replayedReport.size(), capturedReport.size());
        for (size_t i = 0; i < std::min(replayedReport.size(), capturedReport.size()); ++i)
            EXPECT_EQ(replayedReport[i], capturedReport[i]) << "report line " << i << " differs between the two runs";
        // The replay writes the capture's sound: as many samples, and the same ones, so the
        // hashes of the two files' samples are equal. When they differ, the first differing
        // sample's time says where to look.
        ASSERT_EQ(sound.size(), capturedSound.size()) << "the replay wrote another length of sound";
        auto hashOf = [](const std::string& bytes) {
            uint32_t h = 2166136261u;
            for (size_t i = 44; i < bytes.size(); ++i)
                h = (h ^ uint8_t(bytes[i])) * 16777619u;
            return h;
        };
        size_t differing = 0;
        size_t firstDiffering = 0;
        for (size_t i = 44; i + 1 < sound.size(); i += 2)
            if (sound.compare(i, 2, capturedSound, i, 2) != 0 && differing++ == 0)
                firstDiffering = (i - 44) / 2;
        const size_t samples = (sound.size() - 44) / 2;
        EXPECT_EQ(hashOf(sound), hashOf(capturedSound))
            << differing << " of " << samples << " samples differ, the first at " << double(firstDiffering) / (2.0 * 48000.0)
            << " s; WAV sample hashes " << std::hex << hashOf(capturedSound) << " captured, " << hashOf(sound)
            << " replayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, PursuitProgram, ::testing::Values("escape", "arrest"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The way along the streets that the pursuit checks measure the police by: along one street, round
// by the link street between the highway and the south street, off the road to it, and the
// one-way middle street in its own direction only.
TEST(DemoRoadRoute, MeasuresAlongTheStreets)
{
    const DemoRoadRoute streets;
    struct Case {
        double ax, az, bx, bz, metres;
    } const cases[] = {
        {50.0, 0.0, 100.0, 0.0, 50.0},        // along the south street
        {100.0, 0.0, 50.0, 0.0, 50.0},        // the same, back
        {0.0, -50.0, 0.0, 150.0, 200.0},      // up the link street and the west street
        {134.0, -100.0, 140.0, 2.0, 376.0},   // highway to south street: west, north, east, 2 m off it
        {300.0, 100.0, 300.0, -100.0, 800.0}, // east street to the highway under it, by the link street
        {135.0, 13.0, 135.0, 0.0, 13.0},      // off the road beside the south street
        {150.0, 120.0, 150.0, 180.0, 60.0},   // north up the one-way middle street
        {150.0, 180.0, 150.0, 120.0, 640.0},  // south against it: round by the north and west streets
        {148.0, 152.0, 140.0, 2.0, 542.0},    // off it near its middle to the south street
    };
    for (const Case& c : cases)
        EXPECT_NEAR(streets.Between(c.ax, c.az, c.bx, c.bz), c.metres, 0.5)
            << "(" << c.ax << ", " << c.az << ") to (" << c.bx << ", " << c.bz << ")";
}

// The road-block drive: the run steers the car round the city's loop, down the link street (where
// it calls the car in) and round its waiting ring beside the highway, and at the first road block
// the police put up ahead of it, at full throttle, reaching it before it goes stale. Every block
// stands where the police's rules site it, a way on along the car's road (below). The car reaches
// the block at speed and is
// stopped by it: a second later it has lost most of its speed, it struck the block's cars between
// the two lines (the sound's impacts of the player's car against another car), the spike strips
// laid before the cars punctured the tyres that crossed them (a second later one at least is
// punctured or flat, and every tyre state the run tells of is one a strip gives), the radio tells
// of the block engaged, the block's sawhorses stand as bodies a car strikes (the run's collision
// report hands collisions to smackables), and the police take the car. Its capture replays to the same pursuit (the replay is driven by the journal, where
// the keys the run held are recorded, so the run neither drives nor tells of its drive there).
TEST_F(Program, TheRoadBlockDriveMeetsTheBlockAndIsStoppedByIt)
{
    const fs::path content = Content("pursuit-roadblock");
    std::string captured;
    for (const char* journal : {"--capture-joylog", "--replay-joylog"}) {
        auto environment = Environment();
        environment.emplace_back("NIGHTRUN_DOCUMENTS", (mBase / "home" / (std::string("Documents-roadblock") + journal)).string());
        const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "18000", "--fixed-frames", "--pursuit", "roadblock",
                                          journal},
                                         content, environment, std::chrono::seconds(900));
        ASSERT_EQ(run.status, 0) << journal << "\n" << run.err;
        EXPECT_NE(run.out.find("pursuit: free roaming; the \"roadblock\" drive runs"), std::string::npos) << run.out;
        const std::vector<std::string> outcome = LinesStartingWith(run.out, "pursuit: the suspect ");
        ASSERT_EQ(outcome.size(), 1u) << run.out;
        EXPECT_EQ(outcome[0].rfind("pursuit: the suspect was arrested after ", 0), 0u) << outcome[0];
        if (!captured.empty()) {
            EXPECT_EQ(outcome[0], captured) << "the replay's pursuit went otherwise";
            continue;
        }
        captured = outcome[0];
        // Every block stands where the police's rules site it: a way on along the road ahead of
        // the car, within the 250 m the site search goes on (a straight-line bound), awaiting the
        // car from its side (the road may turn on the way there); or, where the highway (z = -100,
        // x = -200 to 600 in the demo world) ends less than 250 m ahead of the car, back from that
        // end by what the search had left when it came there, awaiting the car as it comes back
        // from the road's end. A block sited behind the car fails; one ahead on another street is
        // not told apart from one on the car's road.
        const std::vector<std::string> sited =
            LinesStartingWith(run.out, "pursuit: a road block of ");
        ASSERT_FALSE(sited.empty()) << "no road block stood\n" << run.out;
        for (const std::string& line : sited) {
            RoadBlockSite site;
            ASSERT_TRUE(ReadRoadBlockSite(line, &site)) << line;
            const auto [bx, bz, metres, cx, cz, hx, hz, wx, wz] = site;
            constexpr double kSite = 250.0, kHighwayZ = -100.0, kHighwayWest = -200.0, kHighwayEast = 600.0;
            const bool ahead = (bx - cx) * hx + (bz - cz) * hz > 0.0 && wx * hx + wz * hz > -0.5 && metres <= kSite + 5.0;
            const bool onHighway = std::fabs(bz - kHighwayZ) < 10.0 && std::fabs(cz - kHighwayZ) < 40.0;
            // The site search starts from the road nearest the car (the highway's end for a car
            // beyond it).
            const double onRoad = std::clamp(cx, kHighwayWest, kHighwayEast);
            const bool backFromEast = onHighway && hx > 0.0 && wx < -0.9 && kHighwayEast - onRoad < kSite &&
                                      std::fabs((kHighwayEast - onRoad) + (kHighwayEast - bx) - kSite) < 20.0;
            const bool backFromWest = onHighway && hx < 0.0 && wx > 0.9 && onRoad - kHighwayWest < kSite &&
                                      std::fabs((onRoad - kHighwayWest) + (bx - kHighwayWest) - kSite) < 20.0;
            EXPECT_TRUE(ahead || backFromEast || backFromWest) << "a road block sited off the car's way\n" << line;
        }
        const std::string turn = LineStartingWith(run.out, "pursuit: the drive turns for the road block at (");
        ASSERT_FALSE(turn.empty()) << "the drive never turned for a road block\n" << run.out;
        const std::string reach = LineStartingWith(run.out, "pursuit: the player's car reaches the road block at ");
        ASSERT_FALSE(reach.empty()) << "the car never reached the road block\n" << run.out;
        double speed = 0.0, metres = 0.0, stood = -1.0;
        ASSERT_EQ(std::sscanf(reach.c_str(),
                              "pursuit: the player's car reaches the road block at %lf m/s, %lf m from its centre, %lf s "
                              "after it stood",
                              &speed, &metres, &stood),
                  3)
            << reach;
        EXPECT_GT(speed, 20.0) << reach;
        // Before the block goes stale (the police's block cars join the chase once the suspect has
        // lingered near it for 20 s).
        EXPECT_GE(stood, 0.0) << reach;
        EXPECT_LT(stood, 20.0) << reach;
        const std::string after = LineStartingWith(run.out, "pursuit: 1 s after the road block the player's car is at (");
        ASSERT_FALSE(after.empty()) << run.out;
        const size_t speedAt = after.find(") at ");
        double speedAfter = -1.0;
        int tyres = -1;
        ASSERT_NE(speedAt, std::string::npos) << after;
        ASSERT_EQ(std::sscanf(after.c_str() + speedAt, ") at %lf m/s with %d tyre(s)", &speedAfter, &tyres), 2) << after;
        EXPECT_LT(speedAfter, 0.5 * speed) << "the block did not stop the car: " << reach << "\n" << after;
        // Between reaching the block and the line a second later, the car hits another car.
        const size_t reachAt = run.out.find(reach), afterAt = run.out.find(after);
        const size_t hit = run.out.find("sound: an impact of the player's car and another car ", reachAt);
        EXPECT_LT(hit, afterAt) << "no impact of the player's car on a car at the block\n"
                                << run.out.substr(reachAt, afterAt - reachAt);
        // Each tyre state said is one the spike strips give.
        const std::vector<std::string> tyreLines = LinesStartingWith(run.out, "pursuit: the player's car's tyre ");
        for (const std::string& line : tyreLines)
            EXPECT_TRUE(line.find(" is punctured at ") != std::string::npos || line.find(" is flat at ") != std::string::npos)
                << line;
        EXPECT_GE(tyres, 1) << "the block's spike strips punctured no tyre\n" << after;
        EXPECT_FALSE(tyreLines.empty()) << run.out;
        const bool engaged = run.out.find("speech: the radio says \"ExtraRBEngage\"") != std::string::npos ||
                             run.out.find("speech: the radio says \"RBEngage\"") != std::string::npos;
        EXPECT_TRUE(engaged) << "the radio never told of the road block engaged\n" << run.out;
        // The blocks' sawhorses stand as bodies the cars strike: the run's collision report tells
        // of collisions handed to a smackable.
        const std::string collisions = LineStartingWith(run.out, "nightrun: collisions: ");
        const size_t smackable = collisions.find(" Smackable ");
        int smacks = 0;
        ASSERT_NE(smackable, std::string::npos) << "no collision reached a road block's sawhorse\n" << collisions;
        ASSERT_EQ(std::sscanf(collisions.c_str() + smackable, " Smackable %d", &smacks), 1) << collisions;
        EXPECT_GE(smacks, 1) << collisions;
    }
}

// The stray lamps a picture holds: on a street of grey buildings under a dark sky, a car painted a
// lamp's blue (or red) is no stray lamp where its box is given, and is one where no box holds it; a
// lamp's blue or red on a building counts, pixel by pixel, though a car stands elsewhere in the
// picture; a traffic cone's orange on the street is no lamp; and the plain street holds none.
TEST(LampPicture, ACarsPaintIsNoStrayLampButALampsColourOnABuildingIs)
{
    constexpr uint32_t kWidth = 640, kHeight = 480;
    const lamp_picture::Box car{200, 300, 360, 380}, spot{500, 100, 510, 110}, cone{560, 340, 580, 370};
    const uint8_t blue[3] = {30, 50, 210}, red[3] = {220, 40, 30}, none[3] = {0, 0, 0};
    const uint8_t blueLamp[3] = {40, 60, 250}, redLamp[3] = {255, 27, 28}, dimRedLamp[3] = {105, 1, 2};
    const uint8_t orange[3] = {188, 62, 7}, darkOrange[3] = {134, 44, 5};
    struct Case {
        const char* what;
        const uint8_t* paint; // the car's (black: no car)
        const uint8_t* lamp;  // a lamp's 100 pixels on a building (black: none)
        const uint8_t* cone;  // a cone's 600 pixels on the street (black: none)
        bool carBoxGiven;     // the car's box is among the vehicles'
        size_t stray;
    };
    const Case cases[] = {
        {"the street alone", none, none, none, true, 0},
        {"a blue car, its box given", blue, none, none, true, 0},
        {"a red car, its box given", red, none, none, true, 0},
        {"a blue car, no box given", blue, none, none, false, size_t(160) * 80},
        {"a blue car and a blue lamp on a building", blue, blueLamp, none, true, 100},
        {"a blue lamp on a building alone", none, blueLamp, none, false, 100},
        {"a red lamp on a building", none, redLamp, none, false, 100},
        {"a dim red lamp on a building", none, dimRedLamp, none, false, 100},
        {"a cone on the street", none, none, orange, false, 0},
        {"a cone in the shade on the street", none, none, darkOrange, false, 0},
        {"a cone and a red lamp", blue, redLamp, orange, true, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        auto paint = [](uint8_t* p, const uint8_t* colour) {
            if (colour[0] + colour[1] + colour[2] != 0)
                p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
        };
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
                const bool sky = y < 60;
                const uint8_t grey = uint8_t(sky ? 20 : 90 + (x * 7 + y * 3) % 40); // the walls' texture
                p[0] = grey, p[1] = grey, p[2] = uint8_t(sky ? 60 : grey + 10), p[3] = 255;
                if (car.Holds(int(x), int(y)))
                    paint(p, c.paint);
                if (spot.Holds(int(x), int(y)))
                    paint(p, c.lamp);
                if (cone.Holds(int(x), int(y)))
                    paint(p, c.cone);
            }
        std::vector<lamp_picture::Box> vehicles;
        if (c.carBoxGiven)
            vehicles.push_back({car.x0 - 8, car.y0 - 8, car.x1 + 8, car.y1 + 8});
        EXPECT_EQ(lamp_picture::StrayLamps(rgba, kWidth, kHeight, vehicles), c.stray) << c.what;
    }
}

// The police wear their bodies: drawn on the GL device, the escape drive's picture of the 5030th
// frame drawn (the pursuit under way on the open ground by the highway, the city's blocks beyond
// and a police car straight ahead of the car, its light bar showing over the car's roof) is the
// picture of its reference. As the helicopter comes down over the
// car, the run asks the camera for its cop cut on the helicopter, and the picture it writes of it
// shows the helicopter filling the middle of the screen against the sky: its dark body with its
// light bar's red and blue lamps, and no HUD panel (the cut hides the HUD). Later, as the drive
// round the city's loop heads for a road block the police put up in a street ahead of it, the run
// asks for the cop cut on one of the block's cars and says where each police car's body and the
// middle of its roof lie on the screen in the cut's picture (the cut frames one of the block's
// cars close by in the street, side on, and another police car further along): where the block's
// cars stand, the picture shows them in their livery, their black bodies and their light bars' red
// and blue lamps on their roofs, and the lamps' colours nowhere but on the police cars (the
// block's cars were drawn nowhere near their places in the frames of the cut, from a frame's
// scratch memory that later frames had taken again). The cut is on a car standing at the block
// (one the block sends after the car stays one of its cars as it drives off). A police car's own
// paint may be of a lamp's blue (an unmarked car in the block), and so may any other vehicle's
// (a blue car of the traffic standing before the block): the lamps' colours are looked for away
// from the bodies of every vehicle the run says is in the picture.
TEST_F(Program, ThePursuitDrawnOnOpenGlShowsThePoliceCarInItsLivery)
{
    const fs::path content = Content("pursuit-gl");
    const fs::path pictures = mBase / "pursuit-pictures";
    fs::create_directories(pictures);
    auto environment = Environment();
    environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0");
    const RunResult gl = RunProgram({NIGHTRUN_PROGRAM, "--frames", "12600", "--fixed-frames", "--pursuit", "escape", "--device",
                                     "gl", "--pictures", pictures.string(), "--picture-frames", "5030", "--picture-screens"},
                                    content, environment, std::chrono::seconds(900));
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    EXPECT_NE(gl.out.find("pursuit: the police pursue the player at heat "), std::string::npos) << gl.out;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadPngPixels(pictures / "frame_005030.png", &width, &height);
    ASSERT_EQ(rgba.size(), size_t(640) * 480 * 4);
    EXPECT_TRUE(reference_picture::MatchesReference(pictures / "frame_005030.png", "escape_005030"));
    auto black = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 40; };
    auto lamp = lamp_picture::BlueLamp;

    EXPECT_NE(gl.out.find("pursuit: the camera turns to the helicopter, "), std::string::npos) << gl.out;
    uint32_t shotWidth = 0, shotHeight = 0;
    const std::vector<uint8_t> shot = ReadPngPixels(pictures / "pursuit_helicopter.png", &shotWidth, &shotHeight);
    ASSERT_EQ(shot.size(), size_t(640) * 480 * 4) << "no picture of the helicopter shot";
    auto countShot = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, auto test) {
        size_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += test(&shot[(size_t(y) * shotWidth + x) * 4]) ? 1 : 0;
        return n;
    };
    auto sky = [](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 60 && p[2] > p[1] + 40; };
    auto redLamp = lamp_picture::RedLamp;
    auto hudPanel = [](const uint8_t* p) { return p[0] > 200 && p[1] > 140 && p[1] < 200 && p[2] < 90; };
    const size_t middle = size_t(320) * 240;
    EXPECT_GE(countShot(160, 120, 480, 360, black), middle / 4) << "no helicopter body in the middle of the shot";
    EXPECT_GE(countShot(160, 120, 480, 360, redLamp), 100u) << "no red lamp on the helicopter";
    EXPECT_GE(countShot(160, 120, 480, 360, lamp), 100u) << "no blue lamp on the helicopter";
    EXPECT_GE(countShot(0, 0, 640, 480, sky), size_t(640) * 480 / 4) << "the helicopter is not seen against the sky";
    EXPECT_LE(countShot(0, 0, 640, 480, hudPanel), 20u) << "the HUD's orange figures are drawn over the cut";

    // The road block's cut, in the city's street.
    EXPECT_NE(gl.out.find("pursuit: the camera turns to the road block, "), std::string::npos) << gl.out;
    uint32_t blockWidth = 0, blockHeight = 0;
    const std::vector<uint8_t> block = ReadPngPixels(pictures / "pursuit_roadblock.png", &blockWidth, &blockHeight);
    ASSERT_EQ(block.size(), size_t(640) * 480 * 4) << "no picture of the road-block shot";
    // Where the run says the vehicles' bodies lie in the picture, in pixels: a police car's light
    // bar stands on the middle of its roof, within an eighth of the body's width on the screen to
    // either side of it and between the body's top and a little below the roof's middle (a margin
    // for the lamps' glow round each). The other vehicles (the player's car, the traffic) are told
    // too: their paint may be of a lamp's colour.
    struct Zone {
        bool police;            // a police vehicle
        bool block;             // one of the road block's cars
        int x0, y0, x1, y1;     // the body
        int lx0, ly0, lx1, ly1; // its light bar
    };
    const int bodyMargin = 8; // a body's edges drawn a few pixels past its box
    std::vector<Zone> zones;
    for (const std::string& line : LinesStartingWith(gl.out, "pursuit: in the road block's picture the ")) {
        const size_t from = line.find(" covers the screen from ");
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f, roofX = 0.0f, roofY = 0.0f;
        if (from == std::string::npos ||
            std::sscanf(line.c_str() + from,
                        " covers the screen from (%f, %f) to (%f, %f) of its width and height, its roof's middle at (%f, %f)",
                        &left, &top, &right, &bottom, &roofX, &roofY) != 6)
            continue;
        const int margin = 16;
        const float x0 = left * 640.0f, y0 = top * 480.0f, x1 = right * 640.0f, y1 = bottom * 480.0f;
        const float barX = roofX * 640.0f, barY = roofY * 480.0f, across = (x1 - x0) / 8.0f;
        const bool block = line.find("the block's car ") != std::string::npos;
        zones.push_back({block || line.find("the police vehicle ") != std::string::npos, block, int(x0), int(y0),
                         int(x1), int(y1), int(barX - across) - margin, int(y0) - margin, int(barX + across) + margin,
                         int(barY + (y1 - y0) / 8.0f) + margin});
    }
    ASSERT_TRUE(std::any_of(zones.begin(), zones.end(), [](const Zone& z) { return z.block; }))
        << "the run did not say where the block's cars lie in the cut's picture\n" << gl.out;
    std::vector<lamp_picture::Box> vehicles;
    for (const Zone& z : zones) {
        vehicles.push_back({z.x0 - bodyMargin, z.y0 - bodyMargin, z.x1 + bodyMargin, z.y1 + bodyMargin});
        if (z.police)
            vehicles.push_back({z.lx0, z.ly0, z.lx1, z.ly1});
    }
    size_t bodyBlack = 0, blockBlue = 0, blockRed = 0;
    for (uint32_t y = 0; y < blockHeight; ++y)
        for (uint32_t x = 0; x < blockWidth; ++x) {
            const uint8_t* p = &block[(size_t(y) * blockWidth + x) * 4];
            const int px = int(x), py = int(y);
            bool onBlockCar = false, onBlockBar = false;
            for (const Zone& z : zones) {
                onBlockBar = onBlockBar || (z.block && px >= z.lx0 && px < z.lx1 && py >= z.ly0 && py < z.ly1);
                onBlockCar = onBlockCar || (z.block && px >= z.x0 && px < z.x1 && py >= z.y0 && py < z.y1);
            }
            bodyBlack += onBlockCar && black(p) ? 1 : 0;
            blockBlue += onBlockBar && lamp(p) ? 1 : 0;
            blockRed += onBlockBar && redLamp(p) ? 1 : 0;
        }
    EXPECT_GE(bodyBlack, 2000u) << "no black of the block's police cars where they stand in the cut";
    EXPECT_GE(blockBlue, 150u) << "no blue lamp on the block's police cars' roofs in the cut";
    EXPECT_GE(blockRed, 150u) << "no red lamp on the block's police cars' roofs in the cut";
    // Away from the vehicles and the police cars' light bars, the buildings, the street and the sky
    // hold no lamp's colour.
    EXPECT_LE(lamp_picture::StrayLamps(block, blockWidth, blockHeight, vehicles), (blockBlue + blockRed) / 10)
        << "the lamps' colours where no vehicle is";
    size_t blockHud = 0;
    for (size_t i = 0; i + 4 <= block.size(); i += 4)
        blockHud += hudPanel(&block[i]) ? 1 : 0;
    EXPECT_LE(blockHud, 20u) << "the HUD's orange figures are drawn over the cut";
}


namespace {

// The amplitude of one frequency in a run of mono samples (the Goertzel filter).
double PursuitWavToneLevel(const std::vector<double>& samples, size_t from, size_t count, double frequency, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double s0 = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return std::sqrt(std::max(power, 0.0)) / double(count);
}

} // namespace

// With NIGHTRUN_AUDIO_WAV the pursuit run writes what it played: a whole 48 kHz stereo 16-bit WAV
// file (its header's sizes match the file although the program ends without tearing its sound
// output down), silent before the first sound starts, then sound well above the noise floor, with
// the low band of the engines in it.
TEST_F(Program, APursuitRunWritesTheSoundItPlayedIntoAWavFile)
{
    const fs::path content = Content("pursuit-wav");
    const fs::path wav = mBase / "pursuit.wav";
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "18000", "--fixed-frames", "--pursuit", "escape"},
                                     content, [&] {
                                         auto environment = Environment();
                                         environment.emplace_back("NIGHTRUN_AUDIO_WAV", wav.string());
                                         return environment;
                                     }(),
                                     std::chrono::seconds(900));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = ReadText(wav);
    ASSERT_GT(bytes.size(), 44u);
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        return v;
    };
    ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    ASSERT_EQ(bytes.compare(36, 4, "data"), 0);
    EXPECT_EQ(le(4, 4), uint32_t(bytes.size() - 8));
    EXPECT_EQ(le(40, 4), uint32_t(bytes.size() - 44));
    EXPECT_EQ(le(22, 2), 2u);
    const double rate = double(le(24, 4));
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(le(34, 2), 16u);
    std::vector<double> mono;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        mono.push_back((double(int16_t(le(at, 2))) + double(int16_t(le(at + 2, 2)))) / 2.0);
    ASSERT_GT(mono.size(), size_t(rate)) << "less than a second of sound was written";
    // Silence before the first sound: at least the first 10 ms are zero.
    size_t first = 0;
    while (first < mono.size() && mono[first] == 0.0)
        ++first;
    EXPECT_GE(first, size_t(rate / 100)) << "sound from the first sample";
    ASSERT_LT(first + size_t(rate / 2), mono.size()) << "no sound after the silence";
    // Half a second after it, 100 ms windows: their level stays above the noise floor and the
    // engines' low band (60-200 Hz) is there.
    const size_t window = size_t(rate / 10);
    int loud = 0, windows = 0, lowBand = 0;
    for (size_t at = first + size_t(rate / 2); at + window <= mono.size(); at += window, ++windows) {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i)
            sum += mono[i] * mono[i];
        loud += std::sqrt(sum / double(window)) > 100.0 ? 1 : 0;
        double low = 0.0;
        for (double frequency : {60.0, 100.0, 150.0, 200.0})
            low = std::max(low, PursuitWavToneLevel(mono, at, window, frequency, rate));
        lowBand += low > 5.0 ? 1 : 0;
    }
    ASSERT_GT(windows, 0);
    EXPECT_GE(loud * 10, windows * 9) << loud << " of " << windows << " windows above the noise floor";
    EXPECT_GE(lowBand * 10, windows * 9) << lowBand << " of " << windows << " windows with the low band";
}

namespace {

// The front end's own lines of a run ("front end: screen ..." and "front end: pressed ..." and the
// main menu's choices), in order.
std::vector<std::string> FrontEndPathOf(const std::string& out)
{
    std::vector<std::string> path;
    for (const std::string& line : LinesStartingWith(out, "")) {
        // What the garage's catalogue showed and what the garage bought or applied, in its place.
        if (line.rfind("garage: vinyl catalogue: ", 0) == 0 || line.rfind("garage: vinyl ", 0) == 0 ||
            line.rfind("garage: bought ", 0) == 0) {
            path.push_back(line);
            continue;
        }
        if (line.rfind("front end: ", 0) != 0)
            continue;
        const std::string what = line.substr(11);
        if (what.rfind("screen ", 0) == 0 && (what.find(" pushed") != std::string::npos || what.find(" popped") != std::string::npos))
            path.push_back(what.substr(0, what.find(" on level ")));
        else if (what.rfind("screen ", 0) == 0 && what.find("'s movie highlighted ") != std::string::npos)
            path.push_back(what);
        else if (what.rfind("screen ", 0) == 0 && what.find("'s movie chose ") != std::string::npos)
            path.push_back(what);
        else if (what.rfind("pressed ", 0) == 0 || what.rfind("main menu: ", 0) == 0 || what.rfind("options: ", 0) == 0 ||
                 what.rfind("world map: ", 0) == 0 || what.rfind("pause menu: ", 0) == 0 || what.rfind("garage ", 0) == 0)
            path.push_back(what);
    }
    return path;
}

// True when `expected` occurs in `path` in order (other lines may come between).
bool FrontEndPathHas(const std::vector<std::string>& path, const std::vector<std::string>& expected, std::string* missing)
{
    size_t at = 0;
    for (const std::string& step : expected) {
        while (at < path.size() && path[at] != step)
            ++at;
        if (at == path.size()) {
            *missing = step;
            return false;
        }
        ++at;
    }
    return true;
}

// "sound: the front-end sound N plays from T s of the sound output": (T, N) of each line.
std::vector<std::pair<double, int>> ReportedFrontEndSounds(const std::string& out)
{
    std::vector<std::pair<double, int>> sounds;
    for (const std::string& line : LinesStartingWith(out, "sound: the front-end sound ")) {
        int n = -1;
        double at = 0.0;
        if (std::sscanf(line.c_str(), "sound: the front-end sound %d plays from %lf s of the sound output", &n, &at) == 2)
            sounds.emplace_back(at, n);
    }
    return sounds;
}

// The world map's choices, its way back, its screens' entries and the shop's purchase play their
// front-end sounds, and each is heard in the WAV: the demo's front-end sound n is a fifth of a
// second of a sine of 460 + 40 n Hz (n up to 6), heard from where the run says it starts, well
// above the same tone just before.
void CheckFrontEndSoundsHeard(const std::string& out, const fs::path& wav)
{
    const std::vector<std::pair<double, int>> sounds = ReportedFrontEndSounds(out);
    ASSERT_GE(sounds.size(), 5u) << out;
    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(wav.string(), &channels, &rate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 48000);
    std::vector<double> mono;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        mono.push_back((double(samples[i]) + double(samples[i + 1])) / 2.0);
    const double length = double(mono.size()) / 48000.0;
    std::vector<int> kinds;
    int heard = 0, checked = 0;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const auto [at, n] = sounds[i];
        if (std::find(kinds.begin(), kinds.end(), n) == kinds.end())
            kinds.push_back(n);
        // A sound cut short by the next one, or at the ends of the file, is not measured, nor one
        // whose level just before it would take in the sound before it (a fifth of a second long,
        // it must have ended before the 0.35 s ahead of this one, where that level is measured).
        if (at < 0.4 || at + 0.25 > length || (i + 1 < sounds.size() && sounds[i + 1].first < at + 0.2) ||
            (i > 0 && sounds[i - 1].first > at - 0.56))
            continue;
        ++checked;
        const double f = 460.0 + 40.0 * std::min(n, 6);
        const double inside = testsupport::ToneLevel(mono, 48000.0, at + 0.02, 0.15, f);
        const double before = testsupport::ToneLevel(mono, 48000.0, at - 0.35, 0.15, f);
        EXPECT_GT(inside, 1000.0) << "front-end sound " << n << " from " << at << " s at " << f << " Hz";
        EXPECT_GT(inside, 5.0 * before) << "front-end sound " << n << " from " << at << " s: " << inside << " inside, "
                                        << before << " before";
        heard += inside > 1000.0 && inside > 5.0 * before ? 1 : 0;
    }
    EXPECT_GE(checked, 4);
    EXPECT_EQ(heard, checked);
    // Accept, back, a screen entered and the purchase.
    EXPECT_GE(kinds.size(), 4u) << out;
}

// The race chosen on the map is driven by the player's AI (--autopilot) until the results.
const std::vector<std::string> kFrontEndRunWords = {NIGHTRUN_PROGRAM, "--frames", "12400", "--fixed-frames",
                                                    "--input-script", "frontend.txt", "--autopilot"};

} // namespace

// The front-end script drawn on the GL device with --picture-screens writes a picture of each
// screen once it is up, named in the order the screens first showed. What a person sees there: the
// title's logo (orange letters with a dark edge) over the backdrop; every screen's backdrop, the
// night sky at the top and the skyline's lit windows below; the main menu's and the options' five
// rows where the movie lays them out (kDemoTreeRowTop, kDemoTreeRowStep), each with its text
// drawn and read back from the picture, the highlight under exactly one of them; the results'
// title read as "YOU WON".
TEST_F(Program, TheFrontEndScreensArePicturedWithTheirArtRowsAndTexts)
{
    const fs::path content = Content("screens");
    const fs::path pictures = mBase / "screen_pictures";
    fs::create_directories(pictures);
    std::vector<std::string> words = kFrontEndRunWords;
    for (const std::string& w : {std::string("--device"), std::string("gl"), std::string("--pictures"), pictures.string(),
                                 std::string("--picture-screens")})
        words.push_back(w);
    auto environment = Environment();
    environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0");
    const RunResult gl = RunProgram(words, content, environment, std::chrono::seconds(900));
    if (gl.status == 2 && gl.err.find("--device gl: ") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context here: " << gl.err;
    ASSERT_EQ(gl.status, 0) << gl.err;
    EXPECT_EQ(gl.err.find("draws without its art"), std::string::npos) << gl.err;
    // The pictures by movie, in the order the screens first showed.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(pictures))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> movies;
    std::map<std::string, fs::path> byMovie;
    for (const std::string& n : names) {
        ASSERT_EQ(n.rfind("screen_", 0), 0u) << n;
        ASSERT_GT(n.size(), 14u) << n;
        const std::string movie = n.substr(10, n.size() - 14);
        movies.push_back(movie);
        byMovie[movie] = pictures / n;
    }
    std::string shown;
    for (const std::string& m : movies)
        shown += m + " ";
    ASSERT_GE(movies.size(), 3u) << shown;
    EXPECT_EQ(std::vector<std::string>(movies.begin(), movies.begin() + 3),
              (std::vector<std::string>{"Title", "TreeMenu", "Options"}))
        << shown;
    for (const char* m : {"PostRace", "TreeMenu_Customize", "PerformanceTuning"})
        EXPECT_EQ(byMovie.count(m), 1u) << m << " not pictured: " << shown;
    // Each screen is the one its reference shows (the last picture of each movie).
    for (const auto& [movie, path] : byMovie)
        EXPECT_TRUE(reference_picture::MatchesReference(path, "frontend_" + movie));

    struct Shot {
        std::vector<uint8_t> rgba;
        hud_picture::Picture picture;
    };
    auto load = [&](const std::string& movie, Shot& shot) {
        uint32_t width = 0, height = 0;
        shot.rgba = ReadPngPixels(byMovie[movie], &width, &height);
        shot.picture = hud_picture::Picture{&shot.rgba, width, height};
        return shot.rgba.size() == size_t(640) * 480 * 4;
    };
    auto count = [](const hud_picture::Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const uint8_t*)>& is) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += is(p.At(x, y)) ? 1 : 0;
        return n;
    };
    // The colour tests hold under the gamma ramps of both brightness settings the run shows the
    // screens with (the options' brightness steps up from the darkest).
    auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    // A lit window's yellow (the horizon's orange glow has less green, the street's lines as much
    // blue as green).
    auto window = [](const uint8_t* p) { return p[0] > 200 && p[1] > 0.74 * p[0] && p[2] + 50 < p[1]; };
    // The backdrop: a blue night sky along the top (not the black of an empty stage), lit windows
    // in the skyline below.
    auto sky = [&](const std::string& movie, const hud_picture::Picture& p) {
        double r = 0, b = 0;
        for (int y = 4; y < 20; ++y)
            for (int x = 4; x < 150; ++x) {
                r += p.At(x, y)[0];
                b += p.At(x, y)[2];
            }
        r /= 16.0 * 146.0, b /= 16.0 * 146.0;
        EXPECT_GT(b, r + 10.0) << movie << ": the sky's blue at the top";
    };
    auto backdrop = [&](const std::string& movie, const hud_picture::Picture& p) {
        sky(movie, p);
        EXPECT_GT(count(p, 0, 320, 640, 460, window), 100) << movie << ": the skyline's lit windows";
    };
    // The showroom's car in its paint (red: photo mode's and the garage's).
    auto carPaint = [](const uint8_t* p) { return p[0] > 90 && p[1] * 3 < p[0] && p[2] * 3 < p[0]; };
    // How well a text drawn in the demo font at (x, y) and `scale` matches the picture's `ink`:
    // the pixels both on its glyphs and inked over the pixels on either.
    auto match = [&](const hud_picture::Picture& p, double x, double y, double scale, const std::string& text,
                     const std::function<bool(const uint8_t*)>& ink) {
        int both = 0, either = 0;
        const int w = int(nrtools::kDemoFontAdvance * scale * double(text.size())) + 2;
        const int h = int(nrtools::kDemoFontLineHeight * scale) + 1;
        for (int py = int(y); py < int(y) + h; ++py)
            for (int px = int(x); px < int(x) + w && px < int(p.width); ++px) {
                bool glyph = false;
                for (size_t k = 0; k < text.size() && !glyph; ++k)
                    glyph = hud_picture::GlyphCovers(uint32_t(uint8_t(text[k])), x + double(k) * nrtools::kDemoFontAdvance * scale, y,
                                                     scale, px, py);
                const bool inked = ink(p.At(px, py));
                both += glyph && inked ? 1 : 0;
                either += glyph || inked ? 1 : 0;
            }
        return either > 0 ? double(both) / either : 0.0;
    };

    Shot title;
    ASSERT_TRUE(load("Title", title));
    backdrop("Title", title.picture);
    auto logo = [](const uint8_t* p) { return p[0] > 150 && p[0] > p[2] + 100 && p[1] + 20 < p[0]; };
    // The edge is a reddish black; the night sky round it is bluer.
    auto edge = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 90 && p[0] >= p[1] && p[0] >= p[2]; };
    const int logoX = int(nrtools::kDemoTitleLogoX), logoY = int(nrtools::kDemoTitleLogoY);
    EXPECT_GT(count(title.picture, logoX, logoY, logoX + 256, logoY + 64, logo), 1500) << "the logo's letters";
    EXPECT_GT(count(title.picture, logoX, logoY, logoX + 256, logoY + 64, edge), 400) << "their dark edge";
    EXPECT_EQ(count(title.picture, 10, logoY, 150, logoY + 50, logo), 0) << "nothing of the logo beside it";
    // The line under the title in its field's red, not white.
    auto red = [](const uint8_t* p) { return p[0] > 180 && p[1] + 90 < p[0] && p[2] + 90 < p[0]; };
    const double pressRed = match(title.picture, 200, 100, 1.0 / 3.0, "PRESS START", red);
    EXPECT_GE(pressRed, 0.25) << "the title's line drawn red";
    EXPECT_LT(match(title.picture, 200, 100, 1.0 / 3.0, "PRESS START", white), 0.05) << "not white";

    // Each row of a menu, 16 units high at x 240, matches its own text best of the menu's rows (at a
    // third of the font's size the filtered glyphs cover their dots loosely).
    auto rows = [&](const char* movie, const hud_picture::Picture& p, const std::vector<std::string>& texts) {
        for (size_t r = 0; r < texts.size(); ++r) {
            const double y = nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep * float(r);
            size_t best = texts.size();
            double bestShare = -1.0;
            for (size_t c = 0; c < texts.size(); ++c) {
                const double share = match(p, 240, y, 1.0 / 3.0, texts[c], white);
                if (share > bestShare)
                    bestShare = share, best = c;
            }
            EXPECT_EQ(best, r) << movie << " row " << r << " reads as " << (best < texts.size() ? texts[best] : "nothing");
            EXPECT_GE(bestShare, 0.25) << movie << " row " << r;
            // Nothing white between the rows.
            EXPECT_EQ(count(p, 240, int(y) + 20, 340, int(y) + 32, white), 0) << movie << " below row " << r;
        }
    };
    for (const auto& [movie, texts] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"TreeMenu", {"QUICK RACE", "CAREER", "OPTIONS", "ONLINE", "QUIT"}},
             {"Options", {"LOAD GAME", "SAVE GAME", "NEW GAME", "CONTROLS", "BRIGHTNESS"}}}) {
        Shot shot;
        ASSERT_TRUE(load(movie, shot)) << movie;
        backdrop(movie, shot.picture);
        rows(movie, shot.picture, texts);
    }
    // The pause menu over the race: its panel, its rows, the highlight (orange at its left end,
    // beside the row's mark) under exactly one of them.
    ASSERT_EQ(byMovie.count("PauseMenu"), 1u) << shown;
    Shot pause;
    ASSERT_TRUE(load("PauseMenu", pause));
    rows("PauseMenu", pause.picture, {"RESUME", "WORLD MAP", "PHOTO MODE", "QUIT RACE"});
    auto orange = [](const uint8_t* p) { return p[0] > 120 && p[0] > p[2] + 80 && p[0] > p[1] + 40; };
    int highlighted = 0;
    for (int r = 0; r < 4; ++r) {
        const int y = int(nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep * float(r));
        if (count(pause.picture, 220, y + 2, 236, y + 14, orange) > 150)
            ++highlighted;
    }
    EXPECT_EQ(highlighted, 1) << "the highlight under one row";
    // The rear-view mirror stays on under the menu (its rectangle: clip space x 0.276 to -0.274, y
    // 0.570 to 0.826), and the menu's dark panel lies over it: right of the menu's title no pixel
    // of the mirror's bright sky and street shows through.
    auto bright = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 120; };
    EXPECT_EQ(count(pause.picture, 290, 48, 400, 100, bright), 0) << "the mirror drawn over the pause menu";
    // The menu's button help lies along the bottom of its panel, and the HUD's minimap in the
    // corner below shows no help text over it (the help's "SELECT" stood over the minimap).
    EXPECT_GE(match(pause.picture, nrtools::kDemoPanelHelpX, nrtools::kDemoPanelHelpY, 1.0 / 3.0, "SELECT", white), 0.25)
        << "the pause menu's help";
    EXPECT_GE(match(pause.picture, nrtools::kDemoPanelHelpX + nrtools::kDemoPanelHelpStep, nrtools::kDemoPanelHelpY, 1.0 / 3.0,
                    "BACK", white),
              0.25)
        << "the pause menu's help";
    {
        const int mapX = int(nrtools::kDemoHudMinimapX), mapY = int(nrtools::kDemoHudMinimapY);
        const int mapSize = int(nrtools::kDemoHudMinimapSize);
        // The minimap's own white is its arrow in the middle; the help stood along its bottom.
        EXPECT_EQ(count(pause.picture, mapX + 4, mapY + mapSize - 30, mapX + mapSize - 4, mapY + mapSize - 4, white), 0)
            << "white text over the minimap";
    }

    // The options' dialog on the stage: its question and both its buttons, the first highlighted;
    // the button help along the bottom of the menu under it.
    ASSERT_EQ(byMovie.count("Dialog"), 1u) << shown;
    Shot dialog;
    ASSERT_TRUE(load("Dialog", dialog));
    const double buttonY = nrtools::kDemoDialogButtonY;
    EXPECT_GE(match(dialog.picture, nrtools::kDemoDialogButtonX, buttonY, 1.0 / 3.0, "NO", white), 0.25) << "the first button";
    EXPECT_GE(match(dialog.picture, nrtools::kDemoDialogButtonX + nrtools::kDemoDialogButtonStep, buttonY, 1.0 / 3.0, "YES",
                    white),
              0.25)
        << "the second button";
    EXPECT_GT(count(dialog.picture, int(nrtools::kDemoDialogButtonX) - 20, int(buttonY) + 2, int(nrtools::kDemoDialogButtonX) - 4,
                    int(buttonY) + 14, orange),
              100)
        << "the highlight beside the first button";
    EXPECT_GE(match(dialog.picture, nrtools::kDemoHelpX, nrtools::kDemoHelpY, 1.0 / 3.0, "SELECT", white), 0.25)
        << "the help bar";

    Shot results;
    ASSERT_TRUE(load("PostRace", results));
    backdrop("PostRace", results.picture);
    const double won = match(results.picture, 120, 120, 0.5, "YOU WON", white);
    EXPECT_GE(won, 0.25) << "the results' title";
    EXPECT_GT(won, match(results.picture, 120, 120, 0.5, "YOU LOST", white) + 0.05) << "reads as the race won";
    // The summary alone: its first line, and nothing in the standings' time column beside it.
    EXPECT_GE(match(results.picture, 120, 160, 1.0 / 3.0, "TIME", white), 0.25) << "the summary's first line";
    EXPECT_EQ(count(results.picture, 480, 150, 640, 300, white), 0) << "the standings drawn over the summary";

    Shot garage;
    ASSERT_TRUE(load("TreeMenu_Customize", garage));
    sky("TreeMenu_Customize", garage.picture);

    // The car choice names the player's car by its make and model; the paint screen names the
    // paint's group.
    ASSERT_EQ(byMovie.count("CarSelectMenu"), 1u) << shown;
    Shot choice;
    ASSERT_TRUE(load("CarSelectMenu", choice));
    EXPECT_GE(match(choice.picture, 240, nrtools::kDemoTreeRowTop, 1.0 / 3.0, "PATTON 901 TURBO", white), 0.25)
        << "the car's name in its row";
    ASSERT_EQ(byMovie.count("PaintMenu"), 1u) << shown;
    Shot paint;
    ASSERT_TRUE(load("PaintMenu", paint));
    EXPECT_GE(match(paint.picture, 200, 80, 1.0 / 3.0, "GLOSS", white), 0.25) << "the paint's group";
    // Its title reads "PAINT" alone: the garage menu's longer title under the screen does not
    // show past it (dimmed by the screen's panel it read "PAINTE").
    auto grey = [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) >= 48; };
    EXPECT_GE(count(paint.picture, 200, 40, 262, 64, grey), 40) << "the title";
    EXPECT_EQ(count(paint.picture, 268, 36, 330, 66, grey), 0) << "ink past the title";
    // The picker's hue wheel at its first angle, 0: round its ring, clockwise from the top, the
    // colours go red, yellow, green, cyan, blue, magenta, each where the picker gives it (the hue
    // of the pixel within 20 degrees of the wheel's own colour there, the display's gamma ramp
    // changing the channels alike); the pointer stands white over its top.
    auto hueOf = [](double r, double g, double b) {
        const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
        if (hi - lo < 1e-6)
            return 0.0;
        double h = hi == r ? (g - b) / (hi - lo) : hi == g ? 2.0 + (b - r) / (hi - lo) : 4.0 + (r - g) / (hi - lo);
        h *= 60.0;
        return h < 0.0 ? h + 360.0 : h;
    };
    const double wheelX = nrtools::kDemoPaintPickerX + nrtools::kDemoPaintWheelX;
    const double wheelY = nrtools::kDemoPaintPickerY + nrtools::kDemoPaintWheelY;
    for (const int step : {5, 17, 29, 40, 52, 63}) {
        const double around = (double(step) + 0.5) * 360.0 / 69.0;
        const double rad = around * 3.14159265358979 / 180.0;
        const uint8_t* seen = paint.picture.At(int(wheelX + 80.0 * std::sin(rad)), int(wheelY - 80.0 * std::cos(rad)));
        const uint32_t own = nrtools::DemoHueWheelColour(float(360.0 - around));
        const double want = hueOf(double(own >> 16 & 0xFF), double(own >> 8 & 0xFF), double(own & 0xFF));
        const double got = hueOf(seen[0], seen[1], seen[2]);
        const double apart = std::min(std::fabs(want - got), 360.0 - std::fabs(want - got));
        EXPECT_LT(apart, 20.0) << "the wheel " << around << " degrees round: hue " << got << ", not " << want;
        EXPECT_GT(std::max({seen[0], seen[1], seen[2]}) - std::min({seen[0], seen[1], seen[2]}), 100)
            << "a full colour " << around << " degrees round";
    }
    EXPECT_GT(count(paint.picture, int(wheelX) - 2, int(wheelY) - 106, int(wheelX) + 3, int(wheelY) - 92, white), 10)
        << "the pointer over the wheel's top";
    // The vinyl catalogue: its group's name, its vinyl's name in the highlighted row, and the
    // vinyl's price, the cash and what is left after it (the paint's 1199 paid of the starting
    // 20000) beside it.
    ASSERT_EQ(byMovie.count("VinylSelectMenu"), 1u) << shown;
    Shot vinyls;
    ASSERT_TRUE(load("VinylSelectMenu", vinyls));
    const double vinylRow = nrtools::kDemoTreeRowTop;
    EXPECT_GE(match(vinyls.picture, 240, vinylRow, 1.0 / 3.0, "RACING STRIPES", white), 0.25) << "the vinyl's name";
    const double money = nrtools::kDemoCarInfoX + 90.0;
    EXPECT_GE(match(vinyls.picture, money, vinylRow, 1.0 / 3.0, "$500", white), 0.25) << "its price";
    EXPECT_GE(match(vinyls.picture, money, vinylRow + 22.0, 1.0 / 3.0, "$18801", white), 0.25) << "the cash";
    EXPECT_GE(match(vinyls.picture, money, vinylRow + 44.0, 1.0 / 3.0, "$18301", white), 0.25) << "the cash after it";
    // The garage's menu behind the catalogue names its third level: the vinyl menu's row chosen,
    // its text from the language pack, dimmed by the catalogue's panel over it (its grey less
    // blue than the panel under either gamma ramp).
    auto crumbInk = [](const uint8_t* p) { return p[0] >= 20 && int(p[2]) * 100 < int(p[0]) * 145; };
    const double crumb = match(vinyls.picture, 420, 110, 1.0 / 3.0, "ADD LAYER", crumbInk);
    EXPECT_GE(crumb, 0.2) << "the third breadcrumb";
    EXPECT_GT(crumb, match(vinyls.picture, 420, 110, 1.0 / 3.0, "<MISSING STRING>", crumbInk) + 0.05) << "a missing text";

    // The garage's screens stand over its car panel, whose backdrop leaves the showroom's window
    // (below the menu's rows and the customisation screens' panel, above the button help): through
    // it the showroom's car shows in its paint, framed by the showroom's camera (its cinematic sweep
    // across the front of the car, or the orbit camera that takes the view where the sweep was when
    // a customisation screen stopped it), below the translucent panel's edge; round the window the
    // backdrop hides the street (no paint beside the window or between it and the help bar). Before
    // the window the car panel's backdrop covered the whole stage and no paint showed there.
    {
        const int x0 = int(nrtools::kDemoShowroomWindowX), y0 = int(nrtools::kDemoShowroomWindowY);
        const int x1 = x0 + int(nrtools::kDemoShowroomWindowWidth), y1 = y0 + int(nrtools::kDemoShowroomWindowHeight);
        const int panelBottom = int(nrtools::kDemoPanelY + nrtools::kDemoPanelHeight);
        for (const auto& [movie, shot] : std::vector<std::pair<const char*, const Shot*>>{
                 {"TreeMenu_Customize", &garage}, {"PaintMenu", &paint}, {"VinylSelectMenu", &vinyls}}) {
            const hud_picture::Picture& p = shot->picture;
            EXPECT_GT(count(p, x0, panelBottom, x1, y1, carPaint), 2500) << movie << ": the showroom's car in the window";
            EXPECT_EQ(count(p, 0, y1, 640, 480, carPaint), 0) << movie << ": paint below the window";
            EXPECT_EQ(count(p, 0, y0, x0, y1, carPaint) + count(p, x1, y0, 640, y1, carPaint), 0)
                << movie << ": paint beside the window";
        }
    }

    // The vinyl screens ask for the slot camera of "VINYL", which the front end's camera table gives
    // them: the orbit camera looks at the side of the car, where the vinyls go, so the car's paint
    // runs across most of the window's width (the front of the car, which the showroom's other
    // cameras frame, is less than half as wide), and the car stands clear of the window's sides.
    {
        const int x0 = int(nrtools::kDemoShowroomWindowX), x1 = x0 + int(nrtools::kDemoShowroomWindowWidth);
        const int y0 = int(nrtools::kDemoPanelY + nrtools::kDemoPanelHeight);
        const int y1 = int(nrtools::kDemoShowroomWindowY + nrtools::kDemoShowroomWindowHeight);
        int left = x1, right = x0 - 1;
        for (int x = x0; x < x1; ++x)
            if (count(vinyls.picture, x, y0, x + 1, y1, carPaint) > 4) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        EXPECT_GT(right - left, 360) << "the paint of the car's side across the window, from x " << left << " to " << right;
        EXPECT_GT(left, x0 + 20) << "the car's front or back at the window's edge";
        EXPECT_LT(right, x1 - 20) << "the car's front or back at the window's edge";
    }

    // The tuning sliders cover the garage's screens with a backdrop of their own that leaves the
    // lower part of the showroom's window, below the sliders: through it the showroom's car shows in
    // its paint, and round it the backdrop hides the street and the garage's screens (no paint
    // above, beside or below the window). Before, the sliders' backdrop covered the whole stage.
    ASSERT_EQ(byMovie.count("PerformanceTuning"), 1u) << shown;
    Shot tuning;
    ASSERT_TRUE(load("PerformanceTuning", tuning));
    sky("PerformanceTuning", tuning.picture);
    {
        const hud_picture::Picture& p = tuning.picture;
        const int x0 = int(nrtools::kDemoShowroomWindowX), x1 = x0 + int(nrtools::kDemoShowroomWindowWidth);
        const int y0 = int(nrtools::kDemoTuningWindowY);
        const int y1 = int(nrtools::kDemoShowroomWindowY + nrtools::kDemoShowroomWindowHeight);
        EXPECT_GT(count(p, x0, y0, x1, y1, carPaint), 2500) << "the showroom's car in the tuning screen's window";
        EXPECT_EQ(count(p, 0, 0, 640, y0, carPaint), 0) << "paint above the window";
        EXPECT_EQ(count(p, 0, y1, 640, 480, carPaint), 0) << "paint below the window";
        EXPECT_EQ(count(p, 0, y0, x0, y1, carPaint) + count(p, x1, y0, 640, y1, carPaint), 0) << "paint beside the window";
        EXPECT_GE(match(p, 200, 40, 0.5, "TUNING", white), 0.25) << "the sliders' title";
        // A row per slider of the demo's tuning list: its name and shown value (the stored car's
        // 0.0) on its line, its end labels below; the nitrous slider (the fifth) stays hidden on a
        // car without nitrous. Before the demo had tuning lists no row showed.
        for (int n = 0; n < nrtools::kDemoTuningSliderCount; ++n) {
            const nrtools::DemoTuningSlider& slider = nrtools::kDemoTuningSliderList[n];
            const double x = nrtools::kDemoTuningLeft, y = nrtools::kDemoTuningTop + nrtools::kDemoTuningStep * n;
            const double below = y + nrtools::kDemoTuningLabelDrop;
            auto upper = [](std::string text) {
                for (char& c : text)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                return text;
            };
            const double title = match(p, x, y, 1.0 / 3.0, upper(slider.title), white);
            const double value = match(p, x + nrtools::kDemoTuningValueX, y, 1.0 / 3.0, "0.0", white);
            const double left = match(p, x, below, 1.0 / 3.0, upper(slider.left), white);
            const double right = match(p, x + nrtools::kDemoTuningRightX, below, 1.0 / 3.0, upper(slider.right), white);
            if (n < 4) {
                EXPECT_GE(title, 0.25) << "slider " << n + 1 << "'s name";
                EXPECT_GE(value, 0.25) << "slider " << n + 1 << "'s value";
                EXPECT_GE(left, 0.25) << "slider " << n + 1 << "'s left label";
                EXPECT_GE(right, 0.25) << "slider " << n + 1 << "'s right label";
            } else {
                EXPECT_LT(title, 0.1) << "the nitrous slider shown without nitrous";
                EXPECT_EQ(count(p, int(x), int(y), 600, int(below) + 12, white), 0) << "the nitrous slider's row";
            }
        }
    }

    // The help bar says each button's help once, its shadow dark beneath it: the accept button's
    // "SELECT" where the bar lies, nothing white in the row above it, on the garage's screens; nor
    // the car panel's lock mark ("LOCKED") above the bar, with no locked car or part shown.
    for (const auto* shot : {&garage, &vinyls, &paint}) {
        EXPECT_GE(match(shot->picture, nrtools::kDemoHelpX, nrtools::kDemoHelpY, 1.0 / 3.0, "SELECT", white), 0.25) << "the help bar";
        const int helpX = int(nrtools::kDemoHelpX), helpY = int(nrtools::kDemoHelpY);
        EXPECT_EQ(count(shot->picture, helpX, helpY - 20, helpX + 100, helpY - 2, white), 0) << "a second help text above the bar";
        const int lockX = int(nrtools::kDemoCarInfoX), lockY = int(nrtools::kDemoLockMarkY);
        EXPECT_EQ(count(shot->picture, lockX, lockY, lockX + 100, lockY + 12, white), 0) << "the lock mark above the bar";
    }

    // Photo mode from the garage shows the scene without the race's rear-view mirror (the HUD
    // that showed it is gone): the mirror's lower half (clip space y 0.570 to 0.826 over x 0.276
    // to -0.274) shows the sky behind the street, not the mirror's road.
    ASSERT_EQ(byMovie.count("PhotoMode"), 1u) << shown;
    Shot photo;
    ASSERT_TRUE(load("PhotoMode", photo));
    auto skyBlue = [](const uint8_t* p) { return p[2] > p[0] + 25 && p[2] > 150; };
    EXPECT_GE(count(photo.picture, 240, 86, 340, 98, skyBlue), 100 * 12 * 9 / 10) << "the rear-view mirror over photo mode";
    // The showroom's car in its paint: the garage stands it on the west street's marker and photo
    // mode's preset looks at it from 7 m behind, a little above, so its back and roof fill the
    // middle of the lower half (a third of the picture's width); the sky and the street's far end
    // above it hold none of that red (without the showroom's car the street ran on empty there).
    EXPECT_GT(count(photo.picture, 160, 170, 480, 370, carPaint), 8000) << "the showroom's car in its paint";
    EXPECT_LT(count(photo.picture, 0, 0, 640, 130, carPaint), 100) << "no paint over the street's far end";

    // The world map's two screens on the stage, each titled at its top left. The district view:
    // its map over the screen's layout (the blue-grey blocks between the light streets), the
    // event icons (orange-yellow) and the white cursor on it. The world view: the orange
    // highways of its road network over the backdrop. The layout lies between kDemoMapStageTop and 360 units
    // below it.
    const int layoutTop = int(nrtools::kDemoMapStageTop), layoutBottom = layoutTop + 360;
    // Under both gamma ramps: the blocks' dark blue (green well above red), the streets' grey
    // blue (green near red), the icons' and highways' orange to yellow.
    auto ground = [](const uint8_t* p) {
        return p[2] > p[1] && p[1] * 100 > p[0] * 122 && p[2] > 20 && std::max({p[0], p[1], p[2]}) < 130;
    };
    auto street = [](const uint8_t* p) { return p[2] > p[0] + 10 && p[1] >= p[0] && p[1] * 100 < p[0] * 120 && p[0] > 50; };
    auto amber = [](const uint8_t* p) { return p[0] > 200 && p[2] + 60 < p[1] && p[1] + 20 < p[0]; };
    const int layoutArea = 640 * (layoutBottom - layoutTop);
    for (const auto& [movie, title] : {std::pair<const char*, const char*>{"DistrictView", "DISTRICT"}, {"WorldView", "WORLD MAP"}}) {
        ASSERT_EQ(byMovie.count(movie), 1u) << shown;
        Shot map;
        ASSERT_TRUE(load(movie, map)) << movie;
        EXPECT_GE(match(map.picture, 24, 12, 0.5, title, white), 0.25) << movie << ": its title";
        const int orange = count(map.picture, 0, layoutTop, 640, layoutBottom, amber);
        if (std::string(movie) == "DistrictView") {
            const int blocks = count(map.picture, 0, layoutTop, 640, layoutBottom, ground);
            const int streets = count(map.picture, 0, layoutTop, 640, layoutBottom, street);
            EXPECT_GT(blocks, layoutArea / 3) << movie << ": the map's blocks";
            EXPECT_GT(streets, layoutArea / 20) << movie << ": the map's streets";
            EXPECT_GT(orange, 40) << movie << ": the event icons";
            EXPECT_LT(orange, 2000) << movie << ": the event icons, small";
            EXPECT_GT(count(map.picture, 0, layoutTop, 640, layoutBottom, white), 20) << movie << ": the cursor";
            // The filter's name in the help along the bottom, a quarter of the font's size.
            EXPECT_GE(match(map.picture, nrtools::kDemoHelpX + 2.0 * nrtools::kDemoHelpStep, nrtools::kDemoHelpY, 0.25,
                            "ALL EVENTS", white),
                      0.25)
                << movie << ": the filter's name";
        } else {
            EXPECT_GT(orange, 3000) << movie << ": the road network's highways";
            EXPECT_GE(match(map.picture, 24, 40, 0.25, "QUICK RACE", white), 0.25) << movie << ": the quick race's title";
        }
    }
}

// The demo's front-end script drives the front end through the real program: the title, the main
// menu's rows, the options menu and its save, the career, the pause menu asked for in play, the
// world map's city view (the district under the cursor) and district view (the cursor moved onto
// an event, its quick-race set-up and car choice accepted), the race the event starts (the pause
// ends), its results and back to play; then the career's map from play, whose shop opens the
// garage (the car painted and the paint bought, the vinyl catalogue opened through its online
// warning, which ignores back, and its vinyl applied on a new layer, a body kit bought, an engine
// level bought in the performance shop, which moves the performance figures, each paid from the
// career's cash, and the next level refused for want of cash; photo mode entered and left), the
// garage closed, the map once more, and the pause menu's quit, which ends the program. Each screen
// is said as it is pushed and popped and each press with the screen it was made on, in the order
// the script makes them; a screen whose movie takes the pad ("to its movie") makes the choice in
// its own script, which is said after the press (the row it highlighted or chose, the dialog
// button it answered); the map screens' movies leave the pad to the flows. The unattended main
// menu does not choose by itself. The
// save the options menu made holds the career profile, which the next run loads with what the
// garage did to the car: its paint, parts and vinyl layer, and the cash left. That run sees no
// warning (it was shown once), so its back leaves the catalogue it opened at once, and it buys
// nothing the car already has.
TEST_F(Program, TheFrontEndScriptWalksItsScreensInOrderAndSavesTheCareer)
{
    const fs::path content = Content("frontend");
    ASSERT_TRUE(fs::exists(content / "frontend.txt"));
    auto environment = Environment();
    const fs::path wav = mBase / "frontend.wav";
    environment.emplace_back("NIGHTRUN_AUDIO_WAV", wav.string());
    const RunResult run = RunProgram(kFrontEndRunWords, content, environment, std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.err;
    CheckFrontEndSoundsHeard(run.out, wav);
    const std::vector<std::string> path = FrontEndPathOf(run.out);
    std::string missing;
    EXPECT_TRUE(FrontEndPathHas(
        path,
        {"screen 2 \"Title\" pushed", "pressed ACCEPT on screen 2 (to its movie)", "screen 2 \"Title\" popped",
         "screen 39 \"TreeMenu\" pushed", "pressed DOWN on screen 39 (to its movie)",
         "screen 39's movie highlighted row 2 of 5, item 11",
         "pressed DOWN on screen 39 (to its movie)", "screen 39's movie highlighted row 3 of 5, item 12",
         "pressed ACCEPT on screen 39 (to its movie)", "screen 39's movie chose row 3 of 5, item 12",
         "main menu: options", "screen 3 \"Options\" pushed", "pressed DOWN on screen 3 (to its movie)",
         "screen 3's movie highlighted row 2 of 5, item 73",
         "pressed ACCEPT on screen 3 (to its movie)", "screen 3's movie chose row 2 of 5, item 73",
         // The save asks on the dialog screen: the overwrite question, answered yes in its movie,
         // then the saved message's OK.
         "screen 1 \"Dialog\" pushed", "pressed RIGHT on screen 1 (to its movie)",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 2 of 2, \"Yes\"",
         "screen 1 \"Dialog\" popped", "screen 1 \"Dialog\" pushed", "pressed ACCEPT on screen 1 (to its movie)",
         "screen 1's movie chose dialog button 1 of 1, \"OK\"", "screen 1 \"Dialog\" popped",
         "pressed UP on screen 3 (to its movie)", "screen 3's movie highlighted row 1 of 5, item 72",
         "pressed UP on screen 3 (to its movie)", "screen 3's movie highlighted row 5 of 5, item 76",
         "pressed RIGHT on screen 3 (to its movie)", "options: brightness 10 (was 0)",
         "pressed RIGHT on screen 3 (to its movie)", "options: brightness 20 (was 10)",
         "pressed ACCEPT on screen 3 (to its movie)", "screen 3's movie chose row 5 of 5, item 76",
         "options: brightness 20 stored in the registry", "pressed BACK on screen 3 (to its movie)",
         "screen 3 \"Options\" popped",
         "pressed UP on screen 39 (to its movie)", "screen 39's movie highlighted row 2 of 5, item 11",
         "pressed ACCEPT on screen 39 (to its movie)", "screen 39's movie chose row 2 of 5, item 11",
         "main menu: career chosen", "screen 39 \"TreeMenu\" popped",
         "pressed START in play: the pause menu is asked for",
         "screen 98 \"PauseMenu\" pushed", "pressed DOWN on screen 98 (to its movie)",
         "screen 98's movie highlighted row 2 of 4, item 2",
         "pressed ACCEPT on screen 98 (to its movie)", "screen 98's movie chose row 2 of 4, item 2",
         "screen 79 \"DistrictView\" pushed",
         "world map: screen 79 shows 2 event icon(s): E101, E102", "screen 80 \"WorldView\" pushed",
         "world map: screen 80 shows 2 event icon(s): E101, E102",
         "world map: district 0 under the cursor on screen 80",
         "pressed ACCEPT on screen 80", "screen 80 \"WorldView\" popped", "pressed RIGHT on screen 79",
         "world map: the cursor is on event E101 on screen 79", "pressed ACCEPT on screen 79",
         "screen 81 \"CustomizeQuickRace\" pushed", "pressed ACCEPT on screen 81 (to its movie)",
         "screen 62 \"CarSelectMenu\" pushed",
         "pressed ACCEPT on screen 62 (to its movie)", "screen 62 \"CarSelectMenu\" popped",
         "world map: event E101 started by the quick-race hub",
         "screen 81 \"CustomizeQuickRace\" popped", "screen 79 \"DistrictView\" popped",
         "screen 98 \"PauseMenu\" popped",
         "screen 4 \"PostRace\" pushed", "pressed ACCEPT on screen 4 (to its movie)", "screen 4 \"PostRace\" popped",
         "pressed START in play: the pause menu is asked for", "screen 98 \"PauseMenu\" pushed",
         "pressed START on screen 98 (to its movie)",
         "screen 98 \"PauseMenu\" popped",
         // The career's map from play: its district view shows the shop, the cursor goes onto it
         // by way of the event E101 (up and left onto it, right along its row past the shop, down
         // and left onto the shop) and the shop opens the garage in the map's place.
         "screen 79 \"DistrictView\" pushed", "world map: screen 79 shows 2 event icon(s): E101, E102",
         "pressed UP on screen 80", "pressed LEFT on screen 80", "world map: the cursor is on event E101 on screen 79",
         "pressed RIGHT on screen 80", "pressed DOWN on screen 80", "pressed LEFT on screen 80",
         "world map: the cursor is on shop 1 on screen 79", "pressed ACCEPT on screen 80",
         "screen 80 \"WorldView\" popped", "screen 79 \"DistrictView\" popped",
         "world map: a shop was chosen; the garage",
         "screen 63 \"CarsMenu\" pushed", "screen 40 \"TreeMenu_Customize\" pushed",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 3 of 4, item 141",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 3, item 144",
         "screen 71 \"PaintMenu\" pushed", "pressed ACCEPT on screen 71 (to its movie)", "pressed BUTTON4 on screen 71",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 2 of 2, \"OK\"",
         "screen 71 \"PaintMenu\" popped",
         // The vinyls: a new layer (the car has none: add layer is the only row), the online
         // warning, which back does not close, the catalogue, whose movie previews its vinyl (the
         // demo's, name key CF4B6720) on layer 0, and the vinyl applied there once its price (the
         // demo group's 500) is accepted with the question's "Buy", paid from what the paint left
         // of the career's starting cash of 20000.
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 2 of 3, item 143",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 1, item 155",
         "screen 1 \"Dialog\" pushed", "pressed BACK on screen 1 (to its movie)",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 1 of 1, \"OK\"",
         "screen 68 \"VinylSelectMenu\" pushed", "screen 1 \"Dialog\" popped",
         "garage: vinyl catalogue: 1 group(s); vinyl CF4B6720 (group 0, item 0) previewed on layer 0",
         "pressed ACCEPT on screen 68 (to its movie)", "screen 1 \"Dialog\" pushed",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 1 of 2, \"Buy\"",
         "garage: vinyl CF4B6720 applied on layer 0 for 500 (cash 18801 -> 18301; 1 layer(s) now)",
         "screen 68 \"VinylSelectMenu\" popped", "pressed BACK on screen 40 (to its movie)",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 3 of 3, item 145",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 7, item 146",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 1, item 0",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 1 of 2, \"Buy\"",
         "garage: bought part 6F1C7FA4 for the BODY slot (8) for 3000 (cash 18301 -> 15301); car 1 owns 1 part(s)",
         // The performance shop: parts, the engine's category, its first level offered (the car is
         // of variant 1, which is offered levels 2 and 3), its price asked and accepted; then the
         // next level, which costs more than the cash left, refused with the shop's message.
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 4 of 4, item 142",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 2 of 3, item 173",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 7, item 179",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 2, item 196",
         "screen 1 \"Dialog\" pushed", "pressed ACCEPT on screen 1 (to its movie)",
         "screen 1's movie chose dialog button 2 of 2, \"OK\"", "screen 1 \"Dialog\" popped",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 2 of 2, item 197",
         "screen 1 \"Dialog\" pushed",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 1 of 1, \"OK\"",
         "screen 1 \"Dialog\" popped",
         // The tuning sliders from the shop's root, left as they were: Back leaves them at once
         // (no question to discard a change), though the question's right before still reached
         // the shop's pad reader.
         "screen 40's movie highlighted row 3 of 3, item 174", "pressed ACCEPT on screen 40 (to its movie)",
         "screen 40's movie chose row 3 of 3, item 174", "screen 74 \"PerformanceTuning\" pushed",
         "pressed BACK on screen 74 (to its movie)", "screen 74 \"PerformanceTuning\" popped",
         // Photo mode from the garage's root: the garage's two screens leave for its screen and
         // come back once each when it is left.
         "pressed RTRIGGER on screen 40", "screen 40 \"TreeMenu_Customize\" popped", "screen 63 \"CarsMenu\" popped",
         "screen 75 \"PhotoMode\" pushed", "pressed BACK on screen 75 (to its movie)", "screen 75 \"PhotoMode\" popped",
         "screen 63 \"CarsMenu\" pushed", "screen 40 \"TreeMenu_Customize\" pushed",
         "pressed BACK on screen 40 (to its movie)",
         "screen 40 \"TreeMenu_Customize\" popped",
         "garage closed; the showroom unloads", "screen 63 \"CarsMenu\" popped",
         // Back to the map and out of it, then quit from the pause menu.
         "screen 79 \"DistrictView\" pushed", "pressed BACK on screen 80", "screen 80 \"WorldView\" popped",
         "screen 79 \"DistrictView\" popped", "pressed START in play: the pause menu is asked for",
         "screen 98 \"PauseMenu\" pushed", "pressed UP on screen 98 (to its movie)",
         "screen 98's movie highlighted row 4 of 4, item 3",
         "pressed ACCEPT on screen 98 (to its movie)", "screen 98's movie chose row 4 of 4, item 3",
         "pressed ACCEPT on screen 1 (to its movie)", "screen 1's movie chose dialog button 2 of 2, \"Yes\"",
         "pause menu: quit; the program ends"},
        &missing))
        << missing << "\n" << run.out;
    // Nothing asked between the sliders' Back and their going.
    const size_t tuningBack = run.out.find("front end: pressed BACK on screen 74");
    ASSERT_NE(tuningBack, std::string::npos) << run.out;
    const size_t tuningGone = run.out.find("front end: screen 74 \"PerformanceTuning\" popped", tuningBack);
    ASSERT_NE(tuningGone, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(tuningBack, tuningGone - tuningBack).find("\"Dialog\" pushed"), std::string::npos)
        << run.out.substr(tuningBack, tuningGone - tuningBack);
    // The title enters in the update of its push, before its movie is in: what its flow sent it
    // then reaches the movie once it is in, before the title is left.
    const size_t titleIn = run.out.find("front end: screen 2's movie came in after its push: ");
    ASSERT_NE(titleIn, std::string::npos) << run.out;
    EXPECT_LT(titleIn, run.out.find("front end: pressed ACCEPT on screen 2")) << run.out;
    // The garage said what it did, in order: the owned car it works on, the paint applied and
    // bought, the kit bought into the car's record, each purchase with the cash before and after.
    // The paint costs 2 % (in single precision, so 1199.99997, cut to 1199) of the car's
    // front-end price, the 60000 of the demo's exotic.
    // The new career got its car as the main menu started it: a copy of the front end's chosen car
    // (the player's ride, car 0) made the current car at once, which the garage works on.
    const size_t adopted = run.out.find("front end: career: the new career's car is car 1, a copy of the chosen car 0\n"
                                        "front end: career: 1 owned car(s); the current car 1 (its record: 0 owned "
                                        "part(s), 0 paint(s) set, 0 vinyl layer(s)); cash 20000\n");
    ASSERT_NE(adopted, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" becomes the current car (was "), std::string::npos) << run.out;
    const size_t painted = run.out.find("garage: painted ~CUST_PAINT_ALL_REGIONS: hue 68", adopted);
    ASSERT_NE(painted, std::string::npos) << run.out;
    const size_t paid = run.out.find("garage: paint bought for 1199 (cash 20000 -> 18801)", painted);
    ASSERT_NE(paid, std::string::npos) << run.out;
    const size_t kit = run.out.find("garage: bought part 6F1C7FA4 for the BODY slot (8) for 3000 (cash 18301 -> 15301); car 1 owns 1 part(s)", paid);
    ASSERT_NE(kit, std::string::npos) << run.out;
    // The engine's level 2 raised the figure of the rating its stat boosts name first (the first
    // bar, rating 39) half the way from the car as it stood to the best of the game, the second
    // (rating 37, top speed and grip, which starts inside the game's range) a quarter of the way,
    // and left the third (no boost) as it was.
    const size_t figures = run.out.find("garage: performance ", kit);
    ASSERT_NE(figures, std::string::npos) << run.out;
    float before[3] = {}, after[3] = {};
    char tail[160] = "";
    ASSERT_EQ(std::sscanf(run.out.c_str() + figures, "garage: performance %f %f %f -> %f %f %f: %159[^\n]", &before[0],
                          &before[1], &before[2], &after[0], &after[1], &after[2], tail),
              7)
        << run.out.substr(figures, 200);
    EXPECT_STREQ(tail, "ENGINE_PACKAGE level 2 (part 61568BCC) bought for 6000 (cash 15301 -> 9301); car 1 owns 2 part(s)");
    // The next level costs more than the cash left: the shop refuses it and nothing is paid.
    const size_t refused =
        run.out.find("garage: not enough cash for ENGINE_PACKAGE level 3: it costs 25000, the cash is 9301; nothing bought", figures);
    EXPECT_NE(refused, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ENGINE_PACKAGE level 3 (part "), std::string::npos) << run.out;
    EXPECT_GT(before[0], 0.0f);
    EXPECT_LT(before[0], 0.99f);
    EXPECT_NEAR(after[0], before[0] + (1.0f - before[0]) * 0.5f, 0.0015f);
    EXPECT_GT(before[1], 0.0f);
    EXPECT_LT(before[1], 0.99f);
    EXPECT_NEAR(after[1], before[1] + (1.0f - before[1]) * 0.25f, 0.0015f);
    EXPECT_FLOAT_EQ(after[2], before[2]);
    // Photo mode said what it showed; offline it takes no photo (a photo needs the online login).
    EXPECT_NE(run.out.find("photo mode: the camera around car 1 (from the garage); a photo is taken once logged in "
                           "online (not logged in)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("photo mode: car "), std::string::npos) << run.out;
    // During the event's race the HUD said what it showed, every ten seconds: its speed, gear,
    // place among the event's racers and lap.
    const std::vector<std::string> hud = LinesStartingWith(run.out, "hud: at ");
    ASSERT_FALSE(hud.empty()) << run.out;
    EXPECT_EQ(hud[0].rfind("hud: at 10 s: speed ", 0), 0u) << hud[0];
    for (const char* part : {", gear ", " of 4, lap 1 of 1"})
        EXPECT_NE(hud[0].find(part), std::string::npos) << hud[0];
    // The player's AI drives the event's race (the run asks for the autopilot): the car is at
    // speed at every line until the results, about 45 mph on the streets and 22 mph through a
    // corner of the loop (the line at 30 s falls in the turn onto its north side), where without
    // the AI it rolled to a stop 40 s into the race and stood there until the race was over.
    for (const std::string& line : hud) {
        int second = 0, speed = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "hud: at %d s: speed %d", &second, &speed), 2) << line;
        EXPECT_GT(speed, 15) << line;
    }
    // The quit ended the run before its frames: the program closed down normally.
    EXPECT_NE(run.out.find("nightrun: global memory file loaded; render thread finished; exit status 0"), std::string::npos)
        << run.out;
    // The player chose: no unattended choice, and the career (not a quick race) was played.
    EXPECT_EQ(run.out.find("main menu: quick race chosen"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nightrun: simulation: started 1 time(s) with CareerGame"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("front end: world map: textures, "), std::string::npos) << run.out;
    // The loading screens name what loads: the career the main menu chose, then the map's event.
    EXPECT_NE(run.out.find("front end: loading screen up for \"Career\", tip 1 of 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("front end: loading screen up for \"Harbour sprint\""), std::string::npos) << run.out;
    // The event the map started began on the HUD's countdown (the race's HUD is gone by the end),
    // and its start text flashed on the HUD as its loading screen went.
    EXPECT_NE(run.out.find("over the run 1 countdown(s) and 1 flasher(s) shown"), std::string::npos) << run.out;
    const size_t eventLoad = run.out.find("front end: loading screen up for \"Harbour sprint\"");
    ASSERT_NE(eventLoad, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("hud: flasher shows \"SPRINT / FIRST TO THE FINISH\"\n", eventLoad), std::string::npos) << run.out;
    // The event raced to its results, which the player left (not the unattended resume).
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 0, "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("resumed unattended"), std::string::npos) << run.out;
    // Every movie on the way is there.
    EXPECT_EQ(run.err.find("cannot be loaded"), std::string::npos) << run.err;
    // The options menu's save ran to its end, and wrote the career profile's save, once the
    // player had answered the package's questions on the dialog screen (their texts and buttons).
    const size_t asked = run.out.find(
        "front end: save: dialog 2 button(s): \"A save of this profile exists. Overwrite it?\" [No] [Yes]");
    ASSERT_NE(asked, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("front end: save: dialog 1 button(s): \"The game was saved.\" [OK]", asked), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("save operation 4 ended without a result"), std::string::npos) << run.err;
    const size_t started = run.err.find("Memcard: Start of save, silent: 0");
    ASSERT_NE(started, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Memcard: OnSaveDone", started), std::string::npos) << run.err;
    const fs::path save = mBase / "home" / "Documents" / "Skarda Nightrun" / "Player" / "Player";
    ASSERT_TRUE(fs::exists(save));
    const std::string bytes = ReadText(save);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.compare(0, 4, "20CM"), 0);
    // The brightness the options menu set is in the registry store.
    EXPECT_NE(ReadText(mBase / "home" / "registry").find("HKLM\\software\\qv games\\skarda nightrun\tg_brightness\t4\t14000000"),
              std::string::npos)
        << ReadText(mBase / "home" / "registry");
    // The next run finds the save and loads the career from it, and its options menu opens on the
    // brightness the first run stored (its own two steps then take it further).
    const RunResult again = RunProgram(kFrontEndRunWords, content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(again.out), {"options: brightness 20", "screen 3 \"Options\" pushed",
                                                           "options: brightness 30 (was 20)",
                                                           "options: brightness 40 (was 30)"},
                                &missing))
        << missing << "\n" << again.out;
    EXPECT_NE(again.err.find("save system: auto-load of profile \"Player\" done (result 1)"), std::string::npos)
        << again.err;
    EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(again.out), {"main menu: options", "main menu: career chosen"}, &missing))
        << missing << "\n" << again.out;
    // The loaded career holds what the first run's garage did to its car, which it goes on with:
    // the kit and the engine it owns, the paint on its regions and the vinyl layer (the demo
    // vinyl, the vinyl table's first row), and the cash left; it gets no other first car.
    EXPECT_NE(again.out.find("front end: career: 1 owned car(s); the current car 1 (its record: 2 owned part(s), "
                             "5 paint(s) set, 1 vinyl layer(s), layer 0 vinyl 0); cash 9301\n"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("the new career's car is car"), std::string::npos) << again.out;
    // The stored layer reaches the car the race loads: its skin is composited with the vinyl.
    const std::vector<std::string> playerCar = LinesStartingWith(again.out, "cars: ptn_901_tur_06(1) loaded: ");
    ASSERT_FALSE(playerCar.empty()) << again.out;
    EXPECT_NE(playerCar[0].find(", 1 vinyl(s), vinyls composited into its skin"), std::string::npos) << playerCar[0];
    // The warning was shown once: this run's add layer opens the catalogue at once, back leaves it
    // unchosen and the next add layer applies the vinyl on the layer after the stored one. Then
    // the kit, worn already, is chosen again but not bought, and the engine's level is installed
    // already, so the shop buys nothing either.
    EXPECT_TRUE(FrontEndPathHas(
        FrontEndPathOf(again.out),
        {"pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 2 of 3, item 143",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 3, item 155",
         "screen 68 \"VinylSelectMenu\" pushed",
         "garage: vinyl catalogue: 1 group(s); vinyl CF4B6720 (group 0, item 0) previewed on layer 1",
         "pressed BACK on screen 68 (to its movie)", "screen 68 \"VinylSelectMenu\" popped",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 3, item 155",
         "screen 68 \"VinylSelectMenu\" pushed",
         "garage: vinyl catalogue: 1 group(s); vinyl CF4B6720 (group 0, item 0) previewed on layer 1",
         "pressed ACCEPT on screen 68 (to its movie)",
         "garage: vinyl CF4B6720 applied on layer 1 for 500 (cash 8102 -> 7602; 2 layer(s) now)",
         "screen 68 \"VinylSelectMenu\" popped", "pressed ACCEPT on screen 40 (to its movie)",
         "screen 40's movie chose row 1 of 7, item 146",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 1 of 1, item 0",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 4 of 4, item 142",
         "garage closed; the showroom unloads", "pause menu: quit; the program ends"},
        &missing))
        << missing << "\n" << again.out;
    // No dialog between the add layer and the catalogue: the warning stayed shown.
    const size_t added = again.out.find("screen 40's movie chose row 1 of 3, item 155");
    ASSERT_NE(added, std::string::npos) << again.out;
    const size_t catalogue = again.out.find("screen 68 \"VinylSelectMenu\" pushed", added);
    ASSERT_NE(catalogue, std::string::npos) << again.out;
    EXPECT_EQ(again.out.substr(added, catalogue - added).find("\"Dialog\" pushed"), std::string::npos)
        << again.out.substr(added, catalogue - added);
    EXPECT_EQ(again.out.find("garage: bought "), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("garage: performance "), std::string::npos) << again.out;
    // The cash the first run left is what the saved career holds (the paint is bought from it
    // again), and the next level is refused again.
    EXPECT_NE(again.out.find("garage: paint bought for 1199 (cash 9301 -> 8102)"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("garage: not enough cash for ENGINE_PACKAGE level 3: it costs 25000, the cash is 7602; nothing bought"),
              std::string::npos)
        << again.out;
}

namespace {

// Writes the input script `file`: the demo script's taps up to the shop's accept, which opens the
// garage, and its wait for the garage's menu, then `garage`'s (whose steps count on from that wait).
void WriteGarageScript(const fs::path& file, const std::vector<nrtools::DemoKeyTap>& garage)
{
    std::vector<nrtools::DemoKeyTap> taps;
    for (const nrtools::DemoKeyTap& tap : nrtools::DemoFrontEndTaps())
        if (tap.step <= nrtools::kDemoGarageUpStep)
            taps.push_back(tap);
    taps.insert(taps.end(), garage.begin(), garage.end());
    std::ofstream(file) << nrtools::DemoFrontEndScript(taps);
}

} // namespace

// The garage's own menu rows through the front end: the demo script's way to the map's shop, then
// the car dealer (its level offers the three tiers and no pink slips, as the career has won none;
// back at the tiers leaves it), the owned cars (the career's one car, made the current car again),
// the garage closed and the pause menu's quit.
TEST_F(Program, TheGaragesDealerAndOwnedCarsAreReachedThroughItsMenu)
{
    const fs::path content = Content("garagecars");
    const std::vector<nrtools::DemoKeyTap> garage = {
        {6320, nrtools::kDemoDownKey},   // my cars -> car dealer
        {6360, nrtools::kDemoAcceptKey}, // the dealer's tiers
        {6400, nrtools::kDemoDownKey},   // tier 1 -> tier 2
        {6440, nrtools::kDemoDownKey},   // -> tier 3
        {6480, nrtools::kDemoBackKey},   // the dealer closes
        {6540, nrtools::kDemoUpKey},     // car dealer -> my cars
        {6580, nrtools::kDemoAcceptKey}, // the owned cars
        {6620, nrtools::kDemoAcceptKey}, // the career's car: what can be done with it
        {6660, nrtools::kDemoAcceptKey}, // make it the current car
        {6720, nrtools::kDemoBackKey},   // the garage closes
        {6900, nrtools::kDemoStartKey},  // the pause menu
        {6940, nrtools::kDemoUpKey},     // resume -> quit
        {6980, nrtools::kDemoAcceptKey}, // quit: the confirmation
        {7020, nrtools::kDemoRightKey},  // no -> yes
        {7060, nrtools::kDemoAcceptKey}, // yes: the program ends
    };
    WriteGarageScript(content / "garagecars.txt", garage);
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "10200", "--fixed-frames", "--input-script",
                                      "garagecars.txt", "--autopilot"},
                                     content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(FrontEndPathHas(
        FrontEndPathOf(run.out),
        {"world map: a shop was chosen; the garage", "screen 40 \"TreeMenu_Customize\" pushed",
         "pressed DOWN on screen 40 (to its movie)", "screen 40's movie highlighted row 2 of 4, item 140",
         "pressed ACCEPT on screen 40 (to its movie)", "screen 40's movie chose row 2 of 4, item 140",
         "pressed DOWN on screen 40 (to its movie)", "screen 40's movie highlighted row 2 of 3, item 206",
         "pressed DOWN on screen 40 (to its movie)", "screen 40's movie highlighted row 3 of 3, item 207",
         "pressed BACK on screen 40 (to its movie)", "pressed UP on screen 40 (to its movie)",
         "screen 40's movie highlighted row 1 of 4, item 139", "pressed ACCEPT on screen 40 (to its movie)",
         "screen 40's movie chose row 1 of 4, item 139", "pressed ACCEPT on screen 40 (to its movie)",
         "screen 40's movie chose row 1 of 1, item 0", "pressed ACCEPT on screen 40 (to its movie)",
         "screen 40's movie chose row 1 of 2, item 220", "pressed BACK on screen 40 (to its movie)",
         "screen 40 \"TreeMenu_Customize\" popped", "garage closed; the showroom unloads",
         "pause menu: quit; the program ends"},
        &missing))
        << missing << "\n" << run.out;
    EXPECT_NE(run.out.find("nightrun: global memory file loaded; render thread finished; exit status 0"), std::string::npos)
        << run.out;
}

// The tuning sliders move the car. On the garage's slider screen the script goes down to the ride
// height slider and slides it to its right end ("High", shown 10.0: the right key held slides it
// by a frame's way on every frame it is down) and accepts; the career's save keeps the value with
// its car. The next run makes the career's car from the save at the career's start, where it stands on its wheels: 2 in higher (25 %
// of its 8 in ride height) than the stock car a run without a save makes there, after the same
// time. Before the sliders named tuning targets, both cars stood at the same height.
TEST_F(Program, TheRideHeightSetOnTheTuningSlidersRaisesTheCareersCar)
{
    const fs::path content = Content("tuning");
    std::vector<nrtools::DemoKeyTap> garage = {
        {6320, nrtools::kDemoDownKey},   // my cars -> car dealer
        {6360, nrtools::kDemoDownKey},   // -> customise
        {6400, nrtools::kDemoDownKey},   // -> performance
        {6440, nrtools::kDemoAcceptKey}, // the performance shop
        {6480, nrtools::kDemoDownKey},   // packages -> parts
        {6520, nrtools::kDemoDownKey},   // -> tuning
        {6560, nrtools::kDemoAcceptKey}, // the tuning sliders
        {6620, nrtools::kDemoDownKey},   // steering -> handling
        {6650, nrtools::kDemoDownKey},   // -> brake bias
        {6680, nrtools::kDemoDownKey},   // -> ride height
    };
    // The right key held: the slider slides on every frame it is down; 79 frames reach the end.
    garage.push_back({6720, nrtools::kDemoRightKey, 120});
    const nrtools::DemoKeyTap leave[] = {
        {7100, nrtools::kDemoAcceptKey}, // the sliders' values accepted
        {7180, nrtools::kDemoBackKey},   // the performance shop closes
        {7260, nrtools::kDemoBackKey},   // the garage closes: back to play
        {7400, nrtools::kDemoStartKey},  // the pause menu
        {7440, nrtools::kDemoUpKey},     // resume -> quit (the last row)
        {7480, nrtools::kDemoAcceptKey}, // quit: the confirmation
        {7520, nrtools::kDemoRightKey},  // no -> yes
        {7560, nrtools::kDemoAcceptKey}, // yes: the program ends
    };
    garage.insert(garage.end(), std::begin(leave), std::end(leave));
    WriteGarageScript(content / "tuning.txt", garage);
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "10700", "--fixed-frames", "--input-script", "tuning.txt",
                                      "--autopilot"},
                                     content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(run.out),
                                {"world map: a shop was chosen; the garage", "screen 74 \"PerformanceTuning\" pushed",
                                 "pressed DOWN on screen 74 (to its movie)", "pressed RIGHT on screen 74 (to its movie)",
                                 "pressed ACCEPT on screen 74 (to its movie)", "screen 74 \"PerformanceTuning\" popped",
                                 "garage closed; the showroom unloads", "pause menu: quit; the program ends"},
                                &missing))
        << missing << "\n" << run.out;
    // What the sliders showed when they were accepted: the ride height at its right end.
    EXPECT_NE(run.out.find("garage: tuning sliders set: 1 at 0.0, 2 at 0.0, 3 at 0.0, 4 at 10.0, 5 at 0.0\n"),
              std::string::npos)
        << run.out;

    // The car's height at the end of a run of 600 frames with no input, from the save and from a
    // home without one.
    auto endHeight = [&](const RunResult& r) {
        const std::vector<std::string> lines = LinesStartingWith(r.out, "nightrun: run: ");
        std::smatch at;
        const std::string line = lines.size() == 1 ? lines[0] : std::string();
        if (!std::regex_search(line, at, std::regex("the player's car drove [0-9.]+ m \\(path [0-9.]+ m\\) from \\([^)]*\\) "
                                                    "to \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)")))
            return std::numeric_limits<double>::quiet_NaN();
        return std::stod(at[2]);
    };
    const std::vector<std::string> still = {NIGHTRUN_PROGRAM, "--frames", "600", "--fixed-frames"};
    const RunResult tuned = RunProgram(still, content, Environment(), std::chrono::seconds(300));
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    const RunResult stock = RunProgram(still, content, Environment("home_without_save"), std::chrono::seconds(300));
    ASSERT_EQ(stock.status, 0) << stock.err;
    const double raised = endHeight(tuned) - endHeight(stock);
    std::printf("[ measured ] the tuned car stands at %.2f m, the stock car at %.2f m\n", endHeight(tuned), endHeight(stock));
    EXPECT_NEAR(raised, 2.0 * 0.0254, 0.015) << tuned.out << "\n" << stock.out;
}

namespace {

// The career's database as the save file holds it: the save image after the file's 28-byte header
// and first block, its block that deciphers into a SQLite file, written to `out`. False with the
// reason when the bytes are not that.
bool SavedCareerDatabase(const fs::path& save, const fs::path& out, std::string* why)
{
    const std::string text = ReadText(save);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    if (bytes.size() < 28 || text.compare(0, 4, "20CM") != 0) {
        *why = "not a save file";
        return false;
    }
    auto le32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    const size_t first = le32(8), second = le32(12);
    if (28 + first + second > bytes.size()) {
        *why = "the file's blocks run past its end";
        return false;
    }
    const std::vector<uint8_t> image(bytes.begin() + long(28 + first), bytes.begin() + long(28 + first + second));
    nrtools::SaveImageContents contents;
    if (!nrtools::ReadSaveImage(image, &contents, why))
        return false;
    static const char kSqliteMagic[] = "SQLite format 3";
    for (const nrtools::SaveImageBlock& block : contents.blocks) {
        const std::vector<uint8_t> file = nrtools::DecipherGameDbImage(block.payload);
        if (file.size() < 100 || std::memcmp(file.data(), kSqliteMagic, sizeof kSqliteMagic) != 0)
            continue;
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        return true;
    }
    *why = "no block of the save image holds the career's database";
    return false;
}

// The first column of the first row of a query, as text ("" when there is none).
std::string QueryText(const fs::path& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char* text = sqlite3_column_text(statement, 0))
                value = reinterpret_cast<const char*>(text);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

} // namespace

// The player's car in a career run: the career's start makes the career's current car (the new
// career's copy of the chosen car) for the player, the career hub keeps it as player 0's hub
// vehicle on entering free roam (it neither removes nor makes a car), and at the end the player
// drives that one car (the only car of a human driver), which has driven the race.
void ExpectOneDrivenCareerCar(const std::string& out)
{
    std::smatch current;
    ASSERT_TRUE(std::regex_search(out, current, std::regex("front end: career: 1 owned car\\(s\\); the current car ([0-9]+)")))
        << out;
    const std::string car = current[1];
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(out, kept, std::regex("\nhub: registered car " + car +
                                                        " \\(vehicle ([0-9]+)\\) as player 0's hub vehicle\n")))
        << "the start made no car " << car << " for the player\n" << out;
    const std::string vehicle = kept[1];
    EXPECT_EQ(out.find("\nhub: vehicle "), std::string::npos) << "the hub removed a car\n" << out;
    EXPECT_EQ(out.find("\nhub: car "), std::string::npos) << "the hub made a car\n" << out;
    // The start's car is the player's at the end of the run, and the only car a human drives.
    EXPECT_NE(out.find("; player 0's hub vehicle " + vehicle + " (car " + car + ")"), std::string::npos) << out;
    const std::vector<std::string> aiLines = LinesStartingWith(out, "nightrun: vehicle AI: ");
    ASSERT_EQ(aiLines.size(), 1u) << out;
    const std::string& ai = aiLines[0];
    size_t humans = 0;
    for (size_t at = ai.find("(AIVehicleHuman)"); at != std::string::npos; at = ai.find("(AIVehicleHuman)", at + 1))
        ++humans;
    EXPECT_EQ(humans, 1u) << ai;
    std::smatch drove;
    const std::vector<std::string> runLines = LinesStartingWith(out, "nightrun: run: ");
    ASSERT_EQ(runLines.size(), 1u) << out;
    ASSERT_TRUE(std::regex_search(runLines[0], drove, std::regex("the player's car drove ([0-9.]+) m \\(path ([0-9.]+) m\\)")))
        << runLines[0];
    EXPECT_GT(std::stod(drove[2]), 100.0) << runLines[0];
}

// The career's way through the front end: the career's world map, opened from play, chooses the
// event E101; the career hub starts it (not the quick-race hub), its racers at the new profile's
// difficulty 0, the player's AI wins it, and the career pays the event's cash (1500 on the
// starting 20000) and records the win. The career hub saves the career when the game roams free
// again: the save file's career database holds the cash, the event's win, its best time and the
// difficulty the easy win raised. The next run loads that cash and races the career's next event,
// E102, whose racers are set up with the difficulty the save holds.
TEST_F(Program, ACareerEventWonOnTheCareersMapPaysTheCareerAndTheSaveKeepsIt)
{
    const fs::path content = Content("career");
    ASSERT_TRUE(fs::exists(content / nrtools::kDemoCareerScriptPath));
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "20000",
                                      "--fixed-frames", "--input-script", nrtools::kDemoCareerScriptPath, "--autopilot"},
                                     content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(run.out),
                                {"main menu: career chosen", "screen 79 \"DistrictView\" pushed",
                                 "world map: the cursor is on event E101 on screen 79", "pressed ACCEPT on screen 80",
                                 "screen 4 \"PostRace\" pushed", "pause menu: quit; the program ends"},
                                &missing))
        << missing << "\n" << run.out;
    // Not the quick race's start: the map's choice reached the career hub.
    EXPECT_EQ(run.out.find("started by the quick-race hub"), std::string::npos) << run.out;
    const std::string paid = "career: event E101 won: cash " + std::to_string(nrtools::kDemoStartingCash) + " -> " +
                             std::to_string(nrtools::kDemoStartingCash + 1500) + ", ";
    const size_t reward = run.out.find(paid);
    ASSERT_NE(reward, std::string::npos) << paid << "\n" << run.out;
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 0, won)", reward), std::string::npos) << run.out;
    // A new profile's first race: its racers at difficulty 0.
    const std::vector<std::string> shown = LinesStartingWith(run.out, "front end: post-race: results shown (");
    ASSERT_EQ(shown.size(), 1u) << run.out;
    EXPECT_NE(shown[0].find("; the racers' difficulty 0.000; "), std::string::npos) << shown[0];
    // The career is saved when it enters free roam, before the event and again after it.
    EXPECT_EQ(LinesStartingWith(run.err, "save system: career of profile \"Player\" saved (result 1)").size(), 2u)
        << run.err;
    ExpectOneDrivenCareerCar(run.out);

    const fs::path save = mBase / "home" / "Documents" / "Skarda Nightrun" / "Player" / "Player";
    ASSERT_TRUE(fs::exists(save));
    const fs::path database = mBase / "career-saved.db";
    std::string why;
    ASSERT_TRUE(SavedCareerDatabase(save, database, &why)) << why;
    EXPECT_EQ(QueryText(database, "SELECT UDValue FROM UserData WHERE UDKey = " + std::to_string(nrtools::kDemoCashUserKey)),
              std::to_string(nrtools::kDemoStartingCash + 1500));
    // The career's progress: the event's 100 XP (E101 is the sprint's copy), the career's whole
    // experience and its last award.
    ASSERT_NE(run.out.find(paid + "100 XP"), std::string::npos) << run.out;
    for (const char* value : {"CurrentCareerXP", "LastCareerXPAwarded"}) {
        const std::string xp = QueryText(
            database, "SELECT CDValue FROM CareerData WHERE CDKey = " + std::to_string(Attrib::StringToKey(value)));
        ASSERT_FALSE(xp.empty()) << value;
        EXPECT_DOUBLE_EQ(std::stod(xp), 100.0) << value;
    }
    // E101's row: won (flags above 1 mark a completed event) with the player's rank, and a best time.
    const std::string e101 = std::to_string(0x6064623Cu); // the name hash of "E101"
    const std::string flags = QueryText(database, "SELECT Flags FROM CareerEventTracking WHERE Key = " + e101);
    ASSERT_FALSE(flags.empty());
    EXPECT_GT(std::stoi(flags), 1);
    EXPECT_EQ(QueryText(database, "SELECT Rank FROM CareerEventTracking WHERE Key = " + e101), "1");
    const std::string best = QueryText(database, "SELECT Time FROM HighScores WHERE Key = " + e101);
    ASSERT_FALSE(best.empty());
    EXPECT_GT(std::stod(best), 10.0);
    // The win made the career harder: the sprint's race bonus raised the adaptive difficulty from
    // the new profile's 0 by the win bonus times the share the winning margin is of the distance
    // that earns all of it (the demo's margin is short of that), and the save keeps the new value.
    const std::string adaptive = QueryText(
        database, "SELECT UDValue FROM UserData WHERE UDKey = " + std::to_string(nrtools::kDemoAdaptiveValueUserKey));
    ASSERT_FALSE(adaptive.empty()) << "the save holds no adaptive difficulty";
    EXPECT_GT(std::stod(adaptive), 0.0);
    EXPECT_LT(std::stod(adaptive), double(nrtools::kDemoAdaptiveWinBonus));

    // The next run loads the career with the cash the event paid, and races the career's next
    // event: the map holds E102 alone now, and its racers are set up with the raised difficulty.
    ASSERT_TRUE(fs::exists(content / nrtools::kDemoCareerNextScriptPath));
    const RunResult again = RunProgram({NIGHTRUN_PROGRAM, "--frames", "20000", "--fixed-frames", "--input-script",
                                        nrtools::kDemoCareerNextScriptPath, "--autopilot"},
                                       content, Environment(), std::chrono::seconds(900));
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> career = LinesStartingWith(again.out, "front end: career: 1 owned car(s); ");
    ASSERT_EQ(career.size(), 1u) << again.out;
    const std::string cash = "; cash " + std::to_string(nrtools::kDemoStartingCash + 1500);
    EXPECT_EQ(career[0].substr(career[0].size() - std::min(career[0].size(), cash.size())), cash) << career[0];
    EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(again.out),
                                {"main menu: career chosen", "world map: screen 79 shows 1 event icon(s): E102",
                                 "pressed ACCEPT on screen 80", "screen 4 \"PostRace\" pushed",
                                 "pause menu: quit; the program ends"},
                                &missing))
        << missing << "\n" << again.out;
    EXPECT_EQ(again.out.find("started by the quick-race hub"), std::string::npos) << again.out;
    const std::vector<std::string> next = LinesStartingWith(again.out, "front end: post-race: results shown (race type 1, ");
    ASSERT_EQ(next.size(), 1u) << again.out;
    std::smatch used;
    ASSERT_TRUE(std::regex_search(next[0], used, std::regex("; the racers' difficulty (-?[0-9]+\\.[0-9]{3}); ")))
        << next[0];
    EXPECT_NEAR(std::stod(used[1]), std::stod(adaptive), 0.0005) << next[0];
}

// A car bought at the garage's dealer through the front end: the first tier's first car, its
// price taken from the cash and the car made the career's current car; closing the garage saves
// the career, and the next run loads it with the car owned (two owned cars, the bought one
// current) and the cash the purchase left.
TEST_F(Program, ACarBoughtAtTheDealerIsPaidForOwnedAndKeptByTheSave)
{
    const fs::path content = Content("dealerbuy");
    const std::vector<nrtools::DemoKeyTap> garage = {
        {6320, nrtools::kDemoDownKey},   // my cars -> car dealer
        {6360, nrtools::kDemoAcceptKey}, // the dealer's tiers
        {6400, nrtools::kDemoAcceptKey}, // tier 1: its cars
        {6440, nrtools::kDemoAcceptKey}, // its first car: the purchase question
        {6480, nrtools::kDemoRightKey},  // no -> yes
        {6520, nrtools::kDemoAcceptKey}, // yes: bought, back at the garage's menu
        {6600, nrtools::kDemoBackKey},   // the garage closes (and saves)
        {6900, nrtools::kDemoStartKey},  // the pause menu
        {6940, nrtools::kDemoUpKey},     // resume -> quit
        {6980, nrtools::kDemoAcceptKey}, // quit: the confirmation
        {7020, nrtools::kDemoRightKey},  // no -> yes
        {7060, nrtools::kDemoAcceptKey}, // yes: the program ends
    };
    WriteGarageScript(content / "dealerbuy.txt", garage);
    const RunResult run = RunProgram({NIGHTRUN_PROGRAM, "--frames", "10200", "--fixed-frames", "--input-script",
                                      "dealerbuy.txt", "--autopilot"},
                                     content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(run.out),
                                {"world map: a shop was chosen; the garage", "screen 40's movie chose row 2 of 4, item 140",
                                 "screen 40's movie chose row 1 of 3, item 205",
                                 "screen 1's movie chose dialog button 2 of 2, \"Yes\"",
                                 "garage closed; the showroom unloads", "pause menu: quit; the program ends"},
                                &missing))
        << missing << "\n" << run.out;
    const std::vector<std::string> sold = LinesStartingWith(run.out, "garage: the dealer sold its car ");
    ASSERT_EQ(sold.size(), 1u) << run.out;
    int stock = -1, price = -1, before = -1, after = -1, bought = -1;
    ASSERT_EQ(std::sscanf(sold[0].c_str(),
                          "garage: the dealer sold its car %d for %d (cash %d -> %d): the career's car %d", &stock,
                          &price, &before, &after, &bought),
              5)
        << sold[0];
    EXPECT_GT(price, 0);
    EXPECT_LE(price, nrtools::kDemoStartingCash) << "the first tier holds a car a new career can buy";
    EXPECT_EQ(after, before - price);
    EXPECT_NE(bought, stock) << "the career's own copy of the stock car";
    // The save the garage's closing wrote is there.
    const fs::path save = mBase / "home" / "Documents" / "Skarda Nightrun" / "Player" / "Player";
    ASSERT_TRUE(fs::exists(save));

    // The next run loads the career and goes on with both cars owned, the bought one current, and
    // the cash the purchase left.
    const RunResult again = RunProgram({NIGHTRUN_PROGRAM, "--frames", "1200", "--fixed-frames", "--autopilot"},
                                       content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("save system: auto-load of profile \"Player\" done (result 1)"), std::string::npos)
        << again.err;
    const std::vector<std::string> owned = LinesStartingWith(again.out, "front end: career: 2 owned car(s); the current car ");
    ASSERT_EQ(owned.size(), 1u) << again.out;
    const std::string current = "front end: career: 2 owned car(s); the current car " + std::to_string(bought);
    ASSERT_EQ(owned[0].rfind(current, 0), 0u) << owned[0];
    EXPECT_NE(std::string(" ;").find(owned[0][current.size()]), std::string::npos) << owned[0];
    const std::string cash = "; cash " + std::to_string(after);
    EXPECT_EQ(owned[0].substr(owned[0].size() - std::min(owned[0].size(), cash.size())), cash) << owned[0];
}

// Two new games in a row from the options menu: each asks, is answered yes, and starts a new
// career whose car is a copy of the front end's chosen car. The new game's reset of the save
// (the player car database back to its defaults) takes the first new career's car with it, so
// the second career's car is car 1 again, and the career the main menu then enters owns that one
// car, current, with nothing on it.
TEST_F(Program, TwoNewGamesInARowLeaveTheNewCareerOneCar)
{
    const fs::path content = Content("newgames");
    {
        std::ofstream script(content / "newgames.txt");
        script << "keyboard demo keyboard\nmouse demo mouse\n";
        // Title; the main menu's options (down, down, accept); the options' new game (down, down,
        // accept), its question answered yes (right, accept), twice; back; the main menu's career
        // (up, accept).
        const std::pair<int, int> presses[] = {{20, 28},  {60, 208},  {66, 208},  {72, 28},  {90, 208},
                                               {96, 208}, {110, 28},  {130, 205}, {140, 28}, {200, 28},
                                               {230, 205}, {240, 28}, {280, 14},  {320, 200}, {340, 28}};
        for (const auto& [tick, key] : presses)
            script << "at " << tick << " key " << key << " down\nat " << tick + 2 << " key " << key << " up\n";
    }
    const RunResult run = RunProgram(
        {NIGHTRUN_PROGRAM, "--frames", "600", "--fixed-frames", "--input-script", "newgames.txt", "--autopilot"},
        content, Environment(), std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string entered = "career: entered from the front end; its car is car 1, a copy of the chosen car 0\n";
    const size_t first = run.out.find(entered);
    ASSERT_NE(first, std::string::npos) << run.out;
    const size_t second = run.out.find(entered, first + 1);
    ASSERT_NE(second, std::string::npos) << "the second new game's car is another than car 1\n" << run.out;
    EXPECT_LT(run.out.find("screen 1's movie chose dialog button 2 of 2, \"Yes\"", first), second) << run.out;
    const size_t career = run.out.find("front end: main menu: career chosen", second);
    ASSERT_NE(career, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("front end: career: 1 owned car(s); the current car 1 (its record: 0 owned part(s), 0 "
                           "paint(s) set, 0 vinyl layer(s))",
                           career),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("the new career's car is car"), std::string::npos) << run.out;
}

// A movie of the path missing or damaged: the run names it on standard error (the movie and its
// file, and what is wrong), its screen is pushed without it and the front end goes on along the
// same path to the world map and back, ending normally.
TEST_F(Program, AMissingOrDamagedMovieIsNamedAndTheFrontEndGoesOn)
{
    enum Damage { kTruncate, kRemove, kGarble, kFlip };
    struct Case {
        const char* movie;
        Damage damage;
        const char* said;
    };
    const Case cases[] = {
        {"TreeMenu", kTruncate, "is damaged (its movie image is missing or runs past the end of the file)"},
        {"Options", kRemove, "is missing"},
        {"PauseMenu", kTruncate, "is damaged (its movie image is missing or runs past the end of the file)"},
        // A well-made archive whose movie image and constants are noise.
        {"Title", kGarble, "is damaged (its movie image is not one the UI runtime reads)"},
        // Bytes changed inside the movie image.
        {"TreeMenu", kFlip, "is damaged (its bytes do not match its check value)"},
    };
    // The path asked for is walked by about frame 1000 of the script (the map's event accepted,
    // the pause closed); the run stops at frame 2000, in the event's race, rather than playing the
    // rest of the script.
    std::vector<std::string> words = kFrontEndRunWords;
    ASSERT_EQ(words[2], "12400");
    words[2] = "2000";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const fs::path content = Content(std::string("frontend-") + c.movie + "-" + std::to_string(int(c.damage)));
        const fs::path file = content / "FRONTEND" / "UI" / (std::string(c.movie) + ".BIG");
        ASSERT_TRUE(fs::exists(file));
        if (c.damage == kTruncate) {
            fs::resize_file(file, fs::file_size(file) / 2);
        } else if (c.damage == kRemove) {
            fs::remove(file);
        } else if (c.damage == kGarble) {
            nrtools::MovieImage noise;
            uint32_t seed = 12345;
            for (std::vector<uint8_t>* part : {&noise.image, &noise.constants}) {
                part->resize(part == &noise.image ? 800 : 96);
                for (uint8_t& b : *part)
                    b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
            }
            const std::vector<uint8_t> bytes = nrtools::WriteMoviePackage(noise);
            std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                           std::streamsize(bytes.size()));
        } else {
            std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
            const std::streamoff middle = std::streamoff(fs::file_size(file) / 2);
            for (std::streamoff at : {middle, middle + 7, middle + 33}) {
                f.seekg(at);
                const char b = char(f.get());
                f.seekp(at);
                f.put(char(b ^ 0x5A));
            }
        }
        const RunResult run = RunProgram(words, content, Environment(), std::chrono::seconds(600));
        ASSERT_NE(run.status, -1) << "the program hung";
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string said = std::string("nightrun: UI movie package \"") + c.movie + "\" cannot be loaded: FRONTEND\\UI\\" +
                                 c.movie + ".BIG " + c.said + "; its screen shows without it";
        EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
        std::string missing;
        EXPECT_TRUE(FrontEndPathHas(FrontEndPathOf(run.out),
                                    {"screen 39 \"TreeMenu\" pushed", "main menu: options",
                                     "screen 3 \"Options\" pushed",
                                     "main menu: career chosen", "screen 98 \"PauseMenu\" pushed",
                                     "screen 80 \"WorldView\" popped", "screen 98 \"PauseMenu\" popped"},
                                    &missing))
            << missing << "\n" << run.out;
    }
}
