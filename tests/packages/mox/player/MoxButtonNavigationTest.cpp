#include "packages/mox/script/MoxScriptFixture.h"

#include "packages/mox/player/MoxButtonNavigation.h"

#include <gtest/gtest.h>

#include <string>

using namespace moxtest;

TEST(MoxButtonNavigation, GridNames)
{
    struct Case {
        const char* name;
        bool grid;
        int32_t x, y;
    };
    const Case cases[] = {
        {"btn12_3", true, 12, 3}, {"b2_2", true, 2, 2}, {"7_0", true, 7, 0}, {"btn_3", false, 0, 0},
        {"btn3", false, 0, 0},    {"b2_", false, 0, 0}, {"_3", false, 0, 0}, {"b1_99999999", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        EXPECT_EQ(MoxParseGridName(c.name, &x, &y), c.grid) << c.name;
        if (c.grid) {
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(y, c.y) << c.name;
        }
    }
    EXPECT_FALSE(MoxParseGridName(nullptr, nullptr, nullptr));
}

TEST(MoxButtonNavigation, DistanceAlongPlusTenTimesAcross)
{
    EXPECT_EQ(MoxNavigationDistance(kMoxNavRight, 2, 2, 3, 2), 1);
    EXPECT_EQ(MoxNavigationDistance(kMoxNavRight, 2, 2, 3, 1), 11);
    EXPECT_EQ(MoxNavigationDistance(kMoxNavRight, 2, 2, 1, 2), -1);
    EXPECT_EQ(MoxNavigationDistance(kMoxNavUp, 2, 2, 4, 1), 21);
    EXPECT_EQ(MoxNavigationDistance(kMoxNavDown, 2, 2, 2, 1), -1);
    EXPECT_EQ(MoxNavigationDistance(kMoxNavLeft, 2, 2, 0, 3), 12);
    EXPECT_EQ(MoxNavigationDistance(99, 2, 2, 0, 3), -1);
}

namespace {

struct NavigationTest : MoxScriptTest {
    Clip* menu = nullptr;
    Clip* Button(Clip* parent, const char* name)
    {
        Clip* b = Keep(new Clip(parent, kMoxInstButton));
        b->mName = name;
        Put(parent, name, b);
        return b;
    }
    NavigationTest()
    {
        menu = Keep(new Clip(root));
        menu->mName = "menu";
        Put(root, "menu", menu);
    }
};

} // namespace

TEST_F(NavigationTest, RightPicksTheSameRowAndNeverGoesBack)
{
    Clip* b22 = Button(menu, "b2_2");
    Button(menu, "b3_1");
    Clip* b32 = Button(menu, "b3_2");
    Button(menu, "b1_2");
    Put(menu, "title", Keep(new Clip(menu, kMoxInstButton))); // not a grid name
    EXPECT_EQ(MoxFindNearestButton(kMoxNavRight, menu, b22, nullptr), b32);
    Clip* b41 = Button(menu, "b4_1");
    Clip* b20 = Button(menu, "b2_0");
    // Up: the smallest |dy| + 10 |dx| among the rows above (b3_1: 11, b4_1: 21, b2_0: 2).
    EXPECT_EQ(MoxFindNearestButton(kMoxNavUp, menu, b22, nullptr), b20);
    (void)b41;
    // Nothing below in this clip; the search cannot go on from a clip without a grid name.
    EXPECT_EQ(MoxFindNearestButton(kMoxNavDown, menu, b22, nullptr), nullptr);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"bRet"});
    // Without an origin: the first grid member.
    EXPECT_NE(MoxFindNearestButton(kMoxNavDown, menu, nullptr, nullptr), nullptr);
}

TEST_F(NavigationTest, SearchMovesUpAndEntersASpriteFound)
{
    // root holds two panels side by side; the left one's rightmost button moves into the right one.
    Clip* left = Keep(new Clip(root));
    left->mName = "p1_1";
    Put(root, "p1_1", left);
    Clip* right = Keep(new Clip(root));
    right->mName = "p2_1";
    Put(root, "p2_1", right);
    Clip* edge = Button(left, "b9_1");
    Clip* inside = Button(right, "c0_0");
    EXPECT_EQ(MoxFindNearestButton(kMoxNavRight, left, edge, nullptr), inside);
    // A mask that keeps the right panel out leaves nothing.
    EXPECT_EQ(MoxFindNearestButton(kMoxNavRight, left, edge, [](MoxValue* v) {
                  return static_cast<Clip*>(v)->mName != "p2_1";
              }),
              nullptr);
}
