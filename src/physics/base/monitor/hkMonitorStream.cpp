/*
 * Keeps one marker buffer per thread and appends records to it at a moving write position.
 * initThread has to run on a thread before anything is recorded, because the static writers drop
 * their markers while s_current is null. The buffer then comes from resize or setStaticBuffer, and
 * quitThread gives back buffer and record. Writers compare pos with capacityMinus32 first, so the
 * copying code itself does no bounds check.
 */
#include "physics/base/monitor/hkMonitorStream.h"

#include <cstring>

#include "host/Clock.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkBaseTypes.h"

hkMonitorStream* hkMonitorStream::getInstancePtr()
{
    return s_current;
}

void hkMonitorStream::initThread()
{
    if (!s_current) {
        s_current = hkSystemNew<hkMonitorStream>();
    }
}

void hkMonitorStream::quitThread()
{
    if (s_current) {
        s_current->freeBuffer();
        s_current->~hkMonitorStream();
        hkSystemFree(s_current);
        s_current = nullptr;
    }
}

void hkMonitorStream::freeBuffer()
{
    // The pointers keep their old values here, so a caller must overwrite them or destroy the
    // record afterwards. A caller-owned buffer has the flag clear and is left alone.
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
    // A caller-owned buffer of the same size also stays in use; no heap buffer replaces it.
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
    // For n = 1024 the limit is offset 992, so a 24-byte record begun just below it still fits.
    // With 32 bytes or fewer the limit equals start and the room test fails from the outset.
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

// The callers have checked that the stream has room.
void hkMonitorStream::writeTimer(const char* string)
{
    TimerCommand c;
    c.string = string;
    c.time0 = static_cast<uint32_t>(getTimerValue());
    c.time1 = 0;
    std::memcpy(pos, &c, sizeof(c));
    pos += sizeof(c);
}

void hkMonitorStream::writeCommand(const char* string)
{
    Command c{string};
    std::memcpy(pos, &c, sizeof(c));
    pos += sizeof(c);
}

void hkMonitorStream::timerListBegin(const char* string, const char* subString)
{
    hkMonitorStream* s = s_current;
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
    hkMonitorStream* s = s_current;
    if (s && s->pos < s->capacityMinus32) {
        ValueCommand c;
        c.string = string;
        c.value = value;
        c.unused = 0;
        std::memcpy(s->pos, &c, sizeof(c));
        s->pos += sizeof(c);
    }
}

