#pragma once
// The box query's native form of a MOPP code: the tree the byte code describes, decoded once (when
// the code is verified) into an array of nodes in the order the box walk visits them: a node, then
// the subtree of its first child, then that of its second.
//
// The box walk reaches a terminal exactly when the query box passes every split, plane and bound
// on the terminal's path, and each of those tests is, per axis, "box min < a value" or "box max >=
// a value" in the code's 24-bit space: a level's coordinates are the 24-bit ones shifted down
// (floor) less the level offset, and floor(x / 2^s) < k holds exactly when x < k 2^s. So every
// terminal has one such pair of bounds per axis (the tightest of its path), and every node keeps
// the loosest bounds of the terminals below it: a box that fails a node's bounds reaches no
// terminal below it. A walk that skips the subtree of every node whose bounds the box fails and
// reports every terminal whose bounds it passes reports the byte code's keys in the byte code's
// order, with one test a node and no level state to carry.
//
// The byte code stays the stored form; this is memory only (32 bytes a node, about two nodes a
// terminal of a built code), rebuilt whenever the code is verified again.
#include <cstdint>
#include <vector>

#include "physics/base/container/hkArray.h"

class hkpMoppCode;

class hkpMoppBoxTree {
public:
    // The decoded tree of code's bytes as they are now, or null when there is none: the code is not
    // verified for the walks with chunk support, holds chunk or diagonal split commands (whose
    // tests are not of that form), or would decode to more nodes than it has bytes (children
    // shared by several parents are decoded once for each). Every read is checked against the data.
    static hkpMoppBoxTree* decode(const hkpMoppCode* code);

    // Whether this tree was decoded from the bytes the code holds now (the same storage and size).
    bool decodedFrom(const hkpMoppCode* code) const;

    // Appends the key of every terminal the 24-bit box (the box walk's: rounded min - 1, rounded
    // max + 1) reaches, in the byte code walk's order.
    void collectKeys(const int32_t boxMin[3], const int32_t boxMax[3], hkArray<uint32_t>& keys) const;

    struct alignas(16) Node {
        int32_t m_minBelow[3]; // a box reaches the node only if box min < m_minBelow on every axis
        uint32_t m_skip;       // the index after the node's subtree (the next index for a terminal)
        int32_t m_maxFrom[3];  // ... and box max >= m_maxFrom on every axis
        uint32_t m_key;        // a terminal's key
    };
    static_assert(sizeof(Node) == 32, "two 16-byte rows");

    const std::vector<Node>& nodes() const { return m_nodes; }
    size_t memoryBytes() const { return m_nodes.capacity() * sizeof(Node) + sizeof(*this); }

private:
    std::vector<Node> m_nodes;
    const uint8_t* m_source = nullptr;
    int m_sourceSize = 0;
};
