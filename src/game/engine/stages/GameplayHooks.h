#pragma once
// What the stage lists need of the gameplay manager. The interface's own methods are the one
// default while no gameplay manager is installed: they do nothing, no new game is requested, and
// streaming always follows the cameras.
#include "game/engine/services/ServiceSlot.h"

namespace FlowHooks {

class IGameplay {
public:
    virtual ~IGameplay() = default;
    // The gameplay manager, the opponent manager and their objects, from the gameplay file.
    virtual void InitGameplay(const char* file) { (void)file; }
    // GRaceDatabase::Create.
    virtual void CreateRaceDatabase() {}
    virtual void LoadStreamingVaults() {}
    virtual void CreateGameplaySingletons() {}
    // A new game was requested from the front end; clearing the request; entering the career.
    virtual bool NewGameRequested() { return false; }
    virtual void ClearNewGameRequest() {}
    virtual void EnterCareerFromFrontEnd() {}
    // The camera-streaming flag: while set, streaming follows the players' cameras.
    virtual bool HasManager() { return false; }
    virtual bool CameraStreaming() { return true; }
    virtual void SetCameraStreaming(bool on) { (void)on; }
};

using Gameplay = Engine::ServiceSlot<IGameplay>;

} // namespace FlowHooks
