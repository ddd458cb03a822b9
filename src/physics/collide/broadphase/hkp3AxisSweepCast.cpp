// Ray and box casts. The walk: every node is first classified against the start, then only the
// endpoints the ray or box crosses are walked, nearest first, until the collector's early-out
// fraction. Rays through the full axes take a shorter way to the same reports in the same order
// (castRay, in hkp3AxisSweepRay.cpp); rays through an AABB cache and box casts take the walk.
#include <cmath>
#include <cstring>

#include "physics/collide/broadphase/hkp3AxisSweep.h"
#include "physics/collide/shape/hkpShape.h"

namespace {
// Finds the objects that a ray or moving box meets by keeping, per node, one bit for each axis on
// which it currently overlaps. The start is classified by scanning each axis from its nearer end,
// and objects overlapping on all three axes are reported first. The casts then step from endpoint
// to endpoint in order of crossing time, flipping bits and reporting a node when its last missing
// bit appears. The fraction returned by the collector can only shrink, and the walk ends once the
// next crossing lies beyond it. Markers are tracked but not reported.
constexpr float kParallelEps = 1.0f / 8388608.0f; // 2^-23

inline int argminZYX(const float t[3])
{
    // Strict comparisons settle ties in favour of z, then y, then x, which fixes the order of
    // reports at equal times: {0.25, 0.25, 0.5} gives 1.
    int a = 2;
    if (t[1] < t[a]) {
        a = 1;
    }
    if (t[0] < t[a]) {
        a = 0;
    }
    return a;
}

inline int flagBytes(int numNodes)
{
    // Rounds to a multiple of 16 with at least 33 bytes to spare: 100 nodes give 128 + 16 = 144.
    return ((numNodes + 32) & ~15) + 16;
}
} // namespace

