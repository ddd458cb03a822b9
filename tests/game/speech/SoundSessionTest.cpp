// A whole session through the whole sound system on the headless audio core: the sound system
// with its real audio core, splice manager, asset manager, nine state managers and dynamic mixer
// (a mix map from the tools gives the music player and the speech object their levels), the
// game-speech module playing a police-radio line with chirps on that core, and the music
// library running three maps written by the tools. The script runs a front end (title, world
// map), a race with the player, four AI racers and six traffic cars, the post-race screen, then
// a pursuit with six police cars whose sirens sound and a radio line, and its end.
//
// What it shows: every map switch, named value and event the music logic asked for reaches the
// music library once, in the order asked and after it was asked; the session's music goes title
// → world map → race song → post-race win → pursuit start → pursuit end; every car is bound to
// its state manager and every police car has a siren; the radio line's chirp bank comes through
// the asset manager and its chirps are in the WAV the sound output wrote; and that WAV carries
// each map's tone while the library reports that map playing, and no music before the first map.
//
// Stand-ins, as the sound system's neighbours: the front end's music context and the event's
// race type (the game's statuses), the pursuit the speech activity reports and its flushing of
// the queues (its pursuits, cops and road blocks), the cameras, and the vehicles' side of the car
// sound connections.
#include "support/WavSamples.h"
#include "SpeechTestSupport.h"

#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/SpliceBankWriter.h"
#include "formats/audio/XasPacker.h"
#include "formats/MixMapWriter.h"
#include "formats/music/MusicMapWriter.h"
#include "formats/music/MusicStreamWriter.h"
#include "formats/speech/SpeechContentWriter.h"
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundPackets.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/music/MusicLogic.h"
#include "game/audio/music/MusicPlayback.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/UCrc32.h"
#include "game/core/file/bFile.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/sim/SimConnection.h"
#include "game/speech/GameSpeech.h"
#include "game/speech/public/ISpeech.h"
#include "game/speech/SFXObj_Speech.h"
#include "game/speech/SpeechBankOutput.h"
#include "game/speech/SpeechBanks.h"
#include "host/SoundOutput.h"
#include "packages/zt/filesys/File.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathStreamingPlayer.h"
#include "packages/audiocore/System.h"
#include "packages/audiolibs/speech/SpeechSched.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace soundsession {

using Sound::MusicEvent::kPostRaceWon;
using Sound::MusicEvent::kPursuitStart;
using Sound::MusicEvent::kTitle;
using Sound::MusicEvent::kWorldMap;
constexpr uint32_t kSessionRaceSong = 0x08000010;
constexpr uint32_t kPursuitEnds[3] = {0x02ECF78D, 0x0273BFB9, 0x02BAE665};
// Each map's tone: a square wave of 48000 / (64 * period) Hz (the front end 187.5 Hz, the
// pursuit 375 Hz, the race 750 Hz: none a harmonic of another's fundamental). Each map's segment
// is two seconds and loops.
constexpr int kTonePeriod[4] = {4, 2, 0, 1};
constexpr uint32_t kSegmentFrames = 2 * 48000;

float ToneHz(int map) { return 48000.0f / (64.0f * float(kTonePeriod[map])); }

std::string gSessionWav;
host::SoundDevice* SessionDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = gSessionWav.c_str();
    return host::CreateClockSoundDevice(o);
}

// A streamed 'Xas1' square wave at a quarter of full scale.
nrtools::SampleFile SessionTone(uint32_t frames, int period)
{
    nrtools::SampleSpec spec;
    spec.storage = 1;
    nrtools::SampleBlock block;
    block.frames = frames;
    int run = 0;
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        std::array<nrtools::XasSubBlock, 4> subs;
        for (auto& sb : subs) {
            const int v = (run++ / period) % 2 == 0 ? 2 : -2;
            sb.sample0 = sb.sample1 = int16_t(v * 4096);
            sb.codes.fill(int8_t(v));
        }
        const auto bytes = nrtools::PackXasBlock(subs);
        block.payload.insert(block.payload.end(), bytes.begin(), bytes.end());
    }
    return nrtools::WriteSampleFile(spec, {block});
}

nrtools::MusicActionSpec Jump(int node)
{
    nrtools::MusicActionSpec a;
    a.target = 0x0F000001; // track slot 0 of the map's group
    a.opcode = 4;
    a.operand = 0x00FF0000u | uint32_t(node);
    return a;
}

