// The demo's other race types run in the program from the command line to their end: the
// checkpoint race once round the loop, and the knockout, whose last racers of every lap but the
// last are knocked out while the others race on to the finish (and a knocked-out player scores
// by being hit by the racers still in).
#include "ProgramProcess.h"
#include "RaceLines.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoDistricts.h"
#include "demo/DemoRaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace rtfs = std::filesystem;

std::vector<std::string> RaceTypesLines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The player's flasher names a racer knocked out: "NAME / is knocked out", the name upper-cased,
// for one of `knockedOut` other than the player. (Racers knocked out on the same frame post their
// flashers together, and the HUD shows the first.)
void RaceTypesExpectKnockoutFlasher(const std::string& out, const std::vector<std::string>& knockedOut)
{
    int named = 0;
    for (const std::string& line : RaceTypesLines(out, "hud: flasher shows \"")) {
        const size_t end = line.find(" / is knocked out\"");
        if (end == std::string::npos)
            continue;
        const std::string shown = line.substr(std::string("hud: flasher shows \"").size(),
                                              end - std::string("hud: flasher shows \"").size());
        bool known = false;
        for (std::string name : knockedOut) {
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            known = known || (name == shown && name != "PLAYER");
        }
        EXPECT_TRUE(known) << line;
        ++named;
    }
    EXPECT_GE(named, 1) << "no flasher named a racer knocked out\n" << out;
}

class RaceTypesProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
        mContent = mBase / "content";
        const program_process::Finished made =
            Run({MAKE_DEMO_CONTENT, mContent.string()}, mBase, {}, "make");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void TearDown() override
    {
        std::error_code ec;
        rtfs::remove_all(mBase, ec);
    }
    program_process::Finished Run(const std::vector<std::string>& words, const rtfs::path& folder,
                                  const std::vector<std::pair<std::string, std::string>>& environment,
                                  const std::string& name)
    {
        return program_process::Run(words, folder, environment, mBase / (name + ".out"), mBase / (name + ".err"),
                                    std::chrono::seconds(900));
    }
    program_process::Finished RunRace(const std::string& race, const std::string& inputScript = "",
                                      const std::vector<std::string>& more = {})
    {
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", (mBase / "home").string()},
            {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
            {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
            {"NIGHTRUN_DOCUMENTS", (mBase / "home" / "Documents").string()},
            {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()}};
        std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "24000", "--fixed-frames", "--race", race};
        if (inputScript.empty())
            words.push_back("--autopilot");
        else
            words.insert(words.end(), {"--input-script", inputScript});
        words.insert(words.end(), more.begin(), more.end());
        return Run(words, mContent, environment, race + (inputScript.empty() ? "" : "-scripted"));
    }
    rtfs::path mBase;
    rtfs::path mContent;
};

} // namespace

// The checkpoint race starts from the quick-race hub, its racers pass the loop's checkpoints in
// order and every one of them reaches the line; the results screen shows a race of type 2 and the
// game roams free again.
TEST_F(RaceTypesProgram, TheCheckpointRaceRunsRoundTheLoopToItsResults)
{
    const program_process::Finished run = RunRace("demo_checkpoint");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("race: \"demo_checkpoint\" starts from the quick-race hub"), std::string::npos) << run.out;
    const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
    ASSERT_FALSE(results.empty()) << run.out;
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].find("race:   " + std::to_string(i + 1) + ". "), 0u) << results[i];
        EXPECT_NE(results[i].find(" s, best split "), std::string::npos) << results[i];
    }
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 2, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", " + std::to_string(results.size()) + " of " + std::to_string(results.size()) +
                           " racer(s) finished"),
              std::string::npos)
        << run.out;
}

