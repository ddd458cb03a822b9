#pragma once
// The save flows' base: a front-end state manager with integer states (FEStateManager), the save
// flow that receives the save callbacks and shows the package's messages (MCStateManager), and the
// dispatcher the rest of the front end creates with an operation code (FEMemcardStateManager).
//
// The flows reach the front end (dialogs, the screen stack, pausing, the world map and showroom
// flows, career start, the PC save-select screen) through IMemcardFlowFrontEnd. Until the front
// end registers its own, MemcardFlowStandIn answers: a screen stack of at most one dialog, which
// can answer its dialogs by itself (the program without a front end) or be answered by a test.
//
// Transitions (a flow returning to its parent, a dialog screen going away, a queued answer) are
// queued and run when the outermost entry into the flows returns, so no flow is deleted while
// one of its own operations is still running. Main thread only.
#include "game/data/save/IMemcardFlow.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qv::Memcard {

class MemcardEntry;
class MemcardManager;
class MemcardSaveGame;
class MCStateManager;
class FEStateManager;

// What the PC save-select screen makes of the found entries. kPending: the screen is up and the
// player's choice comes later, through FEMemcardPCSaveSelectStateManager::Choose.
struct SaveSelectChoice {
    enum Kind { kCancel, kPickEntry, kNewName, kPending } kind = kCancel;
    int entry = -1;   // kPickEntry: index into the manager's entries
    std::string name; // kNewName: the typed profile name
};

class IMemcardFlowFrontEnd {
public:
    virtual ~IMemcardFlowFrontEnd() = default;
    // A one-button (buttons 1) or two-button (2) dialog with the localised text of `key`.
    virtual void ShowDialog(FEStateManager& flow, int buttons, uint32_t key, bool flag) = 0;
    // FE::FEDialogConfig::Create with a package message and up to three button texts.
    virtual void ShowMessage(FEStateManager& flow, const char16_t* text, int buttons,
                             const char16_t* const* buttonTexts) = 0;
    // The package took its message back.
    virtual void ClearMessage(FEStateManager& flow) = 0;
    // A dialog screen is on the screen stack.
    virtual bool IsDialogScreenUp() = 0;
    // FEScreenManager::LeaveScreen: the screen goes; the flow hears of it afterwards.
    virtual void LeaveScreen(FEStateManager& flow, uint32_t code) = 0;
    virtual void SetInputFlag(bool on) = 0;
    // The front end's boot flow is running (the save operation is its auto-load or check).
    virtual bool InBootFlow() = 0;
    // The after-create and new-game exits: the world-map flow, else the showroom, else career.
    virtual bool TellWorldMap() = 0;
    virtual bool SetShowroomFlag() = 0;
    virtual void EnterCareerFromFrontEnd() = 0;
    // MNotifyAutoSave to port 0x4B505784.
    virtual void NotifyAutoSave() = 0;
    virtual void PopBusyScreen() = 0;
    // FEManager::HandleUnpauseRequest.
    virtual void Unpause() = 0;
    // The PC save-select screen: the found entries (newest first is not promised) and the name the
    // player types or the entry the player picks; kPending when the screen is shown and the choice
    // is handed over once the player has made it.
    virtual SaveSelectChoice ChooseProfile(const std::vector<const MemcardEntry*>& entries) = 0;
};

