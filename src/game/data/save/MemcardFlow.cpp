/*
 * Drives a save operation from its start to its result through a chain of flows.
 * FEMemcardStateManager is the root: it picks a flow by operation code, and package callbacks
 * enter through it and pass down activeChild to the lowest flow, whose own handler acts. Messages
 * go out to the front end, and button answers come back through the deepest flow to the manager.
 * Returns, vanished screens and queued presses wait in gEvents, which is emptied when the
 * outermost Scope ends. A returning child is deleted and its result code handed to its parent.
 */
#include "game/data/save/MemcardFlow.h"

#include "game/data/dal/DALManager.h"
#include "game/data/save/MemcardEntry.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/data/save/MemcardFlows.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "game/data/save/UserProfile.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/stages/GameFlowState.h"

#include <algorithm>
#include <deque>

namespace Qv::Memcard {

namespace {

MemcardFlowStandIn gStandIn;
IMemcardFlowFrontEnd* gFrontEnd = nullptr;
FEMemcardStateManager* gActiveDispatcher = nullptr;

// One queued transition. Only kPress uses button and serial; a null flow in kScreenGone means the
// deepest flow at the time the event runs, not at the time it was queued.
struct FlowEvent {
    enum Kind { kReturn, kScreenGone, kPress } kind;
    FEStateManager* flow;
    int button;
    int serial;
};
std::deque<FlowEvent> gEvents;
// Number of Scope objects alive; events run only when the last of them ends.
int gDepth = 0;
int gDialogSerial = 0;

constexpr uint32_t kAllOptionBits = 0xFFFFFFFFu;
constexpr uint32_t kLeaveForChild = 0x2E76EDFBu;

// The destructor of a flow calls this, so that no queued event keeps a pointer to a deleted flow.
void Purge(FEStateManager* flow)
{
    gEvents.erase(std::remove_if(gEvents.begin(), gEvents.end(), [flow](const FlowEvent& e) { return e.flow == flow; }),
                  gEvents.end());
}

FEStateManager* DeepestActive()
{
    FEMemcardStateManager* root = FEMemcardStateManager::Active();
    return root != nullptr ? root->Deepest() : nullptr;
}

void ProcessEvents()
{
    while (!gEvents.empty()) {
        // The event is copied and popped before it runs, because its handler may queue more events
        // or purge some. Events added that way are run by this same loop.
        const FlowEvent e = gEvents.front();
        gEvents.pop_front();
        switch (e.kind) {
        case FlowEvent::kReturn:
            FEStateManager::ProcessReturn(e.flow);
            break;
        case FlowEvent::kScreenGone:
            if (FEStateManager* flow = e.flow != nullptr ? e.flow : DeepestActive())
                flow->ScreenGone();
            break;
        case FlowEvent::kPress:
            if (e.serial == gDialogSerial)
                gStandIn.Press(e.button);
            break;
        }
    }
}

} // namespace

void SetMemcardFlowFrontEnd(IMemcardFlowFrontEnd* frontEnd) { gFrontEnd = frontEnd; }
IMemcardFlowFrontEnd* InstalledMemcardFlowFrontEnd() { return gFrontEnd; }
IMemcardFlowFrontEnd& MemcardFlowFrontEnd() { return gFrontEnd != nullptr ? *gFrontEnd : gStandIn; }
MemcardFlowStandIn& MemcardFlowStandInFrontEnd() { return gStandIn; }

bool IsValidProfileName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxProfileNameLength || name == "." || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        // The cast to unsigned keeps bytes from 0x80 up out of the control-character test; as
        // negative chars they would compare below 0x20 and be refused.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

// ---- the stand-in front end ----

bool MemcardFlowStandIn::TellWorldMap()
{
    if (GetWorldMapFlow() == nullptr)
        return false;
    WorldMapForwardA(1);
    return true;
}

void MemcardFlowStandIn::ShowDialog(FEStateManager&, int buttons, uint32_t key, bool)
{
    dialogUp = true;
    messageDialog = false;
    dialogButtons = buttons;
    dialogKey = key;
    shownKeys.push_back(key);
    // The serial goes up before the automatic answer is stored, so the answer carries the number
    // of this dialog.
    ++gDialogSerial;
    if (autoAnswer >= 0)
        mPending.push_back({autoAnswer, gDialogSerial});
}

void MemcardFlowStandIn::ShowMessage(FEStateManager&, const char16_t* text, int buttons, const char16_t* const*)
{
    dialogUp = true;
    messageDialog = true;
    dialogButtons = buttons;
    dialogKey = 0;
    messageText = text != nullptr ? text : u"";
    ++gDialogSerial;

    // A message without buttons gets no answer. The answer is cut to the last button: with
    // messageAnswer 1 and one button, min(1, 0) presses button 0.
    if (autoAnswer >= 0 && buttons > 0)
        mPending.push_back({std::min(messageAnswer, buttons - 1), gDialogSerial});
}

void MemcardFlowStandIn::ClearMessage(FEStateManager&)
{
    // Only a package message is taken back; a dialog the flow put up itself stays.
    if (!dialogUp || !messageDialog)
        return;
    dialogUp = false;
    ++gDialogSerial;
    FEStateManager::QueueScreenGone(nullptr);
}

void MemcardFlowStandIn::LeaveScreen(FEStateManager& flow, uint32_t)
{
    dialogUp = false;
    ++gDialogSerial;
    // The flow hears of this through the queue, so its caller can finish setting up pendingState
    // or transitionTarget. Queuing alone runs nothing: an enclosing Scope has to end first.
    FEStateManager::QueueScreenGone(&flow);
}

void MemcardFlowStandIn::Press(int button)
{
    FEStateManager::Scope scope;
    FEStateManager* flow = DeepestActive();
    if (flow == nullptr || !dialogUp)
        return;
    // The serial is kept to see whether OnDialogButton showed another dialog. If it did, the
    // numbers differ and the new dialog must stay up.
    const int serial = gDialogSerial;
    flow->OnDialogButton(button);
    // The dialog closes itself once answered, unless the flow already replaced or left it.
    if (dialogUp && serial == gDialogSerial) {
        dialogUp = false;
        ++gDialogSerial;
        FEStateManager::QueueScreenGone(nullptr);
    }
}

bool MemcardFlowStandIn::PumpAnswers()
{
    if (mPending.empty())
        return false;
    // The list is moved out first, since a press may bring up a new dialog whose answer is then
    // queued for the next call. Answers whose serial is out of date are dropped, yet the call
    // still returns true.
    const std::vector<PendingPress> pending = std::move(mPending);
    mPending.clear();
    for (const PendingPress& p : pending)
        if (p.serial == gDialogSerial)
            Press(p.button);
    return true;
}

void MemcardFlowStandIn::PadBack()
{
    FEStateManager::Scope scope;
    if (FEStateManager* flow = DeepestActive())
        flow->OnPadBack();
}

SaveSelectChoice MemcardFlowStandIn::ChooseProfile(const std::vector<const MemcardEntry*>& entries)
{
    if (useChoice) {
        lastChoice = choice.kind;
        return choice;
    }
    SaveSelectChoice pick;
    const MemcardEntry* newest = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The strict comparison keeps the first of several entries with the same date. With no
        // entries and an empty defaultName, pick stays at kCancel.
        if (newest == nullptr || CompareSaveDates(entries[i]->date, newest->date) > 0) {
            newest = entries[i];
            pick.kind = SaveSelectChoice::kPickEntry;
            pick.entry = int(i);
        }
    }
    if (newest == nullptr && !defaultName.empty()) {
        pick.kind = SaveSelectChoice::kNewName;
        pick.name = defaultName;
    }
    lastChoice = pick.kind;
    return pick;
}

