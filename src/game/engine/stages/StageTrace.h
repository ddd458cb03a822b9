#pragma once
// Progress of the stage lists: every child of the boot, region, track and showroom lists reports
// its name to an observer when it begins (loading-time diagnostics; none is installed by default).
#include "game/engine/flow/Stage.h"

#include <utility>

namespace GameFlow {

using StageBeginObserver = void (*)(const char* stageName);
void SetStageBeginObserver(StageBeginObserver observer);
void NotifyStageBegin(const char* stageName);

// A list child that reports its Begin to the observer, then does its own.
template <class StageClass>
class Reported final : public StageClass {
public:
    using StageClass::StageClass;
    void Begin() override
    {
        NotifyStageBegin(this->GetName());
        StageClass::Begin();
    }
};

// Constructs a list child with its exact size from the small-block allocator; null (and nothing
// queued) when the allocation failed, so the child is simply left out.
template <class StageClass, class... Args>
StageClass* AddChild(Args&&... args)
{
    return new Reported<StageClass>(std::forward<Args>(args)...);
}

} // namespace GameFlow
