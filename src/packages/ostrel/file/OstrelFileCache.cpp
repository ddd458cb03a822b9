/*
 * Copies files from a source folder into a cache folder, on a background thread that works through
 * a priority queue or directly for a caller, and records in an index what has arrived. Starting
 * loads the index and fills the queue, and a signal then lets the thread run; after each wake it
 * works on the queue and saves the index. The state is one shared Cache object, whose lock guards
 * index and queue while atomic flags carry stop, pause, busy and ended between threads. File
 * access goes through the file system's requests, so the file system has to run for as long as the
 * thread does.
 */
#include "packages/ostrel/file/OstrelFileCache.h"

#include "packages/ostrel/OstrelThread.h"
#include "packages/ostrel/OstrelTimer.h"
#include "packages/ostrel/file/OstrelCacheIndex.h"
#include "packages/ostrel/file/OstrelChecksum.h"
#include "packages/ostrel/file/OstrelFileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kIndexName = "cache.dat";
constexpr const char* kTempName = "C_TMP00_.DAT";
constexpr uint16_t kCrcStart = 0xFBEA;
constexpr int kPrefetchPriority = 200;
constexpr int kThreadLevel = -3;

struct Cache {
    std::recursive_mutex lock; // the index and the queue
    std::mutex eventLock;
    std::condition_variable event;
    // Remembers a Signal that arrives while the thread is not waiting, which the condition
    // variable alone would lose. Guarded by eventLock.
    bool signalled = false;
    OstrelThread thread;
    std::atomic<bool> active{false};
    std::atomic<bool> stop{false};
    // Looked at between two files, not inside a copy; the thread clears it once it has left the
    // queue loop.
    std::atomic<bool> pause{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> ended{false};
    OstrelCacheIndex index;
    bool changed = false;
    std::vector<OstrelQueuedFile> queue;
};

// Created on first use and never destroyed, so the lock and the thread record stay valid while
// static objects are torn down at exit.
Cache& C()
{
    static Cache* cache = new Cache();
    return *cache;
}

std::string CacheFolder()
{
    OstrelFsConfig config;
    ostrel_fs_get_config(&config);
    return config.cacheFolder ? config.cacheFolder : "";
}

std::string SourceFolder()
{
    OstrelFsConfig config;
    ostrel_fs_get_config(&config);
    return config.sourceFolder ? config.sourceFolder : "";
}

// Whether `size` more bytes fit the cache limit and leave the free-space reserve.
bool WithinLimits(uint64_t size)
{
    OstrelFsConfig config;
    ostrel_fs_get_config(&config);
    const uint64_t total = C().index.totalBytes;
    // The first test catches a 64-bit sum that wraps. The limit itself is already too much: with a
    // limit of 1000 and 900 bytes counted, 99 more fit and 100 do not.
    if (total + size < total || total + size >= config.cacheLimit)
        return false;
    const uint64_t free = ostrel_fs_free_space(CacheFolder().c_str());
    // Comparing first keeps the unsigned subtraction from wrapping when less than size is free.
    return free > size && free - size > config.freeSpaceReserve;
}

// A file of `size` bytes is now in the cache folder: the index counts it and shows it present.
// Called with the cache lock held.
void MarkCached(const char* name, uint64_t size)
{
    Cache& c = C();
    c.index.totalBytes += size;
    if (OstrelCacheIndex::Entry* e = c.index.FindOrAdd(name))
        e->present = true;
    c.changed = true;
}

void Signal()
{
    Cache& c = C();
    {
        std::lock_guard<std::mutex> g(c.eventLock);
        c.signalled = true;
    }
    c.event.notify_all();
}

void WriteIndex()
{
    Cache& c = C();
    // The image is built under the lock and written after its release, so look-ups do not wait for
    // the disk.
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        bytes = c.index.Write();
        c.changed = false;
    }
    const std::string path = CacheFolder() + kIndexName;
    ostrel_fs_make_folders(path.c_str());
    ostrel_fs_write_file(path.c_str(), bytes.data(), bytes.size());
}

void LoadIndex()
{
    Cache& c = C();
    size_t size = 0;
    void* bytes = ostrel_fs_load_file((CacheFolder() + kIndexName).c_str(), &size, 0);
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!bytes || c.index.Parse(bytes, size) != OstrelCacheIndex::kOk)
        c.index.Clear(); // missing or invalid: rebuilt from nothing
    c.changed = false;
    ostrel_fs_free(bytes, size);
}

