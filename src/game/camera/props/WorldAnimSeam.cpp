// The camera seam's share of the animated world props: the per-simulation-frame animation event
// steps every live tree, and the boot's pool creation empties the tree pool and the loader.
#include "game/camera/props/WorldAnim.h"
#include "game/camera/spine/CameraSeam.h"

void CameraSeam::UpdateWorldAnimTree(float dt)
{
    WorldAnimTreePool::Get().UpdateAll(dt);
}

void CameraSeam::CreateWorldAnimationPools()
{
    WorldAnimTreePool::Get().Clear();
    ResetWorldAnimLoader();
}
