// The speech content as the tools write it, read back by the speech banks: the four files and the
// bank archive load, register with the sound-event interface and the scheduler, and a posted line
// becomes a sentence whose words are the tones of its phrase set in the archive.
#include "SpeechTestSupport.h"

#include "formats/BigWriter.h"
#include "formats/speech/SpeechContentWriter.h"
#include "game/core/file/bFile.h"
#include "game/speech/SpeechBanks.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/audiolibs/speech/SpeechSched.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/BigView.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Speech;

namespace {

// The flags and the two trailing arguments are ignored, so a block has only malloc's own
// alignment. Both Alloc forms end in malloc, which is why Free can hand any block to std::free
// without needing its size.
class BanksMallocAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned, unsigned) override { return Alloc(size, name, flags); }
    void* Alloc(size_t size, const char*, unsigned) override { return std::malloc(size); }
    void Free(void* block, size_t) override { std::free(block); }
};

// The names come out in descriptor order, so a line's position in the content spec equals its
// event index. The tests lean on this when they use an event index to pick a bank or a phrase
// tone.
std::vector<std::string> AllSpeechEventNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kSpeechEventCount; ++i)
        names.push_back(SpeechEventDescriptors()[i].name);
    return names;
}

void PumpSpeechReads()
{
    bWaitForReads(nullptr);
}

// The strongest frequency of a word's sample file (16-bit big-endian PCM after the header and
// the block's head and frame count) among candidates: a tone detector for the words.
float ToneOf(const uint8_t* file, size_t bytes, uint32_t rate, const std::vector<float>& candidates)
{
    // The size check covers the header, 8 bytes and two bytes per sample, so the loops below stay
    // inside the buffer. A file that fails any check yields 0 instead of a candidate.
    zt::audio::core::SampleHeader h{};
    if (!zt::audio::core::ReadSampleHeader(file, bytes, &h) || h.codec != nrtools::kPhraseCodec ||
        h.headerBytes + 8u + 2u * h.sampleCount > bytes)
        return 0.0f;
    const uint8_t* pcm = file + h.headerBytes + 8;
    const size_t pcmBytes = 2u * h.sampleCount;
    float best = 0.0f, bestPower = -1.0f;
    // Each candidate is correlated with both a cosine and a sine, so the phase at which the tone
    // starts does not matter. Every candidate sums over the same samples, so the powers compare
    // directly without scaling.
    for (float f : candidates) {
        double re = 0.0, im = 0.0;
        for (size_t s = 0; s + 1 < pcmBytes; s += 2) {
            // The int16_t cast restores the sign: bytes 0xFF 0xFE join to 0xFFFE, which becomes
            // -2.
            const double v = double(int16_t(uint16_t(pcm[s] << 8 | pcm[s + 1])));
            // s counts bytes, so s / 2 is the sample index: s = 4 is sample 2, at time 2 / rate.
            const double a = 2.0 * 3.14159265358979323846 * f * double(s / 2) / double(rate);
            re += v * std::cos(a);
            im += v * std::sin(a);
        }
        const float power = float(re * re + im * im);
        // With bestPower starting at -1, even pure silence (power 0) selects the first candidate.
        // On a tie the earlier candidate stays.
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

class SpeechBanksFixture : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        // The disk root comes first because the content files are written beneath it. Dresk is
        // shut down before it gets this fixture's allocator, so each test starts it afresh. A
        // failed ASSERT here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        DiskRoot::SetUp();
        bFlushHandleCache();
        Dresk::ShutdownForTest();
        ASSERT_EQ(Dresk::SetAllocator(&allocator), 0);
        ASSERT_EQ(Dresk::Init(), 0);
        SpeechSched::ShutdownForTest();
        spec.lines = AllSpeechEventNames();
        content = nrtools::WriteSpeechContent(spec);
        names = SpeechFileNames::Defaults();
        // The game's names are the tools' names.
        ASSERT_EQ(names.events, nrtools::kSpeechEventsPath);
        ASSERT_EQ(names.dresk, nrtools::kSpeechDreskPath);
        ASSERT_EQ(names.hdr, nrtools::kSpeechHdrPath);
        ASSERT_EQ(names.sth, nrtools::kSpeechSthPath);
        ASSERT_EQ(names.archive, nrtools::kSpeechArchivePath);
        WriteContent(names.events, content.events);
        WriteContent(names.dresk, content.dresk);
        WriteContent(names.hdr, content.hdr);
        WriteContent(names.sth, content.sth);
        WriteContent(names.archive, content.archive);
        // Only these two events get data records, although the content holds a bank for every
        // event. The table is filled before the queues start on it.
        ASSERT_TRUE(data.Add(SpeechTest::Record("Spotted", 27)));
        ASSERT_TRUE(data.Add(SpeechTest::Record("CallForBU", 40)));
        queues.Start(data);
        queues.Environment().now = 100;
    }
    void TearDown() override
    {
        // Teardown runs from the users down to what they use: the queues stop before the banks go,
        // and Dresk shuts down while its allocator member still exists. Pending reads are waited
        // for and cached handles flushed before the root itself is torn down.
        queues.Stop();
        banks.reset();
        SpeechSched::ShutdownForTest();
        Dresk::ShutdownForTest();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    // A content file under the root, its path's backslashes as folders.
    void WriteContent(std::string path, const std::vector<uint8_t>& bytes)
    {
        // The path is taken by value, so the caller's name keeps its backslashes:
        // sound\speech\absent.sth is written as sound/speech/absent.sth.
        for (char& c : path)
            if (c == '\\')
                c = '/';
        Write(path, bytes);
    }
    void LoadAll()
    {
        // Names and files are used as they stand at this call, so a test that wants a broken setup
        // must change them first. The reads are waited for before returning, so the load results
        // can be checked straight away.
        banks = std::make_unique<SpeechBanks>(queues);
        banks->Load(names, 0);
        PumpSpeechReads();
    }

    // Members are destroyed in reverse order, so the banks go before the queues they were built
    // on, the queues before their data table, and the allocator last.
    BanksMallocAllocator allocator;
    nrtools::SpeechContentSpec spec;
    nrtools::SpeechContent content;
    SpeechFileNames names;
    SpeechDataTable data;
    SpeechEventQueues queues;
    std::unique_ptr<SpeechBanks> banks;
};

} // namespace

