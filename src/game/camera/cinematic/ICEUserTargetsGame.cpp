// The cinematic user channels' targets in the running game: the lens flare's blend and scale, the
// gradient filter of visual treatment 1, the motion blur settings, the sun's lens-flare override,
// the car render side's car-effect switches, effect override and smoke kill, the animated world
// props' and the crowd's freeze, the front end's overlay packages, and the cut-scene service (the
// scene activity that lives now): its freeze state and its heading. The cut-scene service takes no
// event tags (the scene activity has nothing that answers one), so those keep their do-nothing
// answer.
#include "game/camera/cinematic/ICEUserTargets.h"
#include "game/camera/props/WorldAnim.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/core/math/bVector.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/render/cars/CarEngineSmoke.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/Crowd.h"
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
    // The four switches in their order (the third the heat haze) and the smoke limit.
    ICESmokeSettings GetSmokeSettings() override
    {
        const CarEffectSwitches& on = CarEngineSmoke::Switches();
        ICESmokeSettings settings;
        for (int i = 0; i < 4; ++i)
            settings.switches[i] = on.on[i];
        settings.limit = on.smokeLimit;
        return settings;
    }
    void SetSmokeSettings(const ICESmokeSettings& settings) override
    {
        CarEffectSwitches& on = CarEngineSmoke::Switches();
        for (int i = 0; i < 4; ++i)
            on.on[i] = settings.switches[i];
        on.smokeLimit = settings.limit;
    }
    // A stopped take ends the cars' effect override its scene's connections switched on.
    void ClearEffectOverride() override { Seam<ICarRender>::Get().ClearEffectOverride(); }
    // The render world's car-smoke kill: every car's smoke stops where it stands.
    void KillSmokeEmitters() override { Seam<IRenderWorld>::Get().KillCarSmoke(); }
    // The freeze holds the animated world props and the crowd.
    void FreezeWorldProps(bool frozen) override
    {
        WorldAnimTreePool::Get().SetFrozen(frozen);
        if (frozen)
            CrowdSystem::Freeze();
        else
            CrowdSystem::Unfreeze();
    }

    // The overlays are packages of the front end's UI object engine.
    void PushPackage(const char* name, int flags) override { Seam<IFrontEnd>::Get().PushPackage(name, uint32_t(flags)); }
    bool IsPackageLoaded(const char* name) override { return Seam<IFrontEnd>::Get().IsPackageLoaded(name); }
    void PopPackage(const char* name) override { Seam<IFrontEnd>::Get().PopPackage(name); }

    // The cut-scene service is the scene activity while one lives.
    bool HasSceneService() override { return INIS::Published() != nullptr; }
    ICEFreezeTarget* GetFreezeTarget() override
    {
        INIS* scene = INIS::Published();
        return scene != nullptr ? scene->GetFreezeTarget() : nullptr;
    }
    uint16_t GetSceneHeading() override
    {
        const INIS* scene = INIS::Published();
        return scene != nullptr ? scene->GetSceneHeading() : 0;
    }
};

GameCinematicTargets gGameCinematicTargets;
[[maybe_unused]] const bool gGameCinematicTargetsInstalled =
    (Seam<ICEUserTargets>::Install(&gGameCinematicTargets), true);

} // namespace

ICEUserTargets& GameCinematicUserTargets()
{
    return gGameCinematicTargets;
}
