// A posted line through the speech banks' logic: the event's message reaches the scheduler as a
// request, the scheduler builds and plays a sentence from the registered phrase sets, and every
// part becomes a sample node of the event.
#include "SpeechTestSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/speech/SpeechBankWriter.h"
#include "game/speech/SpeechSentenceBuilder.h"
#include "packages/audiolibs/speech/SpeechSched.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Speech;

namespace {

// Both Alloc forms end in malloc, the longer one dropping its last two arguments, so Free can pass
// any block to free and ignore the size.
class BuilderMallocAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned, unsigned) override { return Alloc(size, name, flags); }
    void* Alloc(size_t size, const char*, unsigned) override { return std::malloc(size); }
    void Free(void* block, size_t) override { std::free(block); }
};

void* BuilderAllocate(size_t n) { return std::malloc(n); }
void BuilderFree(void* p) { std::free(p); }

// Brings up the message library, the scheduler, the bank and the queues in that order, because
// each later step refers to the earlier ones: the bank's definitions name messages of the Dresk
// block and slots of the phrase set.
class SentenceBuilderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library's state is process-wide, so it is shut down first to keep an earlier test's
        // registrations out of this one.
        Dresk::ShutdownForTest();
        ASSERT_EQ(Dresk::SetAllocator(&allocator), 0);
        ASSERT_EQ(Dresk::Init(), 0);
        nrtools::DreskBlockSpec block;
        block.blockId = kSpeechEventClassKey;
        block.messages = {"Spotted", "CallForBU"};
        events = nrtools::WriteDreskBlock(block);
        // Registered by pointer, and TearDown unregisters with the same pointer, so the vector
        // must not be resized in between.
        ASSERT_EQ(Dresk::RegisterData(events.data(), events.size()), 0);

        SpeechSched::ShutdownForTest();
        SpeechSched::SetAllocFunctions(&BuilderAllocate, &BuilderFree);
        // OnPart is the callback through which the scheduler hands the parts of a sentence to the
        // builder.
        ASSERT_EQ(SpeechSched::Init(&SpeechSchedBuilder::OnPart, 7, 4410), 1);
        table.assign(8, SpeechSched::TableEntry{});
        SpeechSched::InitTable(int(table.size()), table.data());
        set = nrtools::WritePhraseSet(nrtools::SimplePhraseSet(10, 0, 4));
        // The handle is kept because the tests need it to tell the builder how much sample data
        // belongs to this phrase set.
        setHandle = SpeechSched::AddRequest(set.data(), set.size());
        ASSERT_GE(setHandle, 0);

        nrtools::SpeechBankSpec bank;
        bank.id1 = 1;
        for (const char* name : {"Spotted", "CallForBU"}) {
            nrtools::SpeechDefinitionSpec d;
            // Ids come from the size before the push, so the two definitions get 1 and 2.
            d.id = uint16_t(bank.definitions.size() + 1);
            nrtools::SpeechTemplateSpec t;
            // Both slots draw from phrase set 10, the one written above, so a sentence has two
            // parts.
            t.slots = {nrtools::SpeechSlotSpec{10, 0, 0, {}}, nrtools::SpeechSlotSpec{10, 0, 0, {}}};
            d.templates = {t};
            d.values = 1;
            d.message = name;
            d.messageBlockId = kSpeechEventClassKey;
            bank.definitions.push_back(d);
        }
        header = nrtools::WriteSpeechBank(bank);
        ASSERT_EQ(SpeechSched::LoadHeader(header.data(), header.size(), 0), 1);

        ASSERT_TRUE(data.Add(SpeechTest::Record("Spotted", 27)));
        ASSERT_TRUE(data.Add(SpeechTest::Record("CallForBU", 40)));
        queues.Start(data);
        queues.SetSentenceBuilder(&builder);
        queues.Environment().now = 100;
    }
    void TearDown() override
    {
        // The queues stop while the scheduler and the message library are still up, and the event
        // data is unregistered before its library shuts down.
        queues.Stop();
        SpeechSched::ShutdownForTest();
        Dresk::UnregisterData(events.data());
        Dresk::ShutdownForTest();
    }

    // Members are destroyed in reverse order: the builder, which takes a reference to the queues,
    // goes before them, and the allocator outlives everything else here.
    BuilderMallocAllocator allocator;
    std::vector<uint8_t> events, set, header;
    std::vector<SpeechSched::TableEntry> table;
    int setHandle = -1;
    SpeechDataTable data;
    SpeechEventQueues queues;
    SpeechSchedBuilder builder{queues, 0};
};

} // namespace

TEST_F(SentenceBuilderFixture, APostedLineBecomesTheSchedulersSentence)
{
    EXPECT_NE(builder.BindMessages(), 0); // most of the 242 messages are not in this bank
    // Four items of 256 bytes, so whichever item a slot picks lies inside the data.
    builder.SetSampleData(setHandle, 4 * 256);
    uint32_t word = 5;
    ASSERT_EQ(queues.PostEvent(4, &word, FindSpeechEvent("Spotted"), nullptr), kPosted);
    queues.FlushScheduledEvents();
    ASSERT_EQ(queues.QueueAt(SpeechEventQueues::kReady).size(), 1u);
    ScheduledSpeechEvent* e = queues.QueueAt(SpeechEventQueues::kReady).front();
    EXPECT_EQ(e->sampleCount, 2);
    ASSERT_EQ(e->sampleNodes, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(e->samples[i]->bankHandle, uint32_t(setHandle));
        EXPECT_EQ(e->samples[i]->byteSize, 256u);
        // The picked item is left open; its offset just has to fall within the four items, below
        // 1024.
        EXPECT_LT(e->samples[i]->dataOffset, 4u * 256u);
    }
    // The first call returns null although the line is already in the ready queue; the second call
    // hands it over.
    EXPECT_EQ(queues.ChooseNextEvent(), nullptr);
    ScheduledSpeechEvent* chosen = queues.ChooseNextEvent();
    ASSERT_EQ(chosen, e);
    queues.ReleaseEvent(chosen);
}

TEST_F(SentenceBuilderFixture, PartsOutsideTheirSampleDataDropTheLine)
{
    // With 256 bytes of data, the item at offset 0 ends exactly at the limit, while the next would
    // run from 256 to 512. One such part drops the whole line, so a line that stays ready has
    // offset 0 in all its nodes.
    builder.BindMessages();
    builder.SetSampleData(setHandle, 256); // only the first item lies inside
    uint32_t word = 5;
    int kept = 0;
    // The item picks can differ between rounds, so the test repeats the post and requires at least
    // one drop in eight rather than a particular outcome.
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(queues.PostEvent(4, &word, FindSpeechEvent("CallForBU"), nullptr), kPosted);
        queues.FlushScheduledEvents();
        for (ScheduledSpeechEvent* e : queues.QueueAt(SpeechEventQueues::kReady))
            for (int i = 0; i < e->sampleNodes; ++i)
                EXPECT_EQ(e->samples[i]->dataOffset, 0u);
        kept += int(queues.QueueAt(SpeechEventQueues::kReady).size());
        // Clearing keeps a line from being counted again in the next round, and the reset gives
        // the scheduler a fresh start.
        queues.ClearQueues();
        SpeechSched::Reset();
    }
    EXPECT_LT(kept, 8);
    // Kept and dropped lines alike must have given back their sample map entries by now.
    EXPECT_EQ(queues.SampleMap().Used(), 0);
}
