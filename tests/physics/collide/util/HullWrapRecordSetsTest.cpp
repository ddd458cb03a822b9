#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkHullWrapRecordSets.h"

using collide_test::ThreadMemoryScope;

namespace {
class HullWrapRecordSets : public ::testing::Test {
protected:
    ThreadMemoryScope memory;
};

// A record as the look-ups see it: two end vertices (or half-edges) and a corner.
struct Triple {
    int left;
    int right;
    uint32_t corner;
};

// Records drawn from few values, so that many share their three values and many share a slot.
std::vector<Triple> drawRecords(int count, int values, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<Triple> out;
    for (int i = 0; i < count; ++i) {
        const uint32_t corner = rng() % 9 == 0 ? 0xFFFFFFFFu : uint32_t(rng() % uint32_t(values));
        out.push_back({int(rng() % uint32_t(values)), int(rng() % uint32_t(values)), corner});
    }
    return out;
}

// A step's chains list, for every new record, exactly the earlier records of the same step with
// its three values, in the order they were made, whatever the step's size (the table grows
// several times) and however many records came before the step.
TEST_F(HullWrapRecordSets, StepChainsListEveryEarlierRecordWithTheSameValuesInOrder)
{
    const struct {
        int before, count, values;
    } cases[] = {{0, 20, 3}, {5, 300, 4}, {1000, 5000, 40}, {17, 3000, 2000}};
    for (const auto& c : cases) {
        const std::vector<Triple> all = drawRecords(c.before + c.count, c.values, uint32_t(c.count));
        auto hashAt = [&](int i) {
            return StepRecordChains::hashOf(uint32_t(all[size_t(i)].left), uint32_t(all[size_t(i)].right),
                                            all[size_t(i)].corner);
        };
        StepRecordChains chains;
        const int begin = c.before;
        const int builtAt = begin + StepRecordChains::kFrom;
        for (int i = builtAt; i < begin + c.count; ++i) {
            if (!chains.holdsStep(begin)) {
                chains.build(begin, i, hashAt);
            }
            std::vector<int> listed;
            for (int j = chains.first(hashAt(i)); j >= 0; j = chains.next(j)) {
                if (std::tie(all[size_t(j)].left, all[size_t(j)].right, all[size_t(j)].corner) ==
                    std::tie(all[size_t(i)].left, all[size_t(i)].right, all[size_t(i)].corner)) {
                    listed.push_back(j);
                }
                ASSERT_LT(j, i);
                ASSERT_GE(j, begin);
            }
            std::vector<int> expected;
            for (int j = begin; j < i; ++j) {
                if (std::tie(all[size_t(j)].left, all[size_t(j)].right, all[size_t(j)].corner) ==
                    std::tie(all[size_t(i)].left, all[size_t(i)].right, all[size_t(i)].corner)) {
                    expected.push_back(j);
                }
            }
            ASSERT_EQ(listed, expected) << "record " << i << " of a step of " << c.count;
            chains.add(i, hashAt(i), hashAt);
        }
    }
}

// A new step forgets the records of the one before: its chains list none of them.
TEST_F(HullWrapRecordSets, StepChainsOfANewStepListNoneOfTheLastStep)
{
    const std::vector<Triple> all(100, Triple{3, 4, 5});
    auto hashAt = [&](int i) {
        return StepRecordChains::hashOf(uint32_t(all[size_t(i)].left), uint32_t(all[size_t(i)].right),
                                        all[size_t(i)].corner);
    };
    StepRecordChains chains;
    chains.build(0, 40, hashAt);
    EXPECT_TRUE(chains.holdsStep(0));
    EXPECT_FALSE(chains.holdsStep(40));
    chains.build(40, 60, hashAt);
    std::vector<int> listed;
    for (int j = chains.first(hashAt(60)); j >= 0; j = chains.next(j)) {
        listed.push_back(j);
    }
    std::vector<int> expected;
    for (int j = 40; j < 60; ++j) {
        expected.push_back(j);
    }
    EXPECT_EQ(listed, expected);
}

// The set of finished records holds exactly the values of the records added so far, added in
// several batches and across several growths of its table, the corner's all-ones value included.
TEST_F(HullWrapRecordSets, FinishedSetHoldsExactlyTheAddedRecords)
{
    const std::vector<Triple> all = drawRecords(20000, 200, 7);
    auto keyAt = [&](int i) {
        return FinishedRecordSet::keyOf(all[size_t(i)].left, all[size_t(i)].right, all[size_t(i)].corner);
    };
    FinishedRecordSet finished;
    std::set<uint64_t> added;
    const int ends[] = {1024, 1030, 2500, 6000, 14000, 20000};
    for (const int end : ends) {
        finished.addUpTo(end, keyAt);
        finished.addUpTo(end, keyAt); // nothing more
        for (int i = 0; i < end; ++i) {
            added.insert(keyAt(i));
        }
        for (int i = 0; i < 20000; i += 7) {
            ASSERT_EQ(finished.contains(keyAt(i)), added.count(keyAt(i)) == 1) << "record " << i << " up to " << end;
        }
    }
    EXPECT_FALSE(finished.contains(FinishedRecordSet::keyOf(65534, 65534, 0xFFFFFFFEu)));
    EXPECT_NE(FinishedRecordSet::keyOf(1, 2, 3), FinishedRecordSet::keyOf(2, 1, 3));
    EXPECT_NE(FinishedRecordSet::keyOf(1, 2, 3), FinishedRecordSet::keyOf(1, 2, 0xFFFFFFFFu));
}
} // namespace
