/*
 * Runs the menu of owned cars, with a type number choosing between career garage, online room,
 * impound and collection garage. Start queries the car database into one list, sorts it and turns
 * the rows into menu nodes; from then on a menu id below 209 is a row index into that list.
 * Highlighting a row refreshes the text and bars at once and loads the car model after a delay,
 * while selecting it opens an action menu or picks the car, depending on the type. Selling and
 * removing go through a dialog state: the pad button enters it, EnterState opens the dialog, and
 * OnDialogButton carries out the answer. The list keeps its size during these removals, so the
 * highlight and the remaining-car checks also consult the list of removed indexes. An exiting
 * flag, set on several ways out, makes later input do nothing while the manager closes.
 */
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FEPhotoModeStateManager.h"

#include "game/data/commands/CarData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/online/public/IOnline.h"

#include <algorithm>
#include <cstdio>

using namespace GarageScreens;

namespace {

// The latest manager to be constructed, or null. Get() hands it out without ownership.
FEMyCarsStateManager* gMyCars = nullptr;

constexpr uint32_t kCareerFilter = 0xF0002;
constexpr uint32_t kPresetFilter = 0xF0010;
constexpr uint32_t kCollectionFilter = 0xF0040;
// The tier word of the room's tier text.
constexpr uint32_t kTierWordKey = 0xEC03702B;

// Runs a new query instead of reading mList, because mList keeps the rows of removed cars. Call it
// after a removal command has executed to get the number left.
int CountCars(uint32_t filter)
{
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    list.flagMask = filter;
    list.minTier = 1;
    list.Execute();
    return static_cast<int>(list.results.size());
}

// The online room's car choice: the header with the car handle as its first word, then the
// player index.
struct OnlineCarChosenMessage : Pellian::Message {
    // The type goes into the message header, while the port is passed separately to SendNow.
    static constexpr uint32_t kType = 0xFA01DD65;
    static constexpr uint32_t kPort = 0x20D60DBF;
    explicit OnlineCarChosenMessage(int32_t car)
        : Pellian::Message{kType, 0, 24, static_cast<uint32_t>(car)}
    {
    }
    int32_t playerIndex = 0;
    uint32_t spare = 0;
};
// The constructor writes the size 24 as a literal, so a field added or removed without changing
// that literal must stop the build.
static_assert(sizeof(OnlineCarChosenMessage) == 24);

void SendOnlineCarChosen(int32_t car)
{
    OnlineCarChosenMessage message(car);
    Pellian::PortMessage::SendNow(&message, OnlineCarChosenMessage::kPort);
}

// Does nothing when the scene doesn't exist, so callers need no check of their own.
void ShowCar(int32_t handle)
{
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->ShowCar(handle);
}

} // namespace

FEStateManager* CreateMyCarsStateManager(int32_t type, int32_t minimumTier)
{
    return new FEMyCarsStateManager(type, minimumTier);
}

FEMyCarsStateManager::FEMyCarsStateManager(int32_t type, int32_t minimumTier)
    : FEStateManager(type), mMinimumTier(minimumTier)
{
    gMyCars = this;
}

FEMyCarsStateManager::~FEMyCarsStateManager()
{
    if (FE::FECars::Exists())
        Call(kPanelScreen, "HideCashBalance");
    // A second manager may have registered itself before this one is destroyed; clearing the
    // pointer without the test would drop the newer one.
    if (gMyCars == this)
        gMyCars = nullptr;
}

FEMyCarsStateManager* FEMyCarsStateManager::Get() { return gMyCars; }

// Loads one group of cars into mList, in the order of the query. Callers sort afterwards and must
// build the nodes from the sorted list. The limit of 209 rows means indexes 0 to 208, just below
// the first group item, 209.
void FEMyCarsStateManager::Fill(uint32_t filter, int32_t minTier, bool exclude)
{
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    list.flagMask = filter;
    list.minTier = minTier;
    list.excludeFlagged = exclude ? 1 : 0;
    list.Execute();
    FECarList::CopyRows(list.results, mList, kMaxListSize);
}

