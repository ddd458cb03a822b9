/*
 * Runs the speech scheduler from the phrase-set table through template choice to the parts handed
 * to the play callback. A typical test writes sets and a bank from specs, adds the sets, loads the
 * bank and calls Say, which posts a request and services the channel. Played sets are identified
 * by the handle given on adding, because table positions shift as sets are inserted. The fixture
 * seeds the random generator before each test, so results that depend on chance repeat.
 */
#include "SpeechTestSupport.h"

#include <algorithm>
#include <set>

namespace speechtest {
namespace {

using nrtools::SimplePhraseSet;
using nrtools::SpeechItemSpec;
using SpeechSched::TableEntry;

// Rows are ordered by id, then key, while handles count additions. Sets (5,2), (5,1) and (3,9) get
// handles 0, 1 and 2 but end up as rows 2, 1 and 0. FindRequest returns the row and writes the
// handle, so the two numbers must not be mixed up.
TEST_F(SpeechTest, TableSortsByIdThenKeyAndHandlesSurviveMoves)
{
    EXPECT_EQ(AddSet(SimplePhraseSet(5, 2, 1)), 0);
    EXPECT_EQ(AddSet(SimplePhraseSet(5, 1, 1)), 1);
    EXPECT_EQ(AddSet(SimplePhraseSet(3, 9, 1)), 2);
    int32_t handle = -1;
    EXPECT_EQ(SpeechSched::FindRequest(3, 9, &handle), 0);
    EXPECT_EQ(handle, 2);
    EXPECT_EQ(SpeechSched::FindRequest(5, 1, &handle), 1);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(SpeechSched::FindRequest(5, 2, &handle), 2);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(SpeechSched::FindRequest(5, 3, &handle), -1);
    EXPECT_EQ(SpeechSched::FindIndexByHandle(0), 2);

    // The same id and key again: refused, the table as it was, no handle spent.
    EXPECT_EQ(AddSet(SimplePhraseSet(5, 1, 1)), -1);
    EXPECT_EQ(SpeechSched::GetState()->count, 3);
    EXPECT_EQ(AddSet(SimplePhraseSet(6, 0, 1)), 3);
}

// A full table has to refuse before it shifts rows to make room. Id 1 would go into row 0 and push
// the others along, over the entry behind the table; id 7 would land on that entry directly.
TEST_F(SpeechTest, FullTableRefusesAlsoASetThatWouldSortFirst)
{
    std::vector<TableEntry> storage(3);
    // The capacity is 2 although the storage has 3 entries, so an overrun would hit memory the
    // test can inspect.
    SpeechSched::InitTable(2, storage.data());
    storage[2] = TableEntry{77, 0, nullptr}; // lies just past the table
    ASSERT_EQ(AddSet(SimplePhraseSet(5, 0, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(6, 0, 1)), 1);
    EXPECT_EQ(AddSet(SimplePhraseSet(1, 0, 1)), -1);
    EXPECT_EQ(AddSet(SimplePhraseSet(7, 0, 1)), -1);
    EXPECT_EQ(storage[2].handle, 77);
    EXPECT_EQ(storage[0].handle, 0);
    EXPECT_EQ(storage[1].handle, 1);
}

TEST_F(SpeechTest, MalformedPhraseSetsAreRefused)
{
    PhraseSetSpec history = SimplePhraseSet(1, 0, 3);
    history.historyLength = 2;
    history.writePosition = 2; // outside its ring
    PhraseSetSpec noPartitions = SimplePhraseSet(2, 0, 3);
    noPartitions.partitions = 1;
    PhraseSetSpec backwards = SimplePhraseSet(3, 0, 3);
    backwards.items[2].position = 0; // before item 1
    PhraseSetSpec pastEnd = SimplePhraseSet(4, 0, 3);
    // Item 2 starts after position 1, so this end would give it a negative length.
    pastEnd.endPosition = 1;
    for (const PhraseSetSpec& s : {history, backwards, pastEnd}) {
        auto& b = Keep(nrtools::WritePhraseSet(s));
        EXPECT_EQ(SpeechSched::AddRequest(b.data(), b.size()), -1) << s.id;
    }
    auto& p = Keep(nrtools::WritePhraseSet(noPartitions));
    // The zero is patched into the written bytes; in this set the partition count is the next to
    // last byte.
    p[p.size() - 1 - 1] = 0; // zero partitions
    EXPECT_EQ(SpeechSched::AddRequest(p.data(), p.size()), -1);
    // Every truncation of a set with masks, partitions, history and forced variants is refused.
    PhraseSetSpec full = SimplePhraseSet(9, 0, 5);
    full.conditionBytes = 1;
    full.partitions = 2;
    full.historyLength = 3;
    full.forcedVariants = 2;
    const auto whole = nrtools::WritePhraseSet(full);
    // The cut runs from an empty buffer to one byte short of the whole. The complete set is not
    // added, so the count below must still be 0.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        EXPECT_EQ(SpeechSched::AddRequest(cut.data(), cut.size()), -1) << n;
    }
    EXPECT_EQ(SpeechSched::GetState()->count, 0);
}

// A scheduler started with this seed should play items first up to, but not including, last. In
// the cases used, seed modulo 3 gives the partition: 5 gives 2, hence items 7 to 9.
struct PartitionCase {
    uint32_t seed;
    uint32_t first;
    uint32_t last;
};

// Ten divided by three leaves one over, which the first partition takes: items 0 to 3, 4 to 6 and
// 7 to 9.
TEST_F(SpeechTest, PartitionsOfTenItemsInThreeAreFourThreeThreeAndEachItemPlaysOnce)
{
    const PartitionCase cases[] = {{0, 0, 4}, {1, 4, 7}, {2, 7, 10}, {5, 7, 10}, {9, 0, 4}};
    for (const PartitionCase& c : cases) {
        // The seed is passed at Init, so each case needs a fresh scheduler. That also empties the
        // table, which is why the set gets handle 0 again.
        Restart(c.seed);
        PhraseSetSpec s = SimplePhraseSet(10, 0, 10);
        s.partitions = 3;
        ASSERT_EQ(AddSet(s), 0);
        SpeechBankSpec bank;
        bank.definitions.push_back(Definition(1, {SlotsOn({10})}));
        ASSERT_EQ(Load(bank), 1);
        std::set<uint32_t> heard;
        for (uint32_t i = c.first; i < c.last; ++i) {
            const auto parts = Say(1);
            ASSERT_EQ(parts.size(), 1u) << c.seed;
            heard.insert(parts[0].byteOffset / 256);
        }
        std::set<uint32_t> expected;
        for (uint32_t k = c.first; k < c.last; ++k)
            expected.insert(k);
        // The loop ran once per expected item, so the sets are equal only if nothing was repeated:
        // three sentences cannot fill {4, 5, 6} with a duplicate among them.
        EXPECT_EQ(heard, expected) << "seed " << c.seed;
        EXPECT_TRUE(Say(1).empty()) << "the partition is used up";
    }
}

TEST_F(SpeechTest, RandomNoRepeatOfOneIsAlwaysZero)
{
    for (int32_t key : {-1, 0, 3, 200})
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(SpeechSched::RandomNoRepeat(1, key), 0);
}

// A draw for key 7 may not equal any of the ten before it. Twenty values leave at least ten free,
// so this can be met at each step. The first draws of a later round are compared with those made
// before the plain draws, so a history overwritten by these would show.
TEST_F(SpeechTest, RandomNoRepeatAvoidsTheLastTenOfItsKeyAndPlainDrawsLeaveTheHistory)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SpeechSched::SeedRandom(seed);
        std::vector<uint16_t> recent;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 10; ++i) {
                const uint16_t v = SpeechSched::RandomNoRepeat(20, 7);
                ASSERT_LT(v, 20);
                // Start of the window of ten: after 14 draws it is 4, so draws 4 to 13 are
                // checked. Up to ten draws, the whole list counts.
                const size_t from = recent.size() > 10 ? recent.size() - 10 : 0;
                ASSERT_EQ(std::count(recent.begin() + long(from), recent.end(), v), 0) << "seed " << seed;
                recent.push_back(v);
                // Another key's entries do not count against key 7.
                SpeechSched::RandomNoRepeat(20, 8);
            }
            // Plain draws (key -1) write nothing: 40 of them would push key 7 out of the history.
            for (int i = 0; i < 40; ++i)
                ASSERT_LT(SpeechSched::RandomNoRepeat(20, -1), 20);
        }
    }
}

