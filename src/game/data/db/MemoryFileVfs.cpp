/*
 * Gives SQLite a file system held in static slots and an allocator backed by bMalloc, each as a
 * table of callbacks. Opening a file ties its MemoryFile to a slot through TakeSlot, reads and
 * writes copy from and to that slot's data, and deleting the file frees the slot by name. The
 * memory functions must be configured before SQLite starts, so a static object does this during
 * program start; InstallSqliteHooks then starts SQLite and registers the file layer. Slots and
 * random state are shared by the whole process.
 */
#include "game/data/db/MemoryFileVfs.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"
#include "host/DebugOutput.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace MemoryFileVfs {
namespace {

// Static storage, so the slots are cleared (empty names, zero data, size 0) at program start.
Slot gSlots[kSlotCount];
uint32_t gRandomState = 0x12345678u;
bool gInstalled = false;
bool gMemoryHooks = false;

// The file object SQLite allocates for each open file.
struct MemoryFile {
    // This must stay the first member: SQLite passes a sqlite3_file pointer, and the file methods
    // cast it back to MemoryFile.
    sqlite3_file base;
    Slot* slot;
};

size_t BoundedLength(const char* name)
{
    return name ? strnlen(name, kMaxPathLength) : 0;
}

// ---- file methods ----
int FileClose(sqlite3_file*) { return SQLITE_OK; }

int FileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    Slot* slot = reinterpret_cast<MemoryFile*>(file)->slot;
    // The sum is made in 64 bits, so it cannot wrap. At offset 196,600 a request for 8 bytes ends
    // exactly at 196,608 and passes; one for 9 bytes is refused whole, with nothing copied.
    if (slot == nullptr || amount < 0 || offset < 0 || offset >= kSlotCapacity ||
        offset + amount > static_cast<sqlite3_int64>(kSlotCapacity))
        return SQLITE_IOERR;
    std::memcpy(buffer, slot->data + offset, static_cast<size_t>(amount));
    return SQLITE_OK;
}

int FileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    Slot* slot = reinterpret_cast<MemoryFile*>(file)->slot;
    if (slot == nullptr || amount < 0 || offset < 0 || offset >= kSlotCapacity ||
        offset + amount > static_cast<sqlite3_int64>(kSlotCapacity))
        return SQLITE_FULL;
    std::memcpy(slot->data + offset, buffer, static_cast<size_t>(amount));
    const uint32_t end = static_cast<uint32_t>(offset + amount);
    // The size is the highest end written so far: 1,024 bytes at offset 4,096 make it 5,120, and
    // rewriting the start later leaves it there.
    if (end > slot->size)
        slot->size = end;
    return SQLITE_OK;
}

int FileTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_OK; }
int FileSync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    const Slot* slot = reinterpret_cast<MemoryFile*>(file)->slot;
    *size = slot ? slot->size : 0;
    return SQLITE_OK;
}

int FileLock(sqlite3_file*, int) { return SQLITE_OK; }
int FileUnlock(sqlite3_file*, int) { return SQLITE_OK; }
int FileCheckReservedLock(sqlite3_file*, int* result)
{
    *result = 0;
    return SQLITE_OK;
}
// No control operation is handled here. (Answering SQLITE_OK would tell SQLite that the layer had
// carried out every pragma itself, and the pragmas would do nothing.)
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int FileSectorSize(sqlite3_file*) { return kSectorSize; }
int FileDeviceCharacteristics(sqlite3_file*) { return 0; }

// Version 1 tells SQLite to use only the methods up to FileDeviceCharacteristics, so the
// shared-memory and mapping entries after it can stay null.
const sqlite3_io_methods kFileMethods = {
    1,
    FileClose,
    FileRead,
    FileWrite,
    FileTruncate,
    FileSync,
    FileSize,
    FileLock,
    FileUnlock,
    FileCheckReservedLock,
    FileControl,
    FileSectorSize,
    FileDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// ---- file-system methods ----
int VfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* memoryFile = reinterpret_cast<MemoryFile*>(file);
    memoryFile->base.pMethods = &kFileMethods;
    // A null slot does not fail the open. Reads then return SQLITE_IOERR, writes return
    // SQLITE_FULL and the size is 0.
    memoryFile->slot = TakeSlot(name);
    (void)flags;
    if (outFlags)
        *outFlags = SQLITE_OPEN_READWRITE;
    return SQLITE_OK;
}

// An unknown name also succeeds. The freed slot can be taken by the next new name.
int VfsDelete(sqlite3_vfs*, const char* name, int)
{
    ReleaseSlot(name);
    return SQLITE_OK;
}

