#pragma once
// The customisation session and the shopping cart. While the player customises a car nothing
// touches the stored car until a purchase is confirmed: the session holds the car, the stack of
// previewed choices and the stored car as a ride; it rebuilds the showroom car from the stored
// record plus the cart plus the top preview, at once or 0.6 s after the last request so that fast
// scrolling through a list loads the model once. The cart holds the choices taken; Checkout
// charges the cash and writes each choice into the car.
#include <cstdint>
#include <vector>

class ISelectablePart;
class RideInfo;
class VinylSelectablePart;
struct FECarRecord;
struct FECareerRecord;
struct FECustomizationRecord;
using CarCustomization = FECustomizationRecord;

class ShoppingCartItem {
public:
    explicit ShoppingCartItem(ISelectablePart* part) : mPart(part) {}
    ~ShoppingCartItem();
    ShoppingCartItem(const ShoppingCartItem&) = delete;
    ShoppingCartItem& operator=(const ShoppingCartItem&) = delete;

    ISelectablePart* GetPart() const { return mPart; }
    bool IsActive() const { return mActive != 0; }
    void SetActive(bool active) { mActive = active ? 1 : 0; }

private:
    ISelectablePart* mPart;
    uint8_t mActive = 1;
};

class ShoppingCart {
public:
    static constexpr int kLists = 4;

    static ShoppingCart& Get();

    // Takes ownership of the part; with replace, an earlier item of the same cart key goes.
    void Add(ISelectablePart* part, bool replace);
    // The top preview moves into the cart (replacing its key's item).
    void CommitPreview();
    ShoppingCartItem* FindByCartKey(const ISelectablePart* part) const;
    ShoppingCartItem* FindBySlot(int slot) const;
    bool Contains(const ISelectablePart* part) const;
    void ApplyAll(RideInfo* ride) const;
    // Charges and installs every active item (inactive ones are dropped unpaid); the cart is then
    // empty. The money spent is returned.
    int32_t Checkout();
    void ClearAll();

    const std::vector<ShoppingCartItem*>& Items() const { return mLists[0]; }

private:
    std::vector<ShoppingCartItem*> mLists[kLists];
};

// What a checkout runs beside the cart: the car's performance before and after (the data layer's
// vehicle-performance command over the car's dynamic physics attributes) and whether the
// performance flow is running (it charges by itself then). The defaults rate through the data
// layer's commands and ask the performance shop whether it runs.
class ICheckoutServices {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~ICheckoutServices() = default;
    // True while the performance shop runs (it charges its purchases itself).
    virtual bool PerformanceFlowRunning();
    // The car's performance rating from its current record, stored back into its customisation.
    virtual void RateCar(int32_t carHandle, bool store);
};

class CustomizationSession {
public:
    static constexpr int kStacks = 4;
    static constexpr int32_t kDelayTicks = 2400;     // 0.6 s of 1/4000 s
    static constexpr int32_t kHeld = 0x7FFFFFFF;

    static CustomizationSession& Get();

    void Begin(int32_t carHandle);
    void End();
    bool IsActive() const { return mActive; }
    // Per frame (the showroom calls it): runs the delay down by the frame time and rebuilds.
    void Update(float frameSeconds);
    void Update();
    void RequestRebuild(bool delayed);
    // Holds the delay (it never runs down) or releases it.
    void HoldRebuild(bool held) { mDelay = held ? kHeld : 0; }

    void PushPreview(int stack, ISelectablePart* part);
    bool ClearPreviewStack(int stack);
    ISelectablePart* GetPreviewTop(int stack) const;
    // The top taken off the stack; the caller owns it.
    ISelectablePart* TakePreviewTop(int stack);

    RideInfo* GetInstalledRide();
    void ReleaseInstalledRide();
    CarCustomization* GetCustomization() const;
    FECareerRecord* GetHeatRecord() const;
    FECarRecord* GetCarRecord() const;
    int32_t GetCarHandle() const { return mCarHandle; }
    int GetVinylLayerCount(bool decals) const;
    // The stored car's layer `index` as a part (the caller owns it; null outside the layers), and
    // its vinyl's localised name key (0 outside the layers).
    VinylSelectablePart* GetInstalledVinylPart(int index);
    uint32_t GetInstalledVinylNameHash(int index);
    // The stored car's layer list: a layer swapped with its upper (up) or lower neighbour, a layer
    // removed; false (nothing changed) for a layer or neighbour outside the list.
    bool MoveVinylLayer(bool up, int index);
    bool RemoveVinylLayer(int index);
    // The car-wide vinyl option (0, 1 or 2), kept in the record's paint-style word; 1 without a car.
    void SetVinylOption(int32_t value);
    int32_t GetVinylOption() const;

    bool IsOwnedOrInstalled(const ISelectablePart* part) const;
    bool IsInCartOrInstalled(const ISelectablePart* part);
    bool IsBusy() const;
    bool IsPricingActive() const;
    void ApplyToShowroomCar(ISelectablePart& part);
    void SetSculptLiveMode(bool on) { mSculptLive = on; }
    bool IsSculptLiveMode() const { return mSculptLive; }

    void SetEditedLayer(int index, bool decal)
    {
        mEditedLayer = index;
        mEditedIsDecal = decal ? 1 : 0;
    }
    int32_t GetDelay() const { return mDelay; }
    bool GetRebuildFlag() const { return mRebuild != 0; }
    // How many times the showroom car was rebuilt (for the run's report).
    uint32_t RebuildCount() const { return mRebuilds; }

    // The frame time Update() uses (seconds; the front end's frame by default).
    void SetFrameSeconds(float seconds) { mFrameSeconds = seconds; }

private:
    void Rebuild();

    bool mActive = false;
    int32_t mCarHandle = -1;
    std::vector<ISelectablePart*> mStacks[kStacks];
    uint8_t mRebuild = 0;
    int32_t mDelay = 0;
    int32_t mEditedLayer = -1;
    uint8_t mEditedIsDecal = 0;
    RideInfo* mInstalledRide = nullptr;
    bool mSculptLive = false;
    uint32_t mRebuilds = 0;
    float mFrameSeconds = 1.0f / 60.0f;
};
