#include "physics/collide/mopp/hkpMoppBoxTree.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpMoppCommands.h"

using namespace hkpMopp;

namespace {

// Beyond every 24-bit box coordinate (the query is clamped to +-2^30): a bound no box fails.
constexpr int64_t OPEN = int64_t(1) << 40;

struct Bounds {
    int64_t minBelow[3]; // box min < minBelow
    int64_t maxFrom[3];  // box max >= maxFrom
};

// The walk's state on a path: the level (offsets, shift, terminal base, as the box walk keeps
// them) and the tightest bounds of the tests passed so far.
struct PathState {
    int32_t offset[3];
    int32_t levelShift;
    uint32_t base;
    Bounds bounds;
};

int32_t clampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A node's exact bounds while the tree is decoded (a terminal's skip is its index + 1).
struct ExactNode {
    int32_t minBelow[3];
    int32_t maxFrom[3];
    uint32_t skip;
    uint32_t key;
};

// Gathers the binary tree's nodes into nodes of four children (see the header), in the walk's
// order. A binary node i's children are i + 1 and, when it has two, the node after the first
// child's subtree.
class Widener {
public:
    Widener(const std::vector<ExactNode>& exact, std::vector<hkpMoppBoxTree::Node>& out)
        : m_exact(exact), m_out(out), m_height(exact.size(), 0)
    {
        // children come after their parent: heights from the last node back
        for (size_t i = exact.size(); i-- > 0;) {
            if (!isTerminal(uint32_t(i))) {
                uint32_t children[2];
                const int c = childrenOf(uint32_t(i), children);
                for (int k = 0; k < c; ++k) {
                    m_height[i] = std::max(m_height[i], m_height[children[k]] + 1);
                }
            }
        }
    }

    // The index of the new node holding the children of binary node i (or i itself when it is a
    // terminal: the root of a one-terminal tree).
    uint32_t node(uint32_t i, int depth)
    {
        m_depth = std::max(m_depth, depth);
        uint32_t slots[hkpMoppBoxTree::WIDTH];
        int n = 0;
        if (isTerminal(i)) {
            slots[n++] = i;
        } else {
            uint32_t children[2];
            const int c = childrenOf(i, children);
            // a child of odd height gives its children instead: so the nodes just above the
            // terminals (height 1) fold into their parents, and most nodes hold four children
            for (int k = 0; k < c; ++k) {
                if (isTerminal(children[k]) || m_height[children[k]] % 2 == 0) {
                    slots[n++] = children[k];
                } else {
                    n += childrenOf(children[k], slots + n);
                }
            }
        }
        const uint32_t index = uint32_t(m_out.size());
        m_out.emplace_back();
        for (int k = 0; k < hkpMoppBoxTree::WIDTH; ++k) {
            hkpMoppBoxTree::Node& w = m_out[index];
            for (int a = 0; a < 3; ++a) {
                w.m_minBelow[a][k] = k < n ? m_exact[slots[k]].minBelow[a] : INT32_MIN; // never reached
                w.m_maxFrom[a][k] = k < n ? m_exact[slots[k]].maxFrom[a] : INT32_MAX;
            }
            w.m_entry[k] = hkpMoppBoxTree::TERMINAL_ENTRY;
            if (k < n && isTerminal(slots[k])) {
                w.m_entry[k] = hkpMoppBoxTree::TERMINAL_ENTRY | m_exact[slots[k]].key;
            } else if (k < n) {
                const uint32_t child = node(slots[k], depth + 1);
                m_out[index].m_entry[k] = child;
            }
        }
        return index;
    }
    int depth() const { return m_depth; }

private:
    bool isTerminal(uint32_t i) const { return m_exact[i].skip == i + 1; }
    int childrenOf(uint32_t i, uint32_t* out) const
    {
        const uint32_t second = m_exact[i + 1].skip;
        out[0] = i + 1;
        if (second < m_exact[i].skip) {
            out[1] = second;
            return 2;
        }
        return 1;
    }

    const std::vector<ExactNode>& m_exact;
    std::vector<hkpMoppBoxTree::Node>& m_out;
    std::vector<uint32_t> m_height; // the longest way down to a terminal
    int m_depth = 0;
};

// A command of the ray form while the code is decoded: a two-child node's first child follows it,
// its second is the node m_other (the key of a terminal, the offsets of a rescale, the lo of a
// 24-bit bound, whose hi is m_other2).
struct RayNode {
    uint8_t m_kind;
    uint8_t m_axis;
    uint8_t m_lo;
    uint8_t m_hi;
    bool m_plane;
    uint32_t m_other;
    uint32_t m_other2;
};

