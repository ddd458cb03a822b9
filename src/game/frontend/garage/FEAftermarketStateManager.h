#pragma once
// The aftermarket: the garage's flow for buying visual parts for the current car (body kits,
// hoods, wheels, spoilers, exhausts). A category level of the customise tree menu, then the part
// list of the category: highlighting a part previews it on the showroom car and shows its price,
// status and the heat buying it brings; choosing it buys it through the shopping cart.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/garage/SelectablePart.h"

#include <cstdint>

class FEAftermarketStateManager : public FEStateManager {
public:
    enum State : int32_t {
        kStateCategories = 0,
        kStateParts = 1,
        kStateSculpt = 2,
        kStateConfirm = 3,
        kStateNoCash = 4,
        kStateLocked = 5,
    };
    static constexpr int32_t kCategoryMenu = 145;
    static constexpr int32_t kFirstCategory = 146;
    static constexpr int32_t kLastCategory = 152;
    static constexpr uint32_t kPartHeatFactorKey = 0x2D899F2D;
    static constexpr uint32_t kConfirmKey = 0x1E72D4A5;
    static constexpr uint32_t kBuyKey = 0xBDF65118;
    static constexpr uint32_t kCancelKey = 0x1A294DAD;
    static constexpr uint32_t kNoCashKey = 0x95DF3EF1;
    static constexpr uint32_t kLockedKey = 0x9015D2C4;

    // Type 1: the collection garage's free mode (no heat meter, no cash cost).
    explicit FEAftermarketStateManager(int32_t type);
    ~FEAftermarketStateManager() override;
    FEAftermarketStateManager(const FEAftermarketStateManager&) = delete;
    FEAftermarketStateManager& operator=(const FEAftermarketStateManager&) = delete;
    static FEAftermarketStateManager* Get();

    void Start() override;
    void OnOptionHighlighted(int32_t id, int32_t b) override;
    void OnOptionSelected(int32_t id, int32_t b, int32_t c) override;
    void OnPadBack() override;
    void OnPadLeft() override { OnPadBack(); }
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnChildExited(int32_t exitCode) override;
    void OnStateChanged() override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnExited() override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;
    // The sort button: by name, or back to by state.
    void ToggleSort();

    // The slot of a category (any other id: BODY).
    static int CategorySlot(int32_t category);
    // The heat after buying the part from the heat now: max(1, heat x part factor) for a priced
    // part, once more for a wheel pair of which neither half is held.
    static float HeatAfter(const ISelectablePart* part, float heatNow);
    // The session car's heat, within 1..5.999 (0 without a heat record).
    static float HeatNow();
    const SelectablePartList& Parts() const { return mParts; }
    ISelectablePart* PartAt(int32_t index) const;
    int32_t SelectedIndex() const { return mSelected; }
    int32_t CurrentCategory() const { return mCategory; }
    float ShownHeat() const { return mShownHeat; }
    float ShownHeatAfter() const { return mShownHeatAfter; }

private:
    void OpenCategory();
    void BuildList();
    void ShowPartList(bool keep, int32_t level);
    void SelectPart(int32_t index);
    void ChoosePart(int32_t index);
    void OpenSculpt();
    void Purchase();
    void UpdateHeat();
    void UpdateCostInfo();
    void CategoryCamera();
    bool InputAllowed() const;

    const char* mConfirmName = "";
    int32_t mConfirmPrice = 0;
    SelectablePartList mParts;
    int32_t mCategory = -1;
    int32_t mSelected = 0;
    uint8_t mSortByName = 0;
    uint8_t mPurchaseSound = 0;
    uint8_t mHighlightSeen = 0;
    float mShownHeat = 0.0f;
    float mShownHeatAfter = 0.0f;
};

FEStateManager* CreateAftermarketStateManager(int32_t type);
