// PlayNow service requests: the Start request's fields from the options, Cancel and GetStatus,
// the decoding of Status and Update, and the search table that routes them.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/playnow/PlayNowOptions.h"
#include "packages/vorn/playnow/PlayNowService.h"

using vorntest::VornRuntime;
using Vorn::FieldPacket;
using Vorn::PlayNowOptions;
using Vorn::PlayNowService;
using Vorn::PlayNowSessionType;

namespace {

// The marker separates a missing field from one that is present but empty. A plain empty string
// would look the same in both cases.
std::string PnsField(const FieldPacket& p, const std::string& name)
{
    char text[512] = {};
    return p.GetString(name.c_str(), text, int(sizeof(text))) ? std::string(text) : std::string("<absent>");
}

// An empty key reads "players.0.props.{}", the field that holds the number of properties. Tests
// use it to catch a property that was added or lost without being named.
std::string PnsProp(const FieldPacket& p, const std::string& key) { return PnsField(p, "players.0.props.{" + key + "}"); }

Vorn::DomainPartition PnsPartition(const char* text)
{
    Vorn::DomainPartition d;
    d.Parse(text);
    return d;
}

// Firewall type 2 is sent as the word "simple", which the first test checks.
Vorn::PlayNowStartContext PnsContext()
{
    Vorn::PlayNowStartContext c;
    c.userId = 4242;
    c.userName = "racer";
    c.firewallType = 2;
    return c;
}

// Global counters, because the callbacks are plain functions. A test that checks them must set
// them to zero first.
int gPnsStatusCalls = 0;
void PnsOnStatus(FieldPacket*, void*, int) { ++gPnsStatusCalls; }
int gPnsUpdateCalls = 0;
void PnsOnUpdate(FieldPacket*, void*, int) { ++gPnsUpdateCalls; }

} // namespace

TEST(VornPlayNowService, StartOfAFindServerSearch)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::FindServer, "nr-1", 1);
    // These two pairs must not reach the packet. They are set so that the override to 0:1 below is
    // visible.
    o.AddPoolPlayerCountThreshold(0, 4);
    o.AddPoolPlayerCountThreshold(10, 2);
    o.SetPoolTimeout(20);
    const char* values[] = {"0", "1"};
    // The empty attribute means that no filterToGame field is written for this filter. The race
    // filter names one, which is sent with "U-" in front.
    o.AddFilter("playnow_partition", values, 2, "")->AddValue("1");
    o.AddFilter("race", values, 2, "race_type")->AddValue("0");
    FieldPacket p;
    PlayNowService::EncodeStart(p, o, PnsPartition("/a/b"), PnsContext());
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(PnsField(p, "TXN"), "Start");
    EXPECT_EQ(PnsField(p, "partition.partition"), "/a/b");
    EXPECT_EQ(PnsField(p, "debugLevel"), "off");
    EXPECT_EQ(PnsField(p, "version"), "1");
    EXPECT_EQ(PnsField(p, "players.[]"), "1");
    EXPECT_EQ(PnsField(p, "players.0.ownerId"), "4242");
    EXPECT_EQ(PnsField(p, "players.0.ownerType"), "1");
    EXPECT_EQ(PnsProp(p, "sessionType"), "findServer");
    EXPECT_EQ(PnsProp(p, "name"), "racer");
    EXPECT_EQ(PnsProp(p, "firewallType"), "simple");
    // A server search overrides the pool: one player, 0:1.
    EXPECT_EQ(PnsProp(p, "poolMaxPlayers"), "1");
    EXPECT_EQ(PnsProp(p, "poolTargetPlayers"), "0:1");
    EXPECT_EQ(PnsProp(p, "poolTimeout"), "20");
    // The host setup timeout belongs to searches that assign a host. The next test finds it there
    // with its default of 60.
    EXPECT_EQ(PnsProp(p, "hostSetupTimeout"), "<absent>");
    EXPECT_EQ(PnsProp(p, "filter-version"), "nr-1");
    EXPECT_EQ(PnsProp(p, "filterToGame-version"), "version");
    EXPECT_EQ(PnsProp(p, "filter-playnow_partition"), "1");
    EXPECT_EQ(PnsProp(p, "filterToGame-playnow_partition"), "<absent>");
    EXPECT_EQ(PnsProp(p, "filterToGame-race"), "U-race_type");
    // 6 + 2 (version filter) + 2 filters + 1 attribute.
    EXPECT_EQ(PnsProp(p, ""), "11");
}