// Packs the decoded ray nodes into the walk's words (see the header). Children come after their
// parent, so the words a subtree takes are known from the last node back; false when a distance
// or a key does not fit (then there is no ray form).
bool packRayCode(const std::vector<RayNode>& nodes, std::vector<uint32_t>& out)
{
    const size_t n = nodes.size();
    std::vector<uint64_t> words(n + 1, 0); // the words of node i's subtree
    std::vector<uint32_t> own(n, 1);
    for (size_t i = n; i-- > 0;) {
        const RayNode& r = nodes[i];
        switch (r.m_kind) {
        case hkpMoppBoxTree::RAY_SPLIT: {
            if (r.m_other <= i + 1 || r.m_other >= n) {
                return false;
            }
            const uint64_t first = words[i + 1];
            own[i] = first + 1 < 1024 ? 1 : 2;
            words[i] = own[i] + first + words[r.m_other];
            break;
        }
        case hkpMoppBoxTree::RAY_BOUND:
        case hkpMoppBoxTree::RAY_RESCALE:
            if (i + 1 >= n) {
                return false;
            }
            words[i] = 1 + words[i + 1];
            break;
        case hkpMoppBoxTree::RAY_BOUND24:
            if (i + 1 >= n) {
                return false;
            }
            own[i] = 3;
            words[i] = 3 + words[i + 1];
            break;
        case hkpMoppBoxTree::RAY_TERMINAL:
            own[i] = r.m_other < (1u << 29) ? 1 : 2;
            words[i] = own[i];
            break;
        default: words[i] = 1; break;
        }
        if (words[i] > 0xFFFFFFFFu) {
            return false;
        }
    }
    out.clear();
    out.reserve(size_t(words[0]));
    for (size_t i = 0; i < n; ++i) {
        const RayNode& r = nodes[i];
        const uint32_t axis = uint32_t(r.m_axis) << 3;
        const uint32_t planes = uint32_t(r.m_lo) << 6 | uint32_t(r.m_hi) << 14;
        switch (r.m_kind) {
        case hkpMoppBoxTree::RAY_SPLIT: {
            const uint32_t distance = uint32_t(own[i] + words[i + 1]);
            if (own[i] == 1) {
                out.push_back(hkpMoppBoxTree::RAY_SPLIT | axis | uint32_t(r.m_plane) << 5 | planes | distance << 22);
            } else {
                out.push_back(hkpMoppBoxTree::RAY_SPLIT | axis | uint32_t(r.m_plane) << 5 | planes);
                out.push_back(distance);
            }
            break;
        }
        case hkpMoppBoxTree::RAY_BOUND: out.push_back(hkpMoppBoxTree::RAY_BOUND | axis | planes); break;
        case hkpMoppBoxTree::RAY_RESCALE: out.push_back(hkpMoppBoxTree::RAY_RESCALE | axis | r.m_other << 8); break;
        case hkpMoppBoxTree::RAY_BOUND24:
            out.insert(out.end(), {hkpMoppBoxTree::RAY_BOUND24 | axis, r.m_other, r.m_other2});
            break;
        case hkpMoppBoxTree::RAY_TERMINAL:
            if (own[i] == 1) {
                out.push_back(hkpMoppBoxTree::RAY_TERMINAL | r.m_other << 3);
            } else {
                out.insert(out.end(), {hkpMoppBoxTree::RAY_TERMINAL_WIDE, r.m_other});
            }
            break;
        default: out.push_back(hkpMoppBoxTree::RAY_END); break;
        }
    }
    return out.size() == words[0];
}

// Packs the decoded ray nodes into the column walk's units (see the header). A unit starts at a
// node: a run of bounds from it (at most one of x or z and one of y) and the command after the
// run, or, when the run cannot take the next bound, the run alone (a COLUMN_NOP, the next unit
// starting at that bound). Children come after their parent, so the words of the subtree a unit
// starts are known from the last node back; false when a key or a distance does not fit or a
// node is not of the ray form.
struct ColumnUnit {
    size_t main;    // the command's node (the run's end for a COLUMN_NOP)
    int xz = -1;    // the run's bound of x or z, or none
    int y = -1;     // the run's bound of y, or none
    bool nop = false;
    bool bounded() const { return xz >= 0 || y >= 0; }
};

ColumnUnit columnUnitAt(const std::vector<RayNode>& nodes, size_t i)
{
    ColumnUnit u{i};
    while (u.main < nodes.size() && nodes[u.main].m_kind == hkpMoppBoxTree::RAY_BOUND) {
        int& slot = nodes[u.main].m_axis == 1 ? u.y : u.xz;
        if (slot >= 0) {
            u.nop = true;
            break;
        }
        slot = int(u.main);
        ++u.main;
    }
    return u;
}

