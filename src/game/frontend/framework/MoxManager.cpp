#include "game/frontend/framework/MoxManager.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/frame/FrameTick.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEHostMemory.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FEMovieArt.h"
#include "game/frontend/framework/FETimer.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "host/DebugOutput.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxAnimationTarget.h"
#include "packages/mox/player/MoxAuxCore.h"
#include "packages/mox/player/MoxAuxPackages.h"
#include "packages/mox/player/MoxLayoutRequest.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/zt/filesys/BigView.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace Qv::moxaux::runtime;

namespace {

MoxManager* gManager = nullptr;
float gUIFrameTime = 0.0f;
int32_t gFrontEndModeValue = 0;
int32_t gSecondViewMode = 0;

// ---- memory ----

class HostAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    explicit HostAllocator(const char* label) : mLabel(label) {}
    void* Alloc(size_t size, const char* name, unsigned, unsigned alignment, unsigned) override
    {
        // The host's blocks are 16-byte aligned; a larger alignment is refused.
        return alignment <= 16 ? FEHostMemory::Alloc(size, name ? name : mLabel) : nullptr;
    }
    void* Alloc(size_t size, const char* name, unsigned) override { return FEHostMemory::Alloc(size, name ? name : mLabel); }
    void Free(void* block, size_t) override { FEHostMemory::Free(block); }

private:
    const char* mLabel;
};

HostAllocator gAuxAllocator("MoxAux");
HostAllocator gRuntimeAllocator("MoxRuntime");

// ---- the game interface ----

class HostGame final : public IGame {
public:
    void Assert(const char* expression, const char* path, int32_t line) override
    {
        mAsserts.fetch_add(1);
        char text[512];
        std::snprintf(text, sizeof text, "nightrun: UI runtime assertion \"%.200s\" (%.200s:%d); play goes on\n",
                      expression ? expression : "?", path ? path : "?", int(line));
        host::DebugOutput(text);
    }
    void DebugPrint(const char* format, va_list args) override
    {
        if (format == nullptr)
            return;
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        host::DebugOutput(text);
    }
    float GetStageWidth() override { return MoxManager::kStageWidth; }
    float GetStageHeight() override { return MoxManager::kStageHeight; }
    Qv::Allocator::ICoreAllocator* GetAllocator(int32_t kind) override
    {
        return kind == kAllocatorAuxiliary ? &gAuxAllocator : kind == kAllocatorRuntime ? &gRuntimeAllocator : nullptr;
    }
    uint32_t Asserts() const { return mAsserts.load(); }

private:
    std::atomic<uint32_t> mAsserts{0};
};

HostGame gGame;

// ---- movie packages ----
//
// A movie package is a BIG archive (named form) holding the entries "image" (the movie image),
// "constants" (its constant table) and, for characters whose bitmap or shape the host draws, "c<index>".
// Asset ids: 1 the image, 2 the constants, 0x100 + index a character.

// How long an update waits for the render thread to draw the UI of the frames before it (a render
// thread that dropped the frame never does). With fixed frames the run draws the same on any
// machine only if no frame's drawing is given up, so a busy machine is waited for much longer.
constexpr uint32_t kRenderWaitMs = 1000;
constexpr uint32_t kFixedFrameRenderWaitMs = 60000;
constexpr uint32_t kImageAsset = 1;
constexpr uint32_t kConstantAsset = 2;
constexpr uint32_t kCharacterAssetBase = 0x100;

class MoviePackage;

class PackageAsset final : public IAsset {
public:
    PackageAsset(MoviePackage* package, uint32_t id, const uint8_t* data, size_t size);
    ~PackageAsset() override;
    const uint8_t* GetData() override { return mData; }
    size_t GetSize() override { return mSize; }
    uint32_t GetId() override { return mId; }
    IAssetPackage* GetPackage() override;

private:
    MoviePackage* mPackage;
    uint32_t mId;
    const uint8_t* mData;
    size_t mSize;
};

class MoviePackage final : public IAssetPackage, public IAssetIdTable {
public:
    MoviePackage(std::string name, uint8_t* bytes, size_t size) : mName(std::move(name)), mBytes(bytes), mSize(size) {}
    ~MoviePackage() override
    {
        for (PackageAsset* a : mCharacterAssets)
            AuxDestroy(a);
        bFree(mBytes);
    }
    const char* GetTypeName() const override { return "IAssetPackage"; }

