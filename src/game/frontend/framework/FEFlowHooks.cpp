#include "game/frontend/framework/FEFlowHooks.h"

#include "game/frontend/public/FEStateManager.h"

#include <cstdio>

namespace {

// A neighbour's flow while the neighbour is not built: it records its request when it starts,
// answers its pause kind, and exits at once (its parent hears of it at the next frame).
class StandInFlow final : public FEStateManager {
public:
    StandInFlow(const char* what, int32_t exitCode, int32_t pauseAnswer)
        : mWhat(what != nullptr ? what : ""), mCode(exitCode), mPauseAnswer(pauseAnswer)
    {
    }
    void Start() override
    {
        FEGetFlowStandInLog().requests.push_back(mWhat);
        std::printf("front end: %s (stand-in flow)\n", mWhat.c_str());
        std::fflush(stdout);
        Exit(mCode);
    }
    bool HandleMessage(int32_t message) override { return mPauseAnswer != 0 && message == mPauseAnswer; }

private:
    std::string mWhat;
    int32_t mCode;
    int32_t mPauseAnswer;
};

} // namespace

FEFlowHooks& FEGetFlowHooks()
{
    static FEFlowHooks hooks;
    return hooks;
}

FEFlowStandInLog& FEGetFlowStandInLog()
{
    static FEFlowStandInLog log;
    return log;
}

FEStateManager* FECreateStandInFlow(const char* what, int32_t exitCode, int32_t pauseAnswer)
{
    return new StandInFlow(what, exitCode, pauseAnswer);
}
