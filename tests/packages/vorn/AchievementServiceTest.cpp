// The achievement service's requests and readers.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/achievements/AchievementService.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

std::string AchiText(const Vorn::FieldPacket& p)
{
    char buffer[8192] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

struct AchiReply {
    std::string text;
    Vorn::FieldPacket packet;
    explicit AchiReply(std::string body) : text(std::move(body))
    {
        text.push_back(0);
        packet.SetReceivedBody(text.data(), uint32_t(text.size() - 1));
    }
};

TEST(AchievementServicePackets, RequestsWriteOwnersNamesAndSources)
{
    vorntest::VornRuntime runtime;
    Vorn::AchievementService service(nullptr);
    Vorn::FieldPacket p;
    service.EncodeGetAchievementDefinitions(p, nullptr, 0, 0);
    EXPECT_EQ("TXN=GetAchievementDefinitions\nnames.[]=0\nchunkSize=0\n", AchiText(p));
    const Vorn::Owner owners[] = {{4294967297LL, 1}, {8, 2}};
    const char* names[] = {"Lap", "Podium"};
    service.EncodeGetOwnerAchievements(p, owners, 2, names, 2, 5);
    EXPECT_EQ("TXN=GetOwnerAchievements\nownerIds.[]=2\nownerIds.0=4294967297\nownerIds.1=8\nownerType=1\n"
              "names.[]=2\nnames.0=Lap\nnames.1=Podium\nchunkSize=5\n",
              AchiText(p));
    const Vorn::Owner me(100, 1);
    service.EncodeSetAchievements(p, &me, names, 1, nullptr);
    EXPECT_EQ("TXN=SetAchievements\nownerType=1\nownerId=100\nnames.[]=1\nnames.0=Lap\n", AchiText(p));
    Vorn::AchievementSource source;
    std::snprintf(source.sourceType, sizeof(source.sourceType), "gclient");
    service.EncodeUnsetAchievements(p, nullptr, names, 1, &source);
    EXPECT_EQ("TXN=UnsetAchievements\nnames.[]=1\nnames.0=Lap\nsourceType=gclient\nsourceId=0\n", AchiText(p));
    Vorn::AchievementDateRange range;
    range.start.Set(1, 2, 2027, 3, 4, 5);
    range.end.Set(12, 31, 2027, 23, 59, 59);
    service.EncodeGetAchievementHistoriesByGroup(p, &me, names + 1, 1, &range, 0);
    EXPECT_EQ("TXN=GetAchievementHistoriesByGroup\nownerType=1\nownerId=100\nnames.[]=1\nnames.0=Podium\n"
              "startdate=\"JAN-02-2027 03:04:05 UTC\"\nenddate=\"DEC-31-2027 23:59:59 UTC\"\nchunkSize=0\n",
              AchiText(p));
    service.EncodeEvalAchievementsByGroup(p, &me, names, 1);
    EXPECT_EQ("TXN=EvalAchievementsByGroup\nownerType=1\nownerId=100\nnames.[]=1\nnames.0=Lap\n", AchiText(p));
    p.ReleaseChunks();
}

TEST(AchievementServicePackets, ReadersUseTheirDefaults)
{
    vorntest::VornRuntime runtime;
    AchiReply owned("TXN=GetOwnerAchievementsByGroup\nachievements.0.ownerId=100\nachievements.0.name=Lap\n"
                    "achievements.0.groupName=Race\nachievements.0.date=\"FEB-03-2027 04:05:06\"\n"
                    "achievements.1.ownerId=-1\nachievements.1.name=Hidden\n");
    Vorn::AchievementReader reader(owned.packet);
    Vorn::OwnerAchievementRecord r;
    ASSERT_TRUE(reader.NextOwnerAchievementByGroup(r));
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(0, r.count) << "an absent count is 0";
    EXPECT_STREQ("Race", r.groupName);
    EXPECT_EQ(2, r.date.Month());
    Vorn::OwnerAchievementRecord stop;
    EXPECT_FALSE(reader.NextOwnerAchievementByGroup(stop)) << "an owner id of -1 ends the list";

    AchiReply defs("TXN=GetAchievementDefinitionsByGroup\nachiDefs.0.name=Lap\nachiDefs.0.groupName=Race\n"
                   "achiDefs.0.attribs.{display_name}=First+lap\nachiDefs.0.attribs.{points}=10\n"
                   "achiDefs.1.name=Step\nachiDefs.1.pos=2\n");
    Vorn::AchievementReader defReader(defs.packet);
    Vorn::AchievementDefinitionRecord d;
    ASSERT_TRUE(defReader.NextDefinition(d));
    EXPECT_EQ(-1, d.position) << "a definition without pos has position -1";
    ASSERT_NE(nullptr, d.attributes.Packet());
    const Vorn::ListReader attributes = d.attributes.Reader();
    EXPECT_EQ(2, attributes.Count());
    char value[32];
    ASSERT_TRUE(attributes.GetString("points", value, sizeof(value)));
    EXPECT_STREQ("10", value);
    Vorn::AchievementDefinitionRecord step;
    ASSERT_TRUE(defReader.NextDefinition(step));
    EXPECT_EQ(2, step.position);
    EXPECT_STREQ("", step.groupName);
    EXPECT_FALSE(defReader.NextDefinition(step));
    EXPECT_STREQ("", step.name);

    AchiReply histories("TXN=GetAchievementHistories\nhistories.0.name=Lap\nhistories.0.typeId=3\n"
                        "histories.0.date=\"MAR-01-2027 00:00:00\"\n");
    Vorn::AchievementReader historyReader(histories.packet);
    Vorn::AchievementHistoryRecord h;
    ASSERT_TRUE(historyReader.NextHistoryWithType(h));
    EXPECT_EQ(3, h.typeId);
    EXPECT_EQ(-1, h.sourceId);
    EXPECT_EQ(-1, h.ownerId);
    EXPECT_EQ(0, h.ownerType);
    EXPECT_EQ(1970, h.expireDate.Year()) << "an absent date stays as it was";

    AchiReply exceptions("TXN=SetAchievements\nexceptions.0.name=Lap\nexceptions.0.errorCode=19020\n"
                         "exceptions.1.name=Podium\n");
    Vorn::AchievementExceptionReader ex(exceptions.packet);
    char name[32];
    int32_t code = 0;
    ASSERT_TRUE(ex.NextException(name, sizeof(name), &code));
    EXPECT_EQ(19020, code);
    ASSERT_TRUE(ex.NextException(name, sizeof(name), &code));
    EXPECT_EQ(-1, code) << "an absent code is -1";
    EXPECT_FALSE(ex.NextException(name, sizeof(name), &code));
    EXPECT_STREQ("", name);
    ASSERT_TRUE(ex.NextException(name, sizeof(name), &code)) << "after the end the reader starts again";
    EXPECT_STREQ("Lap", name);

    AchiReply changes("TXN=AchievementStatusChange\nchanges.0.name=Lap\nchanges.0.typeId=1\nchanges.1.typeId=3\n");
    Vorn::AchievementChangeReader cr(changes.packet);
    Vorn::AchievementChangeRecord c;
    ASSERT_TRUE(cr.NextChange(c));
    EXPECT_EQ(1, c.typeId);
    EXPECT_FALSE(cr.NextChange(c)) << "an entry without a name ends the changes";
}

} // namespace
