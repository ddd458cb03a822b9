#pragma once
// What the engine loop asks of the front end and its UI-runtime host.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace Engine {

class IFrontEnd {
public:
    virtual ~IFrontEnd() = default;
    // MoxManager::Update, when the UI-runtime host exists.
    virtual bool HasUIHost() { return false; }
    virtual void UpdateUIHost() {}
    // FEManager::Update, when the front-end manager exists; FEManager::UpdateActiveState.
    virtual bool HasManager() { return false; }
    virtual void UpdateManager() {}
    virtual void UpdateActiveState() {}
    // FEManager::GetPauseKind (11: the post-mission flow, during which animation runs in real time).
    virtual int32_t GetPauseKind() { return 0; }
    // The language index of the front end; -1 when unknown.
    virtual int32_t GetLanguageIndex() { return -1; }
    // Shows the loading screen of a collection with two parameters; false when refused.
    virtual bool ShowLoadingScreen(uint32_t collectionKey, int32_t p0, int32_t p1)
    {
        (void)collectionKey, (void)p0, (void)p1;
        return false;
    }
    virtual void HideLoadingScreen() {}
    // Tells the loading screen to go away with the monitor's flag (0 when it went idle, 1 when a
    // new screen replaces it); by default the same as HideLoadingScreen.
    virtual void DismissLoadingScreen(int32_t flag)
    {
        (void)flag;
        HideLoadingScreen();
    }
};

using FrontEnd = ServiceSlot<IFrontEnd>;

} // namespace Engine
