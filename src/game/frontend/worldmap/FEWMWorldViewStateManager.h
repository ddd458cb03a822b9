#pragma once
// FEWMWorldViewStateManager: the child flow that runs while the world view (screen 80) is up. It
// routes the world view's input, starts an event chosen there (career: after a 0.5 s selection
// delay; quick race: through the quick-race options flow), opens the statistics popup, the
// leaderboard, the messenger overlay, the pause menu or a save prompt, and hands the world-map
// flow a code: 0 back, 1 an event was chosen, 3 a district was chosen (back to the district view).
#include "game/frontend/public/FEStateManager.h"

namespace FE {
class FEWMWorldViewScreen;
}

class FEWMWorldViewStateManager : public FEStateManager {
public:
    enum WorldViewState : int32_t {
        kStarting = 0, kScreenEntering = 1, kBrowsing = 2, kQuickRaceSetup = 3, kLeaderboard = 4,
        kMessenger = 5, kEventChosen = 6, kExiting = 7, kSavePrompt = 8, kPaused = 9
    };
    static constexpr int32_t kExitBack = 0, kExitEvent = 1, kExitDistrict = 3;
    static constexpr float kInputCooldown = 0.5f;
    static constexpr float kSelectDelay = 0.5f;

    // Type 0: the normal view; 1: the mission view.
    explicit FEWMWorldViewStateManager(int32_t type);
    ~FEWMWorldViewStateManager() override;
    static FEWMWorldViewStateManager* Current();

    void OnChildExited(int32_t exitCode) override;
    void OnEnterComplete() override;
    void OnCommand(int32_t code) override;
    bool HandleMessage(int32_t message) override { (void)message; return false; }
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadButton3() override;
    void OnPadButton4() override;
    // The shoulder presses page the open statistics popup, else the hovered district's summary.
    void OnPadLTrigger() override { ChangePage(-1); }
    void OnPadRTrigger() override { ChangePage(1); }
    void OnPadStart() override;
    void Update() override;
    void UpdateWithFrameTime(float frameSeconds);
    void ExitWorldView(int32_t code);

    FE::FEWMWorldViewScreen* Screen() const;

    float inputCooldown = 0.0f;
    float selectDelay = 0.0f;

private:
    bool Ready() const { return mState == kBrowsing && inputCooldown <= 0.0f; }
    void EnterBrowsing();
    void FadeBackScreens();
    void ResumeBrowsing();
    // The view for the flow's type and the cursor at the restore point or the player's car.
    void PrepareScreen(FE::FEWMWorldViewScreen& screen);
    void PlaceCursor(FE::FEWMWorldViewScreen& screen);
    void ChangePage(int32_t direction);
    void StartSavePrompt();
    void ResumeStandings();
};
