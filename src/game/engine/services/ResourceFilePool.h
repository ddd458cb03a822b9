#pragma once
// The slot pool "ResourceFileSlotPool" of 80 records of 88 bytes, created once at start-up, from
// which the resource-file records of the queued-file loader are taken.
#include <cstdint>

struct QueuedFile;
struct SlotPool;

constexpr int kResourceFileSlots = 80;
constexpr int kResourceFileSlotSize = 88;
constexpr const char* kResourceFileSlotPoolName = "ResourceFileSlotPool";

// Records are whole QueuedFile records, so a slot is at least 88 bytes and at least one record.
// The pool does not grow: when its 80 slots are taken no further resource file can be made.
// Creates the pool on the first call and returns it on every call (null when it cannot be made).
SlotPool* CreateResourceFileSlotPool();
// The pool, or null before it is created.
SlotPool* GetResourceFileSlotPool();

// A resource-file record constructed in a slot of the pool (the pool is made when missing); null
// when every slot is taken or the pool cannot be made.
QueuedFile* NewResourceFileRecord();
// Destroys a record from NewResourceFileRecord and returns its slot (null is ignored).
void FreeResourceFileRecord(QueuedFile* file);
// True when `file` lies in a slot of the pool.
bool IsResourceFileRecord(const QueuedFile* file);
