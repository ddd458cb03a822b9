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

class Decoder {
public:
    Decoder(const uint8_t* data, int size, std::vector<hkpMoppBoxTree::Node>& out)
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
                    hkpMoppBoxTree::Node n{};
                    for (int a = 0; a < 3; ++a) {
                        n.m_minBelow[a] = clampToInt32(s.bounds.minBelow[a]);
                        n.m_maxFrom[a] = clampToInt32(s.bounds.maxFrom[a]);
                    }
                    n.m_skip = uint32_t(m_out.size() + 1);
                    n.m_key = terminalId(op, p) + s.base;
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
            hkpMoppBoxTree::Node& n = m_out[index];
            for (int a = 0; a < 3; ++a) {
                n.m_minBelow[a] = clampToInt32(merged.minBelow[a]);
                n.m_maxFrom[a] = clampToInt32(merged.maxFrom[a]);
            }
            n.m_skip = uint32_t(m_out.size());
            n.m_key = 0;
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
    std::vector<hkpMoppBoxTree::Node>& m_out;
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
    hkpMoppBoxTree* tree = new hkpMoppBoxTree;
    Decoder decoder(code->m_data.begin(), size, tree->m_nodes);
    PathState top{};
    for (int a = 0; a < 3; ++a) {
        top.bounds.minBelow[a] = OPEN;
        top.bounds.maxFrom[a] = -OPEN;
    }
    Bounds all{};
    decoder.subtree(0, top, 0, all);
    if (decoder.failed()) {
        delete tree;
        return nullptr;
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
    // the box max and min are within +-2^30 + 1, so max + 1 does not wrap: max >= m_maxFrom is
    // max + 1 > m_maxFrom
    const __m128i lo = _mm_setr_epi32(boxMin[0], boxMin[1], boxMin[2], 0);
    const __m128i hi = _mm_setr_epi32(boxMax[0] + 1, boxMax[1] + 1, boxMax[2] + 1, 0);
    const Node* const nodes = m_nodes.data();
    const uint32_t count = uint32_t(m_nodes.size());
    uint32_t i = 0;
    while (i < count) {
        const Node& n = nodes[i];
        const __m128i below = _mm_load_si128(reinterpret_cast<const __m128i*>(n.m_minBelow));
        const __m128i from = _mm_load_si128(reinterpret_cast<const __m128i*>(n.m_maxFrom));
        const __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(below, lo), _mm_cmpgt_epi32(hi, from));
        // a branch rather than a mask: the processor goes on to the node it guesses next while the
        // loads of this one are under way (a select waits for them: measured far slower)
        if ((_mm_movemask_ps(_mm_castsi128_ps(pass)) & 7) == 7) {
            if (n.m_skip == i + 1) { // a terminal the box reaches
                keys.pushBack(n.m_key);
            }
            ++i;
        } else {
            i = n.m_skip;
        }
    }
}
