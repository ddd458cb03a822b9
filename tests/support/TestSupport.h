#pragma once
// Helpers the test programs share: a fresh folder per test, reproducible byte patterns, and a gate
// that holds a device's reads of one file until the test lets them go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// A new empty folder under $NIGHTRUN_TEST_TMP (set by CTest) or the system's temporary folder;
// empty when it cannot be made.
inline std::string MakeTestFolder(const char* prefix)
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Runs `work` on a thread of its own and waits up to `limit` for it. When it is still running then
// (an open blocked on a FIFO, say), `release` is called until the work ends, so a regression fails
// the test instead of hanging it. True when the work ended within the limit.
inline bool FinishesWithin(std::chrono::milliseconds limit, const std::function<void()>& work,
                           const std::function<void()>& release)
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        work();
        std::lock_guard<std::mutex> g(lock);
        done = true;
        changed.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> g(lock);
        inTime = changed.wait_for(g, limit, [&] { return done; });
        while (!done) {
            g.unlock();
            if (release)
                release();
            g.lock();
            changed.wait_for(g, std::chrono::milliseconds(50), [&] { return done; });
        }
    }
    worker.join();
    return inTime;
}

// Wakes whoever waits in an open of the FIFO at `path` for the other end: opening a FIFO for
// reading and writing never blocks and counts as both ends.
inline void ReleaseFifo(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    }
}

// n bytes of a linear congruential sequence started from `seed`.
inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return v;
}

// Holds reads of one named file while closed. The device calls HoldIfGated with its own lock held;
// the test closes the gate, waits until a read is held, then opens it.
class ReadGate {
public:
    explicit ReadGate(std::mutex& deviceLock) : mLock(deviceLock) {}

    void Close(const std::string& name)
    {
        std::lock_guard<std::mutex> g(mLock);
        mName = name;
        mOpen = false;
        mHeld = false;
    }
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> g(mLock);
        mChanged.wait(g, [&] { return mHeld; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> g(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    void HoldIfGated(std::unique_lock<std::mutex>& held, const std::string& name)
    {
        if (name != mName || mOpen)
            return;
        mHeld = true;
        mChanged.notify_all();
        mChanged.wait(held, [&] { return mOpen; });
    }

private:
    std::mutex& mLock;
    std::condition_variable mChanged;
    std::string mName;
    bool mOpen = true;
    bool mHeld = false;
};

} // namespace testsupport
