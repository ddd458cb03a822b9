/*
 * Answers ground and hit queries by casting rays into the physics world and taking the hit nearest
 * the start. The WWorldRay methods build on one helper, CastLong, which gives no hit when there is
 * no physics world. WWorldPos adds memory: it keeps the last triangle found, and a later query
 * over the same triangle can reuse it without a cast. FindFace refreshes that triangle,
 * FindSurface measures a point's distance from it, and HeightAtPoint reads its plane, so a face
 * must be found or set first.
 */
#include "game/world/public/WWorldRay.h"

#include "game/engine/sim/SurfaceData.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/hkSKDPhantoms.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/physics/hkSKDRay.h"
#include "game/physics/hkSKDWorldFixedBody.h"
#include "game/world/WCollider.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WGrid.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/collide/filter/hkpCollisionFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// The hit nearest the ray's start, or null.
const hkSKDRayHit* Nearest(const hkSKDRayHitCollector& collector)
{
    const hkSKDRayHit* best = nullptr;
    for (int i = 0; i < collector.GetHitCount(); ++i) {
        const hkSKDRayHit& h = collector.GetHit(i);
        // Strictly less, so of two hits at the same fraction the earlier one in the collector
        // wins.
        if (best == nullptr || h.fraction < best->fraction)
            best = &h;
    }
    return best;
}

// (v.x, v.y, v.z, 0) gathered in one register from three float loads (v is most often a point
// its caller has just written float by float) and stored whole, as the ray reads its ends whole.
void V4(const bVector3& v, hkVector4& out)
{
    const __m128 xy = _mm_unpacklo_ps(_mm_load_ss(&v.x), _mm_load_ss(&v.y));
    hkMathSse::store(out, _mm_movelh_ps(xy, _mm_load_ss(&v.z)));
}
bVector3 V3(const hkVector4& v) { return bVector3{v.v[0], v.v[1], v.v[2]}; }

// A long ray from `from` to `to` into the game's world: the nearest hit copied out.
bool CastLong(const bVector3& from, const bVector3& to, uint32_t filterInfo, hkSKDRayHit* out)
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr)
        return false;
    hkSKDLongRay ray(filterInfo, 0, hkSKDRayHitCollector::kAllTriangles);
    hkVector4 start, end;
    V4(from, start);
    V4(to, end);
    ray.SetSegment(start, end);
    ray.CastInWorld(world);
    const hkSKDRayHit* hit = Nearest(*ray.GetCollector());
    if (hit == nullptr)
        return false;
    *out = *hit;
    return true;
}

// A ray cast only against the collidables a collider's phantom holds, both ends first clamped
// into the phantom's box.
class WWorldPosRay final : public hkSKDRay {
public:
    WWorldPosRay(const hkSKDColliderPhantom* phantom, uint32_t filterInfo)
        : hkSKDRay(&fOwnCollector, filterInfo, 0), fPhantom(phantom)
    {
        fOwnCollector.SetCastingRay(this);
    }
    void OnSegmentChanged() override {}
    bool Cast() override
    {
        const hkAabb& box = fPhantom->GetBox();
        for (int i = 0; i < 3; ++i) {
            // Clamps axis by axis. With a box from 0 to 10 in y, a ray from 20 down to -740
            // becomes 10 to 0; a vertical ray stays vertical, since both ends share x and z.
            fStart.v[i] = std::max(std::min(fStart.v[i], box.m_max.v[i]), box.m_min.v[i]);
            fEnd.v[i] = std::max(std::min(fEnd.v[i], box.m_max.v[i]), box.m_min.v[i]);
        }
        hkpWorldRayCastInput input;
        input.m_from = fStart;
        input.m_to = fEnd;
        input.m_filterInfo = fFilterInfo;
        // Drops the hits of an earlier cast, which would otherwise count in the result below.
        fOwnCollector.ResetHits();
        CastRayAgainstOverlaps(*fPhantom, input, fOwnCollector);
        return fOwnCollector.GetHitCount() > 0;
    }

private:
    const hkSKDColliderPhantom* fPhantom;
    hkSKDRayHitCollector fOwnCollector;
};

const Attrib::Collection* DefaultSurface() { return SurfaceData::Default().GetCollection(); }

} // namespace

uint32_t WWorldRay::FilterInfoOfKind(uint32_t kind)
{
    uint32_t code = 6;
    if (kind == 1)
        code = 4;
    else if (kind == 2)
        code = 2;
    else if (kind == 35)
        code = 7;
    // The code goes in the top byte: kind 1 gives 0x04000002, and a kind not listed above gives
    // 0x06000002.
    return (code << 24) | 2u;
}

