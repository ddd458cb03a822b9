/*
 * Turns the runtime's request for a movie into a host-data record and serves that record
 * afterwards. A load runs through a chain of one-shot callbacks: the package callback asks for two
 * assets, the asset callback pairs them and queues the result, and HandOverLoadedMovies passes it
 * to the waiting file. Loading threads and the update meet at that queue, under its mutex. Each
 * stage takes its own reference on the file and drops it when it ends. Once delivered, the record
 * comes back as the hostData word of the texture, geometry and free callbacks.
 */
#include "packages/mox/player/MoxAuxPackages.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLayoutRequest.h"
#include "packages/mox/player/MoxLoad.h"

#include <cstdio>

namespace Qv::moxaux::runtime {

using zt::core::thread::MutexLock;

namespace {

MoxFile* NewReference(MoxFile* file)
{
    if (file)
        file->AddRef();
    return file;
}

AnimationPolicy* CurrentPolicy()
{
    AuxHandlerScope* scope = AuxHandlerScope::GetCurrent();
    return scope ? scope->GetPolicy() : nullptr;
}

} // namespace

// ---- texture table ----

TextureTable::~TextureTable()
{
    // Nodes and the bucket array are freed here, the textures are not: the table just points at
    // them. Each next pointer is read before its node goes.
    for (uint32_t b = 0; b < mnBuckets; ++b) {
        for (Node* n = mpBuckets[b]; n;) {
            Node* next = n->next;
            AuxFree(n);
            n = next;
        }
    }
    AuxFree(mpBuckets);
}

ITexture* TextureTable::FindTexture(uint32_t characterIndex)
{
    MutexLock hold(mMutex);
    if (!mnBuckets)
        return nullptr;
    for (Node* n = mpBuckets[characterIndex % mnBuckets]; n; n = n->next)
        if (n->index == characterIndex)
            return n->texture;
    return nullptr;
}

void TextureTable::Bind(uint32_t characterIndex, ITexture* texture)
{
    MutexLock hold(mMutex);
    if (mnBuckets) {
        for (Node* n = mpBuckets[characterIndex % mnBuckets]; n; n = n->next) {
            if (n->index == characterIndex) {
                n->texture = texture;
                return;
            }
        }
    }
    // Growth happens before the insert, when the entry would outnumber the buckets: 0 becomes 1,
    // the second entry makes 2, the third makes 4. If the new array cannot be had, the binding is
    // dropped and the old table stays intact.
    if (mnCount + 1 > mnBuckets) {
        const uint32_t buckets = mnBuckets ? mnBuckets * 2 : 1;
        auto** array = static_cast<Node**>(AuxAlloc(buckets * sizeof(Node*), "mpTextureTable"));
        if (!array)
            return;
        for (uint32_t b = 0; b < buckets; ++b)
            array[b] = nullptr;
        for (uint32_t b = 0; b < mnBuckets; ++b) {
            for (Node* n = mpBuckets[b]; n;) {
                Node* next = n->next;
                // Nodes are relinked, not copied, and the bucket is worked out anew: indices 1 and
                // 3 share bucket 1 of 2, but land in buckets 1 and 3 of 4.
                n->next = array[n->index % buckets];
                array[n->index % buckets] = n;
                n = next;
            }
        }
        AuxFree(mpBuckets);
        mpBuckets = array;
        mnBuckets = buckets;
    }
    auto* node = static_cast<Node*>(AuxAlloc(sizeof(Node), "mpTextureTable"));
    if (!node)
        return;
    *node = Node{characterIndex, texture, mpBuckets[characterIndex % mnBuckets]};
    mpBuckets[characterIndex % mnBuckets] = node;
    ++mnCount;
}

// ---- host data ----

void FreeMovieHostData(MovieHostData* data)
{
    if (!data)
        return;
    if (data->mpTextureTable) {
        // The table was built by placement new in a block from AuxAlloc, so its destructor is
        // called by hand before the block is freed.
        data->mpTextureTable->~TextureTable();
        AuxFree(data->mpTextureTable);
    }
    AuxDestroy(data->pConstants);
    AuxDestroy(data->pImage);
    if (data->pPackage)
        data->pPackage->Release();
    if (data->pFile)
        data->pFile->Release();
    data->~MovieHostData();
    AuxFree(data);
}

AuxHandlerScope::~AuxHandlerScope()
{
    // A thread must not keep working through a scope that is gone.
    if (GetCurrent() == this)
        ClearCurrent();
    // Answers nobody collected any more go with their wrapper.
    while (mpLoaded) {
        LoadedNode* node = mpLoaded;
        mpLoaded = node->next;
        FreeMovieHostData(node->data);
        AuxFree(node);
    }
}

// Takes over the record. If no node can be allocated, the record is freed at once and its file
// gets no answer from it. New nodes go to the front, so of A and B queued in that order B is
// delivered first.
void AuxHandlerScope::QueueLoadedMovie(MovieHostData* data)
{
    auto* node = static_cast<LoadedNode*>(AuxAlloc(sizeof(LoadedNode), "LoadedMovieNode"));
    if (!node) {
        FreeMovieHostData(data);
        return;
    }
    MutexLock hold(mLoadedMutex);
    node->data = data;
    node->next = mpLoaded;
    mpLoaded = node;
}

bool AuxHandlerScope::DeliverFileData(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                                      size_t constantsSize, uintptr_t hostData)
{
    return MoxSetFileData(file, data, dataSize, constants, constantsSize, hostData);
}

int32_t AuxHandlerScope::GetQueuedMovieCount()
{
    MutexLock hold(mLoadedMutex);
    int32_t n = 0;
    for (LoadedNode* node = mpLoaded; node; node = node->next)
        ++n;
    return n;
}

void AuxHandlerScope::HandOverLoadedMovies()
{
    for (;;) {
        MovieHostData* h;
        {
            // The lock covers just the unlinking of one node. Delivery runs without it, so code
            // reached from there may queue another movie without a deadlock, and the loop picks
            // that one up too.
            MutexLock hold(mLoadedMutex);
            LoadedNode* node = mpLoaded;
            if (!node)
                return;
            mpLoaded = node->next;
            h = node->data;
            AuxFree(node);
        }
        if (!h->pPackage) {
            // A failed load: the file gets an answer without data and stays waiting.
            if (h->pFile)
                DeliverFileData(NewReference(h->pFile), nullptr, 0, nullptr, 0, 0);
            FreeMovieHostData(h);
            continue;
        }
        if (h->pFile) {
            // The record belongs to the file from here on (a refused image hands it back through
            // pfnFreeAnimation at once), so what is released after the hand-over is taken out first.
            IAsset* constants = h->pConstants;
            MoxFile* file = h->pFile;
            h->pConstants = nullptr;
            h->pFile = nullptr;
            // The image stays with the record, but the constants are destroyed right after this
            // call, so their bytes hold good only while it runs. The file argument brings its own
            // reference; the one taken out of the record keeps the file alive until the release
            // below.
            DeliverFileData(NewReference(file), h->pImage->GetData(), h->pImage->GetSize(), constants->GetData(),
                           constants->GetSize(), reinterpret_cast<uintptr_t>(h));
            AuxDestroy(constants);
            file->Release();
        } else {
            AuxDestroy(h->pConstants);
            h->pConstants = nullptr;
        }
    }
}

// ---- callbacks ----

AssetPackageLoadedCallbackImpl::AssetPackageLoadedCallbackImpl(AuxHandlerScope* wrapper, MoxFile* file)
    : mpWrapper(wrapper), mpFile(NewReference(file))
{
}

AssetPackageLoadedCallbackImpl::~AssetPackageLoadedCallbackImpl()
{
    if (mpFile)
        mpFile->Release();
}

void AssetPackageLoadedCallbackImpl::OnPackageLoaded(IAssetPackage* package, uint32_t)
{
    if (package) {
        IAssetIdTable* ids = package->GetIdTable();
        auto* callback = AuxNew<AssetLoadedCallbackImpl>("AssetLoadedCallbackImpl", mpWrapper, ids, mpFile, package);
        if (callback) {
            // The callback may answer (and go) inside either request: the ids are read first.
            const uint32_t image = ids->GetImageAssetId(), constants = ids->GetConstantAssetId();
            package->RequestAsset(image, callback);
            package->RequestAsset(constants, callback);
        } else {
            package->Release();
        }
    } else if (mpWrapper) {
        auto* failed = AuxNew<MovieHostData>("AssetLoadedCallbackImpl");
        if (failed) {
            failed->pFile = NewReference(mpFile);
            mpWrapper->QueueLoadedMovie(failed);
        }
    }
    AuxDestroy(this);
}

AssetLoadedCallbackImpl::AssetLoadedCallbackImpl(AuxHandlerScope* wrapper, IAssetIdTable* ids, MoxFile* file,
                                                 IAssetPackage* package)
    : mpFile(NewReference(file)), mpWrapper(wrapper), mpIds(ids), mpPackage(package)
{
}

AssetLoadedCallbackImpl::~AssetLoadedCallbackImpl()
{
    if (mpFile)
        mpFile->Release();
}

void AssetLoadedCallbackImpl::OnAssetLoaded(IAsset* asset, int32_t status)
{
    bool kept = false;
    if (status >= 0 && asset) {
        const uint32_t id = asset->GetId();
        // The test for an empty slot makes a repeated answer for a slot already filled count as a
        // failure instead of overwriting the first asset.
        if (id == mpIds->GetImageAssetId() && !mpImage) {
            mpImage = asset;
            kept = true;
        } else if (id == mpIds->GetConstantAssetId() && !mpConstants) {
            mpConstants = asset;
            kept = true;
        }
    }
    if (!kept) {
        // A failed answer or an asset of another id: the pair is incomplete.
        mbFailed.store(true);
        if (asset && status >= 0)
            AuxDestroy(asset);
    }
    // Must come after the asset is stored: fetch_sub returns the old value, so the first answer
    // sees 2 and leaves, while the second sees 1 and finds both results in place. Nothing of this
    // object may be touched on the early way out, since the other answer may destroy it.
    if (mnPending.fetch_sub(1) != 1)
        return;
    auto* h = AuxNew<MovieHostData>("AssetLoadedCallbackImpl");
    if (h) {
        h->pFile = NewReference(mpFile);
        if (!mbFailed.load() && mpImage && mpConstants) {
            h->pPackage = mpImage->GetPackage();
            h->pImage = mpImage;
            h->pConstants = mpConstants;
            h->pIdTable = h->pPackage ? h->pPackage->GetIdTable() : mpIds;
            void* table = AuxAlloc(sizeof(TextureTable), "mpTextureTable");
            h->mpTextureTable = table ? new (table) TextureTable() : nullptr;
            // Ownership has moved to the record; clearing the members keeps the clean-up below
            // from destroying the assets.
            mpImage = mpConstants = nullptr;
        }
    }
    // A half-failed pair is a failed load: whatever arrived goes back, with the package.
    if (mpImage || mpConstants || !h || !h->pPackage) {
        AuxDestroy(mpImage);
        AuxDestroy(mpConstants);
        mpImage = mpConstants = nullptr;
        // If the record took the package, the reference goes with it; otherwise it is dropped
        // here. With the image present and the constants failed, for example, the image is
        // destroyed, the package released, and a record holding just the file is queued.
        if (mpPackage && !(h && h->pPackage))
            mpPackage->Release();
    }
    if (h && mpWrapper)
        mpWrapper->QueueLoadedMovie(h);
    else
        FreeMovieHostData(h);
    AuxDestroy(this);
}

// ---- callback members ----

namespace {

// Owns one reference on the file and drops it at the end; the package callback has taken its own
// by then. LoadPackage may answer before it returns, and the callback destroys itself on
// answering, so it is not touched after the call.
void CbLoadAnimation(const char* name, MoxFile* file)
{
    AuxHandlerScope* wrapper = AuxHandlerScope::GetCurrent();
    AnimationPolicy* policy = wrapper ? wrapper->GetPolicy() : nullptr;
    if (policy && policy->pPackageFactory) {
        if (auto* callback = AuxNew<AssetPackageLoadedCallbackImpl>("AssetPackageLoadedCallbackImpl", wrapper, file))
            policy->pPackageFactory->LoadPackage(name, callback);
    } else {
        MoxReportAssert("no package factory: the movie cannot be loaded", __FILE__, __LINE__);
    }
    if (file)
        file->Release();
}

void CbFreeAnimation(uintptr_t hostData)
{
    FreeMovieHostData(reinterpret_cast<MovieHostData*>(hostData));
}

IAsset* CharacterAsset(MovieHostData* h, int32_t index)
{
    IAsset* asset = nullptr;
    if (h && h->pPackage && h->pIdTable)
        h->pPackage->GetAsset(h->pIdTable->GetCharacterAssetId(uint32_t(index)), &asset);
    return asset;
}

void* CbLoadTexture(uintptr_t hostData, int32_t index)
{
    AnimationPolicy* policy = CurrentPolicy();
    if (!policy || !policy->pTextureFactory)
        return nullptr;
    ITexture* texture = policy->pTextureFactory->CreateTexture(CharacterAsset(reinterpret_cast<MovieHostData*>(hostData), index));
    if (!texture)
        return nullptr;
    texture->SetFlag(0);
    // Goes out as an ITrackedObject pointer, because CbBindTexture casts the void pointer back
    // through that same type.
    return static_cast<ITrackedObject*>(texture);
}

void* CbLoadRenderingUnit(uintptr_t hostData, int32_t index)
{
    AnimationPolicy* policy = CurrentPolicy();
    if (!policy || !policy->pGeometryFactory)
        return nullptr;
    auto* h = reinterpret_cast<MovieHostData*>(hostData);
    IGeometry* geometry = policy->pGeometryFactory->CreateGeometry(CharacterAsset(h, index));
    if (!geometry)
        return nullptr;
    geometry->SetFlag(0);
    // The geometry gets a borrowed pointer to the record's table, which FreeMovieHostData
    // destroys; it must not be used after that.
    if (geometry->UsesTextures() && h)
        geometry->SetTextureTable(h->mpTextureTable);
    return static_cast<ITrackedObject*>(geometry);
}

void CbBindTexture(uintptr_t hostData, int32_t index, void* texture)
{
    auto* h = reinterpret_cast<MovieHostData*>(hostData);
    if (!texture || !h || !h->mpTextureTable)
        return;
    h->mpTextureTable->Bind(uint32_t(index), static_cast<ITexture*>(static_cast<ITrackedObject*>(texture)));
}

void* CbAllocateString(const MoxLayoutRequest* constRequest)
{
    AnimationPolicy* policy = CurrentPolicy();
    if (!policy || !policy->pStringFactory || !constRequest)
        return nullptr;
    auto* request = const_cast<MoxLayoutRequest*>(constRequest);
    IString* s = request->pPreviousString
                     ? static_cast<IString*>(static_cast<ITrackedObject*>(request->pPreviousString))
                     : nullptr;
    // Either bit asks for a new string, and the previous one is released first; without them the
    // previous string is reused. In both cases the result gets one more reference and is written
    // back to the request, so a failed creation leaves null there and not the released string.
    if (request->nLayoutFlags & (0x2u | 0x4u)) {
        if (s)
            s->Release();
        IFont* font = policy->pFontFactory ? policy->pFontFactory->GetFont(request) : nullptr;
        s = policy->pStringFactory->CreateString(request, font);
    }
    if (s)
        s->AddRef();
    request->pPreviousString = s ? static_cast<void*>(static_cast<ITrackedObject*>(s)) : nullptr;
    return request->pPreviousString;
}

} // namespace

void InstallPackageCallbacks()
{
    gMoxFuncs.pfnLoadAnimation = CbLoadAnimation;
    gMoxFuncs.pfnFreeAnimation = CbFreeAnimation;
    gMoxFuncs.pfnLoadTexture = CbLoadTexture;
    gMoxFuncs.pfnBindTexture = CbBindTexture;
    gMoxFuncs.pfnLoadRenderingUnit = CbLoadRenderingUnit;
    gMoxFuncs.pfnAllocateString = CbAllocateString;
}

} // namespace Qv::moxaux::runtime
