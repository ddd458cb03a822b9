// Color objects reading and writing their target clip's colour transform.
#include "MoxScriptCall.h"
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxScriptColour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxScriptColourTest = MoxScriptTest;

// Index 0 is alpha, then red, green and blue. The cases below show it: ab lands at index 0,
// 16711680 (0xFF0000) at 1, gb at 2, and a plain 255 at 3.
std::vector<int32_t> Channels(const MoxColourRecord& r)
{
    return {r.GetChannel(0), r.GetChannel(1), r.GetChannel(2), r.GetChannel(3)};
}

} // namespace

TEST_F(MoxScriptColourTest, SetRGBWritesTheOffsetsAndClearsTheMultipliersInAnyCase)
{
    // Each spelling gets a fresh clip, so a write made under an earlier name cannot satisfy the
    // checks for the next one.
    for (const char* name : {"setRGB", "SETRGB", "setrgb"}) {
        Clip* clip = Keep(new Clip(root));
        MoxScriptColour* c = Keep(new MoxScriptColour(clip));
        EXPECT_EQ(CallMethod(c, name, {Int(255)}), MoxValue::GetUndefined()) << name;
        EXPECT_EQ(Channels(clip->mColour.mAdd), (std::vector<int32_t>{0, 0, 0, 255})) << name;
        // Only the alpha multiplier keeps 255. With the other three at 0 the clip's own colours
        // drop out and the offsets alone give the colour, while its transparency is unchanged.
        EXPECT_EQ(Channels(clip->mColour.mMultiply), (std::vector<int32_t>{255, 0, 0, 0})) << name;
        EXPECT_TRUE(clip->mScriptControlled) << name;
        EXPECT_EQ(Text(CallMethod(c, "GetRGB")), "255") << name;
    }
}

TEST_F(MoxScriptColourTest, WithoutASpriteTargetNothingIsReadOrWritten)
{
    Clip* button = Keep(new Clip(root, kMoxInstButton));
    MoxScriptColour* onButton = Keep(new MoxScriptColour(button));
    MoxScriptColour* onObject = Keep(new MoxScriptColour(new MoxObject()));
    for (MoxScriptColour* c : {onButton, onObject}) {
        EXPECT_EQ(c->GetTarget(), nullptr);
        EXPECT_EQ(CallMethod(c, "getRGB"), MoxValue::GetUndefined());
        EXPECT_EQ(CallMethod(c, "setRGB", {Int(0xFF)}), MoxValue::GetUndefined());
    }
    EXPECT_EQ(Channels(button->mColour.mAdd), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(button->mScriptControlled);
    // The methods report the missing target; setRGB without an argument sets nothing.
    Clip* clip = Keep(new Clip(root));
    MoxScriptColour* c = Keep(new MoxScriptColour(clip));
    CallMethod(c, "setRGB");
    EXPECT_FALSE(clip->mScriptControlled);
    EXPECT_EQ(CallMethod(onButton, "getTransform"), MoxValue::GetUndefined());
    // The whole list is compared in order, so all the calls above may raise just these two
    // asserts. A new assert in getRGB or setRGB on a missing target would show up here.
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"pTemp", "pSprite"}));
}

TEST_F(MoxScriptColourTest, TransformsGoThroughTheEightNamedTerms)
{
    Clip* clip = Keep(new Clip(root));
    MoxScriptColour* c = Keep(new MoxScriptColour(clip));
    MoxValue* t = CallMethod(c, "getTransform");
    ASSERT_TRUE(t->isObject());
    std::string read;
    for (const char* n : {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"})
        read += std::string(n) + "=" + Text(Get(t, n)) + " ";
    EXPECT_EQ(read, "ra=255 ga=255 ba=255 aa=255 rb=0 gb=0 bb=0 ab=0 ");

    MoxObject* only = new MoxObject();
    // Out of range on purpose: 300 is stored as 255, and -5 further down as 0.
    Put(only, "ab", Int(300));
    CallMethod(c, "setTransform", {only});
    EXPECT_EQ(Channels(clip->mColour.mAdd), (std::vector<int32_t>{255, 0, 0, 0}));
    EXPECT_EQ(Channels(clip->mColour.mMultiply), (std::vector<int32_t>{255, 255, 255, 255}));
    EXPECT_TRUE(clip->mScriptControlled);
    // Values are converted before they are stored: the string "128" becomes 128 and 12.7 loses its
    // fraction to give 12. Terms the object lacks end at what the clip held before the call.
    MoxObject* all = new MoxObject();
    Put(all, "ab", Int(-5));
    Put(all, "ra", Str("128"));
    Put(all, "gb", Num(12.7f));
    CallMethod(c, "setTransform", {all});
    EXPECT_EQ(Channels(clip->mColour.mAdd), (std::vector<int32_t>{0, 0, 12, 0}));
    EXPECT_EQ(Channels(clip->mColour.mMultiply), (std::vector<int32_t>{255, 128, 255, 255}));
}

TEST_F(MoxScriptColourTest, NewColorFindsItsTargetByPathFromTheScriptsClip)
{
    Clip* menu = Keep(new Clip(root));
    menu->mName = "menu";
    Put(root, "menu", menu);
    // The name "c" is pushed first so that it still lies under the new object when SetVariable
    // runs. Arguments go below their count, and the class or method name goes on top.
    Run("Push \"c\", \"menu\", 1, \"Color\"\nNewObject\nSetVariable\n"
        "Push 16711680, 1, \"c\"\nGetVariable\nPush \"SetRgb\"\nCallMethod\nPop\nEnd\n",
        root, [&] {});
    MoxValue* c = Get(root, "c");
    ASSERT_NE(c, nullptr);
    // The kind is asserted before the cast, because static_cast checks nothing itself.
    ASSERT_EQ(c->getVtblIndex(), MoxVFT_ScriptColour);
    EXPECT_EQ(static_cast<MoxScriptColour*>(c)->GetTarget(), menu);
    EXPECT_EQ(Channels(menu->mColour.mAdd), (std::vector<int32_t>{0, 255, 0, 0}));
}
