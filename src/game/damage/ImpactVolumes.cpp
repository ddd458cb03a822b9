/*
 * Queues the boxes and spheres a collision leaves, then turns them into particle damage.
 * BreakPartsOnImpact reads one impact record and queues at most one element; Apply later runs the
 * queued elements over the lattice particles, and only boxes change those. Elements stay queued
 * until Clear, so a second Apply before it damages the same particles again.
 */
#include "game/damage/ImpactVolumes.h"

#include "game/damage/ImpactResponse.h"

#include <algorithm>
#include <cmath>

namespace {

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Row-vector transform: rows 0-2 carry the axes and row 3 the translation.
void ToWorld(const bMatrix4& m, const float p[3], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
}

// The element grows with the closing speed: 0.44 m at about 200 mph.
float SpeedGrowth(float speed) { return 0.44f * std::min(1.0f, speed / 89.406f); }

} // namespace

ImpactVolumes::ImpactVolumes()
{
    // Clear keeps a vector's capacity and both Add methods stop at kCapacity, so this one
    // reservation lasts.
    mBoxes.reserve(kCapacity);
    mSpheres.reserve(kCapacity);
}

bool ImpactVolumes::AddBox(const ImpactBox& box)
{
    if (mBoxes.size() >= kCapacity)
        return false;
    mBoxes.push_back(box);
    return true;
}

bool ImpactVolumes::AddSphere(const ImpactSphere& sphere)
{
    if (mSpheres.size() >= kCapacity)
        return false;
    mSpheres.push_back(sphere);
    return true;
}

void ImpactVolumes::Clear()
{
    mBoxes.clear();
    mSpheres.clear();
}

int ImpactVolumes::Apply(LatticeParticle* particles, int count, uint32_t& counter, const bMatrix4& latticeToWorld) const
{
    if (Empty() || particles == nullptr || count <= 0)
        return 0;
    int hits = 0;
    for (const ImpactBox& box : mBoxes) {
        // e is the least damage a hit of this strength leaves, s what it adds to earlier damage.
        // At strength 15, e is about 0.509 and s about 0.109: a fresh particle goes to 0.509, and
        // a second equal hit takes it to 0.618. At 0.44703 or less both are 0, yet particles
        // inside still count as hits.
        const float e = std::clamp((box.strength - 0.44703f) * 0.0349529f, 0.0f, 1.0f);
        const float s = std::clamp((box.strength - 0.44703f) * 0.0074815592f, 0.0f, 1.0f);
        for (int n = 0; n < count; ++n) {
            LatticeParticle& p = particles[n];
            if (!(p.damage < 1.0f))
                continue;
            float w[3], d[3];
            ToWorld(latticeToWorld, p.position, w);
            for (int c = 0; c < 3; ++c)
                d[c] = w[c] - box.centre[c];
            bool inside = true;
            for (int axis = 0; axis < 3 && inside; ++axis)
                inside = std::fabs(Dot(d, box.axes[axis])) < 0.5f * box.size[axis];
            if (!inside)
                continue;
            p.damage = std::max(p.damage + s, e);
            ++hits;
        }
    }
    // Runs after the boxes, so a particle they have just brought to full damage is not counted
    // here. A particle inside several elements counts once for each.
    for (const ImpactSphere& sphere : mSpheres) {
        for (int n = 0; n < count; ++n) {
            const LatticeParticle& p = particles[n];
            if (!(p.damage < 1.0f))
                continue;
            float w[3], d[3];
            ToWorld(latticeToWorld, p.position, w);
            for (int c = 0; c < 3; ++c)
                d[c] = w[c] - sphere.centre[c];
            if (Dot(d, d) < sphere.radius * sphere.radius)
                ++hits;
        }
    }
    counter += uint32_t(hits);
    return hits;
}

float SignedDistanceToBox(const ImpactBox& box, const float point[3])
{
    float d[3], q[3];
    for (int c = 0; c < 3; ++c)
        d[c] = point[c] - box.centre[c];
    for (int axis = 0; axis < 3; ++axis)
        q[axis] = std::fabs(Dot(d, box.axes[axis])) - 0.5f * box.size[axis];
    // Outside the box the first term is the distance and the second is 0; inside it is the
    // reverse. With q = (3, 4, -1) the answer is 5; with q = (-0.5, -0.2, -1) it is -0.2, the
    // nearest face.
    const float outside[3] = {std::max(q[0], 0.0f), std::max(q[1], 0.0f), std::max(q[2], 0.0f)};
    return Length(outside) + std::min(std::max({q[0], q[1], q[2]}), 0.0f);
}

void BreakPartsOnImpact(const ImpactRecord& r, bool thisIsSideA, ImpactVolumes& volumes)
{
    const float speed = Length(r.relativeVelocity);
    // The two side vectors are added before the length is taken, so opposite ones cancel.
    const float sum[3] = {r.sideVector[0][0] + r.sideVector[1][0], r.sideVector[0][1] + r.sideVector[1][1],
                          r.sideVector[0][2] + r.sideVector[1][2]};
    const float strength = speed + 0.02f * Length(sum);
    const float grow = SpeedGrowth(speed);
    // Only the low three bits choose the case; higher bits are ignored.
    const uint32_t kind = r.kind & 7u;
    if (kind == 2) {
        if (r.surfaceKind[0] != 1)
            return;
        // The wall: the world box stretched along it, deeper with the closing speed.
        ImpactBox box;
        std::copy(&r.otherBox.axes[0][0], &r.otherBox.axes[0][0] + 9, &box.axes[0][0]);
        std::copy(r.otherBox.centre, r.otherBox.centre + 3, box.centre);
        box.size[0] = r.otherBox.half[0] * 15.0f;
        box.size[1] = r.otherBox.half[1] * 3.0f;
        box.size[2] = r.otherBox.half[2] * (1.0f + (grow - 0.5f));
        box.kindValue = 5000.0f;
        box.strength = strength;
        volumes.AddBox(box);
        return;
    }
    if (kind != 1)
        return;
    // An object of value 250 halves the strength; from 500 up, or for a side that is no such
    // object, it counts whole.
    const float w = r.otherIsObject ? std::min(1.0f, r.otherObjectValue / 500.0f) : 1.0f;
    // The surface that matters is the other side's: index 1 when the car is side A.
    const uint8_t surface = r.surfaceKind[thisIsSideA ? 1 : 0];
    if (surface == 1) {
        ImpactBox box;
        std::copy(&r.otherBox.axes[0][0], &r.otherBox.axes[0][0] + 9, &box.axes[0][0]);
        std::copy(r.otherBox.centre, r.otherBox.centre + 3, box.centre);
        // Sizes are full sizes, so each face moves out by `grow`: a half size of 1 with grow 0.22
        // gives 2.44.
        for (int c = 0; c < 3; ++c)
            box.size[c] = 2.0f * (r.otherBox.half[c] + grow);
        box.strength = strength * w;
        volumes.AddBox(box);
    } else if (surface == 2) {
        ImpactSphere sphere;
        std::copy(r.otherBox.centre, r.otherBox.centre + 3, sphere.centre);
        sphere.radius = r.otherRadius + grow;
        sphere.strength = strength * w;
        volumes.AddSphere(sphere);
    }
}
