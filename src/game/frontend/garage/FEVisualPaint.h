#pragma once
// The paint shop: the paint screen (screen 71, movie "PaintMenu") that owns the colour model over
// the showroom car, and its flow FE::FEPaintStateManager, which waits for the car, shows the
// screen and handles buying and leaving. A colour is written to the showroom ride and the stored
// car as soon as the player accepts it; buying only charges the price and raises the heat, and
// leaving without buying restores the paints found when the screen opened.
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/PaintPicker.h"

#include <cstdint>
#include <memory>

class RideInfo;
struct FECarRecord;

namespace FE {

class ColourGradientCustomControl;

class FEVisualPaint final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 71;
    static constexpr const char* kMovie = "PaintMenu";
    static constexpr const char* kCommandName = "cmdFEVisualPaint";
    static constexpr float kFadeRate = 0.5f;

    FEVisualPaint(int32_t screenId, const char* movieName);
    ~FEVisualPaint() override;
    static FEVisualPaint* Get();
    void RegisterScreenCommands() override;

    // The slot table of the showroom car's ride: no bumper rows when the car's attributes say it
    // has none, no spoiler row when its installed spoiler has no loaded model; without a car
    // record the 8 rows.
    static PaintPicker::SlotTable TableForRide(const RideInfo* ride);
    static bool CarHasNoBumpers(const FECarRecord& car);
    static bool SpoilerPaintable(const RideInfo& ride);
    // The paints of a ride, per paint index.
    static PaintPicker::Paints PaintsOfRide(const RideInfo& ride);

    PaintPicker::Model& Model() { return *mModel; }
    void SelectSlot(int32_t row);
    void CycleGroup();
    void ShowCarInfo();
    void TogglePicker();
    void ShowSlotColour();
    // The movie's "accept": false when nothing was applied (a region that cannot be painted asks
    // the flow for its message; a car still loading applies nothing).
    bool ApplyColour();
    void Revert();
    void Update();
    // Whether the selected row's region cannot be painted (its installed part has the alternate
    // finish).
    bool RegionLocked() const;
    // The car's heat now (1..5.999) and after a new paint (max(1, heat x paint heat factor)).
    void UpdateHeat();
    float HeatNow() const { return mHeatNow; }
    float HeatAfter() const { return mHeatAfter; }
    bool PickerShown() const { return mPickerShown != 0; }
    FEAnalogInput& Input() { return mInput; }

private:
    // The model's paints into the showroom ride and the stored car; the ride shown.
    void StorePaintsAndShow();
    int ReadHueIndex();
    void ReadSelector(float* x, float* y);

    FEAnalogInput mInput{0};
    std::unique_ptr<PaintPicker::Model> mModel;
    uint8_t mPickerShown = 0;
    uint8_t mRotateSound = 0;
    uint8_t mSliderSound = 0;
    float mHeatNow = 0.0f;
    float mHeatAfter = 0.0f;
};

// The paint screen's colour wheel.
ColourGradientCustomControl& PaintColourWheel();

class FEPaintStateManager final : public FEStateManager {
public:
    enum State : int32_t {
        kStatePicking = 0,
        kStateEntering = 1,
        kStateWaitingForCar = 2,
        kStateDiscard = 3,
        kStatePurchase = 4,
        kStateNoCash = 5,
        kStateKeep = 8,
        kStateLocked = 9,
    };
    static constexpr uint32_t kDiscardKey = 0xAF97380D;
    static constexpr uint32_t kPurchaseKey = 0xB843E793;
    static constexpr uint32_t kNoCashKey = 0xD46AB8FD;
    static constexpr uint32_t kKeepKey = 0x7FAB7D6D;
    static constexpr uint32_t kLockedKey = 0x9EE832B4;
    static constexpr double kPriceFraction = 0.019999999552965164;

    // Type 1: the collection garage's free mode (nothing is charged).
    explicit FEPaintStateManager(int32_t type);
    ~FEPaintStateManager() override;
    FEPaintStateManager(const FEPaintStateManager&) = delete;
    FEPaintStateManager& operator=(const FEPaintStateManager&) = delete;
    static FEPaintStateManager* Get();

    void Start() override;
    void Update() override;
    void OnEnterComplete() override;
    void OnDialogButton(int32_t button) override;
    // The shown colour of the selected row back on the wheel.
    void OnPadButton3() override;
    // Buy.
    void OnPadButton4() override;
    void OnPadBack() override;
    void OnPadStart() override;
    // The pad's accept is the movie's accept (a movie without its own key handling).
    void OnPadAccept() override { Accept(); }
    void OnCommand(int32_t code) override;
    void OnChildExited(int32_t exitCode) override;
    void OnExitComplete() override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnExited() override;
    void EnterState() override;

    // The movie's "accept" (its dialog-button hash in the picking state).
    void Accept();
    int32_t Price() const { return mPrice; }
    bool ColourApplied() const { return mColourApplied != 0; }
    // 2 % of the car's price (single precision fraction, double precision product).
    static int32_t PriceOf(uint32_t basePrice);

private:
    void Purchase();
    void Finish();

    int32_t mPrice = 0;
    uint8_t mColourApplied = 0;
    uint8_t mPausedWithColour = 0;
    uint8_t mPaused = 0;
    uint8_t mWaitingForCar = 0;
    uint8_t mCancelWait = 0;
    uint8_t mPurchaseSound = 0;
};

// Creates the paint flow (the garage's menu item).
FEStateManager* CreatePaintStateManager(int32_t type);
// Enters screen 71 in the front end's screen table.
void RegisterPaintScreen();

} // namespace FE
