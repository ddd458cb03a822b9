/*
 * Shared helpers through which the garage flows talk to the screens, the data store, the localiser
 * and the sound table. A script call looks its screen up by number at the moment of the call, so a
 * screen that is not up turns the call into a false result instead of an error. Data values are
 * read and written by numeric id, and texts are built into buffers the caller owns. The only state
 * kept here is the frame time. The return to the garage's root menu combines these helpers and
 * then marks the car as changed on the garage flow, if one exists.
 */
#include "game/frontend/garage/GarageScreens.h"

#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/data/commands/CarData.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/FECarsStateManager.h"

#include <cstdio>
#include <vector>

namespace GarageScreens {

FE::MoxMenuScreen* Find(int32_t screenId) { return FEScreenManager::Get().FindScreen(screenId); }

// Null both when the screen is not up and when the screen found is not a tree menu, so callers
// need just one check.
FE::MoxMenuTree* Tree() { return dynamic_cast<FE::MoxMenuTree*>(Find(kTreeScreen)); }

bool CallV(int32_t screenId, const char* name, int32_t count, const char* const* args)
{
    FE::MoxMenuScreen* screen = Find(screenId);
    if (screen == nullptr)
        return false;
    screen->CallScreenFunctionV(name, nullptr, 0, count, args);
    return true;
}

bool Call(int32_t screenId, const char* name) { return CallV(screenId, name, 0, nullptr); }

bool Call(int32_t screenId, const char* name, const char* a)
{
    const char* args[] = {a};
    return CallV(screenId, name, 1, args);
}

bool Call(int32_t screenId, const char* name, const char* a, const char* b)
{
    const char* args[] = {a, b};
    return CallV(screenId, name, 2, args);
}

int32_t GetInt(int32_t id, int32_t fallback)
{
    // The fallback is returned by name on failure, so whatever a failed read may have left in
    // value is ignored.
    int32_t value = fallback;
    if (!Seam<IData>::Get().GetInt(id, &value))
        return fallback;
    return value;
}

void SetInt(int32_t id, int32_t value) { Seam<IData>::Get().SetInt(id, value); }

// An id that cannot be read counts as 0, so the delta itself is then stored.
void AddInt(int32_t id, int32_t delta) { SetInt(id, GetInt(id) + delta); }

void SayNotEnoughCash(const char* what, int32_t price)
{
    std::printf("garage: not enough cash for %s: it costs %d, the cash is %d; nothing bought\n",
                what != nullptr ? what : "?", int(price), int(GetInt(kValueCash, 0)));
    // Flushed at once so the line shows even when standard output is buffered.
    std::fflush(stdout);
}

void MoneyText(char* out, int32_t capacity, int32_t amount)
{
    // Room is needed for the caret and a terminator. With less, out is left untouched, so the
    // caller must not read it as text.
    if (capacity < 2)
        return;
    out[0] = '^';
    FEFormatStringN(out + 1, static_cast<size_t>(capacity - 1), FELocalizer::GetString(kMoneyFormatKey),
                    static_cast<float>(amount));
}

void NameText(char* out, int32_t capacity, uint32_t nameKey)
{
    std::snprintf(out, static_cast<size_t>(capacity), "^%s", FELocalizer::GetString(nameKey));
}

uint32_t TierClassNameKey(uint32_t carFlags)
{
    // The four class bits are compared as a whole: 0x20000 picks the second name, while no bit or
    // a pair such as 0x30000 falls to the default.
    switch (carFlags & 0xF0000u) {
    case 0x10000u: return 0x27FC0937;
    case 0x20000u: return 0x5EF5E896;
    case 0x40000u: return 0xF309931E;
    default: return 0x881F8EFA;
    }
}

void TierClassText(char* out, int32_t capacity, uint32_t carFlags)
{
    std::snprintf(out, static_cast<size_t>(capacity), "^%s", FELocalizer::GetString(TierClassNameKey(carFlags)));
}

namespace {
float gFrameSeconds = 1.0f / 60.0f;
}
float FrameSeconds() { return gFrameSeconds; }
void SetFrameSeconds(float seconds) { gFrameSeconds = seconds; }

bool IsCarAvailable(const FECarRecord& car)
{
    // A special unlock settles the answer before the showroom value is read. Otherwise available
    // stays 0, meaning not available, unless the read fills it in.
    if (Seam<IDALCarData>::Get().IsSpecialUnlock(car))
        return true;
    int32_t available = 0;
    // A car whose front-end key says "the vehicle's own" is unlocked by its vehicle's key.
    const uint32_t key = car.frontEndKey == FECarRecord::kFrontEndKeyFromVehicle ? car.vehicleKey : car.frontEndKey;
    Seam<IData>::Get().GetIntAt(6001, static_cast<int32_t>(key), &available);
    return available > 0;
}

void PlayScreenSound(const char* name) { FEUISoundTable::PlayScreenSound(bStringHash(name)); }
void PlayGlobalSound(const char* name) { FEUISoundTable::PlayGlobalSound(bStringHash(name)); }

void CloseDialogToState(FEStateManager& flow, int32_t state) { flow.SetState(state); }

void PushPauseFlow(FEStateManager& flow)
{
    // The pause flow is created only once a parent is found, and it is handed the state that
    // parent is in now.
    FEStateManager* deepest = flow.Deepest();
    if (deepest != nullptr)
        deepest->PushChildManager(FECreatePauseFlow(1), deepest->GetState());
}

bool TreeIdle()
{
    FE::MoxMenuTree* tree = Tree();
    // A missing tree counts as not idle.
    return tree != nullptr && !tree->busy;
}

void HidePanelCarStats()
{
    for (const char* name : {"HideLockIcon", "HideCashCost", "HideCurrentLevel", "HidePerformanceBars", "HideCarInfo"})
        Call(kPanelScreen, name);
}

void GarageMenuToRoot()
{
    Call(kTreeScreen, "ResetBreadCrumbs", "0");
    // The tree part is skipped when the tree menu is not up, but the panel and the garage flag are
    // still handled. ResetTree swaps in the root nodes before Refresh is called.
    if (FE::MoxMenuTree* tree = Tree()) {
        std::vector<FE::FETreeDataNode> root;
        FEAddStandardTreeNodes(FECarsStateManager::kTreeRoot, root);
        tree->ResetTree(root);
        tree->Refresh();
    }
    HidePanelCarStats();
    Call(kTreeScreen, "SetButtonText", "A", "~COMMON_SELECT");
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
}

} // namespace GarageScreens