// The knockout: eight racers start; when all but three of them have completed the first lap, the
// three behind are knocked out (the per-second lines say so from then on and they never race
// again), and the five left race the second lap to the finish in places 1 to 5.
TEST_F(RaceTypesProgram, TheKnockoutKnocksOutTheLastOfTheLapAndTheRestFinish)
{
    const program_process::Finished run = RunRace("demo_knockout");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("race: \"demo_knockout\" starts from the quick-race hub"), std::string::npos) << run.out;
    const int out = nrtools::kDemoKnockoutsPerLap * (nrtools::kDemoKnockoutLaps - 1);
    const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
    ASSERT_EQ(results.size(), 8u) << run.out;
    std::vector<std::string> knockedOut;
    for (size_t i = 0; i < results.size(); ++i) {
        if (i < results.size() - size_t(out)) {
            EXPECT_EQ(results[i].find("race:   " + std::to_string(i + 1) + ". "), 0u) << results[i];
            EXPECT_NE(results[i].find(" s, best split "), std::string::npos) << results[i];
        } else {
            EXPECT_EQ(results[i].find("race:   -- "), 0u) << results[i];
            EXPECT_NE(results[i].find(" knocked out"), std::string::npos) << results[i];
            std::istringstream words(results[i].substr(11));
            std::string name;
            words >> name;
            knockedOut.push_back(name);
        }
    }
    // Once a racer is out the lines say so on every later second.
    const std::vector<std::string> seconds = RaceTypesLines(run.out, "race: ");
    for (const std::string& name : knockedOut) {
        const std::string mark = ". " + name + " knocked out";
        size_t first = seconds.size();
        for (size_t i = 0; i < seconds.size(); ++i)
            if (seconds[i].find(" s: ") != std::string::npos && seconds[i].find(mark) != std::string::npos) {
                first = i;
                break;
            }
        ASSERT_LT(first, seconds.size()) << name << " is never shown knocked out\n" << run.out;
        for (size_t i = first; i < seconds.size(); ++i) {
            if (seconds[i].find(" s: ") != std::string::npos) {
                EXPECT_EQ(seconds[i].find(". " + name + " "), seconds[i].find(mark)) << seconds[i];
            }
        }
    }
    RaceTypesExpectKnockoutFlasher(run.out, knockedOut);
    EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", " + std::to_string(8 - out) + " of 8 racer(s) finished"), std::string::npos) << run.out;
    // The knockout's settings let no police take part: none is out at any second of its laps.
    const std::vector<std::string> traffic = RaceTypesLines(run.out, "traffic: ");
    ASSERT_FALSE(traffic.empty()) << run.out;
    for (const std::string& line : traffic)
        EXPECT_NE(line.find(" removed so far, 0 police vehicle(s) out"), std::string::npos) << line;
}

// A knocked-out player goes on scoring: the player's car stands across the west street's
// southbound lane, where the racers still in run into it on their second lap, and each hit's
// points show on the player's flasher at once; the per-second lines and the results show the points
// added up. Launched off the grid, the car is braked to a stand on the north street (frames 760 to
// 900 of the game's clock) while the field races past. Once the field is round the loop's corner
// and down the west street (frame 2400, 40 s: the script's last change), the run drives it
// (--drive-to) round the corner, down the street and out onto the pavement, and from there into
// the southbound lane, where it brings it to a stand across the lane (x = -1.5, z = 115, 235 m
// into the lap, facing east): the lane is 3.5 m wide, so the car's length blocks it, and the
// racers keep off a car standing along their line a metre or two aside but not off one across it.
// The first lap's knockout comes before the leaders reach the car; they hit it within a minute of
// it. (Standing there, the car was hit whether the script ran a second sooner or later, and with
// its stand half a metre either way across the lane; centred on the street, or past the lane's
// outer half, the racers kept off it.)
TEST_F(RaceTypesProgram, AKnockedOutPlayerHitByARacerStillInScoresAndSeesItsPoints)
{
    const rtfs::path script = mBase / "stand.txt";
    {
        std::ofstream out(script);
        out << "keyboard demo keyboard\nclock game\nmouse demo mouse\n"
               "at 760 key 208 down\nat 900 key 208 up\nat 2400 key 208 down\nat 2401 key 208 up\n";
    }
    const program_process::Finished run =
        RunRace("demo_knockout", script.string(), {"--drive-to", "-1.75,185/-1.75,140/-9,127/-9,117/-1.5,115"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The car stands where the drive brought it, across the lane.
    const size_t stand = run.out.find("drive: the player's car stands at (");
    ASSERT_NE(stand, std::string::npos) << run.out;
    float x = 0.0f, z = 0.0f, fx = 0.0f, fz = 0.0f;
    ASSERT_EQ(std::sscanf(run.out.c_str() + stand, "drive: the player's car stands at (%f, %f) facing (%f, %f)", &x, &z,
                          &fx, &fz),
              4)
        << run.out.substr(stand, 120);
    EXPECT_NEAR(x, -1.5f, 1.0f);
    EXPECT_NEAR(z, 115.0f, 1.0f);
    EXPECT_GT(fx, 0.9f) << "facing across the street";
    // Each flasher's second line is a hit's points, shown as a whole number.
    const std::vector<std::string> flashers = RaceTypesLines(run.out, "hud: flasher shows \" / ");
    ASSERT_GE(flashers.size(), 1u) << "no racer still in hit the player\n" << run.out;
    int shownSum = 0;
    for (const std::string& flasher : flashers) {
        const int points = std::atoi(flasher.c_str() + std::string("hud: flasher shows \" / ").size());
        EXPECT_GE(points, 0) << flasher;
        shownSum += points;
    }
    EXPECT_GT(shownSum, 0) << run.out;
    // Knocked out, then scored within a minute (as the leaders come by), and the score never falls
    // nor goes from the lines.
    const std::vector<std::string> seconds = RaceTypesLines(run.out, "race: ");
    int outAt = -1, scoredAt = -1;
    int score = -1;
    for (const std::string& line : seconds) {
        if (line.find(" s: ") == std::string::npos)
            continue;
        const int second = std::atoi(line.c_str() + std::string("race: ").size());
        if (outAt < 0 && line.find("Player knocked out") != std::string::npos)
            outAt = second;
        const size_t at = line.find("Player knocked out, ");
        if (at != std::string::npos) {
            EXPECT_GE(outAt, 0) << line;
            if (scoredAt < 0)
                scoredAt = second;
            const int points = std::atoi(line.c_str() + at + std::string("Player knocked out, ").size());
            EXPECT_GE(points, score) << line;
            score = points;
        } else if (score >= 0) {
            ADD_FAILURE() << "the score is gone: " << line;
        }
    }
    ASSERT_GT(score, 0) << run.out;
    EXPECT_LE(scoredAt - outAt, 60) << "knocked out at " << outAt << " s, first scored at " << scoredAt << " s";
    // The score is the hits' points added up: each flasher shows a hit's points without their
    // fraction, and hits that come while a flasher is up are added to the score without a flasher
    // of their own, so the score is at least the flashers' sum.
    EXPECT_GE(score, shownSum) << run.out;
    const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
    ASSERT_EQ(results.size(), 8u) << run.out;
    EXPECT_EQ(results.back().find("race:   -- Player "), 0u) << results.back();
    EXPECT_NE(results.back().find(" knocked out, " + std::to_string(score) + " points (player)"), std::string::npos)
        << results.back();
    // The racers still in race on (one held up at the car may still be on its way when the race
    // ends); the others knocked out with the player score nothing.
    int finished = 0;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i].find(" knocked out"), std::string::npos) << results[i];
        finished += results[i].find(" s, best split ") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(finished, 4) << run.out;
    for (size_t i = 5; i + 1 < results.size(); ++i) {
        EXPECT_NE(results[i].find(" knocked out"), std::string::npos) << results[i];
        EXPECT_EQ(results[i].find(" points"), std::string::npos) << results[i];
    }
}

