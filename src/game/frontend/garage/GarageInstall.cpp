// The garage behind its seam: the showroom scene and its car loader for the game-flow stages, and
// the front end's per-frame showroom update. The first front-end frame that finds the player's
// garage looks it over once (the owned-car list, a customisation session on the current car with
// one choice taken into the cart and then left unbought) and says what it found.
#include "game/data/IData.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarList.h"
#include "game/frontend/garage/IGarage.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/RideInfo.h"

#include <cstdio>

namespace {

constexpr float kFrontEndFrameSeconds = 1.0f / 60.0f;

class GarageSeam final : public IGarage {
public:
    void CreateShowroom() override { FECarHeaven::Create(); }
    bool ShowroomExists() override { return FECarHeaven::Get() != nullptr; }
    bool ShowroomReady() override { return FECarHeaven::Get() != nullptr && FECarHeaven::Get()->IsReady(); }
    bool ShowroomCarReady() override { return FECarHeaven::Get() != nullptr && !FE::FECarLoader::Get().IsLoading(); }
    void DestroyShowroom() override
    {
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
};

// The owned cars in the garage's order and one unbought customisation of the current car; true
// once done (the player's garage exists).
bool VisitGarage()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return false;
    DALVehicleCommands::GetCustomizableCars owned(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    owned.flagMask = 0xF0002;
    owned.minTier = 1;
    owned.Execute();
    FECarListVector list;
    FECarList::CopyRows(owned.results, list, 209);
    FECarList::SortMakeThenTierAscending(list);
    char make[128] = "none";
    if (!list.empty())
        FECarList::AliasedMakeName(list[0].handle, make, sizeof make);

    int32_t car = -1;
    Seam<IData>::Get().GetInt(kValuePlayerCar, &car);
    if (db->GetCarRecord(car) == nullptr)
        car = !list.empty() ? list[0].handle : CarGarage::DefaultCar(*db);
    CustomizationSession& session = CustomizationSession::Get();
    size_t inCart = 0;
    int slot = -1;
    bool inCartOrInstalled = false;
    if (car != -1 && !session.IsActive()) {
        session.Begin(car);
        const RideInfo* ride = session.GetInstalledRide();
        // The first part the car wears, else the first the part database offers for its type.
        for (int s = 0; ride != nullptr && s < kNumCarSlots && slot < 0; ++s) {
            if (const CarPart* part = ride->GetInstalledPart(s)) {
                slot = s;
                StandardSelectablePart(*part, s).Preview(false);
            }
        }
        for (int s = 0; ride != nullptr && s < kNumCarSlots && slot < 0; ++s) {
            CarPart offered;
            if (CarPartDatabase::GetPartByCollection(&offered, "GarageVisit", ride->CarType, s, 0, nullptr)) {
                slot = s;
                StandardSelectablePart(offered, s).Preview(false);
            }
        }
        ShoppingCart::Get().CommitPreview();
        inCart = ShoppingCart::Get().Items().size();
        if (inCart != 0)
            inCartOrInstalled = session.IsInCartOrInstalled(ShoppingCart::Get().Items()[0]->GetPart());
        session.End();
    }
    if (slot < 0)
        std::printf("garage: %zu owned car(s), first make \"%s\"; car %d in a customisation session: its ride "
                    "offers no part, the cart stayed empty; left unbought\n",
                    list.size(), make, car);
    else
        std::printf("garage: %zu owned car(s), first make \"%s\"; car %d in a customisation session: slot %d "
                    "previewed, %zu choice(s) in the cart (%s), left unbought\n",
                    list.size(), make, car, slot, inCart, inCartOrInstalled ? "found in the cart" : "not found");
    return true;
}

void GarageFrame()
{
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->Update(kFrontEndFrameSeconds);
    // Once, from the main menu (the player's garage and the car data are loaded by then).
    static bool visited = false;
    FEManager* root = FEManager::Get();
    if (!visited && root != nullptr && root->GetState() == FEManager::kStateMainMenu)
        visited = VisitGarage();
}

GarageSeam gGarageSeam;

struct GarageInstaller {
    GarageInstaller()
    {
        Seam<IGarage>::Install(&gGarageSeam);
        FEGetFlowHooks().showroomUpdate = &GarageFrame;
    }
} gGarageInstaller;

} // namespace
