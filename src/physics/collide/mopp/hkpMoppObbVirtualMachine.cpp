/*
 * Runs box, oriented box and sphere queries over a MOPP code in integer coordinates. Each query is
 * first turned into 24-bit units of the code, then walk follows the commands with a copy of the
 * level state, shifting the query down to the precision of the current level whenever a rescale is
 * met. At a split, pickChildren leaves one child in p for the loop to go on with and, when both
 * are reached, the other in recurse for a recursive call. The box and sphere machines append keys,
 * while the early-exit machine stops at its first terminal. An oriented box is tested through its
 * enclosing axis-aligned box, with a bounding sphere added for the diagonal splits of the early
 * exit.
 */
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"

#include <cmath>

#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/mopp/hkpMoppCommands.h"

using namespace hkpMopp;

// Subtracts the code's origin and scales by its fourth component, then widens by one unit per side
// so that rounding cannot shrink the query. With origin 0 and scale 100, a box from 1 to 2 becomes
// 99 to 201.
void MoppQueryBox::set(const hkpMoppCode* code, const hkAabb& aabb)
{
    const hkVector4& o = code->m_info.m_offset;
    for (int i = 0; i < 3; ++i) {
        const int32_t lo = roundClamped((aabb.m_min.v[i] - o.v[i]) * o.v[3]);
        const int32_t hi = roundClamped((aabb.m_max.v[i] - o.v[i]) * o.v[3]);
        m_min[i] = lo - 1;
        m_max[i] = hi + 1;
    }
}

// The offsets and the shift must be in place before recompute, which reads both. At shift 0 the
// query is cut to the top 8 of its 24 bits, the range of a command's byte.
void MoppLevelState::setTop(const MoppQueryBox& box)
{
    for (int i = 0; i < 3; ++i) {
        m_levelOffset[i] = 0;
    }
    m_levelShift = 0;
    m_terminalBase = 0;
    m_property0 = 0;
    recompute(box);
}

// Always starts from the 24-bit box, so precision dropped at a coarse level comes back after a
// rescale. The added 1 makes the maximum exclusive: 0x12345 to 0x23456 gives 1 and 3 at the top,
// and with level shift 4 and offset 16 it gives 2 and 20.
void MoppLevelState::recompute(const MoppQueryBox& box)
{
    const int s = 16 - m_levelShift;
    for (int i = 0; i < 3; ++i) {
        m_queryMin[i] = (box.m_min[i] >> s) - m_levelOffset[i];
        m_queryMax[i] = (box.m_max[i] >> s) - m_levelOffset[i] + 1;
    }
}

namespace {

// Applies a rescale command at p to the level offsets; false when the code is corrupt.
template <class Guard>
bool rescaleOffsets(Guard& g, const uint8_t* p, int32_t offset[3], int32_t& levelShift)
{
    // The opcode's own value is the number of bits to refine by, 1 to 4. The guard is asked before
    // any offset is changed.
    const int n = p[0];
    if (!g.rescale(levelShift, n)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        // The command's bytes are in units of the old level, so they are added before the shift:
        // offset 12, byte 5 and n = 3 give 136. Shifting as unsigned keeps bits that leave the top
        // from being a signed overflow.
        offset[i] = int32_t(uint32_t(offset[i] + p[1 + i]) << n);
    }
    levelShift += n;
    return true;
}

// Follows a jump at p; null (reported) when its target lies outside the code.
template <class Guard>
const uint8_t* jump(Guard& g, const uint8_t* p, int op)
{
    // Distances count from the end of the jump command, which is 2, 3 or 4 bytes long. The default
    // takes the 24-bit form, so callers may pass only the three jump opcodes.
    switch (op) {
    case CMD_JUMP_8: return g.target(p + 2, p[1]);
    case CMD_JUMP_16: return g.target(p + 3, u16(p + 1));
    default: return g.target(p + 4, u24(p + 1));
    }
}

// Applies a terminal-base command at p.
void terminalBase(const uint8_t* p, int op, uint32_t& base)
{
    // Does not advance p, so the caller steps over the command. The two add forms accumulate along
    // a branch and the set form discards what was gathered; the unsigned sum wraps.
    switch (op) {
    case CMD_ADD_TERMINAL_BASE_8: base += p[1]; break;
    case CMD_ADD_TERMINAL_BASE_16: base += u16(p + 1); break;
    default: base = u32(p + 1); break;
    }
}

} // namespace

