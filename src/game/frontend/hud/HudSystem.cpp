/*
 * Keeps the HUD's run-wide state in one object and makes and deletes the players' HUDs for the
 * rest of the game. The manager comes first: without it a route is not taken, and Reset has no
 * packages to pop. The minimap's route is held twice, as the pointer it came by and as a copy of
 * its points, and the two are set and cleared together. A HUD's counters live in the HUD itself,
 * so they are added to the totals here when it is deleted, and DescribeRun joins those totals with
 * the HUDs still alive.
 */
#include "game/frontend/hud/HudSystem.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/frontend/hud/FEngHud.h"
#include "game/frontend/hud/FEngine.h"
#include "host/DebugOutput.h"

#include <cstdio>

namespace {
// The overlay packages the HUD manager loads with itself.
constexpr const char* kOverlayPackages[] = {"FLASHERS.fng", "DOTS.fng", "DUX.fng", "WINGS.fng", "Transition_01.fng"};
} // namespace

HudSystem& HudSystem::Get()
{
    static HudSystem system;
    return system;
}

void HudSystem::CreateHudManager()
{
    // A second call changes nothing, so the packages are pushed once and the mission state keeps
    // its contents until Reset.
    if (mManager)
        return;
    mManager = true;
    ++mManagersCreated;
    mMissionState = std::make_unique<MissionHudState>();
    int loaded = 0;
    // A package that fails to load is only left out of the count; the manager stands without it.
    for (const char* name : kOverlayPackages)
        if (cFEng::Get().PushPackage(name, cFEng::kPushFlags))
            ++loaded;
    char line[128];
    std::snprintf(line, sizeof line, "nightrun: HUD manager: %d of %d overlay package(s) loaded\n", loaded,
                  int(sizeof kOverlayPackages / sizeof kOverlayPackages[0]));
    host::DebugOutput(line);
}

// The made, deleted and past totals and the count of managers are left as they are, so DescribeRun
// still reports earlier HUDs after a reset.
void HudSystem::Reset()
{
    // Needs mManager as it was, so it comes before the flag is cleared.
    if (mManager)
        for (const char* name : kOverlayPackages)
            if (cFEng::Get().IsPackageLoaded(name))
                cFEng::Get().PopPackage(name);
    mManager = false;
    mMissionState.reset();
    mRoute = nullptr;
    mShownRoute.points.clear();
    mShownRoutePiece = 0;
    mRoutesShown = 0;
    mMinimapResources = false;
    mOverlayOn = false;
    mOverlayText.clear();
    mHidingScenes = 0;
    mMilestones = HudMilestoneTracker{};
}

// The HUD returned must come back through DestroyPlayerHud: a plain delete would lose its counts.
UCOM::Object* HudSystem::CreatePlayerHud(int type, const char* package, IPlayer* player, int playerIndex)
{
    ++mMade;
    return new FEngHud(type, package, player, playerIndex);
}

void HudSystem::DestroyPlayerHud(UCOM::Object* hud)
{
    // An object that Find does not know is neither counted nor deleted.
    FEngHud* fe = FEngHud::Find(hud);
    if (fe == nullptr)
        return;
    ++mDestroyed;
    mPastFrames += fe->FramesDrawn();
    mPastObjects += fe->ObjectsDrawn();
    mPastCountdowns += fe->GetCountdownsDone();
    mPastFlashers += fe->Messages().Shown();
    mPastRouteFrames += fe->MinimapRouteFrames();
    delete fe;
}

void HudSystem::ShowRoute(const GpsRoute* route)
{
    // A null route does not clear the one shown; RemoveRoute does that.
    if (!mManager || route == nullptr)
        return;
    // The minimap keeps its own copy: the guidance rewrites or drops its route as it plans again.
    mRoute = route;
    mShownRoute.points = route->points;
    // The piece is an index into the old points and means nothing for the new ones.
    mShownRoutePiece = 0;
    ++mRoutesShown;
}