bool WWorldRay::GroundHeightBetween(const bVector3& from, const bVector3& to, float* height, bVector3* normal)
{
    hkSKDRayHit hit;
    // The nearest hit has to be a triangle. If something else lies in front of the ground the
    // query fails, and height and normal are left as they were.
    if (!CastLong(from, to, kGroundFilterInfo, &hit) || !hit.triangle)
        return false;
    *height = hit.point.v[1];
    if (normal != nullptr)
        *normal = V3(hit.normal);
    return true;
}

bool WWorldRay::GroundHeightBelow(const bVector3& point, float* height, bVector3* normal)
{
    return GroundHeightBetween(point, bVector3{point.x, point.y - 750.0f, point.z}, height, normal);
}

bool WWorldRay::GroundHeightNear(const bVector3& point, float* height, bVector3* normal)
{
    // Without a grid this answers false before any ray is cast.
    const WGridMaker* maker = WGridMaker::Existing();
    if (maker == nullptr || maker->Grid() == nullptr)
        return false;
    if (GroundHeightBetween(point, bVector3{point.x, point.y - 750.0f, point.z}, height, normal))
        return true;
    // Nothing below, so look upward from slightly under the point. For y = 10 the first ray runs
    // from 10 to -740 and this one from 8 to 1010, taking the lowest surface it meets.
    return GroundHeightBetween(bVector3{point.x, point.y - 2.0f, point.z}, bVector3{point.x, point.y + 1000.0f, point.z},
                               height, normal);
}

bool WWorldRay::CastSegment(const bVector4 segment[2], WorldRayHit* out, uint32_t kind)
{
    fKind = kind;
    const bVector3 start{segment[0].x, segment[0].y, segment[0].z};
    const bVector3 end{segment[1].x, segment[1].y, segment[1].z};
    hkSKDRayHit hit;
    if (CastLong(start, end, FilterInfoOfKind(kind), &hit)) {
        // A hit on neither a triangle nor a rigid body's owner stays kNothing and is handled as a
        // miss. A miss writes nothing to out, so the result then reflects the kind out held on
        // entry.
        uint8_t recorded = WorldRayHit::kNothing;
        if (hit.triangle)
            recorded = WorldRayHit::kWorldFace;
        else if (hit.owner != nullptr && hit.owner->GetOwnerKind() == ICollidableOwner::kRigidBody)
            recorded = WorldRayHit::kBody;
        if (recorded != WorldRayHit::kNothing) {
            out->point = bVector4{hit.point.v[0], hit.point.v[1], hit.point.v[2], 0};
            out->normal = bVector4{hit.normal.v[0], hit.normal.v[1], hit.normal.v[2], 0};
            const float dx = out->point.x - start.x, dy = out->point.y - start.y, dz = out->point.z - start.z;
            out->distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            out->pad = 0;
            out->kind = recorded;
            out->word = 0;
            out->values[0] = out->values[1] = out->values[2] = 0;
            if (recorded == WorldRayHit::kBody) {
                out->object = hit.owner->GetPart();
                out->body = hit.owner->GetOwnerBody();
            }
        }
    }
    return out->kind != WorldRayHit::kNothing;
}

// ---- WWorldPos ----

float TriangleEdgeSide(const bVector3& a, const bVector3& b, const bVector3& q)
{
    // Cross product in the xz plane; y plays no part. Its sign tells the side of the line through
    // a and b, and 0 means on it: a = (0, 0), b = (1, 0), q = (0, 1) in x and z gives -1.
    return (q.z - b.z) * (a.x - b.x) - (a.z - b.z) * (q.x - b.x);
}

bool SegmentPlaneIntersect(const bVector3& p0, const bVector3& p1, const bVector3& planePoint, const bVector3& n,
                           bVector3* out, float* t)
{
    const bVector3 d = p1 - p0;
    const float g = n.x * d.x + n.y * d.y + n.z * d.z;
    // A segment parallel to the plane leaves out and t unwritten. Otherwise both are set, even
    // when the result is false because t lies outside 0 to 1.
    if (g == 0.0f)
        return false;
    const bVector3 w = planePoint - p0;
    *t = (n.x * w.x + n.y * w.y + n.z * w.z) / g;
    *out = p0 + d * *t;
    return *t >= 0.0f && *t <= 1.0f;
}

// Serial 0 exempts the face from the pack check in FindFace, so a face set by hand stays usable
// while the point is inside it.
void WWorldPos::SetFace(const bVector3& a, const bVector3& b, const bVector3& c, const bVector3& normal)
{
    fA = a, fB = b, fC = c, fNormal = normal;
    fFaceValid = 1;
    fHit = 1;
    fPackSection = 0;
    fPackSerial = 0;
}

