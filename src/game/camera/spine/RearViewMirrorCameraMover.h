#pragma once
// The rear-view mirror: a camera fixed to the followed car, looking backwards, with its own clip
// planes and a narrow field of view.
#include "game/camera/spine/CameraMover.h"

class RearViewMirrorCameraMover : public CameraMover {
public:
    RearViewMirrorCameraMover(int view, CameraAnchor* anchor);

    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override { return mAnchor; }

private:
    CameraAnchor* mAnchor;
};