// ---- box ----------------------------------------------------------------------------------

template <class Guard>
NR_MOPP_WALK_DISPATCH void hkpMoppObbVirtualMachine::walk(Guard& g, const MoppLevelState& in, const uint8_t* p, uint32_t chunkId, int depth)
{
    // Working on a copy keeps rescales and base changes made in one branch from reaching its
    // sibling, which still needs the state as it was at the split.
    MoppLevelState s = in;
    for (;;) {
        const int op = g.fetch(p);
        if (op < 0) {
            return;
        }
        const uint8_t* recurse = nullptr;
        // The commands a query meets most are told apart first: the bounds and the far splits
        // (over half of them), then the terminals, splits and planes.
        if (unsigned(op - CMD_FAR_SPLIT_X) < 6u) {
            // The range test above relies on the three far splits and the three bounds having
            // consecutive opcodes, bounds last. Smaller opcodes wrap to large unsigned values and
            // fail it.
            if (op >= CMD_BOUND_X) {
                const int a = op - CMD_BOUND_X;
                // The maximum is exclusive, yet equality passes on the low side, which leaves one
                // unit of slack. For a bound of 10 to 20, a query with maximum 10 goes on, while
                // one with minimum 20 stops.
                if (!(p[1] <= s.m_queryMax[a] && s.m_queryMin[a] < p[2])) {
                    return;
                }
                p += 3;
                continue;
            }
            const int a = op - CMD_FAR_SPLIT_X;
            const bool left = s.m_queryMin[a] < p[1];
            const bool right = p[2] < s.m_queryMax[a];
            // A far split stores a 16-bit distance for each child, counted from the end of its 7
            // bytes, whereas the short forms place the left child directly behind the command.
            if (!pickChildren(g, left, right, p + 7, u16(p + 3), u16(p + 5), recurse, p)) {
                return;
            }
        } else if (unsigned(op - CMD_TERMINAL_0) <= unsigned(CMD_TERMINAL_32 - CMD_TERMINAL_0)) {
            // then the terminals, splits and planes, the rest of the common commands
            m_keys->pushBack(g.key(terminalId(uint8_t(op), p), s.m_terminalBase, chunkId));
            // A terminal is a leaf, so the branch ends here. Keys are not compared with those
            // already gathered, so a key stored under several reached leaves is appended once for
            // each.
            return;
        } else if (unsigned(op - CMD_SPLIT_X) < 3u) {
            const int a = op - CMD_SPLIT_X;
            const bool left = s.m_queryMin[a] < p[1];
            const bool right = p[2] < s.m_queryMax[a];
            if (!pickChildren(g, left, right, p + 4, 0, p[3], recurse, p)) {
                return;
            }
        } else if (unsigned(op - CMD_PLANE_X) < 3u) {
            const int a = op - CMD_PLANE_X;
            // The single plane value belongs to both sides, hence <= here and < on the right. A
            // query covering only cell 7 has minimum 7 and maximum 8 and takes both children of a
            // plane at 7.
            const bool left = s.m_queryMin[a] <= p[1];
            const bool right = p[1] < s.m_queryMax[a];
            if (!pickChildren(g, left, right, p + 3, 0, p[2], recurse, p)) {
                return;
            }
        } else {
        switch (op) {
        case CMD_END: return;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4:
            if (!rescaleOffsets(g, p, s.m_levelOffset, s.m_levelShift)) {
                return;
            }
            s.recompute(m_box);
            p += 4;
            continue;
        case CMD_JUMP_8:
        case CMD_JUMP_16:
        case CMD_JUMP_24:
            p = jump(g, p, op);
            if (lost<Guard>(p)) {
                return;
            }
            continue;
        case CMD_ADD_TERMINAL_BASE_8:
        case CMD_ADD_TERMINAL_BASE_16:
        case CMD_SET_TERMINAL_BASE_32:
            terminalBase(p, op, s.m_terminalBase);
            p += commandSize(uint8_t(op), true);
            continue;
        case CMD_GOTO_CHUNK:
            // The number is kept as well as used for the lookup, because the keys of terminals
            // below are formed with it.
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
            // These bounds hold full 24-bit coordinates, so they are compared with the query box
            // itself and not with the level's values. Both ends are inclusive.
            if (!(int64_t(u24(p + 1)) <= m_box.m_max[a] && m_box.m_min[a] <= int64_t(u24(p + 4)))) {
                return;
            }
            p += 7;
            continue;
        }
        default:
            if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                const Diagonal& d = diagonal(uint8_t(op));
                // Finds the range of the diagonal sum over the query box: a positive coefficient
                // takes the maximum for the upper end, a negative one the minimum. For a first
                // axis of 2 to 5 minus a second of 1 to 4, the range is -2 to 4.
                int64_t upper = 0, lower = 0; // three level coordinates of a wide query exceed 32 bits
                for (int i = 0; i < 3; ++i) {
                    if (d.c[i] > 0) {
                        upper += s.m_queryMax[i];
                        lower += s.m_queryMin[i];
                    } else if (d.c[i] < 0) {
                        upper -= s.m_queryMin[i];
                        lower -= s.m_queryMax[i];
                    }
                }
                // The command's bytes are scaled and shifted into the units of the diagonal sum
                // before they are compared with its range.
                const bool left = lower < d.factor * p[1] + d.offset;
                const bool right = d.factor * p[2] + d.offset < upper;
                if (!pickChildren(g, left, right, p + 4, 0, p[3], recurse, p)) {
                    return;
                }
                break;
            }
            // property commands: only slot 0 is kept
            if (propertySlot(uint8_t(op)) == 0) {
                s.m_property0 = propertyValue(uint8_t(op), p);
            }
            p += commandSize(uint8_t(op), true);
            continue;
        }
        }
        // With both children reached, this one is walked to its end before the loop goes on with
        // the other in p. Recursing for just one of the two keeps the stack to the splits where
        // both are taken.
        if (recurse) {
            if (!g.enter(depth + 1)) {
                return;
            }
            walk(g, s, recurse, chunkId, depth + 1);
        }
    }
}

