/*
 * Steps through cars, preset rides, slots, parts, kits and body kits while the showroom shows the
 * result and the movie shows the numbers behind it. The movie calls natives that find the live
 * FEDebugCarTestStateManager and run one of its Scroll methods. Those work on mTestRide, send the
 * texts and hand the ride to FECarHeaven, while car data comes through the replaceable
 * IDebugCarTestParts. SelectCar has to succeed before the other steps, as it sets the car type and
 * the ride; it does nothing until the screen and the showroom both exist.
 */
#include "game/frontend/garage/FEDebugCarTestStateManager.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/presetride.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/SlotPartBrowse.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"

#include <cstdio>
#include <utility>

// ---- the car data the test reads ----

int IDebugCarTestParts::PartCount(uint32_t carType, int slot)
{
    return CarPartDatabase::GetNumCarPartsNew(carType, slot, 0, -1);
}

uint32_t IDebugCarTestParts::PartId(uint32_t carType, int slot, int position)
{
    return GetSlotPartCollectionKey(carType, slot, position);
}

int IDebugCarTestParts::KitCount(uint32_t carType, int slot, int position)
{
    return GetSlotPartLevelCount(carType, slot, position);
}

bool IDebugCarTestParts::FindPart(CarPart* out, const char* label, uint32_t carType, uint32_t partId, int kitIndex,
                                  int slot)
{
    return CarPartDatabase::GetPart(out, label, carType, partId, kitIndex, slot);
}

void IDebugCarTestParts::SetStockParts(RideInfo& ride) { CarKits::SetStockParts(ride); }

// Works in two passes: the preset key sets up the ride, then the preset's customisations are read
// and written over it. After false, out may be partly set up and must not be used.
bool IDebugCarTestParts::BuildPresetRide(uint32_t presetKey, RideInfo* out)
{
    Attrib::Collection* preset = Attrib::FindCollection(Attrib::Gen::presetride::kClassKey, presetKey);
    if (preset == nullptr || !out->InitFromPresetKey(presetKey))
        return false;
    VehicleCustomizations customisation{};
    customisation.ReadPreset(Attrib::Instance(preset, nullptr));
    customisation.WriteToRideInfo(*out);
    return true;
}

namespace {
// Kit levels are one byte: no car has more kits of a type than that.
constexpr int kMaxKitLevels = 256;
} // namespace

// Asks for kit 0, 1, 2 and so on until one is missing, so the count relies on numbers without
// gaps: with 0 to 2 present and 3 missing it is 3.
int IDebugCarTestParts::BodyKitCount(uint32_t carType, int kitType)
{
    ICarPartCollections& data = Seam<ICarPartCollections>::Get();
    CarKitList list;
    int count = 0;
    while (count < kMaxKitLevels && data.GetKitList(carType, kitType, count, &list))
        ++count;
    return count;
}

// Gives the level stored in the kit's list, which need not equal its number; 0 when there is no
// such kit.
int IDebugCarTestParts::BodyKitId(uint32_t carType, int kitType, int number)
{
    CarKitList list;
    return Seam<ICarPartCollections>::Get().GetKitList(carType, kitType, number, &list) ? int(list.upgradeLevel) : 0;
}

bool IDebugCarTestParts::InstallBodyKit(RideInfo& ride, int kitType, int number)
{
    return CarKits::InstallKit(ride, kitType, number, false);
}

namespace {
IDebugCarTestParts gDefaultParts;
IDebugCarTestParts* gParts = &gDefaultParts;
FEDebugCarTestStateManager* gManager = nullptr;
FE::FEDebugCarTestScreen* gScreen = nullptr;

constexpr int32_t kScreen = FEDebugCarTestStateManager::kScreenId;

// An index stepped by ±1 over 0..count-1 with wrap-around; 0 for an empty range.
int Wrap(int index, int count)
{
    if (count <= 0)
        return 0;
    // The C++ remainder keeps the sign of index: for count 5, index 5 gives 0, while -1 stays -1
    // and needs the count added to become 4.
    index %= count;
    return index < 0 ? index + count : index;
}

void Send(const char* function, const char* text) { GarageScreens::Call(kScreen, function, text); }

// A text the movie shows, or the marker for data that is missing.
void SendOrBad(const char* function, const char* text)
{
    Send(function, text != nullptr && text[0] != '\0' ? text : "BAD DATA!");
}

} // namespace

