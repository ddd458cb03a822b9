// The ranking and statistics service's requests and readers.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/rankings/RankingService.h"

namespace {

// Flattens into a zeroed stack buffer with one byte held back, so the text stays terminated. If
// Flatten returns null the result is an empty string, which then fails the comparison with the
// expected text.
std::string RankingText(const Vorn::FieldPacket& p)
{
    char buffer[8192] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

// A received reply over a copy of the text.
struct RankingReply {
    // Declared before the packet, so it is built first and destroyed last, and the body bytes
    // outlive the packet that was given a pointer to them.
    std::string text;
    Vorn::FieldPacket packet;
    explicit RankingReply(std::string body) : text(std::move(body))
    {
        // The zero is stored after the text but left out of the length passed on, so the body size
        // counts just the characters.
        text.push_back(0);
        packet.SetReceivedBody(text.data(), uint32_t(text.size() - 1));
    }
};

// A flag with a single bit from 0 to 6 becomes that bit's number, so 16 gives 4. Combined bits
// (3), a bit above the range (128) and zero give 0, the same index as flag 1, so a caller cannot
// tell them apart by the result.
TEST(RankingServicePackets, PeriodFlagsBecomeIndexes)
{
    struct Case {
        uint32_t period;
        int index;
    } cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {3, 0}, {128, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, Vorn::RankingPeriodIndex(c.period)) << c.period;
    // The list form takes a mask and names each set bit in rising order: 1 + 8 + 64 has bits 0, 3
    // and 6. Bit 7 is dropped, so 0x80 | 2 leaves "1", and an empty mask gives an empty string.
    struct List {
        uint32_t mask;
        const char* text;
    } lists[] = {{0, ""}, {0x7F, "0,1,2,3,4,5,6"}, {1 + 8 + 64, "0,3,6"}, {0x80 | 2, "1"}};
    for (const List& l : lists) {
        // The longest list, seven digits and six commas, needs 14 bytes with its terminator.
        char out[32];
        Vorn::RankingPeriodList(l.mask, out, sizeof(out));
        EXPECT_STREQ(l.text, out) << l.mask;
    }
}

TEST(RankingServicePackets, UpdateStatsWritesEverySetThenTheCount)
{
    vorntest::VornRuntime runtime;
    Vorn::RankingService service(nullptr);
    Vorn::FieldPacket p;
    // The members are the update type, the period mask, the key, the value and the text; they come
    // out as ut, pt, k, v and t, with pt written last.
    const Vorn::SingleStatUpdate first[] = {{3, 0, "laps", 2.5f, "fast"}};
    const Vorn::SingleStatUpdate second[] = {{1, 0x7F, "wins", 10.0f, ""}};
    Vorn::OwnerStatUpdateSet sets[2];
    // An owner id of 0 leaves out the o and ot lines, even though the type is 1. The second set,
    // with id 77, writes both.
    sets[0].owner = Vorn::Owner(0, 1);
    sets[0].updateCount = 1;
    sets[0].updates = first;
    sets[1].owner = Vorn::Owner(77, 2);
    sets[1].updateCount = 1;
    sets[1].updates = second;
    service.EncodeUpdateStats(p, sets, 2);
    // Values carry four decimals. The mask 0x7F turns into a quoted list, while mask 0 still
    // writes an empty pt line. The outer count u.[] follows the last set, whereas each inner count
    // comes before its updates.
    EXPECT_EQ("TXN=UpdateStats\nu.0.s.[]=1\nu.0.s.0.ut=3\nu.0.s.0.k=laps\nu.0.s.0.v=2.5000\nu.0.s.0.t=fast\n"
              "u.0.s.0.pt=\nu.1.o=77\nu.1.ot=2\nu.1.s.[]=1\nu.1.s.0.ut=1\nu.1.s.0.k=wins\nu.1.s.0.v=10.0000\n"
              "u.1.s.0.t=\nu.1.s.0.pt=\"0,1,2,3,4,5,6\"\nu.[]=2\n",
              RankingText(p));
    p.ReleaseChunks();
}

TEST(RankingServicePackets, RequestsNamePeriodsOwnersAndKeys)
{
    vorntest::VornRuntime runtime;
    Vorn::RankingService service(nullptr);
    // One packet serves all the requests below. Each expected text starts at its own TXN line, so
    // an encoder must drop what the previous one wrote.
    Vorn::FieldPacket p;
    const char* keys[] = {"laps", "wins"};
    const Vorn::Owner me(5, 1);
    // Callers pass the period as a flag and the wire carries its index: 16 is written as
    // periodId=4.
    service.EncodeGetStats(p, &me, keys, 2, 16, 1);
    EXPECT_EQ("TXN=GetStats\nowner=5\nownerType=1\nperiodId=4\nperiodPast=1\nkeys.0=laps\nkeys.1=wins\nkeys.[]=2\n",
              RankingText(p));
    // With a null owner array the count is still written as 3, but no owner entries follow it.
    service.EncodeGetStatsForOwners(p, nullptr, 3, keys, 1, 1);
    EXPECT_EQ("TXN=GetStatsForOwners\nowners.[]=3\nperiodId=0\nkeys.0=laps\nkeys.[]=1\n", RankingText(p));
    const Vorn::Owner two[] = {{8, 1}, {9, 3}};
    const Vorn::RankedKey ranked[] = {{"laps", 1}};
    // Each ranked key is split over two parallel lists, keys.N and rankOrders.N, and each list
    // gets its own count at the end.
    service.EncodeGetRankedStatsForOwners(p, two, 2, ranked, 1, 64);
    EXPECT_EQ("TXN=GetRankedStatsForOwners\nowners.[]=2\nowners.0.ownerId=8\nowners.0.ownerType=1\n"
              "owners.1.ownerId=9\nowners.1.ownerType=3\nperiodId=6\nkeys.0=laps\nrankOrders.0=1\nkeys.[]=1\n"
              "rankOrders.[]=1\n",
              RankingText(p));
    // A null owner leaves out the owner and ownerType lines that GetStats wrote for a given owner.
    service.EncodeGetRankedStatsByKeys(p, nullptr, keys, 1, 2, 0);
    EXPECT_EQ("TXN=GetRankedStats\nperiodId=1\nperiodPast=0\nkeys.0=laps\nkeys.[]=1\n", RankingText(p));
    // The includeUser line has no matching argument; the encoder adds it by itself.
    service.EncodeGetTopNAndMe(p, "laps", 1, 10, 8, 0, 2);
    EXPECT_EQ("TXN=GetTopNAndMe\nkey=laps\nownerType=1\nminRank=1\nmaxRank=10\nperiodId=3\nperiodPast=0\n"
              "rankOrder=2\nincludeUser=1\n",
              RankingText(p));
    // Passing keys + 1 with a count of 1 sends just "wins", numbered from 0 again.
    service.EncodeGetTopNAndStats(p, "laps", 2, 1, 5, 4, 1, keys + 1, 1, 0);
    EXPECT_EQ("TXN=GetTopNAndStats\nkey=laps\nownerType=2\nminRank=1\nmaxRank=5\nperiodId=2\nperiodPast=1\n"
              "rankOrder=0\nkeys.0=wins\nkeys.[]=1\n",
              RankingText(p));
    service.EncodeGetDateRange(p, "laps", 32);
    EXPECT_EQ("TXN=GetDateRange\nkey=laps\nperiodId=5\n", RankingText(p));
    p.ReleaseChunks();
}

TEST(RankingServicePackets, ReadersStayWithinTheirCounts)
{
    vorntest::VornRuntime runtime;
    // Entry 1 has a value but no key, and entry 2 has a key but no rank, to show which gaps make
    // an entry fail and which read as defaults.
    RankingReply stats("TXN=GetStats\nstats.[]=3\nstats.0.key=laps\nstats.0.value=12.25\nstats.0.text=t\n"
                       "stats.0.rank=4\nstats.1.value=1\nstats.2.key=wins\n");
    Vorn::StatsReader reader(stats.packet);
    Vorn::StatValue v;
    ASSERT_TRUE(reader.Next(v));
    EXPECT_STREQ("laps", v.key);
    EXPECT_FLOAT_EQ(12.25f, v.value);
    EXPECT_STREQ("t", v.text);
    EXPECT_EQ(4, v.rank);
    // False from Next does not have to mean the end: the keyless entry fails, yet the next call
    // goes on to entry 2. A loop that stops at the first false would miss "wins".
    EXPECT_FALSE(reader.Next(v)) << "an entry without a key";
    ASSERT_TRUE(reader.Next(v)) << "the cursor moved past the failed entry";
    EXPECT_STREQ("wins", v.key);
    EXPECT_EQ(0, v.rank);
    EXPECT_FALSE(reader.Next(v));
    EXPECT_FALSE(reader.Get(-1, v));

    // The owner id is 2 to the power 32, which would read as 0 if it were cut to 32 bits.
    RankingReply top("TXN=GetTopN\nstats.[]=1\nstats.0.value=3.5\nstats.0.rank=1\nstats.0.owner=4294967296\n"
                     "stats.0.name=" + std::string(40, 'n') + "\n");
    Vorn::RankedStat entry;
    ASSERT_TRUE(Vorn::StatsReader(top.packet).GetRanked(0, entry));
    EXPECT_EQ(std::string(31, 'n'), entry.name) << "a top-N name keeps 31 characters";
    EXPECT_EQ(4294967296LL, entry.ownerId);
    EXPECT_FLOAT_EQ(3.5f, entry.value);

    // The count comes from the sender, so it is limited by what the packet can hold; otherwise a
    // loop up to Count() would run a hundred million times over one entry.
    RankingReply huge("TXN=GetStats\nstats.[]=100000000\nstats.0.key=a\n");
    EXPECT_LT(Vorn::StatsReader(huge.packet).Count(), 10) << "a count is capped by the packet";
    RankingReply negative("TXN=GetStats\nstats.[]=-4\n");
    EXPECT_EQ(0, Vorn::StatsReader(negative.packet).Count());

    // The first owner declares one stat and the second declares two, so the two inner counts
    // disagree.
    RankingReply owners("TXN=GetStatsForOwners\nstats.[]=2\nstats.0.ownerId=10\nstats.0.ownerType=1\n"
                        "stats.0.stats.[]=1\nstats.0.stats.0.key=laps\nstats.0.stats.0.value=2\n"
                        "stats.1.ownerId=11\nstats.1.stats.[]=2\nstats.1.stats.0.key=laps\nstats.1.stats.1.key=wins\n");
    Vorn::OwnerStatsReader perOwner(owners.packet);
    Vorn::Owner o;
    ASSERT_TRUE(perOwner.GetOwner(1, o));
    EXPECT_EQ(11, o.id);
    // The second owner has no ownerType line, so its type reads as 0.
    EXPECT_EQ(0, o.type);
    EXPECT_FALSE(perOwner.GetOwner(2, o));
    EXPECT_TRUE(perOwner.GetStat(1, 0, v));
    EXPECT_STREQ("laps", v.key);
    EXPECT_FALSE(perOwner.GetStat(1, 1, v)) << "the first owner's count holds for every owner";
    // The failed read clears the key, which still held "laps" from the call before.
    EXPECT_STREQ("", v.key);
}

TEST(RankingServicePackets, ExceptionNoticesAreNotTaken)
{
    vorntest::VornRuntime runtime;
    Vorn::RankingService service(nullptr);
    RankingReply notice("TXN=TransactionException\n");
    // The notice has a TXN name like any reply, but no transaction claims it, so FindTransaction
    // gives null.
    EXPECT_EQ(nullptr, service.FindTransaction(notice.packet));
    RankingReply reply("TXN=GetTopN\n");
    ASSERT_NE(nullptr, service.FindTransaction(reply.packet));
    EXPECT_STREQ("GetTopN", service.FindTransaction(reply.packet)->name);
}

} // namespace
