#pragma once
// The start-up sequence: every subsystem brought up in a fixed order before the first frame, on
// the main thread. The steps that belong to the engine loop are done here (the "discu:" device,
// the global memory file, the attribute database, the random seed, the event queues, the global
// bundle); the others are the start-up steps of the neighbour subsystems, called through their
// seams (renderer, shell, audio, input, data layer, online, physics, car render, advertising,
// front end) and the engine core's.
#include <cstdint>
#include <string>

struct SlotPool;

// The product's full name; 0x99 is the trade-mark sign in the Windows-1252 code page.
constexpr const char* kProductFullName = "Skarda\x99 Nightrun";

constexpr const char* kDiscDirectoryPath = "SKD\\ZDIR.BIN";
constexpr const char* kDiscArchivePrefix = "SKD\\";
constexpr const char* kGlobalMemoryFilePath = "Global\\GlobalMemoryFile.bin";
constexpr const char* kAttributeDatabasePath = "GLOBAL\\ATTRIBUTES.BIN";
constexpr const char* kGlobalBundlePath = "GLOBAL\\GLOBALA.BUN";
constexpr int kJoylogSeedChannel = 10;

// The slot pools made by the sequence.
constexpr int kPointerNodeSlots = 6144;
constexpr const char* kEventSlotPoolName = "EventSlotPool";
constexpr int kEventSlots = 60;
constexpr int kEventSlotSize = 36;
constexpr const char* kEventHandlerSlotPoolName = "EventHandlerSlotPool";
constexpr int kEventHandlerSlots = 20;
constexpr int kEventHandlerSlotSize = 24;

// The whole sequence. Stops after the render-engine start-up when the quit flag is set by then.
// Ends the process (a fatal stop, exit code 3) when the attribute database cannot be loaded: without
// it the content folder holds no game.
void InitializeEverything_Begin(int argumentCount, char** arguments);

// The content root every relative path is read from (the disk device's root).
std::string ContentFolder();

// Mounts "discu:" in front of the search path when the disc directory exists; true when mounted.
// A directory that is missing, refused or unusable is reported on standard error; the game then
// reads its files from the content folder.
bool MountDisculator(const char* directoryPath = kDiscDirectoryPath, const char* prefix = kDiscArchivePrefix);

// Loads the global memory file whole (allocation flags 0x1007); null (and reported) when it is
// missing.
void* LoadGlobalMemoryFile(const char* path = kGlobalMemoryFilePath);
void* GetGlobalMemoryFile();
// Frees the global memory file (a boot stage unloads it).
void FreeGlobalMemoryFile();

// Loads the attribute database (LoadAttributeDatabase); when it cannot be loaded, says which file
// and why and stops the program.
void LoadAttributeDatabaseOrStop();

// Queues the load of the global bundle; it completes later through the file queue.
void QueueGlobalBundle(const char* path = kGlobalBundlePath);

// The random-seed step: the seed is the input log's next channel-10 value while one is replayed,
// otherwise ticker + 0x12345678 (logged on channel 10 while capturing); the state is then set from
// it. Returns the seed. (The start passes ticker 0 when the main loop has a fixed frame time.)
uint32_t SeedRandomGenerator(uint32_t ticker);
// The generator state made from a seed: x = s ^ 0x1D872B41, state = (((x >> 5) ^ x) << 27) ^ (x >> 5).
uint32_t RandomStateFromSeed(uint32_t seed);

// The world events' pools: "EventSlotPool" (60 slots of at least 36 bytes) and
// "EventHandlerSlotPool" (20 slots of at least 24 bytes). Slots are rounded up to 8 bytes so that
// records holding pointers stay aligned. Made once; later calls return the same pools; null
// before they are made or when the memory ran out.
void CreateEventSlotPools();
// Makes "QueuedFileSlotPool" (250 slots, each holding a whole queued-file record).
SlotPool* CreateQueuedFileSlotPool();
SlotPool* GetEventSlotPool();
SlotPool* GetEventHandlerSlotPool();
// The other pools of the sequence are reached through their owners: bGetPNodePool (the
// pointer-list nodes), bGetQueuedFilePool ("QueuedFileSlotPool") and GetResourceFileSlotPool
// ("ResourceFileSlotPool").

// Ticker values at the start and the end of the sequence.
uint32_t StartupStartTicker();
uint32_t StartupEndTicker();
