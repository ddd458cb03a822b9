/*
 * Checks a movie's frame labels and frame scripts on an image built in memory. Make() describes a
 * timeline, writes it out as an image with constants and fixes that up into an animation, so a
 * test calls it first and then works on animation->movie. Scripts run against root, and their
 * effect is read back from its variable.
 */
#include "packages/mox/script/MoxScriptFixture.h"

#include "packages/mox/player/MoxMovieFrames.h"

#include <gtest/gtest.h>

#include <string>

using namespace moxtest;

namespace {

struct MovieFramesTest : MoxScriptTest {
    // A timeline of six frames: "lap" labels frames 2 and 5, frame 1 holds two scripts.
    void Make()
    {
        MovieDescription d;
        d.timeline.frames.resize(6);
        std::string error;
        d.timeline.frames[1].controls.push_back(
            MovieControl::DoAction(nrtools::AssembleActions("Push \"order\", \"a\"\nSetVariable\nEnd\n", &error)));
        d.timeline.frames[1].controls.push_back(MovieControl::FrameLabel("pit"));
        // The name is pushed twice: GetVariable swaps the upper one for its value, so "a" + "b" is
        // stored under the lower one. Run the other way round, the two scripts would end on "a".
        d.timeline.frames[1].controls.push_back(MovieControl::DoAction(nrtools::AssembleActions(
            "Push \"order\"\nPush \"order\"\nGetVariable\nPush \"b\"\nAdd2\nSetVariable\nEnd\n", &error)));
        d.timeline.frames[2].controls.push_back(MovieControl::FrameLabel("lap"));
        d.timeline.frames[5].controls.push_back(MovieControl::FrameLabel("lap"));
        ASSERT_EQ(error, "");
        movie = nrtools::WriteMovieImage(d);
        animation = MoxAnimation::FixUp(movie.image.data(), movie.image.size(), movie.constants.data(),
                                        movie.constants.size(), 1, nullptr);
        ASSERT_NE(animation, nullptr);
    }
};

} // namespace

TEST_F(MovieFramesTest, LabelsMapToTheirLastFrameWhateverTheCase)
{
    Make();
    const MoxMovie& m = animation->movie;
    EXPECT_EQ(m.labelToFrame("lap"), 5);
    EXPECT_EQ(m.labelToFrame("LAP"), 5);
    EXPECT_EQ(m.labelToFrame("Pit"), 1);
    EXPECT_EQ(m.labelToFrame("box"), -1);
    EXPECT_EQ(m.labelToFrame(nullptr), -1);
    MoxMovie unloaded{};
    EXPECT_EQ(unloaded.labelToFrame("lap"), -1);
    // Exactly one line: the unknown name and the null name above answered -1 without a report.
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"WARNING: MoxMovie::labelToFrame: movie not yet loaded\n"});
}

TEST_F(MovieFramesTest, FrameActionsRunInOrderForTheTarget)
{
    Make();
    MoxRunFrameActions(animation->movie, root, 1, nullptr);
    EXPECT_EQ(Text(Get(root, "order")), "ab");
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    // Frames count from 0, so 6 is one past the last of the six.
    MoxRunFrameActions(animation->movie, root, 6, nullptr);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"nFrame >= 0 && nFrame < (int)nFrames"});
    EXPECT_EQ(Text(Get(root, "order")), "ab");
}
