/*
 * Connects the garage's menu movies with the state managers behind them. Each screen class
 * registers a command object whose members are the native functions its movie calls; these read
 * their arguments, find the active flow through its Get and either pass the choice on or build
 * script objects from the flow's lists. The flow is looked up on each call, because a movie may
 * call while none is active, and the answer is then the undefined value. The screens keep one
 * current pointer per class, and RegisterGarageScreens enters their factories in the screen table.
 */
#include "game/frontend/garage/GarageScreenNatives.h"

#include "game/core/attrib/Database.h"
#include "game/data/commands/CarListCommands.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/garage/FEDebugCarTestStateManager.h"
#include "game/frontend/garage/FELeaderboardScreen.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FEPerformanceTuning.h"
#include "game/frontend/garage/FEPhotoModeStateManager.h"
#include "game/frontend/garage/FERadazevidiStateManager.h"
#include "game/frontend/garage/FEVisualPaint.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/OptionScreenNatives.h"
#include "game/frontend/garage/VinylScreenNatives.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace FE {

namespace {

// One current screen per class, not owned here: the constructor stores itself and the destructor
// clears the pointer only if it is still its own.
FECarSelectScreen* gCarSelectScreen = nullptr;
FEMyCars* gMyCarsScreen = nullptr;
FECarLot* gCarLotScreen = nullptr;
FEPerformance* gPerformanceScreen = nullptr;

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

int32_t IntArg(int32_t n, int32_t fallback)
{
    int32_t value = fallback;
    // The fallback is named again because value may have been changed by a read that then failed.
    return MoxGetArgInt(n, &value) ? value : fallback;
}

// Turns a missing string into an empty one, so the result can go straight into text members and a
// %s format.
const char* Localised(uint32_t key)
{
    const char* text = FELocalizer::GetString(key);
    return text != nullptr ? text : "";
}

// {"id": n, "text": localised key, <enumName>: value, "type": "Toggle"}.
MoxValue* MakeToggle(int32_t id, uint32_t textKey, const char* enumName, int32_t value)
{
    // The name of the value member is a parameter because each movie reads its own: groupEnum,
    // listEnum or regionEnum. The id is the row, while the value is what the row stands for, and
    // the two may differ.
    MoxObject* toggle = new MoxObject(MoxVFT_Object, 8);
    if (toggle == nullptr)
        return Undefined();
    MoxSetMemberInt(toggle, "id", id);
    MoxSetMemberText(toggle, "text", Localised(textKey));
    MoxSetMemberInt(toggle, enumName, value);
    MoxSetMemberText(toggle, "type", "Toggle");
    return toggle;
}

// A movie list of the entries: members "0".."n-1" made by `fill`, and "length".
template <typename Fill>
MoxValue* MakeCarList(const FECarListVector& entries, Fill fill)
{
    // The entries are read by reference while script objects are created, so the vector must not
    // change until the list is returned.
    MoxObject* list = new MoxObject(MoxVFT_Object, 8);
    if (list == nullptr)
        return Undefined();
    for (size_t i = 0; i < entries.size(); ++i) {
        MoxObject* car = new MoxObject(MoxVFT_Object, 8);
        if (car == nullptr)
            break;
        MoxSetMemberInt(car, "index", static_cast<int32_t>(i));
        MoxSetMemberText(car, "carName", Localised(entries[i].nameKey));
        // Runs after the common members are set and before the car joins the list, so each screen
        // adds only the members its own movie needs.
        fill(car, entries[i]);
        MoxSetMember(list, std::to_string(i).c_str(), car);
    }
    MoxSetMemberInt(list, "length", static_cast<int32_t>(entries.size()));
    return list;
}

// Registers the command object with the running UI host once per host; a runtime that outlived
// an earlier host keeps the object it was given then.
template <typename Commands>
void RegisterCommandsOnce(const char* name)
{
    FE::RegisterScreenCommands<Commands>(name);
}

// ---- the quick race's car selection ----

constexpr uint32_t kCarGroupNameKeys[FECarSelectStateManager::kGroups] = {0xCBDF3801, 0x6AC425D6, 0x2414DE28,
                                                                          0x27FC0937, 0x5EF5E896, 0xF309931E};
// The order here is the order of the captions in the array the movie receives.
constexpr uint32_t kPerformanceBarKeys[3] = {0xC4607DD2, 0xFC329479, 0xBDD79F54};

// Ignores its arguments and any flow; the movie gets the same fixed text on each call.
MoxValue* SelectGetEventName(MoxValue*, int32_t) { return MoxMakeText("Some Race"); }

// Pattern of the natives that pass on a choice: a missing or non-integer argument reaches the flow
// as -1, so the flow's method must accept that value. Without a flow the call does nothing, and
// the movie gets undefined in either case.
MoxValue* SelectUpdateCarGroup(MoxValue*, int32_t)
{
    if (FECarSelectStateManager* flow = FECarSelectStateManager::Get())
        flow->SelectGroup(IntArg(0, -1));
    return Undefined();
}

MoxValue* SelectCarHighlighted(MoxValue*, int32_t)
{
    if (FECarSelectStateManager* flow = FECarSelectStateManager::Get())
        flow->HighlightCar(IntArg(0, -1));
    return Undefined();
}

MoxValue* SelectCarSelected(MoxValue*, int32_t)
{
    if (FECarSelectStateManager* flow = FECarSelectStateManager::Get())
        flow->ChooseCar(IntArg(0, -1));
    return Undefined();
}

MoxValue* SelectGetLocalizeMenuStats(MoxValue*, int32_t)
{
    // The flow is only a gate here: the captions themselves do not depend on it.
    if (FECarSelectStateManager::Get() == nullptr)
        return Undefined();
    MoxValue* texts[3];
    for (int i = 0; i < 3; ++i) {
        char caption[50]; // 49 characters
        // The caret goes in front of the localised text, so "Speed" becomes "^Speed". With the
        // terminator and the caret counted, at most 48 bytes of the text fit and the rest is cut
        // off.
        std::snprintf(caption, sizeof caption, "^%s", Localised(kPerformanceBarKeys[i]));
        texts[i] = MoxMakeText(caption);
    }
    return MoxMakeArray(3, texts);
}

MoxValue* SelectGetCarGroups(MoxValue*, int32_t)
{
    if (FECarSelectStateManager::Get() == nullptr)
        return Undefined();
    MoxObject* groups = new MoxObject(MoxVFT_Object, 8);
    if (groups == nullptr)
        return Undefined();
    // The row number serves as member name, id and groupEnum alike, so the order of the name keys
    // must match the flow's group numbers. The key array is sized by kGroups: raising that
    // constant without adding keys still compiles and leaves the new rows with key 0.
    for (int32_t n = 0; n < FECarSelectStateManager::kGroups; ++n)
        MoxSetMember(groups, std::to_string(n).c_str(), MakeToggle(n, kCarGroupNameKeys[n], "groupEnum", n));
    MoxSetMemberInt(groups, "length", FECarSelectStateManager::kGroups);
    return groups;
}

MoxValue* SelectGetCarList(MoxValue*, int32_t)
{
    FECarSelectStateManager* flow = FECarSelectStateManager::Get();
    // Having no current group gives undefined, not an empty list, so the movie can tell the two
    // apart.
    if (flow == nullptr || flow->GetCurrentGroup() == nullptr)
        return Undefined();
    return MakeCarList(*flow->GetCurrentGroup(), [](MoxValue* car, const FECarListEntry& entry) {
        // Script integers are signed, so a value of 0x80000000 or more reaches the movie as a
        // negative number.
        MoxSetMemberInt(car, "logoHash", static_cast<int32_t>(entry.modelLogo));
    });
}

// Stands in for commands that need no work here, so that the movie's call still finds a function.
MoxValue* Nothing(MoxValue*, int32_t) { return Undefined(); }

// The command object of the car selection movie. The member names set below are what the movie
// calls by, so renaming one breaks the movie without a compile error.
class CarSelectCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FECarSelectScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetEventName", MoxNativeFunction::Create(&SelectGetEventName));
        SetMember("UpdateCarGroup", MoxNativeFunction::Create(&SelectUpdateCarGroup));
        SetMember("CarHighlighted", MoxNativeFunction::Create(&SelectCarHighlighted));
        SetMember("CarSelected", MoxNativeFunction::Create(&SelectCarSelected));
        SetMember("GetLocalizeMenuStats", MoxNativeFunction::Create(&SelectGetLocalizeMenuStats));
        SetMember("GetCarGroups", MoxNativeFunction::Create(&SelectGetCarGroups));
        SetMember("GetCarList", MoxNativeFunction::Create(&SelectGetCarList));
        SetMember("Done", MoxNativeFunction::Create(&Nothing));
        SetMember("Exit", MoxNativeFunction::Create(&Nothing));
    }
};

