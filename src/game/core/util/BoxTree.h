#pragma once
// A tree of axis-aligned boxes: node 0 is the root; an inner node (count above 0) lists its
// children by index, a leaf (count 0 or below) lists -count items of an array its owner keeps.
#include <cstdint>

struct BoxTreeNode {
    float centre[3];
    uint16_t unused;
    int16_t count;
    float halfExtent[3];
    int16_t indices[10];
};
static_assert(sizeof(BoxTreeNode) == 48, "box tree nodes are 48-byte records");

class BoxTree {
public:
    // Deepest chain of inner nodes searched. Besides, a search visits at most as many nodes as
    // the array holds (each node once in a sound tree), so indices that loop end the search.
    static constexpr int kMaxDepth = 64;

    BoxTree() = default;
    // nodeCount bounds every child index (indices outside the array are skipped).
    BoxTree(const BoxTreeNode* nodes, int32_t nodeCount) : mNodes(nodes), mNodeCount(nodeCount) {}

    // The leaf whose box strictly contains the point (first in depth-first child order), or null.
    const BoxTreeNode* FindLeaf(float x, float y, float z) const;

    static bool Contains(const BoxTreeNode& node, float x, float y, float z);

private:
    const BoxTreeNode* FindLeafBelow(const BoxTreeNode& node, float x, float y, float z, int depth,
                                     int32_t* visits) const;

    const BoxTreeNode* mNodes = nullptr;
    int32_t mNodeCount = 0;
};
