#pragma once
// SoundAI: the speech system's simulation activity, the one object that lives while police-radio
// speech can be heard in a race (class name "SoundAI", made by the activity factory; the player
// and the cop manager each ask for it, and it lives until both have released it).
//
// It owns the pursuit radio (pursuit tracking, the cop list and its voice actors, the suspect
// monitor and the flows) and drives it with two simulation tasks: the fast task every 0.1 s runs
// the tracking, the cop upkeep, the suspect monitor and the flows; the slow task every 0.25 s runs
// the road-block flow and then pumps the speech event queues. Once speech is terminated (flag
// 0x80) neither task runs the flows, but the slow task still pumps the queues. It listens to the
// collisions of the vehicles attached to it and turns rams of a voiced police car into radio
// lines, and hears six messages (termination, an AI racer busted, a race restart, infractions,
// unspawned cops and blown tyres).
//
// What it needs of the speech system (queues, radio, actor pool, the dispatcher, the tuning and
// the world view) comes from the host the speech system installs at start-up. Main thread only.
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimServices.h"
#include "game/speech/VoiceActors.h"
#include "game/speech/SpeechRadioWorld.h"
#include "game/speech/SpeechRam.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pellian {
struct Message;
}

namespace Speech {

class IVoiceActorPool;
class PursuitRadio;
class SpeechEventQueues;

// What the activity asks of the speech system that hosts it.
class ISoundAIHost {
public:
    virtual ~ISoundAIHost() = default;
    // Audio and speech are on (the activity is made only then).
    virtual bool SpeechOn() const = 0;
    virtual SpeechEventQueues& Queues() = 0;
    virtual IRadio& Radio() = 0;
    virtual IVoiceActorPool& Pool() = 0;
    virtual RadioVoice& Dispatcher() = 0;
    virtual const SpeechTuning& Tuning() const = 0;
    // Fills the world view before a fast task.
    virtual void GatherWorld(RadioWorld& world) = 0;
    // The game-speech module stops all playback (nothing without a module).
    virtual void StopAllPlayback() = 0;
    // The game-speech module fades the line out over `seconds` and then notifies the port
    // "SpeechEventFadeDone" (at once when nothing plays).
    virtual void FadeOut(float seconds) = 0;
    // The seconds since the module last played (0 while it plays or without a module).
    virtual float SilenceSeconds() const = 0;
    // The game clock in ticks of 1/4000 s.
    virtual int32_t Clock() const = 0;
    // What the host's voice actors read of the activity when they build their lines (null: the
    // host keeps none).
    virtual VoiceLineContext* LineContext() { return nullptr; }
};

} // namespace Speech

class SoundAI final : public Sim::Activity, public Sim::Collision::IListener {
public:
    static constexpr const char* kClassName = "SoundAI";
    static constexpr int32_t kFastPhase = 22;
    static constexpr int32_t kSlowPhase = 6;
    static constexpr float kFastPeriod = 0.1f;
    static constexpr float kSlowPeriod = 0.25f;
    // The termination message type, sent to the gameplay port, and the gameplay port's key.
    static constexpr uint32_t kTerminateType = 0xCE28AB70u;
    static constexpr uint32_t kGameplayPort = 0x20D60DBFu;

    // The host every later activity uses (null: no activity can be made).
    static void SetHost(Speech::ISoundAIHost* host);
    static Speech::ISoundAIHost* Host();
    // The factory's creator: none unless the host says speech is on and at most one local player
    // exists; a live activity is returned again with one more reference.
    static SoundAI* Create();
    // The live activity, or null.
    static SoundAI* Get();

    ~SoundAI() override;

    // One reference less; the last one hands the activity to the collector.
    void Release() override;
    int RefCount() const { return mRefs; }

    bool OnTask(int32_t task, float dt) override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;
    void OnCollision(const Sim::Collision::Info& collision) override;

    // The two tasks' work, also run directly by tests.
    void RunFastTask();
    void RunSlowTask();
    void UpdateLineContext();
    // Every speech state of a pursuit starts over.
    void ResetFlows();
    // A bust completed: the queues are cleared and the dispatcher acknowledges the arrest.
    void OnBustCompleted();
    // The ram reaction of a voiced police car `cop` rammed by (or ramming) the player's car with
    // strength s and geometry `ram`: the opening is restarted at its report in speech mode 1, and
    // in the pursuit modes the car's unit says the ram's line. `suppressed` holds the line back
    // (a road block holds the car, or the player is on the pedals).
    void OnPlayerRam(uint32_t cop, float strength, const Speech::RamGeometry& ram, bool suppressed);
    // A collision of `body` with the world at strength s (1.0 = 100 mph).
    void OnWorldCollision(uint32_t body, float strength);
    // The player's car `suspect` hit `other`, which no unit voices, the closing speeds summing to
    // `speedSum` (m/s); f places the sum between the tuning's two hit speeds (0 to 1). A hit that
    // cost the car more than the braking loss of its speed stamps the ram. A prop hit while no
    // pursuit runs adds the prop's damage value to the behaviour counts. A traffic or parked car:
    // the observer notes a civilian hit (with the nearest unit in contact as its reporter), the
    // traffic hears of it on the port "Traffic" (its horn), and a hit of f at the traffic-hit
    // strength or more counts toward the 911 report; a hit on one of gameplay's special vehicles
    // that hard is its own observation. Another player's car is an observation of its own, and a
    // racer's too, which also stamps the crash. A hit while a cinematic plays clears the counts
    // instead.
    void OnSuspectHit(ISimable* suspect, ISimable* other, float speedSum);
    // The player's car against the world at strength s: the ram stamp when the hit cost the car
    // more than the braking loss of its speed, and in an engaged pursuit of speech mode 2 a random
    // engaged unit in contact reports it (the observer's world observation).
    void OnSuspectWorldHit(ISimable* suspect, float speedSum);
    // The ram stamp: set by a ram of a unit and by a hit that cost the suspect's car much of its
    // speed; the observer's braking watch takes no slowdown soon after it for braking.
    void StampRam();

