/*
 * Drives loading, saving, autosaving and creating a profile as small state machines that can be
 * nested. A flow's Start picks the first state, OnStateChanged does a state's work, and EnterState
 * shows its dialog where it has one. The manager's replies come in through the Own... methods and
 * the player's through OnDialogButton and OnPadBack, and both pick the next state or end the flow.
 * PushFlow starts a child flow, whose result code reaches the parent in OnChildExited; auto-load,
 * for example, opens save-select, which opens load or create, and create may open autosave. The
 * flows share the save game in mFile and the autosave option held by DALManager.
 */
#include "game/data/save/MemcardFlows.h"

#include "game/data/public/IData.h"
#include "game/data/dal/DALManager.h"
#include "game/data/save/MemcardEntry.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "game/engine/services/GamePause.h"
#include "host/DebugOutput.h"

#include <cstring>

namespace Qv::Memcard {

namespace {

// These pointers own nothing. A constructor points its entry at the newest flow of that type, and
// the destructor clears it.
FEMemcardLoadStateManager* gLastLoad = nullptr;
FEMemcardSaveStateManager* gLastSave = nullptr;
FEMemcardAutoSaveStateManager* gRunningAutosave = nullptr;
FEMemcardCreateStateManager* gRunningCreate = nullptr;
FEMemcardPCSaveSelectStateManager* gRunningSaveSelect = nullptr;

constexpr uint32_t kAllOptionBits = 0xFFFFFFFFu;

// A null argument means the game's own save game. The result is still null when there is no game
// interface, which is why the flows test mFile before using it.
MemcardSaveGame* ActiveFile(MemcardSaveGame* file)
{
    if (file != nullptr)
        return file;
    SKDMemcardInterface* game = SKDMemcardInterface::Get();
    return game != nullptr ? &game->SaveGame() : nullptr;
}

bool InBoot() { return MemcardFlowFrontEnd().InBootFlow(); }
bool DialogUp() { return MemcardFlowFrontEnd().IsDialogScreenUp(); }

// The after-create and new-game exit: the world map, else the showroom, else career play.
void EnterGameAfterCreate(bool copyCareerTarget)
{
    IMemcardFlowFrontEnd& fe = MemcardFlowFrontEnd();
    // The order matters: the showroom is tried only when the world map didn't take the call, and
    // when either did, the career values below stay untouched.
    if (fe.TellWorldMap() || fe.SetShowroomFlag())
        return;
    fe.EnterCareerFromFrontEnd();
    DALManager::Get().SetInt(kValueNewCareer, 1);
    if (copyCareerTarget) {
        int32_t source = 0;
        // The target is written only after the source was read; a failed read leaves the old
        // target instead of putting 0 there.
        if (DALManager::Get().GetInt(kValueCareerSource, &source))
            DALManager::Get().SetInt(kValueCareerTarget, source);
    }
}

} // namespace

// While the save system isn't ready the file counts as having data even with its mark clear, so a
// load then asks for confirmation and doesn't search.
bool SaveGameHasData(const MemcardSaveGame& file) { return file.loadedMark1 || !MemcardManager::IsSaveSystemReady(); }

// The option lives in the data value kValueBenchmarkRace, so another writer of that value changes
// it too. A failed read counts as off.
bool IsAutosaveOptionOn()
{
    int32_t value = 0;
    return DALManager::Get().GetInt(kValueBenchmarkRace, &value) && value != 0;
}

void SetAutosaveOption(bool on) { DALManager::Get().SetInt(kValueBenchmarkRace, on ? 1 : 0); }

MemcardFileFlow::MemcardFileFlow(int m, MemcardSaveGame* file) : MCStateManager(m), mFile(ActiveFile(file)) {}

// ---- load ----

FEMemcardLoadStateManager::FEMemcardLoadStateManager(int m, MemcardSaveGame* file) : MemcardFileFlow(m, file)
{
    gLastLoad = this;
}

FEMemcardLoadStateManager::~FEMemcardLoadStateManager()
{
    // Cleared only if it still names this object. If load flow B was made after A, destroying A
    // must leave B registered.
    if (gLastLoad == this)
        gLastLoad = nullptr;
}

FEMemcardLoadStateManager* FEMemcardLoadStateManager::Last() { return gLastLoad; }

// Mode 7 goes straight to loading and relies on the caller having put the name into mFile, as the
// save-select flow does. Mode 6 asks its question first. In other modes a file with data needs a
// confirmation, since loading would replace it, and one without goes directly to the search.
void FEMemcardLoadStateManager::Start()
{
    FrontEnd().SetInputFlag(true);
    result = 1;
    if (mode == 6)
        SetState(9);
    else if (mode == 7)
        SetState(4);
    else if (mFile != nullptr && SaveGameHasData(*mFile))
        SetState(2);
    else
        SetState(10);
}

void FEMemcardLoadStateManager::EnterState()
{
    switch (state) {
    case 9: FrontEnd().ShowDialog(*this, 2, MemcardDialogKeys::kLoadCareerQuestion, false); break;
    case 2: FrontEnd().ShowDialog(*this, 2, MemcardDialogKeys::kLoadConfirm, false); break;
    case 12: FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kLoadNoSaves, false); break;
    case 14: FrontEnd().ShowDialog(*this, 2, MemcardDialogKeys::kLoadCreateQuestion, false); break;
    default: break;
    }
}

