#include "host/Fatal.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace host {
namespace {
std::atomic<FatalHandler> g_handler{nullptr};
}

void SetFatalHandler(FatalHandler handler) { g_handler.store(handler); }

void FatalStop(const char* message)
{
    if (!message)
        message = "";
    // Standard output first: when it goes to a file it is fully buffered, and _exit would drop
    // whatever the run printed before the stop.
    std::fflush(nullptr);
    std::fputs(message, stderr);
    std::fflush(stderr);
    if (FatalHandler h = g_handler.load())
        h(message);
    _exit(kFatalExitCode);
}

void FatalStopf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FatalStop(text);
}

namespace {

void PrintReport(const char* text)
{
    const size_t n = std::strlen(text);
    // One call, so lines from several threads do not interleave.
    std::fprintf(stderr, "nightrun: %s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
}

} // namespace

void Reportf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintReport(text);
}

void ReportOncef(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    static std::mutex lock;
    static std::set<std::string>* seen = new std::set<std::string>(); // lives as long as any thread may report
    {
        std::lock_guard<std::mutex> guard(lock);
        if (seen->size() >= 4096)
            seen->clear();
        if (!seen->insert(text).second)
            return;
    }
    PrintReport(text);
}

void IgnoreFileSizeSignal()
{
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) != 0)
        return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        return; // ignored already, or handled by the process itself
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace host