    // A moment voice-over line (moment speech id d, parameter p). With waitForRadio while the radio
    // is busy the speech fades out over 0.75 s and the line waits as the pending moment, said once
    // the fade has ended. After a mission restart the intro line ("M01" with 256) is skipped once.
    void PlayMoment(int32_t speechId, uint32_t parameter, bool waitForRadio);
    // The fade-done notice: the pending moment is said without waiting again.
    void PlayPendingMoment();
    bool HasPendingMoment() const { return mPending.waiting; }
    void SetIntroRestart(bool on) { mIntroRestart = on; }
    // A jump of the suspect's car (its flight time as length, and its height): with a cop in contact
    // and both measures at their tuning thresholds or above, the nearest cop in contact remarks.
    void OnSuspectJump(float length, float height);
    // A cinematic starts: the interactive music hears it on the port "NisStart".
    void OnNisStart();
    Speech::RadioVoice& MomentVoice() { return mMoment; }

    Speech::PursuitRadio& Radio() { return *mRadio; }
    Speech::RadioWorld& World() { return mWorld; }
    int FastTasks() const { return mFastTasks; }
    int SlowTasks() const { return mSlowTasks; }
    int RamLines() const { return mRamLines; }
    // Lines the chatter posted while the radio was silent.
    int ChatterLines() const { return mChatterLines; }
    // Over the activity's life, across the fresh radios its flow resets make: the pursuits the
    // radio followed and the pursuit-flow states it entered.
    int PursuitsFollowed() const;
    int PursuitStatesEntered() const;
    int Collisions() const { return mCollisions; }
    int32_t LastRamStamp() const { return mLastRam; }
    // The stamp of the suspect's latest hit on a racer (0 before any).
    int32_t LastCrashStamp() const { return mLastCrash; }
    // The suspect's hits on traffic and parked cars, and the "Traffic" notices posted of them.
    int TrafficHits() const { return mTrafficHits; }
    uint32_t LastRammedCar() const { return mLastRammed; }

private:
    explicit SoundAI(Speech::ISoundAIHost& host);
    void Register();
    void OnTerminate(const Pellian::Message& message);
    void OnArrest(const Pellian::Message& message);
    void OnRestartRace(const Pellian::Message& message);
    void OnInfraction(const Pellian::Message& message);
    void OnUnspawnCop(const Pellian::Message& message);
    // Whether the standing road block holds the car, and the smackable record a road block's
    // piece is made of (0 for anything else).
    bool RoadBlockHolds(uint32_t handle) const;
    static uint32_t RoadBlockPieceKey(ISimable* object);
    void OnTireBlown(const Pellian::Message& message);
    void OnFadeDone(const Pellian::Message& message);
    void SetNow();

    struct PendingMoment {
        bool waiting = false;
        int32_t speechId = 0;
        uint32_t parameter = 0;
    };

    Speech::ISoundAIHost& mHost;
    std::unique_ptr<Speech::PursuitRadio> mRadio;
    Speech::RadioWorld mWorld;
    int mRefs = 1;
    int32_t mFastTask = 0;
    int32_t mSlowTask = 0;
    Speech::VoiceLineContext mMomentContext;
    Speech::MomentVOVoiceActor mMoment;
    uint32_t mHandlers[6] = {};
    uint32_t mFadeDoneHandler = 0;
    PendingMoment mPending;
    bool mIntroRestart = false;
    std::vector<ISimable*> mListened;
    int32_t mLastRam = 0;
    int32_t mLastCollisionLine = 0;
    int32_t mLastCrash = 0;
    int mTrafficHits = 0;
    uint32_t mLastRammed = 0;
    int mFastTasks = 0;
    int mSlowTasks = 0;
    int mRamLines = 0;
    int mChatterLines = 0;
    int mPursuitsBefore = 0;
    int mStatesBefore = 0;
    int mCollisions = 0;
};
