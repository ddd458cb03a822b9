// Achievement objects, lists and the offline side of the achievement manager: offline awards,
// the offline progress blob (layout, checksum, refusals, round trip) and the list operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/achievements/AchievementManager.h"
#include "packages/vorn/base/StringUtil.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

// The setters cut or pad the strings to their fixed fields. A platformId of -1 means none, and
// that decides whether an offline award notifies the listener.
Vorn::OfflineAward OfflineEntry(const std::string& id, const std::string& group, int32_t platformId)
{
    Vorn::OfflineAward a{};
    a.SetId(id.c_str());
    a.SetGroup(group.c_str());
    a.xbox360Id = platformId;
    return a;
}

// The single callbacks are written as "what error", with the achievement's name where one is
// given. The batch callbacks for achievements add the error map, so a test sees both the error of
// the call and that of each element.
struct OfflineListenerRecorder : Vorn::AchievementManagerListener {
    std::vector<std::string> calls;
    std::vector<int32_t> mapErrors;
    void OnGroupAdvanced(Vorn::AchievementGroupProgress*, int32_t e) override { Add("advanced", e); }
    void OnGroupRegressed(Vorn::AchievementGroupProgress*, int32_t e) override { Add("regressed", e); }
    void OnGroupProgressHistoriesLoaded(Vorn::AchievementGroupProgress*, int32_t e) override { Add("progressHist", e); }
    void OnAchievementHistoriesLoaded(Vorn::Achievement*, int32_t e) override { Add("hist", e); }
    void OnAchievementAwarded(Vorn::Achievement* a, int32_t e) override { Add(std::string("awarded ") + a->GetName(), e); }
    void OnAchievementUnset(Vorn::Achievement* a, int32_t e) override { Add(std::string("unset ") + a->GetName(), e); }
    void OnGroupHistoriesLoaded(Vorn::AchievementGroup*, int32_t e) override { Add("groupHist", e); }
    void OnOwnerAchievementsLoaded(int32_t e) override { Add("owner", e); }
    void OnOwnerGroupProgressLoaded(int32_t e) override { Add("ownerProgress", e); }
    void OnAchievementsAwarded(Vorn::AchievementList* l, int32_t e, Vorn::AchievementErrorMap* m) override
    {
        Batch("batchAwarded", l, e, m);
    }
    void OnAchievementsUnset(Vorn::AchievementList* l, int32_t e, Vorn::AchievementErrorMap* m) override
    {
        Batch("batchUnset", l, e, m);
    }
    void OnGroupsAdvanced(Vorn::AchievementGroupProgressList*, int32_t e, Vorn::AchievementErrorMap*) override
    {
        Add("groupsAdvanced", e);
    }
    void OnGroupsRegressed(Vorn::AchievementGroupProgressList*, int32_t e, Vorn::AchievementErrorMap*) override
    {
        Add("groupsRegressed", e);
    }
    void Add(const std::string& what, int32_t e) { calls.push_back(what + " " + std::to_string(e)); }
    void Batch(const char* what, Vorn::AchievementList* l, int32_t e, Vorn::AchievementErrorMap* m)
    {
        // Gives for example "batchAwarded 0: A=-712 B=0": the call as a whole succeeded, A was
        // refused and B has no error. The map gives 0 for an element it does not hold.
        std::string t = std::string(what) + " " + std::to_string(e) + ":";
        for (int i = 0; i < l->Count(); ++i)
            t += std::string(" ") + l->GetAt(i)->GetName() + "=" + std::to_string(m->GetError(l->GetAt(i)));
        calls.push_back(t);
    }
};

