/*
 * Runs the garage as a chain of states: the panel goes up first, then the tree menu over it, and
 * from the menu one child flow at a time. The base class's mState tells the shared callbacks which
 * screen, child or dialog has just finished, so each step must set its state as it starts.
 * mMenuReady holds back highlighting, back, left and start until the menu has fully entered. mType
 * picks career or collection behaviour, including the type handed to most child flows. Start is
 * the entry point and also runs again after photo mode, which takes both screens down.
 */
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"
#include "game/frontend/garage/FEPhotoModeStateManager.h"

#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/stages/CarHeavenStages.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FEVinylStateManager.h"
#include "game/frontend/garage/FEVisualPaint.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/gameplay/public/IGameplay.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <vector>

using namespace GarageScreens;

namespace {

// The showroom-loaded stage finds the garage through this pointer instead of keeping its own, so a
// garage destroyed during the load is simply not called.
FECarsStateManager* gGarage = nullptr;

// Queued behind the showroom's load: the garage, when it still exists, puts its panel up.
class GarageShowroomLoadedStage final : public GameFlow::Stage {
public:
    GarageShowroomLoadedStage() : Stage("FECarsStateManager_CarHeavenLoadedCallback", nullptr) {}
    void Begin() override
    {
        if (FECarsStateManager* garage = FECarsStateManager::Get())
            garage->OnShowroomLoaded();
    }
};

void PostAutoSaveEvent() { EventSys::Post<EAutoSave>(0); }
// Never null, because SetAutoSavePoster swaps a null for the default; callers invoke it without a
// check.
FECarsStateManager::AutoSavePoster gPoster = &PostAutoSaveEvent;

// The parent is an item id: the root id gives the top level, and a selected item gives the level
// below it. Without a tree nothing happens.
void AddLevel(int32_t parent)
{
    if (FE::MoxMenuTree* tree = Tree()) {
        std::vector<FE::FETreeDataNode> items;
        FEAddStandardTreeNodes(parent, items);
        tree->AddTreeLevel(items);
    }
}

// The career garage works on the current career car: while the current car is not one of the
// career's own customisable cars (a career whose first car was given as a copy of the default
// car keeps the default as its current car), the first owned car becomes the current car, so the
// garage's purchases are written into a car the career keeps.
void AdoptOwnedCurrentCar()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    const int32_t current = GetInt(kValueCurrentCar, -1);
    const FECarRecord* record = db->GetCarRecord(current);
    // A current car that already has the customisable flag stays. A handle with no record, such as
    // -1, goes on to the search.
    if (record != nullptr && (record->flags & FECarRecord::kFlagCustomizable) != 0)
        return;
    DALVehicleCommands::GetCustomizableCars owned(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    owned.Execute();
    for (const CarListEntry& entry : owned.results) {
        // The flag is tested again on the database record, so a listed car without a record or
        // without the flag is passed over. If no car qualifies, the current-car value stays as it
        // was.
        if (const FECarRecord* car = db->GetCarRecord(entry.handle);
            car != nullptr && (car->flags & FECarRecord::kFlagCustomizable) != 0) {
            SetInt(kValueCurrentCar, entry.handle);
            // A showroom still up from an earlier screen, showing another car, shows the car the
            // garage works on instead.
            if (FECarHeaven* scene = FECarHeaven::Get();
                scene != nullptr && scene->GetShownCarHandle() != -1 && scene->GetShownCarHandle() != entry.handle)
                scene->ShowCar(entry.handle);
            std::printf("garage: the owned car %d becomes the current car (was %d)\n", int(entry.handle), int(current));
            std::fflush(stdout);
            return;
        }
    }
}

} // namespace

FEStateManager* CreateCarsStateManager(int32_t type) { return new FECarsStateManager(type); }

void FECarsStateManager::SetAutoSavePoster(AutoSavePoster poster) { gPoster = poster != nullptr ? poster : &PostAutoSaveEvent; }

void FECarsStateManager::PostAutoSave() { gPoster(); }

FECarsStateManager::FECarsStateManager(int32_t type) : FEStateManager(type) { gGarage = this; }

FECarsStateManager::~FECarsStateManager()
{
    // Another garage may have taken the pointer since, so only the one it names clears it.
    if (gGarage == this)
        gGarage = nullptr;
}

FECarsStateManager* FECarsStateManager::Get() { return gGarage; }