// The walk appends to keys without clearing them, so a caller can gather several queries in one
// array. The box must be set before the choice of path, since both paths read it.
void hkpMoppObbVirtualMachine::collectKeysInAabb(const hkpMoppCode* code, const hkAabb& aabb, hkArray<uint32_t>& keys)
{
    m_code = code;
    m_keys = &keys;
    m_box.set(code, aabb);
    if (const hkpMoppBoxTree* tree = code->boxTree()) {
        // the verified code's decoded tree: the same keys in the same order
        tree->collectKeys(m_box.m_min, m_box.m_max, keys);
        // The decoded tree runs without a guard here, so the flag has to be cleared or it would
        // still hold the result of an earlier walk.
        m_faulted = false;
        return;
    }
    MoppLevelState top;
    top.setTop(m_box);
    // The lambda takes its guard as auto because walk is compiled separately for each guard type
    // walkCode may pass.
    m_faulted = walkCode(code, true, [&](auto& g) { walk(g, top, g.begin(), 0, 0); });
}

// The reach along a world axis is the sum of each half extent times the absolute component of its
// box axis. A box with half extents 1 and 1 turned by 45 degrees about z reaches about 1.414 along
// x, and a tolerance of 0.1 makes that 1.514.
void hkpMoppObbVirtualMachine::calcAabbOfObb(const hkTransform& transform, const hkVector4& halfExtents,
                                             float tolerance, hkAabb& out)
{
    const hkRotation& r = transform.getRotation();
    for (int i = 0; i < 3; ++i) {
        const float e = std::fabs(r.getColumn(0).v[i]) * halfExtents.v[0] +
                        std::fabs(r.getColumn(1).v[i]) * halfExtents.v[1] +
                        std::fabs(r.getColumn(2).v[i]) * halfExtents.v[2] + tolerance;
        out.m_min.v[i] = transform.getTranslation().v[i] - e;
        out.m_max.v[i] = transform.getTranslation().v[i] + e;
    }
    out.m_min.v[3] = out.m_max.v[3] = 0.0f;
}

