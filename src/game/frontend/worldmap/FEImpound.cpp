/*
 * Leads the player on after an impound, along a path chosen by the reason read once at
 * construction. Start queues a load, and the load's callback opens either a car flow or the
 * game-over splash. The callbacks are plain functions, so they find the flow through a file-level
 * pointer that is cleared when the flow is destroyed. From the splash, the pad handlers restart
 * the career directly or run a save first, and both ways exit with kGameOverExit.
 */
#include "game/frontend/worldmap/FEImpound.h"

#include "game/data/public/IData.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/worldmap/PostRaceServices.h"

namespace FE {

namespace {
FEImpoundStateManager* gImpound = nullptr;

void ShowroomLoaded()
{
    // The load may finish after the flow has gone, in which case the callback does nothing.
    if (gImpound != nullptr)
        gImpound->OnShowroomLoaded();
}

void LoadingBundleLoaded()
{
    if (gImpound != nullptr)
        gImpound->OnLoadingBundleLoaded();
}
} // namespace

FEImpoundStateManager::FEImpoundStateManager(int32_t kind)
    : FEStateManager(kind), mReason(PostRaceServices().ResultImpoundReason())
{
    gImpound = this;
}

FEImpoundStateManager::~FEImpoundStateManager()
{
    if (gImpound == this)
        gImpound = nullptr;
}

FEImpoundStateManager* FEImpoundStateManager::Current() { return gImpound; }

void FEImpoundStateManager::Start()
{
    IPostRaceServices& services = PostRaceServices();
    if (mReason >= 1 && mReason <= 4)
        services.LoadShowroom(&ShowroomLoaded);
    else if (mReason == 5 || mReason == 6) {
        // Set before the load is requested, so OnExited knows there is a bundle to wait for.
        mBundleQueued = true;
        services.LoadBundle(kLoadingBundle, &LoadingBundleLoaded);
    }
    services.CountImpoundedCar();
}

void FEImpoundStateManager::OnLoadingBundleLoaded()
{
    PushScreenWithState(kSplashScreen, kGameOver, 0);
}

void FEImpoundStateManager::OnExited()
{
    if (mBundleQueued && (GetState() == kGameOver || GetState() == kSaving))
        PostRaceServices().WaitForBundle(kLoadingBundle);
}

void FEImpoundStateManager::OnShowroomLoaded()
{
    IPostRaceServices& services = PostRaceServices();
    switch (mReason) {
    case 1:
    case 2: PushChildManager(services.CreateChildFlow(PostRaceChild::kMyCars, 0), kChoosingCar); break;
    case 3:
    case 4:
        // The impounded car is gone before the dealership opens.
        services.RemovePlayerCar(DataInt(kValuePlayerCar, -1));
        PushChildManager(services.CreateChildFlow(PostRaceChild::kCarLot, 0), kBuyingCar);
        break;
    default: PushScreenWithState(kCarsMenuScreen, kGameOver, 0); break;
    }
}

void FEImpoundStateManager::OnEnterComplete()
{
    if (GetState() != kGameOver)
        return;
    if (MoxMenuScreen* splash = FEScreenManager::Get().FindScreen(kSplashScreen))
        splash->CallScreenFunction("ShowPressStart", nullptr, 0, 0);
}

void FEImpoundStateManager::StartOver()
{
    PostRaceServices().RestartCareer();
    ExitToParent(kGameOverExit);
}

void FEImpoundStateManager::StartSave()
{
    // OnChildExited relies on kSaving to tell the end of the save from the end of a car flow.
    LeaveScreenAndStartChild(PostRaceServices().CreateChildFlow(PostRaceChild::kSaveGame, 1), kSaving, 1);
}

void FEImpoundStateManager::OnPadAccept()
{
    if (GetState() != kGameOver)
        return;
    IPostRaceServices& services = PostRaceServices();
    // Accept opens the save flow only when a save is active and front-end saves are not skipped.
    if (!services.SaveActive() || services.SkipsFrontEndSaves())
        StartOver();
    else
        StartSave();
}

void FEImpoundStateManager::OnPadStart()
{
    if (GetState() != kGameOver)
        return;
    IPostRaceServices& services = PostRaceServices();
    // Start restarts at once only when all three conditions hold; otherwise it opens the save
    // flow.
    if (services.SkipsFrontEndSaves() && services.SaveActive() && !services.SaveBlocking())
        StartOver();
    else
        StartSave();
}

void FEImpoundStateManager::OnPadBack()
{
    // The game-over splash cannot be backed out of.
    if (GetState() != kGameOver)
        ExitToParent();
}

void FEImpoundStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (GetState() == kGameOver)
        return;
    // The exit code is not looked at, so a cancelled save and a finished one both end in game-over
    // mode. A finished car flow falls through to the plain exit.
    if (GetState() == kSaving) {
        PostRaceServices().SwitchToGameOverMode();
        ExitToParent(kGameOverExit);
        return;
    }
    ExitToParent();
}

bool FEImpoundStateManager::HandleMessage(int32_t message)
{
    return message == 9 && (GetState() == kGameOver || GetState() == kSaving);
}

} // namespace FE
