#include "game/online/CheatingCounterMeasures.h"

#include "game/core/string/bStringHash.h"
#include "game/online/ConnectionSys.h"

#include <cstdio>

namespace {

CheatingCounterMeasures* gCheatingCounterMeasures = nullptr;

// The statistic of each context, in context order.
constexpr int kCcmStatistics[4] = {18 /* LOGIN_BANNED */, 19 /* MATCHMAKING_BANNED */, 21 /* VOIP_BANNED */,
                                   20 /* SHARING_BANNED */};

} // namespace

CheatingCounterMeasures::CheatingCounterMeasures()
{
    for (int i = 0; i < kRetrievers; ++i) {
        mRetrievers[i] = std::make_unique<RVarRetriever>();
        mRetrievers[i]->SetOwnerCount(1);
        mRetrievers[i]->Init(4, this, kPeriods[i], nullptr, 1);
        mRetrievers[i]->SetAllowOffline(true);
    }
}

CheatingCounterMeasures* CheatingCounterMeasures::Create()
{
    if (gCheatingCounterMeasures == nullptr)
        gCheatingCounterMeasures = new CheatingCounterMeasures();
    return gCheatingCounterMeasures;
}

void CheatingCounterMeasures::Destroy()
{
    delete gCheatingCounterMeasures;
    gCheatingCounterMeasures = nullptr;
}

CheatingCounterMeasures* CheatingCounterMeasures::Get() { return gCheatingCounterMeasures; }

int32_t CheatingCounterMeasures::PeriodLevel(uint32_t period)
{
    switch (period) {
    case 1: return 4;
    case 16: return 3;
    case 4: return 2;
    case 2: return 1;
    default: return 0;
    }
}

void CheatingCounterMeasures::Refresh(bool allowOffline)
{
    if (mEvaluated) {
        if (ConnectionSys* cs = ConnectionSys::Get())
            cs->CompleteLogin(mLevels[kLogin] != 0);
        return;
    }
    mAnswers = 0;
    for (int i = 0; i < kRetrievers; ++i) {
        RVarRetriever& r = *mRetrievers[i];
        r.SetAllowOffline(allowOffline);
        if (r.KeyCount() == 0 || r.IsComplete()) {
            for (int stat : kCcmStatistics)
                r.SetKeyWithSuffix(stat, kPeriods[i]);
        }
    }
    // Requested after all four are set up: an answer that fails at once still counts in order.
    for (int i = 0; i < kRetrievers && !mEvaluated; ++i)
        if (mRetrievers[i])
            mRetrievers[i]->Request();
}

void CheatingCounterMeasures::OnRetrieved()
{
    ++mAnswers;
    if (mAnswers == kRetrievers && !mEvaluated)
        Evaluate();
}

void CheatingCounterMeasures::Evaluate()
{
    for (int i = 0; i < kRetrievers; ++i) {
        if (!mRetrievers[i])
            continue;
        for (int context = 0; context < 4; ++context) {
            const float value = mRetrievers[i]->GetValueWithSuffix(0, kCcmStatistics[context], kPeriods[i]);
            if (value == 1.0f && mLevels[context] == 0)
                mLevels[context] = PeriodLevel(kPeriods[i]);
        }
    }
    mEvaluated = true;
    // The retrievers are done with; the one answering now is freed after its call returns.
    for (int i = 0; i < kRetrievers; ++i)
        if (mRetrievers[i] && !mRetrievers[i]->IsPending())
            mRetrievers[i]->Destroy();
    if (ConnectionSys* cs = ConnectionSys::Get())
        cs->CompleteLogin(mLevels[kLogin] != 0);
}

uint32_t CheatingCounterMeasures::GetNoticeText(int32_t context) const
{
    const char* format = "ON_SHARING_CHEAT_MSG_%d";
    int32_t level = mLevels[kSharing];
    switch (context) {
    case kLogin: format = "ON_LOGIN_CHEAT_MSG_%d", level = mLevels[kLogin]; break;
    case kMatchmaking: format = "ON_MATCHMAKING_CHEAT_MSG_%d", level = mLevels[kMatchmaking]; break;
    case kVoice: format = "ON_VOIP_CHEAT_MSG_%d", level = mLevels[kVoice]; break;
    default: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, format, level);
    return bStringHash(text);
}
