#pragma once
// The vinyl editor's child flows. The catalogue (screen 68) previews a vinyl for the new layer and
// buys the chosen one; the transform flow (screen 69) moves, scales, rotates or skews the edited
// layer; the paint flow (screen 70) recolours its colour areas. The edited layer is the top of the
// customisation session's preview stack 0; only Accept (or buying) writes it into the stored car.
// Each exits with 0 when the change is kept and 1 when it is dropped.
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>

class VinylSelectablePart;

namespace FE {
class ColourGradientCustomControl;
}

class FEVinylSelectStateManager : public FEStateManager {
public:
    enum State : int32_t {
        kStateBrowse = 0,
        kStateOverlay = 1,
        kStateConfirm = 2,
        kStateNoCash = 3,
        kStateLocked = 4,
    };
    static constexpr int32_t kScreen = 68;
    static constexpr float kRepeatSeconds = 0.5f;
    static constexpr uint32_t kConfirmKey = 0x1E72D4A5;
    static constexpr uint32_t kBuyKey = 0xBDF65118;
    static constexpr uint32_t kCancelKey = 0x1A294DAD;
    static constexpr uint32_t kNoCashKey = 0x95DF3EF1;
    static constexpr uint32_t kLockedKey = 0x032D9040;

    FEVinylSelectStateManager();
    ~FEVinylSelectStateManager() override;
    FEVinylSelectStateManager(const FEVinylSelectStateManager&) = delete;
    FEVinylSelectStateManager& operator=(const FEVinylSelectStateManager&) = delete;
    static FEVinylSelectStateManager* Get();

    void Start() override;
    void Update() override;
    void OnPadLeftRepeat() override { Repeat(37); }
    void OnPadRightRepeat() override { Repeat(39); }
    void OnPadButton3() override;
    void OnPadStart() override;
    // The pad's accept and back are the movie's "SelectVinyl" and "Back" (a movie without its own
    // key handling).
    void OnPadAccept() override { ChooseVinyl(); }
    void OnPadBack() override { Back(); }
    void OnCommand(int32_t code) override;
    void OnChildExited(int32_t exitCode) override;
    void OnDialogButton(int32_t button) override;
    void OnScreenDestructed(int32_t screenId) override;
    void OnExited() override;
    void EnterState() override;

    // The movie's "SelectVinyl": buys the previewed vinyl (asking first when it has a price).
    void ChooseVinyl();
    // The movie's "Back": in browsing, the catalogue closes without a purchase.
    void Back();
    float RepeatTimer() const { return mTimer; }

private:
    void Repeat(int32_t keyCode);
    void PurchaseVinyl();

    float mTimer = -kRepeatSeconds;
    uint8_t mPurchased = 0;
};

// What the transform and paint flows share: the edited layer, the entered flag, the conditions
// under which the player may act, the discard question and the pause.
class FEVinylLayerFlow : public FEStateManager {
public:
    static constexpr uint32_t kDiscardKey = 0xA5202728;

    // The edited layer (the top of preview stack 0), or null.
    static VinylSelectablePart* Part();

    // The screen has entered: the flow's flag byte is raised as well.
    void OnEnterComplete() override
    {
        mEntered = 1;
        SetFlagByte(1);
    }
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnExited() override;
    bool IsEntered() const { return mEntered != 0; }
    // Entered, editing, the screen up, no dialog, no pause flow, the session and the car-skin
    // compositor idle.
    bool Allowed() const;

protected:
    FEVinylLayerFlow(int32_t type, int32_t screen, const char* soundContext, int32_t discardState);
    void OpenScreen();
    void ShowDiscard();
    void Keep();

    int32_t mScreen;
    const char* mSoundContext;
    int32_t mDiscardState;
    uint8_t mEntered = 0;
};

class FEVinylTransformStateManager : public FEVinylLayerFlow {
public:
    enum State : int32_t { kStateEdit = 0, kStateOverlay = 1, kStateDiscard = 2 };
    static constexpr int32_t kScreen = 69;

    // The mode is the edit menu's item: 158 move, 159 scale, 160 rotate, 161 skew.
    explicit FEVinylTransformStateManager(int32_t mode);
    ~FEVinylTransformStateManager() override;
    static FEVinylTransformStateManager* Get();

    void Start() override;
    void Update() override;
    void OnPadButton3() override;
    void OnChildExited(int32_t exitCode) override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;

    void Accept();
    void Back();
    int32_t Mode() const { return mType; }
};

class FEVinylPaintStateManager : public FEVinylLayerFlow {
public:
    enum State : int32_t { kStateEdit = 0, kStateDiscard = 1 };
    static constexpr int32_t kScreen = 70;
    static constexpr float kFadeInRate = 0.5f;
    static constexpr float kFadeOutRate = 0.25f;

    FEVinylPaintStateManager();
    ~FEVinylPaintStateManager() override;
    static FEVinylPaintStateManager* Get();

    void Start() override;
    void Update() override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;

    void Accept();
    void Back();

private:
    void Drop();
};

// The paint screens' colour wheel.
FE::ColourGradientCustomControl& VinylColourWheel();