IDebugCarTestParts& GetDebugCarTestParts() { return *gParts; }

// Returns the object it replaces so that the caller can put it back; null selects the defaults.
// The object is not owned and must outlive its use here.
IDebugCarTestParts* SetDebugCarTestParts(IDebugCarTestParts* parts)
{
    IDebugCarTestParts* previous = gParts;
    gParts = parts != nullptr ? parts : &gDefaultParts;
    return previous;
}

// ---- the flow ----

const FEDebugCarTestStateManager::BodyKitRow FEDebugCarTestStateManager::kBodyKitTable[kBodyKitTypes] = {
    {1, "STOCK KIT"}, {2, "RADAZEVIDI KIT"}, {3, "WIDEBODY KIT"}};

FEDebugCarTestStateManager::FEDebugCarTestStateManager(std::vector<std::string> cars, std::vector<uint32_t> presets)
    : FEStateManager(0), mCars(std::move(cars)), mPresets(std::move(presets))
{
    gManager = this;
}

FEDebugCarTestStateManager::~FEDebugCarTestStateManager()
{
    if (gManager == this)
        gManager = nullptr;
}

FEDebugCarTestStateManager* FEDebugCarTestStateManager::Get() { return gManager; }

std::vector<std::string> FEDebugCarTestStateManager::DatabaseCars()
{
    std::vector<std::string> names;
    // Unnamed records are left out, since SelectCar works from the name and hashes it to get the
    // car type.
    for (const CarTypeRecord& record : CarPartDatabase::CarTypes())
        if (record.name[0] != '\0')
            names.emplace_back(record.name);
    return names;
}

void FEDebugCarTestStateManager::Start() { PushScreenWithState(kScreenId, 0, -1); }

void FEDebugCarTestStateManager::OnScreenConstructed(int32_t screenId)
{
    // The first selection waits for the screen, because SelectCar returns early without one.
    if (screenId == kScreenId)
        SelectCar(mCarIndex);
}

uint32_t FEDebugCarTestStateManager::PresetCarType(uint32_t presetKey) const
{
    RideInfo ride;
    return GetDebugCarTestParts().BuildPresetRide(presetKey, &ride) ? ride.GetCarTypeKey() : kNoCarType;
}

void FEDebugCarTestStateManager::SelectCar(int index)
{
    FECarHeaven* showroom = FECarHeaven::Get();
    if (FE::FEDebugCarTestScreen::Get() == nullptr || showroom == nullptr || mCars.empty())
        return;
    mCarName = index >= 0 && size_t(index) < mCars.size() ? mCars[size_t(index)] : mCars[0];
    mCarType = bStringHash(mCarName.c_str());
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    const std::string caption = "^" + mCarName;
    if (mPresetIndex < 0 || size_t(mPresetIndex) >= mPresets.size()) {
        mPresetIndex = -1;
        mTestRide.Init(mCarType, 0, 0, 0, false, nullptr);
        parts.SetStockParts(mTestRide);
        Send("SetCarName", caption.c_str());
        Send("SetPresetName", "None");
    } else {
        RideInfo preset;
        preset.Init(mCarType, 0, 0, 0, false, nullptr);
        // Built into a local ride, so a preset that fails leaves mTestRide as it was instead of
        // partly written.
        if (parts.BuildPresetRide(mPresets[size_t(mPresetIndex)], &preset))
            mTestRide = preset;
        Send("SetCarName", caption.c_str());
    }
    // The showroom shows a mirror of the test ride.
    mShowroomRide.Init(mCarType, 0, 0, 0, false, nullptr);
    for (int slot = 0; slot < kSlotCount; ++slot)
        mShowroomRide.SetPart(slot, mTestRide.GetInstalledPart(slot), true);
    showroom->ShowRide(&mShowroomRide);
    SetCarSlotName(mSlot);
}

