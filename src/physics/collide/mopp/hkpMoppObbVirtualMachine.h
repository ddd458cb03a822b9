#pragma once
// The integer box machines: the keys of a MOPP code's terminals that an axis-aligned box (or the
// box around an oriented box) can reach, a yes/no form that stops at the first terminal, and the
// sphere form. The query is converted once into the code's 24-bit space; every node test is a
// few integer compares. Keys may repeat when the code lists a terminal under several leaves.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkTransform.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/shape/hkAabb.h"


// The query box in 24-bit coordinates: the rounded maximum plus 1, the rounded minimum minus 1.
struct MoppQueryBox {
    int32_t m_max[3];
    int32_t m_min[3];
    void set(const hkpMoppCode* code, const hkAabb& aabb);
};

// The per-level state of the integer box walk.
struct MoppLevelState {
    int32_t m_queryMax[3]; // one past the last level cell the box touches
    int32_t m_queryMin[3];
    int32_t m_levelOffset[3];
    uint32_t m_terminalBase;
    int32_t m_levelShift;
    uint32_t m_property0;

    // The top level (no offset, shift 0, base 0) of box.
    void setTop(const MoppQueryBox& box);
    // queryMin/queryMax from the 24-bit box at the current shift and offset.
    void recompute(const MoppQueryBox& box);
};

class hkpMoppObbVirtualMachine {
public:
    // Appends to keys every key whose terminal the box (in the code's frame) reaches.
    void collectKeysInAabb(const hkpMoppCode* code, const hkAabb& aabb, hkArray<uint32_t>& keys);
    // The same for the axis-aligned box around the oriented box (transform, halfExtents) widened
    // by tolerance.
    void collectKeysInObb(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                          float tolerance, hkArray<uint32_t>& keys);

    // Whether the last query met corrupt code (and so ended early, with a report).
    bool lastQueryFaulted() const { return m_faulted; }

    // The enclosing box of an oriented box widened by tolerance.
    static void calcAabbOfObb(const hkTransform& transform, const hkVector4& halfExtents, float tolerance,
                              hkAabb& out);

private:
    // Guard: hkpMopp::WalkGuard, or hkpMopp::VerifiedWalk on a code verified for it.
    template <class Guard>
    void walk(Guard& g, const MoppLevelState& in, const uint8_t* p, uint32_t chunkId, int depth);

    hkArray<uint32_t>* m_keys = nullptr;
    MoppQueryBox m_box{};
    const hkpMoppCode* m_code = nullptr;
    bool m_faulted = false;
};

void collectKeysInAabbOnce(const hkpMoppCode* code, const hkAabb& aabb, hkArray<uint32_t>& keys);
void collectKeysInObbOnce(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                          float tolerance, hkArray<uint32_t>& keys);

class hkpMoppEarlyExitObbVirtualMachine {
public:
    // True as soon as the walk reaches any terminal for the oriented box widened by tolerance.
    bool hitsAnyTerminal(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                         float tolerance);

    struct LevelState {
        MoppLevelState m_box;
        int32_t m_centre[3];
        int32_t m_radius;
    };

private:
    template <class Guard>
    void walk(Guard& g, const LevelState& in, const uint8_t* p, int depth);
    void rescaled(LevelState& s) const;

    MoppQueryBox m_box{};
    int32_t m_centre24[3] = {0, 0, 0};
    int32_t m_radius24 = 0;
    bool m_hit = false;
};

bool hitsAnyTerminalOnce(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                         float tolerance);

class hkpMoppSphereVirtualMachine {
public:
    // Appends t + terminalBase for every terminal the sphere (centre xyz, radius w) reaches.
    void collectKeysInSphere(const hkpMoppCode* code, const hkVector4& sphere, hkArray<uint32_t>& keys);

    struct LevelState {
        int32_t m_centre[3];
        int32_t m_radius;
        int32_t m_levelOffset[3];
        uint32_t m_terminalBase;
        int32_t m_shift; // from 24-bit to level coordinates: 16 at the top
        uint32_t m_property0;
    };

private:
    template <class Guard>
    void walk(Guard& g, const LevelState& in, const uint8_t* p, int depth);

    hkArray<uint32_t>* m_keys = nullptr;
    int32_t m_centre24[3] = {0, 0, 0};
    int32_t m_radius24 = 0;
};

void collectKeysInSphereOnce(const hkpMoppCode* code, const hkVector4& sphere, hkArray<uint32_t>& keys);
