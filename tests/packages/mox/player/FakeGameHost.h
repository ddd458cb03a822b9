/*
 * Stands in for the game and its asset system. A load request looks up a prepared movie image,
 * builds a package from it and passes the callback to PackageWorld::Answer, which runs it on the
 * spot or queues it; asset requests take the same path. Textures, geometry and strings are small
 * objects that remember what was done to them, and the world logs their creation. Objects are made
 * with AuxNew and destroyed with AuxDestroy. The world and the game must outlive what was made
 * through them.
 */
#pragma once
// A fake game for the auxiliary runtime: the game interface with two counting allocators (every
// block checked on free, so a leak or a foreign free fails the test), and the host factories of
// movie packages (made by the movie-image writer), textures, geometry, strings and fonts. Package
// and asset answers come at once or wait until the test releases them (possibly from another
// thread).
#include "packages/mox/player/MoxAuxCore.h"
#include "packages/mox/player/MoxAuxPackages.h"
#include "packages/mox/player/MoxLayoutRequest.h"

#include "formats/mox/MovieImageWriter.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace moxtest {

using namespace Qv::moxaux::runtime;

// A mutex guards the block map, since allocations and frees may come from different threads. The
// destructor takes no lock, so other threads must be finished with the allocator by then.
class CountingAllocator : public Qv::Allocator::ICoreAllocator {
public:
    ~CountingAllocator() override
    {
        // Each remaining block is reported under the name given at allocation, then freed so that
        // the test process itself does not leak.
        for (auto& [block, name] : mBlocks) {
            ADD_FAILURE() << "block left: " << name;
            std::free(block);
        }
    }
    // Forwards to the shorter overload, so blocks from both are tracked in one map; the last two
    // arguments have no effect.
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned, unsigned) override
    {
        return Alloc(size, name, flags);
    }
    void* Alloc(size_t size, const char* name, unsigned) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        void* block = std::malloc(size ? size : 1);
        // A null name is stored as an empty string, because a std::string cannot be built from
        // null.
        mBlocks[block] = name ? name : "";
        return block;
    }
    // The size argument is ignored; what is checked is whether the block came from this very
    // allocator. Null is accepted.
    void Free(void* block, size_t) override
    {
        if (!block)
            return;
        std::lock_guard<std::mutex> hold(mMutex);
        auto it = mBlocks.find(block);
        if (it == mBlocks.end()) {
            ADD_FAILURE() << "free of a block this allocator never gave out";
            return;
        }
        mBlocks.erase(it);
        std::free(block);
    }
    size_t Live()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mBlocks.size();
    }

private:
    std::mutex mMutex;
    std::map<void*, std::string> mBlocks;
};

class FakeGame : public IGame {
public:
    void Assert(const char* expression, const char*, int32_t) override { asserts.push_back(expression); }
    void DebugPrint(const char* format, va_list args) override
    {
        // Output beyond 1023 characters is cut.
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        prints.push_back(line);
    }
    float GetStageWidth() override { return 640; }
    float GetStageHeight() override { return 480; }
    Qv::Allocator::ICoreAllocator* GetAllocator(int32_t kind) override
    {
        // Any other kind gets null.
        return kind == kAllocatorAuxiliary ? &aux : kind == kAllocatorRuntime ? &runtime : nullptr;
    }

    // Two separate objects, so a block taken from one and returned to the other fails as a foreign
    // free.
    CountingAllocator aux, runtime;
    std::vector<std::string> asserts, prints;
};

// ---- packages ----

constexpr uint32_t kImageId = 1, kConstantId = 2;

// Character assets are numbered from 100, clear of the image and constant IDs: index 7 becomes
// 107.
class FakeIds : public IAssetIdTable {
public:
    uint32_t GetImageAssetId() override { return kImageId; }
    uint32_t GetConstantAssetId() override { return kConstantId; }
    uint32_t GetCharacterAssetId(uint32_t index) override { return 100 + index; }
};

class FakePackage;