bool packColumnCode(const std::vector<RayNode>& nodes, std::vector<uint32_t>& out)
{
    using Tree = hkpMoppBoxTree;
    const size_t n = nodes.size();
    std::vector<uint64_t> words(n + 1, 0); // the words of the subtree a unit at node i starts
    std::vector<uint8_t> own(n, 1);        // the unit's words before its first child
    for (size_t i = n; i-- > 0;) {
        if (nodes[i].m_kind == Tree::RAY_BOUND && nodes[i].m_axis > 2) {
            return false;
        }
        const ColumnUnit u = columnUnitAt(nodes, i);
        if (u.main >= n) {
            return false;
        }
        const uint32_t head = u.bounded() ? 2 : 1;
        const RayNode& r = nodes[u.main];
        if (u.nop) {
            own[i] = uint8_t(head);
            words[i] = head + words[u.main];
        } else {
            switch (r.m_kind) {
            case Tree::RAY_SPLIT: {
                if (r.m_axis > 2 || r.m_other <= u.main + 1 || r.m_other >= n) {
                    return false;
                }
                const uint64_t first = words[u.main + 1];
                own[i] = uint8_t(head + first < 512 ? head : head + 1);
                words[i] = own[i] + first + words[r.m_other];
                break;
            }
            case Tree::RAY_RESCALE: // its axis field holds the shift
            case Tree::RAY_BOUND24:
                if (u.main + 1 >= n || r.m_axis > (r.m_kind == Tree::RAY_RESCALE ? 7 : 2)) {
                    return false;
                }
                own[i] = uint8_t(head + (r.m_kind == Tree::RAY_RESCALE ? 1 : 2));
                words[i] = own[i] + words[u.main + 1];
                break;
            case Tree::RAY_TERMINAL:
                own[i] = uint8_t(r.m_other < (1u << 27) ? head : head + 1);
                words[i] = own[i];
                break;
            case Tree::RAY_END: words[i] = head; break;
            default: return false;
            }
        }
        if (words[i] > 0xFFFFFFFFu) {
            return false;
        }
    }
    out.clear();
    out.reserve(size_t(words[0]));
    for (size_t i = 0; i < n;) {
        const ColumnUnit u = columnUnitAt(nodes, i);
        const RayNode& r = nodes[u.main];
        uint32_t flags = 0, bounds = 0;
        if (u.xz >= 0) {
            const RayNode& b = nodes[size_t(u.xz)];
            flags |= Tree::COLUMN_BOUND_XZ | (b.m_axis == 2 ? uint32_t(Tree::COLUMN_BOUND_Z) : 0u);
            bounds |= uint32_t(b.m_lo) | uint32_t(b.m_hi) << 8;
        }
        if (u.y >= 0) {
            const RayNode& b = nodes[size_t(u.y)];
            flags |= Tree::COLUMN_BOUND_Y;
            bounds |= uint32_t(b.m_lo) << 16 | uint32_t(b.m_hi) << 24;
        }
        auto header = [&](uint32_t word) {
            out.push_back(word | flags);
            if (flags != 0) {
                out.push_back(bounds);
            }
        };
        if (u.nop) {
            header(Tree::COLUMN_OTHER | Tree::COLUMN_NOP << 5);
            i = u.main;
            continue;
        }
        switch (r.m_kind) {
        case Tree::RAY_SPLIT: {
            const uint32_t kind = r.m_axis == 1 ? Tree::COLUMN_SPLIT_Y : Tree::COLUMN_SPLIT_XZ;
            const uint32_t planes = uint32_t(r.m_axis == 2) << 5 | uint32_t(r.m_lo) << 6 | uint32_t(r.m_hi) << 14 |
                                    uint32_t(r.m_plane) << 22;
            const uint32_t distance = uint32_t(own[i] + words[u.main + 1]);
            const bool near = own[i] == (flags != 0 ? 2 : 1);
            header(kind | planes | (near ? distance << 23 : 0u));
            if (!near) {
                out.push_back(distance);
            }
            break;
        }
        case Tree::RAY_RESCALE:
            header(Tree::COLUMN_OTHER | Tree::COLUMN_RESCALE << 5 | uint32_t(r.m_axis) << 8);
            out.push_back(r.m_other);
            break;
        case Tree::RAY_BOUND24:
            header(Tree::COLUMN_OTHER | Tree::COLUMN_BOUND24 << 5 | uint32_t(r.m_axis) << 8);
            out.insert(out.end(), {r.m_other, r.m_other2});
            break;
        case Tree::RAY_TERMINAL:
            if (r.m_other < (1u << 27)) {
                header(Tree::COLUMN_TERMINAL | r.m_other << 5);
            } else {
                header(Tree::COLUMN_OTHER | Tree::COLUMN_TERMINAL_WIDE << 5);
                out.push_back(r.m_other);
            }
            break;
        default: header(Tree::COLUMN_OTHER | Tree::COLUMN_END << 5); break;
        }
        i = u.main + 1;
    }
    return out.size() == words[0];
}

// The column form's splits of x or z as nodes of four lanes (see hkpMoppBoxTree.h), from the
// column form of units: a split's two children are its lanes, save that a child which is itself a
// split of x or z without a bound of y gives its own two children in its place, its bound of x or
// z (which only compares) added to both. The lanes keep the walk's order (second child first,
// and so within a child), and a lane's intervals are what takes the unit walk there: the second
// child when value >= lo, the first unless value > hi and value >= lo (so, when the children
// leave a gap, lo above hi, value below lo: value <= the float below lo). Each unit is read
// within the form, every child lies after its parent, and the nesting stays under kMaxDepth.
class ColumnQuads {
public:
    explicit ColumnQuads(const std::vector<uint32_t>& units) : c(units) {}
    bool failed() const { return !ok; }

