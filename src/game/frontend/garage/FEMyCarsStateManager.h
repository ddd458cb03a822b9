#pragma once
// The owned cars: make one the current car, drive off in it, sell it, remove it, or pick it for an
// online race. Type 0 (career garage) lists the career cars, type 1 (online room) three groups,
// type 2 (impound) the career cars left after the impounded one was removed, type 3 (collection
// garage) the My Cars collection. Removals during a visit do not rebuild the list: the menu item
// goes, the index is remembered, and the highlight moves past removed indexes.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/FECarList.h"

#include <cstdint>
#include <vector>

class FEMyCarsStateManager : public FEStateManager {
public:
    static constexpr int32_t kOnlineRoot = 208;
    static constexpr int32_t kItemCareer = 209;
    static constexpr int32_t kItemPresets = 210;
    static constexpr int32_t kItemCollection = 211;
    static constexpr int32_t kItemMakeCurrent = 220;
    static constexpr int32_t kItemDrive = 221;
    // A list stays shorter than the lowest fixed menu id, so a car index never reads as an item.
    static constexpr size_t kMaxListSize = kItemCareer;
    enum State : int32_t {
        kStateList = 0,
        kStatePanel = 1,
        kStateMenu = 2,
        kStateSell = 3,
        kStateRemoveFromCollection = 4,
        kStateRemove = 5,
        kStatePhotoMode = 6,
        kStateNoCollectionCar = 7,
        kStateMessenger = 8,
    };

    FEMyCarsStateManager(int32_t type, int32_t minimumTier);
    ~FEMyCarsStateManager() override;
    static FEMyCarsStateManager* Get();

    void Start() override;
    void OnEnterComplete() override;
    void OnOptionHighlighted(int32_t item, int32_t b) override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnPadButton4() override;
    void OnDialogButton(int32_t button) override;
    void OnPadBack() override;
    void OnPadLeft() override { OnPadBack(); }
    void OnPadButton3() override;
    // Photo mode over the list (types 0 and 3, once a car has been highlighted).
    void OnPadRTrigger() override;
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnChildExited(int32_t exitCode) override;
    void Update() override;
    void OnScreenDestructed(int32_t screenId) override;
    void EnterState() override;

    void HighlightCar(int32_t index);
    void ShowHighlightedCarInfo(int32_t carHandle);
    void OnCarChosen(int32_t index);
    bool IsSellable() const;
    void ShowCarPanel(bool show);
    void FixHighlightAfterRemoval();
    void SelectOnlineList(int32_t toggle);
    void ForceExit();

    const FECarListVector& GetList() const { return mList; }
    int32_t GetHighlighted() const { return mHighlighted; }
    int32_t GetResaleValue() const { return mResale; }
    bool IsExiting() const { return mExiting != 0; }
    bool IsOnlyOneCar() const { return mOnlyOneCar != 0; }
    const std::vector<int32_t>& GetRemoved() const { return mRemoved; }

private:
    void Fill(uint32_t filter, int32_t minTier, bool exclude);
    void BuildCareerList();
    void BuildImpoundList();
    void BuildCollectionList();
    void BuildOnlineLists();
    int32_t HighlightedCar() const;
    int32_t MenuScreen() const { return mType == 1 ? 17 : 40; }
    int32_t PanelScreen() const { return mType == 1 ? 17 : 63; }
    void RemovalSteps(bool removeFromDatabase);
    void RecountAndHelp();
    void ExitFlow();

    uint8_t mMenuReady = 0;
    uint8_t mExiting = 0;
    uint8_t mCarHighlighted = 0;
    FECarListVector mList;
    uint8_t mOnlyOneCar = 0;
    int32_t mHighlighted = 0;
    int32_t mResale = 0;
    uint8_t mStrikes = 0;
    float mHeat = 0.0f;
    int32_t mMinimumTier;
    float mLoadTimer = 0.0f;
    uint8_t mLoadPending = 0;
    std::vector<FE::FETreeDataNode> mNodes[4];
    uint8_t mPanelShown = 0;
    uint8_t mAtRoot = 1;
    std::vector<int32_t> mRemoved;
    int32_t mStartCar = -1;
    int32_t mChosenCar = -1;
    uint8_t mRestricted = 0;
    uint8_t mCarRemoved = 0;
};

FEStateManager* CreateMyCarsStateManager(int32_t type, int32_t minimumTier);
