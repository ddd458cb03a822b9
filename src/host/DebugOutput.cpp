#include "host/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace host {
namespace {

struct Sink {
    DebugSink sink;
    void* user;
};

std::atomic<Sink*> g_sink{nullptr};

} // namespace

void DebugOutput(const char* text)
{
    if (!text)
        return;
    if (Sink* s = g_sink.load(std::memory_order_acquire)) {
        s->sink(text, s->user);
        return;
    }
    std::fputs(text, stderr);
}

void SetDebugOutputSink(DebugSink sink, void* user)
{
    // The previous sink record is kept (never freed) so a concurrent writer never reads freed memory.
    g_sink.store(sink ? new Sink{sink, user} : nullptr, std::memory_order_release);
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
