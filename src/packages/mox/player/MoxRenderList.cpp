#include "packages/mox/player/MoxRenderList.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <cstdio>
#include <cstring>

using zt::core::thread::Mutex;
using zt::core::thread::MutexLock;

namespace {

// Capacity statistics shared by all lists: the last ten recorded sizes.
struct CapacityStats {
    uint32_t ring[10] = {};
    uint32_t counter = 0;
    uint32_t recommended = MoxRenderList::kInitialCapacity;

    void Reset()
    {
        for (uint32_t& r : ring)
            r = 0;
        counter = 0;
        recommended = MoxRenderList::kInitialCapacity;
    }
    void Record(uint32_t size)
    {
        ring[counter % 10] = size;
        ++counter;
        if (counter % 10 == 0) {
            uint32_t largest = MoxRenderList::kInitialCapacity;
            for (uint32_t r : ring)
                if (r > largest)
                    largest = r;
            recommended = largest;
        }
    }
};

CapacityStats sStats;
Mutex& RenderListMutex()
{
    static Mutex mutex;
    return mutex;
}
// Made and taken away under the render-list mutex; read by the update side without it.
std::atomic<MoxRenderListManager*> spManager{nullptr};
// The list the render side holds between its draw and the end of its draw. The end releases it
// even when the manager was taken away meanwhile: the manager's destruction waits for the list.
std::atomic<MoxRenderList*> spRenderingList{nullptr};
int32_t snCurrentLevel = 0;

// Entries hold 16-byte aligned transform states; the pool's blocks are only 4-byte aligned, so
// each array is placed at the first aligned address of a block 16 bytes larger.
MoxRenderEntry* AllocEntries(uint32_t count, void** block)
{
    *block = MoxNonGCAllocSized(count * uint32_t(sizeof(MoxRenderEntry)) + 16u);
    if (!*block)
        return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(*block);
    return reinterpret_cast<MoxRenderEntry*>((address + 15u) & ~uintptr_t(15));
}

void FreeEntries(void* block)
{
    if (block)
        MoxNonGCFreeSized(block);
}

// Destroys a file whose last reference went, under the file list's mutex (it leaves the list).
// A file somebody took a new reference to while it waited is left to that holder.
void DeleteFile(MoxFile* file)
{
    // The file-list mutex is one for every target's list: the render thread needs no target.
    zt::core::thread::MutexLock hold(MoxFilesMutex());
    if (file->GetRefCount() == 0)
        MoxFile::DestroyReleased(file);
}

} // namespace

// ---- lists ----

MoxRenderList::MoxRenderList()
{
    sStats.Reset();
    mpEntries = AllocEntries(kInitialCapacity, &mpBlock);
    muCapacity = mpEntries ? kInitialCapacity : 0;
}

MoxRenderList::~MoxRenderList()
{
    Clear();
    FreeEntries(mpBlock);
}

void MoxRenderList::Clear()
{
    // From the last entry down, each taken out of the list before its references go: a release
    // that drops a movie file's last reference asks which files the lists still draw from
    // (UsesFile), and must see only the entries not yet released.
    while (muSize > 0) {
        const MoxRenderEntry& e = mpEntries[--muSize];
        MoxRenderable* second = e.pSecondRenderable;
        MoxRenderable* renderable = e.pRenderable;
        MoxRenderItem* item = e.pItem;
        if (second)
            second->Release();
        if (renderable)
            renderable->Release();
        if (item)
            item->Release();
    }
    SetReady(false);
}

bool MoxRenderList::Add(const MoxDrawState& draw, MoxRenderItem* item, MoxRenderable* renderable,
                        MoxRenderable* second)
{
    if (muSize == muCapacity) {
        const uint32_t capacity = muCapacity ? muCapacity * 2 : kInitialCapacity;
        void* block = nullptr;
        MoxRenderEntry* grown = AllocEntries(capacity, &block);
        if (!grown)
            return false;
        if (muSize)
            std::memcpy(static_cast<void*>(grown), mpEntries, muSize * sizeof(MoxRenderEntry));
        FreeEntries(mpBlock);
        mpBlock = block;
        mpEntries = grown;
        muCapacity = capacity;
    }
    MoxRenderEntry& e = mpEntries[muSize++];
    e.draw = draw;
    e.pSecondRenderable = second;
    e.pRenderable = renderable;
    e.pItem = item;
    if (second)
        second->AddRef();
    if (renderable)
        renderable->AddRef();
    if (item)
        item->AddRef();
    return true;
}

