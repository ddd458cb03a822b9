// The front-end switch: the player plays the front end, so its main menu waits for the player's
// choice; the shell says so to the front end through its seam. It goes with a race (the race
// starts once the player's choice has the game roaming free), not with a pursuit's script.
#include "game/shell/ArgumentList.h"
#include "game/shell/RunSwitches.h"
#include "game/shell/ShellStartup.h"
#include "game/shell/public/IShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FrontEndSwitch, TheMainMenuWaitsForThePlayerWithItAndItDoesNotGoWithAPursuit)
{
    struct Case {
        std::vector<std::string> words;
        bool ok;
        bool frontEnd;
        std::string said; // part of the error when refused
    } cases[] = {
        {{"nightrun"}, true, false, ""},
        {{"nightrun", "--front-end"}, true, true, ""},
        {{"nightrun", "--front-end", "--race", "demo_sprint"}, true, true, ""},
        {{"nightrun", "--pursuit", "escape", "--front-end"}, false, false, "not with --pursuit"},
    };
    for (const Case& c : cases) {
        shelltest::Args args(c.words);
        RunSwitches s;
        std::string error;
        ASSERT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.back();
        if (c.ok)
            EXPECT_EQ(s.frontEnd, c.frontEnd) << c.words.back();
        else
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    InstallShellStartup();
    EXPECT_FALSE(Seam<IShell>::Get().FrontEndWaitsForPlayer());
    SetFrontEndWaitsForPlayer(true);
    EXPECT_TRUE(Seam<IShell>::Get().FrontEndWaitsForPlayer());
    SetFrontEndWaitsForPlayer(false);
    EXPECT_FALSE(Seam<IShell>::Get().FrontEndWaitsForPlayer());
    Seam<IShell>::Install(nullptr);
}

// Pictures of the front end's screens: --picture-screens goes with the GL device and a pictures
// folder, with or without a frame list; without the folder, or on the null device, it is refused.
TEST(FrontEndSwitch, ScreenPicturesNeedTheGlDeviceAndAFolder)
{
    struct Case {
        std::vector<std::string> words;
        bool ok;
        std::string said; // part of the error when refused
    } cases[] = {
        {{"nightrun", "--device", "gl", "--pictures", "shots", "--picture-screens"}, true, ""},
        {{"nightrun", "--device", "gl", "--pictures", "shots", "--picture-frames", "5", "--picture-screens"}, true, ""},
        {{"nightrun", "--device", "gl", "--picture-screens"}, false, "go together"},
        {{"nightrun", "--picture-screens", "--pictures", "shots"}, false, "need --device gl"},
        {{"nightrun", "--device", "gl", "--pictures", "shots"}, false, "go together"},
    };
    for (const Case& c : cases) {
        shelltest::Args args(c.words);
        RunSwitches s;
        std::string error;
        ASSERT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << error;
        if (c.ok)
            EXPECT_TRUE(s.pictureScreens);
        else
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}
