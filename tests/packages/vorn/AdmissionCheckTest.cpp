// The host's admission of a join request: the observer room and the closed-game check, each
// admission mode's verdict, and the reserved player ids a request takes.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmAdmission.h"

namespace {

using Vorn::GmAdmissionRoom;
using Vorn::GmAdmissionVerdict;

struct AdcFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

struct AdcCheckCase {
    const char* what;
    GmAdmissionRoom room;
    int playerType;
    bool alreadyCounted;
    int32_t reason;
    const char* logged; // a part of the log line, or "" for none
};

TEST_F(AdcFixture, TheCheckCountsExpectedAndJoinedObserversAndRefusesLateParticipants)
{
    const AdcCheckCase cases[] = {
        {"observer capacity 2, one joined, one approved", {2, 1, 1, false, true}, 1, false,
         Vorn::kGmRefuseNoObserverSlot, "Denying observer Ria (id = 9) because game has no available observer slots\n"},
        {"the approved observer itself is counted already", {2, 1, 1, false, true}, 1, true, Vorn::kGmAdmitted, ""},
        {"one observer slot left", {2, 1, 0, false, true}, 1, false, Vorn::kGmAdmitted, ""},
        {"no observer capacity", {0, 0, 0, false, true}, 1, false, Vorn::kGmRefuseNoObservers,
         "Denying observer Ria (id = 9) because game doesn't support observers\n"},
        {"started without join in progress", {2, 0, 0, true, false}, 0, false, Vorn::kGmRefuseClosed,
         "Denying participant Ria (id = 9) because game is closed\n"},
        {"started with join in progress", {2, 0, 0, true, true}, 0, false, Vorn::kGmAdmitted, ""},
        {"an observer may still watch a closed game", {2, 0, 0, true, false}, 1, false, Vorn::kGmAdmitted, ""},
        {"counts that would wrap a 32-bit sum", {INT32_MAX, INT32_MIN, INT32_MIN, false, true}, 1, false,
         Vorn::kGmAdmitted, ""},
    };
    for (const AdcCheckCase& c : cases) {
        runtime.log.Clear();
        EXPECT_EQ(c.reason, Vorn::GmAdmissionCheck(c.room, c.playerType, "Ria", 9, c.alreadyCounted)) << c.what;
        EXPECT_EQ(std::string(c.logged), runtime.log.text) << c.what;
    }
}

struct AdcModeCase {
    int32_t mode;
    int32_t flags;
    int playerType;
    bool allFriends;
    GmAdmissionVerdict::Kind kind;
    int32_t reason;
};

TEST_F(AdcFixture, EveryAdmissionModeGivesItsVerdict)
{
    const AdcModeCase cases[] = {
        {0, 0, 0, true, GmAdmissionVerdict::kRefuse, Vorn::kGmRefuseClosed},
        {1, 0, 0, false, GmAdmissionVerdict::kAccept, 0},
        {1, 0, 1, false, GmAdmissionVerdict::kAccept, 0},
        {2, 0, 1, false, GmAdmissionVerdict::kAccept, 0},
        {2, 0, 0, true, GmAdmissionVerdict::kRefuse, Vorn::kGmRefuseObserversOnly},
        {3, 0x20, 1, false, GmAdmissionVerdict::kAccept, 0},   // any observer, friend or not
        {3, 0x20, 0, false, GmAdmissionVerdict::kRefuse, Vorn::kGmRefuseNotFriend},
        {3, 0, 0, true, GmAdmissionVerdict::kAccept, 0},
        {3, 0x04, 0, false, GmAdmissionVerdict::kPoll, 0},
        {3, 0x08, 1, false, GmAdmissionVerdict::kPoll, 0},
        {3, 0x01, 0, false, GmAdmissionVerdict::kRefuse, Vorn::kGmRefuseNotFriend},
        {4, 0, 0, false, GmAdmissionVerdict::kAskGame, 0},
        {5, 0, 0, true, GmAdmissionVerdict::kRefuse, Vorn::kGmRefuseUnknownMode},
        {-1, 0, 0, true, GmAdmissionVerdict::kRefuse, Vorn::kGmRefuseUnknownMode},
    };
    for (const AdcModeCase& c : cases) {
        const GmAdmissionVerdict v = Vorn::GmDecideAdmission(c.mode, c.flags, c.playerType, c.allFriends);
        EXPECT_EQ(c.kind, v.kind) << "mode " << c.mode << " flags " << c.flags << " type " << c.playerType;
        EXPECT_EQ(c.reason, v.reason) << "mode " << c.mode << " flags " << c.flags << " type " << c.playerType;
    }
}

TEST_F(AdcFixture, ReservedPidsStaySortedAndARequestTakesItsReservationOnce)
{
    Vorn::GmReservedPids reserved;
    for (int32_t pid : {40, 7, 19, 7, 40, -3})
        reserved.Add(pid);
    ASSERT_EQ(4u, reserved.Size());
    const int32_t expected[] = {-3, 7, 19, 40};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(expected[k], reserved.Data()[k]);

    EXPECT_TRUE(reserved.Take(19));
    EXPECT_EQ("GM: Player 19 taking corvel reservation.\n", runtime.log.text);
    runtime.log.Clear();
    EXPECT_FALSE(reserved.Take(19)) << "a reservation is taken once";
    EXPECT_FALSE(reserved.Contains(19));
    EXPECT_EQ("", runtime.log.text);

    EXPECT_TRUE(reserved.Remove(-3)); // a cancelled reservation
    EXPECT_FALSE(reserved.Remove(-3));
    EXPECT_TRUE(reserved.Contains(7));
    EXPECT_TRUE(reserved.Contains(40));
    EXPECT_EQ(2u, reserved.Size());
}

} // namespace
