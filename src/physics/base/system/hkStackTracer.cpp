/*
 * Yields no frames when asked for a trace, and formats given addresses one by one for the caller's
 * callback.
 */
#include "physics/base/system/hkStackTracer.h"

#include "physics/base/string/hkString.h"

int hkStackTracer::getStackTrace(hkUlong*, int)
{
    return 0;
}

void hkStackTracer::dumpStackTrace(const hkUlong* addresses, int count, OutputFunction output, void* object)
{
    if (!output) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        char line[2048];
        hkStringPrint(line, sizeof(line), "%s(%i):'%s' %p\n", "", 0, "(unknown)",
                      reinterpret_cast<const void*>(addresses[i]));
        output(line, object);
    }
    // Sent even when count is zero, so a non-null output gets at least this text.
    output("-------------------------------------------------------------------\n\n", object);
}
