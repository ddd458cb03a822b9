/*
 * Lets the player pick a car from groups of career, preset-ride, collection and stock cars, either
 * as the quick-race car or for another flow that wants a car of one tier. BuildLists fills,
 * filters and sorts the groups, and mCurrent with mHighlighted names the row that
 * ShowHighlightedCar sends to the movie. ChooseCar ends the flow, handing the car to the hook if
 * one is set. One manufacturer logo at a time is held in memory, tracked by mRequestedLogo.
 */
#include "game/frontend/garage/FECarSelectStateManager.h"

#include "game/core/attrib/Database.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FECarInfo.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/render/device/assets/ePackManager.h"

#include <algorithm>
#include <cstdio>

using namespace GarageScreens;

namespace {

FECarSelectStateManager* gCarSelect = nullptr;

// Each request needs one release of the same key; ShowHighlightedCar and the destructor keep that
// balance through mRequestedLogo.
void HoldLogo(uint32_t key, bool hold)
{
    if (hold)
        eTexturePackManager().RequestResources(&key, 1, nullptr, nullptr, 0, 0, 0);
    else
        eTexturePackManager().ReleaseResources(&key, 1);
}
// Logo calls go through this pointer so that SetLogoHold can swap the loader; passing null there
// brings HoldLogo back.
FECarSelectStateManager::LogoHold gLogoHold = &HoldLogo;

constexpr uint32_t kCareerFilters[3] = {0xF0002, 0xF0010, 0xF0040};
// Index i fills group kTier1 + i, so a row with class 0x40000 lands in kTier1 + 2.
constexpr uint32_t kTierClasses[3] = {0x10000, 0x20000, 0x40000};

} // namespace

FEStateManager* CreateCarSelectStateManager() { return new FECarSelectStateManager(); }

// A tier below 1 becomes 0, which turns the tier filter off. A null hook is replaced by one that
// refuses each car, because with no hook at all ChooseCar would set the quick-race car.
FEStateManager* CreateTierCarSelectStateManager(int32_t tier, FECarSelectStateManager::ChoiceHook hook)
{
    auto* flow = new FECarSelectStateManager(tier > 0 ? tier : 0);
    flow->SetChoiceHook(hook != nullptr ? hook : [](int32_t, int32_t) { return false; });
    return flow;
}

void FECarSelectStateManager::SetLogoHold(LogoHold hold) { gLogoHold = hold != nullptr ? hold : &HoldLogo; }

FECarSelectStateManager::FECarSelectStateManager(int32_t tier) : mCarTier(tier) { gCarSelect = this; }

FECarSelectStateManager::~FECarSelectStateManager()
{
    if (mRequestedLogo != 0)
        gLogoHold(mRequestedLogo, false);
    if (gCarSelect == this)
        gCarSelect = nullptr;
}

FECarSelectStateManager* FECarSelectStateManager::Get() { return gCarSelect; }

void FECarSelectStateManager::Start() { PushScreenWithState(kCarSelectScreen, 0, 0); }

void FECarSelectStateManager::OnScreenConstructed(int32_t)
{
    if (mState == 0 && GetPlayerCarDB() != nullptr)
        BuildLists();
}

void FECarSelectStateManager::OnEnterComplete() { ShowHighlightedCar(); }

void FECarSelectStateManager::OnPadBack() { ExitToParent(1); }

void FECarSelectStateManager::OnPadButton3()
{
    if (mState == 0)
        PushChildManager(CreateMessengerOverlayStateManager(0), 1);
}

void FECarSelectStateManager::OnChildExited(int32_t)
{
    if (mState != 1)
        return;
    const int32_t previous = mPrevState;
    mPrevState = 1;
    mState = previous;
    OnStateChanged();
}

void FECarSelectStateManager::BuildLists()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    for (FECarListVector& group : mGroups)
        group.clear();
    // Career, preset-ride and collection cars, in that group order.
    for (int i = 0; i < 3; ++i) {
        DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
        list.flagMask = kCareerFilters[i];
        list.minTier = 1;
        list.Execute();
        // The limit of -1 converts to the largest size_t, so no row is cut.
        FECarList::CopyRows(list.results, mGroups[i], static_cast<size_t>(-1));
    }
    DALVehicleCommands::GetStockCars stock;
    stock.Execute();
    for (const CarListEntry& entry : stock.results) {
        if (db->GetCarRecord(entry.handle) == nullptr)
            continue;
        for (int i = 0; i < 3; ++i)
            if (static_cast<uint32_t>(entry.classFlag) == kTierClasses[i])
                mGroups[kTier1 + i].push_back(entry);
    }
    if (mCarTier > 0) {
        // A tier's choice: only the cars of that tier.
        IDALCarData& data = Seam<IDALCarData>::Get();
        for (FECarListVector& group : mGroups)
            group.erase(std::remove_if(group.begin(), group.end(),
                                       [&](const FECarListEntry& entry) {
                                           // The null test comes first, so Tier is asked only
                                           // about a record that exists. With mCarTier 2, a tier 3
                                           // car and a car not in the database are both dropped,
                                           // whichever group they were in.
                                           const FECarRecord* car = db->GetCarRecord(entry.handle);
                                           return car == nullptr || data.Tier(*car) != mCarTier;
                                       }),
                        group.end());
    }
    for (FECarListVector& group : mGroups)
        FECarList::SortMakeThenTierAscending(group);
    mCurrent = &mGroups[kCareer];
    mHighlighted = 0;
}

