#pragma once
// The online front-end screens' commands: matchmaking, leaving an online race, the host's game
// settings, the game room's player list, a player's online statistics (asynchronous: the answer
// comes through the online client's service pass on the game thread) and the terms-of-service
// text. They reach the online layer through Seam<IOnline> (game/online/IOnline.h).
#include "game/online/public/IOnline.h"
#include "game/data/dal/DLCommandObject.h"

#include <cstdint>
#include <functional>

namespace DALOnlineMatchmakingCommands {

// Each runs only while logged in with a matchmaking manager, and calls one operation of the
// manager's current state.
class MatchmakingCommand : public DLCommandObject {
public:
    void Execute() final;

protected:
    MatchmakingCommand(int32_t slot, bool hasArg) : mSlot(slot), mHasArg(hasArg) {}

private:
    int32_t mSlot;
    bool mHasArg;
};

class StartQuickMatch final : public MatchmakingCommand {
public:
    StartQuickMatch() : MatchmakingCommand(0, true) {}
};
class StartPursuitMatchmaking final : public MatchmakingCommand {
public:
    StartPursuitMatchmaking() : MatchmakingCommand(1, true) {}
};
class StartAllModeMatchmaking final : public MatchmakingCommand {
public:
    StartAllModeMatchmaking() : MatchmakingCommand(2, true) {}
};
class StartRandomMatchmaking final : public MatchmakingCommand {
public:
    StartRandomMatchmaking() : MatchmakingCommand(3, true) {}
};
class StartPrivateMatchmaking final : public MatchmakingCommand {
public:
    StartPrivateMatchmaking() : MatchmakingCommand(4, false) {}
};
class ContinueSearchQuickMatch final : public MatchmakingCommand {
public:
    ContinueSearchQuickMatch() : MatchmakingCommand(5, false) {}
};
class CancelQuickMatch final : public MatchmakingCommand {
public:
    CancelQuickMatch() : MatchmakingCommand(7, false) {}
};

// The language key of a matchmaking failure code (taken as unsigned: any code outside 0..12,
// negative ones included, gives 0xA900F925) and its text.
uint32_t MatchmakingErrorKey(int32_t code);
const char* GetMatchmakingErrorText(int32_t code);

} // namespace DALOnlineMatchmakingCommands

namespace DALOnlineCommands {

// Leaves the game room and tells the game the player escaped ("MNotifyEscaped").
class LeaveOnlineRaceCommand final : public DLCommandObject {
public:
    static constexpr uint32_t kMessagePort = 0x20d60dbfu;
    static constexpr uint32_t kNotifyEscaped = 0x72e0831bu;
    static constexpr int32_t kNotifyEscapedSize = 20;
    void Execute() override;
};

// The room owner's settings change; nobody else's.
class UpdateGameSettingsCommand final : public DLCommandObject {
public:
    UpdateGameSettingsCommand(void* s, int32_t a, int32_t b, uint8_t f) : settings(s), valueA(a), valueB(b), flag(f) {}
    void Execute() override;

    void* settings;
    int32_t valueA;
    int32_t valueB;
    uint8_t flag;
};

struct OnlinePlayerInfo {
    static constexpr int kNameCapacity = 32;
    char displayName[kNameCapacity] = {};   // at most 31 characters and a NUL
    uint8_t isHost = 0;
    int32_t playerId = 0;
    int32_t voip = 0;
    uint8_t playerFlag = 0;
    int32_t opponentValue = 0;
    int32_t opponentState = 0;
    uint8_t opponentReady = 0;
    int32_t ping = 0;
};

// The active online game's players, in its list's order; at most 8 (the rest are left out).
class GetOnlinePlayersInfoCommand final : public DLCommandObject {
public:
    static constexpr int kMaxPlayers = 8;
    void Execute() override;

    int32_t playerCount = 0;
    OnlinePlayerInfo players[kMaxPlayers];
};

} // namespace DALOnlineCommands

namespace DALOnlineStats {

// A command that owns an online retrieval and hears its answer.
class RVarRetrieverCommand : public DLCommandObject, public IRVarRetrieveListener {
public:
    using Callback = std::function<void(RVarRetrieverCommand&)>;
    explicit RVarRetrieverCommand(Callback callback) : mCallback(std::move(callback)) {}
    ~RVarRetrieverCommand() override;

    // Slot 1: cancels the running request; status 3 from now on.
    void Cancel() override;
    void OnRetrieved() override;
    void OnRetrieveFailed() override;

    DALOnlineRetriever* retriever = nullptr;

protected:
    void RunCallback();

private:
    Callback mCallback;
};

// A player's nine profile statistics.
class GetUserStatsCommand final : public RVarRetrieverCommand {
public:
    static constexpr int kStatistics = 9;
    GetUserStatsCommand(Callback callback, uint64_t user) : RVarRetrieverCommand(std::move(callback)), userId(user) {}

    void Execute() override;
    void OnRetrieved() override;
    void OnRetrieveFailed() override;
    // The command's user is the logged-in one.
    bool IsLocalUser() const;

    float careerCompletion = 0.0f;
    float highestCareerLevel = 0.0f;
    float rankedRaces = 0.0f;
    float disconnectPercentage = 0.0f;
    float rankedWins = 0.0f;
    float rankedWinPercentage = 0.0f;
    float achievementsUnlocked = 0.0f;
    float bestRankedWinStreak = 0.0f;
    float highestCareerCash = 0.0f;
    uint64_t userId;

private:
    void CopyValues();
};

} // namespace DALOnlineStats

// The listener of the terms-of-service text (slot 1 success with the text, slot 2 failure).
class IOnlineTermsListener {
public:
    virtual ~IOnlineTermsListener() = default;
    virtual void OnTermsOfService(const char* text) = 0;
    virtual void OnTermsOfServiceFailed() = 0;
};

// The online layer's database object: fetches the terms of service.
class OnlineDB {
public:
    static constexpr int32_t kRequestBytes = 512;
    static constexpr int32_t kTimeoutMs = 30000;
    static constexpr int32_t kVersionBytes = 32;
    static constexpr int32_t kTermsBytes = 165000;

    virtual ~OnlineDB() = default;
    // The game's one instance (the terms flows ask through it).
    static OnlineDB& Instance();
    // Sends the request; 0 when the hub or its account service is missing (or the send fails).
    int32_t RequestTermsOfService(IOnlineTermsListener* listener);
    // The answer's handler: failure, or the "tos" text to the listener.
    void OnTermsAnswer(const DALOnlineAnswer& answer);

    IOnlineTermsListener* listener = nullptr;
    char version[kVersionBytes] = {};
};