void FEMemcardLoadStateManager::OnStateChanged()
{
    switch (state) {
    case 10:
        if (Manager() != nullptr)
            Manager()->FindEntriesFor(mFile);
        break;
    // State 11 only passes on to the no-saves dialog in state 12.
    case 11:
        SetState(12);
        break;
    case 4:
        loadIssued = true;
        if (mFile != nullptr)
            mFile->skipApply = false;
        if (Manager() != nullptr)
            Manager()->Load(mFile, false);
        break;
    case 5:
        OnFinish();
        break;
    default:
        break;
    }
}

void FEMemcardLoadStateManager::OwnFindEntriesDone(int r)
{
    MemcardManager* manager = Manager();
    // A result of 9, no manager, no entries or no file all end in the no-saves dialog. The test
    // must stay ahead of front(), which isn't allowed on an empty list.
    if (r == 9 || manager == nullptr || manager->GetEntries().empty() || mFile == nullptr) {
        SetState(11);
        return;
    }
    // The first entry wins when there are several; its name tells the load in state 4 which save
    // to use.
    mFile->SetName(manager->GetEntries().front()->name);
    SetState(4);
}

void FEMemcardLoadStateManager::OwnLoadDone(const char*)
{
    result = 1;
    if (mFile != nullptr)
        mFile->skipApply = false;
    OnFinish();
}

void FEMemcardLoadStateManager::OwnOperationError(int, int code)
{
    // Codes 2 and 3 end the flow with 6. Codes 7 and 8 depend on the moment: during boot code 7
    // opens state 14, which offers a new profile, while outside boot it ends the flow with 2.
    if (code == 2 || code == 3)
        Finish(6);
    else if ((code == 7 || code == 8) && InBoot())
        SetState(14);
    else
        Finish(2);
}

void FEMemcardLoadStateManager::OnDialogButton(int button)
{
    if (TakeDialogButton(button))
        return;
    switch (state) {
    case 2:
        if (button == 1)
            SetState(10);
        else
            Finish(7);
        break;
    case 12:
        Finish(7);
        break;
    case 9:
        // Button 1 gives result 8 and button 0 gives 9. Both go through state 5 to OnFinish, but
        // only 8 starts a career there.
        result = button != 0 ? 8 : 9;
        SetState(5);
        break;
    case 14:
        if (button != 0) {
            // State 13 is where this flow waits for the child. Create in mode 3 goes on from its
            // state 15 whatever the manager's last result was.
            PushFlow(new FEMemcardCreateStateManager(3, mFile), 13);
        } else {
            result = 11;
            SetState(5);
        }
        break;
    default:
        break;
    }
}

// The child's code is dropped; the flow ends with the result it already had.
void FEMemcardLoadStateManager::OnChildExited(int) { OnFinish(); }

void FEMemcardLoadStateManager::OnFinish()
{
    // The career start happens once, though the finish may run again after the screen has gone.
    if (result == 8 && !mCareerStarted) {
        mCareerStarted = true;
        FrontEnd().EnterCareerFromFrontEnd();
        SetAutosaveOption(false);
    }
    finishRequested = true;
    // With a dialog still up the return has to wait: the screen is left first, and pending state 5
    // brings control back here through OnStateChanged. On that second pass no dialog is up and the
    // flow can return.
    if (DialogUp()) {
        buttonDialog = false;
        pendingState = 5;
        FrontEnd().LeaveScreen(*this, 1);
    } else if (!buttonDialog) {
        ReturnToParent();
    }
}