// Returns whether a cast was made, not whether ground was found: false means the old face was
// kept, and after true the caller has to look at fFaceValid.
bool WWorldPos::FindFace(WCollider* collider, const bVector3& point, bool reuse)
{
    const bVector3 q{point.x, point.y + fLift, point.z};
    if (fFaceValid && fHit) {
        const float e1 = TriangleEdgeSide(fA, fB, q), e2 = TriangleEdgeSide(fB, fC, q), e3 = TriangleEdgeSide(fC, fA, q);
        // Three edge tests of the same sign put the point inside, whichever way the triangle is
        // wound.
        const bool inside = (e1 <= 0 && e2 <= 0 && e3 <= 0) || (e1 > 0 && e2 >= 0 && e3 >= 0);
        // A face from a road pack that is no longer loaded must be looked up again, even with the
        // point still inside it.
        const bool groundKept = fPackSerial == 0 || WCollisionAssets::IsPackLoaded(fPackSection, fPackSerial);
        if (inside && reuse && groundKept)
            return false;
    }
    // Clears the flag but not the vertices and normal, which FindSurface may fall back on after a
    // miss.
    fFaceValid = 0;
    const bVector3 below{q.x, q.y - 750.0f, q.z};
    hkSKDRayHit hit;
    bool found = false;
    // With a phantom the ray tests just the collidables it holds; a miss there does not go on to
    // the whole world.
    if (collider != nullptr && collider->GetPhantom() != nullptr) {
        WWorldPosRay ray(collider->GetPhantom(), WWorldRay::kGroundFilterInfo);
        hkVector4 start, end;
        V4(q, start);
        V4(below, end);
        ray.SetSegment(start, end);
        if (ray.Cast()) {
            hit = *Nearest(*ray.GetCollector());
            found = true;
        }
    } else {
        found = CastLong(q, below, WWorldRay::kGroundFilterInfo, &hit);
    }
    if (!found)
        return true;
    // Five bits from bit 19 up, so 0 to 31: filter info 0x00180000 gives index 3.
    fSurfaceIndex = int16_t((hit.filterInfo >> 19) & 0x1F);
    fFaceValid = 1;
    fA = V3(hit.vertices[0]);
    // The second and third vertices change places, which reverses the winding of the ray's
    // triangle.
    fB = V3(hit.vertices[2]);
    fC = V3(hit.vertices[1]);
    fNormal = V3(hit.normal);
    fSurface = DefaultSurface();
    fPackSection = 0;
    fPackSerial = 0;
    if (hit.owner != nullptr && hit.owner->GetOwnerKind() == ICollidableOwner::kWorld) {
        if (const auto* body = dynamic_cast<const hkSKDWorldFixedBody*>(hit.owner)) {
            fPackSection = body->GetPlacement().packSection;
            fPackSerial = body->GetPlacement().packSerial;
        }
    }
    if (hit.owner != nullptr) {
        if (const Attrib::Collection* s = SurfaceData::Find(hit.owner->GetSurface(uint32_t(fSurfaceIndex))))
            fSurface = s;
    }
    // For a hit that is no triangle the face is valid but not reusable, so the next call casts
    // again.
    fHit = hit.triangle ? 1 : 0;
    return true;
}

bool WWorldPos::FindSurface(const bVector3& point, bVector3* normal, bool reuse, WCollider* collider, bool strict)
{
    // Read before FindFace, which clears the flag when it casts.
    const bool hadFace = fFaceValid != 0;
    const bool cast = FindFace(collider, point, reuse);
    if (!fFaceValid) {
        fSurface = DefaultSurface();
        // A non-strict caller that had a face before keeps using its old plane after a miss, with
        // the default surface.
        if (strict || !hadFace) {
            fDistance = 0;
            return false;
        }
        fFaceValid = 1;
    }
    // A reused face leaves the caller's normal untouched.
    if (cast && normal != nullptr)
        *normal = fNormal;
    // Signed distance along the normal, taken from the point itself without the lift FindFace
    // adds.
    const bVector3 d = point - fA;
    fDistance = d.x * fNormal.x + d.y * fNormal.y + d.z * fNormal.z;
    return true;
}

float WWorldPos::HeightAtPoint(const bVector3& point) const
{
    if (!fFaceValid)
        return 0.0f;
    if (fNormal.y == 0.0f)
        return fA.y;
    // Solves the plane equation for y. With fA = (0, 5, 0), normal (0.6, 0.8, 0) and x = 4 the
    // height is 5 - 2.4 / 0.8 = 2. The test above keeps a vertical face from dividing by zero.
    return fA.y - ((point.z - fA.z) * fNormal.z + (point.x - fA.x) * fNormal.x) / fNormal.y;
}