// ---- FEStateManager ----

FEStateManager::Scope::Scope() { ++gDepth; }

FEStateManager::Scope::~Scope()
{
    // The depth drops only after the events have run. Scopes opened by the handlers therefore see
    // a depth of 2 or more and do not start a second loop inside this one.
    if (gDepth == 1)
        ProcessEvents();
    --gDepth;
}

FEStateManager::FEStateManager(int m) : mode(m) {}

FEStateManager::~FEStateManager()
{
    Purge(this);
    delete child;
}

// EnterState may itself change the state. If entering 4 calls SetState(5), the inner call runs
// OnStateChanged for 5 and the outer one, finding state no longer 4, skips its own.
void FEStateManager::SetState(int s)
{
    previousState = state;
    state = s;
    EnterState();
    if (state == s)
        OnStateChanged();
}

void FEStateManager::LeaveScreenAndReenter(int s)
{
    if (MemcardFlowFrontEnd().IsDialogScreenUp()) {
        // Stored before the screen is asked to leave, because ScreenGone reads it to enter the
        // state.
        pendingState = s;
        MemcardFlowFrontEnd().LeaveScreen(*this, 1);
    } else {
        SetState(s);
    }
}

void FEStateManager::ReturnToParent()
{
    // Status 4 marks a return already queued; a second kReturn event would name a flow that the
    // first one deletes.
    if (transitionStatus == 4)
        return;
    transitionStatus = 4;
    transitionTarget = parent;
    gEvents.push_back({FlowEvent::kReturn, this, 0, 0});
    // Outside any scope the empty Scope runs the queue at once. A flow with a parent is then
    // deleted before this returns, so the caller must not touch it afterwards.
    if (gDepth == 0) {
        Scope scope;
    }
}

