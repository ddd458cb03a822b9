// The collisions of a run reach the collision listeners that asked for them: the demo sprint's eight
// cars leave the grid side by side and crash into each other in the pack, and every contact event
// the physics queues is handed to the listeners of both cars (the damage, the effects and sound,
// the AI racers, the local player, the police radio and the gameplay managers), which the run's
// collision line counts with the damage the cars took.
#include "ProgramProcess.h"

#include "support/WavSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace cfs = std::filesystem;

using CollisionRun = program_process::Finished;

CollisionRun RunCollisionProgram(const std::vector<std::string>& words, const cfs::path& folder,
                                 const std::vector<std::pair<std::string, std::string>>& environment)
{
    return program_process::Run(words, folder, environment,
                                folder.parent_path() / (folder.filename().string() + ".out"),
                                folder.parent_path() / (folder.filename().string() + ".err"), std::chrono::seconds(900));
}

std::string CollisionLineOf(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find("\n" + prefix);
    if (at == std::string::npos)
        return std::string();
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The number written right before `label` in `line` ("4228 object" gives 4228 for " object"); -1
// when the label is not there.
long CountBefore(const std::string& line, const std::string& label)
{
    const size_t at = line.find(label);
    if (at == std::string::npos)
        return -1;
    size_t start = at;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
        --start;
    return start == at ? -1 : std::atol(line.c_str() + start);
}

// The count after a listener's name in the "listeners told:" list ("DamageVehicle 9093"); -1 when
// the listener is not named.
long ToldCount(const std::string& line, const std::string& listener)
{
    const size_t list = line.find("listeners told: ");
    if (list == std::string::npos)
        return -1;
    for (size_t at = line.find(listener + " ", list); at != std::string::npos; at = line.find(listener + " ", at + 1)) {
        const char before = line[at - 1];
        if (before == ' ' || before == ',')
            return std::atol(line.c_str() + at + listener.size() + 1);
    }
    return -1;
}

// "sound: an impact ... D m from the listener plays ... from T s of the sound output": each
// impact's moment T and distance D, in order.
struct ReportedImpact {
    double at = 0.0, metres = 0.0;
};
std::vector<ReportedImpact> ReportedImpacts(const std::string& out)
{
    std::vector<ReportedImpact> impacts;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("sound: an impact", 0) != 0)
            continue;
        const size_t metres = line.find(" m from the listener");
        const size_t from = line.find(" from ", metres == std::string::npos ? 0 : metres + 20);
        if (metres == std::string::npos || from == std::string::npos)
            continue;
        size_t start = metres;
        while (start > 0 && line[start - 1] != ' ')
            --start;
        ReportedImpact r;
        r.metres = std::atof(line.c_str() + start);
        if (std::sscanf(line.c_str() + from, " from %lf s of the sound output", &r.at) == 1)
            impacts.push_back(r);
    }
    return impacts;
}

// The amplitude of one frequency over a run of mono samples (the Goertzel filter).
double ImpactToneLevel(const std::vector<double>& mono, double from, double seconds, double frequency)
{
    return testsupport::ToneLevel(mono, 48000.0, from, seconds, frequency);
}

// The demo's impact sound: a 3 kHz sine, a tenth lower for side hits, shifted a little by the
// Doppler of the cars: its loudest reading between 2.6 and 3.1 kHz over `seconds` from `from`.
// The filter resolves 1 / `seconds` Hz, so the band is read at least that finely: a tone midway
// between readings 50 Hz apart reads a few times too low over a tenth of a second.
double ImpactBandLevel(const std::vector<double>& mono, double from, double seconds)
{
    const double step = std::min(50.0, 1.0 / seconds);
    double level = 0.0;
    for (double f = 2600.0; f <= 3100.0 + 1e-6; f += step)
        level = std::max(level, ImpactToneLevel(mono, from, seconds, f));
    return level;
}

// The spark list's bursts of draws the render line gives: "frames A-B, N streak(s) within (x0, y0,
// z0) to (x1, y1, z1)", each with the most streaks one of its draws held and the box round them.
struct SparkBurst {
    uint32_t firstFrame = 0, lastFrame = 0, streaks = 0;
    double min[3] = {}, max[3] = {};
};
std::vector<SparkBurst> SparkBursts(const std::string& render)
{
    std::vector<SparkBurst> bursts;
    const size_t list = render.find("spark list ");
    const size_t end = render.find("; flare list", list == std::string::npos ? 0 : list);
    if (list == std::string::npos || end == std::string::npos)
        return bursts;
    for (size_t at = render.find("frames ", list); at != std::string::npos && at < end; at = render.find("frames ", at + 1)) {
        SparkBurst b;
        if (std::sscanf(render.c_str() + at, "frames %u-%u, %u streak(s) within (%lf, %lf, %lf) to (%lf, %lf, %lf)",
                        &b.firstFrame, &b.lastFrame, &b.streaks, &b.min[0], &b.min[1], &b.min[2], &b.max[0], &b.max[1],
                        &b.max[2]) == 9)
            bursts.push_back(b);
    }
    return bursts;
}

class CollisionProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
    }
    void TearDown() override
    {
        std::error_code ec;
        cfs::remove_all(mBase, ec);
    }

    std::vector<std::pair<std::string, std::string>> Environment(const std::string& documents) const
    {
        return {{"HOME", (mBase / "home").string()},
                {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
                {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
                {"NIGHTRUN_DOCUMENTS", (mBase / "home" / documents).string()},
                {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()}};
    }

    cfs::path mBase;
};

} // namespace

// The circuit's three laps, not the sprint: the sprint's grid stands clear of the corner and the
// player's car leads away from it untouched, so its listeners would have nothing to hear; on the
// circuit's laps the player's car meets the pack and the traffic.
TEST_F(CollisionProgram, TheCircuitsCarContactsReachTheCollisionListenersOfBothCars)
{
    const cfs::path content = mBase / "content";
    const CollisionRun made = RunCollisionProgram({MAKE_DEMO_CONTENT, content.string()}, mBase, {});
    ASSERT_EQ(made.status, 0) << made.err;
    const CollisionRun run = RunCollisionProgram(
        {NIGHTRUN_PROGRAM, "--frames", "18000", "--fixed-frames", "--race", "demo_circuit", "--autopilot"}, content,
        Environment("Documents"));
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string line = CollisionLineOf(run.out, "nightrun: collisions: ");
    ASSERT_FALSE(line.empty()) << run.out;
    const long handed = CountBefore(line, " handed to collision listeners");
    const long objects = CountBefore(line, " object,");
    EXPECT_GT(handed, 0) << line;
    // Car against car: the racers rub on the grid and in the pack.
    EXPECT_GT(objects, 0) << line;
    // The run's summary counts the same dispatches.
    const std::string summary = CollisionLineOf(run.out, "nightrun: run: ");
    EXPECT_EQ(CountBefore(summary, " collision(s) handed to collision listeners"), handed) << summary;

    // Every car's own listeners hear its contacts: each object contact is told to both cars.
    for (const char* perCar : {"RBVehicle", "DamageVehicle", "Effects"})
        EXPECT_GE(ToldCount(line, perCar), objects) << perCar << ": " << line;
    // So do the listeners of the AI racers, the player's car and the managers riding on it.
    for (const char* listener : {"AIVehicleRacer", "LocalPlayer", "GameplaySystemMan", "SoundAI", "StyleMan"})
        EXPECT_GT(ToldCount(line, listener), 0) << listener << ": " << line;
    // The player's car is one of the eight: its listeners hear at most what the racers' do.
    EXPECT_LE(ToldCount(line, "LocalPlayer"), ToldCount(line, "DamageVehicle")) << line;
    // The hard hits in the pack damage some of the cars, none of them to a wreck: all finish.
    const size_t cars = line.find(" other); ");
    ASSERT_NE(cars, std::string::npos) << line;
    const long damaged = CountBefore(line.substr(cars + 9), " of ");
    const size_t health = line.find("(lowest health ");
    ASSERT_NE(health, std::string::npos) << line;
    const double lowest = std::atof(line.c_str() + health + 15);
    EXPECT_GT(damaged, 0) << line;
    EXPECT_LT(lowest, 1.0) << line;
    EXPECT_GT(lowest, 0.0) << line;
    EXPECT_NE(run.out.find("nightrun: race: started, raced, 8 of 8 racer(s) finished"), std::string::npos) << run.out;
}

