// The splicer: version-1 banks written by the tools and decoded (a round trip), refusal of bad
// banks, entry clamping, random gain, delays, fades, and the voice pool (on-demand voices are
// destroyed, not pooled), rendered offline through a recording manager.
#include "formats/audio/SpliceBankWriter.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/math/bRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A manager whose voices are records: it logs starts and stops and finishes a voice when told.
class SplicerRecordingManager : public Splicer::SpliceManager {
public:
    // The pools are filled from this constructor's body because virtual calls made there reach
    // this class's NewVoice. By then the counters' initialisers have run, so made starts from 0
    // and counts the pool voices.
    explicit SplicerRecordingManager(int mono) : Splicer::SpliceManager(mono, 0) { FillPools(); }
    Splicer::SpliceVoice* NewVoice(bool stereo) override
    {
        // Pool voices and voices made on demand both come through here, so made counts the two
        // together. With a mono pool of 20 it reads 20 after construction and 21 once one more
        // voice is needed.
        auto* v = new Splicer::SpliceVoice();
        v->stereo = stereo;
        ++made;
        return v;
    }
    void DeleteVoice(Splicer::SpliceVoice* v) override
    {
        ++deleted;
        delete v;
    }
    uint32_t StartVoice(Splicer::SpliceVoice* v, const uint8_t* sample, size_t, zt::audio::core::PlugIn*) override
    {
        // The start is logged with the test's own frame counter, which lets a test say in which
        // update a voice began. The returned handle is the log's size after the push, so the first
        // one is 1 and 0 is not used.
        starts.push_back({v, sample, frame});
        return uint32_t(starts.size());
    }
    void StopVoice(Splicer::SpliceVoice*) override { ++stops; }
    // A voice counts as finished once a test has put its pointer in the finished list. Nothing
    // takes pointers out again, so a pooled voice handed out a second time would be reported
    // finished at once.
    bool VoiceFinished(Splicer::SpliceVoice* v, uint32_t) override
    {
        for (Splicer::SpliceVoice* f : finished)
            if (f == v)
                return true;
        return false;
    }
    // The last gain sent overwrites the one before it, whichever voice it was for, so a gain check
    // is clear only while a single voice is playing.
    void SetVoiceParams(Splicer::SpliceVoice*, float gain, float, float) override { lastGain = gain; }

    struct Start {
        Splicer::SpliceVoice* voice;
        const uint8_t* sample;
        int frame;
    };
    std::vector<Start> starts;
    std::vector<Splicer::SpliceVoice*> finished;
    int made = 0, deleted = 0, stops = 0, frame = 0;
    float lastGain = 0;
};

// Three entries of one, two and three voices over three samples. Laid end to end the voices are a,
// a, b, c, a, b, which is where the indexes in the round trip come from. Each sample is filled
// with its own byte value, so a wrong sample pointer shows in the first byte.
nrtools::SpliceBankDesc SplicerThreeEntries()
{
    nrtools::SpliceBankDesc d;
    nrtools::SpliceVoiceDesc a;
    a.sample = 0;
    nrtools::SpliceVoiceDesc b;
    b.sample = 1;
    b.delay = 0.1f;
    b.pan = 30.0f;
    nrtools::SpliceVoiceDesc c;
    c.sample = 2;
    // A pan of -127 makes the decoded voice answer true to Stereo(), unlike an ordinary position
    // such as b's 30.
    c.pan = -127.0f;
    c.volume = 0.5f;
    d.entries = {{a}, {a, b}, {c, a, b}};
    d.samples = {std::vector<uint8_t>(12, 1), std::vector<uint8_t>(20, 2), std::vector<uint8_t>(8, 3)};
    return d;
}

