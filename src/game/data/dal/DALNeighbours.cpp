/*
 * Small helpers that read the game phase, hash formatted text and request a database reload.
 */
#include "game/data/dal/DALNeighbours.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/stages/GameFlowState.h"

#include <cstdio>

int32_t DALGameMode() { return GameFlowState::GetPhase(); }

uint32_t DALHashPrintf(const char* format, const char* value)
{
    char text[256];
    // Null becomes empty text; results beyond 255 characters are cut before hashing.
    std::snprintf(text, sizeof(text), format, value != nullptr ? value : "");
    return bStringHash(text);
}

void DALCareerVersionHook(int, int, bool* reload)
{
    if (reload != nullptr)
        *reload = true;
}
