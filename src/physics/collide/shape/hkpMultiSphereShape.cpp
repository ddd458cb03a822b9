/*
 * Intersects rays with a small fixed set of spheres and bounds them under a transform. Both ray
 * casts first gather one entry hit per sphere into a stack array, then pick the nearest and turn
 * it into an output. The plain cast keeps a single hit that beats the fraction already in the
 * output, while the collector version hands over hits one by one in order of distance.
 */
#include "physics/collide/shape/hkpMultiSphereShape.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"

namespace {
// One sphere's entry hit: the fraction along the ray and the index of the sphere.
struct Candidate {
    float t;
    int index;
};

// Solves a*t*t + b*t + c = 0 for the point where the ray enters each sphere; out needs room for n
// entries. For a ray from x = -5 to x = 5 and a sphere of radius 2 at the origin, a = 100, b =
// -100 and c = 21, so disc = 1600, s = 30 and t = 0.3, which is x = -2.
int collectCandidates(const hkVector4* spheres, int n, const hkpShapeRayCastInput& input, Candidate* out)
{
    hkMonitorStream::timerBegin("TtrcMultiSpher");
    int count = 0;
    hkVector4 v;
    v.setSub4(input.m_to, input.m_from);
    for (int i = 0; i < n; ++i) {
        hkVector4 d;
        d.setSub4(input.m_from, spheres[i]);
        const float b = 2.0f * d.dot3(v);
        // The ray is not heading towards the centre. This also drops a zero-length ray, so a is
        // not 0 in the division below.
        if (b >= 0.0f) {
            continue;
        }
        const float a = v.dot3(v);
        const float r = spheres[i].v[3];
        const float c = d.dot3(d) - r * r;
        const float disc = b * b - c * 4.0f * a;
        if (disc <= 0.0f) {
            continue;
        }
        // This is t still multiplied by a, so the range check needs no division. A start inside
        // the sphere gives a negative s and no hit, and a hit exactly at the ray's end is refused
        // too.
        const float s = (-b - hkMath::sqrt(disc)) * 0.5f;
        if (s >= a || s < 0.0f) {
            continue;
        }
        out[count++] = {s / a, i};
    }
    hkMonitorStream::timerEnd("Et");
    return count;
}

// Index of the nearest candidate strictly below limit (first on a tie); -1 when none.
int nearest(const Candidate* c, int n, float limit)
{
    int best = -1;
    for (int i = 0; i < n; ++i) {
        if (c[i].t < limit) {
            best = i;
            limit = c[i].t;
        }
    }
    return best;
}

// Interpolating the two centre-relative end points gives the hit point relative to the centre,
// whose length is the radius; dividing by it gives a unit normal in the shape's space. In the
// example above, -2 / 2 = -1 along x.
void writeHit(const hkVector4& sphere, const Candidate& c, const hkpShapeRayCastInput& input,
              hkpShapeRayCastOutput& output)
{
    output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
    output.m_hitFraction = c.t;
    hkVector4 a, b;
    a.setSub4(input.m_from, sphere);
    b.setSub4(input.m_to, sphere);
    output.m_normal.setInterpolate4(a, b, c.t);
    output.m_normal.mul4(1.0f / sphere.v[3]);
    output.m_extraInfo = c.index;
}
} // namespace

hkpMultiSphereShape::hkpMultiSphereShape(const hkVector4* spheres, int numSpheres)
    : hkpSphereRepShape(HK_SHAPE_MULTI_SPHERE), m_numSpheres(0)
{
    // All slots are cleared first, so unused ones, and all of them after a refusal, hold zeros.
    for (hkVector4& s : m_spheres) {
        s.setZero4();
    }
    if (numSpheres < 0 || numSpheres > MAX_SPHERES) {
        hkError::report(hkError::MESSAGE_ERROR, 0x1a2b3c4d, "A multi-sphere shape holds at most 8 spheres",
                        __FILE__, __LINE__);
        return;
    }
    for (int i = 0; i < numSpheres; ++i) {
        m_spheres[i] = spheres[i];
    }
    m_numSpheres = numSpheres;
}

void hkpMultiSphereShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("MultiSphere", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

// A sphere looks the same under any rotation, so only its centre is transformed. A centre at 3
// with radius 2 and tolerance 0.5 spans 0.5 to 5.5. Without spheres the box stays inverted.
void hkpMultiSphereShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    out.m_min.setAll(3.40282e38f);
    out.m_max.setAll(-3.40282e38f);
    for (int i = 0; i < m_numSpheres; ++i) {
        hkVector4 c;
        c.setTransformedPos(t, m_spheres[i]);
        const float r = m_spheres[i].v[3];
        for (int k = 0; k < 4; ++k) {
            const float lo = c.v[k] - r;
            const float hi = c.v[k] + r;
            out.m_min.v[k] = lo < out.m_min.v[k] ? lo : out.m_min.v[k];
            out.m_max.v[k] = hi > out.m_max.v[k] ? hi : out.m_max.v[k];
        }
    }
    for (int k = 0; k < 4; ++k) {
        out.m_min.v[k] -= tolerance;
        out.m_max.v[k] += tolerance;
    }
}

// The buffer must hold at least getNumCollisionSpheres() entries; the result points to it, not to
// the stored spheres.
const hkVector4* hkpMultiSphereShape::getCollisionSpheres(hkVector4* buffer) const
{
    for (int i = 0; i < m_numSpheres; ++i) {
        buffer[i] = m_spheres[i];
    }
    return buffer;
}

bool hkpMultiSphereShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    Candidate c[MAX_SPHERES];
    const int n = collectCandidates(m_spheres, m_numSpheres, input, c);
    // The incoming hit fraction is the limit, so the output stays untouched unless a sphere is
    // strictly nearer.
    const int best = nearest(c, n, output.m_hitFraction);
    if (best < 0) {
        return false;
    }
    writeHit(m_spheres[c[best].index], c[best], input, output);
    return true;
}

void hkpMultiSphereShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                               hkpRayHitCollector& collector) const
{
    Candidate c[MAX_SPHERES];
    int n = collectCandidates(m_spheres, m_numSpheres, input, c);
    while (n > 0) {
        // A fresh output each round resets the limit, so one reported hit does not hide those
        // behind it.
        hkpShapeRayCastOutput output;
        const int best = nearest(c, n, output.m_hitFraction);
        if (best < 0) {
            break;
        }
        writeHit(m_spheres[c[best].index], c[best], input, output);
        hkVector4 normal;
        // The ray was tested in the shape's space, so the normal is rotated by the body's motion
        // if there is one.
        if (cdBody.m_motion) {
            normal.setRotatedDir(*static_cast<const hkRotation*>(cdBody.m_motion), output.m_normal);
        } else {
            normal = output.m_normal;
        }
        normal.v[3] = 0.0f;
        output.m_normal = normal;
        collector.addRayHit(cdBody, output);
        // Removes the reported hit by moving the last candidate into its slot; n shrinks every
        // round, which ends the loop.
        c[best] = c[--n];
    }
}
