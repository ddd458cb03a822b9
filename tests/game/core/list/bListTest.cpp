/*
 * Tests an intrusive circular list whose head is itself a node, so that a walk ends on returning
 * to the head. ItemList builds a list from plain keys and remembers each item's starting position,
 * which lets the sorting tests check stability as well as order and link integrity. The remaining
 * tests cover destruction through the list and the end node, the head's address converted to an
 * object pointer for comparison only.
 */
#include "game/core/list/bList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Item : bTNode<Item> {
    Item(int key, int order) : key(key), order(order) {}
    int key;
    int order; // position before sorting, to check stability
};

// Nonzero means a may stay ahead of b. Equal keys must answer true: with a strict < they would
// count as out of order, and the stability checks depend on them staying put.
int ByKey(bNode* a, bNode* b)
{
    return static_cast<Item*>(static_cast<bTNode<Item>*>(a))->key <= static_cast<Item*>(static_cast<bTNode<Item>*>(b))->key;
}

// Owns the items in a vector while the list links to those same elements, so an ItemList must not
// be copied or given more items once built.
class ItemList {
public:
    explicit ItemList(const std::vector<int>& keys)
    {
        items.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            items.emplace_back(keys[i], static_cast<int>(i));
        // Linking waits until the vector is full, so no later growth can move an item that is
        // already linked.
        for (Item& item : items)
            list.AddTail(&item);
    }
    std::vector<std::pair<int, int>> Walk() const
    {
        std::vector<std::pair<int, int>> out;
        for (Item* i = list.GetHead(); i != list.EndNode(); i = i->GetNext())
            out.emplace_back(i->key, i->order);
        return out;
    }
    // The links are consistent both ways round.
    bool Consistent() const
    {
        const bNode* n = &list.head;
        int forward = 0;
        // The test comes last because the walk starts on the head; an empty ring still takes one
        // step, from the head to itself.
        do {
            if (n->next->prev != n)
                return false;
            n = n->next;
            ++forward;
        } while (n != &list.head);
        // The head is part of the ring, so three items take four steps. A dropped item changes the
        // count even where the remaining links agree.
        return forward == static_cast<int>(items.size()) + 1;
    }

    std::vector<Item> items;
    bTList<Item> list;
};

TEST(bList, GetNodeNumberCountsFromOneAndAnswersTheCountForNull)
{
    ItemList l({7, 8, 9});
    EXPECT_EQ(l.list.GetNodeNumber(nullptr), 3);
    EXPECT_EQ(l.list.GetNodeNumber(&l.items[0]), 1);
    EXPECT_EQ(l.list.GetNodeNumber(&l.items[2]), 3);
    // A node outside the list answers 0, which cannot be mistaken for a position because those
    // start at 1.
    Item stranger(0, 0);
    EXPECT_EQ(l.list.GetNodeNumber(&stranger), 0);
    bList empty;
    EXPECT_EQ(empty.GetNodeNumber(nullptr), 0);
}

TEST(bList, GetNodeWalksFromTheFirstNodeAndStopsAtTheHead)
{
    ItemList l({1, 2, 3});
    // Here counting starts at 0, unlike GetNodeNumber. Asking for node 10 of three stops at the
    // head after 3 steps, and steps reports the moves made, not those requested.
    struct Case {
        int n;
        const bNode* node;
        int steps;
    } cases[] = {{0, &l.items[0], 0}, {2, &l.items[2], 2}, {3, &l.list.head, 3}, {10, &l.list.head, 3}};
    for (const Case& c : cases) {
        int steps = -1;
        EXPECT_EQ(l.list.GetNode(c.n, &steps), c.node) << c.n;
        EXPECT_EQ(steps, c.steps) << c.n;
    }
}

TEST(bList, SortIsStableAndReturnsTheLastNode)
{
    const std::vector<std::vector<int>> inputs = {
        {},
        {4},
        {2, 1},
        {5, 5, 5, 5, 5},
        {3, 1, 2, 1, 3, 2, 1},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7},
        {1, 2, 3, 4, 5, 6, 7, 8},
    };
    for (const std::vector<int>& keys : inputs) {
        ItemList l(keys);
        bNode* last = l.list.Sort(ByKey);
        std::vector<std::pair<int, int>> expected;
        for (size_t i = 0; i < keys.size(); ++i)
            expected.emplace_back(keys[i], static_cast<int>(i));
        // Only the keys are compared, so the positions carried along show the one stable result.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(l.Walk(), expected);
        EXPECT_TRUE(l.Consistent());
        // For the empty input head.prev is the head itself, so that is what Sort must return.
        EXPECT_EQ(last, l.list.head.prev);
    }
}

