/*
 * Drives one sound slot of a module instance through play, pause and stop, and checks what reaches
 * the player and what is written back into the instance. The fixture builds a module image in
 * memory, places it in its own buffer and creates an event so that one module instance goes live.
 * Tests write the requested state and table index into instance words, and nothing happens until
 * they run service 27, which creates, updates or destroys the player. Most tests install a fake
 * factory whose players log into a shared list, so the order of calls can be compared. The last
 * two use the built-in factory and mix real frames.
 */
#include "../AudioTestSupport.h"

#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/XasPacker.h"
#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/dresk/Dresk.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace audiotest {
namespace {

using nrtools::DreskNameHash;

constexpr uint32_t kCodeSlot = 0x31544C53; // 'SLT1'

// Instance layout: the control block, one sound slot of two parameter entries with position and
// extra outputs, then the slot's sound table (three entries).
constexpr uint32_t kSlotControl = 0x00, kSlot = 0x10;
// Each parameter entry is 12 bytes: the type in the first byte, the last value seen at +4 and the
// current value at +8. With the slot at 0x10 the entries start at 0x2C, the two position words at
// 0x44, the eight extra words at 0x4C and the table at 0x6C, which gives an instance of 0x94
// bytes.
constexpr uint32_t kEntries = kSlot + 0x1C, kPositions = kEntries + 24, kExtra = kPositions + 8;
constexpr uint32_t kTable = kExtra + 32, kSlotInstanceSize = kTable + 4 + 3 * 12;

// The module's own code does nothing, so the slot changes only when a test calls the service
// itself.
void NoTick(Ulmt::ModuleInstance*) {}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(v >> (8 * k));
}

// A resident 'Xas1' sample of random blocks.
std::vector<uint8_t> XasSample(int channels, uint32_t frames, uint32_t seed)
{
    // A fixed seed gives the same sample bytes on every run.
    std::mt19937 rng(seed);
    nrtools::SampleBlock b;
    b.frames = frames;
    // The frame count is rounded up to whole blocks of 128: 700 frames need 6 blocks and 300 need
    // 3. Within a block the channels follow one another, one packed block each.
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p)
        for (int c = 0; c < channels; ++c) {
            std::array<nrtools::XasSubBlock, 4> subs;
            for (auto& sb : subs) {
                // The ranges fit the packed fields: index 0 to 3, shift 4 to 9, and codes -8 to 7
                // as signed four-bit values.
                sb.index = uint8_t(rng() % 4);
                sb.shift = uint8_t(4 + rng() % 6);
                sb.sample0 = int16_t(int(rng() % 20000) - 10000);
                sb.sample1 = int16_t(int(rng() % 20000) - 10000);
                for (auto& code : sb.codes)
                    code = int8_t(int(rng() % 16) - 8);
            }
            auto bytes = nrtools::PackXasBlock(subs);
            b.payload.insert(b.payload.end(), bytes.begin(), bytes.end());
        }
    nrtools::SampleSpec spec;
    spec.channels = uint8_t(channels);
    spec.sampleRate = 48000;
    return nrtools::WriteSampleFile(spec, {b}).resident;
}

// A bank part: 12 uninterpreted bytes, big-endian offsets, then the samples.
std::vector<uint8_t> Bank(const std::vector<std::vector<uint8_t>>& samples)
{
    std::vector<uint8_t> bank(12 + 4 * samples.size(), 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The offset counts from the start of the bank and must be taken before the sample is
        // appended. With two samples the table ends at 12 + 8 = 20, so the first sample starts
        // there.
        const uint32_t at = uint32_t(bank.size());
        for (int k = 0; k < 4; ++k)
            bank[12 + 4 * i + size_t(k)] = uint8_t(at >> (24 - 8 * k));
        bank.insert(bank.end(), samples[i].begin(), samples[i].end());
    }
    return bank;
}

