#pragma once
// Helpers the test programs share: a fresh folder per test, reproducible byte patterns, and a gate
// that holds a device's reads of one file until the test lets them go.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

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