// The outrun: the player and one rival once round the loop, decided when one of them leads by the
// winning gap (or else at the line): the rival drives off the grid, one winner in first place, the
// rival behind, and the results screen of a race of type 4.
TEST_F(RaceTypesProgram, TheOutrunAgainstOneRivalEndsWithOneWinner)
{
    const program_process::Finished run = RunRace("demo_outrun");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("race: \"demo_outrun\" starts from the quick-race hub"), std::string::npos) << run.out;
    const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
    ASSERT_EQ(results.size(), 2u) << run.out;
    EXPECT_EQ(results[0].find("race:   1. "), 0u) << results[0];
    EXPECT_NE(results[0].find(" s, best split "), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("race:   "), std::string::npos) << results[1];
    EXPECT_EQ(results[1].find("race:   1. "), std::string::npos) << "one winner: " << results[1];
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 4, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
    // The lead decides at once: once a racer leads by twice the gap along the loop (more than the
    // gap in a straight line, round a corner too), the race is over within two seconds.
    const std::vector<race_lines::Second> seconds = race_lines::ParseSeconds(run.out);
    ASSERT_FALSE(seconds.empty()) << run.out;
    // The rival races: it leaves the grid and covers ground, line after line, before the race is
    // decided (it stood on the grid at 1000 m to go when its driving curves read as none).
    double rivalStart = -1.0, rivalLeast = -1.0;
    for (const race_lines::Second& line : seconds)
        for (const race_lines::Entry& e : line.entries)
            if (e.name != "Player" && !e.finished) {
                if (rivalStart < 0.0)
                    rivalStart = e.toGo;
                rivalLeast = rivalLeast < 0.0 ? e.toGo : std::min(rivalLeast, e.toGo);
            }
    ASSERT_GE(rivalStart, 0.0) << "no rival in the lines\n" << run.out;
    EXPECT_GT(rivalStart - rivalLeast, 100.0) << "the rival hardly moves\n" << run.out;
    // It races at the road's pace and contests the lead: on the straights it covers 15 m a second
    // or more (as the player does), and after the start it comes up to within 20 m of the leader.
    // (Its lead goal swapped its two actions at every think, each placing its navigator anew,
    // and it crawled at 2 to 17 m/s, 100 m behind by 8 s.)
    int fastSeconds = 0;
    double closest = -1.0;
    for (size_t i = 1; i < seconds.size(); ++i) {
        if (seconds[i].entries.size() != 2 || seconds[i - 1].entries.size() != 2)
            continue;
        double before = -1.0, now = -1.0, player = -1.0;
        for (const race_lines::Entry& e : seconds[i - 1].entries)
            if (e.name != "Player")
                before = e.toGo;
        for (const race_lines::Entry& e : seconds[i].entries)
            (e.name != "Player" ? now : player) = e.toGo;
        if (before >= 0.0 && now >= 0.0 && before - now >= 15.0)
            ++fastSeconds;
        if (seconds[i].second >= 8 && now >= 0.0 && player >= 0.0) {
            const double gap = std::fabs(now - player);
            closest = closest < 0.0 ? gap : std::min(closest, gap);
        }
    }
    EXPECT_GE(fastSeconds, 10) << run.out;
    EXPECT_GE(closest, 0.0) << run.out;
    EXPECT_LT(closest, 20.0) << run.out;
    // The lead is contested: the rival, in a car as quick as the player's, leads on some line
    // (its first car was slower than the player's and it never led).
    bool rivalLed = false;
    for (const race_lines::Second& line : seconds)
        rivalLed = rivalLed || (line.second >= 2 && !line.entries.empty() && line.entries[0].name != "Player" &&
                                !line.entries[0].finished);
    EXPECT_TRUE(rivalLed) << run.out;
    for (const race_lines::Second& line : seconds) {
        if (line.entries.size() != 2 || line.entries[0].finished || line.entries[1].finished)
            continue;
        const double lead = line.entries[1].toGo - line.entries[0].toGo;
        if (lead > 2.0 * double(nrtools::kDemoOutrunGap)) {
            EXPECT_LE(seconds.back().second, line.second + 2)
                << line.entries[0].name << " led by " << lead << " m at " << line.second << " s\n" << run.out;
            break;
        }
    }
    // Each racer's distance to go falls as it drives the loop: from one line to the next it rises
    // by no more than a car length beyond what the line says it drove back (on the last stretch,
    // which runs into the start's node, it jumped from 203 to the whole 250 m finish leg and
    // stayed there while the car drove on to the line).
    constexpr double kCarLength = 5.0;
    std::map<std::string, race_lines::Entry> previous;
    for (const race_lines::Second& line : seconds)
        for (const race_lines::Entry& e : line.entries) {
            if (e.finished)
                continue;
            const auto before = previous.find(e.name);
            if (before != previous.end()) {
                EXPECT_LE(e.toGo, before->second.toGo + e.droveBack + kCarLength)
                    << e.name << " at " << line.second << " s went from " << before->second.toGo << " to " << e.toGo
                    << " m to go\n" << run.out;
            }
            previous[e.name] = e;
            // What a racer drove back is a small part of the 1000 m loop (the last stretch's
            // misreading was printed as a drive back of the whole race).
            EXPECT_LT(e.droveBack, 100.0) << e.name << " at " << line.second << " s drove back " << e.droveBack
                                          << " m\n" << run.out;
        }
}

