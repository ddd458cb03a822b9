// The garage's car-list orders: make names in byte order with their aliases, tier numbers as the
// tie key, and cars missing from the database comparing equal to everything.
#include "game/frontend/garage/FECarList.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

FECarListEntry CarListRow(int32_t handle)
{
    FECarListEntry e;
    e.handle = handle;
    e.nameKey = static_cast<uint32_t>(handle);
    return e;
}

std::vector<int32_t> CarListHandles(const FECarListVector& list)
{
    std::vector<int32_t> out;
    for (const FECarListEntry& e : list)
        out.push_back(e.handle);
    return out;
}

TEST(GarageCarList, MakeOrderIsByteOrderWithAliasesAndTierTies)
{
    Environment env;
    env.AddCareerCar(101, 0xA1, CarInfo{"shelton", 2, 0, 0});
    env.AddCareerCar(102, 0xA2, CarInfo{"corveen_vintage", 3, 0, 0});
    env.AddCareerCar(103, 0xA3, CarInfo{"chevalle", 1, 0, 0});
    env.AddCareerCar(104, 0xA4, CarInfo{"Dorian", 1, 0, 0});
    env.AddCareerCar(105, 0xA5, CarInfo{"dorian_vintage", 2, 0, 0});
    env.AddCareerCar(106, 0xA6, CarInfo{"dorian", 1, 0, 0});
    env.AddCareerCar(107, 0xA7, CarInfo{"corveen", 2, 0, 0});
    env.AddCareerCar(108, 0xA8, CarInfo{"shelton_vintage", 1, 0, 0});
    FECarListVector list;
    for (int32_t h = 101; h <= 108; ++h)
        list.push_back(CarListRow(h));
    FECarList::SortMakeThenTierAscending(list);
    // "Dorian" (upper case) first; the chevalle group holds both corveens, by tier.
    EXPECT_EQ(CarListHandles(list), (std::vector<int32_t>{104, 103, 107, 102, 106, 105, 108, 101}));
    FECarList::SortMakeThenTierDescending(list);
    EXPECT_EQ(CarListHandles(list), (std::vector<int32_t>{104, 102, 107, 103, 105, 106, 101, 108}));
    FECarList::SortTierThenMake(list);
    EXPECT_EQ(CarListHandles(list), (std::vector<int32_t>{104, 103, 106, 108, 107, 105, 101, 102}));
}

TEST(GarageCarList, ComparatorsAreFalseForMissingCarsAndShortListsStay)
{
    Environment env;
    env.AddCareerCar(201, 0xB1, CarInfo{"alpha", 1, 0, 0});
    const FECarListEntry known = CarListRow(201), missing = CarListRow(999);
    for (FECarList::Comparator c :
         {&FECarList::CompareByMake, &FECarList::CompareByTierAscending, &FECarList::CompareByTierDescending}) {
        EXPECT_FALSE(c(known, missing));
        EXPECT_FALSE(c(missing, known));
        EXPECT_FALSE(c(known, known));
    }
    FECarListVector empty, one{known};
    FECarList::SortMakeThenTierAscending(empty);
    FECarList::SortMakeThenTierAscending(one);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(CarListHandles(one), (std::vector<int32_t>{201}));
}

TEST(GarageCarList, SortingWithMissingCarsStaysInRangeAndKeepsEveryEntry)
{
    Environment env;
    std::mt19937 rng(77);
    const char* makes[] = {"b", "a", "C", "a", "dorian_vintage"};
    for (int32_t h = 0; h < 40; ++h)
        env.AddCareerCar(300 + h, 0xC00u + static_cast<uint32_t>(h), CarInfo{makes[h % 5], 1 + h % 3, 0, 0});
    for (int round = 0; round < 20; ++round) {
        FECarListVector list;
        for (int i = 0; i < 60; ++i)
            list.push_back(CarListRow(std::uniform_int_distribution<int32_t>(290, 350)(rng))); // some missing
        std::vector<int32_t> before = CarListHandles(list);
        FECarList::SortMakeThenTierAscending(list);
        std::vector<int32_t> after = CarListHandles(list);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << round;
    }
}

// The flows' orders read each entry's keys once; they must leave every list as the two-key sort
// with the comparators does, missing cars (equal to everything) and repeated entries included.
TEST(GarageCarList, FlowOrdersEqualTheTwoKeySortWithTheComparators)
{
    Environment env;
    const char* makes[] = {"shelton", "corveen_vintage", "chevalle", "Dorian", "dorian_vintage", "corveen",
                           "dorian",  "shelton_vintage", "",         "a",      "dorian\xC3"};
    for (int32_t h = 0; h < 44; ++h)
        env.AddCareerCar(400 + h, 0xD00u + static_cast<uint32_t>(h), CarInfo{makes[h % 11], 1 + (h * 7) % 4, 0, 0});
    struct Order {
        void (*sort)(FECarListVector&);
        FECarList::Comparator primary, ties;
    };
    const Order orders[] = {
        {&FECarList::SortMakeThenTierAscending, &FECarList::CompareByMake, &FECarList::CompareByTierAscending},
        {&FECarList::SortMakeThenTierDescending, &FECarList::CompareByMake, &FECarList::CompareByTierDescending},
        {&FECarList::SortTierThenMake, &FECarList::CompareByTierAscending, &FECarList::CompareByMake},
    };
    std::mt19937 rng(2027);
    for (int round = 0; round < 60; ++round) {
        const int length = std::uniform_int_distribution<int>(0, 70)(rng);
        const int32_t highest = round % 2 == 0 ? 443 : 460; // odd rounds hold missing cars
        FECarListVector list;
        for (int i = 0; i < length; ++i)
            list.push_back(CarListRow(std::uniform_int_distribution<int32_t>(400, highest)(rng)));
        for (size_t o = 0; o < std::size(orders); ++o) {
            FECarListVector fast = list, plain = list;
            orders[o].sort(fast);
            FECarList::SortTwoKeys(plain, orders[o].primary, orders[o].ties);
            EXPECT_EQ(CarListHandles(fast), CarListHandles(plain)) << "round " << round << " order " << o;
        }
    }
}

TEST(GarageCarList, MenuNodesCountFromZeroInListOrder)
{
    FECarListVector list{CarListRow(5), CarListRow(9), CarListRow(7)};
    const std::vector<FE::FETreeDataNode> nodes = FECarList::MakeMenuNodes(list);
    ASSERT_EQ(nodes.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[static_cast<size_t>(i)].id, i);
        EXPECT_EQ(nodes[static_cast<size_t>(i)].linkIds[0], -1);
        EXPECT_TRUE(nodes[static_cast<size_t>(i)].visible);
    }
}

} // namespace
