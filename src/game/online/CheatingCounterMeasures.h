#pragma once
// The account's restrictions: the server keeps, per period, whether the player is barred from
// logging in, matchmaking, voice chat and sharing (the statistics LOGIN_BANNED,
// MATCHMAKING_BANNED, VOIP_BANNED and SHARING_BANNED with the period as a hexadecimal suffix).
// They are read once, at the first connection, through four retrievers (periods 1, 16, 4 and 2),
// and turned into one level per context (period 1 → 4, 16 → 3, 4 → 2, 2 → 1; 0 = not
// restricted, the first period found wins). The connection system waits for the evaluation, then
// completes the login or refuses it for a login-restricted account.
#include "game/online/public/IOnline.h"
#include "game/online/OnlineStats.h"

#include <cstdint>
#include <memory>

class CheatingCounterMeasures final : public IRVarRetrieveListener {
public:
    enum Context : int32_t { kLogin = 0, kMatchmaking = 1, kVoice = 2, kSharing = 3 };
    static constexpr int kRetrievers = 4;
    static constexpr uint32_t kPeriods[kRetrievers] = {1, 16, 4, 2};

    static CheatingCounterMeasures* Create();
    static void Destroy();
    static CheatingCounterMeasures* Get();

    // At a connection: an evaluated instance lets the login continue at once; otherwise the four
    // retrievers are requested (allow-offline as given).
    void Refresh(bool allowOffline);
    // The answers of this connection start from none (the levels are kept).
    void ResetAnswers() { mAnswers = 0; }
    // The notice key of a context: "ON_LOGIN_CHEAT_MSG_%d", "ON_MATCHMAKING_CHEAT_MSG_%d",
    // "ON_VOIP_CHEAT_MSG_%d" or (any other context) "ON_SHARING_CHEAT_MSG_%d" with its level.
    uint32_t GetNoticeText(int32_t context) const;
    // The level of a period (0 for a period not read).
    static int32_t PeriodLevel(uint32_t period);

    void OnRetrieved() override;
    void OnRetrieveFailed() override { OnRetrieved(); }

    bool IsEvaluated() const { return mEvaluated; }
    int32_t LoginLevel() const { return mLevels[kLogin]; }
    int32_t MatchmakingLevel() const { return mLevels[kMatchmaking]; }
    int32_t VoiceLevel() const { return mLevels[kVoice]; }
    int32_t SharingLevel() const { return mLevels[kSharing]; }
    int32_t AnswerCount() const { return mAnswers; }
    RVarRetriever* Retriever(int i) { return i >= 0 && i < kRetrievers ? mRetrievers[i].get() : nullptr; }

private:
    CheatingCounterMeasures();
    void Evaluate();

    std::unique_ptr<RVarRetriever> mRetrievers[kRetrievers];
    int32_t mAnswers = 0;
    bool mEvaluated = false;
    int32_t mLevels[4] = {};
};