// The highway battle: the player and one rival west along the highway's eastern part, its
// highway zone, to one checkpoint and the finish, both of which stand across the whole highway.
// Both racers take the checkpoint and finish, one winner, the results screen of a race of type 5,
// and the traffic it runs in is the highway's: cars are placed on the highway while it runs.
TEST_F(RaceTypesProgram, TheHighwayBattleEndsWithBothRacersFinishedInTheHighwaysTraffic)
{
    const program_process::Finished run = RunRace("demo_highway_battle");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("race: \"demo_highway_battle\" starts from the quick-race hub"), std::string::npos)
        << run.out;
    const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
    ASSERT_EQ(results.size(), 2u) << run.out;
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].find("race:   " + std::to_string(i + 1) + ". "), 0u) << results[i];
        EXPECT_NE(results[i].find(" s, best split "), std::string::npos) << "finished: " << results[i];
    }
    EXPECT_NE(run.out.find(", 2 of 2 racer(s) finished"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("front end: post-race: results shown (race type 5, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
    // From the start the traffic is the highway's (the city's once the player, finished, drives on
    // west out of the zone), and cars are placed on the highway while the race runs there.
    const std::vector<std::string> traffic = RaceTypesLines(run.out, "traffic: ");
    ASSERT_FALSE(traffic.empty()) << run.out;
    size_t onHighway = 0;
    int placed = 0;
    while (onHighway < traffic.size() && traffic[onHighway].find(", on the highway, ") != std::string::npos) {
        const std::string& line = traffic[onHighway++];
        const size_t at = line.rfind("; ");
        int count = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "; %d placed", &count) == 1)
            placed = std::max(placed, count);
    }
    // The race takes about 8 s: a line a second, each of them on the highway.
    EXPECT_GE(onHighway, 6u) << traffic[std::min(onHighway, traffic.size() - 1)];
    EXPECT_GE(placed, 1) << traffic[0];
}