// A manager that was never online: the title parameters' offline awards and nothing else.
struct OfflineManagerFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    // Kept in the fixture because the title parameters are given a pointer to its data.
    std::vector<Vorn::OfflineAward> awards;
    Vorn::AchievementManagerImpl* manager = nullptr;
    OfflineListenerRecorder listener;

    // Builds a manager from table and may be called again in one test. The title parameters are a
    // single shared object, created the first time and only given a new table later. The table has
    // to be set before OnInit, which reads it. An existing manager must be deleted first, as the
    // pointer is simply overwritten.
    void Make(std::vector<Vorn::OfflineAward> table)
    {
        awards = std::move(table);
        if (!Vorn::TitleParameters::Exists())
            Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        Vorn::TitleParameters::Instance()->GetAchievementManagerParameters().SetOfflineAwards(awards.data(),
                                                                                              int(awards.size()));
        manager = Vorn::VornNew<Vorn::AchievementManagerImpl>(nullptr);
        manager->AddListener(&listener);
        manager->OnInit();
    }
    void TearDown() override { Vorn::VornDelete(manager); }
    // The first 128 bytes of a blob are the header; the body after them ends at a zero byte, so
    // whatever follows that byte is not included.
    std::string Body(const std::vector<char>& blob) const { return std::string(blob.data() + 128); }
    std::vector<char> Save()
    {
        // Filled with '#' so that the tests can tell which bytes the save left alone.
        std::vector<char> blob(size_t(manager->GetMaxOfflineProgressSize()), '#');
        manager->SaveOfflineProgress(blob.data(), int(blob.size()));
        return blob;
    }
};

TEST(AchievementOfflineBlob, AwardEntrySettersFillTheirFields)
{
    Vorn::OfflineAward a{};
    // Filled with 'x' so that a zero found later must have been written by a setter.
    std::memset(&a, 'x', sizeof(a));
    // 40 characters are cut to 32, which fills the field to its last byte. Such an id has no
    // terminator and can be read only with its length.
    a.SetId(std::string(40, 'i').c_str());
    a.SetGroup(nullptr);
    EXPECT_EQ(std::string(32, 'i'), std::string(a.awardId, 32)) << "32 characters, no terminator";
    for (char c : a.groupName)
        EXPECT_EQ(0, c);
    // The field still holds 32 letters from above, so the zero at index 31 shows that a shorter id
    // is padded to the end and not just terminated.
    a.SetId("Win");
    EXPECT_STREQ("Win", a.awardId);
    EXPECT_EQ(0, a.awardId[31]);
}

TEST(AchievementDeferredFailures, AnObjectCancelledFirstHearsItsQueuedFailureOnce)
{
    vorntest::VornRuntime runtime;
    // Built without a connection, so it can never send; what remains to be tested is how the
    // failures are queued and delivered.
    Vorn::TransactorImpl engine(nullptr, nullptr, &Vorn::AccountPolicy::Instance());
    struct Done {
        std::vector<int32_t> errors;
    } mine, other;
    // The data pointer given to Nonblock comes back here and tells which object the answer is for.
    // The lambda captures nothing, so it can serve as a plain function pointer.
    const auto record = [](Vorn::FieldPacket* reply, void* data, int) {
        static_cast<Done*>(data)->errors.push_back(reply->Error());
    };
    Vorn::FieldPacket p;
    p.SetKind(Vorn::PacketKind("achi"));
    p.SetString("TXN", "SetAchievements");
    // Not connected: both requests fail at the next idle.
    engine.Nonblock(p, record, &mine, 10000);
    engine.Nonblock(p, record, &other, 10000);
    // Finds the waiting requests by their data pointer and calls back at once, within this call.
    // The request of the other object stays queued and gets its own error at the next idle.
    engine.CancelForObject(&mine);
    ASSERT_EQ(1u, mine.errors.size()) << "the object going away hears it now";
    EXPECT_EQ(Vorn::TransactorImpl::kErrorCancelled, mine.errors[0]);
    EXPECT_TRUE(other.errors.empty());
    engine.Idle(0);
    EXPECT_EQ(1u, mine.errors.size()) << "and never again";
    ASSERT_EQ(1u, other.errors.size());
    EXPECT_EQ(Vorn::TransactorImpl::kErrorWrongState, other.errors[0]);
    // The packet was used for two requests and is still the test's own, so its chunks are given
    // back by hand.
    p.ReleaseChunks();
}

TEST(AchievementOfflineBlob, ChecksumOfTheBody)
{
    // The checksum is signed, so its text in a blob header can start with a minus sign, and empty
    // input gives -1 and not 0.
    EXPECT_EQ(-25186, Vorn::Checksum("abc", 3));
    EXPECT_EQ(-1, Vorn::Checksum("", 0));
}

