#include "game/vehicle/Drafting.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079633f;

bVector3 Sub(const bVector3& a, const bVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
bVector3 Scale(const bVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const bVector3& a) { return std::sqrt(Dot(a, a)); }
bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bVector3 Normalised(const bVector3& a, const bVector3& fallback)
{
    const float l = Length(a);
    return l > 1e-6f ? Scale(a, 1.0f / l) : fallback;
}

} // namespace

void DraftZone::Locate(const bVector3& p, float* distance, float* angle) const
{
    const bVector3 d = Sub(p, origin);
    const float l = Length(d);
    *distance = l;
    if (!(l > 0.0f)) {
        *angle = 0.0f;
        return;
    }
    const bVector3 u = Scale(d, 1.0f / l);
    const float a = std::acos(std::clamp(Dot(u, axis), -1.0f, 1.0f));
    *angle = Dot(u, right) < 0.0f ? -a : a;
}

bool DraftZone::ContainsAt(float d, float a) const
{
    return nearEnd <= d && d <= length && std::fabs(a) <= 0.5f * width;
}

float DraftZone::LateralFactorAt(float d, float a) const
{
    if (!ContainsAt(d, a))
        return 1.0f;
    return std::clamp(std::fabs(a) / (0.5f * width), 0.0f, 1.0f);
}

float DraftZone::DistanceFactorAt(float d, float a) const
{
    if (!ContainsAt(d, a))
        return 1.0f;
    return std::clamp(d / length, 0.0f, 1.0f);
}

float DraftZone::DistanceToZoneAt(float d, float a) const
{
    const float half = 0.5f * width;
    const float off = std::fabs(a);
    if (ContainsAt(d, a))
        return std::min(length - d, (half - off) * d);
    if (!(off < kHalfPi))
        return d; // ahead of the apex: the way to the apex
    if (off < half)
        return d - length;
    if (d < length)
        return std::fabs((off - half) * d);
    return std::sqrt(std::max(length * length + d * d - 2.0f * length * d * std::cos(off - half), 0.0f));
}

bool DraftZone::Contains(const bVector3& p) const
{
    float d = 0.0f, a = 0.0f;
    Locate(p, &d, &a);
    return ContainsAt(d, a);
}

float DraftZone::LateralFactor(const bVector3& p) const
{
    float d = 0.0f, a = 0.0f;
    Locate(p, &d, &a);
    return LateralFactorAt(d, a);
}

float DraftZone::DistanceFactor(const bVector3& p) const
{
    float d = 0.0f, a = 0.0f;
    Locate(p, &d, &a);
    return DistanceFactorAt(d, a);
}

float DraftZone::DistanceToZone(const bVector3& p) const
{
    float d = 0.0f, a = 0.0f;
    Locate(p, &d, &a);
    return DistanceToZoneAt(d, a);
}

void DraftZone::Push(const bVector3& p, float* value, bVector3* direction) const
{
    float d = 0.0f, a = 0.0f;
    Locate(p, &d, &a);
    if (length - d <= endMargin) {
        *value = endValue;
        *direction = axis;
    } else if (std::fabs(std::cos(std::fabs(a)) * d) < sideDistance) {
        *value = sideValue;
        *direction = a < 0.0f ? Scale(right, -1.0f) : right;
    } else if (d - nearEnd <= closeSpan) {
        *value = closeValue;
        *direction = axis;
    } else {
        *value = pullValue;
        *direction = Scale(axis, -1.0f);
    }
}

float DraftZoneLength(float speed)
{
    return std::clamp(35.0f + 35.0f * std::clamp((speed - 1.0f) / 69.0f, 0.0f, 1.0f), 35.0f, 70.0f);
}

DraftZones::DraftZones()
{
    close.length = 5.0f;
    close.nearEnd = 2.0f;
    close.originOffset = -2.0f;
}

void DraftZones::Update(const bVector3& position, const bVector3& velocity, const bVector3& forward,
                        const bVector3& up)
{
    const float speed = Length(velocity);
    const bVector3 v = speed >= 1.0f ? Scale(velocity, 1.0f / speed) : forward;
    const bVector3 back = Scale(v, -1.0f);
    for (DraftZone* z : {&draft, &close}) {
        // The axis swings a fifth of the way toward straight behind the car each tick.
        const bVector3 moved = {z->axis.x + 0.2f * (back.x - z->axis.x), z->axis.y + 0.2f * (back.y - z->axis.y),
                                z->axis.z + 0.2f * (back.z - z->axis.z)};
        z->axis = Normalised(moved, back);
        z->right = Normalised(Cross(up, z->axis), z->right);
        const float ahead = std::fabs(z->originOffset);
        z->origin = Sub(position, Scale(z->axis, ahead));
    }
    draft.length = DraftZoneLength(speed);
    draft.nearEnd = draft.originOffset;
}

float DraftRecord::DistanceToZone() const
{
    DraftZone zone;
    zone.length = zoneLength;
    zone.width = zoneWidth;
    zone.nearEnd = zoneNearEnd;
    return zone.DistanceToZoneAt(zoneDistance, std::acos(zoneCosine));
}

namespace {

// The angle's test and factors for a point whose distance already lies within the zone's. Out of
// line: most pairs need no arc cosine, and the record update keeps to few registers without it.
[[gnu::noinline]] bool FitInside(const DraftZone& zone, float d, float cosine, float* lateralFactor,
                                 float* distanceFactor)
{
    const float a = std::acos(cosine);
    if (!zone.ContainsAt(d, a))
        return false;
    *lateralFactor = zone.LateralFactorAt(d, a);
    *distanceFactor = zone.DistanceFactorAt(d, a);
    return true;
}

} // namespace