// A child waiting from PushFlowAfterLeave goes before a pending state. Both marks are cleared
// before they are acted on, since starting a child or entering a state can set them again.
void FEStateManager::ScreenGone()
{
    OnScreenDestructed();
    if (transitionStatus == 1 && transitionTarget != nullptr) {
        FEStateManager* c = transitionTarget;
        transitionStatus = -1;
        transitionTarget = nullptr;
        AdoptChild(c);
        return;
    }
    if (pendingState != -1) {
        const int s = pendingState;
        pendingState = -1;
        SetState(s);
    }
}

FEStateManager* FEStateManager::Deepest()
{
    FEStateManager* m = this;
    // The walk stops after 64 steps.
    for (int i = 0; i < 64 && m->child != nullptr; ++i)
        m = m->child;
    return m;
}

void FEStateManager::QueueScreenGone(FEStateManager* flow) { gEvents.push_back({FlowEvent::kScreenGone, flow, 0, 0}); }

// The press is tied to the dialog up now and is ignored if that has changed when the event runs.
void FEStateManager::QueuePress(int button) { gEvents.push_back({FlowEvent::kPress, nullptr, button, gDialogSerial}); }

void FEStateManager::AdoptChild(FEStateManager* c)
{
    if (c == nullptr)
        return;
    // Both links are set before Start, because a child may finish inside Start and its return
    // needs the parent.
    c->parent = this;
    child = c;
    c->Start();
}

void FEStateManager::ProcessReturn(FEStateManager* flow)
{
    FEStateManager* p = flow->parent;
    // A root has nobody to return to: it is marked finished and left for its owner to delete.
    if (p == nullptr) {
        flow->transitionStatus = -1;
        flow->OnExited();
        flow->finished = true;
        return;
    }
    // The parent lets go of the flow first, so it holds no pointer to it once deleted. The result
    // is copied before the delete, and the parent is told last, when it is free to push another
    // child.
    if (p->child == flow)
        p->child = nullptr;
    if (auto* mc = dynamic_cast<MCStateManager*>(p); mc != nullptr && mc->activeChild == flow)
        mc->activeChild = nullptr;
    flow->OnExited();
    const int code = flow->result;
    delete flow;
    p->OnChildExited(code);
}

// ---- MCStateManager ----

MCStateManager::MCStateManager(int m) : FEStateManager(m) {}

MemcardManager* MCStateManager::Manager() { return MemcardManager::Get(); }

// Does nothing while no game-side interface exists.
void MCStateManager::RunMemcardTasks()
{
    if (SKDMemcardInterface* game = SKDMemcardInterface::Peek())
        game->RunMemcardTasks();
}

