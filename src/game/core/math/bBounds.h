#pragma once
// Axis-aligned bounds as {min, max} pairs and a few polygon tests in the x-y plane.
// An empty bound has min = +FLT_MAX and max = -FLT_MAX, so the first point extends it to itself.
#include "game/core/math/bVector.h"

constexpr float kBoundsLargest = 3.4028235e38f; // bits 0x7F7FFFFF

void bBounds2Empty(bVector2* min, bVector2* max);
void bBounds3Empty(bVector3* min, bVector3* max);
void bBounds2FromPoint(bVector2* min, bVector2* max, const bVector2* p);
void bBounds3FromPoint(bVector3* min, bVector3* max, const bVector3* p);
void bBounds2Extend(bVector2* min, bVector2* max, const bVector2* p);
void bBounds3Extend(bVector3* min, bVector3* max, const bVector3* p);
// Widened to hold the cube of half-size r around p.
void bBounds3ExtendRadius(bVector3* min, bVector3* max, const bVector3* p, float r);
void bBounds3ExtendBox(bVector3* min, bVector3* max, const bVector3* boxMin, const bVector3* boxMax);
// min - margin <= p <= max + margin on every axis.
bool bBounds2Contains(const bVector2* min, const bVector2* max, const bVector2* p, float margin);
bool bBounds3Contains(const bVector3* min, const bVector3* max, const bVector3* p, float margin);
// Strict on every axis: boxes that only touch do not overlap.
bool bBounds2Overlap(const bVector2* aMin, const bVector2* aMax, const bVector2* bMin, const bVector2* bMax);
bool bBounds3Overlap(const bVector3* aMin, const bVector3* aMax, const bVector3* bMin, const bVector3* bMax);

// Distance from p to the segment ab in the x-y plane (a degenerate segment is the point a).
float bSegmentDistance2D(const bVector2* p, const bVector2* a, const bVector2* b);
float bSegmentDistance2D(const bVector3* p, const bVector3* a, const bVector3* b);
// Distance from p to the infinite line through a and b: |(a - p) x (b - a)| / |b - a|; when a and
// b coincide, the distance from p to a.
float bLineDistance(const bVector3* p, const bVector3* a, const bVector3* b);
// Signed area of the closed polygon: positive for counter-clockwise vertices.
float bPolygonArea2D(const bVector2* points, int count);
// Even-odd crossing test in the x-y plane; edges include their lower end and exclude the upper.
bool bPointInPolygon2D(const bVector2* p, const bVector2* points, int count);
bool bPointInPolygon2D(const bVector2* p, const bVector4* points, int count);
