#pragma once
// The car loader: brings everything a drawn car needs into memory, car by car and asynchronously,
// through the two streaming pack managers and the queued-file reader: its models (the part models
// and the morph models of its LOD range), its own texture pack's header, its textures (list A),
// the vinyls its ride paints (read by ranges out of "CARS\VINYLS\VINYLS.BIN"), the skin-layer
// textures the compositor works in (list B), and finally its composited skin.
//
// Entries are made per requested ride configuration and reference counted; an entry whose count
// drops to 0 stays cached until purged for room or by UnloadAll. Texture and vinyl records are
// shared between entries and reference counted. Every update pass walks the entries in order and
// performs the next missing step of each referenced entry that is not done; a step that issues a
// request ends the pass, and the request's completion runs the next pass, so the loader never
// blocks.
//
// Record states: 0 not requested, 1 requested, 2 loaded, 3 released (vinyl records: 3 no room).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RideInfo;
struct CarTypeRecord;

// What the loader asks of the pack managers, the file reader and memory. The default answers with
// the game's own (the solid and texture pack managers, the queued-file service); tests install a
// recording one that completes requests in any order.
class CarLoaderServices {
public:
    using Done = void (*)(void* argument, bool ok);
    virtual ~CarLoaderServices() = default;
    // The file's size, -1 when missing.
    virtual int64_t FileSize(const char* name) = 0;
    // Starts loading a texture pack's header; false when it cannot start.
    virtual bool LoadTexturePack(const char* name, Done done, void* argument) = 0;
    virtual void UnloadTexturePack(const char* name) = 0;
    // Bytes the pools lack for the models or textures (0 when they fit).
    virtual int64_t ModelShortfall(const uint32_t* keys, int count, int pool, int fallback) = 0;
    virtual int64_t TextureShortfall(const uint32_t* keys, int count, int pool, int fallback) = 0;
    // Whether every model is in memory already without being streamed (a pack's resident models):
    // such a set needs no request.
    virtual bool ModelsInMemory(const uint32_t* keys, int count) { (void)keys; (void)count; return false; }
    virtual void RequestModels(const uint32_t* keys, int count, int pool, int fallback, Done done, void* argument) = 0;
    virtual void ReleaseModels(const uint32_t* keys, int count) = 0;
    virtual void RequestTextures(const uint32_t* keys, int count, int pool, int fallback, Done done, void* argument) = 0;
    virtual void ReleaseTextures(const uint32_t* keys, int count) = 0;
    // Memory for a vinyl read (null: no room) and its release.
    virtual uint8_t* AllocateBlock(size_t bytes, const char* name) = 0;
    virtual void FreeBlock(uint8_t* block) = 0;
    // Reads bytes of a file; done runs later from the service.
    virtual void ReadFile(const char* name, uint32_t offset, uint32_t size, uint8_t* destination, Done done,
                          void* argument) = 0;
    // Runs fn(argument) at the next service; false when it cannot be queued.
    virtual bool Defer(void (*fn)(void*), void* argument) = 0;
    // One blocking service step (queued files and deferred calls).
    virtual void ServiceBlocking() = 0;
    // Asks the track streamer for 256 KB more room; false when it refuses.
    virtual bool BorrowStreamerRoom(uint32_t bytes) { (void)bytes; return false; }
};
// Null restores the default.
void SetCarLoaderServices(CarLoaderServices* services);
CarLoaderServices& GetCarLoaderServices();

// One row of the vinyl file index: where a vinyl's pack chunk lies in VINYLS.BIN.
struct VinylFileRow {
    uint32_t key = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};
// "CARS\VINYLS\VINYLS.BIN" starts with its index: u32 magic 0x4C594E56 ("VNYL"), u32 row count,
// then the rows {u32 key, u32 offset, u32 size} sorted by key; offsets count from the file start.
constexpr uint32_t kVinylFileMagic = 0x4C594E56;
constexpr const char* kVinylFileName = "CARS\\VINYLS\\VINYLS.BIN";
// Decodes an index (checking every row against the file size); false when malformed.
bool ParseVinylFileIndex(const uint8_t* bytes, size_t size, uint64_t fileSize, std::vector<VinylFileRow>* out);

