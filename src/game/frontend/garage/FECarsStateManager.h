#pragma once
// The garage: the car-information panel (screen 63) and the garage's tree menu (screen 40) over
// the showroom; it starts the owned-car flow and the car dealership as its children. Type 0 is the
// career garage, type 1 the My Cars collection garage, where every entry but the dealership needs
// a collection car. When it exits after a car changed, it posts one auto-save.
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>

class FECarsStateManager : public FEStateManager {
public:
    static constexpr int32_t kTreeRoot = 138;
    enum Item : int32_t {
        kItemMyCars = 139,
        kItemCarLot = 140,
        kItemCustomize = 141,
        kItemPerformance = 142,
        kItemVinyls = 143,
        kItemPaint = 144,
        kItemAftermarket = 145,
    };
    enum State : int32_t {
        kStateMenu = 0,
        kStatePanel = 1,
        kStateMyCars = 2,
        kStateCarLot = 3,
        kStatePaint = 4,
        kStateAftermarket = 5,
        kStateVinyls = 6,
        kStatePerformance = 7,
        kStatePhotoMode = 9,
        kStateNoCollectionCar = 10,
        kStateMessenger = 11,
    };
    static constexpr uint32_t kNoCollectionCarKey = 0x6BB6A6A0;

    explicit FECarsStateManager(int32_t type);
    ~FECarsStateManager() override;
    static FECarsStateManager* Get();

    // With the showroom scene up the panel goes up at once; otherwise the showroom's load starts
    // and OnShowroomLoaded follows it.
    void Start() override;
    void OnShowroomLoaded();
    void OnEnterComplete() override;
    void OnOptionHighlighted(int32_t item, int32_t b) override;
    void OnOptionSelected(int32_t item, int32_t b, int32_t c) override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadBack() override;
    void OnPadLeft() override;
    void OnPadButton3() override;
    // Photo mode of the car on show (not in the collection garage while it has no car).
    void OnPadRTrigger() override;
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnExited() override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;
    bool HandleMessage(int32_t message) override;

    bool CountNoCollectionCars() const;
    void ShowFirstCollectionCar();
    void SetCarChanged() { mCarChanged = 1; }
    bool IsCarChanged() const { return mCarChanged != 0; }
    bool IsMenuReady() const { return mMenuReady != 0; }

    // Where the auto-save goes (the engine's event queue by default; tests count them).
    using AutoSavePoster = void (*)();
    static void SetAutoSavePoster(AutoSavePoster poster);
    static void PostAutoSave();

private:
    bool Blocked() const { return mType == 1 && CountNoCollectionCars(); }

    uint8_t mMenuReady = 0;
    uint8_t mCarChanged = 0;
};

FEStateManager* CreateCarsStateManager(int32_t type);
