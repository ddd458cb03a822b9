#include "game/engine/services/GameFlowMode.h"

namespace {
int32_t gMode = 0;
}

int32_t GetGameFlowMode()
{
    return gMode;
}

void SetGameFlowMode(int32_t mode)
{
    gMode = mode;
}
