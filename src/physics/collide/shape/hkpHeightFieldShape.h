#pragma once
// Terrain given as a regular grid of height samples (y up). Sample (x, z) lies at
// (x·scale.x, height·scale.y, z·scale.z). Each cell holds two triangles; the diagonal runs from
// (x+1, z) to (x, z+1), or from (x, z) to (x+1, z+1) when the triangles are flipped. A
// triangle's key is (z << 16) | (x << 1) | triangle.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpShape.h"

struct hkpCollideSpheresInput {
    const hkVector4* m_spheres = nullptr; // centre xyz, radius w
    int32_t m_numSpheres = 0;
};

struct alignas(16) hkpSphereCastInput : hkpShapeRayCastInput {
    float m_radius = 0.0f;
    float m_maxExtraPenetration = 0.0f;
};

class hkpHeightFieldShape : public hkpShape {
public:
    explicit hkpHeightFieldShape(hkpShapeType type) : hkpShape(type) {}
    explicit hkpHeightFieldShape(hkFinishLoadedObjectFlag f) : hkpShape(f) {}
    // One vector per sphere: the surface normal (xyz) and the distance of the sphere's surface
    // above the terrain (w).
    virtual void collideSpheres(const hkpCollideSpheresInput& input, hkVector4* outNormalsAndDistances) const = 0;
    // Casts the lowest point of a sphere down a ray; a sphere starting in the terrain counts as
    // a hit at fraction 0 while the ray sinks deeper faster than maxExtraPenetration allows.
    virtual void castSphere(const hkpSphereCastInput& input, const hkpCdBody& cdBody,
                            hkpRayHitCollector& collector) const = 0;
};

struct alignas(16) hkpSampledHeightFieldBaseCinfo {
    hkVector4 m_scale{1, 1, 1, 0};
    int32_t m_xRes = 2;
    int32_t m_zRes = 2;
    float m_minHeight = 0.0f; // maxHeight < minHeight: no range given
    float m_maxHeight = -1.0f;
    bool m_useProjectionBasedHeight = false;
};

class hkpSampledHeightFieldShape : public hkpHeightFieldShape {
public:
    enum : int { MAX_RESOLUTION = 32767 };

    // A resolution outside 1..32767 is refused with an error report: the shape then has no
    // cells and answers nothing.
    explicit hkpSampledHeightFieldShape(const hkpSampledHeightFieldBaseCinfo& ci);
    explicit hkpSampledHeightFieldShape(hkFinishLoadedObjectFlag f) : hkpHeightFieldShape(f) {}

    virtual float getHeightAt(int x, int z) const = 0;
    virtual bool getTriangleFlip() const = 0;

    static hkpShapeKey makeKey(int x, int z, int triangle)
    {
        return (hkpShapeKey(z) << 16) | (hkpShapeKey(x) << 1) | hkpShapeKey(triangle);
    }
    // The rounding floor of the add-196608-and-shift conversion, as a signed 16-bit number.
    static int fastFloor(float u);

    // Height, unnormalised upward normal (-dx, 1, -dz, 1) and triangle bit at fractions fx, fz
    // of cell (x, z), from the samples.
    void getHeightAndNormal(int x, int z, float fx, float fz, hkVector4& normalOut, float& heightOut,
                            int& triangleOut) const;

    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    void castSphere(const hkpSphereCastInput& input, const hkpCdBody& cdBody,
                    hkpRayHitCollector& collector) const override;

    // The grid walk behind every ray and sphere cast; reports crossings of the surface from
    // above to the collector, each with the hit triangle's key in extraInfo.
    void castRayInternal(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody, bool sphereMode,
                         float maxExtraPenetration, hkpRayHitCollector& collector) const;

    int32_t m_xRes;
    int32_t m_zRes;
    float m_heightCenter;
    bool m_useProjectionBasedHeight;
    alignas(16) hkVector4 m_intToFloatScale;
    alignas(16) hkVector4 m_floatToIntScale;
    alignas(16) hkVector4 m_floatToIntOffsetFloorCorrected;
    alignas(16) hkVector4 m_extents;

protected:
    // Height and slopes (per grid step) of the triangle of cell (x, z) that holds fractions fx, fz.
    void evaluateCell(int x, int z, float fx, float fz, float& h, float& dx, float& dz, int& triangle) const;
    // The surface height at grid point (gx, gz) inside the grid.
    float surfaceAt(float gx, float gz) const;
    void reportHit(int cx, int cz, float gx, float gz, float t, const hkpCdBody& body,
                   hkpRayHitCollector& collector) const;
};

// Heights in an owned array: sample (x, z) at index x + xRes·z.
class hkpStorageSampledHeightFieldShape : public hkpSampledHeightFieldShape {
public:
    // Storage holding fewer than xRes·zRes heights is refused with an error report: the shape
    // then has no cells.
    hkpStorageSampledHeightFieldShape(const hkpSampledHeightFieldBaseCinfo& ci, const float* heights,
                                      int numHeights);
    // A stand-alone copy of another sampled height field: its grid, scales and triangle flip,
    // with every height sampled once, row by row (z outer, x inner).
    explicit hkpStorageSampledHeightFieldShape(const hkpSampledHeightFieldShape& source);
    // Finishing constructor: tables only; the stored heights and flip stay.
    explicit hkpStorageSampledHeightFieldShape(hkFinishLoadedObjectFlag f) : hkpSampledHeightFieldShape(f), m_storage(f)
    {
    }

    float getHeightAt(int x, int z) const override { return m_storage[x + m_xRes * z]; }
    bool getTriangleFlip() const override { return m_triangleFlip; }
    void collideSpheres(const hkpCollideSpheresInput& input, hkVector4* out) const override;

    hkArray<float> m_storage;
    bool m_triangleFlip;
};
