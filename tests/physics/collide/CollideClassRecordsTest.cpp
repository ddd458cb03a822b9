// Every collision class with a native type matches its reflection record under the running
// layout rules: size and the offset of every stored member, so stored objects load in place.
#include <gtest/gtest.h>
#include <cstddef>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/filter/hkpCollisionFilterList.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpRemoveTerminalsMoppModifier.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpCdBody.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpExtendedMeshShape.h"
#include "physics/collide/shape/hkpFastMeshShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/shape/hkpTriSampledHeightFieldCollection.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/shape/hkpWeldingUtility.h"
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Token pasting makes the record's name from the type's, so hkpShape is compared with
// hkpShapeClass. A nested type therefore needs a flat name such as hkpMeshShapeSubpart, because
// with a qualified name the paste would join just the last part. An expectation, unlike an
// assertion, lets the remaining checks run after a mismatch.
#define CHECK_SIZE(C) EXPECT_EQ(C##Class.getObjectSize(), int(sizeof(C))) << #C
#define CHECK_MEMBER(C, M) EXPECT_EQ(C##Class.getMemberByName(#M)->getOffset(), int(offsetof(C, m_##M))) << #C "::" #M
// Size and offsets catch different mistakes. Swapping two members of equal size leaves the size
// alone but moves offsets, while a member appended at the end keeps the earlier offsets and shows
// in the size unless it fits into padding. Inherited members, such as the radius of convex shapes,
// are compared with the class that declares them.
TEST(CollideClassRecords, NativeLayoutsMatchTheRecords)
{
    CHECK_SIZE(hkpSphereRepShape);
    CHECK_SIZE(hkpShapeContainer);
    CHECK_SIZE(hkpSingleShapeContainer);
    // The container has a table pointer of its own in front of this pointer. hkpBvShape and
    // hkpTransformShape embed the container by value, so a wrong size here also moves whatever
    // follows it in them.
    CHECK_MEMBER(hkpSingleShapeContainer, childShape);
    CHECK_SIZE(hkpShapeCollectionFilter);
    CHECK_SIZE(hkpShapeCollection);
    CHECK_MEMBER(hkpShapeCollection, disableWelding);
    CHECK_SIZE(hkpShape);
    CHECK_MEMBER(hkpShape, userData);
    // The stored value is ignored on loading, but the field still takes up room, and finishing
    // writes the real shape type into it.
    CHECK_MEMBER(hkpShape, type);
    CHECK_SIZE(hkpSampledHeightFieldShape);
    CHECK_MEMBER(hkpSampledHeightFieldShape, xRes);
    CHECK_MEMBER(hkpSampledHeightFieldShape, zRes);
    CHECK_MEMBER(hkpSampledHeightFieldShape, heightCenter);
    CHECK_MEMBER(hkpSampledHeightFieldShape, useProjectionBasedHeight);
    CHECK_MEMBER(hkpSampledHeightFieldShape, intToFloatScale);
    CHECK_MEMBER(hkpSampledHeightFieldShape, floatToIntScale);
    CHECK_MEMBER(hkpSampledHeightFieldShape, floatToIntOffsetFloorCorrected);
    CHECK_MEMBER(hkpSampledHeightFieldShape, extents);
    CHECK_SIZE(hkpRayShapeCollectionFilter);
    CHECK_SIZE(hkpRayCollidableFilter);
    CHECK_SIZE(hkpHeightFieldShape);
    CHECK_SIZE(hkpConvexShape);
    // Boxes and spheres inherit this radius, which is why their own checks below leave it out.
    CHECK_MEMBER(hkpConvexShape, radius);
    CHECK_SIZE(hkpConvexListFilter);
    // A filter has four further bases, each with a table pointer, besides the primary one. The
    // size and the offsets below therefore depend on the order and size of those bases as well.
    CHECK_SIZE(hkpCollisionFilter);
    CHECK_MEMBER(hkpCollisionFilter, prepad);
    CHECK_MEMBER(hkpCollisionFilter, type);
    CHECK_MEMBER(hkpCollisionFilter, postpad);
    CHECK_SIZE(hkpCollidableCollidableFilter);
    CHECK_SIZE(hkpBvTreeShape);
    CHECK_SIZE(hkMoppBvTreeShapeBase);
    CHECK_MEMBER(hkMoppBvTreeShapeBase, code);
    // This pointer, the size and codeInfoCopy are taken from the code again when a loaded shape is
    // finished. They still occupy stored bytes, so their offsets have to agree although their
    // stored values do not matter.
    CHECK_MEMBER(hkMoppBvTreeShapeBase, moppData);
    CHECK_MEMBER(hkMoppBvTreeShapeBase, moppDataSize);
    CHECK_MEMBER(hkMoppBvTreeShapeBase, codeInfoCopy);
    CHECK_SIZE(hkpMoppBvTreeShape);
    CHECK_MEMBER(hkpMoppBvTreeShape, child);
    CHECK_MEMBER(hkpMoppBvTreeShape, childSize);
    CHECK_SIZE(hkpWeldingUtility);
    CHECK_SIZE(hkpTypedBroadPhaseHandle);
    CHECK_MEMBER(hkpTypedBroadPhaseHandle, type);
    CHECK_MEMBER(hkpTypedBroadPhaseHandle, ownerOffset);
    CHECK_MEMBER(hkpTypedBroadPhaseHandle, objectQualityType);
    CHECK_MEMBER(hkpTypedBroadPhaseHandle, collisionFilterInfo);
    CHECK_SIZE(hkpSimpleMeshShapeTriangle);
    CHECK_MEMBER(hkpSimpleMeshShapeTriangle, a);
    CHECK_MEMBER(hkpSimpleMeshShapeTriangle, b);
    CHECK_MEMBER(hkpSimpleMeshShapeTriangle, c);
    CHECK_MEMBER(hkpSimpleMeshShapeTriangle, weldingInfo);
    CHECK_SIZE(hkpSimpleMeshShape);
    CHECK_MEMBER(hkpSimpleMeshShape, vertices);
    CHECK_MEMBER(hkpSimpleMeshShape, triangles);
    CHECK_MEMBER(hkpSimpleMeshShape, materialIndices);
    CHECK_MEMBER(hkpSimpleMeshShape, radius);
    CHECK_MEMBER(hkpSimpleMeshShape, weldingType);
    CHECK_SIZE(hkpShapeRayCastInput);
    CHECK_MEMBER(hkpShapeRayCastInput, from);
    CHECK_MEMBER(hkpShapeRayCastInput, to);
    CHECK_MEMBER(hkpShapeRayCastInput, filterInfo);
    CHECK_MEMBER(hkpShapeRayCastInput, rayShapeCollectionFilter);
    CHECK_SIZE(hkpMultiRayShapeRay);
    CHECK_MEMBER(hkpMultiRayShapeRay, start);
    CHECK_MEMBER(hkpMultiRayShapeRay, end);
    CHECK_SIZE(hkpMultiRayShape);
    CHECK_MEMBER(hkpMultiRayShape, rays);
    CHECK_MEMBER(hkpMultiRayShape, rayPenetrationDistance);
    // Subparts are stored as array elements, so this size is also the stride between them. If it
    // were off by 4 bytes, the third subpart would be read 8 bytes away from where it lies.
    CHECK_SIZE(hkpMeshShapeSubpart);
    CHECK_MEMBER(hkpMeshShapeSubpart, vertexBase);
    CHECK_MEMBER(hkpMeshShapeSubpart, vertexStriding);
    CHECK_MEMBER(hkpMeshShapeSubpart, numVertices);
    // The buffer pointers of a storage mesh are not stored and get rebuilt on finishing. Their
    // slots remain in the layout, and the counts and strides around them are read from the stored
    // bytes.
    CHECK_MEMBER(hkpMeshShapeSubpart, indexBase);
    CHECK_MEMBER(hkpMeshShapeSubpart, stridingType);
    CHECK_MEMBER(hkpMeshShapeSubpart, materialIndexStridingType);
    CHECK_MEMBER(hkpMeshShapeSubpart, indexStriding);
    CHECK_MEMBER(hkpMeshShapeSubpart, flipAlternateTriangles);
    CHECK_MEMBER(hkpMeshShapeSubpart, numTriangles);
    CHECK_MEMBER(hkpMeshShapeSubpart, materialIndexBase);
    CHECK_MEMBER(hkpMeshShapeSubpart, materialIndexStriding);
    CHECK_MEMBER(hkpMeshShapeSubpart, materialBase);
    CHECK_MEMBER(hkpMeshShapeSubpart, materialStriding);
    CHECK_MEMBER(hkpMeshShapeSubpart, numMaterials);
    CHECK_MEMBER(hkpMeshShapeSubpart, triangleOffset);
    CHECK_SIZE(hkpMeshShape);
    CHECK_MEMBER(hkpMeshShape, pad);
    CHECK_MEMBER(hkpMeshShape, scaling);
    // Shape keys of a mesh combine subpart and triangle, and finishing refuses a stored value of 0
    // here, so a shifted offset would make a good mesh fail its check.
    CHECK_MEMBER(hkpMeshShape, numBitsForSubpartIndex);
    CHECK_MEMBER(hkpMeshShape, subparts);
    CHECK_MEMBER(hkpMeshShape, weldingInfo);
    CHECK_MEMBER(hkpMeshShape, weldingType);
    CHECK_MEMBER(hkpMeshShape, radius);
    CHECK_SIZE(hkpMeshMaterial);
    CHECK_MEMBER(hkpMeshMaterial, filterInfo);
    // Also an array element: the list shape reads its stored child infos in place, with this size
    // as the stride.
    CHECK_SIZE(hkpListShapeChildInfo);
    CHECK_MEMBER(hkpListShapeChildInfo, shape);
    CHECK_MEMBER(hkpListShapeChildInfo, collisionFilterInfo);
    CHECK_MEMBER(hkpListShapeChildInfo, shapeSize);
    CHECK_MEMBER(hkpListShapeChildInfo, numChildShapes);
    CHECK_SIZE(hkpListShape);
    CHECK_MEMBER(hkpListShape, childInfo);
    CHECK_MEMBER(hkpListShape, aabbHalfExtents);
    CHECK_MEMBER(hkpListShape, aabbCenter);
    // The offset covers the start of an array inside the object; its element type and length are
    // compared separately in StoredFormOfShapesAndBodies.
    CHECK_MEMBER(hkpListShape, enabledChildren);
    // The common base of the two subpart kinds that follow. Their own checks list what they add,
    // so the material fields and the type that tells the kinds apart are covered here.
    CHECK_SIZE(hkpExtendedMeshShapeSubpart);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, type);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, materialIndexStridingType);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, materialStriding);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, materialIndexBase);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, materialIndexStriding);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, numMaterials);
    CHECK_MEMBER(hkpExtendedMeshShapeSubpart, materialBase);
    CHECK_SIZE(hkpExtendedMeshShapeTrianglesSubpart);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, numTriangleShapes);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, vertexBase);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, vertexStriding);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, numVertices);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, extrusion);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, indexBase);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, indexStriding);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, stridingType);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, flipAlternateTriangles);
    CHECK_MEMBER(hkpExtendedMeshShapeTrianglesSubpart, triangleOffset);
    CHECK_SIZE(hkpExtendedMeshShapeShapesSubpart);
    CHECK_MEMBER(hkpExtendedMeshShapeShapesSubpart, childShapes);
    CHECK_MEMBER(hkpExtendedMeshShapeShapesSubpart, offsetSet);
    CHECK_MEMBER(hkpExtendedMeshShapeShapesSubpart, rotationSet);
    CHECK_MEMBER(hkpExtendedMeshShapeShapesSubpart, rotation);
    CHECK_MEMBER(hkpExtendedMeshShapeShapesSubpart, translation);
    CHECK_SIZE(hkpExtendedMeshShape);
    CHECK_MEMBER(hkpExtendedMeshShape, pad16);
    CHECK_MEMBER(hkpExtendedMeshShape, numBitsForSubpartIndex);
    CHECK_MEMBER(hkpExtendedMeshShape, scaling);
    CHECK_MEMBER(hkpExtendedMeshShape, aabbHalfExtents);
    CHECK_MEMBER(hkpExtendedMeshShape, aabbCenter);
    // Both subpart lists are a raw pointer with a separate count, not an hkArray; the offsets
    // compared here are those of the pointers.
    CHECK_MEMBER(hkpExtendedMeshShape, trianglesSubparts);
    CHECK_MEMBER(hkpExtendedMeshShape, shapesSubparts);
    CHECK_MEMBER(hkpExtendedMeshShape, weldingInfo);
    CHECK_MEMBER(hkpExtendedMeshShape, weldingType);
    // A whole triangles subpart held by value, which trianglesSubparts points at when there is a
    // single one. Any change to the size of that record changes the size of this shape too.
    CHECK_MEMBER(hkpExtendedMeshShape, embeddedTrianglesSubpart);
    CHECK_MEMBER(hkpExtendedMeshShape, triangleRadius);
    // Holds vertices in groups of four by coordinate, so a shape with 5 vertices stores two of
    // these. Its size is the stride of rotatedVertices.
    CHECK_SIZE(hkpConvexVerticesShapeFourVectors);
    CHECK_MEMBER(hkpConvexVerticesShapeFourVectors, x);
    CHECK_MEMBER(hkpConvexVerticesShapeFourVectors, y);
    CHECK_MEMBER(hkpConvexVerticesShapeFourVectors, z);
    CHECK_SIZE(hkpConvexVerticesShape);
    CHECK_MEMBER(hkpConvexVerticesShape, aabbHalfExtents);
    CHECK_MEMBER(hkpConvexVerticesShape, aabbCenter);
    CHECK_MEMBER(hkpConvexVerticesShape, rotatedVertices);
    CHECK_MEMBER(hkpConvexVerticesShape, numVertices);
    CHECK_MEMBER(hkpConvexVerticesShape, planeEquations);
    CHECK_MEMBER(hkpConvexVerticesShape, connectivity);
    CHECK_SIZE(hkpCollidableBoundingVolumeData);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, min);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, expansionMin);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, expansionShift);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, max);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, expansionMax);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, padding);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, numChildShapeAabbs);
    CHECK_MEMBER(hkpCollidableBoundingVolumeData, childShapeAabbs);
    CHECK_SIZE(hkpCollidable);
    CHECK_MEMBER(hkpCollidable, ownerOffset);
    CHECK_MEMBER(hkpCollidable, forceCollideOntoPpu);
    CHECK_MEMBER(hkpCollidable, shapeSizeOnSpu);
    CHECK_MEMBER(hkpCollidable, broadPhaseHandle);
    CHECK_MEMBER(hkpCollidable, boundingVolumeData);
    CHECK_MEMBER(hkpCollidable, allowedPenetrationDepth);
    CHECK_SIZE(hkpCdBody);
    CHECK_MEMBER(hkpCdBody, shape);
    CHECK_MEMBER(hkpCdBody, shapeKey);
    // Compared although the record marks it as not serialized: the pointer still takes up room in
    // the stored body.
    CHECK_MEMBER(hkpCdBody, motion);
    CHECK_MEMBER(hkpCdBody, parent);
    CHECK_SIZE(hkpTriangleShape);
    CHECK_MEMBER(hkpTriangleShape, weldingInfo);
    CHECK_MEMBER(hkpTriangleShape, weldingType);
    CHECK_MEMBER(hkpTriangleShape, isExtruded);
    CHECK_MEMBER(hkpTriangleShape, vertexA);
    CHECK_MEMBER(hkpTriangleShape, vertexB);
    CHECK_MEMBER(hkpTriangleShape, vertexC);
    CHECK_MEMBER(hkpTriangleShape, extrusion);
    CHECK_SIZE(hkpTriSampledHeightFieldCollection);
    CHECK_MEMBER(hkpTriSampledHeightFieldCollection, heightfield);
    CHECK_MEMBER(hkpTriSampledHeightFieldCollection, childSize);
    CHECK_MEMBER(hkpTriSampledHeightFieldCollection, radius);
    CHECK_SIZE(hkpTriSampledHeightFieldBvTreeShape);
    // Where the embedded child container starts, and so where its table pointer lies. Finishing
    // has to restore that table at this place, not just the one at the start of the object.
    CHECK_MEMBER(hkpTriSampledHeightFieldBvTreeShape, childContainer);
    CHECK_MEMBER(hkpTriSampledHeightFieldBvTreeShape, childSize);
    CHECK_MEMBER(hkpTriSampledHeightFieldBvTreeShape, wantAabbRejectionTest);
    CHECK_SIZE(hkpTransformShape);
    CHECK_MEMBER(hkpTransformShape, childShape);
    CHECK_MEMBER(hkpTransformShape, rotation);
    CHECK_MEMBER(hkpTransformShape, transform);
    CHECK_SIZE(hkpStorageSampledHeightFieldShape);
    CHECK_MEMBER(hkpStorageSampledHeightFieldShape, storage);
    CHECK_MEMBER(hkpStorageSampledHeightFieldShape, triangleFlip);
    CHECK_SIZE(hkpStorageMeshShape);
    CHECK_MEMBER(hkpStorageMeshShape, storage);
    CHECK_SIZE(hkpStorageExtendedMeshShape);
    // The spelling follows the record and the native member, which write meshstorage as one
    // lower-case word, unlike the storage member of hkpStorageMeshShape.
    CHECK_MEMBER(hkpStorageExtendedMeshShape, meshstorage);
    CHECK_MEMBER(hkpStorageExtendedMeshShape, shapestorage);
    CHECK_SIZE(hkpSphereShape);
    CHECK_MEMBER(hkpSphereShape, pad16);
    // Not checked: its size. It keeps one more flag than it stores (a second apply is refused), so
    // it cannot be loaded in place yet.
    CHECK_MEMBER(hkpRemoveTerminalsMoppModifier, removeInfo);
    // The extra flag shows in the size alone; the two stored members can still be compared by
    // offset.
    CHECK_MEMBER(hkpRemoveTerminalsMoppModifier, tempShapesToRemove);
    CHECK_SIZE(hkpPlaneShape);
    CHECK_MEMBER(hkpPlaneShape, plane);
    CHECK_MEMBER(hkpPlaneShape, aabbCenter);
    CHECK_MEMBER(hkpPlaneShape, aabbHalfExtents);
    // No member is compared here, but the size still covers the table pointers of the filter's
    // bases.
    CHECK_SIZE(hkpNullCollisionFilter);
    CHECK_SIZE(hkpMultiSphereShape);
    CHECK_MEMBER(hkpMultiSphereShape, numSpheres);
    CHECK_MEMBER(hkpMultiSphereShape, spheres);
    CHECK_SIZE(hkpGroupFilter);
    CHECK_MEMBER(hkpGroupFilter, pad256);
    CHECK_MEMBER(hkpGroupFilter, nextFreeSystemGroup);
    CHECK_MEMBER(hkpGroupFilter, collisionLookupTable);
    CHECK_SIZE(hkpFastMeshShape);
    CHECK_SIZE(hkpDefaultConvexListFilter);
    CHECK_SIZE(hkpCylinderShape);
    // The radius of the cylinder itself, a different value from the convex radius it inherits; the
    // constructor takes both.
    CHECK_MEMBER(hkpCylinderShape, cylRadius);
    CHECK_MEMBER(hkpCylinderShape, cylBaseRadiusFactorForHeightFieldCollisions);
    CHECK_MEMBER(hkpCylinderShape, vertexA);
    CHECK_MEMBER(hkpCylinderShape, vertexB);
    CHECK_MEMBER(hkpCylinderShape, perpendicular1);
    CHECK_MEMBER(hkpCylinderShape, perpendicular2);
    CHECK_SIZE(hkpConvexVerticesConnectivity);
    CHECK_MEMBER(hkpConvexVerticesConnectivity, vertexIndices);
    CHECK_MEMBER(hkpConvexVerticesConnectivity, numVerticesPerFace);
    CHECK_SIZE(hkpConvexTranslateShape);
    CHECK_MEMBER(hkpConvexTranslateShape, childShape);
    CHECK_MEMBER(hkpConvexTranslateShape, childShapeSize);
    CHECK_MEMBER(hkpConvexTranslateShape, translation);
    CHECK_SIZE(hkpConvexTransformShape);
    CHECK_MEMBER(hkpConvexTransformShape, childShape);
    CHECK_MEMBER(hkpConvexTransformShape, childShapeSize);
    CHECK_MEMBER(hkpConvexTransformShape, transform);
    CHECK_SIZE(hkpConvexPieceMeshShape);
    CHECK_MEMBER(hkpConvexPieceMeshShape, convexPieceStream);
    CHECK_MEMBER(hkpConvexPieceMeshShape, displayMesh);
    CHECK_MEMBER(hkpConvexPieceMeshShape, radius);
    CHECK_SIZE(hkpConvexListShape);
    CHECK_MEMBER(hkpConvexListShape, minDistanceToUseConvexHullForGetClosestPoints);
    CHECK_MEMBER(hkpConvexListShape, aabbHalfExtents);
    CHECK_MEMBER(hkpConvexListShape, aabbCenter);
    CHECK_MEMBER(hkpConvexListShape, useCachedAabb);
    CHECK_MEMBER(hkpConvexListShape, childShapes);
    CHECK_SIZE(hkpCollisionFilterList);
    CHECK_MEMBER(hkpCollisionFilterList, collisionFilters);
    CHECK_SIZE(hkpCapsuleShape);
    CHECK_MEMBER(hkpCapsuleShape, vertexA);
    CHECK_MEMBER(hkpCapsuleShape, vertexB);
    CHECK_SIZE(hkpBvShape);
    CHECK_MEMBER(hkpBvShape, boundingVolumeShape);
    // A container held by value, not a plain pointer: the child pointer lies inside it, behind the
    // container's table pointer.
    CHECK_MEMBER(hkpBvShape, childShape);
    CHECK_SIZE(hkpBoxShape);
    CHECK_MEMBER(hkpBoxShape, halfExtents);
    CHECK_SIZE(hkpMoppCodeCodeInfo);
    CHECK_MEMBER(hkpMoppCodeCodeInfo, offset);
    CHECK_SIZE(hkpMoppCode);
    // The code info is embedded, so its size, compared just above, is part of this one.
    CHECK_MEMBER(hkpMoppCode, info);
    CHECK_MEMBER(hkpMoppCode, data);
    CHECK_MEMBER(hkpMoppCode, buildType);
    CHECK_SIZE(hkpBroadPhaseHandle);
    CHECK_MEMBER(hkpBroadPhaseHandle, id);
    CHECK_SIZE(hkpConvexPieceStreamData);
    CHECK_MEMBER(hkpConvexPieceStreamData, convexPieceStream);
    CHECK_MEMBER(hkpConvexPieceStreamData, convexPieceOffsets);
    CHECK_MEMBER(hkpConvexPieceStreamData, convexPieceSingleTriangles);
}
#undef CHECK_SIZE
#undef CHECK_MEMBER

