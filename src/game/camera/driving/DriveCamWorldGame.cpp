// The driving camera's world answers from the running game. Camera code works in render space
// (z up); the world, the road network and the bodies in simulation space (y up).
#include "game/camera/driving/DriveCamWorld.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/services/FrameCounters.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/WRoadNav.h"
#include "game/world/public/WWorldRay.h"

#include <cmath>

namespace {

// Only reorders axes and flips a sign, with no offset or scale, so it serves positions, directions
// and velocities alike. Render (3, -1, 2) becomes (1, 2, 3), and DriveGameToRender turns it back.
bVector3 DriveGameToSim(const bVector3& r)
{
    return bVector3{-r.y, r.z, r.x};
}

bVector3 DriveGameToRender(const bVector3& s)
{
    return bVector3{s.z, -s.x, s.y};
}

class DriveGameRoadNav final : public DriveCamRoadNav {
public:
    DriveGameRoadNav()
    {
        mNav.SetCookieTrail(true);
        mNav.SetNavMode(4);
    }
    void Place(const bVector3& position, const bVector3& heading) override
    {
        // The heading is kept in simulation space because Advance passes it to the navigator again
        // on later calls.
        mHeading = DriveGameToSim(heading);
        mNav.PlaceAtPoint(DriveGameToSim(position), mHeading, false, 1.0f);
    }
    void Advance(float distance) override
    {
        // Zero, negative, NaN and infinite distances are ignored, as is a navigator that is not on
        // a road.
        if (mNav.IsValid() && distance > 0.0f && std::isfinite(distance))
            mNav.Advance(distance, mHeading);
    }
    bool OnRoad() const override { return mNav.IsValid(); }
    bool AtDeadEnd() const override { return mNav.IsDeadEnd(); }
    bVector3 Position() const override { return DriveGameToRender(mNav.GetPosition()); }
    bVector3 Direction() const override { return DriveGameToRender(mNav.GetForward()); }

private:
    WRoadNavWithCookies mNav;
    bVector3 mHeading{0.0f, 0.0f, 1.0f};
};

class DriveGameWorld final : public DriveCamWorld {
public:
    // Both ends are converted to simulation space and the hit is converted back. The caller may
    // pass a null hit to learn only whether something was struck; on a miss hit is left untouched.
    bool CastSegment(int kind, uint32_t option, const bVector3& from, const bVector3& to, DriveCamHit* hit) override
    {
        const bVector3 a = DriveGameToSim(from), b = DriveGameToSim(to);
        const bVector4 segment[2] = {{a.x, a.y, a.z, 1.0f}, {b.x, b.y, b.z, 1.0f}};
        WWorldRay ray(option, uint32_t(kind));
        WorldRayHit record;
        if (!ray.CastSegment(segment, &record, uint32_t(kind)))
            return false;
        if (hit != nullptr) {
            hit->point = DriveGameToRender(bVector3{record.point.x, record.point.y, record.point.z});
            hit->normal = DriveGameToRender(bVector3{record.normal.x, record.normal.y, record.normal.z});
        }
        return true;
    }
    bool GroundFaceHeight(const bVector3& probe, float* height) override
    {
        const bVector3 p = DriveGameToSim(probe);
        // mGround persists between calls and is updated for the new point before its height is
        // read. On any failure the caller's height is unchanged.
        if (!mGround.UpdateFace(p, true) || !mGround.FaceValid())
            return false;
        // The simulation's y is the render z, so the height needs no conversion.
        const float y = mGround.HeightAtPoint(p);
        if (!std::isfinite(y))
            return false;
        *height = y;
        return true;
    }
    DriveCamRoadNav* NewRoadNav() override { return new DriveGameRoadNav(); }
    int ObstacleCount() override { return CameraObstacles::Count(); }
    bool GetObstacle(int index, DriveCamObstacle* out) override
    {
        const IBody* body = static_cast<const IBody*>(CameraObstacles::At(index));
        if (body == nullptr)
            return false;
        bMatrix4 sim;
        body->GetTransform(&sim);
        const bVector3 side{sim.At(0, 0), sim.At(0, 1), sim.At(0, 2)};
        const bVector3 up{sim.At(1, 0), sim.At(1, 1), sim.At(1, 2)};
        const bVector3 forward{sim.At(2, 0), sim.At(2, 1), sim.At(2, 2)};
        const bVector3 at{sim.At(3, 0), sim.At(3, 1), sim.At(3, 2)};
        // Besides converting axes, this reorders the rows to forward, negated side, up and
        // position. An unrotated body gives forward (1, 0, 0), side (0, 1, 0) and up (0, 0, 1), so
        // identity stays identity.
        const bVector3 rows[4] = {DriveGameToRender(forward), DriveGameToRender(side) * -1.0f, DriveGameToRender(up),
                                  DriveGameToRender(at)};
        for (int r = 0; r < 4; ++r)
            out->matrix[r] = bVector4{rows[r].x, rows[r].y, rows[r].z, r == 3 ? 1.0f : 0.0f};
        bVector3 velocity{0.0f, 0.0f, 0.0f};
        body->GetLinearVelocity(&velocity);
        out->velocity = DriveGameToRender(velocity);
        // The half-extents are not reordered: they keep the body's lateral, vertical, longitudinal
        // order, while matrix rows 0 to 2 run longitudinal, lateral, vertical. Pair them by
        // meaning, not by index.
        body->GetHalfExtents(&out->halfExtents);
        return true;
    }
    int32_t DataInt(uint32_t key) override
    {
        int32_t value = 0;
        return Seam<IData>::Get().GetInt(int32_t(key), &value) ? value : 0;
    }
    int ViewLayoutMode() override { return RenderViews::CurrentMode(); }
    // Converts seconds to ticks and drops the fraction: 2.5 seconds gives 10000.
    uint32_t FrameClock() override { return uint32_t(GetFrameCounters().frameSeconds * 4000.0f); }

private:
    WWorldPos mGround{0.0f};
};

} // namespace

DriveCamWorld* DriveCamGameWorld()
{
    // Constructed at the first call, so the object exists even if another file's static
    // initialiser asks for it.
    static DriveGameWorld world;
    return &world;
}