// A file exists when a slot carries its name; a read-write query is answered yes without looking.
int VfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    *result = flags == SQLITE_ACCESS_READWRITE ? 1 : (FindSlot(name) != nullptr);
    return SQLITE_OK;
}

int VfsFullPathname(sqlite3_vfs*, const char* name, int outSize, char* out)
{
    if (outSize <= 0)
        return SQLITE_CANTOPEN;
    const size_t length = BoundedLength(name);
    // The equal case is refused too, because the terminator needs one more byte.
    if (length >= static_cast<size_t>(outSize))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length);
    out[length] = '\0';
    return SQLITE_OK;
}

// Libraries cannot be loaded: every request fails.
void* VfsDlOpen(sqlite3_vfs*, const char*) { return nullptr; }
void VfsDlError(sqlite3_vfs*, int size, char* message)
{
    if (size > 0)
        std::snprintf(message, static_cast<size_t>(size), "%s", "no library loading");
}
void (*VfsDlSym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void VfsDlClose(sqlite3_vfs*, void*) {}

int VfsRandomness(sqlite3_vfs*, int n, char* out)
{
    Randomness(n, reinterpret_cast<uint8_t*>(out));
    return n > 0 ? n : 0;
}

int VfsSleep(sqlite3_vfs*, int) { return 1; }
// No time is supplied (no query of the game uses date or time functions).
int VfsCurrentTime(sqlite3_vfs*, double*) { return 1; }
int VfsGetLastError(sqlite3_vfs*, int, char*) { return 0; }

// SQLite allocates as many bytes per open file as the second field says, so it must cover the
// whole MemoryFile. The table cannot be const, because SQLite links registered layers through its
// pNext field.
sqlite3_vfs gVfs = {
    1,
    static_cast<int>(sizeof(MemoryFile)),
    kMaxPathLength,
    nullptr,
    kVfsName,
    nullptr,
    VfsOpen,
    VfsDelete,
    VfsAccess,
    VfsFullPathname,
    VfsDlOpen,
    VfsDlError,
    VfsDlSym,
    VfsDlClose,
    VfsRandomness,
    VfsSleep,
    VfsCurrentTime,
    VfsGetLastError,
    nullptr, nullptr, nullptr, nullptr,
};

// ---- memory functions: blocks from pool 13 with their size in a 16-byte header ----
constexpr size_t kHeader = 16;
// With blocks aligned to 16, the 16-byte header keeps the address handed to SQLite aligned as
// well.
constexpr uint32_t kSqliteAllocFlags = static_cast<uint32_t>(kSqlitePool) | bAllocFlags::FromAlignment(16);

size_t BlockSize(void* block) { return *reinterpret_cast<size_t*>(static_cast<uint8_t*>(block) - kHeader); }

void* MemMalloc(int size)
{
    if (size <= 0)
        return nullptr;
    // The rounded size goes into the header, so MemSize reports the room the block really has: a
    // request for 100 bytes gets 128 plus the header.
    const size_t rounded = RoundAllocationSize(static_cast<size_t>(size));
    auto* raw = static_cast<uint8_t*>(bMalloc(rounded + kHeader, kSqliteAllocFlags, 0));
    if (raw == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(raw) = rounded;
    return raw + kHeader;
}

void MemFree(void* block)
{
    if (block != nullptr)
        bFree(static_cast<uint8_t*>(block) - kHeader);
}

void* MemRealloc(void* block, int size)
{
    if (size <= 0) {
        MemFree(block);
        return nullptr;
    }
    if (block == nullptr)
        return MemMalloc(size);
    const size_t usable = BlockSize(block);
    // Shrinking, or growing within the rounded size, keeps the block in place: one requested at
    // 100 bytes can grow to 128 without a copy.
    if (static_cast<size_t>(size) <= usable)
        return block;
    void* fresh = MemMalloc(size);
    // The old block is left untouched on failure, and the caller still owns it, as SQLite expects.
    if (fresh == nullptr)
        return nullptr;
    // The new block is larger than the old one here, so all the old bytes fit.
    std::memcpy(fresh, block, usable);
    MemFree(block);
    return fresh;
}

int MemSize(void* block) { return block ? static_cast<int>(BlockSize(block)) : 0; }
// Uses the same rounding as MemMalloc, so the size SQLite forecasts matches the size it gets.
int MemRoundup(int size) { return size <= 0 ? size : static_cast<int>(RoundAllocationSize(static_cast<size_t>(size))); }
int MemInit(void*) { return SQLITE_OK; }
void MemShutdown(void*) {}

const sqlite3_mem_methods kMemMethods = {MemMalloc, MemFree, MemRealloc, MemSize, MemRoundup, MemInit, MemShutdown,
                                         nullptr};

// The memory functions go in before anything can start SQLite (configuring only stores them; the
// first allocation happens when SQLite starts).
struct MemoryHookInstaller {
    MemoryHookInstaller() { gMemoryHooks = sqlite3_config(SQLITE_CONFIG_MALLOC, &kMemMethods) == SQLITE_OK; }
};
// The flag gMemoryHooks has a constant initialiser, so it is set to false before this constructor
// runs and the result stored here is kept.
const MemoryHookInstaller gMemoryHookInstaller;

} // namespace

Slot* FindSlot(const char* name)
{
    // Free slots have an empty name, so an empty request would otherwise match one of them.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (Slot& slot : gSlots)
        if (std::strncmp(slot.name, name, kMaxPathLength) == 0)
            return &slot;
    return nullptr;
}

Slot* TakeSlot(const char* name)
{
    // Looking for the name first means that reopening a file reaches its existing data instead of
    // using up a second slot.
    if (Slot* slot = FindSlot(name))
        return slot;
    const size_t length = BoundedLength(name);
    // BoundedLength stops counting at 260, so that result stands for any longer name; 259
    // characters still leave room for the terminator.
    if (length == 0 || length >= static_cast<size_t>(kMaxPathLength))
        return nullptr;
    for (Slot& slot : gSlots)
        if (slot.name[0] == '\0') {
            std::memcpy(slot.name, name, length);
            slot.name[length] = '\0';
            return &slot;
        }
    return nullptr;
}

void ReleaseSlot(const char* name)
{
    if (Slot* slot = FindSlot(name)) {
        slot->size = 0;
        slot->name[0] = '\0';
    }
}

void ClearSlots() { std::memset(gSlots, 0, sizeof gSlots); }

Slot* GetSlot(int index) { return index >= 0 && index < kSlotCount ? &gSlots[index] : nullptr; }

void Randomness(int n, uint8_t* out)
{
    int written = 0;
    while (written < n) {
        // From the starting state the first four bytes are 78 56 34 12 in hexadecimal. A request
        // for 6 bytes takes two steps and drops the last two bytes of the second, so the next call
        // begins with a new step.
        const uint32_t value = gRandomState % 0x7FFFFFFFu;
        for (int b = 0; b < 4 && written < n; ++b)
            out[written++] = static_cast<uint8_t>(value >> (8 * b));
        uint32_t s = gRandomState ^ 0x1D872B41u;
        s = (((s >> 5) ^ s) << 27) ^ (s >> 5);
        gRandomState = s;
    }
}

void ResetRandomness() { gRandomState = 0x12345678u; }

size_t RoundAllocationSize(size_t size)
{
    // Powers of two and sizes from 2,048 up pass through unchanged: 100 becomes 128 and 2,000
    // becomes 2,048, but 3,000 stays 3,000.
    if (size == 0 || size >= kRoundUpLimit || (size & (size - 1)) == 0)
        return size;
    size_t rounded = 1;
    while (rounded < size)
        rounded <<= 1;
    return rounded;
}

bool InstallSqliteHooks()
{
    if (gInstalled)
        return true;
    // Normally the static installer has done this already; the second attempt must come before
    // sqlite3_initialize, after which SQLite refuses the setting.
    if (!gMemoryHooks)
        gMemoryHooks = sqlite3_config(SQLITE_CONFIG_MALLOC, &kMemMethods) == SQLITE_OK;
    if (!gMemoryHooks)
        host::DebugOutput("SQLDatabase: SQLite had started already; its memory stays with its own allocator\n");
    if (sqlite3_initialize() != SQLITE_OK) {
        host::DebugOutput("SQLDatabase: SQLite cannot start\n");
        return false;
    }
    // The argument 1 makes the layer the default. On failure gInstalled stays false, so a later
    // call tries again.
    gInstalled = sqlite3_vfs_register(&gVfs, 1) == SQLITE_OK;
    if (!gInstalled)
        host::DebugOutput("SQLDatabase: the memory file layer cannot be registered\n");
    return gInstalled;
}

bool MemoryHooksInstalled() { return gMemoryHooks; }

sqlite3_vfs* GetVfs() { return &gVfs; }

} // namespace MemoryFileVfs
