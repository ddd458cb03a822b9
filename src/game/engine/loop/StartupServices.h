#pragma once
// What the start-up sequence asks of the subsystems it brings up but that are not part of the
// engine loop: each start-up step of another subsystem is one operation here. The interface's own
// methods are the default used while nothing is installed: they do nothing (the subsystem is not
// there yet); the shell installs its own object for the PC start-up and the product name.
#include "game/engine/Seam.h"

namespace Engine {

class IStartupServices {
public:
    static constexpr const char* kSubsystem = "start-up services";
    virtual ~IStartupServices() = default;
    virtual void CreateRenderGlobals() {}
    virtual void CreateCoreHeap() {}
    virtual void CreateAttribAllocator() {}
    // The PC start-up: platform package, timer service, registry settings, job manager and threads.
    virtual void PCStartup(int argumentCount, char** arguments) { (void)argumentCount; (void)arguments; }
    virtual void CreateAudioModuleManager() {}
    virtual void CreateInputActionTable() {}
    virtual void ReserveRendererList() {}
    virtual void InitDataAccessLayer() {}
    virtual void CreatePointerNodePool() {}
    virtual void StartOnlineClient() {}
    // The product's full name for the display configuration (the window title).
    virtual void SetProductName(const char* name) { (void)name; }
    virtual void ResetRendererScales() {}
    virtual void CreatePhysicsWorld() {}
    virtual void SortVehicleRenderTable() {}
    virtual void StartRenderEngine() {}
    virtual void StartAdvertising(const char* productCode) { (void)productCode; }
    virtual void CreateGameSoundSystem() {}
    virtual void CreateFrontEndPackageManager() {}
};

using StartupServices = Seam<IStartupServices>;

} // namespace Engine
