// Reflection records of the utility filters, actions, the powered chain mapper and the saved
// contact points, and their loading hooks: each record's members in the 4-byte-pointer layout's
// offsets (the running layout is computed from them at start-up), and per class the finishing and
// clean-up functions and the virtual table that loading in place needs.
#include <cstdint>
#include <cstring>
#include <new>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/dynamics/hkpDynamicsFinishHooks.h"
#include "physics/utilities/actions/hkpMouseSpringAction.h"
#include "physics/utilities/actions/hkpUtilityActions.h"
#include "physics/utilities/collide/hkpUtilityCollisionFilters.h"
#include "physics/utilities/constraint/hkpPoweredChainMapper.h"
#include "physics/utilities/serialize/hkpPhysicsSystemWithContacts.h"
#include "physics/utilities/serialize/hkpSaveContactPointsUtil.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"
#include "physics/utilities/serialize/hkpSerializedDisplayRecords.h"

using UM = hkClassMember;

// ---- filters ----

static hkClassMember hkpPairwiseCollisionFilterCollisionPair_Members[] = {
    {"a", &hkpEntityClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 0, nullptr},
    {"b", &hkpEntityClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 4, nullptr},
};
// Both pointers take 4 bytes in this layout, at 0 and 4, which gives the size of 8. The record has
// no parent and its first member sits at 0, so an instance holds no virtual table pointer and
// installUtilityHooks has nothing to set for it.
hkClass hkpPairwiseCollisionFilterCollisionPairClass("hkpPairwiseCollisionFilterCollisionPair", nullptr, 8, nullptr, 0,
                                                     nullptr, 0, hkpPairwiseCollisionFilterCollisionPair_Members, 2,
                                                     nullptr);

// The entity-listener table comes first (one implemented interface).
static hkClassMember hkpPairwiseCollisionFilter_Members[] = {
    {"disabledPairs", &hkpPairwiseCollisionFilterCollisionPairClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_STRUCT, 0, 0, 52,
     nullptr},
};
// The size is a sum that has to stay in step with the member offsets: the base ends at 48, the
// interface's table pointer fills 48 to 52, and the array (pointer, size, capacity) takes 12 bytes
// from 52, ending at 64. The 1 before the member list is the interface count; the 1 after it is
// the member count.
hkClass hkpPairwiseCollisionFilterClass("hkpPairwiseCollisionFilter", &hkpCollisionFilterClass, 64, nullptr, 1, nullptr,
                                        0, hkpPairwiseCollisionFilter_Members, 1, nullptr);

// With no extra interface, the first member follows the base directly at 48 instead of 52. The 32
// in the second row is a fixed element count: the words lie inside the object, not behind a
// pointer.
static hkClassMember hkpGroupCollisionFilter_Members[] = {
    {"noGroupCollisionEnabled", nullptr, nullptr, UM::TYPE_BOOL, UM::TYPE_VOID, 0, 0, 48, nullptr},
    {"collisionGroups", nullptr, nullptr, UM::TYPE_UINT32, UM::TYPE_VOID, 32, 0, 52, nullptr},
};
// The bool uses one byte at 48 and padding fills up to 52; 32 words of 4 bytes from there end at
// 180.
hkClass hkpGroupCollisionFilterClass("hkpGroupCollisionFilter", &hkpCollisionFilterClass, 180, nullptr, 0, nullptr, 0,
                                     hkpGroupCollisionFilter_Members, 2, nullptr);

// The elements are pointers to entities, so the element type is TYPE_POINTER; the pair filter
// above holds its elements by value and uses TYPE_STRUCT.
static hkClassMember hkpDisableEntityCollisionFilter_Members[] = {
    {"disabledEntities", &hkpEntityClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, 0, 52, nullptr},
};
hkClass hkpDisableEntityCollisionFilterClass("hkpDisableEntityCollisionFilter", &hkpCollisionFilterClass, 64, nullptr,
                                             1, nullptr, 0, hkpDisableEntityCollisionFilter_Members, 1, nullptr);

// The constraint-listener table comes first (one implemented interface).
static hkClassMember hkpConstrainedSystemFilter_Members[] = {
    {"otherFilter", &hkpCollisionFilterClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 52, nullptr},
};
// A single 4-byte pointer after the interface's table pointer: 52 + 4 = 56.
hkClass hkpConstrainedSystemFilterClass("hkpConstrainedSystemFilter", &hkpCollisionFilterClass, 56, nullptr, 1, nullptr,
                                        0, hkpConstrainedSystemFilter_Members, 1, nullptr);

