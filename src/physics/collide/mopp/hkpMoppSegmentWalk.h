#pragma once
// The floating-point walk shared by the ray and box-cast machines: it keeps the part of a segment
// (of ray points or box centres) that lies inside the current node, visits the child on the
// segment's starting side first, and shortens the segment whenever a child reports a hit, so
// that branches beyond the best hit are skipped. The box cast pushes every plane outwards by the
// box's extent along the plane's direction; the ray uses no extent.
//
// Machine supplies: m_earlyOut (hits beyond it no longer matter), endAt(f, state, out) (the
// segment end at fraction f in level coordinates), terminal(key, state) and kWidens (false when
// its extent is always zero: the ray's planes are then taken as they are, without adding zeros).
#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/mopp/hkpMoppCommands.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace hkpMopp {

// A code byte as a float, read from a table: a load in place of clearing a register and
// converting (the walk converts two bytes a command). The table holds exactly float(b).
struct ByteFloats {
    float v[256];
    constexpr ByteFloats() : v()
    {
        for (int b = 0; b < 256; ++b) {
            v[b] = float(b);
        }
    }
};
inline constexpr ByteFloats kByteFloats{};
constexpr bool byteFloatsExact()
{
    for (int b = 0; b < 256; ++b) {
        if (kByteFloats.v[b] != float(b)) {
            return false;
        }
    }
    return true;
}
static_assert(byteFloatsExact(), "the byte table must give every byte's float exactly");
inline float byteValue(uint8_t b) { return kByteFloats.v[b]; }

// The column walk's tables, read by nine bits: a bound's lo and hi (a byte, or with bit 8 set
// the open end: no bound on that axis, which no value fails), and a split's hi (a byte, plus
// one with bit 8 set: a plane's first child lies below the next cell). Exact, as byteValue.
struct ColumnFloats {
    float lo[512];
    float hi[512];
    float splitHi[512];
    constexpr ColumnFloats() : lo(), hi(), splitHi()
    {
        for (int b = 0; b < 256; ++b) {
            lo[b] = hi[b] = splitHi[b] = float(b);
            lo[256 + b] = -std::numeric_limits<float>::infinity();
            hi[256 + b] = std::numeric_limits<float>::infinity();
            splitHi[256 + b] = float(b) + 1.0f;
        }
    }
};
inline constexpr ColumnFloats kColumnFloats{};
static_assert(kColumnFloats.splitHi[256 + 255] == 256.0f && kColumnFloats.lo[300] < -3.4e38f,
              "the column tables hold the byte walk's values");

struct FloatLevelState {
    float m_origin[4];
    int32_t m_levelShift;
    float m_scale; // level units per world unit
    uint32_t m_terminalBase;
    uint32_t m_property0;
    float m_extent[4]; // box half extents in level units (0 for rays)
    float m_widen3;    // the three-axis widening
};

struct Segment {
    float from[4];
    float to[4];
};

// Guard: WalkGuard, or VerifiedWalk on a code verified for walks with chunk support.
template <class Machine, class Guard>
class SegmentWalk {
public:
    SegmentWalk(Machine& m, Guard& g) : m_machine(m), m_guard(g) {}

    // A plane pushed outwards (up) or inwards (down) by the extent on axis a.
    static float up(float plane, const FloatLevelState& s, int a)
    {
        if constexpr (Machine::kWidens) {
            return plane + s.m_extent[a];
        } else {
            return plane;
        }
    }
    static float down(float plane, const FloatLevelState& s, int a)
    {
        if constexpr (Machine::kWidens) {
            return plane - s.m_extent[a];
        } else {
            return plane;
        }
    }

