/*
 * Runs the car dealer as a state machine over the garage's tree menu. BuildLists sorts the stock
 * into three tier lists and a pink-slip list, each with its own menu nodes. From then on mCurrent
 * and mHighlighted name the car that the panel, the dialogs and the showroom work on. A selection
 * goes through OnCarChosen, which picks a state; EnterState opens the dialog for it and
 * OnDialogButton acts on the answer. A new car is made and looked up before cash, the current car
 * or a counter changes.
 */
#include "game/frontend/garage/FECarLotStateManager.h"

#include "game/core/attrib/Database.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SqlQuery.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/online/public/IOnline.h"

#include <cstdio>

using namespace GarageScreens;

namespace {

FECarLotStateManager* gCarLot = nullptr;

// The index here is also the index into mLists and mNodes: a row with class 0x20000 goes to list
// 1, which menu item 206 opens (206 - 205 = 1). Reordering one without the others would show the
// wrong tier.
constexpr uint32_t kTierClasses[3] = {0x10000, 0x20000, 0x40000};
constexpr int kPinkSlipList = 3;

const FECarRecord* FindCar(int32_t handle)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    return db != nullptr ? db->GetCarRecord(handle) : nullptr;
}

// Callers must put the returned handle through CreatedCarExists before using it. The flags are 1,
// 0 for a collection car, 0, 1 for a pink-slip car and 0, 0 for a bought one.
int32_t CreateCar(int32_t source, uint8_t collection, uint8_t pinkSlip)
{
    DALVehicleCommands::CreateCustomizableCar create(source, collection, pinkSlip, 4);
    create.Execute();
    return create.newHandle;
}

bool CreatedCarExists(int32_t handle) { return handle != 0 && handle != -1 && FindCar(handle) != nullptr; }

} // namespace

FEStateManager* CreateCarLotStateManager(int32_t type) { return new FECarLotStateManager(type); }

FECarLotStateManager::FECarLotStateManager(int32_t type) : FEStateManager(type) { gCarLot = this; }

FECarLotStateManager::~FECarLotStateManager()
{
    // The impound's replacement purchase is saved at once.
    if (mType == 1)
        FECarsStateManager::PostAutoSave();
    // A newer manager may have taken the pointer over, and destroying an older one must not clear
    // it.
    if (gCarLot == this)
        gCarLot = nullptr;
}

FECarLotStateManager* FECarLotStateManager::Get() { return gCarLot; }

// Puts the selection back on the first row of tier 1. Highlighted() returns pointers into these
// vectors, so none may be kept across a call. Without a player car database all four lists end up
// empty.
void FECarLotStateManager::BuildLists()
{
    DALVehicleCommands::GetStockCars stock;
    stock.Execute();
    DALVehicleCommands::GetPinkSlipCars pinkSlips;
    pinkSlips.Execute();
    for (FECarListVector& list : mLists)
        list.clear();
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db != nullptr) {
        // The size test comes before the push, so a list holds at most 204 rows, with indexes 0 to
        // 203. The cap applies before sorting: the rows left out are the last ones the command
        // returned, not the last in menu order.
        for (const CarListEntry& entry : pinkSlips.results)
            if (db->GetCarRecord(entry.handle) != nullptr && mLists[kPinkSlipList].size() < kMaxListSize)
                mLists[kPinkSlipList].push_back(entry);
        for (const CarListEntry& entry : stock.results) {
            if (db->GetCarRecord(entry.handle) == nullptr)
                continue;
            for (int i = 0; i < 3; ++i)
                if (static_cast<uint32_t>(entry.classFlag) == kTierClasses[i] && mLists[i].size() < kMaxListSize)
                    mLists[i].push_back(entry);
        }
    }
    // The sort has to come before the nodes are made: a node's id is its row's index, and the id
    // the movie sends back is used directly as an index into the list.
    for (int i = 0; i < 4; ++i) {
        FECarList::SortMakeThenTierDescending(mLists[i]);
        mNodes[i] = FECarList::MakeMenuNodes(mLists[i]);
    }
    mCurrent = &mLists[0];
    mHighlighted = 0;
}

void FECarLotStateManager::Start()
{
    BuildLists();
    if (mType == 1) {
        PushScreenWithState(kPanelScreen, kStatePanel, -1);
        return;
    }
    if (FE::MoxMenuTree* tree = Tree()) {
        std::vector<FE::FETreeDataNode> items;
        FEAddStandardTreeNodes(kTreeRoot, items);
        if (mType != 2 && !mLists[kPinkSlipList].empty()) {
            FE::FETreeDataNode pink;
            pink.id = kItemPinkSlips;
            pink.text = FELocalizer::GetString(0xE162481B);
            items.push_back(pink);
        }
        tree->AddTreeLevel(items);
        mTierLevelDepth = tree->LevelCount();
    }
}