nrtools::MusicActionSpec Marker(char character)
{
    nrtools::MusicActionSpec a;
    a.target = 0x0F000001;
    a.opcode = 13; // the action callback: value A is the marker's character
    a.operand = uint32_t(uint8_t(character)) << 16;
    return a;
}

struct SessionMap {
    std::vector<uint8_t> image;
    std::string stream;
};
SessionMap gSessionMaps[4];

bool SessionMapProvider(int map, SFXOBJ_MusicPlayer::MapConfig* out)
{
    if (map < 0 || map > 3 || gSessionMaps[map].image.empty())
        return false;
    out->image = gSessionMaps[map].image;
    out->stream = gSessionMaps[map].stream;
    return true;
}

// The game as the music controller reads it, scripted.
class SessionMusicSource final : public Sound::MusicPlaybackSource {
public:
    int FrontEndContext() override { return context; }
    bool LoadingMonitorOn() override { return false; }
    bool MissionType(int*) override { return false; }
    bool RaceType(int* type) override
    {
        *type = raceType;
        return raceType >= 0;
    }
    float MusicVolume() override { return 1.0f; }
    bool Tuning(Sound::MusicTuning*) override { return false; }
    uint32_t RaceSongEvent(int) override { return kSessionRaceSong; }
    int RaceSongCount() override { return 1; }
    int context = 0;
    int raceType = -1;
};

// The police radio as the game runs it: the speech queues, banks and game-speech module, whose
// voice and chirps play on the sound system's audio core. The pursuit it reports is scripted.
class SessionSpeech final : public ISpeech {
public:
    SessionSpeech() : banks(queues), output(banks) {}
    void StartSpeech(int mode) override
    {
        if (running)
            return;
        queues.Environment().startMode = mode;
        queues.Start(data);
        module = std::make_unique<Speech::GameSpeech>(queues, output);
        module->SetSpeechObject(object);
        module->Load(0);
        running = true;
    }
    void StopSpeech() override
    {
        if (!running)
            return;
        if (module) {
            linesPlayed += module->LinesPlayed();
            chirps += module->ChirpsStarted();
            module.reset();
            output.WaitForVoiceStop(Speech::BankSpeechOutput::kStopWaits, Speech::BankSpeechOutput::kStopWaitMs);
        }
        queues.Stop();
        running = false;
    }
    bool IsSpeechRunning() override { return running; }
    void FlushScheduledEvents() override
    {
        if (running)
            queues.FlushScheduledEvents();
    }
    void UpdateSpeech(float) override
    {
        if (!running)
            return;
        queues.Environment().now += 67; // a frame of the speech clock
        // The activity's slow task flushes the event queues every frame.
        queues.FlushScheduledEvents();
        if (!banks.Registered() && banks.Loaded())
            banks.Register();
        if (module) {
            module->Service();
            playing = playing || module->IsPlaying();
        }
    }
    bool IsSpeechLoaded() override { return banks.Registered(); }
    bool GetPursuitView(SpeechPursuitView* view) override
    {
        if (!running || view == nullptr)
            return false;
        *view = pursuit;
        return true;
    }
    void SetSpeechObject(Speech::SpeechMixIO* io) override
    {
        object = io;
        if (module)
            module->SetSpeechObject(io);
    }
    SpeechObjectCreate SpeechObjectCreator() override { return &Speech::SFXObj_Speech::Create; }

    Speech::SpeechDataTable data;
    Speech::SpeechEventQueues queues;
    Speech::SpeechBanks banks;
    Speech::BankSpeechOutput output;
    std::unique_ptr<Speech::GameSpeech> module;
    Speech::SpeechMixIO* object = nullptr;
    SpeechPursuitView pursuit;
    bool running = false;
    bool playing = false;
    int linesPlayed = 0;
    int chirps = 0;
};

// The vehicles' side of the connections: every service is refused (no world body), the script
// sets the car states itself.
class SessionVehicle final : public Sim::IServiceable {
public:
    bool OnService(Sim::Connection*, Sim::Packet*) override { return false; }
};