TEST_F(OfflineManagerFixture, OfflineAwardsCountOnceAndSaveInKeyOrder)
{
    // The table lists B before A, while the body below starts with A: the order of saving comes
    // from the keys and not from the table.
    Make({OfflineEntry("B", "G", -1), OfflineEntry("A", "G", -1)});
    EXPECT_EQ(Vorn::AchievementManagerImpl::kOfflineLoaded, manager->LoadState());
    EXPECT_STREQ("gclient", manager->GetSource()->sourceType);
    // Each award takes 96 bytes and the header 128, so two awards need 320.
    EXPECT_EQ(96 * 2 + 128, manager->GetOfflineProgressSize());
    EXPECT_EQ(96 * 2 + 128, manager->GetMaxOfflineProgressSize());
    Vorn::Achievement* a = manager->FindAchievement("A");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(nullptr, a->GetDate()) << "no date while not logged in";
    EXPECT_TRUE(a->IsOfflineAwardable());
    // Offline there is no request to wait for, so the listener is called from within Award. Online
    // the same call reports from a later idle.
    a->Award();
    ASSERT_EQ(1u, listener.calls.size()) << "an offline award without a platform id reports at once";
    EXPECT_EQ("awarded A 0", listener.calls[0]);
    EXPECT_EQ(1, a->GetCount());
    a->Award();
    EXPECT_EQ("awarded A -712", listener.calls.back());
    a->Unset();
    EXPECT_EQ("unset A -707", listener.calls.back());

    const std::vector<char> blob = Save();
    // A record is id, group and count separated by ';' and closed by '@', six characters for each
    // of these two and 12 in all.
    EXPECT_EQ("A;G;1@B;G;0@", Body(blob));
    // The header is the version 3, a ';' and the checksum of the 12 body characters; the
    // terminating zero is not part of the sum.
    const std::string header = "3;" + std::to_string(Vorn::Checksum("A;G;1@B;G;0@", 12));
    EXPECT_STREQ(header.c_str(), blob.data());
    // Index header.size() holds the terminator of the header text, so the byte after it is the
    // first one not written.
    EXPECT_EQ('#', blob[header.size() + 1]) << "the rest of the header is left as it was";
    // The body fills bytes 128 to 139, the zero is at 140, and 141 still has its fill.
    EXPECT_EQ(0, blob[128 + 12]);
    EXPECT_EQ('#', blob[128 + 13]);
}

TEST_F(OfflineManagerFixture, AnAwardWithAPlatformIdEndsWithoutANotification)
{
    Make({OfflineEntry("A", "G", 7)});
    // With platform id 7 the listener hears nothing, but the award is counted. Code that waits for
    // a callback must not assume that one comes for every award.
    manager->FindAchievement("A")->Award();
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(1, manager->FindAchievement("A")->GetCount());
}

TEST_F(OfflineManagerFixture, BatchAwardsMarkLocallyAndReportTheMap)
{
    Make({OfflineEntry("A", "G", -1), OfflineEntry("B", "G", -1)});
    // A is awarded beforehand so that the batch meets one refusal, one success and one unknown
    // name.
    manager->FindAchievement("A")->Award();
    listener.calls.clear();
    const char* names[] = {"A", "B", "Nobody"};
    manager->AwardAchievements(nullptr, names, 3);
    ASSERT_EQ(1u, listener.calls.size());
    EXPECT_EQ("batchAwarded 0: A=-712 B=0", listener.calls[0]) << "a name without a definition is left out";
    // The refusal of A lives in the map alone; the last server error stays 0 because the batch as
    // a whole went through.
    EXPECT_EQ(0, manager->GetLastServerError());
    EXPECT_EQ("A;G;1@B;G;1@", Body(Save()));
    // Offline the whole unset is refused with -707. The map has no entry for A, so its 0 does not
    // mean that A was unset.
    manager->UnsetAchievements(nullptr, names, 1);
    EXPECT_EQ("batchUnset -707: A=0", listener.calls.back());
    manager->RequestOwnerAchievements(nullptr, 0, names, 1);
    EXPECT_EQ("owner -707", listener.calls.back());
    // Without a login the progress list is null and not an empty list, so callers have to test for
    // it.
    EXPECT_EQ(nullptr, manager->GetGroupProgressList());
}