// One logged call. The meaning of a and b depends on what: type and value for "param", the angle
// in a alone for "pan", volume and first angle for "create". They stay 0 for the calls without
// arguments.
struct Call {
    std::string what;
    int32_t a = 0, b = 0;
};

// Logs each command in a list it does not own, so the list must outlive the player. It must be
// allocated with new, because Destroy deletes it.
class FakePlayer : public Ulmt::IPlayer {
public:
    explicit FakePlayer(std::vector<Call>* log) : calls(log) {}
    void Destroy() override
    {
        // The log is reached through a member, so the entry has to be written before the delete.
        calls->push_back({"destroy"});
        delete this;
    }
    void Pause() override { calls->push_back({"pause"}); }
    void Resume() override { calls->push_back({"resume"}); }
    void SetParameter(int32_t type, int32_t value) override { calls->push_back({"param", type, value}); }
    void SetPan(int32_t value, const int32_t*) override { calls->push_back({"pan", value}); }
    void GetStatus(int32_t count, int32_t* words) override
    {
        // Each word gets a value that names its index, so a test can tell which status word landed
        // where in the instance. Word 0 is then replaced by the playing flag, so the caller must
        // give room for at least one word.
        for (int32_t k = 0; k < count; ++k)
            words[k] = 100 + k;
        words[0] = ended ? 0 : 1;
    }
    std::vector<Call>* calls;
    // Shared by all fake players, so a test can end a player without holding a pointer to it.
    // SetUp clears it, or it would carry over into the next test.
    static inline bool ended = false;
};

// Its players log into the same list as the factory, which keeps creation and later commands in
// one sequence. The factory must therefore outlive every player it made.
class FakeFactory : public Ulmt::IPlayerFactory {
public:
    Ulmt::IPlayer* Create(const uint8_t* header, uint32_t, int32_t volume, const int32_t* angles, const char*,
                          int64_t streamOffset, const Ulmt::PlayerParameters* record) override
    {
        // Logged before the refusal is decided, so a refused attempt still counts as a "create".
        calls.push_back({"create", volume, angles[0]});
        lastHeader = header;
        lastOffset = streamOffset;
        lastRecordCount = record->count;
        return refuse ? nullptr : new FakePlayer(&calls);
    }
    void Reset() override { ++resets; }
    std::vector<Call> calls;
    const uint8_t* lastHeader = nullptr;
    int64_t lastOffset = 0;
    uint32_t lastRecordCount = 0;
    bool refuse = false;
    int resets = 0;
};

