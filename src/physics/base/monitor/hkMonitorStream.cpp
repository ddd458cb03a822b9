#include "physics/base/monitor/hkMonitorStream.h"

#include <cstring>

#include "host/Clock.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkBaseTypes.h"

namespace {
thread_local hkMonitorStream* t_monitorStream = nullptr;
}

hkMonitorStream* hkMonitorStream::getInstancePtr()
{
    return t_monitorStream;
}

void hkMonitorStream::initThread()
{
    if (!t_monitorStream) {
        t_monitorStream = hkSystemNew<hkMonitorStream>();
    }
}

void hkMonitorStream::quitThread()
{
    if (t_monitorStream) {
        t_monitorStream->freeBuffer();
        t_monitorStream->~hkMonitorStream();
        hkSystemFree(t_monitorStream);
        t_monitorStream = nullptr;
    }
}

void hkMonitorStream::freeBuffer()
{
    if (isBufferAllocatedOnTheHeap && start) {
        hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
        if (mem) {
            mem->deallocateSized(start);
        }
    }
    isBufferAllocatedOnTheHeap = false;
}

void hkMonitorStream::resize(int n)
{
    if (n == getCapacity() && (n > 0 || start != nullptr)) {
        return;
    }
    freeBuffer();
    start = pos = end = capacityMinus32 = nullptr;
    if (n <= 0) {
        return;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    char* buffer = mem ? static_cast<char*>(mem->allocateSized(n, HK_MEMORY_CLASS_MONITOR)) : nullptr;
    if (!buffer) {
        return; // no memory: the stream stays empty and records nothing
    }
    start = pos = buffer;
    end = buffer + n;
    capacityMinus32 = n > MARKER_RESERVE ? end - MARKER_RESERVE : start;
    isBufferAllocatedOnTheHeap = true;
}

void hkMonitorStream::setStaticBuffer(char* buffer, int n)
{
    freeBuffer();
    if (!buffer || n <= 0) {
        start = pos = end = capacityMinus32 = nullptr;
        return;
    }
    start = pos = buffer;
    end = buffer + n;
    capacityMinus32 = n > MARKER_RESERVE ? end - MARKER_RESERVE : start;
}

uint64_t hkMonitorStream::getTimerValue()
{
    return host::NowNanoseconds();
}

void hkMonitorStream::writeTimer(const char* string)
{
    if (pos < capacityMinus32) {
        TimerCommand c;
        c.string = string;
        c.time0 = static_cast<uint32_t>(getTimerValue());
        c.time1 = 0;
        std::memcpy(pos, &c, sizeof(c));
        pos += sizeof(c);
    }
}

void hkMonitorStream::writeCommand(const char* string)
{
    if (pos < capacityMinus32) {
        Command c{string};
        std::memcpy(pos, &c, sizeof(c));
        pos += sizeof(c);
    }
}

void hkMonitorStream::timerBegin(const char* string)
{
    if (hkMonitorStream* s = t_monitorStream) {
        s->writeTimer(string);
    }
}

void hkMonitorStream::timerEnd(const char* string)
{
    timerBegin(string);
}

void hkMonitorStream::timerSplit(const char* string)
{
    timerBegin(string);
}

void hkMonitorStream::timerListEnd(const char* string)
{
    timerBegin(string);
}

void hkMonitorStream::timerListBegin(const char* string, const char* subString)
{
    hkMonitorStream* s = t_monitorStream;
    if (s && s->pos < s->capacityMinus32) {
        TimerListCommand c;
        c.string = string;
        c.time0 = static_cast<uint32_t>(getTimerValue());
        c.time1 = 0;
        c.subString = subString;
        std::memcpy(s->pos, &c, sizeof(c));
        s->pos += sizeof(c);
    }
}

void hkMonitorStream::addValue(const char* string, float value)
{
    hkMonitorStream* s = t_monitorStream;
    if (s && s->pos < s->capacityMinus32) {
        ValueCommand c;
        c.string = string;
        c.value = value;
        c.unused = 0;
        std::memcpy(s->pos, &c, sizeof(c));
        s->pos += sizeof(c);
    }
}

void hkMonitorStream::pushDir(const char* string)
{
    if (hkMonitorStream* s = t_monitorStream) {
        s->writeCommand(string);
    }
}

void hkMonitorStream::popDir(const char* string)
{
    pushDir(string);
}

void hkMonitorStream::nop(const char* string)
{
    pushDir(string);
}

void hkMonitorStream::frameMarker(const char* string)
{
    pushDir(string);
}
