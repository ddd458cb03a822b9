#pragma once
// Music playback of the main sound state. `SFXCTL_MusicPlayback` owns the music logic: it turns
// the game's music messages into music flags, refills the logic's inputs every frame (speech,
// front-end context with a two-frame debounce, event kind, music volume) and keeps the mailboxes,
// the song pools and the named-value queue through which the logic's requests travel.
// `SFXOBJ_MusicPlayer` owns the interactive music library: it registers the configured maps,
// makes one stream track per map, sends the library's output into the "Music Submix" voice and
// every frame carries the controller's mailboxes into library calls (pause, stop, map switch,
// named values, event) and reports the track's status to the mixer.
#include "game/audio/Banks.h"
#include "game/audio/music/MusicLogic.h"
#include "game/audio/music/MusicRequests.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/Average.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pellian {
struct Message;
}
namespace zt::audio::core {
struct PlugIn;
struct Voice;
}
namespace raru {
class PathStreamImp;
}
namespace Qv::Allocator {
class ICoreAllocator;
}

namespace Sound {

// The music playback's callbacks of the music library: the node (position) and action (marker)
// callbacks. They only change the music flags and the two globals below.
void MusicPositionCallback(uint32_t groupId, int value);
void MusicMarkerCallback(uint32_t trackId, int32_t character, int32_t unused);
// The map the player reported last (-1: none) and the last reported position value.
int ActiveMusicMap();
void SetActiveMusicMap(int map);
int LastMusicPosition();
// The track group id and track id of map 0..3 (0 outside).
uint32_t MusicMapGroupId(int map);
uint32_t MusicMapTrackId(int map);

// The named-value queue: 32 embedded nodes, more from the heap when they run out; nothing is
// refused. Names longer than the node's room are cut.
class PathValQueue {
public:
    static constexpr int kEmbedded = 32;
    struct Node {
        char name[32];
        int32_t value;
    };
    void Push(const char* name, int32_t value);
    // Takes the oldest pair; false when empty.
    bool Pop(Node* out);
    int Count() const { return mCount; }
    int HeapNodes() const { return int(mOverflow.size()); }

private:
    Node mRing[kEmbedded] = {};
    int mHead = 0;
    int mCount = 0;        // pairs in the ring
    std::vector<Node> mOverflow; // pairs past the ring, in order
};

// The music tuning record lies in the "default" collection of this class, floats at the byte
// offsets of its layout up to 0xEB.
constexpr uint32_t kMusicTuningClass = 0x103DB465u;
constexpr size_t kMusicTuningLayoutEnd = 0xEC;
// Decodes the tuning (little-endian floats; a value that is not finite reads as 0); false, with
// `out` untouched, when the layout is too short.
bool MusicTuningFromLayout(const uint8_t* layout, size_t size, MusicTuning* out);

// The music arrays of the sound system's attribute record: the map assets (element n the asset
// name of map n; the array's length is the number of map slots), the stream file names (element
// n names map n's stream below "sound\PFData\") and the race songs (element n the music event id
// of race song n). Map assets load from `kMusicMapFolder` ("sound\PFData\") as data kept as read.
constexpr uint32_t kMusicMapAssetArray = 0xBAF7CDCDu;
constexpr uint32_t kMusicStreamNameArray = 0x1E0EBBA6u;
constexpr uint32_t kRaceSongArray = 0xED621139u;
constexpr int32_t kMusicMapFolder = 8;
constexpr int32_t kMusicMapAssetType = 5;

// What the controller reads of the game each frame; the built-in source asks the game's seams.
class MusicPlaybackSource {
public:
    virtual ~MusicPlaybackSource() = default;
    // The front end's music context (0 none, 6, 9, 10, 11, 12, 15).
    virtual int FrontEndContext();
    virtual bool LoadingMonitorOn();
    // A mission is in force (its kind), or a race (its race type); false when neither status exists.
    virtual bool MissionType(int* type);
    virtual bool RaceType(int* type);
    virtual float MusicVolume();
    // The tuning record, read once by the controller; false when there is none.
    virtual bool Tuning(MusicTuning* out);
    // The music event of race song `index` (0 when absent) and the race-song count, from the
    // sound system's record.
    virtual uint32_t RaceSongEvent(int index);
    virtual int RaceSongCount();
};
MusicPlaybackSource& GetMusicPlaybackSource();
// Installs `source` (null: the built-in one); returns the previous one.
MusicPlaybackSource* SetMusicPlaybackSource(MusicPlaybackSource* source);

} // namespace Sound

class SFXCTL_MusicPlayback : public SFXCTL, public Sound::IMusicRequests {
public:
    static constexpr uint32_t kFrontEndPort = 0x4B505784;
    static constexpr uint32_t kGameplayPort = 0x20D60DBF;

