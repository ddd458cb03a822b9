/*
 * Leaves the work to the mesh, which is changed in place.
 */
#include "tools/mopp/MeshWelding.h"

void hkpComputeMeshWeldingInfo(hkpMeshShape& mesh, const hkpBvTreeShape& tree, hkpWeldingUtility::WeldingType type)
{
    mesh.computeWeldingInfo(&tree, type);
}
