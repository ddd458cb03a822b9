#pragma once
// The performance shop: performance parts by category and level, the "power" and "handling"
// packages, and the tuning sliders (screen 74), over the garage's tree menu (screen 40) and the
// car-information panel (screen 63). It charges purchases itself (the cart's checkout then does
// not), refuses a level below the one installed, previews the stat change of a highlighted level
// on the panel's bars, and, opened from the pause menu (kind 2), asks the game to save when it
// leaves after a change.
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/render/cars/RideInfo.h"

#include <cstdint>
#include <vector>

class ISelectablePart;
struct FECarRecord;

// A performance package as the game data holds it: its four prices (car variant 1 or other, 2, 3,
// 4) and its entries {part type 0..6, level 0..2}.
struct PerformancePackage {
    struct Entry {
        int32_t partType = 0;
        int32_t level = 0;
    };
    float prices[4] = {};
    std::vector<Entry> entries;
};

// Where the packages come from. The default reads the attribute class 0x5CA8E87A, collection
// "power" or "handling", attribute "level1".."level4" (records of an entry pointer, the prices in
// words 3-6 and the entry count in byte 29); tests install their own.
class IPerformancePackages {
public:
    static constexpr const char* kSubsystem = nullptr;
    static constexpr uint32_t kClassKey = 0x5CA8E87A;
    virtual ~IPerformancePackages() = default;
    // `handling` false: "power"; `level` 1..4. False when the record is missing or unreadable.
    virtual bool Find(bool handling, int level, PerformancePackage* out);
};

namespace FE {

class FEPerformanceStateManager final : public FEStateManager {
public:
    enum Kind : int32_t { kCollectionGarage = 0, kGarage = 1, kPauseMenu = 2 };
    enum State : int32_t {
        kStateMenu = 0,
        kStatePanel = 2,
        kStateTree = 3,
        kStateConfirmPart = 4,
        kStateNoCash = 8,
        kStateConfirmPackage = 9,
        kStateDowngrade = 10,
        kStateSliders = 11,
        kStateDiscardSliders = 12,
        kStateLeaveSliders = 13,
        kStateDescription = 14,
        kStateDiscard = 16,
        kStateMessenger = 17,
    };
    static constexpr int32_t kRootItems = 168;
    static constexpr int32_t kRootItemsVariant1 = 169;
    static constexpr int32_t kSlidersItem = 174;
    static constexpr uint32_t kDiscardKey = 0xAF97380D;
    static constexpr int kPowerCategory = 8;
    static constexpr int kHandlingCategory = 9;
    static constexpr int kBrakeCategory = 6;

    explicit FEPerformanceStateManager(int32_t kind);
    ~FEPerformanceStateManager() override;
    FEPerformanceStateManager(const FEPerformanceStateManager&) = delete;
    FEPerformanceStateManager& operator=(const FEPerformanceStateManager&) = delete;
    static FEPerformanceStateManager* Get();

    // The performance rows of the tree menu: {item, parent, text key}.
    struct TreeRow {
        int32_t item;
        int32_t parent;
        uint32_t textKey;
    };
    static const std::vector<TreeRow>& TreeRows();
    // Pushes the children of `parent` as a tree level (nothing for an item without children).
    static bool OpenLevel(int32_t parent);

    void Start() override;
    void OnEnterComplete() override;
    void OnOptionHighlighted(int32_t item, int32_t b) override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnDialogButton(int32_t button) override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadLeft() override;
    void OnPadButton3() override;
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnChildExited(int32_t exitCode) override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnExited() override;
    void EnterState() override;
    void Update() override;
    // The slider screen's description event.
    void OnDescription();
    void OnPadUp();
    void OnPadDown();

    int32_t Kind() const { return mKind; }
    int Category() const { return mCategory; }
    int Level() const { return mLevel; }
    int32_t Price() const { return mPrice; }
    int32_t Variant() const { return mVariant; }
    bool Locked() const { return mLocked; }
    bool AtRoot() const { return mAtRoot; }
    bool ChangesMade() const { return mChangesMade; }
    const float* PreviousStats() const { return mPreviousStats; }
    // The analog reader the sliders move by (the front end's input hands it the stick actions).
    FEAnalogInput& Input() { return mInput; }
    // The installed level of the current category (-1: none).
    int InstalledLevel();
    // Where the autosave goes (the engine's event queue by default; tests count them).
    using AutoSavePoster = void (*)();
    static void SetAutoSavePoster(AutoSavePoster poster);

private:
    void FillRootMenu();
    void ReadCar();
    void ChooseCategory(int category);
    void UpdatePriceAndButtons();
    void UpdateStatPreview();
    void UpdatePanel();
    void Purchase();
    // Buys the category's part of the level into the car and pays `charge` for it; false, with
    // nothing paid, when there is no such part or it is in the cart or installed already.
    bool BuyAndInstallPart(int category, int level, int32_t charge = 0);
    // Pays `charge` and installs the package's parts; false, with nothing paid, without the package.
    bool InstallPackage(int32_t charge = 0);
    void MarkChanged();
    // The part of a level in the current category's list (null when missing).
    ISelectablePart* PartOfLevel(int level);
    ISelectablePart* PartOf(int category, int level, std::vector<ISelectablePart*>* keep);
    bool PackageState(bool* installed, bool* owned, bool* locked, int level);
    void SetButtonA(const char* text, bool shown);
    const char* StatusText() const;

    int32_t mKind;
    int mCategory = 0;
    int mLevel = 0;
    FECarRecord* mCar = nullptr;
    int32_t mCarHandle = -1;
    int32_t mPrice = 0;
    // The cash before the purchase being made was paid (what its console line says).
    int32_t mCashBeforePurchase = 0;
    bool mInstallingPackage = false;
    int32_t mVariant = 0;
    float mPreviousStats[3] = {};
    RideInfo mPreviewRide;
    std::vector<ISelectablePart*> mParts;
    FEAnalogInput mInput{0};
    bool mAtRoot = true;
    bool mLocked = false;
    bool mRefreshShowroom = false;
    bool mChangesMade = false;
    bool mPurchaseSound = false;
    bool mInstalled = false;
    bool mOwned = false;
};

FEStateManager* CreatePerformanceStateManager(int32_t kind);

} // namespace FE
