#pragma once
// Audio moments: scripted sounds that belong to a place or an occasion. A moment is a record of
// the moment attribute class (its sample, priority, exclusive group, radius, start delay,
// loudness and placement). `CSTATEMGR_Moment` keeps the positional triggers (track markers near
// the camera, trigger zones), decides every frame which moments start, arbitrates its eight
// `CSTATE_Moment` states by priority and exclusive group, and shares out the stream buffers and
// stream channels that stream moments need. Each state carries one `SFXObj_Moment` that walks the
// moment through its playback steps (prepare, wait for the trigger, wait the start delay, play,
// done) on the moment player.
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/Banks.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <string>
#include <vector>

class SFXCTL_3DObjPos;

namespace Sound {

// A moment record as the manager uses it.
struct MomentData {
    static constexpr uint32_t kClass = 0xE11F9069;
    uint32_t key = 0;      // the moment collection
    uint32_t bank = 0;     // sample reference {bank key, sample key}
    uint32_t sample = 0;
    uint8_t priority = 0;
    int32_t group = 0;     // exclusive group; 0 none
    float radius = -1.0f;  // zone radius; -1 when absent
    int32_t placed = 0;
    float startDelay = 0.0f;
    int32_t levelOutput = -1; // mixer output giving the level; -1 none
    bool hasMultiplier = false;
    float multiplier = 1.0f;
    std::vector<int32_t> inputs; // mixer inputs raised while it plays
    uint8_t markerEnabled = 0;
    bool stream = false;        // the sample is a stream in its bank
    bool inBanks = true;        // the sample is found in the loaded banks
    std::string name;

    bool Playable() const { return bank != 0 && sample != 0; }
    bool SameMoment(const MomentData& o) const { return bank == o.bank && sample == o.sample; }
};

// A trigger: a marker or zone entry.
struct MomentTrigger {
    bVector3 position{};
    uint32_t moment = 0;
    float radius = -1.0f;
    bool isStream = false;
};

// What the moments read of the game; the built-in source reads the attribute database and has no
// markers or zones of its own.
class MomentSource {
public:
    virtual ~MomentSource() = default;
    // The moment record of collection `key`; false when there is none.
    virtual bool Load(uint32_t key, MomentData* out);
    // Track markers named by the moment-set records (one trigger per marker of that name); the
    // manager keeps those whose moment is marker-enabled.
    virtual void MarkerTriggers(std::vector<MomentTrigger>* out);
    // The trigger zones of the gameplay collection "audio_moments": one trigger per listed trigger
    // collection that names a moment (its position, the moment; the manager keeps those whose
    // moment has a radius).
    virtual void ZoneTriggers(std::vector<MomentTrigger>* out);
    // The variant list of a moment key (empty: the key has none).
    virtual void Variants(uint32_t key, std::vector<uint32_t>* out) { (void)key, (void)out; }
    // The sound clock in ticks of 1/4000 s.
    virtual uint32_t NowTicks();
};
MomentSource& GetMomentSource();
MomentSource* SetMomentSource(MomentSource* source);

// What plays a moment's sample. The built-in player makes no voice: a request is buffered at
// once and done as soon as it starts.
class MomentPlayer {
public:
    virtual ~MomentPlayer() = default;
    // A play request held back until Start; 0 when refused.
    virtual uint32_t Queue(const MomentData& moment, uint32_t bufferId);
    virtual bool Buffered(uint32_t handle) { return handle != 0; }
    virtual void Start(uint32_t handle) { (void)handle; }
    virtual bool Done(uint32_t handle) { (void)handle; return true; }
    virtual void SetParams(uint32_t handle, float level, float panDegrees) { (void)handle, (void)level, (void)panDegrees; }
    virtual void SetPaused(uint32_t handle, bool paused) { (void)handle, (void)paused; }
    virtual void Stop(uint32_t handle) { (void)handle; }
};
MomentPlayer& GetMomentPlayer();
MomentPlayer* SetMomentPlayer(MomentPlayer* player);

// Of the key's variant list the entry at position mod its length; the key when it has none.
uint32_t PickMomentVariant(uint32_t key, uint32_t position);
// PickMomentVariant at a random position.
uint32_t PickRandomMomentVariant(uint32_t key);

// Counts for the run report.
struct MomentCounts {
    int queued = 0;    // moments queued at a position
    int dropped = 0;   // requests no state could take
    int started = 0;   // moments whose sound started
    int finished = 0;  // moments that ran to the end
};
const MomentCounts& Moments();

} // namespace Sound

class CSTATE_Moment : public CSTATE_Base {
public:
    explicit CSTATE_Moment(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }

    int32_t Triggered = 0;
    int32_t PreviousTriggered = 0;
    uint8_t WasReady = 0;
    uint8_t Ready = 0;
    uint8_t PauseMode = 0;
    uint8_t PreviousPauseMode = 0;
    const Sound::MomentTrigger* Source = nullptr;
    bVector3 Position{};
    Sound::MomentData Moment;
    uint32_t BufferId = 0;
    uint32_t ChannelId = 0;

private:
    const SndTypeInfo* mRecord;
};