// Holds the image, the event and the module for one test. Tests that need a slot call
// LoadAndCreate after choosing a factory, and TearDown copes with tests that never loaded anything
// or have already unloaded.
class UlmtPlayerTest : public AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        Dresk::ShutdownForTest();
        Dresk::SetAllocator(&allocator);
        Dresk::Init();
        Ulmt::RegisterModuleCode(kCodeSlot, &NoTick);
        FakePlayer::ended = false;
        data = nrtools::WriteDreskBlock({0, {}, {"car"}, {}});
        ASSERT_EQ(Dresk::RegisterData(data.data(), data.size()), 0);
        ASSERT_EQ(Dresk::BindEvent(&car, {"car", 0, DreskNameHash("car")}), 0);
        mono = XasSample(1, 700, 3);
        stereo = XasSample(2, 300, 4);
    }
    void TearDown() override
    {
        if (event)
            Dresk::Instance::Release(event);
        if (moduleId > 0)
            Ulmt::UnloadModule(moduleId);
        // An unload is completed by a later frame and not by the call itself, so frames have to
        // run before the module system is reset.
        for (int i = 0; i < 3; ++i)
            system->ProcessFrame();
        Ulmt::ResetForTest();
        FreeContexts();
        Dresk::ShutdownForTest();
        AudioCoreTest::TearDown();
    }
    // Loads the module (sound table: mono sample, -1, stereo sample; stream base 1000) and
    // creates one instance.
    void LoadAndCreate(const char* streamPath = nullptr, uint8_t parameterCount = 2)
    {
        nrtools::ModuleObjectSpec o;
        o.codeId = kCodeSlot;
        o.services = {27};
        o.event = "car";
        o.instanceLimit = 2;
        o.controlOffset = kSlotControl;
        o.soundSlots = {kSlot};
        o.instanceTemplate.assign(kSlotInstanceSize, 0);
        auto& t = o.instanceTemplate;
        t[kSlot + 0x0E] = parameterCount;
        t[kSlot + 0x0F] = 1;
        t[kSlot + 0x11] = 1;
        t[kEntries] = 0;      // pitch
        t[kEntries + 12] = 2; // volume
        // 4096 is the normal ratio of 1.0 for type 0. The 32767 below is the highest value type 2
        // accepts.
        PutU32(t, kEntries + 8, 4096);
        PutU32(t, kEntries + 12 + 8, 32767);
        PutU32(t, kTable, 3);
        // Bytes 0 and 1 are the sample index, low byte first, so 0xFF 0xFF is -1. Byte 2 is the
        // volume in percent, byte 3 the first angle in units of 256, and byte 8 the low byte of
        // the stream offset.
        const uint8_t entries[3][12] = {{0, 0, 80, 64, 1, 2, 3, 4, 5, 0, 0, 0},
                                        {0xFF, 0xFF, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                        {1, 0, 50, 0, 64, 192, 0, 0, 7, 0, 0, 0}};
        std::memcpy(&t[kTable + 4], entries, sizeof entries);
        o.addressFixups = {kSlot + 0x04};
        nrtools::ModuleImageSpec spec{16, {o}, Bank({mono, stereo})};
        nrtools::ModuleImageLayout layout;
        image = nrtools::WriteModuleImage(spec, &layout);
        // The slot names its table by resident offset; the layout is known after a first write.
        PutU32(spec.objects[0].instanceTemplate, kSlot + 0x04, layout.templateOffsets[0] + kTable);
        // Only the value of one word has changed since the first write, so all sizes and offsets
        // stay as they were and the stored table offset is right.
        image = nrtools::WriteModuleImage(spec, &layout);
        bankOffset = layout.bankOffset;
        // The placement callback returns the source itself, so the module lives inside image. That
        // buffer must not be resized or freed while the module is loaded, and tests can compare
        // sample pointers with addresses in it.
        moduleId = Ulmt::LoadModule(image.data(), image.size(), streamPath, 1000, [](void* s, uint32_t, uint32_t) { return s; });
        ASSERT_GT(moduleId, 0);
        ASSERT_EQ(Dresk::CreateInstance(&car, nullptr, &event), 0);
        // The object follows the event "car", so creating the event instance is what brought this
        // module instance to life.
        mi = Ulmt::FindModule(moduleId)->objects[0].liveHead;
        ASSERT_NE(mi, nullptr);
    }
    // Runs one update of the slot. The result is 0 with no player, 1 while playing and 2 while
    // paused.
    uint32_t Service() { return Ulmt::CallService(mi, 27, kSlot); }
    // Only stores the wanted state (0 stop, 1 play, 2 pause). Two requests without a Service
    // between them leave just the second one visible to the slot.
    void Request(int32_t state) { mi->WriteWord(kSlot + 0x18, uint32_t(state)); }
    void Select(int32_t index) { mi->WriteWord(kSlot + 0x14, uint32_t(index)); }
    int32_t Word(uint32_t at) { return int32_t(mi->ReadWord(at)); }
    std::vector<std::string> Names(const std::vector<Call>& calls)
    {
        std::vector<std::string> n;
        for (auto& c : calls)
            n.push_back(c.what);
        return n;
    }

    std::vector<uint8_t> data, image, mono, stereo;
    Dresk::Handle car;
    Dresk::Instance* event = nullptr;
    // 0 means that there is nothing for TearDown to unload.
    int32_t moduleId = 0;
    uint32_t bankOffset = 0;
    Ulmt::ModuleInstance* mi = nullptr;
    FakeFactory fake; // outlives the reset in TearDown that puts the built-in factory back
};