TEST_F(SpeechTest, SeedingRepeatsTheDraws)
{
    std::vector<uint16_t> first;
    SpeechSched::SeedRandom(42);
    for (int i = 0; i < 20; ++i)
        first.push_back(SpeechSched::Random(1000));
    SpeechSched::SeedRandom(42);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(SpeechSched::Random(1000), first[size_t(i)]);
    SpeechSched::SeedRandom(43);
    std::vector<uint16_t> other;
    for (int i = 0; i < 20; ++i)
        other.push_back(SpeechSched::Random(1000));
    // Whole sequences are compared, since single draws from two seeds may coincide.
    EXPECT_NE(other, first);
}

// The ring is as long as the set, so no item is outside the history and the choice falls back to
// the oldest, found at the write position. Playing it overwrites that entry and advances the
// position from 0 to 1 to 2, which yields items 2, 0, 1.
TEST_F(SpeechTest, ASetWhoseItemsAreAllInItsHistoryOffersItsOldest)
{
    PhraseSetSpec s = SimplePhraseSet(10, 0, 3);
    s.historyLength = 3;
    s.history = {2, 0, 1}; // newest is item 1 (just before write position 0), oldest item 2
    s.writePosition = 0;
    ASSERT_EQ(AddSet(s), 0);
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {SlotsOn({10})}));
    ASSERT_EQ(Load(bank), 1);
    EXPECT_EQ(Units(Say(1)), (std::vector<uint32_t>{2}));
    // Item 2 is now the newest; item 0 the oldest.
    EXPECT_EQ(Units(Say(1)), (std::vector<uint32_t>{0}));
    EXPECT_EQ(Units(Say(1)), (std::vector<uint32_t>{1}));
}