    struct Unit {
        uint32_t head, bounds;
        size_t next, left, right;
        bool bounded;
    };
    uint32_t at(size_t i)
    {
        if (i >= c.size()) {
            ok = false;
            return hkpMoppBoxTree::COLUMN_OTHER | hkpMoppBoxTree::COLUMN_END << 5;
        }
        return c[i];
    }
    Unit unit(size_t i)
    {
        Unit u{};
        u.head = at(i);
        u.bounded = (u.head & (hkpMoppBoxTree::COLUMN_BOUND_XZ | hkpMoppBoxTree::COLUMN_BOUND_Y)) != 0;
        u.bounds = u.bounded ? at(i + 1) : 0;
        u.next = i + 1 + (u.bounded ? 1 : 0);
        if ((u.head & 3u) <= 1u) {
            const uint32_t near = u.head >> 23;
            u.left = near ? u.next : u.next + 1;
            u.right = i + (near ? near : at(u.next));
            if (u.right <= u.left) {
                ok = false;
                u.head = hkpMoppBoxTree::COLUMN_OTHER | hkpMoppBoxTree::COLUMN_END << 5;
                u.bounded = false;
            }
        }
        return u;
    }
    static constexpr int kMaxDepth = 4096;
    // The subtree of the unit at i in the four-lane form.
    std::vector<uint32_t> emit(size_t i, int depth = 0)
    {
        using Tree = hkpMoppBoxTree;
        std::vector<uint32_t> out;
        if (!ok || depth > kMaxDepth) {
            ok = false;
            return out;
        }
        const Unit u = unit(i);
        const uint32_t kind = u.head & 3u;
        auto pushHead = [&](uint32_t h) {
            out.push_back(h);
            if (u.bounded) {
                out.push_back(u.bounds);
            }
        };
        if (kind == Tree::COLUMN_SPLIT_Y) {
            std::vector<uint32_t> L = emit(u.left, depth + 1), R = emit(u.right, depth + 1);
            const uint32_t own = 1 + (u.bounded ? 1 : 0);
            const uint64_t dist = own + L.size();
            uint32_t h = u.head & 0x7FFFFFu;
            if (dist < 512) {
                pushHead(h | uint32_t(dist) << 23);
            } else if (dist + 1 > 0xFFFFFFFFu) {
                ok = false;
            } else {
                pushHead(h);
                out.push_back(uint32_t(dist + 1));
            }
            out.insert(out.end(), L.begin(), L.end());
            out.insert(out.end(), R.begin(), R.end());
            return out;
        }
        if (kind == Tree::COLUMN_TERMINAL) {
            pushHead(u.head);
            return out;
        }
        if (kind == Tree::COLUMN_OTHER) {
            const uint32_t what = (u.head >> 5) & 7u;
            pushHead(u.head);
            size_t child = 0;
            switch (what) {
            case Tree::COLUMN_NOP: child = u.next; break;
            case Tree::COLUMN_RESCALE: out.push_back(at(u.next)); child = u.next + 1; break;
            case Tree::COLUMN_BOUND24: out.insert(out.end(), {at(u.next), at(u.next + 1)}); child = u.next + 2; break;
            case Tree::COLUMN_TERMINAL_WIDE: out.push_back(at(u.next)); return out;
            default: return out;
            }
            std::vector<uint32_t> C = emit(child, depth + 1);
            out.insert(out.end(), C.begin(), C.end());
            return out;
        }
        // a split of x or z
        struct Lane {
            float lo[2] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
            float hi[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
            size_t at = 0;
        };
        auto splitLo = [](uint32_t h) { return float((h >> 6) & 0xFFu); };
        // the first child is reached unless the value is above hi and not below lo: with a gap
        // (lo above hi), below lo
        auto splitHi = [](uint32_t h) {
            const float lo = float((h >> 6) & 0xFFu);
            const float hi = float((h >> 14) & 0xFFu) + float((h >> 22) & 1u);
            return lo <= hi ? hi : std::nextafter(lo, -std::numeric_limits<float>::infinity());
        };
        Lane lanes[4];
        int n = 0;
        const int axU = int((u.head >> 5) & 1u);
        for (int side = 0; side < 2; ++side) {
            Lane base;
            if (side == 0) {
                base.lo[axU] = splitLo(u.head); // the second child: value >= lo
            } else {
                base.hi[axU] = splitHi(u.head); // the first child: value <= hi
            }
            const size_t ci = side == 0 ? u.right : u.left;
            const Unit cu = unit(ci);
            const bool fuse = (cu.head & 3u) == Tree::COLUMN_SPLIT_XZ && (cu.head & Tree::COLUMN_BOUND_Y) == 0;
            if (!fuse) {
                base.at = ci;
                lanes[n++] = base;
                continue;
            }
            if ((cu.head & Tree::COLUMN_BOUND_XZ) != 0) {
                const int ab = (cu.head & Tree::COLUMN_BOUND_Z) != 0 ? 1 : 0;
                base.lo[ab] = std::max(base.lo[ab], float(cu.bounds & 0xFFu));
                base.hi[ab] = std::min(base.hi[ab], float((cu.bounds >> 8) & 0xFFu));
            }
            const int axC = int((cu.head >> 5) & 1u);
            Lane r = base, l = base;
            r.lo[axC] = std::max(r.lo[axC], splitLo(cu.head));
            r.at = cu.right;
            l.hi[axC] = std::min(l.hi[axC], splitHi(cu.head));
            l.at = cu.left;
            lanes[n++] = r;
            lanes[n++] = l;
        }
        std::vector<uint32_t> subs[4];
        for (int k = 0; k < n; ++k) {
            subs[k] = emit(lanes[k].at, depth + 1);
        }
        pushHead(u.head & 0x1Fu); // the kind and the unit's own bounds
        float b[16];
        const float inf = std::numeric_limits<float>::infinity();
        for (int k = 0; k < 4; ++k) {
            const bool used = k < n;
            b[k] = used ? lanes[k].lo[0] : inf;
            b[4 + k] = used ? lanes[k].hi[0] : -inf;
            b[8 + k] = used ? lanes[k].lo[1] : inf;
            b[12 + k] = used ? lanes[k].hi[1] : -inf;
        }
        for (int k = 0; k < 16; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &b[k], 4);
            out.push_back(bits);
        }
        const size_t distAt = out.size();
        out.resize(out.size() + 4, 0);
        for (int k = 0; k < n; ++k) {
            if (out.size() > 0xFFFFFFFFu) {
                ok = false;
            }
            out[distAt + size_t(k)] = uint32_t(out.size()); // a lane's distance from the header
            out.insert(out.end(), subs[k].begin(), subs[k].end());
        }
        return out;
    }

private:
    const std::vector<uint32_t>& c;
    bool ok = true;
};

// Whether v >= t has one outcome for every float v from a to b (and which); false for a NaN t.
bool sameGe(float a, float b, float t, bool& outcome)
{
    if (t <= a) {
        outcome = true;
        return true;
    }
    if (t > b) {
        outcome = false;
        return true;
    }
    return false;
}

// The same for v <= t.
bool sameLe(float a, float b, float t, bool& outcome)
{
    if (t >= b) {
        outcome = true;
        return true;
    }
    if (t < a) {
        outcome = false;
        return true;
    }
    return false;
}