// Holds its own copy of the bytes, so the pointer from GetData is good for as long as the asset
// lives.
class FakeAsset : public IAsset {
public:
    FakeAsset(FakePackage* package, uint32_t id, std::vector<uint8_t> bytes)
        : mPackage(package), mId(id), mBytes(std::move(bytes))
    {
    }
    const uint8_t* GetData() override { return mBytes.data(); }
    size_t GetSize() override { return mBytes.size(); }
    uint32_t GetId() override { return mId; }
    IAssetPackage* GetPackage() override;
    FakePackage* mPackage;
    uint32_t mId;
    std::vector<uint8_t> mBytes;
};

class PackageWorld;

// Takes a copy of the image, so replacing the movie in the world later does not change a package
// that is already loaded.
class FakePackage : public IAssetPackage {
public:
    FakePackage(PackageWorld* world, std::string name, const nrtools::MovieImage& image)
        : world(world), name(std::move(name)), image(image)
    {
    }
    void Release() override;
    void GetAsset(uint32_t id, IAsset** out) override;
    void RequestAsset(uint32_t id, IAssetLoadedCallback* callback) override;
    IAssetIdTable* GetIdTable() override { return &ids; }

    PackageWorld* world;
    std::string name;
    nrtools::MovieImage image;
    FakeIds ids;
    // Assets given out by GetAsset, which the package destroys in Release. Those from RequestAsset
    // are not in this list.
    std::vector<FakeAsset*> characterAssets;
};

// Defined here because converting to the base class pointer needs the full definition of
// FakePackage.
inline IAssetPackage* FakeAsset::GetPackage() { return mPackage; }

class FakeTexture : public ITexture {
public:
    void SetFlag(uint32_t word) override { flag = word; }
    // Stays 99 until SetFlag is called, which lets a test tell an untouched texture from one set
    // to 0.
    uint32_t flag = 99;
    std::string from;
};

class FakeGeometry : public IGeometry {
public:
    void SetFlag(uint32_t word) override { flag = word; }
    bool UsesTextures() override { return usesTextures; }
    void SetTextureTable(TextureTable* t) override { table = t; }
    void Draw(const BaseRenderParams& params) override;
    uint32_t flag = 99;
    bool usesTextures = false;
    TextureTable* table = nullptr;
    std::string from;
};

// The count starts at 0, so whoever keeps the string has to call AddRef first; the matching
// Release then brings it back to 0 and destroys the object.
class FakeString : public IString {
public:
    void Draw(const BaseRenderParams&) override {}
    void AddRef() override { ++refs; }
    void Release() override
    {
        if (--refs == 0)
            AuxDestroy(this);
    }
    int refs = 0;
};

