/*
 * Replaces the driving camera's view of the world with plain fields and callbacks that a test
 * sets, and builds the attribute pack the camera reads its settings from. The fixture installs the
 * recording world, resets the shared corner state and loads the pack; a test then places the car
 * through the anchor, builds a mover and inspects its matrices or the world's counters. Vault,
 * corner state and installed world are global, so set-up and tear-down order matters: tuning is
 * released before the vault is unloaded, and the previous world is put back at the end. Loading
 * again inside a test replaces the whole pack.
 */
#pragma once
// Test doubles of the driving camera's world (ground, casts, avoided bodies, a straight road, data
// integers, layout, cut notices, frame clock), the demo camera settings loaded as vault "db" with
// car_visuals collections "test_car" and "quiet_car", and a fixture that installs them with the spine's
// recording services on fresh cameras and views.
#include "demo/DemoCamera.h"
#include "game/camera/driving/CameraBehaviour.h"
#include "game/camera/driving/CameraSettings.h"
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/driving/DrivingCameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/camera/spine/CameraSpineTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace drivecamtest {

// A straight road along the x axis at y = roadY.
class LineRoad : public DriveCamRoadNav {
public:
    // The counter belongs to the world and must outlive the road; it adds up placements over all
    // roads the world hands out.
    explicit LineRoad(int* placements, float roadY) : mPlacements(placements), mRoadY(roadY) {}
    void Place(const bVector3& position, const bVector3& heading) override
    {
        ++*mPlacements;
        // Snaps sideways onto the road line and keeps x and height.
        mPosition = bVector3{position.x, mRoadY, position.z};
        // A heading with no x part counts as travelling towards +x.
        mDirection = heading.x >= 0.0f ? 1.0f : -1.0f;
        mOnRoad = true;
    }
    // Moves along the direction chosen by the last Place, so a positive distance lowers x when
    // that heading pointed towards -x.
    void Advance(float distance) override { mPosition.x += distance * mDirection; }
    // False until the first Place.
    bool OnRoad() const override { return mOnRoad; }
    bool AtDeadEnd() const override { return false; }
    bVector3 Position() const override { return mPosition; }
    bVector3 Direction() const override { return bVector3{mDirection, 0.0f, 0.0f}; }

private:
    int* mPlacements;
    float mRoadY;
    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    float mDirection = 1.0f;
    bool mOnRoad = false;
};

// Answers the camera's questions from its public fields and counts casts and data reads. With the
// defaults there is flat ground at 0, no road, no obstacles, and casts hit nothing.
class RecordingWorld : public DriveCamWorld {
public:
    bool CastSegment(int kind, uint32_t option, const bVector3& from, const bVector3& to, DriveCamHit* hit) override
    {
        // Counted even when no cast callback is set.
        ++casts;
        return cast ? cast(kind, option, from, to, hit) : false;
    }
    bool GroundFaceHeight(const bVector3& probe, float* height) override
    {
        if (!hasGround)
            return false;
        *height = ground ? ground(probe) : groundHeight;
        return true;
    }
    // Ownership passes to the caller. Without a road the result is null.
    DriveCamRoadNav* NewRoadNav() override { return hasRoad ? new LineRoad(&navPlacements, roadY) : nullptr; }
    int ObstacleCount() override { return int(obstacles.size()); }
    bool GetObstacle(int index, DriveCamObstacle* out) override
    {
        if (index < 0 || index >= int(obstacles.size()))
            return false;
        *out = obstacles[size_t(index)];
        return true;
    }
    int32_t DataInt(uint32_t key) override
    {
        ++dataReads;
        // A lookup that doesn't insert: keys no test has set read as 0, and the map stays as the
        // test left it.
        auto it = ints.find(key);
        return it != ints.end() ? it->second : 0;
    }
    int ViewLayoutMode() override { return layout; }
    bool GroundLimit(int view) override
    {
        (void)view;
        return groundLimit;
    }
    // Separate from the services' clock; a test that needs both in step advances both.
    uint32_t FrameClock() override { return frameClock; }

    std::function<bool(int, uint32_t, const bVector3&, const bVector3&, DriveCamHit*)> cast;
    int casts = 0;
    bool hasGround = true;
    float groundHeight = 0.0f;
    std::function<float(const bVector3&)> ground;
    bool hasRoad = false;
    float roadY = 0.0f;
    int navPlacements = 0;
    std::vector<DriveCamObstacle> obstacles;
    std::map<uint32_t, int32_t> ints;
    int dataReads = 0;
    int layout = 0;
    bool groundLimit = false;
    uint32_t frameClock = 0;
};

inline uint32_t K(const char* name)
{
    return Attrib::StringToKey(name);
}

// The demo camera classes plus the test's own collections, a car_visuals collection "test_car"
// with the demo's point-of-view references and "quiet_car", whose point of view 2 is "cam_quiet".
inline std::vector<uint8_t> CameraPack(const std::vector<nrtools::DemoCameraClass>& extra = {})
{
    nrtools::VaultWriter w("db");
    // Type names with their stored sizes. A reference takes 12 bytes, which matches the three
    // 32-bit words written for "Pov2" below.
    std::vector<std::pair<std::string, uint32_t>> types = {
        {"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Curve", nrtools::VaultWriter::kStoredCurveSize}};
    for (const auto& t : nrtools::DemoCameraTypes())
        types.push_back(t);
    w.AddDatabase(32, 64, types);
    std::vector<nrtools::DemoCameraClass> classes = nrtools::DemoCameraData();
    // Extra collections join the demo class of the same name, and a class the demo lacks is added
    // whole. Passing {"camera", {c}} therefore keeps the demo's cameras and adds c.
    for (const nrtools::DemoCameraClass& e : extra) {
        bool merged = false;
        for (nrtools::DemoCameraClass& c : classes)
            if (c.name == e.name) {
                c.collections.insert(c.collections.end(), e.collections.begin(), e.collections.end());
                merged = true;
            }
        if (!merged)
            classes.push_back(e);
    }
    nrtools::AddDemoCameraClasses(w, classes);
    nrtools::VaultClass visuals;
    visuals.key = DriveCamKeys::kCarVisualsClass;
    visuals.collectionSlots = 4;
    w.AddClass(visuals);
    for (const char* name : {"default", "test_car", "quiet_car"}) {
        nrtools::VaultCollection c;
        c.key = K(name);
        c.classKey = DriveCamKeys::kCarVisualsClass;
        // "default" gets no point-of-view references, so a car that falls back to it reads the
        // "default" camera in every view.
        if (std::string(name) == "test_car")
            nrtools::AddDemoCarVisualsPovNodes(w, c.nodes);
        if (std::string(name) == "quiet_car") {
            // Point of view 2 on the test's camera "cam_quiet".
            const uint32_t ref[3] = {DriveCamKeys::CameraClass(), K("cam_quiet"), 0};
            c.nodes.push_back({K("Pov2"), w.AddData(ref, sizeof ref), K("Attrib::RefSpec"), 0x00});
        }
        w.AddCollection(c);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class DriveCamFixture : public camspine::SpineFixture {
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the spine's services are in place for
        // the whole life of the driving camera's data.
        camspine::SpineFixture::SetUp();
        // Remembers the world that was installed, so TearDown can restore it before this fixture's
        // own world is destroyed.
        previousWorld = InstallDriveCamWorld(&world);
        DriveCamCornerState() = DriveCamCorners{};
        Load();
    }
    void TearDown() override
    {
        // Tuning goes before the vault whose data it was read from.
        DCReleaseTuning();
        attribtest::UnloadDbVault();
        InstallDriveCamWorld(previousWorld);
        camspine::SpineFixture::TearDown();
    }
    void Load(const std::vector<nrtools::DemoCameraClass>& extra = {})
    {
        DCReleaseTuning();
        attribtest::UnloadDbVault();
        // Assigned after the unload, because overwriting the member discards the bytes of the
        // previous pack.
        pack = CameraPack(extra);
        ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    // A car at `position` facing +x at `speed` m/s along its forward axis.
    void PlaceCar(const bVector3& position, float speed = 0.0f)
    {
        // Identity makes the first row, the car's forward axis, point along +x.
        bIdentityMatrix(&anchor.mOrientation);
        anchor.mPosition = position;
        anchor.mVelocity = bVector3{speed, 0.0f, 0.0f};
        // The speed is a magnitude; a negative argument shows up in the velocity alone.
        anchor.mSpeed = std::fabs(speed);
        anchor.mWorldID = 7;
        anchor.mGrounded = true;
    }
    static bVector3 EyeOf(const bMatrix4& m)
    {
        bMatrix4 inverse;
        // A view matrix maps world to camera, so the translation row of its inverse is the eye in
        // world space. The rigid inverse holds for a rotation with a translation, without scaling.
        bInvertRigidMatrix(&inverse, &m);
        return bVector3{inverse[3].x, inverse[3].y, inverse[3].z};
    }

    RecordingWorld world;
    DriveCamWorld* previousWorld = nullptr;
    CameraAnchor anchor;
    std::vector<uint8_t> pack;
};

} // namespace drivecamtest
