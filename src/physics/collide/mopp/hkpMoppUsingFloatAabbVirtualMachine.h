#pragma once
// The float-box machines: while walking, they keep the floating-point box of the current node
// (relative to the code's origin) and test it against a convex region given by planes, or
// against a sphere. A node wholly inside the volume is not walked further: its keys are listed
// in one go by the find-all machine, key by key or as the first and last key of the subtree (a
// range). Keys are t + terminalBase (no chunk support).
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpMoppFindAllVirtualMachine.h"

class hkpMoppUsingFloatAabbVirtualMachine {
public:
    enum : int { MAX_PLANES = 32 };

    // A point x is inside when n . x + d < 0 for every plane (normal xyz, distance w).
    struct Planes {
        int m_numPlanes = 0;
        const hkVector4* m_planes = nullptr;
    };

    // Partly reached nodes' keys go to keys, contained subtrees' keys to containedKeys. More than
    // MAX_PLANES planes (or a negative count, or null planes) are refused: HK_FAILURE, nothing
    // walked.
    hkResult queryPlanes(const hkpMoppCode* code, const Planes& planes, hkArray<uint32_t>& keys,
                         hkArray<uint32_t>& containedKeys);
    // As queryPlanes; each contained subtree adds its first and its last key to containedRanges.
    hkResult queryPlanesRanges(const hkpMoppCode* code, const Planes& planes, hkArray<uint32_t>& keys,
                               hkArray<uint32_t>& containedRanges);
    // The sphere: centre xyz, radius w.
    void querySphere(const hkpMoppCode* code, const hkVector4& sphere, hkArray<uint32_t>& keys,
                     hkArray<uint32_t>& containedKeys);
    void querySphereRanges(const hkpMoppCode* code, const hkVector4& sphere, hkArray<uint32_t>& keys,
                           hkArray<uint32_t>& containedRanges);

    // The planes are kept in groups of four, transposed (x of four planes, then y, z, w); a last
    // group of one to three planes repeats its first plane.
    int getNumPlaneGroups() const { return m_numGroups; }
    const float* getPlaneGroup(int g) const { return m_groups[g]; }
    // The four dot products of a transposed group's normals with v.
    static void dot4Planes(const float* group, const hkVector4& v, float out[4]);

private:
    enum Class { REJECTED, CONTAINED, PARTIAL };
    using LevelState = hkpMoppFindAllVirtualMachine::LevelState;
    struct Box {
        float min[4];
        float max[4];
    };

    hkResult setPlanes(const hkpMoppCode* code, const Planes& planes);
    void setSphere(const hkpMoppCode* code, const hkVector4& sphere);
    void run(const hkpMoppCode* code, hkArray<uint32_t>& keys, hkArray<uint32_t>& contained, bool ranges);
    Class classify(const Box& box) const;
    void walk(const LevelState& in, const Box& boxIn, const uint8_t* p, int depth);
    void collectContained(const LevelState& s, const uint8_t* p);
    // Applies the bound commands that start at p to box; the command after them (null on a fault).
    const uint8_t* leadingBounds(const LevelState& s, Box& box, const uint8_t* p);
    // Narrows box by the bound command op at p.
    void narrow(const LevelState& s, Box& box, int op, const uint8_t* p) const;

    hkArray<uint32_t>* m_keys = nullptr;
    float m_inverseScale = 1.0f;
    hkArray<uint32_t>* m_contained = nullptr;
    bool m_ranges = false;
    bool m_sphere = false;
    int m_numGroups = 0;
    float m_groups[MAX_PLANES / 4][16] = {};
    float m_absGroups[MAX_PLANES / 4][16] = {};
    float m_centre2[3] = {0, 0, 0};
    float m_radius2 = 0.0f;
    hkpMopp::WalkGuard* m_guard = nullptr;
};