// ---- the owned cars ----

MoxValue* MyCarsGetCarList(MoxValue*, int32_t)
{
    FEMyCarsStateManager* flow = FEMyCarsStateManager::Get();
    if (flow == nullptr)
        return Undefined();
    // A copy: the movie's calls back may change the flow's list while this one is built.
    const FECarListVector copy = flow->GetList();
    // The handle and price are added to the common members here; the quick race list carries a
    // logo in their place.
    return MakeCarList(copy, [](MoxValue* car, const FECarListEntry& entry) {
        MoxSetMemberInt(car, "carHandle", entry.handle);
        MoxSetMemberInt(car, "carCost", entry.price);
    });
}

MoxValue* MyCarsGetCurrentToggle(MoxValue*, int32_t)
{
    FEMyCarsStateManager* flow = FEMyCarsStateManager::Get();
    // Without a flow the type becomes -1, which the check below rejects together with unknown
    // types.
    const int32_t type = flow != nullptr ? flow->GetType() : -1;
    if (type != 0 && type != 1 && type != 2)
        return Undefined();
    MoxObject* toggles = new MoxObject(MoxVFT_Object, 8);
    if (toggles == nullptr)
        return Undefined();
    MoxSetMember(toggles, "0", MakeToggle(0, 0xCBDF3801, "listEnum", 0));
    // Only type 1 offers a second list. Types 0 and 2 return the single row "0" with length 1;
    // type 1 returns rows "0" and "1" with length 2. The length must follow the same test as the
    // row.
    if (type == 1)
        MoxSetMember(toggles, "1", MakeToggle(1, 0x6AC425D6, "listEnum", 1));
    MoxSetMemberInt(toggles, "length", type == 1 ? 2 : 1);
    return toggles;
}