TEST_F(UlmtPlayerTest, ParameterTypesAreClampedOrIgnoredByType)
{
    // A null call marks a type that must be dropped without reaching the player. For "pan" the
    // value is expected in sentType, because the log keeps it in a.
    struct Case {
        int32_t type, value;
        const char* call;
        int32_t sentType, sentValue;
    } cases[] = {
        {0, 70000, "param", 0, 65535}, {0, -5, "param", 0, 0},          {1, -9, "param", 1, -9},
        {4, 1 << 30, "param", 4, 1 << 30}, {2, 40000, "param", 2, 32767}, {5, -1, "param", 5, 0},
        {8, 32768, "param", 8, 32767},  {3, -77, "pan", -77, 0},         {6, 70000, "param", 6, 65535},
        {7, -3, "param", 7, 0},         {9, -100, "param", 9, -100},     {136, 5, "param", 136, 5},
        {137, 5, nullptr, 0, 0},        {-1, 5, nullptr, 0, 0},
    };
    // Every row gets a new log and a new player, so the calls of one row cannot hide a missing
    // call in another.
    for (const Case& c : cases) {
        std::vector<Call> calls;
        FakePlayer* p = new FakePlayer(&calls);
        Ulmt::SetPlayerParameter(p, c.type, c.value);
        if (!c.call) {
            EXPECT_TRUE(calls.empty()) << c.type;
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.type;
            EXPECT_EQ(calls[0].what, c.call) << c.type;
            EXPECT_EQ(calls[0].a, c.sentType) << c.type;
            if (std::string(c.call) == "param") {
                EXPECT_EQ(calls[0].b, c.sentValue) << c.type;
            }
        }
        p->Destroy();
    }
    Ulmt::SetPlayerParameter(nullptr, 0, 1); // nothing for no player
}

TEST_F(UlmtPlayerTest, PlayPauseStopFollowTheRequestedStateThroughTheFactory)
{
    FakeFactory& factory = fake;
    Ulmt::SetPlayerFactory(&factory);
    LoadAndCreate("sfx.str"); // the stream base is stored with a stream path
    Request(1);
    Select(7); // clamped to the last entry: the stereo sample
    EXPECT_EQ(Service(), 1u);
    // One creation plus one parameter call for each of the two entries.
    ASSERT_EQ(factory.calls.size(), 3u);
    EXPECT_EQ(factory.calls[0].what, "create");
    EXPECT_EQ(factory.calls[0].a, 50);
    EXPECT_EQ(factory.calls[0].b, 0);
    EXPECT_EQ(factory.lastRecordCount, 2u);
    // The stream base 1000 plus the stereo entry's own offset 7.
    EXPECT_EQ(factory.lastOffset, 1007);
    const uint8_t* bank = image.data() + bankOffset;
    // The second sample follows the 12 leading bytes, two four-byte offsets and the whole mono
    // sample.
    EXPECT_EQ(factory.lastHeader, bank + 12 + 8 + mono.size());
    // Every entry is sent at creation (type 0 and 2), then only changes.
    EXPECT_EQ(factory.calls[1].a, 0);
    EXPECT_EQ(factory.calls[2].a, 2);
    // Status words 1 and 2 go to the positions and words 3 to 10 to the extra outputs. Word 0 only
    // tells whether the player is still running.
    EXPECT_EQ(Word(kPositions), 101);
    EXPECT_EQ(Word(kPositions + 4), 102);
    EXPECT_EQ(Word(kExtra), 103);
    EXPECT_EQ(Word(kExtra + 28), 110);
    factory.calls.clear();
    EXPECT_EQ(Service(), 1u);
    EXPECT_TRUE(factory.calls.empty());
    mi->WriteWord(kEntries + 8, 90000);
    EXPECT_EQ(Service(), 1u);
    ASSERT_EQ(factory.calls.size(), 1u);
    EXPECT_EQ(factory.calls[0].b, 65535);
    EXPECT_EQ(Word(kEntries + 4), 90000); // the last value is the value, not the clamped one
    // Pause, then play resumes the same player.
    factory.calls.clear();
    Request(2);
    EXPECT_EQ(Service(), 2u);
    Request(1);
    EXPECT_EQ(Service(), 1u);
    // The entries did not change in between, so resuming sends no parameters again and creates no
    // second player.
    EXPECT_EQ(Names(factory.calls), (std::vector<std::string>{"pause", "resume"}));
    // Stop destroys it and clears the positions.
    factory.calls.clear();
    Request(5); // clamped to 2: pause
    EXPECT_EQ(Service(), 2u);
    Request(-3); // clamped to 0
    EXPECT_EQ(Service(), 0u);
    EXPECT_EQ(Names(factory.calls), (std::vector<std::string>{"pause", "destroy"}));
    EXPECT_EQ(Word(kPositions), 0);
    EXPECT_EQ(Word(kPositions + 4), 0);
    EXPECT_EQ(Ulmt::SlotPlayer(mi, kSlot), nullptr);
}