void FECarsStateManager::Start()
{
    // Matters on the second run, after photo mode: the flag is still set from the first one, and
    // input has to wait until the menu has entered again.
    mMenuReady = 0;
    // Done ahead of the showroom check, so the current-car value is settled before the panel goes
    // up or the load starts.
    if (mType == 0)
        AdoptOwnedCurrentCar();
    if (FECarHeaven* showroom = FECarHeaven::Get()) {
        showroom->SelectDefaultCamera();
        PushScreenWithState(kPanelScreen, kStatePanel, -1);
        return;
    }
    // No showroom yet: the used-vehicle list is cleared, the showroom's load starts (unless one
    // runs) and the panel goes up once it has loaded.
    if (IGameStatus* status = Seam<IGameplay>::Get().GameStatus())
        status->ClearUsedVehicleList();
    GameFlow::LoadCarHeavenStage::Start(1);
    // Created after the load has been started so that it runs behind it; the other way round, the
    // panel could go up before there is a showroom.
    new GarageShowroomLoadedStage();
}

void FECarsStateManager::OnShowroomLoaded() { PushScreenWithState(kPanelScreen, kStatePanel, -1); }

// Runs once for each screen that finishes entering. The first pass, in the panel state, pushes the
// tree menu; the second, in the menu state, opens the garage to input.
void FECarsStateManager::OnEnterComplete()
{
    if (mState == kStatePanel) {
        PushScreenWithState(kTreeScreen, kStateMenu, -1);
        Call(kTreeScreen, "ShowHelpButton", "X", "false");
        AddLevel(kTreeRoot);
    } else if (mState == kStateMenu) {
        mMenuReady = 1;
        if (mType == 1)
            ShowFirstCollectionCar();
    }
}

void FECarsStateManager::OnOptionHighlighted(int32_t item, int32_t)
{
    if (mMenuReady == 0 || Tree() == nullptr)
        return;
    // The range covers items 139 to 142. Vinyls, paint and aftermarket (143 to 145) leave the
    // photo-mode hint as it is.
    if (item >= kItemMyCars && item <= kItemPerformance)
        Call(kTreeScreen, "ShowPhotoMode");
    Tree()->HighlightItem(item);
}

void FECarsStateManager::OnOptionSelected(int32_t item, int32_t, int32_t)
{
    if (Tree() == nullptr)
        return;
    // Leaves 139 and 142 to 145. The customise entry is exempt because it only opens a menu level;
    // the entries inside it are checked when they are selected.
    const bool blockable = item != kItemCarLot && item != kItemCustomize &&
                           (item >= kItemMyCars && item <= kItemAftermarket);
    if (blockable && Blocked()) {
        // Entering this state opens the one-button dialog in EnterState, and OnDialogButton brings
        // the garage back to the menu.
        SetStateAndEnter(kStateNoCollectionCar);
        return;
    }
    switch (item) {
    case kItemMyCars:
        PushChildManager(CreateMyCarsStateManager(mType == 1 ? 3 : 0, 1), kStateMyCars);
        return;
    case kItemCarLot:
        Call(kTreeScreen, "HidePhotoMode");
        PushChildManager(CreateCarLotStateManager(mType == 1 ? 2 : 0), kStateCarLot);
        return;
    case kItemAftermarket:
        PushChildManager(CreateAftermarketStateManager(mType == 1 ? 1 : 0), kStateAftermarket);
        return;
    case kItemVinyls:
        PushChildManager(CreateVinylStateManager(mType == 1 ? 1 : 0), kStateVinyls);
        return;
    case kItemPaint:
        PushChildManager(FE::CreatePaintStateManager(mType == 1 ? 1 : 0), kStatePaint);
        return;
    case kItemPerformance:
        Call(kTreeScreen, "HidePhotoMode");
        // The numbers run the other way round from the neighbouring cases: the collection garage
        // passes 0 and the career garage 1.
        PushChildManager(FE::CreatePerformanceStateManager(mType == 1 ? 0 : 1), kStatePerformance);
        return;
    // Customise and other items without a flow of their own open the level below them.
    default:
        AddLevel(item);
        return;
    }
}

void FECarsStateManager::OnChildExited(int32_t)
{
    // Undoes the HidePhotoMode sent before the dealership and the performance flow; it runs for
    // every child, whatever its exit code.
    Call(kTreeScreen, "ShowPhotoMode");
    switch (mState) {
    case kStateMyCars:
        Call(kTreeScreen, "ShowHelpButton", "X", "false");
        break;
    case kStateCarLot: {
        if (FE::MoxMenuTree* tree = Tree())
            tree->PopTreeLevel();
        FECarHeaven* scene = FECarHeaven::Get();
        if (scene == nullptr)
            break;
        // The collection garage takes its car from the showroom's chosen handle, while the career
        // garage goes by the current-car value, which the dealership may have changed.
        if (mType == 1) {
            if (scene->GetChosenCarHandle() != -1)
                scene->ShowCar(scene->GetChosenCarHandle());
        } else {
            const int32_t current = GetInt(kValueCurrentCar, -1);
            // 0 and -1 both stand for no car. A car already on show is not loaded a second time.
            if (current != 0 && current != -1 && current != scene->GetShownCarHandle())
                scene->ShowCar(current);
        }
        break;
    }
    case kStatePerformance:
        // The panel stays on the stack under the performance flow, so the parts that belong to
        // that flow are hidden one by one.
        for (const char* name : {"HideCarInfo", "HideCashCost", "HidePerformanceBars", "HideCurrentLevel"})
            Call(kPanelScreen, name);
        break;
    case kStatePhotoMode:
        // Photo mode was started with the panel and the menu taken down, so the whole sequence
        // runs again from the panel.
        Start();
        break;
    case kStateMessenger: {
        // The state to return to is read from mPrevState, not assumed to be the menu. It is copied
        // first because mPrevState is then overwritten with the messenger.
        const int32_t previous = mPrevState;
        SetState(previous);
        mPrevState = kStateMessenger;
        break;
    }
    default:
        break;
    }
}