// ---- auto-load ----

void FEMemcardAutoLoadStateManager::Start()
{
    result = 1;
    SetState(0);
}

void FEMemcardAutoLoadStateManager::OnStateChanged()
{
    if (state == 0) {
        if (Manager() != nullptr)
            Manager()->FindEntriesFor(mFile);
    } else if (state == 5) {
        OnFinish();
    }
}

void FEMemcardAutoLoadStateManager::OwnFindEntriesDone(int)
{
    // A reply that comes after save-select was pushed finds state 8 and is ignored, so the
    // selection isn't opened twice.
    if (state == 0)
        PushFlow(new FEMemcardPCSaveSelectStateManager(0, mFile), 8);
}

// Only 1 and 11 pass through unchanged. A child code of 6, for instance, reaches the parent as 2,
// while 11, a cancelled selection, stays recognisable.
void FEMemcardAutoLoadStateManager::OnChildExited(int code) { Finish(code == 1 ? 1 : code == 11 ? 11 : 2); }

// An error of kind 2 ends with result 1, as a completed selection does, though no profile was
// chosen; other kinds give 2.
void FEMemcardAutoLoadStateManager::OwnOperationError(int kind, int) { Finish(kind == 2 ? 1 : 2); }

void FEMemcardAutoLoadStateManager::OnFinish()
{
    finishRequested = true;
    if (DialogUp()) {
        pendingState = 5;
        FrontEnd().LeaveScreen(*this, 1);
    } else if (!buttonDialog) {
        ReturnToParent();
    }
}

// ---- save ----

FEMemcardSaveStateManager::FEMemcardSaveStateManager(int m, MemcardSaveGame* file) : MemcardFileFlow(m, file)
{
    gLastSave = this;
}

FEMemcardSaveStateManager::~FEMemcardSaveStateManager()
{
    if (gLastSave == this)
        gLastSave = nullptr;
}

FEMemcardSaveStateManager* FEMemcardSaveStateManager::Last() { return gLastSave; }

void FEMemcardSaveStateManager::Start()
{
    result = 1;
    FrontEnd().NotifyAutoSave();
    SetState(4);
}

void FEMemcardSaveStateManager::OnStateChanged()
{
    MemcardManager* manager = Manager();
    switch (state) {
    case 4:
        if (manager != nullptr)
            manager->SetOptionBits(0, kAllOptionBits);
        // If the manager's autosave is on it is turned off first, and the save waits for
        // OwnSetAutosaveDone to move state 4 to 2. Otherwise no reply would come, so state 2 is
        // set here.
        if (manager != nullptr && manager->autosaveOn)
            manager->SetAutosave(0);
        else
            SetState(2);
        break;
    case 2:
        // Set before Save is called, so CardGone already ignores a card event that arrives during
        // the call.
        saveIssued = true;
        if (manager != nullptr)
            manager->Save(mFile, false, false);
        break;
    // Reached as the pending state of OnFinish, once the dialog screen has been left.
    case 3:
        ReturnToParent();
        break;
    default:
        break;
    }
}

void FEMemcardSaveStateManager::OwnSetAutosaveDone(int, int, int)
{
    if (state == 4)
        SetState(2);
    else if (state == 3)
        OnFinish();
}

void FEMemcardSaveStateManager::OwnSaveDone(const char*)
{
    // From now on SaveGameHasData is true for this file, so a later load in its default mode asks
    // before replacing it.
    if (mFile != nullptr)
        mFile->loadedMark1 = true;
    OnFinish();
}

// Once the save is issued its own reply or error ends the flow, so a card event changes nothing.
// Before that it ends the flow with 6; if an end is already under way only the result is replaced,
// and Finish isn't called a second time.
void FEMemcardSaveStateManager::CardGone()
{
    if (saveIssued)
        return;
    if (finishRequested)
        result = 6;
    else
        Finish(6);
}

void FEMemcardSaveStateManager::OwnCardRemoved() { CardGone(); }
void FEMemcardSaveStateManager::OwnCardChanged(int, int) { CardGone(); }

void FEMemcardSaveStateManager::OwnOperationError(int, int)
{
    result = 2;
    // In mode 0 the child finishes from its Start without asking for anything. Its code is dropped
    // in OnChildExited, so this flow still ends with the 2 set above.
    PushFlow(new FEMemcardEnableAutosaveStateManager(0, mFile), 5);
}