void Enqueue(const std::string& name, int priority)
{
    auto& q = C().queue;
    auto at = q.begin();
    // Equal priorities are passed over, which keeps their order: a file of priority 5 added to 2,
    // 5, 9 goes between 5 and 9.
    while (at != q.end() && at->priority <= priority)
        ++at;
    q.insert(at, OstrelQueuedFile{name, priority});
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void QueueListed(const std::vector<OstrelQueuedFile>& listed)
{
    Cache& c = C();
    const std::string source = SourceFolder();
    const std::string cache = CacheFolder();
    for (const OstrelQueuedFile& item : listed) {
        std::vector<std::string> names;
        if (HasWildcard(item.name)) {
            const size_t cut = item.name.find_last_of("/\\");
            const std::string folder = cut == std::string::npos ? "" : item.name.substr(0, cut + 1);
            std::vector<std::string> found;
            ostrel_fs_find_files((source + item.name).c_str(), &found);
            for (const std::string& f : found)
                names.push_back(folder + f);
        } else {
            names.push_back(item.name);
        }
        for (const std::string& name : names) {
            bool present;
            {
                std::lock_guard<std::recursive_mutex> g(c.lock);
                const int i = c.index.Find(name.c_str());
                present = i >= 0 && c.index.entries[size_t(i)].present;
            }
            // The lock is free at this point because the existence test waits for a file request.
            // It is taken again just for the insertion.
            if (present || ostrel_fs_exists_sync((cache + name).c_str()))
                continue;
            std::lock_guard<std::recursive_mutex> g(c.lock);
            Enqueue(name, item.priority);
        }
    }
}

void PrefetchThread(void*)
{
    Cache& c = C();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(c.eventLock);
            // Returns at once if a signal is already noted. Several signals sent before the thread
            // gets here count as one, which is enough because one wake works on the whole queue.
            c.event.wait(g, [&] { return c.signalled; });
            c.signalled = false;
        }
        c.busy = true;
        if (c.stop.load()) {
            WriteIndex();
            break;
        }
        while (!c.pause.load() && !c.stop.load()) {
            OstrelQueuedFile next;
            {
                std::lock_guard<std::recursive_mutex> g(c.lock);
                if (c.queue.empty())
                    break;
                // Taken out before copying, so the lock is free while the file is moved. A file
                // whose copy fails is not put back into the queue.
                next = c.queue.front();
                c.queue.erase(c.queue.begin());
            }
            ostrel_fcache_copy_file(next.name.c_str(), kPrefetchPriority);
        }
        WriteIndex();
        c.pause = false;
        c.busy = false;
        if (c.stop.load()) {
            Signal(); // the stop request may have come while busy
        }
    }
    c.busy = false;
    // Set last, after the index is written: ostrel_fcache_stop polls this flag before it kills the
    // thread and clears the index.
    c.ended = true;
}

int64_t WaitResult(int32_t handle)
{
    if (!handle)
        return -1;
    ostrel_fs_request_wait(handle);
    return ostrel_fs_request_result(handle);
}

// CRC-16 of a file's first `size` bytes read in chunks; false when it cannot be read whole.
bool FileCrc(const std::string& path, uint32_t size, uint16_t* crc)
{
    OstrelFsConfig config;
    ostrel_fs_get_config(&config);
    const uint32_t chunk = config.chunkSize > 0 ? uint32_t(config.chunkSize) : 8192u;
    OstrelFileRecord* f = ostrel_fs_open_sync(path.c_str(), kOstrelOpenReadOnly);
    if (!f)
        return false;
    // The whole file must have exactly the recorded size, not merely begin with the recorded
    // bytes, or the CRC is not even computed.
    bool ok = ostrel_fs_file_size(f) == size;
    std::vector<uint8_t> buffer(chunk);
    uint16_t value = kCrcStart;
    for (uint32_t at = 0; ok && at < size; at += chunk) {
        const uint32_t n = size - at < chunk ? size - at : chunk;
        ok = ostrel_fs_read_sync(f, at, buffer.data(), n) == int64_t(n);
        value = ostrel_crc16(buffer.data(), n, value);
    }
    ostrel_fs_close_sync(f);
    *crc = value;
    return ok;
}

} // namespace

std::vector<OstrelQueuedFile> ostrel_fcache_parse_list(const char* text, size_t size)
{
    std::vector<OstrelQueuedFile> out;
    if (!text)
        return out;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        std::string line(text + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find(',');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(',', first + 1);
        if (second == std::string::npos)
            continue;
        // The line "x,5,a/b.dat" gives priority 5 and the name "a/b.dat"; commas after the second
        // belong to the name. Text that is no number yields 0 and fails the test below.
        const int priority = std::atoi(line.substr(first + 1, second - first - 1).c_str());
        const std::string name = line.substr(second + 1);
        if (priority > 1 && !name.empty() && name.size() < OstrelCacheIndex::kNameSize)
            out.push_back(OstrelQueuedFile{name, priority});
    }
    return out;
}

