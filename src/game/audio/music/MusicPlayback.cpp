/*
 * Carries music from game messages to the audio library. Message handlers and the library's
 * callbacks mostly just set bits in the shared music flag word. Once per update the playback
 * controller gathers its inputs and ticks the logic, which calls back into it to leave a map
 * request, an event or named values. The player's update takes these over, turns them into PATH
 * calls on the current map's track and owns the library's set-up, stream and output submix. Its
 * ProcessUpdate then exchanges volume, filter cutoffs and level with the mixer. Loading music
 * takes a separate route: a small state machine that plays a moment until the load ends.
 */
#include "game/audio/music/MusicPlayback.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/AudioMemory.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/main/GlobalConditions.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/speech/public/ISpeech.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Butterworth.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathAudioBinding.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamImp.h"
#include "packages/audiolibs/music/PathStreamingPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Written by the library's position callback as well as by the controller and the player. Each
// load sees a whole value, but the two together are no consistent pair: a callback may run between
// two reads.
std::atomic<int> gActiveMap{-1};
std::atomic<int> gLastPosition{-1};
// Running totals for Describe. ClearTrace empties only the trace and leaves them as they are.
int gMapSwitches = 0;
int gEventsSent = 0;
int gFramesPlaying = 0;
int gLogicTicks = 0;
// The requests and library calls of the music, a ring of the last kTraceLength.
std::vector<MusicPlayback::TraceEntry> gTrace;
// Stays 0 while the ring is filling. Once it is full, this is the slot of the oldest entry, which
// is the next to be overwritten.
size_t gTraceNext = 0;

// With library false the entry is something the controller was asked for, with true something the
// player did to the library. Comparing the two shows a request that was replaced before it was
// carried out.
void RecordTrace(bool library, MusicPlayback::TraceEntry::Kind kind, uint32_t id, int32_t value = 0,
                 const char* name = nullptr)
{
    MusicPlayback::TraceEntry e;
    e.library = library;
    e.kind = kind;
    e.id = id;
    e.value = value;
    if (name != nullptr)
        std::snprintf(e.name, sizeof(e.name), "%s", name);
    if (gTrace.size() < MusicPlayback::kTraceLength) {
        gTrace.push_back(e);
        return;
    }
    gTrace[gTraceNext] = e;
    gTraceNext = (gTraceNext + 1) % MusicPlayback::kTraceLength;
}
// Counts requests where gMapSwitches counts switches carried out, so it runs ahead when a request
// is replaced before the player takes it or names a map that is not configured.
int gMapRequests = 0;
int gEventsPosted = 0;
SFXOBJ_MusicPlayer::MapProvider gMapProvider = nullptr;
SFXOBJ_MusicPlayer* gPlayer = nullptr; // the player object while one exists
SFXCTL_MusicPlayback* gController = nullptr; // the playback controller while one exists (run report)
Qv::Allocator::ICoreAllocator* gLibraryAllocator = nullptr;

// A map's track id is its group id plus 1. The low half of the top byte holds one bit per map (1,
// 2, 4, 8), and kAllMaps is those four bits together. The ids in MusicEvent carry the same bits:
// the pursuit events begin with 0x02, the bit of map 1 (0x12000000).
constexpr uint32_t kGroupIds[SFXOBJ_MusicPlayer::kMaps] = {0x11000000, 0x12000000, 0x14000000, 0x18000000};
constexpr uint32_t kAllMaps = 0x0F000000;

// gSource starts here and SetMusicPlaybackSource falls back to it on null, so
// GetMusicPlaybackSource can return a reference without a check.
Sound::MusicPlaybackSource gBuiltInSource;
Sound::MusicPlaybackSource* gSource = &gBuiltInSource;

// Finds the map whose group id plus 1 is the given track: 0x14000001 gives 2. An id that matches
// none gives -1, the same value that stands for no active map.
int MapOfTrack(uint32_t trackId)
{
    for (int n = 0; n < SFXOBJ_MusicPlayer::kMaps; ++n)
        if (kGroupIds[n] + 1 == trackId)
            return n;
    return -1;
}

// Reads the four bytes directly behind the message header. A message too short to hold them yields
// 0, which OnFlow treats as a real value: a loss for Terminate, a release for Wait.
int32_t FlowValue(const Pellian::Message& m)
{
    if (m.size < sizeof(MNotifyMusicFlow))
        return 0;
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m) + sizeof(Pellian::Message), 4);
    return v;
}

const Attrib::Collection* SoundSystemRecord()
{
    return Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
}

// Element n of a name array of the record ({key, text} in memory; "" when missing).
const char* RecordName(const Attrib::Collection* record, uint32_t key, uint32_t n)
{
    // Must match the element's layout in memory, since sizeof(Name) is also the element size asked
    // for. With 8-byte pointers the text pointer sits at offset 8 and an element takes 16 bytes.
    struct Name {
        uint32_t key;
        const char* text;
    };
    const void* element = CarAudio::Bytes(record, key, n, sizeof(Name));
    if (element == nullptr)
        return "";
    Name name;
    std::memcpy(&name, element, sizeof name);
    return name.text != nullptr ? name.text : "";
}

// The shape SndCreateFunc expects. The record's name and the flag go to the class's own operator
// new, and the record itself to the constructor.
template <class T>
AudioMemBase* CreateMusicClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

} // namespace

