/*
 * Checks the walk that flattens a tree of instances into an ordered list of draw entries, and the
 * render tree that holds references to root items. The cases build nodes through a RenderScope on
 * top of a RecordingHost and mostly compare the text of Order() or Frame() with an expected list.
 * In that text L is the level, m the mask level an entry is drawn at, and p is 1 for an entry that
 * opens a mask, -1 for one that closes it and 0 for plain content.
 */
#include "packages/mox/player/RenderFixtures.h"

#include <gtest/gtest.h>

using namespace moxtest;

// Level 0 holds the content of most cases.
class MoxRenderWalk : public ::testing::Test {
protected:
    // The scope is built on the host, so host has to stay declared before scope: members are
    // constructed in declaration order and destroyed in reverse.
    MoxRenderWalk() : scope(host) { level0 = scope.Sprite(nullptr, 0); }
    RecordingHost host;
    RenderScope scope;
    TreeNode* level0;
};

TEST_F(MoxRenderWalk, TimelineMaskDrawsAroundTheDepthsItClips)
{
    // Clip depth 3 covers depths 2 and 3, which draw at mask level 1. Depth 4 lies beyond it, so
    // the mask is drawn a second time with p-1 before shape 4.
    scope.Shape(level0, 1, 1, /*clipDepth*/ 3);
    scope.Shape(level0, 2, 2);
    scope.Shape(level0, 3, 3);
    scope.Shape(level0, 4, 4);
    EXPECT_EQ(scope.Order(), "1 L0 m0 p1\n"
                             "2 L0 m1 p0\n"
                             "3 L0 m1 p0\n"
                             "1 L0 m0 p-1\n"
                             "4 L0 m0 p0\n");
}

TEST_F(MoxRenderWalk, TimelineMaskEndingTheListClosesAtTheEnd)
{
    scope.Shape(level0, 1, 1);
    // No sibling lies beyond depth 9, so the end of the list has to close the mask. Both shapes of
    // the mask sprite are drawn to open it and again, in the same order, to close it.
    TreeNode* mask = scope.Sprite(level0, 2, /*clipDepth*/ 9);
    scope.Shape(mask, 1, 20);
    scope.Shape(mask, 2, 21)->item->SetVisible(false); // still part of the mask
    scope.Shape(level0, 3, 3);
    EXPECT_EQ(scope.Order(), "1 L0 m0 p0\n"
                             "20 L0 m0 p1\n"
                             "21 L0 m0 p1\n"
                             "3 L0 m1 p0\n"
                             "20 L0 m0 p-1\n"
                             "21 L0 m0 p-1\n");
}

// A mask whose next sibling lies beyond its clip depth masks nothing; the group is the mask
// alone, and the mask level is back to its entry value afterwards.
TEST_F(MoxRenderWalk, MaskWithNothingInItsRangeIsAGroupOfItsOwn)
{
    scope.Shape(level0, 1, 1, /*clipDepth*/ 1);
    scope.Shape(level0, 2, 2);
    EXPECT_EQ(scope.Order(), "1 L0 m0 p1\n"
                             "1 L0 m0 p-1\n"
                             "2 L0 m0 p0\n");
}

TEST_F(MoxRenderWalk, InvisibleInstancesAndTheirChildrenAddNothing)
{
    TreeNode* hidden = scope.Sprite(level0, 1);
    // This shape stays visible itself; hiding its parent is enough to drop it.
    scope.Shape(hidden, 1, 10);
    hidden->item->SetVisible(false);
    scope.Shape(level0, 2, 2)->item->SetVisible(false);
    scope.Shape(level0, 3, 3);
    EXPECT_EQ(scope.Order(), "3 L0 m0 p0\n");
}

TEST_F(MoxRenderWalk, ScriptMaskDrawsTheMaskClipAroundTheContent)
{
    TreeNode* clip = scope.Sprite(level0, 1);
    scope.Shape(clip, 1, 10);
    // The mask clip sits at depth 2, after the content, yet its shape has to come out before shape
    // 10 and must not appear again at its own place in the list.
    TreeNode* maskClip = scope.Sprite(level0, 2);
    scope.Shape(maskClip, 1, 30);
    const MoxMatrix2x3 at = {1, 0, 0, 1, 0, 0};
    maskClip->item->SetMaskMatrix(true, &at); // a script mask is drawn only through its clip
    clip->item->SetHasMask(true, maskClip->item);
    // The link is set on the node as well as on the item, since the tree nodes and the render
    // items are separate objects.
    clip->mask = maskClip;
    scope.Shape(level0, 3, 3);
    EXPECT_EQ(scope.Order(), "30 L0 m0 p1\n"
                             "10 L0 m1 p0\n"
                             "30 L0 m0 p-1\n"
                             "3 L0 m0 p0\n");
}

