#pragma once
// Body sculpting: the flow the aftermarket starts for a sculptable part (the top of the session's
// preview stack), and its screen (72, "RadazevidiMenu"), which offers the part's regions, the
// sliders of a region and their values. Every change shows on the showroom car at once; Accept
// buys (or, for an owned part, stores) the sculpted part; Back asks before dropping changes.
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <string>

class RadazevidiSelectablePart;

class FERadazevidiStateManager : public FEStateManager {
public:
    enum State : int32_t {
        kStateSculpt = 0,
        kStateConfirm = 1,
        kStateDiscardPriced = 2,
        kStateDiscard = 3,
        kStateNoCash = 4,
    };
    static constexpr int32_t kScreen = 72;
    static constexpr uint32_t kDiscardKey = 0xA5202728;

    FERadazevidiStateManager();
    ~FERadazevidiStateManager() override;
    FERadazevidiStateManager(const FERadazevidiStateManager&) = delete;
    FERadazevidiStateManager& operator=(const FERadazevidiStateManager&) = delete;
    static FERadazevidiStateManager* Get();

    void Start() override;
    void OnEnterComplete() override { mEntered = 1; }
    void OnDialogButton(int32_t button) override;
    void OnCommand(int32_t code) override;
    void OnPadStart() override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnExited() override;
    void EnterState() override;

    void Accept();
    void Back();
    bool IsEntered() const { return mEntered != 0; }
    // The part being sculpted (the top of preview stack 0), or null.
    static RadazevidiSelectablePart* Part();

private:
    void Purchase();
    void TakeConfirmation();

    uint8_t mEntered = 0;
    const char* mConfirmName = "";
    int32_t mConfirmPrice = 0;
    uint8_t mPurchaseSound = 0;
};

namespace FE {

class FERadazevidiScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 72;
    static constexpr const char* kMovie = "RadazevidiMenu";
    static constexpr const char* kCommandName = "CmdRadazevidiScreen";
    static constexpr int kMaxRegions = 3;

    FERadazevidiScreen(int32_t screenId, const char* movieName);
    ~FERadazevidiScreen() override;
    static FERadazevidiScreen* Get();
    void RegisterScreenCommands() override;

    // "GetRegions": the regions of the part's slot (other slots keep the list as it was); the
    // preselected row (1 for a rear-half part).
    int BuildRegions();
    int RegionCount() const { return mRegionCount; }
    int RegionId(int row) const { return row >= 0 && row < mRegionCount ? mRegionIds[row] : -1; }
    const std::string& RegionLabel(int row) const;
    // "SelectRegion" / "SelectZone": a row or slider outside the list is ignored.
    void SelectRegion(int row);
    void SelectZone(int slider);
    // "SetZoneValue": the selected slider of the selected region, shown at once.
    void SetZoneValue(float value);
    int SelectedRegion() const { return mRegion; }
    int SelectedSlider() const { return mSlider; }
    int SliderCount() const { return mSliderCount; }
    // "GetHeat": the heat now and after buying the part.
    void GetHeat(float* heat, float* delta) const;
    // "GetInput": the stick scaled by the frame time while sculpting is allowed, else zeros.
    void GetInput(float* x, float* y);

private:
    FEAnalogInput mInput{0};
    RadazevidiSelectablePart* mPart = nullptr;
    int mRegion = 0;
    int mSlider = 0;
    int mRegionCount = 0;
    int mSliderCount = 0;
    int mRegionIds[kMaxRegions] = {};
    std::string mRegionLabels[kMaxRegions];
};

void RegisterRadazevidiScreen();

} // namespace FE