namespace Sound {

// The library names the group, so 1 is added to get the track id that MapOfTrack compares:
// 0x12000000 becomes 0x12000001, map 1. The work is left to the next update; only the stored
// values and the flag bits change here.
void MusicPositionCallback(uint32_t groupId, int value)
{
    // Stored before the flag is raised, so that UpdateParams, on seeing MUSIC_NOTIFY_FRONTEND,
    // sends this position or a later one and never an earlier one. It is kept even when no player
    // exists.
    gLastPosition.store(value);
    if (gPlayer == nullptr)
        return;
    const int map = MapOfTrack(groupId + 1);
    gActiveMap.store(map);
    // A new position on maps 1 and 2 drops the handover bit that an earlier 'a' marker raised.
    if (map == 1 || map == 2)
        MusicFlags().Clear(MUSIC_HANDOVER);
    // On maps 0 and 3 a position of -1 asks the logic for the next piece. Any other position
    // matters on map 0 only, where the front end is told about it.
    if (map == 0 || map == 3) {
        if (value == -1)
            MusicFlags().Set(MUSIC_NEXT);
        else if (map == 0)
            MusicFlags().Set(MUSIC_NOTIFY_FRONTEND);
    }
}

// The markers split the maps into the same pairs as the position callback: 'b' counts on maps 0
// and 3, 'a' and 'c' on maps 1 and 2. Other characters, and a letter on the wrong pair, do
// nothing.
void MusicMarkerCallback(uint32_t trackId, int32_t character, int32_t)
{
    if (trackId == 0x11000001 || trackId == 0x18000001) {
        if (character == 'b')
            MusicFlags().Set(MUSIC_NEXT);
    } else if (trackId == 0x12000001 || trackId == 0x14000001) {
        if (character == 'a')
            MusicFlags().Set(MUSIC_HANDOVER);
        else if (character == 'c')
            MusicFlags().Set(MUSIC_STOP);
    }
}

int ActiveMusicMap() { return gActiveMap.load(); }
void SetActiveMusicMap(int map) { gActiveMap.store(map); }
int LastMusicPosition() { return gLastPosition.load(); }
// An index outside 0..kMaps-1 gives 0, which is no map's id, so -1 for "no map" may be passed in.
uint32_t MusicMapGroupId(int map) { return map >= 0 && map < SFXOBJ_MusicPlayer::kMaps ? kGroupIds[map] : 0; }
uint32_t MusicMapTrackId(int map) { return map >= 0 && map < SFXOBJ_MusicPlayer::kMaps ? kGroupIds[map] + 1 : 0; }

// ---- the named-value queue ----

void PathValQueue::Push(const char* name, int32_t value)
{
    // The node starts zeroed and at most size - 1 characters are copied, so the name always ends
    // in a zero byte. A longer name is cut, and a null one is queued as an empty name.
    Node n{};
    if (name != nullptr)
        std::strncpy(n.name, name, sizeof(n.name) - 1);
    n.value = value;
    // Once a pair went to the heap, later ones follow it there so the order holds.
    if (mCount < kEmbedded && mOverflow.empty()) {
        // The write slot wraps: with the head on the last slot and one pair waiting, the new pair
        // goes to slot 0.
        mRing[(mHead + mCount) % kEmbedded] = n;
        ++mCount;
    } else {
        mOverflow.push_back(n);
    }
}

bool PathValQueue::Pop(Node* out)
{
    // The ring is emptied before the overflow because its pairs are older: Push leaves the ring
    // alone while anything waits in the overflow. Pairs therefore come out in the order they were
    // pushed.
    if (mCount > 0) {
        *out = mRing[mHead];
        mHead = (mHead + 1) % kEmbedded;
        --mCount;
        return true;
    }
    if (mOverflow.empty())
        return false;
    *out = mOverflow.front();
    // Removing the front shifts the rest down, so the cost grows with the length of the overflow.
    mOverflow.erase(mOverflow.begin());
    return true;
}

// ---- the tuning record ----

bool MusicTuningFromLayout(const uint8_t* layout, size_t size, MusicTuning* out)
{
    // This one check covers all the reads below. The furthest is the float at 0xE8, so
    // kMusicTuningLayoutEnd must be at least 0xEC; a field added further back needs a larger end.
    // On failure *out is left untouched.
    if (layout == nullptr || size < kMusicTuningLayoutEnd)
        return false;
    // A value that is not finite becomes 0. The smoothed speed is computed from its own previous
    // value, so a single NaN weight would stay in it for good.
    auto at = [layout](uint32_t offset) {
        float v;
        std::memcpy(&v, layout + offset, sizeof v);
        return std::isfinite(v) ? v : 0.0f;
    };
    MusicTuning t;
    t.speedSmoothing = at(0x04);
    t.copSmoothing = at(0x08);
    t.highMinTime = at(0x14);
    t.highToNormalTime = at(0x18);
    t.lowToNormalTime = at(0x1C);
    t.normalMinTime = at(0x2C);
    t.outrunMinTime = at(0x34);
    t.safeToUnsafeTime = at(0x3C);
    t.unsafeToSafeTime = at(0x44);
    t.pursuitStartDelay = at(0x4C);
    t.chaseLowMinTime = at(0xB4);
    t.chaseLowToMediumTime = at(0xB8);
    t.chaseMediumMinTime = at(0xC4);
    t.chaseMediumToHighTime = at(0xC8);
    t.chaseLowHealth = at(0xD4);
    t.chaseMediumHealth = at(0xD8);
    t.battleHighToMediumTime = at(0xDC);
    t.battleMediumToLowTime = at(0xE0);
    t.battleHighToFreakyTime = at(0xE4);
    t.battleFreakyToHighTime = at(0xE8);
    *out = t;
    return true;
}

// Follows class, default collection and layout, and gives up with false at the first missing link.
// The caller's values then stay as they were.
bool MusicPlaybackSource::Tuning(MusicTuning* out)
{
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(kMusicTuningClass) : nullptr;
    const Attrib::Collection* c = cls != nullptr ? cls->GetCollection(Attrib::kDefaultCollectionKey) : nullptr;
    if (c == nullptr || c->GetClass() == nullptr || c->GetLayout() == nullptr)
        return false;
    return MusicTuningFromLayout(static_cast<const uint8_t*>(c->GetLayout()), c->GetClass()->GetLayoutSize(), out);
}

// ---- the built-in source ----

int MusicPlaybackSource::FrontEndContext()
{
    // Only state 2 is translated; the other states are passed on under their own number and must
    // agree with the contexts the logic knows.
    const int state = GetGlobalConditions().FrontEndActiveState();
    return state == 2 ? kMusicContextCarSelect : state;
}
bool MusicPlaybackSource::LoadingMonitorOn() { return LoadingMonitor::IsOn(); }
bool MusicPlaybackSource::MissionType(int* type) { return GetGlobalConditions().MissionKind(type); }
bool MusicPlaybackSource::RaceType(int* type)
{
    // The race status of the running event gives its race type.
    if (IRaceStatus* status = Seam<IGameplay>::Get().RaceStatus()) {
        *type = status->GetRaceType();
        return true;
    }
    // Asked only when no event is running, and its answer is passed on as it is.
    return GetGlobalConditions().EventStatusKind(type);
}
// Without a sound system the volume reads 0, which the controller's update turns into MUSIC_MUTED.
float MusicPlaybackSource::MusicVolume()
{
    QvXSound* sound = QvXSound::Get();
    return sound != nullptr ? sound->GetMusicVolume() : 0.0f;
}

uint32_t MusicPlaybackSource::RaceSongEvent(int index)
{
    // A negative index must be caught before the conversion: -1 would become 4294967295. This is
    // also the path of PickSong's -1 for an empty pool, which ends as event 0.
    return index >= 0 ? uint32_t(CarAudio::Int(SoundSystemRecord(), kRaceSongArray, uint32_t(index), 0)) : 0;
}
int MusicPlaybackSource::RaceSongCount() { return int(CarAudio::Length(SoundSystemRecord(), kRaceSongArray)); }

MusicPlaybackSource& GetMusicPlaybackSource() { return *gSource; }
// Returns the source that was in force, so a caller can put it back later. The pointer is only
// borrowed: the source has to live until another one is set.
MusicPlaybackSource* SetMusicPlaybackSource(MusicPlaybackSource* source)
{
    MusicPlaybackSource* previous = gSource;
    gSource = source != nullptr ? source : &gBuiltInSource;
    return previous;
}

} // namespace Sound

using namespace Sound;

// ---- SFXCTL_MusicPlayback ----

