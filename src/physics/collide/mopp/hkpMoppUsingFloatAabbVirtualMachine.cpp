/*
 * Walks MOPP bytecode against a convex set of planes or a sphere, sorting each subtree's float box
 * as outside, wholly inside or undecided. A query first stores its volume in members through
 * setPlanes or setSphere, then run starts the guard and the recursive walk. Terminals reached
 * through undecided boxes go to the key array; a subtree wholly inside is listed into the
 * contained array with no further box tests. Volume, guard and output pointers are shared members,
 * so one instance handles one query at a time.
 */
#include "physics/collide/mopp/hkpMoppUsingFloatAabbVirtualMachine.h"

#include <cmath>

#include "physics/collide/mopp/hkpMoppCommands.h"

using namespace hkpMopp;

// Lanes are stored by component: four x, four y, four z, then four offsets. The offsets are left
// out here; the caller adds them.
void hkpMoppUsingFloatAabbVirtualMachine::dot4Planes(const float* group, const hkVector4& v, float out[4])
{
    for (int i = 0; i < 4; ++i) {
        out[i] = group[i] * v.v[0] + group[4 + i] * v.v[1] + group[8 + i] * v.v[2];
    }
}

// Input is checked before any member changes, so a failure leaves the previous volume in place.
// Zero planes is valid and gives zero groups, which makes classify report every box as contained.
hkResult hkpMoppUsingFloatAabbVirtualMachine::setPlanes(const hkpMoppCode* code, const Planes& planes)
{
    if (planes.m_numPlanes < 0 || planes.m_numPlanes > MAX_PLANES || (planes.m_numPlanes > 0 && !planes.m_planes)) {
        return HK_FAILURE;
    }
    m_sphere = false;
    m_numGroups = (planes.m_numPlanes + 3) / 4;
    const hkVector4& o = code->m_info.m_offset;
    for (int g = 0; g < m_numGroups; ++g) {
        for (int i = 0; i < 4; ++i) {
            // Spare lanes repeat the group's first plane, which cannot alter the verdict. With 5
            // planes there are 2 groups, and lanes 1 to 3 of the second all reuse plane 4.
            const int k = 4 * g + i < planes.m_numPlanes ? 4 * g + i : 4 * g;
            const hkVector4& p = planes.m_planes[k];
            for (int c = 0; c < 3; ++c) {
                m_groups[g][4 * c + i] = p.v[c];
                m_absGroups[g][4 * c + i] = std::fabs(p.v[c]);
            }
            // Boxes are relative to the code's offset o, so n·(x + o) + w becomes n·x + (w + n·o).
            // The doubling matches classify, which works with min + max and max - min and so never
            // halves.
            m_groups[g][12 + i] = 2.0f * (p.v[3] + p.v[0] * o.v[0] + p.v[1] * o.v[1] + p.v[2] * o.v[2]);
            m_absGroups[g][12 + i] = 0.0f;
        }
    }
    return HK_SUCCESS;
}

// The radius comes from the fourth component. Centre and radius are doubled for the same reason as
// the plane offsets.
void hkpMoppUsingFloatAabbVirtualMachine::setSphere(const hkpMoppCode* code, const hkVector4& sphere)
{
    m_sphere = true;
    const hkVector4& o = code->m_info.m_offset;
    for (int i = 0; i < 3; ++i) {
        m_centre2[i] = 2.0f * (sphere.v[i] - o.v[i]);
    }
    m_radius2 = 2.0f * sphere.v[3];
}

