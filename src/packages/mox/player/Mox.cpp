#include "packages/mox/player/Mox.h"

#include "packages/mox/player/MoxAnimationStatics.h"
#include "packages/mox/player/MoxCIHMethods.h"
#include "packages/mox/player/MoxFrameLoop.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCIHEditMethods.h"
#include "packages/mox/player/MoxCIHTextField.h"
#include "packages/mox/player/MoxDiagnostics.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBuiltins.h"
#include "packages/mox/script/MoxMath.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxValueGCAllocator.h"
#include "packages/mox/script/string/QvString.h"
#include "packages/mox/script/string/StringPool.h"
#include "packages/zt/thread/Mutex.h"

#include <cstring>

uint32_t gMoxOptions = 0;
bool gbUpdateInitialized = false;
bool gbRenderInitialized = false;
bool gbMoxTextFieldInput = false;
bool gbMoxDumpExternalRefs = false;
uint8_t gMoxTearingDown = 0;

namespace {

using zt::core::thread::Mutex;
using zt::core::thread::MutexLock;

Mutex& RuntimeLock()
{
    static Mutex lock;
    return lock;
}

// A queue of host objects that the update side fills and the render side drains, each under
// the queue's own mutex. It starts with a fixed capacity and doubles when full.
class FreeQueue {
public:
    void Create(int32_t capacity)
    {
        MutexLock hold(mMutex);
        if (mpItems)
            return;
        mpItems = static_cast<void**>(MoxNonGCAllocSized(uint32_t(capacity) * uint32_t(sizeof(void*))));
        mCapacity = mpItems ? capacity : 0;
        mCount = 0;
    }
    // Adds an object; false when the queue does not exist (the caller frees it itself).
    bool Push(void* item)
    {
        MutexLock hold(mMutex);
        if (!mpItems)
            return false;
        if (mCount == mCapacity) {
            void** grown = static_cast<void**>(MoxNonGCAllocSized(uint32_t(mCapacity) * 2u * uint32_t(sizeof(void*))));
            if (!grown)
                return false;
            std::memcpy(grown, mpItems, size_t(mCount) * sizeof(void*));
            MoxNonGCFreeSized(mpItems);
            mpItems = grown;
            mCapacity *= 2;
        }
        mpItems[mCount++] = item;
        return true;
    }
    // Hands each queued object to `release` (when set) and empties the queue.
    void Drain(void (*release)(void*))
    {
        MutexLock hold(mMutex);
        if (mCount == 0)
            return;
        for (int32_t i = 0; i < mCount; ++i) {
            if (release)
                release(mpItems[i]);
            mpItems[i] = nullptr;
        }
        mCount = 0;
    }
    void Destroy()
    {
        MutexLock hold(mMutex);
        if (mpItems)
            MoxNonGCFreeSized(mpItems);
        mpItems = nullptr;
        mCapacity = mCount = 0;
    }
    int32_t Count()
    {
        MutexLock hold(mMutex);
        return mCount;
    }
    bool Exists()
    {
        MutexLock hold(mMutex);
        return mpItems != nullptr;
    }

private:
    Mutex mMutex;
    void** mpItems = nullptr;
    int32_t mCapacity = 0;
    int32_t mCount = 0;
};

constexpr int32_t kTextureQueueSize = 1024;
constexpr int32_t kRenderDataQueueSize = 512;
constexpr uint32_t kTransformStackSize = 128;

FreeQueue sTextureQueue;
FreeQueue sRenderDataQueue;

bool sbSharedState = false;
MoxInitParmsT sParms;
uint32_t snFrameClock = 0;
bool sbGCRequested = false;
int32_t snSwfVersion = 0;

void SharedStartup()
{
    sbSharedState = true;
    StringPool::Initialise(uint32_t(sParms.iStringPoolSize > 0 ? sParms.iStringPoolSize : 1));
    MoxCreateReleaseAtEnd(sParms.iReleaseAtEndSize);
}

void SharedTeardown()
{
    gbRenderInitialized = false;
    DestroyRenderLists();
    MoxValue::ReleaseGlobalsFinal();
    StringPool::Shutdown();
    MoxDestroyReleaseAtEnd();
    MoxFloat::PurgeFreeList();
    MoxInteger::PurgeFreeList();
    StringPool::PurgeRecycledStrings();
    sbSharedState = false;
}

void PrintPoolBytes(const DogmaAllocator& pool)
{
    if (pool.GetBytesAllocated() != 0)
        MoxDebugPrintf(0, "  +- Bytes Allocated    :0x%X\n", pool.GetBytesAllocated());
    MoxDebugPrintf(0, "  +- Bytes In Free Lists:0x%X\n", pool.GetBytesOnFreeLists());
    MoxDebugPrintf(0, "  +- Total Bytes Used   :0x%X\n", pool.GetBytesUsed());
}

} // namespace

