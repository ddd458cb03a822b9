/*
 * Runs a chain of front-end flows in which a manager has a state, a current screen and at most one
 * running child. Leaving a screen, starting a child after it and exiting are recorded in fields
 * first; UpdateTransitions carries them out later, one kind per call, in the order exit, state,
 * child, screen switch. A finished manager is unlinked, handed to a replaceable deleter, and its
 * parent then gets the exit code. Buttons and commands go to the deepest child, while messages are
 * offered from the top down.
 */
#include "game/frontend/public/FEStateManager.h"

#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "host/DebugOutput.h"

namespace {

// The engine deletes the child when it runs the event; without the event system it goes at once.
void PostDeleteChild(FEStateManager* child)
{
    // A null result from Post means that no event will delete the child, so it is deleted here.
    if (!EventSys::IsInitialized() || EventSys::Post<EDeleteChildManager>(0, child) == nullptr)
        delete child;
}

FEStateManager::ChildDeleter gDeleter = &PostDeleteChild;

} // namespace

void FEStateManager::SetChildDeleter(ChildDeleter deleter)
{
    // Null restores the default, so gDeleter is never null and the exit paths call it unchecked.
    gDeleter = deleter != nullptr ? deleter : &PostDeleteChild;
}

// ---- state ----

void FEStateManager::SetState(int32_t state)
{
    // Both states are stored before the hook runs, so OnStateChanged can compare them. Setting the
    // state already held still runs the hook, with both equal.
    mPrevState = mState;
    mState = state;
    OnStateChanged();
}

void FEStateManager::SetStateAndEnter(int32_t state)
{
    SetState(state);
    EnterState();
}

void FEStateManager::ChangeSubState(const char* movie, int32_t state, int32_t value)
{
    // Stored ahead of OnStateChanged so that the hook sees the new sub-state together with the new
    // state.
    mSubState = value;
    mPrevState = mState;
    mState = state;
    OnStateChanged();
    if (movie == nullptr || movie[0] == '\0')
        return;
    // A movie of the content plays full screen (skippable when the value says so) and tells this
    // manager when it has ended.
    MoviePlayerZT::PlayMovie(
        movie, value != 0, [](void* manager) { static_cast<FEStateManager*>(manager)->OnMovieFinished(); }, this);
    // A movie screen that is already there is reused and restarted; otherwise a new one is pushed
    // for this manager.
    FEScreenManager& screens = FEScreenManager::Get();
    if (FE::MoxMenuScreen* screen = screens.FindScreen(FEScreenIds::kMovieScreen)) {
        screen->SetMovie(movie);
        screen->RestartMovie();
        return;
    }
    if (FE::MoxMenuScreen* screen = screens.PushScreen(FEScreenIds::kMovieScreen, -1, this))
        screen->SetMovie(movie);
}

// ---- screens ----

FE::MoxMenuScreen* FEStateManager::PushScreenWithState(int32_t screenId, int32_t state, int32_t fade)
{
    // The state changes even when the push fails; mCurScreen then keeps its earlier value.
    SetState(state);
    FE::MoxMenuScreen* screen = FEScreenManager::Get().PushScreen(screenId, fade, this);
    if (screen != nullptr)
        mCurScreen = screenId;
    return screen;
}

namespace {
// Leaves the manager's current screen when it is on the stack (or about to be); false when the
// manager has none.
bool LeaveCurrent(int32_t& currentScreen, int32_t code)
{
    if (currentScreen < 0)
        return false;
    FEScreenManager& screens = FEScreenManager::Get();
    const bool up = screens.FindScreen(currentScreen) != nullptr;
    // This is the caller's mCurScreen. It is cleared even when the screen was not found, so a
    // repeated call returns false and does not take another screen off.
    currentScreen = -1;
    return up && screens.LeaveScreen(code);
}
} // namespace

void FEStateManager::LeaveScreenToState(int32_t state, int32_t leaveCode)
{
    mPendingState = state;
    mApplyPending = true;
    // Drops a re-enter request that has not been applied yet, so the last call decides whether
    // EnterState runs.
    mEnterAgain = false;
    LeaveCurrent(mCurScreen, leaveCode);
}

void FEStateManager::LeaveScreenAndReenter(int32_t state, int32_t leaveCode)
{
    mPendingState = state;
    mApplyPending = true;
    mEnterAgain = true;
    // The status stays until UpdateTransitions applies the state and resets it just before
    // EnterState.
    mStatus = kStatusReenter;
    LeaveCurrent(mCurScreen, leaveCode);
}