hkpMoppUsingFloatAabbVirtualMachine::Class hkpMoppUsingFloatAabbVirtualMachine::classify(const Box& box) const
{
    hkVector4 c2, e2;
    for (int i = 0; i < 4; ++i) {
        c2.v[i] = box.min[i] + box.max[i];
        e2.v[i] = box.max[i] - box.min[i];
    }
    if (m_sphere) {
        float nearest = 0.0f, farthest = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float d = std::fabs(c2.v[i] - m_centre2[i]);
            // Distance from centre to box along this axis, clamped to zero when the centre lies
            // within the box's extent. For a box from 0 to 2 and a centre at 5, d = |2 - 10| = 8
            // and e2 = 2, so n = 6, twice the real gap of 3.
            const float n = d - (d < e2.v[i] ? d : e2.v[i]);
            nearest += n * n;
            farthest += (d + e2.v[i]) * (d + e2.v[i]);
        }
        const float r2 = m_radius2 * m_radius2;
        // Both comparisons are strict, so a box that just touches the sphere stays PARTIAL.
        return nearest > r2 ? REJECTED : farthest < r2 ? CONTAINED : PARTIAL;
    }
    bool contained = true;
    for (int g = 0; g < m_numGroups; ++g) {
        float dist[4], rad[4];
        dot4Planes(m_groups[g], c2, dist);
        dot4Planes(m_absGroups[g], e2, rad);
        for (int i = 0; i < 4; ++i) {
            const float d = dist[i] + m_groups[g][12 + i];
            // The inside of a plane is its negative side. A box whose nearest point is on or
            // beyond one plane is out, whatever the others say; containment needs the farthest
            // point strictly inside all of them.
            if (d - rad[i] >= 0.0f) {
                return REJECTED;
            }
            contained = contained && d + rad[i] < 0.0f;
        }
    }
    return contained ? CONTAINED : PARTIAL;
}

// Intersects one axis of the box with a bound command, so the box can only shrink. The 24-bit form
// holds absolute coordinates, while the 8-bit form depends on the current shift and origin.
void hkpMoppUsingFloatAabbVirtualMachine::narrow(const LevelState& s, Box& box, int op, const uint8_t* p) const
{
    float lo, hi;
    int a;
    if (op >= CMD_BOUND24_X) {
        a = op - CMD_BOUND24_X;
        lo = float(u24(p + 1)) * m_inverseScale;
        hi = float(u24(p + 4)) * m_inverseScale;
    } else {
        a = op - CMD_BOUND_X;
        // With shift 13 and origin 131072, a byte of 2 gives 16384 + 131072 = 147456 units before
        // scaling.
        lo = float((int32_t(p[1]) << s.m_shift) + s.m_origin24[a]) * m_inverseScale;
        hi = float((int32_t(p[2]) << s.m_shift) + s.m_origin24[a]) * m_inverseScale;
    }
    box.min[a] = lo > box.min[a] ? lo : box.min[a];
    box.max[a] = hi < box.max[a] ? hi : box.max[a];
}

// Applies the run of bounds at the head of a child and returns the first other command, or null
// once the guard refuses a fetch. The child can then be classified with its tightest box before
// any recursion.
const uint8_t* hkpMoppUsingFloatAabbVirtualMachine::leadingBounds(const LevelState& s, Box& box, const uint8_t* p)
{
    for (;;) {
        const int op = m_guard->fetch(p);
        if (op < 0) {
            return nullptr;
        }
        if (op < CMD_BOUND_X || op > CMD_BOUND24_Z) {
            return p;
        }
        narrow(s, box, op, p);
        p += commandSize(uint8_t(op), false);
    }
}

// The state must be the one in force at p, since terminal bases gathered on the way down affect
// the listed keys. In range mode the first key is requested before the last, which fixes their
// order in the output.
void hkpMoppUsingFloatAabbVirtualMachine::collectContained(const LevelState& s, const uint8_t* p)
{
    hkpMoppFindAllVirtualMachine all(*m_guard);
    if (m_ranges) {
        all.getFirstKey(*m_contained, s, p);
        all.getLastKey(*m_contained, s, p);
    } else {
        all.getAllKeys(*m_contained, s, p);
    }
}

