// The host's join poll: the first friend accepts, the last stranger answer or the deadline
// (across the clock's wrap) refuses, and answers count once and only from polled players.
#include <gtest/gtest.h>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmJoinPoll.h"

namespace {

using Vorn::GmJoinPoll;

struct AdpFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    GmJoinPoll poll;
    const int32_t players[3] = {2, 3, 4};
};

TEST_F(AdpFixture, AFriendAcceptsAndStrangersRefuseOnlyWhenAllHaveAnswered)
{
    ASSERT_EQ(GmJoinPoll::kPending, poll.Start(77, players, 3, 1000));
    EXPECT_EQ(77, poll.RequesterUserId());
    EXPECT_EQ(GmJoinPoll::kPending, poll.Answer(2, false));
    EXPECT_EQ(GmJoinPoll::kAccepted, poll.Answer(4, true));
    EXPECT_FALSE(poll.Active());
    EXPECT_EQ(GmJoinPoll::kIgnored, poll.Answer(3, true)) << "a decided poll takes no answers";

    ASSERT_EQ(GmJoinPoll::kPending, poll.Start(78, players, 3, 1000));
    EXPECT_EQ(GmJoinPoll::kPending, poll.Answer(2, false));
    EXPECT_EQ(GmJoinPoll::kPending, poll.Answer(3, false));
    EXPECT_EQ(GmJoinPoll::kRefused, poll.Answer(4, false));
}

TEST_F(AdpFixture, RepeatedAndUnpolledAnswersDoNotCount)
{
    ASSERT_EQ(GmJoinPoll::kPending, poll.Start(77, players, 3, 1000));
    EXPECT_EQ(GmJoinPoll::kPending, poll.Answer(2, false));
    EXPECT_EQ(GmJoinPoll::kIgnored, poll.Answer(2, false)) << "a second answer of the same player";
    EXPECT_EQ(GmJoinPoll::kIgnored, poll.Answer(2, true)) << "nor may it change its mind";
    EXPECT_EQ(GmJoinPoll::kIgnored, poll.Answer(9, true)) << "a player that was not polled";
    EXPECT_EQ(2, poll.Outstanding());
    EXPECT_TRUE(poll.Active());
}

TEST_F(AdpFixture, APollWithoutAnswersIsRefusedAtItsDeadlineAcrossTheWrap)
{
    ASSERT_EQ(GmJoinPoll::kPending, poll.Start(77, players, 3, 0xFFFFFF80u));
    EXPECT_EQ(GmJoinPoll::kPending, poll.Expire(0xFFFFFFFFu));
    EXPECT_EQ(GmJoinPoll::kPending, poll.Expire(0x00000079u));
    EXPECT_EQ(GmJoinPoll::kRefused, poll.Expire(0x0000007Au)) << "250 ms after the start";
    EXPECT_FALSE(poll.Active());
    EXPECT_EQ(GmJoinPoll::kIgnored, poll.Expire(0x00010000u));
    EXPECT_EQ(GmJoinPoll::kIgnored, poll.Answer(2, true));
}

TEST_F(AdpFixture, NobodyToPollRefusesAtOnceAndDuplicatesArePolledOnce)
{
    EXPECT_EQ(GmJoinPoll::kRefused, poll.Start(77, nullptr, 0, 5));
    EXPECT_FALSE(poll.Active());
    const int32_t twice[] = {2, 2, 3};
    ASSERT_EQ(GmJoinPoll::kPending, poll.Start(77, twice, 3, 5));
    EXPECT_EQ(2, poll.Outstanding());
    EXPECT_EQ(GmJoinPoll::kPending, poll.Answer(2, false));
    EXPECT_EQ(GmJoinPoll::kRefused, poll.Answer(3, false));
}

} // namespace
