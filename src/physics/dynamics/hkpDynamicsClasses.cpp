// Reflection records of the dynamics classes whose members the packfile loader reads: world
// objects, entities and rigid bodies, motions, deactivators, phantoms, actions, physics systems
// and data, the simulation, the world and its construction record. Start-up also installs their finish hooks. Offsets and object sizes
// are those of 4-byte-pointer programs; start-up lays every record out for this program.
#include <cstddef>
#include <cstdint>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/dynamics/hkpDynamicsFinishHooks.h"

namespace {
using M = hkClassMember;
}

// --- world objects ---

static const hkClassEnum::Item hkpWorldObject_BroadPhaseType_Items[] = {
    {0, "BROAD_PHASE_INVALID"}, {1, "BROAD_PHASE_ENTITY"}, {2, "BROAD_PHASE_PHANTOM"}, {3, "BROAD_PHASE_BORDER"},
    {4, "BROAD_PHASE_MAX_ID"}};
// The count of 5 takes in the closing BROAD_PHASE_MAX_ID item. The items repeat
// hkpWorldObject::BroadPhaseType by hand, so a value added to the C++ enum needs an item here and
// a higher count.
static const hkClassEnum hkpWorldObject_Enums[] = {
    {"BroadPhaseType", hkpWorldObject_BroadPhaseType_Items, 5, nullptr, 0},
};
// An entry gives the name, the record of the struct or pointee, the enum, the type, the element
// type, a fixed array length (0 for a single value), flags, the offset and a last pointer left
// null. A table lists a class's own members only, so this one starts at 8, just past
// hkReferencedObject. The stored world would be of no use, as completeLoadedWorldObject() sets it
// to null. userData spans only 12 to 16 here although the C++ member has 64 bits, one reason the
// records must be laid out again.
static hkClassMember hkpWorldObject_Members[] = {
    {"world", &hkpWorldClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, M::SERIALIZE_IGNORED, 8, nullptr},
    {"userData", nullptr, nullptr, M::TYPE_ULONG, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"collidable", &hkpLinkedCollidableClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"multiThreadCheck", &hkMultiThreadCheckClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 104, nullptr},
    {"name", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 112, nullptr},
    {"properties", &hkpPropertyClass, nullptr, M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 116, nullptr},
};
// The size covers the whole object with its base: properties starts at 116 and an array takes 12
// bytes with 4-byte pointers, which gives 128. The 1 and the 6 are the lengths of the enum and
// member tables and have to change with them.
hkClass hkpWorldObjectClass("hkpWorldObject", &hkReferencedObjectClass, 128, nullptr, 0, hkpWorldObject_Enums, 1,
                            hkpWorldObject_Members, 6, nullptr);

// The value gets a record of its own, where the C++ struct has a plain uint64_t. Both are 8 bytes,
// so the two descriptions agree in size and place.
static hkClassMember hkpPropertyValue_Members[] = {
    {"data", nullptr, nullptr, M::TYPE_UINT64, M::TYPE_VOID, 0, 0, 0, nullptr},
};
hkClass hkpPropertyValueClass("hkpPropertyValue", nullptr, 8, nullptr, 0, nullptr, 0, hkpPropertyValue_Members, 1,
                              nullptr);

// The padding is a named member here as in the C++ struct: 4 bytes of key and 4 of padding bring
// the value to 8, a multiple of its own size.
static hkClassMember hkpProperty_Members[] = {
    {"key", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"alignmentPadding", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"value", &hkpPropertyValueClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 8, nullptr},
};
// There is no parent record: a property is a plain struct without virtual methods, so its members
// begin at offset 0.
hkClass hkpPropertyClass("hkpProperty", nullptr, 16, nullptr, 0, nullptr, 0, hkpProperty_Members, 3, nullptr);

// --- entities ---

static const hkClassEnum::Item hkpMaterial_ResponseType_Items[] = {
    {0, "RESPONSE_INVALID"}, {1, "RESPONSE_SIMPLE_CONTACT"}, {2, "RESPONSE_REPORTING"}, {3, "RESPONSE_NONE"},
    {4, "RESPONSE_MAX_ID"}};
