/*
 * Tests a speech scheduler from loaded bank to played sentence. LoadHeader registers a bank of
 * definitions on a channel, a post puts a request for one of them into a row, ServiceChannel
 * builds a sentence from the best row, and Service also plays it, which the tests see as parts in
 * Recorder. The clock and the parts are static Recorder state, so tests move time by hand and
 * clear old parts before looking. Later tests also bring up Dresk, so that a named message posts
 * the request, and finally feed in damaged banks.
 */
#include "SpeechTestSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"

#include <random>

namespace speechtest {
namespace {

using nrtools::SimplePhraseSet;

// The longer Alloc forwards to the shorter and drops its last two arguments, so blocks have
// malloc's alignment. Free must stay paired with malloc.
class MallocAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned, unsigned) override { return Alloc(size, name, flags); }
    void* Alloc(size_t size, const char*, unsigned) override { return std::malloc(size); }
    void Free(void* block, size_t) override { std::free(block); }
};

// One phrase set (id 10, four items) and definitions that each say one item of it.
class SchedTest : public SpeechTest {
protected:
    void SetUp() override
    {
        SpeechTest::SetUp();
        ASSERT_EQ(AddSet(SimplePhraseSet(10, 0, 4)), 0);
    }
    static SpeechDefinitionSpec Line(uint16_t id, uint16_t priority = 0)
    {
        auto d = Definition(id, {SlotsOn({10})});
        d.priority = priority;
        return d;
    }
    static SpeechBankSpec Bank(std::vector<SpeechDefinitionSpec> defs, uint8_t id1 = 1)
    {
        SpeechBankSpec b;
        b.id1 = id1;
        b.definitions = std::move(defs);
        return b;
    }
    // Posts and then services the channel once; the request key of what played (0 none).
    uint32_t Next(int channel = 0)
    {
        // Parts left from an earlier sentence would otherwise be answered as if this call had
        // played them.
        Recorder::parts.clear();
        SpeechSched::Service(channel);
        return Recorder::parts.empty() ? 0 : Recorder::parts[0].requestKey;
    }
    static int Post(uint16_t id, uint8_t id1 = 1) { return SpeechSched::PostRequestArgs(Key(id, id1), 0, nullptr); }
};

TEST_F(SchedTest, ChannelsOfEightOrMoreAnswerZeroEverywhere)
{
    for (int channel : {8, 9, 255, -1}) {
        EXPECT_EQ(Load(Bank({Line(1)}), channel), 0) << channel;
        EXPECT_EQ(SpeechSched::ServiceChannel(channel), 0);
        EXPECT_EQ(SpeechSched::Service(channel), 0);
    }
    EXPECT_EQ(Post(1), 0) << "no bank was registered";
}

TEST_F(SchedTest, BufferSizes)
{
    struct Case {
        int a, b, codec, bytes;
    };
    // The results fit a * b divided by 80, 28 and 8 for codecs 1, 2 and 0: 352800 gives 4410,
    // 12600 and 44100. The fraction is dropped toward zero, so 300 / 80 is 3 and -300 / 28 is -10.
    for (const Case& c : {Case{22050, 16, 1, 4410}, Case{22050, 16, 2, 12600}, Case{22050, 16, 0, 44100},
                          Case{100, 3, 1, 3}, Case{-100, 3, 2, -10}})
        EXPECT_EQ(SpeechSched::GetBufferSize(c.a, c.b, c.codec), c.bytes) << c.a << " " << c.codec;
}