// Each flow on the way down only forwards, so the own handler and RunMemcardTasks run once, at the
// lowest flow. The arguments are evaluated in one branch only.
#define NR_FORWARD(call, own)          \
    do {                               \
        if (activeChild != nullptr) {  \
            activeChild->call;         \
        } else {                       \
            own;                       \
            RunMemcardTasks();         \
        }                              \
    } while (0)

void MCStateManager::OnBootupCheckDone(int r) { NR_FORWARD(OnBootupCheckDone(r), OwnBootupCheckDone(r)); }
void MCStateManager::OnCardChanged(int a, int b) { NR_FORWARD(OnCardChanged(a, b), OwnCardChanged(a, b)); }
void MCStateManager::OnCardChecked(const Ostmc::SpaceInfo& c) { NR_FORWARD(OnCardChecked(c), OwnCardChecked(c)); }
void MCStateManager::OnCardRemoved() { NR_FORWARD(OnCardRemoved(), OwnCardRemoved()); }
void MCStateManager::OnDeleteDone(const char* e) { NR_FORWARD(OnDeleteDone(e), OwnDeleteDone(e)); }
void MCStateManager::OnOperationError(int k, int c) { NR_FORWARD(OnOperationError(k, c), OwnOperationError(k, c)); }
void MCStateManager::OnFindEntriesDone(int r) { NR_FORWARD(OnFindEntriesDone(r), OwnFindEntriesDone(r)); }
void MCStateManager::OnLoadDone(const char* e) { NR_FORWARD(OnLoadDone(e), OwnLoadDone(e)); }
void MCStateManager::OnRetry(int r) { NR_FORWARD(OnRetry(r), OwnRetry(r)); }
void MCStateManager::OnSaveDone(const char* e) { NR_FORWARD(OnSaveDone(e), OwnSaveDone(e)); }
void MCStateManager::OnSaveCheckDone(int a, int b) { NR_FORWARD(OnSaveCheckDone(a, b), OwnSaveCheckDone(a, b)); }
void MCStateManager::OnSetActiveCardDone(int a, int b)
{
    NR_FORWARD(OnSetActiveCardDone(a, b), OwnSetActiveCardDone(a, b));
}
void MCStateManager::OnSetAutosaveDone(int x, int y, int z)
{
    NR_FORWARD(OnSetAutosaveDone(x, y, z), OwnSetAutosaveDone(x, y, z));
}
void MCStateManager::OnSetMonitorDone(int a, int b) { NR_FORWARD(OnSetMonitorDone(a, b), OwnSetMonitorDone(a, b)); }

#undef NR_FORWARD

// No macro here: HandleShowMessage runs the memcard tasks itself, and so does OwnClearMessage for
// the call below.
void MCStateManager::OnShowMessage(const char16_t* text, int buttons, const char16_t* const* buttonTexts)
{
    if (activeChild != nullptr)
        activeChild->OnShowMessage(text, buttons, buttonTexts);
    else
        HandleShowMessage(text, buttons, buttonTexts);
}

void MCStateManager::OnClearMessage()
{
    if (activeChild != nullptr)
        activeChild->OnClearMessage();
    else
        OwnClearMessage();
}

void MCStateManager::OwnClearMessage()
{
    FrontEnd().ClearMessage(*this);
    RunMemcardTasks();
}

bool MCStateManager::CanShowErrorMessage()
{
    return activeChild != nullptr ? activeChild->CanShowErrorMessage() : OwnCanShowErrorMessage();
}

void MCStateManager::HandleShowMessage(const char16_t* text, int buttons, const char16_t* const* buttonTexts)
{
    // A message with no buttons is a plain notice: no answer is awaited, and it does not hold up a
    // finish.
    if (buttons > 0) {
        buttonDialog = true;
        awaitingAnswer = true;
    }
    messageShown = true;
    // Up to three texts are passed on and missing ones stay null. With buttons 5 the loop copies
    // three and the clamp passes 3; a negative count becomes 0.
    const char16_t* texts[3] = {};
    for (int i = 0; i < 3 && i < buttons && buttonTexts != nullptr; ++i)
        texts[i] = buttonTexts[i];
    if (NeedsPause())
        PauseGame();
    FrontEnd().ShowMessage(*this, text, std::clamp(buttons, 0, 3), texts);
    RunMemcardTasks();
}

