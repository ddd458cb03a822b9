// The highway traffic pattern: a frame riding the navigator's cookie trail, its slots and its cars.
//
// Every cookie the pattern reads is counted back from the newest one; a count that reaches past the
// cookies the trail holds finds no cookie, and the operation answers its "none" value (zero vector,
// false, 0 or -1) instead of reading a stale or unwritten ring entry.
#include "game/ai/AITrafficPattern.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>

namespace {

// The most navigator steps the frame takes to drop one cookie, and their length.
constexpr int kMaxDropSteps = 200;
constexpr float kDropStep = 0.5f;
// Filling the trail at construction: at most this many quarter-second advances.
constexpr int kMaxFillAdvances = 50;
constexpr float kFillStep = 0.25f;
// Slot points lie this far above the road.
constexpr float kSlotRaise = 2.0f;

bVector3 CookiePosition(const WRoadCookie& c) { return {c.centre[0], c.centre[1], c.centre[2]}; }

float Lerp(float a, float b, float w) { return a + (b - a) * w; }

// The blend weight between two cookies: progress can run past 1 while the frame catches up one
// cookie per advance, and a point beyond the newer cookie would lie off the road.
float BlendWeight(float progress) { return std::clamp(progress, 0.0f, 1.0f); }

// The segment under a cookie (null for an index the network does not hold).
const RoadSegment* SegmentOf(const WRoadCookie& c) { return WRoadNetwork::GetSegment(c.segment & 0x7fff); }

// A lane's offset across the road at one end of a segment, on the lateral axis of travel in the
// direction (the lanes of the travel side positive), measured from the middle of the profile (the
// mean of its first and last lanes' offsets); 0 for a lane the profile does not have.
float ProfileLaneOffset(const RoadSegment& s, uint8_t direction, const RoadLaneProfile& p, int lane)
{
    const int n = p.Count();
    if (lane < 0 || lane >= n)
        return 0.0f;
    const float first = WRoadNav::SignedLaneOffset(s, direction, p, 0);
    const float last = WRoadNav::SignedLaneOffset(s, direction, p, n - 1);
    return WRoadNav::SignedLaneOffset(s, direction, p, lane) - (first + last) * 0.5f;
}

// The local player's body speed, or a negative value without a local player with a body.
float LocalPlayerBodySpeed()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    return body != nullptr ? body->GetSpeed() : -1.0f;
}

} // namespace

AITrafficPattern::AITrafficPattern(std::unique_ptr<WRoadNav> nav, float speed)
    : mSpeed(speed), mNav(std::move(nav))
{
    if (!mNav)
        return;
    mPosition = mNav->GetPosition();
    mHeading = mNav->GetForward();
    mNav->SetCookieTrail(true);
    mNav->SetNavMode(kNavMainRoadWide);
    mNav->ResetCookieTrail();
    const WRoadCookieTrail* trail = mNav->GetCookieTrail();
    for (int i = 0; i < kMaxFillAdvances && trail != nullptr && trail->count < trail->capacity; ++i)
        Advance(kFillStep, false);
    if (mSpeed > 0.0f)
        Advance(3.0f * float(GetSlotTotal()) / mSpeed + 2.0f, false);
}

AITrafficPattern::~AITrafficPattern() = default;

void AITrafficPattern::Release()
{
    // The cars forget the pattern without calling back into it; the list is then dropped whole.
    const std::vector<IVehicle*> vehicles = std::move(mVehicles);
    mVehicles.clear();
    for (IVehicle* vehicle : vehicles)
        if (IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr)
            ai->LeavePattern(false);
    delete this;
}

const WRoadCookie* AITrafficPattern::CookieBack(int back) const
{
    const WRoadCookieTrail* trail = mNav ? mNav->GetCookieTrail() : nullptr;
    if (trail == nullptr || back < 0 || trail->head < 0 || trail->capacity <= 0)
        return nullptr;
    const int count = std::min(trail->count, trail->capacity);
    if (back >= count)
        return nullptr;
    const int slot = ((trail->head - back) % trail->capacity + trail->capacity) % trail->capacity;
    return &trail->cookies[slot];
}

