#include "physics/collide/mopp/hkpMoppBoxTree.h"

#include <emmintrin.h>

#include <algorithm>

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
            w.m_child[k] = hkpMoppBoxTree::TERMINAL;
            w.m_key[k] = 0;
            if (k < n && isTerminal(slots[k])) {
                w.m_key[k] = m_exact[slots[k]].key;
            } else if (k < n) {
                const uint32_t child = node(slots[k], depth + 1);
                m_out[index].m_child[k] = child;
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

class Decoder {
public:
    Decoder(const uint8_t* data, int size, std::vector<ExactNode>& out)
        : m_data(data), m_size(uint64_t(size)), m_limit(size_t(size)), m_out(out)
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
            switch (op) {
            case CMD_END: return false;
            case CMD_RESCALE_1:
            case CMD_RESCALE_2:
            case CMD_RESCALE_3:
            case CMD_RESCALE_4:
                if (s.levelShift + op > 16) {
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
                break;
            case CMD_PLANE_X:
            case CMD_PLANE_Y:
            case CMD_PLANE_Z:
                // first child: level min <= p[1]; second: p[1] < level max
                axis = op - CMD_PLANE_X;
                leftBelow = at24(int64_t(p[1]) + 1, axis);
                rightFrom = at24(p[1], axis);
                dSecond = p[2];
                break;
            case CMD_FAR_SPLIT_X:
            case CMD_FAR_SPLIT_Y:
            case CMD_FAR_SPLIT_Z:
                axis = op - CMD_FAR_SPLIT_X;
                leftBelow = at24(p[1], axis);
                rightFrom = at24(p[2], axis);
                dFirst = u16(p + 3);
                dSecond = u16(p + 5);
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
            m_out.emplace_back();
            PathState left = s, right = s;
            left.bounds.minBelow[axis] = std::min(left.bounds.minBelow[axis], leftBelow);
            right.bounds.maxFrom[axis] = std::max(right.bounds.maxFrom[axis], rightFrom);
            Bounds l{}, r{};
            const bool anyLeft = subtree(next + dFirst, left, depth + 1, l);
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

    const uint8_t* m_data;
    uint64_t m_size;
    size_t m_limit; // at most one node a byte: a tree without shared children has fewer
    std::vector<ExactNode>& m_out;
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
    Decoder decoder(code->m_data.begin(), size, exact);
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
    tree->m_source = code->m_data.begin();
    tree->m_sourceSize = size;
    return tree;
}

bool hkpMoppBoxTree::decodedFrom(const hkpMoppCode* code) const
{
    return m_source == code->m_data.begin() && m_sourceSize == code->m_data.getSize();
}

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
    // children still to visit, the next on top: a node's index, or a terminal's key above 2^32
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
        uint32_t reached = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(x, y), z))));
        const Node* into = nullptr;
        // the reached children in order: terminals before the first reached node report at once,
        // the walk goes into that node, and the children after it wait their turn
        while (reached != 0) {
            const int c = __builtin_ctz(reached);
            reached &= reached - 1;
            if (n->m_child[c] == TERMINAL) {
                keys.pushBack(n->m_key[c]);
                continue;
            }
            into = nodes + n->m_child[c];
            while (reached != 0) {
                const int last = 31 - __builtin_clz(reached);
                reached &= ~(1u << last);
                stack[waiting++] = n->m_child[last] == TERMINAL ? (uint64_t(1) << 32) | n->m_key[last] : n->m_child[last];
            }
        }
        if (into) {
            n = into;
            continue;
        }
        // the waiting children: terminals report, a node is walked next
        for (;;) {
            if (waiting == 0) {
                return;
            }
            const uint64_t e = stack[--waiting];
            if (e >> 32) {
                keys.pushBack(uint32_t(e));
                continue;
            }
            n = nodes + e;
            break;
        }
    }
}
