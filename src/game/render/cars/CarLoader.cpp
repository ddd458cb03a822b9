/*
 * Brings the models, textures and vinyls of requested cars into memory through asynchronous
 * services and has their skins composed. Each car is an entry in a list; Update walks it and Step
 * issues an entry's next missing request, whose completion in OnRequestDone marks what came and
 * runs Update again. UpdateFrame advances the one composition that may run at a time. Texture,
 * vinyl and pack records are shared between entries by reference counts, and an entry nobody
 * references can stay as a cache until its room is needed.
 */
#include "game/render/cars/CarLoader.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/render/cars/CarModelSets.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSkinCompositor.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/vinyl/VinylData.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void LoaderMessage(const char* format, const char* a, uint32_t b = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    host::DebugOutput(text);
}

// Put together byte by byte, so the value is read as little-endian at any alignment.
uint32_t R32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bound on the blocking waits: a service that never completes cannot hold the program.
constexpr int kMaxBlockingServices = 100000;
// Bound on the streamer's 256 KB steps for one request.
constexpr int kMaxStreamerSteps = 1024;

// Pools of the model, texture and skin-layer requests by mode.
struct Pools {
    int pool, fallback;
};
Pools MorphPools(int mode) { return mode == 0 || mode == 2 ? Pools{11, 7} : mode == 1 ? Pools{7, -1} : Pools{0, -1}; }
Pools PartPools(int mode) { return mode >= 0 && mode <= 2 ? Pools{11, -1} : Pools{0, -1}; }
Pools ListAPools(int mode) { return mode >= 0 && mode <= 2 ? Pools{11, -1} : Pools{0, -1}; }
// The skin layers share the morph models' pools: in mode 1 they go to pool 7 while the car's own
// textures stay in pool 11.
Pools ListBPools(int mode) { return MorphPools(mode); }

} // namespace

// Layout: the magic, a row count, then rows of key, offset and size, four bytes each. One bad row
// rejects the whole index and leaves the output empty.
bool ParseVinylFileIndex(const uint8_t* bytes, size_t size, uint64_t fileSize, std::vector<VinylFileRow>* out)
{
    out->clear();
    if (bytes == nullptr || size < 8 || R32(bytes) != kVinylFileMagic)
        return false;
    // Held in 64 bits so the length check cannot wrap: 0x20000000 rows of 12 bytes no longer fit
    // in 32.
    const uint64_t rows = R32(bytes + 4);
    if (8 + rows * 12 > size)
        return false;
    uint32_t previous = 0;
    for (uint64_t i = 0; i < rows; ++i) {
        const uint8_t* r = bytes + 8 + i * 12;
        const VinylFileRow row{R32(r), R32(r + 4), R32(r + 8)};
        // Keys must rise strictly, because FindVinylRow does a binary search; that also rules out
        // duplicates. A row needs at least 8 bytes because the completion of a vinyl read looks at
        // the chunk's id and size.
        if (uint64_t(row.offset) + row.size > fileSize || row.size < 8 || (i > 0 && row.key <= previous)) {
            out->clear();
            return false;
        }
        previous = row.key;
        out->push_back(row);
    }
    return true;
}

