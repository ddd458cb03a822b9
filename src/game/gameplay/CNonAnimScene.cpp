/*
 * Reads the scene's length once, at construction; Advance then adds time and reports the end, so a
 * zero length ends on the first step.
 */
#include "game/gameplay/CNonAnimScene.h"

#include "game/camera/public/ICameras.h"

CNonAnimScene::CNonAnimScene(uint32_t sceneKey, int variant, const bMatrix4& placement)
    : mSceneKey(sceneKey), mVariant(variant),
      mDuration(Seam<ICameras>::Get().GetSceneDuration(sceneKey, variant)), mInitial(placement),
      mCurrent(placement)
{
}

bool CNonAnimScene::Advance(float seconds)
{
    mTime += seconds;
    return mStopped || mTime >= mDuration;
}
