/*
 * Fills the car-information panel by calling functions of its movie, and answers the movie when it
 * asks which garage flow is open. Calls to the movie go out by screen id through GarageScreens
 * with every argument as text, so callers need no pointer to the panel. The natives look up the
 * flow managers and the customisation session afresh on each call and keep nothing of their own.
 * The one piece of shared state is the pointer to the newest panel, which the constructor sets and
 * the destructor clears.
 */
#include "game/frontend/garage/FECars.h"

#include "game/data/commands/CarData.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/commands/CarListCommands.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>

namespace FE {

namespace {

FECars* gCarsPanel = nullptr;

// A null flow counts as no match, so the result of a manager's Get() can be passed in unchecked.
bool FlowOfType(const FEStateManager* flow, int32_t type) { return flow != nullptr && flow->GetType() == type; }

bool FromImpound()
{
    return FlowOfType(FECarLotStateManager::Get(), 1) || FlowOfType(FEMyCarsStateManager::Get(), 2);
}

class CarsPanelCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FECars::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetButtonInfo", MoxNativeFunction::Create(&FECars::GetButtonInfo));
        SetMember("InCarLot", MoxNativeFunction::Create(&FECars::InCarLot));
        SetMember("InPerformance", MoxNativeFunction::Create(&FECars::InPerformance));
        SetMember("InAftermarket", MoxNativeFunction::Create(&FECars::InAftermarket));
        SetMember("IsCarLoading", MoxNativeFunction::Create(&FECars::IsCarLoading));
        SetMember("EnteredFromImpound", MoxNativeFunction::Create(&FECars::EnteredFromImpound));
    }
};

MoxMenuScreen* MakeCarsPanel(int32_t screenId, const char* movieName) { return new FECars(screenId, movieName); }

} // namespace

// A panel pushed while the last one still leaves becomes the current one.
FECars::FECars(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName) { gCarsPanel = this; }
FECars::~FECars()
{
    // Only the current panel clears the pointer. If panel B is built while A is still leaving, the
    // pointer already names B when A is destroyed, and clearing it then would lose B.
    if (gCarsPanel == this)
        gCarsPanel = nullptr;
}
FECars* FECars::Get() { return gCarsPanel; }
// The FE:: prefix is needed: inside the class the bare name finds this member function and hides
// the namespace's template.
void FECars::RegisterScreenCommands() { FE::RegisterScreenCommands<CarsPanelCommands>(kCommandName); }
void FECars::Register() { FEScreenTable::Register(kScreenId, kMovie, &MakeCarsPanel); }

// The values are the texts "true" and "false", not script booleans. A and B are fixed; only RT
// depends on the open flows.
MoxValue* FECars::GetButtonInfo(MoxValue*, int32_t)
{
    const bool noRightTrigger = FlowOfType(FEPerformanceStateManager::Get(), 2) || FlowOfType(FEMyCarsStateManager::Get(), 2);
    MoxObject* info = new MoxObject(MoxVFT_Object, 4);
    if (info == nullptr)
        return MoxValue::GetUndefined();
    MoxSetMemberText(info, "A", "true");
    MoxSetMemberText(info, "B", "true");
    MoxSetMemberText(info, "RT", noRightTrigger ? "false" : "true");
    return info;
}
MoxValue* FECars::InCarLot(MoxValue*, int32_t) { return MoxMakeBool(FECarLotStateManager::Get() != nullptr); }
MoxValue* FECars::InPerformance(MoxValue*, int32_t) { return MoxMakeBool(FEPerformanceStateManager::Get() != nullptr); }
MoxValue* FECars::InAftermarket(MoxValue*, int32_t) { return MoxMakeBool(FEAftermarketStateManager::Get() != nullptr); }
MoxValue* FECars::IsCarLoading(MoxValue*, int32_t) { return MoxMakeBool(CustomizationSession::Get().IsBusy()); }
MoxValue* FECars::EnteredFromImpound(MoxValue*, int32_t) { return MoxMakeBool(FromImpound()); }