void MoxLock() { RuntimeLock().Lock(); }
void MoxUnlock() { RuntimeLock().Unlock(); }

void MoxInitAllocator(int32_t gcPoolSize, int32_t gcOverflowSize, int32_t nonGCPoolSize,
                      int32_t nonGCOverflowSize)
{
    MutexLock hold(RuntimeLock());
    MOX_ASSERT(!gbUpdateInitialized, "gbUpdateInitialized == 0 && \"Mox Allocator must be initialized before Mox Core!\"");
    MoxCreateAllocators(uint32_t(gcPoolSize), uint32_t(gcOverflowSize), uint32_t(nonGCPoolSize),
                        uint32_t(nonGCOverflowSize));
}

void MoxShutdownAllocator()
{
    MutexLock hold(RuntimeLock());
    MOX_ASSERT(!gbUpdateInitialized, "gbUpdateInitialized == 0 && \"Mox Allocator must be shutdown after Mox Core!\"");
    if (gpMoxGeneralPool) {
        const DogmaAllocator& pool = *gpMoxGeneralPool;
        MoxDebugPrintf(0, "--+-Mox NonGC Items Pool Shutdown\n");
        MoxDebugPrintf(0, "  +- Items In Free Lists:0x%X\n", pool.GetFreeListEntries());
        if (pool.GetItemsAllocated() != 0)
            MoxDebugPrintf(0, "  +- Items Allocated    :0x%X   <-- !Warning! Shutting down with items allocated!!!\n",
                           pool.GetItemsAllocated());
        PrintPoolBytes(pool);
    }
    if (gpMoxGCAllocator) {
        const MoxValueGCAllocator& pool = *gpMoxGCAllocator;
        MoxDebugPrintf(0, "--+-Mox Garbage Collected Items Pool Shutdown\n");
        MoxDebugPrintf(0, "  +- Items In Free Lists:0x%X\n", pool.GetFreeListEntries());
        uint32_t listed = 0;
        for (MoxValue* v = pool.GetFirst(); v; v = pool.GetNext(v)) {
            MoxDebugPrintf(0, "  +- MoxValue Still Allocated! this:0x%p Type:0x%X Size:0x%X\n",
                           static_cast<void*>(v), uint32_t(v->getVtblIndex()), MoxGetSizeOfMoxValue(v));
            ++listed;
        }
        if (listed != 0)
            MoxDebugPrintf(0, "  +- Total Items Allocated    :0x%X   <-- !Warning! Shutting down with items allocated!!!\n",
                           listed);
        PrintPoolBytes(pool);
    }
    MoxDestroyAllocators();
}

void MoxStartup(const MoxInitParmsT* parms, bool createRootTarget)
{
    MoxInitialize(parms, createRootTarget);
    MoxInitializeRender();
}

void MoxInitialize(const MoxInitParmsT* parms, bool createRootTarget)
{
    MOX_ASSERT(!gbUpdateInitialized, "!gbUpdateInitialized");
    MutexLock hold(RuntimeLock());
    sParms = parms ? *parms : MoxInitParmsT();
    MOX_ASSERT(sParms.iRegArraySize >= 4,
               "Register Array Size must be at least 4. Flash regularly uses these");
    gbMoxTextFieldInput = sParms.bTextFieldInput != 0;
    gbMoxDumpExternalRefs = sParms.bDumpExternalRefs != 0;
    // A runtime started again after a shutdown is no longer tearing down: removals run their
    // unload events and keep zombies again.
    gMoxTearingDown = 0;
    MoxCheckHostFuncs();
    if (!sbSharedState)
        SharedStartup();
    if (sParms.iZombieListSize > 0 && !MoxGetZombieList())
        MoxCreateZombieList(sParms.iZombieListSize);
    MoxValue::InitGlobals(sParms.iLookupArraySize, sParms.iRegArraySize);
    gMoxActionInterpreter.Initialize(sParms);
    MoxCreateFileList();
    MoxCreateSavedInputFileRecords();
    MoxInstallTargets(true);
    MoxInstallHandleQueries(true);
    MoxInstallTextFieldHooks(true);
    MoxInitAnimationStatics(sParms.iMaxNewMovieClips, sParms.iMaxButtonInstances);
    MoxCreateEmptyCIH();
    if (createRootTarget) {
        MoxTargetParms sizes;
        sizes.iMaxIntervalTimers = sParms.iMaxIntervalTimers;
        sizes.iMaxQueuedInputs = sParms.iMaxQueuedInputs;
        sizes.iListenerSetSize = sParms.iListenerSetSize;
        sizes.iInputSetSize = sParms.iInputSetSize;
        sizes.iButtonSetSize = sParms.iButtonSetSize;
        sizes.iActionQueueSize = sParms.iActionQueueSize;
        MoxCreateRootTarget(sizes);
    }
    // Movie targets do not exist in the runtime yet: there is no root target to create, and
    // every target-bound step of the update sees none.
    gbUpdateInitialized = true;
}