    NR_MOPP_WALK_DISPATCH void walk(const FloatLevelState& in, const Segment& segIn, const uint8_t* p, uint32_t chunkId, int depth)
    {
        Guard& g = m_guard;
        FloatLevelState s = in;
        Segment seg = segIn;
        for (;;) {
            const int op = g.fetch(p);
            if (op < 0) {
                return;
            }
            float lo, hi, s0, s1;
            int axis = -1;
            const uint8_t* next;
            uint32_t dl = 0, dr;
            // The commands a walk meets most are told apart first: the bounds and the far
            // splits (over half of them), then the splits, planes and terminals.
            if (unsigned(op - CMD_FAR_SPLIT_X) < 6u) {
                if (op >= CMD_BOUND_X) {
                    if (!clip(s, seg, op - CMD_BOUND_X, byteValue(p[1]), byteValue(p[2]))) {
                        return;
                    }
                    p += 3;
                    continue;
                }
                axis = op - CMD_FAR_SPLIT_X;
                hi = up(byteValue(p[1]), s, axis);
                lo = down(byteValue(p[2]), s, axis);
                next = p + 7;
                dl = u16(p + 3);
                dr = u16(p + 5);
                goto axisPlanes;
            }
            // then the splits, planes and terminals, the rest of the common commands
            if (unsigned(op - CMD_SPLIT_X) < 3u) {
                axis = op - CMD_SPLIT_X;
                hi = up(byteValue(p[1]), s, axis);
                lo = down(byteValue(p[2]), s, axis);
                next = p + 4;
                dr = p[3];
                goto axisPlanes;
            }
            if (unsigned(op - CMD_PLANE_X) < 3u) {
                axis = op - CMD_PLANE_X;
                hi = up(byteValue(p[1]) + 1.0f, s, axis);
                lo = down(byteValue(p[1]), s, axis);
                next = p + 3;
                dr = p[2];
                goto axisPlanes;
            }
            if (unsigned(op - CMD_TERMINAL_0) <= unsigned(CMD_TERMINAL_32 - CMD_TERMINAL_0)) {
                m_machine.terminal(g.key(terminalId(uint8_t(op), p), s.m_terminalBase, chunkId), s);
                return;
            }
            switch (op) {
            case CMD_END: return;
            case CMD_RESCALE_1:
            case CMD_RESCALE_2:
            case CMD_RESCALE_3:
            case CMD_RESCALE_4: {
                const int n = op;
                if (!g.rescale(s.m_levelShift, n)) {
                    return;
                }
                const float o[3] = {float(p[1]), float(p[2]), float(p[3])};
                rescale(s, seg, n, o);
                p += 4;
                continue;
            }
            case CMD_JUMP_8: p = g.target(p + 2, p[1]); if (lost<Guard>(p)) { return; } continue;
            case CMD_JUMP_16: p = g.target(p + 3, u16(p + 1)); if (lost<Guard>(p)) { return; } continue;
            case CMD_JUMP_24: p = g.target(p + 4, u24(p + 1)); if (lost<Guard>(p)) { return; } continue;
            case CMD_ADD_TERMINAL_BASE_8: s.m_terminalBase += p[1]; p += 2; continue;
            case CMD_ADD_TERMINAL_BASE_16: s.m_terminalBase += u16(p + 1); p += 3; continue;
            case CMD_SET_TERMINAL_BASE_32: s.m_terminalBase = u32(p + 1); p += 5; continue;
            case CMD_GOTO_CHUNK:
                chunkId = u16(p + 1);
                p = g.chunk(p, chunkId);
                if (lost<Guard>(p)) {
                    return;
                }
                continue;
            case CMD_CHUNK_HEADER: p += 5; continue;
            case CMD_BOUND24_X:
            case CMD_BOUND24_Y:
            case CMD_BOUND24_Z: {
                const int a = op - CMD_BOUND24_X;
                const float k = m_machine.m_inverseScale * s.m_scale;
                lo = float(u24(p + 1)) * k - s.m_origin[a];
                hi = float(u24(p + 4)) * k - s.m_origin[a];
                if (!clip(s, seg, a, lo, hi)) {
                    return;
                }
                p += 7;
                continue;
            }
            default:
                if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                    const Diagonal& d = diagonal(uint8_t(op));
                    s0 = s1 = 0.0f;
                    for (int i = 0; i < 3; ++i) {
                        s0 += float(d.c[i]) * seg.from[i];
                        s1 += float(d.c[i]) * seg.to[i];
                    }
                    hi = float(d.factor * p[1] + d.offset);
                    lo = float(d.factor * p[2] + d.offset);
                    if constexpr (Machine::kWidens) {
                        // A box widens the plane by the extents of the axes the split's normal uses.
                        float e = 0.0f;
                        int axes = 0;
                        for (int i = 0; i < 3; ++i) {
                            if (d.c[i] != 0) {
                                e += s.m_extent[i];
                                ++axes;
                            }
                        }
                        const float widen = axes == 2 ? 2.0f * e : s.m_widen3;
                        hi += widen;
                        lo -= widen;
                    }
                    next = p + 4;
                    dr = p[3];
                    goto twoChildren;
                }
                if (propertySlot(uint8_t(op)) == 0) {
                    s.m_property0 = propertyValue(uint8_t(op), p);
                }
                p += commandSize(uint8_t(op), true);
                continue;
            }
        axisPlanes:
            s0 = seg.from[axis];
            s1 = seg.to[axis];
        twoChildren:
            if (lo > s0 && lo > s1) {
                p = g.target(next, dl);
                if (lost<Guard>(p)) {
                    return;
                }
                continue;
            }
            if (s0 > hi && s1 > hi) {
                p = g.target(next, dr);
                if (lost<Guard>(p)) {
                    return;
                }
                continue;
            }
            {
                const uint8_t* left = g.target(next, dl);
                const uint8_t* right = g.target(next, dr);
                if (lost<Guard>(left) || lost<Guard>(right) || !g.enter(depth + 1)) {
                    return;
                }
                const Segment whole = seg;
                Segment first = seg;
                if (s1 <= s0) {
                    // toward lower values: the right child first, up to the lower plane
                    if ((s1 - lo) * (s0 - lo) < 0.0f) {
                        cut(whole, s0, s1, lo, first.to);
                    }
                    walk(s, first, right, chunkId, depth + 1);
                    if (g.stopped()) {
                        return;
                    }
                    if ((s1 - hi) * (s0 - hi) < 0.0f) {
                        cut(whole, s0, s1, hi, seg.from);
                    }
                    if (m_machine.m_earlyOut < 1.0f) {
                        m_machine.endAt(s, seg.to);
                        if (axis >= 0 && hi < seg.to[axis]) {
                            return;
                        }
                    }
                    p = left;
                } else {
                    if ((s1 - hi) * (s0 - hi) < 0.0f) {
                        cut(whole, s0, s1, hi, first.to);
                    }
                    walk(s, first, left, chunkId, depth + 1);
                    if (g.stopped()) {
                        return;
                    }
                    if ((s1 - lo) * (s0 - lo) < 0.0f) {
                        cut(whole, s0, s1, lo, seg.from);
                    }
                    if (m_machine.m_earlyOut < 1.0f) {
                        m_machine.endAt(s, seg.to);
                        if (axis >= 0 && lo > seg.to[axis]) {
                            return;
                        }
                    }
                    p = right;
                }
            }
        }
    }

    // The same walk over the code's decoded ray form (see hkpMoppBoxTree), from word w: every
    // split, plane, bound and rescale makes the float operations the byte walk makes for its
    // command, in the same order, so the same terminals are reported in the same order with the
    // same segment. The form has no chunk or diagonal commands and no path nests deeper than a
    // verified code may.
    //
    // The walk keeps the second children of the two-child nodes it is inside on a stack of its
    // own instead of recursing into the first: at such a node the second child's start (the
    // segment cut at the node's far plane: a function of the segment alone, so the same floats
    // whenever it is formed) is worked out and kept with the child, the walk goes on into the
    // first child, and when a path ends (a terminal, a failed bound, an end) the latest kept
    // child is taken up as the byte walk takes it up after the first child's subtree: the end
    // moved to the early-out fraction, and the child passed over when that end lies beyond its
    // plane. A level state rescaled on the way is kept in a small array of the walk's and each
    // kept child holds the state it was reached with. A path nesting deeper than the stack, or
    // rescaling more often than the array holds, goes on in a walk of its own (a call).
    void walkTree(const FloatLevelState& in, const Segment& segIn, const uint32_t* w)
    {
        using Tree = hkpMoppBoxTree;
        struct Waiting {
            Segment seg;                  // the second child's segment before the end is moved
            const uint32_t* w;            // the second child
            const FloatLevelState* state; // the level state the node was reached with
            float plane;                  // the plane beyond which the second child lies
            int32_t axis;                 // the plane's axis
            uint32_t aboveAndOwn;         // bit 0: the child lies above the plane; the rest: the states kept
        };
        enum : uint32_t { WAITING = 48, OWN = 6 };
        Waiting waiting[WAITING];
        uint32_t top = 0; // the children waiting
        // The caller's level state until a rescale changes it (most paths have none).
        FloatLevelState own[OWN];
        uint32_t owned = 0; // the states kept on the current path
        const FloatLevelState* state = &in;
        Segment seg = segIn;
        uint32_t b; // a run of bounds' word and axis
        int a;
        for (;;) {
            const uint32_t c = *w;
            const uint32_t kind = c & 7u;
            const int axis = int(c >> 3) & 3;
            if (kind == Tree::RAY_BOUND) {
                // a run of bounds, and a terminal after it, told apart where the run is walked, and a
                // run that a split's one child begins entered from the split: what follows a bound,
                // and whether a split's child is a bound, are foreseen at branches of their own
                // instead of at the one every command meets first
                b = c;
                a = axis;
            run:
                for (;;) {
                    if (!clip(*state, seg, a, byteValue(uint8_t(b >> 6)), byteValue(uint8_t(b >> 14)))) {
                        goto resume;
                    }
                    b = *++w;
                    if ((b & 7u) != Tree::RAY_BOUND) {
                        break;
                    }
                    a = int(b >> 3) & 3;
                }
                if ((b & 7u) == Tree::RAY_TERMINAL) {
                    m_machine.terminal(b >> 3, *state);
                    goto resume;
                }
                continue;
            }
            if (kind != Tree::RAY_SPLIT) {
                if (kind == Tree::RAY_TERMINAL) {
                    m_machine.terminal(c >> 3, *state);
                    goto resume;
                }
                if (kind == Tree::RAY_RESCALE) {
                    if (owned == OWN) {
                        walkTree(*state, seg, w);
                        goto resume;
                    }
                    const float o[3] = {byteValue(uint8_t(c >> 8)), byteValue(uint8_t(c >> 16)),
                                        byteValue(uint8_t(c >> 24))};
                    FloatLevelState& s = own[owned++];
                    s = *state;
                    rescale(s, seg, int(c >> 3) & 7, o);
                    state = &s;
                    ++w;
                    continue;
                }
                if (kind == Tree::RAY_BOUND24) {
                    const float k = m_machine.m_inverseScale * state->m_scale;
                    const float lo = float(w[1]) * k - state->m_origin[axis];
                    const float hi = float(w[2]) * k - state->m_origin[axis];
                    if (clip(*state, seg, axis, lo, hi)) {
                        w += 3;
                        continue;
                    }
                    goto resume;
                }
                if (kind == Tree::RAY_TERMINAL_WIDE) {
                    m_machine.terminal(w[1], *state);
                }
                goto resume; // a terminal or an end
            }
            {
                // a plane's first child lies below the next cell (+ 1: exact, the byte walk's sum;
                // a split's + 0 leaves its non-negative plane as it is)
                const float hi = up(byteValue(uint8_t(c >> 14)) + kPlaneWidth[(c >> 5) & 1u], *state, axis);
                const float lo = down(byteValue(uint8_t(c >> 6)), *state, axis);
                const float s0 = seg.from[axis];
                const float s1 = seg.to[axis];
                const uint32_t* left = w + 1;
                uint32_t distance = c >> 22;
                if (distance == 0) {
                    distance = w[1];
                    left = w + 2;
                }
                const uint32_t* const right = w + distance;
                if (lo > s0 && lo > s1) {
                    w = left;
                    b = *w;
                    if ((b & 7u) == Tree::RAY_BOUND) {
                        a = int(b >> 3) & 3;
                        goto run;
                    }
                    continue;
                }
                if (s0 > hi && s1 > hi) {
                    w = right;
                    b = *w;
                    if ((b & 7u) == Tree::RAY_BOUND) {
                        a = int(b >> 3) & 3;
                        goto run;
                    }
                    continue;
                }
                const Segment whole = seg;
                // Toward lower values the second child (right) is walked first, up to the lower
                // plane, and the first child from the upper plane on; toward higher values the
                // other way round.
                const bool towardLower = s1 <= s0;
                const float nearPlane = towardLower ? lo : hi;
                const float farPlane = towardLower ? hi : lo;
                if (top == WAITING) {
                    // deeper than the stack: the child walked first in a walk of its own
                    Segment first = seg;
                    if ((s1 - nearPlane) * (s0 - nearPlane) < 0.0f) {
                        cut(whole, s0, s1, nearPlane, first.to);
                    }
                    walkTree(*state, first, towardLower ? right : left);
                    if ((s1 - farPlane) * (s0 - farPlane) < 0.0f) {
                        cut(whole, s0, s1, farPlane, seg.from);
                    }
                    if (m_machine.m_earlyOut < 1.0f) {
                        m_machine.endAt(*state, seg.to);
                        const float end = seg.to[axis];
                        if (towardLower ? farPlane < end : farPlane > end) {
                            goto resume;
                        }
                    }
                    w = towardLower ? left : right;
                    continue;
                }
                Waiting& e = waiting[top++];
                e.seg = whole;
                e.state = state;
                e.axis = axis;
                if ((s1 - nearPlane) * (s0 - nearPlane) < 0.0f) {
                    cut(whole, s0, s1, nearPlane, seg.to);
                }
                if ((s1 - farPlane) * (s0 - farPlane) < 0.0f) {
                    cut(whole, s0, s1, farPlane, e.seg.from);
                }
                e.w = towardLower ? left : right;
                e.plane = farPlane;
                e.aboveAndOwn = owned << 1 | (towardLower ? 0u : 1u);
                w = towardLower ? right : left;
                continue;
            }
        resume:
            // the latest waiting child whose plane the early-out end has not passed
            for (;;) {
                if (top == 0) {
                    return;
                }
                const Waiting& e = waiting[--top];
                seg = e.seg;
                if (m_machine.m_earlyOut < 1.0f) {
                    m_machine.endAt(*e.state, seg.to);
                    const float end = seg.to[e.axis];
                    if ((e.aboveAndOwn & 1u) != 0 ? e.plane > end : e.plane < end) {
                        continue;
                    }
                }
                w = e.w;
                state = e.state;
                owned = e.aboveAndOwn >> 1;
                break;
            }
        }
    }

    // A ray that keeps its x and z (straight up or down: a ground probe, a wheel ray) walks the
    // form with its y alone when its coordinates are moderate. Its start and end then lie on the
    // same side of every plane of x or z, so the walk above never cuts there; a cut on y moves x
    // and z by t * 0 (t finite), which leaves them equal; a rescale maps equal values to equal
    // values. So this walk makes the same compares on x and z, the same float operations on y
    // and the same rescales, and reaches the same terminals in the same order (the fourth
    // component is never compared). An early-out end that moves x or z off the column hands the
    // rest of the node to the walk above, with the segment that walk would hold.
    static constexpr float kColumnLimit = 1e20f; // far from overflowing after a path's rescales

    struct Column {
        float x, z;   // the start's and the end's alike
        float y0, y1; // the start's and the end's
        float origin[3];
        float scale;
    };

    // True when the segment is a column walkColumn may take.
    static bool isColumn(const Segment& seg)
    {
        return seg.from[0] == seg.to[0] && seg.from[2] == seg.to[2] && std::fabs(seg.from[0]) < kColumnLimit &&
               std::fabs(seg.from[2]) < kColumnLimit && std::fabs(seg.from[1]) < kColumnLimit &&
               std::fabs(seg.to[1]) < kColumnLimit;
    }

    // walkTree, or walkColumn for a column, from the level state and segment of the form's start.
    void walkTreeFrom(const FloatLevelState& top, const Segment& seg, const uint32_t* w)
    {
        if (isColumn(seg)) {
            walkColumn(Column{seg.from[0], seg.from[2], seg.from[1], seg.to[1],
                              {top.m_origin[0], top.m_origin[1], top.m_origin[2]}, top.m_scale},
                       w);
        } else {
            walkTree(top, seg, w);
        }
    }

    // The column's values live in locals through the loop (held in one struct, the compiler packs
    // and unpacks them at every command) and in a Column only across a child's walk; x and z sit
    // in a small array read by the command's axis (a choice between them by the axis would be a
    // branch mispredicted whenever the axes of the commands change).
    void walkColumn(const Column& in, const uint32_t* w)
    {
        using Tree = hkpMoppBoxTree;
        float xz[3] = {in.x, 0.0f, in.z}; // x and z by axis (the middle unused)
        float y0 = in.y0, y1 = in.y1;
        float ox = in.origin[0], oy = in.origin[1], oz = in.origin[2], scale = in.scale;
        for (;;) {
            const uint32_t word = *w;
            const uint32_t kind = word & 7u;
            const int axis = int(word >> 3) & 3;
            if (kind == Tree::RAY_BOUND) {
                if (!clipColumn(xz, y0, y1, axis, byteValue(uint8_t(word >> 6)), byteValue(uint8_t(word >> 14)))) {
                    return;
                }
                ++w;
                continue;
            }
            if (kind != Tree::RAY_SPLIT) {
                if (kind == Tree::RAY_TERMINAL) {
                    m_machine.terminal(word >> 3);
                    return;
                }
                if (kind == Tree::RAY_RESCALE) {
                    const float o0 = byteValue(uint8_t(word >> 8)), o1 = byteValue(uint8_t(word >> 16)),
                                o2 = byteValue(uint8_t(word >> 24));
                    const float m = float(1 << (int(word >> 3) & 7));
                    xz[0] = (xz[0] - o0) * m;
                    y0 = (y0 - o1) * m;
                    y1 = (y1 - o1) * m;
                    xz[2] = (xz[2] - o2) * m;
                    ox = (ox + o0) * m;
                    oy = (oy + o1) * m;
                    oz = (oz + o2) * m;
                    scale *= m;
                    ++w;
                    continue;
                }
                if (kind == Tree::RAY_BOUND24) {
                    const float k = m_machine.m_inverseScale * scale;
                    const float o = axis == 0 ? ox : axis == 1 ? oy : oz;
                    const float lo = float(w[1]) * k - o;
                    const float hi = float(w[2]) * k - o;
                    if (!clipColumn(xz, y0, y1, axis, lo, hi)) {
                        return;
                    }
                    w += 3;
                    continue;
                }
                if (kind == Tree::RAY_TERMINAL_WIDE) {
                    m_machine.terminal(w[1]);
                }
                return; // a terminal or an end
            }
            const float hi = byteValue(uint8_t(word >> 14)) + kPlaneWidth[(word >> 5) & 1u];
            const float lo = byteValue(uint8_t(word >> 6));
            const uint32_t* left = w + 1;
            uint32_t distance = word >> 22;
            if (distance == 0) {
                distance = w[1];
                left = w + 2;
            }
            const uint32_t* const right = w + distance;
            if (axis != 1) {
                // x or z: one side, or both with the second child first (the start's value is not
                // above the end's) and nothing cut
                const float v = xz[axis];
                if (lo > v) {
                    w = left;
                    continue;
                }
                if (v > hi) {
                    w = right;
                    continue;
                }
                walkColumn(Column{xz[0], xz[2], y0, y1, {ox, oy, oz}, scale}, right);
                if (m_machine.m_earlyOut < 1.0f &&
                    !endColumnAt(Column{xz[0], xz[2], y0, y1, {ox, oy, oz}, scale}, y1, axis, hi, true, left)) {
                    return;
                }
                w = left;
                continue;
            }
            const float s0 = y0;
            const float s1 = y1;
            if (lo > s0 && lo > s1) {
                w = left;
                continue;
            }
            if (s0 > hi && s1 > hi) {
                w = right;
                continue;
            }
            float firstEnd = s1;
            if (s1 <= s0) {
                firstEnd = cutY(s0, s1, lo, s1);
                walkColumn(Column{xz[0], xz[2], s0, firstEnd, {ox, oy, oz}, scale}, right);
                y0 = cutY(s0, s1, hi, s0);
                if (m_machine.m_earlyOut < 1.0f &&
                    !endColumnAt(Column{xz[0], xz[2], y0, y1, {ox, oy, oz}, scale}, y1, 1, hi, true, left)) {
                    return;
                }
                w = left;
            } else {
                firstEnd = cutY(s0, s1, hi, s1);
                walkColumn(Column{xz[0], xz[2], s0, firstEnd, {ox, oy, oz}, scale}, left);
                y0 = cutY(s0, s1, lo, s0);
                if (m_machine.m_earlyOut < 1.0f &&
                    !endColumnAt(Column{xz[0], xz[2], y0, y1, {ox, oy, oz}, scale}, y1, 1, lo, false, right)) {
                    return;
                }
                w = right;
            }
        }
    }

    // walkColumn over the column form (see hkpMoppBoxTree) while the machine's early-out fraction
    // is not below 1 (so walkColumn never moves the end): the same compares on x and z, the same
    // float operations on y and the same rescales, so the same terminals in the same order. A
    // unit's bounds are tested together (a bound no value fails stands for an axis without one),
    // y clipped when it has one: whichever fails first, the walk leaves the unit's subtree, and a
    // failed test changes nothing else. When the fraction falls below 1 the walk stops at once;
    // the caller walks again with walkColumn from the ray form's start.
    void walkUnits(const Column& in, const uint32_t* w)
    {
        using Tree = hkpMoppBoxTree;
        const ColumnFloats& f = kColumnFloats;
        float xz[3] = {in.x, 0.0f, in.z};
        float y0 = in.y0, y1 = in.y1;
        float ox = in.origin[0], oy = in.origin[1], oz = in.origin[2], scale = in.scale;
        for (;;) {
            const uint32_t head = *w;
            // a unit with bounds: its bound of x or z, or the open ends no value fails, without a
            // branch; then y clipped when it has a bound of y
            const uint32_t* next = w + 1;
            if ((head & (Tree::COLUMN_BOUND_XZ | Tree::COLUMN_BOUND_Y)) != 0) {
                const uint32_t bounds = w[1];
                next = w + 2;
                const uint32_t open = (~head << 6) & 0x100u; // bit 8: no bound of x or z
                const float v = xz[(head >> 3) & 2u];
                if ((v < f.lo[(bounds & 0xFFu) | open]) | (v > f.hi[((bounds >> 8) & 0xFFu) | open])) {
                    return;
                }
                if ((head & Tree::COLUMN_BOUND_Y) != 0 &&
                    !clipColumn(xz, y0, y1, 1, byteValue(uint8_t(bounds >> 16)), byteValue(uint8_t(bounds >> 24)))) {
                    return;
                }
            }
            const uint32_t kind = head & 3u;
            if (kind == Tree::COLUMN_SPLIT_XZ) {
                // a node of four lanes: the lanes whose intervals hold x and z are the children
                // the unit walk reaches, in its order; the last of them is walked in the loop, so
                // a node with one (the commonest) takes no branch on which
                const float* const q = reinterpret_cast<const float*>(next);
                const __m128 xlo = _mm_loadu_ps(q), xhi = _mm_loadu_ps(q + 4);
                const __m128 zlo = _mm_loadu_ps(q + 8), zhi = _mm_loadu_ps(q + 12);
                const __m128 vx = _mm_set1_ps(xz[0]);
                const __m128 vz = _mm_set1_ps(xz[2]);
                const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(vx, xlo), _mm_cmple_ps(vx, xhi)),
                                             _mm_and_ps(_mm_cmpge_ps(vz, zlo), _mm_cmple_ps(vz, zhi)));
                const uint32_t* const dist = next + 16;
                // the lanes' children's headers are asked for while the lanes are tested: the
                // child taken is known only from the compares, so its load would wait on them
                for (int k = 0; k < 4; ++k) {
                    _mm_prefetch(reinterpret_cast<const char*>(w + dist[k]), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(w + dist[k]) + 64, _MM_HINT_T0);
                }
                uint32_t mask = uint32_t(_mm_movemask_ps(in));
                if (mask == 0) {
                    return;
                }
                while ((mask & (mask - 1)) != 0) {
                    const int k = __builtin_ctz(mask);
                    mask &= mask - 1;
                    walkUnits(Column{xz[0], xz[2], y0, y1, {ox, oy, oz}, scale}, w + dist[k]);
                    if (m_machine.m_earlyOut < 1.0f) {
                        return;
                    }
                }
                w += dist[__builtin_ctz(mask)];
                continue;
            }
            if (kind == Tree::COLUMN_SPLIT_Y) {
                const float lo = byteValue(uint8_t(head >> 6));
                const float hi = f.splitHi[(head >> 14) & 0x1FFu];
                // a distance too far for the header is the next word (chosen without a branch:
                // the next word is there either way, the first child's or the distance)
                const uint32_t near = head >> 23;
                const uint32_t far = 0u - uint32_t(near == 0); // all ones when far
                const uint32_t* const left = next + (far & 1u);
                const uint32_t* const right = w + (near | (*next & far));
                const float s0 = y0;
                const float s1 = y1;
                if (lo > s0 && lo > s1) {
                    w = left;
                    continue;
                }
                if (s0 > hi && s1 > hi) {
                    w = right;
                    continue;
                }
                float firstEnd = s1;
                if (s1 <= s0) {
                    firstEnd = cutY(s0, s1, lo, s1);
                    walkUnits(Column{xz[0], xz[2], s0, firstEnd, {ox, oy, oz}, scale}, right);
                    if (m_machine.m_earlyOut < 1.0f) {
                        return;
                    }
                    y0 = cutY(s0, s1, hi, s0);
                    w = left;
                } else {
                    firstEnd = cutY(s0, s1, hi, s1);
                    walkUnits(Column{xz[0], xz[2], s0, firstEnd, {ox, oy, oz}, scale}, left);
                    if (m_machine.m_earlyOut < 1.0f) {
                        return;
                    }
                    y0 = cutY(s0, s1, lo, s0);
                    w = right;
                }
                continue;
            }
            if (kind == Tree::COLUMN_TERMINAL) {
                m_machine.terminal(head >> 5);
                return;
            }
            switch ((head >> 5) & 7u) {
            case Tree::COLUMN_NOP: w = next; continue;
            case Tree::COLUMN_RESCALE: {
                const uint32_t o = *next;
                const float o0 = byteValue(uint8_t(o)), o1 = byteValue(uint8_t(o >> 8)), o2 = byteValue(uint8_t(o >> 16));
                const float m = float(1 << (int(head >> 8) & 7));
                xz[0] = (xz[0] - o0) * m;
                y0 = (y0 - o1) * m;
                y1 = (y1 - o1) * m;
                xz[2] = (xz[2] - o2) * m;
                ox = (ox + o0) * m;
                oy = (oy + o1) * m;
                oz = (oz + o2) * m;
                scale *= m;
                w = next + 1;
                continue;
            }
            case Tree::COLUMN_BOUND24: {
                const int axis = int(head >> 8) & 3;
                const float k = m_machine.m_inverseScale * scale;
                const float o = axis == 0 ? ox : axis == 1 ? oy : oz;
                const float lo = float(next[0]) * k - o;
                const float hi = float(next[1]) * k - o;
                if (!clipColumn(xz, y0, y1, axis, lo, hi)) {
                    return;
                }
                w = next + 2;
                continue;
            }
            case Tree::COLUMN_TERMINAL_WIDE: m_machine.terminal(*next); return;
            default: return; // an end
            }
        }
    }

    // A column's y clipped by a bound of y, as walkUnits clips it: false when the column leaves it.
    static bool clipColumnY(float& y0, float& y1, float lo, float hi)
    {
        const float xz[3] = {0.0f, 0.0f, 0.0f};
        return clipColumn(xz, y0, y1, 1, lo, hi);
    }

