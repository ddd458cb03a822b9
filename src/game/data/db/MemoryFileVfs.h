#pragma once
// The game database's operating-system layer for SQLite: files live in two fixed memory slots of
// 196,608 bytes each (one for the database "skddb", one for SQLite's rollback journal), with no
// locking and no disc access; and SQLite's memory comes from the game allocator's pool 13.
//
// The layer is installed as SQLite's default file system under the name "win32". SQLite's memory
// functions can only be installed before SQLite starts; InstallSqliteHooks does both once and
// says, once, when SQLite had already started with its own allocator.
#include <cstddef>
#include <cstdint>

struct sqlite3_vfs;

namespace MemoryFileVfs {

constexpr int kSlotCount = 2;
constexpr uint32_t kSlotCapacity = 196608; // 0x30000
constexpr int kMaxPathLength = 260;        // names hold at most 259 characters
constexpr int kSectorSize = 16;
constexpr const char* kVfsName = "win32";
// The pool SQLite's memory comes from, and the size below which a request that is not a power of
// two is raised to the next one.
constexpr int kSqlitePool = 13;
constexpr size_t kRoundUpLimit = 2048;

struct Slot {
    char name[kMaxPathLength];
    uint8_t data[kSlotCapacity];
    uint32_t size;
};

// The slot named `name` (case-sensitive), else null.
Slot* FindSlot(const char* name);
// The slot named `name`, else the first free one with the name copied in, else null (also for a
// null, empty or too long name).
Slot* TakeSlot(const char* name);
// The slot named `name` gets size 0 and an empty name (its data stays).
void ReleaseSlot(const char* name);
// Every slot: empty name, zero data, size 0 (the state at program start).
void ClearSlots();
Slot* GetSlot(int index);

// The layer's random generator (state 0x12345678 at start): each step yields the 4 bytes of
// s mod 0x7FFFFFFF, low byte first; n <= 0 yields nothing.
void Randomness(int n, uint8_t* out);
void ResetRandomness();

// Installs the memory functions (when SQLite has not started yet) and registers the layer as the
// default file system; later calls do nothing. True when the layer is the default file system.
bool InstallSqliteHooks();
// Whether SQLite's memory comes from pool 13 (false when SQLite had started before the install).
bool MemoryHooksInstalled();
sqlite3_vfs* GetVfs();

// The size the memory functions give a request of `size` bytes.
size_t RoundAllocationSize(size_t size);

} // namespace MemoryFileVfs
