/*
 * Refuses a null output or any id but 0 before writing.
 */
#include "game/data/commands/DALTemplate.h"

bool DALTemplate::GetFloat(int32_t id, float* out, int32_t, int32_t, int32_t)
{
    if (id != 0 || out == nullptr)
        return false;
    *out = 0.0f;
    return true;
}