TEST_F(SpeechTest, PartsCarryTheItemsByteRangesKeysAndChannel)
{
    PhraseSetSpec a = SimplePhraseSet(10, 0x1234, 2);
    a.unitCode = 1; // 512-byte units
    a.items[1].position = 3;
    // With item 1 at unit 3 and the end at unit 7, item 0 covers 3 units (1536 bytes) and item 1
    // covers 4 (2048 bytes).
    a.endPosition = 7;
    ASSERT_EQ(AddSet(a), 0);
    SpeechBankSpec bank;
    bank.id1 = 4;
    bank.id2 = 9;
    auto def = Definition(1, {SlotsOn({10, 10})});
    def.flags = 0x20;
    bank.definitions.push_back(def);
    ASSERT_EQ(Load(bank, 3), 1);
    Recorder::parts.clear();
    // Flag 0x20: the post itself services the channel and plays.
    ASSERT_EQ(SpeechSched::PostRequestArgs(SpeechSched::MakeRequestKey(4, 9, 1), 0, nullptr), 1);
    ASSERT_EQ(Recorder::parts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const PartRecord& p = Recorder::parts[i];
        EXPECT_EQ(p.phraseSetHandle, 0u);
        // The draw decides which item a slot gets, so either range will do, but not one item's
        // offset with the other's size.
        EXPECT_TRUE((p.byteOffset == 0 && p.byteSize == 3 * 512) || (p.byteOffset == 3 * 512 && p.byteSize == 4 * 512));
        EXPECT_EQ(p.requestKey, SpeechSched::MakeRequestKey(4, 9, 1));
        EXPECT_EQ(p.channel, 3u);
        EXPECT_EQ(p.phraseSetKey, 0x1234u);
        EXPECT_EQ(p.bankId2, 9u);
        EXPECT_EQ(p.firstPart, i == 0 ? 0x20u : 0u);
    }
}