TEST_F(SpeechBanksFixture, TheWrittenContentRoundTrips)
{
    // The bank archive, the hdr and sth archives each hold an entry per line, named alike.
    for (const std::vector<uint8_t>* a : {&content.hdr, &content.sth, &content.archive}) {
        const zt::core::BigView view(a->data(), a->size());
        ASSERT_EQ(view.GetEntryCount(), uint32_t(kSpeechEventCount));
    }
    LoadAll();
    ASSERT_TRUE(banks->Loaded()) << banks->Error();
    ASSERT_TRUE(banks->Registered()) << banks->Error();
    EXPECT_EQ(banks->Bits(), SpeechBanks::kAllFiles);
    EXPECT_EQ(banks->BankCount(), kSpeechEventCount);
    const zt::core::BigView archive(content.archive.data(), content.archive.size());
    // The first two banks, one from the middle and the last are sampled, which would expose an
    // index that drifts along the table.
    for (int i : {0, 1, 120, kSpeechEventCount - 1}) {
        const SpeechBanks::Bank* b = banks->BankAt(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->dataName, nrtools::SpeechBankDataName(i));
        EXPECT_GE(b->handle, 0);
        EXPECT_EQ(banks->BankByHandle(b->handle), i);
        uint64_t offset = 0, size = 0;
        // The archive's own directory is the reference: the position and size the banks report
        // must match the entry found under the bank's name.
        ASSERT_NE(archive.FindEntry(b->dataName.c_str(), &offset, &size), nullptr);
        uint64_t position = 0;
        ASSERT_TRUE(banks->FindSampleData(uint32_t(b->handle), &position));
        EXPECT_EQ(position, offset);
        EXPECT_EQ(b->dataSize, size);
        for (int k = 0; k < spec.itemsPerSet; ++k)
            EXPECT_EQ(banks->SampleIndex(i, nrtools::PhraseSampleKey(i, k)), k);
        // A key that belongs to no phrase must give -1, not a nearby index.
        EXPECT_EQ(banks->SampleIndex(i, 0x12345678u), -1);
    }
    EXPECT_FALSE(banks->FindSampleData(0x7FFF, nullptr));
}

