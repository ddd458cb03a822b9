#pragma once
// The runtime's public lifecycle and frame entries: the host starts the allocators, then the
// update and render sides (in either order; the first one creates the shared state), feeds time
// through MoxUpdate, draws through MoxRender (which may run on another thread while the next
// update runs), and stops the two sides in either order (the second one tears the shared state
// down). One runtime per process. Every entry that changes runtime-wide state holds the runtime
// lock, a recursive mutex; MoxRender does not, and shares only its own mutex-guarded free queues.
#include <cstddef>
#include <cstdint>

// Start-up parameters. Every table of the runtime is sized from this record.
struct MoxInitParmsT {
    int32_t iButtonSetSize = 512;
    int32_t iInputSetSize = 512;
    int32_t iListenerSetSize = 64;
    int32_t iActionQueueSize = 256;
    int32_t iMaxIntervalTimers = 64;
    int32_t iMaxButtonInstances = 256;
    int32_t iMaxNewMovieClips = 384;
    int32_t iMaxQueuedInputs = 64;
    int32_t iStackSize = 384;
    int32_t iAuxStackSize = 32;
    int32_t iReleaseAtEndSize = 256;
    int32_t iStringPoolSize = 1024;
    int32_t iRegArraySize = 128;
    int32_t iLookupArraySize = 128;
    int32_t iZombieListSize = 8;
    uint8_t bTextFieldInput = 0;
    uint8_t bDumpExternalRefs = 0;
    uint8_t bCustomControls = 0;
    uint8_t bReserved = 0;
    uint8_t bDeferNewClipFrames = 0;
    uint8_t bSkipCallOption = 0;
};
static_assert(sizeof(MoxInitParmsT) == 68, "fifteen 32-bit fields and six bytes");
static_assert(offsetof(MoxInitParmsT, bTextFieldInput) == 60, "the first flag byte is byte 60");

// Option bits the host sets before start-up (MoxOptIsEnabled tests them).
constexpr uint32_t MOX_OPT_SPRSTACK = 1u << 0;
constexpr uint32_t MOX_OPT_TRANSFORMSTACK = 1u << 2;
extern uint32_t gMoxOptions;
inline bool MoxOptIsEnabled(uint32_t bit) { return (gMoxOptions & bit) != 0; }

// Runtime-wide switches copied from the start-up record.
extern bool gbUpdateInitialized;
extern bool gbRenderInitialized;
extern bool gbMoxTextFieldInput;
extern bool gbMoxDumpExternalRefs;
// 1 while the update side, a reset or a target is being torn down; stays set after
// MoxShutdownUpdate.
extern uint8_t gMoxTearingDown;

// Allocators (before MoxInitialize; shut down after MoxShutdownUpdate).
void MoxInitAllocator(int32_t gcPoolSize, int32_t gcOverflowSize, int32_t nonGCPoolSize,
                      int32_t nonGCOverflowSize);
void MoxShutdownAllocator();

// Lifecycle. A null record means the defaults. The runtime has no movie targets yet, so
// `createRootTarget` is recorded but no target is made.
void MoxStartup(const MoxInitParmsT* parms, bool createRootTarget);
void MoxInitialize(const MoxInitParmsT* parms, bool createRootTarget);
void MoxInitializeRender();
void MoxShutdown();
void MoxShutdownUpdate();
void MoxShutdownRender();
// Starts the current target and the script state again: the target's movies, zombies (released
// with force), load requests and saved-input file records go, the built-in script objects and
// the register block are made anew, and the target gets fresh, empty content (the target itself
// stays, so hosts keep their handle). Removed clips run no unload handlers on the way.
void MoxReset();
bool MoxSharedStateExists();
const MoxInitParmsT& MoxGetInitParms();

// Frame. `deltaMs` must be below 65536; `levelMask` bit n%32 selects level n.
void MoxUpdate(uint32_t deltaMs, uint32_t levelMask);
void MoxRender(uint32_t unused, uint32_t levelMask);
void MoxRequestGarbageCollection();
bool MoxGarbageCollectionRequested();
// Milliseconds of played frames (1 per update while nothing plays).
uint32_t MoxGetFrameClock();
void MoxSetFrameClock(uint32_t milliseconds);

// Script version of the movie most recently made ready (0 before any).
int32_t MoxGetSwfVersion();
void MoxSetSwfVersion(int32_t version);

// Free queues filled on the update side and drained by MoxRender. A full queue grows, so no
// texture or render object is ever dropped; without the render side the object is freed at once
// through its host member.
void MoxQueueTextureFree(void* texture);
void MoxQueueRenderDataFree(void* renderData);
int32_t MoxGetQueuedTextureCount();
int32_t MoxGetQueuedRenderDataCount();

// The runtime lock (recursive). Entries take it themselves; other runtime code may hold it
// around several entries.
void MoxLock();
void MoxUnlock();
