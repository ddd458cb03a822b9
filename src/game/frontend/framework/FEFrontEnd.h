#pragma once
// The front end behind Seam<IFrontEnd>: the UI host's services (FEHostFrontEnd) and the manager's
// part: the root manager and its flows, pause requests, the world map, screens and their
// listeners, the pause-kind query. Installed at program start.
#include "game/frontend/framework/FEHostFrontEnd.h"

class FEFrontEnd : public FEHostFrontEnd {
public:
    bool IsStoryFlagSet() override;
    bool IsMemcardBusy() override;
    int GetControllerPort(int player) override;
    void SetControllerPort(int player, int port) override;

    void InitFrontEnd() override;
    bool HasManager() override;
    void UpdateManager() override;
    void UpdateActiveState() override;
    void StartFrontEnd() override;
    void SetStateFlag(int32_t flag, int32_t value) override;
    bool DeclinesMessage(int32_t message) override;

    int32_t DispatchMessage(int32_t message) override;
    int32_t GetPauseKind() override;
    void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message) override;
    void QueueFlow(uint32_t flowKey, uint32_t a, uint32_t b, uint32_t c) override;
    void ShowWorldMap(int mode) override;
    void RequestWorldMapOpen() override;

    void PushScreen(const char* name, int32_t level) override;
    bool PushedScreenShown() override;
    bool IsScreenUp(const char* movie) override;
    void PopScreen(int32_t level) override;
    bool HasScreenManagement() override { return true; }
    void AddScreenListener(IScreenListener* listener) override;
    void RemoveScreenListener(IScreenListener* listener) override;

    // Installs this front end behind the seam (the program's start-up).
    static void Install();
};

FEFrontEnd& FEGetFrontEnd();
