#pragma once
// Stack traces for asserts and errors. This host has no debug-help library: no frames are
// captured, so reports carry no trace. Dumping given addresses prints them without symbols.
#include "physics/base/object/hkReferencedObject.h"

class hkStackTracer : public hkReferencedObject {
public:
    using OutputFunction = void (*)(const char* text, void* object);

    // The number of return addresses captured (none on this host).
    int getStackTrace(hkUlong* addressesOut, int maxCount);
    // One line per address, then a closing rule.
    void dumpStackTrace(const hkUlong* addresses, int count, OutputFunction output, void* object);
};