// A race that names the car its player drives: the highway sprint puts the player in the quick
// car, which the game status makes in place of the player's own. With the throttle held from the
// go on (the arrow key up from step 0 of the race's clock), that car is the one the player drives:
// it stands on its wheels, gathers speed second by second, runs the whole highway above 60 m/s and
// finishes. The city's traffic rides the westbound lanes ahead at a quarter of that speed (placed
// 200 m and more ahead, turned the carriageway's way), so from the go the run's drive (--drive-to)
// takes the car along the outer westbound lane at full throttle and runs by each traffic car in
// the lane beside it, to a stand past the finish.
// (The car the race named was once made at the start and never moved: 0.0 m/s for the whole race,
// no wheel on the ground, because the streaming memory lent for making it was never given back
// and the world around the start was never loaded.)
TEST_F(RaceTypesProgram, ARaceThatNamesThePlayersCarDrivesThatCarUnderTheThrottle)
{
    const rtfs::path script = mBase / "throttle.txt";
    {
        std::ofstream out(script);
        out << "keyboard demo keyboard\nclock race\nmouse demo mouse\nat 0 key 200 down\n";
    }
    const program_process::Finished run =
        RunRace(nrtools::kDemoHighwaySprint, script.string(), {"--drive-to", "-300,-91.25,80,pass/-330,-91.25"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("race: \"") + nrtools::kDemoHighwaySprint + "\" starts from the quick-race hub"),
              std::string::npos)
        << run.out;
    // The player's car is the one the race names, and the hub keeps it as the player's hub vehicle
    // under the start car's record: the last car registered as player 0's is the one it holds at
    // the end (the start's own car was registered first).
    EXPECT_NE(run.out.find(std::string("vehicle \"") + nrtools::kDemoQuickCar + "\" (driver class 0)"),
              std::string::npos)
        << run.out;
    const std::vector<std::string> registered = RaceTypesLines(run.out, "hub: registered car ");
    ASSERT_EQ(registered.size(), 2u) << run.out;
    int cars[2] = {-1, -1};
    unsigned vehicles[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(std::sscanf(registered[i].c_str(), "hub: registered car %d (vehicle %u) as player 0's hub vehicle",
                              &cars[i], &vehicles[i]),
                  2)
            << registered[i];
    EXPECT_EQ(cars[1], cars[0]) << "the race's car is not kept under the start car's record";
    EXPECT_NE(vehicles[1], vehicles[0]) << "the race's car is not the start's";
    const int car = cars[1];
    const unsigned vehicle = vehicles[1];
    EXPECT_NE(run.out.find("; player 0's hub vehicle " + std::to_string(vehicle) + " (car " + std::to_string(car) + ")"),
              std::string::npos)
        << run.out;
    // Each second faster and nearer the finish, above 60 m/s before it.
    double lastSpeed = -1.0, lastToGo = 1e9, topSpeed = 0.0;
    int seconds = 0;
    for (const std::string& line : RaceTypesLines(run.out, "race: ")) {
        int second = 0;
        double speed = 0.0, toGo = 0.0;
        if (std::sscanf(line.c_str(), "race: %d s: 1. Player %lf m/s %lf m to go", &second, &speed, &toGo) != 3)
            continue;
        ++seconds;
        EXPECT_GT(speed, lastSpeed) << line;
        EXPECT_LT(toGo, lastToGo) << line;
        lastSpeed = speed;
        lastToGo = toGo;
        topSpeed = std::max(topSpeed, speed);
    }
    EXPECT_GE(seconds, 10) << run.out;
    EXPECT_GT(topSpeed, 60.0) << run.out;
    const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results[0].find("race:   1. Player "), 0u) << results[0];
    EXPECT_NE(results[0].find(" (player)"), std::string::npos) << results[0];
    // At the end the car stands on its four wheels.
    EXPECT_NE(run.out.find(", 4 wheel(s) on the ground at the end"), std::string::npos) << run.out;
    // Faster than the highway's traffic (25 m/s) on the highway, the player drives into its
    // formations: a highway pattern rides the lanes ahead of him at some second of the race.
    int mostPatterns = 0;
    for (const std::string& line : RaceTypesLines(run.out, "traffic: ")) {
        const size_t at = line.find(", on the highway, ");
        int patterns = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, ", on the highway, %d pattern(s)", &patterns) == 1)
            mostPatterns = std::max(mostPatterns, patterns);
    }
    EXPECT_GE(mostPatterns, 1) << "no highway pattern ran while the player drove the highway\n" << run.out;
}

