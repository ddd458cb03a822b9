#pragma once
// What the stage lists need of the engine core and the core library: queued resource files and
// memory files, the file layer's upkeep, the simulation's game state, the input log, the main
// loop's ticker and the allocation log.
//
// The interface's own methods are the one default used while nothing else is installed: they call
// the engine's own services (the queued-file loader, the file layer, the simulation, the input log,
// the allocation log); where the engine keeps nothing (memory-state records, the global memory
// file, the players, the main loop's ticker) they do nothing.
#include "game/engine/services/QueuedFile.h"
#include "game/engine/Seam.h"

#include <cstdint>

namespace FlowHooks {

class IEngineCore {
public:
    // The default is the engine's own core, so no absence is reported.
    static constexpr const char* kSubsystem = nullptr;
    virtual ~IEngineCore() = default;

    // AddQueuedFile: creates a resource file (priority 8192) in the named memory category and
    // starts its asynchronous read; the callback runs when it has loaded. Null when no record could
    // be made.
    virtual QueuedFile* AddQueuedFile(const char* name, int32_t kind, uint32_t loadFlags, const char* category,
                                      ResourceFileCallback callback, void* argument);
    // CreateResourceFile with a priority, followed by QueuedFile::Start.
    virtual QueuedFile* StartResourceFile(const char* name, int32_t kind, uint32_t loadFlags, int32_t priority,
                                          const char* category, ResourceFileCallback callback, void* argument);
    // The record reports both of its loaded flags (a null record has nothing left to load).
    virtual bool IsResourceFileLoaded(QueuedFile* file);
    // Replaces the record's shared name string.
    virtual void SetResourceFileName(QueuedFile* file, const char* name);
    // The queued file of that name, or null.
    virtual QueuedFile* FindResourceFile(const char* name);
    // Services the loader until the file is done, then unlinks, unloads and frees it. Null is ignored.
    virtual void WaitForQueuedFile(QueuedFile* file);
    // ServiceQueuedFiles and ServiceFileSystemFrame.
    virtual void ServiceQueuedFiles();
    virtual void ServiceFileSystemFrame();

    virtual bool FileExists(const char* name);
    // The file's size in bytes, 0 when it cannot be opened.
    virtual int32_t FileSize(const char* name);
    // LoadMemoryFile (whole file, blocking) and its release; null when the file cannot be read.
    virtual void* LoadMemoryFile(const char* name, uint32_t allocationFlags);
    virtual void FreeMemoryFile(void* file);
    // Start-up steps of the core: the core heap, the attribute allocator, the pointer-node pool's own
    // part (the engine keeps nothing for them yet).
    virtual void CreateCoreHeap() {}
    virtual void CreateAttribAllocator() {}
    virtual void CreatePointerNodePool() {}
    // Frees the global memory file the engine start-up loaded.
    virtual void FreeGlobalMemoryFile() {}
    virtual void Sleep(uint32_t milliseconds);

    // MemoryFramework::LogLabel.
    virtual void LogLabel(const char* label);
    // Records the memory state before a region loads.
    virtual void RecordMemoryState() {}
    // Records (or, with `clear`, forgets) the memory in use in pool 0 and the 60 Hz tick count.
    virtual void RecordRaceMemory(bool clear) { (void)clear; }
    // bFreeEmptySlotPoolExpansions, bWaitForReads (whole layer), bCloseIdleFileHandles.
    virtual void FreeEmptySlotPoolExpansions();
    virtual void WaitForReads();
    virtual void CloseIdleFileHandles();

    // The simulation: Sim::Start with a game-state class key, its state, Sim::EndGameState.
    virtual void StartSimulation(uint32_t gameStateKey);
    virtual int32_t SimulationState();
    virtual void EndGameState();
    // The running game's players numbered 1 or 2 (Sim::CountLocalPlayers), and Sim::BindSurfaceData.
    virtual int32_t CountPlayersOfKind();
    virtual void BindSurfaceData();
    // The first registered player's car position; false when there is none.
    virtual bool FirstPlayerCarPosition(float position[3]) { (void)position; return false; }
    // Joylog::Channel: passes a 32-bit value through an input-log channel.
    virtual uint32_t LogChannel(uint32_t value, int32_t bits, int32_t channel);
    // Sets the main loop's last-frame ticker to now.
    virtual void ResetMainLoopTicker() {}
    // The 60 Hz frame counters advance once by the current frame time (the boot stage's constructor).
    virtual void AdvanceFrameCounters();
    // Loads the cars attribute vault (Attrib::LoadCarsVault).
    virtual void LoadCarsVault();
    // Stamps the world timer with the 4000 Hz game-time total when it is unset. Default: the timer
    // word is kept here until a world clock installs itself.
    virtual void StampWorldTimer();
};

using EngineCore = Seam<IEngineCore>;

} // namespace FlowHooks
