/*
 * Runs what follows a race: the results, an optional driver-skills or impound child, the
 * presentation queue, and last the vehicle flush and the request for the outro. The managers work
 * as parent and child: one pushes a child flow, and when it exits OnChildExited picks what comes
 * next from the state or kind recorded earlier. The presentation queue walks the order given by
 * NextKind and runs the movie queue as one of its children. InstallPostRaceFlows registers the
 * screens and hooks these flows into the front end, so it must run before a hook is used.
 */
#include "game/frontend/worldmap/FEPostRaceFlow.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FETimer.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/worldmap/FELevelUp.h"
#include "game/frontend/worldmap/FEDriverSkills.h"
#include "game/frontend/worldmap/FEPinkSlip.h"
#include "game/frontend/worldmap/FEPostMissionFlow.h"
#include "game/frontend/worldmap/FEPostRaceScreen.h"
#include "game/frontend/worldmap/PostRaceServices.h"

#include <cstdio>
#include <cstring>

namespace FE {

namespace {
bool gFlowActive = false;
// While set, the movie queue lets a movie be skipped even if it has not been played before.
bool gSkipOverride = false;

// Game modes that run a shortened post-race chain (no driver skills, no impound).
bool IsReducedMode(int32_t mode) { return mode == 3 || mode == 6; }
} // namespace

uint32_t PinkSlipFirstMissionKey()
{
    static const uint32_t key = Attrib::StringToKey("E495");
    return key;
}

// Both chains begin with the level-up and close with the end movie; for the one special mission
// the pink slip comes before the movies instead of after them. Kinds without a case, kPresentDone
// included, give kPresentDone, so a walk cannot run past the end.
int32_t NextKind(int32_t kind, uint32_t missionKey)
{
    if (missionKey != 0 && missionKey == PinkSlipFirstMissionKey()) {
        switch (kind) {
        case kPresentStart: return kPresentLevelUp;
        case kPresentLevelUp: return kPresentPinkSlip;
        case kPresentPinkSlip: return kPresentMovies;
        case kPresentMovies: return kPresentEndMovie;
        default: return kPresentDone;
        }
    }
    switch (kind) {
    case kPresentStart: return kPresentLevelUp;
    case kPresentLevelUp: return kPresentMovies;
    case kPresentMovies: return kPresentPinkSlip;
    case kPresentPinkSlip: return kPresentEndMovie;
    default: return kPresentDone;
    }
}

bool PostRaceFlowActive() { return gFlowActive; }

} // namespace FE

// ---- the post-race spine ----

namespace {
FEPostRaceStateManager* gCurrentPostRace = nullptr;

const uint32_t kResumeHash = bStringHash("Resume");
const uint32_t kExitHash = bStringHash("Exit");
const uint32_t kStandingsHash = bStringHash("Standings");
} // namespace

FEPostRaceStateManager::FEPostRaceStateManager(int32_t kind)
    : mKind(kind), mOnline(FE::PostRaceServices().OnlineGameActive())
{
    // The newest flow becomes current, even if an older one still exists; the destructor therefore
    // clears the pointer only while it names this object.
    gCurrentPostRace = this;
}

FEPostRaceStateManager::~FEPostRaceStateManager()
{
    FE::IPostRaceServices& services = FE::PostRaceServices();
    if (!services.LoadingScreenOn())
        services.PostEvent(FE::PostRaceEvent::kMagicBlackCurtainOff);
    if (gCurrentPostRace == this)
        gCurrentPostRace = nullptr;
}

FEPostRaceStateManager* FEPostRaceStateManager::Current() { return gCurrentPostRace; }

void FEPostRaceStateManager::Start()
{
    FE::gFlowActive = true;
    if (mKind == kMultiRoundEnd)
        SwitchScreen(kResultScreen, kShowResults, 1, 1);
    else
        PushScreenWithState(kResultScreen, kShowResults, 0);
    // OnExited turns this into an autosave event; the other kinds do not ask for one there.
    if (mKind == kMilestones)
        mSaveOnExit = true;
}

