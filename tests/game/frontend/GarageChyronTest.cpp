// The chyron: messages shown one by one on overlay level 901, the texture bundle kept until the
// last one has scrolled, a button-help message waiting while a customisation flow is up, and the
// showroom's now-playing text dropped at once after the showroom has started unloading.
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FEVinylEditFlows.h"
#include "tests/game/frontend/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Steps the chyron by hand with FE::UpdateChyron and reads the outcome from GetChyronStatus,
// CurrentChyronMessage and the calls recorded in movie.calls. The tests report the texture load
// and the end of scrolling themselves, so a message moves on only when a test says so. The
// chyron's state lives outside the fixture, which is why it is reset both before and after each
// test. Pushes compares whole strings, so this text has to match the recorded call exactly.
constexpr const char* kChyronPush = "_level0.gblPushScreen(OnlineChyron,901)";

class GarageChyron : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::ResetChyron();
    }
    void TearDown() override
    {
        FE::ResetChyron();
        // Runs after each test, so an ASSERT that ends the showroom test early cannot leave its
        // scene behind for the next one.
        FECarHeaven::Destroy();
        FrameworkFixture::TearDown();
    }
    size_t Pushes() const { return size_t(std::count(movie.calls.begin(), movie.calls.end(), std::string(kChyronPush))); }
    void Loaded()
    {
        // Reports the load only when the status does not show it yet, so a test works whether or
        // not posting has already finished the load.
        if (!FE::GetChyronStatus().texturesLoaded)
            FE::ChyronTexturesLoaded();
    }
};

} // namespace

TEST_F(GarageChyron, TwoMessagesShowOneAfterTheOtherAndTheTexturesGoAfterTheLast)
{
    FE::PostChyronMessage("first", 3, false);
    FE::PostChyronMessage("^second", 8, false);
    EXPECT_TRUE(FE::GetChyronStatus().active);
    EXPECT_EQ(FE::GetChyronStatus().pending, 2);
    Loaded();
    FE::UpdateChyron();
    ASSERT_NE(FE::CurrentChyronMessage(), nullptr);
    // Posted without a leading "^", the text comes back with one; the second message already has
    // its own and must not get another.
    EXPECT_STREQ(FE::CurrentChyronMessage()->text, "^first");
    EXPECT_TRUE(FE::GetChyronStatus().onScreen);
    EXPECT_EQ(Pushes(), 1u);
    FE::UpdateChyron(); // still scrolling
    EXPECT_EQ(Pushes(), 1u);

    FE::ChyronDoneScrolling();
    // Taking a message off and showing the next need separate updates: this one pops the screen,
    // and the push count goes from 1 to 2 only on the next.
    FE::UpdateChyron();
    EXPECT_FALSE(FE::GetChyronStatus().onScreen);
    EXPECT_TRUE(FE::GetChyronStatus().texturesLoaded); // one more to show
    EXPECT_TRUE(movie.Called("_level0.gblPopScreen(901)"));
    FE::UpdateChyron();
    ASSERT_NE(FE::CurrentChyronMessage(), nullptr);
    EXPECT_STREQ(FE::CurrentChyronMessage()->text, "^second"); // a "^" text unchanged
    EXPECT_FALSE(FE::GetChyronStatus().queued);
    EXPECT_EQ(Pushes(), 2u);

    FE::ChyronDoneScrolling();
    FE::UpdateChyron();
    EXPECT_FALSE(FE::GetChyronStatus().texturesLoaded);
    EXPECT_FALSE(FE::GetChyronStatus().active);
    FE::UpdateChyron();
    EXPECT_EQ(Pushes(), 2u);
}

TEST_F(GarageChyron, NothingShowsBeforeTheTexturesHaveLoadedAndNullPostsNothing)
{
    FE::PostChyronMessage(nullptr, 3, false);
    EXPECT_FALSE(FE::GetChyronStatus().active);
    FE::PostChyronMessage("notice", 3, false);
    // If posting has already loaded the textures there is no waiting to observe, so only the push
    // below is checked.
    if (!FE::GetChyronStatus().texturesLoaded) {
        FE::UpdateChyron();
        EXPECT_EQ(Pushes(), 0u);
        FE::ChyronTexturesLoaded();
    }
    FE::UpdateChyron();
    EXPECT_EQ(Pushes(), 1u);
}

TEST_F(GarageChyron, AButtonHelpMessageWaitsWhileACustomisationFlowIsUp)
{
    {
        // The flow lives only inside this block. While it exists messages that ask to wait are
        // held, and its destructor at the closing brace lets the held one through.
        FEVinylSelectStateManager catalogue;
        EXPECT_FALSE(FE::IsChyronAllowedByFlows());
        FE::PostChyronMessage("press", 3, true);
        Loaded();
        FE::UpdateChyron();
        EXPECT_TRUE(FE::GetChyronStatus().waiting);
        EXPECT_EQ(Pushes(), 0u);
        FE::UpdateChyron();
        EXPECT_EQ(Pushes(), 0u);
    }
    EXPECT_TRUE(FE::IsChyronAllowedByFlows());
    FE::UpdateChyron();
    EXPECT_FALSE(FE::GetChyronStatus().waiting);
    EXPECT_EQ(Pushes(), 1u);
}

TEST_F(GarageChyron, ANowPlayingMessageIsDroppedAtOnceAfterTheShowroomStartedUnloading)
{
    FECarHeaven::Create();
    EXPECT_FALSE(FE::GetChyronStatus().suppressNowPlaying);
    FE::PostChyronMessage("Track A", FE::kNowPlayingChyron, false);
    Loaded();
    FE::UpdateChyron();
    FE::UpdateChyron();
    EXPECT_TRUE(FE::GetChyronStatus().onScreen); // scrolls while the showroom is there
    FE::ChyronDoneScrolling();
    FE::UpdateChyron();

    FECarHeaven::Destroy();
    EXPECT_TRUE(FE::GetChyronStatus().suppressNowPlaying);
    FE::PostChyronMessage("Track B", FE::kNowPlayingChyron, false);
    FE::PostChyronMessage("friend online", 3, false);
    Loaded();
    // Two updates are needed for Track B: this one makes it current, the next drops it with no
    // ChyronDoneScrolling call. The message queued behind it shows that the queue then goes on.
    FE::UpdateChyron();
    ASSERT_NE(FE::CurrentChyronMessage(), nullptr);
    EXPECT_EQ(FE::CurrentChyronMessage()->type, FE::kNowPlayingChyron);
    FE::UpdateChyron(); // dropped without waiting for the movie
    EXPECT_FALSE(FE::GetChyronStatus().onScreen);
    FE::UpdateChyron();
    ASSERT_NE(FE::CurrentChyronMessage(), nullptr);
    EXPECT_EQ(FE::CurrentChyronMessage()->type, 3);
    FE::UpdateChyron();
    EXPECT_TRUE(FE::GetChyronStatus().onScreen); // other types still scroll
}

TEST_F(GarageChyron, InterruptAndHideTakeTheBannerOff)
{
    FE::PostChyronMessage("a", 3, false);
    Loaded();
    FE::UpdateChyron();
    ASSERT_TRUE(FE::GetChyronStatus().onScreen);
    FE::InterruptChyron();
    EXPECT_FALSE(FE::GetChyronStatus().onScreen);
    EXPECT_TRUE(FE::GetChyronStatus().interrupted);
    FE::HideChyron();
    EXPECT_FALSE(FE::GetChyronStatus().interrupted);
}
