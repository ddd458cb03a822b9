#pragma once
// The car dealership: the dealer's stock in three tiers and the cars won through pink slips, as a
// level of the garage's tree menu beside the car panel, the highlighted car in the showroom. Type 0
// buys for the career (pink-slip cars are taken free), type 1 buys the replacement of an impounded
// car and then ends, type 2 adds cars to the My Cars collection free of charge.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/FECarList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class FECarLotStateManager : public FEStateManager {
public:
    static constexpr int32_t kTreeRoot = 204;
    static constexpr int32_t kItemTier1 = 205;
    static constexpr int32_t kItemTier2 = 206;
    static constexpr int32_t kItemTier3 = 207;
    static constexpr int32_t kItemPinkSlips = 219;
    static constexpr int32_t kCarLimit = 30;
    // A list stays shorter than the lowest fixed menu id, so a car index never reads as an item.
    static constexpr size_t kMaxListSize = kTreeRoot;
    enum State : int32_t {
        kStateMenu = 0,
        kStatePanel = 2,
        kStateTree = 3,
        kStateNoCash = 7,
        kStateConfirmCollection = 9,
        kStateConfirmPinkSlip = 10,
        kStateConfirmPurchase = 11,
        kStateCareerLimit = 13,
        kStateCollectionLimit = 14,
        kStateLocked = 16,
        kStateMessenger = 20,
    };

    explicit FECarLotStateManager(int32_t type);
    ~FECarLotStateManager() override;
    static FECarLotStateManager* Get();

    void Start() override;
    void OnEnterComplete() override;
    void OnOptionHighlighted(int32_t item, int32_t b) override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnDialogButton(int32_t button) override;
    void OnPadBack() override;
    void OnPadLeft() override { OnPadBack(); }
    void OnPadButton3() override;
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnChildExited(int32_t exitCode) override;
    void Update() override;
    void OnScreenDestructed(int32_t screenId) override;
    void EnterState() override;

    void BuildLists();
    void ShowHighlightedCarInfo();
    void SelectTierClass(int32_t tierClass);
    void OnCarChosen(int32_t index);
    // The movie's highlight of a car of the current list: as a highlighted car item without the
    // panel and button updates (indexes outside the list are ignored).
    void HighlightListedCar(int32_t index);
    void BuyCar();
    bool IsCarLimitReached() const;

    const FECarListVector& GetList(int n) const { return mLists[n]; }
    const FECarListVector* GetCurrentList() const { return mCurrent; }
    int32_t GetHighlighted() const { return mHighlighted; }
    bool IsPurchaseMade() const { return mPurchaseMade != 0; }
    const char* GetBalanceText() const { return mBalance; }
    // The car made by the last purchase or addition (-1 none).
    int32_t GetLastNewCar() const { return mLastNewCar; }

    // The purchase question: localised 0x73DC148C filled with the car's name and price.
    static constexpr uint32_t kPurchaseQuestionKey = 0x73DC148C;
    static constexpr size_t kPurchaseTextSize = 256;

private:
    void ShowPurchaseDialog();
    const FECarListEntry* Highlighted() const;
    int32_t PriceOf(const FECarListEntry& entry) const { return mType == 2 ? 0 : entry.price; }
    void HideLockIconAndExit();
    void SelectList(int n);

    FECarListVector mLists[4];
    FECarListVector* mCurrent = &mLists[0];
    std::vector<FE::FETreeDataNode> mNodes[4];
    int32_t mHighlighted = 0;
    uint8_t mPurchaseMade = 0;
    uint8_t mPanelShown = 0;
    char mName[128] = {};
    char mTierClass[64] = {};
    char mTier[16] = {};
    char mPrice[32] = "^";
    char mCash[32] = "^";
    char mBalance[32] = "^";
    float mLoadTimer = 0.0f;
    uint8_t mLoadPending = 0;
    uint8_t mAtTierLevel = 1;
    // The tree's level count while the tiers are shown (the levels under them are the menus the
    // dealer was opened from).
    int32_t mTierLevelDepth = 1;
    uint8_t mInPinkSlips = 0;
    uint8_t mInCarList = 0;
    int32_t mLastNewCar = -1;
};

FEStateManager* CreateCarLotStateManager(int32_t type);