// State and box are copied on entry, so changes made in one subtree never leak into its sibling.
// The loop follows one child itself and recurses only for the other.
void hkpMoppUsingFloatAabbVirtualMachine::walk(const LevelState& in, const Box& boxIn, const uint8_t* p, int depth)
{
    WalkGuard& g = *m_guard;
    LevelState s = in;
    Box box = boxIn;
    for (;;) {
        const int op = g.fetch(p);
        if (op < 0) {
            return;
        }
        uint32_t dl = 0, dr = 0;
        const uint8_t* next = nullptr;
        int axis = -1, hi = 0, lo = 0;
        switch (op) {
        case CMD_END: return;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4:
            if (!g.rescale(16 - s.m_shift, op)) {
                return;
            }
            // The origin moves by the old shift, so this must come before the shift is reduced.
            // The opcode value is also the number of bits taken: from shift 16, opcode 3 with byte
            // 2 adds 131072 and leaves shift 13.
            for (int a = 0; a < 3; ++a) {
                s.m_origin24[a] += int32_t(p[1 + a]) << s.m_shift;
            }
            s.m_shift -= op;
            p += 4;
            continue;
        case CMD_JUMP_8: p = g.target(p + 2, p[1]); if (!p) { return; } continue;
        case CMD_JUMP_16: p = g.target(p + 3, u16(p + 1)); if (!p) { return; } continue;
        case CMD_JUMP_24: p = g.target(p + 4, u24(p + 1)); if (!p) { return; } continue;
        case CMD_ADD_TERMINAL_BASE_8: s.m_terminalBase += p[1]; p += 2; continue;
        case CMD_ADD_TERMINAL_BASE_16: s.m_terminalBase += u16(p + 1); p += 3; continue;
        case CMD_SET_TERMINAL_BASE_32: s.m_terminalBase = u32(p + 1); p += 5; continue;
        case CMD_SPLIT_X:
        case CMD_SPLIT_Y:
        case CMD_SPLIT_Z:
            axis = op - CMD_SPLIT_X;
            hi = p[1];
            lo = p[2];
            next = p + 4;
            dr = p[3];
            break;
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z:
            axis = op - CMD_PLANE_X;
            // A single byte serves both children, which overlap by one cell: for 40, the left box
            // ends at 41 and the right begins at 40.
            hi = p[1] + 1;
            lo = p[1];
            next = p + 3;
            dr = p[2];
            break;
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z:
            axis = op - CMD_FAR_SPLIT_X;
            hi = p[1];
            lo = p[2];
            next = p + 7;
            dl = u16(p + 3);
            dr = u16(p + 5);
            break;
        case CMD_BOUND_X:
        case CMD_BOUND_Y:
        case CMD_BOUND_Z:
        case CMD_BOUND24_X:
        case CMD_BOUND24_Y:
        case CMD_BOUND24_Z: {
            narrow(s, box, op, p);
            p += commandSize(uint8_t(op), false);
            const int nextOp = g.fetch(p);
            if (nextOp < 0) {
                return;
            }
            // Classification waits for the last bound in a run, so the test is made once on the
            // tightest box.
            if (nextOp >= CMD_BOUND_X && nextOp <= CMD_BOUND24_Z) {
                continue;
            }
            const Class c = classify(box);
            if (c == REJECTED) {
                return;
            }
            if (c == CONTAINED) {
                collectContained(s, p);
                return;
            }
            continue;
        }
        default:
            // These splits do not lie on one axis, so both children keep the parent's box. The
            // left address must be taken before p is overwritten with the right one.
            if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                const uint8_t* left = g.target(p + 4, 0);
                p = g.target(p + 4, p[3]);
                if (!left || !p || !g.enter(depth + 1)) {
                    return;
                }
                walk(s, box, left, depth + 1);
                continue;
            }
            if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                m_keys->pushBack(terminalId(uint8_t(op), p) + s.m_terminalBase);
                return;
            }
            // Only property slot 0 is kept in the state; commands for other slots are just stepped
            // over.
            if (propertySlot(uint8_t(op)) == 0) {
                s.m_property0 = propertyValue(uint8_t(op), p);
            }
            p += commandSize(uint8_t(op), false);
            continue;
        }
        // a two-child node on an axis: each child's box, narrowed by its leading bounds
        Box leftBox = box, rightBox = box;
        leftBox.max[axis] = float((hi << s.m_shift) + s.m_origin24[axis]) * m_inverseScale;
        rightBox.min[axis] = float((lo << s.m_shift) + s.m_origin24[axis]) * m_inverseScale;
        const uint8_t* left = g.target(next, dl);
        const uint8_t* right = g.target(next, dr);
        if (!left || !right) {
            return;
        }
        left = leadingBounds(s, leftBox, left);
        right = leadingBounds(s, rightBox, right);
        if (!left || !right) {
            return;
        }
        const Class cr = classify(rightBox);
        const Class cl = classify(leftBox);
        if (cr == CONTAINED) {
            collectContained(s, right);
        }
        if (cl == CONTAINED) {
            collectContained(s, left);
        }
        // Listing a contained child uses the walk's guard, so it is checked again before going
        // deeper.
        if (g.stopped()) {
            return;
        }
        // Recursion happens only when both children are undecided. A lone undecided child
        // continues in this loop at the same depth, so one-sided chains use no extra stack.
        if (cr == PARTIAL && cl == PARTIAL) {
            if (!g.enter(depth + 1)) {
                return;
            }
            walk(s, rightBox, right, depth + 1);
            box = leftBox;
            p = left;
        } else if (cr == PARTIAL) {
            box = rightBox;
            p = right;
        } else if (cl == PARTIAL) {
            box = leftBox;
            p = left;
        } else {
            return;
        }
    }
}