void MCStateManager::OnMessageButton(int button)
{
    if (!IsMessageUp() || !awaitingAnswer)
        return;
    // Cleared before answering, so that OnScreenDestructed does not answer the same message again
    // when its screen goes.
    buttonDialog = false;
    awaitingAnswer = false;
    if (MemcardManager* manager = Manager())
        manager->AnswerMessage(button == 0 ? 1 : button == 1 ? 2 : button == 2 ? 3 : 0);
}

// buttonDialog is cleared in both cases, because the flow's own dialog is answered too. False
// tells the flow that the button was for that dialog.
bool MCStateManager::TakeDialogButton(int button)
{
    buttonDialog = false;
    if (IsMessageUp()) {
        OnMessageButton(button);
        return true;
    }
    return false;
}

void MCStateManager::OnScreenDestructed()
{
    if (!messageShown)
        return;
    messageShown = false;
    // The screen went without a button being pressed, so the package gets pendingAnswer, which is
    // 0 unless set. A finish held back by buttonDialog is then carried out with the stored result.
    if (awaitingAnswer) {
        awaitingAnswer = false;
        buttonDialog = false;
        if (MemcardManager* manager = Manager())
            manager->AnswerMessage(pendingAnswer);
        pendingAnswer = 0;
        if (finishRequested)
            Finish(result);
    }
    RunMemcardTasks();
}

bool MCStateManager::IsMessageUp() const { return FrontEnd().IsDialogScreenUp() && awaitingAnswer; }

// True only in the in-game phase and when the game is not paused already, so a pause made by
// something else is not claimed here.
bool MCStateManager::NeedsPause() const
{
    return !GamePause::IsPaused() && GameFlowState::GetPhase() == GameFlowState::kInGame;
}

void MCStateManager::PauseGame()
{
    // pauseHeld makes the request happen once per flow, however many messages it shows. For the
    // dispatcher, OnExited gives the pause back.
    if (pauseHeld)
        return;
    pauseHeld = true;
    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    if ((game == nullptr || !game->IsReplaying()) && Manager() != nullptr)
        Manager()->SetOptionBits(0, kAllOptionBits);
    GamePause::Request(true);
}

void MCStateManager::Finish(int r)
{
    // Stored first, since OnFinish can lead straight to ProcessReturn, which reads it.
    result = r;
    OnFinish();
}

void MCStateManager::OnFinish()
{
    finishRequested = true;
    // With a button dialog still open only the request is noted; OnScreenDestructed can complete
    // it later.
    if (!buttonDialog)
        ReturnToParent();
}

void MCStateManager::PushFlow(MCStateManager* c, int s)
{
    if (c == nullptr)
        return;
    // Set before SetState, so a callback that arrives while this flow changes state already goes
    // to the child. The child starts after the state has been entered.
    activeChild = c;
    c->parent = this;
    SetState(s);
    AdoptChild(c);
}

void MCStateManager::PushFlowAfterLeave(MCStateManager* c, int s)
{
    if (c == nullptr)
        return;
    c->parent = this;
    SetState(s);
    // ScreenGone looks for status 1 and this target, then adopts and starts the child. Until then
    // child is unset, so Deepest still answers this flow although callbacks already go to
    // activeChild.
    transitionTarget = c;
    transitionStatus = 1;
    activeChild = c;
    FrontEnd().LeaveScreen(*this, kLeaveForChild);
}

// ---- FEMemcardStateManager ----

FEMemcardStateManager* FEMemcardStateManager::Active() { return gActiveDispatcher; }

// The newest dispatcher becomes the active one, in place of an earlier one.
FEMemcardStateManager::FEMemcardStateManager(int operation) : MCStateManager(operation), mOperation(operation)
{
    gActiveDispatcher = this;
    if (SKDMemcardInterface* game = SKDMemcardInterface::Get())
        game->SetActiveFlow(this);
}

FEMemcardStateManager::~FEMemcardStateManager()
{
    // The children go while this object is still whole and registered. Clearing the pointer keeps
    // the base destructor from deleting them again.
    delete child;
    child = nullptr;
    // Only its own registration is removed; a dispatcher created later stays active.
    if (gActiveDispatcher == this)
        gActiveDispatcher = nullptr;
    if (SKDMemcardInterface* game = SKDMemcardInterface::Peek())
        game->ClearActiveFlow(this);
}