    void AddRef() { mRefs.fetch_add(1); }
    void Release() override
    {
        if (mRefs.fetch_sub(1) == 1)
            AuxDestroy(this);
    }
    void GetAsset(uint32_t id, IAsset** out) override
    {
        if (out == nullptr)
            return;
        *out = nullptr;
        std::lock_guard<std::mutex> hold(mMutex);
        for (PackageAsset* a : mCharacterAssets)
            if (a->GetId() == id) {
                *out = a;
                return;
            }
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!Entry(id, &data, &size))
            return;
        // Character assets belong to the package; it keeps them until it goes.
        auto* asset = AuxNew<PackageAsset>("PackageAsset", nullptr, id, data, size);
        if (asset == nullptr)
            return;
        mCharacterAssets.push_back(asset);
        *out = asset;
    }
    void RequestAsset(uint32_t id, IAssetLoadedCallback* callback) override
    {
        if (callback == nullptr)
            return;
        const uint8_t* data = nullptr;
        size_t size = 0;
        PackageAsset* asset = nullptr;
        if (Entry(id, &data, &size))
            asset = AuxNew<PackageAsset>("PackageAsset", this, id, data, size);
        callback->OnAssetLoaded(asset, asset != nullptr ? 0 : -1);
    }
    IAssetIdTable* GetIdTable() override { return this; }

    uint32_t GetImageAssetId() override { return kImageAsset; }
    uint32_t GetConstantAssetId() override { return kConstantAsset; }
    uint32_t GetCharacterAssetId(uint32_t characterIndex) override { return kCharacterAssetBase + characterIndex; }

    const std::string& Name() const { return mName; }

    // True when the archive holds an entry for the asset id, lying wholly inside the file.
    bool Entry(uint32_t id, const uint8_t** data, size_t* size) const
    {
        char name[32];
        if (id == kImageAsset)
            std::snprintf(name, sizeof name, "image");
        else if (id == kConstantAsset)
            std::snprintf(name, sizeof name, "constants");
        else if (id >= kCharacterAssetBase)
            std::snprintf(name, sizeof name, "c%u", unsigned(id - kCharacterAssetBase));
        else
            return false;
        zt::core::BigView view(mBytes, mSize);
        uint64_t offset = 0, length = 0;
        if (view.GetFormat() != zt::core::BigView::kNamed || view.FindEntry(name, &offset, &length) == nullptr)
            return false;
        if (offset > mSize || length > mSize - offset)
            return false;
        *data = mBytes + offset;
        *size = size_t(length);
        return true;
    }

private:
    std::string mName;
    uint8_t* mBytes;
    size_t mSize;
    std::atomic<int32_t> mRefs{1};
    std::mutex mMutex;
    std::vector<PackageAsset*> mCharacterAssets;
};

PackageAsset::PackageAsset(MoviePackage* package, uint32_t id, const uint8_t* data, size_t size)
    : mPackage(package), mId(id), mData(data), mSize(size)
{
    // An image or constant asset keeps its package alive; a character asset is the package's own.
    if (mPackage != nullptr)
        mPackage->AddRef();
}

PackageAsset::~PackageAsset()
{
    if (mPackage != nullptr)
        mPackage->Release();
}

IAssetPackage* PackageAsset::GetPackage() { return mPackage; }

// True for a package name that stays inside the movie folder: letters, digits, '_' and '-', at
// most 63 characters.
bool SafePackageName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    size_t n = 0;
    for (const char* p = name; *p != '\0'; ++p, ++n) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (n >= 63 || !(std::isalnum(c) || c == '_' || c == '-'))
            return false;
    }
    return true;
}

// The names a host's packages were loaded (or failed to load) under.
struct PackageLoads {
    mutable std::mutex mutex;
    std::vector<std::string> loaded;
    std::vector<std::string> failed;

    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex);
        loaded.clear();
        failed.clear();
    }
    void Note(const std::string& name, bool ok)
    {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<std::string>& list = ok ? loaded : failed;
        for (const std::string& n : list)
            if (n == name)
                return;
        list.push_back(name);
    }
    bool Was(const std::string& name, bool ok) const
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const std::string& n : ok ? loaded : failed)
            if (n == name)
                return true;
        return false;
    }
    // A package read well whose movie the runtime then refused: it counts as failed.
    void Refuse(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            loaded.erase(std::remove(loaded.begin(), loaded.end(), name), loaded.end());
        }
        Note(name, false);
    }
};