void FECarsStateManager::OnPadBack()
{
    if (mMenuReady == 0 || FEDialogScreenActive() != nullptr)
        return;
    FE::MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    // Back closes one menu level at a time. From the customise level the first press returns to
    // the root, where nothing is left to pop, and the next one leaves the garage.
    if (tree->PopTreeLevel())
        return;
    FEBlockMovieInput();
    // Makes a second press during the exit return at the first check, so ExitToParent is not
    // called twice. The movie input blocked above is released in OnExited.
    mMenuReady = 0;
    PlayScreenSound("SOUND_BACK");
    ExitToParent();
}

// Unlike back, left ignores the result of the pop, so at the root it does nothing and never leaves
// the garage.
void FECarsStateManager::OnPadLeft()
{
    if (mMenuReady != 0 && Tree() != nullptr)
        Tree()->PopTreeLevel();
}

void FECarsStateManager::OnPadStart()
{
    if (!FEIsPauseFlowUp() && FEDialogScreenActive() == nullptr && mMenuReady != 0)
        PushPauseFlow(*this);
}

void FECarsStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc && mState != -1 && mState != kStatePhotoMode && TreeIdle())
        OnPadStart();
}

void FECarsStateManager::OnPadButton3()
{
    Call(kTreeScreen, "FadeBack");
    PushChildManager(CreateMessengerOverlayStateManager(0), kStateMessenger);
}

void FECarsStateManager::OnPadRTrigger()
{
    if (Blocked()) {
        SetStateAndEnter(kStateNoCollectionCar);
        return;
    }
    // The garage's screens leave one per frame before photo mode starts: the tree menu, then the
    // panel under it (leaves queued together take one screen each, from the top). Both go, since
    // the garage pushes both again when photo mode returns.
    const bool panelUp = GarageScreens::Find(kPanelScreen) != nullptr;
    LeaveScreenAndStartChild(FE::CreatePhotoModeStateManager(FE::FEPhotoModeStateManager::kGarage, -1), kStatePhotoMode,
                             FEScreenManager::Get().Depth());
    // Without this check the second leave could take a screen that lies below the garage's own.
    if (panelUp)
        FEScreenManager::Get().LeaveScreen(0);
}

void FECarsStateManager::OnExited()
{
    // The flag is only ever set, so several changes in one visit still end in a single save.
    if (mCarChanged != 0)
        gPoster();
    FEUnblockMovieInput();
}

void FECarsStateManager::OnDialogButton(int32_t)
{
    // The dialog has one button, so its index is not looked at; buttons pressed in other states
    // are ignored.
    if (mState == kStateNoCollectionCar)
        CloseDialogToState(*this, kStateMenu);
}

void FECarsStateManager::EnterState()
{
    if (mState == kStateNoCollectionCar)
        FEDialogOneButton(kNoCollectionCarKey, 1, 0);
}

bool FECarsStateManager::HandleMessage(int32_t message) { return message == 11 && FECarHeaven::Get() != nullptr; }

// Returns a yes or no, not a number: true when the query finds no collection car. Blocked relies
// on this to close the collection garage's entries.
bool FECarsStateManager::CountNoCollectionCars() const
{
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    list.flagMask = 0xF0040;
    list.minTier = 1;
    list.Execute();
    return list.results.empty();
}

void FECarsStateManager::ShowFirstCollectionCar()
{
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    // The filter must stay the same as in CountNoCollectionCars. If they differed, the entries
    // could be open with no car to show, or blocked with one on show.
    list.flagMask = 0xF0040;
    list.minTier = 1;
    list.Execute();
    FECarHeaven* scene = FECarHeaven::Get();
    if (list.results.empty() || scene == nullptr)
        return;
    // The handle is stored as well as shown, because OnChildExited reads it back to restore this
    // car after the dealership.
    scene->SetChosenCarHandle(list.results[0].handle);
    scene->ShowCar(list.results[0].handle);
}
