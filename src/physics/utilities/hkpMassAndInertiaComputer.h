#pragma once
// Mass properties of solids, triangle geometries, point sets and whole shape trees: volume,
// mass, centre of mass and the inertia tensor about that centre. Results combine (parallel
// axes), rescale to a mass or density, and copy into a rigid body's construction record. Every
// operation is stateless; those that can refuse return HK_SUCCESS (0) or HK_FAILURE (1) and leave
// their output untouched when they refuse.
#include <cstdint>

#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/system/hkBaseTypes.h"

class hkpShape;
class hkpConstraintInstance;
class hkpRigidBody;
struct hkpRigidBodyCinfo;
struct hkTriangleGeometry;

struct hkpMassAndInertia {
    float m_volume = 0.0f;
    float m_mass = 0.0f;
    hkVector4 m_centerOfMass;
    // Symmetric, about the centre of mass, in the record's own frame.
    hkMatrix3 m_inertiaTensor;

    hkpMassAndInertia()
    {
        m_centerOfMass.setZero4();
        m_inertiaTensor.setZero();
    }

    // Inertia scaled by newMass / mass, then mass = newMass.
    void scaleToMass(float newMass);
    // scaleToMass(volume x density).
    void scaleToDensity(float density);
};

// A record placed in a common frame by a rigid transform.
struct hkpMassAndInertiaElement {
    hkpMassAndInertia m_properties;
    hkTransform m_transform;

    hkpMassAndInertiaElement() { m_transform.setIdentity(); }
};

struct hkpMassAndInertiaComputer {
    // ---- solids ----
    static hkResult sphereVolume(float radius, float mass, hkpMassAndInertia& out);
    static hkResult sphereShell(float radius, float mass, float thickness, hkpMassAndInertia& out);
    // The extents are not checked: a zero extent gives volume 0.
    static hkResult boxVolume(const hkVector4& halfExtents, float mass, hkpMassAndInertia& out);
    static hkResult boxShell(const hkVector4& halfExtents, float mass, float thickness, hkpMassAndInertia& out);
    // Refused when the two end points coincide.
    static hkResult cylinderVolume(const hkVector4& start, const hkVector4& end, float radius, float mass,
                                   hkpMassAndInertia& out);
    // Coinciding end points give a sphere made of two hemispheres.
    static hkResult capsuleVolume(const hkVector4& start, const hkVector4& end, float radius, float mass,
                                  hkpMassAndInertia& out);
    // A triangle of thickness t: a lamina below 1e-5 (volume 0), otherwise a prism.
    static hkResult triangleSurface(const hkVector4& p0, const hkVector4& p1, const hkVector4& p2, float mass,
                                    float thickness, hkpMassAndInertia& out);

    // ---- point sets and geometries ----
    // Point masses of mass / count; the volume is not written.
    static hkResult pointCloud(const float* points, int strideBytes, int count, float mass, hkpMassAndInertia& out);
    // The solid convex hull of the points.
    static hkResult hullVolume(const float* points, int strideBytes, int count, float mass, hkpMassAndInertia& out);
    // The solid a closed geometry encloses; falls back to the box around its vertices when the
    // enclosed volume is not positive, and props up axes whose inertia is implausibly small.
    // A mass that is not positive is taken as 1. Triangles naming vertices outside the
    // geometry are skipped.
    static void geometryVolume(const hkTriangleGeometry& geometry, float mass, hkpMassAndInertia& out);
    // The same, refused for a mass or enclosed volume that is not positive.
    static hkResult geometryVolumeStrict(const hkTriangleGeometry& geometry, float mass, hkpMassAndInertia& out);
    // The geometry's surface as triangles of the thickness, the mass shared by area or equally.
    static hkResult geometrySurface(const hkTriangleGeometry& geometry, float thickness, bool weightByArea,
                                    float mass, hkpMassAndInertia& out);

    // ---- shapes ----
    // The solid of a shape tree (spheres, cylinders, triangles, boxes, capsules, convex vertex
    // sets, multi-spheres, through collections, lists, trees and transforms), rescaled to mass.
    // out is not written when the tree has no volume.
    static void shapeVolume(const hkpShape* shape, float mass, hkpMassAndInertia& out);
    // shapeVolume into a zeroed record, copied into the construction record.
    static void shapeVolumeToCinfo(const hkpShape* shape, float mass, hkpRigidBodyCinfo& info);

    // ---- combining and rewriting ----
    static hkResult combine(const hkpMassAndInertiaElement* elements, int count, hkpMassAndInertia& out);
    // Mass and inertia times factor; volume and centre unchanged.
    static void scale(hkpMassAndInertia& properties, float factor);
    // Inertia about a point offset from the centre of mass, to the centre (minus the parallel-
    // axis term) and from it (plus the term).
    static void shiftInertiaToCenter(const hkVector4& offset, float mass, hkMatrix3& inertia);
    static void shiftInertiaFromCenter(const hkVector4& offset, float mass, hkMatrix3& inertia);
    static void copyToCinfo(const hkpMassAndInertia& properties, hkpRigidBodyCinfo& info);
    static void copyToCinfoScaledToMass(const hkpMassAndInertia& properties, float mass, hkpRigidBodyCinfo& info);
    static void copyToCinfoScaledToDensity(const hkpMassAndInertia& properties, float density,
                                           hkpRigidBodyCinfo& info);
    // Up to five Jacobi rotations: inertia becomes (nearly) diagonal, rotation takes the
    // principal frame to the original one.
    static void toPrincipalAxes(hkMatrix3& inertia, hkRotation& rotation);
    // Every diagonal entry raised to at least the largest one / maxRatio.
    static void clampInertiaRatio(float maxRatio, hkMatrix3& inertia);
    // The largest diagonal entry times the identity.
    static void makeSphericalInertia(hkMatrix3& inertia);
    // Raises the inertia of the bodies of a constraint tree from root outwards so that light
    // bodies hanging on heavy chains do not jitter; fixed and keyframed bodies are left alone.
    static void balanceConstraintTreeInertia(hkpConstraintInstance* const* constraints, int count,
                                             hkpRigidBody* root, float factor);
    // Centre and full size (not half) of the points' box over all four components; zeros for
    // no points.
    static void aabbOfPoints(const hkVector4* points, int count, hkVector4& centre, hkVector4& extents);
};
