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
        }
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
