/*
 * Builds the table of reflection records for the physics classes and hands it out as two
 * null-ended lists, one of class records and one of type infos. At start-up the records hold fixed
 * contents, layOutRecords then passes them once through the layout code, and the lists give out
 * their addresses. The front places of both lists hold placeholders until setGameClass swaps in a
 * pair belonging to the game. getTypeInfo searches the built-in type infos by class name and does
 * not look at the game's places. The arrays sit in an unnamed namespace, so other code reaches
 * them through these functions.
 */
#include "physics/base/reflection/hkBuiltinClasses.h"

#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/string/hkString.h"

// Records of the dynamics, constraint, action, narrow-phase and utility classes. Their member
// tables arrive with those subsystems; until then each holds its name, parent and list place.
hkClass hkpUnaryActionClass("hkpUnaryAction", &hkpActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The parent, hkpPhantomClass, is defined further down. That works because just its address is
// taken here, and the address of a static object is fixed before any start-up code runs. Records
// may therefore stand in any order, as long as nothing reads through the parent pointer while they
// are being built. Followed upwards, the chain goes hkpShapePhantom, hkpPhantom, hkpWorldObject.
hkClass hkpShapePhantomClass("hkpShapePhantom", &hkpPhantomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Middle link of a chain: hkpSpatialRigidBodyDeactivator and hkpFakeRigidBodyDeactivator name this
// record as parent, and it names hkpEntityDeactivator. A change of parent here moves both of them
// as well.
hkClass hkpRigidBodyDeactivatorClass("hkpRigidBodyDeactivator", &hkpEntityDeactivatorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Direct parent of hkpShapePhantom and hkpAabbPhantom. hkpSimpleShapePhantom and
// hkpCachingShapePhantom reach it one step later, through hkpShapePhantom, so a change here
// affects the chain of four other records.
hkClass hkpPhantomClass("hkpPhantom", &hkpWorldObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpParametricCurveClass("hkpParametricCurve", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Shared parent of four motor records: velocity, spring-damper, position and callback. Each
// reaches hkReferencedObject in three steps, for example hkpVelocityConstraintMotor,
// hkpLimitedForceConstraintMotor, hkpConstraintMotor, hkReferencedObject.
hkClass hkpLimitedForceConstraintMotorClass("hkpLimitedForceConstraintMotor", &hkpConstraintMotorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpEntityDeactivatorClass("hkpEntityDeactivator", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Among these records just hkpLimitedForceConstraintMotor names this one as parent. The concrete
// motors hang one level lower, so a motor without the limited-force part would be attached here
// instead.
hkClass hkpConstraintMotorClass("hkpConstraintMotor", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The quoted name and the variable name are typed separately, and the compiler does not check that
// they agree. The record is found by its address in the lists, but its text has to match the type
// info of the same class for name-based pairing to work, so rename both together.
hkClass hkpConstraintDataClass("hkpConstraintData", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Extra level between hkpConstraintData and the three chain records, hkpStiffSpringChainData,
// hkpPoweredChainData and hkpBallSocketChainData. Code that walks parents finds hkpConstraintData
// two steps above those three, but one step above an ordinary constraint such as
// hkpHingeConstraintData.
hkClass hkpConstraintChainDataClass("hkpConstraintChainData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBinaryActionClass("hkpBinaryAction", &hkpActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Third sibling of the unary and binary action records. No record here names it as parent, whereas
// the other two have three children each.
hkClass hkpArrayActionClass("hkpArrayAction", &hkpActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Four records name this one directly: hkpUnaryAction, hkpBinaryAction, hkpArrayAction and
// hkpConstraintChainInstanceAction. The spring, dashpot and motor actions arrive through the unary
// or binary record, so they are two steps away.
hkClass hkpActionClass("hkpAction", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Last of the fourteen records, counted from hkpUnaryAction, that appear in g_classList but have
// no entry in g_typeInfos. For example, getTypeInfo("hkpAction") returns null although
// hkpActionClass is listed. From hkpConstraintAtom onwards the records defined here do have a type
// info.
hkClass hkWorldMemoryAvailableWatchDogClass("hkWorldMemoryAvailableWatchDog", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// A null parent marks the top of a tree, so a walk up the parents ends here and does not reach
// hkReferencedObject. Despite being a base, this class has a type info, entry 155 of g_typeInfos,
// which puts it at place 162 of both lists.
hkClass hkpConstraintAtomClass("hkpConstraintAtom", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Belongs to the atom tree through its parent, unlike hkpBridgeAtoms on the next line, which has
// none. The two names are easy to mix up, and they take neighbouring places in both lists, with
// hkpBridgeAtoms first.
hkClass hkpBridgeConstraintAtomClass("hkpBridgeConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBridgeAtomsClass("hkpBridgeAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSimpleContactConstraintAtomClass("hkpSimpleContactConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The spelling differs from that of the constraint data: the atom says BallSocket, while
// hkpBallAndSocketConstraintData has the extra "And". Names are compared as whole strings, so
// using the wrong form in a lookup finds nothing.
hkClass hkpBallSocketConstraintAtomClass("hkpBallSocketConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpStiffSpringConstraintAtomClass("hkpStiffSpringConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSetLocalTransformsConstraintAtomClass("hkpSetLocalTransformsConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSetLocalTranslationsConstraintAtomClass("hkpSetLocalTranslationsConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSetLocalRotationsConstraintAtomClass("hkpSetLocalRotationsConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpOverwritePivotConstraintAtomClass("hkpOverwritePivotConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLinConstraintAtomClass("hkpLinConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLinSoftConstraintAtomClass("hkpLinSoftConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLinLimitConstraintAtomClass("hkpLinLimitConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The digit puts this name ahead of the hkpAng entries, and it opens the run of atom records in
// the class list at place 153. Its type info is entry 146, the difference of 7 being the game's
// places at the front.
hkClass hkp2dAngConstraintAtomClass("hkp2dAngConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpAngConstraintAtomClass("hkpAngConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpAngLimitConstraintAtomClass("hkpAngLimitConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpTwistLimitConstraintAtomClass("hkpTwistLimitConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpConeLimitConstraintAtomClass("hkpConeLimitConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpAngFrictionConstraintAtomClass("hkpAngFrictionConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpAngMotorConstraintAtomClass("hkpAngMotorConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Names hkpConstraintAtom directly and not hkpAngMotorConstraintAtom, even though both are motor
// atoms. Code that looks for motor atoms by walking up parents will not find a common motor record
// between them.
hkClass hkpRagdollMotorConstraintAtomClass("hkpRagdollMotorConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLinFrictionConstraintAtomClass("hkpLinFrictionConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLinMotorConstraintAtomClass("hkpLinMotorConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPulleyConstraintAtomClass("hkpPulleyConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Gives five modifier records their own level below hkpConstraintAtom: soft contact, mass changer,
// viscous surface, moving surface and ignore. Testing whether this record is among the parents
// tells a modifier from the other atoms, which name hkpConstraintAtom directly.
hkClass hkpModifierConstraintAtomClass("hkpModifierConstraintAtom", &hkpConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSoftContactModifierConstraintAtomClass("hkpSoftContactModifierConstraintAtom", &hkpModifierConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpMassChangerModifierConstraintAtomClass("hkpMassChangerModifierConstraintAtom", &hkpModifierConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpViscousSurfaceModifierConstraintAtomClass("hkpViscousSurfaceModifierConstraintAtom", &hkpModifierConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpMovingSurfaceModifierConstraintAtomClass("hkpMovingSurfaceModifierConstraintAtom", &hkpModifierConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Two steps from the top of its tree: hkpIgnoreModifierConstraintAtom, hkpModifierConstraintAtom,
// hkpConstraintAtom, then null. That is the longest chain in the atom tree.
hkClass hkpIgnoreModifierConstraintAtomClass("hkpIgnoreModifierConstraintAtom", &hkpModifierConstraintAtomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Has no parent, although its name begins like that of hkpSimpleContactConstraintAtom. It is a
// separate tree of one record, so a search for atoms through parents passes it by.
hkClass hkpSimpleContactConstraintDataInfoClass("hkpSimpleContactConstraintDataInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// First of a recurring pair: a parentless record whose name ends in Atoms, then the constraint
// data record of the same stem. The pair is linked by name alone at this point. Nothing in either
// record points to the other, so both have to be listed separately in the arrays further down.
hkClass hkpWheelConstraintDataAtomsClass("hkpWheelConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpWheelConstraintDataClass("hkpWheelConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpStiffSpringConstraintDataAtomsClass("hkpStiffSpringConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpStiffSpringConstraintDataClass("hkpStiffSpringConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The chain records follow the same pairing with a different ending: a parentless ConstraintInfo
// record, then the chain itself. It occurs three times, for the stiff spring, powered and
// ball-socket chains.
hkClass hkpStiffSpringChainDataConstraintInfoClass("hkpStiffSpringChainDataConstraintInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpStiffSpringChainDataClass("hkpStiffSpringChainData", &hkpConstraintChainDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Stands on its own without a parent, while the deactivator on the next line is three steps below
// hkReferencedObject. In the lists they are far apart: the deactivator is type info entry 71 and
// the sample is entry 142.
hkClass hkpSpatialRigidBodyDeactivatorSampleClass("hkpSpatialRigidBodyDeactivatorSample", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSpatialRigidBodyDeactivatorClass("hkpSpatialRigidBodyDeactivator", &hkpRigidBodyDeactivatorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Parentless helper record. Its name extends that of hkpSimpleShapePhantom, but it is not a child
// of it, and a walk from here ends at once instead of passing through the phantom records.
hkClass hkpSimpleShapePhantomCollisionDetailClass("hkpSimpleShapePhantomCollisionDetail", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSimpleShapePhantomClass("hkpSimpleShapePhantom", &hkpShapePhantomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpRotationalConstraintDataAtomsClass("hkpRotationalConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpRotationalConstraintDataClass("hkpRotationalConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpRagdollLimitsDataAtomsClass("hkpRagdollLimitsDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpRagdollLimitsDataClass("hkpRagdollLimitsData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpRagdollConstraintDataAtomsClass("hkpRagdollConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpRagdollConstraintDataClass("hkpRagdollConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPulleyConstraintDataAtomsClass("hkpPulleyConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPulleyConstraintDataClass("hkpPulleyConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPrismaticConstraintDataAtomsClass("hkpPrismaticConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPrismaticConstraintDataClass("hkpPrismaticConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The parentless half of a pair. The powered chain also has a mapper with its own link-info and
// target records further down; those are separate trees, not children of this one.
hkClass hkpPoweredChainDataConstraintInfoClass("hkpPoweredChainDataConstraintInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPoweredChainDataClass("hkpPoweredChainData", &hkpConstraintChainDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPointToPlaneConstraintDataAtomsClass("hkpPointToPlaneConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPointToPlaneConstraintDataClass("hkpPointToPlaneConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLimitedHingeConstraintDataAtomsClass("hkpLimitedHingeConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLimitedHingeConstraintDataClass("hkpLimitedHingeConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpHingeLimitsDataAtomsClass("hkpHingeLimitsDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpHingeLimitsDataClass("hkpHingeLimitsData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpHingeConstraintDataAtomsClass("hkpHingeConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpHingeConstraintDataClass("hkpHingeConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// A name with two levels of nesting, scheme and then constraint info, yet there is no parent link
// between it and hkpGenericConstraintDataScheme. The nesting shows in the text alone, so it cannot
// be recovered by following pointers.
hkClass hkpGenericConstraintDataSchemeConstraintInfoClass("hkpGenericConstraintDataSchemeConstraintInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Despite the shared prefix this is not a child of hkpGenericConstraintData, which is defined
// further down with hkpConstraintData as its parent. Comparing name prefixes is therefore no
// substitute for walking the parent pointers.
hkClass hkpGenericConstraintDataSchemeClass("hkpGenericConstraintDataScheme", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBallSocketChainDataConstraintInfoClass("hkpBallSocketChainDataConstraintInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBallSocketChainDataClass("hkpBallSocketChainData", &hkpConstraintChainDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBallAndSocketConstraintDataAtomsClass("hkpBallAndSocketConstraintDataAtoms", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBallAndSocketConstraintDataClass("hkpBallAndSocketConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Place 88 in both lists, since its type info is entry 81 and the game's seven places come first.
// The creation-info record hkpWorldCinfo follows directly at place 89.
hkClass hkpWorldClass("hkpWorld", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpVelocityConstraintMotorClass("hkpVelocityConstraintMotor", &hkpLimitedForceConstraintMotorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// One level below hkpBoxMotion, whose record comes later, so this chain goes hkpThinBoxMotion,
// hkpBoxMotion, hkpMotion. hkpStabilizedBoxMotion hangs from the same parent, which means a change
// to the box record reaches both.
hkClass hkpThinBoxMotionClass("hkpThinBoxMotion", &hkpBoxMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The sphere counterpart of the stabilised box record. It names hkpSphereMotion and not
// hkpStabilizedBoxMotion, so the two stabilised motions meet no earlier than hkpMotion.
hkClass hkpStabilizedSphereMotionClass("hkpStabilizedSphereMotion", &hkpSphereMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpStabilizedBoxMotionClass("hkpStabilizedBoxMotion", &hkpBoxMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSpringDamperConstraintMotorClass("hkpSpringDamperConstraintMotor", &hkpLimitedForceConstraintMotorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSphereMotionClass("hkpSphereMotion", &hkpMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSimulationClass("hkpSimulation", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Names hkpEntity and not hkpWorldObject, which keeps entities and phantoms on separate branches.
// The type info for this class is entry 67, which is place 74 in both lists.
hkClass hkpRigidBodyClass("hkpRigidBody", &hkpEntityClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPositionConstraintMotorClass("hkpPositionConstraintMotor", &hkpLimitedForceConstraintMotorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Has no Atoms record beside it, unlike the hinge or prismatic constraints. The same holds for the
// malleable, generic and breakable constraint data, so code must not assume that adding "Atoms" to
// a constraint's name gives a known class.
hkClass hkpPointToPathConstraintDataClass("hkpPointToPathConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPhysicsSystemClass("hkpPhysicsSystem", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpMalleableConstraintDataClass("hkpMalleableConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpLinearParametricCurveClass("hkpLinearParametricCurve", &hkpParametricCurveClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpGenericConstraintDataClass("hkpGenericConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The parent is the keyframed motion, not hkpMotion itself, so a test for keyframed motion that
// walks up parents also accepts fixed bodies. Code that needs to tell them apart has to compare
// against this record first.
hkClass hkpFixedRigidMotionClass("hkpFixedRigidMotion", &hkpKeyframedRigidMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpFakeRigidBodyDeactivatorClass("hkpFakeRigidBodyDeactivator", &hkpRigidBodyDeactivatorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpConstraintInstanceClass("hkpConstraintInstance", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// An action, not a constraint: its parent is hkpAction, while hkpConstraintChainInstance on the
// next line has hkpConstraintInstance as parent. Sharing a long name prefix does not put the two
// on the same branch, and they first meet at hkReferencedObject.
hkClass hkpConstraintChainInstanceActionClass("hkpConstraintChainInstanceAction", &hkpActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Reached from hkpConstraintInstance, so code that accepts that record by walking up parents
// accepts chains too. In the lists it comes before both the action and its own parent, which shows
// that list order says nothing about inheritance.
hkClass hkpConstraintChainInstanceClass("hkpConstraintChainInstance", &hkpConstraintInstanceClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpCharacterMotionClass("hkpCharacterMotion", &hkpMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpCallbackConstraintMotorClass("hkpCallbackConstraintMotor", &hkpLimitedForceConstraintMotorClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpCachingShapePhantomClass("hkpCachingShapePhantom", &hkpShapePhantomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBreakableConstraintDataClass("hkpBreakableConstraintData", &hkpConstraintDataClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpBoxMotionClass("hkpBoxMotion", &hkpMotionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpAabbPhantomClass("hkpAabbPhantom", &hkpPhantomClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Parentless, like the track record that follows. Neither leads to hkReferencedObject, so code
// that handles objects through that base has to treat these as plain data.
hkClass hkpAgent1nSectorClass("hkpAgent1nSector", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSerializedTrack1nInfoClass("hkpSerializedTrack1nInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The single case here of a child whose parent tree consists of just the two records:
// hkpSerializedSubTrack1nInfo, hkpSerializedTrack1nInfo, then null. These are also the last two
// type infos, entries 190 and 191, with the child ahead of its parent.
hkClass hkpSerializedSubTrack1nInfoClass("hkpSerializedSubTrack1nInfo", &hkpSerializedTrack1nInfoClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// In contrast to the track records above, this one does lead to hkReferencedObject. The word
// Serialized in a name is therefore no sign of which kind of tree a record belongs to.
hkClass hkpSerializedAgentNnEntryClass("hkpSerializedAgentNnEntry", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSerializedDisplayRbTransformsDisplayTransformPairClass("hkpSerializedDisplayRbTransformsDisplayTransformPair", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSerializedDisplayRbTransformsClass("hkpSerializedDisplayRbTransforms", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// One of three display-binding records without a parent, together with the physics-system and data
// bindings. They end a parent walk immediately, while hkpSerializedDisplayRbTransforms above them
// continues to hkReferencedObject.
hkClass hkpRigidBodyDisplayBindingClass("hkpRigidBodyDisplayBinding", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPhysicsSystemDisplayBindingClass("hkpPhysicsSystemDisplayBinding", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpDisplayBindingDataClass("hkpDisplayBindingData", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPoweredChainMapperTargetClass("hkpPoweredChainMapperTarget", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPoweredChainMapperLinkInfoClass("hkpPoweredChainMapperLinkInfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPoweredChainMapperClass("hkpPoweredChainMapper", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPairwiseCollisionFilterCollisionPairClass("hkpPairwiseCollisionFilterCollisionPair", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// One of four records here that hang from hkpCollisionFilter; the others are the group,
// disable-entity and constrained-system filters. The collision pair above is its helper and has no
// parent.
hkClass hkpPairwiseCollisionFilterClass("hkpPairwiseCollisionFilter", &hkpCollisionFilterClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpCharacterProxyCinfoClass("hkpCharacterProxyCinfo", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Reaches hkReferencedObject through hkpBinaryAction and hkpAction. The two dashpot records use
// the same route, which makes three children of the binary action.
hkClass hkpSpringActionClass("hkpSpringAction", &hkpBinaryActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSerializedDisplayMarkerListClass("hkpSerializedDisplayMarkerList", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpSerializedDisplayMarkerClass("hkpSerializedDisplayMarker", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// The unary side of the action tree: this record, hkpMouseSpringAction and hkpMotorAction share
// the parent. Note that the mouse spring is unary while hkpSpringAction is binary, so the two
// springs meet at hkpAction.
hkClass hkpReorientActionClass("hkpReorientAction", &hkpUnaryActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// A child of hkpPhysicsSystem, so code that looks for a physics system by walking parents accepts
// it. Code that compares against the exact record does not, and has to name both.
hkClass hkpPhysicsSystemWithContactsClass("hkpPhysicsSystemWithContacts", &hkpPhysicsSystemClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpPhysicsDataClass("hkpPhysicsData", &hkReferencedObjectClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpMouseSpringActionClass("hkpMouseSpringAction", &hkpUnaryActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpMotorActionClass("hkpMotorAction", &hkpUnaryActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// Not to be confused with hkpGroupFilter, which is a different class with its own places in the
// lists: type info entry 14 for hkpGroupFilter, entry 89 for this one. A lookup by name must use
// the exact text.
hkClass hkpGroupCollisionFilterClass("hkpGroupCollisionFilter", &hkpCollisionFilterClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpDisableEntityCollisionFilterClass("hkpDisableEntityCollisionFilter", &hkpCollisionFilterClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpDashpotActionClass("hkpDashpotAction", &hkpBinaryActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass hkpConstrainedSystemFilterClass("hkpConstrainedSystemFilter", &hkpCollisionFilterClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
// A new record has to be entered in g_allRecords to be handed to the layout pass, and in
// g_classList to be handed out. If the class also has a type info, that needs an entry in
// g_typeInfos and a pointer in g_typeInfoList, at the place that matches the class list. Defining
// the record alone does none of this.
hkClass hkpAngularDashpotActionClass("hkpAngularDashpotAction", &hkpBinaryActionClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);

namespace {

// The game's seven places in the class list.
hkClass g_gameSlots[hkBuiltinClasses::NUM_GAME_CLASSES] = {
    {"<game class 0>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
    {"<game class 1>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
    {"<game class 2>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
    {"<game class 3>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
    {"<game class 4>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
    {"<game class 5>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
    {"<game class 6>", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, hkClass::FLAGS_NOT_SERIALIZABLE},
};
// Type-info half of the placeholders, kept in the same order and with the same texts as
// g_gameSlots so that place n of both lists describes the same thing. The three null pointers mean
// a placeholder brings no functions or virtual table. Seven entries are written out here, in
// g_gameSlots and at the head of both lists, so a different NUM_GAME_CLASSES means editing all
// four arrays.
hkTypeInfo g_gameSlotTypeInfos[hkBuiltinClasses::NUM_GAME_CLASSES] = {
    {"<game class 0>", nullptr, nullptr, nullptr},
    {"<game class 1>", nullptr, nullptr, nullptr},
    {"<game class 2>", nullptr, nullptr, nullptr},
    {"<game class 3>", nullptr, nullptr, nullptr},
    {"<game class 4>", nullptr, nullptr, nullptr},
    {"<game class 5>", nullptr, nullptr, nullptr},
    {"<game class 6>", nullptr, nullptr, nullptr},
};

// Places 0 to 198 run in step with g_typeInfoList: hkpBoxShape is at 7 in both,
// hkpSerializedTrack1nInfo at 198. Places 199 to 230, from hkMoppBvTreeShapeBase to
// hkpWorldObject, are classes without a type info and must stay at the end, or the two lists fall
// out of step. The null closes the list for readers that have no count. The array is not const
// because setGameClass rewrites its first places.
hkClass* g_classList[hkBuiltinClasses::NUM_CLASSES + 1] = {
    &g_gameSlots[0], &g_gameSlots[1], &g_gameSlots[2], &g_gameSlots[3], &g_gameSlots[4], &g_gameSlots[5], &g_gameSlots[6],
    &hkpBoxShapeClass,
    &hkpBvShapeClass,
    &hkpCapsuleShapeClass,
    &hkpCollisionFilterListClass,
    &hkpConvexListShapeClass,
    &hkpConvexPieceMeshShapeClass,
    &hkpConvexTransformShapeClass,
    &hkpConvexTranslateShapeClass,
    &hkpConvexVerticesConnectivityClass,
    &hkpConvexVerticesShapeClass,
    &hkpCylinderShapeClass,
    &hkpDefaultConvexListFilterClass,
    &hkpExtendedMeshShapeClass,
    &hkpFastMeshShapeClass,
    &hkpGroupFilterClass,
    &hkpListShapeClass,
    &hkpMeshShapeClass,
    &hkpMoppBvTreeShapeClass,
    &hkpMultiRayShapeClass,
    &hkpMultiSphereShapeClass,
    &hkpNullCollisionFilterClass,
    &hkpPlaneShapeClass,
    &hkpRemoveTerminalsMoppModifierClass,
    &hkpSimpleMeshShapeClass,
    &hkpSingleShapeContainerClass,
    &hkpSphereShapeClass,
    &hkpStorageExtendedMeshShapeClass,
    &hkpStorageExtendedMeshShapeMeshSubpartStorageClass,
    &hkpStorageExtendedMeshShapeShapeSubpartStorageClass,
    &hkpStorageMeshShapeClass,
    &hkpStorageMeshShapeSubpartStorageClass,
    &hkpStorageSampledHeightFieldShapeClass,
    &hkpTransformShapeClass,
    &hkpTriSampledHeightFieldBvTreeShapeClass,
    &hkpTriSampledHeightFieldCollectionClass,
    &hkpTriangleShapeClass,
    &hkpAabbPhantomClass,
    &hkpBallAndSocketConstraintDataClass,
    &hkpBallSocketChainDataClass,
    &hkpBoxMotionClass,
    &hkpBreakableConstraintDataClass,
    &hkpCachingShapePhantomClass,
    &hkpCallbackConstraintMotorClass,
    &hkpCharacterMotionClass,
    &hkpConstraintChainInstanceClass,
    &hkpConstraintChainInstanceActionClass,
    &hkpConstraintInstanceClass,
    &hkpEntityClass,
    &hkpFakeRigidBodyDeactivatorClass,
    &hkpFixedRigidMotionClass,
    &hkpGenericConstraintDataClass,
    &hkpHingeConstraintDataClass,
    &hkpHingeLimitsDataClass,
    &hkpKeyframedRigidMotionClass,
    &hkpLimitedHingeConstraintDataClass,
    &hkpLinearParametricCurveClass,
    &hkpMalleableConstraintDataClass,
    &hkpMaxSizeMotionClass,
    &hkpPhysicsSystemClass,
    &hkpPointToPathConstraintDataClass,
    &hkpPointToPlaneConstraintDataClass,
    &hkpPositionConstraintMotorClass,
    &hkpPoweredChainDataClass,
    &hkpPrismaticConstraintDataClass,
    &hkpPulleyConstraintDataClass,
    &hkpRagdollConstraintDataClass,
    &hkpRagdollLimitsDataClass,
    &hkpRigidBodyClass,
    &hkpRotationalConstraintDataClass,
    &hkpSimpleShapePhantomClass,
    &hkpSimulationClass,
    &hkpSpatialRigidBodyDeactivatorClass,
    &hkpSphereMotionClass,
    &hkpSpringDamperConstraintMotorClass,
    &hkpStabilizedBoxMotionClass,
    &hkpStabilizedSphereMotionClass,
    &hkpStiffSpringChainDataClass,
    &hkpStiffSpringConstraintDataClass,
    &hkpThinBoxMotionClass,
    &hkpVelocityConstraintMotorClass,
    &hkpWheelConstraintDataClass,
    &hkpWorldClass,
    &hkpWorldCinfoClass,
    &hkpConvexPieceStreamDataClass,
    &hkpMoppCodeClass,
    &hkpAngularDashpotActionClass,
    &hkpConstrainedSystemFilterClass,
    &hkpDashpotActionClass,
    &hkpDisableEntityCollisionFilterClass,
    &hkpGroupCollisionFilterClass,
    &hkpMotorActionClass,
    &hkpMouseSpringActionClass,
    &hkpPairwiseCollisionFilterClass,
    &hkpPhysicsDataClass,
    &hkpPhysicsSystemWithContactsClass,
    &hkpPoweredChainMapperClass,
    &hkpReorientActionClass,
    &hkpSerializedAgentNnEntryClass,
    &hkpSerializedDisplayMarkerClass,
    &hkpSerializedDisplayMarkerListClass,
    &hkpSerializedDisplayRbTransformsClass,
    &hkpSpringActionClass,
    &hkPackfileHeaderClass,
    &hkPackfileSectionHeaderClass,
    &hkRootLevelContainerClass,
    &hkRootLevelContainerNamedVariantClass,
    &hkpCdBodyClass,
    &hkpCollidableClass,
    &hkpCollidableBoundingVolumeDataClass,
    &hkpConvexVerticesShapeFourVectorsClass,
    &hkpExtendedMeshShapeShapesSubpartClass,
    &hkpExtendedMeshShapeSubpartClass,
    &hkpExtendedMeshShapeTrianglesSubpartClass,
    &hkpListShapeChildInfoClass,
    &hkpMeshMaterialClass,
    &hkpMeshShapeSubpartClass,
    &hkpMultiRayShapeRayClass,
    &hkpShapeRayCastInputClass,
    &hkpSimpleMeshShapeTriangleClass,
    &hkpTypedBroadPhaseHandleClass,
    &hkpWeldingUtilityClass,
    &hkpBallAndSocketConstraintDataAtomsClass,
    &hkpBallSocketChainDataConstraintInfoClass,
    &hkpEntityExtendedListenersClass,
    &hkpEntitySmallArraySerializeOverrideTypeClass,
    &hkpEntitySpuCollisionCallbackClass,
    &hkpGenericConstraintDataSchemeClass,
    &hkpGenericConstraintDataSchemeConstraintInfoClass,
    &hkpHingeConstraintDataAtomsClass,
    &hkpHingeLimitsDataAtomsClass,
    &hkpLimitedHingeConstraintDataAtomsClass,
    &hkpMaterialClass,
    &hkpPointToPlaneConstraintDataAtomsClass,
    &hkpPoweredChainDataConstraintInfoClass,
    &hkpPrismaticConstraintDataAtomsClass,
    &hkpPropertyClass,
    &hkpPropertyValueClass,
    &hkpPulleyConstraintDataAtomsClass,
    &hkpRagdollConstraintDataAtomsClass,
    &hkpRagdollLimitsDataAtomsClass,
    &hkpRotationalConstraintDataAtomsClass,
    &hkpSimpleShapePhantomCollisionDetailClass,
    &hkpSpatialRigidBodyDeactivatorSampleClass,
    &hkpStiffSpringChainDataConstraintInfoClass,
    &hkpStiffSpringConstraintDataAtomsClass,
    &hkpWheelConstraintDataAtomsClass,
    &hkp2dAngConstraintAtomClass,
    &hkpAngConstraintAtomClass,
    &hkpAngFrictionConstraintAtomClass,
    &hkpAngLimitConstraintAtomClass,
    &hkpAngMotorConstraintAtomClass,
    &hkpBallSocketConstraintAtomClass,
    &hkpBridgeAtomsClass,
    &hkpBridgeConstraintAtomClass,
    &hkpConeLimitConstraintAtomClass,
    &hkpConstraintAtomClass,
    &hkpIgnoreModifierConstraintAtomClass,
    &hkpLinConstraintAtomClass,
    &hkpLinFrictionConstraintAtomClass,
    &hkpLinLimitConstraintAtomClass,
    &hkpLinMotorConstraintAtomClass,
    &hkpLinSoftConstraintAtomClass,
    &hkpMassChangerModifierConstraintAtomClass,
    &hkpModifierConstraintAtomClass,
    &hkpMovingSurfaceModifierConstraintAtomClass,
    &hkpOverwritePivotConstraintAtomClass,
    &hkpPulleyConstraintAtomClass,
    &hkpRagdollMotorConstraintAtomClass,
    &hkpSetLocalRotationsConstraintAtomClass,
    &hkpSetLocalTransformsConstraintAtomClass,
    &hkpSetLocalTranslationsConstraintAtomClass,
    &hkpSimpleContactConstraintAtomClass,
    &hkpSimpleContactConstraintDataInfoClass,
    &hkpSoftContactModifierConstraintAtomClass,
    &hkpStiffSpringConstraintAtomClass,
    &hkpTwistLimitConstraintAtomClass,
    &hkpViscousSurfaceModifierConstraintAtomClass,
    &hkpAgent1nSectorClass,
    &hkpBroadPhaseHandleClass,
    &hkpLinkedCollidableClass,
    &hkpMoppCodeCodeInfoClass,
    &hkpMoppCodeReindexedTerminalClass,
    &hkpCharacterProxyCinfoClass,
    &hkpDisplayBindingDataClass,
    &hkpPairwiseCollisionFilterCollisionPairClass,
    &hkpPhysicsSystemDisplayBindingClass,
    &hkpPoweredChainMapperLinkInfoClass,
    &hkpPoweredChainMapperTargetClass,
    &hkpRigidBodyDisplayBindingClass,
    &hkpSerializedDisplayRbTransformsDisplayTransformPairClass,
    &hkpSerializedSubTrack1nInfoClass,
    &hkpSerializedTrack1nInfoClass,
    &hkMoppBvTreeShapeBaseClass,
    &hkpBvTreeShapeClass,
    &hkpCollidableCollidableFilterClass,
    &hkpCollisionFilterClass,
    &hkpConvexListFilterClass,
    &hkpConvexShapeClass,
    &hkpHeightFieldShapeClass,
    &hkpPhantomCallbackShapeClass,
    &hkpRayCollidableFilterClass,
    &hkpRayShapeCollectionFilterClass,
    &hkpSampledHeightFieldShapeClass,
    &hkpShapeClass,
    &hkpShapeCollectionClass,
    &hkpShapeCollectionFilterClass,
    &hkpShapeContainerClass,
    &hkpSphereRepShapeClass,
    &hkWorldMemoryAvailableWatchDogClass,
    &hkpActionClass,
    &hkpArrayActionClass,
    &hkpBinaryActionClass,
    &hkpConstraintChainDataClass,
    &hkpConstraintDataClass,
    &hkpConstraintMotorClass,
    &hkpEntityDeactivatorClass,
    &hkpLimitedForceConstraintMotorClass,
    &hkpMotionClass,
    &hkpParametricCurveClass,
    &hkpPhantomClass,
    &hkpRigidBodyDeactivatorClass,
    &hkpShapePhantomClass,
    &hkpUnaryActionClass,
    &hkpWorldObjectClass,
    nullptr,
};

// Finish and clean-up functions and virtual tables are installed by the owning subsystems.
hkTypeInfo g_typeInfos[hkBuiltinClasses::NUM_TYPE_INFOS - hkBuiltinClasses::NUM_GAME_CLASSES] = {
    {"hkpBoxShape", nullptr, nullptr, nullptr},
    {"hkpBvShape", nullptr, nullptr, nullptr},
    {"hkpCapsuleShape", nullptr, nullptr, nullptr},
    {"hkpCollisionFilterList", nullptr, nullptr, nullptr},
    {"hkpConvexListShape", nullptr, nullptr, nullptr},
    {"hkpConvexPieceMeshShape", nullptr, nullptr, nullptr},
    {"hkpConvexTransformShape", nullptr, nullptr, nullptr},
    {"hkpConvexTranslateShape", nullptr, nullptr, nullptr},
    {"hkpConvexVerticesConnectivity", nullptr, nullptr, nullptr},
    {"hkpConvexVerticesShape", nullptr, nullptr, nullptr},
    {"hkpCylinderShape", nullptr, nullptr, nullptr},
    {"hkpDefaultConvexListFilter", nullptr, nullptr, nullptr},
    {"hkpExtendedMeshShape", nullptr, nullptr, nullptr},
    {"hkpFastMeshShape", nullptr, nullptr, nullptr},
    {"hkpGroupFilter", nullptr, nullptr, nullptr},
    {"hkpListShape", nullptr, nullptr, nullptr},
    {"hkpMeshShape", nullptr, nullptr, nullptr},
    {"hkpMoppBvTreeShape", nullptr, nullptr, nullptr},
    {"hkpMultiRayShape", nullptr, nullptr, nullptr},
    {"hkpMultiSphereShape", nullptr, nullptr, nullptr},
    {"hkpNullCollisionFilter", nullptr, nullptr, nullptr},
    {"hkpPlaneShape", nullptr, nullptr, nullptr},
    {"hkpRemoveTerminalsMoppModifier", nullptr, nullptr, nullptr},
    {"hkpSimpleMeshShape", nullptr, nullptr, nullptr},
    {"hkpSingleShapeContainer", nullptr, nullptr, nullptr},
    {"hkpSphereShape", nullptr, nullptr, nullptr},
    {"hkpStorageExtendedMeshShape", nullptr, nullptr, nullptr},
    {"hkpStorageExtendedMeshShapeMeshSubpartStorage", nullptr, nullptr, nullptr},
    {"hkpStorageExtendedMeshShapeShapeSubpartStorage", nullptr, nullptr, nullptr},
    {"hkpStorageMeshShape", nullptr, nullptr, nullptr},
    {"hkpStorageMeshShapeSubpartStorage", nullptr, nullptr, nullptr},
    {"hkpStorageSampledHeightFieldShape", nullptr, nullptr, nullptr},
    {"hkpTransformShape", nullptr, nullptr, nullptr},
    {"hkpTriSampledHeightFieldBvTreeShape", nullptr, nullptr, nullptr},
    {"hkpTriSampledHeightFieldCollection", nullptr, nullptr, nullptr},
    {"hkpTriangleShape", nullptr, nullptr, nullptr},
    {"hkpAabbPhantom", nullptr, nullptr, nullptr},
    {"hkpBallAndSocketConstraintData", nullptr, nullptr, nullptr},
    {"hkpBallSocketChainData", nullptr, nullptr, nullptr},
    {"hkpBoxMotion", nullptr, nullptr, nullptr},
    {"hkpBreakableConstraintData", nullptr, nullptr, nullptr},
    {"hkpCachingShapePhantom", nullptr, nullptr, nullptr},
    {"hkpCallbackConstraintMotor", nullptr, nullptr, nullptr},
    {"hkpCharacterMotion", nullptr, nullptr, nullptr},
    {"hkpConstraintChainInstance", nullptr, nullptr, nullptr},
    {"hkpConstraintChainInstanceAction", nullptr, nullptr, nullptr},
    {"hkpConstraintInstance", nullptr, nullptr, nullptr},
    {"hkpEntity", nullptr, nullptr, nullptr},
    {"hkpFakeRigidBodyDeactivator", nullptr, nullptr, nullptr},
    {"hkpFixedRigidMotion", nullptr, nullptr, nullptr},
    {"hkpGenericConstraintData", nullptr, nullptr, nullptr},
    {"hkpHingeConstraintData", nullptr, nullptr, nullptr},
    {"hkpHingeLimitsData", nullptr, nullptr, nullptr},
    {"hkpKeyframedRigidMotion", nullptr, nullptr, nullptr},
    {"hkpLimitedHingeConstraintData", nullptr, nullptr, nullptr},
    {"hkpLinearParametricCurve", nullptr, nullptr, nullptr},
    {"hkpMalleableConstraintData", nullptr, nullptr, nullptr},
    {"hkpMaxSizeMotion", nullptr, nullptr, nullptr},
    {"hkpPhysicsSystem", nullptr, nullptr, nullptr},
    {"hkpPointToPathConstraintData", nullptr, nullptr, nullptr},
    {"hkpPointToPlaneConstraintData", nullptr, nullptr, nullptr},
    {"hkpPositionConstraintMotor", nullptr, nullptr, nullptr},
    {"hkpPoweredChainData", nullptr, nullptr, nullptr},
    {"hkpPrismaticConstraintData", nullptr, nullptr, nullptr},
    {"hkpPulleyConstraintData", nullptr, nullptr, nullptr},
    {"hkpRagdollConstraintData", nullptr, nullptr, nullptr},
    {"hkpRagdollLimitsData", nullptr, nullptr, nullptr},
    {"hkpRigidBody", nullptr, nullptr, nullptr},
    {"hkpRotationalConstraintData", nullptr, nullptr, nullptr},
    {"hkpSimpleShapePhantom", nullptr, nullptr, nullptr},
    {"hkpSimulation", nullptr, nullptr, nullptr},
    {"hkpSpatialRigidBodyDeactivator", nullptr, nullptr, nullptr},
    {"hkpSphereMotion", nullptr, nullptr, nullptr},
    {"hkpSpringDamperConstraintMotor", nullptr, nullptr, nullptr},
    {"hkpStabilizedBoxMotion", nullptr, nullptr, nullptr},
    {"hkpStabilizedSphereMotion", nullptr, nullptr, nullptr},
    {"hkpStiffSpringChainData", nullptr, nullptr, nullptr},
    {"hkpStiffSpringConstraintData", nullptr, nullptr, nullptr},
    {"hkpThinBoxMotion", nullptr, nullptr, nullptr},
    {"hkpVelocityConstraintMotor", nullptr, nullptr, nullptr},
    {"hkpWheelConstraintData", nullptr, nullptr, nullptr},
    {"hkpWorld", nullptr, nullptr, nullptr},
    {"hkpWorldCinfo", nullptr, nullptr, nullptr},
    {"hkpConvexPieceStreamData", nullptr, nullptr, nullptr},
    {"hkpMoppCode", nullptr, nullptr, nullptr},
    {"hkpAngularDashpotAction", nullptr, nullptr, nullptr},
    {"hkpConstrainedSystemFilter", nullptr, nullptr, nullptr},
    {"hkpDashpotAction", nullptr, nullptr, nullptr},
    {"hkpDisableEntityCollisionFilter", nullptr, nullptr, nullptr},
    {"hkpGroupCollisionFilter", nullptr, nullptr, nullptr},
    {"hkpMotorAction", nullptr, nullptr, nullptr},
    {"hkpMouseSpringAction", nullptr, nullptr, nullptr},
    {"hkpPairwiseCollisionFilter", nullptr, nullptr, nullptr},
    {"hkpPhysicsData", nullptr, nullptr, nullptr},
    {"hkpPhysicsSystemWithContacts", nullptr, nullptr, nullptr},
    {"hkpPoweredChainMapper", nullptr, nullptr, nullptr},
    {"hkpReorientAction", nullptr, nullptr, nullptr},
    {"hkpSerializedAgentNnEntry", nullptr, nullptr, nullptr},
    {"hkpSerializedDisplayMarker", nullptr, nullptr, nullptr},
    {"hkpSerializedDisplayMarkerList", nullptr, nullptr, nullptr},
    {"hkpSerializedDisplayRbTransforms", nullptr, nullptr, nullptr},
    {"hkpSpringAction", nullptr, nullptr, nullptr},
    {"hkPackfileHeader", nullptr, nullptr, nullptr},
    {"hkPackfileSectionHeader", nullptr, nullptr, nullptr},
    {"hkRootLevelContainer", nullptr, nullptr, nullptr},
    {"hkRootLevelContainerNamedVariant", nullptr, nullptr, nullptr},
    {"hkpCdBody", nullptr, nullptr, nullptr},
    {"hkpCollidable", nullptr, nullptr, nullptr},
    {"hkpCollidableBoundingVolumeData", nullptr, nullptr, nullptr},
    {"hkpConvexVerticesShapeFourVectors", nullptr, nullptr, nullptr},
    {"hkpExtendedMeshShapeShapesSubpart", nullptr, nullptr, nullptr},
    {"hkpExtendedMeshShapeSubpart", nullptr, nullptr, nullptr},
    {"hkpExtendedMeshShapeTrianglesSubpart", nullptr, nullptr, nullptr},
    {"hkpListShapeChildInfo", nullptr, nullptr, nullptr},
    {"hkpMeshMaterial", nullptr, nullptr, nullptr},
    {"hkpMeshShapeSubpart", nullptr, nullptr, nullptr},
    {"hkpMultiRayShapeRay", nullptr, nullptr, nullptr},
    {"hkpShapeRayCastInput", nullptr, nullptr, nullptr},
    {"hkpSimpleMeshShapeTriangle", nullptr, nullptr, nullptr},
    {"hkpTypedBroadPhaseHandle", nullptr, nullptr, nullptr},
    {"hkpWeldingUtility", nullptr, nullptr, nullptr},
    {"hkpBallAndSocketConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpBallSocketChainDataConstraintInfo", nullptr, nullptr, nullptr},
    {"hkpEntityExtendedListeners", nullptr, nullptr, nullptr},
    {"hkpEntitySmallArraySerializeOverrideType", nullptr, nullptr, nullptr},
    {"hkpEntitySpuCollisionCallback", nullptr, nullptr, nullptr},
    {"hkpGenericConstraintDataScheme", nullptr, nullptr, nullptr},
    {"hkpGenericConstraintDataSchemeConstraintInfo", nullptr, nullptr, nullptr},
    {"hkpHingeConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpHingeLimitsDataAtoms", nullptr, nullptr, nullptr},
    {"hkpLimitedHingeConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpMaterial", nullptr, nullptr, nullptr},
    {"hkpPointToPlaneConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpPoweredChainDataConstraintInfo", nullptr, nullptr, nullptr},
    {"hkpPrismaticConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpProperty", nullptr, nullptr, nullptr},
    {"hkpPropertyValue", nullptr, nullptr, nullptr},
    {"hkpPulleyConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpRagdollConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpRagdollLimitsDataAtoms", nullptr, nullptr, nullptr},
    {"hkpRotationalConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpSimpleShapePhantomCollisionDetail", nullptr, nullptr, nullptr},
    {"hkpSpatialRigidBodyDeactivatorSample", nullptr, nullptr, nullptr},
    {"hkpStiffSpringChainDataConstraintInfo", nullptr, nullptr, nullptr},
    {"hkpStiffSpringConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkpWheelConstraintDataAtoms", nullptr, nullptr, nullptr},
    {"hkp2dAngConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpAngConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpAngFrictionConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpAngLimitConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpAngMotorConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpBallSocketConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpBridgeAtoms", nullptr, nullptr, nullptr},
    {"hkpBridgeConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpConeLimitConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpIgnoreModifierConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpLinConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpLinFrictionConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpLinLimitConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpLinMotorConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpLinSoftConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpMassChangerModifierConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpModifierConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpMovingSurfaceModifierConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpOverwritePivotConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpPulleyConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpRagdollMotorConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpSetLocalRotationsConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpSetLocalTransformsConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpSetLocalTranslationsConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpSimpleContactConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpSimpleContactConstraintDataInfo", nullptr, nullptr, nullptr},
    {"hkpSoftContactModifierConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpStiffSpringConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpTwistLimitConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpViscousSurfaceModifierConstraintAtom", nullptr, nullptr, nullptr},
    {"hkpAgent1nSector", nullptr, nullptr, nullptr},
    {"hkpBroadPhaseHandle", nullptr, nullptr, nullptr},
    {"hkpLinkedCollidable", nullptr, nullptr, nullptr},
    {"hkpMoppCodeCodeInfo", nullptr, nullptr, nullptr},
    {"hkpMoppCodeReindexedTerminal", nullptr, nullptr, nullptr},
    {"hkpCharacterProxyCinfo", nullptr, nullptr, nullptr},
    {"hkpDisplayBindingData", nullptr, nullptr, nullptr},
    {"hkpPairwiseCollisionFilterCollisionPair", nullptr, nullptr, nullptr},
    {"hkpPhysicsSystemDisplayBinding", nullptr, nullptr, nullptr},
    {"hkpPoweredChainMapperLinkInfo", nullptr, nullptr, nullptr},
    {"hkpPoweredChainMapperTarget", nullptr, nullptr, nullptr},
    {"hkpRigidBodyDisplayBinding", nullptr, nullptr, nullptr},
    {"hkpSerializedDisplayRbTransformsDisplayTransformPair", nullptr, nullptr, nullptr},
    {"hkpSerializedSubTrack1nInfo", nullptr, nullptr, nullptr},
    {"hkpSerializedTrack1nInfo", nullptr, nullptr, nullptr},
};

// The numbers are written by hand, so an entry inserted in the middle of g_typeInfos changes which
// class each later number means. The class list then needs its new pointer at the same place:
// entry n of g_typeInfos belongs at place n + 7, for example entry 84, hkpMoppCode, at place 91.
// Too many initialisers fail to compile, but too few just leave null pointers, which a reader
// takes for the end.
const hkTypeInfo* g_typeInfoList[hkBuiltinClasses::NUM_TYPE_INFOS + 1] = {
    &g_gameSlotTypeInfos[0], &g_gameSlotTypeInfos[1], &g_gameSlotTypeInfos[2], &g_gameSlotTypeInfos[3],
    &g_gameSlotTypeInfos[4], &g_gameSlotTypeInfos[5], &g_gameSlotTypeInfos[6],
    &g_typeInfos[0],
    &g_typeInfos[1],
    &g_typeInfos[2],
    &g_typeInfos[3],
    &g_typeInfos[4],
    &g_typeInfos[5],
    &g_typeInfos[6],
    &g_typeInfos[7],
    &g_typeInfos[8],
    &g_typeInfos[9],
    &g_typeInfos[10],
    &g_typeInfos[11],
    &g_typeInfos[12],
    &g_typeInfos[13],
    &g_typeInfos[14],
    &g_typeInfos[15],
    &g_typeInfos[16],
    &g_typeInfos[17],
    &g_typeInfos[18],
    &g_typeInfos[19],
    &g_typeInfos[20],
    &g_typeInfos[21],
    &g_typeInfos[22],
    &g_typeInfos[23],
    &g_typeInfos[24],
    &g_typeInfos[25],
    &g_typeInfos[26],
    &g_typeInfos[27],
    &g_typeInfos[28],
    &g_typeInfos[29],
    &g_typeInfos[30],
    &g_typeInfos[31],
    &g_typeInfos[32],
    &g_typeInfos[33],
    &g_typeInfos[34],
    &g_typeInfos[35],
    &g_typeInfos[36],
    &g_typeInfos[37],
    &g_typeInfos[38],
    &g_typeInfos[39],
    &g_typeInfos[40],
    &g_typeInfos[41],
    &g_typeInfos[42],
    &g_typeInfos[43],
    &g_typeInfos[44],
    &g_typeInfos[45],
    &g_typeInfos[46],
    &g_typeInfos[47],
    &g_typeInfos[48],
    &g_typeInfos[49],
    &g_typeInfos[50],
    &g_typeInfos[51],
    &g_typeInfos[52],
    &g_typeInfos[53],
    &g_typeInfos[54],
    &g_typeInfos[55],
    &g_typeInfos[56],
    &g_typeInfos[57],
    &g_typeInfos[58],
    &g_typeInfos[59],
    &g_typeInfos[60],
    &g_typeInfos[61],
    &g_typeInfos[62],
    &g_typeInfos[63],
    &g_typeInfos[64],
    &g_typeInfos[65],
    &g_typeInfos[66],
    &g_typeInfos[67],
    &g_typeInfos[68],
    &g_typeInfos[69],
    &g_typeInfos[70],
    &g_typeInfos[71],
    &g_typeInfos[72],
    &g_typeInfos[73],
    &g_typeInfos[74],
    &g_typeInfos[75],
    &g_typeInfos[76],
    &g_typeInfos[77],
    &g_typeInfos[78],
    &g_typeInfos[79],
    &g_typeInfos[80],
    &g_typeInfos[81],
    &g_typeInfos[82],
    &g_typeInfos[83],
    &g_typeInfos[84],
    &g_typeInfos[85],
    &g_typeInfos[86],
    &g_typeInfos[87],
    &g_typeInfos[88],
    &g_typeInfos[89],
    &g_typeInfos[90],
    &g_typeInfos[91],
    &g_typeInfos[92],
    &g_typeInfos[93],
    &g_typeInfos[94],
    &g_typeInfos[95],
    &g_typeInfos[96],
    &g_typeInfos[97],
    &g_typeInfos[98],
    &g_typeInfos[99],
    &g_typeInfos[100],
    &g_typeInfos[101],
    &g_typeInfos[102],
    &g_typeInfos[103],
    &g_typeInfos[104],
    &g_typeInfos[105],
    &g_typeInfos[106],
    &g_typeInfos[107],
    &g_typeInfos[108],
    &g_typeInfos[109],
    &g_typeInfos[110],
    &g_typeInfos[111],
    &g_typeInfos[112],
    &g_typeInfos[113],
    &g_typeInfos[114],
    &g_typeInfos[115],
    &g_typeInfos[116],
    &g_typeInfos[117],
    &g_typeInfos[118],
    &g_typeInfos[119],
    &g_typeInfos[120],
    &g_typeInfos[121],
    &g_typeInfos[122],
    &g_typeInfos[123],
    &g_typeInfos[124],
    &g_typeInfos[125],
    &g_typeInfos[126],
    &g_typeInfos[127],
    &g_typeInfos[128],
    &g_typeInfos[129],
    &g_typeInfos[130],
    &g_typeInfos[131],
    &g_typeInfos[132],
    &g_typeInfos[133],
    &g_typeInfos[134],
    &g_typeInfos[135],
    &g_typeInfos[136],
    &g_typeInfos[137],
    &g_typeInfos[138],
    &g_typeInfos[139],
    &g_typeInfos[140],
    &g_typeInfos[141],
    &g_typeInfos[142],
    &g_typeInfos[143],
    &g_typeInfos[144],
    &g_typeInfos[145],
    &g_typeInfos[146],
    &g_typeInfos[147],
    &g_typeInfos[148],
    &g_typeInfos[149],
    &g_typeInfos[150],
    &g_typeInfos[151],
    &g_typeInfos[152],
    &g_typeInfos[153],
    &g_typeInfos[154],
    &g_typeInfos[155],
    &g_typeInfos[156],
    &g_typeInfos[157],
    &g_typeInfos[158],
    &g_typeInfos[159],
    &g_typeInfos[160],
    &g_typeInfos[161],
    &g_typeInfos[162],
    &g_typeInfos[163],
    &g_typeInfos[164],
    &g_typeInfos[165],
    &g_typeInfos[166],
    &g_typeInfos[167],
    &g_typeInfos[168],
    &g_typeInfos[169],
    &g_typeInfos[170],
    &g_typeInfos[171],
    &g_typeInfos[172],
    &g_typeInfos[173],
    &g_typeInfos[174],
    &g_typeInfos[175],
    &g_typeInfos[176],
    &g_typeInfos[177],
    &g_typeInfos[178],
    &g_typeInfos[179],
    &g_typeInfos[180],
    &g_typeInfos[181],
    &g_typeInfos[182],
    &g_typeInfos[183],
    &g_typeInfos[184],
    &g_typeInfos[185],
    &g_typeInfos[186],
    &g_typeInfos[187],
    &g_typeInfos[188],
    &g_typeInfos[189],
    &g_typeInfos[190],
    &g_typeInfos[191],
    nullptr,
};

// Every record, for the start-up layout pass.
hkClass* const g_allRecords[] = {
    &hkBaseObjectClass,
    &hkReferencedObjectClass,
    &hkAabbClass,
    &hkAabbUint32Class,
    &hkSweptTransformClass,
    &hkMotionStateClass,
    &hkContactPointClass,
    &hkMultiThreadCheckClass,
    &hkMonitorStreamFrameInfoClass,
    &hkMonitorStreamStringMapClass,
    &hkMonitorStreamStringMapStringMapClass,
    &hkClassClass,
    &hkClassMemberClass,
    &hkClassEnumClass,
    &hkClassEnumItemClass,
    &hkCustomAttributesClass,
    &hkCustomAttributesAttributeClass,
    &hkClass_36AClass,
    &hkClass_36BClass,
    &hkClass_48AClass,
    &hkClass_48BClass,
    &hkClassMember_20Class,
    &hkClassMember_24Class,
    &hkClassEnum_12Class,
    &hkClassEnum_20Class,
    &hkClassEnumItem_SecondClass,
    &hkClassEnumItem_ThirdClass,
    &hkRootLevelContainerClass,
    &hkRootLevelContainerNamedVariantClass,
    &hkPackfileHeaderClass,
    &hkPackfileSectionHeaderClass,
    &hkxMeshUserChannelInfoClass,
    &hkxMeshClass,
    &hkxMeshSectionClass,
    &hkxAttributeHolderClass,
    &hkxMaterialTextureStageClass,
    &hkxMaterialClass,
    &hkxIndexBufferClass,
    &hkxVertexBufferClass,
    &hkxAttributeGroupClass,
    &hkxVertexFormatClass,
    &hkxAttributeClass,
    &hkpSphereRepShapeClass,
    &hkpShapeContainerClass,
    &hkpSingleShapeContainerClass,
    &hkpShapeCollectionFilterClass,
    &hkpShapeCollectionClass,
    &hkpShapeClass,
    &hkpSampledHeightFieldShapeClass,
    &hkpRayShapeCollectionFilterClass,
    &hkpRayCollidableFilterClass,
    &hkpPhantomCallbackShapeClass,
    &hkpHeightFieldShapeClass,
    &hkpConvexShapeClass,
    &hkpConvexListFilterClass,
    &hkpCollisionFilterClass,
    &hkpCollidableCollidableFilterClass,
    &hkpBvTreeShapeClass,
    &hkMoppBvTreeShapeBaseClass,
    &hkpMoppBvTreeShapeClass,
    &hkpWeldingUtilityClass,
    &hkpTypedBroadPhaseHandleClass,
    &hkpSimpleMeshShapeTriangleClass,
    &hkpSimpleMeshShapeClass,
    &hkpShapeRayCastInputClass,
    &hkpMultiRayShapeRayClass,
    &hkpMultiRayShapeClass,
    &hkpMeshShapeSubpartClass,
    &hkpMeshShapeClass,
    &hkpMeshMaterialClass,
    &hkpListShapeChildInfoClass,
    &hkpListShapeClass,
    &hkpExtendedMeshShapeSubpartClass,
    &hkpExtendedMeshShapeTrianglesSubpartClass,
    &hkpExtendedMeshShapeShapesSubpartClass,
    &hkpExtendedMeshShapeClass,
    &hkpConvexVerticesShapeFourVectorsClass,
    &hkpConvexVerticesShapeClass,
    &hkpCollidableBoundingVolumeDataClass,
    &hkpCollidableClass,
    &hkpCdBodyClass,
    &hkpTriangleShapeClass,
    &hkpTriSampledHeightFieldCollectionClass,
    &hkpTriSampledHeightFieldBvTreeShapeClass,
    &hkpTransformShapeClass,
    &hkpStorageSampledHeightFieldShapeClass,
    &hkpStorageMeshShapeSubpartStorageClass,
    &hkpStorageMeshShapeClass,
    &hkpStorageExtendedMeshShapeMeshSubpartStorageClass,
    &hkpStorageExtendedMeshShapeShapeSubpartStorageClass,
    &hkpStorageExtendedMeshShapeClass,
    &hkpSphereShapeClass,
    &hkpRemoveTerminalsMoppModifierClass,
    &hkpPlaneShapeClass,
    &hkpNullCollisionFilterClass,
    &hkpMultiSphereShapeClass,
    &hkpGroupFilterClass,
    &hkpFastMeshShapeClass,
    &hkpDefaultConvexListFilterClass,
    &hkpCylinderShapeClass,
    &hkpConvexVerticesConnectivityClass,
    &hkpConvexTranslateShapeClass,
    &hkpConvexTransformShapeClass,
    &hkpConvexPieceMeshShapeClass,
    &hkpConvexListShapeClass,
    &hkpCollisionFilterListClass,
    &hkpCapsuleShapeClass,
    &hkpBvShapeClass,
    &hkpBoxShapeClass,
    &hkpMoppCodeReindexedTerminalClass,
    &hkpMoppCodeCodeInfoClass,
    &hkpMoppCodeClass,
    &hkpLinkedCollidableClass,
    &hkpBroadPhaseHandleClass,
    &hkpConvexPieceStreamDataClass,
    &hkpWorldObjectClass,
    &hkpUnaryActionClass,
    &hkpShapePhantomClass,
    &hkpRigidBodyDeactivatorClass,
    &hkpPhantomClass,
    &hkpParametricCurveClass,
    &hkpMotionClass,
    &hkpLimitedForceConstraintMotorClass,
    &hkpEntityDeactivatorClass,
    &hkpConstraintMotorClass,
    &hkpConstraintDataClass,
    &hkpConstraintChainDataClass,
    &hkpBinaryActionClass,
    &hkpArrayActionClass,
    &hkpActionClass,
    &hkWorldMemoryAvailableWatchDogClass,
    &hkpConstraintAtomClass,
    &hkpBridgeConstraintAtomClass,
    &hkpBridgeAtomsClass,
    &hkpSimpleContactConstraintAtomClass,
    &hkpBallSocketConstraintAtomClass,
    &hkpStiffSpringConstraintAtomClass,
    &hkpSetLocalTransformsConstraintAtomClass,
    &hkpSetLocalTranslationsConstraintAtomClass,
    &hkpSetLocalRotationsConstraintAtomClass,
    &hkpOverwritePivotConstraintAtomClass,
    &hkpLinConstraintAtomClass,
    &hkpLinSoftConstraintAtomClass,
    &hkpLinLimitConstraintAtomClass,
    &hkp2dAngConstraintAtomClass,
    &hkpAngConstraintAtomClass,
    &hkpAngLimitConstraintAtomClass,
    &hkpTwistLimitConstraintAtomClass,
    &hkpConeLimitConstraintAtomClass,
    &hkpAngFrictionConstraintAtomClass,
    &hkpAngMotorConstraintAtomClass,
    &hkpRagdollMotorConstraintAtomClass,
    &hkpLinFrictionConstraintAtomClass,
    &hkpLinMotorConstraintAtomClass,
    &hkpPulleyConstraintAtomClass,
    &hkpModifierConstraintAtomClass,
    &hkpSoftContactModifierConstraintAtomClass,
    &hkpMassChangerModifierConstraintAtomClass,
    &hkpViscousSurfaceModifierConstraintAtomClass,
    &hkpMovingSurfaceModifierConstraintAtomClass,
    &hkpIgnoreModifierConstraintAtomClass,
    &hkpSimpleContactConstraintDataInfoClass,
    &hkpWheelConstraintDataAtomsClass,
    &hkpWheelConstraintDataClass,
    &hkpStiffSpringConstraintDataAtomsClass,
    &hkpStiffSpringConstraintDataClass,
    &hkpStiffSpringChainDataConstraintInfoClass,
    &hkpStiffSpringChainDataClass,
    &hkpSpatialRigidBodyDeactivatorSampleClass,
    &hkpSpatialRigidBodyDeactivatorClass,
    &hkpSimpleShapePhantomCollisionDetailClass,
    &hkpSimpleShapePhantomClass,
    &hkpRotationalConstraintDataAtomsClass,
    &hkpRotationalConstraintDataClass,
    &hkpRagdollLimitsDataAtomsClass,
    &hkpRagdollLimitsDataClass,
    &hkpRagdollConstraintDataAtomsClass,
    &hkpRagdollConstraintDataClass,
    &hkpPulleyConstraintDataAtomsClass,
    &hkpPulleyConstraintDataClass,
    &hkpPropertyValueClass,
    &hkpPropertyClass,
    &hkpPrismaticConstraintDataAtomsClass,
    &hkpPrismaticConstraintDataClass,
    &hkpPoweredChainDataConstraintInfoClass,
    &hkpPoweredChainDataClass,
    &hkpPointToPlaneConstraintDataAtomsClass,
    &hkpPointToPlaneConstraintDataClass,
    &hkpMaterialClass,
    &hkpLimitedHingeConstraintDataAtomsClass,
    &hkpLimitedHingeConstraintDataClass,
    &hkpHingeLimitsDataAtomsClass,
    &hkpHingeLimitsDataClass,
    &hkpHingeConstraintDataAtomsClass,
    &hkpHingeConstraintDataClass,
    &hkpGenericConstraintDataSchemeConstraintInfoClass,
    &hkpGenericConstraintDataSchemeClass,
    &hkpEntitySmallArraySerializeOverrideTypeClass,
    &hkpEntitySpuCollisionCallbackClass,
    &hkpEntityExtendedListenersClass,
    &hkpEntityClass,
    &hkpBallSocketChainDataConstraintInfoClass,
    &hkpBallSocketChainDataClass,
    &hkpBallAndSocketConstraintDataAtomsClass,
    &hkpBallAndSocketConstraintDataClass,
    &hkpWorldCinfoClass,
    &hkpWorldClass,
    &hkpVelocityConstraintMotorClass,
    &hkpThinBoxMotionClass,
    &hkpStabilizedSphereMotionClass,
    &hkpStabilizedBoxMotionClass,
    &hkpSpringDamperConstraintMotorClass,
    &hkpSphereMotionClass,
    &hkpSimulationClass,
    &hkpRigidBodyClass,
    &hkpPositionConstraintMotorClass,
    &hkpPointToPathConstraintDataClass,
    &hkpPhysicsSystemClass,
    &hkpKeyframedRigidMotionClass,
    &hkpMaxSizeMotionClass,
    &hkpMalleableConstraintDataClass,
    &hkpLinearParametricCurveClass,
    &hkpGenericConstraintDataClass,
    &hkpFixedRigidMotionClass,
    &hkpFakeRigidBodyDeactivatorClass,
    &hkpConstraintInstanceClass,
    &hkpConstraintChainInstanceActionClass,
    &hkpConstraintChainInstanceClass,
    &hkpCharacterMotionClass,
    &hkpCallbackConstraintMotorClass,
    &hkpCachingShapePhantomClass,
    &hkpBreakableConstraintDataClass,
    &hkpBoxMotionClass,
    &hkpAabbPhantomClass,
    &hkpAgent1nSectorClass,
    &hkpSerializedTrack1nInfoClass,
    &hkpSerializedSubTrack1nInfoClass,
    &hkpSerializedAgentNnEntryClass,
    &hkpSerializedDisplayRbTransformsDisplayTransformPairClass,
    &hkpSerializedDisplayRbTransformsClass,
    &hkpRigidBodyDisplayBindingClass,
    &hkpPhysicsSystemDisplayBindingClass,
    &hkpDisplayBindingDataClass,
    &hkpPoweredChainMapperTargetClass,
    &hkpPoweredChainMapperLinkInfoClass,
    &hkpPoweredChainMapperClass,
    &hkpPairwiseCollisionFilterCollisionPairClass,
    &hkpPairwiseCollisionFilterClass,
    &hkpCharacterProxyCinfoClass,
    &hkpSpringActionClass,
    &hkpSerializedDisplayMarkerListClass,
    &hkpSerializedDisplayMarkerClass,
    &hkpReorientActionClass,
    &hkpPhysicsSystemWithContactsClass,
    &hkpPhysicsDataClass,
    &hkpMouseSpringActionClass,
    &hkpMotorActionClass,
    &hkpGroupCollisionFilterClass,
    &hkpDisableEntityCollisionFilterClass,
    &hkpDashpotActionClass,
    &hkpConstrainedSystemFilterClass,
    &hkpAngularDashpotActionClass,
};

} // namespace

namespace hkBuiltinClasses {

// The records carry the offsets and sizes of 4-byte-pointer programs; objects are described as
// this program lays them out. Every file of records calls this from its static initialisation,
// after all records have been constant-initialised and before other start-up code can look at
// them. The map of laid-out records lives in static storage (no thread memory exists yet).
bool layOutRecords()
{
    // The language runs the initialiser of a local static once, even if several threads arrive
    // together, and later calls go straight to the return. That makes it harmless for many files
    // to call in an unknown order: the first one does the work. Nothing reached from the lambda
    // may call layOutRecords again, because re-entering an initialiser that is still running is
    // undefined behaviour.
    static const bool done = [] {
        // 2 * 1024 elements of 8 bytes make 16,384 bytes of working space for the map. Being
        // static, the array takes no stack and is already zeroed when the first start-up code
        // runs. It stays allocated for the whole run, although it is used during this one pass.
        static uint64_t buffer[2 * 1024];
        // The size passed is in bytes, 16,384, and not the element count of 2,048. Taking it with
        // sizeof keeps it right when the array is resized, but works just as long as buffer
        // remains an array and not a pointer. The map object itself ends with the lambda, so later
        // code cannot ask it which records were handled.
        hkStructureLayout::LayoutDoneMap laidOut(buffer, int(sizeof(buffer)));
        // One layout object serves the whole pass, both the built-in records and the placeholders.
        hkStructureLayout layout;
        // Walks an array of known size, so g_allRecords needs no closing null, and a null put into
        // it would be dereferenced below. The pass writes into the records, which is why they must
        // not need a run-time constructor: one that ran after this point, in a file initialised
        // later, would overwrite the result with the stored values.
        for (hkClass* c : g_allRecords) {
            // The array does not put parents first: hkpUnaryAction comes before hkpAction, and
            // hkpShapeCollection before hkpShape. This loop therefore gives no promise that the
            // parent of a record has had its turn. What has been done is tracked in laidOut, so
            // the same map has to be passed to every call.
            layout.computeMemberOffsetsIfNeeded(*c, laidOut);
        }
        // The placeholders are held by value in their own array and do not appear in g_allRecords,
        // so they get a loop of their own. It uses the map filled by the first loop rather than a
        // fresh one.
        for (hkClass& c : g_gameSlots) {
            layout.computeMemberOffsetsIfNeeded(c, laidOut);
        }
        // The value carries no verdict on the layout, as there is no path that returns false. It
        // exists so that a static variable can be initialised and thereby mark the work as
        // finished.
        return true;
    }();
    // Reached after the pass has completed, whichever caller started it. A caller that gets here
    // may read sizes and offsets from the records.
    return done;
}

namespace {
// The variable is there for its initialiser: a definition at namespace scope makes the call happen
// during this file's start-up, before main in a normal program. Nothing reads the value, but
// removing the definition would drop this file's own trigger for the layout pass. The order
// between different files is not fixed by the language, so one trigger in one file would not be
// enough for start-up code elsewhere.
const bool g_listsLaidOut = layOutRecords();
}

// Gives out the live array, not a copy, so a pointer fetched before setGameClass shows the new
// class afterwards. The types allow a caller to change a record but not to change which record a
// place points to; that is left to setGameClass. Readers walk until the null pointer, for example
// for (p = getClassList(); *p; ++p).
hkClass* const* getClassList()
{
    // The array has static storage, so the pointer stays valid for the rest of the run and the
    // caller has nothing to release.
    return g_classList;
}

// Stricter than getClassList: here the type infos themselves are read-only too. Code that has to
// fill one in gets a writable pointer from getTypeInfo, and what it writes shows up through this
// list, because both lead to the same objects. This list ends earlier than the class list, at
// place 199, so an index valid there may lie beyond its null.
const hkTypeInfo* const* getTypeInfoList()
{
    // Also the live array, so game entries installed later become visible without fetching the
    // pointer again.
    return g_typeInfoList;
}

// Puts the game's class and its type info into the same place of both lists, replacing the
// placeholders or an earlier pair. The pointers are stored and nothing is copied, so both objects
// have to live as long as the lists are used. klass is not put through the layout pass here, so it
// must arrive with the offsets and size this program uses. No lock is taken, so install the
// classes before other threads read the lists.
void setGameClass(int slot, hkClass* klass, hkTypeInfo* typeInfo)
{
    // Slots 0 to 6 are accepted. The upper bound matters: slot 7 is the first built-in place, and
    // writing there would replace hkpBoxShape in both lists. Both pointers are demanded together,
    // because a null stored in either list would look like its end and hide what follows, and a
    // half-filled pair would leave the lists disagreeing.
    if (slot < 0 || slot >= NUM_GAME_CLASSES || !klass || !typeInfo) {
        // A refused call changes neither list and gives the caller no sign, so a wrong slot number
        // shows up later as a placeholder still in its place.
        return;
    }
    // For slot 3 this overwrites the pointer to g_gameSlots[3]. The placeholder record stays in
    // memory, but this list no longer leads to it.
    g_classList[slot] = klass;
    // Written right after the class so that the same place names the same type in both lists.
    // Calling again with the same slot replaces the pair; the last call wins.
    g_typeInfoList[slot] = typeInfo;
}

// Finds a built-in type info by its exact class name and returns the shared object for writing,
// not a copy. The game's entries are not covered: after setGameClass their type infos are found by
// walking getTypeInfoList, and the placeholder names are not found here either. A class without a
// type info, such as hkpShape, gives null even though it is in the class list.
hkTypeInfo* getTypeInfo(const char* className)
{
    // Goes through g_typeInfos from the front, up to 192 comparisons for a name that is not there,
    // so a caller that needs the result often should keep the pointer. Taking each element by
    // reference is essential, since the address returned must be that of the array element and not
    // of a loop copy. An element without an initialiser would have a null name, so the array size
    // has to match its entries.
    for (hkTypeInfo& t : g_typeInfos) {
        // Zero from the comparison means the texts are equal. Searching for "hkpWorld" passes over
        // 81 entries and stops at entry 81, before hkpWorldCinfo at 82; a prefix is not enough for
        // a match.
        if (hkStringCompare(t.m_typeName, className) == 0) {
            // The first match ends the search, so a second entry with the same name would never be
            // returned. For "hkpWorld" the result is &g_typeInfos[81], the same object as place 88
            // of g_typeInfoList.
            return &t;
        }
    }
    // Null is an ordinary answer here, for an unknown name, a class of the game or a class listed
    // without a type info. Callers have to test for it before using the result.
    return nullptr;
}

} // namespace hkBuiltinClasses