TEST_F(SchedTest, InitNeedsBothAllocatorFunctions)
{
    // The fixture has already started the scheduler. Shutting it down takes the allocator
    // functions away too, so the first Init below has neither.
    SpeechSched::ShutdownForTest();
    EXPECT_EQ(SpeechSched::Init(&Recorder::Play, 1, 4410), 0);
    SpeechSched::SetAllocFunctions(&Recorder::Allocate, nullptr);
    EXPECT_EQ(SpeechSched::Init(&Recorder::Play, 1, 4410), 0);
    EXPECT_NE(SpeechSched::GetState()->initialised, SpeechSched::kInitialisedMarker);
    SpeechSched::SetAllocFunctions(&Recorder::Allocate, &Recorder::Free);
    EXPECT_EQ(SpeechSched::Init(&Recorder::Play, 1, 4410), 1);
    EXPECT_EQ(SpeechSched::GetState()->initialised, SpeechSched::kInitialisedMarker);
    EXPECT_EQ(SpeechSched::GetState()->post, &SpeechSched::PostRequestArgs);
}

TEST_F(SchedTest, ABankWithTheIdBytesOfARegisteredOneIsNotRegistered)
{
    EXPECT_EQ(Load(Bank({Line(1)}), 0), 1);
    // Only the id bytes count: another definition and another channel do not make it a different
    // bank. The next load succeeds because its id1 is 2.
    EXPECT_EQ(Load(Bank({Line(2)}), 1), 0);
    EXPECT_EQ(Load(Bank({Line(2)}, 2), 1), 1);
    EXPECT_EQ(Post(2), 0) << "bank 1 has no definition 2";
    EXPECT_EQ(Post(2, 2), 1);
    EXPECT_EQ(Next(0), 0u);
    EXPECT_EQ(Next(1), Key(2, 2));
}

TEST_F(SchedTest, TheRepeatLimitStopsADefinitionThatPlayedTwiceInARow)
{
    auto limited = Line(1);
    limited.repeatLimit = 2;
    ASSERT_EQ(Load(Bank({limited, Line(2)})), 1);
    EXPECT_EQ(Say(1).size(), 1u);
    EXPECT_EQ(Say(1).size(), 1u);
    EXPECT_TRUE(Say(1).empty());
    EXPECT_TRUE(Say(1).empty());
    EXPECT_EQ(Say(2).size(), 1u);
    EXPECT_EQ(Say(1).size(), 1u) << "another definition played in between";
    // Definition 1 has played once since 2, which leaves one more under the limit. Two more play
    // after Reset, so it clears the repeat count as well as the rows.
    SpeechSched::Reset();
    EXPECT_EQ(Say(1).size(), 1u);
    EXPECT_EQ(Say(1).size(), 1u);
    EXPECT_TRUE(Say(1).empty());
}

TEST_F(SchedTest, HigherPriorityWinsThenTheYoungestAndOlderRowsAreDropped)
{
    // The second argument of Line is the priority. 3 loses on priority; 1 and 2 tie at 5, and 2 is
    // posted one tick later.
    ASSERT_EQ(Load(Bank({Line(1, 5), Line(2, 5), Line(3, 1)})), 1);
    ASSERT_EQ(Post(3), 1);
    Recorder::now = 1001;
    ASSERT_EQ(Post(1), 1);
    Recorder::now = 1002;
    ASSERT_EQ(Post(2), 1);
    EXPECT_EQ(Next(), Key(2));
    // Playing 2 dropped the older rows (1 and 3) as none keeps itself on newer requests.
    EXPECT_EQ(Next(), 0u);
}

TEST_F(SchedTest, OlderRowsWithFlag4SurviveANewerSentence)
{
    auto keep = Line(1, 0);
    keep.flags = 0x04;
    ASSERT_EQ(Load(Bank({keep, Line(2, 0), Line(3, 9)})), 1);
    ASSERT_EQ(Post(1), 1);
    ASSERT_EQ(Post(2), 1);
    Recorder::now = 1005;
    ASSERT_EQ(Post(3), 1);
    EXPECT_EQ(Next(), Key(3));
    EXPECT_EQ(Next(), Key(1));
    EXPECT_EQ(Next(), 0u);
}