bool FEStateManager::LeaveScreenAndStartChild(FEStateManager* child, int32_t state, int32_t frameDelay)
{
    if (child == nullptr) {
        host::DebugOutput("front end: a child flow to start after the screen leaves is null; refused\n");
        return false;
    }
    // An earlier child still waiting to start is replaced: its parent link is cut and it is
    // deleted directly, without an exit notice. Passing the same child again keeps it.
    if (mPendingChild != nullptr && mPendingChild != child) {
        mPendingChild->mParent = nullptr;
        delete mPendingChild;
    }
    child->mParent = this;
    SetState(state);
    mPendingChild = child;
    // Negative delays count as 0. SwitchScreen uses the same field, so the later of the two
    // requests sets the delay.
    mFrameDelay = frameDelay > 0 ? frameDelay : 0;
    LeaveCurrent(mCurScreen, 0);
    return true;
}

void FEStateManager::SwitchScreen(int32_t screenId, int32_t state, int32_t frameDelay, int32_t leaveCode)
{
    FEScreenManager& screens = FEScreenManager::Get();
    // With nothing being built and the screen manager idle, the push happens at once and
    // frameDelay is not used. Otherwise the request waits in mSwitchScreen, where -1 means none.
    if (screens.Building() == 0 && screens.IsIdle()) {
        PushScreenWithState(screenId, state, leaveCode);
        return;
    }
    LeaveCurrent(mCurScreen, leaveCode);
    mSwitchScreen = screenId;
    mSwitchState = state;
    mFrameDelay = frameDelay > 0 ? frameDelay : 0;
}

// ---- children and exits ----

bool FEStateManager::PushChildManager(FEStateManager* child, int32_t state)
{
    if (child == nullptr || child == this) {
        host::DebugOutput("front end: no child flow to push; refused\n");
        return false;
    }
    if (mChild != nullptr) {
        FEStateManager* old = mChild;
        mChild = nullptr;
        old->mParent = nullptr;
        delete old;
    }
    child->mParent = this;
    SetState(state);
    // The hook runs with the new state already set. mChild is filled before Start, so the child is
    // already part of the chain while it starts.
    OnBeforeChildStart();
    mChild = child;
    child->Start();
    return true;
}

void FEStateManager::Exit()
{
    ExitToParent(kNoExitCode);
}

void FEStateManager::Exit(int32_t exitCode)
{
    ExitToParent(exitCode);
}

void FEStateManager::ExitToParent(int32_t exitCode, int32_t leaveCode)
{
    // kNoExitCode leaves a code stored earlier in place.
    if (exitCode != kNoExitCode)
        mExitCode = exitCode;
    mNextManager = mParent;
    // An exit overrides a recorded state change or screen switch, so neither may fire after it.
    mApplyPending = false;
    mPendingState = 0;
    mSwitchScreen = -1;
    mStatus = LeaveCurrent(mCurScreen, leaveCode) ? kStatusExitWithLeave : kStatusExitToParent;
}

void FEStateManager::FinishExit()
{
    // Parent and code are copied because gDeleter may destroy this object at once. After that call
    // no member may be touched; the parent is told last, when it no longer points at this child.
    FEStateManager* parent = mParent;
    const int32_t code = mExitCode;
    // A manager without a parent has nowhere to exit to: it only drops the status and lives on.
    if (parent == nullptr) {
        mStatus = kStatusNone;
        return;
    }
    if (parent->mChild == this)
        parent->mChild = nullptr;
    if (parent->mPendingChild == this)
        parent->mPendingChild = nullptr;
    mParent = nullptr;
    OnExited();
    gDeleter(this);
    parent->OnChildExited(code);
}

void FEStateManager::ExitActive()
{
    // Closes the whole branch below the root, not just this manager. With root, A, B and C in a
    // chain and the call made on B, OnExited runs for C, B and A, the deleter gets A, and the root
    // receives B's exit code.
    FEStateManager* root = Root();
    if (root == this)
        return;
    FEStateManager* top = this;
    while (top->mParent != root)
        top = top->mParent;
    // Read before the deleter runs, since this manager goes together with the branch.
    const int32_t code = mExitCode;
    // Deepest first: the active children, this manager, its parents up to the root's child.
    for (FEStateManager* m = Deepest(); m != nullptr && m != root; m = m->mParent) {
        m->mStatus = kStatusExitToParent;
        m->OnExited();
    }
    if (root->mChild == top)
        root->mChild = nullptr;
    top->mParent = nullptr;
    gDeleter(top); // its destructor takes the children and any unstarted child with it
    root->OnChildExited(code);
}

void FEStateManager::StartPendingChild()
{
    FEStateManager* child = mPendingChild;
    // Emptied before the hooks run, so that a child they queue in turn is kept for a later update.
    // The state was already set when the child was queued.
    mPendingChild = nullptr;
    if (mChild != nullptr && mChild != child) {
        FEStateManager* old = mChild;
        mChild = nullptr;
        old->mParent = nullptr;
        delete old;
    }
    child->mParent = this;
    OnBeforeChildStart();
    mChild = child;
    child->Start();
}