TEST_F(UlmtPlayerTest, AnEntryWithoutSampleCreatesNothingUntilStopAndPlay)
{
    FakeFactory& factory = fake;
    Ulmt::SetPlayerFactory(&factory);
    LoadAndCreate();
    // Entry 1 has sample index -1, so there is nothing to create a player from.
    Select(1);
    Request(1);
    EXPECT_EQ(Service(), 0u);
    EXPECT_EQ(Service(), 0u);
    // The slot records that it has acted on the play request even though no player came of it.
    // That is why the second update, and later the switch to a valid entry, do not try again.
    EXPECT_EQ(int8_t(mi->bytes[kSlot + 0x0C]), 1);
    Select(0);
    Request(2);
    EXPECT_EQ(Service(), 0u);
    Request(1); // pause then play creates nothing
    EXPECT_EQ(Service(), 0u);
    EXPECT_TRUE(factory.calls.empty());
    // The stop has to be seen by an update of its own. Without the Service between the two
    // requests the slot would still count as started.
    Request(0);
    Service();
    Request(1);
    EXPECT_EQ(Service(), 1u);
    EXPECT_EQ(factory.calls[0].what, "create");
    EXPECT_EQ(factory.calls[0].a, 80);
    EXPECT_EQ(factory.calls[0].b, 64 * 256);
    EXPECT_EQ(factory.lastOffset, 5); // no stream path: base 0, plus the entry's offset
}

TEST_F(UlmtPlayerTest, TheEndDuringAPauseIsNotStartedAgain)
{
    FakeFactory& factory = fake;
    Ulmt::SetPlayerFactory(&factory);
    LoadAndCreate();
    Request(1);
    EXPECT_EQ(Service(), 1u);
    FakePlayer::ended = true;
    // The request still says play, but status word 0 is now 0, so the update drops the player and
    // clears the positions.
    EXPECT_EQ(Service(), 0u); // the update finds it ended
    EXPECT_EQ(Ulmt::SlotPlayer(mi, kSlot), nullptr);
    EXPECT_EQ(Word(kPositions), 0);
    // Cleared so that a player created by mistake would report itself as playing and make the next
    // checks fail.
    FakePlayer::ended = false;
    Request(2);
    EXPECT_EQ(Service(), 0u);
    Request(1);
    EXPECT_EQ(Service(), 0u);
    EXPECT_EQ(std::count_if(factory.calls.begin(), factory.calls.end(), [](const Call& c) { return c.what == "create"; }),
              1);
}

