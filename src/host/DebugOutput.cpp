#include "host/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace host {
namespace {

// The sink and its user pointer are one pair that writers on any thread read while a test may
// replace it. They are held by value under a sequence count (odd while a replacement is being
// written), so a writer reads a whole pair, never one half of the old and one of the new, and
// nothing is allocated that could be freed under it or leak.
std::atomic<unsigned> g_sequence{0};
std::atomic<DebugSink> g_sinkFunction{nullptr};
std::atomic<void*> g_sinkUser{nullptr};
std::mutex g_replaceLock; // replacements one at a time, so the count is odd only while one writes

} // namespace

void DebugOutput(const char* text)
{
    if (!text)
        return;
    DebugSink sink;
    void* user;
    for (;;) {
        unsigned before = g_sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue; // a replacement is half written
        // Acquire loads keep the second look at the count after both halves are read.
        sink = g_sinkFunction.load(std::memory_order_acquire);
        user = g_sinkUser.load(std::memory_order_acquire);
        if (g_sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    if (sink) {
        sink(text, user);
        return;
    }
    std::fputs(text, stderr);
}

void SetDebugOutputSink(DebugSink sink, void* user)
{
    std::lock_guard<std::mutex> lock(g_replaceLock);
    unsigned sequence = g_sequence.load(std::memory_order_relaxed);
    g_sequence.store(sequence + 1, std::memory_order_relaxed);
    // Release stores keep the odd count before both halves: a writer that sees a new half sees
    // the count changed.
    g_sinkFunction.store(sink, std::memory_order_release);
    g_sinkUser.store(user, std::memory_order_release);
    g_sequence.store(sequence + 2, std::memory_order_release);
}

} // namespace host

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host {

void DebugBreakIfDebugged()
{
    // A tracer shows as a non-zero TracerPid in the process status.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    if (traced)
        std::raise(SIGTRAP);
}

} // namespace host