// Says on standard error that a movie package cannot be loaded, and why; its screen goes on
// without the movie.
void SayPackageFailed(const std::string& name, const char* why)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "nightrun: UI movie package \"%.63s\" cannot be loaded: %s%.63s.BIG %s; its screen shows without it\n",
                  name.c_str(), MoxManager::kMovieFolder, name.c_str(), why);
    host::DebugOutput(text);
}

// Reads a package through the file system; null (with why) when the name is unsafe, the file is
// missing, it is no named archive, its image runs past its end, its check value does not match
// its bytes or its image is not laid out for the runtime.
MoviePackage* ReadPackage(const char* name, const char** why)
{
    *why = "its name is refused";
    if (!SafePackageName(name))
        return nullptr;
    std::string path = std::string(MoxManager::kMovieFolder) + name + ".BIG";
    int size = 0;
    void* bytes = bGetFile(path.c_str(), &size, 0);
    *why = "is missing";
    if (bytes == nullptr)
        return nullptr;
    zt::core::BigView view(bytes, size_t(size));
    if (view.GetFormat() != zt::core::BigView::kNamed) {
        *why = "is damaged (no named archive)";
        bFree(bytes);
        return nullptr;
    }
    // A package cut short (or whose directory points past its end) holds no whole movie image.
    uint64_t offset = 0, length = 0;
    if (view.FindEntry("image", &offset, &length) == nullptr || offset > uint64_t(size) ||
        length > uint64_t(size) - offset) {
        *why = "is damaged (its movie image is missing or runs past the end of the file)";
        bFree(bytes);
        return nullptr;
    }
    // The check value: the archive's last four bytes, the CRC-32 of every byte before them. A
    // package whose bytes changed anywhere (directory, image, constants, assets) is refused before
    // the runtime reads any of it.
    uint64_t checkOffset = 0, checkLength = 0;
    if (view.FindEntry("check", &checkOffset, &checkLength) == nullptr || checkLength != 4 || size < 4 ||
        checkOffset != uint64_t(size) - 4) {
        *why = "is damaged (it carries no check value at its end)";
        bFree(bytes);
        return nullptr;
    }
    const uint8_t* tail = static_cast<const uint8_t*>(bytes) + (size - 4);
    const uint32_t stored = uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24;
    if (bCrc32(bytes, size - 4, 0xFFFFFFFFu) != stored) {
        *why = "is damaged (its bytes do not match its check value)";
        bFree(bytes);
        return nullptr;
    }
    // An image this runtime cannot read at all (not laid out for it) is refused here, named,
    // rather than reported by the runtime as an assertion.
    const uint8_t* image = static_cast<const uint8_t*>(bytes) + offset;
    if (!MoxAnimation::IsBuiltForDecoupling(image, size_t(length)) || !MoxAnimation::CheckCorrectPtrSize(image, size_t(length))) {
        *why = "is damaged (its movie image is not one the UI runtime reads)";
        bFree(bytes);
        return nullptr;
    }
    *why = "";
    MoviePackage* package = AuxNew<MoviePackage>("MoviePackage", name, static_cast<uint8_t*>(bytes), size_t(size));
    if (package == nullptr)
        bFree(bytes);
    return package;
}

class PackageFactory final : public IAssetPackageFactory {
public:
    void LoadPackage(const char* name, IAssetPackageLoadedCallback* callback) override
    {
        const char* why = "";
        MoviePackage* package = ReadPackage(name, &why);
        const std::string n = name != nullptr ? name : "";
        if (package != nullptr && !loads.Was(n, true)) {
            char text[160];
            std::snprintf(text, sizeof text, "nightrun: UI host: movie package \"%.63s\" in\n", n.c_str());
            host::DebugOutput(text);
        }
        loads.Note(n, package != nullptr);
        if (package == nullptr) {
            // Said each time: the screen goes on without its movie.
            SayPackageFailed(n, why);
        } else {
            // The runtime reads the image at a later update; the host then asks whether it took it.
            std::lock_guard<std::mutex> hold(loads.mutex);
            awaiting.push_back({n, 0});
        }
        if (callback != nullptr)
            callback->OnPackageLoaded(package, 0);
        else if (package != nullptr)
            package->Release();
    }
    void SetText(const char* text) override { mText = text != nullptr ? text : ""; }
    void ClearText() override { mText.clear(); }

    PackageLoads loads;
    // Packages handed to the runtime whose movie it has not yet taken or refused, with the
    // updates since (guarded by the loads' mutex).
    struct Awaiting {
        std::string name;
        int updates;
    };
    std::vector<Awaiting> awaiting;

private:
    std::string mText;
};

// ---- textures, geometry, strings ----