// Only the enclosing axis-aligned box is tested, so the result can hold keys near its corners that
// the oriented box itself does not touch. Callers needing an exact answer must test the children.
void hkpMoppObbVirtualMachine::collectKeysInObb(const hkpMoppCode* code, const hkTransform& transform,
                                                const hkVector4& halfExtents, float tolerance, hkArray<uint32_t>& keys)
{
    hkAabb box;
    calcAabbOfObb(transform, halfExtents, tolerance, box);
    collectKeysInAabb(code, box, keys);
}

void collectKeysInAabbOnce(const hkpMoppCode* code, const hkAabb& aabb, hkArray<uint32_t>& keys)
{
    alignas(16) hkpMoppObbVirtualMachine machine;
    machine.collectKeysInAabb(code, aabb, keys);
}

void collectKeysInObbOnce(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                          float tolerance, hkArray<uint32_t>& keys)
{
    alignas(16) hkpMoppObbVirtualMachine machine;
    machine.collectKeysInObb(code, transform, halfExtents, tolerance, keys);
}

// ---- early exit ---------------------------------------------------------------------------

void hkpMoppEarlyExitObbVirtualMachine::rescaled(LevelState& s) const
{
    // Must run after the level's shift and offsets have changed. The centre is shifted like a
    // coordinate, but the radius is a length and takes no offset; its added 1 makes up for the
    // bits the shift drops and keeps a small sphere from shrinking to zero.
    const int sh = 16 - s.m_box.m_levelShift;
    for (int i = 0; i < 3; ++i) {
        s.m_centre[i] = (m_centre24[i] >> sh) - s.m_box.m_levelOffset[i];
    }
    s.m_radius = (m_radius24 >> sh) + 1;
}

