// The driving corridor the AI steers through: where the vehicle is in the cookie trail, the
// corridor sample at the vehicle, the funnel walk that finds the corner to steer round, and the
// curvature queries.
#include "game/ai/public/AIInterfaces.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadCorridor.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

namespace {

// The working copy of the trail the corridor update narrows, smooths and hands to the AI
// (indexed like the trail; one for the process, as the simulation updates one car at a time).
WRoadCookie gWork[kCookieCapacity];

float Cross2(float ax, float az, float bx, float bz)
{
    return ax * bz - az * bx;
}

float Length2(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

// p's distance outside the cookie's edges (negative inside).
float Outside(const WRoadCookie& c, float x, float z)
{
    const float lateral = c.Lateral(x, z);
    return std::max(lateral - c.rightOffset, c.leftOffset - lateral);
}

template <class Get>
int FindCrossed(const bVector3& p, int count, Get&& cookie)
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < count; ++i) {
        const WRoadCookie& c = cookie(i);
        if (!(c.Along(p.x, p.z) < 0.0f))
            continue;
        if (i > 0 && cookie(i - 1).Along(p.x, p.z) < 0.0f)
            continue;
        const float d = Length2(p.x - c.centre[0], p.z - c.centre[2]);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

struct VehicleState {
    bVector3 position;
    bVector3 velocity;
    bVector3 forward;
};

bool ReadVehicle(IVehicleAI* ai, VehicleState* out)
{
    ISimable* simable = ai ? ai->GetSimable() : nullptr;
    IRigidBody* body = simable ? simable->GetRigidBody() : nullptr;
    if (!body || !body->GetPosition())
        return false;
    out->position = *body->GetPosition();
    const bVector3* v = body->GetLinearVelocity();
    out->velocity = v ? *v : bVector3{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&out->forward);
    return true;
}

} // namespace

WRoadCookie* WRoadCorridorWork()
{
    return gWork;
}

void WRoadNav::SetVehicle(IVehicleAI* vehicle)
{
    mVehicle = vehicle;
    RefreshWidth();
}

void WRoadNav::RefreshWidth()
{
    mWidth = 1.0f;
    ISimable* simable = mVehicle ? mVehicle->GetSimable() : nullptr;
    if (IRigidBody* body = simable ? simable->GetRigidBody() : nullptr) {
        bVector3 d{};
        body->GetDimensions(&d);
        // The body answers half extents: the width the corridor works with is the body's half
        // width, so the lane snap keeps the car's side 0.4 m inside the band of lanes, the clearance
        // beside an obstacle leaves 0.4 m between the two sides and the straight-line tube is the
        // car's own width.
        if (d.x > 0.0f)
            mWidth = d.x;
    }
}

int WRoadNav::FindCrossedCookie(const bVector3& point, const WRoadCookie* cookies, int count)
{
    if (!cookies || count <= 0)
        return -1;
    return FindCrossed(point, std::min(count, kCookieCapacity), [&](int i) -> const WRoadCookie& { return cookies[i]; });
}

bool WRoadNav::IsGoalOnTrail(int segment, bool fromStart) const
{
    if (!mTrail)
        return false;
    for (int i = fromStart ? 0 : mCurrentCookie; i < mTrail->count; ++i)
        if ((mTrail->At(i).segment & 0x7fff) == (segment & 0x7fff))
            return true;
    return false;
}

bool WRoadNav::IsPointInCorridor(const bVector3& point, float margin) const
{
    if (!mTrail || mCurrentCookie >= mTrail->count)
        return false;
    const int first = mCurrentCookie;
    if (mTrail->At(first).Along(point.x, point.z) < 0.0f)
        return false; // behind the current cookie
    const int crossed =
        FindCrossed(point, mTrail->count - first, [&](int i) -> const WRoadCookie& { return mTrail->At(first + i); });
    if (crossed < 0)
        return false;
    const WRoadCookie& c = mTrail->At(first + crossed);
    if (std::fabs(point.y - c.centre[1]) > 5.0f)
        return false;
    const float lateral = c.Lateral(point.x, point.z);
    return lateral >= c.leftOffset - margin && lateral <= c.rightOffset + margin;
}

void WRoadNav::UpdateCorridorSample(const bVector3& p)
{
    if (!mTrail || mTrail->count == 0)
        return;
    const WRoadCookieTrail& trail = *mTrail;
    mCurrentCookie = std::clamp(mCurrentCookie, 0, trail.count - 1);
    const float allowance = mNavMode == kNavTraffic ? 1.5f : 1.0f;
    const float cap = mNavMode == kNavTraffic ? 4.0f : 8.0f;
    float f = 2.0f;
    for (int i = mCurrentCookie; i < trail.count; ++i) {
        const WRoadCookie& c = trail.At(i);
        const float along = c.Along(p.x, p.z);
        if (along >= 0.0f) {
            mCurrentCookie = i;
            f = std::min(cap, f + 2.0f * std::max(0.0f, Outside(c, p.x, p.z) + allowance));
        } else if (-along > f) {
            break;
        }
    }
    const WRoadCookie& cur = trail.At(mCurrentCookie);
    const float e = cur.Along(p.x, p.z);
    WRoadCookie s = cur;
    if (mCurrentCookie + 1 < trail.count) {
        const WRoadCookie& next = trail.At(mCurrentCookie + 1);
        const float sum = e + std::fabs(next.Along(p.x, p.z));
        const float r = sum <= 0.001f ? 0.0f : std::clamp(e / sum, 0.0f, 1.0f);
        auto mix = [r](float a, float b) { return a + (b - a) * r; };
        for (int k = 0; k < 2; ++k) {
            s.left[k] = mix(cur.left[k], next.left[k]);
            s.right[k] = mix(cur.right[k], next.right[k]);
            s.forward[k] = mix(cur.forward[k], next.forward[k]);
        }
        const float len = std::max(1e-6f, Length2(s.forward[0], s.forward[1]));
        s.forward[0] /= len;
        s.forward[1] /= len;
        s.leftOffset = mix(cur.leftOffset, next.leftOffset);
        s.rightOffset = mix(cur.rightOffset, next.rightOffset);
        for (int k = 0; k < 3; ++k)
            s.centre[k] = mix(cur.centre[k], next.centre[k]);
        s.fraction = mix(cur.fraction, next.fraction);
        s.curvature = mix(cur.curvature, next.curvature);
        if ((cur.segment & 0x7fff) == (next.segment & 0x7fff) && cur.segment == next.segment) {
            s.t = uint16_t(std::lround(mix(float(cur.t), float(next.t))));
        } else {
            // Across a segment change: the nearer cookie's segment and t.
            s.segment = r < 0.5f ? cur.segment : next.segment;
            s.t = r < 0.5f ? cur.t : next.t;
        }
    } else {
        // Beyond the newest cookie: carried on along its direction.
        const float dx = cur.forward[0] * e, dz = cur.forward[1] * e;
        s.left[0] += dx;
        s.left[1] += dz;
        s.right[0] += dx;
        s.right[1] += dz;
        s.centre[0] += dx;
        s.centre[2] += dz;
    }
    mSample = s;
    mSampleMargin = mWidth + Outside(s, p.x, p.z);
}

int WRoadNav::UpdateCorridor(bool avoidObstacles, bool smooth)
{
    mAvoidMode = smooth;
    mRoadCorner = mObstacleCorner = false;
    mObstacleSpeed = 0.0f;
    mObstacleAhead.valid = false;
    VehicleState vehicle;
    if (!mVehicle || !mTrail || mTrail->count == 0 || !ReadVehicle(mVehicle, &vehicle))
        return 0;
    const bVector3& V = vehicle.position;
    UpdateCorridorSample(V);
    const int count = mTrail->count;
    // In a zone a traffic vehicle plans from two cookies further on, this update only: the current
    // cookie stays the first one the vehicle has not passed, so a vehicle standing still keeps it
    // rather than walking it on to the trail's head.
    const int cur = mNavMode == kNavTraffic && mVehicle->IsInZone() ? std::min(count - 1, mCurrentCookie + 2) : mCurrentCookie;
    for (int i = cur; i < count; ++i)
        gWork[i] = mTrail->At(i);

    if (avoidObstacles)
        AvoidObstacles(gWork, count, cur);

    if (smooth) {
        const bool fullSolve = (mAvoidanceCount & 1) != 0;
        ++mAvoidanceCount;
        mWindowStart = std::min(count, cur + 1);
        // The vehicle's direction of motion starts the polyline.
        float dx = vehicle.velocity.x, dz = vehicle.velocity.z;
        if (Length2(dx, dz) < 0.01f) {
            dx = vehicle.forward.x;
            dz = vehicle.forward.z;
        }
        float len = Length2(dx, dz);
        if (len < 1e-6f) {
            dx = 1.0f;
            dz = 0.0f;
            len = 1.0f;
        }
        WRoadCorridorSmooth(gWork + mWindowStart, count - mWindowStart, V.x, V.z, dx / len, dz / len, fullSolve);
        for (int i = mWindowStart; i < count; ++i) {
            WRoadCookie& t = mTrail->At(i);
            const WRoadCookie& w = gWork[i];
            const float width = t.Width();
            const float across = t.Lateral(w.PlannedX(), w.PlannedZ()) - t.leftOffset;
            t.fraction = width != 0.0f ? std::clamp(across / width, 0.0f, 1.0f) : 0.0f;
        }
        mSteerTarget = mLookTarget = mPosition;
        mRoadCorner = mObstacleCorner = false;
    } else {
        // The funnel walk: a wedge from the vehicle through the cookies' edges (the left edge lies
        // on the negative side of the lateral axis, so inside the wedge both cross products with
        // its sides are negative), starting at the
        // first cookie ahead of the vehicle (the current one lies just behind it once passed).
        int from = cur;
        while (from < count - 1 && !(gWork[from].Along(V.x, V.z) < 0.0f))
            ++from;
        const WRoadCookie& first = gWork[from];
        float lx = first.left[0] - V.x, lz = first.left[1] - V.z;
        float rx = first.right[0] - V.x, rz = first.right[1] - V.z;
        int leftOwner = from, rightOwner = from, lastVisible = from;
        int corner = -1;
        float cx = 0.0f, cz = 0.0f;
        for (int i = from + 1; i < count && !(Cross2(lx, lz, rx, rz) > 0.0f); ++i) {
            const WRoadCookie& c = gWork[i];
            const float ilx = c.left[0] - V.x, ilz = c.left[1] - V.z;
            const float irx = c.right[0] - V.x, irz = c.right[1] - V.z;
            if (Cross2(lx, lz, ilx, ilz) < 0.0f && Cross2(ilx, ilz, rx, rz) < 0.0f) {
                lx = ilx;
                lz = ilz;
                leftOwner = i;
            }
            if (Cross2(lx, lz, irx, irz) < 0.0f && Cross2(irx, irz, rx, rz) < 0.0f) {
                rx = irx;
                rz = irz;
                rightOwner = i;
            }
            float tx, tz;
            if (i == count - 1) {
                tx = mPosition.x - V.x;
                tz = mPosition.z - V.z;
            } else {
                tx = c.centre[0] - V.x;
                tz = c.centre[2] - V.z;
            }
            if (Cross2(lx, lz, tx, tz) > 0.0f) {
                corner = leftOwner;
                cx = lx;
                cz = lz;
            } else if (Cross2(tx, tz, rx, rz) > 0.0f) {
                corner = rightOwner;
                cx = rx;
                cz = rz;
            } else {
                lastVisible = i;
            }
        }
        if (lastVisible != count - 1 && corner >= 0) {
            const WRoadCookie& k = gWork[corner];
            mSteerTarget = {V.x + cx, k.centre[1], V.z + cz};
            const bool narrowed = (k.flags & kCookieNarrowed) != 0;
            mRoadCorner = !narrowed;
            mObstacleCorner = narrowed;
            float ux = mSteerTarget.x - mPosition.x, uz = mSteerTarget.z - mPosition.z;
            float ul = Length2(ux, uz);
            ux = ul > 0.0f ? ux / ul : 0.0f;
            uz = ul > 0.0f ? uz / ul : 0.0f;
            const float toTarget = Length2(cx, cz);
            const float gx = toTarget > 0.0f ? cx / toTarget : 0.0f, gz = toTarget > 0.0f ? cz / toTarget : 0.0f;
            float yx = gx + ux, yz = gz + uz;
            const float yl = Length2(yx, yz);
            yx = yl > 0.0f ? yx / yl : 0.0f;
            yz = yl > 0.0f ? yz / yl : 0.0f;
            const float width = k.Width();
            float D = std::min(width, (ux * yx + uz * yz) * toTarget);
            if (mObstacleCorner) {
                const float s = vehicle.velocity.x * gx + vehicle.velocity.z * gz;
                const float k2 = 2.0f * s <= 1e-6f ? 0.0f : 2.0f * std::clamp((s - mObstacleSpeed) / (2.0f * s), 0.0f, 1.0f);
                D = std::min(width, D * k2);
            }
            mLookTarget = {mSteerTarget.x + yx * D, mSteerTarget.y, mSteerTarget.z + yz * D};
        }
        if (!mObstacleCorner)
            mObstacleSpeed = 0.0f;
    }
    return mVehicle->SetCookieTrail(gWork, count, cur);
}

float WRoadNav::GetPathCurvatureAhead(const bVector3& velocity) const
{
    if (!mTrail || mTrail->count - mWindowStart < 2)
        return 0.0f;
    const WRoadCookieTrail& trail = *mTrail;
    const float s0 = std::max(bLength(&velocity) / 4.0f, 1.0f);
    float s = 0.0f, previous = 0.0f, best = 0.0f;
    for (int i = std::max(0, mWindowStart); i + 2 < trail.count; ++i) {
        const WRoadCookie& a = trail.At(i);
        const WRoadCookie& b = trail.At(i + 1);
        const WRoadCookie& c = trail.At(i + 2);
        const float abx = b.PlannedX() - a.PlannedX(), abz = b.PlannedZ() - a.PlannedZ();
        const float bcx = c.PlannedX() - b.PlannedX(), bcz = c.PlannedZ() - b.PlannedZ();
        const float ab = Length2(abx, abz), bc = Length2(bcx, bcz);
        const float ac = Length2(c.PlannedX() - a.PlannedX(), c.PlannedZ() - a.PlannedZ());
        const float k = 2.0f * Cross2(abx, abz, bcx, bcz) / std::max(ab * bc * ac, 0.001f);
        s += 0.5f * (ab + bc);
        const float w = s0 / std::max(s, s0);
        const float value = 0.5f * (k + previous) * w * w;
        previous = k;
        if (std::fabs(value) > std::fabs(best))
            best = value;
    }
    return best * 0.72f;
}

float WRoadNav::GetSteeringCurvature(const bVector3& position, const bVector3& velocity) const
{
    if (!mTrail || mTrail->count == 0)
        return 0.0f;
    // The target term.
    const float vl = Length2(velocity.x, velocity.z);
    const float vx = vl > 0.0f ? velocity.x / vl : 0.0f, vz = vl > 0.0f ? velocity.z / vl : 0.0f;
    float ax = mLookTarget.x - position.x, az = mLookTarget.z - position.z;
    const float distance = Length2(ax, az);
    ax = distance > 0.0f ? ax / distance : 0.0f;
    az = distance > 0.0f ? az / distance : 0.0f;
    float bx = mPosition.x - mLookTarget.x, bz = mPosition.z - mLookTarget.z;
    const float bl = Length2(bx, bz);
    bx = bl > 0.0f ? bx / bl : 0.0f;
    bz = bl > 0.0f ? bz / bl : 0.0f;
    const float reach = std::max(distance, 12.0f);
    // The cross products are the vertical (y up) parts of direction x velocity, a.z v.x - a.x v.z:
    // positive when the target lies to the left of the way the car moves, as the lane's and the
    // cookies' curvature is positive in a left turn, so the two terms agree in a turn.
    const float target = 0.5f * (Cross2(vx, vz, ax, az) / reach + Cross2(vx, vz, bx, bz) / reach);
    // The trail term.
    const WRoadCookieTrail& trail = *mTrail;
    const float s0 = 0.5f * bLength(&velocity);
    float s = 0.0f, best = 0.0f;
    for (int i = std::max(0, mCurrentCookie); i < trail.count; ++i) {
        const WRoadCookie& c = trail.At(i);
        const float previous = i > 0 ? trail.At(i - 1).curvature : c.curvature;
        if (i > mCurrentCookie)
            s += c.spacing;
        const float m = std::max(s, s0);
        const float w = m > 0.0f ? s0 / m : 1.0f;
        float value = 0.5f * (c.curvature + previous) * w;
        value = value > 0.0f ? std::max(0.0f, value - 0.006f) : std::min(0.0f, value + 0.006f);
        if (std::fabs(value) > std::fabs(best))
            best = value;
    }
    if ((target > 0.0f && best < 0.0f) || (target < 0.0f && best > 0.0f))
        return 0.0f;
    return std::fabs(target) < std::fabs(best) ? target : best;
}

bool WRoadNav::FindStraightTarget(const bVector3& position, const bVector3& heading, bVector3* out) const
{
    if (!mTrail || !mAvoidMode || !out)
        return false;
    const WRoadCookieTrail& trail = *mTrail;
    float hx = heading.x, hz = heading.z;
    const float hl = Length2(hx, hz);
    if (hl <= 0.0f)
        return false;
    hx /= hl;
    hz /= hl;
    // The tube's sides run from the position +- the width across the heading to the point.
    const float ax = hz * mWidth, az = -hx * mWidth;
    const float s0x = position.x + ax, s0z = position.z + az;
    const float s1x = position.x - ax, s1z = position.z - az;
    auto insideTube = [&](float px, float pz, float ex, float ez) {
        // Inside the triangle (s0, s1, p): the same side of all three of its edges.
        const float d0 = Cross2(s1x - s0x, s1z - s0z, ex - s0x, ez - s0z);
        const float d1 = Cross2(px - s1x, pz - s1z, ex - s1x, ez - s1z);
        const float d2 = Cross2(s0x - px, s0z - pz, ex - px, ez - pz);
        return (d0 > 0.0f && d1 > 0.0f && d2 > 0.0f) || (d0 < 0.0f && d1 < 0.0f && d2 < 0.0f);
    };
    float walked = 0.0f, turned = 0.0f;
    float prevX = position.x, prevZ = position.z;
    bool accepted = false;
    for (int i = std::max(0, mWindowStart); i < trail.count; ++i) {
        const WRoadCookie& c = trail.At(i);
        float px = c.PlannedX(), pz = c.PlannedZ();
        float step = Length2(px - prevX, pz - prevZ);
        bool last = false;
        if (walked + step > 1000.0f && step > 0.0f) {
            const float keep = (1000.0f - walked) / step;
            px = prevX + (px - prevX) * keep;
            pz = prevZ + (pz - prevZ) * keep;
            step = 1000.0f - walked;
            last = true;
        }
        for (int k = std::max(0, mWindowStart); k <= i; ++k) {
            const WRoadCookie& e = trail.At(k);
            if (insideTube(px, pz, e.left[0], e.left[1]) || insideTube(px, pz, e.right[0], e.right[1]))
                return accepted;
        }
        accepted = true;
        *out = {px, c.centre[1], pz};
        if (step > 0.0f)
            turned += std::fabs(Cross2((px - prevX) / step, (pz - prevZ) / step, hx, hz));
        if (turned > 0.25f)
            return true;
        walked += step;
        prevX = px;
        prevZ = pz;
        if (last)
            break;
    }
    return accepted;
}
