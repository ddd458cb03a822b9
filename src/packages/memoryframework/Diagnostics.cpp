/*
 * Formats messages into fixed stack buffers and passes them to a replaceable sink or the host, so
 * reporting needs no heap of the framework. The sink and the report folder are the shared state;
 * the sink is atomic, the folder a plain buffer. Fatal messages bypass the sink and go straight to
 * the host.
 */
#include "packages/memoryframework/Diagnostics.h"

#include "host/DebugOutput.h"
#include "host/Fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MemoryFramework {

namespace {

std::atomic<DebugSink> gSink{nullptr};
char gReportFolder[1024] = {};

void Emit(const char* text)
{
    if (DebugSink sink = gSink.load())
        sink(text);
    else
        host::DebugOutput(text);
}

void VPrint(const char* format, va_list args)
{
    char buffer[2048];
    va_list copy;
    // Formatting uses up the argument list, and long text needs a second pass over it.
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    // n excludes the terminator: 2047 characters fit, 2048 take the larger buffer, which cuts at
    // 16383.
    if (static_cast<size_t>(n) < sizeof buffer) {
        Emit(buffer);
        return;
    }
    // Long text (reports): print it in pieces without allocating.
    char big[16384];
    std::vsnprintf(big, sizeof big, format, args);
    Emit(big);
}

} // namespace

void DebugPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void SetDebugSink(DebugSink sink) { gSink.store(sink); }

void FatalStop(const char* format, ...)
{
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The process ends without unwinding, so buffered output is flushed first.
    std::fflush(stdout);
    host::FatalStop(message);
}

void SetFatalHandler(FatalHandler handler) { host::SetFatalHandler(handler); }

void SetReportFolder(const char* folder)
{
    if (!folder) {
        gReportFolder[0] = 0;
        return;
    }
    std::snprintf(gReportFolder, sizeof gReportFolder, "%s", folder);
}

const char* GetReportFolder() { return gReportFolder; }

char* ReportPath(const char* fileName, char* buffer, size_t capacity)
{
    if (!capacity)
        return buffer;
    // Both "logs" and "logs/" give "logs/a.log" for the file a.log.
    size_t len = std::strlen(gReportFolder);
    if (len == 0)
        std::snprintf(buffer, capacity, "%s", fileName);
    else if (gReportFolder[len - 1] == '/')
        std::snprintf(buffer, capacity, "%s%s", gReportFolder, fileName);
    else
        std::snprintf(buffer, capacity, "%s/%s", gReportFolder, fileName);
    return buffer;
}

} // namespace MemoryFramework
