#pragma once
// FEStateManager: the base of every front-end flow. A flow has a state number, a current screen
// on the front end's screen stack, a parent flow and at most one active child flow; the chain of
// active children from the root manager (FEManager) down is the running front end, and its
// deepest member gets the per-frame update, the commands and the pad buttons.
//
// Transitions wait for the screen stack: leaving a screen to another state, exiting to the parent,
// starting a child after the screen has gone, or switching to another screen after a delay are
// recorded here and applied by UpdateTransitions once the stack has run its queued work.
//
// Every hook is virtual with a default that does nothing, so a flow overrides only what it uses.
// The hooks are defined here (the type's table is then emitted wherever it is used), which lets
// the engine's child-deleting event delete a flow without linking the front end.
#include <cstdint>

namespace FE {
class MoxMenuScreen;
}

class FEStateManager {
public:
    // Transition status.
    enum Status : int32_t {
        kStatusNone = 0,
        kStatusReenter = 1,      // run EnterState again once the pending state is applied
        kStatusExitWithLeave = 3, // the screen is leaving; exit to the parent when it has gone
        kStatusExitToParent = 4,
    };
    // The pad buttons HandleButtonPress routes.
    enum Button : int32_t {
        kButtonAccept = 0,
        kButtonBack = 1,
        kButtonLeft = 2,
        kButtonRight = 3,
        kButtonStart = 4,
        kButton3 = 5,
        kButton4 = 6,
        kButtonLTrigger = 7,
        kButtonRTrigger = 8,
        kButtonLeftRepeat = 9,
        kButtonRightRepeat = 10,
        kButtonTreeRight = 11,
        kButton5 = 12,
    };
    // Command codes.
    static constexpr int32_t kCommandEsc = 11;
    static constexpr int32_t kCommandCarChanged = 4;

    FEStateManager() = default;
    explicit FEStateManager(int32_t type) : mType(type) {}
    // Deletes the active child (and its children) and an unstarted pending child; a parent whose
    // child this is forgets it.
    virtual ~FEStateManager()
    {
        if (sDestroyListener != nullptr)
            sDestroyListener(this);
        if (mParent != nullptr && mParent->mChild == this)
            mParent->mChild = nullptr;
        if (mParent != nullptr && mParent->mPendingChild == this)
            mParent->mPendingChild = nullptr;
        FEStateManager* child = mChild;
        FEStateManager* pending = mPendingChild;
        mChild = nullptr;
        mPendingChild = nullptr;
        if (child != nullptr) {
            child->mParent = nullptr;
            delete child;
        }
        if (pending != nullptr && pending != child) {
            pending->mParent = nullptr;
            delete pending;
        }
    }
    FEStateManager(const FEStateManager&) = delete;
    FEStateManager& operator=(const FEStateManager&) = delete;

    // ---- hooks, in the order of the base's virtual operations ----
    virtual void Start() {}
    virtual void OnDialogButton(int32_t button) { (void)button; }
    virtual void OnChildExited(int32_t exitCode) { (void)exitCode; }
    // A screen this manager pushed has finished its enter transition (once per push).
    virtual void OnEnterComplete() {}
    virtual void OnCommand(int32_t code) { (void)code; }
    virtual void OnExitComplete() {}
    virtual void OnExited() {}
    virtual bool HandleMessage(int32_t message) { (void)message; return false; }
    virtual void OnExitRequest() {}
    virtual void OnAbortRequest() {}
    virtual void OnMovieFinished() {}
    virtual void OnOptionHighlighted(int32_t a, int32_t b) { (void)a, (void)b; }
    virtual void OnOptionSelected(int32_t a, int32_t b, int32_t c) { (void)a, (void)b, (void)c; }
    virtual void OnPadAccept() {}
    virtual void OnPadBack() {}
    virtual void OnPadLeft() {}
    virtual void OnPadRight() {}
    virtual void OnPadStart() {}
    virtual void OnPadButton3() {}
    virtual void OnPadButton4() {}
    virtual void OnPadButton5() {}
    virtual void OnPadLTrigger() {}
    virtual void OnPadRTrigger() {}
    virtual void OnPadLeftRepeat() {}
    virtual void OnPadRightRepeat() {}
    virtual void OnTreePadRight(int32_t a, int32_t b) { OnOptionSelected(a, b, 14); }
    virtual void OnScreenConstructed(int32_t screenId) { (void)screenId; }
    virtual void OnScreenDestructed(int32_t screenId) { (void)screenId; }
    virtual void OnScreenTick() {}
    // Per UI frame, on the deepest active manager.
    virtual void Update() {}
    // Shows the screen or dialog of the current state.
    virtual void EnterState() {}
    virtual void OnStateChanged() {}
    // Runs just before a child's Start.
    virtual void OnBeforeChildStart() {}
    // Stores its argument in the flag byte and answers it.
    virtual uint8_t SetFlagByte(uint8_t value)
    {
        mFlagByte = value;
        return mFlagByte;
    }

    // ---- state ----
    // previous := state, state := value, OnStateChanged.
    void SetState(int32_t state);
    // SetState, then EnterState.
    void SetStateAndEnter(int32_t state);
    // Sets the sub-state (the movie flows' may-skip value), the previous state and the state,
    // runs OnStateChanged, and plays `movie` (when not empty) in the movie screen (58), pushing
    // it when it is not on the stack.
    void ChangeSubState(const char* movie, int32_t state, int32_t value);