template <class Guard>
void hkpMoppEarlyExitObbVirtualMachine::walk(Guard& g, const LevelState& in, const uint8_t* p, int depth)
{
    LevelState s = in;
    // Testing the flag on each round also ends the loops of all callers once a recursive walk has
    // found a terminal.
    while (!m_hit) {
        const int op = g.fetch(p);
        if (op < 0) {
            return;
        }
        const uint8_t* recurse = nullptr;
        // Two boxes are in play: b is this level's copy in level units, while the machine's m_box
        // stays in 24-bit units for recompute and the 24-bit bounds.
        MoppLevelState& b = s.m_box;
        switch (op) {
        case CMD_END: return;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4:
            if (!rescaleOffsets(g, p, b.m_levelOffset, b.m_levelShift)) {
                return;
            }
            b.recompute(m_box);
            rescaled(s);
            p += 4;
            continue;
        case CMD_JUMP_8:
        case CMD_JUMP_16:
        case CMD_JUMP_24:
            p = jump(g, p, op);
            if (lost<Guard>(p)) {
                return;
            }
            continue;
        case CMD_ADD_TERMINAL_BASE_8:
        case CMD_ADD_TERMINAL_BASE_16:
        case CMD_SET_TERMINAL_BASE_32:
            terminalBase(p, op, b.m_terminalBase);
            p += commandSize(uint8_t(op), true);
            continue;
        case CMD_SPLIT_X:
        case CMD_SPLIT_Y:
        case CMD_SPLIT_Z: {
            const int a = op - CMD_SPLIT_X;
            const bool right = p[2] < b.m_queryMax[a];
            // The left child is taken whenever the right one is not, so a split never ends the
            // branch by itself. With p[1] = 5, p[2] = 9 and a query of 6 to 8, which lies in the
            // gap, the walk goes left, where a later bound may still end it.
            const bool left = !right || b.m_queryMin[a] < p[1];
            if (!pickChildren(g, left, right, p + 4, 0, p[3], recurse, p)) {
                return;
            }
            break;
        }
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z: {
            const int a = op - CMD_PLANE_X;
            const bool right = p[1] < b.m_queryMax[a];
            const bool left = !right || b.m_queryMin[a] <= p[1];
            if (!pickChildren(g, left, right, p + 3, 0, p[2], recurse, p)) {
                return;
            }
            break;
        }
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z: {
            const int a = op - CMD_FAR_SPLIT_X;
            const bool right = p[2] < b.m_queryMax[a];
            const bool left = !right || b.m_queryMin[a] < p[1];
            if (!pickChildren(g, left, right, p + 7, u16(p + 3), u16(p + 5), recurse, p)) {
                return;
            }
            break;
        }
        case CMD_BOUND_X:
        case CMD_BOUND_Y:
        case CMD_BOUND_Z: {
            const int a = op - CMD_BOUND_X;
            if (!(p[1] <= b.m_queryMax[a] && b.m_queryMin[a] < p[2])) {
                return;
            }
            p += 3;
            continue;
        }
        case CMD_BOUND24_X:
        case CMD_BOUND24_Y:
        case CMD_BOUND24_Z: {
            const int a = op - CMD_BOUND24_X;
            if (!(int64_t(u24(p + 1)) <= m_box.m_max[a] && m_box.m_min[a] <= int64_t(u24(p + 4)))) {
                return;
            }
            p += 7;
            continue;
        }
        default:
            if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                const Diagonal& d = diagonal(uint8_t(op));
                // The offset is moved to this side of the comparison, so the bytes below need only
                // the factor.
                int64_t value = -d.offset;
                int axes = 0;
                for (int i = 0; i < 3; ++i) {
                    value += int64_t(d.c[i]) * s.m_centre[i];
                    axes += d.c[i] != 0;
                }
                const int64_t r = s.m_radius;
                // Widens the radius for the unnormalised diagonal, whose length is the root of 2
                // or 3 for coefficients of 1 and -1. With r = 4 two axes give 7, above 5.66, and
                // three give 16, above 6.93, all without floating point.
                const int64_t rw = axes == 2 ? r + (r >> 1) + 1 : 4 * r;
                const bool right = int64_t(d.factor) * p[2] < value + rw;
                const bool left = !right || value < rw + int64_t(d.factor) * p[1];
                if (!pickChildren(g, left, right, p + 4, 0, p[3], recurse, p)) {
                    return;
                }
                break;
            }
            if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                // One terminal settles the query, so no key is formed.
                m_hit = true;
                return;
            }
            p += commandSize(uint8_t(op), true); // properties: nothing kept
            continue;
        }
        if (recurse) {
            if (!g.enter(depth + 1)) {
                return;
            }
            walk(g, s, recurse, depth + 1);
        }
    }
}