void FEMyCarsStateManager::BuildCareerList()
{
    Fill(kCareerFilter, 1, false);
    mOnlyOneCar = mList.size() == 1 ? 1 : 0;
    // Sorting has to come before MakeMenuNodes: the id that comes back from the menu is used
    // directly as an index into mList, so reordering the list later would make a menu row act on a
    // different car.
    FECarList::SortMakeThenTierAscending(mList);
    mNodes[0] = FECarList::MakeMenuNodes(mList);
    if (FE::MoxMenuTree* tree = Tree())
        tree->AddTreeLevel(mNodes[0]);
    // mHighlighted starts at 0, so until a highlight arrives the label is chosen for the first row
    // of the sorted list.
    Call(kTreeScreen, "SetButtonText", "X", IsSellable() ? "~COMMON_SELL" : "~CUST_MYCARS_REMOVE");
    Call(kTreeScreen, "ShowHelpButton", "X", mOnlyOneCar != 0 ? "false" : "true");
    mMenuReady = 1;
}

// Prepares the nodes but adds no tree level yet. Pushing the panel screen starts a chain that
// OnEnterComplete finishes once that screen has entered.
void FEMyCarsStateManager::BuildImpoundList()
{
    Fill(kCareerFilter, 1, false);
    mOnlyOneCar = mList.size() == 1 ? 1 : 0;
    FECarList::SortMakeThenTierAscending(mList);
    mNodes[0] = FECarList::MakeMenuNodes(mList);
    PushScreenWithState(kPanelScreen, kStatePanel, -1);
}

void FEMyCarsStateManager::BuildCollectionList()
{
    Fill(kCollectionFilter, 1, false);
    mOnlyOneCar = mList.size() == 1 ? 1 : 0;
    FECarList::SortMakeThenTierAscending(mList);
    mNodes[0] = FECarList::MakeMenuNodes(mList);
    if (FE::MoxMenuTree* tree = Tree())
        tree->AddTreeLevel(mNodes[0]);
    Call(kTreeScreen, "SetButtonText", "X", "~CUST_MYCARS_REMOVE");
    Call(kTreeScreen, "ShowHelpButton", "X", "true");
    mMenuReady = 1;
}

// Builds nodes for the three groups into slots 1 to 3, leaving slot 0 for the group the player
// opens. The exclusion flag can apply only to the preset group. mList is shared by the three
// passes, which is why OnOptionSelected fills it again for the chosen group.
void FEMyCarsStateManager::BuildOnlineLists()
{
    const uint32_t filters[3] = {kCareerFilter, kPresetFilter, kCollectionFilter};
    for (int i = 0; i < 3; ++i) {
        Fill(filters[i], mMinimumTier, i == 1 && mRestricted != 0);
        FECarList::SortTierThenMake(mList);
        mNodes[i + 1] = FECarList::MakeMenuNodes(mList);
    }
    // If the room's screen has no tree, mMenuReady stays 0 and OnPadBack ignores the button.
    if (FE::MoxMenuTree* tree = dynamic_cast<FE::MoxMenuTree*>(Find(17))) {
        std::vector<FE::FETreeDataNode> items;
        FEAddStandardTreeNodes(kOnlineRoot, items);
        tree->AddTreeLevel(items);
        // Remembered so that backing out can put the car on show before browsing back into the
        // scene.
        if (FECarHeaven* scene = FECarHeaven::Get())
            mStartCar = scene->GetShownCarHandle();
        mMenuReady = 1;
    }
}

void FEMyCarsStateManager::Start()
{
    if (GetPlayerCarDB() == nullptr) {
        ExitToParent();
        return;
    }
    switch (mType) {
    case 0: BuildCareerList(); break;
    case 1: BuildOnlineLists(); break;
    case 2: {
        // The current car is the impounded one. It must be removed before the list is built, or
        // the query would still offer it to the player.
        DALVehicleCommands::RemoveCustomizableCar remove(GetInt(kValueCurrentCar, -1));
        remove.Execute();
        BuildImpoundList();
        break;
    }
    case 3: BuildCollectionList(); break;
    default: ExitToParent(); return;
    }
    if (FECarHeaven* scene = FECarHeaven::Get())
        mChosenCar = scene->GetShownCarHandle();
}

