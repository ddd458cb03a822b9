#pragma once
// Joins the hulls of two neighbouring point ranges (every left point precedes every right point
// in x, y, z order) by gift wrapping: from a first bridge edge between the hulls, a band of new
// triangles turns about the current bridge to the next point of either hull until it closes.
// Near ties are followed in parallel, ordered by their accumulated angle excess; the first band
// that closes and splits each hull cleanly into a kept and a hidden part is stitched in.
#include "physics/collide/util/hkHullTopology.h"

// How many wrap records the merges have made since it was last set to 0 (the hull builder sets it
// to 0 at the start of every build): a measure of the work of the builds' merges.
extern int64_t g_hullWrapRecords;

// out.m_vertices = left.m_vertices. 0 on success (or a degenerate case handled), 1 when no band
// closed within the step limit; out then holds no half-edge.
int mergeHulls(const hkHullBuildConfig& cfg, const hkHullTopology& left, const hkHullTopology& right,
               hkHullTopology& out);

// Whether merged holds every point of left and right (the vertices their half-edges name): each
// lies behind the plane of every triangle and, on the rim of a flat part (a triangle's edge whose
// twin's triangle faces the other way), on the triangle's side of that edge in its plane, within
// 1e-5 of the points' extent, with the triangles wound one way or all the other. The merge keeps
// a band whose flat ties it settled only when this holds.
bool mergedHullHoldsPoints(const hkHullTopology& merged, const hkHullTopology& left, const hkHullTopology& right);

// The pseudo-angle of P about the bridge A-B with reference normal n: grows with the angle from
// unit((A - B) x n) (0) through -n (2), -unit((A - B) x n) (4) and n (6) round to 8. 0 for a
// point at A; 1.70141e38 for a point on the bridge line.
float wrapPseudoAngle(const hkHullBuildConfig& cfg, const hkVector4& P, const hkVector4& n, const hkVector4& A,
                      const hkVector4& B);
// The same split in two for many points about one bridge: the bridge's axis (unit A-B cross n)
// once, then the angle of each point with it; the result equals wrapPseudoAngle's.
hkVector4 wrapAxis(const hkVector4& n, const hkVector4& A, const hkVector4& B);
float wrapPseudoAngleAbout(const hkHullBuildConfig& cfg, const hkVector4& P, const hkVector4& n, const hkVector4& A,
                           const hkVector4& axis);
// Four points at once about one bridge: out[i] is wrapPseudoAngleAbout(cfg, *P[i], n, A, axis)
// to the bit (the same operations in the same order in every lane, the branches taken as masks).
void wrapPseudoAngleAbout4(const hkHullBuildConfig& cfg, const hkVector4* const P[4], const hkVector4& n,
                           const hkVector4& A, const hkVector4& axis, float out[4]);