    // ---- screens ----
    // Sets the state, pushes the screen (fade 0 "FadeBack", 1 "FadeFront", -1 none) and
    // remembers it as the current screen; null for an unknown screen id.
    FE::MoxMenuScreen* PushScreenWithState(int32_t screenId, int32_t state, int32_t fade);
    // Pending state := state; the current screen leaves with the code.
    void LeaveScreenToState(int32_t state, int32_t leaveCode);
    // The same, and EnterState runs again once the pending state is applied.
    void LeaveScreenAndReenter(int32_t state, int32_t leaveCode);
    // Links the child, sets the state, leaves the current screen and starts the child once the
    // screen has gone and `frameDelay` frames have run out. False (and nothing done) for a null
    // child.
    bool LeaveScreenAndStartChild(FEStateManager* child, int32_t state, int32_t frameDelay);
    // Pushes the screen with the state at once when no screen is being built (the leave code
    // then being the fade mode); otherwise leaves the current screen and pushes the new one after
    // the delay.
    void SwitchScreen(int32_t screenId, int32_t state, int32_t frameDelay, int32_t leaveCode);

    // ---- children and exits ----
    // child's parent := this, SetState(state), OnBeforeChildStart, child's Start. A previous
    // active child is deleted first. A null child is refused.
    bool PushChildManager(FEStateManager* child, int32_t state);
    // Exit code (when given), parent as next manager, status 4 (3 while the current screen
    // leaves, with `leaveCode`), then the transitions; the parent deletes this manager and gets
    // OnChildExited.
    void Exit();
    void Exit(int32_t exitCode);
    void ExitToParent(int32_t exitCode = kNoExitCode, int32_t leaveCode = 0);
    // Ends the active children deepest first (unstarted children deleted), this manager and its
    // parents up to the root, which stays and gets OnChildExited with this manager's code.
    void ExitActive();
    // Applies what waits: a pending state, an exit to the parent, a child to start, or a switch
    // (one frame of delay at a time). Called by the root once per frame on every manager of the
    // active chain, deepest first, while the screen stack is idle.
    void UpdateTransitions();

    // ---- messages, commands, buttons ----
    // This manager's HandleMessage, then the active child's DispatchMessage, until one is true.
    bool DispatchMessage(int32_t message);
    // The code to the deepest active manager's OnCommand.
    void SendCommand(int32_t code);
    // The button to the active child, else to this manager's pad hooks (OnPadBack not while the
    // on-screen keyboard is open).
    void HandleButtonPress(int32_t button, int32_t a = 0, int32_t b = 0);

    // Leaves the dialog screens 39/40 when up and returns to the parent; then the world map
    // (when one runs), else the showroom's flag, else career play (data value 6007 := 1); sets
    // the screen stack's input flag.
    void ExitAfterNewGame();
    // On the root: a save-flow manager for operation 2, pushed (FEManager); nothing elsewhere.
    virtual void OnMemcardRequest() {}

    // ---- the chain ----
    FEStateManager* Deepest();
    FEStateManager* Root();
    FEStateManager* GetParent() const { return mParent; }
    FEStateManager* GetChild() const { return mChild; }
    FEStateManager* GetNextManager() const { return mNextManager; }

    int32_t GetState() const { return mState; }
    int32_t GetPreviousState() const { return mPrevState; }
    int32_t GetPendingState() const { return mPendingState; }
    bool HasPendingState() const { return mApplyPending; }
    int32_t GetType() const { return mType; }
    int32_t GetStatus() const { return mStatus; }
    int32_t GetExitCode() const { return mExitCode; }
    int32_t GetCurrentScreen() const { return mCurScreen; }
    int32_t GetSubState() const { return mSubState; }
    uint8_t GetFlagByte() const { return mFlagByte; }

    static constexpr int32_t kNoExitCode = -1;

    // How a child that has exited is deleted: by default the engine's EDeleteChildManager event
    // (posted, so the child outlives the frame in which it exited); tests may delete at once.
    using ChildDeleter = void (*)(FEStateManager* child);
    static void SetChildDeleter(ChildDeleter deleter);

    // Told of every manager's destruction before anything of it goes (the screen stack forgets
    // the screens whose entry the manager still waits to hear of).
    using DestroyListener = void (*)(FEStateManager* manager);
    static inline DestroyListener sDestroyListener = nullptr;

protected:
    // Completes an exit: unlinks from the parent, hands this manager to the deleter and tells
    // the parent.
    void FinishExit();
    void StartPendingChild();

    int32_t mState = 0;
    int32_t mPrevState = 0;
    int32_t mPendingState = 0;
    bool mApplyPending = false;
    int32_t mType = 0;
    int32_t mStatus = kStatusNone;
    int32_t mExitCode = kNoExitCode;
    int32_t mCurScreen = -1;
    int32_t mFrameDelay = 0;
    FEStateManager* mParent = nullptr;
    FEStateManager* mChild = nullptr;
    FEStateManager* mNextManager = nullptr;
    FEStateManager* mPendingChild = nullptr; // started after the screen has left
    int32_t mSwitchScreen = -1;              // switch target: screen, state
    int32_t mSwitchState = 0;
    int32_t mSubState = 0;
    bool mEnterAgain = false;
    uint8_t mFlagByte = 0;
};
