/*
 * Checks the in-memory tables behind the speech lines, with no vault, bank or audio involved.
 * Event descriptors are looked up by name and by index. A SpeechDataTable decides which ids and
 * keys get in, and the key-to-id map and the history are both filled from it, so records have to
 * be added before Build or Load is called. The list of recent ids depends on none of these.
 */
#include "SpeechTestSupport.h"

#include "game/speech/SpeechData.h"
#include "game/speech/SpeechEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace Speech;

TEST(SpeechEvents, TableHoldsTheTwoHundredFortyTwoNamesInOrder)
{
    const SpeechEventDescriptor* d = SpeechEventDescriptors();
    EXPECT_STREQ(d[0].name, "Acknowledge");
    EXPECT_STREQ(d[kSpeechEventCount - 1].name, "RBReminder");
    struct Named {
        int index;
        const char* name;
    };
    // "MultiRBEvadeRep" closes the first run of plain names; the numbered lines follow it.
    const Named named[] = {{111, "MultiRBEvadeRep"}, {112, "M00_A"}, {127, "M00_P"}, {128, "M01"},
                           {167, "M40"},             {168, "SD00"},  {184, "SD16"},  {185, "VO_A"},
                           {190, "VO_F"},            {191, "NegFBIHandoffRep"}};
    // The samples sit at the ends of the numbered runs, so a name added or lost inside one shifts
    // a later check. M01 at 128 and M40 at 167, for example, leave room for exactly forty names.
    for (const Named& n : named)
        EXPECT_STREQ(d[n.index].name, n.name) << n.index;
    std::set<std::string> names;
    for (int i = 0; i < kSpeechEventCount; ++i) {
        EXPECT_EQ(d[i].classKey, 0x072B);
        names.insert(d[i].name);
        // Addresses are compared, so the lookup has to return the table's own entry. A repeated
        // name would fail here for one of its two positions.
        EXPECT_EQ(FindSpeechEvent(d[i].name), &d[i]);
        EXPECT_EQ(SpeechEventIndex(&d[i]), i);
    }
    EXPECT_EQ(names.size(), size_t(kSpeechEventCount));
    EXPECT_EQ(FindSpeechEvent("NoSuchLine"), nullptr);
}

TEST(SpeechData, IdsAbove406AreRefusedAndAbsentKeysMapTo407)
{
    SpeechDataTable table;
    EXPECT_TRUE(table.Add(SpeechTest::Record("CallForBU", 406)));
    EXPECT_FALSE(table.Add(SpeechTest::Record("Spotted", 407)));
    EXPECT_FALSE(table.Add(SpeechTest::Record("Spotted", -1)));
    // Id 5 is in range, so only the repeated key can cause the refusal. The first record stays, as
    // the lookup of 406 below shows.
    EXPECT_FALSE(table.Add(SpeechTest::Record("CallForBU", 5))); // same key
    EXPECT_TRUE(table.Add(SpeechTest::Record("Arrest", 59)));
    SpeechHashIDMap map;
    map.Build(table);
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Find(Attrib::StringToLowerCaseKey("Arrest")), 59);
    EXPECT_EQ(map.Find(Attrib::StringToLowerCaseKey("Spotted")), kNoSpeechId);
    EXPECT_EQ(map.FindExact(406), Attrib::StringToLowerCaseKey("CallForBU"));
    EXPECT_EQ(map.FindExact(100), 0u);
    // 407 is kNoSpeechId, the answer for an absent key, so a stored 407 could not be told from a
    // miss.
    EXPECT_FALSE(map.Insert(1, 407));
    map.Build(table); // built once
    EXPECT_EQ(map.Size(), 2);
}

TEST(SpeechData, HistoryCountsEveryParameterButMasksOnlyVoiceTypesBelowTwelve)
{
    SpeechDataTable table;
    ASSERT_TRUE(table.Add(SpeechTest::Record("Arrest", 59)));
    ASSERT_TRUE(table.Add(SpeechTest::Record("Spotted", 3)));
    EventHistory h;
    h.Load(table);
    EXPECT_EQ(h.Size(), 2);
    // -1 means the id was never loaded, while a loaded line that has not been said counts 0.
    EXPECT_EQ(h.Count(7), -1);
    h.Record(59, 3, 100);
    h.Record(59, 12, 200);
    h.Record(59, 11, 300);
    const EventHistory::Entry* e = h.Find(59);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 3);
    EXPECT_EQ(e->lastTime, 300);
    // Voice types 3 and 11 set their bits, giving 8 + 2048 = 2056. Type 12 adds to the count but
    // leaves no bit.
    EXPECT_EQ(e->mask, (1u << 3) | (1u << 11));
    h.Clear();
    // Clear resets the entries but keeps them, hence 0 here and not -1.
    EXPECT_EQ(h.Count(59), 0);
    EXPECT_EQ(h.Find(59)->mask, 0);
}

TEST(SpeechData, TheEleventhSentencePushesTheOldestIdOut)
{
    RecentEventList recent;
    for (int id = 1; id <= 11; ++id)
        recent.Push(id);
    EXPECT_EQ(recent.Size(), 10);
    EXPECT_EQ(recent.At(0), 11);
    // Index 0 is the newest id. After pushing 1 to 11 the ten places hold 11 down to 2, and an
    // index past the end gives kNoSpeechId.
    EXPECT_EQ(recent.At(9), 2);
    EXPECT_FALSE(recent.Contains(1));
    EXPECT_EQ(recent.At(10), kNoSpeechId);
}