// Needs the volume already set. Results are appended, and a rejected root adds nothing.
void hkpMoppUsingFloatAabbVirtualMachine::run(const hkpMoppCode* code, hkArray<uint32_t>& keys,
                                              hkArray<uint32_t>& contained, bool ranges)
{
    WalkGuard guard(code, false);
    m_guard = &guard;
    m_keys = &keys;
    m_contained = &contained;
    m_ranges = ranges;
    m_inverseScale = 1.0f / code->m_info.m_offset.v[3];
    Box root;
    for (int i = 0; i < 4; ++i) {
        root.min[i] = 0.0f;
        // 16777216 is 2^24, the end of the 24-bit coordinate range. The fourth lane is filled too
        // because classify reads it.
        root.max[i] = 16777216.0f * m_inverseScale;
    }
    // the root is a node like any other: a volume holding all of it lists the whole code at once
    const Class c = classify(root);
    if (c == CONTAINED) {
        collectContained(LevelState{}, guard.begin());
    } else if (c == PARTIAL) {
        walk(LevelState{}, root, guard.begin(), 0);
    }
    // The guard is a local, so the pointer must not outlive this call.
    m_guard = nullptr;
}

// If the planes are refused, neither array is touched.
hkResult hkpMoppUsingFloatAabbVirtualMachine::queryPlanes(const hkpMoppCode* code, const Planes& planes,
                                                          hkArray<uint32_t>& keys, hkArray<uint32_t>& containedKeys)
{
    if (setPlanes(code, planes) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    run(code, keys, containedKeys, false);
    return HK_SUCCESS;
}

// Only contained subtrees are reduced to first and last keys; undecided terminals are still
// written one by one to keys.
hkResult hkpMoppUsingFloatAabbVirtualMachine::queryPlanesRanges(const hkpMoppCode* code, const Planes& planes,
                                                                hkArray<uint32_t>& keys,
                                                                hkArray<uint32_t>& containedRanges)
{
    if (setPlanes(code, planes) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    run(code, keys, containedRanges, true);
    return HK_SUCCESS;
}

// There is no input check on a sphere, hence no result code.
void hkpMoppUsingFloatAabbVirtualMachine::querySphere(const hkpMoppCode* code, const hkVector4& sphere,
                                                      hkArray<uint32_t>& keys, hkArray<uint32_t>& containedKeys)
{
    setSphere(code, sphere);
    run(code, keys, containedKeys, false);
}

// Uses the same range form for contained subtrees as the plane variant.
void hkpMoppUsingFloatAabbVirtualMachine::querySphereRanges(const hkpMoppCode* code, const hkVector4& sphere,
                                                            hkArray<uint32_t>& keys,
                                                            hkArray<uint32_t>& containedRanges)
{
    setSphere(code, sphere);
    run(code, keys, containedRanges, true);
}