SFXCTL_MusicPlayback::SFXCTL_MusicPlayback(const SndTypeInfo* record) : mRecord(record), mPools(&mSeed)
{
    // Without an event system the controller gets no messages, but its per-frame update still
    // works.
    if (Pellian::System::Get() != nullptr) {
        using Self = SFXCTL_MusicPlayback;
        // The music flow messages share one type, so the port tells them apart; the gameplay
        // messages share a port and differ by type.
        const uint32_t flow = MNotifyMusicFlow::kType;
        struct Reg {
            void (Self::*method)(const Pellian::Message&);
            uint32_t type;
            uint32_t port;
        };
        // The row number is also the index into mHandlers. The size 16 is repeated in the loop
        // below and in the destructor, which unregisters from 15 down to 0, so a new row means
        // changing all of them.
        const Reg regs[16] = {
            {&Self::OnTerminate, flow, UCrc32::HashString("Terminate")},
            {&Self::OnCountdownDone, UCrc32::HashString("MCountdownDone"), kGameplayPort},
            {&Self::OnNISComplete, UCrc32::HashString("MNISComplete"), kGameplayPort},
            {&Self::OnWait, flow, UCrc32::HashString("Wait")},
            {&Self::OnRestart, MRestartRace::kType, kGameplayPort},
            {&Self::OnRestart, MRestartMission::kType, kGameplayPort},
            {&Self::OnCredits, flow, UCrc32::HashString("Credits")},
            {&Self::OnTriumph, flow, UCrc32::HashString("Triumph")},
            {&Self::OnEndMission, flow, UCrc32::HashString("EndMission")},
            {&Self::OnQuit, flow, UCrc32::HashString("Quit")},
            {&Self::OnAbandoned, MNotifyRaceAbandoned::kType, kGameplayPort},
            {&Self::OnCustom, flow, UCrc32::HashString("Custom")},
            {&Self::OnStopCustom, flow, UCrc32::HashString("StopCustom")},
            {&Self::OnForceRace, flow, UCrc32::HashString("ForceRaceMusic")},
            {&Self::OnAudition, flow, UCrc32::HashString("Audition")},
            {&Self::OnLoading, flow, UCrc32::HashString("LoadingMusic")},
        };
        for (int i = 0; i < 16; ++i)
            mHandlers[i] = Pellian::Handler::Register(
                Pellian::Handler::ForMember(this, regs[i].method, regs[i].type, 0, true), regs[i].port);
    }
    gController = this;
    SetActiveMusicMap(-1);
    gLastPosition.store(-1);
    mLastContextRead = GetMusicPlaybackSource().FrontEndContext();
    // The race pool's size is taken once, here; a source set later does not change it. A negative
    // count is treated as an empty pool.
    mPools.SetCount(kSongPoolRace, std::max(0, GetMusicPlaybackSource().RaceSongCount()));
    // Without a stored record the smoothing weights stay 0 (no smoothing) and every time 0.
    GetMusicPlaybackSource().Tuning(&mInputs.tuning);
}

SFXCTL_MusicPlayback::~SFXCTL_MusicPlayback()
{
    if (gController == this)
        gController = nullptr;
    // The logic goes before the handlers are unregistered. OnFlow tests mLogic before it
    // dispatches, so a message that still arrives finds no machine rather than one half destroyed.
    mLogic.reset();
    if (Pellian::System::Get() != nullptr)
        for (int i = 15; i >= 0; --i)
            Pellian::Handler::Unregister(&mHandlers[i]);
}

int SFXCTL_MusicPlayback::Registrations() const
{
    int n = 0;
    for (uint32_t h : mHandlers)
        n += h != 0;
    return n;
}

void SFXCTL_MusicPlayback::InitSFX()
{
    // A repeated call keeps the running machine and its state. After StopAll the next call builds
    // a new one, which begins in Ready. The machine holds references to this controller and to
    // mInputs, so it sees each refresh without a copy.
    if (!mLogic)
        mLogic = std::make_unique<MusicLogic>(*this, mInputs);
}

// Destroys the state machine but leaves the flag word, the pending map and event and the queued
// values alone. Whoever uses the logic has to test for null from here on.
void SFXCTL_MusicPlayback::StopAll() { mLogic.reset(); }

void SFXCTL_MusicPlayback::PostMusicEvent(uint32_t id)
{
    // There is one slot, not a queue: a second event posted before the player takes the first
    // replaces it, though both are counted and traced. The id is written before the bit is set, so
    // whoever sees the bit finds the id.
    mEvent = id;
    ++gEventsPosted;
    RecordTrace(false, MusicPlayback::TraceEntry::kEvent, id);
    MusicFlags().Set(MUSIC_EVENT_PENDING);
}

void SFXCTL_MusicPlayback::RequestMap(int map)
{
    // A single slot as for events: if maps 1 and 2 are requested before the player's update, only
    // map 2 is switched to.
    mMap = map;
    ++gMapRequests;
    RecordTrace(false, MusicPlayback::TraceEntry::kMap, uint32_t(map));
    MusicFlags().Set(MUSIC_MAP_PENDING);
}

void SFXCTL_MusicPlayback::SetPathValue(const char* name, int value)
{
    // Values are queued, not overwritten, and have no pending bit: the player empties the queue in
    // each update that gets past the map request.
    mValues.Push(name, value);
    RecordTrace(false, MusicPlayback::TraceEntry::kValue, 0, value, name);
}

uint32_t SFXCTL_MusicPlayback::GetRaceSongEvent(int index)
{
    return index >= 0 ? GetMusicPlaybackSource().RaceSongEvent(index) : 0;
}

int SFXCTL_MusicPlayback::TakeMapRequest()
{
    // Only the bit is taken back; mMap keeps its value. A call without MUSIC_MAP_PENDING would
    // return the previous map again, so the bit has to be tested first.
    MusicFlags().Clear(MUSIC_MAP_PENDING);
    return mMap;
}

uint32_t SFXCTL_MusicPlayback::TakeMusicEvent()
{
    MusicFlags().Clear(MUSIC_EVENT_PENDING);
    return mEvent;
}

void SFXCTL_MusicPlayback::UpdateFrontEndContext()
{
    MusicPlaybackSource& source = GetMusicPlaybackSource();
    // While the loading monitor is on, nothing is read and the count stands still, so contexts
    // passed through during a load never take effect.
    if (source.LoadingMonitorOn())
        return;
    const int read = source.FrontEndContext();
    if (read != mLastContextRead) {
        mLastContextRead = read;
        mStability = 0;
    }
    // A new context must be read twice in a row before it comes into force. With 3 in force, the
    // reads 5, 5 give counts 1 and 2, and 5 takes over. The reads 5, 3, 5 never get past 1,
    // because each change sets the count back to 0.
    if (read != mContextInForce && ++mStability >= 2) {
        mContextInForce = read;
        mStability = 0;
    }
}

void SFXCTL_MusicPlayback::UpdateEventSituation()
{
    MusicPlaybackSource& source = GetMusicPlaybackSource();
    // Cleared on every update, so an event that has ended leaves no type or kind behind for the
    // logic.
    mInputs.raceType = -1;
    mInputs.eventKindBits = 0;
    std::fill(std::begin(mInputs.missionPosition), std::end(mInputs.missionPosition), 0.0f);
    int type = -1;
    // A mission takes precedence: the race type is not even asked for while a mission is running.
    if (source.MissionType(&type)) {
        mInputs.raceType = type;
        mInputs.eventKindBits = kMusicEventMission;
    } else if (source.RaceType(&type)) {
        mInputs.raceType = type;
        // Type 3 is a race with an extra bit. Types 6 to 9 get 0x4 without the race bit, so
        // MusicLogic::Race() is false for them. Every other type counts as a plain race.
        if (type == 3)
            mInputs.eventKindBits = kMusicEventRace | 0x8;
        else if (type >= 6 && type <= 9)
            mInputs.eventKindBits = 0x4;
        else
            mInputs.eventKindBits = kMusicEventRace;
    }
}

