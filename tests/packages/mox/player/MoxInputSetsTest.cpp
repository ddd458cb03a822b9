/*
 * Drives the fixed-capacity containers behind player input: a set of counted values, a queue of
 * packed input words and a list of buttons with their matrices. The set and the button list are
 * filled to their limit and then offered one more entry, and the tests check that the refusal is
 * reported and takes no reference. The queue tests pin down the bit layout of its words, the
 * dropping of repeats, and which accepted input reaches the saved-input hook.
 */
#include "packages/mox/script/MoxScriptFixture.h"

#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/player/MoxSavedInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Sizes passed to the saved-input hook. It is global because the hook is a lambda without
// captures, and it must be cleared before use.
std::vector<int32_t> gRecorded;

struct InputSetsTest : MoxScriptTest {
    Clip* Make(int32_t type = kMoxInstSprite) { return Keep(new Clip(root, type)); }
    // The recording switch is not part of the fixture, so it is turned off here to keep later
    // tests from recording.
    ~InputSetsTest() override { MoxSetSavedInputRecording(0); }
};

} // namespace

TEST_F(InputSetsTest, FullSetStoresNothingPastItsEnd)
{
    MoxSet set;
    ASSERT_TRUE(set.Create(3));
    Clip* c[4] = {Make(), Make(), Make(), Make()};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(set.Add(c[i]));
    EXPECT_FALSE(set.Add(c[3]));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"mnElements < mnMaxElements"});
    EXPECT_EQ(set.GetCount(), 3);
    EXPECT_EQ(c[3]->getRefCount(), 1u); // no reference taken
    EXPECT_FALSE(set.Contains(c[3]));

    // A member once; a freed slot is reused.
    EXPECT_TRUE(set.Remove(c[1]));
    // Two of three slots are taken here, so this refusal comes from the duplicate and not from a
    // full set.
    EXPECT_FALSE(set.Add(c[0]));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"maElements[i] != element"});
    EXPECT_TRUE(set.Add(c[3]));
    std::vector<MoxValue*> members;
    // GetMember gives null past the last member, which ends the loop. Reaching three members shows
    // that the freed slot left no gap.
    for (int32_t i = 0; MoxValue* m = set.GetMember(i); ++i)
        members.push_back(m);
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(c[0]->getRefCount(), 2u);
    set.RemoveAll();
    EXPECT_EQ(c[0]->getRefCount(), 1u);
    EXPECT_FALSE(set.Remove(c[0]));
}

TEST_F(InputSetsTest, QueueKeepsOneOfTwoIdenticalWordsInARow)
{
    MoxInputQueue q;
    ASSERT_TRUE(q.Create(4));
    EXPECT_TRUE(q.QueueKeyInput(13, 0, 0));
    EXPECT_FALSE(q.QueueKeyInput(13, 0, 0));
    EXPECT_EQ(q.GetCount(), 1);
    EXPECT_TRUE(q.QueuePointerInput(10, 20));
    // Only the word just before is compared: the same key is accepted again once a pointer word
    // lies between.
    EXPECT_TRUE(q.QueueKeyInput(13, 0, 0));
    EXPECT_EQ(q.GetCount(), 3);
    EXPECT_EQ(q.GetWord(0), 13u << 17 | 1u);
    // A pointer word has x from bit 17, y from bit 2 and bit 0 clear: 1310720 + 80 for (10, 20).
    EXPECT_EQ(q.GetWord(1), 10u << 17 | 20u << 2);
    EXPECT_TRUE(q.QueueKeyInput(14, 1, 2));
    // The second argument lands at bit 10 and the third at bit 2.
    EXPECT_EQ(q.GetWord(3), 14u << 17 | 1u << 10 | 2u << 2 | 1u);
    EXPECT_FALSE(q.QueueKeyInput(15, 0, 0)); // full
    EXPECT_EQ(q.GetCount(), 4);
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0);
}

TEST_F(InputSetsTest, AcceptedWordsAndEventsAreRecorded)
{
    gRecorded.clear();
    gMoxFuncs.pfnDebugAddSavedInput = [](const void*, int32_t size) { gRecorded.push_back(size); };
    MoxInputQueue q;
    ASSERT_TRUE(q.Create(8));
    MoxSetSavedInputRecording(1);
    q.QueueKeyInput(13, 0, 0);
    q.QueueKeyInput(13, 0, 0); // refused: not recorded
    q.AddInputEvent({0.5f, 0.25f, 3, kMoxInputCodeEventA});
    q.AddInputEvent({0.0f, 0.0f, 3, kMoxInputCodeAnalogueX}); // nothing at all
    q.AddInputEvent({0.75f, 0.0f, 3, kMoxInputCodeAnalogueX});
    q.AddInputEvent({0.0f, 0.0f, 3, kMoxInputCodeAnalogueY}); // stored, not recorded
    // The key word gives 8 bytes, then the A event and the non-zero X event give 24 each.
    EXPECT_EQ(gRecorded, (std::vector<int32_t>{8, 24, 24}));
    // Analogue events update readings without adding a word, so only the key and the A event
    // count.
    EXPECT_EQ(q.GetCount(), 2);
    EXPECT_EQ(q.GetWord(1), ((kMoxInputCodeEventA << 17) + 1) | (3u << 2));
    EXPECT_EQ(q.GetStick(3, 0).x, 0.5f);
    // Both readings for controller 3 end at 0, although 0.75 was accepted before the last event.
    EXPECT_EQ(q.GetAnalogue(3, 0), 0.0f);
    EXPECT_EQ(q.GetAnalogue(3, 1), 0.0f);
}

TEST_F(InputSetsTest, ButtonListHoldsItsCapacityAndValidates)
{
    MoxButtonInstanceList list;
    ASSERT_TRUE(list.Create(2));
    Clip* b1 = Make(kMoxInstButton);
    Clip* b2 = Make(kMoxInstButton);
    Clip* b3 = Make(kMoxInstButton);
    const float m[6] = {1, 0, 0, 1, 20, 30};
    EXPECT_TRUE(list.Add(b1, m));
    EXPECT_TRUE(list.Add(b2, m));
    EXPECT_FALSE(list.Add(b3, m));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"snBILCount <= siButtonInstanceListSize"});
    EXPECT_EQ(b3->getRefCount(), 1u);
    EXPECT_TRUE(list.Validate());
    EXPECT_TRUE(list.Remove(b1));
    EXPECT_EQ(list.GetCount(), 1);
    // Removing the first entry moves the second down to index 0 together with its matrix.
    EXPECT_EQ(list.Get(0).pCIH, b2);
    EXPECT_EQ(list.Get(0).matrix[4], 20.0f);
    // Add does not look at the instance type. The sprite gets in, and only Validate reports it.
    list.Add(Make(kMoxInstSprite), m);
    EXPECT_FALSE(list.Validate());
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"saButtonInstanceList[i].pCIH->IsButtonInst()"});
    list.Clear();
    EXPECT_EQ(b2->getRefCount(), 1u);
}