TEST_F(SchedTest, SameTimeRequestsGoBySequence)
{
    ASSERT_EQ(Load(Bank({Line(1), Line(2), Line(3)})), 1);
    ASSERT_EQ(Post(1), 1);
    ASSERT_EQ(Post(2), 1);
    ASSERT_EQ(Post(3), 1);
    EXPECT_EQ(Next(), Key(3));
}

TEST_F(SchedTest, SixteenHigherPriorityRowsOnOtherChannelsRefuseANewRequest)
{
    ASSERT_EQ(Load(Bank({Line(1, 9)}, 1), 0), 1);
    ASSERT_EQ(Load(Bank({Line(2, 1)}, 2), 1), 1);
    // The rows are one table shared by the channels. Channel 0 fills it at priority 9, so a
    // request of priority 1 for channel 1 finds no row it may take.
    for (int i = 0; i < SpeechSched::kRows; ++i)
        ASSERT_EQ(Post(1, 1), 1);
    EXPECT_EQ(Post(2, 2), 0);
    // On its own channel a request displaces a row of no higher priority.
    EXPECT_EQ(Post(1, 1), 1);
}

TEST_F(SchedTest, ARequestPastItsAgeIsDroppedAndNeverBuilt)
{
    auto shortLived = Line(1, 9);
    shortLived.maxAge = 100;
    ASSERT_EQ(Load(Bank({shortLived, Line(2, 0)})), 1);
    ASSERT_EQ(Post(1), 1);
    ASSERT_EQ(Post(2), 1);
    // At age 101 the limit of 100 is passed, so definition 1 loses its turn despite its priority
    // of 9.
    Recorder::now += 101;
    EXPECT_EQ(Next(), Key(2));
    EXPECT_EQ(Next(), 0u);
    // Exactly at the age it still plays.
    ASSERT_EQ(Post(1), 1);
    Recorder::now += 100;
    EXPECT_EQ(Next(), Key(1));
}

TEST_F(SchedTest, TheFollowListOfTheLastPlayedDefinitionWinsOverPriority)
{
    auto opener = Line(1, 0);
    opener.follow = {3};
    ASSERT_EQ(Load(Bank({opener, Line(2, 9), Line(3, 0)})), 1);
    ASSERT_EQ(Say(1).size(), 1u);
    ASSERT_EQ(Post(3), 1);
    Recorder::now += 1;
    ASSERT_EQ(Post(2), 1);
    EXPECT_EQ(Next(), Key(3)) << "3 follows 1 although 2 has the higher priority (and 2 is younger)";
}

int gFilterCalls = 0;
int RejectDefinitionTwo(const uint32_t* key)
{
    ++gFilterCalls;
    // The low 16 bits of the first key word hold the definition id. Zero refuses the request,
    // nonzero lets it through.
    return (*key & 0xFFFF) == 2 ? 0 : 1;
}

TEST_F(SchedTest, AFilterThatRefusesDiscardsTheRequestAndServicingGoesOn)
{
    ASSERT_EQ(Load(Bank({Line(1, 0), Line(2, 9)})), 1);
    SpeechSched::SetFilterCallback(&RejectDefinitionTwo);
    ASSERT_EQ(Post(1), 1);
    Recorder::now += 1;
    ASSERT_EQ(Post(2), 1);
    gFilterCalls = 0;
    // 2 is tried first for its priority and refused, then 1 is taken within the same service,
    // hence two filter calls.
    EXPECT_EQ(Next(), Key(1));
    EXPECT_EQ(gFilterCalls, 2);
    EXPECT_EQ(Next(), 0u);
}

struct ThresholdCase {
    int8_t threshold;
    int minAccepted;
    int maxAccepted;
};