// Says once per character that a movie's bitmap or shape art cannot be used, and why.
void SayArtRefused(const char* what, uint32_t assetId, const char* why)
{
    static std::mutex lock;
    static std::vector<uint32_t> said;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(said.begin(), said.end(), assetId) != said.end())
            return;
        said.push_back(assetId);
    }
    char text[200];
    std::snprintf(text, sizeof text, "nightrun: UI host: a movie's %s (package entry %u) draws without its art: %s\n", what,
                  unsigned(assetId), why);
    host::DebugOutput(text);
}

// A movie bitmap: the texture its package entry names (by key in the texture packs).
class HostTexture final : public ITexture {
public:
    explicit HostTexture(IAsset* asset)
    {
        if (asset == nullptr)
            return;
        mId = asset->GetId();
        const char* why = "";
        mKey = FEMovieArt::ReadBitmap(asset->GetData(), asset->GetSize(), &why);
        if (mKey == 0)
            SayArtRefused("bitmap", mId, why);
    }
    void SetFlag(uint32_t word) override { mFlag = word; }
    uint32_t Key() const { return mKey; }
    uint32_t mId = 0;
    uint32_t mFlag = 0;

private:
    uint32_t mKey = 0;
};

// The runtime's colour words keep red in bits 0-7 and blue in bits 16-23; the draw list's are ARGB.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// A movie shape: its fills from its package entry, drawn through the shape's transform and colour
// transform, its bitmap fills with the textures the movie's texture table holds for them.
class HostGeometry final : public IGeometry {
public:
    explicit HostGeometry(IAsset* asset)
    {
        if (asset == nullptr)
            return;
        mId = asset->GetId();
        const char* why = "";
        if (!FEMovieArt::ReadShape(asset->GetData(), asset->GetSize(), &mFills, &why))
            SayArtRefused("shape", mId, why);
        for (const FEMovieArt::Fill& f : mFills)
            mUsesTextures = mUsesTextures || f.kind == FEMovieArt::kBitmap;
    }
    void SetFlag(uint32_t word) override { mFlag = word; }
    bool UsesTextures() override { return mUsesTextures; }
    void SetTextureTable(TextureTable* table) override { mTable = table; }
    void Draw(const BaseRenderParams& params) override
    {
        FEMovieArt::Placement placement;
        if (params.pDrawState != nullptr)
            placement.matrix = params.pDrawState->state.matrix;
        placement.tint = [&params](uint32_t argb) {
            uint32_t word = SwapRedBlue(argb);
            params.ApplyColourTransform(word);
            return SwapRedBlue(word);
        };
        placement.textureOf = [this](uint32_t bitmap) -> uint32_t {
            ITexture* texture = mTable != nullptr ? mTable->FindTexture(bitmap) : nullptr;
            return texture != nullptr ? static_cast<HostTexture*>(texture)->Key() : 0u;
        };
        for (const FEDrawQuad& q : FEMovieArt::Quads(mFills, placement, mId))
            FEDrawList::Add(q);
    }

private:
    uint32_t mId = 0;
    uint32_t mFlag = 0;
    bool mUsesTextures = false;
    std::vector<FEMovieArt::Fill> mFills;
    TextureTable* mTable = nullptr;
};

class HostFont final : public IFont {
public:
    const FEFont* font = nullptr;
};

class HostString final : public IString {
public:
    // The font is kept by its key and found again at every draw (a font table may go meanwhile).
    // The text colour is the field's own red, green and blue (0xRRGGBB in the low 24 bits, as
    // scripts and the movie's text characters give it), opaque: how clear a text is comes from its
    // colour transform.
    HostString(const FEFont* font, const char* text, float scale, uint32_t colour)
        : mFontKey(font != nullptr ? font->key : bStringHash(FontManager::kDefaultFont)), mText(text ? text : ""),
          mScale(scale), mColour(0xFF000000u | (colour & 0xFFFFFFu))
    {
        if (mText.size() > 2048)
            mText.resize(2048);
    }
    void Draw(const BaseRenderParams& params) override
    {
        float x = 0.0f, y = 0.0f;
        if (params.pDrawState != nullptr) {
            x = params.pDrawState->state.matrix[12];
            y = params.pDrawState->state.matrix[13];
        }
        // The field's colour through the draw state's colour transform, which takes the runtime's
        // channel order (red lowest) and gives it back for the draw list (ARGB).
        uint32_t colour = SwapRedBlue(mColour);
        params.ApplyColourTransform(colour);
        colour = SwapRedBlue(colour);
        FontManager::Get().DrawText2D(FontManager::Get().FindFont(mFontKey), mText.c_str(), x, y, mScale, colour);
    }
    void AddRef() override { mRefs.fetch_add(1); }
    void Release() override
    {
        if (mRefs.fetch_sub(1) == 1)
            AuxDestroy(this);
    }

private:
    uint32_t mFontKey;
    std::string mText;
    float mScale;
    uint32_t mColour;
    // A string comes with one reference, the one the text field's layout request keeps as its
    // previous string and gives back when the text changes; each hand-out to a renderable adds
    // one, which the renderable gives back when it goes. Starting at none, a changed text freed a
    // string its renderable still drew.
    std::atomic<int32_t> mRefs{1};
};

