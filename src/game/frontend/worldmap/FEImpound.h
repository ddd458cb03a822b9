#pragma once
// The flow after the player's car was impounded: by the impound reason the player picks another
// of his cars (1, 2), loses the car and buys one (3, 4), or reaches the game-over splash (5, 6),
// from which the career starts over (after a save when one is active).
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>

namespace FE {

class FEImpoundStateManager : public FEStateManager {
public:
    enum ImpoundState : int32_t { kStarting = 0, kBuyingCar = 1, kChoosingCar = 2, kGameOver = 3, kSaving = 4 };
    static constexpr int32_t kSplashScreen = 59;
    static constexpr int32_t kCarsMenuScreen = 63;
    static constexpr int32_t kGameOverExit = 1;
    static constexpr const char* kLoadingBundle = "FRONTEND\\LOADINGTEXTURES.BUN";

    // Takes the impound reason from the result screen (0 without one).
    explicit FEImpoundStateManager(int32_t kind);
    ~FEImpoundStateManager() override;
    static FEImpoundStateManager* Current();

    void Start() override;
    void OnEnterComplete() override;
    void OnPadAccept() override;
    void OnPadStart() override;
    void OnPadBack() override;
    void OnChildExited(int32_t exitCode) override;
    bool HandleMessage(int32_t message) override;
    // Leaving after a game over waits for the loading textures' read to finish.
    void OnExited() override;
    // The showroom has loaded: the car choice or purchase begins.
    void OnShowroomLoaded();
    // The loading textures are in: the game-over splash screen is pushed.
    void OnLoadingBundleLoaded();

    int32_t Reason() const { return mReason; }

private:
    void StartOver();
    void StartSave();

    int32_t mReason = 0;
    bool mBundleQueued = false;
};

} // namespace FE