// Second half of the impound start. When the panel has entered, the tree screen is pushed and
// given the prepared nodes; when the tree screen has entered, the state becomes kStateList and the
// menu is marked ready. Until then OnPadBack is ignored.
void FEMyCarsStateManager::OnEnterComplete()
{
    if (mState == kStatePanel) {
        PushScreenWithState(kTreeScreen, kStateMenu, -1);
        if (FE::MoxMenuTree* tree = Tree())
            tree->AddTreeLevel(mNodes[0]);
        if ((mType == 0 || mType == 2) && FE::FECars::Exists())
            Call(kPanelScreen, "ShowCashBalance");
    } else if (mState == kStateMenu) {
        SetState(kStateList);
        mMenuReady = 1;
        if (mType == 2) {
            Call(kTreeScreen, "HidePhotoMode");
            Call(kTreeScreen, "ShowHelpButton", "B", "false");
        }
    }
}

// Turns the highlighted row into a car handle, or -1 when the index is outside the list, as with
// index 0 on an empty list. Callers must check for -1 before acting on the car.
int32_t FEMyCarsStateManager::HighlightedCar() const
{
    if (mHighlighted < 0 || static_cast<size_t>(mHighlighted) >= mList.size())
        return -1;
    return mList[static_cast<size_t>(mHighlighted)].handle;
}

void FEMyCarsStateManager::HighlightCar(int32_t index)
{
    // An index outside the list leaves the previous highlight, panel text and pending load as they
    // were.
    if (index < 0 || static_cast<size_t>(index) >= mList.size())
        return;
    mHighlighted = index;
    ShowHighlightedCarInfo(HighlightedCar());
    // The model load waits for Update, and each highlight restarts the wait. With highlights at
    // 0.0 and 0.6 seconds, only the second car is loaded, shortly after 1.6 seconds, so quick
    // scrolling doesn't load every car it passes.
    mLoadPending = 1;
    mLoadTimer = 0.0f;
    // Stays set for the rest of the visit; the pause menu and photo mode are refused before the
    // first highlight.
    mCarHighlighted = 1;
}

// Fills the panel through FECars when that exists, and otherwise, for the online room, through
// calls to screen 17. A handle without a record returns early and leaves the old text in place.
void FEMyCarsStateManager::ShowHighlightedCarInfo(int32_t carHandle)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(carHandle) : nullptr;
    if (car == nullptr)
        return;
    DALVehicleCommands::GetSliderStats stats(carHandle);
    stats.Execute();
    char name[128], tierClass[32], tier[16], cash[32];
    NameText(name, sizeof name, CarDisplayNameKey(*car));
    TierClassText(tierClass, sizeof tierClass, car->flags);
    FEFormatString(tier, "^{0:d}", Seam<IDALCarData>::Get().Tier(*car));
    // A car may have no career record; strikes and heat then read as zero.
    const FECareerRecord* tuning = db->GetCarCareerRecord(*car);
    mStrikes = tuning != nullptr ? tuning->strikesUsed : 0;
    mHeat = tuning != nullptr ? tuning->GetLevel() : 0.0f;
    FEFormatStringN(cash, sizeof cash, FELocalizer::GetString(kMoneyFormatKey),
                    static_cast<float>(GetInt(kValueCash)));
    if (FE::FECars::Exists()) {
        FE::FECars::UpdatePerformanceBars(stats.bar1, stats.bar2, stats.bar3, 0.0f, 0.0f, 0.0f);
        FE::FECars::UpdateCarInfo(name, tierClass, tier, " ", " ", " ", " ", false);
        FE::FECars::UpdateStrikes(mStrikes);
        FE::FECars::SetHeat(mHeat);
        Call(kPanelScreen, "SetCashBalance", cash);
        if (mType == 0)
            Call(kTreeScreen, "SetButtonText", "X", IsSellable() ? "~COMMON_SELL" : "~CUST_MYCARS_REMOVE");
    } else if (mType == 1) {
        char bar[3][32];
        // The screen call takes its arguments as strings, so the numbers are printed first: 0.5
        // becomes "0.500000".
        std::snprintf(bar[0], sizeof bar[0], "%f", static_cast<double>(stats.bar1));
        std::snprintf(bar[1], sizeof bar[1], "%f", static_cast<double>(stats.bar2));
        std::snprintf(bar[2], sizeof bar[2], "%f", static_cast<double>(stats.bar3));
        const char* args[3] = {bar[0], bar[1], bar[2]};
        CallV(17, "UpdatePerformanceBars", 3, args);
        // The room shows the car's tier as the localised tier word and its number ("Tier 2").
        char tierText[64], tierUtf8[64];
        FEFormatStringN(tierText, sizeof tierText, "^{0:s} {1:d}", FELocalizer::GetString(kTierWordKey),
                        Seam<IDALCarData>::Get().Tier(*car));
        FEConvertToUTF8(tierUtf8, sizeof tierUtf8, tierText);
        const char* tierArg = tierUtf8;
        CallV(17, "SetCarTier", 1, &tierArg);
    }
}