// Finds the part's position in the slot's list, or 0 when it is not listed. The search covers
// mPartCount entries, so SetCarSlotName sets that count before calling.
int FEDebugCarTestStateManager::GroupOf(uint32_t partId) const
{
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    for (int position = 0; position < mPartCount; ++position)
        if (parts.PartId(mCarType, mSlot, position) == partId)
            return position;
    return 0;
}

void FEDebugCarTestStateManager::SetCarSlotName(int slot)
{
    mSlot = Wrap(slot, kSlotCount);
    const CarPart* installed = mTestRide.GetInstalledPart(mSlot);
    // Two copies of the installed part: mCurrentPart follows the steps, while mSavedPart keeps
    // what ScrollCarSlot puts back when the slot is left.
    mCurrentPart.Assign(installed);
    mSavedPart.Assign(installed);
    mPartId = 0;
    mGroupIndex = 0;
    mKitIndex = 0;
    mKitCount = 0;
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    mPartCount = parts.PartCount(mCarType, mSlot);
    if (installed != nullptr) {
        mPartId = installed->GetCollectionKey();
        const int foundKit = int(installed->upgradeLevel);
        mGroupIndex = GroupOf(mPartId);
        mKitCount = parts.KitCount(mCarType, mSlot, mGroupIndex);
        // An installed level beyond the count keeps index 0: with 3 kits, level 2 gives index 2
        // and level 5 gives 0.
        if (foundKit < mKitCount)
            mKitIndex = foundKit;
    } else {
        // An empty slot previews its first part at once. mSavedPart was taken before that, so
        // leaving the slot empties it again.
        mPartId = parts.PartId(mCarType, mSlot, 0);
        mKitCount = parts.KitCount(mCarType, mSlot, 0);
        JumpToFirstKit();
    }
    if (FE::FEDebugCarTestScreen::Get() != nullptr) {
        const char* name = GetCarSlotName(mSlot);
        Send("SetCarSlotName", name != nullptr ? name : "");
    }
    RefreshPartInfo();
}

void FEDebugCarTestStateManager::ClearSlotsAndShow()
{
    // The slots in kClearedSlots are emptied in mTestRide itself, not just in the view. The
    // current slot is spared, so that the part under test stays on.
    for (int slot : kClearedSlots)
        if (slot != mSlot)
            mTestRide.SetPart(slot, nullptr, true);
    if (FECarHeaven* showroom = FECarHeaven::Get())
        showroom->ShowRide(&mTestRide);
}

void FEDebugCarTestStateManager::FindAndShowKit(const char* label)
{
    CarPart part;
    // The result becomes mCurrentPart even when it is not valid, so the texts report it as
    // missing, while the slot in mTestRide changes only for a valid part.
    GetDebugCarTestParts().FindPart(&part, label, mCarType, mPartId, mKitIndex, mSlot);
    part.upgradeLevel = uint16_t(mKitIndex < 0 ? 0 : mKitIndex);
    mCurrentPart = part;
    RefreshPartInfo();
    if (part.valid != 0)
        mTestRide.SetPart(mSlot, &part, true);
    ClearSlotsAndShow();
}

void FEDebugCarTestStateManager::JumpToFirstKit()
{
    mKitIndex = 0;
    FindAndShowKit("FEDebugCarTestStateManager::JumpToFirstKit");
}

void FEDebugCarTestStateManager::JumpToLastKit()
{
    // A part without kits stays on its first.
    mKitIndex = mKitCount > 0 ? mKitCount - 1 : 0;
    FindAndShowKit("FEDebugCarTestStateManager::JumpToLastKit");
}