bool ostrel_fcache_start(const char* listPath)
{
    Cache& c = C();
    if (c.active.load() || !ostrel_fs_started())
        return false;
    // Reset before the thread exists, since it reads these flags once it runs and an earlier stop
    // leaves stop and ended set.
    c.stop = false;
    c.pause = false;
    c.busy = false;
    c.ended = false;
    c.signalled = false;
    c.queue.clear();
    // The thread waits for its first signal, which is sent at the end of this function, so the
    // index and the queue can be filled before it looks at them.
    if (!ostrel_thread_create(&c.thread, &PrefetchThread, nullptr, 0, kThreadLevel))
        return false;
    c.active = true;
    LoadIndex();
    size_t size = 0;
    void* list = listPath ? ostrel_fs_load_file(listPath, &size, 0) : nullptr;
    if (list) {
        QueueListed(ostrel_fcache_parse_list(static_cast<const char*>(list), size));
        ostrel_fs_free(list, size);
    }
    Signal();
    return true;
}

bool ostrel_fcache_active() { return C().active.load(); }

void ostrel_fcache_stop()
{
    Cache& c = C();
    if (!c.active.load())
        return;
    // A copy in progress notices this after its current chunk and records itself as interrupted,
    // so a later run can resume it. Files still queued are not started.
    c.stop = true;
    if (c.busy.load())
        c.pause = true;
    Signal();
    // Timers go on being served while the thread ends its copy and writes the index, which can
    // take a while.
    while (!c.ended.load()) {
        ostrel_timer_service();
        ostrel_sleep_ms(10);
    }
    ostrel_thread_kill(&c.thread);
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        c.queue.clear();
    }
    c.active = false;
    // Must come before the index is cleared, or an empty index would replace the file.
    WriteIndex();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    c.index.Clear();
}

bool ostrel_fcache_lookup(const char* name)
{
    Cache& c = C();
    // Rooted paths and paths with a drive letter are not relative to the source folder, so no
    // entry can stand for them.
    if (!c.active.load() || !name || name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':'))
        return false;
    if (name[0] == '.' && name[1])
        name += 2;
    std::lock_guard<std::recursive_mutex> g(c.lock);
    const int i = c.index.Find(name);
    return i >= 0 && c.index.entries[size_t(i)].present;
}

bool ostrel_fcache_add_entry(const char* name)
{
    Cache& c = C();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!c.index.FindOrAdd(name))
        return false;
    c.changed = true;
    return true;
}

