#pragma once
// The short cop cut: from wherever the view's camera is, the look-at point swings over to the
// pursuing police car the director names, the camera moves round the tracked car when that is
// needed to see the cop past it, and the field of view narrows to frame the cop. All motion runs
// along three cubic Bezier curves fixed at construction.
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraSmoothing.h"

#include <cstdint>

namespace CameraAI {
class Director;
}

// One cubic Bezier curve of 3-vectors over t in 0..1.
struct CameraBezier {
    CameraBezier();
    // A copy points at its own control points.
    CameraBezier(const CameraBezier& other);
    CameraBezier& operator=(const CameraBezier& other);
    // Sets the four control points (the curve is then in use).
    void SetPoints(const bVector3& p0, const bVector3& p1, const bVector3& p2, const bVector3& p3);
    // The curve at x; writes nothing while the curve is not set.
    void Evaluate(float x, bVector3* out) const;

    const bVector3* controlPoints = nullptr;
    float basis[4][4];
    bVector3 points[4];
    float t = 0.0f;
};

// Set while a track-cop mover exists.
extern bool TrackCopShotActive;

class TrackCopCameraMover : public CameraMover {
public:
    TrackCopCameraMover(int view, CameraAnchor* anchor, CameraAI::Director* director, bool depthOfField);
    ~TrackCopCameraMover() override;
    TrackCopCameraMover(const TrackCopCameraMover&) = delete;
    TrackCopCameraMover& operator=(const TrackCopCameraMover&) = delete;

    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override { return mAnchor; }
    const bVector3* GetTargetPosition() const override;
    bool ShowsAnchorCar() const override { return mShowsAnchorCar; }
    void SetShowsAnchorCar(bool on) { mShowsAnchorCar = on; }

    bool CopShown() const { return mCopShown; }
    const CameraBezier& GetZoomCurve() const { return mZoom; }
    const CameraBezier& GetPositionCurve() const { return mPosition; }
    const CameraBezier& GetLookAtCurve() const { return mLookAt; }
    float GetFocusOffset() const { return mFocus.value; }

    // The cop cuts' own random stream, which the focus pull draws from (so that a cut never moves
    // the stream the simulation draws from); it starts at the global stream's initial seed.
    static uint32_t FocusSeed();
    static void SetFocusSeed(uint32_t seed);

private:
    void SetUp();

    CameraBezier mZoom;
    CameraBezier mPosition;
    CameraBezier mLookAt;
    CameraAnchor* mAnchor;
    DC::Cubic1D mFocus;
    bool mDepthOfField;
    CameraAI::Director* mDirector;
    bool mShowsAnchorCar = true;
    bool mCopShown = false;
};