MoxValue* MyCarsUpdateCarList(MoxValue*, int32_t)
{
    // SelectOnlineList gets the movie's number unchecked, including -1 for a missing argument.
    if (FEMyCarsStateManager* flow = FEMyCarsStateManager::Get())
        flow->SelectOnlineList(IntArg(0, -1));
    return Undefined();
}

MoxValue* MyCarsCarSelected(MoxValue*, int32_t)
{
    if (FEMyCarsStateManager* flow = FEMyCarsStateManager::Get())
        flow->OnCarChosen(IntArg(0, -1));
    return Undefined();
}

MoxValue* MyCarsCarHighlighted(MoxValue*, int32_t)
{
    if (FEMyCarsStateManager* flow = FEMyCarsStateManager::Get())
        flow->HighlightCar(IntArg(0, -1));
    return Undefined();
}

// The command object of the owned cars movie; its functions work on the FEMyCarsStateManager that
// is active at the time of the call.
class MyCarsCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEMyCars::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetCarList", MoxNativeFunction::Create(&MyCarsGetCarList));
        SetMember("GetCurrentToggle", MoxNativeFunction::Create(&MyCarsGetCurrentToggle));
        SetMember("UpdateCarList", MoxNativeFunction::Create(&MyCarsUpdateCarList));
        SetMember("CarSelected", MoxNativeFunction::Create(&MyCarsCarSelected));
        SetMember("CarHighlighted", MoxNativeFunction::Create(&MyCarsCarHighlighted));
    }
};

