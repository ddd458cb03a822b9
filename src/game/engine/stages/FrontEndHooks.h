#pragma once
// What the stage lists need of the front-end framework and the UI-runtime host.
//
// The interface's own methods are the one default while no front end is installed: they do
// nothing and report every screen as shown and everything as ready, so a headless run goes
// through; a preload with no UI runtime behind it reports itself done at once.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

// Completion of a UI movie preload; the context is the stage that asked.
using PreloadDoneCallback = void (*)(void* context);

// A listener of the UI command parser's screen management.
class IScreenListener {
public:
    virtual ~IScreenListener() = default;
    virtual void OnScreenEvent(int32_t a, int32_t b) = 0;
    // A screen of that level was popped.
    virtual void OnScreenPopped(int32_t level) = 0;
    virtual void OnScreenEvent3(int32_t a, int32_t b, int32_t c) = 0;
    // The screen level the listener waits for.
    virtual int32_t GetScreenLevel() = 0;
};

class IFrontEnd {
public:
    virtual ~IFrontEnd() = default;
    // MoxManager: created when missing; ready.
    virtual void CreateUIRuntime() {}
    virtual bool UIRuntimeReady() { return true; }
    // Front-end manager, its game interface and render objects.
    virtual void InitFrontEnd() {}
    // FEGblPushScreen / FEGblPopScreen, and whether the pushed screen is shown.
    virtual void PushScreen(const char* name, int32_t level) { (void)name, (void)level; }
    virtual bool PushedScreenShown() { return true; }
    virtual void PopScreen(int32_t level) { (void)level; }
    // The screen management of the UI command parser.
    virtual bool HasScreenManagement() { return false; }
    virtual void AddScreenListener(IScreenListener* listener) { (void)listener; }
    virtual void RemoveScreenListener(IScreenListener* listener) { (void)listener; }
    // The loading screen is up.
    virtual bool LoadingScreenUp() { return true; }
    // Clears the UI runtime manager's flag that the front end set when it handed over to a race.
    virtual void ClearHandOverFlag() {}
    virtual void PreloadMovie(const char* name, PreloadDoneCallback callback, void* context)
    {
        (void)name;
        if (callback != nullptr)
            callback(context);
    }
    // The language manager.
    virtual void StartLanguages() {}
    virtual bool LanguagesBusy() { return false; }
    virtual bool HasLanguageManager() { return false; }
    virtual void LoadLanguageTexts(bool inGame) { (void)inGame; }
    virtual void ResetInGameScreens() {}
    // FEManager::StartFrontEnd; the front-end state flags; whether message 1 is declined.
    virtual void StartFrontEnd() {}
    virtual void SetStateFlag(int32_t flag, int32_t value) { (void)flag, (void)value; }
    virtual bool DeclinesMessage(int32_t message) { (void)message; return false; }
    virtual void CreateControllerInput() {}
    virtual void CreateAttributeTable() {}
};

using FrontEnd = Engine::ServiceSlot<IFrontEnd>;

} // namespace FlowHooks
