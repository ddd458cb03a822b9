/*
 * Walks a MOPP code with an integer query box and works out from the bottom up which subtrees can
 * go. A terminal's answer comes from the modifier, and a split goes only when both of its sides
 * are reached and both go. A subtree that goes is reported where its parent does not, so the
 * reports name the highest ones; queryAabb does the same for the root. The walks share one guard
 * through m_guard, and once it has stopped no further subtree is reported.
 */
#include "physics/collide/mopp/hkpMoppModifyVirtualMachine.h"

#include "physics/collide/mopp/hkpMoppCommands.h"

using namespace hkpMopp;

// A side the box misses counts as staying. With only the left side reached and going, the left is
// reported here and false is handed up, so no ancestor can go and report it again as part of a
// larger subtree.
bool hkpMoppModifyVirtualMachine::children(const MoppLevelState& s, bool left, bool right, const uint8_t* next,
                                           uint32_t dl, uint32_t dr, uint32_t chunkId, int depth)
{
    WalkGuard& g = *m_guard;
    if (!left && !right) {
        return false;
    }
    const uint8_t* l = left ? g.target(next, dl) : nullptr;
    const uint8_t* r = right ? g.target(next, dr) : nullptr;
    // Both targets are resolved before either side is walked, so a bad right target ends the node
    // before the modifier is asked about anything on the left.
    if ((left && !l) || (right && !r) || !g.enter(depth + 1)) {
        return false;
    }
    const bool goesLeft = left && walk(s, l, chunkId, depth + 1);
    const bool goesRight = right && !g.stopped() && walk(s, r, chunkId, depth + 1);
    if (g.stopped()) {
        return false;
    }
    // Exactly one side goes, so this is the highest point at which it can be named. When both go,
    // nothing is reported here and the true result lets the parent decide.
    if (goesLeft != goesRight) {
        m_modifier->addRemovableSubtree(int((goesLeft ? l : r) - g.begin()));
    }
    return goesLeft && goesRight;
}

bool hkpMoppModifyVirtualMachine::walk(const MoppLevelState& in, const uint8_t* p, uint32_t chunkId, int depth)
{
    WalkGuard& g = *m_guard;
    MoppLevelState s = in;
    for (;;) {
        const int op = g.fetch(p);
        if (op < 0) {
            return false;
        }
        switch (op) {
        // An end command brings no answer of its own and repeats that of the last terminal asked,
        // or false when none has been asked in this query.
        case CMD_END: return m_lastAnswer;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4: {
            const int n = op;
            if (!g.rescale(s.m_levelShift, n)) {
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                // Offsets stay in units of the current level. With offset 0, byte 3 and n = 2 the
                // new offset is 12, and a 24-bit coordinate of 212992, which is 13 after the new
                // shift of 14, becomes 1.
                s.m_levelOffset[i] = int32_t(uint32_t(s.m_levelOffset[i] + p[1 + i]) << n);
            }
            s.m_levelShift += n;
            s.recompute(m_box);
            p += 4;
            continue;
        }
        case CMD_JUMP_8: p = g.target(p + 2, p[1]); break;
        case CMD_JUMP_16: p = g.target(p + 3, u16(p + 1)); break;
        case CMD_JUMP_24: p = g.target(p + 4, u24(p + 1)); break;
        case CMD_ADD_TERMINAL_BASE_8: s.m_terminalBase += p[1]; p += 2; continue;
        case CMD_ADD_TERMINAL_BASE_16: s.m_terminalBase += u16(p + 1); p += 3; continue;
        case CMD_SET_TERMINAL_BASE_32: s.m_terminalBase = u32(p + 1); p += 5; continue;
        case CMD_GOTO_CHUNK:
            chunkId = u16(p + 1);
            p = g.chunk(p, chunkId);
            break;
        case CMD_CHUNK_HEADER: p += 5; continue;
        case CMD_SPLIT_X:
        case CMD_SPLIT_Y:
        case CMD_SPLIT_Z: {
            const int a = op - CMD_SPLIT_X;
            // The query's maximum is exclusive, so both tests are strict. The left child follows
            // the four-byte command directly and the right one starts p[3] bytes later.
            return children(s, s.m_queryMin[a] < p[1], p[2] < s.m_queryMax[a], p + 4, 0, p[3], chunkId, depth);
        }
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z: {
            const int a = op - CMD_PLANE_X;
            return children(s, s.m_queryMin[a] <= p[1], p[1] < s.m_queryMax[a], p + 3, 0, p[2], chunkId, depth);
        }
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z: {
            const int a = op - CMD_FAR_SPLIT_X;
            return children(s, s.m_queryMin[a] < p[1], p[2] < s.m_queryMax[a], p + 7, u16(p + 3), u16(p + 5),
                            chunkId, depth);
        }
        case CMD_BOUND_X:
        case CMD_BOUND_Y:
        case CMD_BOUND_Z: {
            const int a = op - CMD_BOUND_X;
            // A missed bound answers false, which keeps the enclosing split from going as well.
            if (!(p[1] <= s.m_queryMax[a] && s.m_queryMin[a] < p[2])) {
                return false;
            }
            p += 3;
            continue;
        }
        case CMD_BOUND24_X:
        case CMD_BOUND24_Y:
        case CMD_BOUND24_Z: {
            const int a = op - CMD_BOUND24_X;
            if (!(int64_t(u24(p + 1)) <= m_box.m_max[a] && m_box.m_min[a] <= int64_t(u24(p + 4)))) {
                return false;
            }
            p += 7;
            continue;
        }
        default:
            if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                const Diagonal& d = diagonal(uint8_t(op));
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
                return children(s, lower < d.factor * p[1] + d.offset, d.factor * p[2] + d.offset < upper, p + 4, 0,
                                p[3], chunkId, depth);
            }
            if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                const uint32_t key = g.key(terminalId(uint8_t(op), p), s.m_terminalBase, chunkId);
                m_lastAnswer = m_modifier->wantsTerminalRemoved(key, &s.m_property0);
                return m_lastAnswer;
            }
            if (propertySlot(uint8_t(op)) == 0) {
                s.m_property0 = propertyValue(uint8_t(op), p);
            }
            p += commandSize(uint8_t(op), true);
            continue;
        }
        // Only the jumps and the chunk change leave the switch with break, so this is where a
        // target the guard refused ends the branch.
        if (!p) {
            return false;
        }
    }
}

void hkpMoppModifyVirtualMachine::queryAabb(const hkpMoppCode* code, const hkAabb& aabb, hkpMoppModifier* modifier)
{
    WalkGuard guard(code, true);
    m_guard = &guard;
    m_code = code;
    m_modifier = modifier;
    // Cleared for each query, because an end command met before any terminal would otherwise
    // return the previous query's answer.
    m_lastAnswer = false;
    m_box.set(code, aabb);
    MoppLevelState top;
    top.setTop(m_box);
    if (walk(top, guard.begin(), 0, 0) && !guard.stopped()) {
        // The root has no parent to report it. The 5 matches the number of bytes walk skips for a
        // chunk header.
        modifier->addRemovableSubtree(code->isChunked() ? 5 : 0);
    }
    // The guard lives on this function's stack, so the pointer must not outlast the call.
    m_guard = nullptr;
}

void modifyOnce(const hkpMoppCode* code, const hkAabb& aabb, hkpMoppModifier* modifier)
{
    hkpMoppModifyVirtualMachine machine;
    machine.queryAabb(code, aabb, modifier);
}