void FEPostRaceStateManager::OnEnterComplete()
{
    FE::IPostRaceServices& services = FE::PostRaceServices();
    if (FEScreenManager::Get().FindScreen(kResultScreen) != nullptr) {
        mStandingsToggle = true;
        services.PopulateResults(mKind == kMultiRoundEnd);
        services.ShowResultPanel(0);
        // Copied while the result screen is up, because Finish reports these values after that
        // screen has been left.
        if (const FE::PostRace* results = FE::PostRace::Get()) {
            mShownRaceType = results->Outcome().raceType;
            mShownWon = results->Outcome().won;
            mShownTitle = results->GetTitle();
        }
        mShownHasDifficulty = services.RaceDifficulty(&mShownDifficulty);
    }
    mDriverSkillsAwarded = services.RunDriverSkillsCommand();
    mReducedFlow = FE::IsReducedMode(services.CurrentGameMode());
    // An event of at most one round asks for the outro as soon as the results are up; with more
    // rounds the request waits for Finish, which queues it in either case.
    if (DataInt(kValueEventInProgress) != 0 && services.CurrentEventRounds() <= 1)
        services.QueueFlowReadyForOutro();
    // Set last: Resume depends on mDriverSkillsAwarded and mReducedFlow, so buttons and the
    // unattended count stay blocked until both are known.
    mReady = true;
}

void FEPostRaceStateManager::OnDialogButton(int32_t nameHash)
{
    if (!mReady)
        return;
    FE::IPostRaceServices& services = FE::PostRaceServices();
    const uint32_t hash = uint32_t(nameHash);
    if (hash == kResumeHash) {
        const bool offlineNormal = !mOnline && !mReducedFlow;
        // The first match wins: awarded driver skills, then an impounded car, then the
        // presentation queue. Online games and the reduced modes go straight to the queue. The
        // state given with the child is what OnChildExited later uses to tell which one returned.
        if (mDriverSkillsAwarded && offlineNormal) {
            LeaveScreenAndStartChild(services.CreateChildFlow(FE::PostRaceChild::kDriverSkills, 1), kDriverSkills, 1);
        } else if (offlineNormal && FEScreenManager::Get().FindScreen(kResultScreen) != nullptr &&
                   services.ResultImpounded()) {
            LeaveScreenAndStartChild(services.CreateChildFlow(FE::PostRaceChild::kImpound, 0), kImpound, 1);
        } else {
            LeaveScreenAndStartChild(new FEPresentationQStateManager, kPresentationQueue, 1);
        }
    } else if (hash == kExitHash) {
        services.PostEvent(FE::PostRaceEvent::kRestartRace);
        ExitToParent();
    } else if (hash == kStandingsHash) {
        const bool wasOn = mStandingsToggle;
        mStandingsToggle = !mStandingsToggle;
        if (FEScreenManager::Get().FindScreen(kResultScreen) != nullptr)
            services.ShowResultPanel(wasOn ? 1 : 0);
    }
}

void FEPostRaceStateManager::OnChildExited(int32_t exitCode)
{
    // Exit code 1 from the impound leaves without Finish, so no vehicles are flushed and no outro
    // is requested. Any other code from it ends the flow normally, without the presentation queue.
    if (GetState() == kImpound && exitCode == 1) {
        ExitToParent();
        FE::gFlowActive = false;
        return;
    }
    if (GetState() == kImpound || GetState() == kPresentationQueue) {
        Finish();
        FE::gFlowActive = false;
        return;
    }
    // The driver-skills child has returned.
    if (mDriverSkillsAwarded)
        PushChildManager(new FEPresentationQStateManager, kPresentationQueue);
}

void FEPostRaceStateManager::OnExited()
{
    if (mSaveOnExit)
        FE::PostRaceServices().PostEvent(FE::PostRaceEvent::kAutoSave);
}

void FEPostRaceStateManager::OnExitRequest()
{
    if (mOnline)
        ExitToParent();
}

void FEPostRaceStateManager::Update()
{
    // The state test stops the count once Resume has moved the flow on, and the frame limit keeps
    // the automatic press from happening twice.
    if (!mReady || GetState() != kShowResults || mReadyFrames >= kUnattendedResumeFrames)
        return;
    // Once an unattended run is detected the answer is kept, and the service is not asked again.
    if (!mUnattended) {
        if (!FE::PostRaceServices().UnattendedRun())
            return;
        mUnattended = true;
    }
    if (++mReadyFrames == kUnattendedResumeFrames)
        OnDialogButton(int32_t(kResumeHash));
}