// Decides between selling for cash and removing for nothing. Without a record the answer is false,
// so the button falls back to the remove wording.
bool FEMyCarsStateManager::IsSellable() const
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(HighlightedCar()) : nullptr;
    if (car == nullptr)
        return false;
    return !Seam<IDALCarData>::Get().IsSpecialUnlock(*car) && car->flagByte == 0;
}

void FEMyCarsStateManager::ShowCarPanel(bool show)
{
    const int32_t panel = PanelScreen();
    Call(panel, show ? "ShowPerformanceBars" : "HidePerformanceBars");
    Call(panel, show ? "ShowCarInfo" : "HideCarInfo");
    Call(panel, "HideCurrentLevel");
    mPanelShown = show ? 1 : 0;
    // The online room has only screen 17; what follows addresses the separate panel and tree
    // screens.
    if (mType == 1)
        return;
    // The collection garage shows no heat or strikes, so they are hidden there even when the panel
    // itself is shown.
    const bool heat = show && mType != 3;
    Call(kPanelScreen, heat ? "ShowHeatMeter" : "HideHeatMeter");
    Call(kPanelScreen, heat ? "ShowStrikes" : "HideStrikes");
    if (mType == 0) {
        // The || binds tighter than ?:, so either condition alone hides the button: a single
        // remaining car, or a hidden panel.
        Call(kTreeScreen, "ShowHelpButton", "X", mOnlyOneCar != 0 || !show ? "false" : "true");
        Call(kTreeScreen, "SetButtonText", "X", IsSellable() ? "~COMMON_SELL" : "~CUST_MYCARS_REMOVE");
    }
    if (mType != 3 && FE::FECars::Exists())
        Call(kPanelScreen, "ShowCashBalance");
}

// Sorts ids into group items (209 to 211), action items (220 and 221) and car rows. It also sets
// mAtRoot, which tells OnPadBack whether to leave: the root is the group menu in the online room
// and the car list elsewhere.
void FEMyCarsStateManager::OnOptionHighlighted(int32_t item, int32_t)
{
    mAtRoot = 0;
    if (mType == 1) {
        if (item >= kItemCareer && item <= kItemCollection) {
            if (mPanelShown != 0) {
                Call(17, "ShowLeaderboard");
                Call(17, "HidePerformanceInfo");
                ShowCarPanel(false);
            }
            mAtRoot = 1;
        } else if (item != kItemMakeCurrent && item != kItemDrive) {
            HighlightCar(item);
            if (mPanelShown == 0)
                ShowCarPanel(true);
        }
    } else if (item == kItemMakeCurrent || item == kItemDrive) {
        // mHighlighted is left alone on an action item, so it still names the car whose action
        // menu is open. OnOptionSelected relies on that.
        Call(kTreeScreen, "ShowHelpButton", "X", "false");
    } else {
        if (mType == 0 && mList.size() > 1)
            Call(kTreeScreen, "ShowHelpButton", "X", "true");
        mAtRoot = 1;
        HighlightCar(item);
        if (mPanelShown == 0)
            ShowCarPanel(true);
    }
    if (FE::MoxMenuTree* tree = dynamic_cast<FE::MoxMenuTree*>(Find(MenuScreen())))
        tree->HighlightItem(item);
}

