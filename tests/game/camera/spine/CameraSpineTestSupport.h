/*
 * Lets camera tests run without the game by answering the cameras' questions from plain fields and
 * maps. A test sets those fields between frames, the directors and movers read them through
 * IServices during their update, and what they send back piles up in lists and counters for the
 * test to inspect. SpineFixture owns the double, so a test must not replace its contents while
 * directors are still alive.
 */
#pragma once
// Test doubles of the cameras' view of the game: players per view, bodies by world id, pause and
// cinematic flags, and recorded sounds, messages and active actions. The fixture installs them,
// starts from fresh cameras, views and directors, and puts the program's services back after.
#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraServices.h"
#include "game/render/device/views/eRenderViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace camspine {

class RecordingServices : public CameraAI::IServices {
public:
    bool FindPlayerForView(int view, CameraAI::ViewPlayer* out) override
    {
        auto it = players.find(view);
        if (it == players.end())
            return false;
        *out = it->second;
        return true;
    }
    bool GetBody(uint32_t worldId, CameraAI::BodyState* out) override
    {
        auto it = bodies.find(worldId);
        if (it == bodies.end())
            return false;
        *out = it->second;
        return true;
    }
    // A vehicle that was not registered gives 0, so tests must not use 0 as a real world id.
    uint32_t WorldIdOf(IVehicle* vehicle) override
    {
        auto it = vehicleIds.find(vehicle);
        return it != vehicleIds.end() ? it->second : 0;
    }
    bool IsGameplayPaused() override { return gameplayPaused; }
    bool IsPausedForSim() override { return simPaused; }
    int GameState() override { return gameState; }
    bool IceTakePending() override { return icePending; }
    bool StartIceTake(uint32_t target) override
    {
        (void)target;
        // The flag is not used up by a start; the test has to clear it to end the take.
        return icePending;
    }
    void SendSound(int number) override { sounds.push_back(number); }
    void PostGameplay(uint32_t type) override { posts.push_back(type); }
    void RecordActiveAction(int view, const CameraAI::ActionName& name) override
    {
        recorded.push_back(std::to_string(view) + ":" + (name.name != nullptr ? name.name : ""));
    }

    bool SegmentBlocked(const bVector3& from, const bVector3& to) override
    {
        // Casts are counted even when no blocked function is set. That case is tested because
        // calling an empty std::function throws.
        ++segmentCasts;
        return blocked ? blocked(from, to) : false;
    }
    bool GroundHeightNear(const bVector3& point, float* height) override
    {
        (void)point;
        if (!groundFound)
            return false;
        *height = groundHeight;
        return true;
    }
    bool RoadAhead(const bVector3& position, const bVector3& heading, float advance, bVector3 points[3]) override
    {
        (void)position, (void)heading;
        // The distance is recorded before the road check, so a test can read it even when no road
        // is placed.
        roadAdvances.push_back(advance);
        if (!roadPlaced)
            return false;
        for (int i = 0; i < 3; ++i)
            points[i] = road[i];
        return true;
    }
    uint32_t GameClock() override { return clock; }
    void HideHudElements() override { ++hudHides; }
    void RequestCameraCut() override { ++cameraCuts; }
    bool ShotEndRequested() override { return shotEnd; }
    void ApplyViewJiggle(int view, bMatrix4* matrix) override
    {
        (void)matrix;
        jiggledViews.push_back(view);
    }
    int GetRacers(Racer* out, int capacity) override
    {
        if (!raceStatus)
            return -1;
        // A capacity below the number of racers cuts the list short. A result of 0 means a race
        // without racers, while -1 means no race status at all.
        const int n = std::min(capacity, int(racers.size()));
        for (int i = 0; i < n; ++i)
            out[i] = racers[size_t(i)];
        return n;
    }

    // A player on `view` driving a car with `worldId` placed at `x` (render space, facing +x).
    void AddPlayer(int view, uint32_t worldId, float x = 0.0f)
    {
        players[view] = CameraAI::ViewPlayer{true, 0x1000u + worldId, worldId};
        PlaceBody(worldId, x);
    }
    void PlaceBody(uint32_t worldId, float x, float y = 0.0f)
    {
        // The whole body is replaced, not just its position: fields such as grounded go back to
        // their defaults. Set them after the last AddPlayer or PlaceBody call for that car, as
        // each call wipes them.
        CameraAI::BodyState body;
        bIdentityMatrix(&body.matrix);
        body.matrix.At(3, 0) = x;
        body.matrix.At(3, 1) = y;
        bodies[worldId] = body;
    }

    // A police car the cop cut can show: a vehicle with a body at (x, y).
    IVehicle* AddCop(uint32_t worldId, float x, float y = 0.0f)
    {
        // The pointer is just a distinct address to use as a map key. Ids that are equal modulo 8
        // share one: 60 and 68 both take slot 4, and the later call would take over the earlier
        // cop's entry.
        IVehicle* cop = reinterpret_cast<IVehicle*>(&copTags[worldId % 8]);
        vehicleIds[cop] = worldId;
        PlaceBody(worldId, x, y);
        return cop;
    }

    std::function<bool(const bVector3&, const bVector3&)> blocked;
    int segmentCasts = 0;
    bool groundFound = false;
    float groundHeight = 0.0f;
    bool roadPlaced = false;
    // In order: the point on the road, its left edge and its right edge.
    bVector3 road[3] = {};
    std::vector<float> roadAdvances;
    uint32_t clock = 0;
    int hudHides = 0;
    int cameraCuts = 0;
    bool shotEnd = false;
    std::vector<int> jiggledViews;
    bool raceStatus = false;
    std::vector<Racer> racers;

    std::map<int, CameraAI::ViewPlayer> players;
    int copTags[8] = {};
    std::map<uint32_t, CameraAI::BodyState> bodies;
    std::map<IVehicle*, uint32_t> vehicleIds;
    bool gameplayPaused = false, simPaused = false, icePending = false;
    int gameState = 6;
    std::vector<int> sounds;
    std::vector<uint32_t> posts;
    std::vector<std::string> recorded;
};

class SpineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CameraAI::Director::DeleteAll();
        RenderViews::ResetForTests();
        ResetAllCamerasForTests();
        CameraAI::SetNISExitBlend(0.0f);
        previous = CameraAI::InstallServices(&services);
    }
    void TearDown() override
    {
        // Directors go first, while the double is still installed, so that any service their
        // removal calls is this one and not the program's own.
        CameraAI::Director::DeleteAll();
        CameraAI::InstallServices(previous);
        RenderViews::ResetForTests();
        ResetAllCamerasForTests();
    }
    static const char* CurrentName(int view)
    {
        CameraAI::Director* d = CameraAI::Director::FindByView(view);
        // An empty string stands both for a view without a director and for a director that has no
        // action yet.
        return d != nullptr && d->GetCurrent() != nullptr ? d->GetCurrent()->GetName().name : "";
    }

    RecordingServices services;
    CameraAI::IServices* previous = nullptr;
};

} // namespace camspine
