/*
 * Turns run-time names and raw buffers into keys by passing their bytes to the shared lookup2
 * template.
 */
#include "game/core/UCrc32.h"

#include <cstring>

uint32_t bHashLookup2(uint32_t init, const void* bytes, uint32_t length)
{
    // With length 0 the lambda is never called, so the null pointer is not read; init still goes
    // through the final mix.
    if (bytes == nullptr)
        length = 0;
    const uint8_t* k = static_cast<const uint8_t*>(bytes);
    return HashDetail::Lookup2(init, length, [k](uint32_t i) { return k[i]; });
}

uint32_t UCrc32::HashString(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    size_t length = std::strlen(name);
    // Names longer than 4 GB cannot be keys; the hash takes a 32-bit length.
    if (length > UINT32_MAX)
        length = UINT32_MAX;
    return bHashLookup2(HashDetail::kNameKeyInit, name, uint32_t(length));
}

uint32_t UCrc32::HashBuffer(const void* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0)
        return 0;
    return bHashLookup2(HashDetail::kNameKeyInit, bytes, length);
}