TEST_F(OfflineManagerFixture, TheBlobIsRefusedWhenDamaged)
{
    Make({OfflineEntry("A", "G", -1), OfflineEntry("B", "G", -1)});
    manager->FindAchievement("A")->Award();
    const std::vector<char> good = Save();

    std::vector<char> version = good;
    // The first byte of the header is the version, and another version has a code of its own,
    // -716, apart from the -703 for damage.
    version[0] = '2';
    EXPECT_EQ(-716, manager->LoadOfflineProgress(version.data(), int(version.size())));
    // A refused blob does not leave the old counts in place: A was 1 before the load and is 0
    // after it.
    EXPECT_EQ(0, manager->FindAchievement("A")->GetCount()) << "progress is reset before the checks";

    std::vector<char> changed = good;
    // In "A;G;1@" the count is at index 4, so this turns A's 1 into 0 while the checksum in the
    // header still belongs to the old body.
    changed[128 + 4] = '0';
    EXPECT_EQ(-703, manager->LoadOfflineProgress(changed.data(), int(changed.size())));

    // 140 bytes hold the header and all 12 characters of the body but not the zero after them. The
    // text itself is intact; the missing terminator alone causes the refusal.
    std::vector<char> unterminated(good.begin(), good.begin() + 128 + 12);
    EXPECT_EQ(-703, manager->LoadOfflineProgress(unterminated.data(), int(unterminated.size())))
        << "a body without its terminator inside the blob";
    // A header with no byte left for a body is refused as damaged, while no blob at all, null with
    // length 0, counts as success.
    std::vector<char> small(good.begin(), good.begin() + 128);
    EXPECT_EQ(-703, manager->LoadOfflineProgress(small.data(), 128));
    EXPECT_EQ(0, manager->LoadOfflineProgress(nullptr, 0));

    // Loading writes to the blob it is given, so the test passes a copy and keeps the saved one as
    // it was.
    std::vector<char> again = good;
    ASSERT_EQ(0, manager->LoadOfflineProgress(again.data(), int(again.size())));
    EXPECT_EQ(1, manager->FindAchievement("A")->GetCount());
    EXPECT_EQ(0, manager->FindAchievement("B")->GetCount());
    EXPECT_EQ(0, again.back()) << "the last byte of the blob becomes 0";
}

TEST_F(OfflineManagerFixture, SavingNeverWritesPastTheBuffer)
{
    Make({OfflineEntry("A", "G", -1)});
    // One award needs 128 bytes of header, 6 of body and 1 for the zero, 135 in all. 134 is one
    // short, and then nothing is written, not even the header. The 8 extra bytes in the buffer
    // would show a write past the given length.
    for (int length : {0, 128, 129, 128 + 6}) {
        std::vector<char> buffer(size_t(length) + 8, '#');
        manager->SaveOfflineProgress(buffer.data(), length);
        for (char c : buffer)
            ASSERT_EQ('#', c) << "length " << length;
    }
    std::vector<char> exact(128 + 7, '#');
    manager->SaveOfflineProgress(exact.data(), int(exact.size()));
    EXPECT_EQ("A;G;0@", std::string(exact.data() + 128));
    std::vector<char> none(200, '#');
    manager->SaveOfflineProgress(nullptr, 200);
}

TEST_F(OfflineManagerFixture, AnOfflineAwardWithoutGroupStopsTheReading)
{
    // The entries are read in table order. A is taken, B stops the reading with -720 for its empty
    // group, and C is never reached although it is valid.
    Make({OfflineEntry("A", "G", 3), OfflineEntry("B", "", 4), OfflineEntry("C", "G", 5)});
    EXPECT_EQ(Vorn::AchievementManagerImpl::kFailed, manager->GetOnlineStatus());
    EXPECT_EQ(-720, manager->GetOnlineError());
    EXPECT_NE(nullptr, manager->FindDefinitionByName("A"));
    EXPECT_EQ(nullptr, manager->FindDefinitionByName("B"));
    EXPECT_EQ(nullptr, manager->FindDefinitionByName("C"));
    // The maximum counts the entries of the table, read or not: 3 * 96 + 128 is 416.
    EXPECT_EQ(3 * 96 + 128, manager->GetMaxOfflineProgressSize());
}

TEST_F(OfflineManagerFixture, AnOfflineAwardWithoutIdFails)
{
    Make({OfflineEntry("", "G", 3)});
    EXPECT_EQ(Vorn::AchievementManagerImpl::kFailed, manager->GetOnlineStatus());
    EXPECT_EQ(-720, manager->GetLastServerError());
}