void SFXCTL_MusicPlayback::UpdateParams(float)
{
    MusicFlagWord& flags = MusicFlags();
    // A suspension freezes the whole controller: inputs, context count, clock and logic all keep
    // their last state until the bit is gone.
    if (flags.Any(MUSIC_SUSPENDED))
        return;
    // The player's own map replaces whatever the position callback stored, so the logic decides on
    // the map the player has selected.
    if (gPlayer != nullptr)
        SetActiveMusicMap(gPlayer->CurrentMap());
    mInputs.activeMap = ActiveMusicMap();

    SpeechPursuitView view;
    // Without a pursuit view the speed, position and pursuit values keep their last readings;
    // speechActivity being false is the only sign that they are old.
    mInputs.speechActivity = Seam<ISpeech>::Get().GetPursuitView(&view);
    if (mInputs.speechActivity) {
        const double kS = mInputs.tuning.speedSmoothing;
        const double kC = mInputs.tuning.copSmoothing;
        // The weight belongs to the old value: with 0.9, a smoothed speed of 100 and a reading of
        // 50 the result is 0.1 * 50 + 0.9 * 100 = 95. A weight of 0 passes the reading straight
        // through.
        mInputs.smoothedSpeed = float((1.0 - kS) * view.playerSpeedMph + kS * mInputs.smoothedSpeed);
        mInputs.pursuitSubState = view.subState;
        mInputs.playerSpeedMph = view.playerSpeedMph;
        mInputs.pursuerInView = view.pursuerInView;
        mInputs.heatFlag = view.heatFlag;
        mInputs.secondsSinceEngaged = view.secondsSinceEngaged;
        std::copy(std::begin(view.position), std::end(view.position), mInputs.playerPosition);
        std::copy(std::begin(view.heading), std::end(view.heading), mInputs.playerHeading);
        (void)kC; // the cop counts and pursuit distance are not offered by the speech view
    }

    UpdateFrontEndContext();
    // Until a context has been confirmed the value in force may be negative, and the logic is
    // given 0 instead.
    mInputs.frontEndContext = mContextInForce < 0 ? 0 : mContextInForce;
    UpdateEventSituation();

    if (GetMusicPlaybackSource().MusicVolume() <= 0.0f)
        flags.Set(MUSIC_MUTED);
    else
        flags.Clear(MUSIC_MUTED);

    // The callback only raises the bit, and the message is sent from this update. Several
    // positions within a frame become one message with the latest. The bit is cleared even without
    // an event system, so nothing old is sent later.
    if (flags.Any(MUSIC_NOTIFY_FRONTEND)) {
        if (Pellian::System::Get() != nullptr) {
            MNotifyMusicFlow message;
            message.fValue = uint32_t(LastMusicPosition());
            Pellian::PortMessage::Send(&message.header, kFrontEndPort, 0);
        }
        flags.Clear(MUSIC_NOTIFY_FRONTEND);
    }

    // The clock counts 4000 ticks per second, the inverse of the 0.00025 in MusicLogic::Seconds:
    // 2.5 s is 10000 ticks, and 10000 * 0.00025 is 2.5 again. The two must change together.
    // Negative time is raised to 0 first, as converting a negative float to unsigned is undefined.
    mInputs.clock = uint32_t(std::max(0.0f, SndBase::RunningTime) * 4000.0f);
    mInputs.customSongEvent = uint32_t(mCustomEvent);
    if (mLogic) {
        // Comes last, when all inputs are fresh. During this call the logic comes back through
        // RequestMap, PostMusicEvent and SetPathValue.
        mLogic->Update();
        ++gLogicTicks;
    }
}

void SFXCTL_MusicPlayback::OnFlow(uint32_t port, int32_t value)
{
    MusicFlagWord& flags = MusicFlags();
    auto is = [port](const char* name) { return port == UCrc32::HashString(name); };
    if (is("Terminate")) {
        // The first result stands: once an end bit is set, further Terminate messages are ignored,
        // even the one with -1. Triumph has no such test and can add its bit to one already there.
        if (flags.Any(MUSIC_END_ANY))
            return;
        // -1 ends the event without a result, 0 is a loss and 1 a win. Other values change
        // nothing.
        if (value == -1)
            flags.Update(0x11C10, MUSIC_QUIT | MUSIC_STOP);
        else if (value == 0)
            flags.Set(MUSIC_END_LOSE);
        else if (value == 1)
            flags.Set(MUSIC_END_WIN);
    } else if (is("Wait")) {
        // Any positive value holds; zero and negative values both release.
        if (value > 0)
            flags.Set(MUSIC_HOLD);
        else
            flags.Clear(MUSIC_HOLD);
    } else if (is("Credits")) {
        // The bits are set before the dispatch, because the state's handler runs inside that call
        // and must already see them.
        flags.Set(MUSIC_CREDITS | MUSIC_QUIT | MUSIC_STOP);
        if (mLogic)
            mLogic->Dispatch(MR_CREDITS);
    } else if (is("Triumph")) {
        flags.Set(value != 0 ? MUSIC_END_WIN : MUSIC_END_LOSE);
    } else if (is("EndMission")) {
        flags.Set(MUSIC_END_MISSION);
    } else if (is("Quit")) {
        flags.Update(0x11C10, MUSIC_QUIT | MUSIC_STOP);
    } else if (is("Custom")) {
        // The event is stored before the bit is raised and reaches the logic as customSongEvent in
        // the next update. The first request switches custom music on; one that comes while it is
        // on asks for the next piece.
        mCustomEvent = value;
        flags.Set(flags.Any(MUSIC_CUSTOM) ? MUSIC_NEXT : MUSIC_CUSTOM);
    } else if (is("StopCustom")) {
        // Has no effect unless custom music is on, so a stray StopCustom cannot silence the other
        // music.
        if (flags.Any(MUSIC_CUSTOM))
            flags.Set(MUSIC_STOP);
    } else if (is("ForceRaceMusic")) {
        flags.Set(MUSIC_CUSTOM);
        if (mLogic)
            mLogic->Dispatch(MR_RACE_INIT);
    } else if (is("Audition")) {
        // An audition also counts as a win, so the test for MUSIC_END_ANY stops a later Terminate
        // from adding a loss.
        flags.Set(MUSIC_AUDITION | MUSIC_END_WIN);
    } else if (is("LoadingMusic")) {
        if (value == 1)
            flags.Set(MUSIC_LOADING);
        else if (value == 0)
            flags.Clear(MUSIC_LOADING);
    }
}

void SFXCTL_MusicPlayback::OnGameplay(uint32_t type)
{
    MusicFlagWord& flags = MusicFlags();
    // The end of the countdown releases the hold that a Wait message set, whatever the kind of
    // event.
    if (type == UCrc32::HashString("MCountdownDone")) {
        flags.Clear(MUSIC_HOLD);
    } else if (type == UCrc32::HashString("MNISComplete")) {
        // Only a mission of kind 2 or a race of type 5 waits for its opening scene.
        if ((mInputs.eventKindBits & kMusicEventMission) != 0 ? mInputs.raceType == 2 : mInputs.raceType == 5)
            flags.Clear(MUSIC_HOLD);
    } else if (type == MRestartRace::kType || type == MRestartMission::kType) {
        flags.Update(MUSIC_HANDOVER | MUSIC_HOLD | MUSIC_RESUME_PENDING, MUSIC_RESTART | MUSIC_QUIT | MUSIC_STOP);
    } else if (type == MNotifyRaceAbandoned::kType) {
        flags.Update(0x11C10, MUSIC_QUIT | MUSIC_STOP);
    }
}