// Also given as the enum of the responseType member. The array turns into a pointer to its first
// entry, which is right only while ResponseType stays first.
static const hkClassEnum hkpMaterial_Enums[] = {
    {"ResponseType", hkpMaterial_ResponseType_Items, 5, nullptr, 0},
};
// The element type INT8 sets how wide the stored enum is: responseType takes one byte, and 3 bytes
// of padding follow to bring friction to offset 4.
static hkClassMember hkpMaterial_Members[] = {
    {"responseType", nullptr, hkpMaterial_Enums, M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 0, nullptr},
    {"friction", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"restitution", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkpMaterialClass("hkpMaterial", nullptr, 12, nullptr, 0, hkpMaterial_Enums, 1, hkpMaterial_Members, 3,
                         nullptr);

// Describes a small array by its raw parts: a 4-byte pointer and two 16-bit fields, 8 bytes in all
// against the 12 of an ordinary array. data names no element type, so the record cannot tell what
// it points to. The members below that use this record are all marked SERIALIZE_IGNORED, so their
// contents are not needed from storage.
static hkClassMember hkpEntitySmallArraySerializeOverrideType_Members[] = {
    {"data", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"size", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"capacityAndFlags", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 6, nullptr},
};
hkClass hkpEntitySmallArraySerializeOverrideTypeClass("hkpEntitySmallArraySerializeOverrideType", nullptr, 8, nullptr,
                                                      0, nullptr, 0, hkpEntitySmallArraySerializeOverrideType_Members,
                                                      3, nullptr);

// The values are bits: 1 for added, 2 for process and 4 for removed. The last item is the
// combination 1 | 2 = 3, listed after 4; an item's value is the number it carries, not its
// position.
static const hkClassEnum::Item hkpEntitySpuCollisionCallback_EventFilter_Items[] = {
    {0, "SPU_SEND_NONE"}, {1, "SPU_SEND_CONTACT_POINT_ADDED"}, {2, "SPU_SEND_CONTACT_POINT_PROCESS"},
    {4, "SPU_SEND_CONTACT_POINT_REMOVED"}, {3, "SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS"}};
static const hkClassEnum hkpEntitySpuCollisionCallback_Enums[] = {
    {"SpuCollisionCallbackEventFilter", hkpEntitySpuCollisionCallback_EventFilter_Items, 5, nullptr, 0},
};
// util points into the running program and is ignored, yet it keeps its entry and its 4 bytes, so
// capacity still starts at 4. eventFilter is a plain byte with no enum attached, which leaves room
// for a combination without an item of its own, such as 1 | 4 = 5.
static hkClassMember hkpEntitySpuCollisionCallback_Members[] = {
    {"util", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 0, nullptr},
    {"capacity", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"eventFilter", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 6, nullptr},
    {"userFilter", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 7, nullptr},
};
hkClass hkpEntitySpuCollisionCallbackClass("hkpEntitySpuCollisionCallback", nullptr, 8, nullptr, 0,
                                           hkpEntitySpuCollisionCallback_Enums, 1,
                                           hkpEntitySpuCollisionCallback_Members, 4, nullptr);

// Two small arrays of 8 bytes each make the size of 16. Both are ignored, and so is the
// extendedListeners pointer through which an entity reaches this record.
static hkClassMember hkpEntityExtendedListeners_Members[] = {
    {"activationListeners", &hkpEntitySmallArraySerializeOverrideTypeClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0,
     M::SERIALIZE_IGNORED, 0, nullptr},
    {"entityListeners", &hkpEntitySmallArraySerializeOverrideTypeClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0,
     M::SERIALIZE_IGNORED, 8, nullptr},
};
hkClass hkpEntityExtendedListenersClass("hkpEntityExtendedListeners", nullptr, 16, nullptr, 0, nullptr, 0,
                                        hkpEntityExtendedListeners_Members, 2, nullptr);

// Offsets go on from the 128 bytes of hkpWorldObject. Links into running state (constraints,
// island, listeners, actions) are ignored, while the material, the ids, the callback settings and
// the motion are stored. The motion is embedded, not pointed to: it starts at 208 and takes the
// 288 bytes of hkpMaxSizeMotion, which puts collisionListeners at 496. A change to the motion's
// size therefore moves both members behind it and changes the size of the entity.
static hkClassMember hkpEntity_Members[] = {
    {"material", &hkpMaterialClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 128, nullptr},
    {"breakOffPartsUtil", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 140, nullptr},
    {"solverData", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 144, nullptr},
    {"storageIndex", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 148, nullptr},
    {"processContactCallbackDelay", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 150, nullptr},
    {"constraintsMaster", &hkpEntitySmallArraySerializeOverrideTypeClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0,
     M::SERIALIZE_IGNORED, 152, nullptr},
    {"constraintsSlave", &hkpConstraintInstanceClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0,
     M::SERIALIZE_IGNORED, 160, nullptr},
    {"constraintRuntime", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_UINT8, 0, M::SERIALIZE_IGNORED, 172, nullptr},
    {"simulationIsland", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 184, nullptr},
    {"autoRemoveLevel", nullptr, nullptr, M::TYPE_INT8, M::TYPE_VOID, 0, 0, 188, nullptr},
    {"numUserDatasInContactPointProperties", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 189, nullptr},
    {"uid", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 192, nullptr},
    {"spuCollisionCallback", &hkpEntitySpuCollisionCallbackClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 196,
     nullptr},
    {"extendedListeners", &hkpEntityExtendedListenersClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0,
     M::SERIALIZE_IGNORED, 204, nullptr},
    {"motion", &hkpMaxSizeMotionClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 208, nullptr},
    {"collisionListeners", &hkpEntitySmallArraySerializeOverrideTypeClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0,
     M::SERIALIZE_IGNORED, 496, nullptr},
    {"actions", &hkpEntitySmallArraySerializeOverrideTypeClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0,
     M::SERIALIZE_IGNORED, 504, nullptr},
};
// Two small arrays of 8 bytes behind offset 496 give 512. hkpRigidBodyClass repeats that size
// because it adds no members, so the two have to change together. The 17 counts ignored members as
// well.
hkClass hkpEntityClass("hkpEntity", &hkpWorldObjectClass, 512, nullptr, 0, nullptr, 0, hkpEntity_Members, 17,
                       nullptr);

// --- motions ---

static const hkClassEnum::Item hkpMotion_MotionType_Items[] = {
    {0, "MOTION_INVALID"},
    {1, "MOTION_DYNAMIC"},
    {2, "MOTION_SPHERE_INERTIA"},
    {3, "MOTION_STABILIZED_SPHERE_INERTIA"},
    {4, "MOTION_BOX_INERTIA"},
    {5, "MOTION_STABILIZED_BOX_INERTIA"},
    {6, "MOTION_KEYFRAMED"},
    {7, "MOTION_FIXED"},
    {8, "MOTION_THIN_BOX_INERTIA"},
    {9, "MOTION_CHARACTER"},
    {10, "MOTION_MAX_ID"},
};
// The values run from 0 to 10, which makes 11 items with MOTION_INVALID and MOTION_MAX_ID
// included. The type member points at this first entry too.
static const hkClassEnum hkpMotion_Enums[] = {
    {"MotionType", hkpMotion_MotionType_Items, 11, nullptr, 0},
};
// A length of 2 marks a C array: deactivationNumInactiveFrames takes 2 x 2 bytes, 10 to 14, and
// deactivationRefPosition 2 x 16 bytes, 240 to 272. motionState then waits for 16, the next
// multiple of its alignment. savedMotion is a stored pointer whose record belongs to a class
// derived from this one. That circle is harmless, since the entry takes only the record's address
// and does not need it to be built yet.
static hkClassMember hkpMotion_Members[] = {
    {"type", nullptr, hkpMotion_Enums, M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 8, nullptr},
    {"deactivationIntegrateCounter", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 9, nullptr},
    {"deactivationNumInactiveFrames", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 2, 0, 10, nullptr},
    {"motionState", &hkMotionStateClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"inertiaAndMassInv", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 192, nullptr},
    {"linearVelocity", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 208, nullptr},
    {"angularVelocity", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 224, nullptr},
    {"deactivationRefPosition", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 2, 0, 240, nullptr},
    {"deactivationRefOrientation", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 2, 0, 272, nullptr},
    {"savedMotion", &hkpMaxSizeMotionClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 280, nullptr},
    {"savedQualityTypeIndex", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 284, nullptr},
};
// savedQualityTypeIndex ends at 286, and the 16-byte alignment of the vectors rounds the size up
// to 288.
hkClass hkpMotionClass("hkpMotion", &hkReferencedObjectClass, 288, nullptr, 0, hkpMotion_Enums, 1, hkpMotion_Members,
                       11, nullptr);
// Adds no members and keeps the size, but is needed as a link: hkpMaxSizeMotion names it as
// parent, and it leads on to hkpMotion, where the eleven members are described.
hkClass hkpKeyframedRigidMotionClass("hkpKeyframedRigidMotion", &hkpMotionClass, 288, nullptr, 0, nullptr, 0, nullptr,
                                     0, nullptr);
// Used for the motion embedded in an entity and for the target of savedMotion. Its 288 bytes are
// the room hkpEntity sets aside, so a larger size here has to be carried into the entity's
// offsets.
hkClass hkpMaxSizeMotionClass("hkpMaxSizeMotion", &hkpKeyframedRigidMotionClass, 288, nullptr, 0, nullptr, 0, nullptr,
                              0, nullptr);

// --- the world's construction record ---

static const hkClassEnum::Item hkpWorldCinfo_SolverType_Items[] = {
    {0, "SOLVER_TYPE_INVALID"},      {1, "SOLVER_TYPE_2ITERS_SOFT"},   {2, "SOLVER_TYPE_2ITERS_MEDIUM"},
    {3, "SOLVER_TYPE_2ITERS_HARD"},  {4, "SOLVER_TYPE_4ITERS_SOFT"},   {5, "SOLVER_TYPE_4ITERS_MEDIUM"},
    {6, "SOLVER_TYPE_4ITERS_HARD"},  {7, "SOLVER_TYPE_8ITERS_SOFT"},   {8, "SOLVER_TYPE_8ITERS_MEDIUM"},
    {9, "SOLVER_TYPE_8ITERS_HARD"},  {10, "SOLVER_TYPE_MAX_ID"},
};
// These items serve two members of different width: one byte in hkpWorldCinfo and four in
// hkpWorld. The width comes from the member's entry, not from the items.
static const hkClassEnum::Item hkpWorldCinfo_SimulationType_Items[] = {
    {0, "SIMULATION_TYPE_INVALID"}, {1, "SIMULATION_TYPE_DISCRETE"}, {2, "SIMULATION_TYPE_CONTINUOUS"},
    {3, "SIMULATION_TYPE_MULTITHREADED"}};
// Serves hkpWorldCinfo and hkpWorld alike, one byte wide in both. The list has no invalid or
// closing item: a value of 0 is already a real choice, CONTACT_POINT_ACCEPT_ALWAYS.
static const hkClassEnum::Item hkpWorldCinfo_ContactPointGeneration_Items[] = {
    {0, "CONTACT_POINT_ACCEPT_ALWAYS"}, {1, "CONTACT_POINT_REJECT_DUBIOUS"}, {2, "CONTACT_POINT_REJECT_MANY"}};
static const hkClassEnum::Item hkpWorldCinfo_BroadPhaseBorderBehaviour_Items[] = {
    {0, "BROADPHASE_BORDER_ASSERT"}, {1, "BROADPHASE_BORDER_FIX_ENTITY"}, {2, "BROADPHASE_BORDER_REMOVE_ENTITY"},
    {3, "BROADPHASE_BORDER_DO_NOTHING"}};
// The order matters: the pointers below pick entries 1, 2 and 3 by position. A new enum belongs at
// the end; placed earlier, it would tie members to the wrong names without any build error.
static const hkClassEnum hkpWorldCinfo_Enums[] = {
    {"SolverType", hkpWorldCinfo_SolverType_Items, 11, nullptr, 0},
    {"SimulationType", hkpWorldCinfo_SimulationType_Items, 4, nullptr, 0},
    {"ContactPointGeneration", hkpWorldCinfo_ContactPointGeneration_Items, 3, nullptr, 0},
    {"BroadPhaseBorderBehaviour", hkpWorldCinfo_BroadPhaseBorderBehaviour_Items, 4, nullptr, 0},
};
// Named so that the table of hkpWorld can use it as well: hkpWorldClass lists no enums of its own
// and borrows this one for its simulationType.
static const hkClassEnum* const hkpWorldCinfo_SimulationTypeEnum = &hkpWorldCinfo_Enums[1];
static const hkClassEnum* const hkpWorldCinfo_ContactPointGenerationEnum = &hkpWorldCinfo_Enums[2];
// Needed by the construction record alone; the table of hkpWorld has no member for the border
// behaviour.
static const hkClassEnum* const hkpWorldCinfo_BroadPhaseBorderBehaviourEnum = &hkpWorldCinfo_Enums[3];
// gravity starts at 16 and not at 8 because a vector needs 16-byte alignment. The same rule leaves
// 41 to 48 empty before broadPhaseWorldAabb, whose 32 bytes end at 80. One-byte members share a
// word where they follow each other, as at 164 to 167 and 188 to 190, and the next 4-byte member
// returns to a multiple of 4. No member is ignored: the two filters and the watchdog are stored
// pointers, so the objects they lead to belong to the stored data.
static hkClassMember hkpWorldCinfo_Members[] = {
    {"gravity", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"broadPhaseQuerySize", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"contactRestingVelocity", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"broadPhaseBorderBehaviour", nullptr, hkpWorldCinfo_BroadPhaseBorderBehaviourEnum, M::TYPE_ENUM, M::TYPE_INT8, 0,
     0, 40, nullptr},
    {"broadPhaseWorldAabb", &hkAabbClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 48, nullptr},
    {"collisionTolerance", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 80, nullptr},
    {"collisionFilter", &hkpCollisionFilterClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 84, nullptr},
    {"convexListFilter", &hkpConvexListFilterClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 88, nullptr},
    {"expectedMaxLinearVelocity", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 92, nullptr},
    {"sizeOfToiEventQueue", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 96, nullptr},
    {"expectedMinPsiDeltaTime", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 100, nullptr},
    {"memoryWatchDog", &hkWorldMemoryAvailableWatchDogClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 104,
     nullptr},
    {"broadPhaseNumMarkers", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 108, nullptr},
    {"contactPointGeneration", nullptr, hkpWorldCinfo_ContactPointGenerationEnum, M::TYPE_ENUM, M::TYPE_INT8, 0, 0,
     112, nullptr},
    {"solverTau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 116, nullptr},
    {"solverDamp", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 120, nullptr},
    {"solverIterations", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 124, nullptr},
    {"solverMicrosteps", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 128, nullptr},
    {"forceCoherentConstraintOrderingInSolver", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 132, nullptr},
    {"snapCollisionToConvexEdgeThreshold", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 136, nullptr},
    {"snapCollisionToConcaveEdgeThreshold", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 140, nullptr},
    {"enableToiWeldRejection", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 144, nullptr},
    {"enableDeprecatedWelding", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 145, nullptr},
    {"iterativeLinearCastEarlyOutDistance", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 148, nullptr},
    {"iterativeLinearCastMaxIterations", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 152, nullptr},
    {"highFrequencyDeactivationPeriod", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 156, nullptr},
    {"lowFrequencyDeactivationPeriod", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 160, nullptr},
    {"deactivationNumInactiveFramesSelectFlag0", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 164, nullptr},
    {"deactivationNumInactiveFramesSelectFlag1", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 165, nullptr},
    {"deactivationIntegrateCounter", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 166, nullptr},
    {"shouldActivateOnRigidBodyTransformChange", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 167, nullptr},
    {"deactivationReferenceDistance", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 168, nullptr},
    {"toiCollisionResponseRotateNormal", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 172, nullptr},
    {"maxSectorsPerCollideTask", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 176, nullptr},
    {"processToisMultithreaded", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 180, nullptr},
    {"maxEntriesPerToiCollideTask", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 184, nullptr},
    {"enableDeactivation", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 188, nullptr},
    {"simulationType", nullptr, hkpWorldCinfo_SimulationTypeEnum, M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 189, nullptr},
    {"enableSimulationIslands", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 190, nullptr},
    {"minDesiredIslandSize", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 192, nullptr},
    {"processActionsInSingleThread", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 196, nullptr},
    {"frameMarkerPsiSnap", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 200, nullptr},
};
// frameMarkerPsiSnap ends at 204, and the alignment of the vectors rounds the size up to 208. The
// 42 is written by hand and has to follow the table.
hkClass hkpWorldCinfoClass("hkpWorldCinfo", &hkReferencedObjectClass, 208, nullptr, 0, hkpWorldCinfo_Enums, 4,
                           hkpWorldCinfo_Members, 42, nullptr);

// --- rigid bodies, the watchdog, deactivators ---

hkClass hkpRigidBodyClass("hkpRigidBody", &hkpEntityClass, 512, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

// One 4-byte member behind the 8 bytes of the base gives a size of 12. With no vector inside,
// nothing rounds it up to 16.
static hkClassMember hkWorldMemoryAvailableWatchDog_Members[] = {
    {"minMemoryAvailable", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkWorldMemoryAvailableWatchDogClass("hkWorldMemoryAvailableWatchDog", &hkReferencedObjectClass, 12, nullptr, 0,
                                            nullptr, 0, hkWorldMemoryAvailableWatchDog_Members, 1, nullptr);

// This record and the next describe classes that are abstract in C++, so no object is exactly of
// either type. They serve as links in the parent chain and keep the 8 bytes of hkReferencedObject,
// because their C++ classes add only virtual methods.
hkClass hkpEntityDeactivatorClass("hkpEntityDeactivator", &hkReferencedObjectClass, 8, nullptr, 0, nullptr, 0, nullptr,
                                  0, nullptr);
hkClass hkpRigidBodyDeactivatorClass("hkpRigidBodyDeactivator", &hkpEntityDeactivatorClass, 8, nullptr, 0, nullptr, 0,
                                     nullptr, 0, nullptr);
// The class that reports DEACTIVATOR_NEVER. Its two tests answer false without looking at the
// entity, so it has no sample or threshold to describe.
hkClass hkpFakeRigidBodyDeactivatorClass("hkpFakeRigidBodyDeactivator", &hkpRigidBodyDeactivatorClass, 8, nullptr, 0,
                                         nullptr, 0, nullptr, 0, nullptr);

// The C++ type is the nested struct Sample of the spatial deactivator; the record has one flat
// name instead. Member names drop the m_ prefix, here as in the other tables.
static hkClassMember hkpSpatialRigidBodyDeactivatorSample_Members[] = {
    {"refPosition", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"refRotation", nullptr, nullptr, M::TYPE_QUATERNION, M::TYPE_VOID, 0, 0, 16, nullptr},
};
hkClass hkpSpatialRigidBodyDeactivatorSampleClass("hkpSpatialRigidBodyDeactivatorSample", nullptr, 32, nullptr, 0,
                                                  nullptr, 0, hkpSpatialRigidBodyDeactivatorSample_Members, 2,
                                                  nullptr);

// The first sample waits for offset 16 because of its vectors. Each sample takes 32 bytes, so the
// second starts at 48 and the floats at 80. The samples are stored with the thresholds, so a
// loaded deactivator goes on comparing against the pose it had recorded before it was stored.
static hkClassMember hkpSpatialRigidBodyDeactivator_Members[] = {
    {"highFrequencySample", &hkpSpatialRigidBodyDeactivatorSampleClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0,
     16, nullptr},
    {"lowFrequencySample", &hkpSpatialRigidBodyDeactivatorSampleClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 48,
     nullptr},
    {"radiusSqrd", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 80, nullptr},
    {"minHighFrequencyTranslation", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 84, nullptr},
    {"minHighFrequencyRotation", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 88, nullptr},
    {"minLowFrequencyTranslation", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 92, nullptr},
    {"minLowFrequencyRotation", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 96, nullptr},
};
// The last float ends at 100, which 16-byte alignment rounds up to 112.
hkClass hkpSpatialRigidBodyDeactivatorClass("hkpSpatialRigidBodyDeactivator", &hkpRigidBodyDeactivatorClass, 112,
                                            nullptr, 0, nullptr, 0, hkpSpatialRigidBodyDeactivator_Members, 7,
                                            nullptr);

// --- phantoms ---

// Listeners are application objects; a loaded phantom starts without any.
static hkClassMember hkpPhantom_Members[] = {
    {"overlapListeners", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, M::SERIALIZE_IGNORED, 128, nullptr},
    {"phantomListeners", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, M::SERIALIZE_IGNORED, 140, nullptr},
};
// Two arrays of 12 bytes behind the 128 of the world object give 152. The ignored lists are
// counted in the size, since the members of derived phantoms are placed after them.
hkClass hkpPhantomClass("hkpPhantom", &hkpWorldObjectClass, 152, nullptr, 0, nullptr, 0, hkpPhantom_Members, 2,
                        nullptr);

// The overlap list is rebuilt by the broadphase once the phantom is in a world.
static hkClassMember hkpAabbPhantom_Members[] = {
    {"aabb", &hkAabbClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 160, nullptr},
    {"overlappingCollidables", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, M::SERIALIZE_IGNORED, 192,
     nullptr},
};
// The base ends at 152, but the box is made of vectors and starts at 160. Its 32 bytes and the 12
// of the list reach 204, rounded up to 208.
hkClass hkpAabbPhantomClass("hkpAabbPhantom", &hkpPhantomClass, 208, nullptr, 0, nullptr, 0, hkpAabbPhantom_Members, 2,
                            nullptr);

// The same record that hkpMotion embeds, 176 bytes in both places: 16 to 192 there, 160 to 336
// here. A shape phantom holds the motion state directly, with no motion around it, and the state
// is stored.
static hkClassMember hkpShapePhantom_Members[] = {
    {"motionState", &hkMotionStateClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 160, nullptr},
};
hkClass hkpShapePhantomClass("hkpShapePhantom", &hkpPhantomClass, 336, nullptr, 0, nullptr, 0, hkpShapePhantom_Members,
                             1, nullptr);

// The pointer carries no ignore flag of its own, but the one table that uses this record marks its
// whole list as ignored.
static hkClassMember hkpSimpleShapePhantomCollisionDetail_Members[] = {
    {"collidable", &hkpCollidableClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 0, nullptr},
};
hkClass hkpSimpleShapePhantomCollisionDetailClass("hkpSimpleShapePhantomCollisionDetail", nullptr, 4, nullptr, 0,
                                                  nullptr, 0, hkpSimpleShapePhantomCollisionDetail_Members, 1,
                                                  nullptr);

// The detail lists are found again by the world's collision detection.
static hkClassMember hkpSimpleShapePhantom_Members[] = {
    {"collisionDetails", &hkpSimpleShapePhantomCollisionDetailClass, nullptr, M::TYPE_ARRAY, M::TYPE_STRUCT, 0,
     M::SERIALIZE_IGNORED, 336, nullptr},
};
// The list fills 336 to 348, and the alignment inherited from the motion state rounds the size up
// to 352.
hkClass hkpSimpleShapePhantomClass("hkpSimpleShapePhantom", &hkpShapePhantomClass, 352, nullptr, 0, nullptr, 0,
                                   hkpSimpleShapePhantom_Members, 1, nullptr);

// Neither a record nor an element type is given, so the entry says only that an array header sits
// at 336. That is enough for a member that is ignored; storing it would first need a description
// of its elements.
static hkClassMember hkpCachingShapePhantom_Members[] = {
    {"collisionDetails", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 336, nullptr},
};
hkClass hkpCachingShapePhantomClass("hkpCachingShapePhantom", &hkpShapePhantomClass, 352, nullptr, 0, nullptr, 0,
                                    hkpCachingShapePhantom_Members, 1, nullptr);

// --- actions ---

// The world and island of an action are set again when it is added to a world.
static hkClassMember hkpAction_Members[] = {
    {"world", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 8, nullptr},
    {"island", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 12, nullptr},
    {"userData", nullptr, nullptr, M::TYPE_ULONG, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"name", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 20, nullptr},
};
// name ends at 24, which is also where the derived action records place their first entity member.
// Growing this class means moving those offsets too.
hkClass hkpActionClass("hkpAction", &hkReferencedObjectClass, 24, nullptr, 0, nullptr, 0, hkpAction_Members, 4,
                       nullptr);

// Unlike the world and the island, the entity is not ignored: the link between an action and its
// body has to come from the stored data, as adding the action to a world does not tell which body
// it works on.
static hkClassMember hkpUnaryAction_Members[] = {
    {"entity", &hkpEntityClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 24, nullptr},
};
hkClass hkpUnaryActionClass("hkpUnaryAction", &hkpActionClass, 28, nullptr, 0, nullptr, 0, hkpUnaryAction_Members, 1,
                            nullptr);

// Offset 24 is used here and in hkpUnaryAction without a clash, because both derive straight from
// hkpAction and neither from the other.
static hkClassMember hkpBinaryAction_Members[] = {
    {"entityA", &hkpEntityClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"entityB", &hkpEntityClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 28, nullptr},
};
hkClass hkpBinaryActionClass("hkpBinaryAction", &hkpActionClass, 32, nullptr, 0, nullptr, 0, hkpBinaryAction_Members,
                             2, nullptr);

// An array whose elements are pointers: the record named is that of the entity pointed to, and the
// entities are not embedded. The array header takes 12 bytes, so the size is 24 + 12 = 36.
static hkClassMember hkpArrayAction_Members[] = {
    {"entities", &hkpEntityClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 24, nullptr},
};
hkClass hkpArrayActionClass("hkpArrayAction", &hkpActionClass, 36, nullptr, 0, nullptr, 0, hkpArrayAction_Members, 1,
                            nullptr);

// --- systems ---

static hkClassMember hkpPhysicsSystem_Members[] = {
    {"rigidBodies", &hkpRigidBodyClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 8, nullptr},
    {"constraints", &hkpConstraintInstanceClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 20, nullptr},
    {"actions", &hkpActionClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 32, nullptr},
    {"phantoms", &hkpPhantomClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 44, nullptr},
    {"name", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 56, nullptr},
    {"userData", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 60, nullptr},
    {"active", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 64, nullptr},
};
// A system stored without its activity is active.
struct hkpPhysicsSystem_DefaultsBlock {
    // One slot for each entry of hkpPhysicsSystem_Members, in the same order; the default values
    // follow behind the slots.
    int32_t offsets[7];
    // Seven slots of 4 bytes come first, so this default lies 28 bytes into the block.
    bool active;
};
// A slot of -1 marks a member without a default. The seventh belongs to active and holds the
// distance from the start of the block to its default, 28. A member added ahead of active needs a
// -1 of its own here and a longer offsets array; otherwise the default would be tied to the wrong
// member.
static const hkpPhysicsSystem_DefaultsBlock hkpPhysicsSystem_Defaults = {
    {-1, -1, -1, -1, -1, -1, int32_t(offsetof(hkpPhysicsSystem_DefaultsBlock, active))}, true};
// The last argument is the defaults block, which the other records here leave null. active ends at
// 65, and the 4-byte alignment of the pointers rounds the size up to 68.
hkClass hkpPhysicsSystemClass("hkpPhysicsSystem", &hkReferencedObjectClass, 68, nullptr, 0, nullptr, 0,
                              hkpPhysicsSystem_Members, 7, &hkpPhysicsSystem_Defaults);

// Both members are stored. The construction record is a single pointer and the systems are an
// array of pointers, so 12 + 12 gives the size of 24. The data leads to the values for building a
// world, not to a running hkpWorld.
static hkClassMember hkpPhysicsData_Members[] = {
    {"worldCinfo", &hkpWorldCinfoClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"systems", &hkpPhysicsSystemClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 12, nullptr},
};
hkClass hkpPhysicsDataClass("hkpPhysicsData", &hkReferencedObjectClass, 24, nullptr, 0, nullptr, 0,
                            hkpPhysicsData_Members, 2, nullptr);

// --- the simulation ---

static const hkClassEnum::Item hkpSimulation_LastProcessingStep_Items[] = {{0, "INTEGRATE"}, {1, "COLLIDE"}};
// Used twice: as the enum table of the class and, through its first entry, as the enum of
// lastProcessingStep, which is stored in one byte.
static const hkClassEnum hkpSimulation_Enums[] = {
    {"LastProcessingStep", hkpSimulation_LastProcessingStep_Items, 2, nullptr, 0},
};
// The world is the one that adopts the simulation, never a stored one.
static hkClassMember hkpSimulation_Members[] = {
    {"determinismCheckFrameCounter", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"world", &hkpWorldClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, M::SERIALIZE_IGNORED, 12, nullptr},
    {"lastProcessingStep", nullptr, hkpSimulation_Enums, M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 16, nullptr},
    {"currentTime", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 20, nullptr},
    {"currentPsiTime", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 24, nullptr},
    {"physicsDeltaTime", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 28, nullptr},
    {"simulateUntilTime", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"frameMarkerPsiSnap", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"previousStepResult", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 40, nullptr},
};
// The nine members include the ignored world: its 4 bytes at 12 have to be accounted for, or
// lastProcessingStep and the times behind it would be described at the wrong place.
hkClass hkpSimulationClass("hkpSimulation", &hkReferencedObjectClass, 44, nullptr, 0, hkpSimulation_Enums, 1,
                           hkpSimulation_Members, 9, nullptr);

// --- the world ---

// The world's helpers (islands, broadphase and its listeners, dispatcher, operation queue, locks,
// collision input) are rebuilt by a running world and never stored; the islands and listener
// lists start empty when a world is finished in place.
#define NR_WORLD_RUNTIME_POINTER(NAME, OFFSET) \
    {NAME, nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, OFFSET, nullptr}
// The array form of the macro above. A list takes 12 bytes and a pointer 4, so neighbouring lists
// step by 12, as in 40, 52, 64. Being ignored, the elements need no record.
#define NR_WORLD_LIST(NAME, OFFSET) \
    {NAME, nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, M::SERIALIZE_IGNORED, OFFSET, nullptr}
// Ignored members are listed with the stored ones, so the table follows the object without hiding
// a gap. The stored pointers are the simulation, the fixed body, the watchdog and the two filters;
// phantoms is the one stored array. The island lists are ignored, so this table leads to no rigid
// body but the fixed one. dynamicsStepInfo starts at 400 and takes 20 x 16 = 320 bytes, which puts
// broadPhaseExtents at 720. simulationType is four bytes wide here, against one in hkpWorldCinfo.
static hkClassMember hkpWorld_Members[] = {
    {"simulation", &hkpSimulationClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"gravity", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    NR_WORLD_RUNTIME_POINTER("fixedIsland", 32),
    {"fixedRigidBody", &hkpRigidBodyClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 36, nullptr},
    NR_WORLD_LIST("activeSimulationIslands", 40),
    NR_WORLD_LIST("inactiveSimulationIslands", 52),
    NR_WORLD_LIST("dirtySimulationIslands", 64),
    NR_WORLD_RUNTIME_POINTER("maintenanceMgr", 76),
    {"memoryWatchDog", &hkWorldMemoryAvailableWatchDogClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 80,
     nullptr},
    NR_WORLD_RUNTIME_POINTER("broadPhase", 84),
    NR_WORLD_RUNTIME_POINTER("broadPhaseDispatcher", 88),
    NR_WORLD_RUNTIME_POINTER("phantomBroadPhaseListener", 92),
    NR_WORLD_RUNTIME_POINTER("entityEntityBroadPhaseListener", 96),
    NR_WORLD_RUNTIME_POINTER("broadPhaseBorderListener", 100),
    NR_WORLD_RUNTIME_POINTER("multithreadedSimulationJobData", 104),
    NR_WORLD_RUNTIME_POINTER("collisionInput", 108),
    {"collisionFilter", &hkpCollisionFilterClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 112, nullptr},
    NR_WORLD_RUNTIME_POINTER("collisionDispatcher", 116),
    {"convexListFilter", &hkpConvexListFilterClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 120, nullptr},
    NR_WORLD_RUNTIME_POINTER("pendingOperations", 124),
    {"pendingOperationsCount", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 128, nullptr},
    {"criticalOperationsLockCount", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 132, nullptr},
    {"criticalOperationsLockCountForPhantoms", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 136, nullptr},
    {"blockExecutingPendingOperations", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 140, nullptr},
    {"criticalOperationsAllowed", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 141, nullptr},
    NR_WORLD_RUNTIME_POINTER("pendingOperationQueues", 144),
    {"pendingOperationQueueCount", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 148, nullptr},
    {"multiThreadCheck", &hkMultiThreadCheckClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 152, nullptr},
    {"processActionsInSingleThread", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 160, nullptr},
    {"minDesiredIslandSize", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 164, nullptr},
    NR_WORLD_RUNTIME_POINTER("modifyConstraintCriticalSection", 168),
    NR_WORLD_RUNTIME_POINTER("worldLock", 172),
    NR_WORLD_RUNTIME_POINTER("islandDirtyListCriticalSection", 176),
    NR_WORLD_RUNTIME_POINTER("propertyMasterLock", 180),
    {"wantSimulationIslands", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 184, nullptr},
    {"snapCollisionToConvexEdgeThreshold", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 188, nullptr},
    {"snapCollisionToConcaveEdgeThreshold", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 192, nullptr},
    {"enableToiWeldRejection", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 196, nullptr},
    {"wantDeactivation", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 197, nullptr},
    {"shouldActivateOnRigidBodyTransformChange", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 198, nullptr},
    {"deactivationReferenceDistance", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 200, nullptr},
    {"toiCollisionResponseRotateNormal", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 204, nullptr},
    {"processToisMultithreaded", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 208, nullptr},
    {"maxSectorsPerCollideTask", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 212, nullptr},
    {"maxEntriesPerToiCollideTask", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 216, nullptr},
    {"simulationType", nullptr, hkpWorldCinfo_SimulationTypeEnum, M::TYPE_ENUM, M::TYPE_INT32, 0, 0, 220, nullptr},
    {"lastEntityUid", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 224, nullptr},
    {"phantoms", &hkpPhantomClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 228, nullptr},
    NR_WORLD_LIST("actionListeners", 240),
    NR_WORLD_LIST("entityListeners", 252),
    NR_WORLD_LIST("phantomListeners", 264),
    NR_WORLD_LIST("constraintListeners", 276),
    NR_WORLD_LIST("worldDeletionListeners", 288),
    NR_WORLD_LIST("islandActivationListeners", 300),
    NR_WORLD_LIST("worldPostSimulationListeners", 312),
    NR_WORLD_LIST("worldPostIntegrateListeners", 324),
    NR_WORLD_LIST("worldPostCollideListeners", 336),
    NR_WORLD_LIST("islandPostIntegrateListeners", 348),
    NR_WORLD_LIST("islandPostCollideListeners", 360),
    NR_WORLD_LIST("collisionListeners", 372),
    NR_WORLD_LIST("contactImpulseLimitBreachedListeners", 384),
    NR_WORLD_RUNTIME_POINTER("broadPhaseBorder", 396),
    // The step times and the solver parameters (floats, vectors, counts and flags, no pointers),
    // kept as the twenty 16-byte words they fill: their bits are stored and read back unchanged.
    {"dynamicsStepInfo", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 20, 0, 400, nullptr},
    {"broadPhaseExtents", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 2, 0, 720, nullptr},
    {"broadPhaseNumMarkers", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 752, nullptr},
    {"sizeOfToiEventQueue", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 756, nullptr},
    {"broadPhaseQuerySize", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 760, nullptr},
    {"broadPhaseUpdateSize", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 764, nullptr},
    {"contactPointGeneration", nullptr, hkpWorldCinfo_ContactPointGenerationEnum, M::TYPE_ENUM, M::TYPE_INT8, 0, 0,
     768, nullptr},
};
#undef NR_WORLD_RUNTIME_POINTER
#undef NR_WORLD_LIST
// The count comes from the table itself, and each macro line expands to one entry, so adding a
// member needs no second edit as it does in the other records. contactPointGeneration takes one
// byte at 768, and the 16-byte alignment rounds the size up to 784.
hkClass hkpWorldClass("hkpWorld", &hkReferencedObjectClass, 784, nullptr, 0, nullptr, 0, hkpWorld_Members,
                      int(sizeof(hkpWorld_Members) / sizeof(hkpWorld_Members[0])), nullptr);

namespace {
// Globals of one source file are set up in the order they are defined, so this call comes after
// the records above. Moved ahead of them, it could work on records that are not built yet. The
// variable exists only to make the call happen at start-up.
const bool g_dynamicsRecordsLaidOut = hkBuiltinClasses::layOutRecords();
// install() is called for its effect: the comma operator drops its result and leaves true for the
// variable. Defined second, it runs after the records have been laid out.
const bool g_dynamicsHooksInstalled = (hkpDynamicsFinishHooks::install(), true);
} // namespace
