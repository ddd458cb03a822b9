/*
 * Packs a frame's call timings into one byte buffer and turns them into a text file when the
 * frame's last recorded end passes the threshold. FrameStart rewinds the write position, Record
 * and RecordEnd append, and FrameEnd closes the frame and may call Dump, which walks the same
 * bytes from the start. Writers and Dump must agree on the layout: a kind byte, for kinds 1 and 2
 * a 4-byte time, and for kind 1 also a zero-terminated name.
 */
#include "packages/mox/script/MoxProfiler.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <cstdio>
#include <cstring>

void MoxActionScriptFunctionProfiler::Allocate()
{
    if (!mbEnabled || mpBegin || !gpMoxGeneralPool)
        return;
    mpBegin = static_cast<uint8_t*>(gpMoxGeneralPool->AllocSized(mnBufferSize));
    mpWrite = mpBegin;
    mpEnd = mpBegin ? mpBegin + mnBufferSize : nullptr;
}

void MoxActionScriptFunctionProfiler::Free()
{
    if (mpBegin && gpMoxGeneralPool)
        gpMoxGeneralPool->FreeSized(mpBegin, mnBufferSize);
    mpBegin = mpEnd = mpWrite = nullptr;
}

void MoxActionScriptFunctionProfiler::Enable()
{
    mbEnabled = true;
    Allocate();
}

void MoxActionScriptFunctionProfiler::Disable()
{
    mbEnabled = false;
    Free();
}

void MoxActionScriptFunctionProfiler::SetBufferSize(uint32_t bytes)
{
    if (bytes == mnBufferSize)
        return;
    // The buffer goes back to the pool with the size it was taken with, so Free has to run before
    // mnBufferSize changes. Profiling then stays off until Enable is called again.
    Free();
    mbEnabled = false;
    mnBufferSize = bytes;
}

uint32_t MoxActionScriptFunctionProfiler::Now() const
{
    const uint32_t clock = gMoxFuncs.pfnGetCurrentTime ? gMoxFuncs.pfnGetCurrentTime() : 0;
    // The unsigned subtraction comes first, so a clock that wraps past zero once still gives the
    // right distance. A frame start of 1000 and a clock of 1120 give 120 / 50 = 2.
    return (clock - mnFrameStartTime) / 50u;
}

void MoxActionScriptFunctionProfiler::FrameStart()
{
    if (!mbEnabled)
        return;
    mpWrite = mpBegin;
    // A frame that records no end keeps 0 here, and no unsigned threshold is below 0, so FrameEnd
    // does not dump it.
    mnLastEndTime = 0;
    mnFrameStartTime = gMoxFuncs.pfnGetCurrentTime ? gMoxFuncs.pfnGetCurrentTime() : 0;
    if (mpWrite && mpWrite + 1 < mpEnd)
        *mpWrite++ = 3;
}

void MoxActionScriptFunctionProfiler::FrameEnd()
{
    if (!mbEnabled || !mpBegin)
        return;
    if (mpWrite + 1 < mpEnd)
        *mpWrite++ = 4;
    if (mnThreshold < mnLastEndTime)
        Dump();
}

void MoxActionScriptFunctionProfiler::Record(const char* name)
{
    if (!mbEnabled || !mpBegin)
        return;
    if (!name)
        name = "";
    const size_t length = std::strlen(name);
    // A start takes length + 6 bytes: the kind, 4 of time, the name and its zero. The test also
    // keeps one byte over: "abc" needs 9 and is stored only with 10 or more free.
    if (size_t(mpEnd - mpWrite) <= length + 6)
        return;
    const uint32_t time = Now();
    *mpWrite++ = 1;
    std::memcpy(mpWrite, &time, 4);
    mpWrite += 4;
    std::memcpy(mpWrite, name, length + 1);
    mpWrite += length + 1;
}

void MoxActionScriptFunctionProfiler::RecordEnd()
{
    if (!mbEnabled || !mpBegin || mpEnd - mpWrite <= 5)
        return;
    mnLastEndTime = Now();
    *mpWrite++ = 2;
    std::memcpy(mpWrite, &mnLastEndTime, 4);
    mpWrite += 4;
}

void MoxActionScriptFunctionProfiler::Dump()
{
    if (!mbEnabled || !mpBegin)
        return;
    ++mnFileCount;
    char name[48];
    std::snprintf(name, sizeof name, "ActionScriptProf%03d.gpftxt", mnFileCount);
    name[31] = 0; // at most 31 characters
    void* file = gMoxFuncs.pfnFileOpen ? gMoxFuncs.pfnFileOpen(name) : nullptr;
    // A file that did not open gets nothing written to it.
    if (!file)
        return;
    uint32_t position = 0;
    auto write = [&](const char* line, int32_t n) {
        if (n < 0)
            return;
        if (n >= int32_t(kLineSize))
            n = int32_t(kLineSize) - 1; // cut to the line buffer
        if (gMoxFuncs.pfnFileWrite)
            gMoxFuncs.pfnFileWrite(file, position, line, uint32_t(n));
        position += uint32_t(n);
    };
    char line[kLineSize];
    char indent[kMaxIndent + 1];
    std::memset(indent, ' ', sizeof indent);
    int32_t depth = 0;
    const uint8_t* p = mpBegin;
    bool ended = false;
    while (p < mpWrite && !ended) {
        const uint8_t kind = *p++;
        switch (kind) {
        case 1: {
            uint32_t time;
            std::memcpy(&time, p, 4);
            p += 4;
            const char* entry = reinterpret_cast<const char*>(p);
            p += std::strlen(entry) + 1;
            int32_t spaces = 2 * depth;
            spaces = spaces < 0 ? 0 : spaces > kMaxIndent ? kMaxIndent : spaces;
            // indent has no terminating zero; the precision bounds the read instead. Depth 3 gives
            // 6 spaces, and from depth 64 on the width stays at 127.
            int32_t n = std::snprintf(line, sizeof line, "%9d start %.*s%s\n", int32_t(time), int(spaces), indent, entry);
            // snprintf returns the length it wanted, not the length it stored. For 200, the
            // newline goes to index 126, before the zero at 127, and 127 bytes are written.
            if (n >= int32_t(sizeof line)) {
                line[sizeof line - 2] = '\n'; // a long name is cut, the line still ends
                n = int32_t(sizeof line) - 1;
            }
            write(line, n);
            ++depth;
            break;
        }
        case 2: {
            uint32_t time;
            std::memcpy(&time, p, 4);
            p += 4;
            write(line, std::snprintf(line, sizeof line, "%9d end\n", int32_t(time)));
            --depth;
            MOX_ASSERT(depth >= 0, "callStackDepth >= 0");
            break;
        }
        case 3: {
            const char* text = "//--------------------- Frame Start ----------------------\n";
            write(text, int32_t(std::strlen(text)));
            break;
        }
        case 4: {
            const char* text = "//--------------------- Frame End ------------------------\n";
            write(text, int32_t(std::strlen(text)));
            ended = true;
            break;
        }
        default: {
            const char* text = "// !!!! INVALID OPCODE - ABORTING !!!!\n";
            write(text, int32_t(std::strlen(text)));
            ended = true;
            break;
        }
        }
    }
    // The frame end mark needs two free bytes; when it did not fit, the loop runs out of records
    // without meeting a 4.
    if (!ended) {
        const char* text = "// !!!! OUT OF BUFFER SPACE !!!!\n";
        write(text, int32_t(std::strlen(text)));
    }
    if (gMoxFuncs.pfnFileClose)
        gMoxFuncs.pfnFileClose(file);
}