TEST_F(UlmtPlayerTest, ARefusingOrMissingFactoryLeavesTheSlotSilent)
{
    FakeFactory& factory = fake;
    factory.refuse = true;
    Ulmt::SetPlayerFactory(&factory);
    LoadAndCreate();
    // A stale value, put there to show that a failed creation clears the positions as well.
    mi->WriteWord(kPositions, 55);
    Request(1);
    EXPECT_EQ(Service(), 0u);
    EXPECT_EQ(Word(kPositions), 0);
    Ulmt::SetPlayerFactory(nullptr);
    // A serviced stop makes the next play a new attempt, this time with no factory at all. It adds
    // nothing to the log, so the refused creation stays the only entry.
    Request(0);
    Service();
    Request(1);
    EXPECT_EQ(Service(), 0u);
    EXPECT_EQ(factory.calls.size(), 1u);
}

TEST_F(UlmtPlayerTest, EndingTheInstanceDestroysItsPlayersAndTheResetRestoresTheBuiltInFactory)
{
    FakeFactory& factory = fake;
    Ulmt::IPlayerFactory* builtIn = Ulmt::CurrentPlayerFactory();
    Ulmt::SetPlayerFactory(&factory);
    LoadAndCreate();
    Request(1);
    EXPECT_EQ(Service(), 1u);
    // The player must be gone when the call returns. No frame is run before the log is checked.
    EXPECT_EQ(Ulmt::UnloadModule(moduleId), 0);
    // Keeps TearDown from unloading the same module twice.
    moduleId = 0;
    EXPECT_EQ(factory.calls.back().what, "destroy");
    Ulmt::ResetPlayerFactory(system, nullptr);
    // The reset reaches the factory that was installed at the time, and only then does the
    // built-in one take its place.
    EXPECT_EQ(factory.resets, 1);
    EXPECT_EQ(Ulmt::CurrentPlayerFactory(), builtIn);
}

TEST_F(UlmtPlayerTest, ASoundSlotPlaysThroughThePlayersVoiceUntilTheSampleEnds)
{
    // The master: a SubMix voice mixing last.
    const char* name = "Master";
    PlugInSpec spec{&name, &gSubMixDescriptor, 6};
    PlugIn** masterInstances = nullptr;
    Voice* master = Voice::Create(200, 1, &spec, &masterInstances, system);
    ASSERT_NE(master, nullptr);
    system->SetMasterSubMix(masterInstances[0]);
    Ulmt::ResetPlayerFactory(system, nullptr);
    MixContext* context = NewContext();
    MixOneFrame(context);

    LoadAndCreate();
    Request(1);
    EXPECT_EQ(Service(), 1u);
    // The cast holds only because the built-in factory is in use. A fake player is not an
    // Ulmt::Player.
    auto* player = static_cast<Ulmt::Player*>(Ulmt::SlotPlayer(mi, kSlot));
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->voice->name, "Ulmt Player");
    EXPECT_EQ(player->voice->plugInCount, 8); // no reverb send while global value 36 is null
    EXPECT_EQ(player->auxSend, nullptr);
    EXPECT_EQ(player->channels, 1);
    // 700 / 48000 s is 14.58 ms, cut to 14. The first word is the time left and the second the
    // time played, so their sum stays 14 as the sample advances.
    EXPECT_EQ(Word(kPositions), 14); // 700 / 48000 s, nothing played yet
    EXPECT_EQ(Word(kPositions + 4), 0);
    // One frame at the normal ratio is heard through the master.
    double energy = 0;
    // Sums absolute sample values over six channels and all frames mixed through it, so the total
    // stays 0 only if the master was silent throughout.
    auto mix = [&] {
        MixOneFrame(context);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < kFrameSamples; ++i)
                energy += std::fabs(context->current->Channel(k)[i]);
    };
    mix();
    mix();
    EXPECT_EQ(Service(), 1u);
    EXPECT_GT(Word(kPositions + 4), 0);
    EXPECT_EQ(Word(kPositions) + Word(kPositions + 4), 14);
    // Type 0 above 65535 plays at 65535 / 4096 (the top ratio, about 16).
    mi->WriteWord(kEntries + 8, 100000);
    EXPECT_EQ(Service(), 1u);
    mix();
    float ratio = 0;
    ASSERT_TRUE(player->resample->GetAttributeFloat(Resample::ATTRIBUTE_SETPITCH, &ratio));
    EXPECT_EQ(ratio, 65535.0f / 4096.0f);
    int frames = 0;
    // Service runs before each frame because the update is what notices the end. The limit of 40
    // turns a sample that never ends into a failed check instead of an endless loop.
    while (Service() == 1u && frames < 40) {
        mix();
        ++frames;
    }
    EXPECT_GT(energy, 0.0); // heard through the master
    EXPECT_LT(frames, 40);  // the voice was expelled at the end and the update let the player go
    EXPECT_EQ(Ulmt::SlotPlayer(mi, kSlot), nullptr);
    EXPECT_EQ(Word(kPositions), 0);
    MixOneFrame(context);
    Voice::Destroy(master);
    // The plug-in set as master belongs to the voice just destroyed, so the system must not keep
    // pointing at it.
    system->SetMasterSubMix(nullptr);
    MixOneFrame(context);
}