// The stand-in front end: records what the flows show, keeps one dialog screen, and (when told)
// answers every dialog and package message by itself.
class MemcardFlowStandIn : public IMemcardFlowFrontEnd {
public:
    void ShowDialog(FEStateManager& flow, int buttons, uint32_t key, bool flag) override;
    void ShowMessage(FEStateManager& flow, const char16_t* text, int buttons,
                     const char16_t* const* buttonTexts) override;
    void ClearMessage(FEStateManager& flow) override;
    bool IsDialogScreenUp() override { return dialogUp; }
    void LeaveScreen(FEStateManager& flow, uint32_t code) override;
    void SetInputFlag(bool on) override { inputFlag = on; }
    bool InBootFlow() override { return bootFlow; }
    // The world-map flow the save unit's glue reaches, when one runs (WorldMapForwardA(1)).
    bool TellWorldMap() override;
    bool SetShowroomFlag() override { return false; }
    void EnterCareerFromFrontEnd() override { ++careerStarts; }
    void NotifyAutoSave() override { ++autosaveNotices; }
    void PopBusyScreen() override {}
    void Unpause() override { ++unpauses; }
    // Picks `choice` when set; otherwise the newest entry, else a new profile of `defaultName`
    // (cancel when that is empty).
    SaveSelectChoice ChooseProfile(const std::vector<const MemcardEntry*>& entries) override;

    // The player presses a button of the dialog on screen: the deepest flow hears it, then the
    // screen goes.
    void Press(int button);
    void PadBack();
    // The answers chosen by autoAnswer, given one frame after their dialog appeared (the package
    // takes an answer only once it has finished showing its message); true when there were any.
    bool PumpAnswers();
    bool HasPendingAnswers() const { return !mPending.empty(); }

    bool dialogUp = false;
    bool messageDialog = false;
    int dialogButtons = 0;
    uint32_t dialogKey = 0;
    std::u16string messageText;
    std::vector<uint32_t> shownKeys;
    bool inputFlag = true;
    bool bootFlow = false;
    int careerStarts = 0;
    int autosaveNotices = 0;
    int unpauses = 0;
    // >= 0: every dialog of the flows is answered with this button, every package question with
    // `messageAnswer`.
    int autoAnswer = -1;
    int messageAnswer = 1;
    bool useChoice = false;
    SaveSelectChoice choice;
    std::string defaultName;
    SaveSelectChoice::Kind lastChoice = SaveSelectChoice::kCancel;

private:
    struct PendingPress {
        int button;
        int serial;
    };
    std::vector<PendingPress> mPending;
};

// Installs the front end the flows use (null: the built-in stand-in); the installed one (null:
// none); the stand-in itself.
void SetMemcardFlowFrontEnd(IMemcardFlowFrontEnd* frontEnd);
IMemcardFlowFrontEnd* InstalledMemcardFlowFrontEnd();
IMemcardFlowFrontEnd& MemcardFlowFrontEnd();
MemcardFlowStandIn& MemcardFlowStandInFrontEnd();

// The dialog keys of the flows.
namespace MemcardDialogKeys {
inline constexpr uint32_t kLoadConfirm = 0x2FA2E96C;
inline constexpr uint32_t kLoadCareerQuestion = 0xB4A75537;
inline constexpr uint32_t kLoadNoSaves = 0xDB7B9C80;
inline constexpr uint32_t kLoadCreateQuestion = 0x0BFD3E44;
inline constexpr uint32_t kSaveError = 0xB04DA4AD;
inline constexpr uint32_t kNewGameQuestion = 0xEEE7CF4E;
inline constexpr uint32_t kCreateMessageB = 0x63649F0B;
inline constexpr uint32_t kCreateDecline = 0x2277B4ED;
inline constexpr uint32_t kTooManySaves = 0x2D466774;
} // namespace MemcardDialogKeys

// A front-end state manager with integer states, a parent and one owned child.
class FEStateManager {
public:
    explicit FEStateManager(int mode);
    virtual ~FEStateManager();
    FEStateManager(const FEStateManager&) = delete;
    FEStateManager& operator=(const FEStateManager&) = delete;

    virtual void Start() {}
    virtual void OnDialogButton(int button) { (void)button; }
    virtual void OnChildExited(int code) { (void)code; }
    virtual void OnPadBack() {}
    virtual void OnExited() {}
    virtual void EnterState() {}
    virtual void OnStateChanged() {}
    virtual void OnScreenDestructed() {}
    virtual bool HandleMessage(uint32_t message) { (void)message; return false; }

