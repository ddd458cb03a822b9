// The demo content's movies played by the whole runtime: the menu shows its title and buttons
// and a click on a button selects it; the HUD's number counts up frame by frame.
#include "demo/DemoMovies.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxInputDispatch.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/player/MoxTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

constexpr int32_t kDemoMoviePool = 256 * 1024;

class MoxDemoMoviesTest : public ::testing::Test {
protected:
    MoxDemoMoviesTest()
    {
        MoxInitAllocator(kDemoMoviePool, kDemoMoviePool, kDemoMoviePool, kDemoMoviePool);
        MoxStartup(nullptr, true);
        movies.answerAtOnce = true;
        for (nrtools::DemoMovie& m : nrtools::DemoMovies())
            movies.movies[m.name] = std::move(m.image);
    }
    ~MoxDemoMoviesTest() override
    {
        MoxShutdown();
        MoxShutdownAllocator();
        host.TakeDebugLines();
    }
    std::string Variable(const char* path)
    {
        char out[64] = {};
        MoxGetVariable(path, out, sizeof out);
        return out;
    }

    RecordingHost host;
    MovieHost movies;
};

} // namespace

TEST_F(MoxDemoMoviesTest, TheMenuShowsItsButtonsAndAClickSelectsOne)
{
    MoxLoadMovie(nrtools::kDemoMenuMovie, "_level0");
    MoxUpdate(5, ~0u);
    MoxUpdate(33, ~0u);
    EXPECT_EQ(Variable("selected"), "none");
    EXPECT_EQ(Variable("title.text"), "NIGHTRUN");
    EXPECT_EQ(Variable("startLabel.text"), "Start race");
    EXPECT_EQ(Variable("quitLabel.text"), "Quit");
    MoxCIH* start = MoxHitTestButtons(300, 220);
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start->GetName().CStr(), "start");
    MoxCIH* quit = MoxHitTestButtons(300, 280);
    ASSERT_NE(quit, nullptr);
    EXPECT_STREQ(quit->GetName().CStr(), "quit");
    EXPECT_EQ(MoxHitTestButtons(100, 100), nullptr);
    // Pointer over "quit", pressed, released.
    MoxSetMousePosition(300, 280);
    MoxUpdate(33, ~0u);
    EXPECT_EQ(MoxGetCurrentAnimationTarget()->pFocusButton, quit) << "the pointer over it gives it the focus";
    MoxAddInput(0, 0, 1);
    MoxUpdate(33, ~0u);

    MoxAddInput(0, 1, 1);
    MoxUpdate(33, ~0u);
    EXPECT_EQ(Variable("selected"), "none") << "the release queues the button's actions";
    MoxUpdate(33, ~0u); // the next frame runs them
    EXPECT_EQ(Variable("selected"), "quit");
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
}

TEST_F(MoxDemoMoviesTest, TheHudsNumberCountsUpEveryFrame)
{
    MoxLoadMovie(nrtools::kDemoHudMovie, "_level0");
    MoxUpdate(5, ~0u); // placed: frame 0 sets the number to 0
    EXPECT_EQ(Variable("speed"), "0");
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        MoxUpdate(33, ~0u);
        seen.push_back(Variable("speed"));
    }
    // Frame 1 counts; frame 2 jumps back to frame 1, whose count runs at once: one a frame.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Variable("speedText.text"), "6") << "the text shows the number it is bound to";
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{});
}
