/*
 * Hands plain names and buffers to UCrc32 and folds capitals itself, one byte at a time as the
 * hash asks for them.
 */
#include "game/core/attrib/AttribKey.h"

#include "game/core/UCrc32.h"

#include <cstring>

namespace Attrib {

uint32_t StringToKey(const char* name)
{
    return UCrc32::HashString(name);
}

uint32_t BufferToKey(const void* bytes, uint32_t length)
{
    return UCrc32::HashBuffer(bytes, length);
}

uint32_t StringToLowerCaseKey(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    size_t length = std::strlen(name);
    if (length > UINT32_MAX)
        length = UINT32_MAX;
    const uint8_t* k = reinterpret_cast<const uint8_t*>(name);
    return HashDetail::Lookup2(HashDetail::kNameKeyInit, uint32_t(length), [k](uint32_t i) {
        uint8_t c = k[i];
        // 'A' (65) becomes 97; bytes of 128 and above fail the range test and pass unchanged.
        return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c;
    });
}

} // namespace Attrib
