/*
 * Walks a whole MOPP code and writes a record of the current bounds along each direction at bound
 * commands and at terminals. collectKDops sets up the query state and starts walk, which narrows
 * m_kdop before it enters a child and restores it afterwards, so the one shared array describes
 * the path being walked. Terminals go through addTerminal, which filters keys and can end the walk
 * by setting m_stop; a fault seen by the guard ends it too.
 */
#include "physics/collide/mopp/hkpMoppKDopGeometriesVirtualMachine.h"

#include "physics/collide/mopp/hkpMoppCommands.h"

using namespace hkpMopp;

// Returns the bound it overwrites, so the walk can put it back once the child is done.
float hkpMoppKDopGeometriesVirtualMachine::replaceMin(int d, float v)
{
    const float old = m_kdop[d][0];
    m_kdop[d][0] = v;
    return old;
}

float hkpMoppKDopGeometriesVirtualMachine::replaceMax(int d, float v)
{
    const float old = m_kdop[d][1];
    m_kdop[d][1] = v;
    return old;
}

// lo and hi are taken by value, so a caller may pass the same two variables as the old bounds, as
// walk does when it restores them.
void hkpMoppKDopGeometriesVirtualMachine::replaceBoth(int d, float lo, float hi, float& oldLo, float& oldHi)
{
    oldLo = replaceMin(d, lo);
    oldHi = replaceMax(d, hi);
}

void hkpMoppKDopGeometriesVirtualMachine::pushRecord(bool isTerminal, uint32_t key)
{
    if (m_cursor >= m_capacity) {
        return; // the buffer is full: the record is dropped
    }
    KDopRecord& r = m_buffer[m_cursor++];
    for (int d = 0; d < KDopRecord::NUM_DIRECTIONS; ++d) {
        r.m_kdop[d][0] = m_kdop[d][0];
        r.m_kdop[d][1] = m_kdop[d][1];
    }
    // Node records carry key 0, which a terminal can have as well; m_isTerminal tells them apart.
    r.m_key = isTerminal ? key : 0;
    r.m_depth = uint8_t(m_depth);
    r.m_isTerminal = isTerminal ? 1 : 0;
}

void hkpMoppKDopGeometriesVirtualMachine::addTerminal(uint32_t key, const uint32_t*)
{
    // A key counts as reported even when its record was filtered out or dropped for lack of room.
    // One reached on several paths therefore keeps the bounds of the first path only.
    if (m_reported.indexOf(key) < 0) {
        if (!m_useSpecifiedKey || key == m_specifiedKey) {
            pushRecord(true, key);
            // Finding the wanted key turns on the stop below within the same call, whatever the
            // query asked for.
            if (m_useSpecifiedKey && key == m_specifiedKey) {
                m_stopAtFirstTerminal = true;
            }
        }
        m_reported.pushBack(key);
    }
    if (m_stopAtFirstTerminal) {
        m_stop = true;
    }
}

