/*
 * Thin wrappers over the string hashes that put null handling and formatting in front of them.
 */
#include "game/frontend/framework/FEngHash.h"

#include "game/core/string/bStringHash.h"

#include <cstdarg>
#include <cstdio>

uint32_t FEngHashUpper(const char* text)
{
    return text == nullptr ? 0xFFFFFFFFu : bStringHashUpper(text);
}

uint32_t FEngHashPrintf(const char* format, ...)
{
    char text[256];
    // A null format skips the formatting, so the empty text is hashed.
    text[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    return bStringHash(text);
}