void hkp3AxisSweep::castRayWalk(const hkpCastRayInput& input, hkpBroadPhaseCastCollector* firstCollector,
                                int collectorStride) const
{
    // A cache uses the same node indices, so the flags still cover all nodes; an object absent
    // from the cache is never toggled and so never reported.
    const hkArray<hkp3AxisSweepEndpoint>* axes = input.m_aabbCache ? input.m_aabbCache->m_axis : m_axis;
    const int numNodes = m_nodes.getSize();
    const int numCasts = input.m_numCasts;
    if (numCasts <= 0) {
        return;
    }
    hkStackScratch flagScratch(flagBytes(numNodes));
    uint8_t* flags = static_cast<uint8_t*>(flagScratch.m_data);
    std::memset(flags, 0, size_t(flagBytes(numNodes)));
    hkStackScratch fracScratch(numCasts * 4 + 16);
    float* fractions = static_cast<float*>(fracScratch.m_data);

    const hkVector4& from = input.m_from;
    int startPos[3];
    for (int a = 0; a < 3; ++a) {
        const uint16_t V = quantizeScaled(m_scale.v[a] * (from.v[a] + m_offsetLow.v[a]));
        const hkp3AxisSweepEndpoint* e = axes[a].begin();
        const int size = axes[a].getSize();
        // The low four bits keep the state at the start, the high four the state along the current
        // ray. Both are set together here.
        const uint8_t f = uint8_t(0x11 << a);
        // Either scan toggles a node an odd number of times exactly when its interval contains V.
        // For V = 50, the interval 20..81 is toggled once from either end, while 20..41 is toggled
        // twice from the front or not at all from the back. Both leave startPos at the first value
        // above V.
        if (V < e[size / 2].m_value) {
            int p = 1;
            for (; e[p].m_value <= V; ++p) {
                flags[e[p].m_node] ^= f;
            }
            startPos[a] = p;
        } else {
            int p = size - 2;
            for (; e[p].m_value > V; --p) {
                flags[e[p].m_node] ^= f;
            }
            startPos[a] = p + 1;
        }
    }
    auto collectorAt = [&](int i) {
        return reinterpret_cast<hkpBroadPhaseCastCollector*>(reinterpret_cast<char*>(firstCollector) +
                                                             ptrdiff_t(i) * collectorStride);
    };
    for (int i = 0; i < numCasts; ++i) {
        fractions[i] = 1.0f;
    }
    for (int n = 1; n < numNodes; ++n) {
        // All rays share the start point, so a node containing it is reported to every cast's
        // collector before any walking.
        if (flags[n] == 0x77 && !m_nodes[n].isMarker()) {
            for (int i = 0; i < numCasts; ++i) {
                fractions[i] = minReal(fractions[i], collectorAt(i)->addHandle(m_nodes[n].handle(), i));
            }
        }
    }
    // The sentinel's top bit keeps its byte above 0x6F after any toggle, so one comparison below
    // catches both a completed overlap and the world's border. Setting the low half too lets the
    // reset between casts restore it.
    flags[0] = 0x88;

    for (int i = 0; i < numCasts; ++i) {
        const hkVector4& to = *reinterpret_cast<const hkVector4*>(reinterpret_cast<const char*>(input.m_toBase) +
                                                                  ptrdiff_t(i) * input.m_toStride);
        hkpBroadPhaseCastCollector* collector = collectorAt(i);
        float& fraction = fractions[i];
        int pos[3], step[3];
        float inv[3], off[3], t[3];
        for (int a = 0; a < 3; ++a) {
            const float d = (to.v[a] - from.v[a]) * m_scale.v[a];
            const float s0 = (m_offsetLow.v[a] + from.v[a]) * m_scale.v[a];
            const float s1 = (to.v[a] + m_offsetLow.v[a]) * m_scale.v[a];
            pos[a] = startPos[a];
            step[a] = 1;
            const float ad = std::fabs(d);
            // Movement below 2^-23 of the start or end coordinate counts as parallel. Then inv = 0
            // and off = -2 give the time 2, beyond any fraction, so the axis is not walked.
            if (d == 0.0f || s0 * kParallelEps > ad || s1 * kParallelEps > ad) {
                inv[a] = 0.0f;
                off[a] = -2.0f;
            } else {
                inv[a] = 1.0f / d;
                if (d < 0.0f) {
                    step[a] = -1;
                    // startPos is the first endpoint above the start, so a ray going down meets
                    // the one before it first.
                    pos[a] -= 1;
                }
                off[a] = inv[a] * (s0 - m_roundingCorrection);
            }
            // Crossing time as a fraction of the ray: leaving the rounding correction aside, start
            // 100, movement 200 and an endpoint at 150 give 0.25.
            t[a] = float(axes[a][pos[a]].m_value) * inv[a] - off[a];
        }
        for (;;) {
            const int a = argminZYX(t);
            if (fraction < t[a]) {
                break;
            }
            const hkp3AxisSweepEndpoint* e = axes[a].begin();
            const uint8_t P = uint8_t(0x10 << a);
            for (;;) {
                const hkp3AxisSweepEndpoint ep = e[pos[a]];
                // One toggle serves both directions: going up, a minimum sets the bit and a
                // maximum clears it; going down, the reverse.
                const uint8_t b = flags[ep.m_node] ^= P;
                if (b > 0x6F) {
                    if (ep.m_node == 0) {
                        t[a] = 2.0f;
                        break;
                    }
                    if (!m_nodes[ep.m_node].isMarker()) {
                        fraction = minReal(fraction, collector->addHandle(m_nodes[ep.m_node].handle(), i));
                    }
                }
                pos[a] += step[a];
                // Endpoints of equal value share one crossing time, so the whole run is handled
                // before an axis is chosen again.
                if (e[pos[a]].m_value != ep.m_value) {
                    t[a] = float(e[pos[a]].m_value) * inv[a] - off[a];
                    break;
                }
            }
        }
        if (i + 1 < numCasts) {
            for (int n = 0; n < numNodes; ++n) {
                // Copies the start state back over the walked state for the next ray: 0x35 becomes
                // 0x55.
                flags[n] = uint8_t((flags[n] & 0x0F) * 0x11);
            }
        }
    }
}

