/*
 * Looks up a bounds by name hash in a collision model's tree and works out where it sits in that
 * model. The search goes down through fChildren, while the matrix climbs pParentBounds, so it
 * relies on the links that are set at load.
 */
#include "game/physics/scgBoundsPlace.h"

#include "game/core/math/bMatrix.h"
#include "game/core/math/bQuaternion.h"
#include "game/physics/scgTypes.h"

const scgBounds* scgFindBounds(const scgBounds* root, uint32_t key)
{
    // Depth-first, with an explicit stack.
    const scgBounds* stack[256];
    int top = 0;
    if (root != nullptr)
        stack[top++] = root;
    int visited = 0;
    while (top > 0 && visited < 4096) {
        const scgBounds* node = stack[--top];
        ++visited;
        if (node->fNameHash == key)
            return node;
        if (node->fChildren.data == nullptr)
            continue;
        // Pushed last to first so that the first child is popped next; children that find the
        // stack full are dropped and not searched.
        for (int32_t i = node->fChildren.size - 1; i >= 0; --i)
            if (node->fChildren.data[i] != nullptr && top < 256)
                stack[top++] = node->fChildren.data[i];
    }
    return nullptr;
}

void scgBoundsMatrixInModel(const scgBounds* part, bMatrix4* out)
{
    bIdentityMatrix(out);
    // A loaded tree is shallow; the bound keeps a looping parent chain from running away.
    int depth = 0;
    for (const scgBounds* node = part; node != nullptr && node->pParentBounds != nullptr && depth < 64;
         node = node->pParentBounds, ++depth) {
        // The collection's root ends the climb without adding its own transform.
        if (node->fCollection != nullptr && node->fCollection->fRoot == node)
            break;
        const bVector4 rotation{node->fOrientation[0], node->fOrientation[1], node->fOrientation[2],
                                node->fOrientation[3]};
        bMatrix4 local;
        bQuaternionToMatrix(&rotation, &local);
        local.v3 = bVector4{node->fPosition[0], node->fPosition[1], node->fPosition[2], 1.0f};
        bMatrix4 combined;
        // The accumulated matrix stays on the left, so each pass applies the next parent's
        // rotation and translation after those already gathered.
        bMulMatrix4(out, &local, &combined);
        *out = combined;
    }
}
