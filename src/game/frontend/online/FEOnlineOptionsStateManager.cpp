/*
 * Drives the online rows of the options menu, with the state deciding what each pad key, dialog
 * button or finished child means. Selecting a row pushes a child flow or the options screen
 * together with the state to hold meanwhile, and OnChildExited or OnDialogButton uses that state
 * to find the way back to 0. The menu tree is looked up afresh each time and may be absent. Each
 * settings page has one placeholder level on the tree, which every way back to the menu must pop.
 * Unapplied edits in the shared ScreenRows turn back and start into a question first.
 */
#include "game/frontend/online/FEOnlineOptionsStateManager.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/FEOptionRows.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/frontend/online/FEOnlineTOS.h"
#include "game/online/ConnectionSys.h"

#include <vector>

namespace FE {

namespace {

constexpr uint32_t kLogOutLabelKey = 0x1554890B;
constexpr uint32_t kLogInLabelKey = 0x55FACD0A;
constexpr uint32_t kAccountLabelKey = 0x7D75EDF8;
constexpr uint32_t kTermsLabelKey = 0x09BF8BB9;
constexpr uint32_t kPageHelpKey = 0x495B3DFD;
constexpr uint32_t kPageBDescriptionKey = 0x4F32C366;
constexpr uint32_t kLoggedOutKey = 0xF9FDC2AD;
constexpr uint32_t kLeaveWithChangesKey = 0xAF97380D;
constexpr uint32_t kLogOutQuestionKey = 0xA3F3F6E3;
constexpr int32_t kStandardOnlineList = 102;

MoxMenuTree* Tree()
{
    return dynamic_cast<MoxMenuTree*>(FEScreenManager::Get().FindScreen(FEOnlineOptionsStateManager::kTreeScreen));
}

FETreeDataNode Node(int32_t id, uint32_t labelKey)
{
    FETreeDataNode node;
    node.id = id;
    node.text = FELocalizer::GetString(labelKey);
    return node;
}

void TakeLoginRoleBack()
{
    // If the role is refused by SetLoginListener, the manager takes it through
    // ReplaceLoginListener instead.
    if (FEOnlineManager* online = FEOnlineManager::Get())
        if (!ConnectionSys::SetLoginListener(online))
            ConnectionSys::ReplaceLoginListener(online);
}

// States 5 and 7 are the two settings pages; both use the same options screen and the same rows
// object.
bool OnPage(int32_t state) { return state == 5 || state == 7; }

} // namespace

FEStateManager* CreateOnlineOptionsStateManager() { return new FEOnlineOptionsStateManager(); }

FEOnlineOptionsStateManager::FEOnlineOptionsStateManager() : FEStateManager(0) {}

bool FEOnlineOptionsStateManager::PageHasChanges()
{
    const FEOptionRows::ScreenRows& rows = FEOptionRows::ScreenRows::Get();
    // Compares values rather than recording edits, so a row changed and then set back counts as
    // unchanged.
    return rows.CurrentValue() != rows.FirstValue();
}

void FEOnlineOptionsStateManager::Start()
{
    MoxMenuTree* tree = Tree();
    if (tree == nullptr) {
        Exit();
        return;
    }
    std::vector<FETreeDataNode> items;
    FEAddStandardTreeNodes(kStandardOnlineList, items);
    // Just one of the two login rows is present at a time; later changes swap it in place with
    // ReplaceItem.
    items.push_back(IsOnlineLoggedIn() ? Node(kItemLogOut, kLogOutLabelKey) : Node(kItemLogIn, kLogInLabelKey));
    items.push_back(Node(kItemAccount, kAccountLabelKey));
    items.push_back(Node(kItemTerms, kTermsLabelKey));
    tree->AddTreeLevel(items, 0);
}

void FEOnlineOptionsStateManager::EnterState()
{
    switch (GetState()) {
    case 4: FEDialogOneButton(kLoggedOutKey, 1, 0); break;
    // Both states ask the same question and differ only in the answer: 8 goes back to the menu, 9
    // ends the whole flow.
    case 8:
    case 9: FEDialogTwoButtonsAlt(kLeaveWithChangesKey, 1); break;
    case 10: FEDialogTwoButtons(kLogOutQuestionKey, 1); break;
    default: break;
    }
}

void FEOnlineOptionsStateManager::OnStateChanged()
{
    // State 11 is a stopover after the player agrees to drop changes. Leaving state 8 took away
    // the question; this second step takes away the options screen and then its placeholder level.
    // Example: 5, 8, 11, 0.
    if (GetState() != 11)
        return;
    LeaveScreenToState(0, 0);
    if (MoxMenuTree* tree = Tree())
        tree->PopTreeLevel();
}

void FEOnlineOptionsStateManager::OnOptionSelected(int32_t a, int32_t b, int32_t c)
{
    (void)b, (void)c;
    if (GetState() != 0)
        return;
    switch (a) {
    case kItemAccount:
        // The second argument is the state held while the child runs, and it must have a case in
        // OnChildExited: 6 and 2 return to the menu, 3 also refreshes the login row.
        PushChildManager(CreatePCOnlineLoginStateManager(FEOnlineLoginStateManager::kTypeRelogin), 6);
        return;
    case kItemTerms: PushChildManager(CreateViewTOSStateManager(0), 2); return;
    case kItemPageA:
    case kItemPageB: {
        const int32_t page = a == kItemPageA ? 5 : 7;
        // This level stands for the page in the tree and is balanced by the PopTreeLevel made when
        // the page is left.
        if (MoxMenuTree* tree = Tree())
            tree->PushPlaceholderLevel(kPageHelpKey);
        // The rows are started for this page before the screen that shows them is pushed.
        FEOptionRows::ScreenRows::Get().Begin(-1, page);
        PushScreenWithState(kOptionsScreen, page, -1);
        return;
    }
    case kItemLogIn: PushChildManager(CreatePCOnlineLoginStateManager(FEOnlineLoginStateManager::kTypePlain), 3); return;
    case kItemLogOut: SetStateAndEnter(10); return;
    default: return;
    }
}

void FEOnlineOptionsStateManager::OnTreePadRight(int32_t a, int32_t b)
{
    if (GetState() != 0)
        return;
    // Pad right on the log-out row logs out at once, while selecting the row asks first through
    // state 10.
    if (a == kItemLogOut)
        LogOut();
    else if (a == kItemTerms || a == kItemLogIn)
        OnOptionSelected(a, b, 14);
}

void FEOnlineOptionsStateManager::OnOptionHighlighted(int32_t a, int32_t b)
{
    (void)b;
    MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    if (a == kItemPageB)
        tree->CallScreenFunction("UpdatePauseMenuDesc", nullptr, 0, 1, FELocalizer::GetString(kPageBDescriptionKey));
    else
        tree->CallScreenFunction("UpdatePauseMenuDesc", nullptr, 0, 1, "");
}

void FEOnlineOptionsStateManager::LogOut()
{
    // The online manager gives up the login role before the connection is closed, so this
    // deliberate log-out is not reported to it. The button of the state 4 notice gives the role
    // back.
    if (FEOnlineManager* online = FEOnlineManager::Get())
        ConnectionSys::ClearLoginListener(online);
    LogoutIfConnected();
    SetStateAndEnter(4);
    MoxMenuTree* tree = Tree();
    if (tree == nullptr) {
        Exit();
        return;
    }
    tree->ReplaceItem(kItemLogOut, kItemLogIn, FELocalizer::GetString(kLogInLabelKey), 0);
}

void FEOnlineOptionsStateManager::OnDialogButton(int32_t button)
{
    switch (GetState()) {
    case 4:
        LeaveScreenToState(0, 0);
        TakeLoginRoleBack();
        return;
    case 8:
        // Button 1 drops the changes by way of state 11; any other returns to the page the
        // question came from, 5 or 7.
        LeaveScreenToState(button == 1 ? 11 : GetPreviousState(), 0);
        return;
    case 9:
        if (button == 1)
            Exit(1);
        else
            LeaveScreenToState(GetPreviousState(), 0);
        return;
    case 10:
        if (button == 1)
            LogOut();
        else
            LeaveScreenToState(GetPreviousState(), 0);
        return;
    default: return;
    }
}

void FEOnlineOptionsStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    switch (GetState()) {
    // The overlay can be opened from the menu or from a page, so the state saved by OnPadButton3
    // is restored instead of 0.
    case 1: SetState(mMessengerReturnState); return;
    case 2:
    case 6: SetState(0); return;
    case 3: {
        MoxMenuTree* tree = Tree();
        if (tree == nullptr) {
            Exit();
            return;
        }
        // A login that failed or was given up leaves the log-in row as it is.
        if (IsOnlineLoggedIn())
            tree->ReplaceItem(kItemLogIn, kItemLogOut, FELocalizer::GetString(kLogOutLabelKey), 0);
        SetState(0);
        return;
    }
    case 4: Exit(1); return;
    default: return;
    }
}

