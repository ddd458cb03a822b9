#pragma once
// A collection holding an explicit array of child shapes (index = key), each with its own
// collision filter info, plus bits that switch single children off (children 256 and above are
// always enabled). Keeps a cached box of all children in its own space.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpShapeCollection.h"

struct alignas(16) hkpListShapeChildInfo {
    const hkpShape* m_shape = nullptr; // the list owns one reference
    uint32_t m_collisionFilterInfo = 0;
    int32_t m_shapeSize = 0;
    int32_t m_numChildShapes = 0;
};

class hkpListShape : public hkpShapeCollection {
public:
    enum : int { MAX_DISABLED_CHILDREN = 256 };

    hkpListShape(const hkpShape* const* shapes, int count);
    // Finishing constructor: children, filter infos, cached box and enable bits stay as stored.
    explicit hkpListShape(hkFinishLoadedObjectFlag f) : hkpShapeCollection(f), m_childInfo(f) {}
    ~hkpListShape() override;

    // Null entries keep what the slot held; filterInfos may be null (then 0).
    void setShapes(const hkpShape* const* shapes, int count, const uint32_t* filterInfos = nullptr);
    void setCollisionFilterInfo(int index, uint32_t info) { m_childInfo[index].m_collisionFilterInfo = info; }
    void recalcAabbExtents();
    void enableChild(int index);
    void disableChild(int index);

    // container part
    int getNumChildShapes() const override { return m_childInfo.getSize(); }
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    uint32_t getCollisionFilterInfo(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;
    bool isChildEnabled(hkpShapeKey key) const override;

    // shape part
    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;

    hkArray<hkpListShapeChildInfo> m_childInfo;
    alignas(16) hkVector4 m_aabbHalfExtents;
    alignas(16) hkVector4 m_aabbCenter;
    uint32_t m_enabledChildren[8];
};