// The player's view: one camera on the player's car.
class SessionCameras final : public Sound::ListenerCameraSource {
public:
    bool ViewCamera(int view, Sound::ListenerCamera* camera) override
    {
        if (view != 1)
            return false;
        *camera = this->camera;
        camera->identity = &this->camera;
        return true;
    }
    bool SinglePlayerView() override { return true; }
    bool FirstViewMover(int* type, int* viewIndex) override
    {
        *type = 1;
        *viewIndex = 0;
        return true;
    }
    int TrackCarMode() override { return 0; }
    Sound::ListenerCamera camera;
};

class SessionNeighbours final : public SoundSystemNeighbours {
public:
    int CountPlayers() override { return 1; }
};

// The power of frequency f in frames [from, to) of channel 0, per frame.
double SessionTonePower(const std::vector<int16_t>& s, int channels, int rate, size_t from, size_t to, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to && i * size_t(channels) < s.size(); ++i) {
        const double a = 2.0 * 3.14159265358979323846 * f * double(i) / double(rate);
        re += s[i * size_t(channels)] * std::cos(a);
        im += s[i * size_t(channels)] * std::sin(a);
    }
    const double n = double(std::max<size_t>(to - from, 1));
    return (re * re + im * im) / (n * n);
}

std::string Describe(const MusicPlayback::TraceEntry& e)
{
    char text[96];
    switch (e.kind) {
    case MusicPlayback::TraceEntry::kMap: std::snprintf(text, sizeof text, "map %u", e.id); break;
    case MusicPlayback::TraceEntry::kValue: std::snprintf(text, sizeof text, "value %s=%d", e.name, e.value); break;
    case MusicPlayback::TraceEntry::kEvent: std::snprintf(text, sizeof text, "event 0x%08X", e.id); break;
    case MusicPlayback::TraceEntry::kStop: std::snprintf(text, sizeof text, "stop"); break;
    case MusicPlayback::TraceEntry::kPause: std::snprintf(text, sizeof text, "pause %u", e.id); break;
    }
    return text;
}