// The highway sprint and the highway patrol under the autopilot: the highway ends 20 m past their
// finish, inside the 175 m the player's AI looks ahead along the road, and the car races on to the
// finish line all the same (the patrol's police car and the traffic on the highway with it) and
// wins. Each second nearer the finish than the last, but for a metre or so of the line's rounding.
// (The look-ahead once turned round at the road's end and ran back past the car: the car braked for
// a turn behind it and stood fighting between first gear and reverse about 110 m short of the
// finish until the run's frames ran out, with no result.)
TEST_F(RaceTypesProgram, TheHighwayRacesUnderTheAutopilotRaceOnToTheFinishShortOfTheRoadsEnd)
{
    for (const char* race : {nrtools::kDemoHighwaySprint, nrtools::kDemoHighwayPatrol}) {
        SCOPED_TRACE(race);
        const program_process::Finished run = RunRace(race);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("race: \"") + race + "\" starts from the quick-race hub"), std::string::npos)
            << run.out;
        const std::vector<std::string> results = RaceTypesLines(run.out, "race:   ");
        ASSERT_EQ(results.size(), 1u) << run.out;
        EXPECT_EQ(results[0].find("race:   1. Player "), 0u) << results[0];
        EXPECT_NE(results[0].find(" s, best split "), std::string::npos) << "finished: " << results[0];
        EXPECT_NE(run.out.find(", 1 of 1 racer(s) finished"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("front end: post-race: results shown (race type 0, won)"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("race: back to free roaming"), std::string::npos) << run.out;
        double lastToGo = 1e9;
        int seconds = 0;
        for (const std::string& line : RaceTypesLines(run.out, "race: ")) {
            int second = 0;
            double speed = 0.0, toGo = 0.0;
            if (std::sscanf(line.c_str(), "race: %d s: 1. Player %lf m/s %lf m to go", &second, &speed, &toGo) != 3)
                continue;
            ++seconds;
            EXPECT_LT(toGo, lastToGo + 1.5) << line;
            lastToGo = toGo;
        }
        // About 32 s of racing at the autopilot's pace.
        EXPECT_GE(seconds, 20) << run.out;
        EXPECT_LT(seconds, 60) << run.out;
        // The patrol's police car was out on the highway for part of the race.
        if (std::string(race) == nrtools::kDemoHighwayPatrol) {
            int policeSeconds = 0;
            for (const std::string& line : RaceTypesLines(run.out, "traffic: "))
                policeSeconds += line.find(", 1 police vehicle(s) out") != std::string::npos ? 1 : 0;
            EXPECT_GE(policeSeconds, 3) << run.out;
        }
    }
}