namespace {
// One read of the vinyl file waited for in place. The read lands in a buffer of its own: a wait
// that gives up (the file system slower than the wait) hands the record over to the completion,
// which frees it whenever it comes, so a late completion never writes into the caller's memory.
struct BlockingRead {
    enum : int { kPending, kSucceeded, kFailed, kAbandoned };
    std::atomic<int> state{kPending};
    std::vector<uint8_t> buffer;
    static void Done(void* p, bool ok)
    {
        auto* r = static_cast<BlockingRead*>(p);
        int expected = kPending;
        // The state leaves pending exactly once, and whichever side moves it decides who deletes
        // the record: if the completion comes first the waiter does, otherwise the completion does
        // here.
        if (!r->state.compare_exchange_strong(expected, ok ? kSucceeded : kFailed))
            delete r; // the waiter has given up
    }
};
// Waits at most this long of wall time for one read.
constexpr auto kBlockingReadLimit = std::chrono::seconds(20);
// Blocks until the read is done, failed or given up. The destination is written only after
// success, by the caller's own thread.
bool ReadNow(uint32_t offset, uint32_t size, uint8_t* destination)
{
    auto* read = new BlockingRead;
    read->buffer.resize(size);
    CarLoaderServices& s = GetCarLoaderServices();
    s.ReadFile(kVinylFileName, offset, size, read->buffer.data(), &BlockingRead::Done, read);
    const auto start = std::chrono::steady_clock::now();
    for (int spin = 0; read->state.load() == BlockingRead::kPending; ++spin) {
        s.ServiceBlocking();
        // The first 1000 rounds run without sleeping or looking at the clock, so a quick read
        // returns at once; after that each round sleeps a millisecond and checks the limit.
        if (spin < 1000)
            continue;
        if (std::chrono::steady_clock::now() - start > kBlockingReadLimit) {
            int expected = BlockingRead::kPending;
            // If this exchange fails, the completion got in first and the record still belongs to
            // this function, which goes on to use its result.
            if (read->state.compare_exchange_strong(expected, BlockingRead::kAbandoned))
                return false; // the completion frees the record
            break; // it completed just now
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool ok = read->state.load() == BlockingRead::kSucceeded;
    if (ok && size > 0)
        std::memcpy(destination, read->buffer.data(), size);
    delete read;
    return ok;
}
} // namespace

// Reads the head first to learn the row count, then the whole index from byte 0, since the parser
// expects the head in front. After a failure the index is empty, so cars simply find no vinyls in
// it.
bool CarLoader::ReadVinylIndex()
{
    mVinylIndex.clear();
    const int64_t fileSize = GetCarLoaderServices().FileSize(kVinylFileName);
    if (fileSize < 8)
        return false;
    uint8_t head[8];
    if (!ReadNow(0, 8, head) || R32(head) != kVinylFileMagic) {
        host::DebugOutput("car loader: CARS\\VINYLS\\VINYLS.BIN has no vinyl index; no vinyl is loaded\n");
        return false;
    }
    // For example, 100 rows take 8 + 1200 = 1208 bytes. The total is checked against the file
    // before a buffer of that size is allocated.
    const uint64_t bytes = 8 + uint64_t(R32(head + 4)) * 12;
    if (bytes > uint64_t(fileSize)) {
        host::DebugOutput("car loader: the vinyl index is longer than its file; no vinyl is loaded\n");
        return false;
    }
    std::vector<uint8_t> index(static_cast<size_t>(bytes));
    if (!ReadNow(0, uint32_t(bytes), index.data()) ||
        !ParseVinylFileIndex(index.data(), index.size(), uint64_t(fileSize), &mVinylIndex)) {
        host::DebugOutput("car loader: the vinyl index is malformed; no vinyl is loaded\n");
        return false;
    }
    return true;
}

// ---- requests ----

struct CarLoader::Request {
    // The kind decides which state the completion moves on; only the two list kinds carry texture
    // records and only a vinyl read carries a vinyl record.
    enum Kind { kMorph, kPart, kHeader, kListA, kListB, kVinyl };
    // Null marks an orphaned request: its completion then touches neither loader nor entry and
    // only frees what the request itself holds.
    CarLoader* loader = nullptr;
    LoadedCar* entry = nullptr;
    Kind kind = kMorph;
    std::vector<TextureRecord*> textures;
    VinylRecord* vinyl = nullptr;
    // An orphaned vinyl read keeps the buffer it reads into until the read completes, and frees
    // it then through the services that gave it.
    uint8_t* orphanBlock = nullptr;
    CarLoaderServices* orphanServices = nullptr;
};

CarLoader::CarLoader() = default;

CarLoader::~CarLoader()
{
    // Has to come before the entries are deleted, because requests in flight point to them.
    OrphanRequests();
    for (LoadedCar* e = mHead; e != nullptr;) {
        LoadedCar* next = e->next;
        delete e;
        e = next;
    }
}

CarLoader& CarLoader::Get()
{
    static CarLoader loader;
    return loader;
}

// Drops every entry and record and starts again with new limits. The vinyl index and the mode are
// not reset here.
void CarLoader::Configure(const Config& config)
{
    // Must come first: it moves buffers that reads are still filling out of the vinyl records, so
    // the loop below frees only buffers nothing writes to.
    OrphanRequests();
    for (LoadedCar* e = mHead; e != nullptr;) {
        LoadedCar* next = e->next;
        delete e;
        e = next;
    }
    mHead = mTail = nullptr;
    mTextures.clear();
    // The vinyl records' buffers go with the pools (a listed pack is unloaded first; a buffer a
    // read still fills has passed to its orphaned request).
    for (auto& v : mVinyls)
        if (v->block != nullptr)
            FreeVinylRecord(v.get());
    mVinyls.clear();
    mPacks.clear();
    mConfig = config;
    mBusy = mPending = 0;
    mCallback = nullptr;
    mCallbackValue = nullptr;
    mEntryCount = mReferencedCount = mPurgedCount = 0;
    mNextId = 1;
    mTextureInUse = mVinylInUse = 0;
    mCompositing = nullptr;
    mInPass = mPassAgain = false;
    mStats = Stats{};
}

// Only stores the values. Later steps choose their pools by the mode, while requests already
// issued keep the ones they were given.
void CarLoader::SetMode(int32_t mode, int32_t setting)
{
    mMode = mode;
    mSetting = setting;
}

// Builds the identity by which AddEntry recognises a car it already has: type, skin key, both
// detail levels and the contents of each slot's part.
uint32_t CarLoader::KeyOf(const RideInfo& ride)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(8 + size_t(kNumCarSlots) * 16);
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    put(ride.CarType);
    put(ride.GetSkinKey());
    put(uint32_t(ride.Lod[0]));
    put(uint32_t(ride.Lod[1]));
    for (int slot = 0; slot < kNumCarSlots; ++slot)
        if (const CarPart* part = ride.GetInstalledPart(slot)) {
            const auto image = part->Image();
            bytes.insert(bytes.end(), image.begin(), image.end());
        } else {
            // An empty slot still writes its four bytes, so the same part in a neighbouring slot
            // gives a different byte sequence.
            put(0xFFFFFFFFu);
        }
    return RideLayerChecksum(bytes);
}

const CarLoader::VinylRecord* CarLoader::FindVinylRecord(uint32_t key) const
{
    // Freed records stay in the vector for reuse and may hold an old key, hence the test of the
    // list mark next to the key.
    for (const auto& v : mVinyls)
        if (v->inList && v->key == key)
            return v.get();
    return nullptr;
}

const CarLoader::TextureRecord* CarLoader::FindTextureRecord(uint32_t key) const
{
    for (const auto& t : mTextures)
        if (t->inList && t->key == key)
            return t.get();
    return nullptr;
}

const VinylFileRow* CarLoader::FindVinylRow(uint32_t key) const
{
    // Depends on the rising key order that ParseVinylFileIndex enforces.
    auto it = std::lower_bound(mVinylIndex.begin(), mVinylIndex.end(), key,
                               [](const VinylFileRow& r, uint32_t k) { return r.key < k; });
    return it != mVinylIndex.end() && it->key == key ? &*it : nullptr;
}

// Finds or makes the shared record of a texture and takes one reference. Null means that all the
// configured records are in use, and the caller then goes without that texture.
CarLoader::TextureRecord* CarLoader::AcquireTexture(uint32_t key)
{
    for (auto& t : mTextures)
        if (t->inList && t->key == key) {
            ++t->refCount;
            return t.get();
        }
    if (mTextureInUse >= mConfig.textureRecords)
        return nullptr;
    TextureRecord* slot = nullptr;
    for (auto& t : mTextures)
        if (!t->inList) {
            slot = t.get();
            break;
        }
    if (slot == nullptr) {
        // Each record is allocated on its own, so the pointers held by entries and requests stay
        // valid when the vector grows.
        mTextures.push_back(std::make_unique<TextureRecord>());
        slot = mTextures.back().get();
    }
    *slot = TextureRecord{key, 1, 0, 1};
    ++mTextureInUse;
    return slot;
}

// Works like AcquireTexture. A new record starts in state 0, which makes RequestVinyls look for
// its file row.
CarLoader::VinylRecord* CarLoader::AcquireVinyl(uint32_t key)
{
    for (auto& v : mVinyls)
        if (v->inList && v->key == key) {
            ++v->refCount;
            return v.get();
        }
    if (mVinylInUse >= mConfig.vinylRecords)
        return nullptr;
    VinylRecord* slot = nullptr;
    for (auto& v : mVinyls)
        if (!v->inList) {
            slot = v.get();
            break;
        }
    if (slot == nullptr) {
        mVinyls.push_back(std::make_unique<VinylRecord>());
        slot = mVinyls.back().get();
    }
    *slot = VinylRecord{};
    slot->key = key;
    slot->refCount = 1;
    slot->inList = 1;
    ++mVinylInUse;
    return slot;
}

// Frees only the bookkeeping. The texture itself is released by ReleaseTextureList, which collects
// the key before coming here.
void CarLoader::FreeTextureRecord(TextureRecord* r)
{
    r->inList = 0;
    r->refCount = 0;
    --mTextureInUse;
}

void CarLoader::FreeVinylRecord(VinylRecord* r)
{
    // The pack is listed where it lies in the block, so it has to be unlisted before the block is
    // freed.
    if (r->listed && r->block != nullptr)
        VinylSystem::UnloadVinylPack(bChunk::At(r->block));
    if (r->block != nullptr)
        GetCarLoaderServices().FreeBlock(r->block);
    *r = VinylRecord{};
    --mVinylInUse;
}

// The list order carries meaning: Update serves entries from the head and UnloadFirstUnreferenced
// evicts from the head, so the tail is served and evicted last.
void CarLoader::Append(LoadedCar* e)
{
    e->next = nullptr;
    e->previous = mTail;
    if (mTail != nullptr)
        mTail->next = e;
    else
        mHead = e;
    mTail = e;
}

void CarLoader::Unlink(LoadedCar* e)
{
    if (e->previous != nullptr)
        e->previous->next = e->next;
    else
        mHead = e->next;
    if (e->next != nullptr)
        e->next->previous = e->previous;
    else
        mTail = e->previous;
    // The entry's own links are cleared, so a loop that unlinks has to take the next pointer
    // beforehand.
    e->next = e->previous = nullptr;
}

// ---- requesting cars ----

uint32_t CarLoader::RequestLoad(const RideInfo& ride)
{
    // Returns the entry's id, or 0 when the car cannot be loaded. Configure starts the ids at 1,
    // which leaves 0 free for that.
    const CarTypeRecord* type = CarPartDatabase::FindCarTypeInfo(ride.CarType);
    if (type == nullptr) {
        LoaderMessage("car loader: no car type 0x%s%08x; the car is not loaded\n", "", ride.CarType);
        return 0;
    }
    const std::string pack = std::string("CARS\\") + type->name + "\\TEXTURES.BIN";
    if (GetCarLoaderServices().FileSize(pack.c_str()) < 0) {
        LoaderMessage("car loader: \"%s\" is missing; the car is not loaded\n", pack.c_str());
        return 0;
    }
    LoadedCar* e = AddEntry(ride, ride.Usage == 0);
    if (e == nullptr)
        return 0;
    e->pinned = false;
    // A car asked for again moves to the tail as well, which makes it the last candidate for
    // eviction.
    Unlink(e);
    Append(e);
    return e->id;
}

// Returns the entry with the same key if there is one, otherwise builds a new one with its records
// acquired and its pack header asked for. Either way the caller holds one more reference.
CarLoader::LoadedCar* CarLoader::AddEntry(const RideInfo& ride, bool frontEnd)
{
    const uint32_t key = KeyOf(ride);
    for (LoadedCar* e = mHead; e != nullptr; e = e->next)
        if (e->key == key) {
            // The referenced count follows entries, not references, so it changes only when an
            // entry goes from 0 to 1 or back.
            if (e->refCount++ == 0)
                ++mReferencedCount;
            return e;
        }
    for (int guard = 0; mEntryCount >= mConfig.entries; ++guard) {
        // An entry with requests in flight cannot be unloaded, so these are waited for before
        // anything is purged.
        for (int wait = 0; mPending > 0 && wait < kMaxBlockingServices; ++wait)
            GetCarLoaderServices().ServiceBlocking();
        // PurgeOne also reports success when it released only textures and no entry record came
        // free, so the guard limits the number of rounds.
        if (guard > mConfig.entries || !PurgeOne(true, true)) {
            LoaderMessage("car loader: no loaded-car record can be freed; \"%s\" is not loaded\n",
                          CarPartDatabase::FindCarTypeInfo(ride.CarType) != nullptr
                              ? CarPartDatabase::FindCarTypeInfo(ride.CarType)->name
                              : "?");
            return nullptr;
        }
    }
    auto* e = new LoadedCar;
    // The entry has its own RideInfo because the skin texture key written into it further down
    // belongs to this entry.
    e->ride = std::make_unique<RideInfo>(ride, false);
    e->carType = CarPartDatabase::FindCarTypeInfo(ride.CarType);
    e->id = mNextId++;
    e->key = key;
    e->frontEnd = frontEnd;
    e->inFrontEnd = GameFlowState::GetPhase() == GameFlowState::kFrontEnd;
    // Type classes 1 and 2 are the special kinds: they get no morph models, no skin texture and no
    // painted wheel textures.
    e->specialKind = e->carType != nullptr && (e->carType->typeClass == 1 || e->carType->typeClass == 2)
                         ? e->carType->typeClass
                         : 0;
    char name[64];
    std::snprintf(name, sizeof name, "%s(%u)", e->carType != nullptr ? e->carType->name : "?", e->id);
    e->name = name;
    Append(e);
    ++mEntryCount;

    // The skin texture the composition goes into.
    RideInfo& copy = *e->ride;
    if (e->specialKind == 0 && copy.CountSkinPasses() > 0 && copy.CountVinylPieces() > 0) {
        e->skinTexture = FindCachedSkin(CarSkinCompositor::Get().skins, copy);
        copy.SkinTextureKey = e->skinTexture;
    } else {
        copy.SkinTextureKey = 0;
    }

    // Texture set: the pack header, list A (the car's own textures), list B (the skin layers), the
    // vinyl files.
    const std::string packName = std::string("CARS\\") + (e->carType != nullptr ? e->carType->name : "") + "\\TEXTURES.BIN";
    // Cars of the same type name the same file and so share one pack record and one header read.
    for (auto& p : mPacks)
        if (p->file == packName) {
            e->pack = p.get();
            break;
        }
    // With all pack records taken the entry goes on without one; Step and IsEntryReady treat a
    // null pack as nothing to wait for.
    if (e->pack == nullptr && int(mPacks.size()) < mConfig.packRecords) {
        mPacks.push_back(std::make_unique<PackRecord>());
        mPacks.back()->file = packName;
        mPacks.back()->inList = 1;
        e->pack = mPacks.back().get();
    }
    if (e->pack != nullptr) {
        ++e->pack->refCount;
        if (e->pack->state == 0) {
            auto* r = new Request{this, e, Request::kHeader, {}, nullptr};
            e->pack->state = 1;
            Issue(r);
            if (!GetCarLoaderServices().LoadTexturePack(packName.c_str(), &OnRequestDone, r)) {
                // Nothing will complete: the header counts as read without data.
                LoaderMessage("car loader: the texture pack \"%s\" could not be opened\n", packName.c_str());
                // The accounting is undone by hand rather than through OnRequestDone, which would
                // run Update while this entry is unfinished and still counts as unreferenced.
                Retire(r);
                --mPending;
                --e->pending;
                mBusy = mPending > 0 ? 1 : 0;
                e->pack->state = 2;
                delete r;
            }
        }
    }
    uint32_t keys[128];
    int n = CollectCarTextureKeys(copy, keys, 128);
    for (int i = 0; i < n && int(e->listA.size()) < kMaxTextureList; ++i)
        if (TextureRecord* t = AcquireTexture(keys[i])) {
            e->listA.push_back(t);
            // The keys are kept apart from the records so that list A can be acquired again after
            // PurgeOne has taken it away.
            e->listAKeys.push_back(keys[i]);
        }
    n = CollectSkinTextureKeys(copy, keys, 128);
    for (int i = 0; i < n && int(e->listB.size()) < kMaxTextureList; ++i)
        if (TextureRecord* t = AcquireTexture(keys[i]))
            e->listB.push_back(t);
    for (int i = 0; i < copy.CountVinylPieces() && int(e->vinyls.size()) < kMaxVinylList; ++i) {
        const CarPart* part = copy.GetVinylPart(i);
        const uint32_t vinylKey = part != nullptr ? part->GetPartNameHash() : 0;
        // A vinyl used by several pieces is acquired once, which matches the single reference
        // ReleaseVinyls gives back per record.
        if (vinylKey == 0 || std::any_of(e->vinyls.begin(), e->vinyls.end(), [&](VinylRecord* v) { return v->key == vinylKey; }))
            continue;
        if (VinylRecord* v = AcquireVinyl(vinylKey))
            e->vinyls.push_back(v);
    }
    if (e->refCount++ == 0)
        ++mReferencedCount;
    ++mStats.requested;
    return e;
}

// Gives back one reference and unloads nothing: the entry stays as a cache until room is short. An
// unknown id is ignored and a count of 0 stays 0.
void CarLoader::Release(uint32_t id)
{
    for (LoadedCar* e = mHead; e != nullptr; e = e->next)
        if (e->id == id) {
            if (e->refCount > 0 && --e->refCount == 0)
                --mReferencedCount;
            return;
        }
}

const CarLoader::LoadedCar* CarLoader::FindEntry(uint32_t id) const
{
    for (const LoadedCar* e = mHead; e != nullptr; e = e->next)
        if (e->id == id)
            return e;
    return nullptr;
}

bool CarLoader::IsEntryReady(const LoadedCar& e) const
{
    // State 3 means released or not needed. It is accepted for morph models, skin layers and
    // vinyls, which have done their work once the skin is made, but part models and list A must
    // really be there.
    return e.partState == 2 && (e.morphState == 2 || e.morphState == 3) && e.listAState == 2 &&
           (e.listBState == 2 || e.listBState == 3) && (e.vinylState == 2 || e.vinylState == 3) && e.skinComposited &&
           e.vinylsRasterized && (e.pack == nullptr || e.pack->state == 2);
}

bool CarLoader::IsCarLoaded(uint32_t key) const
{
    for (const LoadedCar* e = mHead; e != nullptr; e = e->next)
        if (e->key == key)
            return e->refCount > 0 && IsEntryReady(*e);
    return false;
}

// Drives the loader in place until the car is ready. It gives up after a bounded number of rounds,
// or as soon as nothing is in flight and Update finds nothing to start.
bool CarLoader::WaitForCar(uint32_t key)
{
    for (int wait = 0; !IsCarLoaded(key) && wait < kMaxBlockingServices; ++wait) {
        if (mPending == 0 && mCompositing == nullptr) {
            Update();
            if (mPending == 0 && mCompositing == nullptr)
                break;
        }
        GetCarLoaderServices().ServiceBlocking();
        // Needed besides servicing the requests, because a composition moves forward only in
        // UpdateFrame.
        UpdateFrame();
    }
    return IsCarLoaded(key);
}

bool CarLoader::IsLoaded(uint32_t id) const
{
    const LoadedCar* e = FindEntry(id);
    return e != nullptr && e->refCount > 0 && IsEntryReady(*e);
}

// ---- the pass ----

void CarLoader::Service(void (*callback)(void*), void* userValue)
{
    // The busy mark is 0 when idle, 1 with requests in flight and 2 while the finishing callback
    // is scheduled. Setting it back to 1 makes OnDeferredCallback run another pass before it may
    // call back.
    if (mBusy == 2) {
        mBusy = 1;
        return;
    }
    if (callback != nullptr) {
        mCallback = callback;
        mCallbackValue = userValue;
    }
    Update();
}

// Has to run before the service call it belongs to, because the completion takes back the list
// entry and both counts made here.
void CarLoader::Issue(Request* r)
{
    mInFlight.push_back(r);
    ++mPending;
    ++r->entry->pending;
    mBusy = 1;
}

void CarLoader::Retire(Request* r)
{
    const auto it = std::find(mInFlight.begin(), mInFlight.end(), r);
    if (it != mInFlight.end())
        mInFlight.erase(it);
}

// Cuts the requests in flight loose without deleting them, since the services still hold their
// pointers and will hand them to OnRequestDone.
void CarLoader::OrphanRequests()
{
    for (Request* r : mInFlight) {
        if (r->vinyl != nullptr && r->vinyl->block != nullptr) {
            r->orphanBlock = r->vinyl->block;
            r->orphanServices = &GetCarLoaderServices();
            // The buffer changes owner here: with the record's pointer cleared, freeing the record
            // cannot free memory the read is still writing.
            r->vinyl->block = nullptr;
            r->vinyl->size = 0;
        }
        r->loader = nullptr;
        r->entry = nullptr;
        r->vinyl = nullptr;
        r->textures.clear();
    }
    mInFlight.clear();
}

// The common end of every request: it settles the counts, marks what arrived, deletes the request
// and runs Update so the next step can be issued.
void CarLoader::OnRequestDone(void* argument, bool ok)
{
    auto* r = static_cast<Request*>(argument);
    if (r->loader == nullptr) {
        // Its entry was dropped with the loader's pools while the services held it; a vinyl read
        // has now finished writing into its buffer.
        if (r->orphanBlock != nullptr && r->orphanServices != nullptr)
            r->orphanServices->FreeBlock(r->orphanBlock);
        delete r;
        return;
    }
    CarLoader& loader = *r->loader;
    loader.Retire(r);
    LoadedCar* e = r->entry;
    --loader.mPending;
    --e->pending;
    switch (r->kind) {
    case Request::kMorph:
        if (e->morphState == 1)
            e->morphState = 2;
        break;
    case Request::kPart:
        if (e->partState == 1)
            e->partState = 2;
        break;
    case Request::kHeader:
        // A header that failed to read counts as read too, so the cars that share the pack go on
        // instead of waiting for it.
        if (e->pack != nullptr)
            e->pack->state = 2;
        if (!ok)
            LoaderMessage("car loader: the texture pack header of %s could not be read\n", e->name.c_str());
        break;
    case Request::kListA:
    case Request::kListB:
        // The records are shared, so any other car waiting for one of these textures finds it
        // loaded at its next step.
        for (TextureRecord* t : r->textures)
            if (t->state == 1)
                t->state = 2;
        loader.mStats.textures += uint32_t(r->textures.size());
        break;
    case Request::kVinyl: {
        VinylRecord* v = r->vinyl;
        // A failed vinyl gets state 3, which RequestVinyls neither asks for again nor waits on.
        v->state = ok ? 2 : 3;
        if (ok && v->block != nullptr) {
            // The range holds one vinyl pack chunk; it is listed where it lies.
            uint32_t id = 0, size = 0;
            std::memcpy(&id, v->block, 4);
            std::memcpy(&size, v->block + 4, 4);
            // The sum is made in 64 bits, so a chunk size near the 32-bit limit cannot wrap round
            // and pass as small.
            if (id == VinylSystem::kVinylPackChunk && uint64_t(size) + 8 <= v->size &&
                VinylSystem::LoadVinylPack(bChunk::At(v->block))) {
                v->listed = true;
                ++loader.mStats.vinyls;
                ++e->vinylsLoaded;
            } else {
                LoaderMessage("car loader: vinyl 0x%s%08x is not a vinyl pack; skipped\n", "", v->key);
            }
        }
        break;
    }
    }
    delete r;
    // A mark of 2 is left alone, because it belongs to a callback already scheduled.
    if (loader.mPending == 0 && loader.mBusy == 1)
        loader.mBusy = 0;
    loader.Update();
}

void CarLoader::OnDeferredCallback(void* argument)
{
    CarLoader& loader = *static_cast<CarLoader*>(argument);
    // New work arrived after the callback was scheduled. The stored callback is kept, and Update
    // schedules it again once everything is finished.
    if (loader.mBusy == 1) {
        loader.mBusy = 0;
        loader.Update();
        return;
    }
    loader.mBusy = 0;
    void (*callback)(void*) = loader.mCallback;
    void* value = loader.mCallbackValue;
    // Cleared before the call, so the callback can hand a new one to Service without it being
    // wiped afterwards.
    loader.mCallback = nullptr;
    loader.mCallbackValue = nullptr;
    if (callback != nullptr)
        callback(value);
}

void CarLoader::Update()
{
    // A completion can arrive while a pass is running, for instance when Step finishes a failed
    // request itself. It only asks for another round, so the list is not walked by two passes at
    // once.
    if (mInPass) {
        mPassAgain = true;
        return;
    }
    mInPass = true;
    do {
        mPassAgain = false;
        const int unreferenced = mEntryCount - mReferencedCount;
        const int free = mConfig.entries - mEntryCount;
        // When fewer than kKeptFree records are free, unreferenced entries give way now, before a
        // new car has to wait for one.
        if (unreferenced > 0 && free < kKeptFree)
            PurgeUnused(unreferenced - std::min(unreferenced, kKeptFree - free));
        bool allDone = true;
        bool issued = false;
        // A pass ends with the first request issued, and its completion starts the next pass, so
        // cars nearer the head get their data first.
        for (LoadedCar* e = mHead; e != nullptr && !issued; e = e->next) {
            if (e->refCount <= 0 || e->state == 2)
                continue;
            e->state = 1;
            e->started = true;
            issued = Step(e);
            if (e->state != 2)
                allDone = false;
        }
        // Calls back only when no referenced car is unfinished and neither a request nor a
        // composition is running.
        if (!issued && allDone && mPending == 0 && mCompositing == nullptr && mCallback != nullptr && mBusy != 2) {
            mBusy = 2;
            // If the services refuse to defer it, the callback runs right here. The pass mark is
            // still set, so an Update it causes becomes another round of this loop.
            if (!GetCarLoaderServices().Defer(&OnDeferredCallback, this))
                OnDeferredCallback(this);
        }
    } while (mPassAgain);
    mInPass = false;
}

// The next missing step of one entry; true when it issued a request (the pass ends).
bool CarLoader::Step(LoadedCar* e)
{
    // No step number is stored: each call starts at the top and passes over what is done. In the
    // state fields 0 is still to be asked for, 1 is on its way, 2 is there and 3 is released or
    // not needed.
    RideInfo& ride = *e->ride;
    // a. morph models
    if (e->morphState == 0) {
        if (e->specialKind != 0) {
            e->morphState = 3;
        } else {
            ride.StatusB = mMode == 0 ? 1 : 0;
            // A set that needs no request ends this call with false. UpdateFrame runs Update again
            // for an unfinished car when nothing is in flight, and the next call goes on with the
            // part models.
            return RequestModelSet(e, true);
        }
    }
    // b. part models
    if (e->partState == 0)
        return RequestModelSet(e, false);
    // Both model sets may load side by side, but everything after this point waits for the two of
    // them.
    if (e->morphState == 1 || e->partState == 1)
        return false;
    // c. posed from the morph models (the radazevidi pose runs with the render connection), then released
    if (e->morphState == 2 && e->specialKind == 0 && !KeepsModels())
        ReleaseModelSet(e, true);
    // d. the texture pack header
    if (e->pack != nullptr && e->pack->state == 0) {
        auto* r = new Request{this, e, Request::kHeader, {}, nullptr};
        e->pack->state = 1;
        Issue(r);
        // A pack that cannot be opened is completed by hand as failed, which sets its state to 2
        // and lets the car go on.
        if (!GetCarLoaderServices().LoadTexturePack(e->pack->file.c_str(), &OnRequestDone, r))
            OnRequestDone(r, false);
        return true;
    }
    if (e->pack != nullptr && e->pack->state == 1)
        return false;
    // e. list A
    if (e->listAState == 0 || e->listAState == 1) {
        // Also called again in state 1, because a texture may be coming with another car's request
        // and only a fresh look at the records shows that it arrived.
        if (RequestTextureList(e, false))
            return true;
        if (e->listAState != 2)
            return false;
    }
    // f. vinyl files
    if (e->vinylState == 0 || e->vinylState == 1) {
        if (RequestVinyls(e))
            return true;
        if (e->vinylState != 2)
            return false;
    }
    // g. list B
    if (e->listBState == 0 || e->listBState == 1) {
        if (RequestTextureList(e, true))
            return true;
        if (e->listBState != 2)
            return false;
    }
    // h. the base skin (the painted wheel textures)
    if (!e->skinComposited) {
        if (e->specialKind == 0)
            BuildWheelTextures(ride);
        e->skinComposited = true;
    }
    // i. the vinyls rasterised into the skin
    if (!e->vinylsRasterized) {
        if (mCompositing != nullptr)
            return false; // the compositor works on another car: next frame
        CarSkinCompositor& compositor = CarSkinCompositor::Get();
        // All cars share one compositor. While it is busy the car stays unfinished, and
        // UpdateFrame brings it back here.
        if (!compositor.IsIdle())
            return false;
        // Work is left for UpdateFrame only if the compositor started and is still busy; otherwise
        // there is nothing to wait for and the step counts as done.
        if (compositor.Begin(&ride) && !compositor.IsIdle()) {
            mCompositing = e;
            e->compositing = true;
            return false;
        }
        e->vinylsRasterized = true;
    }
    // j. outside the showroom the skin layers and vinyl files go once the skin is made
    if (mMode != 0) {
        // This comes after the vinyl step because the layers and vinyls are the composition's
        // input. Once they are released their states become 3, so they are not asked for again.
        if (e->skinComposited && e->listBState == 2)
            ReleaseTextureList(e, true);
        if (e->vinylState == 2)
            ReleaseVinyls(e);
    }
    // k.
    e->state = 2;
    ++mStats.loaded;
    return false;
}

void CarLoader::UpdateFrame()
{
    if (mCompositing != nullptr) {
        const int result = CarSkinCompositor::Get().RunSliced();
        if (result == CarSkinCompositor::kWorking)
            return;
        // Set whatever the result was, so a composition that did not succeed does not hold the car
        // back.
        mCompositing->vinylsRasterized = true;
        mCompositing->compositing = false;
        if (result == CarSkinCompositor::kDone) {
            ++mStats.composited;
            mCompositing->skinComposed = true;
        }
        // Cleared before Update, so that the next waiting car can start its composition in that
        // very pass.
        mCompositing = nullptr;
        Update();
        return;
    }
    // A composition deferred for a busy compositor starts now.
    if (mPending == 0)
        for (LoadedCar* e = mHead; e != nullptr; e = e->next)
            if (e->refCount > 0 && e->state != 2) {
                Update();
                return;
            }
}

// Frees room in rising order of cost: unreferenced cars, then the skin layers and vinyls of
// finished cars, then memory borrowed from the streamer. Only the borrowing is counted, since the
// first two run out by themselves; 1024 steps of 256 KB make 256 MB at most.
bool CarLoader::MakeModelRoom(const std::vector<uint32_t>& keys)
{
    CarLoaderServices& s = GetCarLoaderServices();
    const Pools pools = MorphPools(mMode);
    int steps = 0;
    while (s.ModelShortfall(keys.data(), int(keys.size()), pools.pool, pools.fallback) > 0) {
        if (UnloadFirstUnreferenced())
            continue;
        if (ReleaseFinishedSets())
            continue;
        if (steps++ >= kMaxStreamerSteps || !s.BorrowStreamerRoom(kStreamerStep))
            return false;
    }
    return true;
}

bool CarLoader::RequestModelSet(LoadedCar* e, bool morph)
{
    std::vector<uint32_t> keys(kMaxModelKeys);
    const int n = morph ? BuildMorphModelSet(*e->ride, keys.data(), kMaxModelKeys)
                        : BuildModelSet(*e->ride, keys.data(), nullptr, kMaxModelKeys, true, false);
    // A negative count is treated as an empty set, and zero keys are taken out so that they are
    // not requested as models.
    keys.resize(size_t(std::max(n, 0)));
    keys.erase(std::remove(keys.begin(), keys.end(), 0u), keys.end());
    int32_t& state = morph ? e->morphState : e->partState;
    if (keys.empty()) {
        state = 2;
        return false;
    }
    // Models that are resident (loaded with their pack's header) are there already: the set is
    // loaded without a request, as an empty one is, and the car is ready as soon as a bare one.
    if (GetCarLoaderServices().ModelsInMemory(keys.data(), int(keys.size()))) {
        (morph ? e->morphKeys : e->partKeys) = keys;
        mStats.modelKeys += uint32_t(keys.size());
        state = 2;
        return false;
    }
    if (!MakeModelRoom(keys))
        LoaderMessage("car loader: no room for the models of %s; requesting them anyway\n", e->name.c_str());
    (morph ? e->morphKeys : e->partKeys) = keys;
    mStats.modelKeys += uint32_t(keys.size());
    // The state and the kept keys are set before the request goes out; the completion accepts only
    // state 1, and ReleaseModelSet needs the keys later.
    state = 1;
    auto* r = new Request{this, e, morph ? Request::kMorph : Request::kPart, {}, nullptr};
    Issue(r);
    const Pools pools = morph ? MorphPools(mMode) : PartPools(mMode);
    GetCarLoaderServices().RequestModels(keys.data(), int(keys.size()), pools.pool, pools.fallback, &OnRequestDone, r);
    return true;
}

bool CarLoader::RequestTextureList(LoadedCar* e, bool listB)
{
    std::vector<TextureRecord*>& list = listB ? e->listB : e->listA;
    int32_t& state = listB ? e->listBState : e->listAState;
    // List A can be empty in state 0 after PurgeOne took it, so its records are acquired again
    // from the kept keys.
    if (!listB && list.empty() && state == 0)
        for (uint32_t key : e->listAKeys)
            if (TextureRecord* t = AcquireTexture(key))
                list.push_back(t);
    std::vector<TextureRecord*> take;
    std::vector<uint32_t> keys;
    bool waiting = false;
    for (TextureRecord* t : list) {
        if (t->state == 0) {
            // Marking the record at once claims it: if two cars share a texture, the first one
            // requests it and the second takes only its other textures and waits for this one.
            t->state = 1;
            take.push_back(t);
            keys.push_back(t->key);
        } else if (t->state == 1) {
            waiting = true; // another car's request brings it
        }
    }
    if (take.empty()) {
        // Nothing is left to request, so the list is either complete or waiting for another car's
        // request.
        state = waiting ? 1 : 2;
        return false;
    }
    CarLoaderServices& s = GetCarLoaderServices();
    const Pools pools = listB ? ListBPools(mMode) : ListAPools(mMode);
    // Makes what room it can; if nothing more can be freed the textures are requested all the
    // same.
    while (s.TextureShortfall(keys.data(), int(keys.size()), pools.pool, pools.fallback) > 0)
        if (!UnloadFirstUnreferenced() && !ReleaseFinishedSets())
            break;
    state = 1;
    auto* r = new Request{this, e, listB ? Request::kListB : Request::kListA, take, nullptr};
    Issue(r);
    s.RequestTextures(keys.data(), int(keys.size()), pools.pool, pools.fallback, &OnRequestDone, r);
    return true;
}

// Starts at most one read per call and returns true for it; the car's remaining vinyls follow in
// later passes.
bool CarLoader::RequestVinyls(LoadedCar* e)
{
    CarLoaderServices& s = GetCarLoaderServices();
    bool waiting = false;
    for (VinylRecord* v : e->vinyls) {
        if (v->state == 1)
            waiting = true;
        if (v->state != 0)
            continue;
        const VinylFileRow* row = FindVinylRow(v->key);
        if (row == nullptr) {
            // Counts as loaded but has no block, so nothing is listed and nothing needs freeing
            // later.
            v->state = 2; // no such vinyl: nothing to load
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "Vinyl-0x%08x", v->key);
        uint8_t* block = s.AllocateBlock(row->size, name);
        // Each retry first unloads one unreferenced car, so the number of entries is limit enough.
        for (int tries = 0; block == nullptr && tries < mConfig.entries; ++tries) {
            if (!UnloadFirstUnreferenced())
                break;
            block = s.AllocateBlock(row->size, name);
        }
        if (block == nullptr) {
            v->state = 3; // no room: the car goes without it
            continue;
        }
        v->block = block;
        v->size = row->size;
        v->state = 1;
        e->vinylState = 1;
        auto* r = new Request{this, e, Request::kVinyl, {}, v};
        Issue(r);
        s.ReadFile(kVinylFileName, row->offset, row->size, block, &OnRequestDone, r);
        return true;
    }
    e->vinylState = waiting ? 1 : 2;
    return false;
}

// ---- releasing ----

void CarLoader::ReleaseTextureList(LoadedCar* e, bool listB)
{
    std::vector<TextureRecord*>& list = listB ? e->listB : e->listA;
    std::vector<uint32_t> released;
    for (TextureRecord* t : list) {
        // A texture another car still holds only loses a reference here and stays loaded.
        if (t->refCount > 0 && --t->refCount > 0)
            continue;
        // Only textures that actually arrived are given back to the services; the record itself is
        // freed in either case.
        if (t->state == 2)
            released.push_back(t->key);
        FreeTextureRecord(t);
    }
    list.clear();
    (listB ? e->listBState : e->listAState) = 3;
    if (!released.empty()) {
        GetCarLoaderServices().ReleaseTextures(released.data(), int(released.size()));
        CarSkinCompositor::Get().ForgetKeys(released.data(), int(released.size()));
        CarSkinCompositor::Get().OnTexturesReleased(released.data(), int(released.size()));
    }
}

void CarLoader::ReleaseVinyls(LoadedCar* e)
{
    // The last user frees the record; a count already at 0 is not lowered further.
    for (VinylRecord* v : e->vinyls)
        if (v->refCount == 0 || --v->refCount == 0)
            FreeVinylRecord(v);
    e->vinyls.clear();
    e->vinylState = 3;
}

void CarLoader::ReleaseModelSet(LoadedCar* e, bool morph)
{
    int32_t& state = morph ? e->morphState : e->partState;
    std::vector<uint32_t>& keys = morph ? e->morphKeys : e->partKeys;
    // Keys are given back only for a set that was loaded; in any case the state ends at 3, which
    // Step passes over.
    if (state == 2 && !keys.empty())
        GetCarLoaderServices().ReleaseModels(keys.data(), int(keys.size()));
    keys.clear();
    state = 3;
}

// The last car using the pack unloads it and erases its record, which makes room for another pack
// in AddEntry.
void CarLoader::ReleasePack(LoadedCar* e)
{
    PackRecord* p = e->pack;
    e->pack = nullptr;
    if (p == nullptr || (p->refCount > 0 && --p->refCount > 0))
        return;
    if (p->state == 2)
        GetCarLoaderServices().UnloadTexturePack(p->file.c_str());
    for (auto it = mPacks.begin(); it != mPacks.end(); ++it)
        if (it->get() == p) {
            mPacks.erase(it);
            break;
        }
}

// Returns true only when the entry was deleted. It refuses an entry that is referenced, has
// requests in flight or is being composed, because others still hold pointers to it.
bool CarLoader::UnloadEntry(LoadedCar* e, bool keepComplete)
{
    if (e->refCount > 0 || e->pending > 0 || e->compositing)
        return false;
    const bool complete = e->listAState == 2 && e->listBState == 2 && e->vinylState == 2 && e->skinComposited &&
                          e->vinylsRasterized;
    // The skin of a complete car is already made, so its layers go even if the car itself is kept.
    if (complete)
        ReleaseTextureList(e, true);
    if (keepComplete && e->partState == 2 && e->listAState == 2 && (e->pack == nullptr || e->pack->state == 2))
        return false;
    // Calling this again after the release above does no harm, because the list is empty by then.
    ReleaseTextureList(e, true);
    ReleaseTextureList(e, false);
    ReleasePack(e);
    ReleaseVinyls(e);
    ReleaseModelSet(e, false);
    ReleaseModelSet(e, true);
    if (e->skinTexture != 0)
        CarSkinCompositor::Get().skins.Release(e->skinTexture);
    Unlink(e);
    delete e;
    --mEntryCount;
    ++mPurgedCount;
    return true;
}

// Starts at the head, so the car whose last request is oldest goes first. It returns right after a
// deletion and does not read the deleted entry's link.
bool CarLoader::UnloadFirstUnreferenced()
{
    for (LoadedCar* e = mHead; e != nullptr; e = e->next)
        if (e->refCount == 0 && UnloadEntry(e, false))
            return true;
    return false;
}

// The cars stay ready, since IsEntryReady accepts state 3 for both sets. A repeated call finds
// nothing more and returns false, which ends the loops built on it.
bool CarLoader::ReleaseFinishedSets()
{
    bool any = false;
    for (LoadedCar* e = mHead; e != nullptr; e = e->next)
        if (e->state == 2 && e->pending == 0) {
            if (e->listBState == 2) {
                ReleaseTextureList(e, true);
                any = true;
            }
            if (e->vinylState == 2) {
                ReleaseVinyls(e);
                any = true;
            }
        }
    return any;
}

// Tries the mildest way first. The hard way takes the textures even of a car in use, from unpinned
// cars in the first pass and from any car in the second.
bool CarLoader::PurgeOne(bool releaseFinished, bool allowHard)
{
    if (UnloadFirstUnreferenced())
        return true;
    if (releaseFinished && ReleaseFinishedSets())
        return true;
    if (allowHard)
        for (int pass = 0; pass < 2; ++pass)
            for (LoadedCar* e = mHead; e != nullptr; e = e->next)
                if ((pass == 1 || !e->pinned) && e->listAState == 2 && e->pending == 0 && !e->compositing) {
                    ReleaseTextureList(e, false);
                    // The release leaves state 3, which Step would pass over; 0 makes it request
                    // the list again, and a finished car goes back to unfinished so that Update
                    // visits it.
                    e->listAState = 0; // asked again when the car is wanted
                    if (e->state == 2)
                        e->state = 1;
                    return true;
                }
    host::DebugOutput("car loader: memory is short and nothing more can be freed\n");
    return false;
}

// Unloads until fewer than n unreferenced entries are left, or all of them when n is 0, and stops
// early if the ones left cannot be unloaded yet.
void CarLoader::PurgeUnused(int n)
{
    while (mEntryCount - mReferencedCount > 0 && mEntryCount - mReferencedCount >= n)
        if (!UnloadFirstUnreferenced())
            break;
}

// Takes one reference from every car, so a car requested twice is still held afterwards.
void CarLoader::UnloadAll()
{
    LoadedCar* lastPinned = nullptr;
    for (LoadedCar* e = mHead; e != nullptr; e = e->next) {
        if (e->refCount > 0 && --e->refCount == 0)
            --mReferencedCount;
        if (e->pinned)
            lastPinned = e;
    }
    if (lastPinned != nullptr) {
        // Moved to the tail, the last pinned car becomes the last one to be evicted when room is
        // short.
        Unlink(lastPinned);
        Append(lastPinned);
    }
    // UnloadEntry refuses cars with requests or a composition running, so these are finished
    // first, within a bounded number of rounds.
    for (int wait = 0; (mPending > 0 || mCompositing != nullptr) && wait < kMaxBlockingServices; ++wait) {
        GetCarLoaderServices().ServiceBlocking();
        UpdateFrame();
    }
    for (LoadedCar* e = mHead; e != nullptr;) {
        LoadedCar* next = e->next;
        // Unreferenced cars whose part models, textures and pack header are all there stay as a
        // cache, so asking for one again finds it loaded; the other unreferenced ones go.
        UnloadEntry(e, true);
        e = next;
    }
}
