// The garage behind its seam: the showroom scene and its car loader for the game-flow stages, the
// front-end vault, the car part collections of the attribute database, and the front end's
// per-frame showroom update. The first front-end frame that finds the player's garage looks it
// over once (the owned-car list, where a career without a car gets its first one; a customisation
// session on an owned car with one choice taken into the cart and then left unbought) and says
// what it found.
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

constexpr float kFrontEndFrameSeconds = 1.0f / 60.0f;
constexpr int32_t kValueCareerCash = 6006;

class GarageSeam final : public IGarage {
public:
    const void* GetPaintStateManager() override { return FE::FEPaintStateManager::Get(); }
    void UpdateChyron() override { FE::UpdateChyron(); }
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
    void LoadFrontEndVault(VaultLoadedCallback callback, void* context) override
    {
        GarageFrontEndVault::Load(callback, context);
    }
    void UnloadFrontEndVault() override { GarageFrontEndVault::Unload(); }
};

// The player's customisable cars, in the garage's make-then-tier order.
FECarListVector OwnedCars()
{
    DALVehicleCommands::GetCustomizableCars owned(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    owned.flagMask = 0xF0002;
    owned.minTier = 1;
    owned.Execute();
    FECarListVector list;
    FECarList::CopyRows(owned.results, list, 209);
    FECarList::SortMakeThenTierAscending(list);
    return list;
}

// The part lists the session's car offers: the standard list of a slot, its body kits and the
// vinyls of a new layer (one line).
void ReportPartLists(int slot)
{
    SelectablePartList parts, kits, vinyls;
    if (slot >= 0)
        StandardSelectablePart::GetPartsList(slot, parts, 0);
    RadazevidiSelectablePart::GetBodyKitList(kits, 0);
    VinylSelectablePart::GetPartsList(0, vinyls, 0, 0, -1);
    int used = 0;
    for (uint32_t id = 0; id < FECodeEntry::kCodes; ++id)
        used += FECodeEntry::IsCodeUsed(id) ? 1 : 0;
    std::printf("garage: part lists: slot %d offers %zu part(s), %zu body kit(s), %zu vinyl(s); %d bonus code(s) used\n",
                slot, parts.Count(), kits.Count(), vinyls.Count(), used);
}

// The vinyl editor on the session's car: the catalogue of a new layer, its first vinyl previewed
// on that layer and moved one "up" step in the showroom camera's view (one line; nothing bought).
void ReportVinylEditor()
{
    CustomizationSession& session = CustomizationSession::Get();
    const int layer = session.GetVinylLayerCount(false);
    SelectablePartList vinyls;
    VinylSelectablePart::GetPartsList(layer, vinyls, 0, 0, -1);
    const size_t listed = vinyls.Count();
    VinylCatalogue::Catalogue catalogue;
    VinylCatalogue::Build(vinyls, &catalogue);
    // The first vinyl the catalogue shows, else (no group has its record) the first it sorted.
    const VinylSelectablePart* first = nullptr;
    for (int group : catalogue.order)
        if (first == nullptr && !catalogue.groups[group].empty())
            first = catalogue.groups[group].front();
    for (const auto& group : catalogue.groups)
        if (first == nullptr && !group.empty())
            first = group.front();
    if (first == nullptr) {
        std::printf("garage: vinyl editor: %zu vinyl(s) listed for layer %d, %zu in a catalogue category (0..39); "
                    "none placed\n",
                    listed, layer, vinyls.Count());
        return;
    }
    auto* placed = static_cast<VinylSelectablePart*>(first->Copy());
    session.PushPreview(0, placed); // the session owns it now
    const FECarHeaven* scene = FECarHeaven::Get();
    const int view = scene != nullptr ? VinylSteps::ViewOfAngle(scene->GetCameraOrbitAngle()) : 3;
    const VinylSteps::Step step = VinylSteps::Lookup(view, 0, VinylSteps::DirectionIndex("up"));
    const VinylTransform before = placed->GetTransform();
    placed->AdjustTransform(step.component, step.sign);
    const VinylTransform after = placed->GetTransform();
    RideInfo ride;
    const bool shown = placed->ApplyToRide(&ride);
    std::printf("garage: vinyl editor: %zu catalogue group(s); vinyl previewed on layer %d, \"up\" in move mode at "
                "view %d moved it from (%d, %d) to (%d, %d)%s; left unbought\n",
                catalogue.order.size(), layer, view, before.x, before.y, after.x, after.y,
                shown ? " on a ride" : "");
    session.ClearPreviewStack(0);
}

// The owned cars in the garage's order and one unbought customisation of the current car; true
// once done (the player's garage exists).
bool VisitGarage()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return false;
    FECarListVector list = OwnedCars();
    int32_t car = -1;
    Seam<IData>::Get().GetInt(kValuePlayerCar, &car);
    // The current career car when the player owns it, else the first owned car.
    const bool owned =
        std::any_of(list.begin(), list.end(), [car](const FECarListEntry& e) { return e.handle == car; });
    if (!owned && !list.empty())
        car = list[0].handle;
    else if (db->GetCarRecord(car) == nullptr)
        car = CarGarage::DefaultCar(*db);
    // A career that owns no car yet gets its first one: a customisable copy of its current car
    // (a preset ride of the garage), which the session then works on; the current career car
    // value is left as it is.
    int32_t given = -1;
    int packageParts = 0;
    if (list.empty() && car != -1) {
        DALVehicleCommands::CreateCustomizableCar create(car, 0, 0, 4);
        create.Execute();
        if (create.newHandle != 0 && db->GetCarRecord(create.newHandle) != nullptr) {
            given = create.newHandle;
            car = given;
            list = OwnedCars();
            // What its record holds installed (its preset ride's package parts among them).
            if (const FECustomizationRecord* record = db->GetCarCustomization(*db->GetCarRecord(given)))
                for (const FEInstalledPart& p : record->data.installedParts)
                    packageParts += p.collectionKey != 0 ? 1 : 0;
        }
    }
    char make[128] = "";
    if (!list.empty())
        FECarList::AliasedMakeName(list[0].handle, make, sizeof make);
    char makeText[160] = "no make name";
    if (make[0] != '\0')
        std::snprintf(makeText, sizeof makeText, "first make \"%s\"", make);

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
        ReportPartLists(slot);
        ReportVinylEditor();
        session.End();
    }
    // What the car's stored record holds: the parts it owns, how many paints are set and the
    // vinyl layers it wears (the first one's vinyl by its index in the car type's vinyl table).
    char stored[160] = "";
    if (const FECarRecord* record = car != -1 ? db->GetCarRecord(car) : nullptr)
        if (const FECustomizationRecord* custom = db->GetCarCustomization(*record)) {
            int paints = 0;
            for (uint8_t set : custom->data.paintSet)
                paints += set != 0 ? 1 : 0;
            const int layers = std::clamp<int>(custom->data.vinylCount, 0, FECustomizationData::kVinylLayers);
            char vinyls[48] = "";
            if (layers > 0)
                std::snprintf(vinyls, sizeof vinyls, ", layer 0 vinyl %d", int(custom->data.vinylLayers[0].vinylIndex));
            std::snprintf(stored, sizeof stored, " (its record: %d owned part(s), %d paint(s) set, %d vinyl layer(s)%s)",
                          db->PartListLength(*custom), paints, layers, vinyls);
        }
    char first[96] = "";
    if (given != -1)
        std::snprintf(first, sizeof first, " (car %d given as the career's first, %d installed part(s))", given,
                      packageParts);
    if (slot < 0)
        std::printf("garage: %zu owned car(s)%s, %s; car %d in a customisation session: its ride offers no part, "
                    "the cart stayed empty; left unbought\n",
                    list.size(), first, makeText, car);
    else
        std::printf("garage: %zu owned car(s)%s, %s; car %d%s in a customisation session: slot %d (%s) previewed, "
                    "%zu choice(s) in the cart (%s), left unbought\n",
                    list.size(), first, makeText, car, stored, slot, GetCarSlotName(slot), inCart,
                    inCartOrInstalled ? "found in the cart" : "not found");
    int32_t cash = 0;
    Seam<IData>::Get().GetInt(kValueCareerCash, &cash);
    std::printf("garage: the career's cash is %d\n", int(cash));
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
        CarPartAttributes::Install();
        SetPackagePartBuilder(&PackageSelectablePart::BuildInstalledPart);
        FE::RegisterGarageScreens();
        FEGetFlowHooks().showroomUpdate = &GarageFrame;
        FEGetFlowHooks().createGarage = &CreateCarsStateManager;
        FEOptionRows::InstallFlowHooks();
    }
} gGarageInstaller;

} // namespace