void FEOnlineOptionsStateManager::OnPadButton3()
{
    // The overlay opens only from the menu or a page; during a question or a child flow the key is
    // ignored, which keeps the saved state to 0, 5 or 7.
    const int32_t state = GetState();
    if (state != 0 && !OnPage(state))
        return;
    if (MoxMenuTree* tree = Tree())
        tree->CallScreenFunction("FadeBack", nullptr, 0, 0);
    mMessengerReturnState = state;
    PushChildManager(CreateMessengerOverlayStateManager(0), 1);
}

void FEOnlineOptionsStateManager::OnPadStart()
{
    // Only unapplied changes hold the flow back here; otherwise it ends at once with code 1.
    if (OnPage(GetState()) && PageHasChanges())
        SetStateAndEnter(9);
    else
        Exit(1);
}

// Besides the screen call, this is the common step back for back, left and accept. From the menu
// it removes the flow's rows and exits, from a page it returns to the menu, and in other states it
// pops a level, exiting with code 1 when none could be popped.
void FEOnlineOptionsStateManager::UpdatePauseMenuDescription()
{
    MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    tree->CallScreenFunction("UpdatePauseMenuDesc", nullptr, 0, 0);
    const int32_t state = GetState();
    if (state == 0) {
        tree->PopTreeLevel(); // the online rows this flow added go with it
        Exit();
    } else if (OnPage(state)) {
        LeaveScreenToState(0, 0);
        tree->PopTreeLevel();
    } else if (!tree->PopTreeLevel()) {
        Exit(1);
    }
}

