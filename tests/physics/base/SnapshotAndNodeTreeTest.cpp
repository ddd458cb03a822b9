/*
 * Checks allocation snapshots and the node tree. The snapshot tests load address and detail pairs
 * through fill, then sort or subtract and look at which detail ended up beside which address. The
 * tree tests append int values under parents, follow the links and remove nodes, with the thread
 * memory object declared before the tree so that it outlives it. Where freeing matters, the live
 * block count taken after building is compared with the count after removal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "physics/base/container/hkNodeTree.h"
#include "physics/base/memory/hkAllocationSnapshot.h"

using namespace physics_test;

namespace {
void* addr(uintptr_t a)
{
    return reinterpret_cast<void*>(a);
}
// Tags entry i with 'A' + i in the first byte and i in byte 83, so a test can tell after a sort
// which input position a detail came from. A failed ASSERT here ends this helper, not the calling
// test.
void fill(hkAllocationSnapshot& s, std::initializer_list<uintptr_t> addresses)
{
    ASSERT_EQ(s.allocate(int(addresses.size())), HK_SUCCESS);
    int i = 0;
    for (uintptr_t a : addresses) {
        s.address(i) = addr(a);
        s.detail(i).bytes[0] = static_cast<unsigned char>('A' + i);
        s.detail(i).bytes[83] = static_cast<unsigned char>(i);
        ++i;
    }
}
} // namespace

TEST(AllocationSnapshot, SortCarriesDetails)
{
    hkAllocationSnapshot s;
    fill(s, {0x3000, 0x1000, 0x2000});
    ASSERT_EQ(s.sortByAddress(), HK_SUCCESS);
    const uintptr_t expected[] = {0x1000, 0x2000, 0x3000};
    // The sorted addresses sat at input positions 1, 2 and 0, so their tags come out as B, C, A.
    const char details[] = {'B', 'C', 'A'};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.address(i), addr(expected[i]));
        EXPECT_EQ(s.detail(i).bytes[0], details[i]);
    }
    EXPECT_EQ(s.detail(0).bytes[83], 1);
}

TEST(AllocationSnapshot, SortsHighAddressesAsUnsigned)
{
    hkAllocationSnapshot s;
    // This value has its top bit set; compared as signed it would be negative and sort ahead of
    // 0x10.
    fill(s, {0xFFFF800000001000ull, 0x10, 0x7FFF00000000ull});
    ASSERT_EQ(s.sortByAddress(), HK_SUCCESS);
    EXPECT_EQ(s.address(0), addr(0x10));
    EXPECT_EQ(s.address(2), addr(0xFFFF800000001000ull));
}

TEST(AllocationSnapshot, RemoveCommon)
{
    hkAllocationSnapshot a, b;
    fill(a, {3, 1, 2});
    fill(b, {4, 2});
    ASSERT_EQ(a.removeCommon(b), HK_SUCCESS);
    // The shared address 2 is nulled in its sorted place rather than squeezed out, so a still has
    // three entries and its users must expect null ones.
    ASSERT_EQ(a.getCount(), 3);
    EXPECT_EQ(a.address(0), addr(1));
    EXPECT_EQ(a.address(1), nullptr);
    EXPECT_EQ(a.address(2), addr(3));
    EXPECT_EQ(b.getCount(), 2);
}

TEST(AllocationSnapshot, ReleaseOnEmpty)
{
    hkAllocationSnapshot s;
    s.release();
    EXPECT_EQ(s.getCount(), 0);
    EXPECT_EQ(s.sortByAddress(), HK_SUCCESS);
    fill(s, {5});
    s.release();
    EXPECT_EQ(s.getCount(), 0);
}

TEST(NodeTree, AppendOrderAndLinks)
{
    ScopedThreadMemory tm;
    hkNodeTree tree(sizeof(int));
    int v = 0;
    hkNodeTree::Node* root = tree.append(nullptr, &v, sizeof(v));
    hkNodeTree::Node* kids[3];
    for (int i = 0; i < 3; ++i) {
        v = i + 1;
        kids[i] = tree.append(root, &v, sizeof(v));
    }
    EXPECT_EQ(hkNodeTree::getFirstChild(root), kids[0]);
    EXPECT_EQ(hkNodeTree::getNextSibling(kids[0]), kids[1]);
    EXPECT_EQ(hkNodeTree::getNextSibling(kids[1]), kids[2]);
    EXPECT_EQ(root->lastChild, kids[2]);
    EXPECT_EQ(*static_cast<int*>(hkNodeTree::getValue(kids[2])), 3);
    EXPECT_EQ(hkNodeTree::countSiblings(root), 3);
    EXPECT_EQ(hkNodeTree::getDepth(kids[1]), 1);
    EXPECT_EQ(hkNodeTree::getDepth(root), 0);
    EXPECT_EQ(hkNodeTree::getParent(kids[1]), root);

    // The result is the next sibling, which lets a caller carry on from the node that took the
    // removed one's place.
    EXPECT_EQ(tree.remove(kids[1], hkNodeTree::nullDestructor), kids[2]);
    EXPECT_EQ(hkNodeTree::getNextSibling(kids[0]), kids[2]);
    EXPECT_EQ(kids[2]->prevSibling, kids[0]);
    EXPECT_EQ(tree.remove(kids[2], hkNodeTree::nullDestructor), kids[0]); // no next: the previous
    EXPECT_EQ(root->lastChild, kids[0]);
    // a value larger than the tree's value size is refused
    long long big = 0;
    EXPECT_EQ(tree.append(root, &big, sizeof(big)), nullptr);
}

TEST(NodeTree, PreOrderWalkAndSubtreeRemoval)
{
    ScopedThreadMemory tm(0);
    hkNodeTree tree(sizeof(int));
    auto add = [&](hkNodeTree::Node* parent, int value) { return tree.append(parent, &value, sizeof(value)); };
    hkNodeTree::Node* a = add(nullptr, 1);
    hkNodeTree::Node* b = add(a, 2);
    add(b, 3);
    add(b, 4);
    add(a, 5);
    hkNodeTree::Node* c = add(nullptr, 6);
    hkNodeTree::Node* last = add(c, 7);
    std::vector<int> order;
    for (hkNodeTree::Node* n = tree.getFirstRoot(); n; n = hkNodeTree::getNextInDepthFirstOrder(n)) {
        order.push_back(*static_cast<int*>(hkNodeTree::getValue(n)));
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(hkNodeTree::getNextInDepthFirstOrder(last), nullptr);
    EXPECT_EQ(tree.countRoots(), 2);

    // Static storage lets the lambda use the vector without a capture, so the lambda can convert
    // to a plain function pointer. It is cleared because it would keep its values if the test ran
    // twice in one process.
    static std::vector<int> destroyed;
    destroyed.clear();
    const int liveBefore = tm.main.liveBlocks;
    tree.remove(a, [](void* v) { destroyed.push_back(*static_cast<int*>(v)); });
    EXPECT_EQ(destroyed.size(), 5u);
    // One block goes per node: a, b and the nodes holding 3, 4 and 5.
    EXPECT_EQ(tm.main.liveBlocks, liveBefore - 5);
    EXPECT_EQ(tree.getFirstRoot(), c);
    tree.remove(c, hkNodeTree::nullDestructor); // the only root left: the tree is empty
    EXPECT_EQ(tree.getFirstRoot(), nullptr);
    EXPECT_EQ(tree.getLastRoot(), nullptr);
    EXPECT_EQ(tm.main.liveBlocks, liveBefore - 7);
}

TEST(NodeTree, DeepTreeRemovalUsesGrowingStack)
{
    ScopedThreadMemory tm(0);
    hkNodeTree tree(sizeof(int));
    hkNodeTree::Node* root = tree.append(nullptr, nullptr, 0);
    for (int i = 0; i < 100; ++i) {
        tree.append(root, &i, sizeof(i)); // 100 siblings: more than the inline stack holds
    }
    const int liveBefore = tm.main.liveBlocks;
    tree.clear(hkNodeTree::nullDestructor);
    EXPECT_EQ(tm.main.liveBlocks, liveBefore - 101);
}