TEST(VornPlayNowService, StartOfAnAssignHostSearch)
{
    VornRuntime rt;
    // A pool of 0 sets error -103 and leaves out poolMaxPlayers, but encoding goes on: the checks
    // after it hold for both cases. A caller must therefore look at the packet's error and not at
    // whether fields are present.
    struct Case {
        uint32_t players;
        bool error;
        const char* field;
    } cases[] = {{0, true, "<absent>"}, {8, false, "8"}};
    for (const Case& c : cases) {
        PlayNowOptions o(PlayNowSessionType::AssignHost, "nr-1", 0);
        o.SetPoolMaxPlayers(c.players);
        o.AddPoolPlayerCountThreshold(0, 8);
        o.AddPoolPlayerCountThreshold(20, 2);
        FieldPacket p;
        PlayNowService::EncodeStart(p, o, PnsPartition("/a/b/c"), PnsContext());
        EXPECT_EQ(p.Error(), c.error ? -103 : 0);
        EXPECT_EQ(PnsProp(p, "poolMaxPlayers"), c.field);
        // Each pair is written as time:value, and pairs are joined with '|' in the order of the
        // list.
        EXPECT_EQ(PnsProp(p, "poolTargetPlayers"), "0:8|20:2");
        EXPECT_EQ(PnsProp(p, "hostSetupTimeout"), "60");
        EXPECT_EQ(PnsProp(p, "fitThreshold"), "0:0"); // version 0, empty list
    }
}

TEST(VornPlayNowService, PreferenceFields)
{
    VornRuntime rt;
    struct Case {
        int version;
    } cases[] = {{0}, {1}};
    for (const Case& c : cases) {
        PlayNowOptions o(PlayNowSessionType::AssignHost, "nr-1", c.version);
        o.SetPoolMaxPlayers(4);
        const char* labels[] = {"a", "b"};
        // Given row by row. The rows are joined with '|' and the entries of a row with ';', so 1,
        // 0.5, 0.25, -1 becomes "1;0.5|0.25;-1". The -1 also means that only one value can be set
        // on this preference.
        const float table[] = {1.0f, 0.5f, 0.25f, -1.0f};
        Vorn::PlayNowStringPreference* s = o.AddStringPreference(
            "loc", 1000, labels, 2, table, 4, "location", Vorn::PlayNowMatchingOption::MatchUnusedServer,
            Vorn::PlayNowVotingMethod::Lottery);
        ASSERT_NE(s, nullptr);
        s->AddValue("b");
        // No entry here is negative, so both a and b can be set, and they are sent as "a|b".
        const float big[] = {2.0f, 0.0f, 0.0f, 1.0f};
        Vorn::PlayNowStringPreference* t = o.AddStringPreference("two", 5, labels, 2, big, 4, "",
                                                                 Vorn::PlayNowMatchingOption::Normal,
                                                                 Vorn::PlayNowVotingMethod::Plurality);
        ASSERT_NE(t, nullptr);
        t->AddValue("a");
        t->AddValue("b");
        Vorn::PlayNowIntegerPreference* n =
            o.AddIntegerPreference("skill", 500, 100, "skill", Vorn::PlayNowMatchingOption::Normal);
        n->SetValue(1500);
        // Only the integer preference gets a threshold, and only in version 1. The string
        // preferences stay without one, to show the default that is sent in its place.
        if (c.version == 1)
            n->AddFitThreshold(0, 250);
        FieldPacket p;
        PlayNowService::EncodeStart(p, o, PnsPartition("/a/b"), PnsContext());
        EXPECT_EQ(PnsProp(p, "fitTable-loc"), "1;0.5|0.25;-1");
        EXPECT_EQ(PnsProp(p, "fitTable-two"), "2.;0|0;1");
        EXPECT_EQ(PnsProp(p, "pref-loc"), "b");
        EXPECT_EQ(PnsProp(p, "pref-two"), "a|b");
        EXPECT_EQ(PnsProp(p, "prefVotingMethod-loc"), "lottery");
        EXPECT_EQ(PnsProp(p, "fitValues-loc"), "a,b");
        EXPECT_EQ(PnsProp(p, "fitWeight-loc"), "1000");
        EXPECT_EQ(PnsProp(p, "prefToGame-loc"), "U-location");
        EXPECT_EQ(PnsProp(p, "prefToGameOps-loc"), "matchunusedserver");
        EXPECT_EQ(PnsProp(p, "prefToGame-two"), "<absent>");
        EXPECT_EQ(PnsProp(p, "pref-skill"), "1500");
        EXPECT_EQ(PnsProp(p, "aggrPref-skill"), "0");
        EXPECT_EQ(PnsProp(p, "fitScale-skill"), "100");
        // The match option is sent only when it differs from Normal, so loc has this field and
        // skill has none.
        EXPECT_EQ(PnsProp(p, "prefToGameOps-skill"), "<absent>");
        // Version 0 sends one fitThreshold for the search, 0:0 when its list is empty. Version 1
        // drops that field and sends one for each preference, again 0:0 where none was set. That
        // is one field less and three more, so 25 becomes 27.
        if (c.version == 0) {
            EXPECT_EQ(PnsProp(p, "fitThreshold"), "0:0");
            EXPECT_EQ(PnsProp(p, "fitThresholds-loc"), "<absent>");
            // 6 + fitThreshold + hostSetupTimeout + 2 + 2 × 5 + 3 + 2 attributes.
            EXPECT_EQ(PnsProp(p, ""), "25");
        } else {
            EXPECT_EQ(PnsProp(p, "fitThreshold"), "<absent>");
            EXPECT_EQ(PnsProp(p, "fitThresholds-loc"), "0:0");
            EXPECT_EQ(PnsProp(p, "fitThresholds-skill"), "0:250");
            // 6 + hostSetupTimeout + 2 + 2 × 5 + 3 + 3 thresholds + 2 attributes.
            EXPECT_EQ(PnsProp(p, ""), "27");
        }
    }
}