    // previous := state, state := s; the state's dialog, then its request (unless the dialog
    // already moved the flow on).
    void SetState(int s);
    // Leaves the dialog screen first when one is up, entering `s` once it has gone.
    void LeaveScreenAndReenter(int s);
    // Queues the return to the parent (the front end deletes the flow after telling the parent).
    void ReturnToParent();
    // The dialog screen went: OnScreenDestructed, then the pending state or the waiting child.
    void ScreenGone();

    int GetState() const { return state; }
    int GetMode() const { return mode; }
    int GetResult() const { return result; }
    FEStateManager* GetParent() const { return parent; }
    FEStateManager* GetChild() const { return child; }
    // The deepest flow below this one (this one without a child).
    FEStateManager* Deepest();
    // A root flow that has returned (to nobody); its owner deletes it.
    bool IsFinished() const { return finished; }
    // Stores the flag and answers it.
    bool StoreFlag(bool value)
    {
        storedFlag = value;
        return storedFlag;
    }
    bool GetStoredFlag() const { return storedFlag; }

    // Queued transitions run when the outermost scope ends.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
    static void QueueScreenGone(FEStateManager* flow);
    static void QueuePress(int button);
    // Runs a queued return: the parent forgets the flow, the flow is deleted, the parent hears
    // its result (a root is only marked finished).
    static void ProcessReturn(FEStateManager* flow);

protected:
    // Takes ownership of the child (replacing a previous one) and starts it.
    void AdoptChild(FEStateManager* c);
    friend class MemcardFlowStandIn;
    friend class MCStateManager;

    int state = 0;
    int mode;
    int result = -1;
    int pendingState = -1;
    int previousState = -1;
    int transitionStatus = -1;
    FEStateManager* parent = nullptr;
    FEStateManager* child = nullptr;
    FEStateManager* transitionTarget = nullptr;
    bool finished = false;
    bool storedFlag = false;
};

// The base of the save flows: receives the save callbacks, hands them to its active child flow
// or to its own handler, shows the package's messages and ends with a result code.
class MCStateManager : public FEStateManager, public IMemcardFlow {
public:
    explicit MCStateManager(int mode);

    // ---- the callbacks: to the active child flow, else to the own handler ----
    void OnBootupCheckDone(int r) override;
    void OnCardChanged(int a, int b) override;
    void OnCardChecked(const Ostmc::SpaceInfo& card) override;
    void OnCardRemoved() override;
    void OnDeleteDone(const char* entry) override;
    void OnOperationError(int kind, int code) override;
    void OnFindEntriesDone(int r) override;
    void OnLoadDone(const char* entry) override;
    void OnRetry(int r) override;
    void OnSaveDone(const char* entry) override;
    void OnSaveCheckDone(int a, int b) override;
    void OnSetActiveCardDone(int a, int b) override;
    void OnSetAutosaveDone(int x, int y, int z) override;
    void OnSetMonitorDone(int a, int b) override;
    void OnShowMessage(const char16_t* text, int buttons, const char16_t* const* buttonTexts) override;
    void OnClearMessage() override;
    void OnMessageButton(int button);
    virtual bool CanShowErrorMessage();

    bool HandleMessage(uint32_t message) override { return message == 14; }
    void OnScreenDestructed() override;

    bool IsMessageUp() const;
    bool NeedsPause() const;
    void PauseGame();
    void Finish(int r);
    virtual void OnFinish();

    // The child becomes the active child flow and starts in this flow's state `s`.
    void PushFlow(MCStateManager* c, int s);
    // The same once the dialog screen has gone.
    void PushFlowAfterLeave(MCStateManager* c, int s);