// Each arrival starts the next step for type 1: once the panel is in, the tree screen is pushed
// and given the tier level; once the tree is in, the state becomes kStateMenu, where OnCarChosen
// accepts cars.
void FECarLotStateManager::OnEnterComplete()
{
    if (mState == kStateMenu) {
        Call(kCarLotScreen, "Setup");
        ShowHighlightedCarInfo();
    } else if (mState == kStatePanel) {
        PushScreenWithState(kTreeScreen, kStateTree, -1);
        if (FE::MoxMenuTree* tree = Tree()) {
            std::vector<FE::FETreeDataNode> items;
            FEAddStandardTreeNodes(kTreeRoot, items);
            tree->AddTreeLevel(items);
            mTierLevelDepth = tree->LevelCount();
        }
    } else if (mState == kStateTree) {
        Call(kTreeScreen, "HidePhotoMode");
        SetState(kStateMenu);
    }
}

// Null when the index is outside the current list, as it is for any index of an empty one.
// mHighlighted takes item ids from the tree unchecked, so callers rely on this test.
const FECarListEntry* FECarLotStateManager::Highlighted() const
{
    if (mCurrent == nullptr || mHighlighted < 0 || static_cast<size_t>(mHighlighted) >= mCurrent->size())
        return nullptr;
    return &(*mCurrent)[static_cast<size_t>(mHighlighted)];
}

void FECarLotStateManager::ShowHighlightedCarInfo()
{
    const FECarListEntry* entry = Highlighted();
    if (entry == nullptr)
        return;
    DALVehicleCommands::GetSliderStats stats(entry->handle);
    stats.Execute();
    const FECarRecord* car = FindCar(entry->handle);
    if (car == nullptr || car->vehicleKey == 0)
        return;
    const int32_t price = PriceOf(*entry);
    const int32_t cash = GetInt(kValueCash);
    const int32_t balance = cash - price;
    NameText(mName, sizeof mName, entry->nameKey);
    TierClassText(mTierClass, sizeof mTierClass, car->flags);
    FEFormatString(mTier, "^{0:d}", Seam<IDALCarData>::Get().Tier(*car));
    MoneyText(mPrice, sizeof mPrice, price);
    MoneyText(mCash, sizeof mCash, cash);
    // A price above the cash shows the not-enough text in place of a negative sum: cash 5000 and
    // price 8000 give -3000. UpdateCarInfo gets the same test as its last argument, where 5000
    // against 5000 still counts as affordable.
    if (balance < 0)
        std::snprintf(mBalance, sizeof mBalance, "^%s", FELocalizer::GetString(kNotEnoughKey));
    else
        MoneyText(mBalance, sizeof mBalance, balance);
    DALVehicleCommands::IsCustomizableCar owned(entry->nameKey, mType == 2 ? 1 : 0);
    owned.Execute();
    const char* status = owned.found != 0            ? "~CUST_STATUS_OWNED"
                         : IsCarAvailable(*car)      ? "~CUST_STATUS_AVAILABLE"
                                                     : "~CUST_STATUS_LOCKED";
    if (FE::FECars::Exists()) {
        FE::FECars::UpdatePerformanceBars(stats.bar1, stats.bar2, stats.bar3, 0.0f, 0.0f, 0.0f);
        FE::FECars::UpdateCarInfo(mName, mTierClass, mTier, mPrice, mCash, mBalance, status, balance >= 0);
    }
    // Depends on mPanelShown, which is why OnOptionHighlighted sets that flag before it calls this
    // method.
    const char* button = mPanelShown == 0 ? "~COMMON_SELECT" : price != 0 ? "~COMMON_PURCHASE" : "~CUST_MYCARS_ADD";
    Call(kTreeScreen, "SetButtonText", "A", button);
}

void FECarLotStateManager::SelectList(int n)
{
    mCurrent = &mLists[n];
    mHighlighted = 0;
    if (FE::MoxMenuTree* tree = Tree())
        tree->AddTreeLevel(mNodes[n]);
    mInCarList = 1;
    // The new level shows its first car highlighted whether or not the movie reports it: back
    // from here returns to the tiers, not out of the dealer.
    mAtTierLevel = 0;
}