// The sprint's cars crash into each other in the pack and land on their wheels: each impact the
// run reports near the listener (within 40 m) is heard in its WAV as the demo's impact sound, from
// the moment the run gives for it (the output runs a few tens of milliseconds behind), where that
// sound did not play in the tenths of a second before; away from every impact it is not heard.
TEST_F(CollisionProgram, ACarHittingACarIsHeardInTheWavFromTheMomentTheRunReports)
{
    const cfs::path content = mBase / "content";
    const CollisionRun made = RunCollisionProgram({MAKE_DEMO_CONTENT, content.string()}, mBase, {});
    ASSERT_EQ(made.status, 0) << made.err;
    const cfs::path wav = mBase / "sprint.wav";
    std::vector<std::pair<std::string, std::string>> environment = Environment("Documents");
    environment.push_back({"NIGHTRUN_AUDIO_WAV", wav.string()});
    const CollisionRun run = RunCollisionProgram(
        {NIGHTRUN_PROGRAM, "--frames", "9000", "--fixed-frames", "--race", "demo_sprint", "--autopilot"}, content,
        environment);
    ASSERT_EQ(run.status, 0) << run.err;
    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(wav.string(), &channels, &rate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 48000);
    std::vector<double> mono;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        mono.push_back((double(samples[i]) + double(samples[i + 1])) / 2.0);
    const double length = double(mono.size()) / 48000.0;
    ASSERT_GT(length, 30.0);

    const std::vector<ReportedImpact> impacts = ReportedImpacts(run.out);
    ASSERT_GE(impacts.size(), 10u) << run.out;
    // Car against car in the pack.
    EXPECT_NE(run.out.find("sound: an impact of a car "), std::string::npos) << run.out;
    // The run's sound line counts every impact the list gives.
    const std::string sound = CollisionLineOf(run.out, "nightrun: sound: ");
    EXPECT_EQ(CountBefore(sound, " collision(s) heard"), long(impacts.size())) << sound;

    // The loudest reading of the impact band in 100 ms steps at least 0.3 s before and 0.5 s
    // after every impact, however far.
    double outside = 0.0;
    for (double t = 0.0; t + 0.1 <= length; t += 0.1) {
        const bool near = std::any_of(impacts.begin(), impacts.end(),
                                      [&](const ReportedImpact& i) { return t + 0.1 > i.at - 0.3 && t < i.at + 0.5; });
        if (!near)
            outside = std::max(outside, ImpactBandLevel(mono, t, 0.1));
    }
    // Impacts come in bursts: the first of each burst (no impact in the half second before it) is
    // heard in the quarter second from its moment, and was not in the tenths before.
    int bursts = 0, heard = 0;
    for (size_t i = 0; i < impacts.size(); ++i) {
        const double at = impacts[i].at;
        if ((i > 0 && impacts[i - 1].at > at - 0.5) || at + 0.3 > length || impacts[i].metres > 40.0)
            continue;
        ++bursts;
        const double inside = std::max(ImpactBandLevel(mono, at, 0.1), ImpactBandLevel(mono, at + 0.1, 0.1));
        const double before = ImpactBandLevel(mono, at - 0.25, 0.2);
        EXPECT_GT(inside, 3.0 * outside) << "the impact from " << at << " s, " << impacts[i].metres << " m away: " << inside
                                         << ", elsewhere " << outside;
        EXPECT_GT(inside, 3.0 * before) << "the impact from " << at << " s, " << impacts[i].metres << " m away: " << inside
                                        << ", before it " << before;
        heard += inside > 3.0 * outside && inside > 3.0 * before ? 1 : 0;
    }
    EXPECT_GE(bursts, 3);
    EXPECT_EQ(heard, bursts);
}

