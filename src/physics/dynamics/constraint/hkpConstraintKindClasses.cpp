// Reflection records of the constraint kinds a physics system stores: the constraint atoms, the
// twelve bilateral constraint datas with their atom blocks, the motors, the chains and the
// constraint instances; with the finish and clean-up hooks of the loadable ones. Offsets and
// object sizes are those of 4-byte-pointer programs; start-up lays every record out for this
// program, whose classes keep the same member order.
#include <cstddef>
#include <cstdint>

#include "physics/base/reflection/hkBuiltinClasses.h"

namespace {
using M = hkClassMember;
}

// --- atoms (each starts with the 16-bit type of hkpConstraintAtom) ---

static hkClassMember hkpSetLocalTransformsConstraintAtom_Members[] = {
    {"transformA", nullptr, nullptr, M::TYPE_TRANSFORM, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"transformB", nullptr, nullptr, M::TYPE_TRANSFORM, M::TYPE_VOID, 0, 0, 80, nullptr},
};
// The arguments run: name, parent record, object size, a null and zero pair, the enum table with
// its count, the member table with its count, and the defaults. The counts are typed by hand, so
// adding a member means changing the 2 as well. The size follows from the offsets: the 16-bit type
// is padded to 16, then two 64-byte transforms give 16 + 64 + 64 = 144.
hkClass hkpSetLocalTransformsConstraintAtomClass("hkpSetLocalTransformsConstraintAtom", &hkpConstraintAtomClass, 144,
                                                 nullptr, 0, nullptr, 0, hkpSetLocalTransformsConstraintAtom_Members,
                                                 2, nullptr);

