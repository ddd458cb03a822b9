#pragma once
// What the engine loop asks of the render assets and the track streamer.
#include "game/engine/services/ServiceSlot.h"

#include <cstddef>

namespace Engine {

class IRenderWorld {
public:
    virtual ~IRenderWorld() = default;
    // DispatchPendingRequests: the render assets' pending load requests.
    virtual void DispatchPendingRequests() {}
    // TrackStreamer::Service.
    virtual void ServiceTrackStreamer() {}
    // True while the track streamer must hold the game (it is behind).
    virtual bool TrackStreamerMustBlock() { return false; }
    // Hands a loaded buffer to the track streamer.
    virtual void RegisterStreamerBuffer(void* buffer, std::size_t size) { (void)buffer, (void)size; }
    // ePostLoadFixup.
    virtual void PostLoadFixup() {}
};

using RenderWorld = ServiceSlot<IRenderWorld>;

} // namespace Engine