    bool finishRequested = false;
    bool buttonDialog = false;
    bool messageShown = false;
    bool pauseHeld = false;
    int pendingAnswer = 0;
    MCStateManager* activeChild = nullptr;
    bool awaitingAnswer = false;

protected:
    virtual void OwnBootupCheckDone(int r) { (void)r; }
    virtual void OwnCardChanged(int a, int b) { (void)a, (void)b; }
    virtual void OwnCardChecked(const Ostmc::SpaceInfo& card) { (void)card; }
    virtual void OwnCardRemoved() {}
    virtual void OwnDeleteDone(const char* entry) { (void)entry; }
    virtual void OwnOperationError(int kind, int code) { (void)kind, (void)code; }
    virtual void OwnFindEntriesDone(int r) { (void)r; }
    virtual void OwnLoadDone(const char* entry) { (void)entry; }
    virtual void OwnRetry(int r) { (void)r; }
    virtual void OwnSaveDone(const char* entry) { (void)entry; }
    virtual void OwnSaveCheckDone(int a, int b) { (void)a, (void)b; }
    virtual void OwnSetActiveCardDone(int a, int b) { (void)a, (void)b; }
    virtual void OwnSetAutosaveDone(int x, int y, int z) { (void)x, (void)y, (void)z; }
    virtual void OwnSetMonitorDone(int a, int b) { (void)a, (void)b; }
    virtual void HandleShowMessage(const char16_t* text, int buttons, const char16_t* const* buttonTexts);
    virtual void OwnClearMessage();
    virtual bool OwnCanShowErrorMessage() { return false; }

    // The flow's dialog answer: clears the button-dialog mark and passes a package message's
    // answer on; true when the answer was the package's.
    bool TakeDialogButton(int button);
    void RunMemcardTasks();
    static MemcardManager* Manager();
    static IMemcardFlowFrontEnd& FrontEnd() { return MemcardFlowFrontEnd(); }
};

// The root of a save operation.
class FEMemcardStateManager final : public MCStateManager {
public:
    enum Operation {
        kBootupCheck = 0,
        kAutoLoad = 1,
        kAutosave = 2,
        kLoad = 3,
        kSave = 4,
        kNewGame = 5,
        kAutosaveOrCreate = 6,
        kLoadCareer = 7,
        kWait = 11,
        kCreateIfNone = 13,
        kEnableAutosave = 14,
        kSearch = 16,
    };

    explicit FEMemcardStateManager(int operation);
    ~FEMemcardStateManager() override;

    // The running dispatcher (FEIsMemcardBusy), null when none.
    static FEMemcardStateManager* Active();
    // Start, inside a scope (the front end's push of the flow).
    void Begin();

    void Start() override;
    void OnDialogButton(int button) override;
    void OnChildExited(int code) override;
    void OnExited() override;
    void OnStateChanged() override;
    void OnFinish() override;
    void StartOperation();

    // The entry points from the game-side interface: each runs in a scope.
    void OnBootupCheckDone(int r) override;
    void OnCardChanged(int a, int b) override;
    void OnCardChecked(const Ostmc::SpaceInfo& card) override;
    void OnCardRemoved() override;
    void OnDeleteDone(const char* entry) override;
    void OnOperationError(int kind, int code) override;
    void OnFindEntriesDone(int r) override;
    void OnLoadDone(const char* entry) override;
    void OnRetry(int r) override;
    void OnSaveDone(const char* entry) override;
    void OnSaveCheckDone(int a, int b) override;
    void OnSetActiveCardDone(int a, int b) override;
    void OnSetAutosaveDone(int x, int y, int z) override;
    void OnSetMonitorDone(int a, int b) override;
    void OnShowMessage(const char16_t* text, int buttons, const char16_t* const* buttonTexts) override;
    void OnClearMessage() override;

protected:
    void OwnBootupCheckDone(int r) override;
    void OwnOperationError(int kind, int code) override;
    void OwnFindEntriesDone(int r) override;

private:
    int mOperation;
};

// A profile name typed in the save-select screen as a save name: 1 to 16 characters, no path
// separator, no "..", no control character, not "." (the names become folder and file names).
bool IsValidProfileName(const std::string& name);
inline constexpr size_t kMaxProfileNameLength = 16;

} // namespace Qv::Memcard