class HostFactories final : public ITextureFactory, public IGeometryFactory, public StringFactory, public IFontFactory {
public:
    const char* GetTypeName() const override { return "HostFactories"; }
    ITexture* CreateTexture(IAsset* asset) override
    {
        return AuxNew<HostTexture>("HostTexture", asset);
    }
    IGeometry* CreateGeometry(IAsset* asset) override
    {
        return AuxNew<HostGeometry>("HostGeometry", asset);
    }
    IString* CreateString(const MoxLayoutRequest* request, IFont* font) override
    {
        const FEFont* f = font != nullptr ? static_cast<HostFont*>(font)->font : nullptr;
        const float height = request != nullptr && request->fFontHeight > 0.0f ? request->fFontHeight : 12.0f;
        const float scale = f != nullptr && f->lineHeight > 0.0f ? height / f->lineHeight : 1.0f;
        // Texts of at most 2,048 bytes; "^" finished texts and "~" localisation entries resolved.
        char text[2049];
        FEResolveMovieText(request != nullptr ? request->pText : "", text, sizeof text);
        const uint32_t colour = request != nullptr ? request->nTextColour : 0xFFFFFFFFu;
        auto* s = AuxNew<HostString>("HostString", f, text, scale, colour);
        if (s != nullptr && request != nullptr) {
            MoxLayoutRequest* r = const_cast<MoxLayoutRequest*>(request);
            r->fTextWidth = FontManager::Get().TextWidth(f, text, scale);
            r->fTextHeight = FontManager::Get().TextHeight(f, scale);
        }
        return s;
    }
    // Every movie string draws with the front end's font.
    IFont* GetFont(const MoxLayoutRequest*) override
    {
        mFont.font = FontManager::Get().FindFont(FontManager::kDefaultFont);
        return &mFont;
    }

private:
    HostFont mFont;
};

} // namespace

// ---- the host ----

struct MoxManager::Impl {
    PackageFactory packages;
    HostFactories factories;
    AnimationPolicy policy;
    AnimationTargetImpl* target = nullptr;
    // The runtime's update and render never overlap. Recursive: a native the runtime runs under
    // the lock may call back into a movie (a screen function, a variable) on the same thread.
    std::recursive_mutex lock;
    struct Preload {
        std::string name;
        FEPreloadCallback callback;
        void* context;
        int32_t stage;
        bool requested = false;
    };
    std::vector<Preload> preloads;
    bool rootFailed = false;
    bool reported = false;
    std::vector<std::string> levels; // the level paths movies were loaded into
    std::vector<MoxFile*> held;      // a counted handle of every movie file loaded, until the stop
    std::string rootLoaded;          // the root movie on level 0 (kept for a host made again)
};

// The runtime's core, its animation target and the host's factories are made once and stay for
// the process: the runtime cannot be stopped safely while its render lists hold texts, so a host
// made again (tests) takes them over and loads the root movie afresh.
MoxManager::Impl* gImpl = nullptr;