// ---- the dealership ----

constexpr int32_t kRegionTierClasses[3] = {0x10000, 0x20000, 0x40000};

MoxValue* LotGetCarList(MoxValue*, int32_t)
{
    FECarLotStateManager* flow = FECarLotStateManager::Get();
    // Both the flow and its list are needed, since the list is dereferenced right below.
    if (flow == nullptr || flow->GetCurrentList() == nullptr)
        return Undefined();
    return MakeCarList(*flow->GetCurrentList(), [](MoxValue* car, const FECarListEntry& entry) {
        MoxSetMemberInt(car, "carHandle", entry.handle);
        MoxSetMemberInt(car, "carCost", entry.price);
        // Ownership is asked by the entry's name key, not by its handle. The query runs once for
        // each entry whenever the movie asks for the list, so the flag reflects the moment of that
        // call.
        DALVehicleCommands::IsCustomizableCar owned(entry.nameKey, 0); // among the career cars
        owned.Execute();
        MoxSetMember(car, "isOwned", MoxMakeBool(owned.found != 0));
    });
}

MoxValue* LotCarHighlighted(MoxValue*, int32_t)
{
    if (FECarLotStateManager* flow = FECarLotStateManager::Get())
        flow->HighlightListedCar(IntArg(0, -1));
    return Undefined();
}

MoxValue* LotCarSelected(MoxValue*, int32_t)
{
    if (FECarLotStateManager* flow = FECarLotStateManager::Get())
        flow->OnCarChosen(IntArg(0, -1));
    return Undefined();
}

MoxValue* LotGetRegions(MoxValue*, int32_t)
{
    if (FECarLotStateManager::Get() == nullptr)
        return Undefined();
    MoxObject* regions = new MoxObject(MoxVFT_Object, 8);
    if (regions == nullptr)
        return Undefined();
    for (int32_t n = 0; n < 3; ++n) {
        // The class constants are signed for the script's sake, while the name lookup takes them
        // unsigned; all three are positive, so the cast changes nothing.
        const uint32_t nameKey = GarageScreens::TierClassNameKey(static_cast<uint32_t>(kRegionTierClasses[n]));
        // Here the row and its value differ: row 1 has id 1 but regionEnum 0x20000, which the
        // movie sees as 131072.
        MoxSetMember(regions, std::to_string(n).c_str(), MakeToggle(n, nameKey, "regionEnum", kRegionTierClasses[n]));
    }
    MoxSetMemberInt(regions, "length", 3);
    return regions;
}

MoxValue* LotUpdateRegion(MoxValue*, int32_t)
{
    // A missing argument arrives as -1, which is none of the three class values offered by
    // LotGetRegions.
    if (FECarLotStateManager* flow = FECarLotStateManager::Get())
        flow->SelectTierClass(IntArg(0, -1));
    return Undefined();
}

// The command object of the dealership movie; its lists and choices go through the active
// FECarLotStateManager.
class CarLotCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FECarLot::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetCarList", MoxNativeFunction::Create(&LotGetCarList));
        SetMember("CarHighlighted", MoxNativeFunction::Create(&LotCarHighlighted));
        SetMember("CarSelected", MoxNativeFunction::Create(&LotCarSelected));
        SetMember("GetRegions", MoxNativeFunction::Create(&LotGetRegions));
        SetMember("UpdateRegion", MoxNativeFunction::Create(&LotUpdateRegion));
    }
};

// Offers the performance movie a single function, which FEPerformance itself supplies as a static
// method.
class PerformanceMenuCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEPerformance::kCommandName; }
    void RegisterCommands() override { SetMember("SomeFunction", MoxNativeFunction::Create(&FEPerformance::SomeFunction)); }
};

// A screen pushed while its predecessor is still leaving becomes the current one; the leaving
// one forgets nothing of it when it goes.
template <typename Screen>
MoxMenuScreen* MakeScreen(int32_t screenId, const char* movieName)
{
    // The one factory shape the screen table takes for all four screens below. The new screen is
    // returned as a raw pointer, so it belongs to whoever called the factory.
    return new Screen(screenId, movieName);
}

} // namespace