// Where the unit walk of every column whose x lies in [lo[0], hi[0]] and z in [lo[1], hi[1]]
// (floats) first meets a test the cell does not decide in the column form c, with the bounds of
// y before it, or COLUMN_MISS when every such column leaves the walk before it (see
// hkpMoppBoxTree::columnCell). It reads the units as walkUnits does; every lane's distance is
// positive, so it only moves forwards and ends within the form.
hkpMoppBoxTree::ColumnCell columnCellStart(const std::vector<uint32_t>& c, const float lo[2], const float hi[2])
{
    using Tree = hkpMoppBoxTree;
    const Tree::ColumnCell first{0, 0};
    uint32_t clips = 0, count = 0;
    size_t p = 0;
    const auto here = [&] { return Tree::ColumnCell{uint32_t(p) | count << 30, clips}; };
    for (;;) {
        if (p >= c.size()) {
            return first;
        }
        const uint32_t head = c[p];
        size_t next = p + 1;
        uint32_t bounds = 0;
        if ((head & (Tree::COLUMN_BOUND_XZ | Tree::COLUMN_BOUND_Y)) != 0) {
            if (next >= c.size()) {
                return first;
            }
            bounds = c[next++];
        }
        if ((head & Tree::COLUMN_BOUND_Y) != 0 && count == 2) {
            return here();
        }
        if ((head & Tree::COLUMN_BOUND_XZ) != 0) {
            const int a = (head & Tree::COLUMN_BOUND_Z) != 0 ? 1 : 0;
            bool above, below;
            if (!sameGe(lo[a], hi[a], float(bounds & 0xFFu), above) ||
                !sameLe(lo[a], hi[a], float((bounds >> 8) & 0xFFu), below)) {
                return here();
            }
            if (!above || !below) {
                return Tree::ColumnCell{Tree::COLUMN_MISS, 0};
            }
        }
        const uint32_t kind = head & 3u;
        const bool nop = kind == Tree::COLUMN_OTHER && ((head >> 5) & 7u) == Tree::COLUMN_NOP;
        if (!nop && kind != Tree::COLUMN_SPLIT_XZ) {
            return here();
        }
        if (kind == Tree::COLUMN_SPLIT_XZ && next + 20 > c.size()) {
            return first;
        }
        uint32_t distance = uint32_t(next - p);
        if (kind == Tree::COLUMN_SPLIT_XZ) {
            uint32_t mask = 0;
            for (int k = 0; k < 4; ++k) {
                float e[4]; // least x, greatest x, least z, greatest z
                for (int q = 0; q < 4; ++q) {
                    std::memcpy(&e[q], &c[next + size_t(4 * q + k)], 4);
                }
                bool r[4];
                if (!sameGe(lo[0], hi[0], e[0], r[0]) || !sameLe(lo[0], hi[0], e[1], r[1]) ||
                    !sameGe(lo[1], hi[1], e[2], r[2]) || !sameLe(lo[1], hi[1], e[3], r[3])) {
                    return here();
                }
                mask |= uint32_t(r[0] && r[1] && r[2] && r[3]) << k;
            }
            if ((mask & (mask - 1)) != 0) {
                return here(); // more than one lane: the walk goes into each
            }
            if (mask == 0) {
                return Tree::ColumnCell{Tree::COLUMN_MISS, 0}; // after its clip of y, if any
            }
            distance = c[next + 16 + size_t(__builtin_ctz(mask))];
            if (distance == 0) {
                return here();
            }
        }
        if ((head & Tree::COLUMN_BOUND_Y) != 0) {
            clips |= ((bounds >> 16) & 0xFFFFu) << (16 * count);
            ++count;
        }
        if (p + distance >= Tree::COLUMN_START_MASK) {
            return first;
        }
        p += distance;
    }
}

} // namespace

void hkpMoppBoxTree::makeColumnGrid()
{
    m_columnGrid.clear();
    m_columnCells = 0;
    m_columnCellsPerUnit = 0.0f;
    const size_t words = m_columnCode.size();
    if (words >= COLUMN_START_MASK) {
        return;
    }
    // the largest power of two of cells a side, up to 256 (one a top-level unit), whose grid
    // takes at most a quarter of the form's words; none below 8
    uint32_t cells = 256;
    while (cells >= 8 && size_t(cells) * cells * 4 > words) {
        cells /= 2;
    }
    if (cells < 8) {
        return;
    }
    const float width = 256.0f / float(cells); // a power of two: the cells' edges are exact
    const float inf = std::numeric_limits<float>::infinity();
    m_columnGrid.resize(size_t(cells) * cells);
    for (uint32_t j = 0; j < cells; ++j) {
        for (uint32_t i = 0; i < cells; ++i) {
            // the floats strictly inside the cell
            const float lo[2] = {std::nextafter(float(i) * width, inf), std::nextafter(float(j) * width, inf)};
            const float hi[2] = {std::nextafter(float(i + 1) * width, -inf), std::nextafter(float(j + 1) * width, -inf)};
            m_columnGrid[size_t(j) * cells + i] = columnCellStart(m_columnCode, lo, hi);
        }
    }
    m_columnCells = cells;
    m_columnCellsPerUnit = float(cells) / 256.0f;
}

namespace {

class Decoder {
public:
    Decoder(const uint8_t* data, int size, std::vector<ExactNode>& out, std::vector<RayNode>& ray)
        : m_data(data), m_size(uint64_t(size)), m_limit(size_t(size)), m_out(out), m_ray(ray)
    {
    }

    bool failed() const { return m_failed; }