void MoxRenderList::SetCapacity(uint32_t capacity)
{
    if (capacity < muSize) {
        MOX_ASSERT(false, "uCapacity >= muSize && \"attempting to shrink the capacity of a render buffer below its active size!\"");
        return;
    }
    if (capacity == muCapacity || capacity <= muSize)
        return;
    void* block = nullptr;
    MoxRenderEntry* entries = AllocEntries(capacity, &block);
    if (!entries)
        return;
    if (muSize)
        std::memcpy(static_cast<void*>(entries), mpEntries, muSize * sizeof(MoxRenderEntry));
    FreeEntries(mpBlock);
    mpBlock = block;
    mpEntries = entries;
    muCapacity = capacity;
}

void MoxRenderList::Draw(uint32_t levelMask)
{
    if (!IsReady()) {
        MOX_ASSERT(false, "0 && \"$lockless attempting to render when frame is not available.\"");
        return;
    }
    for (uint32_t i = 0; i < muSize; ++i) {
        const MoxRenderEntry& e = mpEntries[i];
        if (e.pItem)
            e.pItem->PrepareDraw();
        if (!e.pRenderable || !(levelMask & (1u << (uint32_t(e.draw.nLevel) & 31u))))
            continue;
        const MoxDrawState working = e.draw;
        if (gMoxFuncs.pfnSetColourTransform) {
            const MoxColourTransform cx(working.state.multiplyWord, working.state.addWord);
            gMoxFuncs.pfnSetColourTransform(&cx);
        }
        if (gMoxFuncs.pfnRenderItemDone)
            gMoxFuncs.pfnRenderItemDone(&working);
        e.pRenderable->Draw(&working, e.pSecondRenderable);
    }
}

bool MoxRenderList::UsesFile(const MoxFile* file) const
{
    for (uint32_t i = 0; i < muSize; ++i) {
        const MoxRenderEntry& e = mpEntries[i];
        if ((e.pRenderable && e.pRenderable->GetOwnerFile() == file) ||
            (e.pSecondRenderable && e.pSecondRenderable->GetOwnerFile() == file))
            return true;
    }
    return false;
}

// ---- manager ----

MoxRenderListManager::MoxRenderListManager() = default;

MoxRenderListManager::~MoxRenderListManager()
{
    Shutdown();
    for (MoxRenderList& list : maLists) {
        MutexLock hold(list.GetLock());
        list.Clear();
    }
    if (mpPending)
        MoxNonGCFreeSized(mpPending);
    mpPending = nullptr;
}

void MoxRenderListManager::CompleteWriteList()
{
    MoxRenderList& list = GetList(muWrite.load(std::memory_order_relaxed));
    if (!list.IsReady()) {
        sStats.Record(list.GetSize());
        const uint32_t recommended = sStats.recommended;
        if (float(recommended) > float(list.GetSize() + 1) * 1.5f && recommended < list.GetCapacity())
            list.SetCapacity(recommended);
        list.SetReady(true);
    }
    muPublished.store(muWrite.load(std::memory_order_relaxed), std::memory_order_release);
}

bool MoxRenderListManager::BeginFrameList()
{
    CompleteWriteList();
    const uint32_t previous = muWrite.load(std::memory_order_relaxed);
    const uint32_t next = previous + 1;
    MoxRenderList& list = GetList(next);
    if (list.IsRendering())
        return false;
    list.GetLock().Lock();
    // The render side may have picked this list up between the test and the lock.
    if (list.IsRendering()) {
        list.GetLock().Unlock();
        MOX_ASSERT(false, "!mbRendering");
        return false;
    }
    list.Clear();
    list.GetLock().Unlock();
    muWrite.store(next, std::memory_order_release);
    return true;
}