// Weight 0 means trying templates in list order until one succeeds. Set 99 does not exist, the
// next template has probability 0, and the third plays set 30, handle 1. The second and fourth
// both use set 20, so handle 0 would reveal either a played probability of 0 or a broken order.
TEST_F(SpeechTest, TemplatesOfWeightZeroAreTriedInOrderAndProbabilityZeroNeverPlays)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(20, 0, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(30, 0, 1)), 1);
    SpeechBankSpec bank;
    auto missing = SlotsOn({99}); // no such set: fails
    auto never = SlotsOn({20});
    never.probability = 0;
    auto second = SlotsOn({30});
    auto third = SlotsOn({20});
    for (auto* t : {&missing, &never, &second, &third})
        t->weightCode = 0;
    bank.definitions.push_back(Definition(1, {missing, never, second, third}));
    ASSERT_EQ(Load(bank), 1);
    for (int i = 0; i < 10; ++i) {
        const auto parts = Say(1);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].phraseSetHandle, 1u);
    }
}

TEST_F(SpeechTest, WeightedTemplatesAreDrawnInProportion)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(20, 0, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(30, 0, 1)), 1);
    SpeechBankSpec bank;
    auto light = SlotsOn({20});
    light.weightCode = 1;
    auto heavy = SlotsOn({30});
    heavy.weightCode = 3 | 1 << 5; // 3 x 4 = 12
    bank.definitions.push_back(Definition(1, {light, heavy}));
    ASSERT_EQ(Load(bank), 1);
    int heavyCount = 0;
    const int n = 1300;
    // at(0) throws when nothing was played, so an empty sentence fails the test instead of reading
    // past the vector.
    for (int i = 0; i < n; ++i)
        heavyCount += Say(1).at(0).phraseSetHandle == 1 ? 1 : 0;
    // Weights 1 and 12 give 12 of 13, about 1200 heavy sentences in 1300; the tolerance admits 39
    // either way.
    EXPECT_NEAR(double(heavyCount) / n, 12.0 / 13.0, 0.03);
}

// Slot 0 reads the word before slot 1 has set it, so one pass in slot order cannot settle it. Once
// slot 1 has put bit 2 there, only the item with condition byte 2 fits, hence offset 2 x 256. The
// parts still play in slot order.
TEST_F(SpeechTest, ASlotThatReadsAWordSetByALaterSlotResolvesInTheSecondPass)
{
    // Set 10's items have condition bytes 0..3; set 20's only item sets bit 2.
    PhraseSetSpec readers = SimplePhraseSet(10, 0, 4);
    readers.conditionBytes = 1;
    for (int k = 0; k < 4; ++k)
        readers.items[size_t(k)].conditions = {uint8_t(k)};
    PhraseSetSpec setters = SimplePhraseSet(20, 0, 1);
    setters.conditionBytes = 1;
    setters.items[0].conditions = {2};
    ASSERT_EQ(AddSet(readers), 0);
    ASSERT_EQ(AddSet(setters), 1);
    SpeechTemplateSpec t;
    t.words = 1;
    // In the second field 0xFF reads the word named by the last field and 0xFE sets it; 0x80 is
    // the template's word 0.
    t.slots.push_back(SpeechSlotSpec{10, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFF, 0xFF, 0x80}}});
    t.slots.push_back(SpeechSlotSpec{20, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFE, 0xFF, 0x80}}});
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {t}));
    ASSERT_EQ(Load(bank), 1);
    for (int i = 0; i < 5; ++i) {
        const auto parts = Say(1);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].phraseSetHandle, 0u);
        EXPECT_EQ(parts[0].byteOffset, 2u * 256);
        EXPECT_EQ(parts[1].phraseSetHandle, 1u);
    }
}

