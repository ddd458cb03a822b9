// The animation system's hooks of the camera seam (forwarded by the cameras' installed object).
#include "game/camera/anim/AnimCameraSeam.h"

#include "game/camera/anim/AnimLayerMan.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/public/ICameras.h"

namespace AnimCameraSeam {

void CreateAnimationSingletons()
{
    AnimSys::Get()->CreateRegistries();
}

void StartAnimation()
{
    AnimSys::Get()->Start();
}

void ResetAnimation()
{
    AnimSys::Get()->Stop();
}

namespace {

// The instance of the world model's rig, without a reference of its own.
cAnimEntity* RigInstance(uint32_t worldId)
{
    AnimSys* sys = AnimSys::Get();
    if (sys == nullptr)
        return nullptr;
    return sys->PeekEntity(AnimRigInstanceKey(worldId));
}

} // namespace

bool CreateRigInstance(uint32_t worldId, uint32_t rigHash)
{
    AnimSys* sys = AnimSys::Get();
    if (sys == nullptr || rigHash == 0)
        return false;
    // The root transform stays the identity: the pose is the prop's own, placed by its model.
    return sys->CreateEntity(AnimRigInstanceKey(worldId), &rigHash, 1) != nullptr;
}

bool SetRigAnimation(uint32_t worldId, uint32_t animation)
{
    cAnimEntity* entity = RigInstance(worldId);
    if (entity == nullptr || animation == 0 || entity->layers == nullptr || entity->layers->LayerCount() < 1)
        return false;
    if (entity->layers->Layer(0).GetCurrentAnim() != animation)
        entity->layers->SwitchTo(0, animation);
    return true;
}

void ReleaseRigInstance(uint32_t worldId)
{
    if (AnimSys* sys = AnimSys::Get())
        sys->ReleaseEntity(AnimRigInstanceKey(worldId));
}

const bMatrix4* RigSkinningMatrices(uint32_t worldId, int* count)
{
    *count = 0;
    cAnimEntity* entity = RigInstance(worldId);
    if (entity == nullptr || entity->matrices == nullptr)
        return nullptr;
    entity->BuildSkinMatrices();
    *count = entity->matrices->boneCount;
    return entity->GetSkinMatrices();
}

} // namespace AnimCameraSeam