TEST_F(OfflineManagerFixture, RandomSetsRoundTrip)
{
    // A fixed seed, so a failing set comes back on the next run.
    std::mt19937 rng(141);
    // Has neither ';' nor '@', which separate the fields and records of the body and would break a
    // name apart.
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
    auto randomName = [&] {
        const int length = 1 + int(rng() % 32);
        std::string s;
        for (int i = 0; i < length; ++i)
            s += alphabet[rng() % (sizeof(alphabet) - 1)];
        return s;
    };
    for (int round = 0; round < 20; ++round) {
        const int n = 1 + int(rng() % 12);
        std::vector<Vorn::OfflineAward> table;
        std::set<std::string> ids;
        std::vector<std::pair<std::string, int>> expected;
        while (int(table.size()) < n) {
            // The very first id is made 32 characters long, so the case of a full field without
            // terminator is covered whatever the random lengths are.
            const std::string id = round == 0 && table.empty() ? std::string(32, 'Z') : randomName();
            // The achievements are looked up by id alone, so a repeated id could not be told from
            // its first use. The draw is repeated until n different ids exist.
            if (!ids.insert(id).second)
                continue;
            table.push_back(OfflineEntry(id, randomName(), -1));
            expected.emplace_back(id, int(rng() % 2));
        }
        // Make overwrites the pointer, so the manager of the round before is deleted here; in the
        // first round the pointer is still null.
        Vorn::VornDelete(manager);
        manager = nullptr;
        Make(table);
        for (const auto& [id, count] : expected)
            if (count == 1) {
                Vorn::Achievement* a = manager->FindAchievement(id.c_str());
                ASSERT_NE(nullptr, a) << id;
                a->Award();
            }
        const std::vector<char> blob = Save();
        // A new manager starts with every count at 0, so the counts checked below can have come
        // only from the blob.
        Vorn::VornDelete(manager);
        manager = nullptr;
        Make(table);
        std::vector<char> copy = blob;
        ASSERT_EQ(0, manager->LoadOfflineProgress(copy.data(), int(copy.size()))) << Body(blob);
        for (const auto& [id, count] : expected) {
            Vorn::Achievement* a = manager->FindAchievement(id.c_str());
            ASSERT_NE(nullptr, a) << id;
            EXPECT_EQ(count, a->GetCount()) << id << " in " << Body(blob);
        }
    }
}