void FEMyCarsStateManager::SelectOnlineList(int32_t toggle)
{
    if (toggle == 0 || toggle == 2)
        Fill(kCareerFilter, 1, false);
    else if (toggle == 1)
        Fill(kPresetFilter, mMinimumTier, false);
}

// Handles group and action items itself and passes car rows on to OnCarChosen. Action items work
// on the highlighted car, as their own ids say nothing about which car is meant.
void FEMyCarsStateManager::OnOptionSelected(int32_t item, int32_t, int32_t)
{
    if (mExiting != 0)
        return;
    if (mType == 1) {
        FE::MoxMenuTree* tree = dynamic_cast<FE::MoxMenuTree*>(Find(17));
        if (item == kItemCareer || item == kItemPresets || item == kItemCollection) {
            const uint32_t filter = item == kItemCareer ? kCareerFilter : item == kItemPresets ? kPresetFilter
                                                                                               : kCollectionFilter;
            Fill(filter, mMinimumTier, item == kItemPresets && mRestricted != 0);
            // An empty collection gets a message instead of an empty menu level. The group menu
            // stays on display underneath.
            if (item == kItemCollection && mList.empty()) {
                SetStateAndEnter(kStateNoCollectionCar);
                return;
            }
            FECarList::SortTierThenMake(mList);
            mNodes[0] = FECarList::MakeMenuNodes(mList);
            if (tree != nullptr)
                tree->AddTreeLevel(mNodes[0]);
            Call(17, "HideLeaderboard");
            return;
        }
        OnCarChosen(item);
        return;
    }
    if (item == kItemMakeCurrent) {
        const int32_t car = HighlightedCar();
        if (car == -1)
            return;
        PlayScreenSound("SOUND_ACCEPT");
        mChosenCar = car;
        ShowCar(car);
        if (mType == 2) {
            SetInt(kValueCurrentCar, car);
            ExitToParent();
        } else if (mType == 0) {
            SetInt(kValueCurrentCar, car);
            // Puts the tree back to the root nodes of FECarsStateManager before leaving, so that
            // the parent doesn't come back to a menu of car rows.
            Call(kTreeScreen, "ResetBreadCrumbs", "0");
            if (FE::MoxMenuTree* tree = Tree()) {
                std::vector<FE::FETreeDataNode> root;
                FEAddStandardTreeNodes(FECarsStateManager::kTreeRoot, root);
                tree->ResetTree(root);
                tree->Refresh();
            }
            ShowCarPanel(false);
            ExitToParent();
        }
        return;
    }
    if (item == kItemDrive) {
        const int32_t car = HighlightedCar();
        if (car == -1)
            return;
        PlayScreenSound("SOUND_ACCEPT");
        ShowCar(car);
        SetInt(kValueCurrentCar, car);
        ExitActive();
        return;
    }
    // The action menu is about to open, so there is now a level to go back from. OnPadBack hides
    // the hint again after popping it.
    if (mType == 2)
        Call(kTreeScreen, "ShowHelpButton", "B", "true");
    OnCarChosen(item);
}