class CarLoader {
public:
    static constexpr int kEntryRecords = 60;
    static constexpr int kKeptFree = 30;
    static constexpr int kMaxTextureList = 101;
    static constexpr int kMaxVinylList = 200;
    static constexpr int kMaxModelKeys = 3500;
    static constexpr uint32_t kStreamerStep = 0x40000;

    struct TextureRecord {
        uint32_t key = 0;
        uint16_t refCount = 0;
        uint8_t state = 0;
        uint8_t inList = 0; // 0 free
    };
    struct VinylRecord {
        uint32_t key = 0;
        uint16_t refCount = 0;
        uint8_t state = 0;
        uint8_t inList = 0;
        uint8_t* block = nullptr;
        uint32_t size = 0;
        bool listed = false; // its pack chunk is loaded
    };
    struct PackRecord {
        std::string file;
        uint16_t refCount = 0;
        uint8_t state = 0;
        uint8_t inList = 0;
    };

    struct LoadedCar {
        int32_t refCount = 0;
        int32_t state = 0; // 0 waiting, 1 loading, 2 done
        bool pinned = false, frontEnd = false, started = false, inFrontEnd = false;
        std::unique_ptr<RideInfo> ride;
        const CarTypeRecord* carType = nullptr;
        std::string name;
        uint32_t id = 0;
        uint32_t key = 0;
        int32_t specialKind = 0;
        // model sets
        int32_t morphState = 0, partState = 0;
        std::vector<uint32_t> morphKeys, partKeys;
        // texture set
        PackRecord* pack = nullptr;
        int32_t listAState = 0, listBState = 0, vinylState = 0;
        std::vector<TextureRecord*> listA, listB;
        std::vector<uint32_t> listAKeys; // what list A names (taken again after a hard purge)
        std::vector<VinylRecord*> vinyls;
        bool skinComposited = false, vinylsRasterized = false, compositing = false;
        uint32_t skinTexture = 0; // the skin table entry it holds a use of
        int32_t vinylsLoaded = 0; // vinyl packs read for it
        bool skinComposed = false; // its vinyls were painted into its skin
        int32_t pending = 0;      // requests in flight for this entry
        LoadedCar* next = nullptr;
        LoadedCar* previous = nullptr;
    };

    // Pool sizes (tests make them small).
    struct Config {
        int entries = kEntryRecords;
        int textureRecords = 2250;
        int vinylRecords = 2400;
        int packRecords = 90;
    };

    CarLoader();
    ~CarLoader();
    static CarLoader& Get();
    // Drops everything (entries, records) without asking the services and sets the pools up anew.
    void Configure(const Config& config);

    void SetMode(int32_t mode, int32_t setting);
    int32_t GetMode() const { return mMode; }
    // The loader keeps its references on models after use (mode 0).
    bool KeepsModels() const { return mMode == 0; }

    // Starts loading the ride (an entry of the same configuration is shared); the id, 0 when the
    // car cannot be loaded (no texture pack, or no entry record could be freed).
    uint32_t RequestLoad(const RideInfo& ride);
    // Gives back one reference of the id's entry.
    void Release(uint32_t id);
    // Runs a pass when idle; the callback is called once when a pass finds nothing left to do.
    void Service(void (*callback)(void*), void* userValue);
    // The per-frame work: polls a running skin composition, starts a deferred one.
    void UpdateFrame();
    void Update();
    // Every entry loses one reference; unreferenced entries not completely loaded go.
    void UnloadAll();
    bool UnloadEntry(LoadedCar* entry, bool keepComplete);
    bool PurgeOne(bool releaseFinished, bool allowHard);
    void PurgeUnused(int n);

    bool IsCarLoaded(uint32_t key) const;
    // For a caller that cannot go on without the car: services the queued files until the car is
    // loaded or nothing is pending any more (bounded); true when it is loaded.
    bool WaitForCar(uint32_t key);
    bool IsLoaded(uint32_t id) const;
    bool IsEntryReady(const LoadedCar& entry) const;
    const LoadedCar* FindEntry(uint32_t id) const;
    // The configuration key of a ride (what IsCarLoaded asks by).
    static uint32_t KeyOf(const RideInfo& ride);
    int32_t Busy() const { return mBusy; }
    int32_t PendingRequests() const { return mPending; }
    bool IsIdle() const { return mPending == 0 && mCompositing == nullptr; }