void MoxInitializeRender()
{
    MutexLock hold(RuntimeLock());
    MOX_ASSERT(!gbRenderInitialized, "!gbRenderInitialized");
    if (!sbSharedState)
        SharedStartup();
    MoxTransformStack::Init(kTransformStackSize);
    gbRenderInitialized = true;
    sTextureQueue.Create(kTextureQueueSize);
    sRenderDataQueue.Create(kRenderDataQueueSize);
    CreateRenderLists();
}

void MoxShutdown()
{
    MoxShutdownUpdate();
    MoxShutdownRender();
    sbSharedState = false;
}

void MoxShutdownUpdate()
{
    MutexLock hold(RuntimeLock());
    ShutdownRenderLists();
    MOX_ASSERT(gbUpdateInitialized, "gbUpdateInitialized");
    gMoxTearingDown = 1;
    gbUpdateInitialized = false;
    // The loader's entries and the movies on the levels hold their files: they go first.
    MoxClearLoadEntries();
    MoxReleaseTargetLevels();
    // Zombies let go of their movies while the file list still knows them.
    MoxReleaseZombiesLocked(true);
    // The render-tree caches hold uses of the movies' characters: they go before the movies do.
    for (MoxTarget* t = MoxGetTargetListHead(); t; t = t->next) {
        delete t->pRenderTree;
        t->pRenderTree = nullptr;
    }
    MoxDestroyFileList();
    MoxReleaseBuiltinMethods();
    MoxReleaseClipMethods();
    MoxReleaseClipTemplates();
    MoxReleaseAtEndFlush();
    if (MoxValueVector* zombies = MoxGetZombieList()) {
        zombies->ReleaseAll();
        MoxDestroyZombieList();
    }
    gMoxActionInterpreter.Shutdown();
    MoxDestroyEmptyCIH();
    // Nothing outside the values refers to them any more: the built-in objects let go, then
    // every garbage-collected value goes, cycles included.
    MoxDestroySavedInputFileRecords();
    MoxReleaseTargetsAtShutdown();
    MoxShutdownAnimationStatics();
    MoxDestroyRootTarget();
    MoxInstallTargets(false);
    MoxInstallHandleQueries(false);
    MoxInstallTextFieldHooks(false);
    MoxReleaseBuiltinObjects();
    MoxGC::CleanAll();
    // A collection asked for and not yet run went with everything it would have looked at: the
    // next start-up's first update collects nothing of its own accord.
    sbGCRequested = false;
    if (!gbRenderInitialized && sbSharedState)
        SharedTeardown();
    snSwfVersion = 0; // no movie is ready any more
}

void MoxReset()
{
    MutexLock hold(RuntimeLock());
    MoxTarget* target = MoxGetCurrentTarget();
    const bool hasAnimationTarget = target && target->pAnimationTarget;
    MOX_ASSERT(hasAnimationTarget, "GetTarget()->GetAnimationTarget()");
    if (!gbUpdateInitialized || !hasAnimationTarget)
        return;
    gMoxTearingDown = 1;
    // The load requests hold files and target handles: they go before the movies.
    MoxClearLoadEntries();
    // Releases the target's content (its levels, then every zombie with force) and gives it
    // fresh content: an empty root level list and a new animation target.
    MoxTargetRebuild(target);
    MoxDestroySavedInputFileRecords();
    // The script state: built-in methods and objects, then whatever only they kept alive.
    MoxReleaseBuiltinMethods();
    MoxReleaseClipMethods();
    MoxReleaseClipTemplates();
    MoxReleaseBuiltinObjects();
    MoxGC::Collect();
    MoxReleaseAtEndFlush();
    gMoxActionInterpreter.Shutdown();
    gMoxActionInterpreter.Initialize(sParms);
    MoxInitBuiltinObjects();
    MoxReleaseAtEndFlush();
    MoxCreateSavedInputFileRecords();
    gMoxTearingDown = 0;
}