// Has two uses. In a sell or remove state it is called by RemovalSteps to make the replacement car
// the shown and chosen one; in kStateList it is the player's own selection. Other states are
// ignored.
void FEMyCarsStateManager::OnCarChosen(int32_t index)
{
    const bool inList = index >= 0 && static_cast<size_t>(index) < mList.size();
    // The range test relies on the three removal states keeping the consecutive values 3, 4 and 5.
    if (mState >= kStateSell && mState <= kStateRemove) {
        if (!inList)
            return;
        const int32_t car = mList[static_cast<size_t>(index)].handle;
        ShowCar(car);
        if (mType == 3) {
            if (FECarHeaven* scene = FECarHeaven::Get())
                scene->SetChosenCarHandle(car);
        } else {
            SetInt(kValueCurrentCar, car);
        }
        return;
    }
    if (mState != kStateList)
        return;
    if (mType == 1 || mType == 3) {
        // The highlighted row decides here, not the index passed in.
        const int32_t car = HighlightedCar();
        if (car == -1)
            return;
        PlayScreenSound("SOUND_ACCEPT");
        mChosenCar = car;
        ShowCar(car);
        if (mType == 1) {
            // The room is told of the car before the exit starts. Exit code 1 marks a choice,
            // whereas backing out gives 0 and a forced exit 2.
            SendOnlineCarChosen(car);
            mExiting = 1;
            ShowCarPanel(false);
            ExitToParent(1);
            return;
        }
        if (FECarHeaven* scene = FECarHeaven::Get())
            scene->SetChosenCarHandle(car);
        GarageMenuToRoot();
        ShowCarPanel(false);
        ExitToParent();
        return;
    }
    if (FE::MoxMenuTree* tree = Tree()) {
        std::vector<FE::FETreeDataNode> actions;
        FE::FETreeDataNode current;
        current.id = kItemMakeCurrent;
        current.text = FELocalizer::GetString(0x159D2F37);
        actions.push_back(current);
        // Driving off is offered only in the career garage; the impound gets just the item that
        // makes the car current.
        if (mType == 0) {
            FE::FETreeDataNode drive;
            drive.id = kItemDrive;
            drive.text = FELocalizer::GetString(0x6554CEC3);
            actions.push_back(drive);
        }
        tree->AddTreeLevel(actions);
    }
}

void FEMyCarsStateManager::OnPadButton4()
{
    PlayScreenSound("SOUND_BUTTON4");
    // The collection garage skips the test for a last car, because OnDialogButton has its own path
    // for a collection that becomes empty.
    if (mType == 3) {
        SetStateAndEnter(kStateRemoveFromCollection);
        return;
    }
    // mList doesn't shrink, so removed rows are subtracted: 3 rows with 2 removed leave 1, and the
    // last career car can't be given up.
    if (mState == kStateList && mList.size() - mRemoved.size() > 1 && mOnlyOneCar == 0 && mType == 0)
        SetStateAndEnter(IsSellable() ? kStateSell : kStateRemove);
}

void FEMyCarsStateManager::EnterState()
{
    switch (mState) {
    case kStateSell: {
        DALVehicleCommands::GetResaleValue resale(HighlightedCar());
        resale.Execute();
        // The offer is the resale value cut toward zero, exactly what a sale credits.
        mResale = static_cast<int32_t>(resale.resaleValue);
        FEDialogTwoButtonsAlt(0x5F5DDC27, 1);
        break;
    }
    case kStateRemoveFromCollection: FEDialogTwoButtons(0xF88AA710, 1); break;
    case kStateRemove: FEDialogTwoButtons(0x67C1F7D1, 1); break;
    case kStateNoCollectionCar: FEDialogOneButton(0x6BB6A6A0, 1, 0); break;
    default: break;
    }
}

// Picks the next remaining row below the highlight, or else the last remaining row. With 5 rows
// and 1 and 3 removed, a highlight on 3 moves to 4; if 4 is then removed, the search from the end
// passes 4 and 3 and stops at 2. The highlighted index must already be in mRemoved, or the search
// from the end could pick it again.
void FEMyCarsStateManager::FixHighlightAfterRemoval()
{
    auto removed = [this](int32_t i) { return std::find(mRemoved.begin(), mRemoved.end(), i) != mRemoved.end(); };
    const int32_t size = static_cast<int32_t>(mList.size());
    for (int32_t i = mHighlighted + 1; i < size; ++i) {
        if (!removed(i)) {
            mHighlighted = i;
            return;
        }
    }
    for (int32_t i = size - 1; i >= 0; --i) {
        if (!removed(i)) {
            mHighlighted = i;
            return;
        }
    }
    mHighlighted = 0;
}