TEST(SplicerBank, RoundTripOfTheWriter)
{
    const std::vector<uint8_t> file = nrtools::WriteSpliceBank(SplicerThreeEntries());
    Splicer::Bank bank;
    std::string error;
    ASSERT_TRUE(Splicer::DecodeBank(file.data(), file.size(), 3, &bank, &error)) << error;
    ASSERT_EQ(bank.entries.size(), 3u);
    // Entry 2 begins after the one voice of entry 0 and the two of entry 1, at voice 1 + 2 = 3.
    EXPECT_EQ(bank.entries[2].first, 3u);
    EXPECT_EQ(bank.entries[2].count, 3u);
    ASSERT_EQ(bank.voices.size(), 6u);
    EXPECT_TRUE(bank.voices[3].Stereo());
    EXPECT_FLOAT_EQ(bank.voices[3].volume, 0.5f);
    EXPECT_FLOAT_EQ(bank.voices[2].delay, 0.1f);
    // The bank number is not in the description. It is the argument given to DecodeBank, stamped
    // on the voices.
    EXPECT_EQ(bank.voices[2].bank, 3);
    ASSERT_EQ(bank.samples.size(), 3u);
    EXPECT_EQ(bank.samples[0][0], 1);
    EXPECT_EQ(bank.samples[1][0], 2);
    EXPECT_EQ(bank.samples[2][0], 3);
    // The last sample's 8 bytes end exactly at the end of the file. The comparison also shows that
    // samples point into the caller's buffer, so that buffer must outlive the decoded bank.
    EXPECT_EQ(bank.samples[2] + 8, file.data() + file.size());
    // The data is read, never written.
    EXPECT_EQ(file, nrtools::WriteSpliceBank(SplicerThreeEntries()));
}

