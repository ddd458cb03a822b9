// The streaming player with the real audio core: its voice SndPlayer1 -> Rechannel -> Resample ->
// sends, a music stream file on disc read through a stream pool, the header read through the
// library's file reader, and the mix rendered offline into a master SubMix.
#include "MusicTestSupport.h"

#include "packages/audiocore/Registry.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiolibs/music/PathAudioBinding.h"
#include "packages/audiolibs/music/PathStreamingPlayer.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/filesys/Stream.h"

#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/XasPacker.h"
#include "formats/music/MusicStreamWriter.h"
#include "tests/support/WaitBound.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace musictest;
using namespace zt::audio::core;

namespace {

// The player's status reads the library's state: like the library, the test asks for it under
// the library lock (the service thread runs passes meanwhile).
int StreamingPlayerLockedStatus(raru::PathStreamingPlayer* p, int32_t* status)
{
    raru::PathLock("status");
    const int r = p->GetStatus(status);
    raru::PathUnlock();
    return r;
}

constexpr uint32_t kPoolId = 0x4D555331; // "MUS1"

// A streamed 'Xas1' segment of `frames` mono samples at 48 kHz, every sample `level` / 8.
nrtools::SampleFile Segment(uint32_t frames, int level)
{
    nrtools::SampleSpec spec;
    spec.storage = 1;
    nrtools::SampleBlock block;
    block.frames = frames;
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        std::array<nrtools::XasSubBlock, 4> subs;
        for (auto& sb : subs) {
            sb.sample0 = int16_t(level * 4096);
            sb.sample1 = int16_t(level * 4096);
            sb.codes.fill(int8_t(level));
        }
        const auto bytes = nrtools::PackXasBlock(subs);
        block.payload.insert(block.payload.end(), bytes.begin(), bytes.end());
    }
    return nrtools::WriteSampleFile(spec, {block});
}

