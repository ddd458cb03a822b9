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

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace musictest;
using namespace zt::audio::core;

namespace {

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
        for (int i = 0; i < 200 && StreamPool::Find(kPoolId) == pool; ++i) {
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
        for (int w = 0; w < 2000 && Reading(); ++w)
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
    p->GetStatus(status);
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
    ASSERT_EQ(p->GetStatus(status), 1);
    for (int k = raru::kStatusNewestLength; k <= raru::kStatusTotalQueued; ++k)
        EXPECT_EQ(status[k], 0x7FFFFFFF) << k;
    EXPECT_EQ(p->Pause(0), 0);
    EXPECT_EQ(pitchNow(), 0.5f);
    EXPECT_EQ(p->GetRate(), 2048);
    // Half speed doubles every time handed out.
    ASSERT_EQ(p->GetStatus(status), 1);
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
    for (int i = 0; i < 200 && StreamPool::Find(uint32_t(id)) == own; ++i) {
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
