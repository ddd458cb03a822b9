/*
 * Answers the pause tests by querying the published scene, the first local player, the visual
 * treatment and the camera seam afresh on each call. The class keeps no state, so one shared
 * instance serves everybody once Install has run.
 */
#include "game/gameplay/datalink/DataLinkPauseWorld.h"

#include "game/camera/public/ICameras.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IHud.h"
#include "game/render/device/grade/IVisualTreatment.h"

bool DataLinkPauseWorld::SceneBlocksPause()
{
    const INIS* scene = INIS::Published();
    // A scene that is published but neither playing nor finished still blocks pausing, although
    // ScenePlaying says false.
    return scene != nullptr && !scene->IsFinished();
}

bool DataLinkPauseWorld::ScenePlaying()
{
    const INIS* scene = INIS::Published();
    return scene != nullptr && scene->IsPlaying();
}

bool DataLinkPauseWorld::PlayerFading()
{
    IPlayer* player = FirstLocalPlayer();
    IFadeToBlack* fade = nullptr;
    // The order matters: `fade` is read only after the query has succeeded in filling it.
    return player != nullptr && UCOM::QueryInterface(player->GetHud(), &fade) && fade->IsFading();
}

bool DataLinkPauseWorld::ScreenEffectAmount(int32_t entry, float* amount)
{
    const cVisualTreatmentPC* treatment = GetVisualTreatment(1);
    // On failure `amount` stays unwritten.
    if (treatment == nullptr || amount == nullptr || entry < 0 || entry >= IVisualTreatment::kEffectCount)
        return false;
    *amount = treatment->effects[entry].amount;
    return true;
}

bool DataLinkPauseWorld::PlayerCameraSetRef(uint32_t* ref)
{
    IPlayer* player = FirstLocalPlayer();
    IVehicle* vehicle = player != nullptr ? FindSibling<IVehicle>(player->GetSimable()) : nullptr;
    return vehicle != nullptr && Seam<ICameras>::Get().CarCameraSetRef(vehicle, ref);
}

uint32_t DataLinkPauseWorld::CameraSetKey(uint32_t ref) { return Seam<ICameras>::Get().CameraSetKeyOf(ref); }

bool DataLinkPauseWorld::CollectionAllowed(uint32_t setKey, int32_t collection)
{
    return Seam<ICameras>::Get().CameraViewSelectable(setKey, collection);
}

void DataLinkPauseWorld::Install()
{
    // Created on the first call and kept until the program ends, so the seam's pointer stays valid
    // and a repeated call installs the same object.
    static DataLinkPauseWorld world;
    Seam<IDALPauseWorld>::Install(&world);
}