// Past the highway sprint's finish, with the throttle still held, the quick car runs off the
// highway's west end and on over the open ground past the world's west edge, where the edge's
// reset zone puts it back on the highway's west end, in an eastbound lane facing east; it drives
// the whole highway east and off its east end past the east edge, whose zone puts it back on the
// highway's westbound lanes; and so on, past other edges as its line drifts. Each time it is put
// down at once, as it crosses the edge (it never falls), on its wheels on the road at the place of
// the zone it crossed into, and drives on across the world. (All the edges once put the car on
// one place west of the city; from the east edge the world there was not loaded, the placement
// found no ground, and the car was left at the place in the air, its saved places gone, until the
// world streamed in round it.)
// The city's traffic rides the two inner westbound lanes ahead of the car, so the drive moves a
// lane to the right early on (a touch of right 5 s after the go, a touch of left 1.7 s later to
// straighten it) and passes the traffic there on its way west.
TEST_F(RaceTypesProgram, ACarDrivenPastTheWorldsEdgeIsPutBackOnTheRoadAtThatEdge)
{
    const rtfs::path script = mBase / "throttle.txt";
    std::ofstream(script) << "keyboard demo keyboard\nclock race\nmouse demo mouse\nat 0 key 200 down\n"
                          << "at 300 key 205 down\nat 305 key 205 up\nat 400 key 203 down\nat 404 key 203 up\n";
    const program_process::Finished run = RunRace(nrtools::kDemoHighwaySprint, script.string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> registered = RaceTypesLines(run.out, "hub: registered car ");
    ASSERT_EQ(registered.size(), 2u) << run.out;
    int car = -1;
    unsigned vehicle = 0;
    ASSERT_EQ(std::sscanf(registered[1].c_str(), "hub: registered car %d (vehicle %u)", &car, &vehicle), 2)
        << registered[1];
    const std::string player = "reset: vehicle " + std::to_string(vehicle) + " ";
    EXPECT_TRUE(RaceTypesLines(run.out, player + "not put down").empty()) << run.out;
    struct Put {
        double fromX, fromY, fromZ, x, y, z;
    };
    std::vector<Put> puts;
    for (const std::string& line : RaceTypesLines(run.out, player + "put back")) {
        Put p{};
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "reset: vehicle %*u put back from (%lf, %lf, %lf) on the ground at (%lf, %lf, %lf)",
                              &p.fromX, &p.fromY, &p.fromZ, &p.x, &p.y, &p.z),
                  6)
            << line;
        puts.push_back(p);
    }
    ASSERT_GE(puts.size(), 3u) << run.out;
    // The first time off the highway's west end (z = -100).
    EXPECT_LT(puts[0].fromX, nrtools::kDemoWorldMinX) << run.out;
    EXPECT_NEAR(puts[0].fromZ, -100.0, 15.0) << run.out;
    int west = 0, east = 0;
    for (size_t i = 0; i < puts.size(); ++i) {
        const Put& p = puts[i];
        SCOPED_TRACE("reset " + std::to_string(i));
        // Just past an edge, at the road's height: put back as it crossed.
        const double beyond = std::max({nrtools::kDemoWorldMinX - p.fromX, p.fromX - nrtools::kDemoWorldMaxX,
                                        nrtools::kDemoWorldMinZ - p.fromZ, p.fromZ - nrtools::kDemoWorldMaxZ});
        EXPECT_GT(beyond, 0.0) << p.fromX << ", " << p.fromZ;
        EXPECT_LT(beyond, 2.0) << p.fromX << ", " << p.fromZ;
        EXPECT_GT(p.fromY, -2.0);
        // At the place of the zone it crossed into, on a road.
        const nrtools::DemoEdgeReset* zone = nullptr;
        for (const nrtools::DemoEdgeReset& e : nrtools::kDemoEdgeResets)
            if (p.fromX >= e.x0 && p.fromX <= e.x1 && p.fromZ >= e.z0 && p.fromZ <= e.z1)
                zone = &e;
        ASSERT_NE(zone, nullptr) << p.fromX << ", " << p.fromZ;
        EXPECT_NEAR(p.x, zone->x, 0.5) << zone->edge;
        EXPECT_NEAR(p.z, zone->z, 0.5) << zone->edge;
        west += p.fromX < nrtools::kDemoWorldMinX ? 1 : 0;
        east += p.fromX > nrtools::kDemoWorldMaxX ? 1 : 0;
        // On its wheels: the car's middle a little above the road (1 m below the origin).
        EXPECT_GT(p.y, -1.0);
        EXPECT_LT(p.y, 0.0);
        // Each time it drove on from where it was put, away across the world.
        if (i > 0) {
            EXPECT_GT(std::hypot(p.fromX - puts[i - 1].x, p.fromZ - puts[i - 1].z), 300.0);
        }
    }
    EXPECT_GE(west, 1) << run.out;
    EXPECT_GE(east, 1) << run.out;
    // It never fell below the road, and it stands on its wheels at the end.
    const size_t lowestAt = run.out.find("lowest height ");
    ASSERT_NE(lowestAt, std::string::npos) << run.out;
    double lowest = -1e9;
    ASSERT_EQ(std::sscanf(run.out.c_str() + lowestAt, "lowest height %lf m", &lowest), 1);
    EXPECT_GT(lowest, -1.1) << run.out;
    EXPECT_NE(run.out.find(", 4 wheel(s) on the ground at the end"), std::string::npos) << run.out;
}

