#pragma once
// QvXUlmtManager: the audio asset manager. It loads the sound assets of a stage from the "sound"
// folders, one file at a time with an asynchronous read, and keeps them while they are
// referenced: audio modules (types 0-4, linked by the audio core's built-in module system; no
// code is ever taken from a file), engine data (5), sample banks (6) and splice banks (7).
// Requests name a file by folder and name and may ask for a preallocated slot of one of nine
// memory categories; every requester is told (its assets-ready operation) once all its assets
// are in. It also reads the four sound-event data files of a stage.
//
// Bounds the manager keeps: at most 76 entries (a 77th request is refused), exactly four event
// files, a failed asset drops the pending requests of every requester that asked for it, an
// asset type it cannot build fails its entry, and every wait it runs is bounded.
#include "game/audio/AudioMemory.h"
#include "game/audio/objects/SndAssetQueue.h"

#include <cstdint>
#include <list>
#include <vector>

class bFile;

class QvXUlmtManager : public SndAssetQueue {
public:
    static constexpr int kMaxEntries = 76;
    static constexpr int kCategoryCount = 9;
    static constexpr int kEventFileCount = 4;
    static constexpr int kFolderCount = 19;
    static constexpr uint32_t kEventFileArray = 0x4166fa80;
    static constexpr int kEventFileFolder = 3;
    static constexpr int kSpliceBankCount = 8;
    // Upper bounds of the waits (iterations); past them the wait gives up with a debug line.
    static constexpr int kMaxRemoveWaits = 500;     // 60 ms each
    static constexpr int kMaxModuleUnloadWaits = 2000; // 1 ms each
    // Failed loads said on standard error (the rest are counted only).
    static constexpr int kFailuresListed = 20;
    static constexpr uint32_t kCategoryBytes[kCategoryCount] = {1073152, 524288, 405504, 98304, 32768,
                                                               180224, 286720, 56320, 204800};
    static const char* const kFolders[kFolderCount];

    struct Slot;
    struct Entry {
        int32_t bankIndex = -1;
        int32_t type = -1;
        uint32_t nameKey = 0;
        const char* name = "";
        int32_t folder = 0;
        uint8_t fromTop = 0;
        int32_t storageMode = 0;
        Slot* slot = nullptr;
        void* data = nullptr;       // an audio-heap block of the file (null with a slot)
        AudioMemBase* object = nullptr;
        int32_t size = 0;
        int32_t moduleHandle = -1;
        uint8_t readDone = 0;
        uint8_t loaded = 0;
        std::vector<void*> ownedBlocks;
        std::vector<SndBase*> references; // one per requester, no duplicates
        uint32_t completionStamp = 0;
        uint32_t reserved = 0;
    };
    struct Slot {
        int32_t category = 0;
        int32_t index = 0;
        void* block = nullptr;
        uint8_t* current = nullptr;
        uint32_t size = 0;
        uint32_t used = 0;
        Entry* entry = nullptr;
    };
    struct PendingRef {
        SndAssetRequest request;
    };
    using CompletionCallback = void (*)(void* userData);

    // Creates the one manager (general heap), stores it in the sound globals and installs it as
    // the sound objects' asset queue. A failed allocation leaves the pointer null.
    static void CreateInstance();
    static QvXUlmtManager* Get();
    // Removes every entry, frees the slots and the manager (tests; the program keeps it).
    static void DestroyInstanceForTest();

    QvXUlmtManager();
    ~QvXUlmtManager() override;
    QvXUlmtManager(const QvXUlmtManager&) = delete;
    QvXUlmtManager& operator=(const QvXUlmtManager&) = delete;

    // SndAssetQueue.
    int32_t QueueAsset(const SndAssetRequest& request, int32_t category) override;
    void RemoveRequestsOf(const SndBase* object) override;
    bool HasPendingForState(const CSTATE_Base* state) override;
    bool HasPendingForManager(const CSTATEMGR_Base* manager) override;

    // The frame update: notifies requesters, finishes and starts loads.
    void Update();
    // A load in flight, entries waiting to load, or requesters waiting for assets.
    bool IsBusy() const;
    // Removes entry `index` (a no-op for an entry that has not loaded). False when it stays.
    bool RemoveEntry(int index);