    explicit SFXCTL_MusicPlayback(const SndTypeInfo* record);
    ~SFXCTL_MusicPlayback() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // Creates the music logic and sends it event 0.
    void InitSFX() override;
    void UpdateParams(float dt) override;
    // Deletes the logic.
    void StopAll() override;

    // ---- the logic's requests ----
    void PostMusicEvent(uint32_t id) override;
    void RequestMap(int map) override;
    void SetPathValue(const char* name, int value) override;
    int PickSong(int pool) override { return mPools.PickSong(pool); }
    uint32_t GetRaceSongEvent(int index) override;
    uint32_t PendingMusicEvent() const override { return mEvent; }

    // ---- the player's side ----
    // The mailbox's map; clears MUSIC_MAP_PENDING.
    int TakeMapRequest();
    // The mailbox's event; clears MUSIC_EVENT_PENDING.
    uint32_t TakeMusicEvent();
    Sound::PathValQueue& Values() { return mValues; }

    // A music-flow message on one of the ports (the handlers' work, callable directly).
    void OnFlow(uint32_t port, int32_t value);
    void OnGameplay(uint32_t messageType);

    Sound::MusicLogic* Logic() { return mLogic.get(); }
    const Sound::MusicInputs& Inputs() const { return mInputs; }
    int ContextInForce() const { return mContextInForce; }
    int32_t CustomSongEvent() const { return mCustomEvent; }
    int Registrations() const;

private:
    void OnTerminate(const Pellian::Message& m);
    void OnWait(const Pellian::Message& m);
    void OnCredits(const Pellian::Message& m);
    void OnTriumph(const Pellian::Message& m);
    void OnEndMission(const Pellian::Message& m);
    void OnQuit(const Pellian::Message& m);
    void OnCustom(const Pellian::Message& m);
    void OnStopCustom(const Pellian::Message& m);
    void OnForceRace(const Pellian::Message& m);
    void OnAudition(const Pellian::Message& m);
    void OnLoading(const Pellian::Message& m);
    void OnCountdownDone(const Pellian::Message& m);
    void OnNISComplete(const Pellian::Message& m);
    void OnRestart(const Pellian::Message& m);
    void OnAbandoned(const Pellian::Message& m);
    void UpdateFrontEndContext();
    void UpdateEventSituation();

    const SndTypeInfo* mRecord;
    std::unique_ptr<Sound::MusicLogic> mLogic;
    Sound::MusicInputs mInputs;
    int mMap = 0;
    Sound::PathValQueue mValues;
    Sound::MusicSongPools mPools;
    uint32_t mSeed = 0x1234567u;
    int mContextInForce = -1;
    int mLastContextRead = -1;
    int mStability = 0;
    uint32_t mEvent = 0xFFFFFFFFu;
    int32_t mCustomEvent = -1;
    uint32_t mHandlers[16] = {};
};

class SFXCTL_StreamingArbitrator;

class SFXOBJ_MusicPlayer : public SFX_Base, public Sound::StreamOwner {
public:
    static constexpr uint32_t kInitialised = 0x20;
    static constexpr uint32_t kPaused = 0x40;
    static constexpr int kMaps = 4;
    static constexpr int kLookaheadMs = 2500;

    explicit SFXOBJ_MusicPlayer(const SndTypeInfo* record);
    ~SFXOBJ_MusicPlayer() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // Controller types 6 (music playback) and 8 (streaming arbitrator).
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void BindState(CSTATE_Base* state) override;
    // Configures every map whose asset and stream names are both known: from the map provider
    // when one is installed, else from the sound system's record, queueing each map's asset.
    void RequestAssets() override;
    // Takes the data of the map assets that have loaded; once every configured map has its data,
    // starts the music library on them (only when music is switched on).
    void InitSFX() override;
    void ReleaseAssets() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    // Says on standard output when a music map starts or stops playing, with its time.
    void ReportPlaying(int map);
    // Stops the music and lets go of the stream.
    void StopAll() override;
    // The stream-buffer requester's name; the streaming manager taking the buffer back stops
    // the music.
    const char* GetName() const { return "SFXOBJ_MusicPlayer::GetName"; }
    void OnStreamReleased(uint32_t streamId) override;

    // The configuration of one map: its image (kept alive by the player) and its stream file's
    // name below "sound\PFData\". Used by RequestAssets' source and by tests.
    struct MapConfig {
        std::vector<uint8_t> image;
        std::string stream;
    };
    using MapProvider = bool (*)(int map, MapConfig* out);
    // Where maps come from (null: the sound system's record and the asset manager).
    static void SetMapProvider(MapProvider provider);
    // The allocator the music library draws from (null: the sound system's audio-core allocator).
    static void SetLibraryAllocator(Qv::Allocator::ICoreAllocator* allocator);