// Must run while the state is still one of the removal states. In kStateList the closing
// OnCarChosen call would count as a player's selection and open the action menu or leave the
// garage, so callers close the dialog afterwards.
void FEMyCarsStateManager::RemovalSteps(bool removeFromDatabase)
{
    // The handle is read first, since mHighlighted moves to another car further down.
    const int32_t car = HighlightedCar();
    if (FE::MoxMenuTree* tree = Tree()) {
        tree->RemoveItem(mHighlighted);
        tree->Refresh();
    }
    mRemoved.push_back(mHighlighted);
    if (removeFromDatabase && car != -1) {
        DALVehicleCommands::RemoveCustomizableCar remove(car);
        remove.Execute();
    }
    FixHighlightAfterRemoval();
    HighlightCar(mHighlighted);
    OnCarChosen(mHighlighted);
}

// Counts the career cars left in the database, so the removal command must have run already. When
// one is left, the button hint goes and OnPadButton4 refuses further removals.
void FEMyCarsStateManager::RecountAndHelp()
{
    mOnlyOneCar = CountCars(kCareerFilter) == 1 ? 1 : 0;
    Call(kTreeScreen, "ShowHelpButton", "X", mOnlyOneCar != 0 ? "false" : "true");
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
}

void FEMyCarsStateManager::ExitFlow()
{
    // Set before the exit begins, so that input arriving while it runs is dropped.
    mExiting = 1;
    ExitToParent();
}

void FEMyCarsStateManager::OnDialogButton(int32_t button)
{
    if (mExiting != 0)
        return;
    // Button 0 is the refusal. The message about an empty collection has nothing to confirm, so
    // any button closes it.
    if (button == 0 || mState == kStateNoCollectionCar) {
        CloseDialogToState(*this, kStateList);
        return;
    }
    switch (mState) {
    case kStateSell: {
        const int32_t car = HighlightedCar();
        AddInt(kValueCash, mResale);
        mCarRemoved = 1;
        if (mResale != 0) {
            // The key is looked up while the car still exists; RemovalSteps deletes it below. A
            // sale for 0 sends no event.
            DALVehicleCommands::GetPVehicleKey key(car);
            key.Execute();
            char text[32];
            // Eight hex digits with leading zeros and a closing tilde: key 0x1A2B gives
            // "00001A2B~".
            std::snprintf(text, sizeof text, "%08X~", key.vehicleKey);
            Seam<IOnline>::Get().SendTelemetryEvent(12, 11, text);
        }
        RemovalSteps(true);
        RecountAndHelp();
        CloseDialogToState(*this, kStateList);
        return;
    }
    case kStateRemove:
        mCarRemoved = 1;
        RemovalSteps(true);
        RecountAndHelp();
        CloseDialogToState(*this, kStateList);
        return;
    case kStateRemoveFromCollection: {
        mCarRemoved = 1;
        // Removed before the count, so that CountCars sees only what is left. This is also why
        // RemovalSteps gets false below: the database part is already done.
        DALVehicleCommands::RemoveCustomizableCar remove(HighlightedCar());
        remove.Execute();
        FECarsStateManager* garage = FECarsStateManager::Get();
        if (CountCars(kCollectionFilter) > 0) {
            RemovalSteps(false);
            if (garage != nullptr)
                garage->SetCarChanged();
            CloseDialogToState(*this, kStateList);
            return;
        }
        // The last collection car is gone, so there is no row to move to. The scene's choice is
        // cleared, the car hidden, and the garage left.
        if (FECarHeaven* scene = FECarHeaven::Get()) {
            scene->SetChosenCarHandle(-1);
            scene->SetCarVisible(false);
        }
        GarageMenuToRoot();
        ShowCarPanel(false);
        if (garage != nullptr)
            garage->SetCarChanged();
        ExitFlow();
        return;
    }
    default:
        return;
    }
}

