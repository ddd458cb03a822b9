#pragma once
// What the stage lists need of the online game layer besides whether an online game is active
// (Engine::IOnline::IsGameActive). The interface's own methods are the one default while the online
// layer is not installed: they do nothing and the online car is ready.
#include "game/engine/services/ServiceSlot.h"

namespace FlowHooks {

class IOnline {
public:
    virtual ~IOnline() = default;
    // Peer-message pool, online managers, the online start time.
    virtual void InitOnline() {}
    virtual void ResetRaceState() {}
    virtual bool OnlineCarReady() { return true; }
    // Clears a flag of the online game-room screen.
    virtual void ClearGameRoomFlag() {}
};

using Online = Engine::ServiceSlot<IOnline>;

} // namespace FlowHooks