    uint32_t Flags() const { return mFlags; }
    uint32_t MapMask() const { return mMapMask; }
    int MapsConfigured() const { return mConfigured; }
    int MapsLoaded() const { return mLoaded; }
    int CurrentMap() const { return mCurrentMap; }
    bool Playing() const { return mPlaying; }
    // The stream buffer held from the first map switch until StopAll (null when none).
    const Sound::StreamingManager::StreamRecord* Buffer() const { return mBuffer; }
    float Level() const { return mLevel.GetAverage(); }
    zt::audio::core::Voice* SubmixVoice() const { return mSubmix; }
    // The submix's plug-ins: input, high-pass, low-pass, level meter, output (null when absent).
    zt::audio::core::PlugIn* SubmixPlugIn(int i) const { return i >= 0 && i < 5 ? mPlugIns[i] : nullptr; }
    SFXCTL_MusicPlayback* Controller() const { return mController; }
    // What the player has done (for the run report).
    static int MapSwitches();
    static int EventsSent();
    static int FramesPlaying();

private:
    void SwitchMap(int map);
    void Shutdown();
    void BuildSubmix();
    void DestroySubmix();

    const SndTypeInfo* mRecord;
    SFXCTL_MusicPlayback* mController = nullptr;
    SFXCTL_StreamingArbitrator* mArbitrator = nullptr;
    Sound::StreamingManager::StreamRecord* mBuffer = nullptr;
    zt::audio::core::Voice* mSubmix = nullptr;
    zt::audio::core::PlugIn* mPlugIns[5] = {};
    Average mLevel{25};
    uint32_t mFlags = 0;
    uint32_t mMapMask = 0;
    int mConfigured = 0;
    int mLoaded = 0;
    MapConfig mMaps[kMaps];
    const char* mAssets[kMaps] = {}; // the map assets' names (record maps: the record's texts)
    raru::PathStreamImp* mStream = nullptr;
    bool mAttached = false;
    bool mPlaying = false;
    int mCurrentMap = -1;
    float mLastPlaying = 0.0f;
    int mReportedMap = -1; // the map last said to be playing (-1: none)
};

// Loading-screen music: while "LoadingMusic" asks for it, plays the next variant of the
// loading-music moment (the playlist steps through the variants across loading screens), then
// stops it and reports the end on "LoadingMusic" with 0.
class SFXOBJ_LoadMusic : public SndBase {
public:
    static constexpr uint32_t kLoadingMoment = 0x1FA380DB;
    enum : int { kChoose = 0, kPlaying = 1, kStopping = 2, kIdle = 3 };

    explicit SFXOBJ_LoadMusic(const SndTypeInfo* record);
    ~SFXOBJ_LoadMusic() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 8 : -1; }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void StopAll() override;

    // The "LoadingMusic" handler's work: any non-zero value asks for loading music.
    void OnLoadingMusic(int32_t value);
    int State() const { return mState; }
    uint32_t MomentKey() const { return mMoment; }
    uint32_t PlaylistPosition() const { return mPlaylist; }
    bool Requested() const { return mRequested != 0; }

private:
    void OnLoading(const Pellian::Message& m);
    void SetState(int next);

    const SndTypeInfo* mRecord;
    uint32_t mHandler = 0;
    int mState = kIdle;
    int mPreviousState = kIdle;
    uint32_t mMoment = 0;
    uint32_t mPreviousMoment = 0;
    uint32_t mPlaylist = 0;
    uint32_t mPlaylistUsed = 0;
    uint8_t mRequested = 0;
    uint8_t mPreviousRequested = 0;
    SndBase* mArbitrator = nullptr;
};

namespace MusicPlayback {
// What the music logic asked of its controller and the music-library calls the player made for
// it, in the order they happened: a bounded record (the last kTraceLength entries).
struct TraceEntry {
    enum Kind : char { kMap = 'm', kValue = 'v', kEvent = 'e', kStop = 's', kPause = 'p' };
    bool library = false; // a library call (else one of the logic's requests)
    Kind kind = kMap;
    uint32_t id = 0;      // the map, the event id, the pause flag
    int32_t value = 0;    // a named value's value; the library's answer to an event
    char name[32] = {};   // a named value's name
};
constexpr size_t kTraceLength = 1024;
// The record, oldest first.
std::vector<TraceEntry> Trace();
void ClearTrace();
// The create functions of "SFXCTL_MusicPlayback", "SFXOBJ_MusicPlayer" and "SFXOBJ_LoadMusic", or null.
SndCreateFunc CreateFor(const char* className);
// One clause for the run report.
std::string Describe();
// The music logic's state now (its short name, "none" without a controller) and whether the
// player is playing a map.
std::string StateNow();
} // namespace MusicPlayback