// Vectors are aligned to 16 bytes, so translationA cannot follow the 2-byte type directly. Bytes 2
// to 15 are padding, and 16 + 16 + 16 gives the size of 48.
static hkClassMember hkpSetLocalTranslationsConstraintAtom_Members[] = {
    {"translationA", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"translationB", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpSetLocalTranslationsConstraintAtomClass("hkpSetLocalTranslationsConstraintAtom", &hkpConstraintAtomClass,
                                                   48, nullptr, 0, nullptr, 0,
                                                   hkpSetLocalTranslationsConstraintAtom_Members, 2, nullptr);

// A rotation takes three 16-byte columns, 48 bytes, against the 64 of a transform. That puts
// rotationB at 16 + 48 = 64 and the end at 112.
static hkClassMember hkpSetLocalRotationsConstraintAtom_Members[] = {
    {"rotationA", nullptr, nullptr, M::TYPE_ROTATION, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"rotationB", nullptr, nullptr, M::TYPE_ROTATION, M::TYPE_VOID, 0, 0, 64, nullptr},
};
hkClass hkpSetLocalRotationsConstraintAtomClass("hkpSetLocalRotationsConstraintAtom", &hkpConstraintAtomClass, 112,
                                                nullptr, 0, nullptr, 0, hkpSetLocalRotationsConstraintAtom_Members, 2,
                                                nullptr);

// No members of its own: the atom is just the inherited 16-bit type, so it has the parent's size
// of 2. The member table is null and its count must stay 0 with it.
hkClass hkpBallSocketConstraintAtomClass("hkpBallSocketConstraintAtom", &hkpConstraintAtomClass, 2, nullptr, 0,
                                         nullptr, 0, nullptr, 0, nullptr);

// A real needs 4-byte alignment, so length sits at 4 and bytes 2 and 3 are padding.
static hkClassMember hkpStiffSpringConstraintAtom_Members[] = {
    {"length", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkpStiffSpringConstraintAtomClass("hkpStiffSpringConstraintAtom", &hkpConstraintAtomClass, 8, nullptr, 0,
                                          nullptr, 0, hkpStiffSpringConstraintAtom_Members, 1, nullptr);

// The single byte at 2 ends at 3, and the size is rounded up to 4 because the 16-bit type gives
// the atom an alignment of 2.
static hkClassMember hkpOverwritePivotConstraintAtom_Members[] = {
    {"copyToPivotBFromPivotA", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
};
hkClass hkpOverwritePivotConstraintAtomClass("hkpOverwritePivotConstraintAtom", &hkpConstraintAtomClass, 4, nullptr, 0,
                                             nullptr, 0, hkpOverwritePivotConstraintAtom_Members, 1, nullptr);

static hkClassMember hkpLinConstraintAtom_Members[] = {
    {"axisIndex", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
};
hkClass hkpLinConstraintAtomClass("hkpLinConstraintAtom", &hkpConstraintAtomClass, 4, nullptr, 0, nullptr, 0,
                                  hkpLinConstraintAtom_Members, 1, nullptr);

// The one-byte axis is followed by a padding byte at 3, so that tau and damping stay on 4-byte
// boundaries. The end is 8 + 4 = 12.
static hkClassMember hkpLinSoftConstraintAtom_Members[] = {
    {"axisIndex", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"tau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"damping", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkpLinSoftConstraintAtomClass("hkpLinSoftConstraintAtom", &hkpConstraintAtomClass, 12, nullptr, 0, nullptr, 0,
                                      hkpLinSoftConstraintAtom_Members, 3, nullptr);

// Same shape as the soft atom above, with the two reals under other names. Records are told apart
// by name, so equal offsets do not make them interchangeable.
static hkClassMember hkpLinLimitConstraintAtom_Members[] = {
    {"axisIndex", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"min", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"max", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkpLinLimitConstraintAtomClass("hkpLinLimitConstraintAtom", &hkpConstraintAtomClass, 12, nullptr, 0, nullptr,
                                       0, hkpLinLimitConstraintAtom_Members, 3, nullptr);

static hkClassMember hkp2dAngConstraintAtom_Members[] = {
    {"freeRotationAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
};
hkClass hkp2dAngConstraintAtomClass("hkp2dAngConstraintAtom", &hkpConstraintAtomClass, 4, nullptr, 0, nullptr, 0,
                                    hkp2dAngConstraintAtom_Members, 1, nullptr);

// Both bytes fit in the space after the 16-bit type, so this atom fills its 4 bytes without
// padding.
static hkClassMember hkpAngConstraintAtom_Members[] = {
    {"firstConstrainedAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"numConstrainedAxes", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
};
hkClass hkpAngConstraintAtomClass("hkpAngConstraintAtom", &hkpConstraintAtomClass, 4, nullptr, 0, nullptr, 0,
                                  hkpAngConstraintAtom_Members, 2, nullptr);

// The two bytes at 2 and 3 bring minAngle to 4 with no padding. Three reals then end at 16.
static hkClassMember hkpAngLimitConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"limitAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"minAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"maxAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"angularLimitsTauFactor", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 12, nullptr},
};
hkClass hkpAngLimitConstraintAtomClass("hkpAngLimitConstraintAtom", &hkpConstraintAtomClass, 16, nullptr, 0, nullptr,
                                       0, hkpAngLimitConstraintAtom_Members, 5, nullptr);

// The extra axis byte at 4 costs a whole word here: bytes 5 to 7 are padding, minAngle moves to 8
// and the size becomes 20, where the plain angular limit has 16.
static hkClassMember hkpTwistLimitConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"twistAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"refAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"minAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"maxAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"angularLimitsTauFactor", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 16, nullptr},
};
hkClass hkpTwistLimitConstraintAtomClass("hkpTwistLimitConstraintAtom", &hkpConstraintAtomClass, 20, nullptr, 0,
                                         nullptr, 0, hkpTwistLimitConstraintAtom_Members, 6, nullptr);

// Each item pairs a stored number with its name. The numbers must equal the values the atom's code
// uses, since the member below is stored as a plain byte.
static const hkClassEnum::Item hkpConeLimitConstraintAtom_MeasurementMode_Items[] = {
    {0, "ZERO_WHEN_VECTORS_ALIGNED"}, {1, "ZERO_WHEN_VECTORS_PERPENDICULAR"}};
// The 2 is the number of items above and has to change together with them.
static const hkClassEnum hkpConeLimitConstraintAtom_Enums[] = {
    {"MeasurementMode", hkpConeLimitConstraintAtom_MeasurementMode_Items, 2, nullptr, 0},
};
// An enum member needs three things that agree: the pointer to its enum record, TYPE_ENUM as its
// type, and the integer it is stored in as its subtype. Here that is one byte, so
// angleMeasurementMode takes only offset 5 and memOffsetToAngleOffset can follow at 6. Byte 7 is
// padding before the reals.
static hkClassMember hkpConeLimitConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"twistAxisInA", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"refAxisInB", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"angleMeasurementMode", nullptr, hkpConeLimitConstraintAtom_Enums, M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 5, nullptr},
    {"memOffsetToAngleOffset", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 6, nullptr},
    {"minAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"maxAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"angularLimitsTauFactor", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 16, nullptr},
};
// The enum table is given twice, here for the class and in the member entry that uses it. The
// count of 1 covers the table, not the two items within it.
hkClass hkpConeLimitConstraintAtomClass("hkpConeLimitConstraintAtom", &hkpConstraintAtomClass, 20, nullptr, 0,
                                        hkpConeLimitConstraintAtom_Enums, 1, hkpConeLimitConstraintAtom_Members, 8,
                                        nullptr);

// The third byte lands at 4, so maxFrictionTorque has to wait until 8 and the size is 12.
static hkClassMember hkpAngFrictionConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"firstFrictionAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"numFrictionAxes", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"maxFrictionTorque", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkpAngFrictionConstraintAtomClass("hkpAngFrictionConstraintAtom", &hkpConstraintAtomClass, 12, nullptr, 0,
                                          nullptr, 0, hkpAngFrictionConstraintAtom_Members, 4, nullptr);

// The motor entry takes only the address of hkpConstraintMotorClass, so it does not matter that
// this record is constructed further down. The three 16-bit offsets end at 10, and bytes 10 and 11
// pad targetAngle to 12.
static hkClassMember hkpAngMotorConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"motorAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"initializedOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"previousTargetAngleOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 6, nullptr},
    {"correspondingAngLimitSolverResultOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"targetAngle", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"motor", &hkpConstraintMotorClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 16, nullptr},
};
// The size holds a 4-byte motor pointer: 16 + 4 = 20. With 8-byte pointers the same members need
// 24, which in turn shifts the atoms that follow it in a block. This is why the numbers written
// here cannot be used directly in such a program.
hkClass hkpAngMotorConstraintAtomClass("hkpAngMotorConstraintAtom", &hkpConstraintAtomClass, 20, nullptr, 0, nullptr,
                                       0, hkpAngMotorConstraintAtom_Members, 7, nullptr);

// The 3 in the motors entry is a fixed array length: three pointers stored in the atom itself, at
// 64, 68 and 72. The other entries have 0 there, meaning a single value. targetFrameAinB needs
// 16-byte alignment, so bytes 8 to 15 are padding.
static hkClassMember hkpRagdollMotorConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"initializedOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"previousTargetAnglesOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 6, nullptr},
    {"targetFrameAinB", nullptr, nullptr, M::TYPE_ROTATION, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"motors", &hkpConstraintMotorClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 3, 0, 64, nullptr},
};
// The motors end at 64 + 3 * 4 = 76, and the alignment of the rotation rounds the size up to 80.
hkClass hkpRagdollMotorConstraintAtomClass("hkpRagdollMotorConstraintAtom", &hkpConstraintAtomClass, 80, nullptr, 0,
                                           nullptr, 0, hkpRagdollMotorConstraintAtom_Members, 5, nullptr);

// Two bytes fill offsets 2 and 3, so the force at 4 needs no padding and the atom ends at 8.
static hkClassMember hkpLinFrictionConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"frictionAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"maxFrictionForce", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkpLinFrictionConstraintAtomClass("hkpLinFrictionConstraintAtom", &hkpConstraintAtomClass, 8, nullptr, 0,
                                          nullptr, 0, hkpLinFrictionConstraintAtom_Members, 3, nullptr);

// Here isEnabled is recorded as a bool, while the angular motor atom records it as an 8-bit
// integer. Both take one byte, so the offsets do not show the difference; the type in the entry
// must be kept as it is.
static hkClassMember hkpLinMotorConstraintAtom_Members[] = {
    {"isEnabled", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"motorAxis", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 3, nullptr},
    {"initializedOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"previousTargetPositionOffset", nullptr, nullptr, M::TYPE_INT16, M::TYPE_VOID, 0, 0, 6, nullptr},
    {"targetPosition", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"motor", &hkpConstraintMotorClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 12, nullptr},
};
// The pointer at 12 ends at 16. An 8-byte pointer could not stay at 12: it would move to 16 and
// the atom would grow to 24.
hkClass hkpLinMotorConstraintAtomClass("hkpLinMotorConstraintAtom", &hkpConstraintAtomClass, 16, nullptr, 0, nullptr,
                                       0, hkpLinMotorConstraintAtom_Members, 6, nullptr);

// The 16-byte alignment of the two world pivots also governs the end: leverageOnBodyB stops at 56,
// and the size is rounded up to 64.
static hkClassMember hkpPulleyConstraintAtom_Members[] = {
    {"fixedPivotAinWorld", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"fixedPivotBinWorld", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"ropeLength", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 48, nullptr},
    {"leverageOnBodyB", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 52, nullptr},
};
hkClass hkpPulleyConstraintAtomClass("hkpPulleyConstraintAtom", &hkpConstraintAtomClass, 64, nullptr, 0, nullptr, 0,
                                     hkpPulleyConstraintAtom_Members, 4, nullptr);

// --- the twelve bilateral constraint datas: an atom block after the constraint data base ---

#define NR_ATOM(NAME, ATOM, OFFSET) \
    {NAME, &ATOM##Class, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, OFFSET, nullptr}
// Builds the records of one data kind by pasting KIND into the names. KIND##Atoms_Members must be
// defined before the macro is used, and NUM_ATOMS must match its entries. The atom block starts at
// 16, the first 16-byte boundary after the 12-byte base, so DATA_SIZE is ATOMS_SIZE + 16: for the
// hinge, 160 + 16 = 176. The last definition has no semicolon; the line using the macro supplies
// it.
#define NR_DATA_KIND(KIND, ATOMS_SIZE, NUM_ATOMS, DATA_SIZE)                                                         \
    hkClass KIND##AtomsClass(#KIND "Atoms", nullptr, ATOMS_SIZE, nullptr, 0, nullptr, 0, KIND##Atoms_Members,       \
                             NUM_ATOMS, nullptr);                                                                    \
    static hkClassMember KIND##_Members[] = {                                                                       \
        {"atoms", &KIND##AtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 16, nullptr},          \
    };                                                                                                              \
    hkClass KIND##Class(#KIND, &hkpConstraintDataClass, DATA_SIZE, nullptr, 0, nullptr, 0, KIND##_Members, 1,       \
                        nullptr)

// Atoms are packed one after another, each at the end of the one before when its alignment allows.
// The pivots take 0 to 48 and the ball socket 48 to 50.
static hkClassMember hkpBallAndSocketConstraintDataAtoms_Members[] = {
    NR_ATOM("pivots", hkpSetLocalTranslationsConstraintAtom, 0),
    NR_ATOM("ballSocket", hkpBallSocketConstraintAtom, 48),
};
// The block ends at 50 but counts as 64, because the vectors in its first atom give the whole
// block 16-byte alignment.
NR_DATA_KIND(hkpBallAndSocketConstraintData, 64, 2, 80);

// The spring atom takes 8 bytes, so the block ends at 56 and is rounded up to the same 64 as the
// ball and socket.
static hkClassMember hkpStiffSpringConstraintDataAtoms_Members[] = {
    NR_ATOM("pivots", hkpSetLocalTranslationsConstraintAtom, 0),
    NR_ATOM("spring", hkpStiffSpringConstraintAtom, 48),
};
NR_DATA_KIND(hkpStiffSpringConstraintData, 64, 2, 80);

// Names here are plain strings, which is why one can begin with a digit as "2dAng" does; a C++
// member could not carry that name.
static hkClassMember hkpHingeConstraintDataAtoms_Members[] = {
    NR_ATOM("transforms", hkpSetLocalTransformsConstraintAtom, 0),
    NR_ATOM("2dAng", hkp2dAngConstraintAtom, 144),
    NR_ATOM("ballSocket", hkpBallSocketConstraintAtom, 148),
};
// The last atom ends at 148 + 2 = 150, rounded up to 160.
NR_DATA_KIND(hkpHingeConstraintData, 160, 3, 176);

// Rotations alone come first here, 112 bytes instead of the 144 of full transforms, so the limit
// atom starts at 112.
static hkClassMember hkpHingeLimitsDataAtoms_Members[] = {
    NR_ATOM("rotations", hkpSetLocalRotationsConstraintAtom, 0),
    NR_ATOM("angLimit", hkpAngLimitConstraintAtom, 112),
    NR_ATOM("2dAng", hkp2dAngConstraintAtom, 128),
};
// 128 + 4 = 132, rounded up to 144.
NR_DATA_KIND(hkpHingeLimitsData, 144, 3, 160);

// The chain of offsets is 144 + 20 = 164, + 12 = 176, + 16 = 192, + 4 = 196. If one atom changes
// size, or a new one is put in the middle, every later offset has to be worked out again, and with
// them the block size below.
static hkClassMember hkpLimitedHingeConstraintDataAtoms_Members[] = {
    NR_ATOM("transforms", hkpSetLocalTransformsConstraintAtom, 0),
    NR_ATOM("angMotor", hkpAngMotorConstraintAtom, 144),
    NR_ATOM("angFriction", hkpAngFrictionConstraintAtom, 164),
    NR_ATOM("angLimit", hkpAngLimitConstraintAtom, 176),
    NR_ATOM("2dAng", hkp2dAngConstraintAtom, 192),
    NR_ATOM("ballSocket", hkpBallSocketConstraintAtom, 196),
};
// The ball socket ends at 198, which rounds up to 208; the base's 16 bytes make the data 224.
NR_DATA_KIND(hkpLimitedHingeConstraintData, 208, 6, 224);

static hkClassMember hkpPointToPlaneConstraintDataAtoms_Members[] = {
    NR_ATOM("transforms", hkpSetLocalTransformsConstraintAtom, 0),
    NR_ATOM("lin", hkpLinConstraintAtom, 144),
};
// 144 + 4 = 148, rounded up to 160.
NR_DATA_KIND(hkpPointToPlaneConstraintData, 160, 2, 176);

// lin0 and lin1 share one atom record and differ only in name and offset; what sets them apart at
// run time is the axisIndex stored in each.
static hkClassMember hkpPrismaticConstraintDataAtoms_Members[] = {
    NR_ATOM("transforms", hkpSetLocalTransformsConstraintAtom, 0),
    NR_ATOM("motor", hkpLinMotorConstraintAtom, 144),
    NR_ATOM("friction", hkpLinFrictionConstraintAtom, 160),
    NR_ATOM("ang", hkpAngConstraintAtom, 168),
    NR_ATOM("lin0", hkpLinConstraintAtom, 172),
    NR_ATOM("lin1", hkpLinConstraintAtom, 176),
    NR_ATOM("linLimit", hkpLinLimitConstraintAtom, 180),
};
// The only block here built by the macro from transforms that needs no padding at its end: 180 +
// 12 = 192, already a multiple of 16.
NR_DATA_KIND(hkpPrismaticConstraintData, 192, 7, 208);

// The pulley atom itself needs 16-byte alignment for its world pivots. The 48 bytes of
// translations before it keep that without a gap.
static hkClassMember hkpPulleyConstraintDataAtoms_Members[] = {
    NR_ATOM("translations", hkpSetLocalTranslationsConstraintAtom, 0),
    NR_ATOM("pulley", hkpPulleyConstraintAtom, 48),
};
NR_DATA_KIND(hkpPulleyConstraintData, 112, 2, 128);

// The motor atom holds a rotation and so must start on a multiple of 16; 144 is one. coneLimit and
// planesLimit use the same atom record, 20 bytes apart.
static hkClassMember hkpRagdollConstraintDataAtoms_Members[] = {
    NR_ATOM("transforms", hkpSetLocalTransformsConstraintAtom, 0),
    NR_ATOM("ragdollMotors", hkpRagdollMotorConstraintAtom, 144),
    NR_ATOM("angFriction", hkpAngFrictionConstraintAtom, 224),
    NR_ATOM("twistLimit", hkpTwistLimitConstraintAtom, 236),
    NR_ATOM("coneLimit", hkpConeLimitConstraintAtom, 256),
    NR_ATOM("planesLimit", hkpConeLimitConstraintAtom, 276),
    NR_ATOM("ballSocket", hkpBallSocketConstraintAtom, 296),
};
// 296 + 2 = 298, rounded up to 304.
NR_DATA_KIND(hkpRagdollConstraintData, 304, 7, 320);

// The same three limits as in the ragdoll, in the same order, but starting right after the
// rotations: 112, 132 and 152.
static hkClassMember hkpRagdollLimitsDataAtoms_Members[] = {
    NR_ATOM("rotations", hkpSetLocalRotationsConstraintAtom, 0),
    NR_ATOM("twistLimit", hkpTwistLimitConstraintAtom, 112),
    NR_ATOM("coneLimit", hkpConeLimitConstraintAtom, 132),
    NR_ATOM("planesLimit", hkpConeLimitConstraintAtom, 152),
};
// 152 + 20 = 172, rounded up to 176.
NR_DATA_KIND(hkpRagdollLimitsData, 176, 4, 192);

static hkClassMember hkpRotationalConstraintDataAtoms_Members[] = {
    NR_ATOM("rotations", hkpSetLocalRotationsConstraintAtom, 0),
    NR_ATOM("ang", hkpAngConstraintAtom, 112),
};
// 112 + 4 = 116, rounded up to 128.
NR_DATA_KIND(hkpRotationalConstraintData, 128, 2, 144);

// The wheel also keeps its initial axle and steering axis.
static hkClassMember hkpWheelConstraintDataAtoms_Members[] = {
    NR_ATOM("suspensionBase", hkpSetLocalTransformsConstraintAtom, 0),
    NR_ATOM("lin0Limit", hkpLinLimitConstraintAtom, 144),
    NR_ATOM("lin0Soft", hkpLinSoftConstraintAtom, 156),
    NR_ATOM("lin1", hkpLinConstraintAtom, 168),
    NR_ATOM("lin2", hkpLinConstraintAtom, 172),
    NR_ATOM("steeringBase", hkpSetLocalRotationsConstraintAtom, 176),
    NR_ATOM("2dAng", hkp2dAngConstraintAtom, 288),
};
// Written out by hand because NR_DATA_KIND makes a data with the atoms as its single member, and
// this kind has three. The second rotation-bearing atom, steeringBase, starts at 176, a multiple
// of 16, and the block ends at 288 + 4 = 292, rounded up to 304.
hkClass hkpWheelConstraintDataAtomsClass("hkpWheelConstraintDataAtoms", nullptr, 304, nullptr, 0, nullptr, 0,
                                         hkpWheelConstraintDataAtoms_Members, 7, nullptr);
// The two vectors follow the atom block directly: 16 + 304 = 320, then 336, and the object ends at
// 352. A change to the size of the atom block must be carried into both offsets.
static hkClassMember hkpWheelConstraintData_Members[] = {
    {"atoms", &hkpWheelConstraintDataAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"initialAxleInB", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 320, nullptr},
    {"initialSteeringAxisInB", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 336, nullptr},
};
hkClass hkpWheelConstraintDataClass("hkpWheelConstraintData", &hkpConstraintDataClass, 352, nullptr, 0, nullptr, 0,
                                    hkpWheelConstraintData_Members, 3, nullptr);

#undef NR_DATA_KIND
#undef NR_ATOM

// --- motors ---

static const hkClassEnum::Item hkpConstraintMotor_MotorType_Items[] = {
    {0, "TYPE_INVALID"},  {1, "TYPE_POSITION"}, {2, "TYPE_VELOCITY"}, {3, "TYPE_SPRING_DAMPER"},
    {4, "TYPE_CALLBACK"}, {5, "TYPE_MAX"}};
// The 6 counts TYPE_MAX too, although it is an end marker in the list and not a kind of motor with
// a record below.
static const hkClassEnum hkpConstraintMotor_Enums[] = {
    {"MotorType", hkpConstraintMotor_MotorType_Items, 6, nullptr, 0},
};
// The type is kept in one signed byte at 8, right after the referenced object's own 8 bytes.
static hkClassMember hkpConstraintMotor_Members[] = {
    {"type", nullptr, hkpConstraintMotor_Enums, M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 8, nullptr},
};
// Size 12 although the type ends at 9: the base brings 4-byte alignment. The derived motors rely
// on this, starting their own members at 12.
hkClass hkpConstraintMotorClass("hkpConstraintMotor", &hkReferencedObjectClass, 12, nullptr, 0,
                                hkpConstraintMotor_Enums, 1, hkpConstraintMotor_Members, 1, nullptr);

// Only the members added by this class are listed; type is found through the parent record. The
// concrete motors below continue from the end of this one, at 20.
static hkClassMember hkpLimitedForceConstraintMotor_Members[] = {
    {"minForce", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"maxForce", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 16, nullptr},
};
hkClass hkpLimitedForceConstraintMotorClass("hkpLimitedForceConstraintMotor", &hkpConstraintMotorClass, 20, nullptr, 0,
                                            nullptr, 0, hkpLimitedForceConstraintMotor_Members, 2, nullptr);

// Four reals from 20 on, giving 20 + 4 * 4 = 36.
static hkClassMember hkpPositionConstraintMotor_Members[] = {
    {"tau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 20, nullptr},
    {"damping", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 24, nullptr},
    {"proportionalRecoveryVelocity", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 28, nullptr},
    {"constantRecoveryVelocity", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkpPositionConstraintMotorClass("hkpPositionConstraintMotor", &hkpLimitedForceConstraintMotorClass, 36, nullptr,
                                        0, nullptr, 0, hkpPositionConstraintMotor_Members, 4, nullptr);

// The bool at 28 is followed by three bytes of padding, so the size is 32 and not 29.
static hkClassMember hkpVelocityConstraintMotor_Members[] = {
    {"tau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 20, nullptr},
    {"velocityTarget", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 24, nullptr},
    {"useVelocityTargetFromConstraintTargets", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 28, nullptr},
};
hkClass hkpVelocityConstraintMotorClass("hkpVelocityConstraintMotor", &hkpLimitedForceConstraintMotorClass, 32, nullptr,
                                        0, nullptr, 0, hkpVelocityConstraintMotor_Members, 3, nullptr);

static hkClassMember hkpSpringDamperConstraintMotor_Members[] = {
    {"springConstant", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 20, nullptr},
    {"springDamping", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 24, nullptr},
};
hkClass hkpSpringDamperConstraintMotorClass("hkpSpringDamperConstraintMotor", &hkpLimitedForceConstraintMotorClass, 28,
                                            nullptr, 0, nullptr, 0, hkpSpringDamperConstraintMotor_Members, 2,
                                            nullptr);

// The function is the application's: a loaded callback motor has none until it is set again.
static hkClassMember hkpCallbackConstraintMotor_Members[] = {
    {"callbackFunc", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 20, nullptr},
    {"callbackType", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 24, nullptr},
    {"userData0", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 28, nullptr},
    {"userData1", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"userData2", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 36, nullptr},
};
// The count of 5 includes the callback pointer: a member that is not stored still occupies its
// place in the object, and leaving its entry out would lose the reason why callbackType starts at
// 24.
hkClass hkpCallbackConstraintMotorClass("hkpCallbackConstraintMotor", &hkpLimitedForceConstraintMotorClass, 40, nullptr,
                                        0, nullptr, 0, hkpCallbackConstraintMotor_Members, 5, nullptr);

// --- chains ---

hkClass hkpConstraintChainDataClass("hkpConstraintChainData", &hkpConstraintDataClass, 12, nullptr, 0, nullptr, 0,
                                    nullptr, 0, nullptr);

// An element of the chain's array and not an atom: it has no parent record and no 16-bit type, so
// its first vector can begin at 0.
static hkClassMember hkpStiffSpringChainDataConstraintInfo_Members[] = {
    {"pivotInA", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"pivotInB", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"springLength", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 32, nullptr},
};
// The length ends at 36, but the size is also the step from one array element to the next. It is
// rounded up to 48 so that the vectors of the second element, at 48, are aligned as well.
hkClass hkpStiffSpringChainDataConstraintInfoClass("hkpStiffSpringChainDataConstraintInfo", nullptr, 48, nullptr, 0,
                                                   nullptr, 0, hkpStiffSpringChainDataConstraintInfo_Members, 3,
                                                   nullptr);

// The bridge is set again by the finishing constructor.
static hkClassMember hkpStiffSpringChainData_Members[] = {
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"infos", &hkpStiffSpringChainDataConstraintInfoClass, nullptr, M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"tau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"damping", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 40, nullptr},
    {"cfm", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 44, nullptr},
};
// Unlike the bilateral datas, the atoms start at 12, directly after the base, since nothing stored
// in the object itself needs 16-byte alignment. The vectors are in the array's elements, which the
// object only points to. The array header takes 24 to 36.
hkClass hkpStiffSpringChainDataClass("hkpStiffSpringChainData", &hkpConstraintChainDataClass, 48, nullptr, 0, nullptr,
                                     0, hkpStiffSpringChainData_Members, 5, nullptr);

static hkClassMember hkpBallSocketChainDataConstraintInfo_Members[] = {
    {"pivotInA", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"pivotInB", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
};
// Two vectors fill 32 bytes exactly, so no padding is needed between elements.
hkClass hkpBallSocketChainDataConstraintInfoClass("hkpBallSocketChainDataConstraintInfo", nullptr, 32, nullptr, 0,
                                                  nullptr, 0, hkpBallSocketChainDataConstraintInfo_Members, 2,
                                                  nullptr);

// The first five members have the same offsets as in the stiff spring chain, but infos refers to a
// different element record. Reading one kind's array with the other's record would use the wrong
// step, 32 against 48.
static hkClassMember hkpBallSocketChainData_Members[] = {
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"infos", &hkpBallSocketChainDataConstraintInfoClass, nullptr, M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"tau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"damping", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 40, nullptr},
    {"cfm", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 44, nullptr},
    {"maxErrorDistance", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 48, nullptr},
};
hkClass hkpBallSocketChainDataClass("hkpBallSocketChainData", &hkpConstraintChainDataClass, 52, nullptr, 0, nullptr, 0,
                                    hkpBallSocketChainData_Members, 6, nullptr);

// The three motor pointers take 64 to 76 inside each element, and the bool follows at 76.
static hkClassMember hkpPoweredChainDataConstraintInfo_Members[] = {
    {"pivotInA", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"pivotInB", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"aTc", nullptr, nullptr, M::TYPE_QUATERNION, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"bTc", nullptr, nullptr, M::TYPE_QUATERNION, M::TYPE_VOID, 0, 0, 48, nullptr},
    {"motors", &hkpConstraintMotorClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 3, 0, 64, nullptr},
    {"switchBodies", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 76, nullptr},
};
// 77 bytes are used, rounded up to 80 for the vectors and quaternions of the next element.
hkClass hkpPoweredChainDataConstraintInfoClass("hkpPoweredChainDataConstraintInfo", nullptr, 80, nullptr, 0, nullptr, 0,
                                               hkpPoweredChainDataConstraintInfo_Members, 6, nullptr);

// The order of these nine entries also matters to the defaults below, which are matched to members
// by position and not by name.
static hkClassMember hkpPoweredChainData_Members[] = {
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"infos", &hkpPoweredChainDataConstraintInfoClass, nullptr, M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"tau", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"damping", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 40, nullptr},
    {"cfmLinAdd", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 44, nullptr},
    {"cfmLinMul", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 48, nullptr},
    {"cfmAngAdd", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 52, nullptr},
    {"cfmAngMul", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 56, nullptr},
    {"maxErrorDistance", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 60, nullptr},
};
// Data stored without the four cfm values gets those of a new chain.
struct hkpPoweredChainData_DefaultsBlock {
    // One entry for each of the nine members of the table above, in the same order: the byte
    // offset of the member's default from the start of this block, or -1 when it has none. Adding,
    // removing or moving a member means changing this array in step.
    int32_t offsets[9];
    // The defaults themselves follow the offsets. Each must have the type its member entry
    // declares, here float for TYPE_REAL, because it is reached through a byte offset that carries
    // no type.
    float cfmLinAdd;
    float cfmLinMul;
    float cfmAngAdd;
    float cfmAngMul;
};
// Positions 0 to 3 are atoms, infos, tau and damping, and position 8 is maxErrorDistance; these
// have no default. Position 4 is cfmLinAdd: nine 4-byte offsets come first, so its entry works out
// to 36, and the next three to 40, 44 and 48. Using offsetof keeps the entries right if the block
// changes. The values give a tiny added term and a factor of 1, for the linear and the angular
// part alike.
static const hkpPoweredChainData_DefaultsBlock hkpPoweredChainData_Defaults = {
    {-1, -1, -1, -1, int32_t(offsetof(hkpPoweredChainData_DefaultsBlock, cfmLinAdd)),
     int32_t(offsetof(hkpPoweredChainData_DefaultsBlock, cfmLinMul)),
     int32_t(offsetof(hkpPoweredChainData_DefaultsBlock, cfmAngAdd)),
     int32_t(offsetof(hkpPoweredChainData_DefaultsBlock, cfmAngMul)), -1},
    1.1920929e-07f, 1.0f, 1.1920929e-07f, 1.0f};
// Of the records defined here, this is the one that passes a defaults block as its last argument;
// the others give null there. The block is taken by address, so it has to live as long as the
// record, which its static storage ensures.
hkClass hkpPoweredChainDataClass("hkpPoweredChainData", &hkpConstraintChainDataClass, 64, nullptr, 0, nullptr, 0,
                                 hkpPoweredChainData_Members, 9, &hkpPoweredChainData_Defaults);

// --- instances ---

static const hkClassEnum::Item hkpConstraintInstance_ConstraintPriority_Items[] = {
    {0, "PRIORITY_INVALID"}, {1, "PRIORITY_PSI"}, {2, "PRIORITY_TOI"}, {3, "PRIORITY_TOI_HIGHER"},
    {4, "PRIORITY_TOI_FORCED"}};
// The five items carry the same values as hkpConstraintInstance::ConstraintPriority, 0 to 4. A
// priority added there needs an item and a higher count here.
static const hkClassEnum hkpConstraintInstance_Enums[] = {
    {"ConstraintPriority", hkpConstraintInstance_ConstraintPriority_Items, 5, nullptr, 0},
};
// The owning island, the modifiers and the world's record are set again when the instance is added
// to a world.
static hkClassMember hkpConstraintInstance_Members[] = {
    {"owner", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 8, nullptr},
    {"data", &hkpConstraintDataClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 12, nullptr},
    {"constraintModifiers", &hkpModifierConstraintAtomClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0,
     M::SERIALIZE_IGNORED, 16, nullptr},
    {"entities", &hkpEntityClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 2, 0, 20, nullptr},
    {"priority", nullptr, hkpConstraintInstance_Enums, M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 28, nullptr},
    {"wantRuntime", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 29, nullptr},
    {"name", nullptr, nullptr, M::TYPE_CSTRING, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"userData", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"internal", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 40, nullptr},
};
// The nine entries follow the order of the fields in hkpConstraintInstance, and both must be
// changed together. The two entity pointers take 20 to 28, priority and wantRuntime one byte each,
// and bytes 30 and 31 pad the name to 32. The last pointer ends at 44, where the chain instance
// continues.
hkClass hkpConstraintInstanceClass("hkpConstraintInstance", &hkReferencedObjectClass, 44, nullptr, 0,
                                   hkpConstraintInstance_Enums, 1, hkpConstraintInstance_Members, 9, nullptr);

// chainedEntities is an array of pointers to entities, so its subtype is TYPE_POINTER; the infos
// arrays of the chain datas hold their elements by value and use TYPE_STRUCT. The array header
// takes 44 to 56, and the action pointer follows it.
static hkClassMember hkpConstraintChainInstance_Members[] = {
    {"chainedEntities", &hkpEntityClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, 44, nullptr},
    {"action", &hkpConstraintChainInstanceActionClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 56, nullptr},
};
hkClass hkpConstraintChainInstanceClass("hkpConstraintChainInstance", &hkpConstraintInstanceClass, 60, nullptr, 0,
                                        nullptr, 0, hkpConstraintChainInstance_Members, 2, nullptr);

// This pointer leads back to the chain instance, which in turn points to its action, so the two
// stored objects form a cycle. Code that follows these records from object to object must expect
// to meet the same instance again.
static hkClassMember hkpConstraintChainInstanceAction_Members[] = {
    {"constraintInstance", &hkpConstraintChainInstanceClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 24,
     nullptr},
};
// 24 bytes of the action base and one pointer make 28.
hkClass hkpConstraintChainInstanceActionClass("hkpConstraintChainInstanceAction", &hkpActionClass, 28, nullptr, 0,
                                              nullptr, 0, hkpConstraintChainInstanceAction_Members, 1, nullptr);

namespace {
// Runs the layout while the program's static objects are being constructed. Objects in one source
// file are initialised from top to bottom, so this has to stay below the records above: placed
// higher, it would run before the later ones were constructed. The member tables are not const,
// unlike the enum tables, which leaves their offsets open to being rewritten for this program's
// pointer size.
const bool g_kindRecordsLaidOut = hkBuiltinClasses::layOutRecords();
}