// E102 is the circuit's copy with a pursuit speed limit on its event: the police chase the
// player's car round it as they do round the circuit, but every police car the event makes holds
// to the limit. Each second's police line gives every police vehicle out with its speed and whom
// it chases. In E102 a chasing car may be knocked past the limit for a moment by a car that hits
// it, never for two seconds in a row and never for more than a few of its seconds; the circuit
// itself (the same race, the same police, no limit) shows them well above it, second after second.
namespace {

struct RaceTypesPoliceSecond {
    int second = 0;
    double speed = 0.0;
    bool chasing = false;
};

// Each police vehicle's seconds (by the vehicle number the lines give it), from the police lines.
std::map<unsigned, std::vector<RaceTypesPoliceSecond>> RaceTypesPoliceSeconds(const std::string& out)
{
    std::map<unsigned, std::vector<RaceTypesPoliceSecond>> cars;
    for (const std::string& line : RaceTypesLines(out, "police: ")) {
        RaceTypesPoliceSecond s;
        int used = 0;
        if (std::sscanf(line.c_str(), "police: %d s:%n", &s.second, &used) != 1)
            continue;
        std::istringstream entries(line.substr(size_t(used)));
        for (std::string entry; std::getline(entries, entry, ';');) {
            unsigned vehicle = 0;
            char kind[16] = "";
            if (std::sscanf(entry.c_str(), " cop %15s %u at %lf m/s", kind, &vehicle, &s.speed) != 3 ||
                std::string(kind) != "car") {
                EXPECT_NE(entry.find("helicopter "), std::string::npos) << entry;
                continue;
            }
            s.chasing = entry.find(" m/s, chasing ") != std::string::npos;
            cars[vehicle].push_back(s);
        }
    }
    return cars;
}

} // namespace

TEST_F(RaceTypesProgram, TheEventsPursuitSpeedLimitHoldsItsChasingPoliceCarsToIt)
{
    constexpr double kMargin = 1.0; // m/s over the limit a car's own driving may reach
    constexpr int kCarriedFor = 6;  // seconds in a row over it that another car's push may last
    const double over = double(nrtools::kDemoPursuitSpeedLimit) + kMargin;

    const program_process::Finished limited = RunRace(nrtools::kDemoSpeedLimitedEvent);
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_NE(limited.out.find(std::string("race: \"") + nrtools::kDemoSpeedLimitedEvent + "\" starts"),
              std::string::npos)
        << limited.out;
    EXPECT_NE(limited.out.find("race: back to free roaming"), std::string::npos) << limited.out;
    const auto cars = RaceTypesPoliceSeconds(limited.out);
    ASSERT_FALSE(cars.empty()) << "no police car was out in the race\n" << limited.out;
    int mostChasing = 0;
    for (const auto& [vehicle, seconds] : cars) {
        SCOPED_TRACE("cop car " + std::to_string(vehicle));
        int chasing = 0, fast = 0, streak = 0;
        std::string onEnd; // the seconds that make a run over the limit longer than kCarriedFor
        const RaceTypesPoliceSecond* last = nullptr;
        for (const RaceTypesPoliceSecond& s : seconds) {
            if (!s.chasing) {
                last = nullptr;
                streak = 0;
                continue;
            }
            ++chasing;
            const bool follows = last != nullptr && last->second + 1 == s.second;
            streak = s.speed > over ? (follows ? streak + 1 : 1) : 0;
            if (s.speed > over) {
                ++fast;
                if (streak > kCarriedFor) {
                    char one[48];
                    std::snprintf(one, sizeof one, " %d s at %.1f m/s;", s.second, s.speed);
                    onEnd += one;
                }
            }
            last = &s;
        }
        // A car knocked past the limit, or wedged against a racer and carried along at its speed
        // for a few seconds (a cop and two racers locked together ran 12-13.6 m/s, the racers'
        // own speeds, for five seconds), is soon back within it.
        EXPECT_EQ(onEnd, "") << "over " << over << " m/s more than " << kCarriedFor << " seconds in a row";
        // A few of its seconds at most.
        EXPECT_LE(fast * 20, std::max(chasing, 20)) << fast << " of " << chasing << " second(s) over " << over << " m/s";
        mostChasing = std::max(mostChasing, chasing);
    }
    // The police chase the player's car for most of the race.
    EXPECT_GE(mostChasing, 100) << limited.out;

    // The circuit without the limit: its police chase faster than the limit, for seconds on end.
    const program_process::Finished free = RunRace("demo_circuit");
    ASSERT_EQ(free.status, 0) << free.err;
    int runsOver = 0;
    for (const auto& [vehicle, seconds] : RaceTypesPoliceSeconds(free.out))
        for (size_t i = 1; i < seconds.size(); ++i)
            runsOver += seconds[i].chasing && seconds[i - 1].chasing && seconds[i - 1].second + 1 == seconds[i].second &&
                                seconds[i].speed > over && seconds[i - 1].speed > over
                            ? 1
                            : 0;
    EXPECT_GE(runsOver, 20) << free.out;
}
