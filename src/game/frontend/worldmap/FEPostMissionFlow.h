#pragma once
// The scripted sequence after a story mission or moment: the game hands the front end a
// comma-separated list of step names ("YOU_WIN,PLAY_ALL_MOVIES"); the flow turns it into steps
// (the result screen, a loading screen, the queued movies, a pink-slip car, the credits), always
// followed by the presentation queue and the end, and walks through them. At the end, or when the
// player leaves, it tells the game with "MPostMissionFlowDone" (0 ran out, 1 left).
#include "game/frontend/public/FEStateManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FE {

struct FEPostMissionFlowMessage;

class FEPostMissionFlowStateManager : public FEStateManager {
public:
    enum StepKind : int32_t {
        kYouWin = 0,
        kYouLost = 1,
        kLoadingScreen = 2,
        kAllMovies = 3,
        kSingleMovie = 4,
        kPinkSlip = 5,
        kCredits = 6,
        kPresentationQueue = 7,
        kDone = 8,
    };
    enum FlowState : int32_t {
        kStateWaiting = -1,
        kStateDone = 0,
        kStatePinkSlip = 1,
        kStateLoading = 2,
        kStateChild = 3,
        kStateResult = 6,
        kStateResultShown = 7,
        kStateMovie = 8,
        kStateMoviePlaying = 9,
        kStateCredits = 10,
        kStatePresentation = 12,
    };
    struct Step {
        bool skippable = true;
        float minimumSeconds = 0.0f;
        int32_t state = 0;
        int32_t runningState = 0;
        int32_t kind = 0;
    };
    static constexpr size_t kTextSize = 512;
    static constexpr size_t kNameChars = 64;
    static constexpr int32_t kResultScreen = 5;
    static constexpr int32_t kCreditsScreen = 91;

    // The steps of a flow text, the presentation queue appended (the done step is Start's).
    static std::vector<Step> ParseSteps(const char* text);

    // Takes the message's text when its kind word is 0 (the message stays the caller's).
    explicit FEPostMissionFlowStateManager(const FEPostMissionFlowMessage* message);
    ~FEPostMissionFlowStateManager() override;
    static FEPostMissionFlowStateManager* Current();

    void Start() override;
    void OnStateChanged() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnEnterComplete() override;
    void OnDialogButton(int32_t nameHash) override;
    void OnCommand(int32_t code) override;
    void OnPadAccept() override { MoveOnIfSkippable(); }
    void OnPadStart() override { MoveOnIfSkippable(); }
    void OnMovieFinished() override;
    void OnChildExited(int32_t exitCode) override;
    void OnExited() override;
    bool HandleMessage(int32_t message) override { return message == 6; }

    const std::vector<Step>& Steps() const { return mSteps; }
    size_t CurrentStep() const { return mCurrent; }
    bool IsFinished() const { return mFinished; }
    bool IsWon() const { return mWon; }
    bool ButtonsEnabled() const { return mButtonsEnabled; }

private:
    const Step* CurrentStepRecord() const { return mCurrent < mSteps.size() ? &mSteps[mCurrent] : nullptr; }
    void EnterCurrent();
    void Advance(bool next);
    void MoveOnIfSkippable();
    void End(uint32_t word);

    std::vector<Step> mSteps;
    size_t mCurrent = 0;
    char mText[kTextSize] = {};
    bool mWon = false;
    bool mFinished = false;
    bool mStandingsToggle = true;
    bool mButtonsEnabled = false;
};

bool PostMissionFlowActive();

} // namespace FE
