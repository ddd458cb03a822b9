/*
 * Projects onto the segment directions and clamps the parameters to [0, 1], with the degenerate
 * segments caught by the clamping tests before any division.
 */
#include "physics/agents/primitive/hkLineSegmentUtil.h"

#include <cmath>

int hkLineSegmentUtil::closestPointOnSegment(const hkVector4& point, const hkVector4& start, const hkVector4& end,
                                             hkVector4& out)
{
    hkVector4 d;
    d.setSub4(end, start);
    hkVector4 rel;
    rel.setSub4(point, start);
    const float p = d.dot3(rel);
    // A zero-length segment gives p = 0 and leaves here, so the division by len2 below cannot meet
    // a zero.
    if (p <= 0.0f) {
        out = start;
        return SEGMENT_START;
    }
    const float len2 = d.lengthSquared3();
    if (p >= len2) {
        out.setAdd4(start, d);
        return SEGMENT_END;
    }
    out.setAddMul4(start, d, p / len2);
    return SEGMENT_INTERIOR;
}

int hkLineSegmentUtil::closestPointsBetweenSegments(const hkVector4& P, const hkVector4& dP, const hkVector4& Q,
                                                    const hkVector4& dQ, hkVector4 out[3])
{
    const float a = dQ.lengthSquared3();
    const float b = dP.lengthSquared3();
    const float m = dQ.dot3(dP);
    const float det = std::fabs(a * b - m * m);
    hkVector4 w;
    w.setSub4(Q, P);
    const float t = dP.dot3(w);
    const float u = w.dot3(dQ);
    const float g = a * t - m * u;

    // Parameter on P from the unclamped solve; near-parallel segments take P's end.
    float s;
    int flags;
    // For det > 0 this is g >= det, an s of 1 or more. Exactly parallel segments have det = 0, so
    // 0 >= 0 holds and P's end is taken.
    if (det * g >= det * det) {
        s = 1.0f;
        flags = FLAG_P_END;
    } else if (g <= 0.0f) {
        s = 0.0f;
        flags = FLAG_P_START;
    } else if (det > (a * b + m * m) * (1.0f / 1048576.0f)) {
        s = g / det;
        flags = 0;
    } else {
        s = 1.0f;
        flags = FLAG_P_END;
    }

    // Parameter on Q for that s; when it clamps, s is solved again for the clamped end of Q.
    const float k = m * s - u;
    float h;
    bool clamped = true;
    // A zero-length Q has k = a = 0 and ends here, before k / a. The flag is assigned, not or-ed,
    // since the clamp solves s again and the old P flag no longer counts.
    if (k >= a) {
        h = 1.0f;
        flags = FLAG_Q_END;
    } else if (k <= 0.0f) {
        h = 0.0f;
        flags = FLAG_Q_START;
    } else {
        h = k / a;
        clamped = false;
    }
    if (clamped) {
        // Q's end projected on P. With P = 0, dP = (2,0,0), Q = (3,1,0), dQ = (0,2,0): h = 0, o =
        // 6 >= b = 4, so s = 1 and the flags are 9.
        const float o = t + m * h;
        if (o <= 0.0f) {
            s = 0.0f;
            flags |= FLAG_P_START;
        } else if (o >= b) {
            s = 1.0f;
            flags |= FLAG_P_END;
        } else {
            s = o / b;
        }
    }

    out[0].setAddMul4(P, dP, s);
    hkVector4 onQ;
    onQ.setAddMul4(Q, dQ, h);
    out[1].setSub4(out[0], onQ);
    out[2].set(out[1].lengthSquared3(), 0.0f, 0.0f, 0.0f);
    return flags;
}
