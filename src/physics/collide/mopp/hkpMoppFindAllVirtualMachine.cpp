/*
 * Walks a branch of a MOPP code and appends the keys of the terminals it reaches, with no
 * geometric test on the way. The public calls share one loop, walk, and differ in which child it
 * takes at a two-child node: both, the left or the right. The guard checks each command and
 * target, and a fault ends the walk with the keys found so far still in out.
 */
#include "physics/collide/mopp/hkpMoppFindAllVirtualMachine.h"

#include "physics/collide/mopp/hkpMoppCommands.h"

using namespace hkpMopp;

void hkpMoppFindAllVirtualMachine::walk(hkArray<uint32_t>& out, const LevelState& in, const uint8_t* p, Mode mode,
                                        int depth)
{
    WalkGuard& g = m_guard;
    // A copy, so a terminal base changed inside a left subtree does not leak into its right
    // sibling.
    LevelState s = in;
    for (;;) {
        const int op = g.fetch(p);
        if (op < 0) {
            return;
        }
        uint32_t dl = 0, dr = 0;
        const uint8_t* next = nullptr;
        switch (op) {
        case CMD_END: return;
        case CMD_JUMP_8: p = g.target(p + 2, p[1]); if (!p) { return; } continue;
        case CMD_JUMP_16: p = g.target(p + 3, u16(p + 1)); if (!p) { return; } continue;
        case CMD_JUMP_24: p = g.target(p + 4, u24(p + 1)); if (!p) { return; } continue;
        case CMD_ADD_TERMINAL_BASE_8: s.m_terminalBase += p[1]; p += 2; continue;
        case CMD_ADD_TERMINAL_BASE_16: s.m_terminalBase += u16(p + 1); p += 3; continue;
        case CMD_SET_TERMINAL_BASE_32: s.m_terminalBase = u32(p + 1); p += 5; continue;
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z:
            // The left child starts right behind the command, so dl stays 0: with the command at
            // offset 10 and p[2] = 5, left is at 13 and right at 18.
            next = p + 3;
            dr = p[2];
            break;
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z:
            next = p + 7;
            dl = u16(p + 3);
            dr = u16(p + 5);
            break;
        default:
            if (op >= CMD_SPLIT_X && op <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                next = p + 4;
                dr = p[3];
                break;
            }
            if (op >= CMD_TERMINAL_0 && op <= CMD_TERMINAL_32) {
                // With a terminal base of 256, opcode 0x33 has id 3 and gives key 259. A key
                // reached on two paths is appended twice.
                out.pushBack(terminalId(uint8_t(op), p) + s.m_terminalBase);
                return;
            }
            if (op >= CMD_PROPERTY_8 && propertySlot(uint8_t(op)) == 0) {
                s.m_property0 = propertyValue(uint8_t(op), p);
            }
            // rescales and bounds are skipped: nothing is tested
            p += commandSize(uint8_t(op), false);
            continue;
        }
        if (mode == FIRST) {
            p = g.target(next, dl);
        } else if (mode == LAST) {
            p = g.target(next, dr);
        } else {
            // Both targets are resolved before left is walked, so a bad right offset adds no keys
            // from this node. Only left recurses; the loop goes on with right at the same depth.
            const uint8_t* left = g.target(next, dl);
            p = g.target(next, dr);
            if (!left || !p || !g.enter(depth + 1)) {
                return;
            }
            walk(out, s, left, ALL, depth + 1);
        }
        if (!p) {
            return;
        }
    }
}

void hkpMoppFindAllVirtualMachine::getAllKeys(hkArray<uint32_t>& out, const LevelState& state, const uint8_t* p)
{
    walk(out, state, p, ALL, 0);
}

void hkpMoppFindAllVirtualMachine::getFirstKey(hkArray<uint32_t>& out, const LevelState& state, const uint8_t* p)
{
    walk(out, state, p, FIRST, 0);
}

void hkpMoppFindAllVirtualMachine::getLastKey(hkArray<uint32_t>& out, const LevelState& state, const uint8_t* p)
{
    walk(out, state, p, LAST, 0);
}

void getAllKeysOnce(const hkpMoppCode* code, hkArray<uint32_t>& keys)
{
    WalkGuard guard(code, false);
    hkpMoppFindAllVirtualMachine machine(guard);
    machine.getAllKeys(keys, hkpMoppFindAllVirtualMachine::LevelState{}, guard.begin());
}
