/*
 * Implements the engine services that stage lists call, mostly by passing each call to the file
 * queue, file system, memory framework, simulation or frame counters. The methods keep no state in
 * the object. What they add is tolerance at the edges: null files, failed size queries and unknown
 * memory categories become harmless values, so stages need not test for them.
 */
#include "game/engine/stages/EngineHooks.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SurfaceData.h"
#include "host/Thread.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/Tracker.h"

namespace FlowHooks {

QueuedFile* IEngineCore::AddQueuedFile(const char* name, int32_t kind, uint32_t loadFlags, const char* category,
                                       ResourceFileCallback callback, void* argument)
{
    // A null category and a name the framework does not know both end up as category 0.
    const int index = category != nullptr ? MemoryFramework::FindCategoryIndex(category) : -1;
    return LoadResourceFile(name, kind, loadFlags, index < 0 ? 0 : index, callback, argument, 0, 0);
}

QueuedFile* IEngineCore::StartResourceFile(const char* name, int32_t kind, uint32_t loadFlags, int32_t priority,
                                           const char* category, ResourceFileCallback callback, void* argument)
{
    // The loader orders whole-file loads itself; the priority only matters to a loader that takes it.
    (void)priority;
    // The qualified name keeps this call on the version above, even when a derived class supplies
    // its own AddQueuedFile.
    return IEngineCore::AddQueuedFile(name, kind, loadFlags, category, callback, argument);
}

bool IEngineCore::IsResourceFileLoaded(QueuedFile* file)
{
    // A null handle counts as loaded, so a stage polling a load that gave no handle moves on
    // instead of waiting forever. A real file needs both flags; done alone is not enough.
    return file == nullptr || (file->done && file->finished);
}

void IEngineCore::SetResourceFileName(QueuedFile* file, const char* name)
{
    if (file != nullptr)
        file->SetFileName(name);
}

QueuedFile* IEngineCore::FindResourceFile(const char* name)
{
    // The leading :: selects the global function; without it the method would call itself
    // endlessly. ServiceQueuedFiles relies on the same prefix.
    return ::FindResourceFile(name);
}

void IEngineCore::WaitForQueuedFile(QueuedFile* file)
{
    WaitForResourceFile(file);
}

void IEngineCore::ServiceQueuedFiles()
{
    ::ServiceQueuedFiles();
}

void IEngineCore::ServiceFileSystemFrame()
{
    ::ServiceQueuedFiles();
}

bool IEngineCore::FileExists(const char* name)
{
    return bFileExists(name);
}

int32_t IEngineCore::FileSize(const char* name)
{
    const int size = bFileSize(name);
    // A failed query counts as 0 bytes. Callers convert sizes to unsigned, where -1 would read as
    // 4294967295.
    return size < 0 ? 0 : size;
}

void* IEngineCore::LoadMemoryFile(const char* name, uint32_t allocationFlags)
{
    int size = 0;
    // The size is not passed on; the caller gets only the pointer, to be given back through
    // FreeMemoryFile.
    return bGetFile(name, &size, allocationFlags);
}

void IEngineCore::FreeMemoryFile(void* file)
{
    if (file != nullptr)
        bFree(file);
}

void IEngineCore::Sleep(uint32_t milliseconds)
{
    host::SleepMs(milliseconds);
}

void IEngineCore::LogLabel(const char* label)
{
    MemoryFramework::LogLabel(label);
}

void IEngineCore::FreeEmptySlotPoolExpansions()
{
    bFreeEmptySlotPoolExpansions();
}

void IEngineCore::WaitForReads()
{
    bWaitForReads(nullptr);
}

void IEngineCore::CloseIdleFileHandles()
{
    bCloseIdleFileHandles();
}

void IEngineCore::StartSimulation(uint32_t gameStateKey)
{
    Sim::Start(gameStateKey, 0);
}

void IEngineCore::BindSurfaceData()
{
    // The result is dropped: if the surface class is missing, Init leaves the bindings cleared and
    // Default answers with its unbound accessor.
    SurfaceData::Init();
}

int32_t IEngineCore::CountPlayersOfKind()
{
    return Sim::CountLocalPlayers();
}

int32_t IEngineCore::SimulationState()
{
    return Sim::GetState();
}

void IEngineCore::EndGameState()
{
    Sim::Stop();
}

uint32_t IEngineCore::LogChannel(uint32_t value, int32_t bits, int32_t channel)
{
    return Joylog::Channel(value, bits, channel);
}

void IEngineCore::AdvanceFrameCounters()
{
    ::AdvanceFrameCounters(FrameTime());
}

void IEngineCore::LoadCarsVault()
{
    Attrib::LoadCarsVault();
}

void IEngineCore::StampWorldTimer()
{
    // Static, so the stamp outlives the call and is shared by every IEngineCore object.
    static int32_t worldTimer = 0;
    StampGameTime(&worldTimer);
}

} // namespace FlowHooks
