#pragma once
// Photo mode's zoom limits: the camera's distance stays between 2 and 20 in game (kind 0) and
// between 5 and 10 in the garage (kind 1). The triggers zoom only towards the open side, and the
// per-frame upkeep stops the zoom once each time the distance leaves the limits.
namespace PhotoModeZoom {

struct Limits {
    float minimum;
    float maximum;
};
Limits LimitsOf(int kind);

class Zoom {
public:
    explicit Zoom(int kind) : mLimits(LimitsOf(kind)) {}
    // The zoom speed the left trigger (out, +v) or the right trigger (in, -v) applies at the
    // mover's distance: 0 where the limit on that side has been reached.
    float ZoomOut(float v, float distance) const { return distance < mLimits.maximum ? v : 0.0f; }
    float ZoomIn(float v, float distance) const { return distance > mLimits.minimum ? -v : 0.0f; }
    // True once per excursion: the distance has left the limits, so the zoom is stopped now.
    bool Upkeep(float distance);
    const Limits& Get() const { return mLimits; }

private:
    Limits mLimits;
    bool mOutside = false;
};

} // namespace PhotoModeZoom