void FEMyCarsStateManager::OnPadBack()
{
    if (mMenuReady == 0 || FEDialogScreenActive() != nullptr || mExiting != 0)
        return;
    FE::MoxMenuTree* tree = dynamic_cast<FE::MoxMenuTree*>(Find(MenuScreen()));
    if (tree == nullptr)
        return;
    // Pops one menu level first. The impound then returns without leaving, and the other types
    // leave only when mAtRoot is set.
    tree->PopTreeLevel();
    if (mType == 2) {
        Call(kTreeScreen, "ShowHelpButton", "B", "false");
        return;
    }
    if (mAtRoot == 0)
        return;
    FECarHeaven* scene = FECarHeaven::Get();
    if (mType == 1) {
        ShowCar(mStartCar);
        mExiting = 1;
        ExitToParent(0);
    } else if (mType == 0) {
        // Browsing may have left a different car on show, so the current one is put back. Both 0
        // and -1 count as having no current car.
        const int32_t current = GetInt(kValueCurrentCar, -1);
        if (current != 0 && current != -1 && scene != nullptr && current != scene->GetShownCarHandle())
            ShowCar(current);
        ShowCarPanel(false);
        ExitFlow();
    } else if (mType == 3) {
        if (scene != nullptr && scene->GetChosenCarHandle() != scene->GetShownCarHandle())
            ShowCar(scene->GetChosenCarHandle());
        ShowCarPanel(false);
        ExitFlow();
    }
}

void FEMyCarsStateManager::OnPadStart()
{
    if (!FEIsPauseFlowUp() && (mType == 0 || mType == 3) && FEDialogScreenActive() == nullptr && mCarHighlighted != 0)
        PushPauseFlow(*this);
}

void FEMyCarsStateManager::OnCommand(int32_t code)
{
    FE::MoxMenuTree* menu = dynamic_cast<FE::MoxMenuTree*>(Find(MenuScreen()));
    // Esc acts as the start button, but only while the menu exists and isn't busy.
    if (code == kCommandEsc && mState != -1 && menu != nullptr && !menu->busy)
        OnPadStart();
}

void FEMyCarsStateManager::OnPadButton3()
{
    if (mState != kStateList)
        return;
    Call(MenuScreen(), "FadeBack");
    PushChildManager(CreateMessengerOverlayStateManager(0), kStateMessenger);
}

void FEMyCarsStateManager::OnPadRTrigger()
{
    if (mState != kStateList || (mType != 0 && mType != 3) || mCarHighlighted == 0)
        return;
    // The garage screens are hidden for the photo; OnChildExited makes them visible again when
    // photo mode closes.
    FEScreenManager::Get().CallOnAllScreens("SetInvisible");
    PushChildManager(FE::CreatePhotoModeStateManager(FE::FEPhotoModeStateManager::kGarage, -1), kStatePhotoMode);
}

void FEMyCarsStateManager::OnChildExited(int32_t exitCode)
{
    if (mState == kStatePhotoMode) {
        FEScreenManager::Get().CallOnAllScreens("SetVisible");
        SetState(kStateList);
    } else if (mState == kStateMessenger) {
        // Exit code 0 from the messenger closes this manager too, with code 2. Other codes return
        // to the state from before the overlay.
        if (exitCode == 0) {
            mExiting = 1;
            ExitToParent(2);
            return;
        }
        // Copied before SetState and written again after it, so the result doesn't depend on
        // whether SetState changes mPrevState.
        const int32_t previous = mPrevState;
        SetState(previous);
        mPrevState = kStateMessenger;
    }
}

// Ignored while the messenger is open, since its own exit code then decides what happens in
// OnChildExited.
void FEMyCarsStateManager::ForceExit()
{
    if (mState == kStateMessenger || mExiting != 0)
        return;
    mExiting = 1;
    ExitToParent(2);
}

void FEMyCarsStateManager::Update()
{
    mLoadTimer += FrameSeconds();
    // The pending flag limits this to one load per highlight, although the timer keeps running.
    if (mLoadTimer > 1.0f && mLoadPending != 0) {
        mLoadTimer = 0.0f;
        mLoadPending = 0;
        FECarHeaven* scene = FECarHeaven::Get();
        const int32_t car = HighlightedCar();
        if (scene != nullptr && car != -1) {
            if (!scene->IsReady())
                scene->ResetShownCar();
            scene->ShowCar(car);
        }
    }
}

// The removal sound waits until a screen is destroyed after the confirmed dialog. Clearing the
// flag makes it play once per removal, whichever screen it was.
void FEMyCarsStateManager::OnScreenDestructed(int32_t)
{
    if (mCarRemoved != 0) {
        PlayGlobalSound("CARS_SIDEBAR_DELETE");
        mCarRemoved = 0;
    }
}
