// The drive to a stand: its points are read from "X,Z/X,Z,S/..." (S a speed, 0 a halt) and the switch drives through the
// keyboard of an input script, so it is refused without one.
#include "game/shell/ArgumentList.h"
#include "game/shell/DriveToRun.h"
#include "game/shell/RunSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DriveToRun, ItsPointsAreReadAsPairsAndAMalformedListIsRefused)
{
    struct Case {
        std::string text;
        bool ok;
        std::vector<DriveToRun::Point> points;
    } cases[] = {
        {"0,70", true, {{0.0f, 70.0f}}},
        {"-1.75,185/-9,117.5/-1.5,115", true, {{-1.75f, 185.0f}, {-9.0f, 117.5f}, {-1.5f, 115.0f}}},
        {"", false, {}},
        {"5", false, {}},
        {"5,", false, {}},
        {",5", false, {}},
        {"1,2/", false, {}},
        {"1,2//3,4", false, {}},
        {"1,2;3,4", false, {}},
        {"460,-105.25,28/470,-105.25,0/480,-105", true,
         {{460.0f, -105.25f, 28.0f}, {470.0f, -105.25f, 0.0f}, {480.0f, -105.0f, -1.0f}}},
        {"1,2,", false, {}},
        {"1,2,3,4", false, {}},
        {"1,2,-3", false, {}},
        {"1,2,81", false, {}},
        {"1,2,nan", false, {}},
        {"1,2,3;3,4", false, {}},
        {"nan,2", false, {}},
        {"1,inf", false, {}},
        // What a leg does with the traffic, after a speed; a halt's wait; the last point a plain stand.
        {"0,0,30,pass/10,0,20,ram:2/20,0,0,wait:90/30,0", true,
         {{0.0f, 0.0f, 30.0f, DriveToRun::Traffic::kPass},
          {10.0f, 0.0f, 20.0f, DriveToRun::Traffic::kRam, 2},
          {20.0f, 0.0f, 0.0f, DriveToRun::Traffic::kNone, 0, 90.0f},
          {30.0f, 0.0f}}},
        {"0,0,30,pass:4/1,1", true, {{0.0f, 0.0f, 30.0f, DriveToRun::Traffic::kPass, 4}, {1.0f, 1.0f}}},
        {"0,0,30,pass", false, {}},
        {"0,0,0,pass/1,1", false, {}},
        {"0,0,30,push/1,1", false, {}},
        {"0,0,30,pass:0/1,1", false, {}},
        {"0,0,30,pass:7/1,1", false, {}},
        {"0,0,30,pass:12/1,1", false, {}},
        {"0,0,30,wait:5/1,1", false, {}},
        {"0,0,0,wait:0/1,1", false, {}},
        {"0,0,0,wait:601/1,1", false, {}},
        {"0,0,0,wait:/1,1", false, {}},
        {"0,0,0,wait:5x/1,1", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<DriveToRun::Point> points;
        ASSERT_EQ(DriveToRun::ParsePoints(c.text, &points), c.ok) << "\"" << c.text << "\"";
        if (!c.ok)
            continue;
        ASSERT_EQ(points.size(), c.points.size()) << c.text;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.points[i].x) << c.text << " point " << i;
            EXPECT_EQ(points[i].z, c.points[i].z) << c.text << " point " << i;
            EXPECT_EQ(points[i].speed, c.points[i].speed) << c.text << " point " << i;
            EXPECT_EQ(points[i].traffic, c.points[i].traffic) << c.text << " point " << i;
            EXPECT_EQ(points[i].placed, c.points[i].placed) << c.text << " point " << i;
            EXPECT_EQ(points[i].halt, c.points[i].halt) << c.text << " point " << i;
        }
    }
}