bool hkpMoppEarlyExitObbVirtualMachine::hitsAnyTerminal(const hkpMoppCode* code, const hkTransform& transform,
                                                        const hkVector4& halfExtents, float tolerance)
{
    // Has to be cleared before the walk, whose loop would not start on an old hit. Only a terminal
    // sets it, so a walk the guard cuts short before one returns false.
    m_hit = false;
    hkAabb box;
    hkpMoppObbVirtualMachine::calcAabbOfObb(transform, halfExtents, tolerance, box);
    m_box.set(code, box);
    const float w = code->m_info.m_offset.v[3];
    for (int i = 0; i < 3; ++i) {
        // The midpoint of the widened box; the sum is taken in 64 bits so that two large
        // coordinates cannot overflow. A box of 99 to 201 gives 150.
        m_centre24[i] = int32_t((int64_t(m_box.m_min[i]) + m_box.m_max[i]) >> 1);
    }
    // Half the box's diagonal plus the tolerance, in 24-bit units: a sphere that encloses the box
    // whichever way it is turned.
    m_radius24 = roundClamped((halfExtents.length3() + tolerance) * w) + 1;
    LevelState top;
    top.m_box.setTop(m_box);
    rescaled(top);
    walkCode(code, false, [&](auto& g) { walk(g, top, g.begin(), 0); });
    return m_hit;
}

bool hitsAnyTerminalOnce(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                         float tolerance)
{
    alignas(16) hkpMoppEarlyExitObbVirtualMachine machine;
    return machine.hitsAnyTerminal(code, transform, halfExtents, tolerance);
}

// ---- sphere -------------------------------------------------------------------------------

template <class Guard>
void hkpMoppSphereVirtualMachine::walk(Guard& g, const LevelState& in, const uint8_t* p, int depth)
{
    LevelState s = in;
    for (;;) {
        const int op = g.fetch(p);
        if (op < 0) {
            return;
        }
        const uint8_t* recurse = nullptr;
        // Read afresh on each round because a rescale changes the radius. As a 64-bit value it
        // keeps the sums below from overflowing.
        const int64_t r = s.m_radius;
        switch (op) {
        case CMD_END: return;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4: {
            // This state stores the remaining shift, the helper the bits already refined, so the
            // value is converted both ways. From a shift of 16, a rescale by 3 turns 0 into 3 and
            // leaves a shift of 13.
            int32_t levelShift = 16 - s.m_shift;
            if (!rescaleOffsets(g, p, s.m_levelOffset, levelShift)) {
                return;
            }
            s.m_shift = 16 - levelShift;
            for (int i = 0; i < 3; ++i) {
                s.m_centre[i] = (m_centre24[i] >> s.m_shift) - s.m_levelOffset[i];
            }
            s.m_radius = (m_radius24 >> s.m_shift) + 1;
            p += 4;
            continue;
        }
        case CMD_JUMP_8:
        case CMD_JUMP_16:
        case CMD_JUMP_24:
            p = jump(g, p, op);
            if (lost<Guard>(p)) {
                return;
            }
            continue;
        case CMD_ADD_TERMINAL_BASE_8:
        case CMD_ADD_TERMINAL_BASE_16:
        case CMD_SET_TERMINAL_BASE_32:
            terminalBase(p, op, s.m_terminalBase);
            p += commandSize(uint8_t(op), true);
            continue;
        case CMD_SPLIT_X:
        case CMD_SPLIT_Y:
        case CMD_SPLIT_Z: {
            const int64_t c = s.m_centre[op - CMD_SPLIT_X];
            // Touching counts on both sides. With centre 10 and radius 3, a right edge at 13 and a
            // left edge at 7 are both still reached. Each axis is tested alone, so the sphere is
            // treated as its bounding box.
            const bool right = c + r >= p[2];
            const bool left = !right || p[1] + r >= c;
            if (!pickChildren(g, left, right, p + 4, 0, p[3], recurse, p)) {
                return;
            }
            break;
        }
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z: {
            const int64_t c = s.m_centre[op - CMD_PLANE_X];
            const bool right = c + r >= p[1];
            // The left side includes the whole cell at the plane, so its far edge is one unit
            // higher. With a plane at 7 and radius 2, a centre of 10 still reaches it.
            const bool left = !right || r + p[1] + 1 >= c;
            if (!pickChildren(g, left, right, p + 3, 0, p[2], recurse, p)) {
                return;
            }
            break;
        }
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z: {
            const int64_t c = s.m_centre[op - CMD_FAR_SPLIT_X];
            const bool right = c + r >= p[2];
            const bool left = !right || r + p[1] >= c;
            if (!pickChildren(g, left, right, p + 7, u16(p + 3), u16(p + 5), recurse, p)) {
                return;
            }
            break;
        }
        case CMD_BOUND_X:
        case CMD_BOUND_Y:
        case CMD_BOUND_Z: {
            const int64_t c = s.m_centre[op - CMD_BOUND_X];
            if (c + r < p[1] || r + p[2] < c) {
                return;
            }
            p += 3;
            continue;
        }
        case CMD_BOUND24_X:
        case CMD_BOUND24_Y:
        case CMD_BOUND24_Z: {
            const int a = op - CMD_BOUND24_X;
            const int64_t c = m_centre24[a], r24 = m_radius24;
            // Uses the 24-bit centre and radius, since the level's radius would be far too small
            // against full coordinates.
            if (c + r24 < int64_t(u24(p + 1)) || int64_t(u24(p + 4)) + r24 < c) {
                return;
            }
            p += 7;
            continue;
        }
        default:
            if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                const Diagonal& d = diagonal(uint8_t(op));
                int64_t value = -d.offset;
                int axes = 0;
                for (int i = 0; i < 3; ++i) {
                    value += int64_t(d.c[i]) * s.m_centre[i];
                    axes += d.c[i] != 0;
                }
                const int64_t rw = axes == 2 ? r + (r >> 1) + 1 : 4 * r;
                // Uses the same widened radius as the early exit, but here equality also takes the
                // child.
                const bool right = value + rw >= int64_t(d.factor) * p[2];
                const bool left = !right || int64_t(d.factor) * p[1] + rw >= value;
                if (!pickChildren(g, left, right, p + 4, 0, p[3], recurse, p)) {
                    return;
                }
                break;
            }
            if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                m_keys->pushBack(terminalId(uint8_t(op), p) + s.m_terminalBase);
                return;
            }
            if (propertySlot(uint8_t(op)) == 0) {
                s.m_property0 = propertyValue(uint8_t(op), p);
            }
            p += commandSize(uint8_t(op), true);
            continue;
        }
        if (recurse) {
            if (!g.enter(depth + 1)) {
                return;
            }
            walk(g, s, recurse, depth + 1);
        }
    }
}