void MoxRenderListManager::AddRenderEntry(const MoxDrawState& draw, MoxRenderItem* item,
                                          MoxRenderable* renderable, MoxRenderable* second)
{
    if (IsShuttingDown())
        return;
    MoxRenderList& list = GetList(muWrite.load(std::memory_order_relaxed));
    // A list already completed (no list is built this frame) takes no more entries.
    if (list.IsReady())
        return;
    list.Add(draw, item, renderable, second);
}

void MoxRenderListManager::EndFrameList()
{
    CompleteWriteList();
    PurgePendingFiles();
}

MoxRenderList* MoxRenderListManager::RenderFrameList(uint32_t levelMask)
{
    const uint32_t index = muPublished.load(std::memory_order_acquire);
    muRender.store(index, std::memory_order_release);
    MoxRenderList& list = GetList(index);
    list.GetLock().Lock();
    list.SetRendering(true);
    if (list.IsReady())
        list.Draw(levelMask);
    return &list;
}

void MoxRenderListManager::EndRenderFrameList() { muRender.store(0, std::memory_order_release); }

void MoxRenderListManager::Shutdown()
{
    mbShuttingDown.store(true, std::memory_order_release);
    for (MoxRenderList& list : maLists) {
        MutexLock hold(list.GetLock());
        list.Clear();
    }
    PurgePendingFiles();
}

bool MoxRenderListManager::AnyListUses(const MoxFile* file) const
{
    for (const MoxRenderList& list : maLists)
        if (list.UsesFile(file))
            return true;
    return false;
}

bool MoxRenderListManager::IsPending(const MoxFile* file)
{
    MutexLock hold(mLock);
    for (uint32_t i = 0; i < muPendingCount; ++i)
        if (mpPending[i] == file)
            return true;
    return false;
}

uint32_t MoxRenderListManager::GetPendingCount()
{
    MutexLock hold(mLock);
    return muPendingCount;
}

void MoxRenderListManager::ReleaseMovieFile(MoxFile* file)
{
    if (!file)
        return;
    // Only a file with an image has data an entry can draw; one without (a load that never got
    // its data, whose last reference may go on a host thread) goes without looking at the lists.
    if (!file->GetAnimation()) {
        MoxFile::DestroyReleased(file);
        return;
    }
    mLock.Lock();
    for (uint32_t i = 0; i < muPendingCount; ++i) {
        if (mpPending[i] == file) {
            mLock.Unlock();
            return;
        }
    }
    if (!AnyListUses(file)) {
        mLock.Unlock();
        MoxFile::DestroyReleased(file);
        return;
    }
    if (muPendingCount == muPendingCapacity) {
        const uint32_t capacity = muPendingCapacity + muPendingCapacity / 2 + 2;
        auto** grown = static_cast<MoxFile**>(MoxNonGCAllocSized(capacity * uint32_t(sizeof(MoxFile*))));
        if (!grown) {
            // No room to wait: the file stays alive rather than being deleted under a list.
            mLock.Unlock();
            MOX_ASSERT(false, "pending movie file dropped");
            return;
        }
        if (muPendingCount)
            std::memcpy(grown, mpPending, muPendingCount * sizeof(MoxFile*));
        if (mpPending)
            MoxNonGCFreeSized(mpPending);
        mpPending = grown;
        muPendingCapacity = capacity;
    }
    mpPending[muPendingCount++] = file;
    mLock.Unlock();
}

void MoxRenderListManager::PurgePendingFiles()
{
    // Files are collected under the manager's lock and destroyed after it (destruction takes the
    // file list's mutex, which a releasing thread holds while it comes here).
    MoxFile* ready[16];
    for (;;) {
        uint32_t n = 0;
        {
            MutexLock hold(mLock);
            uint32_t kept = 0;
            for (uint32_t i = 0; i < muPendingCount; ++i) {
                MoxFile* file = mpPending[i];
                if (n < 16 && !AnyListUses(file))
                    ready[n++] = file;
                else
                    mpPending[kept++] = file;
            }
            muPendingCount = kept;
        }
        for (uint32_t i = 0; i < n; ++i)
            DeleteFile(ready[i]);
        if (n < 16)
            return;
    }
}

