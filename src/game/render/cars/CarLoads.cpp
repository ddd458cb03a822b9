// The render side's car loads: the car render connections ask the car loader for their cars; each
// frame the loader advances, the connections whose cars are ready get their render infos, and each
// loaded car is reported once.
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/RideInfo.h"

#include <cstdio>
#include <unordered_set>

namespace {

struct CarLoads {
    std::unordered_set<uint32_t> reported; // loaded-car ids already reported
    bool indexRead = false;
    bool headersInstalled = false;
};

// The 22 wheel brands with packs of their own.
constexpr const char* kWheelBrands[22] = {"ZAR", "ADO", "AMX", "ARK", "BRN", "CEL", "ENV", "HEX", "IFA", "KIR", "KOR",
                                          "LUX", "OLM", "RAC", "ROX", "SAB", "TID", "TEX", "TOW", "VAL", "WEX", "WOL"};

CarLoads& Loads()
{
    static CarLoads loads;
    return loads;
}

void Report(const CarLoader& loader, const CarLoader::LoadedCar& e)
{
    (void)loader;
    std::printf("cars: %s loaded: %zu model key(s), %zu texture(s), %d vinyl(s), %s\n", e.name.c_str(),
                e.partKeys.size() + e.morphKeys.size(), e.listA.size(), e.vinylsLoaded,
                e.skinComposed ? "vinyls composited into its skin" : "base skin");
}

} // namespace

void CarRenderData::LoadStreamingHeaders()
{
    CarLoads& state = Loads();
    if (state.headersInstalled)
        return;
    // A missing pack opens nothing (LoadPack answers null) and is left out.
    eStreamingPackManager& textures = eTexturePackManager();
    eStreamingPackManager& solids = eSolidPackManager();
    for (const char* name : {"CARS\\TEXTURES.BIN", "CARS\\SPOILER\\TEXTURES.BIN", "CARS\\SEAT\\TEXTURES.BIN",
                             "CARS\\BRAKE\\TEXTURES.BIN", "CARS\\BRAKEROTOR\\TEXTURES.BIN",
                             "CARS\\VINYLS\\LIVERYTEXTURES.BIN"})
        textures.LoadPack(name, nullptr, nullptr, 0, 0);
    char name[64];
    for (const char* brand : kWheelBrands) {
        std::snprintf(name, sizeof name, "CARS\\WHL_%s\\TEXTURES.BIN", brand);
        textures.LoadPack(name, nullptr, nullptr, 0, 0);
    }
    for (const char* pack : {"CARS\\BRAKE\\GEOMETRY.BIN", "CARS\\BRAKEROTOR\\GEOMETRY.BIN", "CARS\\SPOILER\\GEOMETRY.BIN",
                             "CARS\\ROOFSCOOP\\GEOMETRY.BIN", "CARS\\SEAT\\GEOMETRY.BIN"})
        solids.LoadPack(pack, nullptr, nullptr, 0, 0);
    for (const char* brand : kWheelBrands) {
        std::snprintf(name, sizeof name, "CARS\\WHL_%s\\GEOMETRY.BIN", brand);
        solids.LoadPack(name, nullptr, nullptr, 0, 0);
    }
    for (const CarTypeRecord& type : CarPartDatabase::CarTypes())
        if (type.geometryFile[0] != '\0')
            solids.LoadPack(type.geometryFile, nullptr, nullptr, 0, 0);
    solids.WaitUntilLoaded(nullptr);
    textures.WaitUntilLoaded(nullptr);
    if (!state.indexRead) {
        state.indexRead = true;
        CarLoader::Get().ReadVinylIndex();
    }
    state.headersInstalled = true;
}

bool CarRenderData::StreamingHeadersInstalled() { return Loads().headersInstalled; }

void CarRenderData::SetCarLoaderMode(int32_t mode, bool flag) { CarLoader::Get().SetMode(mode, flag ? 1 : 0); }

bool CarRenderData::CarLoaderBusy() { return CarLoader::Get().Busy() == 1; }

void CarRenderData::ReleaseCars()
{
    // Each car render connection holds its own car's reference and gives it back when it goes;
    // the unload lowers what is left once more.
    CarLoader::Get().UnloadAll();
}

void CarRenderData::ServicePendingRenderInfos()
{
    CarLoads& state = Loads();
    CarLoader& loader = CarLoader::Get();
    if (!state.indexRead) {
        state.indexRead = true;
        loader.ReadVinylIndex();
    }
    loader.UpdateFrame();
    // The car render connections whose cars are now loaded get their render info (one a frame).
    VehicleRenderConnection::AttachPending();
    // Each loaded car is reported once (cars sharing a configuration share its entry).
    for (int i = 0; i < VehicleRenderConnection::LiveCount(); ++i) {
        const VehicleRenderConnection* c = VehicleRenderConnection::LiveAt(i);
        if (c->Ride == nullptr || c->Ride->LoaderHandle == 0)
            continue;
        const uint32_t id = uint32_t(c->Ride->LoaderHandle);
        if (!loader.IsLoaded(id) || !state.reported.insert(id).second)
            continue;
        if (const CarLoader::LoadedCar* e = loader.FindEntry(id))
            Report(loader, *e);
    }
}