// ---- actions ----

static hkClassMember hkpSpringAction_Members[] = {
    {"lastForce", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 32, nullptr},
    {"positionAinA", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 48, nullptr},
    {"positionBinB", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 64, nullptr},
    {"restLength", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 80, nullptr},
    {"strength", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 84, nullptr},
    {"damping", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 88, nullptr},
    {"onCompression", nullptr, nullptr, UM::TYPE_BOOL, UM::TYPE_VOID, 0, 0, 92, nullptr},
    {"onExtension", nullptr, nullptr, UM::TYPE_BOOL, UM::TYPE_VOID, 0, 0, 93, nullptr},
};
// The two bools end at 94, and the size is rounded up to 96 because the vectors need 16-byte
// alignment.
hkClass hkpSpringActionClass("hkpSpringAction", &hkpBinaryActionClass, 96, nullptr, 0, nullptr, 0,
                             hkpSpringAction_Members, 8, nullptr);

// The 2 in the first row makes point an array of two vectors, at 32 and 48, so strength starts at
// 64.
static hkClassMember hkpDashpotAction_Members[] = {
    {"point", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 2, 0, 32, nullptr},
    {"strength", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 64, nullptr},
    {"damping", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 68, nullptr},
    {"impulse", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 80, nullptr},
};
// damping ends at 72, but impulse is a vector and moves up to the next multiple of 16, which is
// 80; its 16 bytes end at 96.
hkClass hkpDashpotActionClass("hkpDashpotAction", &hkpBinaryActionClass, 96, nullptr, 0, nullptr, 0,
                              hkpDashpotAction_Members, 4, nullptr);

static hkClassMember hkpAngularDashpotAction_Members[] = {
    {"rotation", nullptr, nullptr, UM::TYPE_QUATERNION, UM::TYPE_VOID, 0, 0, 32, nullptr},
    {"strength", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 48, nullptr},
    {"damping", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 52, nullptr},
};
// The members end at 56; the quaternion's 16-byte alignment rounds the size up to 64.
hkClass hkpAngularDashpotActionClass("hkpAngularDashpotAction", &hkpBinaryActionClass, 64, nullptr, 0, nullptr, 0,
                                     hkpAngularDashpotAction_Members, 3, nullptr);

static hkClassMember hkpReorientAction_Members[] = {
    {"rotationAxis", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 32, nullptr},
    {"upAxis", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 48, nullptr},
    {"strength", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 64, nullptr},
    {"damping", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 68, nullptr},
};
hkClass hkpReorientActionClass("hkpReorientAction", &hkpUnaryActionClass, 80, nullptr, 0, nullptr, 0,
                               hkpReorientAction_Members, 4, nullptr);

static hkClassMember hkpMotorAction_Members[] = {
    {"axis", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 32, nullptr},
    {"spinRate", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 48, nullptr},
    {"gain", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 52, nullptr},
    {"active", nullptr, nullptr, UM::TYPE_BOOL, UM::TYPE_VOID, 0, 0, 56, nullptr},
};
// The bool at 56 is the last member, so the data ends at 57 and the size is rounded up to 64.
hkClass hkpMotorActionClass("hkpMotorAction", &hkpUnaryActionClass, 64, nullptr, 0, nullptr, 0, hkpMotorAction_Members,
                            4, nullptr);

// The apply callbacks are functions of this program: never stored.
static hkClassMember hkpMouseSpringAction_Members[] = {
    {"positionInRbLocal", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 32, nullptr},
    {"mousePositionInWorld", nullptr, nullptr, UM::TYPE_VECTOR4, UM::TYPE_VOID, 0, 0, 48, nullptr},
    {"springDamping", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 64, nullptr},
    {"springElasticity", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 68, nullptr},
    {"maxRelativeForce", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 72, nullptr},
    {"objectDamping", nullptr, nullptr, UM::TYPE_REAL, UM::TYPE_VOID, 0, 0, 76, nullptr},
    {"shapeKey", nullptr, nullptr, UM::TYPE_UINT32, UM::TYPE_VOID, 0, 0, 80, nullptr},
    {"applyCallbacks", nullptr, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, UM::SERIALIZE_IGNORED, 84, nullptr},
};
// The callbacks are skipped when storing but still occupy their place in the object, so they stay
// in the member count of 8 and in the size: 84 + 12 = 96.
hkClass hkpMouseSpringActionClass("hkpMouseSpringAction", &hkpUnaryActionClass, 96, nullptr, 0, nullptr, 0,
                                  hkpMouseSpringAction_Members, 8, nullptr);