void FEDebugCarTestStateManager::TakePart(const char* label)
{
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    mPartId = parts.PartId(mCarType, mSlot, mGroupIndex);
    mKitIndex = 0;
    mKitCount = parts.KitCount(mCarType, mSlot, mGroupIndex);
    if (mKitCount <= 0)
        JumpToFirstKit();
    else
        FindAndShowKit(label);
}

void FEDebugCarTestStateManager::ScrollNextPart()
{
    ++mGroupIndex;
    if (mGroupIndex >= mPartCount) {
        // Round to the first part of the list.
        mGroupIndex = 0;
        IDebugCarTestParts& parts = GetDebugCarTestParts();
        mPartId = parts.PartId(mCarType, mSlot, 0);
        mKitCount = parts.KitCount(mCarType, mSlot, 0);
        JumpToFirstKit();
        return;
    }
    TakePart("FEDebugCarTestStateManager::ScrollNextPart");
}

void FEDebugCarTestStateManager::ScrollPrevPart()
{
    // No wrap-around: below the first part the slot shows no part until the next step up.
    --mGroupIndex;
    TakePart("FEDebugCarTestStateManager::ScrollPrevPart");
}

// The index steps first and is judged after: with 3 kits, 2 becomes 3 and goes round to 0. A part
// with no kits stays at 0.
void FEDebugCarTestStateManager::ScrollNextKit()
{
    ++mKitIndex;
    if (mKitIndex >= mKitCount)
        JumpToFirstKit();
    else
        FindAndShowKit("FEDebugCarTestStateManager::ScrollNextKit");
}

void FEDebugCarTestStateManager::ScrollPrevKit()
{
    --mKitIndex;
    if (mKitIndex < 0)
        JumpToLastKit();
    else
        FindAndShowKit("FEDebugCarTestStateManager::ScrollPrevKit");
}

void FEDebugCarTestStateManager::ScrollCar(int step)
{
    // Ignored while a preset is selected, as presets are offered for the current car's type;
    // ScrollPresetRide is the way off it.
    if (mPresetIndex != -1)
        return;
    mCarIndex = Wrap(mCarIndex + step, int(mCars.size()));
    SelectCar(mCarIndex);
}

void FEDebugCarTestStateManager::ScrollCarSlot(int step)
{
    // Undoes the trial part before moving on. It has to come first, because SetCarSlotName
    // replaces both mSlot and mSavedPart.
    mTestRide.SetPart(mSlot, mSavedPart.valid != 0 ? &mSavedPart : nullptr, true);
    SetCarSlotName(mSlot + step);
}

void FEDebugCarTestStateManager::ScrollPresetRide(int step)
{
    // Only the presets of the current car's type are offered; past either end the preset goes
    // and the neighbouring car is selected.
    const int count = int(mPresets.size());
    // Take a car of type A and presets of types A, B, A. From preset 0 a step of 1 skips 1 and
    // takes 2; the next step reaches 3, which drops the preset and selects the next car. With no
    // preset the index is -1, so a step of -1 goes straight to the previous car.
    int index = mPresetIndex;
    for (;;) {
        index += step;
        if (index < 0 || index >= count) {
            mPresetIndex = -1;
            mCarIndex = Wrap(mCarIndex + step, int(mCars.size()));
            SelectCar(mCarIndex);
            return;
        }
        if (PresetCarType(mPresets[size_t(index)]) == mCarType) {
            mPresetIndex = index;
            SelectCar(mCarIndex);
            return;
        }
    }
}

void FEDebugCarTestStateManager::ScrollBodyKitType(int step)
{
    mBodyKitType = Wrap(mBodyKitType + step, kBodyKitTypes);
    ApplyBodyKit();
}