void MoxShutdownRender()
{
    MutexLock hold(RuntimeLock());
    ShutdownRenderLists();
    MOX_ASSERT(gbRenderInitialized, "gbRenderInitialized");
    gbRenderInitialized = false;
    MoxTransformStack::Shutdown();
    if (!gbUpdateInitialized && sbSharedState)
        SharedTeardown();
    sRenderDataQueue.Drain(gMoxFuncs.pfnReleaseRenderData);
    sTextureQueue.Drain(gMoxFuncs.pfnFreeTexture);
    sTextureQueue.Destroy();
    sRenderDataQueue.Destroy();
}

bool MoxSharedStateExists() { return sbSharedState; }
const MoxInitParmsT& MoxGetInitParms() { return sParms; }

void MoxUpdate(uint32_t deltaMs, uint32_t levelMask)
{
    MOX_ASSERT(deltaMs < 0x10000, "nDeltaTime < 0x10000");
    MutexLock hold(RuntimeLock());
    MOX_ASSERT(gbUpdateInitialized, "gbUpdateInitialized");
    ++gnCurrUpdateTick;
    MOX_ASSERT(gMoxActionInterpreter.stack.GetSize() == 0, "gMoxActionInterpreter.stack.GetSize() == 0");
    gMoxActionInterpreter.profiler.FrameStart();
    // Every file is held for the whole step, so none can go away in the middle of it.
    MoxFileSnapshot files;
    if (gpMoxFiles)
        gpMoxFiles->SnapshotFiles(files);
    if (MoxIsSavedInputPlaying()) {
        // Playback replays the recorded input in 1 ms steps of its own clock.
        MoxSavedInputPlaybackStep(deltaMs, levelMask);
    } else if (MoxLevelZeroHoldsSprite()) {
        if (MoxPlayFrames(deltaMs, levelMask) && MoxIsSavedInputRecording())
            MoxRecordCheckpoint();
    } else {
        // No movie plays on level 0: the loader still places movies, the clock steps by one and
        // input waits for nothing.
        MoxUpdateLoader();
        snFrameClock += 1;
        if (MoxAnimationTarget* at = MoxGetCurrentAnimationTarget())
            at->input.Clear();
    }
    MoxReleaseAtEndFlush();
    if (sbGCRequested) {
        MoxGC::Collect();
        sbGCRequested = false;
    }
    gMoxActionInterpreter.profiler.FrameEnd();
    // The render pass: record this frame's entries unless the list it would reuse is still drawn.
    // The render lists outlive a render side that stopped first; no pass runs without it.
    if (gbRenderInitialized && BeginFrameList()) {
        MoxRenderPass(levelMask);
        EndFrameList();
    }
}

void MoxRender(uint32_t /*unused*/, uint32_t levelMask)
{
    BeginRenderHook();
    RenderFrameList(levelMask);
    sRenderDataQueue.Drain(gMoxFuncs.pfnReleaseRenderData);
    sTextureQueue.Drain(gMoxFuncs.pfnFreeTexture);
    EndRenderFrameList();
}

void MoxRequestGarbageCollection() { sbGCRequested = true; }
bool MoxGarbageCollectionRequested() { return sbGCRequested; }
uint32_t MoxGetFrameClock() { return snFrameClock; }
void MoxSetFrameClock(uint32_t milliseconds) { snFrameClock = milliseconds; }
int32_t MoxGetSwfVersion() { return snSwfVersion; }
void MoxSetSwfVersion(int32_t version) { snSwfVersion = version; }

void MoxQueueTextureFree(void* texture)
{
    if (!texture)
        return;
    if (!sTextureQueue.Push(texture) && gMoxFuncs.pfnFreeTexture)
        gMoxFuncs.pfnFreeTexture(texture);
}

void MoxQueueRenderDataFree(void* renderData)
{
    if (!renderData)
        return;
    // The queue's planned room is 512 objects; beyond it the queue grows (nothing is lost) and
    // the overflow is reported.
    MOX_ASSERT(sRenderDataQueue.Count() < kRenderDataQueueSize, "(!bOverflow)");
    if (!sRenderDataQueue.Push(renderData) && gMoxFuncs.pfnReleaseRenderData)
        gMoxFuncs.pfnReleaseRenderData(renderData);
}

int32_t MoxGetQueuedTextureCount() { return sTextureQueue.Count(); }
int32_t MoxGetQueuedRenderDataCount() { return sRenderDataQueue.Count(); }
