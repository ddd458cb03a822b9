#pragma once
// Three small online services. OnlineServerVariables reads the values the server keeps for the
// player (skill level, disconnect percentage, virus, web cash, race finishes, online ranked wins)
// and for the whole title (community race day, cash reward seed) through two statistic
// retrievers. OnlineWebCash pays web cash granted on the server into the career before a save.
// Telemetry sends a play-time event before every save; SendTelemetryEvent sends one coded event
// (a category and an event code, four characters each) with a text of at most 15 characters.
#include "game/data/save/MemcardSavable.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineStats.h"

#include <cstdint>

class OnlineServerVariables final {
public:
    static constexpr uint64_t kGlobalOwner = 1862008;
    static constexpr int32_t kGlobalOwnerType = 11;

    static OnlineServerVariables* Create();
    static void Destroy();
    static OnlineServerVariables* Get();

    // Both retrievers requested again (the allow-offline flag as given).
    void Refresh(bool allowOffline);
    // A retriever's answer: the values it holds (the defaults when it holds none), valid or not.
    void Update(const RVarRetriever& retriever, bool valid);

    bool UserValuesValid() const { return mUserValid; }
    bool GlobalValuesValid() const { return mGlobalValid; }
    int32_t CommunityRaceDay() const { return mCommunityRaceDay; }
    int32_t CashRewardSeed() const { return mCashRewardSeed; }
    int32_t SkillLevel() const { return mSkillLevel; }
    float DisconnectPercentage() const { return mDisconnectPercentage; }
    int32_t Virus() const { return mVirus; }
    float WebCash() const { return mWebCash; }
    void SetWebCash(float amount) { mWebCash = amount; }
    int32_t RaceFinishes() const { return mRaceFinishes; }
    int32_t OnlineRankedWins() const { return mOnlineRankedWins; }
    RVarRetriever& UserRetriever() { return mUser; }
    RVarRetriever& GlobalRetriever() { return mGlobal; }

private:
    // Each retriever's answers come to the variables through a listener of its own.
    struct Answer final : IRVarRetrieveListener {
        OnlineServerVariables* owner = nullptr;
        RVarRetriever* retriever = nullptr;
        void OnRetrieved() override { owner->Update(*retriever, true); }
        void OnRetrieveFailed() override { owner->Update(*retriever, false); }
    };
    OnlineServerVariables();
    void AddKeys();

    RVarRetriever mUser;
    RVarRetriever mGlobal;
    Answer mUserAnswer;
    Answer mGlobalAnswer;
    bool mUserValid = false;
    bool mGlobalValid = false;
    int32_t mCommunityRaceDay = 0;
    int32_t mCashRewardSeed = 0;
    int32_t mSkillLevel = 0;
    float mDisconnectPercentage = 0.0f;
    int32_t mVirus = 0;
    float mWebCash = 0.0f;
    int32_t mRaceFinishes = 0;
    int32_t mOnlineRankedWins = 0;
};

class OnlineWebCash final : public Qv::Memcard::IMemcardNotifiable {
public:
    static constexpr uint32_t kNoticeKey = 0x715DDFEFu;
    static constexpr int32_t kChyronKind = 8;
    static constexpr int32_t kCareerCashValue = 6006;

    static OnlineWebCash* Create();
    static void Destroy();
    static OnlineWebCash* Get();

    // While logged in with both sets of server values valid: the whole part of the web cash is
    // paid into the career (with a chyron), and the server's value is set back to 0.
    void BeforeSave() override;
    void AfterLoad() override {}
    int32_t LastPaid() const { return mLastPaid; }

private:
    OnlineWebCash() = default;
    int32_t mLastPaid = 0;
};

class Telemetry final : public Qv::Memcard::IMemcardNotifiable {
public:
    static Telemetry* Create();
    static void Destroy();
    static Telemetry* Get();

    // (TIME, GAME, "%08X~%06X" of the start time and the seconds since the last save).
    void BeforeSave() override;
    void AfterLoad() override {}
    uint32_t StartTime() const { return mStartTime; }
    uint32_t LastSaveTime() const { return mLastSaveTime; }

    // The clock in seconds (the system's time by default; tests inject theirs).
    using Clock = uint32_t (*)();
    static void SetClock(Clock clock);

private:
    Telemetry();
    uint32_t mStartTime = 0;
    uint32_t mLastSaveTime = 0;
};

// The four-character codes of the category and event tables (0 outside them).
uint32_t TelemetryCategoryCode(int index);
uint32_t TelemetryEventCode(int index);
constexpr int kTelemetryCategories = 13;
constexpr int kTelemetryEvents = 72;

// Formats into 16 characters (15 used; an empty result becomes "-") and sends through the client's
// telemetry manager (nothing without one). The text sent, for tests, through the observer below.
void SendTelemetryEvent(int category, int event, const char* format, ...) __attribute__((format(printf, 3, 4)));
using TelemetrySendObserver = void (*)(uint32_t category, uint32_t event, const char* text);
void SetTelemetrySendObserver(TelemetrySendObserver observer);

// The end-of-race report of an online race.
struct RaceTelemetryFigures {
    int32_t roomValue = 0;    // the room's value A
    int32_t stats[8] = {};    // race statistics; 2 to 7 are used
    int32_t remotePlayers = 0;
    int32_t directPlayers = 0;
};
void SendRaceTelemetry(const RaceTelemetryFigures& figures);