class SoundSessionTest : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        EventSys::Config config;
        config.allocator = &eventAllocator;
        config.queueSize[0] = config.queueSize[1] = 1024;
        config.queueSize[2] = config.queueSize[3] = 256;
        config.postOffice = 1;
        eventsUp = EventSys::Init(config);
        gSessionWav = (std::filesystem::path(::testing::TempDir()) / "nr_sound_session.wav").string();
        std::filesystem::remove(gSessionWav);
        previousNeighbours = SetSoundSystemNeighbours(&neighbours);
        previousCameras = Sound::SetListenerCameraSource(&cameras);
        previousSource = Sound::SetMusicPlaybackSource(&music);
        previousSpeech = Seam<ISpeech>::Install(&speech);
        host::SetSoundDeviceFactory(&SessionDevice);
        SFXOBJ_MusicPlayer::SetMapProvider(&SessionMapProvider);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        Sound::MusicFlags().Store(0);
        Sound::ResetListeners();
        MusicPlayback::ClearTrace();
        SpeechSched::ShutdownForTest();
    }
    void TearDown() override
    {
        for (Sim::Connection* c : connections)
            c->Release();
        connections.clear();
        speech.StopSpeech();
        if (QvXSound* sound = QvXSound::Get()) {
            Sound::StreamingManager::DestroyInstance();
            if (sound->GetWrapper() != nullptr)
                sound->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        QvXUlmtManager::DestroyInstanceForTest();
        SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
        host::SetSoundDeviceFactory(nullptr);
        Seam<ISpeech>::Install(previousSpeech);
        Sound::SetMusicPlaybackSource(previousSource);
        Sound::SetListenerCameraSource(previousCameras);
        SetSoundSystemNeighbours(previousNeighbours);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        Sound::MusicFlags().Store(0);
        Sound::ResetListeners();
        SpeechSched::ShutdownForTest();
        if (eventsUp)
            EventSys::Shutdown();
        std::filesystem::remove(gSessionWav);
        for (SessionMap& m : gSessionMaps)
            m = SessionMap{};
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    void WriteContent(std::string path, const std::vector<uint8_t>& bytes)
    {
        for (char& c : path)
            if (c == '\\')
                c = '/';
        Write(path, bytes);
    }
    // The three maps: the front end's (map 0: title and world-map events, a named song value),
    // the pursuit's (map 1: the start hands over, waits, jumps through a selector to the loop;
    // the ends stop the music) and the race's (map 3: the race song and the post-race events).
    void WriteMusic()
    {
        for (int map : {0, 1, 3}) {
            const nrtools::MusicStreamFile stream = nrtools::WriteMusicStream({SessionTone(kSegmentFrames, kTonePeriod[map])});
            const std::string name = "session" + std::to_string(map) + ".mus";
            WriteContent("sound/PFData/" + name, stream.bytes);
            nrtools::MusicMapSpec spec;
            spec.group = uint8_t(map);
            spec.groupTag = 7;
            spec.tracks.push_back({0, 0, stream.headerSize, {}});
            spec.segments.push_back({stream.positionKeys[0], kSegmentFrames / 48});
            nrtools::MusicNodeSpec loop;
            loop.type = 1;
            loop.bars = 2;
            loop.beatsPerBar = 4;
            loop.branches.push_back({0, 127, 0});
            spec.nodes.push_back(loop);
            if (map == 0) {
                spec.named.push_back({"mpsongID", 0});
                spec.events.push_back({kTitle, 0, 0, false, {Jump(0)}});
                spec.events.push_back({kWorldMap, 0, 0, false, {Jump(0)}});
            } else if (map == 1) {
                nrtools::MusicNodeSpec selector;
                selector.type = 0;
                selector.branches.push_back({0, 127, 0});
                spec.nodes.push_back(selector);
                nrtools::MusicActionSpec wait;
                wait.target = 0x0F000001;
                wait.opcode = 2;
                wait.operand = 100;
                spec.named.push_back({"psongID", 0});
                spec.events.push_back({kPursuitStart, 0, 0, false, {Marker('a'), wait, Jump(1)}});
                for (uint32_t end : kPursuitEnds)
                    spec.events.push_back({end, 0, 0, false, {Marker('c')}});
            } else {
                spec.events.push_back({kSessionRaceSong, 0, 0, false, {Jump(0)}});
                spec.events.push_back({kPostRaceWon, 0, 0, false, {Jump(0)}});
            }
            gSessionMaps[map].image = nrtools::WriteMusicMap(spec);
            gSessionMaps[map].stream = name;
        }
    }
    // The mix map: the music player's two volumes and the speech object's levels at full.
    void WriteMixMap()
    {
        nrtools::MixMapDesc map;
        map.key = 0x4D58424Du;
        map.entries.resize(9);
        nrtools::MasterMixDesc musicLevel;
        musicLevel.target = nrtools::MixInputRef(2, 0, 0, 0, 0);
        musicLevel.outputs = {{0, 0, 0, false}, {0, 0, 1, false}};
        nrtools::MasterMixDesc speechLevels;
        speechLevels.target = nrtools::MixInputRef(2, 0, 0, 1, 0);
        for (uint32_t slot = 0; slot < 14; ++slot)
            speechLevels.outputs.push_back({0, 0, slot, false});
        // The music submix's low-pass filter open (25000 Hz); its high-pass stays off.
        nrtools::MasterMixDesc musicFilter;
        musicFilter.target = nrtools::MixInputRef(2, 0, 0, 0, 0);
        musicFilter.valueType = 2;
        musicFilter.outputs = {{0, 0, 7, false}};
        map.entries[0].masters = {musicLevel, musicFilter, speechLevels};
        map.entries[4].present = false;
        WriteContent("SOUND/MixMaps/MAPOUTPUTCIRCUIT.mxb", nrtools::WriteMixMap(map));
    }
    void WriteSpeech()
    {
        nrtools::SpeechContentSpec spec;
        spec.lines = {"Spotted", "CallForBU"};
        spec.itemUnits = 40;
        const nrtools::SpeechContent content = nrtools::WriteSpeechContent(spec);
        const Speech::SpeechFileNames names = Speech::SpeechFileNames::Defaults();
        WriteContent(names.events, content.events);
        WriteContent(names.dresk, content.dresk);
        WriteContent(names.hdr, content.hdr);
        WriteContent(names.sth, content.sth);
        WriteContent(names.archive, content.archive);
        Speech::SpeechDataRecord record = SpeechTest::Record("CallForBU", 40);
        record.lifetimeSeconds = 20.0f;
        record.chirps = 1;
        ASSERT_TRUE(speech.data.Add(record));
        // The radio chirps' bank (splice bank 7), queued with the asset manager as the sound
        // stage queues it.
        nrtools::SpeechContentSpec chirpSpec = spec;
        chirpSpec.itemUnits = 20;
        nrtools::SpliceBankDesc chirps;
        chirps.samples.push_back(nrtools::WritePhraseSample(chirpSpec, 1000.0f));
        chirps.samples.back().resize((chirps.samples.back().size() + 3) & ~size_t(3), 0);
        nrtools::SpliceVoiceDesc voice;
        voice.volume = 1.0f;
        chirps.entries.push_back({voice});
        WriteContent("sound/Splicer/session_chirps.bnk", nrtools::WriteSpliceBank(chirps));
    }
    CarSoundConn* OpenCar(int32_t kind, uint32_t key)
    {
        SoundConn::Pkt_Car_Open open;
        open.worldId = key;
        open.soundKind = kind;
        open.handle = 1000 + key;
        open.flag1 = 1;
        Sim::Connection* c = Sim::OpenConnection(Sim::kDomainCarSound, &vehicle, &open);
        if (c != nullptr)
            connections.push_back(c);
        auto* conn = dynamic_cast<CarSoundConn*>(c);
        if (conn != nullptr) {
            conn->Opened = true;
            conn->CarState->AssetsReady = true;
            conn->CarState->Serviced = true;
            conn->CarState->Health = 1.0f;
            cars.push_back(conn);
        }
        return conn;
    }
    static void Drive(CarSoundConn* c, const bVector3& at, const bVector3& velocity)
    {
        c->CarState->Transform.v3 = bVector4{at.x, at.y, at.z, 1.0f};
        c->CarState->Velocity = velocity;
        c->CarState->Speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        c->CarState->Serviced = true;
    }
    static int Attached(int slot)
    {
        int n = 0;
        if (const CSTATEMGR_Base* m = gSoundGlobals.stateManagers[slot])
            for (const CSTATE_Base* s = m->states; s != nullptr; s = s->next)
                n += s->attached ? 1 : 0;
        return n;
    }

    EventSys::EventAllocator eventAllocator;
    bool eventsUp = false;
    SessionNeighbours neighbours;
    SessionCameras cameras;
    SessionMusicSource music;
    SessionSpeech speech;
    SessionVehicle vehicle;
    SpeechTest::FakeSpeaker radioCop{3}; // the voice actor of the radio line
    SoundSystemNeighbours* previousNeighbours = nullptr;
    Sound::ListenerCameraSource* previousCameras = nullptr;
    Sound::MusicPlaybackSource* previousSource = nullptr;
    ISpeech* previousSpeech = nullptr;
    std::vector<Sim::Connection*> connections;
    std::vector<CarSoundConn*> cars;
};

TEST_F(SoundSessionTest, FrontEndRacePursuitAndPostRaceFollowTheMusicLogicIntoTheLibraryAndTheWav)
{
    ASSERT_TRUE(eventsUp);
    WriteMusic();
    WriteMixMap();
    WriteSpeech();

    // Start-up: the asset manager, then the sound system with its audio core (the output's clock
    // starts here: WAV frame 0).
    QvXUlmtManager::CreateInstance();
    ASSERT_NE(QvXUlmtManager::Get(), nullptr);
    QvXSound::CreateInstance();
    QvXSound* sound = QvXSound::Get();
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->GetWrapper(), nullptr);
    ASSERT_NE(Splicer::SpliceManager::Get(), nullptr);
    const auto t0 = std::chrono::steady_clock::now();

    // The cars: the player, four AI racers, six traffic cars and six police cars.
    CarSoundConn* player = OpenCar(SoundConn::kSoundHuman, 1);
    ASSERT_NE(player, nullptr);
    std::vector<CarSoundConn*> racers, traffic, cops;
    for (uint32_t i = 0; i < 4; ++i)
        racers.push_back(OpenCar(SoundConn::kSoundRacer, 10 + i));
    for (uint32_t i = 0; i < 6; ++i)
        traffic.push_back(OpenCar(SoundConn::kSoundTraffic, 20 + i));
    for (uint32_t i = 0; i < 6; ++i)
        cops.push_back(OpenCar(SoundConn::kSoundCop, 30 + i));
    for (CarSoundConn* c : cars)
        ASSERT_NE(c, nullptr);

    // The police radio starts (game mode), its chirp bank is queued, then the assets are
    // committed: the managers start with the mix map bound.
    speech.StartSpeech(1);
    bWaitForReads(nullptr);
    SndAssetRequest chirpRequest;
    chirpRequest.bankIndex = Speech::BankSpeechOutput::kChirpBank;
    chirpRequest.type = 7;
    chirpRequest.name = "session_chirps.bnk";
    chirpRequest.nameKey = bStringHash(chirpRequest.name);
    chirpRequest.folder = 14;
    ASSERT_GE(QvXUlmtManager::Get()->QueueAsset(chirpRequest, -1), 0);
    // As the sound load stage does: the sound classes (the speech object's from the speech seam),
    // then the commit.
    ReloadSoundTypes();
    sound->CommitAudioAssets();
    ASSERT_NE(gSoundGlobals.mixMapData, nullptr) << "the mix map is read at the commit";
    auto* playback = dynamic_cast<SFXCTL_MusicPlayback*>(QvXSound::FindNodeById(QvXSound::kMusicPlaybackNode));
    ASSERT_NE(playback, nullptr) << "the main state carries the music playback";
    const SFXOBJ_MusicPlayer* musicPlayer = nullptr;
    if (CSTATE_Base* main = gSoundGlobals.stateManagers[SM_MAIN] ? gSoundGlobals.stateManagers[SM_MAIN]->states : nullptr)
        for (SndBase* o = main->objects; o != nullptr; o = o->next)
            if (auto* p = dynamic_cast<const SFXOBJ_MusicPlayer*>(o))
                musicPlayer = p;
    ASSERT_NE(musicPlayer, nullptr);
    EXPECT_EQ(musicPlayer->MapMask(), 0xBu);

    // The script, a frame at a time in real time.
    enum Phase { kIdle, kTitleScreen, kWorldMapScreen, kRace, kPostRace, kPursuit, kPursuitOver, kPhases };
    const int phaseFrames[kPhases] = {30, 90, 90, 180, 60, 240, 60};
    struct FrameRecord {
        double seconds;   // since the output started
        int playingMap;   // the map the library reported playing this frame, or -1
        Phase phase;
    };
    std::vector<FrameRecord> frames;
    int maxAttached[SM_NUM_SLOTS] = {};
    bool posted = false;
    double postedSeconds = 0.0;
    bool chirpBankLoaded = false;
    const auto frameStep = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    int frame = 0;
    for (int p = 0; p < kPhases; ++p) {
        const Phase phase = Phase(p);
        for (int f = 0; f < phaseFrames[p]; ++f, ++frame) {
            switch (phase) {
            case kIdle: music.context = 0; break;
            case kTitleScreen: music.context = Sound::kMusicContextTitle; break;
            case kWorldMapScreen: music.context = Sound::kMusicContextWorldMap; break;
            case kRace:
                music.context = Sound::kMusicContextNone;
                music.raceType = 0;
                break;
            case kPostRace:
                if (f == 0) {
                    MNotifyMusicFlow won;
                    won.fValue = 3; // the player won
                    Pellian::PortMessage::SendNow(&won.header, UCrc32::HashString("Triumph"));
                }
                music.context = Sound::kMusicContextPostEvent;
                break;
            case kPursuit:
                music.context = Sound::kMusicContextNone;
                music.raceType = -1;
                speech.pursuit.subState = 0;
                speech.pursuit.playerSpeedMph = 70.0f;
                speech.pursuit.pursuerInView = true;
                speech.pursuit.secondsSinceEngaged = float(f) / 60.0f;
                break;
            case kPursuitOver:
                speech.pursuit.subState = 2;
                speech.pursuit.pursuerInView = false;
                break;
            default: break;
            }
            // The cars: racers beside the player, traffic ahead, the police behind in the pursuit.
            const float x = float(frame) * 0.5f;
            Drive(player, {x, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f});
            for (size_t i = 0; i < racers.size(); ++i)
                Drive(racers[i], {x + 5.0f * float(i + 1), 4.0f, 0.0f}, {30.0f, 0.0f, 0.0f});
            for (size_t i = 0; i < traffic.size(); ++i)
                Drive(traffic[i], {x + 40.0f + 15.0f * float(i), -6.0f, 0.0f}, {12.0f, 0.0f, 0.0f});
            for (size_t i = 0; i < cops.size(); ++i) {
                Drive(cops[i], {x - 10.0f - 8.0f * float(i), 3.0f, 0.0f}, {31.0f, 0.0f, 0.0f});
                cops[i]->CarState->StatusFlags = phase == kPursuit ? 0x3 : 0;
            }
            cameras.camera.position = bVector3{x, 0.0f, 1.5f};
            speech.pursuit.position[0] = x;
            // A radio line a second into the pursuit.
            if (phase == kPursuit && f == 60 && !posted) {
                uint32_t word = 5;
                EXPECT_EQ(speech.queues.PostEvent(4, &word, Speech::FindSpeechEvent("CallForBU"), &radioCop), Speech::kPosted);
                posted = true;
                postedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }

            const int framesPlayingBefore = SFXOBJ_MusicPlayer::FramesPlaying();
            sound->Update(1.0f / 60.0f);
            const bool playing = SFXOBJ_MusicPlayer::FramesPlaying() > framesPlayingBefore;
            frames.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                              playing ? musicPlayer->CurrentMap() : -1, phase});
            for (int slot = 0; slot < SM_NUM_SLOTS; ++slot)
                maxAttached[slot] = std::max(maxAttached[slot], Attached(slot));
            chirpBankLoaded = chirpBankLoaded || Splicer::SpliceManager::Get()->GetBank(Speech::BankSpeechOutput::kChirpBank) != nullptr;
            next += frameStep;
            std::this_thread::sleep_until(next);
        }
    }

    // The sound system ran every frame with every car bound: the player, the AI racers and
    // police cars, the traffic, and a siren per police car in the pursuit.
    EXPECT_EQ(sound->updatesRun + sound->updatesSkipped, uint32_t(frame));
    EXPECT_GE(sound->updatesRun, uint32_t(frame - 2));
    EXPECT_EQ(maxAttached[SM_MAIN], 1);
    EXPECT_EQ(maxAttached[SM_PLAYER_CAR], 1);
    EXPECT_GE(maxAttached[SM_AI_CAR], 4);
    EXPECT_GE(maxAttached[SM_TRAFFIC_CAR], 6);
    EXPECT_EQ(maxAttached[SM_SIREN], 6);
    // The radio line played with its chirps (bank 7 came through the asset manager).
    EXPECT_TRUE(chirpBankLoaded);
    EXPECT_TRUE(speech.playing);
    speech.StopSpeech();
    EXPECT_EQ(speech.linesPlayed, 1);
    EXPECT_GE(speech.chirps, 1);

    // Every map switch, named value and event the logic asked for reached the library once, in
    // the order asked and after it was asked.
    const std::vector<MusicPlayback::TraceEntry> trace = MusicPlayback::Trace();
    ASSERT_LT(trace.size(), MusicPlayback::kTraceLength) << "the whole session is in the record";
    std::vector<std::string> requests, calls;
    std::string all;
    size_t pendingRequests = 0;
    for (const MusicPlayback::TraceEntry& e : trace) {
        const std::string text = Describe(e);
        all += (e.library ? "  L " : "  R ") + text + "\n";
        if (e.kind == MusicPlayback::TraceEntry::kStop || e.kind == MusicPlayback::TraceEntry::kPause)
            continue;
        if (e.library) {
            calls.push_back(text);
            EXPECT_GT(pendingRequests, 0u) << "a library call before its request: " << text << "\n" << all;
            if (pendingRequests > 0)
                --pendingRequests;
        } else {
            requests.push_back(text);
            ++pendingRequests;
        }
    }
    EXPECT_EQ(calls, requests) << all;

    // The session's music, in order: the title, the world map, the race song, the post-race
    // win, the pursuit's start and its end.
    const std::vector<std::string> milestones = {
        "map 0", Describe({false, MusicPlayback::TraceEntry::kEvent, kTitle, 0, {}}),
        "map 0", Describe({false, MusicPlayback::TraceEntry::kEvent, kWorldMap, 0, {}}),
        "map 3", Describe({false, MusicPlayback::TraceEntry::kEvent, kSessionRaceSong, 0, {}}),
        Describe({false, MusicPlayback::TraceEntry::kEvent, kPostRaceWon, 0, {}}),
        "map 1", Describe({false, MusicPlayback::TraceEntry::kEvent, kPursuitStart, 0, {}}),
    };
    size_t at = 0;
    for (const std::string& c : calls)
        if (at < milestones.size() && c == milestones[at])
            ++at;
    EXPECT_EQ(at, milestones.size()) << "missing from " << milestones[std::min(at, milestones.size() - 1)] << "\n" << all;
    bool ended = false;
    for (uint32_t end : kPursuitEnds)
        ended = ended || std::find(calls.begin(), calls.end(), Describe({true, MusicPlayback::TraceEntry::kEvent, end, 0, {}})) != calls.end();
    EXPECT_TRUE(ended) << "the pursuit's end reaches the library\n" << all;
    const Sound::MusicLogic* logic = playback->Logic();
    ASSERT_NE(logic, nullptr);

    // The output: the sound system goes (its splices, its core), and the WAV is complete.
    QvXSound::Get()->UnloadTrackAudio();
    QvXSound::Get()->UnloadFrontEndAudio();
    Sound::StreamingManager::DestroyInstance();
    QvXSound::Get()->GetWrapper()->ShutdownCoreForTest();
    QvXSound::DestroyInstanceForTest();
    int channels = 0, rate = 0;
    const std::vector<int16_t> s = testsupport::ReadWavSamples(gSessionWav, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);

    // The radio line in the WAV: the chirp bank's tone a little after the line was posted, far
    // stronger than anywhere in the race before it.
    ASSERT_GT(postedSeconds, 0.0);
    double raceFrom = 0.0, raceTo = 0.0;
    for (const FrameRecord& r : frames)
        if (r.phase == kRace) {
            raceFrom = raceFrom == 0.0 ? r.seconds : raceFrom;
            raceTo = r.seconds;
        }
    const size_t lineFrom = size_t(postedSeconds * rate), lineTo = size_t((postedSeconds + 1.5) * rate);
    const double chirp = SessionTonePower(s, channels, rate, lineFrom, lineTo, 1000.0);
    const double race = SessionTonePower(s, channels, rate, size_t(raceFrom * rate), size_t(raceTo * rate), 1000.0);
    EXPECT_GT(chirp, 1e3);
    EXPECT_GT(chirp, 20.0 * race);

    // Each stretch a map played for a second or more: its middle carries that map's tone, well
    // above the other maps' tones.
    int stretches = 0;
    bool heard[4] = {};
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j < frames.size() && frames[j].playingMap == frames[i].playingMap)
            ++j;
        const int map = frames[i].playingMap;
        const double from = frames[i].seconds, to = frames[j - 1].seconds;
        if (map >= 0 && to - from >= 1.0) {
            ++stretches;
            const size_t a = size_t((from + 0.3 * (to - from)) * rate), b = size_t((from + 0.7 * (to - from)) * rate);
            const double mine = SessionTonePower(s, channels, rate, a, b, ToneHz(map));
            for (int other : {0, 1, 3}) {
                if (other != map) {
                    EXPECT_GT(mine, 20.0 * SessionTonePower(s, channels, rate, a, b, ToneHz(other)))
                        << "map " << map << " from " << from << " s to " << to << " s against map " << other;
                }
            }
            EXPECT_GT(mine, 1e4) << "map " << map << " from " << from << " s";
            heard[map] = heard[map] || mine > 1e4;
        }
        i = j;
    }
    EXPECT_GE(stretches, 3);
    EXPECT_TRUE(heard[0]) << "the front end's music";
    EXPECT_TRUE(heard[3]) << "the race's music";
    EXPECT_TRUE(heard[1]) << "the pursuit's music";
    // Before the first map played, no music at all.
    size_t firstPlaying = 0;
    while (firstPlaying < frames.size() && frames[firstPlaying].playingMap < 0)
        ++firstPlaying;
    ASSERT_LT(firstPlaying, frames.size());
    ASSERT_GT(frames[firstPlaying].seconds, 0.3);
    const size_t quietEnd = size_t((frames[firstPlaying].seconds - 0.1) * rate);
    for (int map : {0, 1, 3})
        EXPECT_LT(SessionTonePower(s, channels, rate, 0, quietEnd, ToneHz(map)), 1e2) << "map " << map << " before any map";
}

} // namespace soundsession
