// The navigator's cookie trail: switching it, dropping cookies and the corridor edges they record.
#include "game/world/WRoadNav.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Records a navigator's driving corridor as a trail of cross-sections and works out how far that
// corridor reaches to either side. A cookie is dropped while the navigator is valid, the trail is
// switched on and a buffer exists. Each cookie after the first is built from the newest one in the
// ring, which gives its spacing and carries the planned line forward. The buffer is either owned
// by the navigator or lent to it, and mCurrentCookie counts from the oldest cookie, so it must
// shift when the ring overwrites one.
bVector3 Scaled(const bVector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

float LengthOf(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// An existing buffer, owned or lent, is kept with its cookies, and switching off merely stops new
// drops. If the allocation fails, mTrail stays null with mTrailOn set, which is why DropCookie
// tests both.
void WRoadNav::SetCookieTrail(bool on)
{
    if (on) {
        if (!mTrail) {
            mOwnedTrail.reset(new (std::nothrow) WRoadCookieTrail());
            mTrail = mOwnedTrail.get();
        }
        mTrailOn = true;
    } else {
        mTrailOn = false;
    }
    mAvoidanceCount = 0;
}

// A lent buffer stays the caller's property, since mOwnedTrail is left empty. Null leaves the
// navigator without a trail, and mTrailOn is not touched.
void WRoadNav::UseTrailBuffer(WRoadCookieTrail* buffer)
{
    mOwnedTrail.reset();
    mTrail = buffer;
    if (mTrail)
        mTrail->Clear();
    mCurrentCookie = 0;
    mAvoidanceCount = 0;
}

void WRoadNav::ResetCookieTrail()
{
    if (mTrail)
        mTrail->Clear();
    mCurrentCookie = 0;
    mAvoidanceCount = 0;
    // The trail must be cleared first: with count 0 the spacing test is skipped, so a cookie is
    // laid at the current position however close the last one was.
    DropCookie(mCookieSpacing);
}

void WRoadNav::DropCookie(float spacing)
{
    if (!mValid || !mTrailOn || !mTrail)
        return;
    WRoadCookieTrail& trail = *mTrail;
    WRoadCookie c{};
    bVector3 centre = mPosition;
    if (trail.count > 0) {
        const WRoadCookie& newest = trail.Newest();
        const bVector3 nc{newest.centre[0], newest.centre[1], newest.centre[2]};
        const float b = LengthOf(mPosition - nc);
        if (b < spacing)
            return;
        // With spacing 4 and b = 5 the centre is pulled back to 0.8 of the way, while the edges
        // below stay those of the navigator's own position.
        if (mNavMode == kNavMainRoadWide) {
            // Wide spacing keeps the cookies exactly the spacing apart along the way.
            centre = nc + Scaled(mPosition - nc, b > 0.0f ? spacing / b : 0.0f);
            c.spacing = spacing;
        } else {
            c.spacing = b;
        }
    }
    c.left[0] = mLeftEdge.x;
    c.left[1] = mLeftEdge.z;
    c.right[0] = mRightEdge.x;
    c.right[1] = mRightEdge.z;
    // Left-to-right turned a quarter: left (-3, 0) and right (3, 0) give forward (0, 1), for which
    // Lateral yields -3 and 3. Swapping the terms would swap the signs of the edge offsets.
    float fx = mLeftEdge.z - mRightEdge.z, fz = mRightEdge.x - mLeftEdge.x;
    const float len = std::sqrt(fx * fx + fz * fz);
    if (len > 0.0f) {
        fx /= len;
        fz /= len;
    } else {
        // A corridor of no width: the navigator's own direction.
        const float h = std::sqrt(mForward.x * mForward.x + mForward.z * mForward.z);
        fx = h > 0.0f ? mForward.x / h : 1.0f;
        fz = h > 0.0f ? mForward.z / h : 0.0f;
    }
    c.forward[0] = fx;
    c.forward[1] = fz;
    c.centre[0] = centre.x;
    c.centre[1] = centre.y;
    c.centre[2] = centre.z;
    c.curvature = mCurvature;
    c.t = uint16_t(std::lround(std::clamp(mT, 0.0f, 1.0f) * 65535.0f));
    c.segment = uint16_t((mSegment & 0x7fff) | (mDirection == 1 ? 0x8000 : 0));
    // Lateral reads centre and forward, so both must be filled in before the offsets, and the
    // offsets before Width.
    c.leftOffset = c.Lateral(c.left[0], c.left[1]);
    c.rightOffset = c.Lateral(c.right[0], c.right[1]);
    const float width = c.Width();
    if (trail.count == 0) {
        // The centre lies at lateral 0, so its distance from the left edge is -leftOffset: offsets
        // -2 and 6 give 2 / 8 = 0.25.
        c.fraction = width != 0.0f ? std::clamp(-c.leftOffset / width, 0.0f, 1.0f) : 0.0f;
    } else {
        // The previous planned point carried across onto this cross-section.
        const WRoadCookie& prev = trail.Newest();
        const float px = prev.PlannedX(), pz = prev.PlannedZ();
        const float across = c.Lateral(px, pz) - c.leftOffset;
        c.fraction = width != 0.0f ? std::clamp(across / width, 0.0f, 1.0f) : 0.0f;
    }
    if (trail.count == 0)
        mSample = c;
    // Pushing into a full ring drops the oldest cookie and every index moves down by one; this
    // keeps mCurrentCookie on the same cookie.
    if (trail.count >= trail.capacity)
        mCurrentCookie = std::max(0, mCurrentCookie - 1);
    trail.Push(c);
}

// Answers the corridor edges relative to x, a lateral position on the navigator's axis. The
// fallback of 2 to either side stands when the segment is missing, the profile has no lanes or no
// lane is allowed.
void WRoadNav::EdgeOffsets(int endAhead, float x, float* left, float* right) const
{
    const float half = mHalfWidthFactor * mWidth;
    const bool laneBound = mNavMode == kNavTraffic || (mNavMode == kNavPath && mBranchMode == 8);
    *left = -half;
    *right = half;
    if (laneBound && mLaneChangeRequest == 0)
        return;
    const RoadSegment* s = WRoadNetwork::GetSegment(mSegment);
    *left = -2.0f;
    *right = 2.0f;
    if (!s)
        return;
    // End 1 lies ahead when travelling towards node 1, otherwise end 0 does.
    const int end = endAhead ? (mDirection == 1 ? 1 : 0) : (mDirection == 1 ? 0 : 1);
    const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, end);
    const int n = p.Count();
    if (n == 0)
        return;
    // Lanes in the order of their offsets on the navigator's axis (an insertion sort: no buffer).
    int order[kRoadMaxLanes];
    float offset[kRoadMaxLanes];
    for (int i = 0; i < n; ++i) {
        const float key = SignedLaneOffset(*s, mDirection, p, i);
        int j = i;
        while (j > 0 && offset[j - 1] > key) {
            order[j] = order[j - 1];
            offset[j] = offset[j - 1];
            --j;
        }
        order[j] = i;
        offset[j] = key;
    }
    auto allowed = [&](int k) { return WLaneClassAllows(mLaneClass, 0, RoadLaneProfile::LaneType(p.lanes[order[k]])); };
    // The nearest allowed lane to x is the seed; the band [lo, hi] then grows from it over
    // adjoining allowed lanes and stops at the first refused one.
    int at = -1;
    for (int k = 0; k < n; ++k)
        if (allowed(k) && (at < 0 || std::fabs(offset[k] - x) < std::fabs(offset[at] - x)))
            at = k;
    if (at < 0)
        return;
    int lo = at, hi = at;
    const int request = mLaneChangeRequest;
    if (request >= 1 && request <= 127) {
        // At most `request` more lanes: first away from the road centre, then back towards it
        // without crossing to the other side; the vehicle signals towards the lane's side.
        int left = request;
        const bool travelSide = offset[at] >= 0.0f;
        if (travelSide) {
            while (left > 0 && hi + 1 < n && allowed(hi + 1)) {
                ++hi;
                --left;
            }
            while (left > 0 && lo > 0 && allowed(lo - 1) && offset[lo - 1] >= 0.0f) {
                --lo;
                --left;
            }
        } else {
            while (left > 0 && lo > 0 && allowed(lo - 1)) {
                --lo;
                --left;
            }
            while (left > 0 && hi + 1 < n && allowed(hi + 1) && offset[hi + 1] < 0.0f) {
                ++hi;
                --left;
            }
        }
        if (mVehicle)
            mVehicle->SetLaneSignal(travelSide ? 2 : 1);
    } else {
        // Without a request in 1 to 127 the band takes in the whole unbroken run of allowed lanes.
        while (lo > 0 && allowed(lo - 1))
            --lo;
        while (hi + 1 < n && allowed(hi + 1))
            ++hi;
    }
    float w, v;
    if (laneBound) {
        w = offset[lo] - half;
        v = offset[hi] + half;
    } else {
        const float room = mWidth + 0.4f;
        const float a = offset[lo] - 0.5f * std::fabs(RoadLaneProfile::LaneWidth(p.lanes[order[lo]])) + room;
        const float b = offset[hi] + 0.5f * std::fabs(RoadLaneProfile::LaneWidth(p.lanes[order[hi]])) - room;
        // Keeps the band at least 2 x mWidth wide. One lane at offset 2, 3 wide, with mWidth 1
        // gives a = 1.9 and b = 2.1; grow is 0.9 and the band becomes 1 to 3.
        const float grow = std::max(0.0f, 2.0f * mWidth - (b - a)) * 0.5f;
        w = a - grow;
        v = b + grow;
    }
    *left = w - x;
    *right = v - x;
}
