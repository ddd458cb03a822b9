#pragma once
// The car selection before a quick race: six groups (the player's career, preset-ride and My Cars
// collection cars and the dealer's three tiers), the highlighted car's name, tier, logos and
// performance bars; choosing a car writes its handle into data value 7000 and exits with code 0,
// back exits with code 1. Made for a car tier (the online game room's car choice), it lists only
// the cars of that tier, hands the chosen car to its choice hook instead and exits with code 2;
// its lists are built again when the tier changes or the room asks (RefreshCarList).
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/garage/FECarList.h"

#include <cstdint>

class FECarSelectStateManager : public FEStateManager {
public:
    static constexpr int kGroups = 6;
    enum Group : int32_t { kCareer = 0, kPresets = 1, kCollection = 2, kTier1 = 3, kTier2 = 4, kTier3 = 5 };

    // `tier` 0: every car (the quick race); 1 and above: only the cars of that tier.
    explicit FECarSelectStateManager(int32_t tier = 0);
    ~FECarSelectStateManager() override;
    static FECarSelectStateManager* Get();

    void Start() override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnEnterComplete() override;
    void OnPadBack() override;
    void OnPadButton3() override;
    void OnChildExited(int32_t exitCode) override;

    void BuildLists();
    void ShowHighlightedCar();
    void SelectGroup(int32_t group);
    void ChooseCar(int32_t index);
    void HighlightCar(int32_t index);
    // The lists built again for `tier` (the room's tier changed, or the room locked) and shown
    // again, the group kept, the highlight on its first car.
    void RefreshCarList(int32_t tier);
    int32_t GetTier() const { return mCarTier; }
    // What a tier's choice does with the chosen car (a hook of the flow that asked for it); a
    // hook that refuses the car keeps the selection open.
    using ChoiceHook = bool (*)(int32_t tier, int32_t carHandle);
    void SetChoiceHook(ChoiceHook hook) { mChoiceHook = hook; }

    const FECarListVector& GetGroup(int32_t group) const { return mGroups[group]; }
    const FECarListVector* GetCurrentGroup() const { return mCurrent; }
    int32_t GetHighlighted() const { return mHighlighted; }
    uint32_t GetRequestedLogo() const { return mRequestedLogo; }
    // The resource hold of a manufacturer logo (the streaming pack manager by default).
    using LogoHold = void (*)(uint32_t key, bool hold);
    static void SetLogoHold(LogoHold hold);

private:
    FECarListVector mGroups[kGroups];
    FECarListVector* mCurrent = &mGroups[kCareer];
    char mCarName[128] = {};
    char mTier[16] = {};
    int32_t mHighlighted = 0;
    uint32_t mRequestedLogo = 0;
    int32_t mCarTier = 0;
    ChoiceHook mChoiceHook = nullptr;
};

FEStateManager* CreateCarSelectStateManager();
// The car choice of one tier, its choice handed to `hook`.
FEStateManager* CreateTierCarSelectStateManager(int32_t tier, FECarSelectStateManager::ChoiceHook hook);
