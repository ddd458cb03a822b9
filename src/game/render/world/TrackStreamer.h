#pragma once
// TrackStreamer: keeps the track sections that up to two streaming positions can see loaded in
// the track-streaming pool. It chooses the needed set (TrackStreamer.cpp), brings it into memory
// in stages, reads the region's stream file and loads each arrived section's chunks in place
// (TrackLoading.cpp), and lends its memory to other systems. Main thread only.
//
// One streamer serves the game (Current()); the chunk loaders of the section table reach it.
#include "game/render/world/TrackSection.h"
#include "game/render/world/TrackStreamerWorld.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TSMemoryPool;

// Load stages.
enum TrackLoadingStage : int32_t {
    kLoadingIdle = 0,
    kAllocFull20 = 1, kLoadFull20 = 2,
    kAllocFull40 = 3, kLoadFull40 = 4,
    kAllocFull60 = 5, kLoadFull60 = 6,
    kAllocFull80 = 7, kLoadFull80 = 8,
    kAllocFull100 = 9, kLoadFull100 = 10,
    kAllocReduced = 11, kLoadReduced = 12,
    kAllocRegular = 13, kLoadRegular = 14,
};
// The stage's name as the system reports it ("LOADING_IDLE", ...); "?" outside 0..14.
const char* TrackLoadingStageName(int32_t stage);

// What the streamer calls outside itself; tests record them. Unset members do nothing.
struct TrackStreamerHooks {
    // eRefreshAfterAssetChange: the asset core's pending changes applied.
    void (*refreshAfterAssetChange)() = nullptr;
    // The asset core's refresh held off while an allocation cycle runs.
    void (*holdAssetRefresh)(bool hold) = nullptr;
    // The track-section-loading count the solid loader consults (+1 / -1).
    void (*sectionLoadingCount)(int delta) = nullptr;
    // The sky parameters refreshed from the loaded sections.
    void (*refreshSky)() = nullptr;
    // The queued-file priority gate.
    void (*setPriorityGate)(int32_t gate) = nullptr;
    // The engine's deferred-callback list.
    void (*addDeferredCallback)(void (*function)(void*), void* argument) = nullptr;
    // The engine's game-flow state (6 = in game); -1 when unknown.
    int32_t (*gameFlowState)() = nullptr;
    // The queued-file service (collect and issue once).
    void (*serviceQueuedFiles)() = nullptr;
    // Sleep used by FlushLoading.
    void (*sleepMs)(uint32_t ms) = nullptr;
    // The core's chunk counter (the unload stamp).
    int32_t (*chunkCounter)() = nullptr;
    // Queues a read of `size` bytes at `offset` of the file into `buffer`; `done(context, ok)` runs
    // when it lands (from the queued-file service). False when it could not be queued (done is
    // then never called). Default: QueueFileRead.
    bool (*queueRead)(void* buffer, const char* fileName, uint32_t offset, uint32_t size,
                      void (*done)(void* context, bool ok), void* context) = nullptr;
    // Loads / unloads the chunks of a section block in place; default bLoadChunks / bUnloadChunks.
    void (*loadChunks)(uint8_t* block, uint32_t size, const char* name) = nullptr;
    void (*unloadChunks)(uint8_t* block, uint32_t size, const char* name) = nullptr;
};

using TrackSectionCallback = void (*)(int32_t sectionNumber, int32_t loaded);
using TrackIdleFunction = void (*)(void* argument);

class TrackStreamer {
public:
    static constexpr int kMaxNeeded = 517;
    static constexpr int kMaxDropped = 256;
    static constexpr int kMaxWhenIdle = 6;
    static constexpr int kMaxCallbacks = 4;
    static constexpr int kMaxReadsInFlight = 10;
    static constexpr int kMaxSceneryGroupSections = 638;
    static constexpr uint32_t kDefaultPoolBytes = 0xa052000;
    static constexpr float kJumpDistance = 30.0f;
    static constexpr float kReducedTextureSpeed = 17.88109f; // 40 mph
    static constexpr float kUpgradeSpeed = 13.410818f;       // 30 mph
    static constexpr float kMaxPredictSpeed = 178.81091f;    // 400 mph

