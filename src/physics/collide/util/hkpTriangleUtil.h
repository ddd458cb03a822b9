#pragma once
// Small triangle and point-set tests shared by the meshes and the narrow phase.
#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkAabb.h"

// True when either of two edge cross products has a squared length below tolerance, or when
// |v0 - v1|²·|v2 - v1|² - dot(v2 - v1, v0 - v1)² is exactly zero.
bool isDegenerateTriangle(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2, float tolerance);

// Unit vector of (b - a) × (c - a); the zero vector when its squared length is exactly 0; w 0.
void calcTriangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c, hkVector4& out);

// Component-wise minimum and maximum of x, y, z over count >= 1 points (three floats each,
// strideBytes apart); w 0 in both corners.
void calcAabbOfPoints(const float* points, int count, int strideBytes, hkAabb& out);