const WRoadCookie* AITrafficPattern::SlotCookie(int index, int extra) const
{
    if (index < 0 || index > kCookieCapacity)
        return nullptr;
    const WRoadCookie* cookie = CookieBack(index + kSlotLead + extra);
    if (cookie != nullptr || extra <= 0 || CookieBack(index + kSlotLead) == nullptr)
        return cookie;
    // A usable slot near the tail of a trail that is not full yet: the cookies behind it that
    // were never dropped are taken as the oldest one, so the slot still lies on the road.
    const WRoadCookieTrail* trail = mNav->GetCookieTrail();
    return CookieBack(std::min(trail->count, trail->capacity) - 1);
}

bVector3 AITrafficPattern::GetHeadPosition() const
{
    return mNav ? mNav->GetPosition() : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AITrafficPattern::GetTailPosition() const
{
    const WRoadCookieTrail* trail = mNav ? mNav->GetCookieTrail() : nullptr;
    if (trail == nullptr || trail->count <= 0)
        return {0.0f, 0.0f, 0.0f};
    return CookiePosition(trail->At(0));
}

bVector3 AITrafficPattern::GetHeadHeading() const
{
    return mNav ? mNav->GetForward() : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AITrafficPattern::LanePoint(const WRoadCookie& newer, const WRoadCookie& older, int lane) const
{
    const float w = BlendWeight(mProgress);
    // 1. The parameter on the newer cookie's segment, from the older cookie towards the newer one;
    // cookies on different segments (parameters far apart) use the segment's start.
    const float pN = float(newer.t) / 65535.0f, pO = float(older.t) / 65535.0f;
    const float t = std::fabs(pN - pO) < 0.5f ? Lerp(pO, pN, w) : 0.0f;
    // 2. The road centre between the blended edges, at the newer cookie's height.
    const float lx = Lerp(older.left[0], newer.left[0], w), lz = Lerp(older.left[1], newer.left[1], w);
    const float rx = Lerp(older.right[0], newer.right[0], w), rz = Lerp(older.right[1], newer.right[1], w);
    bVector3 point{(lx + rx) * 0.5f, newer.centre[1], (lz + rz) * 0.5f};
    // 3. The lane's offset from the middle of the profile, blended between the segment's ends.
    float offset = 0.0f;
    if (const RoadSegment* s = SegmentOf(newer)) {
        // The cookie's parameter runs from the end behind (0) to the end ahead (1).
        const uint8_t direction = (newer.segment & 0x8000) != 0 ? 1 : 0;
        const int behind = direction == 1 ? 0 : 1;
        // The offsets are the profile's own (taken along the segment from node 0 to node 1) and
        // go across the trail's heading, so a lane index names the same place for either way of
        // travel: on a two-way road the lanes right of the middle are the trail's own way's.
        offset = Lerp(ProfileLaneOffset(*s, 1, WRoadNetwork::GetEndProfile(*s, behind), lane),
                      ProfileLaneOffset(*s, 1, WRoadNetwork::GetEndProfile(*s, 1 - behind), lane), t);
    }
    // 4. Across the road.
    point.x += newer.forward[1] * offset;
    point.z += -older.forward[0] * offset;
    return point;
}

bVector3 AITrafficPattern::GetSlotPosition(int lane, int index) const
{
    const WRoadCookie* c0 = SlotCookie(index, 0);
    const WRoadCookie* c1 = SlotCookie(index, 1);
    const WRoadCookie* c2 = SlotCookie(index, 2);
    const WRoadCookie* c3 = SlotCookie(index, 3);
    if (c0 == nullptr || c1 == nullptr || c2 == nullptr || c3 == nullptr)
        return {0.0f, 0.0f, 0.0f};
    const bVector3 a = LanePoint(*c0, *c1, lane), b = LanePoint(*c2, *c3, lane);
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + kSlotRaise, (a.z + b.z) * 0.5f};
}

bVector3 AITrafficPattern::GetSlotHeading(int lane, int index) const
{
    (void)lane;
    const WRoadCookie* newer = SlotCookie(index, 0);
    const WRoadCookie* older = SlotCookie(index, 1);
    if (newer == nullptr || older == nullptr)
        return {0.0f, 0.0f, 0.0f};
    const float w = BlendWeight(mProgress);
    return {Lerp(older->forward[0], newer->forward[0], w), 0.0f, Lerp(older->forward[1], newer->forward[1], w)};
}

bool AITrafficPattern::IsSlotReversed(int index) const
{
    const WRoadCookie* c = SlotCookie(index, 0);
    return c != nullptr && (c->segment & 0x8000) != 0;
}

int AITrafficPattern::GetLaneCountAt(int index) const
{
    const WRoadCookie* c = SlotCookie(index, 0);
    const RoadSegment* s = c != nullptr ? SegmentOf(*c) : nullptr;
    if (s == nullptr)
        return 0;
    return std::max(WRoadNetwork::GetEndProfile(*s, 0).Count(), WRoadNetwork::GetEndProfile(*s, 1).Count());
}

bool AITrafficPattern::LaneCountChangesAt(int index) const
{
    const WRoadCookie* c = SlotCookie(index, 0);
    const RoadSegment* s = c != nullptr ? SegmentOf(*c) : nullptr;
    if (s == nullptr)
        return false;
    return WRoadNetwork::GetEndProfile(*s, 0).Count() != WRoadNetwork::GetEndProfile(*s, 1).Count();
}

int AITrafficPattern::GetSlotSegment(int index) const
{
    const WRoadCookie* c = SlotCookie(index, 0);
    return c != nullptr ? int(c->segment & 0x7fff) : -1;
}

int AITrafficPattern::GetSlotTotal() const
{
    const int cookies = mNav ? mNav->GetCookieCount() : 0;
    return std::clamp(cookies - kSlotLead, 0, kMaxSlots);
}

bool AITrafficPattern::IsSlotInTransit(int lane, int index) const
{
    for (IVehicle* vehicle : mVehicles) {
        const IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
        if (ai == nullptr)
            continue;
        int fromIndex = -1, fromLane = -1, toIndex = -1, toLane = -1;
        ai->GetPatternSlot(&fromIndex, &fromLane);
        ai->GetPatternTargetSlot(&toIndex, &toLane);
        if (lane != fromLane && lane != toLane)
            continue;
        const int lo = std::min(fromIndex, toIndex), hi = std::max(fromIndex, toIndex);
        if (lo < index && index < hi)
            return true;
    }
    return false;
}

void AITrafficPattern::CheckVehicle(IVehicleAI* ai)
{
    if (ai == nullptr || ai->IsPatternBlending())
        return;
    int index = -1, lane = -1;
    ai->GetPatternSlot(&index, &lane);
    if (LaneCountChangesAt(std::max(index - 3, 1)))
        ai->LeavePattern(true);
}

void AITrafficPattern::RemoveVehicle(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return;
    const auto it = std::find(mVehicles.begin(), mVehicles.end(), vehicle);
    if (it != mVehicles.end())
        mVehicles.erase(it);
}

void AITrafficPattern::AddVehicle(IVehicle* vehicle)
{
    if (vehicle != nullptr)
        mVehicles.push_back(vehicle);
}

void AITrafficPattern::Advance(float dt, bool ageing)
{
    // 1. Age, and the highway speed rule by the player's speed.
    if (ageing) {
        mAge += dt;
        const float v = LocalPlayerBodySpeed();
        if (v >= 0.0f)
            mSpeed = 25.0f + 5.0f * std::clamp((v - 25.0f) / 40.0f, 0.0f, 1.0f);
    }
    if (!mNav)
        return;
    // 2.
    const float spacing = mNav->GetCookieSpacing();
    if (spacing > 0.0f)
        mProgress += mSpeed * dt / spacing;
    // 3. Past the newer cookie: the navigator runs on until it drops one more (once per call).
    if (mProgress > 1.0f) {
        const WRoadCookieTrail* trail = mNav->GetCookieTrail();
        if (trail != nullptr) {
            const int head = trail->head, count = trail->count;
            for (int i = 0; i < kMaxDropSteps && trail->head == head && trail->count == count; ++i)
                mNav->Advance(kDropStep, mHeading);
        }
        mProgress -= 1.0f;
    }
    // 4. The reference point and heading between the two newest usable cookies.
    const WRoadCookie* newer = CookieBack(kSlotLead);
    const WRoadCookie* older = CookieBack(kSlotLead + 1);
    if (newer != nullptr && older != nullptr) {
        const float w = BlendWeight(mProgress);
        const bVector3 a = CookiePosition(*older), b = CookiePosition(*newer);
        mPosition = a + (b - a) * w;
        mHeading = {Lerp(older->forward[0], newer->forward[0], w), 0.0f,
                    Lerp(older->forward[1], newer->forward[1], w)};
    }
}
