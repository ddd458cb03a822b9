// Reflection records of the collision classes: shapes and their parts, filters, collidables,
// broadphase handles and MOPP code. Offsets and object sizes are those of 4-byte-pointer
// programs; start-up lays every record out for this program.
#include <cstddef>
#include <cstdint>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/collide/hkpCollideFinishHooks.h"

// Arguments run name, parent record, object size, interface list, interface count, enums, enum
// count, members, member count, defaults. The counts are written by hand beside their tables, so
// adding a row means raising the count too. Parent records are passed by address only, which is
// why hkpShapeClass may be named here and defined further down.
hkClass hkpSphereRepShapeClass("hkpSphereRepShape", &hkpShapeClass, 16, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// An abstract interface with no data still occupies 4 bytes, its virtual table pointer. The
// interface count of 1 stands for that pointer, since no parent record accounts for it.
hkClass hkpShapeContainerClass("hkpShapeContainer", nullptr, 4, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);

// Rows give name, class, enum, type, element or storage type, inline array length, flags, offset
// and a last pointer left null throughout. The tables are not const, unlike the enum tables,
// because their offsets are rewritten at start-up. childShape sits at 4, behind the virtual table
// pointer inherited from hkpShapeContainer.
static hkClassMember hkpSingleShapeContainer_Members[] = {
    {"childShape", &hkpShapeClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
};
// The 8 bytes are one virtual table pointer and one shape pointer. Shapes that hold a child
// through this container embed the whole struct, so a change of size here moves the members that
// follow it in each of them.
hkClass hkpSingleShapeContainerClass("hkpSingleShapeContainer", &hkpShapeContainerClass, 8, nullptr, 0, nullptr, 0, hkpSingleShapeContainer_Members, 1, nullptr);

// Another interface of a single pointer. It has no hkReferencedObject parent, so nothing in the
// record provides reference counting.
hkClass hkpShapeCollectionFilterClass("hkpShapeCollectionFilter", nullptr, 4, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);

// The offset of 20 rather than 16 leaves room for a second virtual table pointer after the 16
// bytes of hkpShape.
static hkClassMember hkpShapeCollection_Members[] = {
    {"disableWelding", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
};
// The interface count of 1 is that second pointer: 16 + 4 = 20, plus one bool, rounded up to 24.
// Shapes derived from this record therefore place their first member at 24 or later.
hkClass hkpShapeCollectionClass("hkpShapeCollection", &hkpShapeClass, 24, nullptr, 1, nullptr, 0, hkpShapeCollection_Members, 1, nullptr);

// The first 8 bytes belong to hkReferencedObject. The type is flagged SERIALIZE_IGNORED and has no
// enum table, so stored data does not supply it and each class has to set its own when an object
// is finished after loading.
static hkClassMember hkpShape_Members[] = {
    {"userData", nullptr, nullptr, hkClassMember::TYPE_ULONG, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"type", nullptr, nullptr, hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT32, 0, hkClassMember::SERIALIZE_IGNORED, 12, nullptr},
};
// This is the root of the shape records. Its 16 bytes are where a directly derived shape starts
// its own members, unless it adds an interface pointer first.
hkClass hkpShapeClass("hkpShape", &hkReferencedObjectClass, 16, nullptr, 0, nullptr, 0, hkpShape_Members, 2, nullptr);

// The four scalars fill 16 to 29 and the bool is padded to 32, because vectors need 16-byte
// alignment. intToFloatScale and floatToIntScale convert in opposite directions, so a change to
// one has to be matched in the other.
static hkClassMember hkpSampledHeightFieldShape_Members[] = {
    {"xRes", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"zRes", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"heightCenter", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"useProjectionBasedHeight", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
    {"intToFloatScale", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"floatToIntScale", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"floatToIntOffsetFloorCorrected", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"extents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 80, nullptr},
};
// Four vectors from 32 end exactly at 96, so hkpStorageSampledHeightFieldShape can place its
// sample array there with no gap. The parent record is defined below, and only its address is
// needed here.
hkClass hkpSampledHeightFieldShapeClass("hkpSampledHeightFieldShape", &hkpHeightFieldShapeClass, 96, nullptr, 0, nullptr, 0, hkpSampledHeightFieldShape_Members, 8, nullptr);

// The ray filter interfaces have records of their own because other records point to them:
// hkpShapeRayCastInput names this one as the class of its filter pointer.
hkClass hkpRayShapeCollectionFilterClass("hkpRayShapeCollectionFilter", nullptr, 4, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);

hkClass hkpRayCollidableFilterClass("hkpRayCollidableFilter", nullptr, 4, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);

// No member is declared, so the size equals that of hkpShape. The record still matters, as it lets
// an object be identified by its own class name rather than its parent's.
hkClass hkpPhantomCallbackShapeClass("hkpPhantomCallbackShape", &hkpShapeClass, 16, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// It adds no data and serves as the common parent of the sampled height field and the plane, both
// of which start their members at 16.
hkClass hkpHeightFieldShapeClass("hkpHeightFieldShape", &hkpShapeClass, 16, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// Items pair a number with a name. The numbers are the values code compares with, while the names
// are what a text form can use, so neither may be changed alone.
static const hkClassEnum::Item hkpConvexShape_WeldResult_Items[] = {{0, "WELD_RESULT_REJECT_CONTACT_POINT"}, {1, "WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED"}, {2, "WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED"}};
// Enum tables are not marked static, as member tables elsewhere in this list take the address of
// their entries, in two cases before the table is defined. That works only with an earlier extern
// declaration, since a const object at namespace scope would otherwise be private to this unit.
const hkClassEnum hkpConvexShape_Enums[] = {
    {"WeldResult", hkpConvexShape_WeldResult_Items, 3, nullptr, 0},
};
// The radius directly follows the 16 bytes of the parent and ends at 20. Convex shapes with small
// members can therefore begin at 20, while those starting with a vector begin at 32.
static hkClassMember hkpConvexShape_Members[] = {
    {"radius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
};
// The WeldResult enum is attached to the class although no member uses it. The parent is
// hkpSphereRepShape, which adds nothing, so the offsets match those of a class derived straight
// from hkpShape.
hkClass hkpConvexShapeClass("hkpConvexShape", &hkpSphereRepShapeClass, 20, nullptr, 0, hkpConvexShape_Enums, 1, hkpConvexShape_Members, 1, nullptr);

// These values repeat ConvexListCollisionType from hkpGroupFilter.h by hand. A value added to or
// renumbered in the header has to be changed here as well, or names and numbers drift apart.
static const hkClassEnum::Item hkpConvexListFilter_ConvexListCollisionType_Items[] = {{0, "TREAT_CONVEX_LIST_AS_NORMAL"}, {1, "TREAT_CONVEX_LIST_AS_LIST"}, {2, "TREAT_CONVEX_LIST_AS_CONVEX"}};
const hkClassEnum hkpConvexListFilter_Enums[] = {
    {"ConvexListCollisionType", hkpConvexListFilter_ConvexListCollisionType_Items, 3, nullptr, 0},
};
// The size of 8 is just the hkReferencedObject part. No interface pointer is counted, because the
// virtual functions use the table pointer the base already has.
hkClass hkpConvexListFilterClass("hkpConvexListFilter", &hkReferencedObjectClass, 8, nullptr, 0, hkpConvexListFilter_Enums, 1, nullptr, 0, nullptr);

// The numbers are written to stored filters through the type member, so existing ones must stay as
// they are and new kinds belong at the end. The group filter's constructors rely on
// HK_FILTER_GROUP, which is 2 here.
static const hkClassEnum::Item hkpCollisionFilter_hkpFilterType_Items[] = {{0, "HK_FILTER_UNKNOWN"}, {1, "HK_FILTER_NULL"}, {2, "HK_FILTER_GROUP"}, {3, "HK_FILTER_LIST"}, {4, "HK_FILTER_CUSTOM"}, {5, "HK_FILTER_PAIR"}, {6, "HK_FILTER_CONSTRAINT"}};
const hkClassEnum hkpCollisionFilter_Enums[] = {
    {"hkpFilterType", hkpCollisionFilter_hkpFilterType_Items, 7, nullptr, 0},
};
// Offsets start at 24: 8 bytes of hkReferencedObject plus four interface pointers of 4 bytes.
// prepad takes two words (24 to 32), type one word, and postpad three words (36 to 48), which
// rounds the object to a multiple of 16.
static hkClassMember hkpCollisionFilter_Members[] = {
    {"prepad", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 2, 0, 24, nullptr},
    {"type", nullptr, &hkpCollisionFilter_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT32, 0, 0, 32, nullptr},
    {"postpad", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 3, 0, 36, nullptr},
};
// The interface count of 4 is what explains the gap between the base size of 8 and the first
// member at 24. Derived filters start at 48, so resizing either pad shifts the stored layout of
// the group filter and the filter list.
hkClass hkpCollisionFilterClass("hkpCollisionFilter", &hkReferencedObjectClass, 48, nullptr, 4, hkpCollisionFilter_Enums, 1, hkpCollisionFilter_Members, 3, nullptr);

// This interface covers the test between two whole collidables, the simplest of the
// isCollisionEnabled overloads a collision filter overrides.
hkClass hkpCollidableCollidableFilterClass("hkpCollidableCollidableFilter", nullptr, 4, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);

// The common parent of the bounding volume tree shapes. It declares no data, so the MOPP base and
// the height field tree both begin at 16.
hkClass hkpBvTreeShapeClass("hkpBvTreeShape", &hkpShapeClass, 16, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// Only code is serialized. moppData, moppDataSize and codeInfoCopy are flagged as ignored, so
// their values after loading have to be derived again from the code object before the tree is
// used. The vector is moved from 28 to 32 for alignment.
static hkClassMember hkMoppBvTreeShapeBase_Members[] = {
    {"code", &hkpMoppCodeClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"moppData", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 20, nullptr},
    {"moppDataSize", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 24, nullptr},
    {"codeInfoCopy", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 32, nullptr},
};
// The vector ends at 48, which is also the size. Because it forces 16-byte alignment on the class,
// any derived shape is rounded to a multiple of 16 too.
hkClass hkMoppBvTreeShapeBaseClass("hkMoppBvTreeShapeBase", &hkpBvTreeShapeClass, 48, nullptr, 0, nullptr, 0, hkMoppBvTreeShapeBase_Members, 4, nullptr);

// child is an embedded hkpSingleShapeContainer, not a pointer, and so takes 8 bytes from 48 to 56.
// The shape pointer itself lies 4 bytes into it, at 52. childSize is not serialized.
static hkClassMember hkpMoppBvTreeShape_Members[] = {
    {"child", &hkpSingleShapeContainerClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"childSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 56, nullptr},
};
// Data ends at 60 and is rounded up to 64, as the inherited vector requires 16-byte alignment.
hkClass hkpMoppBvTreeShapeClass("hkpMoppBvTreeShape", &hkMoppBvTreeShapeBaseClass, 64, nullptr, 0, nullptr, 0, hkpMoppBvTreeShape_Members, 2, nullptr);

// The values are not consecutive: 1 to 3 are unused and WELDING_TYPE_NONE is 6. Look items up by
// value, not by position, since the item at index 1 has the value 4.
static const hkClassEnum::Item hkpWeldingUtility_WeldingType_Items[] = {{0, "WELDING_TYPE_ANTICLOCKWISE"}, {4, "WELDING_TYPE_CLOCKWISE"}, {5, "WELDING_TYPE_TWO_SIDED"}, {6, "WELDING_TYPE_NONE"}};
// Items are not in order of value: ACCEPT_0 is 1 and comes before SNAP_0, which is 0. Using a
// value as an index would give the wrong name, for example ACCEPT_0 for 0.
static const hkClassEnum::Item hkpWeldingUtility_SectorType_Items[] = {{1, "ACCEPT_0"}, {0, "SNAP_0"}, {2, "REJECT"}, {4, "SNAP_1"}, {3, "ACCEPT_1"}};
// A lone item used as a named constant, not a choice between states.
static const hkClassEnum::Item hkpWeldingUtility_NumAngles_Items[] = {{31, "NUM_ANGLES"}};
// The position in this table is part of the contract: members storing a welding type point to
// entry 0. Putting a new enum in front of it would silently give those members the wrong names.
const hkClassEnum hkpWeldingUtility_Enums[] = {
    {"WeldingType", hkpWeldingUtility_WeldingType_Items, 4, nullptr, 0},
    {"SectorType", hkpWeldingUtility_SectorType_Items, 5, nullptr, 0},
    {"NumAngles", hkpWeldingUtility_NumAngles_Items, 1, nullptr, 0},
};
// The class has no data and exists here to carry its enums. Its size is 1 because C++ gives even
// an empty class at least one byte.
hkClass hkpWeldingUtilityClass("hkpWeldingUtility", nullptr, 1, nullptr, 0, hkpWeldingUtility_Enums, 3, nullptr, 0, nullptr);

// Members are packed behind the 4-byte id of the parent: two bytes, a 16-bit value and a 32-bit
// word, with no padding. The filter info has the width calcFilterInfo returns; for example, layer
// 3, system group 1, sub-system 2 and excluded sub-system 5 give 0x11443.
static hkClassMember hkpTypedBroadPhaseHandle_Members[] = {
    {"type", nullptr, nullptr, hkClassMember::TYPE_INT8, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"ownerOffset", nullptr, nullptr, hkClassMember::TYPE_INT8, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 5, nullptr},
    {"objectQualityType", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 6, nullptr},
    {"collisionFilterInfo", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
};
// At 12 bytes the handle fits in hkpCollidable between offsets 20 and 32. ownerOffset is left out
// of stored data, so it must be set again once the handle has its place in an owner.
hkClass hkpTypedBroadPhaseHandleClass("hkpTypedBroadPhaseHandle", &hkpBroadPhaseHandleClass, 12, nullptr, 0, nullptr, 0, hkpTypedBroadPhaseHandle_Members, 4, nullptr);

// The 16-bit weldingInfo ends at 14, and the 4-byte alignment of the integers rounds the element
// to 16.
static hkClassMember hkpSimpleMeshShapeTriangle_Members[] = {
    {"a", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"b", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"c", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"weldingInfo", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
};
// The size is also the stride between elements of the triangles array in hkpSimpleMeshShape, so it
// must include the two bytes of tail padding.
hkClass hkpSimpleMeshShapeTriangleClass("hkpSimpleMeshShapeTriangle", nullptr, 16, nullptr, 0, nullptr, 0, hkpSimpleMeshShapeTriangle_Members, 4, nullptr);

// Each array header takes 12 bytes (pointer, size, capacity), which gives 24, 36 and 48, then 60
// for the radius. The welding type is an enum stored in a single byte, as its second type says.
static hkClassMember hkpSimpleMeshShape_Members[] = {
    {"vertices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_VECTOR4, 0, 0, 24, nullptr},
    {"triangles", &hkpSimpleMeshShapeTriangleClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 36, nullptr},
    {"materialIndices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT8, 0, 0, 48, nullptr},
    {"radius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 60, nullptr},
    {"weldingType", nullptr, &hkpWeldingUtility_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 64, nullptr},
};
// A defaults block starts with one offset per declared member, in the order of the member table,
// followed by the values themselves. The array length must equal the member count passed to the
// class, here 5.
struct hkpSimpleMeshShape_DefaultsBlock {
    int32_t offsets[5];
    uint8_t weldingType;
};
// An entry of -1 means that the member has no default. Only the fifth member, weldingType, has
// one: its offset is 5 x 4 = 20, and the byte found there is 6, WELDING_TYPE_NONE. offsetof keeps
// the entry right if the compiler pads the block.
static const hkpSimpleMeshShape_DefaultsBlock hkpSimpleMeshShape_Defaults = {{-1, -1, -1, -1, int32_t(offsetof(hkpSimpleMeshShape_DefaultsBlock, weldingType))}, 6};
// The last argument connects the defaults block. Data ends at 65 and is rounded to 68, as nothing
// in the class needs more than 4-byte alignment in this layout.
hkClass hkpSimpleMeshShapeClass("hkpSimpleMeshShape", &hkpShapeCollectionClass, 68, nullptr, 0, nullptr, 0, hkpSimpleMeshShape_Members, 5, &hkpSimpleMeshShape_Defaults);

// filterInfo and the filter pointer work together: the group filter receives this input in its
// overload for rays against the children of a shape container.
static hkClassMember hkpShapeRayCastInput_Members[] = {
    {"from", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"to", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"filterInfo", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"rayShapeCollectionFilter", &hkpRayShapeCollectionFilterClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 36, nullptr},
};
// Members end at 40, and the two vectors raise the size to 48. The struct has no parent and no
// interface, so its first member really is at offset 0.
hkClass hkpShapeRayCastInputClass("hkpShapeRayCastInput", nullptr, 48, nullptr, 0, nullptr, 0, hkpShapeRayCastInput_Members, 4, nullptr);

// The points are two full vectors, so an element takes 32 bytes and an array of them stays 16-byte
// aligned without padding.
static hkClassMember hkpMultiRayShapeRay_Members[] = {
    {"start", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"end", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
};
hkClass hkpMultiRayShapeRayClass("hkpMultiRayShapeRay", nullptr, 32, nullptr, 0, nullptr, 0, hkpMultiRayShapeRay_Members, 2, nullptr);

// The rays lie in an array outside the object, so the shape needs no 16-byte alignment itself: 12
// bytes of header from 16, then the distance at 28.
static hkClassMember hkpMultiRayShape_Members[] = {
    {"rays", &hkpMultiRayShapeRayClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"rayPenetrationDistance", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
};
hkClass hkpMultiRayShapeClass("hkpMultiRayShape", &hkpShapeClass, 32, nullptr, 0, nullptr, 0, hkpMultiRayShape_Members, 2, nullptr);

// The four base pointers are flagged as ignored, while strides, counts and striding types are
// kept. A loaded subpart thus knows the shape of its buffers but not where they are, and the
// pointers have to be set before any triangle is read. The two one-byte enums at 16 and 17 are
// followed by padding up to 20.
static hkClassMember hkpMeshShapeSubpart_Members[] = {
    {"vertexBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 0, nullptr},
    {"vertexStriding", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"numVertices", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"indexBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 12, nullptr},
    {"stridingType", nullptr, &hkpMeshShape_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 16, nullptr},
    {"materialIndexStridingType", nullptr, &hkpMeshShape_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 17, nullptr},
    {"indexStriding", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"flipAlternateTriangles", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"numTriangles", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
    {"materialIndexBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 32, nullptr},
    {"materialIndexStriding", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 36, nullptr},
    {"materialBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 40, nullptr},
    {"materialStriding", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 44, nullptr},
    {"numMaterials", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"triangleOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 52, nullptr},
};
// Fifteen offsets for fifteen members; inserting a member above means inserting an entry at the
// same position here.
struct hkpMeshShapeSubpart_DefaultsBlock {
    int32_t offsets[15];
    int32_t triangleOffset;
};
// The two kinds of -1 differ in meaning. Within the braces it marks a member without a default,
// while the last one is the default value of triangleOffset, found at 15 x 4 = 60 in the block.
static const hkpMeshShapeSubpart_DefaultsBlock hkpMeshShapeSubpart_Defaults = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, int32_t(offsetof(hkpMeshShapeSubpart_DefaultsBlock, triangleOffset))}, -1};
// The size of 56 is the step between entries of the subparts array in hkpMeshShape.
hkClass hkpMeshShapeSubpartClass("hkpMeshShapeSubpart", nullptr, 56, nullptr, 0, nullptr, 0, hkpMeshShapeSubpart_Members, 15, &hkpMeshShapeSubpart_Defaults);

// INDICES_INVALID is 0, so a zeroed subpart does not pass for one with valid indices.
// INDICES_MAX_ID marks the end of the range and is not a format.
static const hkClassEnum::Item hkpMeshShape_IndexStridingType_Items[] = {{0, "INDICES_INVALID"}, {1, "INDICES_INT16"}, {2, "INDICES_INT32"}, {3, "INDICES_MAX_ID"}};
// The numbering differs from that of the vertex indices: 1 is an 8-bit index here but a 16-bit one
// there, and 2 is 16-bit here but 32-bit there. A value must not be carried from one enum to the
// other.
static const hkClassEnum::Item hkpMeshShape_MaterialIndexStridingType_Items[] = {{0, "MATERIAL_INDICES_INVALID"}, {1, "MATERIAL_INDICES_INT8"}, {2, "MATERIAL_INDICES_INT16"}, {3, "MATERIAL_INDICES_MAX_ID"}};
// The subpart members above take the address of an entry before this definition. The address is
// fixed at link time, so the order causes no trouble, but entries must keep their positions.
const hkClassEnum hkpMeshShape_Enums[] = {
    {"IndexStridingType", hkpMeshShape_IndexStridingType_Items, 4, nullptr, 0},
    {"MaterialIndexStridingType", hkpMeshShape_MaterialIndexStridingType_Items, 4, nullptr, 0},
};
// Scaling is moved from 24 to 32 for alignment. After it come the integer at 48, two 12-byte
// arrays at 52 and 64, the one-byte welding type at 76 and the radius at 80. The pad of three
// words fills 84 to 96.
static hkClassMember hkpMeshShape_Members[] = {
    {"scaling", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"numBitsForSubpartIndex", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"subparts", &hkpMeshShapeSubpartClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 52, nullptr},
    {"weldingInfo", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 64, nullptr},
    {"weldingType", nullptr, &hkpWeldingUtility_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 76, nullptr},
    {"radius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 80, nullptr},
    {"pad", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 3, 0, 84, nullptr},
};
// Seven offsets, one per member, with pad counted as a member like any other.
struct hkpMeshShape_DefaultsBlock {
    int32_t offsets[7];
    uint8_t weldingType;
};
// weldingType is the fifth of seven members, so the fifth entry holds its place, 7 x 4 = 28, and
// the two members after it have -1. The value 6 is WELDING_TYPE_NONE, as in the simple mesh.
static const hkpMeshShape_DefaultsBlock hkpMeshShape_Defaults = {{-1, -1, -1, -1, int32_t(offsetof(hkpMeshShape_DefaultsBlock, weldingType)), -1, -1}, 6};
// Derived meshes continue at 96. hkpStorageMeshShape puts its array there and hkpFastMeshShape
// adds nothing, so growing this class would move the stored data of both.
hkClass hkpMeshShapeClass("hkpMeshShape", &hkpShapeCollectionClass, 96, nullptr, 0, hkpMeshShape_Enums, 2, hkpMeshShape_Members, 7, &hkpMeshShape_Defaults);

// A material consists of a filter info word alone, and so has the width of the 32-bit entries in
// the materials arrays of the storage classes.
static hkClassMember hkpMeshMaterial_Members[] = {
    {"filterInfo", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
};
hkClass hkpMeshMaterialClass("hkpMeshMaterial", nullptr, 4, nullptr, 0, nullptr, 0, hkpMeshMaterial_Members, 1, nullptr);

// ALIGN_16 on the first member asks for 16-byte alignment of the whole entry. With 4-byte pointers
// the four fields fill 16 bytes anyway. With 8-byte pointers they need 20, which rounds to 32 with
// the flag but only to 24 without it.
static hkClassMember hkpListShapeChildInfo_Members[] = {
    {"shape", &hkpShapeClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, hkClassMember::ALIGN_16, 0, nullptr},
    {"collisionFilterInfo", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"shapeSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 8, nullptr},
    {"numChildShapes", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
};
// The size is the array stride in hkpListShape. An entry can carry its own filter info, so
// children of one list need not be filtered alike.
hkClass hkpListShapeChildInfoClass("hkpListShapeChildInfo", nullptr, 16, nullptr, 0, nullptr, 0, hkpListShapeChildInfo_Members, 4, nullptr);

// The array header ends at 36 and the vectors begin at 48. enabledChildren is an inline array of
// eight words, 8 x 32 = 256 bits, held in the object itself and not reached through a pointer.
static hkClassMember hkpListShape_Members[] = {
    {"childInfo", &hkpListShapeChildInfoClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"aabbHalfExtents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"aabbCenter", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"enabledChildren", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 8, 0, 80, nullptr},
};
// The eight words run from 80 to 112, already a multiple of 16. The class derives from
// hkpShapeCollection and so carries its container interface as well.
hkClass hkpListShapeClass("hkpListShape", &hkpShapeCollectionClass, 112, nullptr, 0, nullptr, 0, hkpListShape_Members, 4, nullptr);

// type points to entry 2 of the enum table, SubpartType, and tells the triangle kind from the
// shape kind. Strides and counts are 16 bits wide here, narrower than the 32-bit ones in
// hkpMeshShapeSubpart, so larger values do not fit.
static hkClassMember hkpExtendedMeshShapeSubpart_Members[] = {
    {"type", nullptr, &hkpExtendedMeshShape_Enums[2], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 0, nullptr},
    {"materialIndexStridingType", nullptr, &hkpExtendedMeshShape_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 1, nullptr},
    {"materialStriding", nullptr, nullptr, hkClassMember::TYPE_INT16, hkClassMember::TYPE_VOID, 0, 0, 2, nullptr},
    {"materialIndexBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 4, nullptr},
    {"materialIndexStriding", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"numMaterials", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 10, nullptr},
    {"materialBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 12, nullptr},
};
// The common head of both subpart kinds is 16 bytes with no padding, and has neither parent nor
// virtual table pointer. Both derived records start their own members at 16.
hkClass hkpExtendedMeshShapeSubpartClass("hkpExtendedMeshShapeSubpart", nullptr, 16, nullptr, 0, nullptr, 0, hkpExtendedMeshShapeSubpart_Members, 7, nullptr);

// vertexBase and indexBase are ignored by serialization, as are the two material pointers
// inherited from the head, so all four need setting after loading. extrusion falls on 32 without
// padding, and the two single bytes at 56 and 57 are padded to 60.
static hkClassMember hkpExtendedMeshShapeTrianglesSubpart_Members[] = {
    {"numTriangleShapes", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"vertexBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 20, nullptr},
    {"vertexStriding", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"numVertices", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
    {"extrusion", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"indexBase", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 48, nullptr},
    {"indexStriding", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 52, nullptr},
    {"stridingType", nullptr, &hkpExtendedMeshShape_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 56, nullptr},
    {"flipAlternateTriangles", nullptr, nullptr, hkClassMember::TYPE_INT8, hkClassMember::TYPE_VOID, 0, 0, 57, nullptr},
    {"triangleOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 60, nullptr},
};
// Only the ten members declared by this class are listed. Members of the parent do not count here,
// so the index starts again at 0 with numTriangleShapes.
struct hkpExtendedMeshShapeTrianglesSubpart_DefaultsBlock {
    int32_t offsets[10];
    int32_t triangleOffset;
};
// triangleOffset is the tenth member, its value lies at 10 x 4 = 40 in the block, and the value is
// -1. The other nine entries are markers for no default.
static const hkpExtendedMeshShapeTrianglesSubpart_DefaultsBlock hkpExtendedMeshShapeTrianglesSubpart_Defaults = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, int32_t(offsetof(hkpExtendedMeshShapeTrianglesSubpart_DefaultsBlock, triangleOffset))}, -1};
// The size of 64 is used twice by hkpExtendedMeshShape: as the stride of trianglesSubparts and as
// the room for the embedded subpart between 112 and 176.
hkClass hkpExtendedMeshShapeTrianglesSubpartClass("hkpExtendedMeshShapeTrianglesSubpart", &hkpExtendedMeshShapeSubpartClass, 64, nullptr, 0, nullptr, 0, hkpExtendedMeshShapeTrianglesSubpart_Members, 10, &hkpExtendedMeshShapeTrianglesSubpart_Defaults);

// A simple array has just a pointer and a count, 8 bytes and no capacity, so childShapes ends at
// 24. Two flags follow, saying whether an offset and a rotation are set, and the quaternion is
// moved up to 32.
static hkClassMember hkpExtendedMeshShapeShapesSubpart_Members[] = {
    {"childShapes", &hkpConvexShapeClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_POINTER, 0, 0, 16, nullptr},
    {"offsetSet", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"rotationSet", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 25, nullptr},
    {"rotation", nullptr, nullptr, hkClassMember::TYPE_QUATERNION, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"translation", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
};
// Both subpart kinds come to 64 bytes, but their contents after the first 16 differ, so equal size
// does not make them interchangeable.
hkClass hkpExtendedMeshShapeShapesSubpartClass("hkpExtendedMeshShapeShapesSubpart", &hkpExtendedMeshShapeSubpartClass, 64, nullptr, 0, nullptr, 0, hkpExtendedMeshShapeShapesSubpart_Members, 5, nullptr);

// These items repeat those of hkpMeshShape under a separate table. The two sets must be changed
// together if they are to stay in step.
static const hkClassEnum::Item hkpExtendedMeshShape_IndexStridingType_Items[] = {{0, "INDICES_INVALID"}, {1, "INDICES_INT16"}, {2, "INDICES_INT32"}, {3, "INDICES_MAX_ID"}};
static const hkClassEnum::Item hkpExtendedMeshShape_MaterialIndexStridingType_Items[] = {{0, "MATERIAL_INDICES_INVALID"}, {1, "MATERIAL_INDICES_INT8"}, {2, "MATERIAL_INDICES_INT16"}, {3, "MATERIAL_INDICES_MAX_ID"}};
static const hkClassEnum::Item hkpExtendedMeshShape_SubpartType_Items[] = {{0, "SUBPART_TRIANGLES"}, {1, "SUBPART_SHAPE"}};
// Entry 2 is addressed by the type member of the subparts and entry 0 by the striding types, so
// new enums belong at the end.
const hkClassEnum hkpExtendedMeshShape_Enums[] = {
    {"IndexStridingType", hkpExtendedMeshShape_IndexStridingType_Items, 4, nullptr, 0},
    {"MaterialIndexStridingType", hkpExtendedMeshShape_MaterialIndexStridingType_Items, 4, nullptr, 0},
    {"SubpartType", hkpExtendedMeshShape_SubpartType_Items, 2, nullptr, 0},
};
// The 64-byte embeddedTrianglesSubpart is part of the object, while trianglesSubparts points to
// subparts elsewhere. A pointer to the embedded one becomes stale when the mesh itself is moved or
// copied. pad16 fills the last 12 bytes, 180 to 192.
static hkClassMember hkpExtendedMeshShape_Members[] = {
    {"numBitsForSubpartIndex", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"scaling", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"aabbHalfExtents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"aabbCenter", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"trianglesSubparts", &hkpExtendedMeshShapeTrianglesSubpartClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 80, nullptr},
    {"shapesSubparts", &hkpExtendedMeshShapeShapesSubpartClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 88, nullptr},
    {"weldingInfo", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 96, nullptr},
    {"weldingType", nullptr, &hkpWeldingUtility_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 108, nullptr},
    {"embeddedTrianglesSubpart", &hkpExtendedMeshShapeTrianglesSubpartClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 112, nullptr},
    {"triangleRadius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 176, nullptr},
    {"pad16", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 3, hkClassMember::SERIALIZE_IGNORED, 180, nullptr},
};
// Eleven offsets precede the value, matching the eleven members, with the embedded subpart counted
// as one.
struct hkpExtendedMeshShape_DefaultsBlock {
    int32_t offsets[11];
    uint8_t weldingType;
};
// The eighth entry belongs to weldingType and holds 11 x 4 = 44; the byte there is 6,
// WELDING_TYPE_NONE. The default of the embedded subpart's triangleOffset is not repeated here but
// lies in that subpart's own block.
static const hkpExtendedMeshShape_DefaultsBlock hkpExtendedMeshShape_Defaults = {{-1, -1, -1, -1, -1, -1, -1, int32_t(offsetof(hkpExtendedMeshShape_DefaultsBlock, weldingType)), -1, -1, -1}, 6};
// Three enums and eleven members are attached. The storage variant continues at 192, straight
// after pad16.
hkClass hkpExtendedMeshShapeClass("hkpExtendedMeshShape", &hkpShapeCollectionClass, 192, nullptr, 0, hkpExtendedMeshShape_Enums, 3, hkpExtendedMeshShape_Members, 11, &hkpExtendedMeshShape_Defaults);

// Three vectors make 48 bytes, or twelve floats, which is the room four points of three
// coordinates need.
static hkClassMember hkpConvexVerticesShapeFourVectors_Members[] = {
    {"x", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"y", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"z", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpConvexVerticesShapeFourVectorsClass("hkpConvexVerticesShapeFourVectors", nullptr, 48, nullptr, 0, nullptr, 0, hkpConvexVerticesShapeFourVectors_Members, 3, nullptr);

// rotatedVertices counts blocks of four points, not points, so numVertices has to be stored too.
// Five vertices take two blocks, and the last three places of the second are not vertices of their
// own. connectivity points to a separate object, whose record is defined further down.
static hkClassMember hkpConvexVerticesShape_Members[] = {
    {"aabbHalfExtents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"aabbCenter", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"rotatedVertices", &hkpConvexVerticesShapeFourVectorsClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 64, nullptr},
    {"numVertices", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 76, nullptr},
    {"planeEquations", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_VECTOR4, 0, 0, 80, nullptr},
    {"connectivity", &hkpConvexVerticesConnectivityClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 92, nullptr},
};
// Everything from 32 on is packed to 96: two vectors, an array, a count, another array and a
// pointer.
hkClass hkpConvexVerticesShapeClass("hkpConvexVerticesShape", &hkpConvexShapeClass, 96, nullptr, 0, nullptr, 0, hkpConvexVerticesShape_Members, 6, nullptr);

// The bounds form two halves of 16 bytes: three 32-bit words, three expansion bytes and one more
// byte. That last byte is the shift in the first half and padding in the second, so max mirrors
// min at a distance of 16. The child bounds lie outside the struct, with a 16-bit count, so at
// most 65535 of them.
static hkClassMember hkpCollidableBoundingVolumeData_Members[] = {
    {"min", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 3, 0, 0, nullptr},
    {"expansionMin", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 3, 0, 12, nullptr},
    {"expansionShift", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 15, nullptr},
    {"max", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 3, 0, 16, nullptr},
    {"expansionMax", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 3, 0, 28, nullptr},
    {"padding", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 31, nullptr},
    {"numChildShapeAabbs", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"childShapeAabbs", &hkAabbUint32Class, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 36, nullptr},
};
// At 40 bytes the struct fills 32 to 72 in hkpCollidable. Its pointer makes the size depend on the
// platform, which then moves the member behind it.
hkClass hkpCollidableBoundingVolumeDataClass("hkpCollidableBoundingVolumeData", nullptr, 40, nullptr, 0, nullptr, 0, hkpCollidableBoundingVolumeData_Members, 8, nullptr);

// The values are single bits to be combined: a user request together with a modifier request is 1
// | 4 = 5, which has no name of its own. A further reason would have to use the next free bit, 8.
static const hkClassEnum::Item hkpCollidable_ForceCollideOntoPpuReasons_Items[] = {{1, "FORCE_PPU_USER_REQUEST"}, {2, "FORCE_PPU_SHAPE_REQUEST"}, {4, "FORCE_PPU_MODIFIER_REQUEST"}};
const hkClassEnum hkpCollidable_Enums[] = {
    {"ForceCollideOntoPpuReasons", hkpCollidable_ForceCollideOntoPpuReasons_Items, 3, nullptr, 0},
};
// forceCollideOntoPpu is declared as a plain byte, not as an enum, because it can hold a
// combination of reasons. ownerOffset and shapeSizeOnSpu are not serialized. Handle and bounding
// data are embedded, so their sizes of 12 and 40 fix the offsets 32 and 72.
static hkClassMember hkpCollidable_Members[] = {
    {"ownerOffset", nullptr, nullptr, hkClassMember::TYPE_INT8, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 16, nullptr},
    {"forceCollideOntoPpu", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 17, nullptr},
    {"shapeSizeOnSpu", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 18, nullptr},
    {"broadPhaseHandle", &hkpTypedBroadPhaseHandleClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"boundingVolumeData", &hkpCollidableBoundingVolumeDataClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"allowedPenetrationDepth", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 72, nullptr},
};
// There is no padding at the end: 72 + 4 = 76, where hkpLinkedCollidable goes on. The parent
// record is defined just below.
hkClass hkpCollidableClass("hkpCollidable", &hkpCdBodyClass, 76, nullptr, 0, hkpCollidable_Enums, 1, hkpCollidable_Members, 6, nullptr);

// parent points to the same class, which makes bodies a chain: the group filter follows it from a
// child body to the root collidable. motion is not serialized and has to be set again after
// loading.
static hkClassMember hkpCdBody_Members[] = {
    {"shape", &hkpShapeClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 0, nullptr},
    {"shapeKey", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"motion", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 8, nullptr},
    {"parent", &hkpCdBodyClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 12, nullptr},
};
// It has no virtual table pointer, so shape is at offset 0. The member table above already uses
// this record's address, which is valid before the record is constructed.
hkClass hkpCdBodyClass("hkpCdBody", nullptr, 16, nullptr, 0, nullptr, 0, hkpCdBody_Members, 4, nullptr);

// Four small members fill the gap between the radius, which ends at 20, and the first vector at
// 32: two bytes of info, then one byte each for welding type and extrusion flag, with padding from
// 24.
static hkClassMember hkpTriangleShape_Members[] = {
    {"weldingInfo", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"weldingType", nullptr, &hkpWeldingUtility_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 22, nullptr},
    {"isExtruded", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 23, nullptr},
    {"vertexA", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"vertexB", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"vertexC", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"extrusion", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 80, nullptr},
};
// One offset for each of the seven members, then a single byte of value.
struct hkpTriangleShape_DefaultsBlock {
    int32_t offsets[7];
    uint8_t weldingType;
};
// weldingType is second in the member table, so its entry is second here, with 7 x 4 = 28.
// Reordering the members without this list would give the default to another one.
static const hkpTriangleShape_DefaultsBlock hkpTriangleShape_Defaults = {{-1, int32_t(offsetof(hkpTriangleShape_DefaultsBlock, weldingType)), -1, -1, -1, -1, -1}, 6};
hkClass hkpTriangleShapeClass("hkpTriangleShape", &hkpConvexShapeClass, 96, nullptr, 0, nullptr, 0, hkpTriangleShape_Members, 7, &hkpTriangleShape_Defaults);

// Its triangles come from the height field it points to, so the collection holds no vertices
// itself and depends on that object staying alive. childSize is left out of stored data.
static hkClassMember hkpTriSampledHeightFieldCollection_Members[] = {
    {"heightfield", &hkpSampledHeightFieldShapeClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"childSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 28, nullptr},
    {"radius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpTriSampledHeightFieldCollectionClass("hkpTriSampledHeightFieldCollection", &hkpShapeCollectionClass, 36, nullptr, 0, nullptr, 0, hkpTriSampledHeightFieldCollection_Members, 3, nullptr);

// The container is embedded at 16 and takes 8 bytes, so childSize lands at 24 and the flag at 28.
// The flag is serialized, unlike the size.
static hkClassMember hkpTriSampledHeightFieldBvTreeShape_Members[] = {
    {"childContainer", &hkpSingleShapeContainerClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"childSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 24, nullptr},
    {"wantAabbRejectionTest", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
};
// With no vector in the class, the size is rounded from 29 to 32 by 4-byte alignment.
hkClass hkpTriSampledHeightFieldBvTreeShapeClass("hkpTriSampledHeightFieldBvTreeShape", &hkpBvTreeShapeClass, 32, nullptr, 0, nullptr, 0, hkpTriSampledHeightFieldBvTreeShape_Members, 3, nullptr);

// The rotation is kept as a quaternion beside a full transform, which has a rotation of its own.
// Code that changes one has to bring the other into line.
static hkClassMember hkpTransformShape_Members[] = {
    {"childShape", &hkpSingleShapeContainerClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"rotation", nullptr, nullptr, hkClassMember::TYPE_QUATERNION, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"transform", nullptr, nullptr, hkClassMember::TYPE_TRANSFORM, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
};
// A transform is four vectors, so 48 + 64 = 112. The parent is hkpShape and not hkpConvexShape, so
// there is no radius and the child container begins at 16.
hkClass hkpTransformShapeClass("hkpTransformShape", &hkpShapeClass, 112, nullptr, 0, nullptr, 0, hkpTransformShape_Members, 3, nullptr);

// The heights are held as an array of reals that belongs to the shape and is serialized with it,
// which the parent class has no room for.
static hkClassMember hkpStorageSampledHeightFieldShape_Members[] = {
    {"storage", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_REAL, 0, 0, 96, nullptr},
    {"triangleFlip", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 108, nullptr},
};
hkClass hkpStorageSampledHeightFieldShapeClass("hkpStorageSampledHeightFieldShape", &hkpSampledHeightFieldShapeClass, 112, nullptr, 0, nullptr, 0, hkpStorageSampledHeightFieldShape_Members, 2, nullptr);

// Vertices are single reals here, so the array's count is in floats and not in points. Indices
// have one array for 16 bits and one for 32, as do material indices for 8 and 16, since an array
// has a fixed element type. materialIndices16 comes after materials, not beside its 8-bit partner.
static hkClassMember hkpStorageMeshShapeSubpartStorage_Members[] = {
    {"vertices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_REAL, 0, 0, 8, nullptr},
    {"indices16", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 20, nullptr},
    {"indices32", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 32, nullptr},
    {"materialIndices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT8, 0, 0, 44, nullptr},
    {"materials", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 56, nullptr},
    {"materialIndices16", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 68, nullptr},
};
// These are the serialized buffers for a mesh whose subparts have base pointers that are not
// stored. Resizing an array may move its data and leave such a pointer stale.
hkClass hkpStorageMeshShapeSubpartStorageClass("hkpStorageMeshShapeSubpartStorage", &hkReferencedObjectClass, 80, nullptr, 0, nullptr, 0, hkpStorageMeshShapeSubpartStorage_Members, 6, nullptr);

// The array holds pointers to storage objects, not the objects themselves, so growing it does not
// move the buffers they hold.
static hkClassMember hkpStorageMeshShape_Members[] = {
    {"storage", &hkpStorageMeshShapeSubpartStorageClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_POINTER, 0, 0, 96, nullptr},
};
// The array ends at 108, and the alignment inherited from the scaling vector rounds the size to
// 112.
hkClass hkpStorageMeshShapeClass("hkpStorageMeshShape", &hkpMeshShapeClass, 112, nullptr, 0, nullptr, 0, hkpStorageMeshShape_Members, 1, nullptr);

// The same six arrays at the same offsets as in hkpStorageMeshShapeSubpartStorage, but vertices
// has whole vectors as elements. A count of 3 means three points here and three floats there, so
// the two classes cannot be exchanged despite their equal size.
static hkClassMember hkpStorageExtendedMeshShapeMeshSubpartStorage_Members[] = {
    {"vertices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_VECTOR4, 0, 0, 8, nullptr},
    {"indices16", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 20, nullptr},
    {"indices32", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 32, nullptr},
    {"materialIndices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT8, 0, 0, 44, nullptr},
    {"materials", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 56, nullptr},
    {"materialIndices16", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 68, nullptr},
};
hkClass hkpStorageExtendedMeshShapeMeshSubpartStorageClass("hkpStorageExtendedMeshShapeMeshSubpartStorage", &hkReferencedObjectClass, 80, nullptr, 0, nullptr, 0, hkpStorageExtendedMeshShapeMeshSubpartStorage_Members, 6, nullptr);

// Instead of vertices and indices it keeps pointers to convex shapes; the material arrays have the
// same element types as in the mesh storage but lie at other offsets.
static hkClassMember hkpStorageExtendedMeshShapeShapeSubpartStorage_Members[] = {
    {"shapes", &hkpConvexShapeClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_POINTER, 0, 0, 8, nullptr},
    {"materialIndices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT8, 0, 0, 20, nullptr},
    {"materials", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 32, nullptr},
    {"materialIndices16", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 44, nullptr},
};
hkClass hkpStorageExtendedMeshShapeShapeSubpartStorageClass("hkpStorageExtendedMeshShapeShapeSubpartStorage", &hkReferencedObjectClass, 56, nullptr, 0, nullptr, 0, hkpStorageExtendedMeshShapeShapeSubpartStorage_Members, 4, nullptr);

// Two lists, one for each subpart kind, stand side by side from 192. They end at 216, rounded to
// 224 by the alignment of the mesh.
static hkClassMember hkpStorageExtendedMeshShape_Members[] = {
    {"meshstorage", &hkpStorageExtendedMeshShapeMeshSubpartStorageClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_POINTER, 0, 0, 192, nullptr},
    {"shapestorage", &hkpStorageExtendedMeshShapeShapeSubpartStorageClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_POINTER, 0, 0, 204, nullptr},
};
hkClass hkpStorageExtendedMeshShapeClass("hkpStorageExtendedMeshShape", &hkpExtendedMeshShapeClass, 224, nullptr, 0, nullptr, 0, hkpStorageExtendedMeshShape_Members, 2, nullptr);

// A sphere needs only the inherited radius. Three words fill 20 to 32, and being flagged as
// ignored they have no meaning in stored data.
static hkClassMember hkpSphereShape_Members[] = {
    {"pad16", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 3, hkClassMember::SERIALIZE_IGNORED, 20, nullptr},
};
hkClass hkpSphereShapeClass("hkpSphereShape", &hkpConvexShapeClass, 32, nullptr, 0, nullptr, 0, hkpSphereShape_Members, 1, nullptr);

// removeInfo starts at 12: 8 bytes of hkReferencedObject and 4 for an added interface pointer. The
// second member is working data, as its flag keeps it out of storage.
static hkClassMember hkpRemoveTerminalsMoppModifier_Members[] = {
    {"removeInfo", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 12, nullptr},
    {"tempShapesToRemove", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 24, nullptr},
};
hkClass hkpRemoveTerminalsMoppModifierClass("hkpRemoveTerminalsMoppModifier", &hkReferencedObjectClass, 28, nullptr, 1, nullptr, 0, hkpRemoveTerminalsMoppModifier_Members, 2, nullptr);

// The centre comes before the half extents, the reverse of hkpListShape and the convex vertex
// shape. Code must go by member name, as a fixed order for the pair would swap them here.
static hkClassMember hkpPlaneShape_Members[] = {
    {"plane", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"aabbCenter", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"aabbHalfExtents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
};
hkClass hkpPlaneShapeClass("hkpPlaneShape", &hkpHeightFieldShapeClass, 64, nullptr, 0, nullptr, 0, hkpPlaneShape_Members, 3, nullptr);

// No member is added, so the size stays at 48. The inherited type member is what tells a stored
// filter of this kind from others by value.
hkClass hkpNullCollisionFilterClass("hkpNullCollisionFilter", &hkpCollisionFilterClass, 48, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// The spheres are held in the object: eight vectors from 32 to 160, whatever the count says.
// numSpheres must therefore stay within 0 to 8, and entries from that index on are not in use.
static hkClassMember hkpMultiSphereShape_Members[] = {
    {"numSpheres", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"spheres", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 8, 0, 32, nullptr},
};
// The parent is hkpSphereRepShape directly, so there is no shared convex radius, and numSpheres
// takes the place at 16 where a convex shape has it.
hkClass hkpMultiSphereShapeClass("hkpMultiSphereShape", &hkpSphereRepShapeClass, 160, nullptr, 0, nullptr, 0, hkpMultiSphereShape_Members, 2, nullptr);

// The table takes 32 x 4 = 128 bytes, from 52 to 180. pad256 must start on a multiple of 16 and so
// at 192, which is what alignas(16) does in the class. Its four vectors bring the object to 256
// bytes.
static hkClassMember hkpGroupFilter_Members[] = {
    {"nextFreeSystemGroup", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"collisionLookupTable", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 32, 0, 52, nullptr},
    {"pad256", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 4, 0, 192, nullptr},
};
// The three members match those declared in hkpGroupFilter.h one for one, with the same array
// lengths. A member changed there must be changed here, or loading would fill the wrong bytes.
hkClass hkpGroupFilterClass("hkpGroupFilter", &hkpCollisionFilterClass, 256, nullptr, 0, nullptr, 0, hkpGroupFilter_Members, 3, nullptr);

// Same data as hkpMeshShape, with no member and no enum of its own. Defaults are left null here,
// as the block describes only members a class declares itself.
hkClass hkpFastMeshShapeClass("hkpFastMeshShape", &hkpMeshShapeClass, 96, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

hkClass hkpDefaultConvexListFilterClass("hkpDefaultConvexListFilter", &hkpConvexListFilterClass, 8, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// The items mix two kinds of number: 7, 6, 5 and 4 are bit positions, while 15 is a mask for the
// low four bits. For an id of 0x89, shifting right by 7 gives 1 for the base flag, and masking
// with 15 gives 9.
static const hkClassEnum::Item hkpCylinderShape_VertexIdEncoding_Items[] = {{7, "VERTEX_ID_ENCODING_IS_BASE_A_SHIFT"}, {6, "VERTEX_ID_ENCODING_SIN_SIGN_SHIFT"}, {5, "VERTEX_ID_ENCODING_COS_SIGN_SHIFT"}, {4, "VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT"}, {15, "VERTEX_ID_ENCODING_VALUE_MASK"}};
const hkClassEnum hkpCylinderShape_Enums[] = {
    {"VertexIdEncoding", hkpCylinderShape_VertexIdEncoding_Items, 5, nullptr, 0},
};
// The cylinder's own radius is separate from the convex radius inherited at 16. Both are stored,
// and the two scalars fit before the first vector at 32.
static hkClassMember hkpCylinderShape_Members[] = {
    {"cylRadius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"cylBaseRadiusFactorForHeightFieldCollisions", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"vertexA", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"vertexB", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"perpendicular1", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"perpendicular2", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 80, nullptr},
};
// Here the value is a float, not a byte, so the type of the last field has to follow the type of
// the member it is for.
struct hkpCylinderShape_DefaultsBlock {
    int32_t offsets[6];
    float cylBaseRadiusFactorForHeightFieldCollisions;
};
// Only the second member has a default: its entry is 6 x 4 = 24, where 0.8 is stored. The
// remaining members, the radius among them, have to be given by the data or the creator.
static const hkpCylinderShape_DefaultsBlock hkpCylinderShape_Defaults = {{-1, int32_t(offsetof(hkpCylinderShape_DefaultsBlock, cylBaseRadiusFactorForHeightFieldCollisions)), -1, -1, -1, -1}, 0.8f};
hkClass hkpCylinderShapeClass("hkpCylinderShape", &hkpConvexShapeClass, 96, nullptr, 0, hkpCylinderShape_Enums, 1, hkpCylinderShape_Members, 6, &hkpCylinderShape_Defaults);

// The faces are stored without start positions. With counts of 4 and 3, the first face uses
// indices 0 to 3 of vertexIndices and the second 4 to 6, so finding a face means adding up the
// counts before it. A count is one byte, which limits a face to 255 vertices.
static hkClassMember hkpConvexVerticesConnectivity_Members[] = {
    {"vertexIndices", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT16, 0, 0, 8, nullptr},
    {"numVerticesPerFace", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT8, 0, 0, 20, nullptr},
};
hkClass hkpConvexVerticesConnectivityClass("hkpConvexVerticesConnectivity", &hkReferencedObjectClass, 32, nullptr, 0, nullptr, 0, hkpConvexVerticesConnectivity_Members, 2, nullptr);

// The embedded container comes at 20, right behind the radius, and ends at 28. The size after it
// is not serialized, and its 4 bytes bring the translation exactly to 32.
static hkClassMember hkpConvexTranslateShape_Members[] = {
    {"childShape", &hkpSingleShapeContainerClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"childShapeSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 28, nullptr},
    {"translation", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpConvexTranslateShapeClass("hkpConvexTranslateShape", &hkpConvexShapeClass, 48, nullptr, 0, nullptr, 0, hkpConvexTranslateShape_Members, 3, nullptr);

// The head is the same as in the translate shape up to 32; only the last member differs, 64 bytes
// of transform in place of a 16-byte vector.
static hkClassMember hkpConvexTransformShape_Members[] = {
    {"childShape", &hkpSingleShapeContainerClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"childShapeSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 28, nullptr},
    {"transform", nullptr, nullptr, hkClassMember::TYPE_TRANSFORM, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpConvexTransformShapeClass("hkpConvexTransformShape", &hkpConvexShapeClass, 96, nullptr, 0, nullptr, 0, hkpConvexTransformShape_Members, 3, nullptr);

// The geometry is in a separate stream object, while displayMesh is typed as a general shape
// collection, so any shape derived from that can stand there.
static hkClassMember hkpConvexPieceMeshShape_Members[] = {
    {"convexPieceStream", &hkpConvexPieceStreamDataClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"displayMesh", &hkpShapeCollectionClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 28, nullptr},
    {"radius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpConvexPieceMeshShapeClass("hkpConvexPieceMeshShape", &hkpShapeCollectionClass, 36, nullptr, 0, nullptr, 0, hkpConvexPieceMeshShape_Members, 3, nullptr);

// The first member is at 24, not 20, because the class adds an interface pointer behind its convex
// parent. useCachedAabb belongs to the two box vectors: a change of children makes these out of
// date.
static hkClassMember hkpConvexListShape_Members[] = {
    {"minDistanceToUseConvexHullForGetClosestPoints", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"aabbHalfExtents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"aabbCenter", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"useCachedAabb", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"childShapes", &hkpConvexShapeClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_POINTER, 0, 0, 68, nullptr},
};
// The interface count of 1 covers that pointer, 20 + 4 = 24. hkpShapeCollection is not the parent,
// so code that looks for it in the parent chain does not find this shape, though it has children.
hkClass hkpConvexListShapeClass("hkpConvexListShape", &hkpConvexShapeClass, 80, nullptr, 1, nullptr, 0, hkpConvexListShape_Members, 5, nullptr);

// The elements are pointers to the filter base class, so a list can hold filters of different
// kinds, other lists included. A list that reaches itself this way would have no end.
static hkClassMember hkpCollisionFilterList_Members[] = {
    {"collisionFilters", &hkpCollisionFilterClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_POINTER, 0, 0, 48, nullptr},
};
hkClass hkpCollisionFilterListClass("hkpCollisionFilterList", &hkpCollisionFilterClass, 60, nullptr, 0, nullptr, 0, hkpCollisionFilterList_Members, 1, nullptr);

// The two caps are 0 and 1 and the body is 2. No member stores the value, so the enum is attached
// to the class for its names only.
static const hkClassEnum::Item hkpCapsuleShape_RayHitType_Items[] = {{0, "HIT_CAP0"}, {1, "HIT_CAP1"}, {2, "HIT_BODY"}};
const hkClassEnum hkpCapsuleShape_Enums[] = {
    {"RayHitType", hkpCapsuleShape_RayHitType_Items, 3, nullptr, 0},
};
// Two end points are enough, as the thickness is the convex radius inherited at 16. The 12 bytes
// from 20 to 32 are alignment only.
static hkClassMember hkpCapsuleShape_Members[] = {
    {"vertexA", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"vertexB", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
};
hkClass hkpCapsuleShapeClass("hkpCapsuleShape", &hkpConvexShapeClass, 64, nullptr, 0, hkpCapsuleShape_Enums, 1, hkpCapsuleShape_Members, 2, nullptr);

// The two shapes are held differently: the bounding volume as a plain pointer of 4 bytes, the
// child through an embedded container of 8, whose own pointer is at 24.
static hkClassMember hkpBvShape_Members[] = {
    {"boundingVolumeShape", &hkpShapeClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"childShape", &hkpSingleShapeContainerClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
};
hkClass hkpBvShapeClass("hkpBvShape", &hkpShapeClass, 28, nullptr, 0, nullptr, 0, hkpBvShape_Members, 2, nullptr);

// Half extents are measured from the centre, so a box 2 units wide has 1 here. The convex radius
// is stored apart from them.
static hkClassMember hkpBoxShape_Members[] = {
    {"halfExtents", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpBoxShapeClass("hkpBoxShape", &hkpConvexShapeClass, 48, nullptr, 0, nullptr, 0, hkpBoxShape_Members, 1, nullptr);

// Each element is a plain pair of 32-bit shape keys, old and new, 8 bytes without padding or
// virtual table pointer.
static hkClassMember hkpMoppCodeReindexedTerminal_Members[] = {
    {"origShapeKey", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"reindexedShapeKey", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkpMoppCodeReindexedTerminalClass("hkpMoppCodeReindexedTerminal", nullptr, 8, nullptr, 0, nullptr, 0, hkpMoppCodeReindexedTerminal_Members, 2, nullptr);

// A single vector, the same size as codeInfoCopy in hkMoppBvTreeShapeBase, which makes a direct
// copy between the two possible.
static hkClassMember hkpMoppCodeCodeInfo_Members[] = {
    {"offset", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
};
hkClass hkpMoppCodeCodeInfoClass("hkpMoppCodeCodeInfo", nullptr, 16, nullptr, 0, nullptr, 0, hkpMoppCodeCodeInfo_Members, 1, nullptr);

static const hkClassEnum::Item hkpMoppCode_BuildType_Items[] = {{0, "BUILT_WITH_CHUNK_SUBDIVISION"}, {1, "BUILT_WITHOUT_CHUNK_SUBDIVISION"}};
const hkClassEnum hkpMoppCode_Enums[] = {
    {"BuildType", hkpMoppCode_BuildType_Items, 2, nullptr, 0},
};
// The info struct is embedded at 16 after 8 bytes of padding, as it holds a vector. The code
// itself is a byte array, so its size is in bytes, and the build type is kept in one byte at 44.
static hkClassMember hkpMoppCode_Members[] = {
    {"info", &hkpMoppCodeCodeInfoClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"data", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT8, 0, 0, 32, nullptr},
    {"buildType", nullptr, &hkpMoppCode_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 44, nullptr},
};
// The tree shapes point to this object, so one code object can be used by more than one of them,
// and a change to its data would then reach them all.
hkClass hkpMoppCodeClass("hkpMoppCode", &hkReferencedObjectClass, 48, nullptr, 0, hkpMoppCode_Enums, 1, hkpMoppCode_Members, 3, nullptr);

// The array is declared with TYPE_VOID elements and flagged as ignored: the record reserves its
// 12-byte header but says nothing about the entries, so they can be neither stored nor converted
// through it.
static hkClassMember hkpLinkedCollidable_Members[] = {
    {"collisionEntries", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 76, nullptr},
};
hkClass hkpLinkedCollidableClass("hkpLinkedCollidable", &hkpCollidableClass, 88, nullptr, 0, nullptr, 0, hkpLinkedCollidable_Members, 1, nullptr);

// The id is not serialized, so a loaded handle has no valid one until it is given a new id by the
// broad phase.
static hkClassMember hkpBroadPhaseHandle_Members[] = {
    {"id", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 0, nullptr},
};
hkClass hkpBroadPhaseHandleClass("hkpBroadPhaseHandle", nullptr, 4, nullptr, 0, nullptr, 0, hkpBroadPhaseHandle_Members, 1, nullptr);

// The three arrays hold 32-bit words, and the record does not say how the stream is divided. The
// offsets have to be rebuilt whenever the stream changes, or they point into the wrong pieces.
static hkClassMember hkpConvexPieceStreamData_Members[] = {
    {"convexPieceStream", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 8, nullptr},
    {"convexPieceOffsets", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 20, nullptr},
    {"convexPieceSingleTriangles", nullptr, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_UINT32, 0, 0, 32, nullptr},
};
hkClass hkpConvexPieceStreamDataClass("hkpConvexPieceStreamData", &hkReferencedObjectClass, 44, nullptr, 0, nullptr, 0, hkpConvexPieceStreamData_Members, 3, nullptr);


namespace {
// Objects in one source unit are initialized in order of definition, so this stands after the
// records to run when they have been constructed. Moving it up could lay out records not yet
// built. The bool is there to give the call an initializer that runs at start-up; the hooks below
// use the comma operator for the same purpose and follow the layout.
const bool g_recordsLaidOut = hkBuiltinClasses::layOutRecords();
// The classes' finish hooks travel with their records.
const bool g_hooksInstalled = (hkpCollideFinishHooks::install(), true);
}