void FEMemcardSaveStateManager::OnChildExited(int) { OnFinish(); }

void FEMemcardSaveStateManager::OnFinish()
{
    finishRequested = true;
    if (DialogUp()) {
        pendingState = 3;
        FrontEnd().LeaveScreen(*this, 1);
    } else if (!buttonDialog) {
        ReturnToParent();
    }
}

// ---- autosave ----

FEMemcardAutoSaveStateManager::FEMemcardAutoSaveStateManager(int m, MemcardSaveGame* file)
    : MemcardFileFlow(m, file)
{
    gRunningAutosave = this;
}

FEMemcardAutoSaveStateManager::~FEMemcardAutoSaveStateManager()
{
    if (gRunningAutosave == this)
        gRunningAutosave = nullptr;
}

FEMemcardAutoSaveStateManager* FEMemcardAutoSaveStateManager::Running() { return gRunningAutosave; }

// Runs at the start and again after a completed save, from OwnSaveDone. It ends with result 1 when
// there is no file, the file is marked as saved, or the option is off, so a 1 doesn't prove that
// something was written.
void FEMemcardAutoSaveStateManager::Start()
{
    result = 1;
    SKDMemcardInterface* game = SKDMemcardInterface::Peek();
    if (game != nullptr && game->IsSkipAutosave()) {
        // The skip request holds for one autosave: it is cleared as it is used, and the next one
        // runs normally.
        game->SetSkipAutosave(false);
        ReturnToParent();
        return;
    }
    FrontEnd().NotifyAutoSave();
    // Mode 0 takes the game's current save game, even if another file was given to the
    // constructor.
    if (mode == 0 && game != nullptr)
        mFile = &game->SaveGame();
    if (mFile == nullptr || mFile->savedMark)
        OnFinish();
    else if (IsAutosaveOptionOn())
        BeginAutosave(mode != 2);
    else
        OnFinish();
}

// State 0 saves with the busy screen and state 1 without it; mode 2 is the one that Start sends to
// state 1. The choice is kept so that OwnFindEntriesDone can repeat the save in the same way.
void FEMemcardAutoSaveStateManager::BeginAutosave(bool withBusyScreen)
{
    if (Manager() != nullptr)
        Manager()->autosavePending = false;
    mBeginArgument = withBusyScreen;
    SetState(withBusyScreen ? 0 : 1);
}

void FEMemcardAutoSaveStateManager::OnStateChanged()
{
    if ((state == 0 || state == 1) && Manager() != nullptr)
        Manager()->Save(mFile, true, state == 0);
}

void FEMemcardAutoSaveStateManager::EnterState()
{
    if (state != 2)
        return;
    if (NeedsPause())
        PauseGame();
    FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kSaveError, false);
}

// Start decides again whether work is left: with savedMark set it finishes, otherwise another save
// begins.
void FEMemcardAutoSaveStateManager::OwnSaveDone(const char*) { Start(); }

void FEMemcardAutoSaveStateManager::OwnRetry(int)
{
    if (Manager() != nullptr)
        Manager()->SetOptionBits(0, kAllOptionBits);
}

void FEMemcardAutoSaveStateManager::OwnFindEntriesDone(int)
{
    // An entry that was found means a save already exists, which is noted on the file before the
    // save is started again.
    if (Manager() != nullptr && Manager()->GetEntryCount() > 0 && mFile != nullptr)
        mFile->existingSave = true;
    BeginAutosave(mBeginArgument);
}

void FEMemcardAutoSaveStateManager::OwnOperationError(int kind, int code)
{
    // During boot, kind 1 with code 7 ends with 11, which the create flow hands on unchanged. The
    // same pair outside boot shows the error dialog of state 2.
    if (InBoot() && kind == 1 && code == 7)
        Finish(11);
    else
        SetState(2);
}

void FEMemcardAutoSaveStateManager::OnDialogButton(int button)
{
    if (TakeDialogButton(button))
        return;
    if (state == 2)
        OnFinish();
}

void FEMemcardAutoSaveStateManager::OnPadBack()
{
    if (state == 2)
        OnFinish();
}

void FEMemcardAutoSaveStateManager::OnFinish()
{
    FrontEnd().PopBusyScreen();
    // Cleared along with the release, so a second OnFinish doesn't release a pause this flow no
    // longer holds.
    if (pauseHeld) {
        pauseHeld = false;
        GamePause::Release();
    }
    finishRequested = true;
    if (!buttonDialog)
        ReturnToParent();
}

