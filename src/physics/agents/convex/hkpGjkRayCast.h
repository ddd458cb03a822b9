#pragma once
// A ray against any convex shape by conservative advancement: the ray point moves along the ray
// to the supporting plane of the shape's closest feature (found with the GSK feature steps, the
// point as the second shape) until it touches the shape grown by its radius. A ray starting
// inside the grown shape reports no hit.
#include "physics/collide/shape/hkpShapeRayCastInput.h"

class hkpConvexShape;
class hkRotation;

// True, with result's hitFraction and normal set, for a hit below the incoming hitFraction.
bool hkpGjkRayCast(const hkpConvexShape* shape, const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& result);

// The iteration: hit set when a hit below result's hitFraction was found (result updated).
// shapeB (optional, with its rotation): the cast runs against A minus B, radii added.
void hkpGjkRayCastIterate(bool& hit, const hkpConvexShape* shapeA, const hkpConvexShape* shapeB,
                          const hkRotation* rotationB, const hkpShapeRayCastInput& input,
                          hkpShapeRayCastOutput& result);