class StreamingPlayerTest : public MusicLibrary {
protected:
    void SetUp() override
    {
        MusicLibrary::SetUp();
        host::SetClockSource(nullptr); // the file system's threads wait on the real clock
        root = std::filesystem::temp_directory_path() / ("music_player_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(root.string().c_str()));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
        ASSERT_EQ(PATH_vectortoztfilesystem(nullptr), 0);

        system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
        ASSERT_NE(system, nullptr);
        system->sampleRate = 48000.0f;
        system->frameDuration = 256.0f / 48000.0f;
        system->requestTimeStep = system->frameDuration;
        system->RegisterBuiltInPlugIns();
        PlugInSpec master{nullptr, system->GetPlugInRegistry()->Find(FourCc("Sub0")), 6};
        PlugIn** instances = nullptr;
        masterVoice = Voice::Create(255, 1, &master, &instances, system);
        ASSERT_NE(masterVoice, nullptr);
        system->SetMasterSubMix(instances[0]);
        system->ProcessFrame();
        ASSERT_EQ(PATH_vectortoztaudiocore(), 0);
        binding = raru::State().binding;
        ASSERT_NE(binding, nullptr);
        pool = StreamPool::Create(kPoolId, 2, 65536, 4, system, nullptr);
        ASSERT_NE(pool, nullptr);
        context = static_cast<MixContext*>(system->Alloc(sizeof(MixContext), "test context", 128));
        context->Init(system);

        file = nrtools::WriteMusicStream({Segment(4096, 1), Segment(2048, 3), Segment(2048, 5)});
        std::ofstream out(root / "music.mus", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        out.close();
        uint32_t headerSize = file.headerSize;
        std::memcpy(record + 0x0C, &headerSize, 4);
    }
    void TearDown() override
    {
        for (raru::PathStreamingPlayer* p : made) {
            p->~PathStreamingPlayer();
            raru::PathFree(p);
        }
        system->ProcessFrame();
        MusicLibrary::TearDown();
        pool->Release();
        for (testsupport::WaitBound bound; bound.Open() && StreamPool::Find(kPoolId) == pool;) {
            system->ProcessFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Voice::Destroy(masterVoice);
        system->ProcessFrame();
        system->Free(context);
        System::DestroyForTest(system);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    raru::PathStreamingPlayer* NewPlayer(int queueLength = 3)
    {
        raru::PathStreamingPlayer* p = nullptr;
        EXPECT_EQ(binding->CreateStreamingPlayer(&p, queueLength, 0.0f, 0), 0);
        made.push_back(p);
        p->SetPath("music.mus");
        p->SetTrackRecord(record);
        EXPECT_EQ(p->AttachPool(int32_t(kPoolId)), 0);
        return p;
    }
    // Plays segment `i` (its length in ms as the queue's length), reading the header first.
    int PlaySegment(raru::PathStreamingPlayer* p, int i, uint32_t lengthMs)
    {
        int r = p->Play(10 + i, file.positionKeys[size_t(i)], 0, 0, lengthMs);
        for (int tries = 0; r == PATH_BUSY && tries < 1000; ++tries) {
            p->RefreshTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            r = p->Play(10 + i, file.positionKeys[size_t(i)], 0, 0, lengthMs);
        }
        return r;
    }
    bool Reading()
    {
        for (int i = 0; i < pool->SlotCount(); ++i)
            if (pool->Slot(i)->reader->GetStreamState() == zt::core::filesys::Stream::kReading)
                return true;
        return false;
    }
    // One mixed frame, reads in flight landed first: the master's loudest sample.
    float Frame()
    {
        for (testsupport::WaitBound bound; bound.Open() && Reading();)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        system->ProcessFrame();
        MixInfo info{system->streamTime, system->VoiceList(), system->sampleRate, system->VoiceCount()};
        const int mixed = Mixer::Process(context, &info);
        system->streamTime += system->frameDuration;
        float peak = 0.0f;
        if (mixed == 0)
            return peak; // nothing reached the master
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < kFrameSamples; ++i)
                peak = std::max(peak, std::fabs(context->current->Channel(c)[i]));
        return peak;
    }

    std::filesystem::path root;
    System* system = nullptr;
    Voice* masterVoice = nullptr;
    raru::PathAudioBinding* binding = nullptr;
    StreamPool* pool = nullptr;
    MixContext* context = nullptr;
    nrtools::MusicStreamFile file;
    uint8_t record[32] = {};
    std::vector<raru::PathStreamingPlayer*> made;
};

TEST_F(StreamingPlayerTest, TheFirstPlayReadsTheHeaderAndAnswersBusy)
{
    raru::PathStreamingPlayer* p = NewPlayer();
    EXPECT_EQ(p->Play(10, file.positionKeys[0], 0, 0, 85), PATH_BUSY);
    EXPECT_EQ(p->GetVoice(), nullptr);
    EXPECT_EQ(PlaySegment(p, 0, 85), 1) << "the first request handle";
    ASSERT_NE(p->GetVoice(), nullptr);
    void* header = nullptr;
    int32_t size = 0;
    p->TakeHeaderBuffer(&header, &size, 0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(uint32_t(size), file.headerSize);
    EXPECT_EQ(0, std::memcmp(header, file.bytes.data(), file.headerSize));
    EXPECT_EQ(PlaySegment(p, 1, 42), 2);
}

TEST_F(StreamingPlayerTest, MusicPlaysThroughTheVoiceToTheMasterSegmentAfterSegment)
{
    raru::PathStreamingPlayer* p = NewPlayer();
    ASSERT_EQ(PlaySegment(p, 0, 85), 1);
    ASSERT_EQ(PlaySegment(p, 1, 42), 2);
    std::vector<float> peaks;
    for (int f = 0; f < 40; ++f)
        peaks.push_back(Frame());
    // Segment 0 (4096 samples, 16 frames) at level 1/8, then segment 1 (2048 samples, 8 frames)
    // at 3/8 right after it, then silence.
    size_t first = 0;
    while (first < peaks.size() && peaks[first] == 0.0f)
        ++first;
    ASSERT_LT(first + 24, peaks.size());
    for (size_t f = first; f < first + 16; ++f)
        EXPECT_FLOAT_EQ(peaks[f], 0.125f) << f;
    for (size_t f = first + 16; f < first + 24; ++f)
        EXPECT_FLOAT_EQ(peaks[f], 0.375f) << f;
    EXPECT_EQ(peaks.back(), 0.0f);
    int32_t status[16];
    StreamingPlayerLockedStatus(p, status);
    EXPECT_EQ(status[raru::kStatusTotalQueued], 0);
    EXPECT_TRUE(p->AcceptsSegment());
}

TEST_F(StreamingPlayerTest, AQueueOfThreeTakesASegmentWhileOnePlaysAndNoneWaits)
{
    raru::PathStreamingPlayer* p = NewPlayer(3);
    EXPECT_TRUE(p->AcceptsSegment());
    ASSERT_EQ(PlaySegment(p, 0, 85), 1);
    for (int f = 0; f < 40 && p->QueuedTime(0) == 85; ++f) {
        Frame();
        p->MarkTimingDirty();
    }
    ASSERT_LT(p->QueuedTime(0), 85) << "segment 0 is playing";
    EXPECT_TRUE(p->AcceptsSegment());
    ASSERT_EQ(PlaySegment(p, 1, 42), 2);
    p->MarkTimingDirty();
    EXPECT_FALSE(p->AcceptsSegment()) << "segment 1 waits";
    EXPECT_EQ(p->QueuedTime(0), 42);
    EXPECT_GT(p->QueuedTime(-1), 42);
    // Once segment 1 plays, nothing waits.
    for (int f = 0; f < 60 && !p->AcceptsSegment(); ++f) {
        Frame();
        p->MarkTimingDirty();
    }
    EXPECT_TRUE(p->AcceptsSegment());
    EXPECT_LE(p->QueuedTime(0), 42);
}

TEST_F(StreamingPlayerTest, PauseStopsTheResamplerAndResumeRestoresTheRateInForce)
{
    raru::PathStreamingPlayer* p = NewPlayer();
    ASSERT_EQ(PlaySegment(p, 0, 85), 1);
    ASSERT_EQ(p->SetRate(2048), 0);
    float pitch = -1.0f;
    auto pitchNow = [&] {
        system->ProcessFrame();
        p->Resampler()->GetAttributeFloat(Resample::ATTRIBUTE_SETPITCH, &pitch);
        return pitch;
    };
    EXPECT_EQ(pitchNow(), 0.5f);
    EXPECT_EQ(p->Pause(1), 0);
    EXPECT_EQ(p->GetRate(), 0);
    EXPECT_EQ(pitchNow(), 0.0f);
    // With rate 0 every time of the handed-out status reads 0x7FFFFFFF.
    int32_t status[16];
    ASSERT_EQ(StreamingPlayerLockedStatus(p, status), 1);
    for (int k = raru::kStatusNewestLength; k <= raru::kStatusTotalQueued; ++k)
        EXPECT_EQ(status[k], 0x7FFFFFFF) << k;
    EXPECT_EQ(p->Pause(0), 0);
    EXPECT_EQ(pitchNow(), 0.5f);
    EXPECT_EQ(p->GetRate(), 2048);
    // Half speed doubles every time handed out.
    ASSERT_EQ(StreamingPlayerLockedStatus(p, status), 1);
    EXPECT_EQ(status[raru::kStatusNewestLength], 170);
    EXPECT_EQ(p->SetRate(0x4001), -8);
    EXPECT_EQ(p->SetRate(2048), -1);
}

TEST_F(StreamingPlayerTest, LevelsOutsideTheirRangesChangeNothing)
{
    raru::PathStreamingPlayer* p = NewPlayer();
    struct Case {
        const char* what;
        int result;
    };
    const Case cases[] = {{"volume 200", p->SetVolume(200)},
                          {"volume -1", p->SetVolume(-1)},
                          {"output level 128", p->SetOutputLevel(128)},
                          {"gain 1.27", p->SetGain(1.27f)},
                          {"gain -0.1", p->SetGain(-0.1f)}};
    for (const Case& c : cases)
        EXPECT_EQ(c.result, -8) << c.what;
    EXPECT_EQ(p->GetVolume(), 127);
    EXPECT_EQ(p->GetOutputLevel(), 127);
    EXPECT_EQ(p->GetGain(), 1.0f);
    EXPECT_EQ(p->SetVolume(127), 0);
    EXPECT_EQ(p->AttachPool(5), PATH_POOLATTACHED);
    int32_t out = -1;
    EXPECT_EQ(p->DetachPool(&out), int(kPoolId));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(p->DetachPool(&out), PATH_NOPOOL);
    EXPECT_EQ(p->GetPoolId(), -1);
}

TEST_F(StreamingPlayerTest, VolumeGainAndOutputLevelMeetAtTheFinalSend)
{
    raru::PathStreamingPlayer* p = NewPlayer();
    ASSERT_EQ(PlaySegment(p, 0, 85), 1);
    ASSERT_EQ(p->SetVolume(64), 0);
    ASSERT_EQ(p->SetOutputLevel(100), 0);
    ASSERT_EQ(p->SetGain(0.5f), 0);
    system->ProcessFrame();
    float gain = -1.0f;
    ASSERT_TRUE(p->FinalSend()->GetAttributeFloat(0, &gain));
    EXPECT_FLOAT_EQ(gain, 0.5f * 100.0f / 127.0f * 64.0f / 127.0f);
}

TEST_F(StreamingPlayerTest, ABindingMadePlayerWithItsOwnPoolReleasesIt)
{
    raru::PathStreamingPlayer* p = nullptr;
    ASSERT_EQ(binding->CreateStreamingPlayer(&p, 3, 0.5f, 0), 0);
    ASSERT_NE(p, nullptr);
    const int id = p->GetPoolId();
    EXPECT_GE(uint32_t(id), 0x5054484Fu);
    StreamPool* own = StreamPool::Find(uint32_t(id));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->SlotCount(), 1);
    p->~PathStreamingPlayer();
    raru::PathFree(p);
    for (testsupport::WaitBound bound; bound.Open() && StreamPool::Find(uint32_t(id)) == own;) {
        system->ProcessFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(StreamPool::Find(uint32_t(id)), own);
}

} // namespace

namespace {

// The client's sequence: a map with one track on the stream file, a streaming player made and
// attached by the library, the client's pool attached, a jump; the library's passes then queue
// the node's segment and it reaches the master.
TEST_F(StreamingPlayerTest, TheLibraryMakesAttachesAndPlaysAStreamingPlayer)
{
    auto spec = BasicSpec(0);
    spec.tracks[0].headerSize = file.headerSize;
    spec.segments.clear();
    for (size_t i = 0; i < file.positionKeys.size(); ++i)
        spec.segments.push_back({file.positionKeys[i], 85});
    spec.nodes = {SegmentNode(1, 0)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "music.mus", 2500), 0);
    EXPECT_EQ(PATH_createstreamimp(0x12000001, 3, 0.0f), nullptr) << "no such map";
    raru::PathStreamImp* imp = PATH_createstreamimp(0x11000001, 3, 0.0f);
    ASSERT_NE(imp, nullptr);
    ASSERT_EQ(PATH_getstreamuserdata(0x11000001), imp);
    auto* player = static_cast<raru::PathStreamingPlayer*>(imp);
    ASSERT_EQ(player->AttachPool(int32_t(kPoolId)), 0);
    ASSERT_EQ(PATH_gain(0x11000001, 1.0f), 0); // the client sets the gain every frame
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    float peak = 0.0f;
    for (int f = 0; f < 200 && peak == 0.0f; ++f) {
        raru::ServiceTaskTurn();
        peak = Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FLOAT_EQ(peak, 0.125f);
    int32_t status[16];
    EXPECT_EQ(PATH_status(0x11000001, status), 1);
    // The track keeps its player; detaching hands it back for the client to delete.
    raru::PathStreamImp* back = PATH_detachstreamimp(0x11000001);
    ASSERT_EQ(back, imp);
    int32_t none = -1;
    EXPECT_EQ(player->DetachPool(&none), int(kPoolId));
    made.push_back(player);
}

} // namespace

namespace {

// A real streaming player whose Play calls are recorded with the track variable in force.
class RecordedPlayer final : public raru::PathStreamImp {
public:
    struct Call {
        int node;
        uint32_t position;
        int variable;
        int result;
    };
    RecordedPlayer(raru::PathStreamingPlayer* inner, const raru::PathTrack* const* track) : p(inner), m_track(track) {}
    ~RecordedPlayer() override
    {
        p->~PathStreamingPlayer();
        raru::PathFree(p);
    }
    int Play(int node, uint32_t position, int beat, int reserved, uint32_t lengthMs) override
    {
        const int r = p->Play(node, position, beat, reserved, lengthMs);
        calls.push_back({node, position, *m_track ? int((*m_track)->flags & raru::kFlagVariable) : -1, r});
        return r;
    }
    int Pause(int flag) override { return p->Pause(flag); }
    int Stop() override { return p->Stop(); }
    int SetGain(float g) override { return p->SetGain(g); }
    int GetVolume() override { return p->GetVolume(); }
    int SetVolume(int v) override { return p->SetVolume(v); }
    int GetSendLevel() override { return p->GetSendLevel(); }
    int SetSend(int key, int level) override { return p->SetSend(key, level); }
    int SetOutputLevel(int level) override { return p->SetOutputLevel(level); }
    int GetRate() override { return p->GetRate(); }
    int SetRate(int r) override { return p->SetRate(r); }
    int GetTimeScale() override { return p->GetTimeScale(); }
    int SetTimeScale(int s) override { return p->SetTimeScale(s); }
    void SetName(const char* n) override { p->SetName(n); }
    void SetPath(const char* path) override { p->SetPath(path); }
    void SetTrackRecord(const uint8_t* r) override { p->SetTrackRecord(r); }
    void SetHeaderBuffer(void* b, int32_t s) override { p->SetHeaderBuffer(b, s); }
    void TakeHeaderBuffer(void** b, int32_t* s, int take) override { p->TakeHeaderBuffer(b, s, take); }
    void RefreshTiming() override { p->RefreshTiming(); }
    void MarkTimingDirty() override { p->MarkTimingDirty(); }
    int GetStatus(int32_t* out) override { return p->GetStatus(out); }
    bool AcceptsSegment() override { return p->AcceptsSegment(); }
    int32_t QueuedMs() override { return p->QueuedMs(); }
    int LoadStream(int s, bool unload) override { return p->LoadStream(s, unload); }

    raru::PathStreamingPlayer* p;
    std::vector<Call> calls;

private:
    const raru::PathTrack* const* m_track;
};

constexpr int kModelSegments = 4;
constexpr int kModelSelector = 4;

// Node i plays segment i + 1; variable 0..63 -> node (i + 1) % 4, 64..127 -> the selector:
// 0..42 -> 0, 43..85 -> 1, 86..127 -> 2. Event 1 copies named value 0 into the track variable.
nrtools::MusicMapSpec GraphSpec(uint8_t group, const nrtools::MusicStreamFile& file)
{
    auto spec = BasicSpec(group);
    spec.named = {{"v", 0}};
    spec.tracks[0].headerSize = file.headerSize;
    spec.segments.clear();
    for (int i = 0; i < kModelSegments; ++i)
        spec.segments.push_back({file.positionKeys[size_t(i)], 21});
    for (int i = 0; i < kModelSegments; ++i) {
        auto n = SegmentNode(int16_t(i + 1), uint16_t(i));
        n.branches = {{0, 63, int16_t((i + 1) % kModelSegments)}, {64, 127, kModelSelector}};
        spec.nodes.push_back(n);
    }
    nrtools::MusicNodeSpec selector;
    selector.type = 0;
    selector.branches = {{0, 42, 0}, {43, 85, 1}, {86, 127, 2}};
    spec.nodes.push_back(selector);
    nrtools::MusicActionSpec set;
    set.target = (0x1000000u << group) | 1u;
    set.opcode = 8;
    set.sourceA = 1;
    set.sourceB = 2;
    set.operand = 0 | 1u << 16;
    spec.events = {{1, 0, 0, false, {set}}};
    return spec;
}

int ModelNext(int node, int variable)
{
    if (variable <= 63)
        return (node + 1) % kModelSegments;
    return variable <= 42 ? 0 : variable <= 85 ? 1 : 2;
}

// The client's sequence over four maps with real players, each with a stream pool of its own,
// under seeded random jumps, named values, events, pauses and stops, rendered offline: every
// segment a player was asked for is a posted jump's target or the graph's next node under the
// variable in force, music reaches the master, and after the
// players are detached and deleted shutdown leaves nothing allocated.
TEST_F(StreamingPlayerTest, ClientTrafficOverFourMapsFollowsTheGraphWithRealPlayers)
{
    file = nrtools::WriteMusicStream({Segment(1024, 1), Segment(1024, 2), Segment(1024, 3), Segment(1024, 4)});
    {
        std::ofstream out(root / "music.mus", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    }
    const uint32_t ids[4] = {0x11000001, 0x12000001, 0x14000001, 0x18000001};
    RecordedPlayer* players[4] = {};
    for (int g = 0; g < 4; ++g) {
        ASSERT_EQ(AddMap(GraphSpec(uint8_t(g), file)), g);
        ASSERT_EQ(PATH_createstreamtrack(ids[g], "music.mus", 100), 0);
        raru::PathStreamingPlayer* inner = nullptr;
        ASSERT_EQ(binding->CreateStreamingPlayer(&inner, 3, 0.5f, 128), 0);
        ASSERT_GE(uint32_t(inner->GetPoolId()), 0x5054484Fu);
        void* memory = raru::PathAlloc(sizeof(RecordedPlayer));
        players[g] = new (memory) RecordedPlayer(inner, const_cast<const raru::PathTrack* const*>(&Map(g)->tracks[0]));
        ASSERT_EQ(PATH_attachstreamimp(ids[g], players[g]), 0);
    }
    ASSERT_EQ(PATH_gain(0xFFFFFFFFu, 1.0f), 0);

    std::vector<std::vector<int>> jumps(4); // targets posted since each player's last segment
    int prev[4] = {-1, -1, -1, -1};
    size_t checked[4] = {};
    int jumpedCount = 0;
    int nextCount = 0;
    float loudest = 0.0f;
    // The library's service thread appends to the recordings under the library lock: they are
    // read under it too.
    auto check = [&](int g) {
        ASSERT_TRUE(raru::PathLock("four-map check"));
        struct Release {
            ~Release() { raru::PathUnlock(); }
        } release;
        auto& calls = players[g]->calls;
        for (; checked[g] < calls.size(); ++checked[g]) {
            const RecordedPlayer::Call& c = calls[checked[g]];
            if (c.result < 0)
                continue; // busy or refused: asked again later
            // A jump is processed once, in posting order, whenever the library's pass gets to it:
            // the segment either takes the oldest matching jump (and the ones posted before it)
            // or is the graph's next node.
            const auto match = std::find(jumps[g].begin(), jumps[g].end(), c.node);
            const bool jumped = match != jumps[g].end();
            const bool next = prev[g] >= 0 && c.node == ModelNext(prev[g], c.variable);
            (jumped ? jumpedCount : nextCount) += 1;
            ASSERT_TRUE(jumped || next) << "map " << g << " call " << checked[g] << " node " << c.node << " after "
                                        << prev[g] << " variable " << c.variable;
            EXPECT_EQ(c.position, file.positionKeys[size_t(c.node)]);
            prev[g] = c.node;
            if (jumped && !next)
                jumps[g].erase(jumps[g].begin(), match + 1);
        }
    };
    std::mt19937 rng(59);
    for (int step = 0; step < 240; ++step) {
        const int g = int(rng() % 4);
        const int op = int(rng() % 8);
        if (op == 0 || op == 1 || prev[g] < 0) {
            // A map holds 16 waiting events: a full one refuses the post with -13.
            const int target = int(rng() % kModelSegments);
            const int r = PATH_jump(ids[g], target);
            ASSERT_TRUE(r == 0 || r == PATH_EXISTS) << r;
            if (r == 0)
                jumps[g].push_back(target);
        } else if (op == 2 || op == 3) {
            const uint32_t group = 0x1000000u << g;
            ASSERT_EQ(PATH_setnamedvalue(group, "V", int(rng() % 128)), 0);
            const int r = PATH_event(0x10000000u | group, group | 1u);
            ASSERT_TRUE(r == 0 || r == PATH_EXISTS) << r;
        } else if (op == 4 && step % 40 == 7) {
            // Pause everything for a while: passes freeze, players stop their rate.
            ASSERT_EQ(PATH_pause(0xFFFFFFFFu, 1), 0);
            for (int f = 0; f < 4; ++f)
                Frame();
            ASSERT_EQ(PATH_pause(0xFFFFFFFFu, 0), 0);
        } else if (op == 5 && step % 60 == 11) {
            ASSERT_EQ(PATH_clearallevents(0x0F000000u), 0);
            ASSERT_EQ(PATH_stop(0xFFFFFFFFu), 0);
            for (int k = 0; k < 4; ++k) {
                check(k);
                prev[k] = -1;
                jumps[k].clear();
            }
        }
        raru::ServiceTaskTurn();
        for (int f = 0; f < 2; ++f)
            loudest = std::max(loudest, Frame());
        for (int k = 0; k < 4; ++k)
            check(k);
        // The library's time base is the program clock: keep it abreast of the mixed audio.
        std::this_thread::sleep_for(std::chrono::microseconds(10667));
    }
    EXPECT_GT(loudest, 0.1f);
    size_t played = 0;
    ASSERT_TRUE(raru::PathLock("four-map count"));
    for (RecordedPlayer* p : players)
        for (const RecordedPlayer::Call& c : p->calls)
            played += c.result >= 0 ? 1 : 0;
    raru::PathUnlock();
    EXPECT_GT(played, 40u);
    // Both kinds of step happen: the graph's own moves and jumps.
    EXPECT_GT(nextCount, 20);
    EXPECT_GT(jumpedCount, 10);

    // The client's end: stop, detach and delete the players; shutdown frees the rest.
    ASSERT_EQ(PATH_clearallevents(0x0F000000u), 0);
    ASSERT_EQ(PATH_stop(0xFFFFFFFFu), 0);
    for (int g = 0; g < 4; ++g) {
        ASSERT_EQ(PATH_detachstreamimp(ids[g]), players[g]);
        players[g]->~RecordedPlayer();
        raru::PathFree(players[g]);
    }
    for (int f = 0; f < 4; ++f)
        system->ProcessFrame();
}

} // namespace
