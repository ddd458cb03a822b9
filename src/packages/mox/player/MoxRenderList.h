#pragma once
// Render lists: the update side records what a frame draws into one of three rotating lists
// (one entry per drawable thing: transform state, level, mask level and pass, the renderable
// that draws it), and the render side, usually on another thread, draws the most recently
// completed list through the host callbacks. The update side never waits for the render side:
// when the list it would reuse is still being drawn, it builds nothing that frame.
//
// Movie files whose data a list still draws are not deleted when their last reference goes:
// they wait in the manager until no entry of the three lists uses them any more.
#include "packages/mox/script/MoxMath.h"
#include "packages/zt/thread/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>

class MoxFile;
class MoxRenderable;
class MoxRenderItem;

// What an entry hands to the host when it draws: a copy of its transform state, level, mask
// level and mask pass.
struct MoxDrawState {
    MoxTransformState state;
    int32_t nLevel;
    int32_t nMaskLevel;
    int32_t nMaskPass;
};

struct MoxRenderEntry {
    MoxDrawState draw;
    MoxRenderable* pSecondRenderable; // counted
    MoxRenderable* pRenderable;       // counted
    MoxRenderItem* pItem;             // counted
};

class MoxRenderList {
public:
    static constexpr uint32_t kInitialCapacity = 4;

    MoxRenderList();
    ~MoxRenderList();
    MoxRenderList(const MoxRenderList&) = delete;
    MoxRenderList& operator=(const MoxRenderList&) = delete;

    // Releases every entry's references; size 0, not ready.
    void Clear();
    // Appends (doubling a full array); false when memory runs out.
    bool Add(const MoxDrawState& draw, MoxRenderItem* item, MoxRenderable* renderable,
             MoxRenderable* second);
    // Draws every entry in order for the level mask (bit level % 32).
    void Draw(uint32_t levelMask);
    // True when an entry's renderable or second renderable names the file as its owner.
    bool UsesFile(const MoxFile* file) const;
    // Moves the used entries into an array of `capacity` (never below the size).
    void SetCapacity(uint32_t capacity);

    uint32_t GetSize() const { return muSize; }
    uint32_t GetCapacity() const { return muCapacity; }
    const MoxRenderEntry& GetEntry(uint32_t i) const { return mpEntries[i]; }
    bool IsReady() const { return mbReady.load(std::memory_order_acquire); }
    void SetReady(bool on) { mbReady.store(on, std::memory_order_release); }
    bool IsRendering() const { return mbRendering.load(std::memory_order_acquire); }
    void SetRendering(bool on) { mbRendering.store(on, std::memory_order_release); }
    zt::core::thread::Mutex& GetLock() { return mLock; }

private:
    MoxRenderEntry* mpEntries = nullptr; // aligned inside mpBlock
    void* mpBlock = nullptr;
    uint32_t muSize = 0;
    uint32_t muCapacity = 0;
    std::atomic<bool> mbReady{false};
    std::atomic<bool> mbRendering{false};
    zt::core::thread::Mutex mLock;
};

class MoxRenderListManager {
public:
    static constexpr uint32_t kLists = 3;

    MoxRenderListManager();
    ~MoxRenderListManager();
    MoxRenderListManager(const MoxRenderListManager&) = delete;
    MoxRenderListManager& operator=(const MoxRenderListManager&) = delete;

    bool BeginFrameList();
    void AddRenderEntry(const MoxDrawState& draw, MoxRenderItem* item, MoxRenderable* renderable,
                        MoxRenderable* second);
    void EndFrameList();
    // R1-R2 (the caller holds the render-list mutex; the list drawn stays locked and is
    // returned for the caller to release at R3), and the end of R3.
    MoxRenderList* RenderFrameList(uint32_t levelMask);
    void EndRenderFrameList();
    void Shutdown();
    void ReleaseMovieFile(MoxFile* file);

    MoxRenderList& GetList(uint32_t index) { return maLists[index % kLists]; }
    uint32_t GetWriteIndex() const { return muWrite.load(std::memory_order_acquire); }
    uint32_t GetPublishedIndex() const { return muPublished.load(std::memory_order_acquire); }
    bool IsShuttingDown() const { return mbShuttingDown.load(std::memory_order_acquire); }
    bool IsPending(const MoxFile* file);
    uint32_t GetPendingCount();

private:
    void CompleteWriteList();
    bool AnyListUses(const MoxFile* file) const;
    void PurgePendingFiles();

    MoxRenderList maLists[kLists];
    std::atomic<uint32_t> muWrite{0};
    std::atomic<uint32_t> muPublished{0};
    std::atomic<uint32_t> muRender{0};
    std::atomic<bool> mbShuttingDown{false};
    MoxFile** mpPending = nullptr;
    uint32_t muPendingCount = 0;
    uint32_t muPendingCapacity = 0;
    zt::core::thread::Mutex mLock;
};

// Runtime-wide entries; each does nothing (or answers false) while no manager exists.
void CreateRenderLists();
void DestroyRenderLists();
bool BeginFrameList();
void AddRenderEntry(const MoxDrawState& draw, MoxRenderItem* item, MoxRenderable* renderable,
                    MoxRenderable* second);
void EndFrameList();
void BeginRenderHook();
void RenderFrameList(uint32_t levelMask);
void EndRenderFrameList();
void ShutdownRenderLists();
// The last reference of a movie file went: deletes it now, or once no entry uses it.
void ReleaseMovieFile(MoxFile* file);
MoxRenderListManager* MoxGetRenderListManager();

// Recommended capacity of new lists (the largest of 4 and the last ten recorded sizes, updated
// every tenth recording).
uint32_t MoxGetRecommendedListCapacity();

// The level the render walk is on (items record it in their entries).
int32_t MoxGetCurrentRenderLevel();
void MoxSetCurrentRenderLevel(int32_t level);

// The list as text, one line per entry:
//   "L<level> m<mask level> p<pass> <renderable> item=<kind> char=<type> M[a b c d tx ty z]
//    cx[<multiply word> <add word>]"
std::string MoxDumpRenderList(const MoxRenderList& list);
// The list the render side would draw now (the published one), or "" without a manager.
std::string MoxDumpPublishedRenderList();
