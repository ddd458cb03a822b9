#include "game/core/util/BoxTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

BoxTreeNode Node(float cx, float cy, float cz, float h, std::vector<int16_t> children, bool leaf = false)
{
    BoxTreeNode n{};
    n.centre[0] = cx;
    n.centre[1] = cy;
    n.centre[2] = cz;
    n.halfExtent[0] = n.halfExtent[1] = n.halfExtent[2] = h;
    n.count = leaf ? int16_t(-int(children.size())) : int16_t(children.size());
    for (size_t i = 0; i < children.size() && i < 10; ++i) {
        n.indices[i] = children[i];
    }
    return n;
}

TEST(BoxTree, FindsTheFirstLeafContainingThePoint)
{
    // Root 0 (half 100) -> inner 1 (x < 0 side) and leaf 2 (x > 0 side, overlapping 1 near 0);
    // inner 1 -> leaf 3 (upper) and leaf 4 (lower, overlapping 3).
    const std::vector<BoxTreeNode> nodes = {
        Node(0, 0, 0, 100, {1, 2}),
        Node(-50, 0, 0, 55, {3, 4}),
        Node(50, 0, 0, 55, {7, 8}, true),
        Node(-50, 25, 0, 30, {1}, true),
        Node(-50, -25, 0, 30, {}, true),
    };
    const BoxTree tree(nodes.data(), int32_t(nodes.size()));
    struct Case {
        float x, y, z;
        int leaf; // -1: none
    };
    const Case cases[] = {
        {-50, 40, 0, 3},
        {-50, -40, 0, 4},
        {-50, 0, 0, 3},   // in both 3 and 4: the first child wins
        {2, 0, 0, 2},     // inside inner 1 but in none of its leaves: the search goes on to leaf 2
        {60, 0, 0, 2},
        {100, 0, 0, -1},  // on the root's face: outside
        {-50, 60, 0, -1}, // inside 1 but in no leaf below it, and outside 2
        {500, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const BoxTreeNode* leaf = tree.FindLeaf(c.x, c.y, c.z);
        EXPECT_EQ(leaf, c.leaf < 0 ? nullptr : &nodes[size_t(c.leaf)]) << c.x << "," << c.y;
    }
}

TEST(BoxTree, EmptyLeafRootAndDamagedTrees)
{
    EXPECT_EQ(BoxTree().FindLeaf(0, 0, 0), nullptr);
    const BoxTreeNode leafRoot = Node(0, 0, 0, 1, {}, true);
    EXPECT_EQ(BoxTree(&leafRoot, 1).FindLeaf(0.5f, 0, 0), &leafRoot);
    EXPECT_EQ(BoxTree(&leafRoot, 1).FindLeaf(1.0f, 0, 0), nullptr);

    // Child indices outside the array are skipped; a loop of inner nodes ends.
    const std::vector<BoxTreeNode> damaged = {
        Node(0, 0, 0, 10, {5, -3, 1}),
        Node(0, 0, 0, 10, {0, 1}),
    };
    EXPECT_EQ(BoxTree(damaged.data(), 2).FindLeaf(0, 0, 0), nullptr);
}

} // namespace
