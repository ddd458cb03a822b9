#include "host/Fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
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

} // namespace host
