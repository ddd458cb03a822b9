#pragma once
// Movie packages and their assets. When the runtime asks for a movie file, the package factory
// of the current wrapper's policy loads a package; its id table names two assets, the movie image
// and its constant table. When both have arrived (on any thread), a host-data record is queued
// on the wrapper and handed to the runtime's file at the wrapper's next update. The record is
// the host word the runtime keeps with the file: it brings the movie's textures and geometry
// and is freed with the movie. Failed loads queue the same way and reach the file as an answer
// without data.
#include "packages/mox/player/MoxAuxCore.h"

#include <atomic>
#include <cstdint>

class MoxFile;
struct MoxLayoutRequest;

namespace Qv::moxaux::runtime {

class IAsset;
class IAssetPackage;
class IAssetLoadedCallback;

class IAssetIdTable {
public:
    virtual ~IAssetIdTable() = default;
    virtual uint32_t GetImageAssetId() = 0;
    virtual uint32_t GetConstantAssetId() = 0;
    virtual uint32_t GetCharacterAssetId(uint32_t characterIndex) = 0;
};

class IAsset : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IAsset"; }
    virtual const uint8_t* GetData() = 0;
    // The byte count of the data (the runtime checks every image against it).
    virtual size_t GetSize() = 0;
    virtual uint32_t GetId() = 0;
    virtual IAssetPackage* GetPackage() = 0;
};

class IAssetPackageLoadedCallback : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IAssetPackageLoadedCallback"; }
    // Called exactly once, with the package or null; the callback is gone afterwards.
    virtual void OnPackageLoaded(IAssetPackage* package, uint32_t status) = 0;
};

class IAssetLoadedCallback : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IAssetLoadedCallback"; }
    // Called exactly once per requested asset; a negative status is a failed load.
    virtual void OnAssetLoaded(IAsset* asset, int32_t status) = 0;
};

class IAssetPackage : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IAssetPackage"; }
    virtual void Release() = 0;
    virtual void GetAsset(uint32_t id, IAsset** out) = 0;
    virtual void RequestAsset(uint32_t id, IAssetLoadedCallback* callback) = 0;
    virtual IAssetIdTable* GetIdTable() = 0;
};

class IAssetPackageFactory : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IAssetPackageFactory"; }
    virtual void LoadPackage(const char* name, IAssetPackageLoadedCallback* callback) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void ClearText() = 0;
};

class ITexture : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ITexture"; }
    virtual void SetFlag(uint32_t word) = 0;
};

class ITextureFactory : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ITextureFactory"; }
    virtual ITexture* CreateTexture(IAsset* asset) = 0;
};

class IGeometryFactory : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IGeometryFactory"; }
    virtual IGeometry* CreateGeometry(IAsset* asset) = 0;
};

class IFont : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IFont"; }
};

class IFontFactory : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IFontFactory"; }
    virtual IFont* GetFont(const MoxLayoutRequest* request) = 0;
};

class StringFactory : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "StringFactory"; }
    virtual IString* CreateString(const MoxLayoutRequest* request, IFont* font) = 0;
};

// A movie's bitmaps by character index; the host's geometry looks them up while drawing.
class TextureTable {
public:
    TextureTable() = default;
    virtual ~TextureTable();
    TextureTable(const TextureTable&) = delete;
    TextureTable& operator=(const TextureTable&) = delete;
    virtual ITexture* FindTexture(uint32_t characterIndex);
    virtual int32_t IsValid() { return 1; }
    // Maps the index to the texture, replacing (not releasing) an earlier one.
    void Bind(uint32_t characterIndex, ITexture* texture);

private:
    struct Node {
        uint32_t index;
        ITexture* texture;
        Node* next;
    };
    // Chained buckets, bucket = index modulo the bucket count; load factor 1, growth factor 2.
    Node** mpBuckets = nullptr;
    uint32_t mnBuckets = 0;
    uint32_t mnCount = 0;
    zt::core::thread::Mutex mMutex;
};

// The host word of a loaded movie. A record without a package stands for a failed load.
struct MovieHostData {
    IAssetPackage* pPackage = nullptr;
    IAsset* pImage = nullptr;
    IAsset* pConstants = nullptr;
    MoxFile* pFile = nullptr; // counted
    TextureTable* mpTextureTable = nullptr;
    IAssetIdTable* pIdTable = nullptr;
};

class AssetPackageLoadedCallbackImpl : public IAssetPackageLoadedCallback {
public:
    AssetPackageLoadedCallbackImpl(AuxHandlerScope* wrapper, MoxFile* file);
    ~AssetPackageLoadedCallbackImpl() override;
    void OnPackageLoaded(IAssetPackage* package, uint32_t status) override;

private:
    AuxHandlerScope* mpWrapper;
    MoxFile* mpFile;
};

class AssetLoadedCallbackImpl : public IAssetLoadedCallback {
public:
    // Holds the package's reference until the pair is complete (a failed pair releases it).
    AssetLoadedCallbackImpl(AuxHandlerScope* wrapper, IAssetIdTable* ids, MoxFile* file, IAssetPackage* package);
    ~AssetLoadedCallbackImpl() override;
    void OnAssetLoaded(IAsset* asset, int32_t status) override;

private:
    IAsset* mpImage = nullptr;
    IAsset* mpConstants = nullptr;
    MoxFile* mpFile;
    AuxHandlerScope* mpWrapper;
    IAssetIdTable* mpIds;
    IAssetPackage* mpPackage;
    std::atomic<int32_t> mnPending{2};
    std::atomic<bool> mbFailed{false};
};

// Fills the package members of the callback table (load, free, textures, geometry, strings).
void InstallPackageCallbacks();

// Frees a host-data record with everything it still holds.
void FreeMovieHostData(MovieHostData* data);

} // namespace Qv::moxaux::runtime