private:
    static constexpr float kPlaneWidth[2] = {0.0f, 1.0f};

    // The end moved to the early-out fraction, as the walk above moves it after a node's first
    // child, and its test of the plane beyond which the second child lies (a second child above
    // hi, or below lo): false when the node is done. The column's new end goes to end. When it
    // leaves the column (or grows too far), the walk above walks the second child, next, and the
    // node is done.
    __attribute__((noinline)) bool endColumnAt(const Column& c, float& end, int axis, float plane, bool above,
                                               const uint32_t* next)
    {
        FloatLevelState s{};
        s.m_origin[0] = c.origin[0];
        s.m_origin[1] = c.origin[1];
        s.m_origin[2] = c.origin[2];
        s.m_scale = c.scale;
        Segment seg{{c.x, c.y0, c.z, 0.0f}, {}};
        m_machine.endAt(s, seg.to);
        if (above ? plane < seg.to[axis] : plane > seg.to[axis]) {
            return false;
        }
        if (seg.to[0] == c.x && seg.to[2] == c.z && std::fabs(seg.to[1]) < kColumnLimit) {
            end = seg.to[1];
            return true;
        }
        walkTree(s, seg, next);
        return false;
    }

    // Where y running from s0 to s1 meets the plane y = c.
    __attribute__((always_inline)) static float cutAt(float s0, float s1, float c)
    {
        return s0 + ((s0 - c) / (s0 - s1)) * (s1 - s0);
    }

    // A split's cut of the column: where y from s0 to s1 crosses the plane y = c, or `unchanged`
    // when both ends lie on one side of it.
    __attribute__((always_inline)) static float cutY(float s0, float s1, float c, float unchanged)
    {
        return (s1 - c) * (s0 - c) < 0.0f ? cutAt(s0, s1, c) : unchanged;
    }

    // clip for a column: x and z are only compared; y is clipped as clip clips it.
    __attribute__((always_inline)) static bool clipColumn(const float* xz, float& y0, float& y1, int a, float lo,
                                                          float hi)
    {
        if (a != 1) {
            const float v = xz[a];
            return !(v < lo || v > hi);
        }
        const float s0 = y0;
        const float s1 = y1;
        if ((s0 < lo && s1 < lo) || (s0 > hi && s1 > hi)) {
            return false;
        }
        if (s0 > hi) {
            y0 = cutAt(s0, s1, hi);
        } else if (s0 < lo) {
            y0 = cutAt(s0, s1, lo);
        }
        if (s1 > hi) {
            y1 = cutAt(s0, s1, hi);
        } else if (s1 < lo) {
            y1 = cutAt(s0, s1, lo);
        }
        return true;
    }

    // Keeps the part of the segment between the bound's planes lo and hi on axis a (pushed out
    // by the extent); false when the segment lies wholly on one side.
    // Moves the walk `shift` levels down about the cell offsets `o`: the segment, the level's origin
    // (and a widening machine's extent) rescaled in place, the same float operations in either walk.
    __attribute__((always_inline)) static void rescale(FloatLevelState& s, Segment& seg, int shift, const float o[3])
    {
        const float m = float(1 << shift);
        for (int i = 0; i < 3; ++i) {
            seg.from[i] = (seg.from[i] - o[i]) * m;
            seg.to[i] = (seg.to[i] - o[i]) * m;
            s.m_origin[i] = (s.m_origin[i] + o[i]) * m;
        }
        seg.from[3] *= m;
        seg.to[3] *= m;
        s.m_origin[3] *= m;
        if constexpr (Machine::kWidens) {
            for (int i = 0; i < 4; ++i) {
                s.m_extent[i] *= m;
            }
            s.m_widen3 *= m;
        }
        s.m_levelShift += shift;
        s.m_scale *= m;
    }

    __attribute__((always_inline)) static bool clip(const FloatLevelState& s, Segment& seg, int a, float lo, float hi)
    {
        lo = down(lo, s, a);
        hi = up(hi, s, a);
        const float s0 = seg.from[a];
        const float s1 = seg.to[a];
        if ((s0 < lo && s1 < lo) || (s0 > hi && s1 > hi)) {
            return false;
        }
        const Segment whole = seg;
        if (s0 > hi) {
            cut(whole, s0, s1, hi, seg.from);
        } else if (s0 < lo) {
            cut(whole, s0, s1, lo, seg.from);
        }
        if (s1 > hi) {
            cut(whole, s0, s1, hi, seg.to);
        } else if (s1 < lo) {
            cut(whole, s0, s1, lo, seg.to);
        }
        return true;
    }

    // The point of the segment where its direction value (s0 at the start, s1 at the end) crosses
    // plane; s0 and s1 lie on different sides of it, so they differ.
    static void cut(const Segment& seg, float s0, float s1, float plane, float out[4])
    {
        const float t = (s0 - plane) / (s0 - s1);
        for (int i = 0; i < 4; ++i) {
            out[i] = seg.from[i] + t * (seg.to[i] - seg.from[i]);
        }
    }

    Machine& m_machine;
    Guard& m_guard;
};

} // namespace hkpMopp