    // Decodes the subtree at offset at (nodes appended in walk order); false when it reaches no
    // terminal (then it appended nothing). merged gets the loosest bounds of its terminals.
    bool subtree(uint64_t at, PathState s, int depth, Bounds& merged)
    {
        for (;;) {
            if (m_failed || at >= m_size) {
                return fail();
            }
            const uint8_t* p = m_data + at;
            const uint8_t op = *p;
            const uint64_t bytes = commandSize(op, true);
            if (bytes == 0 || bytes > m_size - at) {
                return fail();
            }
            const uint64_t next = at + bytes;
            // the level cell k at this level begins at 24-bit coordinate (k + offset) << shift
            const int sh = 16 - s.levelShift;
            auto at24 = [&](int64_t k, int a) { return (k + s.offset[a]) * (int64_t(1) << sh); };
            int axis = -1;
            int64_t leftBelow = 0, rightFrom = 0;
            uint64_t dFirst = 0, dSecond = 0;
            uint8_t rayLo = 0, rayHi = 0; // a two-child node's planes as the ray walk takes them
            bool rayPlane = false;
            switch (op) {
            case CMD_END:
                if (!ray(hkpMoppBoxTree::RAY_END, 0, 0, 0, 0)) {
                    return fail();
                }
                return false;
            case CMD_RESCALE_1:
            case CMD_RESCALE_2:
            case CMD_RESCALE_3:
            case CMD_RESCALE_4:
                if (s.levelShift + op > 16 ||
                    !ray(hkpMoppBoxTree::RAY_RESCALE, op, 0, 0, uint32_t(p[1]) | uint32_t(p[2]) << 8 | uint32_t(p[3]) << 16)) {
                    return fail();
                }
                for (int a = 0; a < 3; ++a) {
                    s.offset[a] = int32_t(uint32_t(s.offset[a] + p[1 + a]) << op);
                }
                s.levelShift += op;
                at = next;
                continue;
            case CMD_JUMP_8:
            case CMD_JUMP_16:
            case CMD_JUMP_24: {
                const uint64_t d = op == CMD_JUMP_8 ? p[1] : op == CMD_JUMP_16 ? u16(p + 1) : u24(p + 1);
                if (m_size - next <= d) {
                    return fail();
                }
                at = next + d;
                continue;
            }
            case CMD_ADD_TERMINAL_BASE_8: s.base += p[1]; at = next; continue;
            case CMD_ADD_TERMINAL_BASE_16: s.base += u16(p + 1); at = next; continue;
            case CMD_SET_TERMINAL_BASE_32: s.base = u32(p + 1); at = next; continue;
            case CMD_BOUND_X:
            case CMD_BOUND_Y:
            case CMD_BOUND_Z: {
                // p[1] <= level max && level min < p[2]
                const int a = op - CMD_BOUND_X;
                if (!ray(hkpMoppBoxTree::RAY_BOUND, a, p[1], p[2], 0)) {
                    return fail();
                }
                s.bounds.maxFrom[a] = std::max(s.bounds.maxFrom[a], at24(int64_t(p[1]) - 1, a));
                s.bounds.minBelow[a] = std::min(s.bounds.minBelow[a], at24(p[2], a));
                at = next;
                continue;
            }
            case CMD_BOUND24_X:
            case CMD_BOUND24_Y:
            case CMD_BOUND24_Z: {
                // u24(p + 1) <= box max && box min <= u24(p + 4)
                const int a = op - CMD_BOUND24_X;
                if (!ray(hkpMoppBoxTree::RAY_BOUND24, a, 0, 0, u24(p + 1), false, u24(p + 4))) {
                    return fail();
                }
                s.bounds.maxFrom[a] = std::max<int64_t>(s.bounds.maxFrom[a], u24(p + 1));
                s.bounds.minBelow[a] = std::min<int64_t>(s.bounds.minBelow[a], int64_t(u24(p + 4)) + 1);
                at = next;
                continue;
            }
            case CMD_SPLIT_X:
            case CMD_SPLIT_Y:
            case CMD_SPLIT_Z:
                // first child: level min < p[1]; second: p[2] < level max
                axis = op - CMD_SPLIT_X;
                leftBelow = at24(p[1], axis);
                rightFrom = at24(p[2], axis);
                dSecond = p[3];
                rayHi = p[1];
                rayLo = p[2];
                break;
            case CMD_PLANE_X:
            case CMD_PLANE_Y:
            case CMD_PLANE_Z:
                // first child: level min <= p[1]; second: p[1] < level max
                axis = op - CMD_PLANE_X;
                leftBelow = at24(int64_t(p[1]) + 1, axis);
                rightFrom = at24(p[1], axis);
                dSecond = p[2];
                rayHi = p[1];
                rayLo = p[1];
                rayPlane = true;
                break;
            case CMD_FAR_SPLIT_X:
            case CMD_FAR_SPLIT_Y:
            case CMD_FAR_SPLIT_Z:
                axis = op - CMD_FAR_SPLIT_X;
                leftBelow = at24(p[1], axis);
                rightFrom = at24(p[2], axis);
                dFirst = u16(p + 3);
                dSecond = u16(p + 5);
                rayHi = p[1];
                rayLo = p[2];
                break;
            default:
                if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                    if (m_out.size() >= m_limit) {
                        return fail();
                    }
                    ExactNode n{};
                    for (int a = 0; a < 3; ++a) {
                        n.minBelow[a] = clampToInt32(s.bounds.minBelow[a]);
                        n.maxFrom[a] = clampToInt32(s.bounds.maxFrom[a]);
                    }
                    n.skip = uint32_t(m_out.size() + 1);
                    n.key = terminalId(op, p) + s.base;
                    if (!ray(hkpMoppBoxTree::RAY_TERMINAL, 0, 0, 0, n.key)) {
                        return fail();
                    }
                    m_out.push_back(n);
                    merged = s.bounds;
                    return true;
                }
                if (op >= CMD_PROPERTY_8 && op < CMD_PROPERTY_32 + 4) {
                    at = next; // properties do not change which keys a box reaches
                    continue;
                }
                // chunk commands, diagonal splits: not of this tree's form
                return fail();
            }
            // a two-child node: both children one level deeper, the first before the second
            if (m_size - next <= dFirst || m_size - next <= dSecond || depth + 1 > MAX_DEPTH ||
                m_out.size() >= m_limit) {
                return fail();
            }
            const size_t index = m_out.size();
            const size_t rayIndex = m_ray.size();
            if (!ray(hkpMoppBoxTree::RAY_SPLIT, axis, rayLo, rayHi, 0, rayPlane)) {
                return fail();
            }
            m_out.emplace_back();
            PathState left = s, right = s;
            left.bounds.minBelow[axis] = std::min(left.bounds.minBelow[axis], leftBelow);
            right.bounds.maxFrom[axis] = std::max(right.bounds.maxFrom[axis], rightFrom);
            Bounds l{}, r{};
            // the ray form keeps subtrees without terminals (the walk's segment is cut at their
            // planes all the same), the box tree drops them
            const bool anyLeft = subtree(next + dFirst, left, depth + 1, l);
            m_ray[rayIndex].m_other = uint32_t(m_ray.size());
            const bool anyRight = subtree(next + dSecond, right, depth + 1, r);
            if (m_failed) {
                return false;
            }
            if (!anyLeft && !anyRight) {
                m_out.pop_back(); // nothing below: the node goes again
                return false;
            }
            merged = anyLeft ? l : r;
            if (anyLeft && anyRight) {
                for (int a = 0; a < 3; ++a) {
                    merged.minBelow[a] = std::max(l.minBelow[a], r.minBelow[a]);
                    merged.maxFrom[a] = std::min(l.maxFrom[a], r.maxFrom[a]);
                }
            }
            ExactNode& n = m_out[index];
            for (int a = 0; a < 3; ++a) {
                n.minBelow[a] = clampToInt32(merged.minBelow[a]);
                n.maxFrom[a] = clampToInt32(merged.maxFrom[a]);
            }
            n.skip = uint32_t(m_out.size());
            n.key = 0;
            return true;
        }
    }

private:
    bool fail()
    {
        m_failed = true;
        return false;
    }
    // Appends a ray node; false when the ray form would outgrow one node a code byte.
    bool ray(hkpMoppBoxTree::RayKind kind, int axis, uint8_t lo, uint8_t hi, uint32_t other, bool plane = false,
             uint32_t other2 = 0)
    {
        if (m_ray.size() >= m_limit) {
            return false;
        }
        m_ray.push_back(RayNode{uint8_t(kind), uint8_t(axis), lo, hi, plane, other, other2});
        return true;
    }

