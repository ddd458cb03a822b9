#pragma once
// Closest points on segments, shared by the sphere, capsule and triangle routines and by the
// convex closest-feature solver. Pure functions; all positions in one frame of the caller's.
#include "physics/base/math/hkVector4.h"

namespace hkLineSegmentUtil {

// Where on a segment a closest point lies.
enum : int {
    SEGMENT_INTERIOR = 0,
    SEGMENT_END = 4,
    SEGMENT_START = 8,
};

// The point of [start, end] nearest to point, all four lanes interpolated with the same
// parameter. Returns SEGMENT_START when it is start (a projection exactly at start, or a
// zero-length segment, counts as start), SEGMENT_END when it is end, else SEGMENT_INTERIOR.
int closestPointOnSegment(const hkVector4& point, const hkVector4& start, const hkVector4& end, hkVector4& out);

// End flags of closestPointsBetweenSegments.
enum : int {
    FLAG_P_END = 1,   // the point on P is P + dP
    FLAG_P_START = 2, // the point on P is P
    FLAG_Q_END = 4,   // the point on Q is Q + dQ
    FLAG_Q_START = 8, // the point on Q is Q
};

// Closest points of the segments P + s dP and Q + h dQ (s, h in [0, 1]). out[0] = the point on
// P, out[1] = out[0] minus the point on Q (four lanes), out[2].x = |out[1]|^2 (x, y, z).
// Parallel or nearly parallel segments take P's end first. Returns the end flags; 0 when both
// points are interior.
int closestPointsBetweenSegments(const hkVector4& P, const hkVector4& dP, const hkVector4& Q, const hkVector4& dQ,
                                 hkVector4 out[3]);

} // namespace hkLineSegmentUtil