TEST_F(MoxRenderWalk, LevelMaskSelectsLevels)
{
    scope.Shape(level0, 1, 1);
    TreeNode* level1 = scope.Sprite(nullptr, 1);
    scope.Shape(level1, 1, 11);
    TreeNode* level33 = scope.Sprite(nullptr, 33);
    scope.Shape(level33, 1, 31);
    struct Case {
        uint32_t mask;
        const char* order;
    };
    // Bit n selects level n, and levels 32 apart share a bit: 33 % 32 is 1, so mask 2 picks both
    // level 1 and level 33.
    for (const Case& c : {Case{0u, ""}, Case{1u, "1 L0 m0 p0\n"}, Case{2u, "11 L1 m0 p0\n31 L33 m0 p0\n"},
                          Case{~0u, "1 L0 m0 p0\n11 L1 m0 p0\n31 L33 m0 p0\n"}})
        EXPECT_EQ(scope.Order(c.mask), c.order) << "mask " << c.mask;
    // The level is taken modulo 32 when the list is drawn: a mask of 2 draws level 33.
    scope.draws.clear();
    // Draws the list left by the last Order call, which was built with all bits set, so here the
    // selection happens while drawing and not while building.
    RenderFrameList(2u);
    EndRenderFrameList();
    EXPECT_EQ(scope.draws, (std::vector<std::string>{"unit 11 L1 m0 p0", "unit 31 L33 m0 p0"}));
}

// Sprites hand their render-flags text to the host around their children; an empty text makes
// no call.
TEST_F(MoxRenderWalk, RenderFlagsBracketTheChildren)
{
    TreeNode* plain = scope.Sprite(level0, 1);
    scope.Shape(plain, 1, 1);
    TreeNode* flagged = scope.Sprite(level0, 2);
    scope.Shape(flagged, 1, 2);
    static_cast<MoxRenderItemSprite*>(flagged->item)->RenderFlags() = "glow";
    // With this hook cleared, the calls compared below come down to the flags pair. The calls made
    // while building the tree are dropped next for the same reason.
    gMoxFuncs.pfnSetColourTransform = nullptr;
    host.TakeCalls();
    scope.Order();
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"PushRenderFlags glow", "PopRenderFlags glow"}));
}

TEST_F(MoxRenderWalk, RenderTreeKeepsFirstRootItems)
{
    MoxBCRenderTree* tree = new MoxBCRenderTree();
    TreeNode* level1 = scope.Sprite(nullptr, 1);
    TreeNode* child = scope.Shape(level1, 1, 1);
    EXPECT_EQ(tree->Manager_Attach(child->Handle()), level1->Handle()) << "the parent";
    // A node without a parent answers with the sibling before it. Only level0, which has neither,
    // gets nullptr and becomes a root item.
    EXPECT_EQ(tree->Manager_Attach(level1->Handle()), level0->Handle()) << "the previous sibling";
    EXPECT_EQ(tree->Manager_Attach(level0->Handle()), nullptr);
    EXPECT_EQ(tree->GetRootItemCount(), 1);
    tree->Manager_SetRoot(level0->Handle()); // already at the head: nothing added
    EXPECT_EQ(tree->GetRootItemCount(), 1);
    tree->Manager_SetRoot(level1->Handle());
    tree->Manager_SetRoot(level1->Handle()); // not the head: appended again
    EXPECT_EQ(tree->GetRootItemCount(), 3);
    EXPECT_EQ(tree->GetRootItem(1), level1->item);
    // One reference belongs to the node and one to each of the two root entries; deleting the tree
    // gives the latter two back.
    EXPECT_EQ(level1->item->GetRefCount(), 3);
    tree->Manager_MarkDeleted(child->item);
    EXPECT_TRUE(child->item->IsDeletionMarked());
    tree->Manager_Revive(child->Handle());
    EXPECT_FALSE(child->item->IsDeletionMarked());
    delete tree;
    EXPECT_EQ(level1->item->GetRefCount(), 1);
}

// Entries take the transform of the instance and its parents, inner first.
TEST(MoxRenderWalkTransform, EntriesCarryTheCombinedTransform)
{
    // Both ways of combining transforms, the transform stack and the rendering context, have to
    // produce the same entry text.
    for (bool direct : {false, true}) {
        gMoxOptions = direct ? MOX_OPT_TRANSFORMSTACK : 0;
        RecordingHost h;
        RenderScope s(h);
        TreeNode* level = s.Sprite(nullptr, 0);
        TreeNode* clip = s.Sprite(level, 1);
        *clip->item->GetMatrixForWrite() = MoxMatrix2x3{2, 0, 0, 2, 100, 0};
        clip->item->GetColourTransformForWrite()->mMultiply.SetChannel(0, 128);
        TreeNode* shape = s.Shape(clip, 1, 5);
        *shape->item->GetMatrixForWrite() = MoxMatrix2x3{1, 0, 0, 1, 3, 4};
        // The shape's offset (3, 4) is scaled by 2 and then moved by (100, 0), giving (106, 8).
        // Multiply channel 0 is the top byte, so 128 shows as 80 in 80FFFFFF.
        EXPECT_EQ(s.Frame(), "L0 m0 p0 geometry 0x5 item=1 char=1 M[2 0 0 2 106 8 0] cx[80FFFFFF 00000000]\n")
            << (direct ? "transform stack" : "rendering context");
        // Both stacks are checked on each pass, so a push without its pop shows up whichever path
        // was taken.
        EXPECT_TRUE(MoxTransformStack::IsEmpty());
        EXPECT_EQ(MoxGetRenderingContext().GetMatrixDepth(), 0);
        // The options are global and would otherwise carry over into later tests.
        gMoxOptions = 0;
    }
}

