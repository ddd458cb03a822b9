// The cameras' seam object as the cinematic system's entry: the frame's cinematic updates, the
// start-up of the system and its game side, the cinematic-moment requests and the pause events.
#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cinematic/User_ICECameraMover.h"
#include "game/camera/cutscene/CharacterAnimEntity.h"
#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraSeam.h"

#include <string>

namespace {
std::string gICEMomentName;
}

// The name of the last cinematic moment requested ("" after the request was cleared).
const std::string& ICELastMomentName()
{
    return gICEMomentName;
}

void CameraSeam::UpdateICEManager(float dt)
{
    ICEManager::Update(dt);
}

void CameraSeam::UpdateICEPlayer(float dt)
{
    if (ICECameraMover* mover = ICEManager::GetMover())
        mover->UpdateSim(dt);
    // The scene activity's service step: it walks its loading states on every frame, also while
    // it holds the simulation still.
    INIS* scene = INIS::Published();
    if (scene != nullptr)
        scene->Update();
    // The scene characters' poses go to the renderer once a frame, seen from the first player's
    // view.
    NISCharacterView view;
    const Camera* camera = GetViewCamera(1);
    if (camera != nullptr)
        view = NISCharacterView{camera->current.position, camera->current.direction};
    CBasicCharacterAnimEntity::PublishFrame(scene != nullptr ? scene->GetSpotlightMode() : 0,
                                            camera != nullptr ? &view : nullptr);
}

void CameraSeam::CreateCinematicManagers()
{
    ICEStartGameSide();
}

void CameraSeam::RegisterSceneGroups() { ICEManager::RegisterSceneGroups(); }

void CameraSeam::SetCinematicMoment(const char* momentName, int32_t genericTrackIndex, int32_t momentKind)
{
    gICEMomentName = momentName != nullptr ? momentName : "";
    ICEManager::SetRequest(momentName, genericTrackIndex, momentKind);
}

void CameraSeam::SetICEPaused(bool paused)
{
    if (ICECameraMover* mover = ICEManager::GetMover())
        mover->SetPaused(paused);
}

void CameraSeam::AddFrontEndCameraGroup(const char* cameraName)
{
    if (cameraName != nullptr && cameraName[0] != '\0')
        ICERegisterFrontEndCamera(cameraName);
}

bool CameraSeam::IsCinematicTakePlaying()
{
    return ICEManager::IsActive();
}

void CameraSeam::StopCinematicTake()
{
    ICEManager::Stop();
    ICEManager::SetRequest("", -1, 0);
}

bool GameCameraServices::IceTakePending()
{
    return ICEManager::HasRequest();
}

bool GameCameraServices::StartIceTake(uint32_t target)
{
    (void)target;
    return ICEManager::IsInitialised() && ICEManager::StartRequestedTake();
}