// ---- enable autosave ----

void FEMemcardEnableAutosaveStateManager::Start()
{
    result = 1;
    if (mode == 0)
        OnFinish();
    else if (mode == 2)
        SetState(3);
}

void FEMemcardEnableAutosaveStateManager::OnStateChanged()
{
    if (state == 3 && Manager() != nullptr)
        Manager()->SetAutosave(1);
}

void FEMemcardEnableAutosaveStateManager::EnterState()
{
    if (state == 2)
        FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kSaveError, false);
}

// Replies outside state 3 are ignored. The existing-save mark is cleared whatever the outcome, on
// the game's save game if the flow has no file. A z of 1 finishes with 1; a z of 0 leads to the
// error dialog.
void FEMemcardEnableAutosaveStateManager::OwnSetAutosaveDone(int, int, int z)
{
    if (state != 3)
        return;
    if (mFile != nullptr) {
        mFile->existingSave = false;
    } else if (SKDMemcardInterface* game = SKDMemcardInterface::Peek()) {
        game->SaveGame().existingSave = false;
    }
    if (z == 1)
        Finish(1);
    else
        SetState(2);
}

void FEMemcardEnableAutosaveStateManager::OwnOperationError(int, int) { SetState(2); }

void FEMemcardEnableAutosaveStateManager::OnDialogButton(int button)
{
    if (TakeDialogButton(button))
        return;
    OnPadBack();
}

void FEMemcardEnableAutosaveStateManager::OnPadBack()
{
    if (state != 2)
        return;
    // Leaving the error dialog turns the option off, so later autosaves end in their Start and
    // don't fail again. The result stays at the 1 from Start.
    SetAutosaveOption(false);
    OnFinish();
}

// ---- new game ----

void FEMemcardNewGameStateManager::Start()
{
    // Blocks button presses until EnterState has shown the question, so an early press can't
    // answer a dialog that isn't there yet.
    mDialogPending = true;
    result = 1;
    SetState(2);
}

void FEMemcardNewGameStateManager::EnterState()
{
    if (state == 2) {
        FrontEnd().ShowDialog(*this, 2, MemcardDialogKeys::kNewGameQuestion, false);
        mDialogPending = false;
    }
}

void FEMemcardNewGameStateManager::OnDialogButton(int button)
{
    if (TakeDialogButton(button) || mDialogPending)
        return;
    if (state != 2)
        return;
    // Only button 1 confirms. The reset waits in pending state 0 until the screen is left, and
    // input stays off until state 3 turns it on again. Another button returns with the file
    // untouched.
    if (button == 1) {
        pendingState = 0;
        FrontEnd().LeaveScreen(*this, 1);
        FrontEnd().SetInputFlag(false);
    } else {
        ReturnToParent();
    }
}

void FEMemcardNewGameStateManager::OnStateChanged()
{
    switch (state) {
    case 0:
        if (mFile != nullptr) {
            mFile->SetDefaults();
            // The marks are set after SetDefaults so that they hold whatever it writes. With
            // loadedMark1 true the fresh game counts as having data.
            mFile->loadedMark1 = true;
            mFile->loadedMark2 = false;
            mFile->existingSave = false;
        }
        SetState(3);
        break;
    case 3:
        if (DialogUp())
            FrontEnd().LeaveScreen(*this, 1);
        ReturnToParent();
        // Passing false leaves the career target value as it was; the create flow passes true.
        EnterGameAfterCreate(false);
        FrontEnd().SetInputFlag(true);
        break;
    case 4:
    case 5:
        OnFinish();
        break;
    default:
        break;
    }
}

// ---- create ----

FEMemcardCreateStateManager::FEMemcardCreateStateManager(int m, MemcardSaveGame* file) : MemcardFileFlow(m, file)
{
    gRunningCreate = this;
}

FEMemcardCreateStateManager::~FEMemcardCreateStateManager()
{
    if (gRunningCreate == this)
        gRunningCreate = nullptr;
    // EnterState turns input off on each state it enters, so it is turned back on here however the
    // flow ended.
    FrontEnd().SetInputFlag(true);
}

FEMemcardCreateStateManager* FEMemcardCreateStateManager::Running() { return gRunningCreate; }

