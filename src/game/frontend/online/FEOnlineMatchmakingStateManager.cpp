/*
 * Runs one online search as a state machine: entering a state shows its dialog, and the button
 * presses or matchmaking events that follow choose the next state. Start reaches state 1 directly
 * or through the login child, and the search command goes out once that state's entry completes.
 * States 1, 2 and 5 are searching, 3 asks whether to go on, 4 is joining, 6 is cancelling, and 7
 * to 10 are closing notices whose button leaves. Both ways out, Leave and OnJoined, set mExiting,
 * which the button and event handlers test first.
 */
#include "game/frontend/online/FEOnlineMatchmakingStateManager.h"

#include "game/data/commands/OnlineCommands.h"
#include "game/engine/Seam.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/public/IOnline.h"

namespace FE {

namespace {

void ShowMessage(uint32_t key, int32_t value)
{
    FEDialogConfig::CreateMessageOnly(FEDialogText(key));
    FEDialogShow(value);
}

} // namespace

FEStateManager* CreateOnlineMatchmakingStateManager(int32_t type, int32_t value)
{
    (void)value;
    return new FEOnlineMatchmakingStateManager(type);
}

FEOnlineMatchmakingStateManager::FEOnlineMatchmakingStateManager(int32_t type) : FEStateManager(type) {}

FEOnlineMatchmakingStateManager::~FEOnlineMatchmakingStateManager()
{
    // Only a flow that was given the listener role clears it, so a role held by another flow is
    // left alone.
    if (mRegistered)
        ClearMatchmakingListener(this);
}

void FEOnlineMatchmakingStateManager::Start()
{
    mLastResult = 0;
    mDeferredAction = 0;
    if (IsOnlineLoggedIn()) {
        SetStateAndEnter(1);
        return;
    }
    // The flow stays in state 0 while the login child runs; OnChildExited relies on that to tell
    // this child's end from anything later.
    PushChildManager(CreatePCOnlineLoginStateManager(FEOnlineLoginStateManager::kTypePlain), 0);
}

void FEOnlineMatchmakingStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (GetState() != 0 || mExiting)
        return;
    if (IsOnlineLoggedIn())
        SetStateAndEnter(1);
    else
        Leave();
}

void FEOnlineMatchmakingStateManager::Leave()
{
    FEOnlineCloseMessageDialog();
    mExiting = true;
    Exit();
}

void FEOnlineMatchmakingStateManager::StartSearch()
{
    // The login is tested again because it may have dropped between entering state 1 and the end
    // of its entry.
    if (!IsOnlineLoggedIn()) {
        SetStateAndEnter(9);
        return;
    }
    // Registering comes before the search command so that its answers have a receiver.
    if (!mRegistered)
        mRegistered = SetMatchmakingListener(this);
    static constexpr const char* kTexts[] = {"type_pursuit", "type_race", "type_private", "type_all", "type_random"};
    // A type outside 0 to 4 falls back to kQuickRace before it indexes kTexts: type 7 becomes 1,
    // reports "type_race" and starts the quick match.
    const int32_t type = GetType() >= 0 && GetType() <= 4 ? GetType() : kQuickRace;
    Seam<IOnline>::Get().SendTelemetryEvent(8, 20, kTexts[type]);
    switch (type) {
    case kPursuit: DALOnlineMatchmakingCommands::StartPursuitMatchmaking().Execute(); break;
    case kPrivate: DALOnlineMatchmakingCommands::StartPrivateMatchmaking().Execute(); break;
    case kAllModes: DALOnlineMatchmakingCommands::StartAllModeMatchmaking().Execute(); break;
    case kRandom: DALOnlineMatchmakingCommands::StartRandomMatchmaking().Execute(); break;
    default: DALOnlineMatchmakingCommands::StartQuickMatch().Execute(); break;
    }
}

void FEOnlineMatchmakingStateManager::CancelSearch()
{
    if (mExiting || !IsOnlineLoggedIn())
        return;
    // State 6 is entered before the command runs because OnSearchCancelled accepts the answer only
    // in state 6, even if it comes during Execute.
    SetStateAndEnter(6);
    DALOnlineMatchmakingCommands::CancelQuickMatch().Execute();
}

void FEOnlineMatchmakingStateManager::OnEnterComplete()
{
    if (GetState() == 1) {
        StartSearch();
    } else if (GetState() == 2) {
        if (!mExiting && IsOnlineLoggedIn())
            DALOnlineMatchmakingCommands::ContinueSearchQuickMatch().Execute();
        else
            SetStateAndEnter(10);
    }
}

void FEOnlineMatchmakingStateManager::Update()
{
    // The state is read when the dialog is finally shown. If 6 is followed by 7 while the old
    // message is still closing, only the notice of 7 appears.
    if (mShowWhenClosed && FEScreenManager::Get().IsIdle()) {
        mShowWhenClosed = false;
        ShowStateDialog();
    }
    OnScreenTick();
}

