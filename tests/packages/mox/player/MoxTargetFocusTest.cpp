/*
 * Checks the input mask and the focus text of a Mox target. The fixture makes a fresh target
 * current for each case, the free functions then act on it, and the cases read its animation
 * target's fields directly.
 */
#include "packages/mox/script/MoxScriptFixture.h"

#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace moxtest;

namespace {

struct FocusTest : MoxScriptTest {
    MoxTarget* target = nullptr;
    FocusTest()
    {
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
    }
    ~FocusTest() override { MoxTargetDestroy(target); }
};

} // namespace

TEST_F(FocusTest, InputMaskTakesOnlyAMovieClip)
{
    Clip* panel = Keep(new Clip(root));
    Put(root, "panel", panel);
    Clip* button = Keep(new Clip(root, kMoxInstButton));
    Put(root, "ok", button);
    EXPECT_TRUE(MoxSetInputMask("panel"));
    EXPECT_EQ(target->pAnimationTarget->pInputMask, panel);
    // A refused path, whether it names a button or no clip, leaves the earlier mask in place.
    EXPECT_FALSE(MoxSetInputMask("ok"));
    EXPECT_FALSE(MoxSetInputMask("missing"));
    EXPECT_EQ(target->pAnimationTarget->pInputMask, panel);
    EXPECT_TRUE(MoxSetInputMask(nullptr));
    EXPECT_EQ(target->pAnimationTarget->pInputMask, nullptr);
    EXPECT_EQ(panel->getRefCount(), 2u); // the test and root hold it; the mask let go
}

TEST_F(FocusTest, FocusTextIsCutAndTerminated)
{
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(MoxHasFocus());
    MoxGetFocusText(text, sizeof text);
    EXPECT_STREQ(text, "");
    MoxValue* label = Keep(MoxStringValue::Create("Continue race"));
    label->AddRef();
    target->pAnimationTarget->pFocusButton = label;
    EXPECT_TRUE(MoxHasFocus());
    // Size 5 leaves room for four characters and the terminator, so the 'x' fill at text[5] must
    // survive.
    MoxGetFocusText(text, 5);
    EXPECT_STREQ(text, "Cont");
    EXPECT_EQ(text[5], 'x');
}