TEST_F(SchedTest, TheProbabilityThresholdDecidesWhatIsAccepted)
{
    // The bounds are for 200 posts. They fit a draw from 0 to 99 that passes when it is not above
    // the threshold: 49 accepts half, about 100; 0 accepts one in a hundred, about 2; -1 accepts
    // none, and 99 or more accepts all.
    const ThresholdCase cases[] = {{99, 200, 200}, {127, 200, 200}, {-1, 0, 0}, {49, 70, 130}, {0, 0, 10}};
    std::vector<SpeechDefinitionSpec> defs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto d = Line(uint16_t(i + 1));
        d.threshold = cases[i].threshold;
        defs.push_back(d);
    }
    ASSERT_EQ(Load(Bank(defs)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        int accepted = 0;
        for (int n = 0; n < 200; ++n) {
            accepted += Post(uint16_t(i + 1));
            // Keeps pending requests from influencing the next post. The random draws must carry
            // on across Reset, or the run for 49 could not land between 70 and 130.
            SpeechSched::Reset();
        }
        EXPECT_GE(accepted, cases[i].minAccepted) << int(cases[i].threshold);
        EXPECT_LE(accepted, cases[i].maxAccepted) << int(cases[i].threshold);
    }
}

int gRetries = 0;
// Nonzero asks for another build with the changed key and zero gives up, so the attempt limit
// keeps a request that never builds from being retried forever.
int RetryWithValueOne(int attempt, uint32_t* key)
{
    ++gRetries;
    key[1] = 1; // the request's first value
    return attempt < 3 ? 1 : 0;
}

TEST_F(SchedTest, TheRetryCallbackGetsToChangeTheRequestUntilItBuilds)
{
    auto d = Line(1);
    d.values = 1;
    d.conditions = {1};
    d.templates[0].conditionMasks = {0x1};
    ASSERT_EQ(Load(Bank({d})), 1);
    ASSERT_EQ(Post(1), 1) << "no values: the first build finds no template";
    EXPECT_EQ(Next(), 0u);
    SpeechSched::SetRetryCallback(&RetryWithValueOne);
    int32_t zero = 0;
    // Value 0 fails the first build, the callback writes 1 over it and the second build succeeds,
    // so one retry is counted.
    ASSERT_EQ(SpeechSched::PostRequestArgs(Key(1), 1, &zero), 1);
    gRetries = 0;
    EXPECT_EQ(Next(), Key(1));
    EXPECT_EQ(gRetries, 1);
}

TEST_F(SchedTest, ResetDropsPendingRequestsButKeepsABuiltSentence)
{
    ASSERT_EQ(Load(Bank({Line(1), Line(2)})), 1);
    ASSERT_EQ(Post(1), 1);
    // Builds the sentence for 1 without playing it, so it is no longer a pending row when Reset
    // runs.
    ASSERT_EQ(SpeechSched::ServiceChannel(0), 1);
    ASSERT_EQ(Post(2), 1);
    SpeechSched::Reset();
    EXPECT_EQ(Next(), Key(1));
    EXPECT_EQ(Next(), 0u);
    EXPECT_EQ(SpeechSched::ServiceChannel(0), 0);
}

int gNestedPost = -1;
void PostWhilePlaying(const PartRecord*) { gNestedPost = SpeechSched::PostRequestArgs(SpeechSched::MakeRequestKey(1, 0, 1), 0, nullptr); }

TEST_F(SchedTest, APostFromInsideAPostIsRefused)
{
    auto now = Line(1);
    // This flag makes the post itself play the sentence: no service call follows, yet the part
    // callback runs, while the outer post is still in progress.
    now.flags = 0x20;
    Restart(kSeed, &PostWhilePlaying);
    ASSERT_EQ(AddSet(SimplePhraseSet(10, 0, 4)), 0);
    ASSERT_EQ(Load(Bank({now})), 1);
    // Starting at -1 tells a callback that never ran from a nested post refused with 0.
    gNestedPost = -1;
    EXPECT_EQ(Post(1), 1);
    EXPECT_EQ(gNestedPost, 0);
}