void FEMemcardCreateStateManager::Start()
{
    FrontEnd().SetInputFlag(true);
    result = 1;
    // Mode 0 begins at the message of state 2, the others at state 0. For a name typed during boot
    // (mode 2) the path is state 0, a button, 7, 15, then an autosave child in state 16.
    LeaveScreenAndReenter(mode == 0 ? 2 : 0);
}

void FEMemcardCreateStateManager::EnterState()
{
    FrontEnd().SetInputFlag(false);
    switch (state) {
    case 0: FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kCreateMessageB, true); break;
    case 1: FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kSaveError, false); break;
    case 2: FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kCreateMessageB, true); break;
    case 3: FrontEnd().ShowDialog(*this, 2, MemcardDialogKeys::kCreateDecline, false); break;
    case 12: FrontEnd().ShowDialog(*this, 1, MemcardDialogKeys::kTooManySaves, false); break;
    default: break;
    }
}

void FEMemcardCreateStateManager::OnDialogButton(int button)
{
    if (TakeDialogButton(button))
        return;
    switch (state) {
    case 0:
        if (DialogUp()) {
            FrontEnd().SetInputFlag(true);
            LeaveScreenAndReenter(7);
        } else {
            SetState(3);
        }
        break;
    case 1:
        LeaveScreenAndReenter(18);
        break;
    case 2:
        // Button 0 goes on to create a save: 10 searches, 11 counts the entries, 4 resets the
        // file. Another button turns autosave off and enters the game through 18 without saving.
        if (button == 0) {
            LeaveScreenAndReenter(10);
        } else {
            SetAutosaveOption(false);
            LeaveScreenAndReenter(18);
        }
        break;
    case 3:
        // Button 1 gives up with result 2; otherwise play goes on with autosave off.
        if (button == 1) {
            Finish(2);
        } else {
            SetAutosaveOption(false);
            SetState(18);
        }
        break;
    case 12:
        OnPadBack();
        break;
    default:
        break;
    }
}

void FEMemcardCreateStateManager::OnPadBack()
{
    switch (state) {
    case 0:
        if (mFile != nullptr && SaveGameHasData(*mFile))
            LeaveScreenAndReenter(2);
        else
            Finish(2);
        break;
    case 1: Finish(3); break;
    case 2: Finish(2); break;
    // State 13 does nothing but move on to state 2, so going back from the decline question shows
    // the message of state 2.
    case 3: LeaveScreenAndReenter(13); break;
    case 12: Finish(2); break;
    default: break;
    }
}

void FEMemcardCreateStateManager::OnStateChanged()
{
    MemcardManager* manager = Manager();
    switch (state) {
    case 10:
        if (manager != nullptr)
            manager->FindEntriesFor(mFile);
        break;
    case 11:
        // There must be room for one more save: a count of kMaxSaveEntries - 1 goes on to state 4,
        // while kMaxSaveEntries itself shows the too-many dialog. Having no manager counts as no
        // room.
        SetState(manager != nullptr && manager->GetEntryCount() < kMaxSaveEntries ? 4 : 12);
        break;
    case 4:
        // Here the loaded marks are cleared and autosave is turned off; state 7 leaves the marks
        // alone and turns it on. Both go on to state 15.
        if (mFile != nullptr) {
            mFile->SetDefaults();
            mFile->loadedMark1 = false;
            mFile->loadedMark2 = false;
            mFile->existingSave = false;
        }
        SetAutosaveOption(false);
        SetState(15);
        break;
    case 7:
        if (mFile != nullptr) {
            mFile->SetDefaults();
            mFile->existingSave = false;
        }
        SetAutosaveOption(true);
        SetState(15);
        break;
    case 13:
        SetState(2);
        break;
    case 15: {
        AfterCreate();
        const int last = manager != nullptr ? manager->GetLastResult() : 0;
        // Last results 0 and 9 let the creation go on, and mode 3 does so whatever the result;
        // having no manager reads as 0. During boot a child autosave then writes the first save,
        // and it does so only if the option is on. Outside boot the flow returns at once.
        if (last == 0 || last == 9 || mode == 3) {
            if (!InBoot())
                ReturnToParent();
            else
                PushFlow(new FEMemcardAutoSaveStateManager(3, mFile), 16);
        } else {
            SetAutosaveOption(true);
            Finish(3);
        }
        break;
    }
    case 18:
        AfterCreate();
        OnFinish();
        break;
    default:
        break;
    }
}

