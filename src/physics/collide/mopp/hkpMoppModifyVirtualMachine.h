#pragma once
// Supports cutting terminals out of a MOPP code in place: for a box, asks the modifier about every
// terminal the box reaches and reports, once each, the highest subtrees whose reached terminals
// all go. The machine never writes to the code; parts the box does not reach never go.
#include "physics/collide/mopp/hkpMoppModifier.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"

namespace hkpMopp {
class WalkGuard;
}

class hkpMoppModifyVirtualMachine {
public:
    // When the whole code goes, only the root is reported: offset 5 for chunked code (the root
    // follows the chunk header), 0 otherwise.
    void queryAabb(const hkpMoppCode* code, const hkAabb& aabb, hkpMoppModifier* modifier);

private:
    bool walk(const MoppLevelState& in, const uint8_t* p, uint32_t chunkId, int depth);
    // Walks the reached children of a node; reports a child that goes when its sibling does not.
    bool children(const MoppLevelState& s, bool left, bool right, const uint8_t* next, uint32_t dl, uint32_t dr,
                  uint32_t chunkId, int depth);

    MoppQueryBox m_box{};
    const hkpMoppCode* m_code = nullptr;
    hkpMoppModifier* m_modifier = nullptr;
    bool m_lastAnswer = false;
    hkpMopp::WalkGuard* m_guard = nullptr;
};

void modifyOnce(const hkpMoppCode* code, const hkAabb& aabb, hkpMoppModifier* modifier);
