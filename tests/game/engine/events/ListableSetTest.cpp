// The global object lists: order kept on removal, a full list refused unless the set grows, and a
// growing set (the vehicle lists) taking entries past its in-place room in order.
#include "game/engine/events/targets/ListableSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Listed {
    int id;
};
enum eListedKind { LISTED_ALL = 0, LISTED_OTHER = 1 };
using FixedListed = UTL::ListableSet<Listed, 4, eListedKind, 2>;
using GrowingListed = UTL::ListableSet<Listed, 4, eListedKind, 2, true>;

template <class Set>
std::vector<int> IdsOf(int list)
{
    std::vector<int> ids;
    for (int i = 0; i < Set::Count(list); ++i)
        ids.push_back(Set::At(list, i)->id);
    return ids;
}

} // namespace

TEST(ListableSet, AFullListRefusesUnlessTheSetGrows)
{
    FixedListed::Clear();
    GrowingListed::Clear();
    std::vector<Listed> items;
    for (int i = 0; i < 11; ++i)
        items.push_back({i});
    for (Listed& item : items) {
        EXPECT_EQ(FixedListed::Add(LISTED_ALL, &item), item.id < 4) << item.id;
        EXPECT_TRUE(GrowingListed::Add(LISTED_ALL, &item)) << item.id;
    }
    EXPECT_EQ(IdsOf<FixedListed>(LISTED_ALL), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(GrowingListed::Count(LISTED_ALL), 11);
    // Order is kept when entries leave, in place and past it, and the other list is untouched.
    EXPECT_TRUE(GrowingListed::Remove(LISTED_ALL, &items[2]));
    EXPECT_TRUE(GrowingListed::Remove(LISTED_ALL, &items[9]));
    EXPECT_EQ(IdsOf<GrowingListed>(LISTED_ALL), (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_FALSE(GrowingListed::Add(LISTED_ALL, &items[5])) << "an item is listed once";
    EXPECT_EQ(GrowingListed::Count(LISTED_OTHER), 0);
    EXPECT_EQ(GrowingListed::At(LISTED_ALL, 9), nullptr);
    GrowingListed::Clear();
    EXPECT_EQ(GrowingListed::Count(LISTED_ALL), 0);
    EXPECT_TRUE(GrowingListed::Add(LISTED_ALL, &items[7]));
    EXPECT_EQ(GrowingListed::First(LISTED_ALL), &items[7]);
    FixedListed::Clear();
    GrowingListed::Clear();
}