FECarSelectScreen::FECarSelectScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    // Stored during construction, so Get already returns this screen before the factory has handed
    // it to its caller.
    gCarSelectScreen = this;
}
FECarSelectScreen::~FECarSelectScreen()
{
    // Without this test, an old screen destroyed after its successor was built would clear the
    // successor's pointer, and Get would return null while a screen is showing.
    if (gCarSelectScreen == this)
        gCarSelectScreen = nullptr;
}
// Null before the first screen is built and after the current one is destroyed, so callers have to
// check.
FECarSelectScreen* FECarSelectScreen::Get() { return gCarSelectScreen; }
void FECarSelectScreen::RegisterScreenCommands()
{
    // Must be the name that CarSelectCommands reports as its own; both use the same constant.
    RegisterCommandsOnce<CarSelectCommands>(kCommandName);
}

FEMyCars::FEMyCars(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gMyCarsScreen = this;
}
FEMyCars::~FEMyCars()
{
    if (gMyCarsScreen == this)
        gMyCarsScreen = nullptr;
}
FEMyCars* FEMyCars::Get() { return gMyCarsScreen; }
void FEMyCars::RegisterScreenCommands() { RegisterCommandsOnce<MyCarsCommands>(kCommandName); }

FECarLot::FECarLot(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gCarLotScreen = this;
}
FECarLot::~FECarLot()
{
    if (gCarLotScreen == this)
        gCarLotScreen = nullptr;
}
FECarLot* FECarLot::Get() { return gCarLotScreen; }
void FECarLot::RegisterScreenCommands() { RegisterCommandsOnce<CarLotCommands>(kCommandName); }

// The current car's handle is read once, here, with -1 when no value is stored; a later change of
// that stored value does not reach mCarHandle by itself.
FEPerformance::FEPerformance(int32_t screenId, const char* movieName)
    : MoxMenuScreen(screenId, movieName), mCarHandle(GarageScreens::GetInt(GarageScreens::kValueCurrentCar, -1))
{
    gPerformanceScreen = this;
}
FEPerformance::~FEPerformance()
{
    if (gPerformanceScreen == this)
        gPerformanceScreen = nullptr;
}
FEPerformance* FEPerformance::Get() { return gPerformanceScreen; }
void FEPerformance::RegisterScreenCommands()
{
    RegisterCommandsOnce<PerformanceMenuCommands>(kCommandName);
}
MoxValue* FEPerformance::SomeFunction(MoxValue*, int32_t)
{
    // Ignores its arguments and needs no screen or flow. The movie gets an object with one member
    // whose value is the text "1", not a number.
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    MoxSetMemberText(out, "LALALALA", "1");
    return out;
}

// Called by the garage's installer during static initialisation, so it must not depend on a
// running movie or flow.
void RegisterGarageScreens()
{
    // Registers a factory, not a screen: an object is made only when the table's function is
    // called with the id and movie name. Screen id, movie and class must stay together in each
    // row.
    FEScreenTable::Register(FECarSelectScreen::kScreenId, FECarSelectScreen::kMovie, &MakeScreen<FECarSelectScreen>);
    FEScreenTable::Register(FEMyCars::kScreenId, FEMyCars::kMovie, &MakeScreen<FEMyCars>);
    FEScreenTable::Register(FECarLot::kScreenId, FECarLot::kMovie, &MakeScreen<FECarLot>);
    FEScreenTable::Register(FEPerformance::kScreenId, FEPerformance::kMovie, &MakeScreen<FEPerformance>);
    // The remaining screens register through functions of their own; a new garage screen needs its
    // call added to this list to be reachable by id.
    FECars::Register();
    RegisterRadazevidiScreen();
    RegisterVinylScreens();
    RegisterPaintScreen();
    RegisterPerformanceTuningScreen();
    RegisterPhotoModeScreen();
    RegisterDebugCarTestScreen();
    RegisterLeaderboardScreen();
    RegisterOptionScreens();
}

} // namespace FE
