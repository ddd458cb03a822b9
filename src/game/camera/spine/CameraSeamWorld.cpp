// The cameras' world queries from the running game: the game-flow phase, segment casts and ground
// heights on the world, the road navigator, the 4000 Hz game clock and the in-game HUDs. Camera code works in
// render space (z up); the world and the road network in simulation space (y up).
#include "game/camera/spine/CameraSeam.h"
#include "game/data/public/IData.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/SceneryRender.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/public/WWorldRay.h"

namespace {

bVector3 SeamWorldToSim(const bVector3& r)
{
    return bVector3{-r.y, r.z, r.x};
}

bVector3 SeamWorldToRender(const bVector3& s)
{
    return bVector3{s.z, -s.x, s.y};
}

} // namespace

int GameCameraServices::GameState()
{
    return GameFlowState::GetPhase();
}

bool GameCameraServices::SegmentBlocked(const bVector3& from, const bVector3& to)
{
    const bVector3 a{from.x, from.y, from.z + 0.5f};
    const bVector3 b{to.x, to.y, to.z + 0.5f};
    SegmentHit hit{};
    return Seam<IWorld>::Get().CastSegment(3, SeamWorldToSim(a), SeamWorldToSim(b), &hit);
}

bool GameCameraServices::GroundHeightNear(const bVector3& point, float* height)
{
    float y = 0.0f;
    if (!WWorldRay::GroundHeightNear(SeamWorldToSim(point), &y, nullptr))
        return false;
    *height = y;
    return true;
}

bool GameCameraServices::RoadAhead(const bVector3& position, const bVector3& heading, float advance,
                                   bVector3 points[3])
{
    WRoadNav nav;
    nav.SetCookieTrail(true);
    nav.SetNavMode(4);
    const bVector3 simHeading = SeamWorldToSim(heading);
    nav.PlaceAtPoint(SeamWorldToSim(position), simHeading, false, 1.0f);
    if (!nav.IsValid())
        return false;
    nav.Advance(advance, simHeading);
    if (!nav.IsValid())
        return false;
    points[0] = SeamWorldToRender(nav.GetPosition());
    points[1] = SeamWorldToRender(nav.GetLeftEdge());
    points[2] = SeamWorldToRender(nav.GetRightEdge());
    return true;
}

uint32_t GameCameraServices::GameClock()
{
    return uint32_t(GetFrameCounters().gameTime4000);
}

void GameCameraServices::HideHudElements()
{
    for (int i = 0; i < HudList::Count(HUD_ALL); ++i)
        if (IHud* hud = HudList::At(HUD_ALL, i))
            hud->HideAllElements();
}

void GameCameraServices::ShowHudElements()
{
    for (int i = 0; i < HudList::Count(HUD_ALL); ++i)
        if (IHud* hud = HudList::At(HUD_ALL, i))
            hud->ShowAllElements();
}

bool GameCameraServices::ShotEndRequested()
{
    // The data layer's integer 3016 (asked with no indexes).
    int32_t value = 0;
    return Seam<IData>::Get().GetInt(3016, &value) && value != 0;
}

// ---- the track streamer's positions ----

// Streaming follows the player cameras unless gameplay keeps it where a stage put it.
bool GameCameraServices::StreamingFeedAllowed()
{
    return Seam<IGameplay>::Get().CameraStreaming();
}

void GameCameraServices::ClearStreamingCameras()
{
    Seam<IRenderWorld>::Get().InvalidateStreamingPositions();
}

// The streamer predicts from the position, velocity and facing alone; the driving flag is not
// part of what it reads.
void GameCameraServices::SetStreamingCamera(int entry, const bVector3& position, const bVector3& velocity,
                                            const bVector3& direction, bool driving)
{
    (void)driving;
    Seam<IRenderWorld>::Get().SetStreamingPositionFromView(entry, position, velocity, direction);
}

void GameCameraServices::RequestCameraCut()
{
    SetCameraCutPending();
}