void FEMemcardStateManager::Begin()
{
    // If the operation ends inside Start, the scope holds its return back until Start is done.
    Scope scope;
    Start();
}

void FEMemcardStateManager::Start()
{
    // The result when nothing goes wrong. It also stands when the save system is off: the
    // operation then ends at once with 1.
    result = 1;
    MemcardManager* manager = Manager();
    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    if (MemcardManager::IsSaveSystemEnabled() && manager != nullptr && game != nullptr && game->IsSaveSystemEnabled()) {
        manager->PrepareSavePath();
        if (!game->IsReplaying())
            manager->SetOptionBits(0, kAllOptionBits);
        StartOperation();
    } else {
        OnFinish();
    }
}

// OnMessageButton returns early when no package message waits, so the mark is cleared here first.
void FEMemcardStateManager::OnDialogButton(int button)
{
    buttonDialog = false;
    OnMessageButton(button);
}

void FEMemcardStateManager::OnChildExited(int code)
{
    // The child's result becomes the result of the whole operation.
    activeChild = nullptr;
    Finish(code);
}

void FEMemcardStateManager::OnExited()
{
    if (pauseHeld) {
        pauseHeld = false;
        FrontEnd().Unpause();
    }
}

// State 0 asks the manager for the start-up check. State 13 is entered after a dialog screen has
// left and tries the finish again.
void FEMemcardStateManager::OnStateChanged()
{
    if (state == 0) {
        if (MemcardManager* manager = Manager())
            manager->BootupCheck();
    } else if (state == 13) {
        OnFinish();
    }
}

void FEMemcardStateManager::OwnBootupCheckDone(int r)
{
    // In these states a late check result must not end the operation.
    if (state == 14 || state == 15)
        return;
    // Any nonzero result gives 2; zero keeps the 1 set by Start.
    if (r != 0)
        result = 2;
    OnFinish();
}

void FEMemcardStateManager::OwnOperationError(int, int code)
{
    // Code 11 moves to state 14 without finishing, so the dispatcher stays alive; other codes end
    // the operation with 2.
    if (code == 11) {
        SetState(14);
        return;
    }
    Finish(2);
}

void FEMemcardStateManager::OwnFindEntriesDone(int) { Finish(1); }

void FEMemcardStateManager::OnFinish()
{
    if (buttonDialog)
        return;
    // Takes back the skipApply that StartOperation set, so later loads are not affected.
    if (mOperation == kBootupCheck)
        if (SKDMemcardInterface* game = SKDMemcardInterface::Peek())
            game->SaveGame().skipApply = false;
    // With no dialog screen the manager is reset and the return queued. Otherwise 13 is left
    // pending: the screen goes, ScreenGone enters 13, OnStateChanged calls this again, and now no
    // dialog is up.
    if (!FrontEnd().IsDialogScreenUp()) {
        if (MemcardManager* manager = Manager())
            manager->ResetState();
        ReturnToParent();
        return;
    }
    pendingState = 13;
    FrontEnd().LeaveScreen(*this, 1);
}

