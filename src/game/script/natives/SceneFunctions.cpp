// Script functions of scenes, cameras and route guidance: playing an in-game scene, the default
// camera override, the crash treatment, whether the players' HUDs are ready, and the GPS.
#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/NisEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IHud.h"
#include "game/render/public/IRenderer.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/script/natives/NativeSupport.h"

#include <cstring>

namespace GameCore::Lua::Natives {

namespace {

constexpr int32_t kValueCameraView = 5040;
constexpr int kCrashTreatment = 1;
constexpr float kSmallestRadius = 0.1f;
constexpr float kDefaultRadius = 150.0f;
// A script's route is a fresh one (its count of re-engagements starts again) and persistent (the
// guidance re-engages after every loss, however many).
constexpr bool kScriptRouteIsRetry = false;
constexpr bool kScriptRouteIsPersistent = true;

// The camera view an override replaced.
int32_t gSavedCameraView = 0;

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }
bool Equals(const char* text, const char* other) { return text != nullptr && std::strcmp(text, other) == 0; }

// The views a default-camera override may choose, or -1.
int32_t CameraViewOf(const char* name)
{
    static const char* const kViews[] = {"POV_BUMPER", "POV_HOOD", "POV_OUTSIDE_CLOSE", "POV_OUTSIDE_FAR"};
    for (int32_t i = 0; i < int32_t(std::size(kViews)); ++i)
        if (Equals(name, kViews[i]))
            return i;
    return -1;
}

float RouteRadius(float radius) { return radius < kSmallestRadius ? kDefaultRadius : radius; }

} // namespace

void NISPlay(GRuntimeInstance* instance, const char* name, const char* scene, int number, const char* textA,
             const char* textB)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    gameplay.SetSceneRequested();
    bool story = false;
    bool careerIntro = false;
    if (Seam<IFrontEnd>::Get().IsStoryFlagSet()) {
        story = Equals(textA, "Storey_02");
        IRaceStatus* race = gameplay.RaceStatus();
        GRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
        careerIntro = Equals(name, "Intro") && parameters != nullptr && Equals(parameters->GetEventName(), "E081");
    }
    if (IsEmpty(name)) {
        // The name goes nowhere: the message carries an empty text, never the script's string.
        Messages::MNISComplete complete;
        complete.fNISName = "";
        complete.fSceneType = 0;
        Pellian::PortMessage::Send(&complete.header, PostOffice::kGameplayPort, 0);
        gameplay.RefreshRuntimeInstances();
        return;
    }
    const char* chosen = Seam<ICameras>::Get().ChooseScene(scene, name);
    const char* text = story ? nullptr : careerIntro ? "Storey_02" : textA;
    EventSys::Post<EPlayNIS>(0, instance != nullptr ? instance->GetKey() : 0u, chosen, scene, 0, number, text, textB);
}

void ActivateDefaultCameraOverride(const char* view)
{
    IData& data = Seam<IData>::Get();
    int32_t current = 0;
    if (data.GetInt(kValueCameraView, &current))
        gSavedCameraView = current;
    data.SetCameraRestoreBlocked(false);
    const int32_t chosen = CameraViewOf(view);
    if (chosen >= 0 && data.CameraViewAvailable(chosen))
        data.SetInt(kValueCameraView, chosen);
}

void DeactivateDefaultCameraOverride()
{
    IData& data = Seam<IData>::Get();
    if (!data.CameraRestoreBlocked())
        data.SetInt(kValueCameraView, gSavedCameraView);
}

void EnableCrashVisualTreatment(bool on) { Seam<IRenderer>::Get().EnableCrashTreatment(kCrashTreatment, on); }

bool PlayerHudExist()
{
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        UCOM::Object* hud = player != nullptr ? player->GetHud() : nullptr;
        IHud* ready = hud != nullptr ? FindOn<IHud>(hud) : nullptr;
        if (ready == nullptr || !ready->IsReady())
            return false;
    }
    return true;
}

void ShowGPS(bool show)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (!show && ai.HasGps())
        ai.TurnOffGps();
}

void NavigatePlayerTo(GRuntimeInstance* instance, GRuntimeInstance* other, float radius, bool enable)
{
    (void)other;
    IAISystem& ai = Seam<IAISystem>::Get();
    if (instance == nullptr || !ai.HasGps() || !enable)
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&position);
    ai.EngageGpsToPoint(position, RouteRadius(radius), kScriptRouteIsRetry, kScriptRouteIsPersistent);
}

// The route leads to where the racer is now, planned like a route to an instance.
void NavigatePlayerToRacer(ISimable* object, float radius)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (object == nullptr || !ai.HasGps())
        return;
    IRigidBody* body = object->GetRigidBody();
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    ai.EngageGpsToPoint(p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f}, RouteRadius(radius), kScriptRouteIsRetry,
                        kScriptRouteIsPersistent);
}

} // namespace GameCore::Lua::Natives
