#pragma once
// The countdown before a race start, and the hurry-up timer that the scripts start and stop by
// message. Both are owned by the race status. What they do to the rest of the game (staging the
// racers, the barriers, the scene player, the HUD, the audio flag, the flashers) goes through
// GRaceCountdownServices, so tests record it; the default services reach the game.
#include <cstdint>

class GRuntimeInstance;
namespace Pellian {
struct Message;
}

class GRaceCountdownServices {
public:
    virtual ~GRaceCountdownServices() = default;
    virtual void SetAllStaging(bool on);
    virtual void EnableBarriers();
    virtual void SetAudioFlag(const char* flag, bool on);
    // Plays the countdown scene at the track layout's "racestart" marker.
    virtual void PlayNIS(const char* scene, int cameraTrack, uint32_t trackLayoutKey);
    // Runs blocking service frames until the player's HUD exists, then queues the HUD countdown.
    virtual void ShowHudCountdown();
    // Queues the hurry-up flasher of every local human racer with the remaining time.
    virtual void ShowHurryUpFlashers(float remaining);
    virtual void HideHurryUpFlashers();
    // Posts a message to the "Gameplay" port (queued).
    virtual void Post(Pellian::Message* message);

    // The installed services (the default ones when none is installed); null restores them.
    static GRaceCountdownServices& Get();
    static void Install(GRaceCountdownServices* services);
};

// What the countdown reads of the race activity's data.
struct GCountdownData {
    bool rollingStart = false;
    bool doCountdown = false;
    const char* countdownNIS = "";
    int countdownCameraTrack = 0;
    uint32_t trackLayoutKey = 0;
    // Read from an activity runtime instance (its RollingStart, DoCountdown, CountdownNIS,
    // CountdownCameraTrack and TrackLayout attributes); all unset for null.
    static GCountdownData From(GRuntimeInstance* activity);
};

class GCountDownBehaviour {
public:
    enum Mode : int { kNone = 0, kNIS = 1, kHud = 2 };

    GCountDownBehaviour() = default;
    // Removes the four message handlers.
    virtual ~GCountDownBehaviour();
    GCountDownBehaviour(const GCountDownBehaviour&) = delete;
    GCountDownBehaviour& operator=(const GCountDownBehaviour&) = delete;

    virtual void DoCountDown(const GCountdownData& data, bool allowNIS);
    virtual int ChooseCountdown(const GCountdownData& data, bool allowNIS) const;
    virtual void Reset();

    // Enables the barriers, clears "eNIS_321GO", releases staging; posts MCountdownComplete when
    // asked; marks the countdown done. Nothing once done.
    void Complete(bool post);
    // The same without the message.
    void Abort();
    bool IsDone() const { return mDone != 0; }
    bool IsNISPlaying() const { return mNISPlaying != 0; }
    bool IsSubscribed() const { return mHandlers[0] != 0; }

private:
    void PlayNISCountdown(const GCountdownData& data);
    void ShowHudCountdown();
    void Subscribe();
    void OnNISComplete(const Pellian::Message& message);
    void OnCountdownDone(const Pellian::Message& message);
    void OnAbort(const Pellian::Message& message);

    uint32_t mHandlers[4] = {}; // MNISComplete, MCountdownDone, MNotifyRaceAbandoned, MRestartRace
    uint8_t mNISPlaying = 0;
    uint8_t mDone = 0;
};

class GRaceHurryUpTimer {
public:
    // Subscribes to MStartHurryUpTimer and MStopHurryUpTimer.
    GRaceHurryUpTimer();
    ~GRaceHurryUpTimer();
    GRaceHurryUpTimer(const GRaceHurryUpTimer&) = delete;
    GRaceHurryUpTimer& operator=(const GRaceHurryUpTimer&) = delete;

    // A start while running is ignored.
    void Start(float seconds, bool finishOnExpiry);
    // Hides the flashers and stops.
    void Stop();
    // The first step of the race status's update: counts down, shows the flashers while time
    // remains, and after expiry posts MNotifyRaceFinished (reason 2) on every update until stopped
    // when it finishes the race.
    void Update(float dt);
    bool IsRunning() const { return mRunning != 0; }
    bool FinishesOnExpiry() const { return mFinishOnExpiry != 0; }
    float GetRemaining() const { return mRemaining; }

private:
    void OnStart(const Pellian::Message& message);
    void OnStop(const Pellian::Message& message);

    uint32_t mStartHandler = 0;
    uint32_t mStopHandler = 0;
    uint8_t mRunning = 0;
    uint8_t mFinishOnExpiry = 0;
    float mRemaining = 0.0f;
};