TEST(SplicerBank, RefusesBadBanks)
{
    const std::vector<uint8_t> good = nrtools::WriteSpliceBank(SplicerThreeEntries());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int bank;
    };
    std::vector<Case> cases;
    {
        nrtools::SpliceBankDesc d = SplicerThreeEntries();
        d.version = 2;
        cases.push_back({"version 2", nrtools::WriteSpliceBank(d), 1});
    }
    {
        nrtools::SpliceBankDesc d = SplicerThreeEntries();
        d.entries.clear();
        cases.push_back({"no entries", nrtools::WriteSpliceBank(d), 1});
    }
    {
        nrtools::SpliceBankDesc d = SplicerThreeEntries();
        // The first entry is replaced by 15 default voices while the other two stay valid, so the
        // refusal comes from the number of voices in one entry.
        d.entries[0] = std::vector<nrtools::SpliceVoiceDesc>(15);
        cases.push_back({"15 voices", nrtools::WriteSpliceBank(d), 1});
    }
    {
        nrtools::SpliceBankDesc d = SplicerThreeEntries();
        // There are three samples, numbered 0 to 2, so 3 is the first index outside.
        d.entries[1][0].sample = 3;
        cases.push_back({"sample index outside", nrtools::WriteSpliceBank(d), 1});
    }
    {
        nrtools::SpliceBankDesc d = SplicerThreeEntries();
        d.countOverride = {200};
        cases.push_back({"count past the data", nrtools::WriteSpliceBank(d), 1});
    }
    // Both of these use the unedited file, so the bank number alone must cause the refusal.
    cases.push_back({"bank 8", good, 8});
    cases.push_back({"bank -1", good, -1});
    // The last sample takes the final 8 bytes of the file, so dropping 30 bytes removes it whole
    // while the tables in front still refer to it.
    std::vector<uint8_t> shortFile(good.begin(), good.end() - 30);
    cases.push_back({"samples cut off", shortFile, 1});
    std::vector<uint8_t> badTable = good;
    // This offset is 16 below 2^31: positive even when read as signed, but adding a small size to
    // it in signed 32-bit arithmetic would overflow.
    const uint32_t far = 0x7FFFFFF0u;
    std::memcpy(badTable.data() + 4, &far, 4);
    cases.push_back({"table offset outside", badTable, 1});
    for (const Case& c : cases) {
        Splicer::Bank bank;
        std::string error;
        EXPECT_FALSE(Splicer::DecodeBank(c.file.data(), c.file.size(), c.bank, &bank, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Null data with a null error pointer must be refused too, so the decoder has to check the
    // pointer before it stores a message.
    Splicer::Bank bank;
    EXPECT_FALSE(Splicer::DecodeBank(nullptr, 0, 1, &bank, nullptr));
}

TEST(SplicerBank, ARefusedBankKeepsItsContent)
{
    SplicerRecordingManager m(2);
    const std::vector<uint8_t> good = nrtools::WriteSpliceBank(SplicerThreeEntries());
    ASSERT_TRUE(m.LoadBank(good.data(), good.size(), 1));
    nrtools::SpliceBankDesc d = SplicerThreeEntries();
    d.version = 7;
    const std::vector<uint8_t> bad = nrtools::WriteSpliceBank(d);
    EXPECT_FALSE(m.LoadBank(bad.data(), bad.size(), 1));
    // The refused load went to the slot that was already filled. Seeing the three entries again
    // shows that a failed decode does not disturb the bank in use.
    EXPECT_EQ(m.GetBank(1)->entries.size(), 3u);
    EXPECT_TRUE(m.LoadBank(good.data(), good.size(), 1)); // again: nothing changes
    EXPECT_EQ(m.GetBank(1)->entries.size(), 3u);
    m.ClearBank(1);
    // Clearing empties the bank's entries, but GetBank still returns an object for the slot.
    EXPECT_TRUE(m.GetBank(1)->entries.empty());
}

TEST(SplicerPlay, EntryNumbersAreClamped)
{
    SplicerRecordingManager m(4);
    const std::vector<uint8_t> file = nrtools::WriteSpliceBank(SplicerThreeEntries());
    ASSERT_TRUE(m.LoadBank(file.data(), file.size(), 2));
    Splicer::SpliceVoiceSet set;
    // The bank has entries 0 to 2, so 5 is brought down to 2 and, below, -1 is brought up to 0.
    set.Play(2, 5, nullptr);
    EXPECT_EQ(set.Entry(), 2);
    EXPECT_EQ(set.VoiceCount(), 3);
    set.Play(2, -1, nullptr);
    EXPECT_EQ(set.Entry(), 0);
    // Playing again on the same set replaces its voices instead of adding to them: the count is 1,
    // not 3 + 1.
    EXPECT_EQ(set.VoiceCount(), 1);
    set.Play(5, 0, nullptr); // an empty bank plays nothing
    EXPECT_EQ(set.VoiceCount(), 0);
}

TEST(SplicerPlay, DelayedVoiceStartsAfterItsDelay)
{
    SplicerRecordingManager m(4);
    const std::vector<uint8_t> file = nrtools::WriteSpliceBank(SplicerThreeEntries());
    ASSERT_TRUE(m.LoadBank(file.data(), file.size(), 1));
    const Splicer::Bank& bank = *m.GetBank(1);
    Splicer::SpliceVoiceSet set;
    set.Play(1, 1, nullptr);
    // This first call advances no time, but it lets the undelayed voice take one of the four pool
    // voices. Its sound starts on the next update, which is why the first start is logged in frame
    // 1.
    set.SetAllVoiceParams(1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(m.FreeVoices(false), 3); // the undelayed voice took one at once
    EXPECT_TRUE(set.IsPlaying());
    // Offline frames of 0.05 s: the delayed voice takes its voice after 0.1 s (the second
    // update) and sends its play event on the update after.
    for (m.frame = 1; m.frame <= 4; ++m.frame)
        set.SetAllVoiceParams5(1.0f, 1.0f, 0.0f, 0.05f, 1.0f);
    ASSERT_EQ(m.starts.size(), 2u);
    EXPECT_EQ(m.starts[0].frame, 1);
    EXPECT_EQ(m.starts[0].sample, bank.samples[0]);
    EXPECT_EQ(m.starts[1].frame, 3);
    EXPECT_EQ(m.starts[1].sample, bank.samples[1]);
    // Both end: released back to the pool, deleted, and the set stops playing.
    m.finished = {m.starts[0].voice, m.starts[1].voice};
    // One update is enough to release both voices. StopVoice is called for each of them although
    // they had already finished, hence two stops.
    set.SetAllVoiceParams5(1.0f, 1.0f, 0.0f, 0.05f, 1.0f);
    EXPECT_FALSE(set.IsPlaying());
    EXPECT_EQ(set.VoiceCount(), 0);
    EXPECT_EQ(m.FreeVoices(false), 4);
    EXPECT_EQ(m.stops, 2);
}

TEST(SplicerPlay, TheTwentyFirstMonoVoiceIsMadeOnDemand)
{
    SplicerRecordingManager m(Splicer::SpliceManager::kSoundSystemMonoVoices);
    nrtools::SpliceBankDesc d;
    d.entries = {{nrtools::SpliceVoiceDesc{}}};
    d.samples = {std::vector<uint8_t>(8, 9)};
    const std::vector<uint8_t> file = nrtools::WriteSpliceBank(d);
    ASSERT_TRUE(m.LoadBank(file.data(), file.size(), 0));
    EXPECT_EQ(m.made, 20);
    std::vector<std::unique_ptr<Splicer::SpliceVoiceSet>> sets;
    for (int i = 0; i < 21; ++i) {
        sets.push_back(std::make_unique<Splicer::SpliceVoiceSet>());
        sets.back()->Play(0, 0, nullptr);
        // The voice is taken here and not in Play, so after 21 rounds the pool of 20 is empty and
        // one more voice has been made.
        sets.back()->SetAllVoiceParams(1.0f, 1.0f, 0.0f, 0.0f);
    }
    EXPECT_EQ(m.made, 21);
    EXPECT_EQ(m.FreeVoices(false), 0);
    // This update sends the play events and so fills the start log. The loop that marks voices as
    // finished reads that log and must come after it.
    for (auto& s : sets)
        s->SetAllVoiceParams5(1.0f, 1.0f, 0.0f, 1.0f / 60.0f, 1.0f);
    for (const auto& st : m.starts)
        m.finished.push_back(st.voice);
    for (auto& s : sets)
        s->SetAllVoiceParams5(1.0f, 1.0f, 0.0f, 1.0f / 60.0f, 1.0f);
    EXPECT_EQ(m.deleted, 1); // the on-demand voice
    // The count stays at 1 after the voice is deleted, so it tells how many were made on demand,
    // not how many are alive.
    EXPECT_EQ(m.OnDemandVoices(), 1);
    EXPECT_EQ(m.FreeVoices(false), 20);
}

TEST(SplicerPlay, GainFloorAndFades)
{
    SplicerRecordingManager m(2);
    nrtools::SpliceBankDesc d;
    nrtools::SpliceVoiceDesc steady; // g = 1: never varies; no fades
    nrtools::SpliceVoiceDesc fading;
    fading.fadeIn = 0.5f;
    d.entries = {{steady}, {fading}};
    d.samples = {std::vector<uint8_t>(8, 9)};
    const std::vector<uint8_t> file = nrtools::WriteSpliceBank(d);
    ASSERT_TRUE(m.LoadBank(file.data(), file.size(), 4));
    // Twenty fresh sets of five updates give a random gain many chances to show. With a gain floor
    // of 1 the result must equal the 0.8 passed in.
    for (int round = 0; round < 20; ++round) {
        Splicer::SpliceVoiceSet set;
        set.Play(4, 0, nullptr);
        set.SetAllVoiceParams(1.0f, 1.0f, 0.0f, 0.0f);
        for (int f = 0; f < 5; ++f) {
            set.SetAllVoiceParams5(0.8f, 1.0f, 0.0f, 0.1f, 1.0f);
            EXPECT_FLOAT_EQ(m.lastGain, 0.8f);
        }
    }
    Splicer::SpliceVoiceSet set;
    set.Play(4, 1, nullptr);
    set.SetAllVoiceParams(1.0f, 1.0f, 0.0f, 0.0f);
    set.SetAllVoiceParams5(1.0f, 1.0f, 0.0f, 0.25f, 1.0f); // voice time 0.25 of 0.5
    // Halfway through the fade the gain is 1 - cos(0.5 x pi/2), about 0.293, so the fade in
    // follows a quarter cosine and not a straight line.
    EXPECT_NEAR(m.lastGain, 1.0f - std::cos(0.5f * 1.5707963f), 1e-5f);
    // The voice time is now 0.75, past the fade's 0.5, and the gain must stay at full level.
    set.SetAllVoiceParams5(1.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(m.lastGain, 1.0f);
}

} // namespace

// A splice given its own generator draws its voices' random gain and pitch from it: the shared
// generator's next draw is what it would have been without the splice, and the same seed gives
// the same variation; without one the voices draw from the shared generator.
TEST(SplicerPlay, ASpliceWithItsOwnGeneratorLeavesTheSharedOneAlone)
{
    SplicerRecordingManager m(4);
    nrtools::SpliceBankDesc d = SplicerThreeEntries();
    d.entries[0][0].gainFloor = 0.5f;
    d.entries[0][0].pitchRange = 0.25f;
    const std::vector<uint8_t> file = nrtools::WriteSpliceBank(d);
    ASSERT_TRUE(m.LoadBank(file.data(), file.size(), 1));
    const uint32_t shared = bGetRandomSeed();
    // Setting the seed that was just read makes the next draw the reference. Each run sets it
    // again, because the check itself draws from the shared generator and moves it.
    bSetRandomSeed(shared);
    const int expected = bRandom(32768);
    float pitches[2] = {}, gains[2] = {};
    for (int run = 0; run < 2; ++run) {
        bSetRandomSeed(shared);
        // The set keeps a pointer to this word and the draws advance it in place. It is declared
        // before the set so that it outlives it.
        uint32_t own = 0x1234u;
        Splicer::SpliceVoiceSet set;
        set.UseRandomSeed(&own);
        set.Play(1, 0, nullptr);
        set.SetAllVoiceParams(1.0f, 1.0f, 0.0f, 0.0f);
        EXPECT_NE(own, 0x1234u) << "the splice's own generator moved";
        EXPECT_EQ(bRandom(32768), expected) << "the shared generator moved";
        ASSERT_NE(set.Voice(0), nullptr);
        // The voice's values are copied out before Destroy. A pitch range of 0.25 gives a factor
        // from 1 to 1.25, and a gain floor of 0.5 gives a gain from 0.5 to 2.
        pitches[run] = set.Voice(0)->RandomPitch;
        gains[run] = set.Voice(0)->RandomGain;
        EXPECT_GE(pitches[run], 1.0f);
        EXPECT_LE(pitches[run], 1.25f);
        EXPECT_GE(gains[run], 0.5f);
        EXPECT_LE(gains[run], 2.0f);
        set.Destroy();
    }
    // Both runs start from the same seed, so the values must be equal to the last bit and no
    // tolerance is allowed.
    EXPECT_EQ(pitches[0], pitches[1]);
    EXPECT_EQ(gains[0], gains[1]);
    // The default: the shared generator gives the variation.
    bSetRandomSeed(shared);
    Splicer::SpliceVoiceSet set;
    set.Play(1, 0, nullptr);
    set.SetAllVoiceParams(1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_NE(bRandom(32768), expected);
    set.Destroy();
    // The seed found at the start is put back, so the draws made here do not change what later
    // tests see.
    bSetRandomSeed(shared);
}