// The host's packages, factories and their logs.
class PackageWorld : public IAssetPackageFactory, public ITextureFactory, public IGeometryFactory,
                     public StringFactory, public IFontFactory {
public:
    const char* GetTypeName() const override { return "PackageWorld"; }

    // Adding a name again replaces the earlier image for later loads.
    void Add(const std::string& name, const nrtools::MovieDescription& d) { movies[name] = nrtools::WriteMovieImage(d); }

    // Answers run at once, or wait in `later` until RunLater (on any thread), which runs those of
    // one package (all for an empty name) and returns how many ran.
    void Answer(const std::string& package, std::function<void()> answer)
    {
        // The callback runs inside the request, before the request returns to its caller, and
        // without the mutex held.
        if (answerAtOnce) {
            answer();
            return;
        }
        std::lock_guard<std::mutex> hold(mutex);
        later.push_back({package, std::move(answer)});
    }
    int RunLater(const std::string& package = "")
    {
        // Answers are moved out under the lock and run after it is released. A callback may
        // request something more, which locks the same non-recursive mutex in Answer. What it
        // queues that way waits for the next RunLater call, so loading a package and then its
        // assets can take several calls.
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> hold(mutex);
            for (auto it = later.begin(); it != later.end();) {
                if (package.empty() || it->first == package) {
                    run.push_back(std::move(it->second));
                    // erase returns the following element, so this branch must not advance the
                    // iterator again.
                    it = later.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& f : run)
            f();
        return int(run.size());
    }

    void LoadPackage(const char* name, IAssetPackageLoadedCallback* callback) override
    {
        log.push_back(std::string("LoadPackage ") + name);
        auto it = movies.find(name);
        // The package is built when it is requested, not when the answer runs; an answer that is
        // dropped would leave it without an owner. An unknown name is answered with a null
        // package, and the second argument is 0 either way.
        FakePackage* package = it == movies.end() ? nullptr : AuxNew<FakePackage>("FakePackage", this, name, it->second);
        Answer(name, [callback, package] { callback->OnPackageLoaded(package, 0); });
    }
    void SetText(const char*) override {}
    void ClearText() override {}

    ITexture* CreateTexture(IAsset* asset) override
    {
        auto* t = AuxNew<FakeTexture>("FakeTexture");
        t->from = Describe(asset);
        log.push_back("CreateTexture " + t->from);
        return t;
    }
    IGeometry* CreateGeometry(IAsset* asset) override
    {
        auto* g = AuxNew<FakeGeometry>("FakeGeometry");
        g->from = Describe(asset);
        // Copied at creation, so changing the setting affects geometry made afterwards and not
        // what already exists.
        g->usesTextures = geometryUsesTextures;
        log.push_back("CreateGeometry " + g->from);
        return g;
    }
    IString* CreateString(const MoxLayoutRequest*, IFont* font) override
    {
        // Records whether a font was passed, not which one.
        log.push_back(font ? "CreateString font" : "CreateString");
        return AuxNew<FakeString>("FakeString");
    }
    // The same font for any request. It belongs to the world and is not to be destroyed by the
    // caller.
    IFont* GetFont(const MoxLayoutRequest*) override { return &font; }

    // Gives the text used in the log and in `from`: asset 107 of package "lib" is "lib:107", and a
    // null asset is "none". The cast relies on assets being FakeAsset objects.
    static std::string Describe(IAsset* asset)
    {
        if (!asset)
            return "none";
        auto* a = static_cast<FakeAsset*>(asset);
        return a->mPackage->name + ":" + std::to_string(a->mId);
    }

    std::map<std::string, nrtools::MovieImage> movies;
    std::map<std::string, int32_t> failAsset; // package name -> asset id answered with -1
    bool answerAtOnce = true;
    bool geometryUsesTextures = false;
    std::vector<std::string> log;
    // Package name and pending answer, in the order of the requests; RunLater keeps that order
    // among those it picks.
    std::vector<std::pair<std::string, std::function<void()>>> later;
    // Guards `later` alone.
    std::mutex mutex;
    IFont font;
    int32_t packagesReleased = 0;
};

// There is no reference count: a single call ends the package and the assets from GetAsset.
// Pointers to either must not be used afterwards.
inline void FakePackage::Release()
{
    ++world->packagesReleased;
    for (FakeAsset* a : characterAssets)
        AuxDestroy(a);
    AuxDestroy(this);
}

// Answers immediately, whatever answerAtOnce says. Each call makes a new asset without data, even
// for an ID asked before, and the package keeps ownership.
inline void FakePackage::GetAsset(uint32_t id, IAsset** out)
{
    auto* asset = AuxNew<FakeAsset>("FakeAsset", this, id, std::vector<uint8_t>{});
    characterAssets.push_back(asset);
    *out = asset;
}

inline void FakePackage::RequestAsset(uint32_t id, IAssetLoadedCallback* callback)
{
    // Any ID other than the image's gets the constants.
    std::vector<uint8_t> bytes = id == kImageId ? image.image : image.constants;
    auto fail = world->failAsset.find(name);
    // One failing ID per package name. With failAsset["lib"] = 2, the constants of "lib" fail
    // while its image still loads.
    const bool failed = fail != world->failAsset.end() && uint32_t(fail->second) == id;
    // A failure is delivered as a null asset together with -1. On success the asset is left to the
    // receiver of the callback, since the package does not record it.
    FakeAsset* asset = failed ? nullptr : AuxNew<FakeAsset>("FakeAsset", this, id, std::move(bytes));
    world->Answer(name, [callback, asset, failed] { callback->OnAssetLoaded(asset, failed ? -1 : 0); });
}

inline void FakeGeometry::Draw(const BaseRenderParams&) {}

} // namespace moxtest