void FEOnlineOptionsStateManager::OnPadBack()
{
    if (FEScreenManager::Get().FindScreen(FEScreenIds::kDialog) != nullptr)
        return; // a dialog answers for itself
    if (OnPage(GetState()) && PageHasChanges())
        SetStateAndEnter(8);
    else
        UpdatePauseMenuDescription();
}

void FEOnlineOptionsStateManager::OnPadAccept()
{
    if (!OnPage(GetState()))
        return;
    // Changes are applied before stepping back, so accept never leads to the leave-with-changes
    // question.
    if (PageHasChanges())
        FEOptionRows::ScreenRows::Get().Apply();
    UpdatePauseMenuDescription();
}

void FEOnlineOptionsStateManager::OnPadLeft()
{
    // On a page the left key does nothing here; elsewhere it steps back like the back key.
    if (!OnPage(GetState()))
        UpdatePauseMenuDescription();
}

void FEOnlineOptionsStateManager::OnExitRequest()
{
    MoxMenuTree* tree = Tree();
    if (tree == nullptr) {
        Exit();
        return;
    }
    // The flow keeps running after this request: only the log-out row is turned into the log-in
    // row, and it exits just when the tree is gone.
    tree->ReplaceItem(kItemLogOut, kItemLogIn, FELocalizer::GetString(kLogInLabelKey), 0);
}

} // namespace FE