void HudSystem::RemoveRoute()
{
    mRoute = nullptr;
    mShownRoute.points.clear();
    mShownRoutePiece = 0;
}

void HudSystem::LoadMinimapResources() { mMinimapResources = true; }

uint32_t HudSystem::HashName(const char* text) { return bStringHash(text); }

void HudSystem::ShowSceneOverlay(const char* text)
{
    mOverlayOn = true;
    // A std::string can't be assigned a null pointer.
    mOverlayText = text != nullptr ? text : "";
}

bool HudSystem::ShowHudNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ShowHudNotice(text, icon, kind, carIcon, flags);
}

void HudSystem::HideSceneOverlay()
{
    mOverlayOn = false;
    mOverlayText.clear();
}

std::string HudSystem::DescribeRun()
{
    if (!mManager && mMade == 0)
        return {};
    char line[512];
    std::snprintf(line, sizeof line, "HUD: manager %s, %zu UI package(s) loaded, %d player HUD(s) made and %d deleted",
                  mManager ? "made" : "not made", cFEng::Get().Count(), mMade, mDestroyed);
    std::string text = line;
    // Starts from the deleted HUDs and adds the live ones: 300 past frames and a live HUD with 120
    // give 420.
    long long frames = mPastFrames, objects = mPastObjects;
    int countdowns = mPastCountdowns, flashers = mPastFlashers;
    for (size_t i = 0; i < FEngHud::LiveCount(); ++i) {
        const FEngHud* hud = FEngHud::LiveAt(i);
        frames += hud->FramesDrawn();
        objects += hud->ObjectsDrawn();
        countdowns += hud->GetCountdownsDone();
        flashers += hud->Messages().Shown();
        std::snprintf(line, sizeof line,
                      "; \"%s\" of player %d: %d frame(s) drawn, %d object(s) in the last (%s, element mask %08X), speed %d at "
                      "the end; in the "
                      "race position %d/%d, lap %d/%d at the last; %d countdown(s), %d flasher(s) shown; pursuit bar: %d "
                      "frame(s) in a pursuit, busted side at most %.2f, %d cop(s) destroyed",
                      hud->GetPackageName().c_str(), hud->GetPlayerIndex(), hud->FramesDrawn(), hud->LastFrameObjects(),
                      hud->IsShowing() ? (mHidingScenes > 0 ? "hidden by a scene" : "showing") : "hidden",
                      unsigned(hud->GetVisibleElementMask()), hud->ShownSpeed(), hud->LastRacePosition(), hud->LastRaceRacers(), hud->LastRaceLap(),
                      hud->LastRaceLaps(),
                      hud->GetCountdownsDone(), hud->Messages().Shown(), hud->PursuitFrames(), double(hud->PursuitBustPeak()),
                      int(hud->PursuitValues().counter2));
        // Appended before `line` is written again; each piece is cut to 511 characters.
        text += line;
        std::snprintf(line, sizeof line, "; minimap: %d frame(s) drawn, %d with the route (%d road and %d route line(s) in the last)",
                      hud->MinimapFrames(), hud->MinimapRouteFrames(), hud->MinimapLastRoadLines(), hud->MinimapLastRouteLines());
        text += line;
    }
    int routeFrames = mPastRouteFrames;
    for (size_t i = 0; i < FEngHud::LiveCount(); ++i)
        routeFrames += FEngHud::LiveAt(i)->MinimapRouteFrames();
    std::snprintf(line, sizeof line, "; %d route(s) shown on the minimap, drawn in %d frame(s)", mRoutesShown, routeFrames);
    text += line;
    // The HUDs gone before the end (a race's) count too.
    std::snprintf(line, sizeof line,
                  "; %lld HUD frame(s) drawn with %lld element object(s) shown; over the run %d countdown(s) and %d "
                  "flasher(s) shown",
                  frames, objects, countdowns, flashers);
    return text + line;
}

void HudSystem::Install() { Seam<IHudSystem>::Install(&Get()); }