void FEMemcardCreateStateManager::OwnFindEntriesDone(int)
{
    if (state == 10)
        SetState(11);
}

void FEMemcardCreateStateManager::OwnOperationError(int, int)
{
    // A failed search isn't fatal: state 11 goes by the entries the manager holds. Errors in other
    // states show the error dialog.
    if (state == 10) {
        SetState(11);
        return;
    }
    result = 2;
    SetState(1);
}

void FEMemcardCreateStateManager::OnChildExited(int code)
{
    if (state != 16)
        return;
    switch (code) {
    case 1:
        if (InBoot())
            Finish(1);
        else
            ReturnToParent();
        break;
    case 2: Finish(2); break;
    case 11: Finish(11); break;
    default:
        // Codes other than 1, 2 and 11 show the error dialog. A child code of 6 becomes result 3:
        // a button there still enters the game through state 18, and going back ends with 3.
        result = 3;
        SetState(1);
        break;
    }
}

void FEMemcardCreateStateManager::AfterCreate() { EnterGameAfterCreate(true); }

void FEMemcardCreateStateManager::OnFinish()
{
    if (!buttonDialog)
        ReturnToParent();
}

// ---- PC save-select ----

FEMemcardPCSaveSelectStateManager::FEMemcardPCSaveSelectStateManager(int m, MemcardSaveGame* file)
    : MemcardFileFlow(m, file)
{
    gRunningSaveSelect = this;
}

FEMemcardPCSaveSelectStateManager::~FEMemcardPCSaveSelectStateManager()
{
    if (gRunningSaveSelect == this)
        gRunningSaveSelect = nullptr;
}

FEMemcardPCSaveSelectStateManager* FEMemcardPCSaveSelectStateManager::Running() { return gRunningSaveSelect; }

void FEMemcardPCSaveSelectStateManager::Start()
{
    result = 1;
    std::vector<const MemcardEntry*> entries;
    if (MemcardManager* manager = Manager())
        for (const auto& e : manager->GetEntries())
            entries.push_back(e.get());
    const SaveSelectChoice choice = FrontEnd().ChooseProfile(entries);
    // The front end may answer at once or later. A pending answer leaves the flow waiting until
    // Choose is called with the real one.
    if (choice.kind == SaveSelectChoice::kPending) {
        mWaiting = true;
        return;
    }
    Apply(choice);
}

void FEMemcardPCSaveSelectStateManager::Choose(const SaveSelectChoice& choice)
{
    // A choice is taken only while one is awaited, so a repeated call can't start a second child
    // flow.
    if (!mWaiting || choice.kind == SaveSelectChoice::kPending)
        return;
    mWaiting = false;
    Scope scope;
    Apply(choice);
}

void FEMemcardPCSaveSelectStateManager::Apply(const SaveSelectChoice& choice)
{
    // The entries as the manager holds them now (the player's pick indexes the list shown).
    std::vector<const MemcardEntry*> entries;
    if (MemcardManager* manager = Manager())
        for (const auto& e : manager->GetEntries())
            entries.push_back(e.get());
    if (mFile == nullptr) {
        Finish(2);
        return;
    }
    switch (choice.kind) {
    case SaveSelectChoice::kPickEntry:
        // The list may have changed since it was shown, so the index is checked against the
        // current one. With three entries 0 to 2 are accepted, and 3 or -1 ends the flow with 2.
        if (choice.entry < 0 || size_t(choice.entry) >= entries.size()) {
            Finish(2);
            return;
        }
        // The name must be set before the push, since load in mode 7 starts loading without a
        // search.
        mFile->SetName(entries[size_t(choice.entry)]->name);
        PushFlow(new FEMemcardLoadStateManager(7, mFile), 1);
        return;
    case SaveSelectChoice::kNewName:
        // One place is kept for the terminating zero. The check below looks at the whole typed
        // name, not at the shortened copy.
        mName = choice.name.substr(0, kNameBufferSize - 1);
        if (!IsValidProfileName(choice.name)) {
            host::DebugOutput("Memcard: the typed profile name cannot be a save name \n");
            Finish(2);
            return;
        }
        mFile->SetName(mName.c_str());
        PushFlow(new FEMemcardCreateStateManager(2, mFile), 2);
        return;
    case SaveSelectChoice::kCancel:
    // An unknown kind is treated as a cancel: 11 goes up and auto-load passes it on unchanged.
    default:
        Finish(11);
        return;
    }
}

} // namespace Qv::Memcard
