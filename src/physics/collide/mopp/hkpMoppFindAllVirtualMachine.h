#pragma once
// Lists the keys of a MOPP code's branch without any geometric test: every key, or the first
// (leftmost) or the last (rightmost) one. The float-box machines hand it the subtrees that lie
// wholly inside their query volume. Keys are t + terminalBase (no chunk support).
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/collide/mopp/hkpMoppCode.h"

namespace hkpMopp {
class WalkGuard;
}

class hkpMoppFindAllVirtualMachine {
public:
    // The level state of the float-box family.
    struct LevelState {
        uint32_t m_terminalBase = 0;
        uint32_t m_property0 = 0;
        int32_t m_origin24[3] = {0, 0, 0};
        int32_t m_shift = 16; // from level to 24-bit coordinates
    };

    // Reads are checked against guard's code; a fault is reported once and ends the query.
    explicit hkpMoppFindAllVirtualMachine(hkpMopp::WalkGuard& guard) : m_guard(guard) {}

    void getAllKeys(hkArray<uint32_t>& out, const LevelState& state, const uint8_t* p);
    void getFirstKey(hkArray<uint32_t>& out, const LevelState& state, const uint8_t* p);
    void getLastKey(hkArray<uint32_t>& out, const LevelState& state, const uint8_t* p);

private:
    enum Mode { ALL, FIRST, LAST };
    void walk(hkArray<uint32_t>& out, const LevelState& in, const uint8_t* p, Mode mode, int depth);

    hkpMopp::WalkGuard& m_guard;
};

// Every key of the code, with terminalBase 0.
void getAllKeysOnce(const hkpMoppCode* code, hkArray<uint32_t>& keys);
