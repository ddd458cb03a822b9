#include "game/core/memory/MemoryDiagnostics.h"

#include "packages/memoryframework/Diagnostics.h"

#include <cstdio>

// Both go through the memory framework's debug output and fatal stop, so the whole memory
// system has one output and one way to stop (replaceable by tests).
void bMemoryVPrintf(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    MemoryFramework::DebugPrint("%s", text);
}

void bMemoryPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bMemoryVPrintf(format, args);
    va_end(args);
}

void bMemoryFatal(const char* format, ...)
{
    char text[1024] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    MemoryFramework::FatalStop("%s", text);
}
