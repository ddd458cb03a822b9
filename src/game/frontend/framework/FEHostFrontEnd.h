#pragma once
// The front end's answer to Seam<IFrontEnd> for the services of the UI host: the runtime host,
// movie preloads, languages and strings, button glyphs, the UI object engine's packages, the
// loading screen, the curtain, UI sounds, the full-screen movie query, the controller input and settings, the attribute table.
// The front-end manager's seam object derives from it and adds the manager's part (flows, pause
// requests, screens). Until one is installed, the framework installs this one at program start
// (only when nothing else is installed; the manager's installer replaces it).
#include "game/frontend/public/IFrontEnd.h"

class FEHostFrontEnd : public IFrontEnd {
public:
    bool IsFullScreenMoviePlaying() override;
    bool PlayUISound(uint32_t soundKey) override;
    const ControllerSettings* GetControllerSettings(int playerIndex) override;

    void CreateUIRuntime() override;
    void StopUIRuntime() override;
    bool HasUIHost() override;
    bool UIRuntimeReady() override;
    void UpdateUIHost() override;
    void CreateControllerInput() override;
    void CreateAttributeTable() override;

    void PreloadMovie(const char* name, PreloadDoneCallback callback, void* context) override;
    bool StartBlackCurtain() override;
    void StopBlackCurtain() override;

    // The package service of the UI object engine (cFEng).
    bool PushPackage(const char* name, uint32_t flags) override;
    bool IsPackageLoaded(const char* name) override;
    void PopPackage(const char* name) override;

    bool ShowLoadingScreen(uint32_t collectionKey, int32_t p0, int32_t p1) override;
    void DismissLoadingScreen(int32_t flag) override;
    bool LoadingScreenUp() override;

    void StartLanguages() override;
    bool LanguagesBusy() override;
    bool HasLanguageManager() override;
    void LoadLanguageTexts(bool inGame) override;
    int32_t GetCurrentLanguage() override;
    const char* GetString(uint32_t key) override;
    int GetControllerKind() override;
    uint32_t GlyphFor(int32_t value, uint32_t actionKey, int controllerKind) override;
};

// The framework's host object (installed at program start unless the manager's is).
FEHostFrontEnd& FEGetHostFrontEnd();