// A second pass cannot help when the word stays unset: the slot finds no item, its template fails,
// and with no other template nothing plays.
TEST_F(SpeechTest, ReadersWhoseWordNoSlotSetsFailTheTemplate)
{
    PhraseSetSpec readers = SimplePhraseSet(10, 0, 2);
    readers.conditionBytes = 1;
    ASSERT_EQ(AddSet(readers), 0);
    SpeechTemplateSpec t;
    t.words = 1;
    t.slots.push_back(SpeechSlotSpec{10, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFF, 0xFF, 0x80}}});
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {t}));
    ASSERT_EQ(Load(bank), 1);
    EXPECT_TRUE(Say(1).empty());
}

TEST_F(SpeechTest, CombinationsOfSettersAndReadersAgreeOnTheirWords)
{
    // Slot 0 sets word 0 from items {0: bit 1, 1: bit 3}; slot 1 reads it from items {0: 3, 1: 5}.
    // Collecting leaves bits 1 and 3 in the word, so slot 1 keeps only its item 0 (bit 3), and
    // the only consistent pair is slot 0's item 1 with slot 1's item 0.
    PhraseSetSpec a = SimplePhraseSet(10, 0, 2);
    a.conditionBytes = 1;
    a.items[0].conditions = {1};
    a.items[1].conditions = {3};
    PhraseSetSpec b = SimplePhraseSet(20, 0, 2);
    b.conditionBytes = 1;
    b.items[0].conditions = {3};
    b.items[1].conditions = {5};
    ASSERT_EQ(AddSet(a), 0);
    ASSERT_EQ(AddSet(b), 1);
    SpeechTemplateSpec t;
    t.words = 1;
    t.slots.push_back(SpeechSlotSpec{10, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFE, 0xFF, 0x80}}});
    t.slots.push_back(SpeechSlotSpec{20, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFF, 0xFF, 0x80}}});
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {t}));
    ASSERT_EQ(Load(bank), 1);
    // Repeated, because a pair picked without comparing the words could come out right by chance.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Units(Say(1)), (std::vector<uint32_t>{1, 0}));
}

// Definition 1 stores the condition byte of the item it plays in bank variable 0, and definition 2
// plays an item with that byte. The variable outlives the sentence: if item 2 was chosen it holds
// 12, and only item 2 matches.
TEST_F(SpeechTest, BankVariablesCarryAChoiceFromOneSentenceToTheNext)
{
    PhraseSetSpec s = SimplePhraseSet(10, 0, 4);
    s.conditionBytes = 1;
    for (int k = 0; k < 4; ++k)
        s.items[size_t(k)].conditions = {uint8_t(10 + k)};
    ASSERT_EQ(AddSet(s), 0);
    SpeechTemplateSpec set;
    set.slots.push_back(SpeechSlotSpec{10, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFE, 0xFF, 0}}});
    SpeechTemplateSpec read;
    read.slots.push_back(SpeechSlotSpec{10, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFF, 0xFF, 0}}});
    SpeechBankSpec bank;
    bank.variables = 1;
    bank.definitions.push_back(Definition(1, {set}));
    bank.definitions.push_back(Definition(2, {read}));
    ASSERT_EQ(Load(bank), 1);
    // This has to come before the first Say(1), while the variable is still unset.
    EXPECT_TRUE(Say(2).empty()) << "an unset bank variable (0xFF) matches no item";
    for (int i = 0; i < 4; ++i) {
        const auto chosen = Units(Say(1));
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(Units(Say(2)), chosen);
    }
}

