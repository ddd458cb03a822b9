#include "game/engine/frame/UpdateEvents.h"

#include "game/core/UCrc32.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/AudioService.h"
#include "game/engine/services/CameraService.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/services/RendererService.h"
#include "game/engine/services/WorldService.h"

#include <cmath>

EAnimUpdate::~EAnimUpdate()
{
    Engine::Cameras::Get().UpdateWorldAnimTree(dt);
    Engine::World::Get().ServiceAnimatedProps();
}

ECameraUpdate::~ECameraUpdate()
{
    Engine::Cameras::Get().UpdateDirectors(dt);
    Engine::Cameras::Get().UpdateCamera(dt);
}

ECrowdUpdate::~ECrowdUpdate() = default;

EICEUpdate::~EICEUpdate()
{
    Engine::ICameras& cameras = Engine::Cameras::Get();
    cameras.UpdateICEManager(dt);
    if (cameras.CinematicExists() && cameras.CinematicIsPlaying())
        cameras.CinematicUpdate();
}

ERenderUpdate::~ERenderUpdate()
{
    Engine::Renderer::Get().UpdateRenderWorld(dt);
}

ESoundUpdate::~ESoundUpdate()
{
    Engine::Audio::Get().UpdateCarRenderSounds(dt);
    EventSys::Post<EAudioWorldTest>(0);
}

EWorldUpdate::~EWorldUpdate()
{
    SampleWorldFrameTime(dt);
    Engine::World::Get().UpdateWorldConn(dt);
}

EAudioWorldTest::~EAudioWorldTest()
{
    if (GetGameFlowMode() != kGameFlowModeGameplay)
        return;
    Engine::IAudio& audio = Engine::Audio::Get();
    const int players = audio.PlayerCount();
    for (int i = 0; i < players; ++i) {
        Engine::AudioPlayerCar car{};
        if (!audio.GetPlayerCar(i, &car))
            continue;
        float reach = std::fabs(car.speed) * kAudioBarrierReachFactor;
        if (reach > kAudioBarrierMaxReach)
            reach = kAudioBarrierMaxReach;
        if (reach < kAudioBarrierMinReach)
            continue;
        // Game axes (x, y, z) to world axes (-y, z, x).
        const float from[3] = {-car.position[1], car.position[2], car.position[0]};
        const float forward[3] = {-car.forward[1], car.forward[2], car.forward[0]};
        const float to[3] = {from[0] + reach * forward[0], from[1] + reach * forward[1], from[2] + reach * forward[2]};
        Engine::SegmentHit hit{};
        if (!Engine::World::Get().CastSegment(from, to, kAudioBarrierCastKind, &hit))
            continue;
        float facing = hit.normal[0] * forward[0] + hit.normal[1] * forward[1] + hit.normal[2] * forward[2];
        if (std::fabs(facing) < kAudioBarrierFacing)
            continue;
        FrontBarrierMessage message{};
        message.header.type = FrontBarrierMessage::kTypeKey;
        message.header.size = sizeof(FrontBarrierMessage);
        message.header.filter = uint32_t(int32_t(i));
        message.distance = hit.distance;
        message.flag = 0;
        Pellian::PortMessage::SendNow(&message.header, UCrc32::Constant("FRONT_BARRIER"));
    }
}

EWaitForVehicleLoad::~EWaitForVehicleLoad()
{
    if (vehicle == 0)
        return;
    ISimable* simable = UCOM::FindObjectByHandle(vehicle);
    if (simable == nullptr)
        return;
    IVehicle* car = FindSibling<IVehicle>(simable);
    if (car == nullptr)
        return;
    RunVehicleLoadingFrames(car, loadingScreen);
}

int RunVehicleLoadingFrames(IVehicle* vehicle, uint32_t loadingScreen)
{
    Engine::IWorld& world = Engine::World::Get();
    if (vehicle == nullptr || !world.IsVehicleLoading(vehicle))
        return 0;
    LoadingMonitor::Screen request(loadingScreen, "EWaitForVehicleLoad");
    int frames = 0;
    while (world.IsVehicleLoading(vehicle)) {
        Engine::Renderer::Get().WaitForRenderThread(0);
        ServiceBlockingFrame();
        ++frames;
    }
    return frames;
}
