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
// The tree is stored four children a node, their bounds side by side: one node's test tells which
// of four children a box reaches, and a binary tree's two levels are one step of the walk (testing
// grandchildren without their parent changes nothing: a parent's bounds are the loosest of its
// children's, so it passes whenever one of them does). The byte code stays the stored form; this
// is memory only (128 bytes a node, about one node for two to three terminals of a built code:
// 5.6 MB for the 100,000 triangles of the box benchmark's grid, taken from the global heap and not
// counted in the code's statistics), rebuilt whenever the code is verified again. Verifying a code
// again frees the tree it had, so a code is verified again only while no query walks it.
//
// The same decoding pass writes the ray walk's form of the code as well (the ray code, below): the
// ray walk clips its segment in float at every split, plane, bound and rescale, so its form keeps
// every one of those commands, in the byte walk's order, with the values the byte walk converts
// (a byte's float, a 24-bit bound's float), while jumps, properties and terminal bases are
// resolved once. A ray walking it replays the byte walk's float operations one for one and reports
// the same terminals in the same order with the same shortened segment. From the ray form comes
// the column form (below), for rays straight up or down: its splits of x or z as four-lane nodes
// of floats, so it is larger (4.8 MB for the 100,352 triangles of the ground-probe benchmark's
// track, 1.3 MB before the lanes are made, against the ray form's 1.4 MB), and a large column
// form has a grid of where a column's walk may start (512 KB for that track's).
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

    // Whether this tree was decoded from the code's storage as it is now (the same storage and size;
    // the bytes are not compared: whoever changes a verified code's bytes verifies it again).
    bool decodedFrom(const hkpMoppCode* code) const;

    // Appends the key of every terminal the 24-bit box (the box walk's: rounded min - 1, rounded
    // max + 1) reaches, in the byte code walk's order.
    void collectKeys(const int32_t boxMin[3], const int32_t boxMax[3], hkArray<uint32_t>& keys) const;

    // A node of the walk: up to four children (a node's children and grandchildren in the binary
    // tree, in the walk's order), each with its bounds, laid out so that one compare per bound
    // tests all four. A child is another node (its index) or a terminal (TERMINAL_ENTRY and its
    // key), in the form the walk keeps on its stack, so a child waiting its turn is copied as it is.
    enum : int { WIDTH = 4 };
    struct alignas(64) Node {
        int32_t m_minBelow[3][WIDTH]; // a box reaches child c when box min[a] < m_minBelow[a][c]
        int32_t m_maxFrom[3][WIDTH];  // ... and box max[a] >= m_maxFrom[a][c] on every axis a
        uint64_t m_entry[WIDTH];      // a node's index, or TERMINAL_ENTRY | key; unused ones are never reached
    };
    static_assert(sizeof(Node) == 128, "two cache lines");
    // The top bit of an entry marks a terminal (its key in the low 32 bits): a sign the walk reads
    // for all four children at once.
    static constexpr uint64_t TERMINAL_ENTRY = uint64_t(1) << 63;
    // No tree has this many nodes (a node's index stays below it).
    static constexpr uint32_t TERMINAL = 0xFFFFFFFFu;
    // The walk keeps the children it has still to visit on a stack of this many entries: the tree
    // is refused when a path could need more.
    enum : int { STACK = 512 };

    // The ray walk's form: one 32-bit word a kept command (a few take one or two words more), in
    // the byte walk's order, so a two-child node's first child follows it. The low three bits
    // give the kind (in the order the walk tells them apart), the rest as follows:
    //   RAY_SPLIT    bits 3-4 axis, 5 a plane (its first child lies below the next cell: hi + 1),
    //                6-13 lo, 14-21 hi (the code's bytes), 22-31 the second child's distance in
    //                words from this one; 0 there: the distance is the next word, the first child
    //                the word after it
    //   RAY_BOUND    bits 3-4 axis, 6-13 lo, 14-21 hi: keeps the segment between lo and hi
    //   RAY_TERMINAL bits 3-31 the key; RAY_TERMINAL_WIDE: the key is the next word
    //   RAY_RESCALE  bits 3-5 the level shift's growth, 8-31 the level's three offsets
    //   RAY_BOUND24  bits 3-4 axis, the next two words the 24-bit lo and hi
    //   RAY_END      nothing below
    // Four bytes a command against the code's three or so: the walk's memory traffic stays that of
    // the byte code (1.4 MB for the box benchmark grid's 1.1 MB of code).
    enum RayKind : uint32_t {
        RAY_SPLIT,
        RAY_BOUND,
        RAY_TERMINAL,
        RAY_RESCALE,
        RAY_BOUND24,
        RAY_END,
        RAY_TERMINAL_WIDE,
    };

    // The column walk's form (a ray straight up or down: see hkpMoppSegmentWalk), from the ray
    // form. A column's x and z stay put, so a bound on x or z only tests them and a bound on y
    // only clips y, and a run of bounds ends the walk where any of them fails, whatever their
    // order: so a run (at most one bound of x or z and one of y) is folded into the command that
    // follows it, one unit, and the walk need not tell bounds from the rest. A unit is a header
    // word, then (when it has bounds) a word of them, then its command's words, then a two-child
    // unit's first child. The header's low two bits give the command, bits 2-4 the bounds
    // (COLUMN_BOUND_XZ, COLUMN_BOUND_Y, and COLUMN_BOUND_Z: the first is of z, not x):
    //   COLUMN_SPLIT_Y, and COLUMN_SPLIT_XZ before its lanes are made (below): bit 5 z (for x or
    //                z), bits 6-13 lo, 14-21 hi, 22 a plane
    //                (so bits 14-22 index kSplitHi), 23-31 the second child's distance in words
    //                from the header; 0 there: the distance is the word after the bounds
    //   COLUMN_TERMINAL  bits 5-31 the key
    //   COLUMN_OTHER bits 5-7 what: COLUMN_NOP (bounds only), COLUMN_RESCALE (bits 8-10 the shift,
    //                the next word the offsets: bits 0-23), COLUMN_BOUND24 (bits 8-9 the axis, the
    //                next two words lo and hi), COLUMN_END, COLUMN_TERMINAL_WIDE (the next word
    //                the key)
    // The bounds' word holds the x or z bound's lo and hi, then y's (a byte each).
    // A split of x or z is then made a node of four lanes (COLUMN_SPLIT_XZ, bits 2-4 its own
    // bounds): its two children, or in place of a child that is a split of x or z without a bound
    // of y that child's two children, in the walk's order (a split's second child first). After
    // the header and its bounds' word come sixteen floats, the lanes' least x, greatest x, least z
    // and greatest z (four of each), then four words, each lane's distance in words from the
    // header; a column reaches a lane whose intervals hold its x and z (an unused lane's hold
    // nothing). So one test of four lanes replaces a split of x or z and the splits below it.
    enum ColumnKind : uint32_t {
        COLUMN_SPLIT_XZ,
        COLUMN_SPLIT_Y,
        COLUMN_TERMINAL,
        COLUMN_OTHER,
        COLUMN_BOUND_XZ = 4,
        COLUMN_BOUND_Y = 8,
        COLUMN_BOUND_Z = 16,
    };
    enum ColumnOther : uint32_t { COLUMN_NOP, COLUMN_RESCALE, COLUMN_BOUND24, COLUMN_END, COLUMN_TERMINAL_WIDE };

    // Where a column's walk of the column form may start. A large column form comes with a grid
    // of square cells over the top level's x and z (256 a side at most, the grid at most a
    // quarter of the form's words), each giving the unit that every column strictly inside the
    // cell comes to first that the cell does not decide, and the bounds of y met before it: the
    // units before it are four-lane nodes of which such a column reaches exactly one lane,
    // no-ops, bounds of x or z it passes (their compares come out alike for every float inside
    // the cell: checked per compare when the grid is made) and at most two bounds of y, and none
    // of them rescales or reaches a terminal. So a walk that clips y by those bounds in their
    // order and goes on from that unit makes the same compares and float operations on the same
    // values as the walk from the first unit. A column on a cell's edge or outside the grid
    // starts at the first unit with no clips.
    struct ColumnCell {
        uint32_t start; // the unit (bits 0-29), the bounds of y before it (bits 30-31); COLUMN_MISS
        uint32_t clips; // their lo and hi bytes, the first bound's in bits 0-15
    };
    enum : uint32_t { COLUMN_MISS = 0xFFFFFFFFu, COLUMN_START_MASK = 0x3FFFFFFFu };
    ColumnCell columnCell(float x, float z) const
    {
        if (m_columnGrid.empty()) {
            return ColumnCell{0, 0};
        }
        // the cells per top-level unit are a power of two: the products are exact
        const float sx = x * m_columnCellsPerUnit, sz = z * m_columnCellsPerUnit;
        const float cells = float(m_columnCells);
        if (!(sx > 0.0f && sx < cells && sz > 0.0f && sz < cells)) {
            return ColumnCell{0, 0};
        }
        const int i = int(sx), j = int(sz);
        if (float(i) == sx || float(j) == sz) {
            return ColumnCell{0, 0};
        }
        return m_columnGrid[size_t(j) * size_t(m_columnCells) + size_t(i)];
    }

    const std::vector<Node>& nodes() const { return m_nodes; }
    const std::vector<uint32_t>& rayCode() const { return m_rayCode; }
    const std::vector<uint32_t>& columnCode() const { return m_columnCode; }
    const std::vector<ColumnCell>& columnGrid() const { return m_columnGrid; }
    size_t memoryBytes() const
    {
        return m_nodes.capacity() * sizeof(Node) +
               (m_rayCode.capacity() + m_columnCode.capacity()) * sizeof(uint32_t) +
               m_columnGrid.capacity() * sizeof(ColumnCell) +
               sizeof(*this);
    }

private:
    void makeColumnGrid();

    std::vector<Node> m_nodes;
    std::vector<uint32_t> m_rayCode;
    std::vector<uint32_t> m_columnCode;
    std::vector<ColumnCell> m_columnGrid; // m_columnCells rows of z, each of m_columnCells of x
    uint32_t m_columnCells = 0;
    float m_columnCellsPerUnit = 0.0f;
    const uint8_t* m_source = nullptr;
    int m_sourceSize = 0;
};
