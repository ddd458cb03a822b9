#pragma once
// The game-speech module: plays the lines the speech queues choose on the single speech voice,
// drives the radio effect and the speech level through the speech sound object's mixer IO, fades
// and stops lines and frames lines with radio chirps.
//
// Each frame (Service) it reads the voice: while a line plays it keeps the levels current, after
// 3 s records the sentence once, and ends a fade (notifying "SpeechEventFadeDone" once); when the
// line has ended it records and reports the sentence, starts a chirp when the line's data asks for
// one, and releases the event once its sentence lifetime is used up. Then the next chosen event
// plays: an event above priority 100 at once (stopping the line), any other once the voice is idle.
//
// The voice, the sample archive and the chirp splice are behind small interfaces so that the
// module runs headless. Main thread only.
#include <cstdint>
#include <vector>

namespace Speech {

class SpeechEventQueues;
struct ScheduledSpeechEvent;
struct SpeechSampleNode;

// The "GameSpeech voice": one streamed player of the bank archive.
class ISpeechVoice {
public:
    virtual ~ISpeechVoice() = default;
    // Queues `length` bytes of the archive from `position`; the seconds of everything queued.
    virtual float Stream(uint64_t position, uint32_t length) = 0;
    // The game clock in seconds. A voice whose device mixes in real time ends its lines by this
    // clock (the seconds of their phrases' samples), so what the game hears of a line's end is the
    // same on every run however far the device's mixing has got.
    virtual void SetClock(double seconds) { (void)seconds; }
    // The play position in seconds; -1 while nothing is loaded.
    virtual float Position() const = 0;
    // The end query: true once the stream has played `seconds`.
    virtual bool AtEnd(float seconds) const = 0;
    virtual bool PlayFlag() const = 0;
    virtual void Stop() = 0;
    virtual void SetPaused(bool paused) = 0;
    // The line gain (0..1), the radio-effect send level (0..1) and the pan angle in degrees.
    virtual void SetLevels(float gain, float radioSend, float panDegrees) = 0;
    // The meter's reading, 0..1.
    virtual float Meter() const = 0;
};

// Makes the voice on first use and finds a phrase set's sample data in the bank archive.
class ISpeechOutput {
public:
    virtual ~ISpeechOutput() = default;
    virtual ISpeechVoice* CreateVoice() = 0;
    // The archive position of the sample data of a phrase set; false when the archive lacks it.
    virtual bool FindSampleData(uint32_t bankHandle, uint64_t* position) = 0;
    // The index of a phrase set's bank in the bank table; -1 when it has none.
    virtual int BankIndex(uint32_t bankHandle) const { (void)bankHandle; return -1; }
    // Starts a chirp of the police-radio chirp bank (entry 0..21, clamped by the splicer); false
    // when none could start.
    virtual bool StartChirp(int entry) = 0;
    // Whether the chirp started last still plays; updates its volume (0..1) while it does.
    virtual bool UpdateChirp(float volume) = 0;
    virtual void DestroyChirp() = 0;
    // Starts reading the speech banks for the scheduler channel `channel`; whether they are
    // loaded and registered.
    virtual void LoadBanks(int channel) { (void)channel; }
    virtual bool BanksLoaded() const { return false; }
};

// The speech sound object's mixer IO as the module reads and writes it.
struct SpeechMixIO {
    static constexpr int kOutputs = 16;
    static constexpr int kInputs = 8;
    int32_t outputs[kOutputs] = {};
    int32_t inputs[kInputs] = {};
};

class GameSpeech {
public:
    enum Flag : uint32_t {
        kLoaded = 0x1,
        kSuspended = 0x2,
        kForcedInterrupt = 0x4,
        kPlaying = 0x8,
        kSentenceReported = 0x10,
        kRadioEffect = 0x20,
        kChirpsWanted = 0x800,
        kFading = 0x1000,
    };
    static constexpr int kPriorityInterrupt = 100;
    static constexpr float kRecordAfterSeconds = 3.0f;
    static constexpr int kChirpEntries = 22;
    static constexpr int kMeterValues = 25;