// The default order over names and dates where a sort by read-ahead keys could go wrong: names
// that agree in any case up to the eighth character and beyond it, names of 7, 8 and 9 characters,
// a name that is the start of another, bytes above 127, empty names, dates differing in one field
// only (year, month, day, hour, minute or second) and equal dates; each list's order is the one
// std::stable_sort gives with the comparator, whether the comparator is given or not.
TEST(AchievementListSort, DefaultOrderIsTheStableSortOfTheComparator)
{
    // The library's allocator is set up, as a title does: without one every allocation of the
    // lists' texts says so on the standard output.
    vorntest::VornRuntime runtime;
    // '[', '_' and '`' lie between 'Z' and 'a' in ASCII and '@' just before 'A', so folding
    // letters to upper or to lower case gives a different order against them. A sort key must fold
    // the same way as the comparator.
    const char* names[] = {"",         "a",         "A",          "abcdefg",   "ABCDEFG",   "abcdefgh", "ABCDEFGH",
                           "abcdefgi", "abcdefghi", "ABCDEFGHI",  "abcdefghj", "abcdefgh\xe9", "abcdefgh\xc9",
                           "\xe9t\xe9", "\xc9T\xc9", "zzzzzzzzzz", "ZZZZZZZZZz", "abcdefgha", "abcdefghA",
                           "Z",        "[",         "_",          "`",         "@",         "abcdefgh_", "abcdefgh["};
    Vorn::VornDateTime dates[8];
    // The arguments are month, day, year, hour, minute and second.
    dates[0].Set(5, 1, 2008, 0, 0, 0);
    dates[1].Set(5, 1, 2007, 0, 0, 0);
    dates[2].Set(4, 1, 2008, 0, 0, 0);
    dates[3].Set(5, 2, 2008, 0, 0, 0);
    dates[4].Set(5, 1, 2008, 23, 0, 0);
    dates[5].Set(5, 1, 2008, 0, 59, 0);
    dates[6].Set(5, 1, 2008, 0, 0, 1);
    dates[7].Set(12, 31, 1970, 23, 59, 59);
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (bool given : {false, true}) {
            Vorn::AchievementList list;
            std::mt19937 rng(seed);
            // Seed 1 tries the smallest list that needs sorting. 400 elements drawn from 26 names
            // and 8 dates are bound to hold many ties, which only a stable sort keeps in order.
            const int count = seed == 1 ? 2 : 400;
            for (int i = 0; i < count; ++i) {
                // The group name is the index of insertion and plays no part in the order, so it
                // identifies elements that the comparator calls equal.
                Vorn::Achievement& e =
                    list.Emplace(nullptr, std::to_string(i).c_str(), names[rng() % (sizeof(names) / sizeof(names[0]))]);
                e.SetOwner(Vorn::Owner(555, 1));
                if (rng() % 3 == 0) {
                    e.SetCount(1);
                    e.SetDate(dates[rng() % 8]);
                }
            }
            std::vector<Vorn::Achievement*> expected;
            for (Vorn::Achievement& e : list.Items())
                expected.push_back(&e);
            std::stable_sort(expected.begin(), expected.end(), [](const Vorn::Achievement* x, const Vorn::Achievement* y) {
                return Vorn::AchievementDefaultOrder(*x, *y) < 0;
            });
            std::vector<std::string> want, got;
            // The names are copied before the list itself is sorted, since afterwards the pointers
            // may stand for other elements.
            for (const Vorn::Achievement* e : expected)
                want.push_back(e->GetGroupName());
            list.Sort(given ? &Vorn::AchievementDefaultOrder : nullptr);
            for (Vorn::Achievement& e : list.Items())
                got.push_back(e.GetGroupName());
            EXPECT_EQ(want, got) << "seed " << seed << (given ? ", comparator given" : "");
        }
    }
    // Lists of no and of one element have nothing to compare and must come through unchanged.
    Vorn::AchievementList empty;
    empty.Sort(nullptr);
    EXPECT_TRUE(empty.Empty());
    Vorn::AchievementList one;
    one.Emplace(nullptr, "G", "only");
    one.Sort(nullptr);
    EXPECT_STREQ("only", one.GetAt(0)->GetName());
}