    const uint8_t* m_data;
    uint64_t m_size;
    size_t m_limit; // at most one node a byte: a tree without shared children has fewer
    std::vector<ExactNode>& m_out;
    std::vector<RayNode>& m_ray;
    bool m_failed = false;
};

} // namespace

hkpMoppBoxTree* hkpMoppBoxTree::decode(const hkpMoppCode* code)
{
    if (!code->walksVerified(true) || code->isChunked()) {
        return nullptr;
    }
    const int size = code->m_data.getSize();
    if (size <= 0 || code->m_data.begin() == nullptr) {
        return nullptr;
    }
    std::vector<ExactNode> exact;
    std::vector<RayNode> ray;
    Decoder decoder(code->m_data.begin(), size, exact, ray);
    PathState top{};
    for (int a = 0; a < 3; ++a) {
        top.bounds.minBelow[a] = OPEN;
        top.bounds.maxFrom[a] = -OPEN;
    }
    Bounds all{};
    decoder.subtree(0, top, 0, all);
    if (decoder.failed() || exact.size() >= TERMINAL) {
        return nullptr;
    }
    hkpMoppBoxTree* tree = new hkpMoppBoxTree;
    if (!exact.empty()) {
        Widener widener(exact, tree->m_nodes);
        widener.node(0, 1);
        // a path of d nodes leaves at most WIDTH - 1 children of each waiting on the stack
        if ((widener.depth() + 1) * (WIDTH - 1) + WIDTH > STACK) {
            delete tree;
            return nullptr;
        }
    }
    tree->m_nodes.shrink_to_fit();
    if (!packRayCode(ray, tree->m_rayCode)) {
        tree->m_rayCode.clear();
    }
    tree->m_rayCode.shrink_to_fit();
    if (tree->m_rayCode.empty() || !packColumnCode(ray, tree->m_columnCode)) {
        tree->m_columnCode.clear();
    }
    if (!tree->m_columnCode.empty()) {
        ColumnQuads quads(tree->m_columnCode);
        std::vector<uint32_t> form = quads.emit(0);
        if (quads.failed()) {
            form.clear();
        }
        tree->m_columnCode.swap(form);
    }
    tree->m_columnCode.shrink_to_fit();
    tree->makeColumnGrid();
    tree->m_source = code->m_data.begin();
    tree->m_sourceSize = size;
    return tree;
}

bool hkpMoppBoxTree::decodedFrom(const hkpMoppCode* code) const
{
    return m_source == code->m_data.begin() && m_sourceSize == code->m_data.getSize();
}