// The group is kept as an index, since BuildLists puts mCurrent back on the career group: a
// pointer to mGroups[4] gives 4, and the fifth group is selected again afterwards.
void FECarSelectStateManager::RefreshCarList(int32_t tier)
{
    // The group shown stays; its list is shown again from its first car (as the screen's list
    // shows it once loaded again).
    const ptrdiff_t group = mCurrent != nullptr ? mCurrent - mGroups : 0;
    mCarTier = tier > 0 ? tier : 0;
    BuildLists();
    if (group >= 0 && group < kGroups)
        mCurrent = &mGroups[group];
    Call(kCarSelectScreen, "Load");
    ShowHighlightedCar();
}

void FECarSelectStateManager::SelectGroup(int32_t group)
{
    if (group < 0 || group >= kGroups)
        return;
    mCurrent = &mGroups[group];
    mHighlighted = 0;
}

// The index is stored as it comes. ShowHighlightedCar ignores one outside the group, so -1 leaves
// the last car's details on screen.
void FECarSelectStateManager::HighlightCar(int32_t index)
{
    Attrib::CollectGarbage();
    mHighlighted = index;
    ShowHighlightedCar();
}

// The exit code tells the parent what happened: 0 for a quick-race car, 2 for a car the hook
// accepted, and 1 from OnPadBack. A hook that returns false keeps the screen open, and with a hook
// set the quick-race car is not touched.
void FECarSelectStateManager::ChooseCar(int32_t index)
{
    // Only an index of the current group chooses a car (-1 is the movie's "nothing").
    if (index < 0 || mCurrent == nullptr || static_cast<size_t>(index) >= mCurrent->size())
        return;
    mHighlighted = index;
    const int32_t handle = (*mCurrent)[static_cast<size_t>(index)].handle;
    if (mChoiceHook != nullptr) {
        // A tier's choice goes to the flow that asked for it.
        if (!mChoiceHook(mCarTier, handle))
            return;
        ExitToParent(2);
        return;
    }
    SetInt(kValueQuickRaceCar, handle);
    ExitToParent(0);
}

void FECarSelectStateManager::ShowHighlightedCar()
{
    if (mCurrent == nullptr || mCurrent->empty() || mHighlighted < 0 ||
        static_cast<size_t>(mHighlighted) >= mCurrent->size())
        return;
    const FECarListEntry& entry = (*mCurrent)[static_cast<size_t>(mHighlighted)];
    DALVehicleCommands::GetSliderStats stats(entry.handle);
    stats.Execute();
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(entry.handle) : nullptr;
    if (car == nullptr || car->vehicleKey == 0)
        return;
    NameText(mCarName, sizeof mCarName, CarDisplayNameKey(*car));
    std::snprintf(mTier, sizeof mTier, "^%d", Seam<IDALCarData>::Get().Tier(*car));
    CarListEntry names;
    CarListFillNames(*car, &names);
    char logo[128];
    // Sent as a signed decimal, so 0x80000000 reads -2147483648, while the manufacturer logo key
    // below goes out unsigned.
    std::snprintf(logo, sizeof logo, "%d", static_cast<int32_t>(names.modelLogo));
    const char* info[3] = {mCarName, logo, mTier};
    CallV(kCarSelectScreen, "UpdateCarInfo", 3, info);
    char bars[3][32];
    std::snprintf(bars[0], sizeof bars[0], "%f", static_cast<double>(stats.bar1));
    std::snprintf(bars[1], sizeof bars[1], "%f", static_cast<double>(stats.bar2));
    std::snprintf(bars[2], sizeof bars[2], "%f", static_cast<double>(stats.bar3));
    const char* barArgs[3] = {bars[0], bars[1], bars[2]};
    CallV(kCarSelectScreen, "UpdatePerformanceBars", 3, barArgs);
    // The old logo is released before mRequestedLogo is overwritten, because that field is the
    // only record of what is held. The early returns above leave the old logo held, matching the
    // details still shown.
    if (mRequestedLogo != 0)
        gLogoHold(mRequestedLogo, false);
    DALCarNames carNames;
    char mapLogo[128];
    FECarInfo::WorldMapLogo(Seam<IDALCarData>::Get().Names(*car, &carNames) ? carNames.manufacturer : "", mapLogo,
                            sizeof mapLogo);
    mRequestedLogo = FECarInfo::HashUpper(mapLogo);
    gLogoHold(mRequestedLogo, true);
    char key[16];
    std::snprintf(key, sizeof key, "%u", mRequestedLogo);
    Call(kCarSelectScreen, "UpdateLogo", key);
}
