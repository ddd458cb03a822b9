/*
 * Turns a mission's comma-separated step text into a list of steps and walks it as a state
 * machine. Start parses the text and enters the first step; OnStateChanged starts what the step's
 * state asks for and hands over to its running state, where the flow waits for a button, a
 * command, the end of a movie or the exit of a child flow. Those events lead through Advance or
 * OnChildExited to the next step. End reports the outcome word and sets mFinished, after which the
 * input, screen, movie and child callbacks return at once.
 */
#include "game/frontend/worldmap/FEPostMissionFlow.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/FEPostRaceFlow.h"
#include "game/frontend/worldmap/FEPostRaceScreen.h"
#include "game/frontend/worldmap/PostRaceServices.h"

#include <cstring>

namespace FE {

namespace {

FEPostMissionFlowStateManager* gCurrentPostMission = nullptr;
bool gPostMissionActive = false;

struct StepName {
    const char* name;
    FEPostMissionFlowStateManager::Step step;
};
using M = FEPostMissionFlowStateManager;
// The values are skippable, minimum seconds, entry state, running state and kind. The running
// states have no case in OnStateChanged, so reaching one starts nothing and the flow waits. The
// movie steps are not skippable here; OnStateChanged still allows a skip for a movie that has been
// played before.
const StepName kStepNames[] = {
    {"YOU_WIN", {true, 0.0f, M::kStateResult, M::kStateResultShown, M::kYouWin}},
    {"YOU_LOST", {true, 0.0f, M::kStateResult, M::kStateResultShown, M::kYouLost}},
    {"LOADING_SCREEN", {true, 0.0f, M::kStateLoading, M::kStateWaiting, M::kLoadingScreen}},
    {"PLAY_ALL_MOVIES", {false, 0.0f, M::kStateMovie, M::kStateMoviePlaying, M::kAllMovies}},
    {"PLAY_SINGLE_MOVIE", {false, 0.0f, M::kStateMovie, M::kStateMoviePlaying, M::kSingleMovie}},
    {"PINK_SLIP", {true, 0.0f, M::kStatePinkSlip, M::kStateChild, M::kPinkSlip}},
    {"OPTIONS_CREDITS", {true, 0.0f, M::kStateCredits, M::kStateChild, M::kCredits}},
};
constexpr M::Step kPresentationStep{true, 0.0f, M::kStatePresentation, M::kStateChild, M::kPresentationQueue};
constexpr M::Step kDoneStep{true, 0.0f, M::kStateDone, M::kStateChild, M::kDone};

const uint32_t kResumeHash = bStringHash("Resume");
const uint32_t kExitHash = bStringHash("Exit");
const uint32_t kStandingsHash = bStringHash("Standings");

} // namespace

bool PostMissionFlowActive() { return gPostMissionActive; }

// A piece that matches no known name, an empty one included, adds no step. "YOU_WIN,FOO,PINK_SLIP"
// gives the win, pink-slip and presentation steps; a null text gives the presentation step alone.
std::vector<M::Step> FEPostMissionFlowStateManager::ParseSteps(const char* text)
{
    std::vector<Step> steps;
    const char* cursor = text != nullptr ? text : "";
    while (*cursor != '\0') {
        char name[kNameChars + 1] = {};
        size_t kept = 0;
        while (*cursor != '\0' && *cursor != ',') {
            // Characters beyond the limit are dropped but still read past, so an overlong name
            // cannot overrun the buffer or spill into the next piece.
            if (kept < kNameChars)
                name[kept++] = *cursor;
            ++cursor;
        }
        if (*cursor == ',')
            ++cursor;
        for (const StepName& n : kStepNames)
            if (std::strcmp(name, n.name) == 0)
                steps.push_back(n.step);
    }
    steps.push_back(kPresentationStep);
    return steps;
}

FEPostMissionFlowStateManager::FEPostMissionFlowStateManager(const FEPostMissionFlowMessage* message)
{
    // A null message or another kind leaves mText empty, and the flow then runs just the
    // presentation queue and the end.
    if (message != nullptr && message->kind == 0) {
        std::memcpy(mText, message->text, sizeof mText);
        mText[sizeof mText - 1] = '\0';
    }
    // The first live flow stays current: one built while it exists does not replace it, which is
    // why the destructor compares before clearing.
    if (gCurrentPostMission == nullptr)
        gCurrentPostMission = this;
}

FEPostMissionFlowStateManager::~FEPostMissionFlowStateManager()
{
    IPostRaceServices& services = PostRaceServices();
    if (!services.LoadingScreenOn())
        services.PostEvent(PostRaceEvent::kMagicBlackCurtainOff);
    if (gCurrentPostMission == this)
        gCurrentPostMission = nullptr;
}

FEPostMissionFlowStateManager* FEPostMissionFlowStateManager::Current() { return gCurrentPostMission; }

void FEPostMissionFlowStateManager::Start()
{
    gPostMissionActive = true;
    mSteps = ParseSteps(mText);
    // Together with the step ParseSteps appends, the list now has at least two entries, so
    // mSteps[0] below exists even for an empty text.
    mSteps.push_back(kDoneStep);
    mCurrent = 0;
    if (mSteps[0].kind != kYouWin && mSteps[0].kind != kYouLost)
        PostRaceServices().PostEvent(PostRaceEvent::kMagicBlackCurtain);
    EnterCurrent();
}

void FEPostMissionFlowStateManager::EnterCurrent()
{
    if (const Step* step = CurrentStepRecord())
        SetState(step->state);
}

void FEPostMissionFlowStateManager::OnStateChanged()
{
    const Step* step = CurrentStepRecord();
    if (step == nullptr || mFinished)
        return;
    IPostRaceServices& services = PostRaceServices();
    switch (GetState()) {
    case kStateDone: End(0); break;
    case kStatePinkSlip:
        PushChildManager(services.CreateChildFlow(PostRaceChild::kPinkSlip, 0), step->runningState);
        break;
    case kStateLoading:
        services.ShowMissionLoadingScreen();
        SetState(step->runningState);
        break;
    case kStateResult:
        mWon = step->kind == kYouWin;
        PushScreenWithState(kResultScreen, step->runningState, 0);
        break;
    case kStateMovie: {
        char name[129] = {};
        if (services.NextStoryMovie(name, sizeof name) && name[0] != '\0') {
            const bool maySkip = step->skippable || services.HasMoviePlayed(Attrib::StringToKey(name));
            ChangeSubState(name, step->runningState, maySkip ? 1 : 0);
        } else {
            // With no movie to play, the step is handled as if one had just ended; otherwise the
            // flow would wait for a finish that never comes.
            OnMovieFinished();
        }
        break;
    }
    case kStateCredits: PushScreenWithState(kCreditsScreen, step->runningState, 0); break;
    case kStatePresentation:
        services.PostEvent(PostRaceEvent::kMagicBlackCurtain);
        PushChildManager(new FEPresentationQStateManager, step->runningState);
        break;
    default: break;
    }
}

void FEPostMissionFlowStateManager::OnScreenConstructed(int32_t screenId)
{
    (void)screenId;
    if (mFinished)
        return;
    if (GetState() == kStateCredits || GetState() == kStateResultShown)
        PostRaceServices().PostEvent(PostRaceEvent::kMagicBlackCurtainOff);
}

void FEPostMissionFlowStateManager::OnScreenDestructed(int32_t screenId)
{
    (void)screenId;
    if (!mFinished)
        PostRaceServices().PostEvent(PostRaceEvent::kMagicBlackCurtain);
}

void FEPostMissionFlowStateManager::OnEnterComplete()
{
    if (mFinished)
        return;
    if (GetState() == kStateResultShown) {
        mStandingsToggle = true;
        IPostRaceServices& services = PostRaceServices();
        services.PopulateResults(false);
        services.ShowResultPanel(0);
    }
    // OnDialogButton ignores presses until this is set; the pad buttons do not depend on it and go
    // by the step's skippable flag.
    mButtonsEnabled = true;
}

void FEPostMissionFlowStateManager::OnDialogButton(int32_t nameHash)
{
    if (mFinished || !mButtonsEnabled)
        return;
    const uint32_t hash = uint32_t(nameHash);
    if (hash == kResumeHash) {
        Advance(true);
    } else if (hash == kExitHash) {
        End(1);
    } else if (hash == kStandingsHash) {
        // The panel follows the value before the flip: starting from true, the first press shows
        // panel 1 and the second panel 0 again.
        const bool wasOn = mStandingsToggle;
        mStandingsToggle = !mStandingsToggle;
        PostRaceServices().ShowResultPanel(wasOn ? 1 : 0);
    }
}

void FEPostMissionFlowStateManager::OnCommand(int32_t code)
{
    if (mFinished)
        return;
    if (code == 12) {
        Advance(true);
    } else if (code == 10) {
        // Unlike code 12, this enters the next step without leaving a screen first. Past the last
        // step CurrentStepRecord is null and EnterCurrent does nothing.
        ++mCurrent;
        EnterCurrent();
    }
}

void FEPostMissionFlowStateManager::MoveOnIfSkippable()
{
    if (mFinished)
        return;
    if (const Step* step = CurrentStepRecord(); step != nullptr && step->skippable)
        Advance(true);
}

void FEPostMissionFlowStateManager::OnMovieFinished()
{
    if (mFinished)
        return;
    IPostRaceServices& services = PostRaceServices();
    services.PostEvent(PostRaceEvent::kMagicBlackCurtain);
    const Step* step = CurrentStepRecord();
    // While an all-movies step has movies left, next is false, so the same movie state is entered
    // again and fetches another name. A single-movie step moves on whatever remains queued.
    Advance(!(step != nullptr && step->kind == kAllMovies && services.StoryMoviesRemain()));
}

void FEPostMissionFlowStateManager::Advance(bool next)
{
    const Step* step = CurrentStepRecord();
    if (step == nullptr)
        return;
    // Judged by the step being left, so it has to be worked out before mCurrent moves.
    const bool screenUp = step->kind == kYouWin || step->kind == kYouLost || step->kind == kAllMovies ||
                          step->kind == kSingleMovie;
    if (next && mCurrent + 1 < mSteps.size())
        ++mCurrent;
    else if (next)
        return;
    const int32_t state = CurrentStepRecord()->state;
    // The kind alone is not enough: a movie step may have found nothing to play, so a screen must
    // really exist before it is left. Otherwise the state is set directly.
    if (screenUp && GetCurrentScreen() >= 0 && FEScreenManager::Get().FindScreen(GetCurrentScreen()) != nullptr)
        LeaveScreenToState(state, 1);
    else
        SetState(state);
}

void FEPostMissionFlowStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (mFinished)
        return;
    PostRaceServices().PostEvent(PostRaceEvent::kMagicBlackCurtain);
    if (mCurrent + 1 < mSteps.size())
        ++mCurrent;
    EnterCurrent();
}

void FEPostMissionFlowStateManager::End(uint32_t word)
{
    PostRaceServices().SendPostMissionFlowDone(word);
    // Set before the exit, so a callback raised while leaving, such as a screen being destructed,
    // neither closes the curtain again nor starts another step.
    mFinished = true;
    ExitToParent();
}

void FEPostMissionFlowStateManager::OnExited() { gPostMissionActive = false; }

} // namespace FE
