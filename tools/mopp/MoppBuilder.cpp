/*
 * Turns boxes with keys into MOPP byte code in three stages. buildMoppCode places the boxes on a
 * 24-bit integer grid, Builder::build sorts them into a binary tree, and emit walks that tree and
 * writes commands in 8-bit cells that get finer on the way down. Each child is written to a buffer
 * of its own, so its size is known when the parent's split needs the offset. In the chunked
 * layout, child and newChunk move subtrees that do not fit into further chunks, and terminals are
 * renumbered within each chunk. The tree must be complete before emit runs, which relies on its
 * size estimates and key ranges.
 */
#include "tools/mopp/MoppBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/collide/mopp/hkpMoppCommands.h"
#include "tools/mopp/MoppAssembler.h"

MoppBuildPrimitive MoppBuildPrimitive::fromTriangle(uint32_t key, const hkVector4& a, const hkVector4& b,
                                                    const hkVector4& c)
{
    MoppBuildPrimitive p;
    p.key = key;
    for (int i = 0; i < 4; ++i) {
        p.box.m_min.v[i] = std::min({a.v[i], b.v[i], c.v[i]});
        p.box.m_max.v[i] = std::max({a.v[i], b.v[i], c.v[i]});
    }
    // The loop also covered the fourth component, so whatever the vertices carry there is replaced
    // by zero.
    p.box.m_min.v[3] = p.box.m_max.v[3] = 0.0f;
    return p;
}

namespace {

// Grid coordinates run from 0 to FULL - 1.
constexpr int FULL = 1 << 24;
// Integer units of slack around every primitive: covers the machines' float rounding.
constexpr int SLACK = 4;

// centre holds lo + hi, twice the real centre; it is only compared, so halving would just lose a
// bit.
struct Prim {
    int32_t lo[3], hi[3]; // 24-bit box, inclusive
    int64_t centre[3];
    uint32_t key;
};

// A leaf has prim >= 0 and no children; an inner node has both children and prim = -1. Children
// are indices into m_nodes, which moves as it grows.
struct Node {
    int32_t lo[3], hi[3];
    int left = -1, right = -1, prim = -1;
    uint32_t minKey = 0;
    uint32_t maxKey = 0;
    int estimate = 0; // upper bound of the inline code size
};

// The decoding state a walk has on reaching a command. emit takes it by value, so what one subtree
// changes does not leak into its sibling.
struct Level {
    int shift = 0;          // level shift (0..16)
    int32_t offset[3] = {}; // level offsets
    uint32_t base = 0;      // terminal base
    int32_t rlo[3] = {-(1 << 30), -(1 << 30), -(1 << 30)}; // region the ancestors' planes leave
    int32_t rhi[3] = {1 << 30, 1 << 30, 1 << 30};          // (level cells, hi exclusive)

    // A cell covers 1 << (16 - shift) grid units. With offset 0, q = 0x123456 is cell 0x12 at
    // shift 0 and 0x123 at shift 4.
    int32_t cell(int32_t q, int a) const { return (q >> (16 - shift)) - offset[a]; }
};

// Keeps references to the primitives and options, so both must outlive it.
class Builder {
public:
    Builder(std::vector<Prim>& prims, const MoppBuildOptions& options) : m_prims(prims), m_options(options) {}