// The traffic car a leg along the x axis from the origin goes for, and the point it steers for:
// the nearest ahead within reach that does not come against the way; a pass aims a lane to the
// car's left (z up), or to its right when it drives left of the leg's line, and keeps the leg's
// line when the car already drives a lane or more off it.
TEST(DriveToRun, ATrafficLegGoesForTheNearestCarAheadThatGoesItsWay)
{
    using DriveToRun::Traffic;
    using DriveToRun::TrafficCar;
    struct Case {
        const char* what;
        Traffic traffic;
        std::vector<TrafficCar> cars;
        int chosen;
        float aimX, aimZ;
    } cases[] = {
        {"none", Traffic::kPass, {}, -1, 0.0f, 0.0f},
        {"behind", Traffic::kPass, {{-20.0f, 0.0f, 15.0f, 0.0f}}, -1, 0.0f, 0.0f},
        {"too far on", Traffic::kPass, {{160.0f, 0.0f, 15.0f, 0.0f}}, -1, 0.0f, 0.0f},
        {"too far aside", Traffic::kPass, {{50.0f, 12.0f, 15.0f, 0.0f}}, -1, 0.0f, 0.0f},
        {"oncoming", Traffic::kPass, {{50.0f, 3.5f, -15.0f, 0.0f}}, -1, 0.0f, 0.0f},
        {"the nearer of two", Traffic::kPass, {{90.0f, 0.0f, 15.0f, 0.0f}, {40.0f, 0.0f, 15.0f, 0.0f}}, 1, 60.0f, 3.5f},
        {"a standing car", Traffic::kPass, {{40.0f, -3.5f, 0.0f, 0.0f}}, 0, 60.0f, 0.0f},
        {"left of the line: passed on its right", Traffic::kPass, {{40.0f, 3.5f, 15.0f, 0.0f}}, 0, 60.0f, 0.0f},
        {"less than a lane left", Traffic::kPass, {{40.0f, 2.0f, 15.0f, 0.0f}}, 0, 60.0f, -1.5f},
        {"less than a lane right", Traffic::kPass, {{40.0f, -3.0f, 15.0f, 0.0f}}, 0, 60.0f, 0.5f},
        {"two lanes left: the line kept", Traffic::kPass, {{40.0f, 7.0f, 15.0f, 0.0f}}, 0, 60.0f, 0.0f},
        {"two lanes right: the line kept", Traffic::kPass, {{40.0f, -7.0f, 15.0f, 0.0f}}, 0, 60.0f, 0.0f},
        {"a lane and a half left: the line kept", Traffic::kPass, {{40.0f, 5.25f, 15.0f, 0.0f}}, 0, 60.0f, 0.0f},
        {"a ram", Traffic::kRam, {{40.0f, 3.5f, 15.0f, 0.0f}}, 0, 40.0f, 3.5f},
        {"a ram, oncoming", Traffic::kRam, {{40.0f, 0.0f, -15.0f, 0.0f}}, -1, 0.0f, 0.0f},
        {"no traffic asked for", Traffic::kNone, {{40.0f, 0.0f, 15.0f, 0.0f}}, -1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float x = 0.0f, z = 0.0f;
        EXPECT_EQ(DriveToRun::TrafficTarget(c.traffic, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, c.cars, &x, &z), c.chosen)
            << c.what;
        if (c.chosen < 0)
            continue;
        EXPECT_FLOAT_EQ(x, c.aimX) << c.what;
        EXPECT_FLOAT_EQ(z, c.aimZ) << c.what;
    }
}

TEST(DriveToRun, TheSwitchNeedsItsPointsAndAnInputScript)
{
    struct Case {
        std::vector<std::string> words;
        bool ok;
        std::string said; // part of the error when refused
    } cases[] = {
        {{"nightrun", "--input-script", "keys.txt", "--drive-to", "0,70/1,60"}, true, ""},
        {{"nightrun", "--drive-to", "0,70", "--input-script", "keys.txt"}, true, ""},
        {{"nightrun", "--drive-to", "0,70"}, false, "needs one"},
        {{"nightrun", "--input-script", "keys.txt", "--drive-to"}, false, "needs points"},
        {{"nightrun", "--input-script", "keys.txt", "--drive-to", "0;70"}, false, "needs points"},
    };
    for (const Case& c : cases) {
        shelltest::Args args(c.words);
        RunSwitches s;
        std::string error;
        ASSERT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.back();
        if (c.ok)
            EXPECT_EQ(s.driveTo, c.words[c.words[1] == "--drive-to" ? 2 : 4]);
        else
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}