void hkpMoppSphereVirtualMachine::collectKeysInSphere(const hkpMoppCode* code, const hkVector4& sphere,
                                                      hkArray<uint32_t>& keys)
{
    m_keys = &keys;
    const hkVector4& o = code->m_info.m_offset;
    for (int i = 0; i < 3; ++i) {
        // The centre is lowered by one unit and the radius raised by two, so the range still
        // covers both ends. At scale 100 with origin 0, centre 1 and radius 0.5 give 99 and 52,
        // that is 47 to 151 around the exact 50 to 150.
        m_centre24[i] = roundClamped((sphere.v[i] - o.v[i]) * o.v[3]) - 1;
    }
    m_radius24 = roundClamped(o.v[3] * sphere.v[3]) + 2;
    LevelState top;
    // The starting shift of 16 is the counterpart of level shift 0, and with zero offsets the
    // centre is just its top bits.
    top.m_shift = 16;
    for (int i = 0; i < 3; ++i) {
        top.m_levelOffset[i] = 0;
        top.m_centre[i] = m_centre24[i] >> 16;
    }
    top.m_radius = (m_radius24 >> 16) + 1;
    top.m_terminalBase = 0;
    top.m_property0 = 0;
    walkCode(code, false, [&](auto& g) { walk(g, top, g.begin(), 0); });
}

void collectKeysInSphereOnce(const hkpMoppCode* code, const hkVector4& sphere, hkArray<uint32_t>& keys)
{
    alignas(16) hkpMoppSphereVirtualMachine machine;
    machine.collectKeysInSphere(code, sphere, keys);
}