namespace {

// The keys array of a box walk, written through a pointer: the terminals of a node's mask are
// stored without a branch each while four keys fit in the array's capacity, and pushed one by one
// (growing the array as pushBack does, so it ends with the capacity it always had) when not. The
// walk keeps the pointer, size and room in locals (the build lets any store alias any load, so
// members would be read again after every key written).
struct KeyOut {
    uint32_t* data;
    int size;
    int room;
};

KeyOut keyOutOf(hkArray<uint32_t>& keys)
{
    return {keys.begin(), keys.getSize(), keys.getCapacity() - keys.getSize()};
}

// The array is full: push key as pushBack does.
[[gnu::noinline]] KeyOut pushGrowing(hkArray<uint32_t>& keys, KeyOut out, uint32_t key)
{
    keys.setSizeUnchecked(out.size);
    keys.pushBack(key);
    return keyOutOf(keys);
}

} // namespace

void hkpMoppBoxTree::collectKeys(const int32_t boxMin[3], const int32_t boxMax[3], hkArray<uint32_t>& keys) const
{
    if (m_nodes.empty()) {
        return;
    }
    // the box max and min are within +-2^30 + 1, so max + 1 does not wrap: max >= m_maxFrom is
    // max + 1 > m_maxFrom
    __m128i lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = _mm_set1_epi32(boxMin[a]);
        hi[a] = _mm_set1_epi32(boxMax[a] + 1);
    }
    KeyOut out = keyOutOf(keys);
    // the keys of the terminals in mask's bits (entries e), lowest first
    const auto terminals = [&keys, &out](uint32_t mask, const uint64_t e[WIDTH]) {
        const uint32_t k0 = uint32_t(e[0]), k1 = uint32_t(e[1]), k2 = uint32_t(e[2]), k3 = uint32_t(e[3]);
        if (out.room >= WIDTH) {
            uint32_t* o = out.data + out.size;
            int c = 0;
            o[c] = k0;
            c += int(mask & 1);
            o[c] = k1;
            c += int(mask >> 1 & 1);
            o[c] = k2;
            c += int(mask >> 2 & 1);
            o[c] = k3;
            c += int(mask >> 3 & 1);
            out.size += c;
            out.room -= c;
            return;
        }
        const uint32_t k[WIDTH] = {k0, k1, k2, k3};
        for (; mask != 0; mask &= mask - 1) {
            out = pushGrowing(keys, out, k[__builtin_ctz(mask)]);
        }
    };
    // children still to visit, the next on top, as the nodes hold them
    uint64_t stack[STACK];
    int waiting = 0;
    const Node* const nodes = m_nodes.data();
    const Node* n = nodes;
    for (;;) {
        const __m128i* b = reinterpret_cast<const __m128i*>(n->m_minBelow);
        const __m128i* f = reinterpret_cast<const __m128i*>(n->m_maxFrom);
        const __m128i x = _mm_and_si128(_mm_cmpgt_epi32(_mm_load_si128(b), lo[0]), _mm_cmpgt_epi32(hi[0], _mm_load_si128(f)));
        const __m128i y =
            _mm_and_si128(_mm_cmpgt_epi32(_mm_load_si128(b + 1), lo[1]), _mm_cmpgt_epi32(hi[1], _mm_load_si128(f + 1)));
        const __m128i z =
            _mm_and_si128(_mm_cmpgt_epi32(_mm_load_si128(b + 2), lo[2]), _mm_cmpgt_epi32(hi[2], _mm_load_si128(f + 2)));
        const uint32_t reached = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(x, y), z))));
        const uint64_t* entry = n->m_entry;
        const uint32_t terminal =
            uint32_t(_mm_movemask_pd(_mm_load_pd(reinterpret_cast<const double*>(entry)))) |
            uint32_t(_mm_movemask_pd(_mm_load_pd(reinterpret_cast<const double*>(entry + 2)))) << 2;
        const uint32_t inner = reached & ~terminal;
        if (inner != 0) {
            // the reached terminals before the first reached node report at once, the walk goes
            // into that node, and the children after it wait their turn (the last at the bottom)
            const int first = __builtin_ctz(inner);
            const uint64_t e[WIDTH] = {entry[0], entry[1], entry[2], entry[3]};
            terminals(reached & ((1u << first) - 1), e);
            const uint32_t after = reached & ~((2u << first) - 1);
            stack[waiting] = e[3];
            waiting += int(after >> 3 & 1);
            stack[waiting] = e[2];
            waiting += int(after >> 2 & 1);
            stack[waiting] = e[1];
            waiting += int(after >> 1 & 1);
            // the nodes left waiting are asked for now, so that their loads overlap with the walk
            // of the first one's subtree instead of each starting when it is taken off the stack
            for (uint32_t later = after & ~terminal; later != 0; later &= later - 1) {
                const char* p = reinterpret_cast<const char*>(nodes + e[__builtin_ctz(later)]);
                _mm_prefetch(p, _MM_HINT_T0);
                _mm_prefetch(p + 64, _MM_HINT_T0);
            }
            n = nodes + e[first];
            continue;
        }
        {
            const uint64_t e[WIDTH] = {entry[0], entry[1], entry[2], entry[3]};
            terminals(reached, e);
        }
        // the waiting children: terminals report, a node is walked next
        for (;;) {
            if (waiting == 0) {
                keys.setSizeUnchecked(out.size);
                return;
            }
            const uint64_t e = stack[--waiting];
            if (e & TERMINAL_ENTRY) {
                if (out.room > 0) {
                    out.data[out.size++] = uint32_t(e);
                    --out.room;
                } else {
                    out = pushGrowing(keys, out, uint32_t(e));
                }
                continue;
            }
            n = nodes + e;
            break;
        }
    }
}
