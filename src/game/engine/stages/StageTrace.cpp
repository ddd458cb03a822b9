/*
 * Keeps a single observer pointer and passes stage names to it; null turns the reports off.
 */
#include "game/engine/stages/StageTrace.h"

namespace GameFlow {
namespace {
StageBeginObserver gObserver = nullptr;
}

void SetStageBeginObserver(StageBeginObserver observer)
{
    gObserver = observer;
}

void NotifyStageBegin(const char* stageName)
{
    if (gObserver != nullptr)
        gObserver(stageName);
}

} // namespace GameFlow
