#pragma once
// Fits a tight box (half extents and a rigid transform) round a set of points. The convex hull is
// built first; when the hull is itself a box, that box is returned exactly. Otherwise the box
// along the world axes and the box along the principal axes of the hull's surface are compared
// (in mode 2 each is first refined by a descent on the box volume) and the smaller wins.
#include "physics/base/math/hkTransform.h"
#include "physics/collide/util/hkHullTopology.h"
#include "physics/collide/util/hkStridedVertices.h"

// Three box axes in world coordinates (the columns of the box's rotation).
struct hkBoxAxes {
    hkVector4 m_axis[3];
};

// Always produces a box. Points whose hull has no triangles (one point, a segment) get the box of
// the hull's vertices along the world axes; no readable point gives a zero box at the origin.
void fitOrientedBox(const hkStridedVertices& points, hkVector4& halfExtents, hkTransform& box, int mode);

bool detectExactBox(const hkHullGeometry& hull, hkVector4& halfExtents, hkTransform& box, float tolerance);

// The box of the n / 3 triangles' points (stride in bytes) along the axes.
void computeBoxOfTriangles(const hkVector4* soup, const hkBoxAxes& R, hkVector4& centre, int numPoints, int stride,
                           hkVector4& halfExtents);
float boxVolumeForRotation(const hkBoxAxes& R, const hkVector4* soup, int numPoints, int stride);
// Gradient descent on the volume; returns the volume of out, never above that of in.
float refineBoxRotation(hkBoxAxes& out, const hkBoxAxes& in, const hkVector4* soup, int numPoints, int stride,
                        int iterations);

// Area-weighted covariance of the triangles' surface; centroid receives its centre.
void computeTriangleCovariance(hkMatrix3& covariance, const hkVector4* soup, int numPoints, int stride,
                               hkVector4& centroid, bool jitter);
// Eigenvectors of a symmetric 3x3 matrix (rows of a on success); false when an eigenvalue needs
// more than maxIterations steps.
bool& solveSymmetricEigen3(bool& ok, hkMatrix3& a, int maxIterations);
// Right-handed principal axes, or the world axes when the decomposition fails.
bool& computePrincipalAxes(bool& ok, hkMatrix3& covariance, hkVector4& axis0, hkVector4& axis1, hkVector4& axis2);