[[gnu::noinline]] std::size_t DraftState::FindOrInsert(HSIMABLE other, bool* known)
{
    const std::size_t k = std::size_t(LowerBound(other) - records.begin());
    *known = k < records.size() && records[k].other == other;
    if (!*known)
        records.insert(records.begin() + std::ptrdiff_t(k), DraftRecord{});
    return k;
}

void DraftState::UpdateRecord(HSIMABLE other, const DraftZone& otherZone, float otherSpeed, bool otherActive,
                              const bVector3& position, float dt, float now)
{
    // The zone's rules read the angle off the axis only through its size, which is the arc cosine
    // of the clamped cosine Locate takes (a point at the apex has angle 0, the arc cosine of 1).
    const bVector3 r = Sub(position, otherZone.origin);
    const float d = Length(r);
    float cosine = 1.0f;
    if (d > 0.0f)
        cosine = std::clamp(Dot(Scale(r, 1.0f / d), otherZone.axis), -1.0f, 1.0f);
    // Inside needs nearEnd <= d <= length and an angle of at most half the opening. Most cars are
    // far off the cone, and an arc cosine is dear, so the angle is taken only when the cosine
    // could allow it: cos h >= 1 - h^2/2 for every h, and the arc cosine falls at least as fast as
    // its argument, so a cosine more than 1e-4 below 1 - h^2/2 is the cosine of an angle more than
    // 1e-4 past h (0 <= h; float rounding here and in acos is some 1e-7), which the test rejects.
    const float half = 0.5f * otherZone.width;
    const bool angleMayFit = !(half >= 0.0f && cosine < 1.0f - 0.5f * half * half - 1e-4f);
    bool inside = false;
    float lateralFactor = 1.0f, distanceFactor = 1.0f;
    if (otherActive && angleMayFit && otherZone.nearEnd <= d && d <= otherZone.length)
        inside = FitInside(otherZone, d, cosine, &lateralFactor, &distanceFactor);
    // The pass updates a car's records in the order of the drafter list, mostly that of the
    // handles too: the record after the last one updated is tried first.
    std::size_t k = nextHint;
    bool known = k < records.size() && records[k].other == other;
    if (!known)
        k = FindOrInsert(other, &known);
    nextHint = k + 1;
    // The record is rewritten field by field in place.
    DraftRecord& record = records[k];
    float time = 0.0f;
    float entryTime = record.entryTime;
    if (!known) {
        entryTime = inside ? now : 0.0f;
    } else if (record.inside && inside) {
        time = record.draftTime + dt;
    } else if (record.inside) {
        time = record.draftTime - dt;
    } else if (inside) {
        // Entering a zone restarts the run.
        entryTime = now;
        time = 0.0f;
    } else {
        time = record.draftTime > 0.0f ? record.draftTime - dt : 0.0f;
    }
    record.inside = inside;
    record.entryTime = entryTime;
    record.draftTime = std::clamp(time, 0.0f, kMaxDraftTime);
    record.other = other;
    record.otherSpeed = otherSpeed;
    record.lateralFactor = lateralFactor;
    record.distanceFactor = distanceFactor;
    record.contribution = 0.0f;
    record.zoneDistance = d;
    record.zoneCosine = cosine;
    record.zoneLength = otherZone.length;
    record.zoneWidth = otherZone.width;
    record.zoneNearEnd = otherZone.nearEnd;
}

std::vector<DraftRecord>::iterator DraftState::LowerBound(HSIMABLE other)
{
    return std::lower_bound(records.begin(), records.end(), other,
                            [](const DraftRecord& r, HSIMABLE h) { return r.other < h; });
}

std::vector<DraftRecord>::const_iterator DraftState::LowerBound(HSIMABLE other) const
{
    return std::lower_bound(records.begin(), records.end(), other,
                            [](const DraftRecord& r, HSIMABLE h) { return r.other < h; });
}

void DraftState::Forget(HSIMABLE other)
{
    auto at = LowerBound(other);
    if (at != records.end() && at->other == other)
        records.erase(at);
}

float DraftState::ComputeAmount()
{
    float sum = 0.0f;
    for (DraftRecord& r : records) {
        r.contribution = 0.0f;
        if (!r.inside)
            continue;
        const float lateral = std::cos(r.lateralFactor * kHalfPi);
        r.contribution = ((1.0f - r.distanceFactor) * 8.0f + lateral * 2.0f) / (8.0f + 2.0f) *
                         std::clamp(r.otherSpeed / 50.0f, 0.0f, 1.0f);
        sum += r.contribution;
    }
    amount = std::clamp(sum, 0.0f, 1.0f);
    return amount;
}

const DraftRecord* DraftState::Find(HSIMABLE other) const
{
    auto at = LowerBound(other);
    return at != records.end() && at->other == other ? &*at : nullptr;
}

float DraftState::GetDraftTime(HSIMABLE other) const
{
    const DraftRecord* r = Find(other);
    return r != nullptr ? r->draftTime : 0.0f;
}

float DraftState::GetContribution(HSIMABLE other) const
{
    const DraftRecord* r = Find(other);
    return r != nullptr ? r->contribution : 0.0f;
}

void DraftState::ConsiderPush(const DraftZone& zone, const DraftRecord& r, const bVector3& position, float gas,
                              float mass, float* best, bVector3* force)
{
    float value = 0.0f;
    bVector3 direction{0, 0, 0};
    zone.Push(position, &value, &direction);
    const float size = std::sin(value) * gas * 0.75f * mass * 9.8f;
    if (!(size > *best))
        return;
    *best = size;
    *force = Scale(direction, size * std::clamp(r.otherSpeed / 100.0f, 0.0f, 1.0f));
}

void DraftState::Clear()
{
    records.clear();
    amount = 0.0f;
}
