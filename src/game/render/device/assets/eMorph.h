#pragma once
// Morph targets: a morphable solid names a base solid and up to ten targets in its morph table
// (entry 0 the base, 1..10 the targets, each with a weight the car code sets). Blending moves the
// solid's markers and vertices. Main thread; the render thread's pending commands are submitted
// before vertex data are edited.
#include <cstdint>

struct eSolid;

constexpr int kMorphTargets = 10;

// Each table entry's solid = the loaded solid of its hash; any hit sets the solid's flag 0x1000.
void eResolveMorphTargets(eSolid* solid);
// Blends every marker from its base and target counterparts; returns the markers processed.
int eMorphMarkers(eSolid* solid);
// Blends the vertices of every mesh entry (positions, texture coordinates, normals, tangents)
// from the base and the weighted targets; false when the base has no platform mesh or a mesh
// does not match the base's layout.
bool eMorphVertices(eSolid* solid);
// The address of the i-th 16-byte record of the solid (chunk 0x13401e), or null.
const uint8_t* eGetSolidRecord16(const eSolid* solid, int i);