void FEStateManager::UpdateTransitions()
{
    // An exit that also left a screen gets no extra update; both kinds finish in this same call.
    if (mStatus == kStatusExitWithLeave)
        mStatus = kStatusExitToParent;
    if (mStatus == kStatusExitToParent) {
        FinishExit();
        // FinishExit may have deleted this object, so nothing may follow it here.
        return;
    }
    if (mApplyPending) {
        // The flag is cleared before SetState so that a new request made from OnStateChanged or
        // EnterState survives.
        mApplyPending = false;
        SetState(mPendingState);
        if (mEnterAgain) {
            mEnterAgain = false;
            mStatus = kStatusNone;
            EnterState();
        }
        return;
    }
    if (mPendingChild != nullptr) {
        // A delay of 2 uses two updates to count down, and the child starts on the third. The
        // screen switch below counts the same way.
        if (mFrameDelay > 0) {
            --mFrameDelay;
            return;
        }
        StartPendingChild();
        return;
    }
    if (mSwitchScreen >= 0) {
        if (mFrameDelay > 0) {
            --mFrameDelay;
            return;
        }
        const int32_t screen = mSwitchScreen;
        // Cleared before the push, because the state hook it runs may ask for another switch.
        mSwitchScreen = -1;
        PushScreenWithState(screen, mSwitchState, -1);
    }
}

// ---- messages, commands, buttons ----

bool FEStateManager::DispatchMessage(int32_t message)
{
    // This manager has the first say; the message goes down only while it is refused, and the
    // result is false when nobody takes it.
    if (HandleMessage(message))
        return true;
    return mChild != nullptr && mChild->DispatchMessage(message);
}

void FEStateManager::SendCommand(int32_t code)
{
    Deepest()->OnCommand(code);
}

void FEStateManager::HandleButtonPress(int32_t button, int32_t a, int32_t b)
{
    // Only the deepest manager acts on a button; those above it just pass it down.
    if (mChild != nullptr) {
        mChild->HandleButtonPress(button, a, b);
        return;
    }
    switch (button) {
    case kButtonAccept: OnPadAccept(); break;
    case kButtonBack:
        // Back is swallowed while the keyboard is active, so it does not also leave the screen.
        if (!FE::FEKeyboard::Get().IsActive())
            OnPadBack();
        break;
    case kButtonLeft: OnPadLeft(); break;
    case kButtonRight: OnPadRight(); break;
    case kButtonStart: OnPadStart(); break;
    case kButton3: OnPadButton3(); break;
    case kButton4: OnPadButton4(); break;
    case kButton5: OnPadButton5(); break;
    case kButtonLTrigger: OnPadLTrigger(); break;
    case kButtonRTrigger: OnPadRTrigger(); break;
    case kButtonLeftRepeat: OnPadLeftRepeat(); break;
    case kButtonRightRepeat: OnPadRightRepeat(); break;
    case kButtonTreeRight: OnTreePadRight(a, b); break;
    default: break;
    }
}

void FEStateManager::ExitAfterNewGame()
{
    FEScreenManager& screens = FEScreenManager::Get();
    for (int32_t id : {FEScreenIds::kTreeMenu, FEScreenIds::kTreeMenuCustomize}) {
        // If the menu is this manager's own screen, LeaveCurrent also clears mCurScreen, and
        // ExitToParent below then does not leave a second screen.
        if (screens.FindScreen(id) != nullptr && mCurScreen == id)
            LeaveCurrent(mCurScreen, 0);
        else if (screens.FindScreen(id) != nullptr)
            screens.LeaveScreen(0);
    }
    ExitToParent(1);
    FEFlowHooks& hooks = FEGetFlowHooks();
    // The first hook that is set and returns true takes over the career start, hence the empty
    // branches. Only when neither does is the root put in career mode and the new-career value
    // stored.
    if (hooks.worldMapCareerStart != nullptr && hooks.worldMapCareerStart()) {
    } else if (hooks.showroomSetFlag != nullptr && hooks.showroomSetFlag()) {
    } else {
        if (FEManager* root = FEManager::Get())
            root->SetMode(FEManager::kModeCareer);
        Seam<IData>::Get().SetInt(kValueNewCareer, 1);
    }
    // Set whichever way the career was started.
    screens.inputFlag = true;
}

// ---- the chain ----

FEStateManager* FEStateManager::Deepest()
{
    FEStateManager* m = this;
    // Returns this manager itself when it has no child. The guard ends the walk after 64 steps, so
    // a chain linked into a loop cannot hang it; Root is bounded the same way.
    for (int guard = 0; m->mChild != nullptr && guard < 64; ++guard)
        m = m->mChild;
    return m;
}

FEStateManager* FEStateManager::Root()
{
    FEStateManager* m = this;
    for (int guard = 0; m->mParent != nullptr && guard < 64; ++guard)
        m = m->mParent;
    return m;
}
