/*
 * Finds the leaf box that holds a point by walking down from node 0. FindLeaf settles the empty
 * tree and a root that is itself a leaf; FindLeafBelow then recurses through the child indices,
 * with one visit counter shared by the whole search.
 */
#include "game/core/util/BoxTree.h"

#include <cmath>

bool BoxTree::Contains(const BoxTreeNode& n, float x, float y, float z)
{
    // Strict comparison: a point exactly on a face is outside, and a NaN coordinate fails too.
    return std::fabs(x - n.centre[0]) < n.halfExtent[0] && std::fabs(y - n.centre[1]) < n.halfExtent[1] &&
           std::fabs(z - n.centre[2]) < n.halfExtent[2];
}

const BoxTreeNode* BoxTree::FindLeaf(float x, float y, float z) const
{
    if (mNodes == nullptr || mNodeCount <= 0) {
        return nullptr;
    }
    const BoxTreeNode& root = mNodes[0];
    if (!Contains(root, x, y, z)) {
        return nullptr;
    }
    if (root.count <= 0) {
        return &root;
    }
    int32_t visits = 0;
    return FindLeafBelow(root, x, y, z, 0, &visits);
}

const BoxTreeNode* BoxTree::FindLeafBelow(const BoxTreeNode& node, float x, float y, float z, int depth,
                                          int32_t* visits) const
{
    if (depth >= kMaxDepth || ++*visits > mNodeCount) {
        return nullptr;
    }
    const int children = node.count > 10 ? 10 : node.count;
    for (int i = 0; i < children; ++i) {
        const int index = node.indices[i];
        if (index < 0 || index >= mNodeCount) {
            continue;
        }
        const BoxTreeNode& child = mNodes[index];
        if (!Contains(child, x, y, z)) {
            continue;
        }
        if (child.count <= 0) {
            return &child;
        }
        // A child can contain the point while none of its leaves does, so a null result moves on
        // to the next sibling.
        if (const BoxTreeNode* leaf = FindLeafBelow(child, x, y, z, depth + 1, visits)) {
            return leaf;
        }
    }
    return nullptr;
}
