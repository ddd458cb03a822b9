#pragma once
// The loader: places resolved movies into their targets. A load request names a movie and a
// target (a level or a movie clip, by script path from _level0); the target waits (CIH state 3)
// with a load entry until its file is resolved, then the movie's root instance takes the
// target's place, runs its first frame and the host is told. A request without a movie unloads
// the target. One load entry per target.
#include <cstdint>

class MoxCIH;
class MoxFile;

// Queues a load of `url` (empty: unload) into the clip the path names. A path that names no
// defined clip is reported and nothing happens.
void MoxLoaderLoadMovie(const char* url, const char* targetPath);
// Resolves files, then unloads the targets of unload entries and places every pending file into
// the targets waiting for it (again while placing asks for more); queued scripts then run.
void MoxUpdateLoader();
// Drops the target's load entry (the target unloads).
void MoxRemoveLoadEntry(MoxCIH* target);
// Drops every load entry of the current target and of the runtime's queue (shutdown).
void MoxClearLoadEntries();

// Every target keeps its own load queue (the root target and calls without a target use the
// runtime's); the entries above work on the current target's queue.
struct MoxLoadQueue;
MoxLoadQueue* MoxCreateLoadQueue();
// Drops the queue's entries (their files and targets are released).
void MoxClearLoadQueue(MoxLoadQueue* queue);
void MoxDestroyLoadQueue(MoxLoadQueue* queue);
// Makes the queue current; null selects the runtime's.
void MoxSelectLoadQueue(MoxLoadQueue* queue);
int32_t MoxGetLoadEntryCount();
// The file and target of load entry `index` (newest first); null outside the entries.
MoxFile* MoxGetLoadEntryFile(int32_t index);
MoxCIH* MoxGetLoadEntryTarget(int32_t index);
// Prints the load entries through the runtime's debug output.
void MoxDumpLoadEntries();

// The runtime entry: asks for a movie (a trailing ".swf" is dropped, letter case ignored) in the
// target path on the current target; the next background colour reaches the host again.
void MoxLoadMovie(const char* fileName, const char* targetPath);