void FECarLotStateManager::SelectTierClass(int32_t tierClass)
{
    for (int i = 0; i < 3; ++i) {
        if (static_cast<uint32_t>(tierClass) == kTierClasses[i]) {
            mCurrent = &mLists[i];
            mHighlighted = 0;
        }
    }
}

// An id is either a fixed item or a row index, and the list cap keeps the two ranges apart: 203
// can only be a row, 205 only a tier.
void FECarLotStateManager::OnOptionHighlighted(int32_t item, int32_t)
{
    mAtTierLevel = 0;
    if ((item >= kItemTier1 && item <= kItemTier3) || item == kItemPinkSlips) {
        if (mType == 1)
            Call(kTreeScreen, "ShowHelpButton", "B", "false");
        mAtTierLevel = 1;
        mInPinkSlips = 0;
    } else {
        if (mType == 1)
            Call(kTreeScreen, "ShowHelpButton", "B", "true");
        // Runs for the first car after the panel was hidden; moving on to further cars skips these
        // calls until OnPadBack clears mPanelShown.
        if (mPanelShown == 0) {
            const bool free = mInPinkSlips != 0 || mType == 2;
            Call(kPanelScreen, free ? "HideCashCost" : "ShowCashCost");
            Call(kPanelScreen, mInPinkSlips != 0 ? "HideCurrentLevel" : "ShowCurrentLevel");
            Call(kPanelScreen, "ShowPerformanceBars");
            Call(kPanelScreen, "ShowCarInfo");
        }
        mPanelShown = 1;
        Call(kTreeScreen, "SetButtonText", "A",
             mType == 2 || mInPinkSlips != 0 ? "~CUST_MYCARS_ADD" : "~COMMON_PURCHASE");
        Attrib::CollectGarbage();
        mHighlighted = item;
        // The showroom car is not loaded here. Each new highlight restarts the timer, and Update
        // loads the car once the highlight has rested for more than a second, so scrolling quickly
        // does not load every car passed.
        mLoadPending = 1;
        mLoadTimer = 0.0f;
        mInCarList = 0;
        ShowHighlightedCarInfo();
    }
    if (FE::MoxMenuTree* tree = Tree())
        tree->HighlightItem(item);
}

void FECarLotStateManager::OnOptionSelected(int32_t item, int32_t, int32_t)
{
    if (item >= kItemTier1 && item <= kItemTier3) {
        SelectList(item - kItemTier1);
    } else if (item == kItemPinkSlips) {
        SelectList(kPinkSlipList);
        mInPinkSlips = 1;
    } else {
        OnCarChosen(item);
    }
}

bool FECarLotStateManager::IsCarLimitReached() const
{
    if (mType == 2) {
        DALVehicleCommands::MaximumMyCarsReached limit(kCarLimit);
        limit.Execute();
        return limit.reached != 0;
    }
    DALVehicleCommands::MaximumCareerCarsReached limit(kCarLimit);
    limit.Execute();
    return limit.reached != 0;
}

// The tests run in a fixed order: car limit, pink slip, lock, cash. A pink-slip car therefore
// skips the lock and cash tests, and for type 2 the price is 0. With 5000 in cash, an available
// car at 5000 reaches the purchase question and one at 5001 gets kStateNoCash.
void FECarLotStateManager::OnCarChosen(int32_t index)
{
    if (mState != kStateMenu)
        return;
    PlayScreenSound("SOUND_ACCEPT");
    if (IsCarLimitReached()) {
        SetStateAndEnter(mType == 2 ? kStateCollectionLimit : kStateCareerLimit);
        return;
    }
    // The movie only sends indexes of the current list; anything else is ignored.
    if (mCurrent == nullptr || index < 0 || static_cast<size_t>(index) >= mCurrent->size())
        return;
    // The dialog handlers fetch the car again through Highlighted(), so the index has to be stored
    // before the state changes.
    mHighlighted = index;
    const FECarListEntry& entry = (*mCurrent)[static_cast<size_t>(index)];
    const FECarRecord* car = FindCar(entry.handle);
    if (car == nullptr || car->vehicleKey == 0)
        return;
    int32_t state = 0;
    if (mCurrent == &mLists[kPinkSlipList])
        state = kStateConfirmPinkSlip;
    else if (!IsCarAvailable(*car))
        state = kStateLocked;
    else if (GetInt(kValueCash) < PriceOf(entry))
        state = kStateNoCash;
    else
        state = mType == 2 ? kStateConfirmCollection : kStateConfirmPurchase;
    SetStateAndEnter(state);
}

