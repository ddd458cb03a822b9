/*
 * Carries out the frame's update events when they are destroyed, since an event's action is its
 * destructor. Most of them pass their time step on to the camera, world, render or audio interface
 * reached through Seam. The sound update also posts the barrier test, which looks for walls ahead
 * of the players' cars and messages a port. The vehicle wait is different: it holds the event pump
 * inside its destructor and runs whole loading frames until the car is ready or a frame limit is
 * reached.
 */
#include "game/engine/frame/UpdateEvents.h"

#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/render/public/IRenderer.h"
#include "game/world/public/IWorld.h"

#include <cmath>
#include <cstdio>

EAnimUpdate::~EAnimUpdate()
{
    Seam<ICameras>::Get().UpdateWorldAnimTree(dt);
    Seam<IWorld>::Get().ServiceAnimatedProps();
}

ECameraUpdate::~ECameraUpdate()
{
    Seam<ICameras>::Get().UpdateDirectors(dt);
    Seam<ICameras>::Get().UpdateCamera(dt);
}

// Destroying this event does no work of its own; the time step it carries goes unused.
ECrowdUpdate::~ECrowdUpdate() = default;

EICEUpdate::~EICEUpdate()
{
    ICameras& cameras = Seam<ICameras>::Get();
    cameras.UpdateICEManager(dt);
    // The manager has already been stepped, so these answers reflect this frame's state.
    if (cameras.CinematicExists() && cameras.CinematicIsPlaying())
        cameras.CinematicUpdate();
    // A scene that has finished (or failed, or was not allowed to start) is let go here: its
    // activity goes, and with it the scene's audio, stream, cars and saved settings.
    if (INIS* scene = cameras.PlayingScene(); scene != nullptr && scene->IsFinished())
        scene->Release();
}

ERenderUpdate::~ERenderUpdate()
{
    Seam<IRenderer>::Get().UpdateRenderWorld(dt);
}

ESoundUpdate::~ESoundUpdate()
{
    Seam<IAudio>::Get().UpdateCarRenderSounds(dt);
    // Posted as a separate event on queue 0, so the casts do not run inside this destructor.
    EventSys::Post<EAudioWorldTest>(0);
}

EWorldUpdate::~EWorldUpdate()
{
    SampleWorldFrameTime(dt);
    Seam<IWorld>::Get().UpdateWorldConn(dt);
}

EAudioWorldTest::~EAudioWorldTest()
{
    if (GetGameFlowMode() != kGameFlowModeGameplay)
        return;
    IAudio& audio = Seam<IAudio>::Get();
    const int players = audio.PlayerCount();
    for (int i = 0; i < players; ++i) {
        AudioPlayerCar car{};
        if (!audio.GetPlayerCar(i, &car))
            continue;
        // Reach grows with speed, whatever its sign: 30 gives 12, 60 gives 24 and is cut to 20,
        // and anything below 10 falls short of 4 and casts nothing.
        float reach = std::fabs(car.speed) * kAudioBarrierReachFactor;
        if (reach > kAudioBarrierMaxReach)
            reach = kAudioBarrierMaxReach;
        if (reach < kAudioBarrierMinReach)
            continue;
        // Game axes (x, y, z) to world axes (-y, z, x).
        const bVector3 from{-car.position[1], car.position[2], car.position[0]};
        const bVector3 forward{-car.forward[1], car.forward[2], car.forward[0]};
        const bVector3 to{from.x + reach * forward.x, from.y + reach * forward.y, from.z + reach * forward.z};
        SegmentHit hit{};
        if (!Seam<IWorld>::Get().CastSegment(kAudioBarrierCastKind, from, to, &hit))
            continue;
        // With unit vectors this is the cosine of the angle between wall normal and heading. The
        // absolute value accepts a normal pointing either way; below 0.2, beyond about 78 degrees,
        // the car is running alongside the wall and no message goes out.
        float facing = hit.normal.x * forward.x + hit.normal.y * forward.y + hit.normal.z * forward.z;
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
    // The event holds a handle, not a pointer, so the object is looked up only now and a failed
    // lookup ends the wait quietly.
    ISimable* simable = UCOM::FindObjectByHandle(vehicle);
    if (simable == nullptr)
        return;
    IVehicle* car = FindSibling<IVehicle>(simable);
    if (car == nullptr)
        return;
    RunVehicleLoadingFrames(car, loadingScreen);
}

int RunVehicleLoadingFrames(IVehicle* vehicle, uint32_t loadingScreen, int maxFrames)
{
    if (vehicle == nullptr || !vehicle->IsLoading())
        return 0;
    // Lives until the function returns, so both the normal exit and the give-up exit drop the
    // request.
    LoadingMonitor::Screen request(loadingScreen, "EWaitForVehicleLoad");
    int frames = 0;
    while (vehicle->IsLoading()) {
        // Tested before the frame runs: with a limit of 3, three frames run and the fourth pass
        // returns -3.
        if (frames >= maxFrames) {
            // A model that never loads (missing or broken car content) must not hold the game for
            // ever: the wait gives up, says so, and the game goes on with the car as it is.
            const char* model = vehicle->GetModelName();
            std::fprintf(stderr,
                         "nightrun: vehicle \"%s\" still loading after %d loading frame(s); its model never "
                         "loaded, the wait for it is given up\n",
                         model != nullptr ? model : "", frames);
            return -frames;
        }
        Seam<IRenderer>::Get().WaitForRenderThread(0);
        ServiceBlockingFrame();
        ++frames;
    }
    return frames;
}