void FEPostRaceStateManager::OnPadAccept()
{
    // The pad could still report an accept while a child flow runs; without the state test that
    // would start a second child.
    if (mReady && GetState() == kShowResults)
        OnDialogButton(int32_t(kResumeHash));
}

void FEPostRaceStateManager::Finish()
{
    FE::IPostRaceServices& services = FE::PostRaceServices();
    // A race that adapts to the player says what difficulty its racers were set up with.
    char difficulty[48] = "";
    // The text stays empty when no difficulty was known, so the report simply omits that part.
    if (mShownHasDifficulty)
        std::snprintf(difficulty, sizeof difficulty, "; the racers' difficulty %.3f", double(mShownDifficulty));
    std::printf("front end: post-race: results shown (race type %d, %s) titled \"%s\", resumed%s%s; presentation "
                "queue done, car models flushed, outro asked\n",
                int(mShownRaceType), mShownWon ? "won" : "not won", mShownTitle.c_str(), mUnattended ? " unattended" : "",
                difficulty);
    std::fflush(stdout);
    services.SendFlushVehicles(kFlushFlags);
    services.QueueFlowReadyForOutro();
    ExitToParent();
}

// ---- the presentation queue ----

void FEPresentationQStateManager::Start()
{
    FEFadeCurtain::Close();
    FE::IPostRaceServices& services = FE::PostRaceServices();
    // With no hub, or one that uses the queue, the walk starts at the level-up. Otherwise it goes
    // directly to the last kind, which still opens the curtain, clears the pending flags and
    // exits.
    if (!services.HasHub() || services.HubUsesPresentationQueue())
        Present(FE::kPresentLevelUp);
    else
        Present(FE::kPresentDone);
}

// Runs kinds until one pushes a child, then returns and lets OnChildExited resume. With nothing
// pending in the normal order, the level-up falls through to the movies, whose child is pushed;
// after its exit the pink slip and end movie fall through and the last kind leaves the queue.
void FEPresentationQStateManager::Present(int32_t kind)
{
    FE::IPostRaceServices& services = FE::PostRaceServices();
    // Each kind whose condition is false passes on to the next one; the walk ends at kind 5, which
    // every chain of NextKind reaches within five steps.
    for (int guard = 0; guard <= FE::kPresentDone; ++guard) {
        // Recorded before a child is pushed, since OnChildExited derives the next kind from it.
        mKind = kind;
        switch (kind) {
        case FE::kPresentStart:
        case FE::kPresentLevelUp:
            mKind = kind = FE::kPresentLevelUp;
            if (services.LevelUpPending()) {
                PushChildManager(services.CreateChildFlow(FE::PostRaceChild::kLevelUp, 0), FE::kPresentLevelUp);
                return;
            }
            break;
        case FE::kPresentMovies:
            // Pushed without asking whether a movie is queued: the movie queue exits by itself
            // when it finds none.
            PushChildManager(new FEMovieQStateManager, FE::kPresentMovies);
            return;
        case FE::kPresentPinkSlip:
            if (services.PinkSlipPending()) {
                FEFadeCurtain::Close();
                PushChildManager(services.CreateChildFlow(FE::PostRaceChild::kPinkSlip, 0), FE::kPresentPinkSlip);
                return;
            }
            break;
        case FE::kPresentEndMovie:
            if (services.EndMovieFlag() == 1) {
                FEFadeCurtain::Close();
                PushChildManager(services.CreateChildFlow(FE::PostRaceChild::kEndMovie, 0), FE::kPresentEndMovie);
                return;
            }
            break;
        default:
            FEFadeCurtain::Open();
            // The pending flags are cleared here at the end of the walk, not as each child
            // returns, so they stay readable to the child flows. Progress depends on NextKind
            // moving forward, not on the flags.
            services.ClearPinkSlipAndEndMovie();
            services.PostEvent(FE::PostRaceEvent::kServiceTeleports);
            services.ClearLevelUpPending();
            ExitToParent();
            return;
        }
        kind = FE::NextKind(kind, services.CurrentMissionKey());
    }
}

void FEPresentationQStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    FEFadeCurtain::Close();
    Present(FE::NextKind(mKind, FE::PostRaceServices().CurrentMissionKey()));
}

// ---- the movie queue ----

void FEMovieQStateManager::SetSkipOverride(bool on) { FE::gSkipOverride = on; }

void FEMovieQStateManager::Start()
{
    FEFadeCurtain::Close();
    StepMovies(kNextMovie);
}

// Plays one movie per call. OnMovieFinished calls it again until both slots are empty, and slot 2
// is asked first on each pass, so a movie added there meanwhile goes ahead of the story's queue.
void FEMovieQStateManager::StepMovies(int32_t step)
{
    mStep = step;
    if (step != kNextMovie)
        return;
    FE::IPostRaceServices& services = FE::PostRaceServices();
    char name[kNameSize] = {};
    // Slot 2 holds the movies played straight away; slot 0 the story's queue.
    bool found = services.TakeQueuedMovie(2, name, sizeof name) && name[0] != '\0';
    if (!found) {
        // Wiped so that nothing the first request may have written is taken for a name from slot
        // 0.
        name[0] = '\0';
        found = services.TakeQueuedMovie(0, name, sizeof name) && name[0] != '\0';
    }
    // Guarantees a terminator before the name is hashed and handed on as a string.
    name[kNameSize - 1] = '\0';
    if (!found) {
        mStep = kDone;
        mMovie[0] = '\0';
        ExitToParent();
        return;
    }
    FEFadeCurtain::Close();
    std::memcpy(mMovie, name, sizeof mMovie);
    const bool maySkip = FE::gSkipOverride || services.HasMoviePlayed(Attrib::StringToKey(mMovie));
    ChangeSubState(mMovie, kNextMovie, maySkip ? 1 : 0);
}

void FEMovieQStateManager::OnMovieFinished()
{
    if (FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(FEScreenIds::kMovieScreen)) {
        screen->SetMovie("");
    }
    // Marked after it has ended, so a first showing cannot be skipped unless the override is on,
    // while later showings can.
    if (mMovie[0] != '\0')
        FE::PostRaceServices().SetMoviePlayed(Attrib::StringToKey(mMovie));
    FEFadeCurtain::Close();
    StepMovies(kNextMovie);
}

// ---- one requested movie ----

namespace FE {

FEMoviesStateManager::FEMoviesStateManager(const char* movie)
{
    if (movie != nullptr) {
        // strncpy adds no terminator when the name fills the space, hence the explicit one; a
        // longer name is cut.
        std::strncpy(mMovie, movie, sizeof mMovie - 1);
        mMovie[sizeof mMovie - 1] = '\0';
    }
}

void FEMoviesStateManager::Start()
{
    PostRaceServices().ServiceBlockingFrame();
    FEFadeCurtain::Close(true);
    // The last argument is the skip permission, so a movie requested this way cannot be skipped,
    // even when it was played before.
    ChangeSubState(mMovie, 0, 0);
}

namespace {
FEStateManager* CreatePostRace(int32_t kind) { return new FEPostRaceStateManager(kind); }
// Takes ownership of the message. Deleting it right after construction is possible because the
// flow copies the text into its own buffer; a null message is accepted too.
FEStateManager* CreatePostMission(FEPostMissionFlowMessage* message)
{
    FEStateManager* flow = new FEPostMissionFlowStateManager(message);
    delete message;
    return flow;
}
FEStateManager* CreateMovieFlow(FEPlayMovieMessage* message)
{
    // The constructor copies the name, so the message can be deleted before the flow starts; a
    // null message becomes an empty name.
    FEStateManager* flow = new FEMoviesStateManager(message != nullptr ? message->movieName : "");
    delete message;
    return flow;
}
} // namespace

void InstallPostRaceFlows()
{
    PostRace::RegisterScreen();
    LevelUp::RegisterScreen();
    FEPinkSlip::RegisterScreen();
    FEDriverSkills::RegisterScreen();
    FEFlowHooks& hooks = FEGetFlowHooks();
    hooks.createDriverSkills = &MakeDriverSkillsFlow;
    hooks.createPostRace = &CreatePostRace;
    hooks.createMovieFlow = &CreateMovieFlow;
    hooks.createPostMission = &CreatePostMission;
}

} // namespace FE
