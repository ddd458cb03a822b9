// Obstacle avoidance on the working corridor: objects ahead narrow the cookies beside them on the
// side the vehicle passes, and for some drivers a gap search picks one free interval per cookie.
#include "game/ai/public/AIInterfaces.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadCorridor.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAvoidables = 32;
// How far along the path traffic looks into a bend for a car ahead (m), and below what speed a car
// there counts (m/s: the speed below which traffic stops behind a car ahead rather than following).
constexpr float kBendSight = 40.0f;
constexpr float kBendSlowSpeed = 10.0f;

WRoadGapPlanner gPlanner;

float Dot2(float ax, float az, float bx, float bz)
{
    return ax * bx + az * bz;
}

// The distance on the ground from (ax, az) to (bx, bz).
float Distance2(float ax, float az, float bx, float bz)
{
    return std::sqrt(Dot2(ax - bx, az - bz, ax - bx, az - bz));
}

struct Box {
    bVector3 position{};
    bVector3 velocity{};
    bVector3 forward{1, 0, 0};
    bVector3 dims{1, 1, 1}; // half width, half height, half length
};

bool ReadBox(ISimable* simable, Box* out)
{
    IRigidBody* body = simable ? simable->GetRigidBody() : nullptr;
    if (!body || !body->GetPosition())
        return false;
    out->position = *body->GetPosition();
    const bVector3* v = body->GetLinearVelocity();
    out->velocity = v ? *v : bVector3{0, 0, 0};
    body->GetForwardVector(&out->forward);
    if (out->forward.x == 0.0f && out->forward.z == 0.0f)
        out->forward = {1, 0, 0};
    body->GetDimensions(&out->dims);
    return true;
}

// How far the box reaches from its centre along the unit horizontal direction (fx, fz): its half
// length and half width (the body answers half extents) projected on that direction.
float HalfAlong(const Box& b, float fx, float fz)
{
    const float len = std::sqrt(b.forward.x * b.forward.x + b.forward.z * b.forward.z);
    const float bx = b.forward.x / len, bz = b.forward.z / len;
    return std::fabs(Dot2(bx, bz, fx, fz)) * std::fabs(b.dims.z) + std::fabs(Dot2(bz, -bx, fx, fz)) * std::fabs(b.dims.x);
}

void SetEdgePoints(WRoadCookie& c)
{
    // Lateral axis (forward.z, -forward.x).
    c.left[0] = c.centre[0] + c.forward[1] * c.leftOffset;
    c.left[1] = c.centre[2] - c.forward[0] * c.leftOffset;
    c.right[0] = c.centre[0] + c.forward[1] * c.rightOffset;
    c.right[1] = c.centre[2] - c.forward[0] * c.rightOffset;
}

// New edge offsets, keeping the planned point.
void SetOffsets(WRoadCookie& c, float left, float right)
{
    const float planned = c.leftOffset + c.Width() * c.fraction;
    c.leftOffset = left;
    c.rightOffset = right;
    const float width = right - left;
    c.fraction = width > 0.0f ? std::clamp((planned - left) / width, 0.0f, 1.0f) : 0.0f;
    SetEdgePoints(c);
}

// Whether the path turns by more than 45 degrees from cookie a to cookie b.
bool TurnsSquare(const WRoadCookie& a, const WRoadCookie& b)
{
    return Dot2(a.forward[0], a.forward[1], b.forward[0], b.forward[1]) < 0.7071f;
}

// Cookie c taken across the street of cookie o at its place along o's way: its centre moved onto
// o's centre line, o's forward and o's band.
void TakeAcross(WRoadCookie& c, const WRoadCookie& o)
{
    const float at = o.Along(c.centre[0], c.centre[2]);
    c.centre[0] = o.centre[0] + o.forward[0] * at;
    c.centre[2] = o.centre[2] + o.forward[1] * at;
    c.forward[0] = o.forward[0];
    c.forward[1] = o.forward[1];
    c.leftOffset = o.leftOffset;
    c.rightOffset = o.rightOffset;
    c.fraction = o.fraction;
    SetEdgePoints(c);
}