    // Stage set-up: forget everything pending; reset the entries; read the four event files.
    void ResetForStage();
    void ReadEventFiles();
    // Raises a category's slot counter; (re)allocates the slots of every category to its counter;
    // frees every slot; zeroes the counters.
    void GrowCategory(int category, int count);
    void RebuildSlots();
    void FreeAllSlots();
    void ZeroCategoryCounts();
    int CategoryCount(int category) const
    {
        return category >= 0 && category < kCategoryCount ? mCategoryCounts[category] : 0;
    }
    int SlotCountOf(int category) const;

    void SetCompletionCallback(CompletionCallback callback, void* userData)
    {
        mCallback = callback;
        mCallbackData = userData;
    }

    int EntryCount() const { return mCount; }
    const Entry* GetEntry(int index) const { return index >= 0 && index < mCount ? &mEntries[index] : nullptr; }
    // The loaded entry of an asset name (null when the name is empty or its asset is not in).
    const Entry* FindLoaded(const char* name) const;
    // The bytes of an entry: its own block, else its slot's block (null when it has neither).
    static const uint8_t* EntryBytes(const Entry& entry);
    int PendingCount() const { return int(mPending.size()); }
    const std::list<Slot>& Slots() const { return mSlots; }
    int CurrentIndex() const { return mCurrent; }
    // The event-data blocks read so far (null when not read), and the last one read (-1: none).
    void* EventData(int i) const { return i >= 0 && i < kEventFileCount ? mEventData[i] : nullptr; }
    int EventDataSize(int i) const { return i >= 0 && i < kEventFileCount ? mEventSizes[i] : 0; }
    int LastEventFileRead() const { return mLastEventFile; }
    int EventFilesRead() const { return mEventFilesRead; }
    // The splice banks handed over by bank index (the block of a loaded type-7 entry or null).
    const void* SpliceBank(int bank) const
    {
        return bank >= 0 && bank < kSpliceBankCount ? mSpliceBanks[bank] : nullptr;
    }
    // Entries dropped because they failed (missing, empty, too large, unknown type, bad bank).
    int FailedLoads() const { return mFailedLoads; }
    // Entries refused because all 76 were in use.
    int RefusedEntries() const { return mRefusedEntries; }
    // The named sound events were re-bound (counted per completion).
    int RebindCount() const { return mRebinds; }
    // The path a folder and a name give ("" for a folder outside the table).
    static void BuildPath(char* out, size_t capacity, int folder, const char* name);
    // The 16-bit name hash of a sound event as the sound-event data stores it; the group of the
    // game's named effects.
    static uint16_t EventNameHash(const char* name);
    static constexpr uint16_t kEffectGroup = 0x6cdc;

private:
    static void OnReadDone(void* userData);
    static void OnEventFileRead(void* userData);
    int FindEntry(uint32_t key) const;
    Slot* TakeSlot(int category);
    int StartLoad();
    void FinishRead();
    void Advance();
    void FailCurrentEntry();
    // Drops the pending requests of every requester of `key`; the number of requesters.
    int DropRequestersOf(uint32_t key);
    void RemoveRequestsOfRequester(const SndBase* requester);
    void EraseEntry(int index);
    void ResetEntry(Entry& entry);
    void WaitWhileBusy(bool onlyIfPendingNames, uint32_t key);
    void RebindNamedEvents();
    void ClearEntryContents(Entry& entry);
    void CloseFile();

    CompletionCallback mCallback = nullptr;
    void* mCallbackData = nullptr;
    char mPath[256] = {};
    Entry mEntries[kMaxEntries];
    int mCurrent = -1;
    int mCount = 0;
    std::list<Slot> mSlots;
    std::list<PendingRef> mPending;
    void* mEventData[kEventFileCount] = {};
    int mEventSizes[kEventFileCount] = {};
    int mEventFilesRead = 0;
    int mEventFilesNamed = 0;
    int mLastEventFile = -1;
    Entry* mLoading = nullptr;
    Entry* mRemoving = nullptr;
    bool mReading = false;        // an asynchronous read is in flight
    bool mReadFailed = false;     // the read in flight came back short
    bool mReadArrived = false;    // the read's data is in; the update finishes the load
    const char* mFailReason = nullptr; // why the entry being loaded failed (a fixed text)
    uint32_t mReadKey = 0;
    bFile* mFile = nullptr;       // the file being read
    int mCategoryCounts[kCategoryCount] = {};
    const void* mSpliceBanks[kSpliceBankCount] = {};
    int mFailedLoads = 0;
    int mFailuresListed = 0;
    int mRefusedEntries = 0;
    int mRebinds = 0;
    int mEventReadsInFlight = 0;
};
