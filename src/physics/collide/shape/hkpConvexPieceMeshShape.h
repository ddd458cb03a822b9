#pragma once
// A triangle mesh (the display mesh) presented as convex pieces: each piece is a group of the
// mesh's triangles (or one triangle) whose chosen corners form a convex solid. The grouping is a
// precomputed word stream; pieces are built on demand in the caller's child-shape buffer.
//
// Keys 0..M-1 name multi-triangle pieces (M = number of offsets), M..M+S-1 single triangles.
// Piece k starts at word o = offsets[k]: the triangle count n, the n display keys, then the
// corner-use bits, 31 to a word (bit 3i + j: triangle i, corner j).
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpConvexPieceShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"

class hkpConvexPieceStreamData : public hkReferencedObject {
public:
    hkpConvexPieceStreamData() = default;
    explicit hkpConvexPieceStreamData(hkFinishLoadedObjectFlag f)
        : hkReferencedObject(f), m_convexPieceStream(f), m_convexPieceOffsets(f), m_convexPieceSingleTriangles(f)
    {
    }
    int getAllocationTag() const override { return HK_MEMORY_CLASS_SHAPE; }
    hkArray<uint32_t> m_convexPieceStream;
    hkArray<uint32_t> m_convexPieceOffsets;
    hkArray<uint32_t> m_convexPieceSingleTriangles;
};

class hkpConvexPieceMeshShape : public hkpShapeCollection {
public:
    hkpConvexPieceMeshShape(const hkpShapeCollection* displayMesh, const hkpConvexPieceStreamData* stream,
                            float radius);
    explicit hkpConvexPieceMeshShape(hkFinishLoadedObjectFlag f) : hkpShapeCollection(f) {}
    ~hkpConvexPieceMeshShape() override;

    void calcStatistics(hkStatisticsCollector* collector) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;

    // An empty shape has no keys.
    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    uint32_t getCollisionFilterInfo(hkpShapeKey key) const override;
    // A piece whose stream entry is out of range, or whose corners do not fit the buffer, is
    // refused with an error report and comes back without corners or triangles.
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    const hkpConvexPieceStreamData* m_convexPieceStream;
    const hkpShapeCollection* m_displayMesh;
    float m_radius;

    // Corner points a piece built in a child-shape buffer can hold.
    static int maxPieceVertices();

private:
    // The stream position of multi piece k and its triangle count; false when out of range.
    bool locatePiece(int k, int& start, int& n) const;
};