void FEMemcardStateManager::StartOperation()
{
    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    if (game == nullptr) {
        Finish(2);
        return;
    }
    MemcardSaveGame& file = game->SaveGame();
    // Without a profile, or with an empty profile name, the file keeps the name it has.
    if (const Database::UserProfile* profile = Database::GetUserProfile(); profile != nullptr && profile->GetName()[0] != 0)
        file.SetName(profile->GetName());
    switch (mOperation) {
    case kBootupCheck:
        // The check reads the named save (the storage's start-up check loads it) to see that it is
        // whole; the profile the boot's auto-load applied is not applied a second time.
        file.skipApply = true;
        SetState(0);
        break;
    case kAutoLoad:
        PushFlow(new FEMemcardAutoLoadStateManager(2, &file), 2);
        break;
    case kAutosave:
        PushFlow(new FEMemcardAutoSaveStateManager(0, &file), 2);
        break;
    case kLoad:
        PushFlow(new FEMemcardLoadStateManager(1, &file), 4);
        break;
    case kSave:
        PushFlow(new FEMemcardSaveStateManager(0, &file), 5);
        break;
    case kNewGame:
        PushFlow(new FEMemcardNewGameStateManager(0, &file), 3);
        break;
    case kAutosaveOrCreate:
    case kCreateIfNone:
        // With data present, only kAutosaveOrCreate with the autosave option on saves; the other
        // cases end with 1. Without data both operations create a save.
        if (SaveGameHasData(file)) {
            if (mOperation == kAutosaveOrCreate && IsAutosaveOptionOn())
                PushFlow(new FEMemcardAutoSaveStateManager(1, &file), 2);
            else
                Finish(1);
        } else {
            PushFlow(new FEMemcardCreateStateManager(0, &file), 3);
        }
        break;
    case kLoadCareer:
        PushFlow(new FEMemcardLoadStateManager(6, &file), 2);
        break;
    case kWait:
        SetState(11);
        break;
    case kEnableAutosave:
        PushFlow(new FEMemcardEnableAutosaveStateManager(2, &file), 10);
        break;
    case kSearch:
        // Sent straight to the front end, so messageShown stays false and no answer is due.
        // OwnFindEntriesDone ends the operation later, and OnFinish then takes this notice down
        // first.
        FrontEnd().ShowMessage(*this, u"Searching for games", 0, nullptr);
        if (MemcardManager* manager = Manager())
            manager->FindEntriesFor(&file);
        break;
    default:
        Finish(2);
        break;
    }
}

// The entry points: each one is the outermost call into the flows.
void FEMemcardStateManager::OnBootupCheckDone(int r) { Scope s; MCStateManager::OnBootupCheckDone(r); }
void FEMemcardStateManager::OnCardChanged(int a, int b) { Scope s; MCStateManager::OnCardChanged(a, b); }
void FEMemcardStateManager::OnCardChecked(const Ostmc::SpaceInfo& c) { Scope s; MCStateManager::OnCardChecked(c); }
void FEMemcardStateManager::OnCardRemoved() { Scope s; MCStateManager::OnCardRemoved(); }
void FEMemcardStateManager::OnDeleteDone(const char* e) { Scope s; MCStateManager::OnDeleteDone(e); }
void FEMemcardStateManager::OnOperationError(int k, int c) { Scope s; MCStateManager::OnOperationError(k, c); }
void FEMemcardStateManager::OnFindEntriesDone(int r) { Scope s; MCStateManager::OnFindEntriesDone(r); }
void FEMemcardStateManager::OnLoadDone(const char* e) { Scope s; MCStateManager::OnLoadDone(e); }
void FEMemcardStateManager::OnRetry(int r) { Scope s; MCStateManager::OnRetry(r); }
void FEMemcardStateManager::OnSaveDone(const char* e) { Scope s; MCStateManager::OnSaveDone(e); }
void FEMemcardStateManager::OnSaveCheckDone(int a, int b) { Scope s; MCStateManager::OnSaveCheckDone(a, b); }
void FEMemcardStateManager::OnSetActiveCardDone(int a, int b) { Scope s; MCStateManager::OnSetActiveCardDone(a, b); }
// The scope outlasts the base call, so a child that finishes in its handler is deleted only after
// the handler and RunMemcardTasks have returned.
void FEMemcardStateManager::OnSetAutosaveDone(int x, int y, int z)
{
    Scope s;
    MCStateManager::OnSetAutosaveDone(x, y, z);
}
void FEMemcardStateManager::OnSetMonitorDone(int a, int b) { Scope s; MCStateManager::OnSetMonitorDone(a, b); }
void FEMemcardStateManager::OnShowMessage(const char16_t* text, int buttons, const char16_t* const* buttonTexts)
{
    Scope s;
    MCStateManager::OnShowMessage(text, buttons, buttonTexts);
}
void FEMemcardStateManager::OnClearMessage() { Scope s; MCStateManager::OnClearMessage(); }

} // namespace Qv::Memcard