// The value is the request value in one test and the query callback's answer in another.
struct ValueCase {
    int32_t value;
    int expectedSet; // handle, -1 nothing
};

// A template fits when the value and its mask share a bit. 2 and 4 meet only 0x6, and 8 meets
// neither mask. 3 meets both, since 3 & 0x6 is 2, and goes to the first because weight 0 keeps
// list order.
TEST_F(SpeechTest, DefinitionConditionsMatchTheRequestValueAgainstTheTemplateMasks)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(20, 0, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(30, 0, 1)), 1);
    auto first = SlotsOn({20});
    first.weightCode = 0;
    first.conditionMasks = {0x1};
    auto second = SlotsOn({30});
    second.weightCode = 0;
    second.conditionMasks = {0x6};
    auto d = Definition(1, {first, second}, 1);
    d.conditions = {1};
    SpeechBankSpec bank;
    bank.definitions.push_back(d);
    ASSERT_EQ(Load(bank), 1);
    for (const ValueCase& c : {ValueCase{1, 0}, ValueCase{3, 0}, ValueCase{2, 1}, ValueCase{4, 1}, ValueCase{8, -1}}) {
        const auto parts = Say(1, {c.value});
        if (c.expectedSet < 0)
            EXPECT_TRUE(parts.empty()) << c.value;
        else
            EXPECT_EQ(parts.at(0).phraseSetHandle, uint32_t(c.expectedSet)) << c.value;
    }
}

// The scheduler takes a plain function pointer, which cannot capture a test's locals, so the
// answer and the call count pass through globals.
int gQueryAnswer = 0;
int gQueries = 0;
// Checks that triple {9, 1, 1} arrives as variable 9 with the first request value, 77. The checks
// are EXPECT because ASSERT does not compile in a function that returns a value.
int AnswerQuery(const uint32_t*, int variable, int32_t value, int)
{
    ++gQueries;
    EXPECT_EQ(variable, 9);
    EXPECT_EQ(value, 77);
    return gQueryAnswer;
}

// Bit 31 stands for the first triple. Relevance makes a template care about the bit and required
// makes it want the bit set, so the first template needs true and the second false. An answer of
// -1 leaves the variable undecided: both agree, and the first in the list plays.
TEST_F(SpeechTest, VariableBitsChooseTemplatesAndUndecidedVariablesAgreeWithAll)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(20, 0, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(30, 0, 1)), 1);
    auto whenTrue = SlotsOn({20});
    whenTrue.weightCode = 0;
    whenTrue.required = 1u << 31;
    whenTrue.relevance = 1u << 31;
    auto whenFalse = SlotsOn({30});
    whenFalse.weightCode = 0;
    whenFalse.relevance = 1u << 31;
    auto d = Definition(1, {whenTrue, whenFalse}, 1);
    d.triples = {nrtools::SpeechTripleSpec{9, 1, 1}};
    SpeechBankSpec bank;
    bank.definitions.push_back(d);
    ASSERT_EQ(Load(bank), 1);
    SpeechSched::SetCallbacks(&AnswerQuery, nullptr);
    for (const ValueCase& c : {ValueCase{1, 0}, ValueCase{0, 1}, ValueCase{-1, 0}}) {
        gQueryAnswer = c.value;
        gQueries = 0;
        EXPECT_EQ(Say(1, {77}).at(0).phraseSetHandle, uint32_t(c.expectedSet)) << c.value;
        // Both templates depend on the variable, yet it is asked for once per sentence.
        EXPECT_EQ(gQueries, 1);
    }
}

