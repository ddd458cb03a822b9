#pragma once
// A top-level stage list that is also a loading request: it asks for its loading screen while it
// is the current stage of the global sequencer, and for none before or after.
#include "game/engine/flow/Stage.h"
#include "game/engine/services/LoadingMonitor.h"

#include <cstdint>

namespace GameFlow {

class ListStage : public Stage, public LoadingMonitor::IRequest {
public:
    // Queues the list in the global sequencer, then enters it in the list of loading requests.
    ListStage(const char* name, uint32_t loadingScreenKey) : Stage(name, nullptr), mLoadingScreenKey(loadingScreenKey) {}
    uint32_t IsLoading() override { return IsCurrent() ? mLoadingScreenKey : 0; }
    uint32_t GetLoadingScreenKey() const { return mLoadingScreenKey; }

private:
    uint32_t mLoadingScreenKey;
};

} // namespace GameFlow