    struct Position {
        bool valid = false;
        float position[3] = {0, 0, 0};
        float velocity[3] = {0, 0, 0};
        float forward[3] = {0, 0, 0};
        float groundPosition[2] = {0, 0};
        float groundVelocity[2] = {0, 0};
        float groundForward[2] = {0, 0};
        int32_t committedSection = 0;
        int32_t lastComputedSection = 0;
        int32_t stableCount = -1;
        float stallPosition[2] = {0, 0};
        float stallVelocity[2] = {0, 0};
    };

    TrackStreamer();
    ~TrackStreamer();
    TrackStreamer(const TrackStreamer&) = delete;
    TrackStreamer& operator=(const TrackStreamer&) = delete;

    // The streamer the chunk loaders and the game reach; null when none.
    static TrackStreamer* Current();
    static void SetCurrent(TrackStreamer* streamer);

    void SetHooks(const TrackStreamerHooks& hooks) { mHooks = hooks; }
    const TrackStreamerHooks& Hooks() const { return mHooks; }
    void SetWorld(ITrackSectionGeometry* world) { mWorld = world; }
    void SetSceneryGroups(ITrackSceneryGroups* groups) { mGroups = groups; }
    // The frame number the streamer stamps (its own counter by default, raised by Service).
    void SetFrameSource(int32_t (*frame)()) { mFrameSource = frame; }
    int32_t CurrentFrame() const;
    // The 25 ms limit on allocation cycles (on by default).
    void SetCycleTimeLimit(bool on) { mCycleTimeLimit = on; }

    // ---- lifecycle ----
    // The pool over a reserved area (the streamer does not own it), installed as pool 7.
    void CreateMemoryPool(void* memory, uint32_t size);
    void DestroyMemoryPool();
    TSMemoryPool* Pool() const { return mPool.get(); }
    void* PoolMemory() const { return mPoolMemory; }
    void InitStream(const char* path, bool twoPositions);
    // Section-table chunks: 0x34110..0x34113. False for a malformed payload (refused with a message).
    bool LoadSectionTable(const uint8_t* chunk, size_t chunkSize);
    bool UnloadSectionTable(const uint8_t* chunk, size_t chunkSize);
    void UnloadAll();
    void Reset();

    // ---- positions ----
    void InvalidatePositions();
    void SetPositionFromView(int index, const float position[3], const float velocity[3], const float forward[3]);
    void SetPosition(int index, const float point[3]);
    const Position& GetPosition(int index) const { return mPositions[index & 1]; }

    // ---- per frame ----
    void Update();
    void RestartStreaming();
    void RestartStreamingAndFlush();
    bool IsStallImminent();
    void Service();
    bool IsLoadingDone();
    bool WaitForLoading() { return !IsLoadingDone(); }
    void FlushLoading();

    // ---- queries and notifications ----
    TrackSection* FindSection(int32_t number);
    int32_t GetStreamedSectionNumber(int32_t n);
    void AddSectionCallback(TrackSectionCallback callback);
    void RemoveSectionCallback(TrackSectionCallback callback);

    // ---- memory ----
    void* Allocate(uint32_t size, const char* name, uint32_t alignmentOffset);
    void Free(void* block);
    bool MakeSpace(uint32_t size, bool allowUnload);
    void MakeSpaceWhenIdle(uint32_t size, TrackIdleFunction callback, void* argument);
    bool QueueWhenIdle(TrackIdleFunction function, void* argument);
    void SetMemoryBorrower(const char* name);
    void ClearMemoryBorrower();
    bool IsMemoryBorrowed() const { return mBorrowed; }
    uint32_t GetBorrowableBytes();

    // ---- choice (exposed for tests and the world's queries) ----
    int32_t ComputeSectionAt(int index);
    bool UpdateCurrentSections();
    void SwitchSections();
    void BuildNeededList();
    void ClearNeeded();
    void MarkNeeded(const int16_t* numbers, int count, int position);
    int32_t SectionPriority(const TrackSection& section, int position, bool forced);
    void ComputeLoadKeys();
    void EstimateLoadSeconds();
    bool IsNeededBit(int32_t number) const;

    // ---- loading steps (exposed for tests) ----
    void ReleasePendingAllocations();
    uint32_t FreeOldestCached();
    TrackSection* ChooseVictim();
    void DropSection(TrackSection* section);
    void RestoreDropped();
    void ActivateSection(TrackSection* section);
    void DeactivateSection(TrackSection* section);