TEST_F(UlmtPlayerTest, AReverbSubMixAddsTheAuxiliarySendAndPauseSilencesIt)
{
    const char* name = "Reverb";
    PlugInSpec spec{&name, &gSubMixDescriptor, 6};
    PlugIn** instances = nullptr;
    Voice* reverb = Voice::Create(150, 1, &spec, &instances, system);
    ASSERT_NE(reverb, nullptr);
    Ulmt::SetReverbSubMix(instances[0]);
    MixContext* context = NewContext();
    LoadAndCreate();
    Select(2);
    Request(1);
    EXPECT_EQ(Service(), 1u);
    auto* player = static_cast<Ulmt::Player*>(Ulmt::SlotPlayer(mi, kSlot));
    ASSERT_NE(player, nullptr);
    // One more than the 8 plug-ins of a voice built without a reverb submix. The submix must be
    // set before the player is created for the send to be there.
    EXPECT_EQ(player->voice->plugInCount, 9);
    ASSERT_NE(player->auxSend, nullptr);
    EXPECT_EQ(player->channels, 2);
    // The entry's own angles are still waiting to be applied. An explicit pan takes their place
    // and clears the flag.
    EXPECT_EQ(player->sourceAnglesPending, 1);
    player->SetPan(16384, Ulmt::GlobalValues());
    EXPECT_EQ(player->sourceAnglesPending, 0);
    player->SetParameter(5, 32767);
    // The attributes are read back after a mixed frame each time, so the checks see what the mix
    // has taken over.
    MixOneFrame(context);
    float g = -1;
    ASSERT_TRUE(player->auxSend->GetAttributeFloat(SEND_ATTRIBUTE_SETGAIN, &g));
    EXPECT_FLOAT_EQ(g, 0.5f); // aux gain 1 x volume 1 x the entry's 50 percent
    // Pausing keeps the voice and sets both the send gain and the pitch ratio to 0. Playing again
    // brings back the ratio of entry 0, 4096 / 4096 = 1.
    Request(2);
    Service();
    MixOneFrame(context);
    ASSERT_TRUE(player->auxSend->GetAttributeFloat(SEND_ATTRIBUTE_SETGAIN, &g));
    EXPECT_EQ(g, 0.0f);
    ASSERT_TRUE(player->resample->GetAttributeFloat(Resample::ATTRIBUTE_SETPITCH, &g));
    EXPECT_EQ(g, 0.0f);
    Request(1);
    Service();
    MixOneFrame(context);
    ASSERT_TRUE(player->resample->GetAttributeFloat(Resample::ATTRIBUTE_SETPITCH, &g));
    EXPECT_EQ(g, 1.0f);
    // The player sends into the reverb voice, so it is stopped and a frame is mixed before that
    // voice is destroyed.
    Request(0);
    Service();
    MixOneFrame(context);
    Voice::Destroy(reverb);
    Ulmt::SetReverbSubMix(nullptr);
    MixOneFrame(context);
}

} // namespace
} // namespace audiotest
