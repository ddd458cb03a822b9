#pragma once
// The music library's file reader: its clock is the library's time base, and it owns the
// service thread that runs the task pass every 50 ms.
#include <cstdint>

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

private:
    bool m_async = false;
    uint64_t m_startNs = 0;
    zt::core::thread::Thread* m_thread = nullptr;
};

} // namespace raru
