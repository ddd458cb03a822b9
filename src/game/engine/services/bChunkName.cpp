/*
 * Turns a chunk id into text, using static buffers so that callers free nothing.
 */
#include "game/engine/services/bChunkName.h"

#include <cstdio>

namespace {
// The longest text is 9 characters of prefix, 8 digits and the terminator, 18 bytes.
char gNames[4][20];
unsigned gNext = 0;
} // namespace

const char* bChunkName(uint32_t id)
{
    if ((id & 0x7FFFFFFFu) == 0)
        return "BCHUNK_NULL";
    if (id == 0x55441122u)
        return "BCHUNK_COMPRESS_IN_PLACE_MAGIC";
    char* buffer = gNames[gNext];
    gNext = (gNext + 1) % 4;
    std::snprintf(buffer, sizeof gNames[0], "BCHUNK_0x%08X", id);
    return buffer;
}
