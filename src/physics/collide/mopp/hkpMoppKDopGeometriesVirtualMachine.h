#pragma once
// Turns a MOPP code back into geometry for display and inspection: walks every branch, keeps the
// 13-direction k-DOP that the planes seen so far cut out, and writes one record per bounded node
// and per distinct terminal. Directions: x, y, z, y+z, y-z, x+z, x-z, x+y, x-y, x+y+z, x+y-z,
// x-y+z, x-y-z; values in world units relative to the code's origin along the unnormalised
// direction. Records go into the caller's buffer up to its capacity; the count is returned.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/collide/mopp/hkpMoppCode.h"

namespace hkpMopp {
class WalkGuard;
}

struct KDopQuery {
    uint32_t m_stopAtFirstTerminal = 0; // flag in the low byte
    int32_t m_maxDepth = 0;             // 0: no limit
    uint32_t m_useSpecifiedKey = 0;     // flag in the low byte
    uint32_t m_specifiedKey = 0;
};
static_assert(sizeof(KDopQuery) == 16, "four 32-bit words");

struct KDopRecord {
    enum : int { NUM_DIRECTIONS = 13 };
    float m_kdop[NUM_DIRECTIONS][2]; // (min, max) per direction
    uint32_t m_key;                  // terminal records only
    uint8_t m_depth;
    uint8_t m_isTerminal;
};

class hkpMoppKDopGeometriesVirtualMachine {
public:
    // Walks the whole code. At most capacity records are written; returns how many were.
    int collectKDops(const hkpMoppCode* code, const KDopQuery& query, KDopRecord* buffer, int capacity);

private:
    struct LevelState {
        int32_t m_origin24[3];
        int32_t m_level; // refinement bits: the shift from level to 24-bit coordinates is 16 - level
        uint32_t m_terminalBase;
        uint32_t m_property0;
    };

    void walk(const LevelState& in, const uint8_t* p, int depth);
    void pushRecord(bool isTerminal, uint32_t key);
    void addTerminal(uint32_t key, const uint32_t* properties);
    // Replace the min, the max, or both of direction d; the old values come back.
    float replaceMin(int d, float v);
    float replaceMax(int d, float v);
    void replaceBoth(int d, float lo, float hi, float& oldLo, float& oldHi);

    float m_inverseScale = 1.0f;
    hkArray<uint32_t> m_reported;
    KDopRecord* m_buffer = nullptr;
    int m_capacity = 0;
    int m_cursor = 0;
    float m_kdop[KDopRecord::NUM_DIRECTIONS][2] = {};
    int m_depth = 0;
    bool m_stopAtFirstTerminal = false;
    int m_maxDepth = 0;
    bool m_useSpecifiedKey = false;
    uint32_t m_specifiedKey = 0;
    bool m_stop = false;
    hkpMopp::WalkGuard* m_guard = nullptr;
};

int collectKDopsOnce(const hkpMoppCode* code, const KDopQuery& query, KDopRecord* buffer, int capacity);
