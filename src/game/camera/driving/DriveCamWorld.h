#pragma once
// What the driving camera asks of the world and the game beyond the camera services: segment
// casts with their hit, the ground face under a point, a road navigator it keeps between frames,
// the avoided bodies with their boxes, the followed car's model frame, the data layer's integers,
// the view layout and ground-limit flag, the camera-cut notice and the frame clock. The program
// installs the game's answers (DriveCamWorldGame.cpp); tests install a double. All positions are
// in render space (z up).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// A road navigator that the camera keeps: placed on the road nearest a point, advanced along it.
class DriveCamRoadNav {
public:
    virtual ~DriveCamRoadNav() = default;
    // Places the navigator on the road nearest `position`, heading along `heading`.
    virtual void Place(const bVector3& position, const bVector3& heading) = 0;
    // Moves it `distance` metres along the road.
    virtual void Advance(float distance) = 0;
    virtual bool OnRoad() const = 0;
    virtual bool AtDeadEnd() const = 0;
    virtual bVector3 Position() const = 0;
    // The road's direction at the navigator's point.
    virtual bVector3 Direction() const = 0;
};

// One avoided body: its world matrix (rows 0-2 the axes, row 3 the position), its velocity and
// its half-extents (lateral, vertical, longitudinal in its model axes).
struct DriveCamObstacle {
    bMatrix4 matrix{};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    bVector3 halfExtents{0.0f, 0.0f, 0.0f};
};

struct DriveCamHit {
    bVector3 point{0.0f, 0.0f, 0.0f};
    bVector3 normal{0.0f, 0.0f, 1.0f};
};

class DriveCamWorld {
public:
    virtual ~DriveCamWorld() = default;
    // A world segment cast (collision kind and option word as the game's ray casts take them).
    virtual bool CastSegment(int kind, uint32_t option, const bVector3& from, const bVector3& to, DriveCamHit* hit)
    {
        (void)kind, (void)option, (void)from, (void)to, (void)hit;
        return false;
    }
    // Gathers the world geometry around the point for the following queries.
    virtual void Gather(const bVector3& centre, float radius) { (void)centre, (void)radius; }
    // The ground face under (x, y) found from height `probeZ` down: its height at (x, y).
    virtual bool GroundFaceHeight(const bVector3& probe, float* height) { (void)probe, (void)height; return false; }
    // A new road navigator (owned by the caller; null when there is no road network).
    virtual DriveCamRoadNav* NewRoadNav() { return nullptr; }
    // The avoided bodies, in list order.
    virtual int ObstacleCount() { return 0; }
    virtual bool GetObstacle(int index, DriveCamObstacle* out) { (void)index, (void)out; return false; }
    // The followed car's model frame as its render interface reports it (false: none).
    virtual bool CarModelFrame(uint32_t worldId, bMatrix4* out) { (void)worldId, (void)out; return false; }
    // The data layer's integer (0 when unset).
    virtual int32_t DataInt(uint32_t key) { (void)key; return 0; }
    // The view layout mode (3 and 5 are the split screens).
    virtual int ViewLayoutMode() { return 0; }
    // The view's ground-limit flag.
    virtual bool GroundLimit(int view) { (void)view; return false; }
    // The 4000 Hz tick count of accumulated frame time.
    virtual uint32_t FrameClock() { return 0; }
};

DriveCamWorld& DriveCam();
// Installs `world` (null: the game's answers) and returns what was installed.
DriveCamWorld* InstallDriveCamWorld(DriveCamWorld* world);