TEST_F(OfflineManagerFixture, ListsFindSortAndIndex)
{
    Make({OfflineEntry("b", "G", -1), OfflineEntry("a", "G", -1), OfflineEntry("c", "G", -1)});
    Vorn::AchievementList list;
    Vorn::VornDateTime d2008, d2007;
    d2008.Set(5, 1, 2008, 0, 0, 0);
    d2007.Set(5, 1, 2007, 0, 0, 0);
    const Vorn::Owner other(555, 1);
    for (const char* name : {"b", "a", "c"}) {
        Vorn::Achievement& e = list.Emplace(nullptr, "G", name);
        e.SetOwner(other);
    }
    // a gets 2008 and c gets 2007 while b stays unearned, so the sorted order c, a, b follows
    // neither the names nor the insertion.
    list.GetAt(1)->SetCount(1);
    list.GetAt(1)->SetDate(d2008);
    list.GetAt(2)->SetCount(1);
    list.GetAt(2)->SetDate(d2007);
    list.Sort(nullptr);
    ASSERT_EQ(3, list.Count());
    EXPECT_STREQ("c", list.GetAt(0)->GetName());
    EXPECT_STREQ("a", list.GetAt(1)->GetName());
    EXPECT_STREQ("b", list.GetAt(2)->GetName());
    // An index outside the list, on either side, gives null, so a loop may run until it meets one.
    EXPECT_EQ(nullptr, list.GetAt(-1));
    EXPECT_EQ(nullptr, list.GetAt(3));
    EXPECT_EQ(nullptr, list.FindByName(""));
    EXPECT_EQ(nullptr, list.FindByName(nullptr));
    EXPECT_EQ(nullptr, list.FindByName("A")) << "names match exactly";

    Vorn::AchievementList names;
    names.Emplace(nullptr, "G", "B");
    names.Emplace(nullptr, "G", "a");
    names.Sort(nullptr);
    // Byte order would put 'B' before 'a'; the default order ignores case.
    EXPECT_STREQ("a", names.GetAt(0)->GetName());
    EXPECT_STREQ("B", names.GetAt(1)->GetName());

    // Equal elements keep their order: all unearned with the same name in any case.
    Vorn::AchievementList same;
    for (int i = 0; i < 5; ++i)
        same.Emplace(nullptr, std::to_string(i).c_str(), i % 2 ? "x" : "X");
    same.Sort(nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::to_string(i), same.GetAt(i)->GetGroupName());
    // A given comparator holds for that call only.
    same.Sort([](const Vorn::Achievement& x, const Vorn::Achievement& y) {
        // The arguments are swapped, which sorts the groups downwards and brings "4" to the front.
        return std::strcmp(y.GetGroupName(), x.GetGroupName());
    });
    EXPECT_STREQ("4", same.GetAt(0)->GetGroupName());

    // Many ties, earned and unearned: the order std::stable_sort gives with the same comparator.
    Vorn::AchievementList mixed;
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        // One letter out of four in either case: 300 elements share four names once case is
        // ignored.
        const char name[2] = {char((rng() % 2 ? 'a' : 'A') + rng() % 4), 0};
        Vorn::Achievement& e = mixed.Emplace(nullptr, std::to_string(i).c_str(), name);
        e.SetOwner(other);
        if (rng() % 3 == 0) {
            e.SetCount(1);
            e.SetDate(rng() % 2 ? d2007 : d2008);
        }
    }
    std::vector<Vorn::Achievement*> expected;
    for (Vorn::Achievement& e : mixed.Items())
        expected.push_back(&e);
    const auto byDefault = [](const Vorn::Achievement* x, const Vorn::Achievement* y) {
        return Vorn::AchievementDefaultOrder(*x, *y) < 0;
    };
    std::vector<std::string> want;
    std::stable_sort(expected.begin(), expected.end(), byDefault);
    for (const Vorn::Achievement* e : expected)
        want.push_back(e->GetGroupName());
    mixed.Sort(nullptr);
    std::vector<std::string> got;
    for (Vorn::Achievement& e : mixed.Items())
        got.push_back(e.GetGroupName());
    EXPECT_EQ(want, got);

    Vorn::AchievementGroupProgressList progress;
    progress.Emplace(nullptr, "G", Vorn::Owner(1, 1), -1);
    // The same group for a second owner is a separate entry; the name alone would not tell the two
    // apart.
    progress.Emplace(nullptr, "G", Vorn::Owner(2, 1), -1);
    EXPECT_EQ(progress.GetAt(1), progress.FindByNameAndOwner("G", 2));
    EXPECT_EQ(nullptr, progress.FindByNameAndOwner("G", 3));
    EXPECT_EQ(nullptr, progress.FindByNameAndOwner("", 1));

    // Attributes of a definition: an absent key zero-fills the destination.
    char destination[8];
    std::memset(destination, 'x', sizeof(destination));
    // The length given is 6 of the 8 bytes: those six become zero and the byte at index 6 keeps
    // its 'x'.
    EXPECT_FALSE(manager->FindAchievement("a")->GetAttribute("missing", destination, 6));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, destination[i]);
    EXPECT_EQ('x', destination[6]);
    // The group "Nowhere" has no definition. The result is false as for a missing key, but the
    // buffer is not cleared, so a caller must not read it after a false without filling it first.
    Vorn::Achievement orphan(manager, "Nowhere", "z");
    std::memset(destination, 'x', sizeof(destination));
    EXPECT_FALSE(orphan.GetAttribute("missing", destination, 6));
    EXPECT_EQ('x', destination[0]) << "without a definition the destination is untouched";

    Vorn::AchievementErrorMap map;
    // The map holds one error per achievement and a later one replaces the earlier, hence a count
    // of 1 and -710. An achievement that was never set gives 0, the same as one without an error.
    map.SetError(list.GetAt(0), -712);
    map.SetError(list.GetAt(0), -710);
    EXPECT_EQ(1, map.GetCount());
    EXPECT_EQ(-710, map.GetError(list.GetAt(0)));
    EXPECT_EQ(0, map.GetError(list.GetAt(1)));
}

} // namespace