MoxManager* MoxManager::Create(const char* rootMovie)
{
    if (gManager != nullptr)
        return gManager;
    const char* root = rootMovie != nullptr ? rootMovie : kRootMovie;
    // A host for another root movie starts the runtime afresh. Kept, the runtime would show the
    // old root on level 0 until the new one is placed, so the host would call for screens on a
    // movie that has none of the new root's functions, and the first root's script settings
    // would stay the runtime's.
    if (gImpl != nullptr && !gImpl->rootLoaded.empty() && gImpl->rootLoaded != root)
        Shutdown();
    FEHostMemory::Initialise();
    if (gImpl == nullptr) {
        auto* impl = new Impl();
        impl->policy.pPackageFactory = &impl->packages;
        impl->policy.pTextureFactory = &impl->factories;
        impl->policy.pGeometryFactory = &impl->factories;
        impl->policy.pStringFactory = &impl->factories;
        impl->policy.pFontFactory = &impl->factories;
        // The runtime advances by the game clock's frame time, never by its own measurement.
        impl->policy.bMeasureTime = 0;
        impl->policy.iUpdateStepMS = 16;
        impl->policy.iRenderStepMS = 16;
        SetGameInterface(&gGame);
        CoreConfig config;
        config.iGCPoolSize = 0x40000;
        config.iNonGCPoolSize = 0x40000;
        config.iGCOverflowSize = 0x10000;
        config.iNonGCOverflowSize = 0x10000;
        ICore* core = CreateCore(config, &impl->policy);
        if (core == nullptr) {
            host::DebugOutput("nightrun: the UI runtime cannot start\n");
            SetGameInterface(nullptr);
            delete impl;
            return nullptr;
        }
        impl->target = static_cast<AnimationTargetImpl*>(core->CreateAnimationTarget(&impl->policy));
        if (impl->target == nullptr) {
            host::DebugOutput("nightrun: the UI runtime has no target\n");
            return nullptr;
        }
        gImpl = impl;
    }
    auto* manager = new MoxManager();
    manager->mpImpl = gImpl;
    manager->mpTarget = gImpl->target;
    manager->mAssertBase = gGame.Asserts();
    gImpl->rootFailed = false;
    gImpl->packages.loads.Clear();
    gImpl->preloads.clear();
    std::snprintf(manager->mRoot, sizeof manager->mRoot, "%s", root);
    gManager = manager;
    {
        // The root movie a host made before left on level 0 stays; another one replaces it.
        std::lock_guard<std::recursive_mutex> hold(gImpl->lock);
        if (gImpl->rootLoaded != manager->mRoot) {
            gImpl->target->LoadMovie(manager->mRoot);
            gImpl->rootLoaded = manager->mRoot;
        }
    }
    FEInstallHostScreenMovie(true);
    return manager;
}

MoxManager* MoxManager::Get() { return gManager; }

void MoxManager::Destroy()
{
    if (gManager != nullptr)
        FEInstallHostScreenMovie(false);
    delete gManager;
    gManager = nullptr;
}

bool MoxManager::RuntimeRunning() { return gImpl != nullptr; }

void MoxManager::Shutdown()
{
    Destroy();
    Impl* impl = gImpl;
    if (impl == nullptr)
        return;
    gImpl = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(impl->lock);
        impl->target->UnloadMovie();
        impl->target->Update(~0u);
        // The render lists let go of what they last drew, so that the target's movie files go
        // with it (a file a list still draws from would outlive its list, reported).
        ShutdownRenderLists();
    }
    // The target goes before the core that made it.
    delete impl->target;
    impl->target = nullptr;
    DestroyCore();
    SetGameInterface(nullptr);
    FEDrawList::Reset();
    delete impl;
    host::DebugOutput("nightrun: UI host: the UI runtime is stopped\n");
}

MoxManager::~MoxManager()
{
    if (mpImpl != nullptr && mpImpl->target != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
        // Every movie of the levels goes; the runtime and the root movie stay for a host made again.
        for (const std::string& level : mpImpl->levels)
            mpImpl->target->UnloadMovieFrom(level.c_str());
        mpImpl->levels.clear();
        // A root whose load failed is forgotten, so the next host asks for its root again.
        if (mpImpl->rootFailed) {
            mpImpl->target->UnloadMovie();
            mpImpl->rootLoaded.clear();
        }
        for (int round = 0; round < 4; ++round) {
            mpImpl->target->Update(~0u);
            mpImpl->target->Render(~0u);
        }
        for (MoxFile* file : mpImpl->held)
            file->Release();
        mpImpl->held.clear();
        mpImpl->target->Update(~0u);
        mpImpl->preloads.clear();
    }
    FEDrawList::Reset();
    gUIFrameTime = 0.0f;
}

uint32_t MoxManager::AssertionCount() const { return gGame.Asserts() - mAssertBase; }

bool MoxManager::HasRootMovie() const { return mReady && mpImpl != nullptr && !mpImpl->rootFailed; }

