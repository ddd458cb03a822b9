#include "game/ai/AIFormation.h"

#include "game/core/UCrc32.h"

AIFormation::AIFormation(AIFormationParams* params, const char* name)
    : fPursuit(params != nullptr ? params->pursuit : nullptr), fKey(UCrc32::HashString(name)), fName(name)
{
}