// Each request value yields one bit of the variant number. {0, -1} sets neither, which is variant
// 0; {5, 0} sets both, variant 3; {5, -1} sets bit 0 alone, variant 1, which neither template
// carries.
TEST_F(SpeechTest, VariantTemplatesFollowTheRequestValuesModes)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(20, 0, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(30, 0, 1)), 1);
    auto plain = SlotsOn({20});
    plain.weightCode = 0;
    auto v1 = SlotsOn({30});
    v1.weightCode = 0;
    v1.variant = 0x3;
    auto d = Definition(1, {plain, v1}, 2);
    d.variants = true;
    d.variantModes = 1 | 2 << 2; // value 1: set when not 0; value 2: set when not -1
    SpeechBankSpec bank;
    bank.definitions.push_back(d);
    ASSERT_EQ(Load(bank), 1);
    EXPECT_EQ(Say(1, {0, -1}).at(0).phraseSetHandle, 0u);
    EXPECT_EQ(Say(1, {5, 0}).at(0).phraseSetHandle, 1u);
    EXPECT_TRUE(Say(1, {5, -1}).empty()) << "variant 1 has no template";
}

// The request value is a set of bits, and an item fits when its condition byte names a bit that
// the set's mask 0x0F also admits. 1 << 3 | 1 << 9 leaves bit 3 and so item 3; 1 << 9 alone leaves
// nothing.
TEST_F(SpeechTest, SlotConditionsFromRequestValuesPickItemsAndTheSetsMaskMustAccept)
{
    PhraseSetSpec s = SimplePhraseSet(10, 0, 4);
    s.conditionBytes = 1;
    s.masks = {0x0F};
    for (int k = 0; k < 4; ++k)
        s.items[size_t(k)].conditions = {uint8_t(k)};
    ASSERT_EQ(AddSet(s), 0);
    SpeechTemplateSpec t;
    t.slots.push_back(SpeechSlotSpec{10, 0, 0, {SpeechConditionSpec{0xFFFFFFFF, 1, 0xFF, 0xFF}}});
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {t}, 1));
    ASSERT_EQ(Load(bank), 1);
    EXPECT_EQ(Units(Say(1, {1 << 2})), (std::vector<uint32_t>{2}));
    EXPECT_EQ(Units(Say(1, {1 << 3 | 1 << 9})), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(Say(1, {1 << 9}).empty()) << "the set's mask refuses the value";
}

// The third slot field selects the lookup: 1 takes the request value as the set's key, 2 takes it
// as the forced variant.
TEST_F(SpeechTest, LookupsByKeyAndByForcedVariant)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(10, 5, 1)), 0);
    ASSERT_EQ(AddSet(SimplePhraseSet(10, 6, 1)), 1);
    PhraseSetSpec forced = SimplePhraseSet(20, 0, 4);
    forced.forcedVariants = 3;
    // Each variant has one bit per item, here four: 0xFF covers variants 0 and 1, and the low half
    // of 0x00 covers variant 2.
    forced.forcedBits = {0xFF, 0x00}; // items 0-3 allowed under variants 0 and 1, none under 2
    ASSERT_EQ(AddSet(forced), 2);
    SpeechTemplateSpec byKey;
    byKey.slots.push_back(SpeechSlotSpec{10, 1, 1, {}});
    SpeechTemplateSpec byVariant;
    byVariant.slots.push_back(SpeechSlotSpec{20, 1, 2, {}});
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {byKey}, 1));
    bank.definitions.push_back(Definition(2, {byVariant}, 1));
    ASSERT_EQ(Load(bank), 1);
    EXPECT_EQ(Say(1, {6}).at(0).phraseSetHandle, 1u);
    EXPECT_EQ(Say(1, {5}).at(0).phraseSetHandle, 0u);
    EXPECT_TRUE(Say(1, {7}).empty());
    const auto parts = Say(2, {1});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_GE(parts[0].byteOffset, 4u * 256) << "variant 1 lies one end position further on";
    EXPECT_LT(parts[0].byteOffset, 8u * 256);
    EXPECT_TRUE(Say(2, {2}).empty()) << "no item allowed under variant 2";
    EXPECT_TRUE(Say(2, {3}).empty()) << "past the variant count";
    EXPECT_TRUE(Say(2, {-1}).empty());
}