void MoxManager::Update()
{
    if (mpImpl == nullptr || mpImpl->target == nullptr)
        return;
    Impl& impl = *mpImpl;
    // The UI advances by the frame's time (the engine's quantised real time of this frame).
    const float seconds = mFixedFrameTime > 0.0f ? mFixedFrameTime : FrameSeconds;
    mFrameTime = seconds > 0.0f && seconds < 1.0f ? seconds : (seconds >= 1.0f ? 1.0f : 0.0f);
    gUIFrameTime = mFrameTime;

    // Last frame's drawing goes to the renderer's immediate drawing on this thread, once the render
    // thread has drawn it: the movie moves on only after it was drawn as it stood.
    if (!FEDrawList::WaitForRecordedRenders(mFixedFrameTime > 0.0f ? kFixedFrameRenderWaitMs : kRenderWaitMs) &&
        mRenderWaitsGivenUp++ == 0)
        host::DebugOutput("nightrun: UI host: the render thread had not drawn the last frame's UI in time; "
                          "that frame's drawing is given up\n");
    FEDrawList::Submit();
    {
        std::lock_guard<std::recursive_mutex> hold(impl.lock);
        AnimationTargetImpl* target = impl.target;
        if (FEUiControllerInput* input = FEGetUiControllerInput())
            // The runtime's call takes the pad number and a pressed flag; it makes the word's
            // controller field (pad + 2) and state (0 pressed, 1 released) itself.
            input->Deliver([target](int32_t pad, uint32_t code, bool pressed) {
                target->AddControllerButton(uint32_t(pad), code, pressed ? 1 : 0);
            });
        FEMouseState& mouse = FEGetMouseState();
        if (mouse.wheel != 0 && FEIsMovieInputUnblocked())
            target->AddMouseWheel(uint32_t(mouse.wheel < 0 ? -mouse.wheel : mouse.wheel), mouse.wheel > 0 ? 1 : 0);
        mouse.wheel = 0;

        const int32_t ms = int32_t(mFrameTime * 1000.0f + 0.5f);
        impl.policy.iUpdateStepMS = ms > 0 ? ms : 1;
        impl.policy.iRenderStepMS = impl.policy.iUpdateStepMS;
        target->Update(~0u);
        CheckMoviesTaken();
        if (!mReady && !impl.packages.loads.Was(mRoot, true) && impl.packages.loads.Was(mRoot, false))
            impl.rootFailed = true;
        if (!mReady && (target->HasMovie() || impl.rootFailed)) {
            mReady = true;
            host::DebugOutput(impl.rootFailed ? "nightrun: UI host: the root movie is missing; the front end runs without it\n"
                                              : "nightrun: UI host: root movie in (640 x 480 stage)\n");
        }
    }
    ++mFrames;
    if (mFrames % 2000 == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "nightrun: UI host: %u UI frame(s) updated, %llu quad(s) drawn\n", unsigned(mFrames),
                      static_cast<unsigned long long>(FEDrawList::SubmittedQuads()));
        host::DebugOutput(text);
    }

    FETimer::Update(mFrameTime);
    // The curtain covers the stage over the movies, black at its opacity.
    if (const float alpha = FETimer::Alpha(); alpha > 0.0f) {
        FEDrawQuad curtain;
        curtain.right[0] = kStageWidth;
        curtain.up[1] = kStageHeight;
        curtain.colour = uint32_t(alpha * 255.0f + 0.5f) << 24;
        FEDrawList::Add(curtain);
    }
    FEUISoundTable::UpdateTriggers(mFrameTime);
    FELoadingScreen::Update(mFrameTime);
    MoviePlayerZT::Update();

    // Preloads: asked once, answered at the update after the package came in (or failed).
    for (size_t i = 0; i < impl.preloads.size();) {
        Impl::Preload& p = impl.preloads[i];
        if (!p.requested) {
            p.requested = true;
            std::lock_guard<std::recursive_mutex> hold(impl.lock);
            impl.packages.LoadPackage(p.name.c_str(), nullptr);
            ++i;
            continue;
        }
        const Impl::Preload done = p;
        impl.preloads.erase(impl.preloads.begin() + long(i));
        if (done.callback != nullptr)
            done.callback(done.context);
    }
}