bool FECars::Exists() { return GarageScreens::Find(kScreenId) != nullptr; }

void FECars::UpdatePerformanceBars(float value1, float value2, float value3, float change1, float change2, float change3)
{
    // The parameters come as three values and then three changes, but the movie takes them in
    // pairs. A call with (1, 2, 3, 4, 5, 6) is sent as 1, 4, 2, 5, 3, 6.
    const float values[6] = {value1, change1, value2, change2, value3, change3};
    char texts[6][32];
    const char* args[6];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(texts[i], sizeof texts[i], "%f", static_cast<double>(values[i]));
        // args holds pointers into texts, so both arrays have to live until CallV has returned.
        args[i] = texts[i];
    }
    GarageScreens::CallV(kScreenId, "UpdatePerformanceBars", 6, args);
}

void FECars::UpdateCarInfo(const char* name, const char* tierClass, const char* tier, const char* price,
                           const char* cash, const char* balance, const char* status, bool affordable)
{
    const char* args[8] = {name, tierClass, tier, price, cash, balance, status, affordable ? "true" : "false"};
    GarageScreens::CallV(kScreenId, "UpdateCarInfo", 8, args);
}

void FECars::SetHeat(float heat)
{
    char text[16];
    // A heat of 2.5 is sent as "2.500000". The buffer has room for eight digits before the point;
    // snprintf cuts anything longer.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(heat));
    GarageScreens::Call(kScreenId, "SetHeat", text);
}

void FECars::SetDelta(float change)
{
    char text[16];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(change));
    GarageScreens::Call(kScreenId, "SetDelta", text);
}

void FECars::UpdateStrikes(int32_t strikes)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d", strikes);
    GarageScreens::Call(kScreenId, "UpdateStrikes", text);
}

void FECars::ShowCarStats(bool show)
{
    GarageScreens::Call(kScreenId, show ? "ShowPerformanceBars" : "HidePerformanceBars");
    GarageScreens::Call(kScreenId, show ? "ShowCarInfo" : "HideCarInfo");
}

// Works from the car on show in the showroom, not from the current-car value, so a car that is
// only being looked at can be priced too.
void FECars::UpdateCarInfoWithCost(int32_t cost, const char* caption)
{
    FECarHeaven* scene = FECarHeaven::Get();
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = scene != nullptr && db != nullptr ? db->GetCarRecord(scene->GetShownCarHandle()) : nullptr;
    // A record without a vehicle key is treated like a missing one, and the panel keeps what it
    // showed before.
    if (car == nullptr || car->vehicleKey == 0)
        return;
    const int32_t cash = GarageScreens::GetInt(GarageScreens::kValueCash);
    const int32_t balance = cash - cost;
    char cashText[64], balanceText[64], costText[64], tier[16], name[128], tierClass[64], status[64];
    GarageScreens::MoneyText(cashText, sizeof cashText, cash);
    // With 5000 cash, a cost of 6000 gives -1000, so the text replaces the amount and the car
    // counts as not affordable. A cost of exactly 5000 leaves 0, which is shown as money and is
    // affordable.
    if (balance < 0)
        std::snprintf(balanceText, sizeof balanceText, "^%s", FELocalizer::GetString(GarageScreens::kNotEnoughKey));
    else
        GarageScreens::MoneyText(balanceText, sizeof balanceText, balance);
    GarageScreens::MoneyText(costText, sizeof costText, cost);
    std::snprintf(tier, sizeof tier, "^%d", Seam<IDALCarData>::Get().Tier(*car));
    GarageScreens::NameText(name, sizeof name, CarDisplayNameKey(*car));
    GarageScreens::TierClassText(tierClass, sizeof tierClass, car->flags);
    // A null caption becomes an empty text, so the movie still gets all eight arguments in their
    // places.
    std::snprintf(status, sizeof status, "%s", caption != nullptr ? caption : "");
    // The cost takes the price argument, and the caption takes the status argument.
    UpdateCarInfo(name, tierClass, tier, costText, cashText, balanceText, status, balance >= 0);
}

} // namespace FE
