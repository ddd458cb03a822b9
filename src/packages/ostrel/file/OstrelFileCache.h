#pragma once
// The prefetch cache of the platform core's file system: files of a slow source folder are copied
// in the background into a cache folder on the hard disk, recorded in the index "cache.dat" of the
// cache folder (OstrelCacheIndex.h). The folders, the cache limit and the free-space reserve come
// from the file system's configuration (paths with a device name, folders with their trailing
// separator); the file system must be started.
//
// Prefetch list: text lines "ignored,priority,name" ended by CR LF; only lines with a priority
// above 1 are used. A name with '*' or '?' stands for the matching files of its folder in the
// source folder. Names neither present in the index nor already a file in the cache folder are
// queued in priority order (smaller first; equal priorities keep their order).
//
// A copy goes through the temporary file "C_TMP00_.DAT" in the cache folder with two chunked reads
// in flight; a copy that is stopped is recorded in the index (bytes done, name, CRC-16 from 0xFBEA)
// and resumed by the next copy of the same file when the temporary file still matches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OstrelCacheIndex;

struct OstrelQueuedFile {
    std::string name;
    int priority = 0;
};

// Loads the index (an invalid one is discarded), reads the prefetch list, starts the prefetch thread
// (idle priority) and wakes it. False when the cache is already active, the file system is not
// started or the thread cannot start.
bool ostrel_fcache_start(const char* listPath);
// Stops the thread after its current file, writes the index and forgets the queue.
void ostrel_fcache_stop();
bool ostrel_fcache_active();
// True when the relative name's entry is present ("./x" and ".\x" look up "x"; names that start
// with '/' or '\' or have ':' as second character are never cached).
bool ostrel_fcache_lookup(const char* name);
// Puts a file into the cache: from the buffer when given, else copied from the source folder.
bool ostrel_fcache_store(const char* name, const void* buffer, uint64_t size, int priority);
// Copies one file from the source folder into the cache.
bool ostrel_fcache_copy_file(const char* name, int priority);
// Adds a (not present) entry for the name to the index.
bool ostrel_fcache_add_entry(const char* name);
// Stop after the current file / wake the thread.
void ostrel_fcache_pause();
void ostrel_fcache_kick();
// 2 busy, 1 idle, 0 inactive.
int ostrel_fcache_busy();
// Files still queued.
int ostrel_fcache_queued();
// A copy of the index as it stands.
bool ostrel_fcache_get_index(OstrelCacheIndex* out);

// The lines of a prefetch list that are used: (name, priority) in file order.
std::vector<OstrelQueuedFile> ostrel_fcache_parse_list(const char* text, size_t size);
