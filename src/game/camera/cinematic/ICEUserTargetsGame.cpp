// The cinematic user channels' targets in the running game: the lens flare's blend and scale, the
// gradient filter of visual treatment 1, the motion blur settings, the sun's lens-flare override
// and the animated world props' freeze. The rest of ICEUserTargets keeps its do-nothing answers:
// the car render side has no smoke switches, smoke limit or effect-override flag, the front end
// no package service the cameras reach, and no cut-scene service takes event tags or a freeze
// frame.
#include "game/camera/cinematic/ICEUserTargets.h"
#include "game/camera/props/WorldAnim.h"
#include "game/core/math/bVector.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/grade/MotionBlur.h"
#include "game/render/world/VisualTreatmentState.h"
#include "game/render/world/WorldLight.h"

namespace {

class GameCinematicTargets final : public ICEUserTargets {
public:
    // The flare's blend multiplies every element's alpha and its scale every element's size (the
    // lens flare's second alpha multiplier and its size multiplier; 1 and 1 are neutral).
    void SetFlare(float blend, float scale) override
    {
        LensFlare& flare = eGetLensFlare();
        flare.alphaMultiplierB = blend;
        flare.sizeMultiplier = scale;
    }
    void SetGradientFilter(const float values[11]) override { GetVisualTreatmentState(1).SetGradientFilter(values); }
    void MotionBlurDefaults() override { eGetMotionBlur().SetDefaultMotionBlur(); }
    void SetMotionBlurOverride(const float values[5]) override
    {
        eGetMotionBlur().SetCustomMotionBlur(values[0], values[1], values[2], values[3], values[4]);
    }
    // The type is the set of camera kinds the blur captures for.
    void SetMotionBlurType(int type) override { eGetMotionBlur().cameraKindMask = uint32_t(type); }
    void SetMotionBlurVelocity(float x, float y, float z) override
    {
        eGetMotionBlur().SetMotionBlurReference(bVector3{x, y, z});
    }
    void SetSunOverride(bool on, float latitude, float sunLongitude, float flareLongitude) override
    {
        SunInfo& sun = GetWorldSunInfo();
        if (on)
            sun.SetOverride(latitude, sunLongitude, flareLongitude);
        else
            sun.ClearOverride();
    }
    void FreezeWorldProps(bool frozen) override { WorldAnimTreePool::Get().SetFrozen(frozen); }
};

GameCinematicTargets gGameCinematicTargets;
[[maybe_unused]] const bool gGameCinematicTargetsInstalled =
    (Seam<ICEUserTargets>::Install(&gGameCinematicTargets), true);

} // namespace

ICEUserTargets& GameCinematicUserTargets()
{
    return gGameCinematicTargets;
}