void MoxManager::CheckMoviesTaken()
{
    Impl& impl = *mpImpl;
    // The runtime takes a package's movie at the update after the package came in: the packages
    // that came in before this update are judged now (outside the loads' lock, which the
    // runtime's loading takes inside the file list's).
    std::vector<std::string> due;
    {
        std::lock_guard<std::mutex> hold(impl.packages.loads.mutex);
        std::vector<PackageFactory::Awaiting>& awaiting = impl.packages.awaiting;
        for (size_t i = 0; i < awaiting.size();) {
            if (awaiting[i].updates++ == 0) {
                ++i;
                continue;
            }
            due.push_back(awaiting[i].name);
            awaiting.erase(awaiting.begin() + long(i));
        }
    }
    MoxTarget* target = impl.target->GetTarget();
    MoxFileList* files = target != nullptr && target->pFiles != nullptr ? target->pFiles : MoxGetRuntimeFileList();
    for (const std::string& name : due) {
        MoxFile* file = files != nullptr ? files->FindFile(name.c_str()) : nullptr;
        // A file still waiting for its data had it refused: the runtime's fix-up found the image
        // or its constants damaged. (A file gone was unloaded meanwhile.)
        const bool refused = file != nullptr && file->GetState() == MoxFile::WaitingForData;
        if (file != nullptr)
            file->Release();
        if (refused) {
            impl.packages.loads.Refuse(name);
            SayPackageFailed(name, "is damaged (the UI runtime refused its movie image)");
        }
    }
}

void MoxManager::Render()
{
    if (mpImpl == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
    if (mpImpl->target == nullptr)
        return;
    mpImpl->target->Render(~0u);
    FEDrawList::EndFrame();
}

void MoxManager::LoadMovieInto(const char* movie, const char* targetPath)
{
    if (mpImpl == nullptr || mpImpl->target == nullptr || movie == nullptr || targetPath == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
    if (std::find(mpImpl->levels.begin(), mpImpl->levels.end(), targetPath) == mpImpl->levels.end())
        mpImpl->levels.push_back(targetPath);
    Hold(movie);
    mpImpl->target->LoadMovieInto(movie, targetPath);
}

void MoxManager::Hold(const char* movie)
{
    // One handle per file name: the runtime's file list gives the same file for the same name.
    MoxFile* file = MoxTargetPreloadFile(mpImpl->target->GetTarget(), movie);
    if (file == nullptr)
        return;
    for (MoxFile* held : mpImpl->held)
        if (held == file) {
            file->Release();
            return;
        }
    mpImpl->held.push_back(file);
}

void MoxManager::UnloadMovieFrom(const char* targetPath)
{
    if (mpImpl == nullptr || mpImpl->target == nullptr || targetPath == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
    mpImpl->target->UnloadMovieFrom(targetPath);
}

bool MoxManager::CallFunction(const char* objectPath, const char* name, char* result, uint32_t size, int32_t count,
                              const char* const* texts)
{
    if (mpImpl == nullptr || mpImpl->target == nullptr || name == nullptr)
        return false;
    if (count < 0 || count > 31 || (count > 0 && texts == nullptr))
        return false;
    std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
    return mpImpl->target->CallFunctionV(name, result, size, objectPath, count, texts);
}

int32_t MoxManager::LevelFrameCount(int32_t level)
{
    if (mpImpl == nullptr || mpImpl->target == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
    MoxSetUpdateTarget(mpImpl->target->GetTarget());
    return MoxGetLevelFrameCount(level);
}

bool MoxManager::GetVariable(const char* path, char* out, uint32_t size)
{
    if (out != nullptr && size > 0)
        out[0] = '\0';
    if (mpImpl == nullptr || mpImpl->target == nullptr || path == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> hold(mpImpl->lock);
    return MoxTargetGetVariable(mpImpl->target->GetTarget(), path, out, size);
}

void MoxManager::PreloadMovie(const char* name, FEPreloadCallback callback, void* context, int32_t stage)
{
    if (mpImpl == nullptr || name == nullptr)
        return;
    mpImpl->preloads.push_back({name, callback, context, stage});
}

bool MoxManager::IsPreloaded(const char* name) const
{
    return name != nullptr && mpImpl != nullptr && mpImpl->packages.loads.Was(name, true);
}

void MoxManager::OnDeviceReset() { ++mDeviceResets; }

float FEGetUIFrameTime() { return gUIFrameTime; }
int32_t FEGetFrontEndModeValue() { return gFrontEndModeValue; }
void FESetFrontEndModeValue(int32_t value) { gFrontEndModeValue = value; }
int32_t FEGetSecondViewMode() { return gSecondViewMode; }
void FESetSecondViewMode(int32_t mode) { gSecondViewMode = mode; }

void FENotifyMovieLayerReset()
{
    if (MoxManager* m = MoxManager::Get())
        m->OnDeviceReset();
}

void PreloadMovie(const char* name, FEPreloadCallback callback, void* context, int32_t stage)
{
    if (MoxManager* m = MoxManager::Get())
        m->PreloadMovie(name, callback, context, stage);
}