struct Report {
    int variable;
    int32_t value;
};
// The fixture does not reset this, so a test has to clear it before it counts reports.
std::vector<Report> gReports;
void RecordReport(const uint32_t*, int variable, int32_t value, int) { gReports.push_back({variable, value}); }

TEST_F(SpeechTest, ReportsTheUsedVariablesAndTheChosenConditionValues)
{
    PhraseSetSpec s = SimplePhraseSet(10, 0, 1);
    s.conditionBytes = 1;
    s.items[0].conditions = {4};
    ASSERT_EQ(AddSet(s), 0);
    SpeechTemplateSpec t;
    // The slot names request value 1, which marks it as used even though lookup 0 finds the set by
    // id. The condition's third field, 1, sends its report through triple 1.
    t.slots.push_back(SpeechSlotSpec{10, 1, 0, {SpeechConditionSpec{0xFFFFFFFF, 0, 1, 0xFF}}});
    auto d = Definition(1, {t}, 2);
    d.triples = {{21, 1, 0}, {22, 0, 1}, {23, 2, 3}};
    SpeechBankSpec bank;
    bank.definitions.push_back(d);
    ASSERT_EQ(Load(bank), 1);
    SpeechSched::SetCallbacks(nullptr, &RecordReport);
    gReports.clear();
    ASSERT_EQ(Say(1, {40, 50}).size(), 1u);
    // Triple 0 (mode 0, value 1 used by the slot) is reported; triple 2's value 2 is unused; then
    // the slot condition's report through triple 1 with the chosen item's condition bit.
    ASSERT_EQ(gReports.size(), 2u);
    EXPECT_EQ(gReports[0].variable, 21);
    EXPECT_EQ(gReports[0].value, 40);
    EXPECT_EQ(gReports[1].variable, 22);
    // Condition byte 4 is reported as the bit 1 << 4, which is 16, not as the byte itself.
    EXPECT_EQ(gReports[1].value, 1 << 4);
}

// ServiceChannel chooses the sentence and Service plays it, and the table may change in between.
// After the insert the old row 0 holds set 5, so playing has to find set 10 by its handle, not by
// a remembered row.
TEST_F(SpeechTest, PlayingFindsItsSetsAgainAfterTheTableMoved)
{
    ASSERT_EQ(AddSet(SimplePhraseSet(10, 0, 1)), 0);
    SpeechBankSpec bank;
    bank.definitions.push_back(Definition(1, {SlotsOn({10})}));
    ASSERT_EQ(Load(bank), 1);
    ASSERT_EQ(SpeechSched::PostRequestArgs(Key(1), 0, nullptr), 1);
    ASSERT_EQ(SpeechSched::ServiceChannel(0), 1);
    ASSERT_EQ(AddSet(SimplePhraseSet(5, 0, 1)), 1); // sorts first: set 10 moves to position 1
    Recorder::parts.clear();
    EXPECT_EQ(SpeechSched::Service(0), 1);
    ASSERT_EQ(Recorder::parts.size(), 1u);
    EXPECT_EQ(Recorder::parts[0].phraseSetHandle, 0u);

    // A set that is gone: the sentence ends with nothing played, its slot count still returned.
    ASSERT_EQ(SpeechSched::PostRequestArgs(Key(1), 0, nullptr), 1);
    ASSERT_EQ(SpeechSched::ServiceChannel(0), 1);
    std::vector<TableEntry> fresh(4);
    // The new table is empty, so the handle held by the chosen sentence no longer leads to a set.
    SpeechSched::InitTable(4, fresh.data());
    Recorder::parts.clear();
    EXPECT_EQ(SpeechSched::Service(0), 1);
    EXPECT_TRUE(Recorder::parts.empty());
}

} // namespace
} // namespace speechtest