void FEOnlineMatchmakingStateManager::EnterState()
{
    // The state's dialog takes the place of the last state's message, once that has gone: shown
    // while the message is still on the stack it would take the screen level the message frees
    // as it pops (and lose its movie). A state entered meanwhile shows its own dialog instead.
    if (mShowWhenClosed)
        return;
    if (GetState() != 0 && FEOnlineCloseMessageDialog()) {
        mShowWhenClosed = true;
        return;
    }
    ShowStateDialog();
}

void FEOnlineMatchmakingStateManager::ShowStateDialog()
{
    // The messages of 1, 2 and 5 pass 1 and their button cancels the search; those of 4 and 6 pass
    // 0 and have no case in OnDialogButton.
    switch (GetState()) {
    case 1:
    case 2: ShowMessage(GetType() == kPrivate ? 0x66F64536u : 0x8F56DEE0u, 1); break;
    case 3: {
        static constexpr uint32_t kButtons[] = {0x04345061, 0x5EF725A1, 0x1A294DAD};
        FEDialogThreeButtons(0xA13DDE64, 3, kButtons);
        break;
    }
    case 4: ShowMessage(0xAD08561A, 0); break;
    case 5: ShowMessage(0xB4FB1079, 1); break;
    case 6: ShowMessage(0xE93A693C, 0); break;
    case 7: FEDialogOneButton(0xAD77783B, 1, 0); break;
    case 8: {
        // The text is looked up at show time, possibly frames after the state was entered, so
        // mLastResult must be set before entering state 8.
        FEDialogConfig::Create(DALOnlineMatchmakingCommands::GetMatchmakingErrorText(mLastResult),
                               FEDialogText(kDialogKeyOk));
        FEDialogShow(1);
        break;
    }
    case 9: FEDialogOneButton(0x6829DFE7, 1, 0); break;
    case 10: FEDialogOneButton(0xC29CA9A4, 1, 0); break;
    default: break;
    }
}

void FEOnlineMatchmakingStateManager::OnDialogButton(int32_t button)
{
    if (mExiting)
        return;
    switch (GetState()) {
    case 1:
    case 2:
    case 5: CancelSearch(); return;
    case 3:
        if (button == 0) {
            SetStateAndEnter(2);
        } else {
            // Declining goes straight to notice 7 without passing through 6, so a cancelled event
            // that follows is ignored.
            DALOnlineMatchmakingCommands::CancelQuickMatch().Execute();
            SetStateAndEnter(7);
        }
        return;
    case 7:
    case 8:
    case 9:
    case 10: Leave(); return;
    default: return;
    }
}

void FEOnlineMatchmakingStateManager::OnExitRequest()
{
    if (mExiting)
        return;
    const int32_t s = GetState();
    if (s == 1 || s == 4 || s == 5 || s == 6)
        SetStateAndEnter(10);
}

void FEOnlineMatchmakingStateManager::OnAbortRequest()
{
    if (mExiting || GetState() != 4)
        return;
    // Stored as though the search had answered 6, which makes state 8 show the text for that
    // result.
    mLastResult = 6;
    SetStateAndEnter(8);
}

void FEOnlineMatchmakingStateManager::OnScreenTick()
{
    if (mDeferredAction != kActionContinue)
        return;
    // Cleared before the call, so a result 10 reported from inside it can set the action again for
    // the next tick.
    mDeferredAction = 0;
    if (OnlineMatchmakingManager* manager = OnlineMatchmakingManager::Get())
        manager->CallCurrentState(5, false, 0);
}

void FEOnlineMatchmakingStateManager::OnSearchResult(int32_t result)
{
    if (mExiting)
        return;
    mLastResult = result;
    if (result == 0)
        return;
    // Result 10 only marks work for the next tick, 11 asks the player, and any other nonzero
    // result, such as 6, ends in the error notice.
    if (result == 10)
        mDeferredAction = kActionContinue;
    else if (result == 11)
        SetStateAndEnter(3);
    else
        SetStateAndEnter(8);
}

void FEOnlineMatchmakingStateManager::OnSearchWaiting()
{
    if (!mExiting)
        SetStateAndEnter(5);
}

void FEOnlineMatchmakingStateManager::OnJoining()
{
    if (!mExiting)
        SetStateAndEnter(4);
}

void FEOnlineMatchmakingStateManager::OnJoined(int32_t value, int32_t flag)
{
    (void)value, (void)flag;
    // A join that arrives after an abort (state 8) or an exit request (state 10) is dropped and
    // the notice stays.
    if (mExiting || GetState() != 4)
        return;
    FEOnlineCloseMessageDialog(); // the joining message
    if (OnlineGameRoom* room = OnlineGameRoom::Get())
        room->joinFlag = true;
    mExiting = true;
    ExitActive();
}

void FEOnlineMatchmakingStateManager::OnSearchCancelled()
{
    if (!mExiting && GetState() == 6)
        SetStateAndEnter(7);
}

} // namespace FE