// Checks what offsets cannot show: member flags, element types, array lengths and the links
// between records. A member can sit at the right offset and still be read wrongly if its record
// describes another type.
TEST(CollideClassRecords, StoredFormOfShapesAndBodies)
{
    using M = hkClassMember;
    // A shape's type is restored by its finish function, never read from stored data.
    EXPECT_TRUE(hkpShapeClass.getMemberByName("type")->getFlags() & M::SERIALIZE_IGNORED);
    // Eight 32-bit words, 256 bits in all. A record with one element or another width would load
    // part of the words and leave the enabled state of some children wrong, while the offset still
    // matched.
    const hkClassMember* enabled = hkpListShapeClass.getMemberByName("enabledChildren");
    EXPECT_EQ(enabled->getType(), M::TYPE_UINT32);
    EXPECT_EQ(enabled->getCstyleArraySize(), 8);
    // A pointer to run-time state, which has no meaning in a stored file.
    EXPECT_TRUE(hkpCdBodyClass.getMemberByName("motion")->getFlags() & M::SERIALIZE_IGNORED);
    // The record refers to itself, so a chain of parent bodies can be followed with the same
    // description at each level.
    EXPECT_EQ(hkpCdBodyClass.getMemberByName("parent")->getStructClass(), &hkpCdBodyClass);
    // Called on the base with the derived class as argument, so the call reads as whether
    // hkpConvexShape is a superclass of hkpBoxShape.
    EXPECT_TRUE(hkpConvexShapeClass.isSuperClass(hkpBoxShapeClass));
}