void FECarLotStateManager::HighlightListedCar(int32_t index)
{
    if (mCurrent == nullptr || index < 0 || static_cast<size_t>(index) >= mCurrent->size())
        return;
    Attrib::CollectGarbage();
    mHighlighted = index;
    mLoadPending = 1;
    mLoadTimer = 0.0f;
    mInCarList = 0;
    ShowHighlightedCarInfo();
}

void FECarLotStateManager::ShowPurchaseDialog()
{
    // The question names the car (its localised display name) and its price as a number.
    const FECarListEntry* entry = Highlighted();
    const FECarRecord* car = entry != nullptr ? FindCar(entry->handle) : nullptr;
    const char* name = car != nullptr ? FELocalizer::GetString(CarDisplayNameKey(*car)) : "";
    char text[kPurchaseTextSize];
    FEFormatStringN(text, sizeof text, FEDialogText(kPurchaseQuestionKey), name != nullptr ? name : "",
                    static_cast<double>(entry != nullptr ? PriceOf(*entry) : 0));
    FE::FEDialogConfig::Create(text, FEDialogText(FE::kDialogKeyNo), FEDialogText(FE::kDialogKeyYes));
    FEDialogShow(1);
}

void FECarLotStateManager::EnterState()
{
    switch (mState) {
    case kStateNoCash: FEDialogOneButton(0x51901FB1, 1, 0); break;
    case kStateConfirmCollection: FEDialogTwoButtons(0x4DF8781B, 1); break;
    case kStateConfirmPinkSlip: FEDialogTwoButtons(0xD92F098E, 1); break;
    case kStateConfirmPurchase: ShowPurchaseDialog(); break;
    case kStateCareerLimit: FEDialogOneButton(0x368C2627, 1, 0); break;
    case kStateCollectionLimit: FEDialogOneButton(0x2B6F4EA4, 1, 0); break;
    case kStateLocked: FEDialogOneButton(mType == 2 ? 0xB1FC9E78 : 0xBDDD280A, 1, 0); break;
    default: break;
    }
}

void FECarLotStateManager::OnDialogButton(int32_t button)
{
    const FECarListEntry* entry = Highlighted();
    switch (mState) {
    case kStateNoCash:
    case kStateCareerLimit:
    case kStateCollectionLimit:
    case kStateLocked:
        CloseDialogToState(*this, kStateMenu);
        return;
    case kStateConfirmCollection: {
        if (button != 1 || entry == nullptr) {
            CloseDialogToState(*this, kStateMenu);
            return;
        }
        const int32_t car = CreateCar(entry->handle, 1, 0);
        if (!CreatedCarExists(car)) {
            // No car could be made: nothing changes, and the player learns the garage is full.
            SetStateAndEnter(kStateCollectionLimit);
            return;
        }
        mPurchaseMade = 1;
        mLastNewCar = car;
        GarageMenuToRoot();
        if (FECarHeaven* scene = FECarHeaven::Get()) {
            scene->SetChosenCarHandle(car);
            scene->ShowCar(car);
        }
        HideLockIconAndExit();
        return;
    }
    case kStateConfirmPinkSlip: {
        if (button == 0 || entry == nullptr) {
            CloseDialogToState(*this, kStateMenu);
            return;
        }
        const int32_t car = CreateCar(entry->handle, 0, 1);
        if (!CreatedCarExists(car)) {
            SetStateAndEnter(kStateCareerLimit);
            return;
        }
        mPurchaseMade = 1;
        mLastNewCar = car;
        // A pink-slip car becomes the career's current car at no cost; the collection branch above
        // changes neither cash nor current car.
        SetInt(kValueCurrentCar, car);
        GarageMenuToRoot();
        HideLockIconAndExit();
        return;
    }
    case kStateConfirmPurchase:
        if (button == 1)
            BuyCar();
        else
            CloseDialogToState(*this, kStateMenu);
        return;
    default:
        return;
    }
}

