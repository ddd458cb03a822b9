#pragma once
// Display geometries: small parametric descriptions of something to draw (sphere, box, box by
// bounds, cone, semicircle, convex hull, plane, capsule, cylinder) that travel in a few bytes and
// expand locally into triangles (buildGeometry) or wireframe point pairs (getWireframeGeometry).
// A geometry is made with reference count 1 by its maker and destroyed by its owner after use.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/object/hkReferencedObject.h"

struct hkTriangleGeometry;

enum hkDisplayGeometryType : int32_t {
    HK_DISPLAY_SPHERE = 1,
    HK_DISPLAY_BOX = 2,
    HK_DISPLAY_AABB = 3,
    HK_DISPLAY_CONE = 4,
    HK_DISPLAY_SEMICIRCLE = 5,
    HK_DISPLAY_CONVEX = 6,
    HK_DISPLAY_PLANE = 7,
    HK_DISPLAY_CAPSULE = 8,
    HK_DISPLAY_CYLINDER = 9,
};

class hkDisplayGeometry : public hkReferencedObject {
public:
    ~hkDisplayGeometry() override;
    hkDisplayGeometry(const hkDisplayGeometry&) = delete;
    hkDisplayGeometry& operator=(const hkDisplayGeometry&) = delete;

    // Consecutive point pairs. Box, bounds, cone, semicircle and plane set the array's size to
    // their points; the convex kind appends; sphere, capsule and cylinder leave it untouched.
    virtual void getWireframeGeometry(hkArray<hkVector4>& lines) = 0;
    // Fills a fresh triangle geometry (the convex kind has one already).
    virtual void buildGeometry() = 0;

    hkTriangleGeometry* getGeometry() const { return m_geometry; }
    hkDisplayGeometryType getType() const { return m_type; }
    void setTransform(const hkTransform& t) { m_transform = t; }
    const hkTransform& getTransform() const { return m_transform; }

    hkTriangleGeometry* m_geometry = nullptr; // owned
    hkTransform m_transform;
    hkDisplayGeometryType m_type;

protected:
    explicit hkDisplayGeometry(hkDisplayGeometryType type);
    // Drops an earlier build and returns an empty geometry.
    hkTriangleGeometry* freshGeometry();
};

class hkDisplaySphere : public hkDisplayGeometry {
public:
    hkDisplaySphere();
    // sphere: centre in x, y, z, radius in w. The resolutions and centre are carried, not used:
    // the built sphere lies around the origin of the geometry's frame.
    hkDisplaySphere(const hkVector4& sphere, int xRes, int yRes);
    void getWireframeGeometry(hkArray<hkVector4>&) override {}
    // Icosahedron subdivided twice: 312 vertices, 320 triangles (midpoints not shared).
    void buildGeometry() override;

    hkVector4 m_sphere;
    int m_xRes;
    int m_yRes;
};

class hkDisplayBox : public hkDisplayGeometry {
public:
    hkDisplayBox();
    explicit hkDisplayBox(const hkVector4& halfExtents);
    // 24 points, carried through the transform.
    void getWireframeGeometry(hkArray<hkVector4>& lines) override;
    // In world space: the vertices are carried through the transform.
    void buildGeometry() override;

    hkVector4 m_halfExtents;
};

class hkDisplayAABB : public hkDisplayGeometry {
public:
    hkDisplayAABB();
    hkDisplayAABB(const hkVector4& min, const hkVector4& max);
    void getWireframeGeometry(hkArray<hkVector4>& lines) override;
    void buildGeometry() override;

    hkVector4 m_min;
    hkVector4 m_max;
};

class hkDisplayCone : public hkDisplayGeometry {
public:
    hkDisplayCone();
    hkDisplayCone(float coneAngle, float coneHeight, int numSegments, const hkVector4& axis, const hkVector4& apex);
    // Apex-to-rim and rim lines: 4n points.
    void getWireframeGeometry(hkArray<hkVector4>& lines) override;
    // Rim points then the apex; the base is left open.
    void buildGeometry() override;

    hkVector4 m_startPos; // apex
    hkVector4 m_axis;
    int m_numSegments;
    float m_coneAngle;
    float m_coneHeight;

private:
    void rimPoints(hkArray<hkVector4>& out) const;
};

class hkDisplaySemiCircle : public hkDisplayGeometry {
public:
    hkDisplaySemiCircle();
    hkDisplaySemiCircle(const hkVector4& centre, const hkVector4& normal, const hkVector4& startDirection,
                        float startAngle, float endAngle, float radius, int numSegments);
    void getWireframeGeometry(hkArray<hkVector4>& lines) override;
    void buildGeometry() override;

    hkVector4 m_normal;
    hkVector4 m_perpendicular; // start direction
    hkVector4 m_centre;
    float m_startAngle;
    float m_endAngle;
    float m_radius;
    int m_numSegments;

private:
    void arcPoints(hkArray<hkVector4>& out) const;
};

class hkDisplayConvex : public hkDisplayGeometry {
public:
    // Takes over the geometry (may be null).
    explicit hkDisplayConvex(hkTriangleGeometry* geometry = nullptr);
    // Three edges per triangle, last triangle first, positions as stored (no transform).
    void getWireframeGeometry(hkArray<hkVector4>& lines) override;
    void buildGeometry() override {}
};

class hkDisplayPlane : public hkDisplayGeometry {
public:
    hkDisplayPlane();
    hkDisplayPlane(const hkVector4& normal, const hkVector4& perpendicular, const hkVector4& centre,
                   const hkVector4& extents);
    // The four edges and both diagonals: 12 points.
    void getWireframeGeometry(hkArray<hkVector4>& lines) override;
    // The four corners and the centre: four triangles around the centre.
    void buildGeometry() override;

    hkVector4 m_normal;
    hkVector4 m_centre;
    hkVector4 m_perpendicular;
    hkVector4 m_extents;

private:
    void corners(hkVector4 k[4]) const;
};

// The kinds built round the segment from top to bottom: a radius, sides around the axis and
// segments along it.
class hkDisplayAxialGeometry : public hkDisplayGeometry {
public:
    void getWireframeGeometry(hkArray<hkVector4>&) override {}

    hkVector4 m_top;
    hkVector4 m_bottom;
    float m_radius;
    int m_numSides;
    int m_numHeightSegments;

protected:
    hkDisplayAxialGeometry(hkDisplayGeometryType type, const hkVector4& top, const hkVector4& bottom, float radius,
                           int numSides, int numHeightSegments);
    // Drops an earlier build and returns the empty geometry to fill; null (leaving it empty)
    // when there are no sides or no height segments.
    hkTriangleGeometry* startBuild();
};

class hkDisplayCapsule : public hkDisplayAxialGeometry {
public:
    hkDisplayCapsule();
    hkDisplayCapsule(const hkVector4& top, const hkVector4& bottom, float radius, int numSides = 9,
                     int numHeightSegments = 1);
    // In world space: 2 + s·((m − 1) + 2·(s/2)) vertices.
    void buildGeometry() override;
};

class hkDisplayCylinder : public hkDisplayAxialGeometry {
public:
    hkDisplayCylinder();
    hkDisplayCylinder(const hkVector4& top, const hkVector4& bottom, float radius, int numSides = 9,
                      int numHeightSegments = 1);
    // 2 + s·(m + 1) vertices and 2·s·(m + 1) triangles, not carried through the transform.
    void buildGeometry() override;
};
