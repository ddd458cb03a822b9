/*
 * Tests pairs of moving boxes and spheres for contact and writes the contact point, normal, depth
 * and normal owner into a result record. Init fills a primitive's geometry; Collide clears the
 * result and picks a routine by the two types. Centres are positions at the end of the interval
 * and velocities are displacements over it, so the routines involving a box subtract the relative
 * velocity to learn from which side the shapes met. Overlap is a negative depth. The result may be
 * one of the two primitives, and its address then decides the normal's direction.
 */
#include "game/physics/CollisionPrimitive.h"

#include <cmath>

namespace Dynamics {

namespace {

struct V3 {
    float x, y, z;
    V3 operator+(const V3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    V3 operator-(const V3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    V3 operator-() const { return {-x, -y, -z}; }
};

inline float Dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float LengthSq(const V3& a)
{
    return Dot(a, a);
}

inline float Length(const V3& a)
{
    return std::sqrt(LengthSq(a));
}

// x / |x|, the zero vector when |x| = 0.
inline V3 Normalise(const V3& a)
{
    const float l = Length(a);
    return l == 0.0f ? V3{0.0f, 0.0f, 0.0f} : V3{a.x / l, a.y / l, a.z / l};
}

inline V3 XYZ(const bVector4& v)
{
    return {v.x, v.y, v.z};
}

inline V3 XYZ(const float* v)
{
    return {v[0], v[1], v[2]};
}

// Leaves w untouched, so the value set when the results were reset survives.
inline void Store(bVector4& dst, const V3& v)
{
    dst.x = v.x;
    dst.y = v.y;
    dst.z = v.z;
}

} // namespace

// The x, y and z of the contact point and normal keep their old values, so they mean nothing until
// a collision routine returns true.
void CollisionPrimitive::ResetResults()
{
    fContactPoint.w = 0.0f;
    fContactNormal.w = 0.0f;
    fDepth = kNoDepth;
    fNormalOwner = 0;
}

void CollisionPrimitive::Init(const bMatrix4& rotation, const bVector3& centre, const bVector3& halfExtents, int type,
                              const bVector3& velocity)
{
    if (type == kBox) {
        fCentre.x = centre.x;
        fCentre.y = centre.y;
        fCentre.z = centre.z;
        const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
        for (int i = 0; i < 3; ++i) {
            // The rows must have unit length, because the collision routines compare projections
            // onto them directly with the half extents.
            fAxes[i] = rotation[i];
            // Axis times half extent, so a box corner is the centre plus or minus each scaled
            // axis.
            fScaledAxes[i] = {rotation[i].x * h[i], rotation[i].y * h[i], rotation[i].z * h[i], rotation[i].w * h[i]};
            fHalfExtents[i] = h[i];
        }
        fVelocity[0] = velocity.x;
        fVelocity[1] = velocity.y;
        fVelocity[2] = velocity.z;
        fType = kBox;
    } else if (type == kSphere) {
        // The radius is the largest half extent and is stored in all three entries: (1, 3, 2)
        // gives a sphere of radius 3.
        float r = halfExtents.x;
        if (halfExtents.y > r) {
            r = halfExtents.y;
        }
        if (halfExtents.z > r) {
            r = halfExtents.z;
        }
        fCentre = {centre.x, centre.y, centre.z, 1.0f};
        for (int i = 0; i < 3; ++i) {
            fAxes[i] = {0.0f, 0.0f, 0.0f, 1.0f};
            fScaledAxes[i] = {0.0f, 0.0f, 0.0f, 1.0f};
            fHalfExtents[i] = r;
        }
        fVelocity[0] = velocity.x;
        fVelocity[1] = velocity.y;
        fVelocity[2] = velocity.z;
        fType = kSphere;
    } else {
        // Geometry and velocity keep their old values; the type alone makes Collide return false.
        fType = kNone;
    }
    ResetResults();
}

bool CollisionPrimitive::Collide(CollisionPrimitive& a, CollisionPrimitive& b, CollisionPrimitive* out)
{
    out->ResetResults();
    // A copied record may carry any type value: only the three known types are looked up.
    if (a.fType > kSphere || b.fType > kSphere) {
        return false;
    }
    // Three times the first type plus the second gives each ordered pair its own code while type
    // values stay within 0 to 2. Pairs with kNone reach the default.
    switch (a.fType * 3 + b.fType) {
    case kBox * 3 + kBox:
        return CollideBoxBox(a, b, out);
    case kBox * 3 + kSphere:
        // Swapping the arguments does not disturb the normal, since the routine recognises the
        // sphere by comparing addresses with out.
        return CollideSphereBox(b, a, out);
    case kSphere * 3 + kBox:
        return CollideSphereBox(a, b, out);
    case kSphere * 3 + kSphere:
        return CollideSpheres(a, b, out);
    default:
        return false;
    }
}

// Uses the end positions alone; the velocities play no part.
bool CollisionPrimitive::CollideSpheres(const CollisionPrimitive& a, const CollisionPrimitive& b,
                                        CollisionPrimitive* out)
{
    const V3 ca = XYZ(a.fCentre);
    const V3 cb = XYZ(b.fCentre);
    const float ra = a.fHalfExtents[0];
    const float rb = b.fHalfExtents[0];
    const V3 d = ca - cb;
    const float len = Length(d);
    const float reach = ra + rb;
    V3 normal;
    if (len == 0.0f) {
        // Same centre: no direction to go by; push A up.
        normal = {0.0f, -1.0f, 0.0f};
        Store(out->fContactPoint, {ca.x, ca.y + ra, ca.z});
        out->fDepth = -ra;
    } else {
        // Spheres that exactly touch do not count as colliding.
        if (reach <= len) {
            return false;
        }
        normal = {d.x / len, d.y / len, d.z / len};
        // With radii 2 for A and 1 for B and centres 2.5 apart, the depth is -0.5. The contact
        // point then lies -0.5 + 1 = 0.5 from B's centre, which is 2 from A's centre and so on A's
        // surface.
        const float depth = len - reach;
        out->fDepth = depth;
        // The point of A's surface nearest to B.
        Store(out->fContactPoint, cb + normal * (depth + rb));
    }
    if (out == &a) {
        out->fNormalOwner = 1;
    } else {
        normal = -normal;
        out->fNormalOwner = 0;
    }
    Store(out->fContactNormal, normal);
    return true;
}

// Works in the box's axes and measures each axis from the side on which the sphere's centre
// started. It then treats the contact as one with a face, or as one with the nearest edge, corner
// or face point when the centre started outside. A box with a zero half extent is flat and takes
// its normals from a face that has an area.
bool CollisionPrimitive::CollideSphereBox(const CollisionPrimitive& sphere, const CollisionPrimitive& box,
                                          CollisionPrimitive* out)
{
    out->fContactPoint = {0.0f, 0.0f, 0.0f, 1.0f};
    out->fContactNormal = {0.0f, 0.0f, 0.0f, 1.0f};

    const V3 cs = XYZ(sphere.fCentre);
    const float r = sphere.fHalfExtents[0];
    const V3 cb = XYZ(box.fCentre);
    const float* h = box.fHalfExtents;
    const V3 ax[3] = {XYZ(box.fAxes[0]), XYZ(box.fAxes[1]), XYZ(box.fAxes[2])};

    const V3 d = cs - cb;
    // The sphere's displacement relative to the box, and where it stood at the start.
    const V3 u = XYZ(sphere.fVelocity) - XYZ(box.fVelocity);
    const V3 d0 = d - u;
    const float area[3] = {4.0f * h[1] * h[2], 4.0f * h[0] * h[2], 4.0f * h[0] * h[1]};
    // Half extents (0, 2, 3) give face areas 24, 0 and 0, so the box is not solid and only the
    // faces across axis 0 can supply a normal.
    const bool solid = area[0] * area[1] * area[2] > 0.0f;

    float sigma[3], p[3], q[3], e[3], e0[3];
    bool allInside = true;
    for (int k = 0; k < 3; ++k) {
        const float start = Dot(ax[k], d0);
        sigma[k] = start > 0.0f ? 1.0f : -1.0f;
        p[k] = sigma[k] * start;
        // Measured toward the starting side, so q turns negative once the centre passes the
        // middle. With h = 1, r = 0.5, a start at 3 and an end at -3, q is -3 and the axis does
        // not separate: a sphere that shot through is still caught.
        q[k] = sigma[k] * Dot(ax[k], d);
        if (q[k] >= h[k] + r) {
            return false; // separated on this axis
        }
        if (!(q[k] <= h[k])) {
            allInside = false;
        }
        // Penetration beyond the starting face at the end (e) and at the start (e0); e0 is
        // negative where the sphere began clear of the face.
        e[k] = h[k] + r - q[k];
        e0[k] = h[k] + r - p[k];
    }

    V3 normal{0.0f, 0.0f, 0.0f};
    float depth = 0.0f;
    bool faceContact = allInside;
    bool flagged[3] = {false, false, false};
    if (!faceContact) {
        // Offset from the centre to the nearest box point on the axes the centre started outside.
        V3 o{0.0f, 0.0f, 0.0f};
        bool any = false;
        for (int k = 0; k < 3; ++k) {
            if (p[k] > h[k]) {
                flagged[k] = true;
                any = true;
                o = o + ax[k] * (sigma[k] * (h[k] - q[k]));
            }
        }
        // A centre that started within all three slabs crossed no face plane from outside, so it
        // is handled as a face contact.
        faceContact = !any;
        if (any) {
            const V3 qpt = cs + o;
            Store(out->fContactPoint, qpt);
            const V3 p0 = cs - u;
            const V3 m = u;
            const float mm = LengthSq(m);
            // Position of the contact point along the path, scaled by the squared path length: 0
            // is the start and mm the end. The test on mm also keeps the division below away from
            // a near-zero path.
            const float lambda = Dot(qpt - p0, m);
            // The first flagged axis whose face has an area.
            int firstFace = -1;
            for (int k = 0; k < 3; ++k) {
                if (flagged[k] && area[k] > 0.0f) {
                    firstFace = k;
                    break;
                }
            }
            if (mm > 1e-6f && lambda > 0.0f && lambda < mm) {
                // The contact point lies beside the path of the centre.
                const float s = lambda / mm;
                const V3 nearest = p0 + m * s;
                const float delta2 = LengthSq(nearest - qpt);
                if (r * r - delta2 < 1e-6f) {
                    return false;
                }
                if (solid) {
                    // Steps back from the closest approach to where the sphere first touched the
                    // point. With r = 5 and a closest distance of 3, the step is sqrt(25 - 9) = 4
                    // and the depth is 3 - 5 = -2.
                    const V3 firstTouch = nearest - m * (std::sqrt(r * r - delta2) / std::sqrt(mm));
                    normal = Normalise(firstTouch - qpt);
                    depth = std::sqrt(delta2) - r;
                } else {
                    if (firstFace < 0) {
                        return false;
                    }
                    normal = ax[firstFace] * sigma[firstFace];
                    depth = -e[firstFace];
                }
            } else if (solid) {
                const V3 n = Normalise(o);
                if (Length(o) > Dot(n, u) + r) {
                    return false;
                }
                // A centre lying on the contact point gives no direction for a normal, so no
                // contact is reported.
                if (Length(o) <= 1e-6f) {
                    return false;
                }
                depth = Dot(n, o) - r;
                if (depth >= 0.0f) {
                    return false;
                }
                normal = -n;
            } else {
                const float oo = LengthSq(o);
                if (r * r <= oo) {
                    return false;
                }
                if (firstFace < 0) {
                    return false;
                }
                normal = ax[firstFace] * sigma[firstFace];
                // Solves t * t + beta * t + gamma = 0 for the distance t the sphere must move
                // along the face normal until the contact point lies on its surface. With Dot(o,
                // normal) = -3, oo = 9 and r = 5, beta is 6, gamma -16 and disc 100, so t = (10 -
                // 6) / 2 = 2 and the depth is -2.
                const float beta = -2.0f * Dot(o, normal);
                const float gamma = oo - r * r;
                if (gamma >= 0.0f) {
                    return false;
                }
                const float disc = beta * beta - 4.0f * gamma;
                if (disc < 0.0f) {
                    return false;
                }
                const float t = (std::sqrt(disc) - beta) * 0.5f;
                if (t <= 1e-6f) {
                    return false;
                }
                depth = -t;
            }
            if (depth >= 0.0f) {
                return false;
            }
        }
    }

    if (faceContact) {
        // The face of least penetration at the start among faces with an area.
        int best = -1;
        for (int k = 0; k < 3; ++k) {
            // The start picks the face and the end gives the depth. For h = (2, 1, 1), r = 0.5 and
            // p = (0, 0.9, 0), e0 is (2.5, 0.6, 1.5), so axis 1 wins; if q there ends at 0.5, the
            // depth is -1.
            if (area[k] > 0.0f && (best < 0 || e0[k] < e0[best])) {
                best = k;
            }
        }
        // Reached when at least two half extents are zero, which leaves no face with an area.
        if (best < 0) {
            return false;
        }
        normal = ax[best] * sigma[best];
        depth = -e[best];
        Store(out->fContactPoint, cs + normal * e[best]);
    }

    out->fDepth = depth;
    // Up to here the normal points from the box toward the sphere; it is turned round unless the
    // sphere itself receives the result.
    if (out == &sphere) {
        out->fNormalOwner = 0;
    } else {
        normal = -normal;
        out->fNormalOwner = 1;
    }
    Store(out->fContactNormal, normal);
    return true;
}

// Tests the three face axes of each box, with R as the box owning the face and O as the other. The
// axis with the greatest separation at the start of the interval becomes the contact face, and a
// second stage confirms that O really meets that face. Results are stored as soon as an axis takes
// the lead, so they count only if the method returns true.
bool CollisionPrimitive::CollideBoxBox(const CollisionPrimitive& a, const CollisionPrimitive& b,
                                       CollisionPrimitive* out)
{
    float best = kNoDepth;
    const CollisionPrimitive* winR = nullptr;
    const CollisionPrimitive* winO = nullptr;
    int winK = 0;
    V3 winN{0.0f, 0.0f, 0.0f};
    V3 vertex{0.0f, 0.0f, 0.0f};

    static const int kAxisOrder[3] = {0, 2, 1};
    const CollisionPrimitive* passes[2][2] = {{&a, &b}, {&b, &a}};
    for (const auto& pass : passes) {
        const CollisionPrimitive& R = *pass[0];
        const CollisionPrimitive& O = *pass[1];
        const V3 cr = XYZ(R.fCentre);
        const V3 co = XYZ(O.fCentre);
        const V3 u = XYZ(R.fVelocity) - XYZ(O.fVelocity);
        for (int k : kAxisOrder) {
            // n points from O toward R as they stood at the start of the interval.
            V3 n = XYZ(R.fAxes[k]);
            // Using the start position keeps n on the side R came from, so boxes that passed
            // through each other show a deep overlap rather than a gap.
            if (Dot(n, (cr - co) - u) < 0.0f) {
                n = -n;
            }
            // O's vertex furthest toward R.
            V3 support = co;
            float extent = 0.0f;
            for (int j = 0; j < 3; ++j) {
                const V3 s = XYZ(O.fScaledAxes[j]);
                // An axis at right angles to n moves the support neither way, so it can be the
                // middle of an edge or face; for two aligned boxes it is the centre of O's face.
                const float rho = Dot(s, n);
                if (rho > 0.0f) {
                    support = support + s;
                } else if (rho < 0.0f) {
                    support = support - s;
                }
                extent += std::fabs(rho);
            }
            // Gap between R's face and O's support along n. Centres 5 apart with a half extent of
            // 2 and an extent of 2.5 leave 0.5, so the boxes are apart; exactly 0 still counts as
            // contact.
            const float sep = Dot(cr - co, n) - R.fHalfExtents[k] - extent;
            if (sep > 0.0f) {
                return false;
            }
            // Removing the relative motion gives the separation at the start. An axis with sep
            // -0.2 and Dot(u, n) = -1 scores 0.8 and beats one with sep -0.1 and no motion,
            // although its overlap is deeper.
            const float score = sep - Dot(u, n);
            // The strict comparison lets the earlier axis win a tie, so the pass order and
            // kAxisOrder affect the result.
            if (score > best) {
                best = score;
                winR = &R;
                winO = &O;
                winK = k;
                winN = n;
                vertex = support;
                Store(out->fContactPoint, support);
                out->fDepth = sep;
                if (out == &R) {
                    Store(out->fContactNormal, n);
                    out->fNormalOwner = 0;
                } else {
                    Store(out->fContactNormal, -n);
                    out->fNormalOwner = 1;
                }
            }
        }
    }
    // No score exceeded the starting value, as happens with NaN input, which fails these
    // comparisons.
    if (!winR) {
        return false;
    }

    // Refinement: is the support vertex within R's side slabs, or does an edge through it enter
    // R's contact face?
    const CollisionPrimitive& R = *winR;
    const CollisionPrimitive& O = *winO;
    const V3 cr = XYZ(R.fCentre);
    const V3 co = XYZ(O.fCentre);
    const V3 u = XYZ(R.fVelocity) - XYZ(O.fVelocity);
    int count = 0;
    for (int j = 0; j < 3; ++j) {
        if (j == winK) {
            continue;
        }
        V3 side = XYZ(R.fAxes[j]);
        // Adding u gives the vertex's offset from R at the start, so side faces the way the vertex
        // came from.
        if (Dot((vertex - cr) + u, side) < 0.0f) {
            side = -side;
        }
        if (Dot(vertex - cr, side) <= R.fHalfExtents[j]) {
            ++count;
            continue;
        }
        const V3 facePoint = cr + side * R.fHalfExtents[j];
        // The three axis indices add up to 3, so with winK 0 and j 2 the remaining axis is 1.
        const int third = 3 - j - winK;
        for (int eIdx = 0; eIdx < 3; ++eIdx) {
            const V3 e = XYZ(O.fAxes[eIdx]);
            // Mirrors the vertex across O's middle plane to get the other end of its edge along e:
            // at 1.5 from the plane, w lies 3 away.
            const V3 w = vertex - e * (2.0f * Dot(vertex - co, e));
            const float denom = Dot(vertex - w, side);
            // Skips edges parallel to the side plane, and also the case where the support sits
            // midway along e, since w then equals the vertex.
            if (std::fabs(denom) <= 1e-6f) {
                continue;
            }
            // Runs from 0 at w to 1 at the vertex; outside that range the plane is crossed beyond
            // the edge's ends.
            const float t = Dot(facePoint - w, side) / denom;
            if (t < 0.0f || t > 1.0f) {
                continue;
            }
            const V3 crossing = w + (vertex - w) * t;
            const V3 g = crossing - cr;
            // Signed distance of the crossing outside R's contact face, which looks along -winN.
            // With a half extent of 1 and a crossing 0.8 out, eta is -0.2, so the edge is inside.
            const float eta = -Dot(winN, g) - R.fHalfExtents[winK];
            const V3 thirdAxis = XYZ(R.fAxes[third]);
            float coord = Dot(g, thirdAxis);
            if (Dot(g + u, thirdAxis) < 0.0f) {
                coord = -coord;
            }
            if (eta < 0.0f && coord <= R.fHalfExtents[third]) {
                // Depth and point now describe the crossing, while the normal and its owner stay
                // as the winning axis set them.
                out->fDepth = eta;
                Store(out->fContactPoint, crossing);
                return true;
            }
        }
    }
    // With the vertex inside both side slabs the contact stored by the axis search stands;
    // otherwise no edge entered the face and there is no contact.
    return count == 2;
}

} // namespace Dynamics