// ---- runtime-wide entries ----

namespace {
MoxRenderListManager* Manager() { return spManager.load(std::memory_order_acquire); }
} // namespace

void CreateRenderLists()
{
    MutexLock hold(RenderListMutex());
    if (!Manager())
        spManager.store(new MoxRenderListManager(), std::memory_order_release);
}

void DestroyRenderLists()
{
    MoxRenderListManager* manager;
    {
        MutexLock hold(RenderListMutex());
        manager = spManager.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete manager;
}

bool BeginFrameList()
{
    MoxRenderListManager* manager = Manager();
    return manager ? manager->BeginFrameList() : false;
}

void AddRenderEntry(const MoxDrawState& draw, MoxRenderItem* item, MoxRenderable* renderable,
                    MoxRenderable* second)
{
    if (MoxRenderListManager* manager = Manager())
        manager->AddRenderEntry(draw, item, renderable, second);
}

void EndFrameList()
{
    if (MoxRenderListManager* manager = Manager())
        manager->EndFrameList();
}

void BeginRenderHook() {}

void RenderFrameList(uint32_t levelMask)
{
    MutexLock hold(RenderListMutex());
    if (MoxRenderListManager* manager = Manager())
        spRenderingList.store(manager->RenderFrameList(levelMask), std::memory_order_release);
}

void EndRenderFrameList()
{
    // The list is let go before the render-list mutex is taken (the draw takes them the other
    // way round). A manager being destroyed meanwhile waits for this list, which is still alive.
    if (MoxRenderList* list = spRenderingList.exchange(nullptr, std::memory_order_acq_rel)) {
        if (list->IsRendering()) {
            list->SetRendering(false);
            list->GetLock().Unlock();
        }
    }
    MutexLock hold(RenderListMutex());
    if (MoxRenderListManager* manager = Manager())
        manager->EndRenderFrameList();
}

void ShutdownRenderLists()
{
    if (MoxRenderListManager* manager = Manager())
        manager->Shutdown();
}

void ReleaseMovieFile(MoxFile* file)
{
    if (!file)
        return;
    if (MoxRenderListManager* manager = Manager())
        manager->ReleaseMovieFile(file);
    else
        MoxFile::DestroyReleased(file);
}

MoxRenderListManager* MoxGetRenderListManager() { return Manager(); }
uint32_t MoxGetRecommendedListCapacity() { return sStats.recommended; }
int32_t MoxGetCurrentRenderLevel() { return snCurrentLevel; }
void MoxSetCurrentRenderLevel(int32_t level) { snCurrentLevel = level; }

std::string MoxDumpRenderList(const MoxRenderList& list)
{
    std::string out;
    char line[512];
    for (uint32_t i = 0; i < list.GetSize(); ++i) {
        const MoxRenderEntry& e = list.GetEntry(i);
        const float* m = e.draw.state.matrix;
        const MoxCharacter* character = e.pItem ? e.pItem->GetCharacter() : nullptr;
        std::snprintf(line, sizeof line, "L%d m%d p%d %s item=%u char=%u M[%g %g %g %g %g %g %g] cx[%08X %08X]\n",
                      e.draw.nLevel, e.draw.nMaskLevel, e.draw.nMaskPass,
                      e.pRenderable ? e.pRenderable->Describe().c_str() : "-",
                      e.pItem ? e.pItem->GetKind() : 0u, character ? character->eType : 0u, double(m[0]),
                      double(m[1]), double(m[4]), double(m[5]), double(m[12]), double(m[13]), double(m[14]),
                      e.draw.state.multiplyWord, e.draw.state.addWord);
        out += line;
    }
    return out;
}

std::string MoxDumpPublishedRenderList()
{
    MutexLock hold(RenderListMutex());
    MoxRenderListManager* manager = Manager();
    if (!manager)
        return std::string();
    MoxRenderList& list = manager->GetList(manager->GetPublishedIndex());
    MutexLock holdList(list.GetLock());
    return MoxDumpRenderList(list);
}