// The player's car driven flat out from the free-roam start, with the racing cars' damage data
// written beside the content (as `make run` does): north up the city's west street and on past
// the world's north edge, whose reset puts it on the north street facing east; east along it past
// the east edge, put on the east street facing north; north past the north edge again, put on the
// north street's westbound lane. There, as it speeds west, a patrol car comes east along the
// street's other lane; the script eases the car left into that lane (left, then right to
// straighten) and it meets the patrol car head-on. The hit crumples both cars' front zones, which
// cracks their windscreens and takes their damage past half, and from then on the updates of their
// drawing carry the cracked glass and run the engine smoke, whose puffs are drawn as copies of the
// smoke-ball meshes; a hood struck comes off and flies. The hit throws sparks from where the cars
// met, drawn by the spark list on the street.
TEST_F(CollisionProgram, AHeadOnCrashInFreeRoamCracksACarsWindscreenSmokesItsEngineAndTakesItsHoodOff)
{
    const cfs::path content = mBase / "content";
    const CollisionRun made = RunCollisionProgram({MAKE_DEMO_CONTENT, content.string()}, mBase, {});
    ASSERT_EQ(made.status, 0) << made.err;
    const CollisionRun damage = RunCollisionProgram({MAKE_DEMO_DAMAGE, content.string()}, mBase, {});
    ASSERT_EQ(damage.status, 0) << damage.err;
    // The turn is timed to meet the patrol car head on: a few ticks either way, among the traffic
    // the zones ask for, the two cars meet off their middles and the patrol car's glass holds.
    // Once the two have come apart the throttle is let go and the brake held a second and a half:
    // driven on flat out, the wreck ran into the buildings north of the street and scraped along
    // one for eight seconds, one shower of sparks drawn over 56 m of its wall.
    const cfs::path script = mBase / "crash.txt";
    constexpr int kTurnFrame = 3806;
    {
        std::ofstream out(script);
        out << "# Flat out, and into the oncoming lane of the north street\nkeyboard demo keyboard\nclock game\n"
               "mouse demo mouse\nat 60 key 200 down\nat "
            << kTurnFrame << " key 203 down\nat " << kTurnFrame + 15 << " key 203 up\nat " << kTurnFrame + 15
            << " key 205 down\nat " << kTurnFrame + 35 << " key 205 up\nat 4030 key 200 up\nat 4030 key 208 down\nat 4120 key 208 up\n";
    }
    const CollisionRun run = RunCollisionProgram(
        {NIGHTRUN_PROGRAM, "--frames", "5000", "--fixed-frames", "--input-script", script.string()}, content,
        Environment("Documents"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string cars = CollisionLineOf(run.out, "nightrun: cars: ");
    ASSERT_FALSE(cars.empty()) << run.out;
    const long glass = CountBefore(cars, " update(s) with cracked or shattered glass");
    const size_t smokeAt = cars.find(" with engine smoke");
    ASSERT_NE(smokeAt, std::string::npos) << cars;
    const long smoke = CountBefore(cars.substr(0, smokeAt + 18), " with engine smoke");
    // The crash comes about 15 s before the run ends; both cars' drawing carries its damage for
    // the seconds the run goes on after it: the player's windscreen and the patrol car's.
    const long players = CountBefore(cars, " of a player's windscreen part)");
    EXPECT_GT(players, 60) << cars;
    EXPECT_GT(glass - players, 60) << cars;
    EXPECT_GT(smoke, 60) << cars;
    // The engine's smoke puffs are copies of the lumpy smoke-ball mesh (the tyres' smoke, which
    // the car flat out from the start also raises, rolls off as the round one): every frame that
    // the smoke runs, the particle pass records the draw of the mesh that holds them.
    const std::string render = CollisionLineOf(run.out, "nightrun: render thread: ");
    ASSERT_NE(render.find(" smoke-ball draw(s) recorded"), std::string::npos) << render;
    EXPECT_GT(CountBefore(render, " of the curl"), 60) << render;
    // The device draws them with hardware instancing: each draw takes its frame's records from the
    // mesh's shared instance array through the instance stream, none from the constant array.
    EXPECT_GT(CountBefore(render, " device draw(s) from the shared instance arrays"), 60) << render;
    EXPECT_EQ(CountBefore(render, " from the constant arrays"), 0) << render;
    // The crash throws sparks: once the car has turned into the oncoming lane (from kTurnFrame), the
    // spark list draws streaks in bursts on the street, each round one place and at the street's
    // height, far from the place and the time of the stand-in effects script's sparks (thrown at
    // its frames 30 and 31 round (4, 0, 0)), and the head-on hit's burst holds a hit's shower.
    const std::vector<SparkBurst> bursts = SparkBursts(render);
    ASSERT_FALSE(bursts.empty()) << render;
    int afterTurn = 0;
    uint32_t most = 0;
    for (const SparkBurst& b : bursts) {
        if (b.firstFrame < uint32_t(kTurnFrame))
            continue;
        ++afterTurn;
        most = std::max(most, b.streaks);
        const double x = (b.min[0] + b.max[0]) / 2.0, y = (b.min[1] + b.max[1]) / 2.0;
        EXPECT_GT(std::hypot(x - 4.0, y), 100.0) << "a burst of sparks near the script's place: " << render;
        EXPECT_LT(b.max[0] - b.min[0], 30.0) << "a burst of sparks over more than one place: " << render;
        EXPECT_LT(b.max[1] - b.min[1], 30.0) << "a burst of sparks over more than one place: " << render;
        EXPECT_GT(b.max[2], -1.0) << "a burst of sparks under the street: " << render;
        EXPECT_LT(b.min[2], 3.0) << "a burst of sparks over the street: " << render;
    }
    EXPECT_GE(afterTurn, 1) << "no sparks drawn after the car turned into the patrol car's lane: " << render;
    EXPECT_GE(most, 50u) << render;
    // The hit breaks the struck car's hood latch and hinge: the hood comes off the car (its slot
    // hidden on the car's drawing) and flies on as a piece of its own, drawn by its own
    // connection.
    EXPECT_GE(CountBefore(cars, " part(s) taken off"), 1) << cars;
    EXPECT_GE(CountBefore(cars, " piece and "), 1) << cars;
    const std::string collisions = CollisionLineOf(run.out, "nightrun: collisions: ");
    EXPECT_GT(ToldCount(collisions, "Smackable"), 0) << collisions;
}
