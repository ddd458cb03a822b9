#pragma once
// The car-test screen, a development tool: on the showroom car it steps through the cars, their
// preset rides, the car part slots, the parts the attribute database lists for a slot and the
// kits (levels) of each part, and the body-kit types and numbers, and shows what is fitted. One
// flow (registered while it lives) over screen 38 ("DebugCarTest"). No flow of the front end
// creates it; while none exists, the screen's natives do nothing.
//
// A slot's parts are the positions of the car type's part list for the slot: the part id of a
// position is the collection key listed there, its kits are the levels that part spans (kit index
// 0 is the first), and a part is found by (car type, part id, kit index as upgrade level, slot).
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/RideInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// What the car test reads of the car data and changes on a ride. The default answers from the
// car part database, the slot part lists and the car's kit lists; tests install their own.
class IDebugCarTestParts {
public:
    virtual ~IDebugCarTestParts() = default;
    // The number of parts the slot's list offers the car type (any part key, any level).
    virtual int PartCount(uint32_t carType, int slot);
    // The part id (collection key) at a position of the slot's list; 0 outside the list.
    virtual uint32_t PartId(uint32_t carType, int slot, int position);
    // The number of kits the part at the position spans; 0 when there is none.
    virtual int KitCount(uint32_t carType, int slot, int position);
    // The part of (car type, part id, kit index, slot); false (out invalid) when there is none.
    virtual bool FindPart(CarPart* out, const char* label, uint32_t carType, uint32_t partId, int kitIndex, int slot);
    // Stock parts on a ride just made for its car type.
    virtual void SetStockParts(RideInfo& ride);
    // The ride of a preset ride (its customisation written into a ride of its car type); false
    // when the preset does not exist.
    virtual bool BuildPresetRide(uint32_t presetKey, RideInfo* out);
    // The kits of a kit type for a car type, the kit id of one (0 when none) and installing it.
    virtual int BodyKitCount(uint32_t carType, int kitType);
    virtual int BodyKitId(uint32_t carType, int kitType, int number);
    virtual bool InstallBodyKit(RideInfo& ride, int kitType, int number);
};
IDebugCarTestParts& GetDebugCarTestParts();
// Null puts the default back; the previous one is returned.
IDebugCarTestParts* SetDebugCarTestParts(IDebugCarTestParts* parts);

class FEDebugCarTestStateManager final : public FEStateManager {
public:
    static constexpr int32_t kScreenId = 38;
    static constexpr int kSlotCount = 115;
    // The body-kit types: the kit type each browses and its name.
    struct BodyKitRow {
        int kitType;
        const char* name;
    };
    static constexpr int kBodyKitTypes = 3;
    static const BodyKitRow kBodyKitTable[kBodyKitTypes];
    // The slots cleared after every change, in this order (the slot being browsed keeps its part).
    static constexpr int kClearedSlots[10] = {0, 4, 5, 6, 7, 8, 10, 9, 1, 2};

    // The car type names to browse and the preset ride keys offered for them.
    FEDebugCarTestStateManager(std::vector<std::string> cars, std::vector<uint32_t> presets);
    ~FEDebugCarTestStateManager() override;
    FEDebugCarTestStateManager(const FEDebugCarTestStateManager&) = delete;
    FEDebugCarTestStateManager& operator=(const FEDebugCarTestStateManager&) = delete;
    static FEDebugCarTestStateManager* Get();
    // The car type names of the car part database, in its order.
    static std::vector<std::string> DatabaseCars();

    // Pushes screen 38; the first car is selected once the screen is built.
    void Start() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnPadBack() override { ExitToParent(0); }

    // The screen's natives.
    void ScrollCar(int step);
    void ScrollCarSlot(int step);
    void ScrollPresetRide(int step);
    void ScrollBodyKitType(int step);
    void ScrollBodyKitNumber(int step);
    void ScrollNextPart();
    void ScrollPrevPart();
    void ScrollNextKit();
    void ScrollPrevKit();

    void SelectCar(int index);
    // Selects a car slot and rebuilds its part and kit indices.
    void SetCarSlotName(int slot);

    int CarIndex() const { return mCarIndex; }
    int PresetIndex() const { return mPresetIndex; }
    int Slot() const { return mSlot; }
    int PartCount() const { return mPartCount; }
    uint32_t PartId() const { return mPartId; }
    int GroupIndex() const { return mGroupIndex; }
    int KitCount() const { return mKitCount; }
    int KitIndex() const { return mKitIndex; }
    int BodyKitType() const { return mBodyKitType; }
    int BodyKitNumber() const { return mBodyKitNumber; }
    uint32_t CarType() const { return mCarType; }
    const CarPart& CurrentPart() const { return mCurrentPart; }
    const CarPart& SavedPart() const { return mSavedPart; }
    const RideInfo& TestRide() const { return mTestRide; }
    const RideInfo& ShowroomRide() const { return mShowroomRide; }

private:
    void FindAndShowKit(const char* label);
    void JumpToFirstKit();
    void JumpToLastKit();
    void TakePart(const char* label);
    void ApplyBodyKit();
    void RefreshPartInfo();
    void ClearSlotsAndShow();
    // The position of the part id in the slot's list; 0 when it is not listed.
    int GroupOf(uint32_t partId) const;
    uint32_t PresetCarType(uint32_t presetKey) const;

    std::vector<std::string> mCars;
    std::vector<uint32_t> mPresets;
    int mCarIndex = 0;
    int mPresetIndex = -1;
    uint32_t mCarType = kNoCarType;
    std::string mCarName;
    RideInfo mTestRide;
    RideInfo mShowroomRide;
    int mSlot = 0;
    CarPart mCurrentPart;
    CarPart mSavedPart;
    int mPartCount = 0;
    uint32_t mPartId = 0;
    int mGroupIndex = 0;
    int mKitCount = 0;
    int mKitIndex = 0;
    int mBodyKitType = 0;
    int mBodyKitNumber = 0;
};

namespace FE {

class FEDebugCarTestScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 38;
    static constexpr const char* kMovie = "DebugCarTest";
    static constexpr const char* kCommandName = "CmdFEDebugCarTestScreen";
    FEDebugCarTestScreen(int32_t screenId, const char* movieName);
    ~FEDebugCarTestScreen() override;
    static FEDebugCarTestScreen* Get();
    void RegisterScreenCommands() override;
};
void RegisterDebugCarTestScreen();

} // namespace FE
