#pragma once
// Two small flows about another online player: the profile (screen 24, "PlayerProfile") fetches
// the player's online statistics and shows them; the feedback (screen 25, "PlayerFeedback")
// reports the player with one of six kinds. The game room, the messenger and the leaderboard open
// them as children.
#include "game/data/commands/OnlineCommands.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QvMessengerUser;

namespace FE {

// The members "GetConfig" gives the profile screen, in order: the player's name, then the nine
// statistics ("{0:d}" numbers; the cash through its text key), or "..." for each without data.
std::vector<std::pair<std::string, std::string>> PlayerProfileConfig(const char* playerName,
                                                                      const DALOnlineStats::GetUserStatsCommand* stats);
// The feedback code of a list option: 1 → 50, 2 → 14, 3 → 21, 4 → 12, 5 → 11, 6 → 13, else 60.
int32_t PlayerFeedbackCode(int32_t option);

void RegisterPlayerScreens();

class PlayerProfile final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 24;
    using MoxMenuScreen::MoxMenuScreen;
    void RegisterScreenCommands() override;
};

class PlayerFeedback final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 25;
    using MoxMenuScreen::MoxMenuScreen;
};

// States: 0 showing, 1 loading (a message dialog), 2 failed (a one-button dialog), 3 messenger
// overlay, 4 switching to the screen. Types 1 and 2 (from the messenger and similar) leave the
// screen stack as it is; a type above 2 exits at once.
class FEPlayerProfileStateManager final : public FEStateManager {
public:
    static constexpr size_t kNameBytes = 32;
    FEPlayerProfileStateManager(int64_t userId, const char* name, int32_t type);
    ~FEPlayerProfileStateManager() override;
    static FEPlayerProfileStateManager* Get();

    void Start() override;
    void OnEnterComplete() override;
    void OnDialogButton(int32_t button) override;
    void OnPadBack() override;
    void OnExitRequest() override;
    void Update() override; // the screen tick
    void OnPadButton3() override;
    void OnChildExited(int32_t exitCode) override;
    void EnterState() override;

    // The statistics request's answer.
    void OnStatsDone(DALOnlineStats::RVarRetrieverCommand& command);

    int64_t UserId() const { return mUserId; }
    const char* PlayerName() const { return mName; }
    // The request, when it has answered with data (null before and after a failure).
    const DALOnlineStats::GetUserStatsCommand* Stats() const { return mHaveData ? mRequest.get() : nullptr; }
    bool IsExiting() const { return mExiting; }
    // The flow that opened the profile has no more use for it (its room locked for the race): it
    // leaves at its next tick once its screen entered.
    void LeaveAtNextTick() { mExitAtNextTick = true; }
    bool LeavesAtNextTick() const { return mExitAtNextTick; }

private:
    void Leave();
    // Leaves now, or once the screen is up when the switch to it is still being carried out.
    void RequestExit();
    bool mExiting = false;
    bool mEnterComplete = false;
    bool mExitAtNextTick = false;
    bool mExitDeferred = false;
    bool mBusy = true;
    bool mHaveData = false;
    std::unique_ptr<DALOnlineStats::GetUserStatsCommand> mRequest;
    int64_t mUserId = -1;
    char mName[kNameBytes + 1] = {};
};

// States: 0 the list, 1 the question.
class FEPlayerFeedbackStateManager final : public FEStateManager {
public:
    FEPlayerFeedbackStateManager(int32_t type, int64_t userId);
    void Start() override;
    void OnOptionSelected(int32_t a, int32_t b, int32_t c) override;
    void OnDialogButton(int32_t button) override;
    void OnPadBack() override;
    void EnterState() override;
    int32_t ChosenOption() const { return mOption; }

private:
    int64_t mUserId;
    int32_t mOption = 0;
};

FEStateManager* CreatePlayerProfileStateManager(int64_t userId, const char* name, int32_t type);
FEStateManager* CreatePlayerProfileStateManagerForUser(const QvMessengerUser* user, int32_t type);
FEStateManager* CreatePlayerFeedbackStateManager(int32_t type, int64_t userId);

} // namespace FE
