#pragma once
// The flow after an event has ended. FEPostRaceStateManager shows the result screen ("PostRace",
// screen 4) and answers its buttons; "Resume" hands over to driver skills, the impound or the
// presentation queue, and when the chain is done the flow flushes the front end's car models,
// tells the game it may play the event's outro and exits. FEPresentationQStateManager works
// through what the career has queued (level-up, story movies, a pink-slip car, the end movie);
// FEMovieQStateManager plays the career's queued movies one after the other, and
// FE::FEMoviesStateManager plays one named movie. What they ask of the game goes through
// FE::PostRaceServices.
#include "game/frontend/public/FEStateManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FE {

// The presentation kinds in their usual order; kind 5 ends the queue.
enum PresentationKind : int32_t {
    kPresentStart = 0,
    kPresentLevelUp = 1,
    kPresentMovies = 2,
    kPresentPinkSlip = 3,
    kPresentEndMovie = 4,
    kPresentDone = 5,
};

// The kind after `kind`: 0-1-2-3-4-5, or 0-1-3-2-4-5 (the pink slip before the movies) when the
// current mission is the one whose car the story hands over first.
int32_t NextKind(int32_t kind, uint32_t missionKey);
// The attribute key of that mission's id, "E495".
uint32_t PinkSlipFirstMissionKey();

// The front-end flag that a post-race flow is running.
bool PostRaceFlowActive();

} // namespace FE

class FEPostRaceStateManager : public FEStateManager {
public:
    static constexpr int32_t kResultScreen = 4;
    enum PostRaceState : int32_t { kShowResults = 0, kDriverSkills = 1, kImpound = 21, kPresentationQueue = 22 };
    enum Kind : int32_t { kRaceResults = 0, kMilestones = 1, kMultiRoundEnd = 20 };
    // The flags "MFlushVehicles" carries when the chain is done.
    static constexpr uint32_t kFlushFlags = 3073;
    // Front-end message this flow claims.
    static constexpr int32_t kClaimedMessage = 6;

    explicit FEPostRaceStateManager(int32_t kind);
    ~FEPostRaceStateManager() override;
    // The live post-race flow, or null.
    static FEPostRaceStateManager* Current();

    void Start() override;
    void OnEnterComplete() override;
    // The button's name hash.
    void OnDialogButton(int32_t nameHash) override;
    void OnChildExited(int32_t exitCode) override;
    // The exit has completed (milestones save then).
    void OnExited() override;
    bool HandleMessage(int32_t message) override { return message == kClaimedMessage; }
    void OnExitRequest() override;
    // In an unattended run (a race asked for on the command line) nobody presses the buttons:
    // "Resume" is chosen a second after the result screen has entered.
    void Update() override;
    static constexpr int32_t kUnattendedResumeFrames = 60;
    // Accept on the result screen is its "Resume" button.
    void OnPadAccept() override;

    int32_t GetKind() const { return mKind; }
    bool IsOnline() const { return mOnline; }
    bool IsReady() const { return mReady; }
    bool DriverSkillsAwarded() const { return mDriverSkillsAwarded; }
    bool IsReducedFlow() const { return mReducedFlow; }
    bool StandingsToggle() const { return mStandingsToggle; }

private:
    void Finish();

    int32_t mKind;
    bool mOnline = false;
    bool mStandingsToggle = false;
    bool mDriverSkillsAwarded = false;
    bool mReducedFlow = false;
    bool mReady = false;
    bool mSaveOnExit = false;
    bool mUnattended = false;
    int32_t mReadyFrames = 0;
    int32_t mShownRaceType = -1;
    bool mShownWon = false;
    std::string mShownTitle; // the title the result panel showed
    // The difficulty of the race's racers, when the race had one.
    bool mShownHasDifficulty = false;
    float mShownDifficulty = 0.0f;
};

class FEPresentationQStateManager : public FEStateManager {
public:
    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void Present(int32_t kind);
    int32_t CurrentKind() const { return mKind; }

private:
    int32_t mKind = FE::kPresentStart;
};

class FEMovieQStateManager : public FEStateManager {
public:
    static constexpr size_t kNameSize = 512;
    enum Step : int32_t { kIdle = 0, kNextMovie = 1, kDone = 2 };

    void Start() override;
    void OnMovieFinished() override;
    void StepMovies(int32_t step);
    int32_t CurrentStep() const { return mStep; }
    const char* CurrentMovie() const { return mMovie; }
    // Every queued movie may be skipped, seen or not (a debug and options override).
    static void SetSkipOverride(bool on);

private:
    int32_t mStep = kIdle;
    char mMovie[kNameSize] = {};
};

namespace FE {

class FEMoviesStateManager : public FEStateManager {
public:
    static constexpr size_t kNameSize = 512;
    explicit FEMoviesStateManager(const char* movie);
    void Start() override;
    void OnMovieFinished() override { ExitToParent(); }
    const char* MovieName() const { return mMovie; }

private:
    char mMovie[kNameSize] = {};
};

// Registers the post-race, post-mission, movie and driver-skills flows with the root manager's
// flow hooks, and the result, level-up, pink-slip and driver-skills screens.
void InstallPostRaceFlows();

} // namespace FE