    GameSpeech(SpeechEventQueues& queues, ISpeechOutput& output);
    ~GameSpeech();
    GameSpeech(const GameSpeech&) = delete;
    GameSpeech& operator=(const GameSpeech&) = delete;

    // Set output: the speech sound object's mixer IO (null: none).
    void SetSpeechObject(SpeechMixIO* io) { mIO = io; }
    SpeechMixIO* SpeechObject() const { return mIO; }
    void SetSpeechOn(bool on) { mSpeechOn = on; }
    void SetVoiceGains(const float* gains, int count);

    // Module slot 1: keeps the load value (the scheduler channel of the speech bank) and starts
    // loading the banks; bit 0 (loaded) is set once they are registered.
    void Load(int value);
    int LoadValue() const { return mLoadValue; }
    // Module slots: service (9), pause and resume (19, 20), stop all (21), fade (22), end query (23).
    void Service();
    void Pause();
    void Resume();
    void StopAll();
    void Fade(float seconds);
    bool EndQuery(float seconds);
    void PlayNext();
    void Play(ScheduledSpeechEvent* event);
    // Gives the voice the game clock its line ends follow.
    void SyncVoiceClock();
    // The line gain of a voice type from the object's outputs (0 without the object).
    int VoiceGain(int voiceType) const;

    uint32_t Flags() const { return mFlags; }
    bool IsPlaying() const { return (mFlags & kPlaying) != 0; }
    ScheduledSpeechEvent* Current() const { return mCurrent; }
    int32_t LastFinished() const { return mLastFinished; }
    bool HasVoice() const { return mVoice != nullptr; }
    bool ChirpPlaying() const { return mChirp; }
    int LinesPlayed() const { return mLinesPlayed; }
    int LinesChosen() const { return mLinesChosen; }
    int ChirpsStarted() const { return mChirpsStarted; }
    int FadesDone() const { return mFadesDone; }

    // Told of every line that starts playing as a sentence: the event, its seconds on the voice and
    // the bank index of its first phrase (-1 when unknown).
    using LineStartedListener = void (*)(void* context, const ScheduledSpeechEvent& event, float seconds, int bank);
    void SetLineStartedListener(LineStartedListener listener, void* context)
    {
        mLineStarted = listener;
        mLineStartedContext = context;
    }

private:
    int32_t Now() const;
    float SecondsSince(int32_t stamp) const;
    void StartChirp();
    void LineEnded();
    void LinePlaying();
    void EndFade();
    void DropFinishedSamples();
    void PublishView();
    void Notify(uint32_t port, ScheduledSpeechEvent* event);

    SpeechEventQueues& mQueues;
    ISpeechOutput& mOutput;
    ISpeechVoice* mVoice = nullptr;
    SpeechMixIO* mIO = nullptr;
    bool mSpeechOn = true;
    uint32_t mFlags = 0;
    int mLoadValue = 0;
    ScheduledSpeechEvent* mCurrent = nullptr;
    ScheduledSpeechEvent* mWaiting = nullptr; // chosen, waiting for the voice to be idle
    std::vector<SpeechSampleNode*> mPlaying;
    bool mPlayingMark = false;
    int32_t mSentenceStart = 0;
    int32_t mLastFinished = 0;
    int32_t mFadeStart = 0;
    float mFadeSeconds = 0.0f;
    int32_t mRadioLevel = 0;
    int mVoiceType = 0;
    float mTotal = 0.0f;
    float mRemaining = -1.0f;
    float mPlayed = 0.0f;
    float mMeter[kMeterValues] = {};
    int mMeterNext = 0;
    int mMeterCount = 0;
    float mGains[12] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    bool mChirp = false;
    uint32_t mChirpSeed = 0x43485250u;
    int mLinesPlayed = 0;
    int mLinesChosen = 0;
    int mChirpsStarted = 0;
    int mFadesDone = 0;
    LineStartedListener mLineStarted = nullptr;
    void* mLineStartedContext = nullptr;
};

} // namespace Speech