class SFXObj_Moment : public SFX_Base {
public:
    explicit SFXObj_Moment(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // The moment position controller (type index 0).
    int GetControllerType(int i) override { return i == 0 ? 0 : -1; }
    void AttachController(SndBase* controller) override;
    // Set-up: prepares the request and runs the steps once.
    void InitSFX() override;
    void ProcessUpdate() override;
    void StopAll() override;
    int Step() const { return mStep; }

private:
    void RunSteps();
    void SetVoiceParams();
    void SetInputs(int32_t value);
    CSTATE_Moment* MomentState() const;

    const SndTypeInfo* mRecord;
    SFXCTL_3DObjPos* mPosition = nullptr;
    int mStep = 9;
    int mStepCounter = 0;
    uint32_t mStartTime = 0;
    uint32_t mHandle = 0;
    uint8_t mPause = 0;
};

class CSTATEMGR_Moment final : public CSTATEMGR_Base, public Sound::StreamOwner {
public:
    static constexpr int kStates = 8;

    ~CSTATEMGR_Moment() override;
    // Eight states (one moment object each); the marker and zone triggers; active.
    void Start(int gameMode) override;
    void Update(float dt) override;
    void Reset() override;
    void OnStateDetached(CSTATE_Base* state) override;
    void OnStreamReleased(uint32_t streamId) override { ReleaseBuffer(streamId); }

    // A position event: the nearest marker entry within 5 units queues its moment at the point.
    void TriggerAtPosition(const bVector3& point);
    // Queues the moment at the point (an event, the zone scan, a sound message).
    void QueueEvent(uint32_t momentKey, const bVector3& point);
    // Queues the moment at listener 0's camera position.
    void PlayMoment(uint32_t momentKey);
    void StopMoment(uint32_t momentKey);
    // Attaches a free state to the moment without triggering it.
    void PrepareMoment(uint32_t momentKey);
    bool IsMomentPlaying(uint32_t momentKey);
    void SetMomentPauseMode(uint32_t momentKey, int mode);
    // The game's pause (1) or run (0), for every attached state.
    void SetPauseMode(int mode);
    // True unless a state plays the moment and is not yet ready.
    bool IsMomentReady(uint32_t momentKey);
    // The attached state that plays the moment of collection `momentKey`, or null.
    CSTATE_Moment* StateFor(uint32_t momentKey);
    // {channels, buffers} the manager keeps.
    void SetStreamCount(int channels, int buffers);
    // The name of the moment whose state holds the buffer, or "[Unmapped-Moment]".
    const char* GetName(uint32_t bufferId) const;
    // Stops the moment that uses the buffer and forgets the id (the stream goes back).
    void ReleaseBuffer(uint32_t bufferId);

    // A free state for the moment, by the arbitration rules; null when none.
    CSTATE_Moment* GetFreeMomentState(const Sound::MomentData& moment);
    CSTATE_Moment* StatePlaying(const Sound::MomentData& moment) const;
    CSTATE_Moment* MomentStateAt(int i) const;
    // Acquires a stream channel for a state (0 on failure).
    uint32_t AcquireChannel(CSTATE_Moment* state);

    int ChannelCount = 0;
    int BufferCount = 0;
    uint32_t NearestEntry = 0;
    uint32_t PreviousNearestEntry = 0;
    std::vector<Sound::MomentTrigger> MarkerEntries;
    std::vector<Sound::MomentTrigger> ZoneEntries;
    const std::vector<uint32_t>& FreeBuffers() const { return mFreeBuffers; }
    const std::vector<uint32_t>& FreeChannels() const { return mFreeChannels; }

private:
    struct User {
        CSTATE_Moment* state;
        uint32_t id;
    };
    uint32_t Acquire(CSTATE_Moment* state, std::vector<User>& users, std::vector<uint32_t>& freeIds, bool buffers);
    void Queue(const Sound::MomentData& moment, const bVector3& point, const Sound::MomentTrigger* source);
    static void Forget(std::vector<uint32_t>& ids, uint32_t id);
    uint32_t TakeForShrink(std::vector<User>& users, std::vector<uint32_t>& freeIds);

    std::vector<User> mChannelUsers;
    std::vector<User> mBufferUsers;
    std::vector<uint32_t> mChannels, mFreeChannels, mBuffers, mFreeBuffers;
    std::vector<Sound::StreamingManager::StreamRecord*> mBufferRecords;
};

namespace MomentSound {
// The create functions of "CSTATE_Moment" and "SFXObj_Moment", or null.
SndCreateFunc CreateFor(const char* className);
CSTATEMGR_Base* CreateManager();
// The moment manager of the sound globals, or null.
CSTATEMGR_Moment* Manager();
std::string Describe();
} // namespace MomentSound