TEST(bList, SortOfAnyPermutationOfThirtyItemsIsStable)
{
    std::vector<int> keys;
    // 7919 leaves 10 modulo 11, so the keys run 0, 10, 9 down to 1 and then repeat; each occurs
    // two or three times.
    for (int i = 0; i < 30; ++i)
        keys.push_back((i * 7919) % 11); // many equal keys, scattered
    ItemList l(keys);
    l.list.Sort(ByKey);
    auto walk = l.Walk();
    for (size_t i = 1; i < walk.size(); ++i) {
        ASSERT_LE(walk[i - 1].first, walk[i].first);
        if (walk[i - 1].first == walk[i].first) {
            ASSERT_LT(walk[i - 1].second, walk[i].second);
        }
    }
}

TEST(bList, ResortMovesANodeSwappedWithItsNeighbourThenSorts)
{
    ItemList l({1, 2, 4, 3, 5, 6});
    l.list.Resort(ByKey);
    std::vector<int> keys;
    for (auto& p : l.Walk())
        keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(l.Consistent());

    ItemList sorted({1, 1, 2, 3});
    sorted.list.Resort(ByKey); // already sorted: nothing moves
    EXPECT_EQ(sorted.Walk(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 2}, {3, 3}}));

    // Both 5 and 0 are far from their places, so exchanging neighbours once is not enough.
    ItemList far({5, 1, 2, 3, 4, 0});
    far.list.Resort(ByKey);
    keys.clear();
    for (auto& p : far.Walk())
        keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

struct Counted : bTNode<Counted> {
    explicit Counted(int* deaths) : deaths(deaths) {}
    virtual ~Counted() { ++*deaths; }
    int* deaths;
};

// Its destruction adds 2 to the count, one from each destructor.
struct CountedTwice : Counted {
    explicit CountedTwice(int* deaths) : Counted(deaths) {}
    ~CountedTwice() override { ++*deaths; }
};

TEST(bList, DeleteAllDestroysEveryObjectThroughItsDestructor)
{
    int deaths = 0;
    bTList<Counted> list;
    list.AddTail(new Counted(&deaths));
    list.AddTail(new CountedTwice(&deaths));
    list.AddHead(new Counted(&deaths));
    list.DeleteAll();
    EXPECT_TRUE(list.IsEmpty());
    // 1 + 2 + 1: deleting the CountedTwice without virtual dispatch would not give this total.
    EXPECT_EQ(deaths, 4);
}

TEST(bList, TheEndNodeIsTheHeadSeenAsAnObject)
{
    bTList<Counted> list;
    const Counted* end = list.EndNode();
    // The head sits where the node of that object would be.
    EXPECT_EQ(static_cast<const bNode*>(static_cast<const bTNode<Counted>*>(end)), &list.head);
    // On an empty list both ends equal the end node, so a walk in either direction stops before
    // touching an object.
    EXPECT_EQ(list.GetHead(), end);
    EXPECT_EQ(list.GetTail(), end);
}

TEST(bList, AWalkOfObjectsWithVirtualFunctionsEndsAtTheEndNodeBothWays)
{
    // The list stands alone, so what lies before its head is no object: a walk that took the
    // head for an object would read outside the list.
    int deaths = 0;
    Counted a(&deaths), b(&deaths);
    bTList<Counted> list;
    list.AddTail(&a);
    list.AddTail(&b);
    std::vector<const Counted*> forward, backward;
    for (Counted* c = list.GetHead(); c != list.EndNode(); c = c->GetNext())
        forward.push_back(c);
    for (Counted* c = list.GetTail(); c != list.EndNode(); c = c->GetPrev())
        backward.push_back(c);
    EXPECT_EQ(forward, (std::vector<const Counted*>{&a, &b}));
    EXPECT_EQ(backward, (std::vector<const Counted*>{&b, &a}));
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.RemoveHead(), &b);
    // An empty list gives null here, not the end node that GetHead returns.
    EXPECT_EQ(list.RemoveHead(), nullptr);
}

} // namespace