    // Builds the node for index[begin, end), which must not be empty, and returns its id. The
    // range is reordered in place; the primitives themselves stay where they are.
    int build(std::vector<int>& index, int begin, int end)
    {
        Node n;
        for (int a = 0; a < 3; ++a) {
            n.lo[a] = FULL;
            n.hi[a] = -1;
        }
        n.minKey = 0xFFFFFFFFu;
        n.maxKey = 0;
        // The split axis comes from the spread of the centres, not of the boxes, so one very large
        // box does not decide it.
        int64_t cmin[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, cmax[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
        for (int i = begin; i < end; ++i) {
            const Prim& p = m_prims[size_t(index[size_t(i)])];
            for (int a = 0; a < 3; ++a) {
                n.lo[a] = std::min(n.lo[a], p.lo[a]);
                n.hi[a] = std::max(n.hi[a], p.hi[a]);
                cmin[a] = std::min(cmin[a], p.centre[a]);
                cmax[a] = std::max(cmax[a], p.centre[a]);
            }
            n.minKey = std::min(n.minKey, p.key);
            n.maxKey = std::max(n.maxKey, p.key);
        }
        // The node gets its slot before its children do, so the root is node 0.
        const int id = int(m_nodes.size());
        m_nodes.push_back(n);
        if (end - begin == 1) {
            m_nodes[size_t(id)].prim = index[size_t(begin)];
            // Worst case of a leaf: rescale 4, three bounds 9, terminal base 5, terminal with a
            // 4-byte operand 5.
            m_nodes[size_t(id)].estimate = 4 + 9 + 5 + 5;
            return id;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (cmax[a] - cmin[a] > cmax[axis] - cmin[axis]) {
                axis = a;
            }
        }
        // Splitting by count leaves neither half empty, even when all centres are equal, so the
        // recursion ends: 5 primitives become 2 and 3.
        const int mid = begin + (end - begin) / 2;
        std::nth_element(index.begin() + begin, index.begin() + mid, index.begin() + end, [&](int x, int y) {
            return m_prims[size_t(x)].centre[axis] < m_prims[size_t(y)].centre[axis];
        });
        const int l = build(index, begin, mid);
        const int r = build(index, mid, end);
        // Taken only after both recursive calls, because they grow m_nodes and would leave an
        // earlier reference dangling.
        Node& me = m_nodes[size_t(id)];
        me.left = l;
        me.right = r;
        // Worst case of the node itself: rescale 4, terminal base 5, bounds 9, and 11 for a far
        // split (7) followed by a long jump (4).
        me.estimate = 4 + 5 + 9 + 11 + m_nodes[size_t(l)].estimate + m_nodes[size_t(r)].estimate;
        return id;
    }

    // Code of a subtree inline. chunk >= 0: chunked layout, the subtree must fit budget bytes
    // (children that do not fit go to new chunks).
    void emit(int id, Level lv, std::vector<uint8_t>& out, int chunk, int budget)
    {
        const Node& n = m_nodes[size_t(id)];
        // narrow the grid when the node has become small
        int32_t mn[3], mx[3];
        cells(n, lv, mn, mx);
        int ext = 0;
        for (int a = 0; a < 3; ++a) {
            ext = std::max(ext, mx[a] - mn[a] + 1);
        }
        // rescale in big steps: by 4 bits once the node spans at most 15 cells (or by what is left
        // of the 16 bits), so few rescale commands stand on any path
        const int room = std::min(4, 16 - lv.shift);
        // Keeps the finer cells within a byte: 15 cells become 240, while 16 would become 256. At
        // shift 16 room is 0 and no further rescale is possible.
        if (room > 0 && (ext << room) <= 255) {
            const int k = room;
            out.insert(out.end(), {uint8_t(k), uint8_t(mn[0]), uint8_t(mn[1]), uint8_t(mn[2])});
            for (int a = 0; a < 3; ++a) {
                // The node's lowest cell becomes cell 0 of the finer grid. With offset 0, mn 18
                // and k 4 the new offset is 288, so q = 0x123456 moves from cell 18 to 291 - 288 =
                // 3.
                lv.offset[a] = (lv.offset[a] + mn[a]) << k;
                // Sides still unbounded keep their huge start value, recognised by the 1 << 29
                // threshold. The others are multiplied, not shifted, because they can be negative.
                lv.rlo[a] = lv.rlo[a] <= -(1 << 29) ? lv.rlo[a] : (lv.rlo[a] - mn[a]) * (1 << k);
                lv.rhi[a] = lv.rhi[a] >= (1 << 29) ? lv.rhi[a] : (lv.rhi[a] - mn[a]) * (1 << k);
            }
            lv.shift += k;
            cells(n, lv, mn, mx);
        }
        // a new terminal base only where the subtree's ids would not fit 24 bits and then do: every
        // base command costs a step on each walk that passes it
        if (chunk < 0 && n.maxKey - lv.base >= 0x1000000u && n.maxKey - n.minKey < 0x1000000u) {
            const uint32_t d = n.minKey - lv.base;
            // The short form saves two bytes. Keys 0x5000 to 0x1004FFF over base 0 span just under
            // 24 bits, so adding 0x5000 is enough. The base does not exceed minKey, since it is 0
            // or the smallest key of an ancestor.
            if (d < 0x10000) {
                out.insert(out.end(), {CMD_ADD_TERMINAL_BASE_16, uint8_t(d >> 8), uint8_t(d)});
            } else {
                out.insert(out.end(), {CMD_SET_TERMINAL_BASE_32, uint8_t(n.minKey >> 24), uint8_t(n.minKey >> 16),
                                       uint8_t(n.minKey >> 8), uint8_t(n.minKey)});
            }
            lv.base = n.minKey;
        }
        if (n.prim >= 0) {
            if (m_options.leafBounds) {
                for (int a = 0; a < 3; ++a) {
                    // only where the region the planes above leave is clearly wider than the leaf
                    const int64_t slack = int64_t(mn[a]) - lv.rlo[a] + (int64_t(lv.rhi[a]) - (mx[a] + 1));
                    // A leaf 10 cells wide gets a bound once the slack exceeds 6. A side no plane
                    // has limited counts as huge, so that axis gets one too.
                    if (slack > (mx[a] - mn[a] + 1) / 2 + 1) {
                        out.insert(out.end(), {uint8_t(CMD_BOUND_X + a), uint8_t(mn[a]), uint8_t(mx[a] + 1)});
                    }
                }
            }
            uint32_t t;
            if (chunk >= 0) {
                // Terminals count up from 0 in each chunk, and the pair recorded here leads back
                // to the key: the fourth leaf of chunk 2 has t = 3 and index 0x203.
                t = m_chunkCount[size_t(chunk)]++;
                m_reindexed.push_back({m_prims[size_t(n.prim)].key, (uint32_t(chunk) << 8) | t});
            } else {
                t = m_prims[size_t(n.prim)].key - lv.base;
            }
            terminal(t, out);
            return;
        }
        // an inner node bounds the axes on which the region the planes above leave is more than
        // twice its extent (the thin axis of a terrain), so walks that miss it stop here
        if (m_options.leafBounds) {
            for (int a = 0; a < 3; ++a) {
                const int64_t slack = int64_t(mn[a]) - lv.rlo[a] + (int64_t(lv.rhi[a]) - (mx[a] + 1));
                if (slack > (mx[a] - mn[a] + 1) + 1) {
                    out.insert(out.end(), {uint8_t(CMD_BOUND_X + a), uint8_t(mn[a]), uint8_t(mx[a] + 1)});
                    // The children start from the tightened region, so they do not repeat a bound
                    // that already holds.
                    lv.rlo[a] = mn[a];
                    lv.rhi[a] = mx[a] + 1;
                }
            }
        }
        // two children on the split axis of the node
        const Node& L = m_nodes[size_t(n.left)];
        const Node& R = m_nodes[size_t(n.right)];
        int32_t lmn[3], lmx[3], rmn[3], rmx[3];
        cells(L, lv, lmn, lmx);
        cells(R, lv, rmn, rmx);
        // the axis on which the children overlap least (relative to the node)
        int axis = 0;
        int64_t best = INT64_MAX;
        for (int a = 0; a < 3; ++a) {
            // Zero or less means the left child ends no later than the cell where the right one
            // starts. Where the children lie the other way round the value is large, so such an
            // axis scores badly.
            const int64_t overlap = int64_t(lmx[a]) - rmn[a];
            // The factor 1024 keeps the fraction in integer division: overlap 2 in 10 cells scores
            // 204 and beats 1 in 4 cells with 256. On a tie the lower axis stays.
            const int64_t score = overlap * 1024 / std::max(1, mx[a] - mn[a] + 1);
            if (score < best) {
                best = score;
                axis = a;
            }
        }
        // One plane is enough when the children share at most one cell. If the left ends at cell
        // 12, lo is 12 and hi is 13: left lies below 13, right from 12 up. Both are needed even
        // then, because a far split writes two planes.
        const bool usePlane = lmx[axis] <= rmn[axis];
        const int hi = usePlane ? lmx[axis] + 1 : lmx[axis] + 1;
        const int lo = usePlane ? lmx[axis] : rmn[axis];
        Level lvL = lv, lvR = lv;
        lvL.rhi[axis] = std::min(lv.rhi[axis], hi);
        lvR.rlo[axis] = std::max(lv.rlo[axis], lo);

        std::vector<uint8_t> left, right;
        if (chunk >= 0) {
            // The 7 bytes are for the far split, the longest split a chunk needs. Left is offered
            // half of the room and right all that left did not use, so left must be written first:
            // of 500 bytes, left may take 250; if it takes 180, right gets 320.
            const int room = budget - int(out.size()) - 7;
            child(n.left, lvL, left, chunk, room / 2);
            child(n.right, lvR, right, chunk, room - int(left.size()));
        } else {
            emit(n.left, lvL, left, -1, 0);
            emit(n.right, lvR, right, -1, 0);
        }
        const size_t ls = left.size();
        // The offset to the right child is the size of the left one. The forms are tried from
        // shortest to longest: 3, 4, 7 and 11 bytes.
        if (usePlane && ls <= 255) {
            out.insert(out.end(), {uint8_t(CMD_PLANE_X + axis), uint8_t(lo), uint8_t(ls)});
        } else if (ls <= 255) {
            out.insert(out.end(), {uint8_t(CMD_SPLIT_X + axis), uint8_t(hi), uint8_t(lo), uint8_t(ls)});
        } else if (ls <= 0xFFFF) {
            out.insert(out.end(), {uint8_t(CMD_FAR_SPLIT_X + axis), uint8_t(hi), uint8_t(lo), 0, 0, uint8_t(ls >> 8),
                                   uint8_t(ls)});
        } else {
            // the right child lies beyond a 16-bit offset: reach it through a long jump
            out.insert(out.end(), {uint8_t(CMD_FAR_SPLIT_X + axis), uint8_t(hi), uint8_t(lo), 0, 4, 0, 0,
                                   CMD_JUMP_24, uint8_t(ls >> 16), uint8_t(ls >> 8), uint8_t(ls)});
        }
        // The left code follows the split directly, except in the long form: there the right
        // offset 0 lands on the jump, the left offset 4 steps over it, and the jump's distance
        // counts from the start of the left code.
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }

    // A child inside a chunk: inline when it fits, else partly inline, else in a chunk of its own.
    void child(int id, const Level& lv, std::vector<uint8_t>& out, int chunk, int budget)
    {
        // The estimate is a worst case, so a subtree that passes cannot overrun the budget.
        if (m_nodes[size_t(id)].estimate <= budget) {
            emit(id, lv, out, chunk, budget);
            return;
        }
        // An inner node can shrink to 26 bytes: rescale 4, bounds 9, split 7 and two 3-byte gotos.
        // From 48 up it therefore fits, whatever its subtrees need.
        if (budget >= 48 && m_nodes[size_t(id)].prim < 0) {
            emit(id, lv, out, chunk, budget);
            return;
        }
        // The new chunk is written for the level in force here, so its code is valid only when
        // reached with that shift and those offsets.
        const int k = newChunk(id, lv);
        out.insert(out.end(), {CMD_GOTO_CHUNK, uint8_t(k >> 8), uint8_t(k)});
    }

    int newChunk(int id, const Level& lv)
    {
        // The number is reserved before emit runs, because emit may create further chunks; the
        // first call thus gets chunk 0. The bytes are stored by index afterwards, since m_chunks
        // may have been reallocated.
        const int k = int(m_chunks.size());
        m_chunks.emplace_back();
        m_chunkCount.push_back(0);
        std::vector<uint8_t> bytes = {CMD_CHUNK_HEADER, 0, 0, 0, 0};
        std::vector<uint8_t> body;
        // The body has its own buffer because emit counts out.size() against the budget, which
        // here is the chunk without its 5-byte header.
        emit(id, lv, body, k, hkpMoppCode::CHUNK_SIZE - 5);
        bytes.insert(bytes.end(), body.begin(), body.end());
        m_chunks[size_t(k)] = std::move(bytes);
        return k;
    }

    std::vector<std::vector<uint8_t>> m_chunks;
    std::vector<hkpMoppCodeReindexedTerminal> m_reindexed;

private:
    // Both results are inclusive, which is why the upper planes are written as mx + 1.
    void cells(const Node& n, const Level& lv, int32_t mn[3], int32_t mx[3]) const
    {
        for (int a = 0; a < 3; ++a) {
            mn[a] = lv.cell(n.lo[a], a);
            mx[a] = lv.cell(n.hi[a], a);
        }
    }

    static void terminal(uint32_t t, std::vector<uint8_t>& out)
    {
        if (t < 32) {
            out.push_back(uint8_t(CMD_TERMINAL_0 + t));
            return;
        }
        // Uses the shortest operand, high byte first: 0x1234 becomes the opcode, 0x12 and 0x34.
        const int bytes = t < 0x100 ? 1 : t < 0x10000 ? 2 : t < 0x1000000 ? 3 : 4;
        out.push_back(uint8_t(CMD_TERMINAL_8 + bytes - 1));
        for (int i = bytes - 1; i >= 0; --i) {
            out.push_back(uint8_t(t >> (8 * i)));
        }
    }

    std::vector<Prim>& m_prims;
    const MoppBuildOptions& m_options;
    std::vector<Node> m_nodes;
    // Terminals handed out so far, one entry for each entry of m_chunks.
    std::vector<uint32_t> m_chunkCount;
};

} // namespace

// Returns null for a box that is not finite or has min above max, and for too many chunks. No
// primitives give code that ends at once. reindexed is cleared in each case and filled only for
// the chunked layout.
hkpMoppCode* buildMoppCode(const std::vector<MoppBuildPrimitive>& primitives, const MoppBuildOptions& options,
                           std::vector<hkpMoppCodeReindexedTerminal>* reindexed)
{
    if (reindexed) {
        reindexed->clear();
    }
    if (primitives.empty()) {
        return makeMoppCode({CMD_END}, hkVector4(0, 0, 0, 1));
    }
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const MoppBuildPrimitive& p : primitives) {
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(p.box.m_min.v[a]) || !std::isfinite(p.box.m_max.v[a]) ||
                p.box.m_min.v[a] > p.box.m_max.v[a]) {
                return nullptr;
            }
            lo[a] = std::min(lo[a], double(p.box.m_min.v[a]));
            hi[a] = std::max(hi[a], double(p.box.m_max.v[a]));
        }
    }
    // The primitives fill level cells 1..254 of the top grid on the widest axis: cell 255 stays
    // free so that every split plane above a child fits a byte.
    double extent = 0.0;
    for (int a = 0; a < 3; ++a) {
        extent = std::max(extent, hi[a] - lo[a]);
    }
    // The constant part keeps the span above zero when all boxes are one and the same point; w
    // would otherwise divide by zero.
    const double pad = extent * 1e-3 + 1e-3;
    const double span = extent + 2.0 * pad;
    // Grid units per world unit. An extent of 10 gives a span of 10.022 and w of about 1.654
    // million, so a top cell is about 0.0396 wide.
    const float w = float(253.0 * 65536.0 / span);
    const double cellWorld = 65536.0 / double(w);
    // Moving the origin back by one more cell makes the content start at cell 1 instead of 0.
    hkVector4 offset(float(lo[0] - pad - cellWorld), float(lo[1] - pad - cellWorld), float(lo[2] - pad - cellWorld), w);

    std::vector<Prim> prims(primitives.size());
    for (size_t i = 0; i < primitives.size(); ++i) {
        Prim& p = prims[i];
        p.key = primitives[i].key;
        for (int a = 0; a < 3; ++a) {
            const float qlo = (primitives[i].box.m_min.v[a] - offset.v[a]) * w;
            const float qhi = (primitives[i].box.m_max.v[a] - offset.v[a]) * w;
            // Rounding outwards plus the slack can only enlarge a box; the clamp keeps the result
            // within 24 bits.
            p.lo[a] = std::clamp(int32_t(std::floor(qlo)) - SLACK, 0, FULL - 1);
            p.hi[a] = std::clamp(int32_t(std::ceil(qhi)) + SLACK, 0, FULL - 1);
            p.centre[a] = int64_t(p.lo[a]) + p.hi[a];
        }
    }
    std::vector<int> index(prims.size());
    for (size_t i = 0; i < index.size(); ++i) {
        index[i] = int(i);
    }
    Builder b(prims, options);
    const int root = b.build(index, 0, int(index.size()));

    std::vector<uint8_t> bytes;
    if (options.chunked) {
        b.newChunk(root, Level{});
        // A goto command holds the chunk number in two bytes, so more chunks could not be reached.
        if (b.m_chunks.size() > 0xFFFF) {
            return nullptr;
        }
        for (const std::vector<uint8_t>& c : b.m_chunks) {
            bytes.insert(bytes.end(), c.begin(), c.end());
            // Each chunk is filled up to the full size, so chunk k starts at k * CHUNK_SIZE; the
            // chunk number serves as the address.
            bytes.resize((bytes.size() + hkpMoppCode::CHUNK_SIZE - 1) / hkpMoppCode::CHUNK_SIZE *
                             hkpMoppCode::CHUNK_SIZE,
                         CMD_END);
        }
        if (reindexed) {
            *reindexed = b.m_reindexed;
        }
    } else {
        b.emit(root, Level{}, bytes, -1, 0);
    }
    return makeMoppCode(bytes, offset,
                        options.chunked ? hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION
                                        : hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION);
}

hkpMoppCode* hkpBuildMoppCode(const hkpShapeContainer& container, const MoppBuildOptions& options,
                              std::vector<hkpMoppCodeReindexedTerminal>* reindexed)
{
    std::vector<MoppBuildPrimitive> prims;
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = container.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = container.getNextKey(k)) {
        MoppBuildPrimitive p;
        p.key = k;
        // One buffer serves all children, so the box is taken before the next getChildShape call.
        // The identity transform and zero tolerance give the plain box in the container's own
        // space; buildMoppCode adds the padding.
        container.getChildShape(k, buffer)->getAabb(hkTransform::getIdentity(), 0.0f, p.box);
        prims.push_back(p);
    }
    return buildMoppCode(prims, options, reindexed);
}
