// The garage behind its seam: the showroom scene and its car loader for the game-flow stages, the
// front-end vault, the car part collections of the attribute database, and the front end's
// per-frame showroom update.
#include "game/data/public/IData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/commands/PackageParts.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarList.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/garage/FECodeEntry.h"
#include "game/frontend/garage/FEOptionRows.h"
#include "game/frontend/garage/FEVisualPaint.h"
#include "game/frontend/garage/GarageFrontEndVault.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/public/IGarage.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/VinylScreens.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <cstdio>

namespace {

// Fixed step: 60 calls advance the showroom by one second, whatever time really passed between
// them.
constexpr float kFrontEndFrameSeconds = 1.0f / 60.0f;

// Forwards the seam's calls to the showroom scene, the car loader and the vault. The scene is
// looked up again on each call because it exists only between CreateShowroom and DestroyShowroom;
// without one the setters do nothing and the queries answer false or zero.
class GarageSeam final : public IGarage {
public:
    const void* GetPaintStateManager() override { return FE::FEPaintStateManager::Get(); }
    void UpdateChyron() override { FE::UpdateChyron(); }
    void CreateShowroom() override { FECarHeaven::Create(); }
    bool ShowroomExists() override { return FECarHeaven::Get() != nullptr; }
    bool ShowroomReady() override { return FECarHeaven::Get() != nullptr && FECarHeaven::Get()->IsReady(); }
    // An idle loader alone is not enough: without a scene the answer is false, so a stage waiting
    // for the car cannot pass before the showroom exists.
    bool ShowroomCarReady() override { return FECarHeaven::Get() != nullptr && !FE::FECarLoader::Get().IsLoading(); }
    void DestroyShowroom() override
    {
        // The customization session ends first, so its closing work runs while the scene, if there
        // is one, still exists.
        CustomizationSession::Get().End();
        FECarHeaven::Destroy();
    }
    void SetShowroomCarPosition(const float position[3]) override
    {
        if (FECarHeaven* scene = FECarHeaven::Get())
            scene->SetMarkerPosition(position);
    }
    void GetShowroomPosition(float* x, float* y) override
    {
        // Starts at zero so that both outputs are written even without a scene. The marker's third
        // component is dropped.
        float marker[3] = {};
        if (FECarHeaven* scene = FECarHeaven::Get())
            scene->GetMarkerPosition(marker);
        *x = marker[0];
        *y = marker[1];
    }
    void LoadShowroomCar(int32_t carId) override
    {
        if (FECarHeaven* scene = FECarHeaven::Get())
            scene->ShowCar(carId);
    }
    void LoadFrontEndVault(VaultLoadedCallback callback, void* context) override
    {
        GarageFrontEndVault::Load(callback, context);
    }
    void UnloadFrontEndVault() override { GarageFrontEndVault::Unload(); }
};

void GarageFrame()
{
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->Update(kFrontEndFrameSeconds);
}

GarageSeam gGarageSeam;

// Its constructor does the wiring during static initialisation. gGarageSeam is defined above it in
// the same file and is therefore constructed first; keep that order, because its address is handed
// out here.
struct GarageInstaller {
    GarageInstaller()
    {
        Seam<IGarage>::Install(&gGarageSeam);
        CarPartAttributes::Install();
        // A function pointer lets the data layer build installed parts without including the front
        // end's part classes.
        SetPackagePartBuilder(&PackageSelectablePart::BuildInstalledPart);
        FE::RegisterGarageScreens();
        // From here on the front end reaches the showroom update and the garage flow through these
        // hooks.
        FEGetFlowHooks().showroomUpdate = &GarageFrame;
        FEGetFlowHooks().createGarage = &CreateCarsStateManager;
        FEOptionRows::InstallFlowHooks();
    }
} gGarageInstaller;

} // namespace