void hkpMoppKDopGeometriesVirtualMachine::walk(const LevelState& in, const uint8_t* p, int depth)
{
    WalkGuard& g = *m_guard;
    LevelState s = in;
    for (;;) {
        if (m_stop) {
            return;
        }
        const int op = g.fetch(p);
        if (op < 0) {
            return;
        }
        // One level unit is 2^sh 24-bit units; g.rescale keeps the level within 16, so sh is never
        // negative. At level 0 a byte of 128 means 128 << 16 = 8388608; after one CMD_RESCALE_4 sh
        // is 12 and the same byte adds 524288 to the origin.
        const int sh = 16 - s.m_level;
        int dir = -1;
        int64_t hiV = 0, loV = 0;
        const uint8_t* next = nullptr;
        uint32_t dl = 0, dr = 0;
        switch (op) {
        case CMD_END: return;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4:
            if (!g.rescale(s.m_level, op)) {
                return;
            }
            // The origin moves by the shift of the old level. The opcode's own value, 1 to 4, is
            // then the number of levels added.
            for (int a = 0; a < 3; ++a) {
                s.m_origin24[a] += int32_t(p[1 + a]) << sh;
            }
            s.m_level += op;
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
            dir = op - CMD_SPLIT_X;
            hiV = s.m_origin24[dir] + (int64_t(p[1]) << sh);
            loV = s.m_origin24[dir] + (int64_t(p[2]) << sh);
            next = p + 4;
            dr = p[3];
            break;
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z:
            dir = op - CMD_PLANE_X;
            // The children overlap by one level unit: at level 0 with p[1] = 100, left ends at 101
            // << 16 and right begins at 100 << 16.
            hiV = s.m_origin24[dir] + (int64_t(p[1] + 1) << sh);
            loV = s.m_origin24[dir] + (int64_t(p[1]) << sh);
            next = p + 3;
            dr = p[2];
            break;
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z:
            dir = op - CMD_FAR_SPLIT_X;
            hiV = s.m_origin24[dir] + (int64_t(p[1]) << sh);
            loV = s.m_origin24[dir] + (int64_t(p[2]) << sh);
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
            // The wide form holds absolute 24-bit coordinates, so neither the origin nor the shift
            // applies to it.
            const bool wide = op >= CMD_BOUND24_X;
            const int a = wide ? op - CMD_BOUND24_X : op - CMD_BOUND_X;
            const float lo = wide ? float(u24(p + 1)) * m_inverseScale
                                  : float(s.m_origin24[a] + (int64_t(p[1]) << sh)) * m_inverseScale;
            const float hi = wide ? float(u24(p + 4)) * m_inverseScale
                                  : float(s.m_origin24[a] + (int64_t(p[2]) << sh)) * m_inverseScale;
            // pushRecord may drop the record when the buffer is full, so the cursor shows whether
            // there is one to take back later. The record is written before this command's bounds
            // are applied and thus holds those of the enclosing node.
            const int before = m_cursor;
            if (m_maxDepth == 0 || m_depth < m_maxDepth) {
                pushRecord(false, 0);
            }
            const bool pushed = m_cursor > before;
            float oldLo, oldHi;
            replaceBoth(a, lo, hi, oldLo, oldHi);
            // m_depth counts nested bound commands for the records and m_maxDepth; the parameter
            // depth counts recursion for the guard's limit.
            ++m_depth;
            const uint8_t* rest = p + (wide ? 7 : 3);
            if (g.enter(depth + 1)) {
                walk(s, rest, depth + 1);
            }
            --m_depth;
            if (pushed && m_useSpecifiedKey && !m_stop) {
                --m_cursor; // the branch did not lead to the key: its node record goes
            }
            replaceBoth(a, oldLo, oldHi, oldLo, oldHi);
            return;
        }
        default:
            if (op >= CMD_SPLIT_YZ && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                const Diagonal& d = diagonal(uint8_t(op));
                int64_t origin = 0;
                for (int i = 0; i < 3; ++i) {
                    origin += int64_t(d.c[i]) * s.m_origin24[i];
                }
                // Directions 0 to 2 are x, y and z; the diagonals follow from 3 in opcode order.
                dir = 3 + (op - CMD_SPLIT_YZ);
                // Multiplied rather than shifted because the factor can be negative: for y - z,
                // p[1] = 100 gives 2 * 100 - 255 = -55 level units.
                hiV = origin + (int64_t(d.factor * p[1] + d.offset) * (int64_t(1) << sh));
                loV = origin + (int64_t(d.factor * p[2] + d.offset) * (int64_t(1) << sh));
                next = p + 4;
                dr = p[3];
                break;
            }
            if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                addTerminal(terminalId(uint8_t(op), p) + s.m_terminalBase, &s.m_property0);
                return;
            }
            // Bounds and rescales have their own cases and the guard rejects chunk commands, so
            // just the property commands get here.
            if (propertySlot(uint8_t(op)) == 0) {
                s.m_property0 = propertyValue(uint8_t(op), p);
            }
            p += commandSize(uint8_t(op), false);
            continue;
        }
        // both children, always: left under the upper plane, right above the lower one
        const uint8_t* left = g.target(next, dl);
        const uint8_t* right = g.target(next, dr);
        if (!left || !right || !g.enter(depth + 1)) {
            return;
        }
        // Left changes the upper bound alone and right the lower one. Each is restored before the
        // next step, or it would leak into the sibling and the callers' other branches.
        const float oldMax = replaceMax(dir, float(hiV) * m_inverseScale);
        walk(s, left, depth + 1);
        replaceMax(dir, oldMax);
        if (m_stop || g.stopped()) {
            return;
        }
        const float oldMin = replaceMin(dir, float(loV) * m_inverseScale);
        walk(s, right, depth + 1);
        replaceMin(dir, oldMin);
        return;
    }
}

int hkpMoppKDopGeometriesVirtualMachine::collectKDops(const hkpMoppCode* code, const KDopQuery& query,
                                                      KDopRecord* buffer, int capacity)
{
    WalkGuard guard(code, false);
    m_guard = &guard;
    m_inverseScale = 1.0f / code->m_info.m_offset.v[3];
    m_reported.clear();
    m_buffer = buffer;
    // A null buffer or a capacity of zero or less gives room for no records, so pushRecord never
    // touches the buffer.
    m_capacity = buffer && capacity > 0 ? capacity : 0;
    m_cursor = 0;
    // The starting range is twice the 24-bit extent either way: with v[3] = 65536, e is 256 and
    // the bounds start at -512 and 512.
    const float e = 16777216.0f * m_inverseScale;
    for (int d = 0; d < KDopRecord::NUM_DIRECTIONS; ++d) {
        m_kdop[d][0] = -2.0f * e;
        m_kdop[d][1] = 2.0f * e;
    }
    m_depth = 0;
    // Just the low byte of the flag counts, so a value of 256 reads as false.
    m_stopAtFirstTerminal = (query.m_stopAtFirstTerminal & 0xFF) != 0;
    m_maxDepth = query.m_maxDepth;
    m_useSpecifiedKey = (query.m_useSpecifiedKey & 0xFF) != 0;
    m_specifiedKey = query.m_specifiedKey;
    m_stop = false;
    LevelState top{{0, 0, 0}, 0, 0, 0};
    walk(top, guard.begin(), 0);
    // The guard lives on this call's stack, so the pointer must not outlast it.
    m_guard = nullptr;
    m_reported.clearAndDeallocate();
    return m_cursor;
}

int collectKDopsOnce(const hkpMoppCode* code, const KDopQuery& query, KDopRecord* buffer, int capacity)
{
    hkpMoppKDopGeometriesVirtualMachine machine;
    return machine.collectKDops(code, query, buffer, capacity);
}
