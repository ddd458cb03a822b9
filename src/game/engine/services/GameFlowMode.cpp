#include "game/engine/services/GameFlowMode.h"

#include <atomic>

namespace {
// Written by the game-flow stages on the game thread and read by the render thread's materials
// while they draw, so it is atomic.
std::atomic<int32_t> gMode{0};
}

int32_t GetGameFlowMode()
{
    return gMode.load(std::memory_order_acquire);
}

void SetGameFlowMode(int32_t mode)
{
    gMode.store(mode, std::memory_order_release);
}