void FEDebugCarTestStateManager::ScrollBodyKitNumber(int step)
{
    const int count = GetDebugCarTestParts().BodyKitCount(mCarType, kBodyKitTable[mBodyKitType].kitType);
    mBodyKitNumber = Wrap(mBodyKitNumber + step, count);
    ApplyBodyKit();
}

void FEDebugCarTestStateManager::ApplyBodyKit()
{
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    const BodyKitRow& type = kBodyKitTable[Wrap(mBodyKitType, kBodyKitTypes)];
    const int count = parts.BodyKitCount(mCarType, type.kitType);
    // The number may come from a type with more kits: index 4, kept from a type with 6, becomes 0
    // for one with 3.
    if (mBodyKitNumber >= count)
        mBodyKitNumber = 0;
    // Number 0 of types 0 and 1 goes on first and the chosen kit last, so the chosen one has the
    // final say on slots they share.
    parts.InstallBodyKit(mTestRide, 0, 0);
    parts.InstallBodyKit(mTestRide, 1, 0);
    const bool installed = parts.InstallBodyKit(mTestRide, type.kitType, mBodyKitNumber);
    RefreshPartInfo();
    ClearSlotsAndShow();
    Send("SetKitType", type.name);
    char text[48];
    // Shows the kit id, the number counted from 1 and the count: id 5 at index 0 of 3 reads (5:1 /
    // 3). An install that fails shows id 0.
    std::snprintf(text, sizeof text, "(%d:%d / %d)", installed ? parts.BodyKitId(mCarType, type.kitType, mBodyKitNumber) : 0,
                  mBodyKitNumber + 1, count);
    Send("SetBodyKitNum", text);
}

void FEDebugCarTestStateManager::RefreshPartInfo()
{
    mKitCount = GetDebugCarTestParts().KitCount(mCarType, mSlot, mGroupIndex);
    char text[96];
    std::snprintf(text, sizeof text, "(%d / %d)", mGroupIndex + 1, mPartCount);
    Send("SetPartInfo", text);
    std::snprintf(text, sizeof text, "(%d / %d)", mKitIndex + 1, mKitCount);
    Send("SetKitInfo", text);

    const bool valid = mCurrentPart.valid != 0;
    const char* own = valid ? mCurrentPart.GetNameString() : nullptr;
    // A part without a name of its own is shown as the slot's name and the kit index, so one kit
    // can still be told from the next.
    if (own != nullptr && own[0] != '\0') {
        SendOrBad("SetPartName", own);
    } else {
        const char* slotText = GetCarSlotName(mSlot);
        std::snprintf(text, sizeof text, "%s %d", slotText != nullptr ? slotText : "INVALID", mKitIndex);
        SendOrBad("SetPartName", text);
    }
    // Stays empty for a part that is not valid, which makes SendOrBad show its marker instead of a
    // number. The model name below works the same way with a hash of 0.
    text[0] = '\0';
    if (valid)
        std::snprintf(text, sizeof text, "0x%08X", unsigned(mPartId));
    SendOrBad("SetPartID", text);
    const CarTypeRecord* car = CarPartDatabase::FindCarTypeInfo(mCarType);
    SendOrBad("SetCarModelName", car != nullptr ? car->name : nullptr);
    const uint32_t model = valid ? mCurrentPart.GetModelNameHash(0, 0, 0) : 0;
    text[0] = '\0';
    if (model != 0)
        std::snprintf(text, sizeof text, "0x%08X", unsigned(model));
    SendOrBad("SetModelName", text);
    std::snprintf(text, sizeof text, "%d", int(mTestRide.Lod[0]));
    Send("SetLOD", text);
}

// ---- the screen and its natives ----

