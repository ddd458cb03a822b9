#pragma once
// Welding words of a mesh's triangles: every triangle gets, per edge, the sector of the angle to
// the neighbour sharing that edge, found through the tree over the mesh. Content and tests that
// write triangle meshes fill them with this before the mesh is stored.
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpWeldingUtility.h"

// The mesh's own computeWeldingInfo through tree (whose container is the mesh): numbers the
// subparts' triangles one after the other (triangleOffset), sizes weldingInfo to all of them,
// fills it, sets the welding type and turns run-time welding off.
void hkpComputeMeshWeldingInfo(hkpMeshShape& mesh, const hkpBvTreeShape& tree,
                               hkpWeldingUtility::WeldingType type = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
