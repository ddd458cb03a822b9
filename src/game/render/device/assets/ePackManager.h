#pragma once
// The two streaming pack managers (solid packs and texture packs). A manager opens a pack file,
// reads its header asynchronously and then loads and unloads single resources by 32-bit name hash
// with reference counts. Both share this code; only their hooks differ (the solid and texture
// loaders install theirs). Main thread only; reads complete inside the queued-file service.
//
// Faults of the plain design handled here: a request made while all 64 request records are busy
// calls back with failure (one service later) instead of being dropped; a pack unloaded while its
// header or entry reads are in flight waits for them before it is freed; the loaded and unloading
// hooks come in pairs (an entry whose read failed gets neither).
#include "game/render/device/assets/eStreamingPack.h"

#include <cstddef>
#include <cstdint>

// Header-ready callback of LoadPack.
using eStreamingPackCallback = void (*)(void* userValue);
// Completion of RequestResources: ok is false when the request was refused (no request record
// free) or one of its reads failed.
using eStreamingRequestCallback = void (*)(void* argument, bool ok);

// What the parse hook receives and fills.
struct eStreamingPackHeaderInfo {
    const char* fileName = nullptr;
    uint8_t* headerBlock = nullptr;
    uint32_t headerSize = 0;   // bytes of the block that came from the file
    uint32_t fileSize = 0;
    // Filled by the hook: the 24-byte entries inside the header block and their count, the header
    // object(s), and the pack's resident block (size 0 = none).
    const uint8_t* index = nullptr;
    int32_t indexCount = 0;
    void* headerObject = nullptr;
    void* headerExtra = nullptr;
    uint32_t residentOffset = 0;
    uint32_t residentSize = 0;
};

// What the locate hook receives (the first read) and fills (the header block's place).
struct eStreamingPackLocateInfo {
    const uint8_t* firstRead = nullptr;
    uint32_t firstReadSize = 0;
    uint32_t fileSize = 0;
    uint32_t headerOffset = 0;
    uint32_t headerSize = 0;
};

// The file access of the managers: by default the game's queued-file service (sizes through the
// file queue's device, reads through QueueFileRead, deferred calls through AddDeferredCallback,
// resident blocks as resource files). Tests install their own. Every completion runs on the main
// thread from Service(), never inside the call that started it... except that a read the queue
// refuses completes at once with failure.
class IStreamingPackFiles {
public:
    using ReadDone = void (*)(void* context, bool ok);
    using Deferred = void (*)(void* argument);
    virtual ~IStreamingPackFiles() = default;
    // The file's size, or -1 when it is missing.
    virtual int64_t FileSize(const char* name) = 0;
    virtual void Read(const char* name, uint32_t offset, uint32_t size, void* destination, ReadDone done,
                      void* context) = 0;
    // Runs fn(argument) at the next service; false when it cannot be queued.
    virtual bool Defer(Deferred fn, void* argument) = 0;
    // Starts loading a pack's resident block (chunks loaded in place); done(context) when it is in.
    virtual void* StartResident(const char* name, uint32_t offset, uint32_t size, int category,
                                Deferred done, void* context) = 0;
    // Waits for a resident block and frees it.
    virtual void FreeResident(void* handle) = 0;
    // One service step of the queued files.
    virtual void Service() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};
// Null restores the default.
void eSetStreamingPackFiles(IStreamingPackFiles* files);
IStreamingPackFiles& eGetStreamingPackFiles();

struct eStreamingPackManager {
    static constexpr uint32_t kAlignment = 128;
    static constexpr int kRequestRecords = 64;

    const char* name = "";
    // Hooks by chunk kind (installed by the solid and texture loaders; null = nothing to do).
    void (*onEntryLoaded)(void* data, eStreamingPackEntry* entry, eStreamingPack* pack) = nullptr;
    void (*onEntryUnloading)(void* data, eStreamingPackEntry* entry, eStreamingPack* pack) = nullptr;
    bool (*locateHeader)(eStreamingPackLocateInfo& info) = nullptr;
    bool (*parseHeader)(eStreamingPackHeaderInfo& info) = nullptr;
    void (*onPackUnloading)(eStreamingPack* pack) = nullptr;
    const char* (*nameOfHash)(uint32_t hash) = nullptr;

    eStreamingPack* packs = nullptr; // most recently used first
    int32_t packCount = 0;
    int32_t loadedCount = 0;
    int64_t loadedBytes = 0;

    eStreamingPack* LoadPack(const char* fileName, eStreamingPackCallback callback, void* userValue,
                             int headerPool, int category);
    int UnloadPack(const char* fileName);
    void RequestResources(const uint32_t* hashes, int count, eStreamingRequestCallback callback, void* argument,
                          int preferredPool, int fallbackPool, int category);
    void ReleaseResources(const uint32_t* hashes, int count);
    void ReleaseResource(uint32_t hash, eStreamingPack* pack);
    eStreamingPackEntry* FindEntry(uint32_t hash);
    eStreamingPack* FindPack(const char* fileName);
    eStreamingPack* FindPackContaining(uint32_t hash);
    bool IsLoading(const char* fileName);
    void WaitUntilLoaded(const char* fileName);
    bool IsPackLoaded(const char* fileName);
    void UnloadAllEntries(const char* fileName);
    int64_t MeasureShortfall(const uint32_t* hashes, int count, int preferredPool, int fallbackPool);
    int GetResourceData(const uint32_t* hashes, int count, void** out, int n);

    // Moves a pack to the front of the list.
    void MoveToFront(eStreamingPack* pack);
};

eStreamingPackManager& eSolidPackManager();
eStreamingPackManager& eTexturePackManager();

// The designated pool of compressed entries' read buffers besides pool 0 (0 at start; the boot
// sets it to 7).
void eSetCompressedEntryPool(int pool);
int eGetCompressedEntryPool();

// The header rule both managers use: the chunk after the one at offset 8 is the header; its block
// is its payload size + 16 bytes, cut to the file.
bool eLocatePackHeader(eStreamingPackLocateInfo& info);
// The parse hooks installed until the solid and texture loaders install theirs: the entries of
// the solid header's 0x134004 child (resident block from the 0x134002 record's words at 104 and
// 108) and of the texture header's 0x33310003 child.
bool eParseSolidPackIndex(eStreamingPackHeaderInfo& info);
bool eParseTexturePackIndex(eStreamingPackHeaderInfo& info);

// The move callback every entry read buffer carries with its loading mark: copies the bytes,
// re-points the entry and calls its unloading and loaded hooks around the move.
void eOnStreamingBlockMoved(void* newAddress, void* oldAddress, uint32_t size);
// Called after a move (replacement tables, car render data); null by default.
void eSetStreamingBlockMovedHook(void (*hook)(void* newAddress, void* oldAddress, uint32_t size));

// Request records in use (of 64), for tests and diagnostics.
int eStreamingRequestsInUse();
// The "eStreamingPackSlotPool" (made on first use when the boot has not made it).
struct SlotPool;
SlotPool* eCreateStreamingPackPool();
// The boot's streaming pools: clears the 64 request records and makes the pack slot pool.
void eCreateStreamingPools();
