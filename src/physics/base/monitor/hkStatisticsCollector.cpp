/*
 * Reports sized blocks through the virtual addChunk and translates category values into names.
 */
#include "physics/base/monitor/hkStatisticsCollector.h"

#include <cstring>

void hkStatisticsCollector::addSizedChunk(const char* name, uint32_t categories, const void* block)
{
    if (!block) {
        return;
    }
    // The requested size sits 4 bytes into the header, so a request for 100 bytes is reported as
    // 116 used, starting at the header, with allocated size 0.
    const char* header = static_cast<const char*>(block) - 16;
    uint32_t requested;
    std::memcpy(&requested, header + 4, sizeof(requested));
    addChunk(name, categories, header, static_cast<int>(requested) + 16, 0);
}

const char* hkStatisticsCollector::getCategoryName(uint32_t categories)
{
    switch (categories) {
    case MEMORY_SHARED: return "Shared";
    case MEMORY_INSTANCE: return "Instance";
    case MEMORY_ENGINE: return "Engine";
    case MEMORY_RUNTIME: return "Runtime";
    case MEMORY_APPLICATION: return "Application";
    case 15: return "All";
    default: return "Unknown";
    }
}