    int EntryCount() const { return mEntryCount; }
    int ReferencedCount() const { return mReferencedCount; }
    int FreeEntryRecords() const { return mConfig.entries - mEntryCount; }
    int PurgedCount() const { return mPurgedCount; }
    int TextureRecordsInUse() const { return mTextureInUse; }
    int VinylRecordsInUse() const { return mVinylInUse; }
    int PackRecordsInUse() const { return int(mPacks.size()); }
    const TextureRecord* FindTextureRecord(uint32_t key) const;
    const VinylRecord* FindVinylRecord(uint32_t key) const;
    LoadedCar* FirstEntry() const { return mHead; }

    // The vinyl file index (read at boot); tests set it directly.
    void SetVinylIndex(std::vector<VinylFileRow> rows) { mVinylIndex = std::move(rows); }
    // Reads the index of VINYLS.BIN (waiting for the reads); false when the file is missing or
    // its index is malformed (no vinyl is then loaded).
    bool ReadVinylIndex();
    int VinylIndexSize() const { return int(mVinylIndex.size()); }
    const VinylFileRow* FindVinylRow(uint32_t key) const;

    // What the run did (for the one-line report).
    struct Stats {
        uint32_t requested = 0, loaded = 0, modelKeys = 0, textures = 0, vinyls = 0, composited = 0;
    };
    const Stats& GetStats() const { return mStats; }

private:
    struct Request;
    static void OnRequestDone(void* argument, bool ok);
    static void OnDeferredCallback(void* argument);

    LoadedCar* AddEntry(const RideInfo& ride, bool frontEnd);
    bool Step(LoadedCar* e);
    bool RequestModelSet(LoadedCar* e, bool morph);
    bool RequestTextureList(LoadedCar* e, bool listB);
    bool RequestVinyls(LoadedCar* e);
    void ReleaseTextureList(LoadedCar* e, bool listB);
    void ReleaseVinyls(LoadedCar* e);
    void ReleaseModelSet(LoadedCar* e, bool morph);
    void ReleasePack(LoadedCar* e);
    bool ReleaseFinishedSets();
    bool UnloadFirstUnreferenced();
    bool MakeModelRoom(const std::vector<uint32_t>& keys);
    void Issue(Request* r);
    void Retire(Request* r);
    void OrphanRequests();
    void Unlink(LoadedCar* e);
    void Append(LoadedCar* e);
    void FreeTextureRecord(TextureRecord* r);
    void FreeVinylRecord(VinylRecord* r);
    TextureRecord* AcquireTexture(uint32_t key);
    VinylRecord* AcquireVinyl(uint32_t key);
    LoadedCar* FindCompositing() const { return mCompositing; }

    Config mConfig;
    int32_t mMode = 2;
    int32_t mSetting = 0;
    int32_t mBusy = 0;
    int32_t mPending = 0;
    // The requests the services hold; dropping the entries orphans them (they are freed, and
    // touch nothing, when the services complete them).
    std::vector<Request*> mInFlight;
    void (*mCallback)(void*) = nullptr;
    void* mCallbackValue = nullptr;
    LoadedCar* mHead = nullptr;
    LoadedCar* mTail = nullptr;
    int mEntryCount = 0;
    int mReferencedCount = 0;
    int mPurgedCount = 0;
    uint32_t mNextId = 1;
    std::vector<std::unique_ptr<TextureRecord>> mTextures;
    std::vector<std::unique_ptr<VinylRecord>> mVinyls;
    std::vector<std::unique_ptr<PackRecord>> mPacks;
    int mTextureInUse = 0, mVinylInUse = 0;
    std::vector<VinylFileRow> mVinylIndex;
    LoadedCar* mCompositing = nullptr;
    bool mInPass = false;
    bool mPassAgain = false;
    Stats mStats;
};