// Requests arrive as messages of the sound-event interface.
class SchedMessageTest : public SchedTest {
protected:
    void SetUp() override
    {
        // Dresk and its messages must be up before a bank is loaded, because loading binds the
        // definitions' messages. The allocator is set before Init.
        Dresk::ShutdownForTest();
        ASSERT_EQ(Dresk::SetAllocator(&dreskAllocator), 0);
        ASSERT_EQ(Dresk::Init(), 0);
        nrtools::DreskBlockSpec block;
        block.messages = {"cop_spotted", "cop_lost"};
        events = nrtools::WriteDreskBlock(block);
        ASSERT_EQ(Dresk::RegisterData(events.data(), events.size()), 0);
        SchedTest::SetUp();
    }
    void TearDown() override
    {
        SchedTest::TearDown();
        Dresk::UnregisterData(events.data());
        Dresk::ShutdownForTest();
    }
    int Send(const char* name, std::vector<uint32_t> values)
    {
        Dresk::Handle handle;
        Dresk::BindMessage(&handle, Dresk::Key{name, 0, nrtools::DreskNameHash(name)});
        return Dresk::SendMessage(&handle, values.data());
    }
    MallocAllocator dreskAllocator;
    // Unregistering goes by the address of these bytes, so the vector must not be resized or
    // reassigned while it is registered.
    std::vector<uint8_t> events;
};

int32_t gQueriedValue = 0;
int QueryValue(const uint32_t* key, int, int32_t value, int)
{
    gQueriedValue = value;
    EXPECT_EQ(key[2], 0xBEEFu) << "the second message word follows the first";
    return 1;
}

TEST_F(SchedMessageTest, AMessagePostsARequestWithTheDefinitionsValues)
{
    auto spotted = Line(1);
    spotted.message = "cop_spotted";
    spotted.values = 2;
    spotted.triples = {{5, 1, 1}};
    auto lost = Line(2);
    lost.message = "cop_lost";
    ASSERT_EQ(Load(Bank({spotted, lost})), 1);
    SpeechSched::SetCallbacks(&QueryValue, nullptr);
    // The definition takes two values, so 1234 and 0xBEEF become key[1] and key[2]; the 99 is one
    // word more than it asks for.
    EXPECT_EQ(Send("cop_spotted", {1234, 0xBEEF, 99}), 0);
    EXPECT_EQ(Next(), Key(1));
    EXPECT_EQ(gQueriedValue, 1234);
    EXPECT_EQ(Send("cop_lost", {}), 0);
    EXPECT_EQ(Next(), Key(2));
}

int CountAndRefuse(const uint32_t*)
{
    ++gFilterCalls;
    return 0;
}

TEST_F(SchedMessageTest, MessagesAreBoundOncePerHeader)
{
    auto spotted = Line(1);
    spotted.message = "cop_spotted";
    // Loading marks the header in place, so the two banks need separate writable buffers that
    // outlast the loads.
    auto& first = Keep(nrtools::WriteSpeechBank(Bank({spotted})));
    auto& duplicate = Keep(nrtools::WriteSpeechBank(Bank({spotted})));
    EXPECT_EQ(SpeechSched::LoadHeader(first.data(), first.size(), 0), 1);
    EXPECT_EQ(first[0x0B], 1) << "marked bound";
    // The same id bytes: not registered, but its messages are bound (once), and its requests
    // resolve through the registered bank.
    EXPECT_EQ(SpeechSched::LoadHeader(duplicate.data(), duplicate.size(), 0), 0);
    EXPECT_EQ(SpeechSched::LoadHeader(duplicate.data(), duplicate.size(), 0), 0);
    EXPECT_EQ(SpeechSched::LoadHeader(first.data(), first.size(), 0), 0);
    // Two listeners now, one per header: a filter that refuses everything sees two rows.
    SpeechSched::SetFilterCallback(&CountAndRefuse);
    gFilterCalls = 0;
    EXPECT_EQ(Send("cop_spotted", {}), 0);
    EXPECT_EQ(SpeechSched::ServiceChannel(0), 0);
    // Four loads were made with these two headers; without the bound mark in the bytes there would
    // be four listeners and four rows.
    EXPECT_EQ(gFilterCalls, 2);
}

