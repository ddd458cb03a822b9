// The render side's car loads: the car render connections ask the car loader for their cars; each
// frame the loader advances, the connections whose cars are ready get their render infos, and each
// loaded car is reported once.
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPlateFiles.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/RideInfo.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/services/FileQueue.h"
#include "host/Fatal.h"

#include <cstdio>
#include <unordered_set>

namespace {

struct CarLoads {
    std::unordered_set<uint32_t> reported; // loaded-car ids already reported
    bool indexRead = false;
    bool headersInstalled = false;
    // The boot image of the car packs' headers: asked for, arrived (or given up), and while it is
    // added to the file layer, its block.
    bool imageStarted = false;
    bool imageDone = false;
    void* image = nullptr;
    size_t imageSize = 0;
};

// A memory-file image (a resident group of the file layer) with the headers of the car packs, so
// that the boot reads them from memory; it is held only while the packs' headers load.
constexpr const char* kCarHeadersImage = "Global\\CarHeadersMemoryFile.bin";
constexpr uint32_t kCarHeadersImageFlags = 0x1040;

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

// The image has been read (status 0) or its read failed: it is added to the file layer when it
// holds what it claims; otherwise it is freed and the packs' headers are read from their files.
void OnCarHeadersImageRead(void* argument, int32_t status)
{
    (void)argument;
    CarLoads& state = Loads();
    state.imageDone = true;
    if (state.image == nullptr)
        return;
    const bool read = status == 0;
    if (!read || !bAddResidentGroup(state.image, state.imageSize, kCarHeadersImage)) {
        host::Reportf("%s: %s; the car packs' headers are read from their files", kCarHeadersImage,
                      read ? "no memory-file image" : "the read failed");
        bFree(state.image);
        state.image = nullptr;
    }
}

} // namespace

void CarRenderData::LoadStreamingHeaders()
{
    CarLoads& state = Loads();
    if (state.headersInstalled || state.imageStarted)
        return;
    state.imageStarted = true;
    const int size = bFileSize(kCarHeadersImage);
    if (size <= 0) {
        host::Reportf("%s: %s; the car packs' headers are read from their files", kCarHeadersImage,
                      size < 0 ? "missing" : "empty");
        state.imageDone = true;
        return;
    }
    state.image = bMalloc(size_t(size), kCarHeadersImageFlags, 0);
    if (state.image == nullptr) {
        host::Reportf("%s: no memory for its %d bytes; the car packs' headers are read from their files",
                      kCarHeadersImage, size);
        state.imageDone = true;
        return;
    }
    state.imageSize = size_t(size);
    // A read the queue refuses completes at once with an error.
    QueueFileRead(state.image, kCarHeadersImage, 0, uint32_t(size), &OnCarHeadersImageRead, nullptr);
}

bool CarRenderData::FinishStreamingHeaders()
{
    CarLoads& state = Loads();
    if (state.headersInstalled)
        return true;
    if (!state.imageStarted)
        LoadStreamingHeaders();
    if (!state.imageDone)
        return false;
    // A missing pack opens nothing (LoadPack answers null) and is left out. The packs the image
    // holds are counted: their headers are read from memory.
    eStreamingPackManager& textures = eTexturePackManager();
    eStreamingPackManager& solids = eSolidPackManager();
    int fromImage = 0, fromFiles = 0;
    auto load = [&](eStreamingPackManager& manager, const char* name) {
        const bool inImage = state.image != nullptr && bFindResidentFile(name, nullptr, nullptr);
        if (manager.LoadPack(name, nullptr, nullptr, 0, 0) != nullptr)
            ++(inImage ? fromImage : fromFiles);
    };
    for (const char* name : {"CARS\\TEXTURES.BIN", "CARS\\SPOILER\\TEXTURES.BIN", "CARS\\SEAT\\TEXTURES.BIN",
                             "CARS\\BRAKE\\TEXTURES.BIN", "CARS\\BRAKEROTOR\\TEXTURES.BIN",
                             "CARS\\VINYLS\\LIVERYTEXTURES.BIN"})
        load(textures, name);
    char name[64];
    for (const char* brand : kWheelBrands) {
        std::snprintf(name, sizeof name, "CARS\\WHL_%s\\TEXTURES.BIN", brand);
        load(textures, name);
    }
    // The licence plates' two files are read whole and stay resident (their read completes in a
    // later service of the file queue).
    QueueCarPlateFiles();
    for (const char* pack : {"CARS\\BRAKE\\GEOMETRY.BIN", "CARS\\BRAKEROTOR\\GEOMETRY.BIN", "CARS\\SPOILER\\GEOMETRY.BIN",
                             "CARS\\ROOFSCOOP\\GEOMETRY.BIN", "CARS\\SEAT\\GEOMETRY.BIN"})
        load(solids, pack);
    for (const char* brand : kWheelBrands) {
        std::snprintf(name, sizeof name, "CARS\\WHL_%s\\GEOMETRY.BIN", brand);
        load(solids, name);
    }
    for (const CarTypeRecord& type : CarPartDatabase::CarTypes())
        if (type.geometryFile[0] != '\0')
            load(solids, type.geometryFile);
    solids.WaitUntilLoaded(nullptr);
    textures.WaitUntilLoaded(nullptr);
    std::printf("cars: %d car pack header(s) loaded, %d of them from %s\n", fromImage + fromFiles, fromImage,
                kCarHeadersImage);
    if (state.image != nullptr) {
        bRemoveAndFreeResidentGroup(state.image);
        state.image = nullptr;
    }
    if (!state.indexRead) {
        state.indexRead = true;
        CarLoader::Get().ReadVinylIndex();
    }
    state.headersInstalled = true;
    return true;
}

void CarRenderData::InstallStreamingHeadersNow()
{
    // The image's read is waited for here (the caller cannot go on without the packs' headers).
    LoadStreamingHeaders();
    for (int round = 0; !FinishStreamingHeaders() && round < 1000; ++round)
        ServiceQueuedFilesUntilIdle();
    if (!Loads().headersInstalled) {
        // The read never completed: the headers are read from the files.
        Loads().imageDone = true;
        FinishStreamingHeaders();
    }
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
