#pragma once
// Closest points between two capsules and between a capsule and a triangle, in closed form.
// Results follow the contact-point convention: position on the second shape's surface (grown by
// its radius), separating normal from the second shape towards the first, distance between
// the grown surfaces in w (negative when they overlap). Pure functions; one frame of the
// caller's.
#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"

namespace hkpCollideCapsuleUtil {

// Up to three points of capsule A (segment, radius) against capsule B. Before the call the
// caller writes the largest distance it wants into the w of the three normals; a point is
// overwritten only when one within that distance is found (points[0] out of range still gets
// its normal and distance). points[0] is the closest pair; points[1] and points[2] the start
// and end pairs of nearly parallel segments.
void capsuleCapsuleClosestPoints(const hkVector4* segmentA, float radiusA, const hkVector4* segmentB, float radiusB,
                                 hkContactPoint* points);

// The closest point of two capsules: 1 when they are further apart than their radii plus the
// tolerance (point untouched), else 0 with point filled.
int capsuleCapsuleClosestPoint(const hkVector4* segmentA, float radiusA, const hkVector4* segmentB, float radiusB,
                               float tolerance, hkContactPoint& point);

// Up to three points of a capsule against a triangle with its edge cache. A point whose distance
// is still HK_REAL_MAX was not found. edgeMode nonzero (the collide step) tries every edge the
// capsule lies outside of as a capsule of the triangle's radius, with the end pairs of nearly
// parallel edges; edgeMode zero (the queries) gives the closest edge point in points[0].
void capsuleTriangleClosestPoints(const hkVector4* capsule, float capsuleRadius, const hkVector4* triangle,
                                  float triangleRadius, const hkpCollideTriangleUtil::TriangleEdgeCache& cache,
                                  float tolerance, int edgeMode, hkContactPoint* points);

// A unit vector perpendicular to d, built by swapping two of its components; (1, 0, 0) for a
// zero d.
void calcPerpendicular(const hkVector4& d, hkVector4& out);

} // namespace hkpCollideCapsuleUtil
