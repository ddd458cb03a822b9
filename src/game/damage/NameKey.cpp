/*
 * Folds a-z to upper case in a stack copy, then hashes it; a null name gives 0.
 */
#include "game/damage/NameKey.h"

#include "game/core/UCrc32.h"

uint32_t MakeNameKey(const char* name)
{
    if (!name)
        return 0;
    char upper[128];
    int n = 0;
    for (; n < 127 && name[n]; ++n) {
        const char c = name[n];
        upper[n] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    upper[n] = '\0';
    return UCrc32::HashString(upper);
}