// The obstacle record of an object met ahead: stationary below the stationary speed, a vehicle or
// another object; its radius its half extent across the corridor direction (fx, fz), the room it
// takes from the corridor, and its reach its half extent along that direction, how far it stands
// out before and behind its middle.
WRoadNav::ObstacleAhead RecordObstacle(const Box& ob, int cookie, int driverClass, bool vehicle, float fx, float fz)
{
    const float speed = std::sqrt(ob.velocity.x * ob.velocity.x + ob.velocity.z * ob.velocity.z);
    return {true,
            ob.position,
            ob.velocity,
            cookie,
            driverClass,
            speed < WRoadNav::kStationarySpeed,
            vehicle ? WRoadNav::kObstacleVehicle : WRoadNav::kObstacleObject,
            HalfAlong(ob, fz, -fx),
            HalfAlong(ob, fx, fz)};
}

} // namespace

// ---- the gap planner ----

WRoadGapPlanner& WRoadGapPlanner::Get()
{
    return gPlanner;
}

void WRoadGapPlanner::Prepare(int sets)
{
    setCount = std::clamp(sets, 0, kSets);
    for (int i = 0; i < setCount; ++i)
        intervalCount[i] = 0;
    nodeCount = 0;
    queueLength = 0;
}

void WRoadGapPlanner::SetSingle(int set, float lo, float hi)
{
    if (set < 0 || set >= setCount)
        return;
    intervals[set][0] = {lo, hi};
    intervalCount[set] = 1;
}

void WRoadGapPlanner::Remove(int set, float lo, float hi)
{
    if (set < 0 || set >= setCount)
        return;
    Interval kept[kIntervals];
    int n = 0;
    for (int i = 0; i < intervalCount[set]; ++i) {
        const Interval v = intervals[set][i];
        if (v.hi <= lo || v.lo >= hi) {
            if (n < kIntervals)
                kept[n++] = v;
            continue;
        }
        if (v.lo < lo && n < kIntervals)
            kept[n++] = {v.lo, lo};
        if (hi < v.hi && n < kIntervals)
            kept[n++] = {hi, v.hi};
    }
    for (int i = 0; i < n; ++i)
        intervals[set][i] = kept[i];
    intervalCount[set] = n;
}

void WRoadGapPlanner::Shift(int set, float by)
{
    if (set < 0 || set >= setCount)
        return;
    for (int i = 0; i < intervalCount[set]; ++i) {
        intervals[set][i].lo += by;
        intervals[set][i].hi += by;
    }
}

bool WRoadGapPlanner::Add(float score, int interval, int set, int parent)
{
    if (nodeCount >= kNodes || queueLength >= kQueue)
        return false;
    const int index = nodeCount++;
    nodes[index] = {score, uint8_t(interval), uint8_t(set), uint8_t(parent), 0};
    // Ascending by score; a new node goes above those with a lower or equal score.
    int at = 0;
    while (at < queueLength && nodes[queue[at]].score <= score)
        ++at;
    for (int i = queueLength; i > at; --i)
        queue[i] = queue[i - 1];
    queue[at] = uint8_t(index);
    ++queueLength;
    largestQueue = std::max(largestQueue, queueLength);
    largestNodeCount = std::max(largestNodeCount, nodeCount);
    return true;
}

bool WRoadGapPlanner::Search(float referenceOffset, Interval* chosen)
{
    reference = referenceOffset;
    nodeCount = 0;
    queueLength = 0;
    if (setCount <= 0)
        return false;
    auto base = [&](const Interval& v) {
        const float d = referenceOffset < v.lo ? v.lo - referenceOffset : (referenceOffset > v.hi ? referenceOffset - v.hi : 0.0f);
        return (v.hi - v.lo) - 2.0f * (1.0f - d);
    };
    auto overlap = [](const Interval& a, const Interval& b) { return std::min(a.hi, b.hi) - std::max(a.lo, b.lo); };
    for (int i = 0; i < intervalCount[0]; ++i)
        if (!Add(base(intervals[0][i]) + 1.0f, i, 0, 255))
            return false;
    while (queueLength > 0) {
        const int index = queue[--queueLength];
        Node& node = nodes[index];
        if (node.visited)
            continue;
        if (node.set == setCount - 1) {
            for (int n = index; n != 255; n = nodes[n].parent)
                chosen[nodes[n].set] = intervals[nodes[n].set][nodes[n].interval];
            return true;
        }
        node.visited = 1;
        const int next = node.set + 1;
        const Interval& parent = intervals[node.set][node.interval];
        const Interval* grand = node.parent != 255 ? &intervals[nodes[node.parent].set][nodes[node.parent].interval] : nullptr;
        for (int i = 0; i < intervalCount[next]; ++i) {
            const Interval& v = intervals[next][i];
            const float withParent = overlap(v, parent);
            if (!(withParent > 1.0f) || (grand && !(overlap(v, *grand) > 1.0f)))
                continue;
            if (!Add(node.score + base(v) + 0.5f * withParent, i, next, index))
                return false;
        }
    }
    return false;
}

