#pragma once
// Geometry helpers of the narrow phase: a mesh triangle's welding word (per edge, the quantised
// angle to the neighbour over that edge), triangle normals and degeneracy, the box of a point
// array, and the short set of transforms that bounds a rotating body's sweep over one step.
#include <cstdint>

#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkTransform.h"

class hkpBvTreeShape;
class hkpShapeContainer;

namespace hkpCollideGeometryUtil {

// The triangle's vertices e, e+1, e+2 (mod 3) and the neighbour's vertex off the shared edge.
struct EdgeQuad {
    hkVector4 m_points[4];
};

// The welding word of the triangle with this key in a collection whose tree finds its
// neighbours: per edge the sector of the angle to a neighbour sharing both edge vertices
// exactly; 0 for a degenerate triangle or one without neighbours. isNotTwoSided (the mesh's
// welding type is not two-sided) is handed to each edge search as its neighbour check; the
// word itself is the same either way.
uint16_t calcTriangleWeldingInfo(const hkpBvTreeShape* tree, const hkpShapeContainer* container, uint32_t key,
                                 bool isNotTwoSided = false);
// One edge of calcTriangleWeldingInfo; ok is cleared when the edge has a neighbour and
// failOnNeighbour is set.
void calcEdgeWeldingAngle(bool& ok, const hkpBvTreeShape* tree, const hkpShapeContainer* container,
                          const hkVector4* triangle, uint32_t key, int edge, uint16_t& weldingInfo,
                          bool failOnNeighbour);
// The number of distinct points (3 + the neighbour's vertices off the edge); indexMap[i] is 0 or
// 1 for a neighbour vertex on the edge's start or end, else -1.
int buildEdgeQuad(const hkVector4* triangle, const hkVector4* neighbour, int edge, EdgeQuad& quad, int indexMap[3]);
// The signed angle between the triangle and its neighbour over the edge (radians).
float calcEdgeAngle(const EdgeQuad& quad, float& sine, float& cosine);
// The sector 0..31 of an angle: 30 sectors of 2 pi / 30 from -pi; 0 lies on the boundary of 15.
int sectorOfAngle(float angle);
int quantizeWeldingAngle(const EdgeQuad& quad);
uint16_t setWeldingEdgeBits(uint16_t word, int edge, int value);
// Unit normal of (b - a) x (c - b), w = 0; zero for a zero cross product.
void calcTriangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c, hkVector4& out);
bool isDegenerateTriangle(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2, float tolerance);
void calcAabbOfPoints(const float* first, int count, int strideBytes, hkVector4& outMin, hkVector4& outMax);

// Up to four transforms whose expanded shapes (the factor in each translation's w) cover a
// body's rotation over the step.
struct alignas(16) hkpSweptTransformSet {
    enum : int { MAX_TRANSFORMS = 4 };
    const hkMotionState* m_motionState;
    hkTransform m_transforms[MAX_TRANSFORMS];
    int m_numTransforms;
    hkTransform m_startTransform;
    hkTransform m_inverseCurrent;
};
// Rotations beyond pi over one step would need more than four transforms: the set stops at four.
void calcSweptTransformSet(const hkMotionState& motion, hkpSweptTransformSet& out);
// The body transform at a fraction of the sweep (normalised linear blend of the rotations).
void calcTransformAtFraction(const hkSweptTransform& swept, float f, hkTransform& out);

} // namespace hkpCollideGeometryUtil