// ---- powered chain mapper ----

static hkClassMember hkpPoweredChainMapperLinkInfo_Members[] = {
    {"firstTargetIdx", nullptr, nullptr, UM::TYPE_INT32, UM::TYPE_VOID, 0, 0, 0, nullptr},
    {"numTargets", nullptr, nullptr, UM::TYPE_INT32, UM::TYPE_VOID, 0, 0, 4, nullptr},
    {"limitConstraint", &hkpConstraintInstanceClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 8, nullptr},
};
hkClass hkpPoweredChainMapperLinkInfoClass("hkpPoweredChainMapperLinkInfo", nullptr, 12, nullptr, 0, nullptr, 0,
                                           hkpPoweredChainMapperLinkInfo_Members, 3, nullptr);

static hkClassMember hkpPoweredChainMapperTarget_Members[] = {
    {"chain", &hkpPoweredChainDataClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 0, nullptr},
    {"infoIndex", nullptr, nullptr, UM::TYPE_INT32, UM::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkpPoweredChainMapperTargetClass("hkpPoweredChainMapperTarget", nullptr, 8, nullptr, 0, nullptr, 0,
                                         hkpPoweredChainMapperTarget_Members, 2, nullptr);

static hkClassMember hkpPoweredChainMapper_Members[] = {
    {"links", &hkpPoweredChainMapperLinkInfoClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"targets", &hkpPoweredChainMapperTargetClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_STRUCT, 0, 0, 20, nullptr},
    {"chains", &hkpConstraintChainInstanceClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, 0, 32, nullptr},
};
// Three arrays of 12 bytes each follow the base's 8 bytes, at 8, 20 and 32, and end at 44. Links
// and targets are held by value, while chains are held through pointers.
hkClass hkpPoweredChainMapperClass("hkpPoweredChainMapper", &hkReferencedObjectClass, 44, nullptr, 0, nullptr, 0,
                                   hkpPoweredChainMapper_Members, 3, nullptr);

// ---- display records ----

static hkClassMember hkpSerializedDisplayMarker_Members[] = {
    {"transform", nullptr, nullptr, UM::TYPE_TRANSFORM, UM::TYPE_VOID, 0, 0, 16, nullptr},
};
// The base ends at 8, but the transform needs 16-byte alignment and so starts at 16; its 64 bytes
// end at 80.
hkClass hkpSerializedDisplayMarkerClass("hkpSerializedDisplayMarker", &hkReferencedObjectClass, 80, nullptr, 0, nullptr,
                                        0, hkpSerializedDisplayMarker_Members, 1, nullptr);

static hkClassMember hkpSerializedDisplayMarkerList_Members[] = {
    {"markers", &hkpSerializedDisplayMarkerClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, 0, 8, nullptr},
};
hkClass hkpSerializedDisplayMarkerListClass("hkpSerializedDisplayMarkerList", &hkReferencedObjectClass, 20, nullptr, 0,
                                            nullptr, 0, hkpSerializedDisplayMarkerList_Members, 1, nullptr);

static hkClassMember hkpSerializedDisplayRbTransformsDisplayTransformPair_Members[] = {
    {"rb", &hkpRigidBodyClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 0, nullptr},
    {"localToDisplay", nullptr, nullptr, UM::TYPE_TRANSFORM, UM::TYPE_VOID, 0, 0, 16, nullptr},
};
// The gap from 4 to 16 is padding in front of the aligned transform. The array in the next record
// holds these pairs by value, so this size of 80 is also the distance between its elements.
hkClass hkpSerializedDisplayRbTransformsDisplayTransformPairClass(
    "hkpSerializedDisplayRbTransformsDisplayTransformPair", nullptr, 80, nullptr, 0, nullptr, 0,
    hkpSerializedDisplayRbTransformsDisplayTransformPair_Members, 2, nullptr);

static hkClassMember hkpSerializedDisplayRbTransforms_Members[] = {
    {"transforms", &hkpSerializedDisplayRbTransformsDisplayTransformPairClass, nullptr, UM::TYPE_ARRAY,
     UM::TYPE_STRUCT, 0, 0, 8, nullptr},
};
hkClass hkpSerializedDisplayRbTransformsClass("hkpSerializedDisplayRbTransforms", &hkReferencedObjectClass, 20, nullptr,
                                              0, nullptr, 0, hkpSerializedDisplayRbTransforms_Members, 1, nullptr);

// ---- saved contact points ----

static hkClassMember hkpAgent1nSector_Members[] = {
    {"bytesAllocated", nullptr, nullptr, UM::TYPE_UINT32, UM::TYPE_VOID, 0, 0, 0, nullptr},
    {"pad", nullptr, nullptr, UM::TYPE_UINT32, UM::TYPE_VOID, 3, 0, 4, nullptr},
    {"data", nullptr, nullptr, UM::TYPE_UINT8, UM::TYPE_VOID, 496, 0, 16, nullptr},
};
// A sector fills exactly 512 bytes: a 16-byte head (the byte count and three padding words)
// followed by 496 bytes of data.
hkClass hkpAgent1nSectorClass("hkpAgent1nSector", nullptr, 512, nullptr, 0, nullptr, 0, hkpAgent1nSector_Members, 3,
                              nullptr);

// This record and the next refer to each other: a track lists its sub-tracks, and a sub-track is
// itself a track. Only addresses are taken here, so the sub-track record may be defined further
// down.
static hkClassMember hkpSerializedTrack1nInfo_Members[] = {
    {"sectors", &hkpAgent1nSectorClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, 0, 0, nullptr},
    {"subTracks", &hkpSerializedSubTrack1nInfoClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, 0, 12, nullptr},
};
hkClass hkpSerializedTrack1nInfoClass("hkpSerializedTrack1nInfo", nullptr, 24, nullptr, 0, nullptr, 0,
                                      hkpSerializedTrack1nInfo_Members, 2, nullptr);

// The offsets start at 24 because the parent's two arrays of 12 bytes come first.
static hkClassMember hkpSerializedSubTrack1nInfo_Members[] = {
    {"sectorIndex", nullptr, nullptr, UM::TYPE_INT32, UM::TYPE_VOID, 0, 0, 24, nullptr},
    {"offsetInSector", nullptr, nullptr, UM::TYPE_INT32, UM::TYPE_VOID, 0, 0, 28, nullptr},
};
hkClass hkpSerializedSubTrack1nInfoClass("hkpSerializedSubTrack1nInfo", &hkpSerializedTrack1nInfoClass, 32, nullptr, 0,
                                         nullptr, 0, hkpSerializedSubTrack1nInfo_Members, 2, nullptr);

// nnEntryData is the image of this program's native top-level agent entry (160 bytes).
static hkClassMember hkpSerializedAgentNnEntry_Members[] = {
    {"bodyA", &hkpEntityClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"bodyB", &hkpEntityClass, nullptr, UM::TYPE_POINTER, UM::TYPE_STRUCT, 0, 0, 12, nullptr},
    {"bodyAId", nullptr, nullptr, UM::TYPE_ULONG, UM::TYPE_VOID, 0, 0, 16, nullptr},
    {"bodyBId", nullptr, nullptr, UM::TYPE_ULONG, UM::TYPE_VOID, 0, 0, 20, nullptr},
    {"useEntityIds", nullptr, nullptr, UM::TYPE_BOOL, UM::TYPE_VOID, 0, 0, 24, nullptr},
    {"agentType", nullptr, nullptr, UM::TYPE_INT8, UM::TYPE_VOID, 0, 0, 25, nullptr},
    {"atom", &hkpSimpleContactConstraintAtomClass, nullptr, UM::TYPE_STRUCT, UM::TYPE_VOID, 0, UM::ALIGN_16, 32,
     nullptr},
    {"propertiesStream", nullptr, nullptr, UM::TYPE_ARRAY, UM::TYPE_UINT8, 0, 0, 80, nullptr},
    {"contactPoints", &hkContactPointClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_STRUCT, 0, 0, 92, nullptr},
    {"cpIdMgr", nullptr, nullptr, UM::TYPE_ARRAY, UM::TYPE_UINT8, 0, 0, 104, nullptr},
    {"nnEntryData", nullptr, nullptr, UM::TYPE_UINT8, UM::TYPE_VOID, 160, UM::ALIGN_16, 128, nullptr},
    {"trackInfo", &hkpSerializedTrack1nInfoClass, nullptr, UM::TYPE_STRUCT, UM::TYPE_VOID, 0, 0, 288, nullptr},
    {"endianCheckBuffer", nullptr, nullptr, UM::TYPE_UINT8, UM::TYPE_VOID, 4, 0, 312, nullptr},
    {"version", nullptr, nullptr, UM::TYPE_UINT32, UM::TYPE_VOID, 0, 0, 316, nullptr},
};
// The aligned members set the layout: the two small fields end at 26 and the atom starts at 32;
// the last of the three arrays ends at 116 and the entry image starts at 128. The image's 160
// bytes lead to the track at 288, whose 24 bytes lead to 312, and the last two fields of 4 bytes
// each end at 320.
hkClass hkpSerializedAgentNnEntryClass("hkpSerializedAgentNnEntry", &hkReferencedObjectClass, 320, nullptr, 0, nullptr,
                                       0, hkpSerializedAgentNnEntry_Members, 14, nullptr);

static hkClassMember hkpPhysicsSystemWithContacts_Members[] = {
    {"contacts", &hkpSerializedAgentNnEntryClass, nullptr, UM::TYPE_ARRAY, UM::TYPE_POINTER, 0, 0, 68, nullptr},
};
// The derived part is one array of pointers to saved contact records, 68 + 12 = 80.
hkClass hkpPhysicsSystemWithContactsClass("hkpPhysicsSystemWithContacts", &hkpPhysicsSystemClass, 80, nullptr, 0,
                                          nullptr, 0, hkpPhysicsSystemWithContacts_Members, 1, nullptr);

// ---- loading hooks ----

namespace {

// Objects put back member by member are at most this large.
constexpr int kMaxUtilityImage = 512;

// Finds the virtual table of T by building a temporary T and reading its table pointer. The table
// belongs to the program, not to the object, so the returned address stays valid after the buffer
// is gone. T needs a constructor that takes hkFinishLoadedObjectFlag.
template <class T>
const void* utilityTableOf()
{
    // Zero-filled because the finishing constructor is meant for memory that already holds a
    // loaded object and may leave members as it finds them; here they start as zeros instead of
    // leftover stack bytes.
    alignas(T) unsigned char buffer[sizeof(T)] = {};
    T* temp = new (buffer) T(hkFinishLoadedObjectFlag{});
    return hkVtableOf(temp);
}

// The name selects the registry entry and T supplies the functions and the table. The compiler
// can't check that the two agree, so a wrong name would attach one class's hooks to another's
// entry.
template <class T>
void setUtilityHooks(const char* name, hkTypeInfo::FinishLoadedObjectFunction finish)
{
    // A name without an entry is passed over silently, and that class then gets none of the three
    // hooks from here.
    if (hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(name)) {
        info->m_finishLoadedObjectFunction = finish;
        info->m_cleanupLoadedObjectFunction = &hkCleanupLoadedObject<T>;
        info->m_vtable = utilityTableOf<T>();
    }
}

// The finishing constructor decides what stays (filters empty their lists, the mouse spring
// forgets its body).
template <class T, const hkClass& K>
void finishUtility(void* p)
{
    // A null object is accepted and nothing is done.
    if (!p) {
        return;
    }
    // Works in place on the loaded bytes. Whatever the constructor resets stays reset, since this
    // path keeps no copy of the earlier contents.
    hkReferencedObject::finishLoaded<T>(p);
    hkpDynamicsFinishHooks::normaliseStoredBools(p, K, 0);
}

// Actions: the action base starts its stored user value and name with defaults, so every stored
// member is put back after construction.
template <class T, const hkClass& K>
void finishAction(void* p)
{
    // Compares the size in the running layout, not the 4-byte-pointer size in the record: with
    // 8-byte pointers T is larger than the record says. An oversized class fails to compile, so
    // the copy below can't run past the image.
    static_assert(sizeof(T) <= kMaxUtilityImage, "image buffer too small");
    if (!p) {
        return;
    }
    alignas(16) unsigned char image[kMaxUtilityImage];
    // Has to come before the finishing constructor, which overwrites stored members with defaults.
    // The copy takes the whole object, table pointer included, but only members described by K are
    // written back from it.
    std::memcpy(image, p, sizeof(T));
    hkReferencedObject::finishLoaded<T>(p);
    // K has to be T's own record, because its offsets are applied to both the object and the
    // image. It is a reference parameter, so the offsets read here are those computed at start-up.
    hkpDynamicsFinishHooks::restoreStoredMembers(p, image, K);
    // Comes last because the restore brings back the bytes as they were stored; bools put in order
    // before it would be overwritten again.
    hkpDynamicsFinishHooks::normaliseStoredBools(p, K, 0);
}

// A saved contact record: as an action, and its contact atom's property striding follows from
// the atom's user-data counts whatever the file says.
void finishSavedContact(void* p)
{
    finishAction<hkpSerializedAgentNnEntry, hkpSerializedAgentNnEntryClass>(p);
    // finishAction returns quietly on null, so the pointer has to be tested again before the atom
    // is reached.
    if (p) {
        // Runs after the restore, which would otherwise put the file's striding back over the
        // computed one. The atom lies inside the entry by value, so it is handled here with its
        // owner.
        static_cast<hkpSerializedAgentNnEntry*>(p)->m_atom.updatePropertiesStriding();
    }
}

// Registers a class whose finishing constructor has the last word on its members. Each pair of T
// and K yields its own plain function, so the hook needs nothing but the object pointer when it is
// called.
template <class T, const hkClass& K>
void keeping(const char* name)
{
    setUtilityHooks<T>(name, &finishUtility<T, K>);
}

// Registers a class whose stored members win over the constructor's defaults. T must fit the image
// buffer, which is checked when this is instantiated.
template <class T, const hkClass& K>
void action(const char* name)
{
    setUtilityHooks<T>(name, &finishAction<T, K>);
}

// Chooses for each class between the two ways of finishing. The choice matters when a class is
// added: keeping loses stored values that the finishing constructor resets, while action brings
// back values that the constructor cleared on purpose.
void installUtilityHooks()
{
    // Restoring from an image would refill the lists that the filters' finishing constructors have
    // just emptied, so these classes use keeping.
    keeping<hkpPairwiseCollisionFilter, hkpPairwiseCollisionFilterClass>("hkpPairwiseCollisionFilter");
    keeping<hkpDisableEntityCollisionFilter, hkpDisableEntityCollisionFilterClass>("hkpDisableEntityCollisionFilter");
    keeping<hkpGroupCollisionFilter, hkpGroupCollisionFilterClass>("hkpGroupCollisionFilter");
    keeping<hkpConstrainedSystemFilter, hkpConstrainedSystemFilterClass>("hkpConstrainedSystemFilter");
    action<hkpSpringAction, hkpSpringActionClass>("hkpSpringAction");
    action<hkpDashpotAction, hkpDashpotActionClass>("hkpDashpotAction");
    action<hkpAngularDashpotAction, hkpAngularDashpotActionClass>("hkpAngularDashpotAction");
    action<hkpReorientAction, hkpReorientActionClass>("hkpReorientAction");
    action<hkpMotorAction, hkpMotorActionClass>("hkpMotorAction");
    // Unlike the other actions, this one must not have its members restored, or the body it has
    // just forgotten would come back from the image.
    keeping<hkpMouseSpringAction, hkpMouseSpringActionClass>("hkpMouseSpringAction");
    keeping<hkpPoweredChainMapper, hkpPoweredChainMapperClass>("hkpPoweredChainMapper");
    keeping<hkpSerializedDisplayMarker, hkpSerializedDisplayMarkerClass>("hkpSerializedDisplayMarker");
    keeping<hkpSerializedDisplayMarkerList, hkpSerializedDisplayMarkerListClass>("hkpSerializedDisplayMarkerList");
    keeping<hkpSerializedDisplayRbTransforms, hkpSerializedDisplayRbTransformsClass>("hkpSerializedDisplayRbTransforms");
    // every stored member is put back after the finishing constructor
    setUtilityHooks<hkpSerializedAgentNnEntry>("hkpSerializedAgentNnEntry", &finishSavedContact);
    // Not an action, but it needs the same treatment: its stored members, the contacts array among
    // them, are put back after construction.
    action<hkpPhysicsSystemWithContacts, hkpPhysicsSystemWithContactsClass>("hkpPhysicsSystemWithContacts");
    hkpSaveContactPointsUtil::installPhysicsDataHooks();
}

// Objects of one source file are initialised in the order they are defined, so this has to stay
// below the class records: by now they have all been constructed and can be laid out.
const bool g_utilityRecordsLaidOut = hkBuiltinClasses::layOutRecords();
// Runs once at start-up, after the layout step above. The comma expression is there because
// installUtilityHooks returns nothing and the variable needs a value.
const bool g_utilityHooksInstalled = (installUtilityHooks(), true);

} // namespace