// ---- avoidance ----

void WRoadNav::AvoidObstacles(WRoadCookie* work, int count, int cur)
{
    if (!mVehicle || cur >= count)
        return;
    ISimable* own = mVehicle->GetSimable();
    Box me;
    if (!ReadBox(own, &me))
        return;
    const bVector3 V = mVehicle->GetPosition();
    const int n = count - cur;
    const int crossing = FindCrossedCookie(V, work + cur, n);
    if (crossing < 0)
        return;
    const WRoadCookie& k = work[cur + crossing];
    const float Fx = k.forward[0], Fz = k.forward[1];

    // The objects to consider.
    ISimable* fetched[2 * kAvoidables];
    const int got = std::min(mVehicle->GetAvoidable(fetched, 2 * kAvoidables), 2 * kAvoidables);
    IPursuit* pursuit = mVehicle->GetPursuit();
    ISimable* pursued = pursuit ? pursuit->GetTarget() : nullptr;
    ISimable* objects[kAvoidables];
    int objectCount = 0;
    for (int i = 0; i < got && objectCount < kAvoidables; ++i) {
        ISimable* o = fetched[i];
        if (!o || o == own || o == pursued)
            continue;
        objects[objectCount++] = o;
    }

    IVehicle* ownVehicle = nullptr;
    UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(own), &ownVehicle);
    const bool planner = mBranchMode == 2 || mBranchMode == 4 || (ownVehicle && ownVehicle->GetDriverClass() == 2);
    WRoadGapPlanner& gaps = WRoadGapPlanner::Get();
    if (planner) {
        gaps.Prepare(n);
        for (int i = 0; i < gaps.setCount; ++i)
            gaps.SetSingle(i, work[cur + i].leftOffset, work[cur + i].rightOffset);
    }

    const bool traffic = mNavMode == kNavTraffic;
    const float margin = traffic ? 0.4f : 0.7f;
    const float ownSpeed = std::sqrt(me.velocity.x * me.velocity.x + me.velocity.z * me.velocity.z);
    const float Lv = HalfAlong(me, Fx, Fz);
    const float ownHalfWidth = HalfAlong(me, Fz, -Fx);
    int nearest = count;
    mObstacleAhead.valid = false;

    // Traffic's obstacle report: the nearest object whose centre lies ahead of the vehicle's and
    // whose body reaches into the corridor at the cookie it lies on (before any narrowing), so an
    // object being passed stays reported until the vehicle draws level with it.
    if (traffic) {
        float nearestAlong = 1e30f;
        for (int oi = 0; oi < objectCount; ++oi) {
            Box ob;
            if (!ReadBox(objects[oi], &ob) || std::fabs(ob.position.y - k.centre[1]) > 5.0f)
                continue;
            const float along = Dot2(ob.position.x - V.x, ob.position.z - V.z, Fx, Fz);
            if (!(along > 0.0f) || !(along < nearestAlong))
                continue;
            // An object whose next cookie comes before the vehicle's next cookie has not reached
            // the last cookie the vehicle passed: it is behind, even where the path turns at a
            // corner and the object, off to the side on the street being left, lies in front of
            // the turned direction.
            const int jr = FindCrossedCookie(ob.position, work + cur, n);
            if (jr < crossing)
                continue;
            // It lies between the cookie before its next cookie and that next one. Where the path
            // turns sharply between the two (by more than 45 degrees, as at a square corner), the
            // next cookie already lies along the new street and its band crosses the street being
            // left: a car standing in the bend lies off to the side of that band while it stands in
            // the band of the cookie before, so the corridor holds it when it reaches into either.
            // The band of the cookie before counts only for an object between the two cookies (no
            // farther from the cookie before than the next cookie is, its reach added): past that
            // the band runs on along the street being left, off the path. And only for a bend near
            // along the path (kBendSight): measured straight on the crossing cookie's axis, a car
            // in a bend some streets ahead can seem a few metres ahead. A car driving on round the
            // bend is met again in the band of the new street; one standing or slow there is what a
            // queue stops behind.
            auto reaches = [&](const WRoadCookie& c) {
                const float lateral = c.Lateral(ob.position.x, ob.position.z);
                const float half = HalfAlong(ob, c.forward[1], -c.forward[0]);
                return !(lateral + half < c.leftOffset || lateral - half > c.rightOffset);
            };
            const WRoadCookie& c = work[cur + jr];
            // Only asked of an object that misses the next cookie's band.
            auto inBend = [&] {
                if (jr == 0 || Dot2(ob.velocity.x, ob.velocity.z, ob.velocity.x, ob.velocity.z) >=
                                   kBendSlowSpeed * kBendSlowSpeed)
                    return false;
                const WRoadCookie& before = work[cur + jr - 1];
                if (Dot2(before.forward[0], before.forward[1], c.forward[0], c.forward[1]) >= 0.7071f)
                    return false;
                float pathAhead = 0.0f;
                for (int i = crossing + 1; i <= jr && pathAhead <= kBendSight; ++i)
                    pathAhead += Distance2(work[cur + i].centre[0], work[cur + i].centre[2], work[cur + i - 1].centre[0],
                                           work[cur + i - 1].centre[2]);
                return pathAhead <= kBendSight &&
                       Distance2(ob.position.x, ob.position.z, before.centre[0], before.centre[2]) - std::fabs(ob.dims.z) <=
                           Distance2(c.centre[0], c.centre[2], before.centre[0], before.centre[2]) &&
                       reaches(before);
            };
            if (!reaches(c) && !inBend())
                continue;
            IVehicle* other = nullptr;
            UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(objects[oi]), &other);
            nearestAlong = along;
            mObstacleAhead = RecordObstacle(ob, cur + jr, other ? other->GetDriverClass() : -1, other != nullptr, Fx, Fz);
        }
    }

    for (int oi = 0; oi < objectCount; ++oi) {
        ISimable* o = objects[oi];
        Box ob;
        if (!ReadBox(o, &ob))
            continue;
        if (std::fabs(ob.position.y - k.centre[1]) > 5.0f)
            continue;
        const float dx = ob.position.x - V.x, dz = ob.position.z - V.z;
        const float along = Dot2(dx, dz, Fx, Fz);
        const float lateral = Dot2(dx, dz, Fz, -Fx);
        const float Lo = HalfAlong(ob, Fx, Fz);
        const float objHalfWidth = HalfAlong(ob, Fz, -Fx);
        const float Q = ownHalfWidth + objHalfWidth;
        if (along + Lo < -Lv || (along + Lo < 0.0f && std::fabs(lateral) > Q))
            continue;
        // Closest approach of our front and the object's rear.
        const float px = (ob.position.x - Fx * Lo) - (V.x + Fx * Lv);
        const float pz = (ob.position.z - Fz * Lo) - (V.z + Fz * Lv);
        const float vx = ob.velocity.x - me.velocity.x, vz = ob.velocity.z - me.velocity.z;
        const float vv = vx * vx + vz * vz;
        const float T = vv < 1e-4f ? 3.0f : -Dot2(px, pz, vx, vz) / vv;
        const float gap = std::sqrt(px * px + pz * pz);
        const float closing = gap > 0.0f ? -Dot2(px, pz, vx, vz) / gap : 0.0f;

        IVehicle* other = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(o), &other);
        IVehicleAI* otherAI = other ? other->GetVehicleAI() : nullptr;
        RequestYield(mVehicle, otherAI, gap);
        const int otherClass = other ? other->GetDriverClass() : -1;
        const bool planned = planner && (otherClass == 1 || otherClass == 4);

        if (!planned && !(closing > 0.0f)) {
            const float reach = traffic ? 2.0f * Lv + 0.5f * ownSpeed + Lv + Lo : Lv + Lo;
            // Traffic keeps an object beside it that it is passing (their lengths overlap along the
            // road): the corridor stays narrowed until the vehicle is past it.
            const bool beside = traffic && std::fabs(along) < Lv + Lo;
            if (along > reach || (traffic && std::fabs(lateral) > Q && !beside))
                continue;
        }
        if (!mAvoidDistant && !planned && !traffic && T >= 3.0f)
            continue;

        const float speedAlong = Dot2(ob.velocity.x, ob.velocity.z, Fx, Fz);
        const float shift = speedAlong * T - Lv - Lo;
        const bVector3 predicted{ob.position.x + Fx * shift, ob.position.y, ob.position.z + Fz * shift};
        const int jr = FindCrossedCookie(predicted, work + cur, n);
        if (jr < 0) {
            if (traffic && !mObstacleAhead.valid && mVehicle->IsInZone() && std::fabs(lateral) < Q + 0.2f &&
                along > 0.0f && along < 15.0f)
                mObstacleAhead = RecordObstacle(ob, -1, otherClass, other != nullptr, Fx, Fz);
            continue;
        }
        const int j = cur + jr;
        if (j < nearest && along > Lv + Lo) {
            nearest = j;
            mObstacleSpeed = speedAlong;
        }
        // An object standing or slow (below kBendSlowSpeed) in the bend of a square corner lies by
        // a cookie of the new street (the next cookie past it), while cookies ahead of the vehicle
        // that turn from that one by more than 45 degrees still lie along the street being left,
        // their bands crossing it. Such a band near the object (within 2 (Lv + Lo) of its middle)
        // runs alongside it in the bend, no point of it clear of the object's side, and a side
        // chosen in its frame (before or past the object across the old street) does not say which
        // side of it the new street's cookies leave clear. There the side is chosen in the frame of
        // the cookie the object lies by, and the old street's cookies from the first one near it
        // are taken across the new street at their place along it (that cookie's way and band)
        // before they are narrowed: the corridor turns into the new street on the pass side before
        // it reaches the object, rather than crossing an old street's band beside it. Only for
        // traffic going round what stands in its way (its lanes opened to those beside, lane mode
        // 2): a car following another round a bend keeps its corridor as it was.
        int sideAt = j, from = j;
        const float obSpeed2 = Dot2(ob.velocity.x, ob.velocity.z, ob.velocity.x, ob.velocity.z);
        if (traffic && GetLaneMode() == 2 && obSpeed2 < kBendSlowSpeed * kBendSlowSpeed) {
            const int by = FindCrossedCookie(ob.position, work + cur, n);
            if (by >= jr) {
                const WRoadCookie& o = work[cur + by];
                for (int i = cur + crossing; i < cur + by; ++i)
                    if (TurnsSquare(work[i], o) && Distance2(work[i].centre[0], work[i].centre[2], ob.position.x,
                                                             ob.position.z) <= 2.0f * (Lv + Lo)) {
                        sideAt = cur + by;
                        from = std::min(j, i);
                        break;
                    }
            }
        }
        // The side to pass on, in cookie j's frame (or that of the cookie an object in a bend lies by).
        const WRoadCookie& cj = work[sideAt];
        const float objLat = cj.Lateral(ob.position.x, ob.position.z);
        const float fwdLat = Dot2(mForward.x, mForward.z, cj.forward[1], -cj.forward[0]);
        const float ownLatVel = Dot2(me.velocity.x, me.velocity.z, cj.forward[1], -cj.forward[0]);
        float P = 2.0f * fwdLat + 0.2f * std::min(std::max(T, 0.0f), 1.0f) * ownLatVel + cj.Lateral(V.x, V.z);
        const float roomLeft = std::min(5.0f, objLat - objHalfWidth - cj.leftOffset);
        const float roomRight = std::min(5.0f, cj.rightOffset - objLat - objHalfWidth);
        if (mAvoidMode) {
            const float plannedOffset = cj.leftOffset + cj.Width() * cj.fraction;
            P += std::clamp(plannedOffset - objLat, -0.5f, 0.5f) + std::clamp(roomRight - roomLeft, -1.0f, 1.0f);
        }
        const bool leftOk = roomLeft > mWidth + margin;
        const bool rightOk = roomRight > mWidth + margin;
        bool passLeft = objLat > P;
        if (leftOk != rightOk)
            passLeft = leftOk;
        const bool level = std::fabs((along - Lo) - Lv) <= 0.5f;
        if (level)
            passLeft = (objLat > P && leftOk) || !rightOk;

        // Narrow the cookies beside the object.
        const float K = mWidth + objHalfWidth + margin;
        const float keep = traffic || mNavMode == kNavMainRoadWide ? 0.1f : 1.0f;
        for (int i = mAvoidMode ? std::max(cur, from - 2) : from; i < count; ++i) {
            WRoadCookie& c = work[i];
            if (i > j && -c.Along(predicted.x, predicted.z) > 2.0f * (Lv + Lo))
                break;
            if (i >= from && i < sideAt && TurnsSquare(c, work[sideAt]))
                TakeAcross(c, work[sideAt]);
            const float centreLat = c.Lateral(ob.position.x, ob.position.z);
            const float lo = centreLat - K, hi = centreLat + K;
            if (!(c.rightOffset > lo && c.leftOffset < hi)) {
                if (i == from)
                    break;
                continue;
            }
            if (passLeft)
                SetOffsets(c, c.leftOffset, std::min(c.rightOffset, std::max(lo, c.leftOffset + keep)));
            else
                SetOffsets(c, std::max(c.leftOffset, std::min(hi, c.rightOffset - keep)), c.rightOffset);
            c.flags |= kCookieNarrowed;
            if (planner && !level)
                gaps.Remove(i - cur, lo, hi);
        }
    }

    // The gap search over the planner's intervals, in each cookie's re-centred frame.
    if (planner) {
        for (int i = 0; i < gaps.setCount; ++i) {
            const WRoadCookie& c = work[cur + i];
            if (!(c.flags & kCookieNarrowed))
                continue;
            if (gaps.intervalCount[i] == 0)
                gaps.SetSingle(i, -10.0f, 10.0f);
            else
                gaps.Shift(i, -0.5f * (c.leftOffset + c.rightOffset));
        }
    }
    // Re-centre the narrowed cookies.
    for (int i = cur; i < count; ++i) {
        WRoadCookie& c = work[i];
        if (!(c.flags & kCookieNarrowed))
            continue;
        const float mid = 0.5f * (c.leftOffset + c.rightOffset);
        c.centre[0] += c.forward[1] * mid;
        c.centre[2] -= c.forward[0] * mid;
        const float half = 0.5f * c.Width();
        c.leftOffset = -half;
        c.rightOffset = half;
        SetEdgePoints(c);
    }
    if (planner && gaps.setCount > 0) {
        static WRoadGapPlanner::Interval chosen[WRoadGapPlanner::kSets];
        const WRoadCookie& first = work[cur];
        if (gaps.Search(first.leftOffset + first.Width() * first.fraction, chosen))
            for (int i = 0; i < gaps.setCount; ++i)
                SetOffsets(work[cur + i], chosen[i].lo, chosen[i].hi);
    }
}

void WRoadNav::RequestYield(IVehicleAI* ours, IVehicleAI* other, float distance)
{
    if (!ours || !other)
        return;
    AITargetState* mine = ours->GetTargetState();
    AITargetState* theirs = other->GetTargetState();
    if (!mine || !theirs || !mine->enabled || theirs->enabled || distance > mine->range)
        return;
    // The other vehicle's navigator must run a trail in traffic or wide main-road mode.
    const WRoadNav* nav = other->GetDriveToNav();
    if (!nav || !nav->IsCookieTrailOn() || (nav->GetNavMode() != kNavTraffic && nav->GetNavMode() != kNavMainRoadWide))
        return;
    theirs->enabled = true;
}