TEST(VornPlayNowService, CancelFreesTheSearchSoALateStatusIsDropped)
{
    VornRuntime rt;
    PlayNowService service(nullptr);
    PlayNowOptions o(PlayNowSessionType::FindServer, "nr-1", 1);
    const Vorn::DomainPartition ab = PnsPartition("/a/b");
    FieldPacket start;
    // Set to zero here because the counters are shared by the tests of this file.
    gPnsStatusCalls = gPnsUpdateCalls = 0;
    service.Start(start, o, ab, Vorn::TxnFunctor(&PnsOnStatus), Vorn::TxnFunctor(&PnsOnUpdate));
    // A search is recorded under its partition as soon as it starts, before any id is known.
    EXPECT_TRUE(service.IsSearchRecorded(PnsPartition("/A/B"))) << "partitions compare without case";

    FieldPacket status;
    status.SetInt64("id.id", 77);
    status.SetString("id.partition", "/a/b");
    status.SetString("sessionState", "ACTIVE");
    status.SetString("props.{resultType}", "JOIN");
    Vorn::PlayNowStatus decoded;
    Vorn::DecodePlayNowStatus(status, decoded);
    EXPECT_EQ(decoded.id, 77);
    EXPECT_EQ(decoded.sessionState, 1);
    // The prefix and suffix are put around each key, so "resultType" is looked up as
    // "props.{resultType}".
    Vorn::ListReader props(status, "props.{", "}");
    char result[16] = {};
    EXPECT_TRUE(props.GetString("resultType", result, int(sizeof(result))));
    EXPECT_STREQ(result, "JOIN");
    service.DispatchStatus(status);
    EXPECT_EQ(gPnsStatusCalls, 1);

    // Another partition, and an Update that is no debug update, reach nobody.
    FieldPacket other;
    other.SetString("id.partition", "/x");
    service.DispatchStatus(other);
    FieldPacket update;
    update.SetString("id.partition", "/a/b");
    update.SetString("updateType", "progress");
    service.DispatchUpdate(update);
    EXPECT_EQ(gPnsStatusCalls, 1);
    EXPECT_EQ(gPnsUpdateCalls, 0);
    // The same packet is sent again with only its type changed, so the type alone decides whether
    // the callback runs.
    update.SetString("updateType", "debug");
    service.DispatchUpdate(update);
    EXPECT_EQ(gPnsUpdateCalls, 1);

    FieldPacket cancel;
    service.Cancel(cancel, 77, ab);
    EXPECT_EQ(PnsField(cancel, "TXN"), "Cancel");
    EXPECT_EQ(PnsField(cancel, "id.id"), "77");
    EXPECT_EQ(PnsField(cancel, "id.partition"), "/a/b");
    // Encoding the Cancel also frees the table entry, without waiting for an answer from the
    // server. The same Status that was delivered above now finds no entry, and the count stays at
    // 1.
    EXPECT_FALSE(service.IsSearchRecorded(ab));
    service.DispatchStatus(status);
    EXPECT_EQ(gPnsStatusCalls, 1) << "the late Status is dropped";

    FieldPacket get;
    // The request can be written although the search is no longer recorded. The transaction is
    // then found from the packet's TXN field.
    service.GetStatus(get, 78, ab);
    EXPECT_EQ(PnsField(get, "TXN"), "GetStatus");
    EXPECT_EQ(PnsField(get, "id.id"), "78");
    const Vorn::TxnDescriptor* d = service.FindTransaction(get);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "GetStatus");
}

TEST(VornPlayNowService, TwoSearchesAtATime)
{
    VornRuntime rt;
    PlayNowService service(nullptr);
    PlayNowOptions o(PlayNowSessionType::FindServer, "nr-1", 1);
    FieldPacket p;
    const char* parts[] = {"/p1", "/p2", "/p3"};
    // Each partition is different, so each search needs an entry of its own. The table has two,
    // and the third start neither takes over an old entry nor disturbs the first two.
    for (const char* part : parts)
        service.Start(p, o, PnsPartition(part), Vorn::TxnFunctor(&PnsOnStatus), Vorn::TxnFunctor());
    EXPECT_TRUE(service.IsSearchRecorded(PnsPartition("/p1")));
    EXPECT_TRUE(service.IsSearchRecorded(PnsPartition("/p2")));
    EXPECT_FALSE(service.IsSearchRecorded(PnsPartition("/p3"))) << "a third search is sent but not recorded";
    // Unknown session states decode as 6.
    FieldPacket status;
    status.SetString("sessionState", "SLEEPING");
    Vorn::PlayNowStatus decoded;
    Vorn::DecodePlayNowStatus(status, decoded);
    EXPECT_EQ(decoded.sessionState, 6);
}