TEST_F(SpeechBanksFixture, APostedLineIsSaidInItsPhraseSetsTones)
{
    LoadAll();
    ASSERT_TRUE(banks->Registered()) << banks->Error();
    const int line = SpeechEventIndex(FindSpeechEvent("CallForBU"));
    ASSERT_GE(line, 0);
    uint32_t word = 5;
    ASSERT_EQ(queues.PostEvent(4, &word, FindSpeechEvent("CallForBU"), nullptr), kPosted);
    queues.FlushScheduledEvents();
    // This must be an ASSERT, since front() on an empty queue is undefined.
    ASSERT_EQ(queues.QueueAt(SpeechEventQueues::kReady).size(), 1u);
    const ScheduledSpeechEvent* e = queues.QueueAt(SpeechEventQueues::kReady).front();
    ASSERT_EQ(e->sampleNodes, spec.wordsPerLine);
    std::vector<float> tones;
    for (int k = 0; k < spec.itemsPerSet; ++k)
        tones.push_back(nrtools::PhraseTone(line, k));
    tones.push_back(nrtools::PhraseTone(line + 1, 0)); // a neighbour's word never answers
    for (int i = 0; i < e->sampleNodes; ++i) {
        const SpeechSampleNode* n = e->samples[i];
        EXPECT_EQ(banks->BankByHandle(int32_t(n->bankHandle)), line);
        uint64_t position = 0;
        ASSERT_TRUE(banks->FindSampleData(n->bankHandle, &position));
        EXPECT_EQ(n->byteSize, uint32_t(spec.itemUnits * 256));
        // The bounds are asserted before the pointer is formed, because the tone detector and the
        // byte comparison below both read the whole word.
        ASSERT_LE(position + n->dataOffset + n->byteSize, banks->Archive().size());
        const uint8_t* pcm = banks->Archive().data() + position + n->dataOffset;
        // The test does not assume which phrase was picked but reads it back from the offset. With
        // itemUnits at 3 a slot is 768 bytes, so offset 1536 is item 2; the next check makes sure
        // the division left no remainder.
        const int item = int(n->dataOffset / uint32_t(spec.itemUnits * 256));
        EXPECT_EQ(n->dataOffset % uint32_t(spec.itemUnits * 256), 0u);
        // Exact float equality is sound here because the detector returns one of the candidates
        // unchanged, and those came from the same PhraseTone calls.
        EXPECT_EQ(ToneOf(pcm, n->byteSize, spec.sampleRate, tones), nrtools::PhraseTone(line, item));
        // The word is its sample file as written, padded to its units.
        std::vector<uint8_t> word = nrtools::WritePhraseSample(spec, nrtools::PhraseTone(line, item));
        word.resize(n->byteSize, 0);
        EXPECT_TRUE(std::equal(word.begin(), word.end(), pcm)) << item;
    }
}

TEST_F(SpeechBanksFixture, AMissingFileLeavesTheBanksUnregistered)
{
    // No file is written under this name. The other three files still set their bits, but
    // registration needs the full set, so the queues are left without a sentence builder.
    names.sth = "sound\\speech\\absent.sth";
    LoadAll();
    EXPECT_FALSE(banks->Loaded());
    EXPECT_FALSE(banks->Registered());
    EXPECT_EQ(banks->Bits(), SpeechBanks::kAllFiles & ~SpeechBanks::kSthLoaded);
    EXPECT_EQ(queues.SentenceBuilder(), nullptr);
}

TEST_F(SpeechBanksFixture, AHeaderArchiveClaimingMoreThanItHoldsIsRefused)
{
    // The hdr archive cut short: its directory names entries past the end of the file.
    content.hdr.resize(content.hdr.size() / 2);
    WriteContent(names.hdr, content.hdr);
    LoadAll();
    // Being loaded only means that the files were read, which a shortened file still allows. The
    // bad directory is caught at registration, which must fail and leave an error text.
    EXPECT_TRUE(banks->Loaded());
    EXPECT_FALSE(banks->Registered());
    EXPECT_FALSE(banks->Error().empty());
}