    // ---- state ----
    const std::vector<TrackSection>& Sections() const { return mSections; }
    std::vector<TrackSection>& Sections() { return mSections; }
    const std::vector<TrackReadGroup>& ReadGroups() const { return mGroupsTable; }
    const std::vector<TrackSection*>& Needed() const { return mNeeded; }
    const std::vector<TrackSection*>& Dropped() const { return mDropped; }
    int32_t Stage() const { return mStage; }
    bool JumpFlag() const { return mJump; }
    bool ReducedTexturesUsed() const { return mReducedTexturesUsed; }
    void SetForceReducedTextures(bool on) { mForceReducedTextures = on; }
    bool ForceReducedTextures() const { return mForceReducedTextures; }
    float EstimatedLoadSeconds() const { return mEstimatedSeconds; }
    int ReadsInFlight() const { return mReadsInFlight; }
    int MaxReadsInFlightSeen() const { return mMaxReadsSeen; }
    int SectionsRead() const { return mSectionsRead; }
    int SectionsActive() const { return mSectionsActive; }
    int FailedCount() const { return mFailed; }
    bool StallFlag() const { return mStall; }
    bool TwoPositions() const { return mTwoPositions; }
    const char* FileName(int index) const { return mFileNames[index & 1]; }
    // Messages of refused tables and full lists, counted (tests).
    int RefusedCount() const { return mRefused; }

    // Read completions (queued-file callbacks).
    void OnReadComplete(TrackSection* section);
    void OnGroupReadComplete(TrackReadGroup* group);

private:
    friend struct TrackStreamerAccess;
    bool AdmittedByStage(const TrackSection& section) const;
    uint32_t AllocationPass(uint32_t* consideredTotal);
    bool AllocationCycle();
    void IssueReads();
    void IssueRead(TrackSection* section);
    void IssueGroupRead(TrackReadGroup* group);
    void RetireTextureSections(bool readingStage);
    void FinishLoading();
    void AppendNeeded(TrackSection* section);
    void RemoveNeeded(TrackSection* section);
    void FreeSectionBlock(TrackSection* section);
    void Refuse(const char* message);
    uint64_t NowNs() const;
    void CallSectionCallbacks(int32_t number, int32_t loaded);
    float SpeedOf(const Position& p) const;

    TrackStreamerHooks mHooks;
    ITrackSectionGeometry* mWorld = nullptr;
    ITrackSceneryGroups* mGroups = nullptr;
    ITrackSectionGeometry mNoWorld;
    ITrackSceneryGroups mNoGroups;
    int32_t (*mFrameSource)() = nullptr;
    int32_t mOwnFrame = 1;

    std::vector<TrackSection> mSections;
    std::vector<TrackReadGroup> mGroupsTable;
    std::map<int32_t, TrackSection*> mByNumber;
    bool mHasTable1 = false, mHasTable2 = false;

    Position mPositions[2];
    std::vector<TrackSection*> mNeeded;
    std::vector<uint64_t> mNeededBits;
    bool mForce = false;
    bool mJump = true;
    bool mTwoPositions = false;
    bool mStall = false;
    bool mReducedTexturesUsed = false;
    bool mForceReducedTextures = false;
    float mEstimatedSeconds = 0.0f;
    char mFileNames[2][64] = {};

    int32_t mStage = kLoadingIdle;
    bool mMoreToAllocate = false;
    bool mHadToDrop = false;
    bool mBacklog = false;
    bool mSkipNextService = false;
    bool mBorrowed = false;
    char mBorrower[64] = {};
    std::vector<TrackSection*> mDropped;
    uint32_t mDroppedBytes = 0;
    bool mDroppedFull = false;
    int mReadsInFlight = 0;
    int mMaxReadsSeen = 0;
    int mSectionsRead = 0;
    int mSectionsActive = 0;
    int mFailed = 0;
    int mCycleDeactivations = 0;
    bool mCycleTimeLimit = true;
    TrackSectionCallback mCallbacks[kMaxCallbacks] = {};
    int mCallbackCount = 0;
    struct WhenIdle {
        TrackIdleFunction function = nullptr;
        void* argument = nullptr;
        uint32_t size = 0;
        bool makeSpace = false;
    };
    std::vector<WhenIdle> mWhenIdle;
    int mIdleCalls = 0;
    uint32_t mBorrowable = 0;
    bool mBorrowableStale = true;
    int mRefused = 0;

    void* mPoolMemory = nullptr;
    uint32_t mPoolSize = 0;
    std::unique_ptr<TSMemoryPool> mPool;
};