namespace FE {

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

// The method and the step are template arguments, so each pair becomes a plain function that can
// be registered without storing data. With no live flow the call does nothing and returns
// undefined.
template <void (FEDebugCarTestStateManager::*Scroll)(int), int Step>
MoxValue* ScrollBy(MoxValue*, int32_t)
{
    if (FEDebugCarTestStateManager* flow = FEDebugCarTestStateManager::Get())
        (flow->*Scroll)(Step);
    return Undefined();
}

template <void (FEDebugCarTestStateManager::*Scroll)()>
MoxValue* ScrollOnce(MoxValue*, int32_t)
{
    if (FEDebugCarTestStateManager* flow = FEDebugCarTestStateManager::Get())
        (flow->*Scroll)();
    return Undefined();
}

using M = FEDebugCarTestStateManager;

class DebugCarTestCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEDebugCarTestScreen::kCommandName; }
    // The movie reaches the flow by these names, so a rename here has to be made there too. Next
    // and Prev share one method with steps 1 and -1, except for parts and kits, which have a
    // method for each direction.
    void RegisterCommands() override
    {
        SetMember("ScrollNextCar", MoxNativeFunction::Create(&ScrollBy<&M::ScrollCar, 1>));
        SetMember("ScrollPrevCar", MoxNativeFunction::Create(&ScrollBy<&M::ScrollCar, -1>));
        SetMember("ScrollNextCarSlot", MoxNativeFunction::Create(&ScrollBy<&M::ScrollCarSlot, 1>));
        SetMember("ScrollPrevCarSlot", MoxNativeFunction::Create(&ScrollBy<&M::ScrollCarSlot, -1>));
        SetMember("ScrollNextPresetRide", MoxNativeFunction::Create(&ScrollBy<&M::ScrollPresetRide, 1>));
        SetMember("ScrollPrevPresetRide", MoxNativeFunction::Create(&ScrollBy<&M::ScrollPresetRide, -1>));
        SetMember("ScrollNextBodyKitType", MoxNativeFunction::Create(&ScrollBy<&M::ScrollBodyKitType, 1>));
        SetMember("ScrollPrevBodyKitType", MoxNativeFunction::Create(&ScrollBy<&M::ScrollBodyKitType, -1>));
        SetMember("ScrollNextBodyKitNumber", MoxNativeFunction::Create(&ScrollBy<&M::ScrollBodyKitNumber, 1>));
        SetMember("ScrollPrevBodyKitNumber", MoxNativeFunction::Create(&ScrollBy<&M::ScrollBodyKitNumber, -1>));
        SetMember("ScrollNextPart", MoxNativeFunction::Create(&ScrollOnce<&M::ScrollNextPart>));
        SetMember("ScrollPrevPart", MoxNativeFunction::Create(&ScrollOnce<&M::ScrollPrevPart>));
        SetMember("ScrollNextKit", MoxNativeFunction::Create(&ScrollOnce<&M::ScrollNextKit>));
        SetMember("ScrollPrevKit", MoxNativeFunction::Create(&ScrollOnce<&M::ScrollPrevKit>));
    }
};

MoxExtObject* MakeCommands() { return new DebugCarTestCommands(); }

MoxMenuScreen* MakeDebugCarTestScreen(int32_t screenId, const char* movieName)
{
    return new FEDebugCarTestScreen(screenId, movieName);
}

} // namespace

FEDebugCarTestScreen::FEDebugCarTestScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gScreen = this;
}

FEDebugCarTestScreen::~FEDebugCarTestScreen()
{
    if (gScreen == this)
        gScreen = nullptr;
}

FEDebugCarTestScreen* FEDebugCarTestScreen::Get() { return gScreen; }

void FEDebugCarTestScreen::RegisterScreenCommands()
{
    RegisterScreenCommandObject(kCommandName, &MakeCommands);
}

// Ties the screen id that Start pushes to its movie and to the factory that builds
// FEDebugCarTestScreen.
void RegisterDebugCarTestScreen()
{
    FEScreenTable::Register(FEDebugCarTestScreen::kScreenId, FEDebugCarTestScreen::kMovie, &MakeDebugCarTestScreen);
}

} // namespace FE
