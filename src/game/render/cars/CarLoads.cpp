// The render side's car loads: the car loader hears of every vehicle in the world, loads its
// render data and reports each car once it is ready.
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/RideInfo.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace {

struct CarLoad {
    uint32_t id = 0;
    bool reported = false;
    bool seen = false;
};

struct CarLoads {
    std::unordered_map<const IVehicle*, CarLoad> loads;
    std::unordered_set<uint32_t> refused; // vehicle keys the loader refused (asked once)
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
    CarLoader& loader = CarLoader::Get();
    for (auto& [vehicle, load] : Loads().loads)
        loader.Release(load.id);
    Loads().loads.clear();
    // Each car above gave back its own reference; the unload lowers what is left once more.
    loader.UnloadAll();
}

void CarRenderData::ServicePendingRenderInfos()
{
    CarLoads& state = Loads();
    CarLoader& loader = CarLoader::Get();
    for (auto& [vehicle, load] : state.loads)
        load.seen = false;
    const int count = VehicleList::Count(VEHICLE_ALL);
    for (int i = 0; i < count; ++i) {
        const IVehicle* vehicle = VehicleList::At(VEHICLE_ALL, i);
        if (vehicle == nullptr)
            continue;
        auto it = state.loads.find(vehicle);
        if (it != state.loads.end()) {
            it->second.seen = true;
            continue;
        }
        const uint32_t key = vehicle->GetVehicleKey();
        if (state.refused.count(key) != 0)
            continue;
        if (!state.indexRead) {
            state.indexRead = true;
            loader.ReadVinylIndex();
        }
        RideInfo* ride = CreateRideInfo(key, nullptr);
        const uint32_t id = ride != nullptr ? loader.RequestLoad(*ride) : 0;
        if (ride != nullptr)
            DestroyRideInfo(ride);
        if (id == 0) {
            state.refused.insert(key);
            continue;
        }
        state.loads[vehicle] = CarLoad{id, false, true};
    }
    for (auto it = state.loads.begin(); it != state.loads.end();) {
        if (!it->second.seen) {
            loader.Release(it->second.id);
            it = state.loads.erase(it);
            continue;
        }
        ++it;
    }
    loader.UpdateFrame();
    // The car render connections whose cars are now loaded get their render info (one a frame).
    VehicleRenderConnection::AttachPending();
    for (auto& [vehicle, load] : state.loads)
        if (!load.reported && loader.IsLoaded(load.id)) {
            load.reported = true;
            // Cars sharing a configuration share its entry: reported once.
            if (state.reported.insert(load.id).second)
                if (const CarLoader::LoadedCar* e = loader.FindEntry(load.id))
                    Report(loader, *e);
        }
}