void FECarLotStateManager::BuyCar()
{
    const FECarListEntry* entry = Highlighted();
    if (entry == nullptr)
        return;
    const int32_t price = entry->price;
    const int32_t car = CreateCar(entry->handle, 0, 0);
    if (!CreatedCarExists(car)) {
        // Nothing was made: no money is taken, no car counted or awarded, the current car stays.
        SetStateAndEnter(mType == 2 ? kStateCollectionLimit : kStateCareerLimit);
        return;
    }
    mPurchaseMade = 1;
    mLastNewCar = car;
    DALVehicleCommands::GetNumCareerCars count;
    count.Execute();
    if (count.count > 5) {
        Seam<IOnline>::Get().AwardAchievement("ACH_FIFTH_CAR");
        Seam<IOnline>::Get().RequestAchievementSync();
    }
    const int32_t cashBefore = GetInt(kValueCash);
    SetInt(kValueCurrentCar, car);
    // The price is taken by adding its negative: 9000 in cash and a price of 6500 leave 2500.
    // cashBefore is read earlier because the log line needs the old amount.
    AddInt(kValueCash, -price);
    std::printf("garage: the dealer sold its car %d for %d (cash %d -> %d): the career's car %d, now the current "
                "car\n",
                int(entry->handle), int(price), int(cashBefore), int(GetInt(kValueCash)), int(car));
    std::fflush(stdout);
    DALVehicleCommands::GetPVehicleKey key(car);
    key.Execute();
    char telemetry[32];
    // The text is 12 characters long, well within the buffer: key 0x1A2B gives 00001A2B~0~0.
    std::snprintf(telemetry, sizeof telemetry, "%08X~%d~%d", key.vehicleKey, 0, 0);
    Seam<IOnline>::Get().SendTelemetryEvent(7, 11, telemetry);
    // Counts dealer purchases only; pink-slip and collection cars are made in OnDialogButton and
    // do not pass here.
    SqlQuery::AddInt("UserData", "UDKey", "UDValue", bStringHash("TOTAL_CARS_PURCHASED"), 1);
    if (mType == 1) {
        Call(kPanelScreen, "HideLockIcon");
        ExitToParent();
        return;
    }
    GarageMenuToRoot();
    HideLockIconAndExit();
}

void FECarLotStateManager::HideLockIconAndExit()
{
    Call(kPanelScreen, "HideLockIcon");
    ExitToParent();
}

void FECarLotStateManager::OnPadBack()
{
    if (FEDialogScreenActive() != nullptr || Tree() == nullptr)
        return;
    // Read before the pop, because the level check below may set the flag. With a tier depth of 3,
    // back from a car list goes from level 4 to 3 and sets mAtTierLevel, but atTiers is still
    // false, so the dealer stays open. The next back then leaves it, except for type 1.
    const bool atTiers = mAtTierLevel != 0;
    Tree()->PopTreeLevel();
    // Back at the root level its tier is highlighted again, though no highlight is reported.
    if (Tree()->LevelCount() <= mTierLevelDepth)
        mAtTierLevel = 1;
    HidePanelCarStats();
    mPanelShown = 0;
    Call(kTreeScreen, "SetButtonText", "A", "~COMMON_SELECT");
    if (atTiers && mType != 1)
        HideLockIconAndExit();
}

// mInCarList is 1 from the opening of a list until a car in it is highlighted, and the pause flow
// is held off for that time.
void FECarLotStateManager::OnPadStart()
{
    if (!FEIsPauseFlowUp() && FEDialogScreenActive() == nullptr && mType != 1 && mState == kStateMenu &&
        mInCarList == 0)
        PushPauseFlow(*this);
}

void FECarLotStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc && mState != -1 && TreeIdle())
        OnPadStart();
}

void FECarLotStateManager::OnPadButton3()
{
    if (mState != kStateMenu)
        return;
    Call(kTreeScreen, "FadeBack");
    PushChildManager(CreateMessengerOverlayStateManager(0), kStateMessenger);
}

// The previous state is copied before SetState runs and mPrevState is written after it, so the
// outcome does not depend on what SetState does with that field.
void FECarLotStateManager::OnChildExited(int32_t)
{
    if (mState == kStateMessenger) {
        const int32_t previous = mPrevState;
        SetState(previous);
        mPrevState = kStateMessenger;
    }
}

// The pending flag is cleared even when there is no row or no scene, so a load is tried once per
// highlight and not repeated each frame.
void FECarLotStateManager::Update()
{
    mLoadTimer += FrameSeconds();
    if (mLoadTimer > 1.0f && mLoadPending != 0) {
        mLoadTimer = 0.0f;
        mLoadPending = 0;
        const FECarListEntry* entry = Highlighted();
        FECarHeaven* scene = FECarHeaven::Get();
        if (entry != nullptr && scene != nullptr) {
            if (!scene->IsReady())
                scene->ResetShownCar();
            scene->ShowCar(entry->handle);
        }
    }
}

// The purchase sound waits until a screen goes down after a car was made. Clearing the flag keeps
// the next screen's end silent.
void FECarLotStateManager::OnScreenDestructed(int32_t)
{
    if (mPurchaseMade != 0) {
        PlayGlobalSound("CARS_SHOP_BUY_CAR");
        mPurchaseMade = 0;
    }
}