void hkp3AxisSweep::castAabb(const hkpCastAabbInput& input, hkpBroadPhaseCastCollector& collector) const
{
    const hkArray<hkp3AxisSweepEndpoint>* axes = input.m_aabbCache ? input.m_aabbCache->m_axis : m_axis;
    const int numNodes = m_nodes.getSize();
    hkStackScratch flagScratch(flagBytes(numNodes));
    uint8_t* flags = static_cast<uint8_t*>(flagScratch.m_data);
    std::memset(flags, 0, size_t(flagBytes(numNodes)));

    const hkVector4& from = input.m_from;
    const hkVector4& to = input.m_to;
    const hkVector4& he = input.m_halfExtents;
    int minFace[3], maxFace[3];
    for (int a = 0; a < 3; ++a) {
        const uint16_t L = quantizeScaled(m_scale.v[a] * ((from.v[a] - he.v[a]) + m_offsetLow.v[a]));
        const uint16_t H = quantizeScaled(m_scale.v[a] * ((from.v[a] + he.v[a]) + m_offsetLow.v[a]));
        const hkp3AxisSweepEndpoint* e = axes[a].begin();
        const int size = axes[a].getSize();
        const uint8_t f = uint8_t(1 << a);
        // Either branch sets the bit when the minimum is at most H and the maximum above L. With L
        // = 50 and H = 100, the interval 60..81 is set by its minimum from the front, or by its
        // maximum from the back.
        if (L < e[size / 2].m_value) {
            int p = 1;
            for (; e[p].m_value <= L; ++p) {
                flags[e[p].m_node] ^= f;
            }
            minFace[a] = p;
            for (; e[p].m_value <= H; ++p) {
                if (!e[p].isMax()) {
                    flags[e[p].m_node] ^= f;
                }
            }
            maxFace[a] = p;
        } else {
            int p = size - 2;
            for (; e[p].m_value > H; --p) {
                flags[e[p].m_node] ^= f;
            }
            maxFace[a] = p + 1;
            for (; e[p].m_value > L; --p) {
                if (e[p].isMax()) {
                    flags[e[p].m_node] ^= f;
                }
            }
            minFace[a] = p + 1;
        }
    }
    float fraction = 1.0f;
    for (int n = 1; n < numNodes; ++n) {
        if (flags[n] == 7 && !m_nodes[n].isMarker()) {
            fraction = minReal(fraction, collector.addHandle(m_nodes[n].handle(), 0));
        }
    }

    int lead[3], trail[3], step[3];
    float inv[3], offLead[3], offTrail[3], tLead[3], tTrail[3];
    for (int a = 0; a < 3; ++a) {
        const float d = (to.v[a] - from.v[a]) * m_scale.v[a];
        float leadCoord, trailCoord;
        if (d > 0.0f) {
            // The leading face gains overlaps and the trailing face loses them, so each walks the
            // axis from its own position. Going down, the faces swap and start one entry lower.
            lead[a] = maxFace[a];
            trail[a] = minFace[a];
            step[a] = 1;
            leadCoord = from.v[a] + he.v[a];
            trailCoord = from.v[a] - he.v[a];
        } else {
            lead[a] = minFace[a] - 1;
            trail[a] = maxFace[a] - 1;
            step[a] = -1;
            leadCoord = from.v[a] - he.v[a];
            trailCoord = from.v[a] + he.v[a];
        }
        const float ad = std::fabs(d);
        const float sTrail = (m_offsetLow.v[a] + trailCoord) * m_scale.v[a];
        const float sTo = (m_offsetLow.v[a] + to.v[a]) * m_scale.v[a];
        if (d == 0.0f || sTrail * kParallelEps > ad || sTo * kParallelEps > ad) {
            inv[a] = 0.0f;
            offLead[a] = -2.0f;
            offTrail[a] = -2.0f;
        } else {
            inv[a] = 1.0f / d;
            const float sLead = (m_offsetLow.v[a] + leadCoord) * m_scale.v[a];
            offLead[a] = inv[a] * (sLead - m_roundingCorrection);
            offTrail[a] = inv[a] * (sTrail - m_roundingCorrection);
        }
    }
    flags[0] = 8;
    for (int a = 0; a < 3; ++a) {
        // With scale 1, offset 0, centre 100, half extent 10 and movement 200, the leading face at
        // 110 reaches a minimum at 150 at time 0.2, the trailing face at 90 a maximum at 151 at
        // 0.305, rounding correction aside.
        tLead[a] = float(axes[a][lead[a]].m_value) * inv[a] - offLead[a];
        tTrail[a] = float(axes[a][trail[a]].m_value) * inv[a] - offTrail[a];
    }
    for (;;) {
        const int la = argminZYX(tLead);
        const int ta = argminZYX(tTrail);
        // On a tie the trailing face goes first, so a box left on one axis at the very moment it
        // is entered on another is not reported.
        const bool leading = tTrail[ta] > tLead[la];
        const int a = leading ? la : ta;
        float* times = leading ? tLead : tTrail;
        int* position = leading ? lead : trail;
        const float* offs = leading ? offLead : offTrail;
        if (fraction < times[a]) {
            break;
        }
        const hkp3AxisSweepEndpoint* e = axes[a].begin();
        const uint8_t bit = uint8_t(1 << a);
        // the leading face enters through minima when moving up, maxima when moving down; the
        // trailing face leaves through the other kind
        const bool wantMax = leading ? (step[a] < 0) : (step[a] > 0);
        for (;;) {
            const hkp3AxisSweepEndpoint ep = e[position[a]];
            if (ep.m_node == 0) {
                // Time 2 retires this face on this axis; once the earliest remaining time is 2,
                // the loop ends, as fraction is at most 1.
                times[a] = 2.0f; // the world's border on this axis
                break;
            }
            // Endpoints of the other kind are stepped over without a toggle: a leading face that
            // passes an object's far side still overlaps it until the trailing face gets there.
            if (ep.isMax() == wantMax) {
                const uint8_t b = flags[ep.m_node] ^= bit;
                if (leading && b == 7 && !m_nodes[ep.m_node].isMarker()) {
                    fraction = minReal(fraction, collector.addHandle(m_nodes[ep.m_node].handle(), 0));
                }
            }
            position[a] += step[a];
            if (e[position[a]].m_value != ep.m_value) {
                times[a] = float(e[position[a]].m_value) * inv[a] - offs[a];
                break;
            }
        }
    }
}