TEST_F(SchedMessageTest, BanksAreCheckedAgainstTheirSize)
{
    auto spotted = Line(1);
    spotted.message = "cop_spotted";
    spotted.follow = {2};
    spotted.values = 1;
    spotted.triples = {{5, 1, 1}};
    spotted.templates[0].slots[0].conditions = {SpeechConditionSpec{0xFFFFFFFF, 0xFE, 0, 0}};
    SpeechBankSpec spec = Bank({spotted, Line(2)});
    // With one variable, index 0 in the condition above is valid and the index 1 written further
    // down is the first one out of range.
    spec.variables = 1;
    const auto whole = nrtools::WriteSpeechBank(spec);
    // Loading writes into the bytes, so the unmarked original is kept for the cuts and changes
    // below.
    auto copy = whole;
    ASSERT_EQ(SpeechSched::LoadHeader(copy.data(), copy.size(), 0), 1);
    // Every cut through the bank's contents is refused (only the final padding may go).
    size_t accepted = 0;
    for (size_t n = 0; n < whole.size(); ++n) {
        // Starts fresh for each cut: a bank registered earlier with the same id bytes would also
        // give 0 and hide the reason for the refusal.
        Restart(kSeed);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        accepted += size_t(SpeechSched::LoadHeader(cut.data(), cut.size(), 0));
    }
    EXPECT_LE(accepted, 3u);

    // Single fields out of range.
    struct Field {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets are stored as counts of four-byte words from the start of the owning record: 16
    // bits, low byte first, in a definition, and a single byte in a template. A stored 10 means 40
    // bytes on, and 0xFF in the template means 1020.
    const size_t def0 = nrtools::SpeechDefinitionOffset(whole, 0);
    const size_t tmpl0 = def0 + 4 * size_t(whole[def0 + 0x0C] | whole[def0 + 0x0D] << 8);
    const size_t slot0 = tmpl0 + 4 * size_t(whole[tmpl0 + 8]);
    const Field fields[] = {
        {"magic", 0, 4},
        {"definition past the end", 0x18, 0xFF},
        {"definition on the bank variables", 0x18, 0x06},
        {"template past the end", def0 + 0x0C, 0xF0},
        {"more than 12 slots", tmpl0 + 2, 13 << 2},
        {"condition count of the template", tmpl0 + 4, 3},
        {"slot past the end", tmpl0 + 8, 0xFF},
        {"slot conditions past the end", slot0 + 4, 0x7F},
        {"negative slot condition count", slot0 + 4, 0x80},
        {"report triple past the triples", slot0 + 8 + 5, 1},
        {"bank variable past the variables", slot0 + 8 + 6, 1},
        {"template word past the words", slot0 + 8 + 6, 0x80},
        {"negative value count", def0 + 0x0B, 0x80},
        {"follow list past the end", def0 + 0x18, 0xFF},
        {"binding table past the end", 4 + 2, 0x7F},
    };
    for (const Field& f : fields) {
        Restart(kSeed);
        auto mutated = whole;
        mutated[f.at] = f.value;
        EXPECT_EQ(SpeechSched::LoadHeader(mutated.data(), mutated.size(), 0), 0) << f.what;
    }
    Restart(kSeed);
    auto unterminated = whole;
    // Takes off the padding and, because it is zero too, the terminator of the last name.
    while (!unterminated.empty() && unterminated.back() == 0)
        unterminated.pop_back();
    EXPECT_EQ(SpeechSched::LoadHeader(unterminated.data(), unterminated.size(), 0), 0) << "last name without its end";
}

// Seeded byte mutations of a bank and a phrase set: each is refused or runs its requests cleanly
// (the sanitizer build watches the reads).
TEST_F(SchedMessageTest, MutatedBanksAndSetsAreRefusedOrPlayCleanly)
{
    auto first = Line(1);
    first.message = "cop_spotted";
    first.values = 2;
    first.triples = {{5, 1, 0}, {6, 2, 3}};
    first.conditions = {1};
    first.variants = true;
    first.variantModes = 1;
    first.follow = {2};
    SpeechTemplateSpec t;
    t.words = 1;
    t.conditionMasks = {0};
    t.slots.push_back(SpeechSlotSpec{10, 1, 0, {SpeechConditionSpec{0xFFFFFFFF, 0xFF, 0, 0x80}}});
    t.slots.push_back(SpeechSlotSpec{20, 2, 2, {SpeechConditionSpec{0xFFFFFFFF, 0xFE, 1, 0x80}}});
    first.templates = {t, t};
    first.templates[1].weightCode = 0;
    auto second = Line(2);
    second.templates[0].slots[0].conditions = {SpeechConditionSpec{0xFFFFFFFF, 0xFE, 0xFF, 0}};
    SpeechBankSpec spec = Bank({first, second});
    spec.variables = 1;
    const auto bank = nrtools::WriteSpeechBank(spec);
    // Set 20 may be damaged below; set 10 is loaded unchanged, so slots that use it keep a good
    // source of items.
    PhraseSetSpec set = SimplePhraseSet(20, 0, 6);
    set.conditionBytes = 1;
    set.partitions = 2;
    set.historyLength = 3;
    set.forcedVariants = 2;
    for (int k = 0; k < 6; ++k)
        set.items[size_t(k)].conditions = {uint8_t(k % 3)};
    const auto phrases = nrtools::WritePhraseSet(set);
    PhraseSetSpec plainSpec = SimplePhraseSet(10, 0, 3);
    plainSpec.conditionBytes = 1;
    const auto plainSet = nrtools::WritePhraseSet(plainSpec);
    // The fixed seed gives the same damage on each run, so a failing round can be reproduced.
    std::mt19937 rng(58);
    Recorder::parts.clear();
    for (int round = 0; round < 400; ++round) {
        Restart(uint32_t(round));
        std::vector<uint8_t> b = bank;
        std::vector<uint8_t> p = phrases;
        std::vector<uint8_t> plain = plainSet;
        for (int m = 0; m < 3; ++m) {
            // About one change in three hits the phrase set, the others the bank. The three
            // changes may fall on the same byte or write the value already there.
            std::vector<uint8_t>& target = (rng() % 3 == 0) ? p : b;
            target[rng() % target.size()] = uint8_t(rng());
        }
        SpeechSched::AddRequest(plain.data(), plain.size());
        SpeechSched::AddRequest(p.data(), p.size());
        // The result is ignored because a refusal is a valid outcome here.
        SpeechSched::LoadHeader(b.data(), b.size(), int(rng() % 8));
        for (int say = 0; say < 4; ++say) {
            const int32_t values[2] = {int32_t(rng() % 4), int32_t(rng() % 3)};
            // The id bytes are read back from the damaged bank, so requests still name it when the
            // damage hit them. Definitions 1 and 2 take turns.
            SpeechSched::PostRequestArgs(SpeechSched::MakeRequestKey(b[8], b[9], uint16_t(1 + say % 2)), 2, values);
            Send("cop_spotted", {uint32_t(rng()), uint32_t(rng() % 3)});
            // The bank went to a random channel from 0 to 7, so the loop has to service them all.
            for (int c = 0; c < SpeechSched::kChannels; ++c)
                SpeechSched::Service(c);
        }
    }
    EXPECT_GT(Recorder::parts.size(), 100u) << "most mutations leave a bank that still speaks";
}

} // namespace
} // namespace speechtest