bool ostrel_fcache_copy_file(const char* name, int priority)
{
    Cache& c = C();
    if (!name || !*name || std::strlen(name) >= OstrelCacheIndex::kNameSize)
        return false;
    OstrelFsConfig config;
    ostrel_fs_get_config(&config);
    const uint32_t chunk = config.chunkSize > 0 ? uint32_t(config.chunkSize) : 8192u;
    const std::string cache = CacheFolder();
    const std::string target = cache + name;
    const std::string temp = cache + kTempName;

    const int64_t opened = WaitResult(ostrel_fs_open((SourceFolder() + name).c_str(), kOstrelOpenReadOnly, priority,
                                                     nullptr));
    // The open request returns the record's address as a number; 0 means the open failed and -1
    // that it was not queued.
    auto* source = opened > 0 ? reinterpret_cast<OstrelFileRecord*>(intptr_t(opened)) : nullptr;
    if (!source)
        return false;
    const uint64_t size = ostrel_fs_file_size(source);
    bool fits;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        // Sizes beyond 32 bits are refused because the progress count, the write position and the
        // interrupted size in the index are all 32-bit.
        fits = size <= 0xFFFFFFFFu && WithinLimits(size);
    }
    if (!fits) {
        ostrel_fs_close_sync(source);
        return false;
    }
    ostrel_fs_make_folders(target.c_str());

    // Resume an interrupted copy of this file when the temporary file still holds what was recorded.
    uint32_t done = 0;
    uint16_t crc = kCrcStart;
    bool resume = false;
    {
        std::string recorded;
        uint32_t recordedSize;
        uint16_t recordedCrc;
        {
            // The record is taken out of the index at once, since the temporary file is shared by
            // all copies: after this copy has written to it, an old record would describe bytes
            // that are gone.
            std::lock_guard<std::recursive_mutex> g(c.lock);
            recorded = c.index.interruptedName;
            recordedSize = c.index.interruptedSize;
            recordedCrc = c.index.interruptedCrc;
            c.index.interruptedName.clear();
            c.index.interruptedSize = 0;
            c.index.interruptedCrc = 0;
            c.changed = true;
        }
        uint16_t found = 0;
        // The recorded size may not exceed the source's present size, and the CRC is checked last
        // because it reads the whole temporary file.
        if (!recorded.empty() && OstrelCacheIndex::Compare(recorded.c_str(), name) == 0 && recordedSize <= size &&
            FileCrc(temp, recordedSize, &found) && found == recordedCrc) {
            resume = true;
            done = recordedSize;
            crc = recordedCrc;
        }
    }
    // A resumed copy must keep the bytes before done, so the file is truncated only for a fresh
    // start.
    OstrelFileRecord* out = ostrel_fs_open_sync(temp.c_str(), resume ? kOstrelOpenCreate
                                                                     : kOstrelOpenCreate | kOstrelOpenTruncate);
    if (!out) {
        ostrel_fs_close_sync(source);
        return false;
    }
    ostrel_fcache_add_entry(name);

    // Two chunked reads in flight: the next is queued before the current one is written.
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(chunk), std::vector<uint8_t>(chunk)};
    int current = 0;
    // With chunks of 8192 and a file of 20000 bytes, reads at 0, 8192 and 16384 bring 8192, 8192
    // and 3616 bytes. The third reaches the size and is the last. An empty file brings 0 bytes,
    // which also counts as the last read.
    int32_t reading = ostrel_fs_read_chunked(source, done, buffers[0].data(), chunk, priority, nullptr);
    bool failed = reading == 0;
    bool stopped = false;
    while (!failed) {
        const int64_t got = WaitResult(reading);
        reading = 0;
        if (got < 0) {
            failed = true;
            break;
        }
        const bool last = uint64_t(got) < chunk || done + uint64_t(got) >= size;
        // The next read fills the other buffer, so it cannot touch the bytes being written below.
        // After a stop none is queued, but the chunk in hand is still written.
        if (!last && !c.stop.load())
            reading = ostrel_fs_read_chunked(source, done + uint64_t(got), buffers[1 - current].data(), chunk,
                                             priority, nullptr);
        if (got > 0) {
            const int64_t put = ostrel_fs_write_sync(out, done, buffers[current].data(), uint32_t(got));
            if (put != got) {
                failed = true;
                break;
            }
            // CRC and count advance only after a complete write, so together they describe exactly
            // the bytes a later resume will find in the temporary file.
            crc = ostrel_crc16(buffers[current].data(), size_t(got), crc);
            done += uint32_t(got);
        }
        if (last)
            break;
        if (c.stop.load()) {
            stopped = true;
            break;
        }
        current = 1 - current;
    }
    // A read still under way writes into one of the buffers and uses the source file, so it has to
    // end before either goes away. Collecting its result also releases the request.
    if (reading)
        WaitResult(reading);
    ostrel_fs_close_sync(out);
    ostrel_fs_close_sync(source);

    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (stopped || failed || done != size) {
        c.index.interruptedSize = done;
        c.index.interruptedName = name;
        c.index.interruptedCrc = crc;
        c.changed = true;
        return false;
    }
    if (!WithinLimits(size)) {
        ostrel_fs_delete_sync(temp.c_str());
        return false;
    }
    ostrel_fs_delete_sync(target.c_str()); // a stale copy outside the index
    if (!ostrel_fs_rename(temp.c_str(), target.c_str()))
        return false;
    MarkCached(name, size);
    return true;
}

bool ostrel_fcache_store(const char* name, const void* buffer, uint64_t size, int priority)
{
    Cache& c = C();
    if (!name || !*name || std::strlen(name) >= OstrelCacheIndex::kNameSize)
        return false;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        const int i = c.index.Find(name);
        if (i >= 0 && c.index.entries[size_t(i)].present)
            return true;
    }
    // Done without the lock, since ostrel_fcache_copy_file takes it for short moments itself and a
    // long copy would otherwise block look-ups.
    if (!buffer)
        return ostrel_fcache_copy_file(name, priority);
    const std::string target = CacheFolder() + name;
    // Held from the limit test to MarkCached, so no other store can use up the same allowance in
    // between.
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!WithinLimits(size))
        return false;
    ostrel_fs_make_folders(target.c_str());
    if (!ostrel_fs_write_file(target.c_str(), buffer, size_t(size)) || !WithinLimits(size)) {
        ostrel_fs_delete_sync(target.c_str());
        return false;
    }
    MarkCached(name, size);
    return true;
}

// The files left in the queue stay there until the next ostrel_fcache_kick.
void ostrel_fcache_pause() { C().pause = true; }

void ostrel_fcache_kick() { Signal(); }

int ostrel_fcache_busy()
{
    Cache& c = C();
    if (!c.active.load())
        return 0;
    return c.busy.load() ? 2 : 1;
}

int ostrel_fcache_queued()
{
    std::lock_guard<std::recursive_mutex> g(C().lock);
    return int(C().queue.size());
}

bool ostrel_fcache_get_index(OstrelCacheIndex* out)
{
    if (!out)
        return false;
    std::lock_guard<std::recursive_mutex> g(C().lock);
    *out = C().index;
    return true;
}
