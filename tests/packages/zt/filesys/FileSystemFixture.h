#pragma once
// Helpers for the file-system tests: a content root in a fresh temporary folder for the "C:"
// device, and an in-memory device ("mem:") whose reads can be held at a gate so a test can line up
// requests behind a busy device thread without sleeping.
#include "packages/zt/filesys/AsyncRequest.h"
#include "packages/zt/filesys/DeviceDriver.h"
#include "packages/zt/filesys/DeviceQueue.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/File.h"
#include "packages/zt/filesys/Manager.h"

#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace fstest {

using namespace zt::core::filesys;
using zt::core::filesystem::Manager;

// Files held in memory; names compared exactly after dropping the "mem:" prefix and one separator.
class MemoryDriver final : public DeviceDriver {
public:
    struct Handle {
        std::string name;
        uint64_t position = 0;
    };

    MemoryDriver() : DeviceDriver("mem:") {}

    void Put(const std::string& name, std::vector<uint8_t> data)
    {
        std::lock_guard<std::mutex> g(mLock);
        mFiles[name] = std::move(data);
    }
    void Remove(const std::string& name)
    {
        std::lock_guard<std::mutex> g(mLock);
        mFiles.erase(name);
    }
    // While closed, a read of `gatedName` reports that it arrived and waits for the gate to open.
    void CloseGate(const std::string& gatedName) { mGate.Close(gatedName); }
    void WaitUntilHeldAtGate() { mGate.WaitUntilHeld(); }
    void OpenGate() { mGate.Open(); }
    void SetMaxTransfer(uint32_t bytes) { mMaxTransfer = bytes; }

    void* Open(const char* path, uint32_t, File**) override
    {
        std::string name = path;
        if (name.rfind("mem:", 0) == 0 || name.rfind("MEM:", 0) == 0)
            name = name.substr(4);
        if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
            name = name.substr(1);
        std::lock_guard<std::mutex> g(mLock);
        if (!mFiles.count(name))
            return nullptr;
        ++mOpens;
        return new Handle{name, 0};
    }
    void Close(void* h) override
    {
        ++mCloses;
        delete static_cast<Handle*>(h);
    }
    uint32_t Read(void* h, void* buffer, uint32_t count, DeviceDriver*, void*) override
    {
        auto* handle = static_cast<Handle*>(h);
        std::unique_lock<std::mutex> g(mLock);
        mGate.HoldIfGated(g, handle->name);
        mReads.push_back({handle->name, handle->position, count});
        const std::vector<uint8_t>& data = mFiles[handle->name];
        if (handle->position >= data.size())
            return 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(count, data.size() - handle->position));
        std::memcpy(buffer, data.data() + handle->position, n);
        handle->position += n;
        ++mReadCalls;
        return n;
    }
    uint64_t Seek(void* h, uint64_t position, int, DeviceDriver*, void*) override
    {
        return static_cast<Handle*>(h)->position = position;
    }
    uint64_t GetSize(void* h) override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mFiles[static_cast<Handle*>(h)->name].size();
    }
    uint32_t GetMaxTransfer() override { return mMaxTransfer; }
    int ReadCalls() const { return mReadCalls; }
    int Opens() const { return mOpens; }
    int Closes() const { return mCloses; }
    struct ReadRecord {
        std::string name;
        uint64_t offset;
        uint32_t count;
    };
    std::vector<ReadRecord> Reads()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mReads;
    }
    void ClearReads()
    {
        std::lock_guard<std::mutex> g(mLock);
        mReads.clear();
    }

private:
    std::mutex mLock;
    testsupport::ReadGate mGate{mLock};
    std::map<std::string, std::vector<uint8_t>> mFiles;
    std::atomic<uint32_t> mMaxTransfer{kNoTransferLimit};
    std::atomic<int> mReadCalls{0};
    std::atomic<int> mOpens{0};
    std::atomic<int> mCloses{0};
    std::vector<ReadRecord> mReads;
};

// Waits (without deciding anything by time) until `done` holds; gives up after a generous limit so
// a fault fails the test instead of hanging it.
template <typename Predicate>
bool WaitUntil(Predicate done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The process's one "mem:" device (devices are never removed).
inline MemoryDriver& Memory()
{
    static MemoryDriver* driver = [] {
        auto* d = new MemoryDriver();
        Manager::Get()->AddDevice(d, 0);
        return d;
    }();
    return *driver;
}

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1)
{
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// A fresh content root for "C:", and the search path reset to it.
class DiskRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeTestFolder("vfs");
        ASSERT_FALSE(mRoot.empty());
        ASSERT_TRUE(DiskDriver::Instance().SetRoot(mRoot.c_str()));
        ASSERT_TRUE(Manager::Get()->SetSearchPath("C:"));
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    // Writes a file under the root (folders made as needed).
    void Write(const std::string& relative, const std::vector<uint8_t>& data)
    {
        std::filesystem::path p = std::filesystem::path(mRoot) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    std::vector<uint8_t> ReadBack(const std::string& relative)
    {
        std::ifstream in(std::filesystem::path(mRoot) / relative, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Opens through the file system and waits; null when it fails.
    static File* OpenWait(const char* path, uint32_t flags = 0, int* status = nullptr)
    {
        AsyncRequest r;
        r.Open(path, flags, nullptr, nullptr, 0);
        const int s = r.WaitForStatus();
        if (status)
            *status = s;
        return r.GetFile();
    }
    static std::vector<uint8_t> ReadAll(File* file, uint64_t offset = 0, uint64_t count = ~uint64_t(0))
    {
        if (count == ~uint64_t(0))
            count = file->GetSize() - offset;
        std::vector<uint8_t> out(count);
        AsyncRequest r;
        r.Read(file, out.data(), offset, count, nullptr, nullptr, 0);
        out.resize(r.WaitForTransfer());
        return out;
    }
    static void CloseWait(File* file)
    {
        AsyncRequest r;
        r.Close(file, nullptr, nullptr, 0);
        r.WaitForStatus();
    }

    std::string mRoot;
};

} // namespace fstest
