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

void DraftState::UpdateRecord(HSIMABLE other, const DraftZone& otherZone, float otherSpeed, bool otherActive,
                              const bVector3& position, float dt, float now)
{
    DraftRecord fresh;
    fresh.other = other;
    fresh.otherSpeed = otherSpeed;
    float d = 0.0f, a = 0.0f;
    otherZone.Locate(position, &d, &a);
    fresh.inside = otherActive && otherZone.ContainsAt(d, a);
    fresh.distanceToZone = otherZone.DistanceToZoneAt(d, a);
    if (fresh.inside) {
        fresh.lateralFactor = otherZone.LateralFactorAt(d, a);
        fresh.distanceFactor = otherZone.DistanceFactorAt(d, a);
    }
    auto at = records.find(other);
    if (at == records.end()) {
        if (fresh.inside)
            fresh.entryTime = now;
        records.emplace(other, fresh);
        return;
    }
    const DraftRecord& old = at->second;
    float time = 0.0f;
    if (old.inside && fresh.inside) {
        time = old.draftTime + dt;
        fresh.entryTime = old.entryTime;
    } else if (old.inside) {
        time = old.draftTime - dt;
        fresh.entryTime = old.entryTime;
    } else if (fresh.inside) {
        // Entering a zone restarts the run.
        fresh.entryTime = now;
        time = 0.0f;
    } else {
        time = old.draftTime > 0.0f ? old.draftTime - dt : 0.0f;
        fresh.entryTime = old.entryTime;
    }
    fresh.draftTime = std::clamp(time, 0.0f, kMaxDraftTime);
    at->second = fresh;
}

float DraftState::ComputeAmount()
{
    float sum = 0.0f;
    for (auto& [handle, r] : records) {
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
    auto at = records.find(other);
    return at != records.end() ? &at->second : nullptr;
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
