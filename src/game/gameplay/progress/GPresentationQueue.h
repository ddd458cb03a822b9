#pragma once
// The career presentation queue (GCareerPresentationQ): what waits to be shown when play allows
// it, never in the middle of a race, a pursuit or a loading pause. Movies and voice-overs queued by
// the logic graph live as rows of the CareerPresentationQueue table (status 0 not queued, 1
// queued, 2 presented); a direct movie, a voice-over moment, the pink-slip screen, the autosave
// and the career-complete moment are held in memory. The career object steps the queue once per
// gameplay update; each step starts at most one presentation. The seven flags are rebuilt from
// the table after a career load (ReloadFlags). What the queue asks of the rest of the game goes
// through GPresentationServices.
#include <cstddef>
#include <cstdint>

class GPresentationServices {
public:
    virtual ~GPresentationServices() = default;
    static GPresentationServices& Get();
    // Null puts the default back.
    static void Install(GPresentationServices* services);

    // A current hub exists and accepts presentations.
    virtual bool HubAcceptsPresentations();
    // GManager::IsPresentationAllowed (false without a gameplay manager).
    virtual bool IsPresentable();
    // GRK3Game::IsAnnouncing (false without a career object).
    virtual bool IsAnnouncing();
    // The current hub's GameMode (0 without one).
    virtual int CurrentGameMode();
    // The race database holds parameters for the event key.
    virtual bool RaceDatabaseHolds(uint32_t eventKey);
    // IRaceNowManager::RemindRace when the race-now manager exists.
    virtual void RemindRace(float delay, uint32_t eventKey);
    // The career object's location and subtitle tags with its flasher flag set.
    virtual void SetCareerPhoneCall(uint32_t locationTag, uint32_t subtitleTag);
    // The presentation events: EPlayRaceMovie, EShowPostMission, EVoiceOverMoment, EAutoSave.
    virtual void PlayMovie(const char* name);
    virtual void ShowPostMission(const char* text);
    virtual void VoiceOverMoment(uint32_t momentKey, uint32_t line, uint8_t flag);
    virtual void AutoSave();
    // FEIsMemcardBusy, as the front end answers it.
    virtual bool MemcardBusy();
};

class GCareerPresentationQ {
public:
    enum Type : int { kMovie = 0, kVoiceOver = 1, kDirectMovie = 2, kMoment = 3 };
    enum Status : int { kNotQueued = 0, kQueued = 1, kPresented = 2 };
    // Flag numbers as the career object asks for them (GCareerServices::PresentationFlag).
    enum Flag : int {
        kFlagDirectMovie = 1,
        kFlagMoment = 2,
        kFlagQueuedMovies = 3,
        kFlagPinkSlip = 4,
        kFlagQueuedVoiceOvers = 5,
        kFlagAutoSave = 6,
        kFlagCareerComplete = 7,
    };
    static constexpr size_t kTextChars = 32;      // buffers of 31 characters and the terminator
    static constexpr size_t kPinkSlipChars = 128; // 127 characters and the terminator
    static constexpr const char* kPinkSlipScreen = "PINK_SLIP";

    // The queue of the career object (created and destroyed with it).
    static GCareerPresentationQ* Create();
    static void Destroy();
    static GCareerPresentationQ* Get() { return sInstance; }
    GCareerPresentationQ();
    GCareerPresentationQ(const GCareerPresentationQ&) = delete;
    GCareerPresentationQ& operator=(const GCareerPresentationQ&) = delete;

    // Requests. Dropped for an empty text, or without a current hub that accepts presentations.
    void QueueEntry(const char* text, int type);
    void SetMoment(const char* voiceOver, int line, uint32_t eventKey, float delay, int priority, int type,
                   int locationTag, int subtitleTag);
    // The pink-slip screen with its car text (127 characters at most), the career-complete moment
    // and a deferred autosave.
    void SetPinkSlip(const char* carText);
    void SetCareerCompletePending() { mCareerCompletePending = true; }
    void SetAutoSavePending() { mAutoSavePending = true; }
    // Rows that the logic graph queued itself (status 1) raise these.
    void SetQueuedMoviesPending() { mQueuedMoviesPending = true; }
    void SetQueuedVoiceOversPending() { mQueuedVoiceOversPending = true; }

    // Questions of the table and the flags.
    bool HasPending(int type);
    int CountPending(int type);
    bool IsPresented(uint32_t entryKey, int type);
    // The next entry of a type, its row marked presented: the direct movie for types 0 and 2 while
    // one waits; null for type 3; else the first queued row's text in priority order (empty when
    // none matched). The text lives in the queue's buffer until the next call.
    const char* GetNext(int type);
    // 1 when the table write ran (or the type lives in memory), 0 when it failed.
    int MarkPresented(uint32_t entryKey, int type);
    int GetLocationTag(const char* text, int type);
    int GetSubtitleTag(const char* text, int type);
    void ReloadFlags();
    bool IsBusy() const;
    // The flag of a number (1..7 as in Flag); false for any other number.
    bool GetFlag(int flag) const;
    // One presentation step (see GPresentationQueue.cpp for the order).
    void Update();

    // Every row's status back to 0 (a new career).
    static bool ResetTable();

    const char* GetDirectMovie() const { return mDirectMovie; }
    const char* GetMomentVoiceOver() const { return mMomentVoiceOver; }
    const char* GetPinkSlipCar() const { return mPinkSlipCar; }
    int GetMomentLine() const { return mMomentLine; }
    uint32_t GetMomentEventKey() const { return mMomentEventKey; }
    float GetMomentDelay() const { return mMomentDelay; }
    int GetMomentLocationTag() const { return mMomentLocationTag; }
    int GetMomentSubtitleTag() const { return mMomentSubtitleTag; }

private:
    // Copies at most kTextChars - 1 characters and the terminator.
    static void CopyText(char* buffer, size_t size, const char* text);
    // Whether a row of query 45 has the type and status.
    static bool AnyRow(int type, int status);
    static bool WriteStatus(int status, int type, uint32_t key);

    bool mDirectMoviePending = false;
    bool mMomentPending = false;
    bool mQueuedMoviesPending = false;
    bool mPinkSlipPending = false;
    bool mQueuedVoiceOversPending = false;
    bool mAutoSavePending = false;
    bool mCareerCompletePending = false;
    char mDirectMovie[kTextChars] = {};
    char mMomentVoiceOver[kTextChars] = {};
    char mNextEntry[kTextChars] = {};
    char mPinkSlipCar[kPinkSlipChars] = {};
    int mMomentLine = 0;
    uint32_t mMomentEventKey = 0;
    float mMomentDelay = 0.0f;
    int mMomentLocationTag = 0;
    int mMomentSubtitleTag = 0;

    static inline GCareerPresentationQ* sInstance = nullptr;
};