// These wrappers name their port themselves, as the message is not asked for it. The string must
// therefore agree in three places: the registration table, here and OnFlow. A difference in
// spelling drops the message silently.
void SFXCTL_MusicPlayback::OnTerminate(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Terminate"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnWait(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Wait"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnCredits(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Credits"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnTriumph(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Triumph"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnEndMission(const Pellian::Message& m) { OnFlow(UCrc32::HashString("EndMission"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnQuit(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Quit"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnCustom(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Custom"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnStopCustom(const Pellian::Message& m) { OnFlow(UCrc32::HashString("StopCustom"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnForceRace(const Pellian::Message& m) { OnFlow(UCrc32::HashString("ForceRaceMusic"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnAudition(const Pellian::Message& m) { OnFlow(UCrc32::HashString("Audition"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnLoading(const Pellian::Message& m) { OnFlow(UCrc32::HashString("LoadingMusic"), FlowValue(m)); }
void SFXCTL_MusicPlayback::OnCountdownDone(const Pellian::Message&) { OnGameplay(UCrc32::HashString("MCountdownDone")); }
void SFXCTL_MusicPlayback::OnNISComplete(const Pellian::Message&) { OnGameplay(UCrc32::HashString("MNISComplete")); }
// Two message types share this handler, so the type is passed on from the message itself.
void SFXCTL_MusicPlayback::OnRestart(const Pellian::Message& m) { OnGameplay(m.type); }
void SFXCTL_MusicPlayback::OnAbandoned(const Pellian::Message&) { OnGameplay(MNotifyRaceAbandoned::kType); }

// ---- SFXOBJ_MusicPlayer ----

SFXOBJ_MusicPlayer::SFXOBJ_MusicPlayer(const SndTypeInfo* record) : mRecord(record)
{
    gPlayer = this;
    SetActiveMusicMap(-1);
    // The submix lives as long as the object: Shutdown and a later InitSFX leave it standing and
    // use it again.
    BuildSubmix();
}

SFXOBJ_MusicPlayer::~SFXOBJ_MusicPlayer()
{
    // The library has to go first, since the submix is its output voice; only then may the voice
    // be destroyed.
    Shutdown();
    DestroySubmix();
    if (gPlayer == this)
        gPlayer = nullptr;
}

// The "Music Submix": the wrapper's submix input, a high-pass and a low-pass filter the mixer
// steers, a level meter whose reading goes back to the mixer, and the wrapper's output send.
void SFXOBJ_MusicPlayer::BuildSubmix()
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    zt::audio::core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    // Without an audio core there is no submix. mSubmix stays null, and ProcessUpdate then skips
    // the filters, the level and the meter.
    if (system == nullptr || wrapper->SubMixDescriptor() == nullptr || wrapper->SendDescriptor() == nullptr)
        return;
    static const char* const kName = "Music Submix";
    // The position in this array is the index in mPlugIns that ProcessUpdate relies on: 1
    // high-pass, 2 low-pass, 3 meter, 4 output send. Inserting or moving an entry means changing
    // those numbers as well.
    const zt::audio::core::PlugInSpec specs[5] = {
        {&kName, wrapper->SubMixDescriptor(), 2},
        {nullptr, zt::audio::core::HighPassButterworth::GetDescriptor(), 2},
        {nullptr, zt::audio::core::LowPassButterworth::GetDescriptor(), 2},
        {nullptr, &zt::audio::core::gVuMeterDescriptor, 2},
        {nullptr, wrapper->SendDescriptor(), 2},
    };
    zt::audio::core::PlugIn** instances = nullptr;
    system->Lock();
    mSubmix = zt::audio::core::Voice::Create(200, 5, specs, &instances, system);
    system->Unlock();
    if (mSubmix == nullptr || instances == nullptr) {
        mSubmix = nullptr;
        return;
    }
    mSubmix->name = kName;
    for (int i = 0; i < 5; ++i)
        mPlugIns[i] = instances[i];
    // Parameter 1 of both filters is set once here. Parameter 0, the cutoff, is set anew in every
    // ProcessUpdate.
    mPlugIns[1]->SetParameterDeferred(1, 1.0f);
    mPlugIns[2]->SetParameterDeferred(1, 1.0f);
    // The output goes to the wrapper's submix destination, the master submix: unconnected, the
    // music would play into nothing.
    if (zt::audio::core::PlugIn* master = wrapper->GetMasterSubMix()) {
        system->Lock();
        mPlugIns[4]->SendEvent(zt::audio::core::EVENT_CONNECTBYPOINTER, &master);
        system->Unlock();
    }
}

void SFXOBJ_MusicPlayer::DestroySubmix()
{
    if (mSubmix == nullptr)
        return;
    // A voice of an audio core that has gone went with it.
    zt::audio::core::System* system = zt::audio::core::System::GetSingleton();
    if (system != nullptr && mSubmix->system == system) {
        zt::audio::core::System::LockGlobal();
        zt::audio::core::Voice::Destroy(mSubmix);
        zt::audio::core::System::UnlockGlobal();
    }
    mSubmix = nullptr;
    // The plug-ins belonged to the voice, so their pointers must not outlive it.
    std::fill(std::begin(mPlugIns), std::end(mPlugIns), nullptr);
}

// Read by the next RequestAssets, and the allocator below by the next InitSFX. Setting either one
// later does not affect a player that is already running.
void SFXOBJ_MusicPlayer::SetMapProvider(MapProvider provider) { gMapProvider = provider; }
void SFXOBJ_MusicPlayer::SetLibraryAllocator(Qv::Allocator::ICoreAllocator* allocator) { gLibraryAllocator = allocator; }

// The types the player wants attached: 6 is the playback controller, 8 the streaming arbitrator,
// and -1 ends the list. AttachController tests for the same two numbers.
int SFXOBJ_MusicPlayer::GetControllerType(int i) { return i == 0 ? 6 : i == 1 ? 8 : -1; }

void SFXOBJ_MusicPlayer::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    if (controller->TypeIndex() == 6)
        mController = dynamic_cast<SFXCTL_MusicPlayback*>(controller);
    else if (controller->TypeIndex() == 8)
        mArbitrator = dynamic_cast<SFXCTL_StreamingArbitrator*>(controller);
}

void SFXOBJ_MusicPlayer::BindState(CSTATE_Base* s)
{
    SndBase::BindState(s);
    SetActiveMusicMap(-1);
}

void SFXOBJ_MusicPlayer::RequestAssets()
{
    // Starts the bookkeeping over. Bit n of mMapMask stands for map n, so maps 0 and 2 give a mask
    // of 5. The mask, not the count, tells which slots are usable.
    mConfigured = 0;
    mLoaded = 0;
    mMapMask = 0;
    for (int n = 0; n < kMaps; ++n) {
        mMaps[n] = MapConfig{};
        mAssets[n] = nullptr;
    }
    // A provider replaces the record completely. A map counts only with both its image and its
    // stream name; otherwise its slot is reset so that nothing half filled is left.
    if (gMapProvider != nullptr) {
        for (int n = 0; n < kMaps; ++n) {
            if (gMapProvider(n, &mMaps[n]) && !mMaps[n].image.empty() && !mMaps[n].stream.empty()) {
                ++mConfigured;
                mMapMask |= 1u << n;
            } else {
                mMaps[n] = MapConfig{};
            }
        }
        // Nothing has to be loaded here, so the set-up runs at once.
        InitSFX();
        return;
    }
    // The record's maps: a slot with both names is configured and its asset queued (the name is
    // the record's text, which outlives the request); the asset manager runs InitSFX once they
    // are in.
    const Attrib::Collection* record = SoundSystemRecord();
    const uint32_t slots = std::min<uint32_t>(CarAudio::Length(record, kMusicMapAssetArray), kMaps);
    bool waiting = false;
    for (uint32_t n = 0; n < slots; ++n) {
        const char* asset = RecordName(record, kMusicMapAssetArray, n);
        const char* stream = RecordName(record, kMusicStreamNameArray, n);
        if (asset[0] == '\0' || stream[0] == '\0')
            continue;
        ++mConfigured;
        mMapMask |= 1u << n;
        mAssets[n] = asset;
        mMaps[n].stream = stream;
        // The request stands on the left of the || on purpose: with waiting first, the second and
        // later assets would never be queued once one was on its way.
        waiting = QueueAsset(asset, kMusicMapFolder, kMusicMapAssetType, -1, true) >= 0 || waiting;
    }
    // With nothing to wait for, no load will trigger InitSFX, so it is called from here. If no map
    // is configured it returns early.
    if (!waiting)
        InitSFX();
}

void SFXOBJ_MusicPlayer::InitSFX()
{
    SndBase::InitSFX();
    // Makes repeated calls harmless and leaves the library alone when music is switched off or no
    // map was configured.
    if ((mFlags & kInitialised) != 0 || !gSoundSwitches.music || mConfigured == 0)
        return;
    // The data of every configured map: a provider's is there already, a record map's is the
    // loaded asset's (copied: the player keeps it for as long as the library runs).
    mLoaded = 0;
    const QvXUlmtManager* assets = QvXUlmtManager::Get();
    for (int n = 0; n < kMaps; ++n) {
        if ((mMapMask & (1u << n)) == 0)
            continue;
        if (mMaps[n].image.empty() && assets != nullptr)
            if (const QvXUlmtManager::Entry* e = assets->FindLoaded(mAssets[n]))
                if (const uint8_t* bytes = QvXUlmtManager::EntryBytes(*e); bytes != nullptr && e->size > 0)
                    mMaps[n].image.assign(bytes, bytes + e->size);
        if (!mMaps[n].image.empty())
            ++mLoaded;
    }
    // All or nothing: a single configured map without data keeps the library from being set up. A
    // later call counts again and keeps the images already copied.
    if (mLoaded < mConfigured)
        return;
    // The music library takes its own lock and, inside it, the audio core's: it is set up without
    // holding the audio core's lock (the other order could deadlock), which is taken only to hand
    // it the output voice.
    PATH_setallocator(gLibraryAllocator != nullptr ? gLibraryAllocator : &AudioMemory::VodoCoreAllocator(), 16);
    PATH_vectortoztfilesystem(nullptr);
    PATH_vectortoztaudiocore();
    PATH_setcallbacks(&MusicPositionCallback, nullptr, &MusicMarkerCallback);
    for (int n = 0; n < kMaps; ++n) {
        if ((mMapMask & (1u << n)) == 0)
            continue;
        char path[160];
        std::snprintf(path, sizeof(path), "sound\\PFData\\%s", mMaps[n].stream.c_str());
        if (PATH_addmapfile(mMaps[n].image.data(), mMaps[n].image.size()) < 0 ||
            PATH_createstreamtrack(MusicMapTrackId(n), path, kLookaheadMs) != 0) {
            // One map that fails takes the whole library down again. kInitialised is still unset,
            // so the updates do nothing and Shutdown does not close the library a second time.
            PATH_shutdown();
            return;
        }
    }
    zt::audio::core::System::LockGlobal();
    if (raru::State().binding != nullptr)
        raru::State().binding->SetOutputVoice(mSubmix);
    zt::audio::core::System::UnlockGlobal();
    // Map 1 counts as current before any switch. StopAll leaves it so until a stream has been
    // attached, and only then sets -1.
    mCurrentMap = 1;
    mPlaying = true;
    mLevel.Init(25);
    mLevel.Reset(0.0f);
    // Set last, because the updates, StopAll and Shutdown all take this bit as proof that the
    // library is fully set up.
    mFlags |= kInitialised;
}

void SFXOBJ_MusicPlayer::Shutdown()
{
    if ((mFlags & kInitialised) == 0)
        return;
    // Must run while kInitialised is still set, or StopAll would return at once and leave the
    // stream attached.
    StopAll();
    // The stream implementation is detached now: the library hands it back for us to delete,
    // from the library's allocator, before the library goes.
    if (mStream != nullptr) {
        mStream->~PathStreamImp();
        raru::PathFree(mStream);
        mStream = nullptr;
    }
    PATH_shutdown();
    mFlags &= ~kInitialised;
}

void SFXOBJ_MusicPlayer::ReleaseAssets() { Shutdown(); }

void SFXOBJ_MusicPlayer::OnStreamReleased(uint32_t)
{
    // The manager takes the buffer back itself: forget it before stopping.
    mBuffer = nullptr;
    StopAll();
}

void SFXOBJ_MusicPlayer::SwitchMap(int map)
{
    // An unknown or unconfigured map is refused. UpdateParams has already stopped the old one by
    // then, so the result is silence, not the previous music.
    if (map < 0 || map >= kMaps || (mMapMask & (1u << map)) == 0)
        return;
    mCurrentMap = map;
    ++gMapSwitches;
    RecordTrace(true, MusicPlayback::TraceEntry::kMap, uint32_t(map));
    // One stream implementation serves all maps: the first switch creates it on its track, and
    // later ones attach it to theirs. StopAll has to detach it in between, for while mAttached is
    // true neither branch moves it.
    if (mStream == nullptr)
        mStream = PATH_createstreamimp(MusicMapTrackId(map), 3, 0.0f);
    else if (!mAttached)
        PATH_attachstreamimp(MusicMapTrackId(map), mStream);
    if (mStream == nullptr)
        return;
    // The track's stream reads through the held buffer (none when the manager had none free).
    if (auto* player = dynamic_cast<raru::PathStreamingPlayer*>(PATH_getstreamuserdata(MusicMapTrackId(map))))
        if (mBuffer != nullptr && mBuffer->pool != nullptr && player->GetPoolId() == -1)
            player->AttachPool(int32_t(mBuffer->id));
    mAttached = true;
    mPlaying = true;
    // A stream that just started has not had the time to report; the idle check counts from here.
    mLastPlaying = SndBase::RunningTime;
}

void SFXOBJ_MusicPlayer::StopAll()
{
    if ((mFlags & kInitialised) == 0)
        return;
    // Waiting events are cleared before the stop, so that none is left to start music again.
    PATH_clearallevents(kAllMaps);
    PATH_stop(0xFFFFFFFFu);
    if (mStream != nullptr && mAttached) {
        // The order matters: the stream lets go of the buffer, then leaves its track, and only
        // then does the buffer go back to the manager. Otherwise the stream could read through a
        // buffer already given to someone else.
        if (auto* player = dynamic_cast<raru::PathStreamingPlayer*>(mStream))
            player->DetachPool(nullptr);
        PATH_detachstreamimp(MusicMapTrackId(mCurrentMap));
        mAttached = false;
        mPlaying = false;
        mCurrentMap = -1;
        if (mBuffer != nullptr)
            Sound::StreamingManager::Give(mBuffer);
        mBuffer = nullptr;
    }
}

void SFXOBJ_MusicPlayer::UpdateParams(float)
{
    if ((mFlags & kInitialised) == 0 || mController == nullptr)
        return;
    // The steps below run in a fixed order: pause, stop, map, values, event. The values go before
    // the event so that the event is handled with the values set for it.
    MusicFlagWord& flags = MusicFlags();
    const bool hold = flags.Any(MUSIC_PAUSED | MUSIC_SUSPENDED);
    // kPaused remembers what the library was last told, so it is called only when the state
    // changes and not on every frame.
    if (hold && (mFlags & kPaused) == 0) {
        PATH_pause(0xFFFFFFFFu, 1);
        RecordTrace(true, MusicPlayback::TraceEntry::kPause, 1);
        mFlags |= kPaused;
    } else if (!hold && (mFlags & kPaused) != 0) {
        PATH_pause(0xFFFFFFFFu, 0);
        RecordTrace(true, MusicPlayback::TraceEntry::kPause, 0);
        mFlags &= ~kPaused;
    }
    // Carried out before the map and the event. When the logic raises MUSIC_STOP and posts an
    // event in the same tick, the old music is stopped first and the new event survives.
    if (flags.Any(MUSIC_STOP)) {
        PATH_clearallevents(kAllMaps);
        PATH_stop(0xFFFFFFFFu);
        RecordTrace(true, MusicPlayback::TraceEntry::kStop, 0);
        flags.Clear(MUSIC_STOP);
    }
    if (flags.Any(MUSIC_MAP_PENDING)) {
        const int map = mController->TakeMapRequest();
        // Frees the shared stream for the new track. If it was attached, its buffer has gone back
        // too, and a new one is taken below.
        StopAll();
        if (mBuffer == nullptr) {
            // The moments give up one buffer first, so the manager (made on first use) has one free
            // for the music.
            if (mArbitrator != nullptr)
                mArbitrator->ClaimMusicStreams();
            if (Sound::StreamingManager* streams = Sound::StreamingManager::GetInstance())
                mBuffer = streams->Take(this);
        }
        SwitchMap(map);
        // Values and event wait for the next update. If the logic asks for map 2 and posts
        // kChaseStart in one tick, this update switches the map and the next one sends the event
        // to its track.
        return;
    }
    Sound::PathValQueue::Node node;
    // The queue is emptied even without a current map. Those values are dropped, so they cannot
    // reach a map chosen later.
    while (mController->Values().Pop(&node))
        if (mCurrentMap >= 0) {
            PATH_setnamedvalue(MusicMapTrackId(mCurrentMap), node.name, node.value);
            RecordTrace(true, MusicPlayback::TraceEntry::kValue, 0, node.value, node.name);
        }
    if (flags.Any(MUSIC_EVENT_PENDING)) {
        // Taken whether or not there is a map to send it to, so an old event does not fire after a
        // later switch. A negative result means the library did not accept it, and it is not
        // counted as sent.
        const uint32_t event = mController->TakeMusicEvent();
        if (mCurrentMap >= 0) {
            const int result = PATH_event(MusicMapTrackId(mCurrentMap), event);
            RecordTrace(true, MusicPlayback::TraceEntry::kEvent, event, result);
            if (result >= 0)
                ++gEventsSent;
        }
    }
}

namespace {

// The average of the readings that are not zero (0 when all are).
float AverageNonZero(const float* values, int count)
{
    // Silent channels are left out so that they do not pull the level down: 0.4 and 0.2 with four
    // zeros give 0.3, not 0.1.
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0f) {
            sum += values[i];
            ++n;
        }
    return n > 0 ? sum / float(n) : 0.0f;
}

} // namespace

void SFXOBJ_MusicPlayer::ReportPlaying(int map)
{
    // Prints on a change only. Going straight from map 1 to map 2 gives two lines with the same
    // time, a stop and a start.
    if (map == mReportedMap)
        return;
    // A negative reading means the output device has no clock to offer; the sound system's running
    // time is used then, and the text says which one it was.
    const double output = host::ClockDevicePlayedSeconds();
    const double at = output >= 0.0 ? output : double(SndBase::RunningTime);
    const char* clock = output >= 0.0 ? "the sound output" : "sound time";
    if (mReportedMap >= 0)
        std::printf("sound: music map %d stops playing at %.3f s of %s\n", mReportedMap, at, clock);
    if (map >= 0)
        std::printf("sound: music map %d plays from %.3f s of %s\n", map, at, clock);
    mReportedMap = map;
}

void SFXOBJ_MusicPlayer::ProcessUpdate()
{
    if ((mFlags & kInitialised) == 0)
        return;
    Tabrel::DMixIO* io = mixIO;
    // Mixer output 0 carries the level for map 0 and output 1 that for the other maps, including
    // -1 for none. 32767 is full scale, so 16384 is about half.
    const float volume = io != nullptr ? float(io->GetOutput(ActiveMusicMap() != 0 ? 1 : 0)) / 32767.0f : 0.0f;
    if (mCurrentMap >= 0)
        PATH_gain(MusicMapTrackId(mCurrentMap), 1.27f);
    // The inputs start from 0 on each frame, so input 1 is full only while the track is confirmed
    // to be playing.
    if (io != nullptr)
        for (int w = 0; w < 3; ++w)
            io->SetInput(w, 0);
    bool idleCheck = true;
    int playingMap = -1;
    if (mPlaying && mCurrentMap >= 0) {
        int32_t status[16] = {};
        // The library reports 1 while the track plays, a negative code otherwise.
        const bool playing = PATH_status(MusicMapTrackId(mCurrentMap), status) == 1;
        playingMap = playing ? mCurrentMap : -1;
        if (io != nullptr)
            io->SetInput(1, playing ? 32767 : 0);
        if (playing) {
            mLastPlaying = SndBase::RunningTime;
            ++gFramesPlaying;
            idleCheck = false;
        }
    }
    ReportPlaying(playingMap);
    // The stream goes back once the logic has rested in Ready for more than a second.
    MusicLogic* logic = mController != nullptr ? mController->Logic() : nullptr;
    // Being in Ready is not enough: playback must also have been silent for over a second, so a
    // short gap between two pieces does not cost the stream.
    if (idleCheck && logic != nullptr && logic->In(&MusicLogic::Ready) && mPlaying &&
        SndBase::RunningTime - mLastPlaying > 1.0f) {
        StopAll();
        // StopAll clears this only when a stream was attached. Clearing it here as well makes sure
        // the arbitrator is told to release once, not on every idle frame.
        mPlaying = false;
        if (mArbitrator != nullptr)
            mArbitrator->ReleaseMusicStreams();
    }

    // The mixer steers the filters (a high-pass cutoff below 85 switches it off) and the level;
    // the meter's reading goes back to the mixer.
    if (mSubmix == nullptr)
        return;
    float hp = io != nullptr ? float(io->GetOutput(6)) : 0.0f;
    const float lp = io != nullptr ? float(io->GetOutput(7)) : 0.0f;
    if (hp < 85.0f)
        hp = 0.0f;
    float meter[6] = {};
    // One lock covers the filter settings, the meter readings and the level, which belong to the
    // same frame.
    zt::audio::core::System::LockGlobal();
    mPlugIns[1]->SetParameterDeferred(0, hp);
    mPlugIns[2]->SetParameterDeferred(0, lp);
    // A channel that cannot be read, or reads as not finite, becomes 0, and AverageNonZero then
    // leaves it out.
    for (int i = 0; i < 6; ++i)
        if (!mPlugIns[3]->GetAttributeFloat(i, &meter[i]) || !std::isfinite(meter[i]))
            meter[i] = 0.0f;
    mPlugIns[4]->SetParameterDeferred(0, volume);
    zt::audio::core::System::UnlockGlobal();
    mLevel.Record(std::clamp(AverageNonZero(meter, 6), 0.0f, 1.0f));
    // The clamp above keeps each recorded level within 0..1, so the product stays within 0..32767
    // and fits 16 bits: 0.5 becomes 16383.
    if (io != nullptr)
        io->SetInput(4, int32_t(uint16_t(mLevel.GetAverage() * 32767.0f)));
}

// ---- SFXOBJ_LoadMusic ----

SFXOBJ_LoadMusic::SFXOBJ_LoadMusic(const SndTypeInfo* record) : mRecord(record)
{
    // Listens on the same port as the controller's OnLoading. One message thus sets the
    // controller's loading bit and starts the moment here.
    if (Pellian::System::Get() != nullptr)
        mHandler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &SFXOBJ_LoadMusic::OnLoading, MNotifyMusicFlow::kType, 0, true),
            UCrc32::HashString("LoadingMusic"));
}

SFXOBJ_LoadMusic::~SFXOBJ_LoadMusic()
{
    if (Pellian::System::Get() != nullptr)
        Pellian::Handler::Unregister(&mHandler);
}

void SFXOBJ_LoadMusic::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 8)
        mArbitrator = controller;
}

void SFXOBJ_LoadMusic::InitSFX()
{
    SndBase::InitSFX();
    mMoment = mPreviousMoment = 0;
    mState = mPreviousState = kIdle;
    mRequested = mPreviousRequested = 0;
    // The playlist begins again at 0 after each initialisation.
    mPlaylist = mPlaylistUsed = 0;
}

void SFXOBJ_LoadMusic::OnLoading(const Pellian::Message& m) { OnLoadingMusic(FlowValue(m)); }

void SFXOBJ_LoadMusic::OnLoadingMusic(int32_t value)
{
    mPreviousRequested = mRequested;
    // Any value but 0 is a request here, while the controller's loading bit reacts to exactly 1
    // and 0.
    mRequested = value != 0 ? 1 : 0;
}

void SFXOBJ_LoadMusic::SetState(int next)
{
    mPreviousState = mState;
    mState = next;
}

void SFXOBJ_LoadMusic::UpdateParams(float)
{
    if (state == nullptr || state->attached == 0)
        return;
    // The steps are separate ifs, not else branches, so one update can pass through several: a
    // request is chosen and started in the frame in which it is seen, and an ending goes from
    // kPlaying through kStopping to kIdle.
    CSTATEMGR_Moment* moments = MomentSound::Manager();
    if (mState == kIdle) {
        if (mRequested == 0)
            return;
        SetState(kChoose);
    }
    if (mState == kChoose) {
        // Counts on from load to load, so the first uses number 0 and the second number 1. If no
        // variant is found the state stays kChoose, and the next update tries the following
        // number.
        mPlaylistUsed = mPlaylist++;
        mPreviousMoment = mMoment;
        mMoment = PickMomentVariant(kLoadingMoment, mPlaylistUsed);
        if (mMoment == 0)
            return;
        if (moments != nullptr)
            moments->PlayMoment(mMoment);
        SetState(kPlaying);
    }
    if (mState == kPlaying) {
        // Leaves when the load is over or when the moment has ended by itself, whichever comes
        // first.
        if (mRequested != 0 && moments != nullptr && moments->IsMomentPlaying(mMoment))
            return;
        SetState(kStopping);
    }
    if (mState == kStopping) {
        if (moments != nullptr)
            moments->StopMoment(mMoment);
        // The state is kIdle before the message goes out, because this object listens on that port
        // too and can be called back from inside SendNow.
        SetState(kIdle);
        // The end goes out at once; the music controller's handler clears its loading bit.
        if (Pellian::System::Get() != nullptr) {
            MNotifyMusicFlow message;
            message.fValue = 0;
            Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString("LoadingMusic"));
        }
        mPreviousRequested = mRequested;
        // Dropping the request keeps a moment that ended by itself from starting again on the next
        // update; only a new message can do that.
        mRequested = 0;
    }
}

void SFXOBJ_LoadMusic::StopAll()
{
    // Stops the sound but leaves the state and the request. The next update in kPlaying finds the
    // moment no longer playing and finishes through kStopping.
    if (mMoment != 0)
        if (CSTATEMGR_Moment* moments = MomentSound::Manager())
            moments->StopMoment(mMoment);
}

int SFXOBJ_MusicPlayer::MapSwitches() { return gMapSwitches; }
int SFXOBJ_MusicPlayer::EventsSent() { return gEventsSent; }
int SFXOBJ_MusicPlayer::FramesPlaying() { return gFramesPlaying; }

namespace MusicPlayback {

// Matches the exact class name. Null tells the caller that the class does not belong to the music
// code.
SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_MusicPlayback") == 0)
        return &CreateMusicClass<SFXCTL_MusicPlayback>;
    if (std::strcmp(className, "SFXOBJ_MusicPlayer") == 0)
        return &CreateMusicClass<SFXOBJ_MusicPlayer>;
    if (std::strcmp(className, "SFXOBJ_LoadMusic") == 0)
        return &CreateMusicClass<SFXOBJ_LoadMusic>;
    return nullptr;
}

std::string StateNow()
{
    const MusicLogic* logic = gController != nullptr ? gController->Logic() : nullptr;
    const char* state = logic != nullptr && logic->CurrentName() != nullptr ? logic->CurrentName() : "none";
    const int map = gPlayer != nullptr ? gPlayer->CurrentMap() : -1;
    char line[96];
    if (map >= 0)
        std::snprintf(line, sizeof(line), "%s, map %d playing", state, map);
    else
        std::snprintf(line, sizeof(line), "%s, silent", state);
    return line;
}

std::vector<TraceEntry> Trace()
{
    // Puts the ring in order, oldest first. If four slots held entries 5, 6, 3, 4 and gTraceNext
    // were 2, the tail 3, 4 would be copied first and then 5, 6. While the ring is filling
    // gTraceNext is 0, and the second part is empty.
    std::vector<TraceEntry> out(gTrace.begin() + long(gTraceNext), gTrace.end());
    out.insert(out.end(), gTrace.begin(), gTrace.begin() + long(gTraceNext));
    return out;
}

void ClearTrace()
{
    // Both must be reset together: a position left over from a full ring would point past the end
    // of the emptied vector in Trace.
    gTrace.clear();
    gTraceNext = 0;
}

std::string Describe()
{
    // Controller, logic and player may each be gone when the report is made; the state then reads
    // "none" and the map count 0, while the totals remain.
    const MusicLogic* logic = gController != nullptr ? gController->Logic() : nullptr;
    const char* state = logic != nullptr && logic->CurrentName() != nullptr ? logic->CurrentName() : "none";
    const int maps = gPlayer != nullptr ? gPlayer->MapsConfigured() : 0;
    char line[320];
    std::snprintf(line, sizeof(line),
                  "; music: %d logic tick(s) (now in %s%s), %d map request(s), %d event(s) posted, %d map(s) "
                  "configured, %d map switch(es), %d event(s) sent, %d frame(s) playing",
                  gLogicTicks, state, MusicFlags().Any(MUSIC_MUTED) ? ", muted: music volume 0" : "", gMapRequests,
                  gEventsPosted, maps, gMapSwitches, gEventsSent, gFramesPlaying);
    return line;
}

} // namespace MusicPlayback
