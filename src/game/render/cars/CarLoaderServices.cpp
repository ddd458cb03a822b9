// The car loader's default services: the game's solid and texture pack managers and its queued
// file reads.
#include "game/render/cars/CarLoader.h"

#include "game/render/public/ICarRender.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/device/assets/eSolid.h"

#include <new>

namespace {

constexpr int kCarCategory = 0;

struct HeaderWait {
    CarLoaderServices::Done done;
    void* argument;
};

void OnHeaderReady(void* userValue)
{
    auto* wait = static_cast<HeaderWait*>(userValue);
    const HeaderWait copy = *wait;
    delete wait;
    copy.done(copy.argument, true);
}

struct DeferredDone {
    CarLoaderServices::Done done;
    void* argument;
};

void RunDeferredDone(void* p)
{
    auto* d = static_cast<DeferredDone*>(p);
    const DeferredDone copy = *d;
    delete d;
    copy.done(copy.argument, true);
}

// The car packs' headers (and their resident models) are installed by a boot stage; a run that
// went past it without them (the stage is queued only by some boot flows) installs them before the
// first car's models are looked for, so the models are found in their packs.
void InstallCarPacks()
{
    ICarRender& render = Seam<ICarRender>::Get();
    if (!render.StreamingHeadersInstalled())
        render.InstallStreamingHeadersNow();
}

class GameCarLoaderServices final : public CarLoaderServices {
public:
    int64_t FileSize(const char* name) override { return eGetStreamingPackFiles().FileSize(name); }
    bool LoadTexturePack(const char* name, Done done, void* argument) override
    {
        eStreamingPackManager& textures = eTexturePackManager();
        if (textures.FindPack(name) != nullptr) {
            // Already opened (by another owner): its header is there or on its way.
            textures.LoadPack(name, nullptr, nullptr, 0, kCarCategory);
            auto* d = new DeferredDone{done, argument};
            if (!Defer(&RunDeferredDone, d)) {
                delete d;
                return false;
            }
            return true;
        }
        auto* wait = new HeaderWait{done, argument};
        if (textures.LoadPack(name, &OnHeaderReady, wait, 0, kCarCategory) == nullptr) {
            delete wait;
            return false;
        }
        return true;
    }
    void UnloadTexturePack(const char* name) override { eTexturePackManager().UnloadPack(name); }
    int64_t ModelShortfall(const uint32_t* keys, int count, int pool, int fallback) override
    {
        return eSolidPackManager().MeasureShortfall(keys, count, pool, fallback);
    }
    int64_t TextureShortfall(const uint32_t* keys, int count, int pool, int fallback) override
    {
        return eTexturePackManager().MeasureShortfall(keys, count, pool, fallback);
    }
    bool ModelsInMemory(const uint32_t* keys, int count) override
    {
        InstallCarPacks();
        eStreamingPackManager& solids = eSolidPackManager();
        for (int i = 0; i < count; ++i)
            if (solids.FindPackContaining(keys[i]) != nullptr || eFindSolid(keys[i]) == nullptr)
                return false; // streamed from its pack, or not there at all
        return count > 0;
    }
    void RequestModels(const uint32_t* keys, int count, int pool, int fallback, Done done, void* argument) override
    {
        InstallCarPacks();
        eSolidPackManager().RequestResources(keys, count, done, argument, pool, fallback, kCarCategory);
    }
    void ReleaseModels(const uint32_t* keys, int count) override { eSolidPackManager().ReleaseResources(keys, count); }
    void RequestTextures(const uint32_t* keys, int count, int pool, int fallback, Done done, void* argument) override
    {
        eTexturePackManager().RequestResources(keys, count, done, argument, pool, fallback, kCarCategory);
    }
    void ReleaseTextures(const uint32_t* keys, int count) override { eTexturePackManager().ReleaseResources(keys, count); }
    uint8_t* AllocateBlock(size_t bytes, const char*) override
    {
        return static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(16), std::nothrow));
    }
    void FreeBlock(uint8_t* block) override { ::operator delete[](block, std::align_val_t(16)); }
    void ReadFile(const char* name, uint32_t offset, uint32_t size, uint8_t* destination, Done done,
                  void* argument) override
    {
        eGetStreamingPackFiles().Read(name, offset, size, destination, done, argument);
    }
    bool Defer(void (*fn)(void*), void* argument) override { return eGetStreamingPackFiles().Defer(fn, argument); }
    void ServiceBlocking() override { eGetStreamingPackFiles().Service(); }
};

GameCarLoaderServices gGameServices;
CarLoaderServices* gInstalled = nullptr;

} // namespace

void SetCarLoaderServices(CarLoaderServices* services) { gInstalled = services; }
CarLoaderServices& GetCarLoaderServices() { return gInstalled != nullptr ? *gInstalled : gGameServices; }
