#include "host/Fatal.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

void Reportf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const size_t n = std::strlen(text);
    // One write, so lines from several threads do not interleave.
    std::fprintf(stderr, "nightrun: %s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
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
