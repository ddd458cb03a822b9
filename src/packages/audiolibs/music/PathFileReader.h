#pragma once
// The music library's file reader: its clock is the library's time base, and it owns the
// service thread that runs the task pass every 50 ms.
#include "packages/zt/filesys/AsyncRequest.h"

#include <cstdint>

namespace zt::core::filesys {
class File;
}
namespace zt::core::thread {
class Thread;
struct ThreadParameters;
}

namespace raru {

class PathFileReader {
public:
    // Starts the service thread (with `parameters`, which may be null).
    explicit PathFileReader(const zt::core::thread::ThreadParameters* parameters);
    // Stops the service thread and waits for it.
    virtual ~PathFileReader();
    PathFileReader(const PathFileReader&) = delete;
    PathFileReader& operator=(const PathFileReader&) = delete;

    // Milliseconds since the reader was created, on the program clock.
    uint32_t GetTime() const;
    bool Running() const;
    void SetAsync(bool flag) { m_async = flag; }
    bool GetAsync() const { return m_async; }

    // The id Poll answers "done" for at once (a synchronous read's id).
    static constexpr uint32_t kDoneId = 0xBEEFDEAFu;
    // Starts reading `size` bytes (size <= 0: the whole file) of `path` into a new buffer from
    // the library allocator; its read id goes to `id`. Null while another read is busy or when
    // nothing can be read. In synchronous mode the read is finished on return (null when it
    // failed, the buffer released).
    void* ReadFile(const char* path, uint32_t* id, int32_t size);
    // Advances the read `id` into `buffer`: 1 done (also when it failed), 0 pending. A read
    // that failed stops being busy, so the next read can start.
    int Poll(uint32_t id, void* buffer);
    // One synchronous ReadFile.
    void* ReadFileSync(const char* path, int32_t size);
    bool FileExists(const char* path) const;
    int64_t GetFileSize(const char* path) const;
    bool Busy() const { return m_busy; }
    // Whether the last read that ended had failed.
    bool LastReadFailed() const { return m_failed; }

private:
    void Fail();

    bool m_async = false;
    zt::core::filesys::AsyncRequest m_request;
    uint32_t m_readId = 0;
    int32_t m_size = 0;
    zt::core::filesys::File* m_file = nullptr;
    bool m_busy = false, m_openPending = false, m_readPending = false, m_closePending = false;
    bool m_failed = false;
    uint64_t m_startNs = 0;
    zt::core::thread::Thread* m_thread = nullptr;
};

} // namespace raru
