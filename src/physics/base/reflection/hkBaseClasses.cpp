// Reflection records of the base, reflection, packfile and scene classes. Offsets and object
// sizes are those of 4-byte-pointer programs; start-up lays every record out for this program.
#include <cstddef>
#include <cstdint>

#include "physics/base/reflection/hkBuiltinClasses.h"

// The 4 bytes are the virtual table pointer, so there is no member to list. The last arguments of
// a record are its enums and their count, its members and their count, and the defaults. The
// counts are written by hand and must match the tables, since a pointer carries no length.
hkClass hkBaseObjectClass("hkBaseObject", nullptr, 4, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);

// An entry gives name, class, enum, type, subtype, C array size, flags, offset and attributes, the
// order hkClassMember_Members describes. Offsets count from the start of the whole object, so the
// first member sits at 4, after the parent's bytes. Both fields carry SERIALIZE_IGNORED yet keep
// their entries, which accounts for all 8 bytes: 4 + 2 + 2.
static hkClassMember hkReferencedObject_Members[] = {
    {"memSizeAndFlags", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 4, nullptr},
    {"referenceCount", nullptr, nullptr, hkClassMember::TYPE_INT16, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 6, nullptr},
};
hkClass hkReferencedObjectClass("hkReferencedObject", &hkBaseObjectClass, 8, nullptr, 0, nullptr, 0, hkReferencedObject_Members, 2, nullptr);

// A C array size of 0 marks a single value, not an empty array. Each TYPE_VECTOR4 takes 16 bytes,
// so max starts at 16 and the object ends at 32.
static hkClassMember hkAabb_Members[] = {
    {"min", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"max", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
};
hkClass hkAabbClass("hkAabb", nullptr, 32, nullptr, 0, nullptr, 0, hkAabb_Members, 2, nullptr);

// Each half packs three 32-bit integers and four single bytes into 16 bytes: min covers 0 to 11,
// expansionMin 12 to 14 and expansionShift byte 15; max, expansionMax and sortIndex repeat this
// from 16. ALIGN_16 on the first member asks for the alignment that plain integers would not give.
static hkClassMember hkAabbUint32_Members[] = {
    {"min", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 3, hkClassMember::ALIGN_16, 0, nullptr},
    {"expansionMin", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 3, 0, 12, nullptr},
    {"expansionShift", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 0, 0, 15, nullptr},
    {"max", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 3, 0, 16, nullptr},
    {"expansionMax", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 3, 0, 28, nullptr},
    {"sortIndex", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 0, 0, 31, nullptr},
};
hkClass hkAabbUint32Class("hkAabbUint32", nullptr, 32, nullptr, 0, nullptr, 0, hkAabbUint32_Members, 6, nullptr);

// Five 16-byte values in a row, 5 * 16 = 80. hkMotionState embeds this record, so a change of size
// here moves its later members.
static hkClassMember hkSweptTransform_Members[] = {
    {"centerOfMass0", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"centerOfMass1", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"rotation0", nullptr, nullptr, hkClassMember::TYPE_QUATERNION, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"rotation1", nullptr, nullptr, hkClassMember::TYPE_QUATERNION, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"centerOfMassLocal", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
};
hkClass hkSweptTransformClass("hkSweptTransform", nullptr, 80, nullptr, 0, nullptr, 0, hkSweptTransform_Members, 5, nullptr);

// The transform takes 64 bytes and the embedded hkSweptTransform 80, which puts deltaAngle at 144.
// Three reals follow from 160, then three single bytes at 172, 173 and 174.
static hkClassMember hkMotionState_Members[] = {
    {"transform", nullptr, nullptr, hkClassMember::TYPE_TRANSFORM, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"sweptTransform", &hkSweptTransformClass, nullptr, hkClassMember::TYPE_STRUCT, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"deltaAngle", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 144, nullptr},
    {"objectRadius", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 160, nullptr},
    {"linearDamping", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 164, nullptr},
    {"angularDamping", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 168, nullptr},
    {"maxLinearVelocity", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 172, nullptr},
    {"maxAngularVelocity", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 173, nullptr},
    {"deactivationClass", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 174, nullptr},
};
// The members end at 175; one byte of padding brings the size to 176, a multiple of the 16-byte
// vector alignment.
hkClass hkMotionStateClass("hkMotionState", nullptr, 176, nullptr, 0, nullptr, 0, hkMotionState_Members, 9, nullptr);

// Two vectors of 16 bytes, the same shape as hkAabb but with other names and meaning.
static hkClassMember hkContactPoint_Members[] = {
    {"position", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"separatingNormal", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
};
hkClass hkContactPointClass("hkContactPoint", nullptr, 32, nullptr, 0, nullptr, 0, hkContactPoint_Members, 2, nullptr);

static const hkClassEnum::Item hkMultiThreadCheck_AccessType_Items[] = {{0, "HK_ACCESS_IGNORE"}, {1, "HK_ACCESS_RO"}, {2, "HK_ACCESS_RW"}};
static const hkClassEnum::Item hkMultiThreadCheck_ReadMode_Items[] = {{0, "THIS_OBJECT_ONLY"}, {1, "RECURSIVE"}};
// An enum entry gives name, items, item count, attributes and flags. The count must match the
// items table above it: 3 for AccessType, 2 for ReadMode.
const hkClassEnum hkMultiThreadCheck_Enums[] = {
    {"AccessType", hkMultiThreadCheck_AccessType_Items, 3, nullptr, 0},
    {"ReadMode", hkMultiThreadCheck_ReadMode_Items, 2, nullptr, 0},
};
// All three members are run-time state marked SERIALIZE_IGNORED. They still have offsets, 4 + 2 +
// 2 bytes, so a structure that embeds this one gets the right size.
static hkClassMember hkMultiThreadCheck_Members[] = {
    {"threadId", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 0, nullptr},
    {"markCount", nullptr, nullptr, hkClassMember::TYPE_INT16, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 4, nullptr},
    {"markBitStack", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 6, nullptr},
};
hkClass hkMultiThreadCheckClass("hkMultiThreadCheck", nullptr, 8, nullptr, 0, hkMultiThreadCheck_Enums, 2, hkMultiThreadCheck_Members, 3, nullptr);

// Items need be neither positive nor sorted. The member that uses this enum is stored as
// TYPE_UINT32, where -1 has the bit pattern 0xFFFFFFFF, so a reader must compare it as a signed
// 32-bit value to find ABSOLUTE_TIME_NOT_TIMED.
static const hkClassEnum::Item hkMonitorStreamFrameInfo_AbsoluteTimeCounter_Items[] = {{0, "ABSOLUTE_TIME_TIMER_0"}, {1, "ABSOLUTE_TIME_TIMER_1"}, {-1, "ABSOLUTE_TIME_NOT_TIMED"}};
const hkClassEnum hkMonitorStreamFrameInfo_Enums[] = {
    {"AbsoluteTimeCounter", hkMonitorStreamFrameInfo_AbsoluteTimeCounter_Items, 3, nullptr, 0},
};
// For a TYPE_ENUM member the subtype gives the stored width: absoluteTimeCounter takes 4 bytes
// through TYPE_UINT32. With that, all nine members are 4 bytes wide and the object is 9 * 4 = 36.
static hkClassMember hkMonitorStreamFrameInfo_Members[] = {
    {"heading", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"indexOfTimer0", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"indexOfTimer1", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"absoluteTimeCounter", nullptr, &hkMonitorStreamFrameInfo_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT32, 0, 0, 12, nullptr},
    {"timerFactor0", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"timerFactor1", nullptr, nullptr, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"threadId", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"frameStreamStart", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
    {"frameStreamEnd", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkMonitorStreamFrameInfoClass("hkMonitorStreamFrameInfo", nullptr, 36, nullptr, 0, hkMonitorStreamFrameInfo_Enums, 1, hkMonitorStreamFrameInfo_Members, 9, nullptr);

// For an array the type names the container and the subtype its elements. The element record is
// defined further down; only its address is taken here, and that is fixed before any constructor
// runs, so the order of the two definitions does not matter.
static hkClassMember hkMonitorStreamStringMap_Members[] = {
    {"map", &hkMonitorStreamStringMapStringMapClass, nullptr, hkClassMember::TYPE_ARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 0, nullptr},
};
// A TYPE_ARRAY takes 12 bytes in this layout, where a TYPE_SIMPLEARRAY takes 8.
hkClass hkMonitorStreamStringMapClass("hkMonitorStreamStringMap", nullptr, 12, nullptr, 0, nullptr, 0, hkMonitorStreamStringMap_Members, 1, nullptr);

// ALIGN_8 on the 64-bit id sets the alignment of the whole structure. The string pointer ends at
// 12, and the size is rounded up to 16 so that the id of the next array element falls on a
// multiple of 8 again.
static hkClassMember hkMonitorStreamStringMapStringMap_Members[] = {
    {"id", nullptr, nullptr, hkClassMember::TYPE_UINT64, hkClassMember::TYPE_VOID, 0, hkClassMember::ALIGN_8, 0, nullptr},
    {"string", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkMonitorStreamStringMapStringMapClass("hkMonitorStreamStringMapStringMap", nullptr, 16, nullptr, 0, nullptr, 0, hkMonitorStreamStringMapStringMap_Members, 2, nullptr);

static const hkClassEnum::Item hkClass_SignatureFlags_Items[] = {{1, "SIGNATURE_LOCAL"}};
static const hkClassEnum::Item hkClass_FlagValues_Items[] = {{0, "FLAGS_NONE"}, {1, "FLAGS_NOT_SERIALIZABLE"}};
// Members refer to these entries by position: the flags member below uses index 1, FlagValues.
// Inserting an entry in front of it would bind that member to another enum without a compile
// error.
const hkClassEnum hkClass_Enums[] = {
    {"SignatureFlags", hkClass_SignatureFlags_Items, 1, nullptr, 0},
    {"FlagValues", hkClass_FlagValues_Items, 2, nullptr, 0},
};
// The record describes hkClass itself, so parent points back at hkClassClass. Each
// TYPE_SIMPLEARRAY covers a pointer and a count, 4 + 4 bytes, which is why declaredEnums at 16 is
// followed by declaredMembers at 24 and defaults at 32. The counts therefore need no entries of
// their own. The pointers defaults and attributes are marked SERIALIZE_IGNORED but keep their 4
// bytes each.
static hkClassMember hkClass_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"parent", &hkClassClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"objectSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"numImplementedInterfaces", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"declaredEnums", &hkClassEnumClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"declaredMembers", &hkClassMemberClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"defaults", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, hkClassMember::SERIALIZE_IGNORED, 32, nullptr},
    {"attributes", &hkCustomAttributesClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, hkClassMember::SERIALIZE_IGNORED, 36, nullptr},
    {"flags", nullptr, &hkClass_Enums[1], hkClassMember::TYPE_FLAGS, hkClassMember::TYPE_UINT32, 0, 0, 40, nullptr},
    {"describedVersion", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 44, nullptr},
};
hkClass hkClassClass("hkClass", nullptr, 48, nullptr, 0, hkClass_Enums, 2, hkClass_Members, 10, nullptr);

// The values run from 0 to 32 without a gap, and TYPE_MAX closes the list, which gives the count
// of 33 used below. The type and subtype members store them in one byte.
static const hkClassEnum::Item hkClassMember_Type_Items[] = {{0, "TYPE_VOID"}, {1, "TYPE_BOOL"}, {2, "TYPE_CHAR"}, {3, "TYPE_INT8"}, {4, "TYPE_UINT8"}, {5, "TYPE_INT16"}, {6, "TYPE_UINT16"}, {7, "TYPE_INT32"}, {8, "TYPE_UINT32"}, {9, "TYPE_INT64"}, {10, "TYPE_UINT64"}, {11, "TYPE_REAL"}, {12, "TYPE_VECTOR4"}, {13, "TYPE_QUATERNION"}, {14, "TYPE_MATRIX3"}, {15, "TYPE_ROTATION"}, {16, "TYPE_QSTRANSFORM"}, {17, "TYPE_MATRIX4"}, {18, "TYPE_TRANSFORM"}, {19, "TYPE_ZERO"}, {20, "TYPE_POINTER"}, {21, "TYPE_FUNCTIONPOINTER"}, {22, "TYPE_ARRAY"}, {23, "TYPE_INPLACEARRAY"}, {24, "TYPE_ENUM"}, {25, "TYPE_STRUCT"}, {26, "TYPE_SIMPLEARRAY"}, {27, "TYPE_HOMOGENEOUSARRAY"}, {28, "TYPE_VARIANT"}, {29, "TYPE_CSTRING"}, {30, "TYPE_ULONG"}, {31, "TYPE_FLAGS"}, {32, "TYPE_MAX"}};
// Apart from FLAGS_NONE, each value is a single bit, so they combine: ALIGN_16 with
// SERIALIZE_IGNORED gives 256 + 1024 = 1280, which fits the 16-bit flags member.
static const hkClassEnum::Item hkClassMember_FlagValues_Items[] = {{0, "FLAGS_NONE"}, {128, "ALIGN_8"}, {256, "ALIGN_16"}, {512, "NOT_OWNED"}, {1024, "SERIALIZE_IGNORED"}};
// Values repeat on purpose of the table's shape: 8, 16 and 32 each have a SIZE and an ENUM name,
// so a value alone does not identify one item.
static const hkClassEnum::Item hkClassMember_DeprecatedFlagValues_Items[] = {{8, "DEPRECATED_SIZE_8"}, {8, "DEPRECATED_ENUM_8"}, {16, "DEPRECATED_SIZE_16"}, {16, "DEPRECATED_ENUM_16"}, {32, "DEPRECATED_SIZE_32"}, {32, "DEPRECATED_ENUM_32"}};
const hkClassEnum hkClassMember_Enums[] = {
    {"Type", hkClassMember_Type_Items, 33, nullptr, 0},
    {"FlagValues", hkClassMember_FlagValues_Items, 5, nullptr, 0},
    {"DeprecatedFlagValues", hkClassMember_DeprecatedFlagValues_Items, 6, nullptr, 0},
};
// Describes the very entries this table is made of. Type and subtype share one enum and take one
// byte each at 12 and 13, so cArraySize falls at 14. The offset is an unsigned 16-bit number, so
// no member can be described past byte 65,535 of its object.
static hkClassMember hkClassMember_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"class", &hkClassClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"enum", &hkClassEnumClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"type", nullptr, &hkClassMember_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 12, nullptr},
    {"subtype", nullptr, &hkClassMember_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 13, nullptr},
    {"cArraySize", nullptr, nullptr, hkClassMember::TYPE_INT16, hkClassMember::TYPE_VOID, 0, 0, 14, nullptr},
    {"flags", nullptr, &hkClassMember_Enums[1], hkClassMember::TYPE_FLAGS, hkClassMember::TYPE_UINT16, 0, 0, 16, nullptr},
    {"offset", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 18, nullptr},
    {"attributes", &hkCustomAttributesClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, hkClassMember::SERIALIZE_IGNORED, 20, nullptr},
};
hkClass hkClassMemberClass("hkClassMember", nullptr, 24, nullptr, 0, hkClassMember_Enums, 3, hkClassMember_Members, 9, nullptr);

static const hkClassEnum::Item hkClassEnum_FlagValues_Items[] = {{0, "FLAGS_NONE"}};
const hkClassEnum hkClassEnum_Enums[] = {
    {"FlagValues", hkClassEnum_FlagValues_Items, 1, nullptr, 0},
};
// The items array covers its pointer at 4 and its count at 8, so attributes starts at 12. The
// single enum of this class names only FLAGS_NONE.
static hkClassMember hkClassEnum_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"items", &hkClassEnumItemClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"attributes", &hkCustomAttributesClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, hkClassMember::SERIALIZE_IGNORED, 12, nullptr},
    {"flags", nullptr, &hkClassEnum_Enums[0], hkClassMember::TYPE_FLAGS, hkClassMember::TYPE_UINT32, 0, 0, 16, nullptr},
};
hkClass hkClassEnumClass("hkClassEnum", nullptr, 20, nullptr, 0, hkClassEnum_Enums, 1, hkClassEnum_Members, 4, nullptr);

// The value comes before the name, the same order as in the item tables of this file, such as {1,
// "RECURSIVE"}.
static hkClassMember hkClassEnumItem_Members[] = {
    {"value", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkClassEnumItemClass("hkClassEnumItem", nullptr, 8, nullptr, 0, nullptr, 0, hkClassEnumItem_Members, 2, nullptr);

// The object is nothing but one pointer and one count, hence 8 bytes.
static hkClassMember hkCustomAttributes_Members[] = {
    {"attributes", &hkCustomAttributesAttributeClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 0, nullptr},
};
hkClass hkCustomAttributesClass("hkCustomAttributes", nullptr, 8, nullptr, 0, nullptr, 0, hkCustomAttributes_Members, 1, nullptr);

// A TYPE_VARIANT takes 8 bytes, so a value at 4 ends the 12-byte element.
static hkClassMember hkCustomAttributesAttribute_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"value", nullptr, nullptr, hkClassMember::TYPE_VARIANT, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkCustomAttributesAttributeClass("hkCustomAttributesAttribute", nullptr, 12, nullptr, 0, nullptr, 0, hkCustomAttributesAttribute_Members, 2, nullptr);

// The first of four further layouts of hkClass, told apart by size and by what sits at 32. They
// all carry the name "hkClass", as hkClassClass does, so the name alone does not identify a
// layout. This one has a bool at 32 and refers to the 12-byte enum and 20-byte member layouts.
static hkClassMember hkClass_36A_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"parent", &hkClass_36AClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"objectSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"numImplementedInterfaces", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"declaredEnums", &hkClassEnum_12Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"declaredMembers", &hkClassMember_20Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"hasVtable", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
// hasVtable ends at 33, and three bytes of padding round the size up to 36 for the 4-byte pointers
// inside.
hkClass hkClass_36AClass("hkClass", nullptr, 36, nullptr, 0, nullptr, 0, hkClass_36A_Members, 7, nullptr);

// Equal to hkClass_36A up to offset 32, where a pointer to defaults takes the place of the bool.
// Both are 36 bytes long, so the size does not tell them apart either. The parent entry names
// hkClass_36AClass.
static hkClassMember hkClass_36B_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"parent", &hkClass_36AClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"objectSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"numImplementedInterfaces", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"declaredEnums", &hkClassEnum_12Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"declaredMembers", &hkClassMember_20Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"defaults", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
};
hkClass hkClass_36BClass("hkClass", nullptr, 36, nullptr, 0, nullptr, 0, hkClass_36B_Members, 7, nullptr);

// The first 32 bytes are laid out as in the 36-byte records, but the arrays lead to the 20-byte
// enum and 24-byte member layouts. After the bool at 32 come three bytes of padding, then
// customAttributes, flags and describedVersion, ending at 48.
static hkClassMember hkClass_48A_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"parent", &hkClass_48AClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"objectSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"numImplementedInterfaces", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"declaredEnums", &hkClassEnum_20Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"declaredMembers", &hkClassMember_24Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"hasVtable", nullptr, nullptr, hkClassMember::TYPE_BOOL, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"customAttributes", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, 0, 36, nullptr},
    {"flags", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 40, nullptr},
    {"describedVersion", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 44, nullptr},
};
hkClass hkClass_48AClass("hkClass", nullptr, 48, nullptr, 0, nullptr, 0, hkClass_48A_Members, 10, nullptr);

// Differs from hkClass_48A only at offset 32, a defaults pointer instead of a bool. The offsets
// equal those of hkClassClass, but here customAttributes is an untyped pointer and neither pointer
// is marked SERIALIZE_IGNORED.
static hkClassMember hkClass_48B_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"parent", &hkClass_48AClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"objectSize", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"numImplementedInterfaces", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"declaredEnums", &hkClassEnum_20Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"declaredMembers", &hkClassMember_24Class, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"defaults", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"customAttributes", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, 0, 36, nullptr},
    {"flags", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 40, nullptr},
    {"describedVersion", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 44, nullptr},
};
hkClass hkClass_48BClass("hkClass", nullptr, 48, nullptr, 0, nullptr, 0, hkClass_48B_Members, 10, nullptr);

// The same names and numbers as in hkClassMember_Type_Items, so a type number means the same in
// either layout.
static const hkClassEnum::Item hkClassMember_20_Type_Items[] = {{0, "TYPE_VOID"}, {1, "TYPE_BOOL"}, {2, "TYPE_CHAR"}, {3, "TYPE_INT8"}, {4, "TYPE_UINT8"}, {5, "TYPE_INT16"}, {6, "TYPE_UINT16"}, {7, "TYPE_INT32"}, {8, "TYPE_UINT32"}, {9, "TYPE_INT64"}, {10, "TYPE_UINT64"}, {11, "TYPE_REAL"}, {12, "TYPE_VECTOR4"}, {13, "TYPE_QUATERNION"}, {14, "TYPE_MATRIX3"}, {15, "TYPE_ROTATION"}, {16, "TYPE_QSTRANSFORM"}, {17, "TYPE_MATRIX4"}, {18, "TYPE_TRANSFORM"}, {19, "TYPE_ZERO"}, {20, "TYPE_POINTER"}, {21, "TYPE_FUNCTIONPOINTER"}, {22, "TYPE_ARRAY"}, {23, "TYPE_INPLACEARRAY"}, {24, "TYPE_ENUM"}, {25, "TYPE_STRUCT"}, {26, "TYPE_SIMPLEARRAY"}, {27, "TYPE_HOMOGENEOUSARRAY"}, {28, "TYPE_VARIANT"}, {29, "TYPE_CSTRING"}, {30, "TYPE_ULONG"}, {31, "TYPE_FLAGS"}, {32, "TYPE_MAX"}};
// The bits 8, 16 and 32 record the width of an enum here; hkClassMember lists the same three
// values among its deprecated flags.
static const hkClassEnum::Item hkClassMember_20_Flags_Items[] = {{1, "POINTER_OPTIONAL"}, {2, "POINTER_VOIDSTAR"}, {8, "ENUM_8"}, {16, "ENUM_16"}, {32, "ENUM_32"}, {64, "ARRAY_RAWDATA"}};
// The values from 1 to 16 are single bits and can be combined: ABS_MIN with ABS_MAX gives 2 + 4 =
// 6. RANGE_MAX is the next power of two after them.
static const hkClassEnum::Item hkClassMember_20_Range_Items[] = {{0, "INVALID"}, {1, "DEFAULT"}, {2, "ABS_MIN"}, {4, "ABS_MAX"}, {8, "SOFT_MIN"}, {16, "SOFT_MAX"}, {32, "RANGE_MAX"}};
const hkClassEnum hkClassMember_20_Enums[] = {
    {"Type", hkClassMember_20_Type_Items, 33, nullptr, 0},
    {"Flags", hkClassMember_20_Flags_Items, 6, nullptr, 0},
    {"Range", hkClassMember_20_Range_Items, 7, nullptr, 0},
};
// Matches hkClassMember_Members in the offsets of its eight entries but stops at 20, with no
// attributes pointer. The class and enum pointers lead to hkClass_36A and hkClassEnum_12, which
// keeps this family of layouts closed: no entry reaches a 48-byte record. Flags is a plain 16-bit
// number here, not bound to an enum.
static hkClassMember hkClassMember_20_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"class", &hkClass_36AClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"enum", &hkClassEnum_12Class, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"type", nullptr, &hkClassMember_20_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 12, nullptr},
    {"subtype", nullptr, &hkClassMember_20_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 13, nullptr},
    {"cArraySize", nullptr, nullptr, hkClassMember::TYPE_INT16, hkClassMember::TYPE_VOID, 0, 0, 14, nullptr},
    {"flags", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"offset", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 18, nullptr},
};
hkClass hkClassMember_20Class("hkClassMember", nullptr, 20, nullptr, 0, hkClassMember_20_Enums, 3, hkClassMember_20_Members, 8, nullptr);

// Repeats the list of hkClassMember_20, so that this record owns its tables and can differ from
// the other one without affecting it.
static const hkClassEnum::Item hkClassMember_24_Type_Items[] = {{0, "TYPE_VOID"}, {1, "TYPE_BOOL"}, {2, "TYPE_CHAR"}, {3, "TYPE_INT8"}, {4, "TYPE_UINT8"}, {5, "TYPE_INT16"}, {6, "TYPE_UINT16"}, {7, "TYPE_INT32"}, {8, "TYPE_UINT32"}, {9, "TYPE_INT64"}, {10, "TYPE_UINT64"}, {11, "TYPE_REAL"}, {12, "TYPE_VECTOR4"}, {13, "TYPE_QUATERNION"}, {14, "TYPE_MATRIX3"}, {15, "TYPE_ROTATION"}, {16, "TYPE_QSTRANSFORM"}, {17, "TYPE_MATRIX4"}, {18, "TYPE_TRANSFORM"}, {19, "TYPE_ZERO"}, {20, "TYPE_POINTER"}, {21, "TYPE_FUNCTIONPOINTER"}, {22, "TYPE_ARRAY"}, {23, "TYPE_INPLACEARRAY"}, {24, "TYPE_ENUM"}, {25, "TYPE_STRUCT"}, {26, "TYPE_SIMPLEARRAY"}, {27, "TYPE_HOMOGENEOUSARRAY"}, {28, "TYPE_VARIANT"}, {29, "TYPE_CSTRING"}, {30, "TYPE_ULONG"}, {31, "TYPE_FLAGS"}, {32, "TYPE_MAX"}};
static const hkClassEnum::Item hkClassMember_24_Flags_Items[] = {{1, "POINTER_OPTIONAL"}, {2, "POINTER_VOIDSTAR"}, {8, "ENUM_8"}, {16, "ENUM_16"}, {32, "ENUM_32"}, {64, "ARRAY_RAWDATA"}};
static const hkClassEnum::Item hkClassMember_24_Range_Items[] = {{0, "INVALID"}, {1, "DEFAULT"}, {2, "ABS_MIN"}, {4, "ABS_MAX"}, {8, "SOFT_MIN"}, {16, "SOFT_MAX"}, {32, "RANGE_MAX"}};
const hkClassEnum hkClassMember_24_Enums[] = {
    {"Type", hkClassMember_24_Type_Items, 33, nullptr, 0},
    {"Flags", hkClassMember_24_Flags_Items, 6, nullptr, 0},
    {"Range", hkClassMember_24_Range_Items, 7, nullptr, 0},
};
// The eight entries of hkClassMember_20 at the same offsets, plus a customAttributes pointer at 20
// that brings the size to 24. The class and enum pointers change with it, to hkClass_48A and
// hkClassEnum_20. In an array of members the step is thus 24 bytes instead of 20, so the two
// records cannot stand in for each other.
static hkClassMember hkClassMember_24_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"class", &hkClass_48AClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"enum", &hkClassEnum_20Class, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 8, nullptr},
    {"type", nullptr, &hkClassMember_24_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 12, nullptr},
    {"subtype", nullptr, &hkClassMember_24_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 13, nullptr},
    {"cArraySize", nullptr, nullptr, hkClassMember::TYPE_INT16, hkClassMember::TYPE_VOID, 0, 0, 14, nullptr},
    {"flags", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 16, nullptr},
    {"offset", nullptr, nullptr, hkClassMember::TYPE_UINT16, hkClassMember::TYPE_VOID, 0, 0, 18, nullptr},
    {"customAttributes", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
};
hkClass hkClassMember_24Class("hkClassMember", nullptr, 24, nullptr, 0, hkClassMember_24_Enums, 3, hkClassMember_24_Members, 9, nullptr);

// Only a name and the items, 4 + 8 = 12 bytes. Attributes and flags, present in the 20-byte
// layout, are absent.
static hkClassMember hkClassEnum_12_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"items", &hkClassEnumItem_SecondClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
};
hkClass hkClassEnum_12Class("hkClassEnum", nullptr, 12, nullptr, 0, nullptr, 0, hkClassEnum_12_Members, 2, nullptr);

// The offsets are those of hkClassEnum_Members, but attributes is an untyped pointer without
// SERIALIZE_IGNORED, and flags is a TYPE_FLAGS with no enum to name its bits.
static hkClassMember hkClassEnum_20_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"items", &hkClassEnumItem_ThirdClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
    {"attributes", nullptr, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"flags", nullptr, nullptr, hkClassMember::TYPE_FLAGS, hkClassMember::TYPE_UINT32, 0, 0, 16, nullptr},
};
hkClass hkClassEnum_20Class("hkClassEnum", nullptr, 20, nullptr, 0, nullptr, 0, hkClassEnum_20_Members, 4, nullptr);

// The same 8-byte layout as hkClassEnumItem, kept as a record of its own and reached through
// hkClassEnum_12Class.
static hkClassMember hkClassEnumItem_Second_Members[] = {
    {"value", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkClassEnumItem_SecondClass("hkClassEnumItem", nullptr, 8, nullptr, 0, nullptr, 0, hkClassEnumItem_Second_Members, 2, nullptr);

// The counterpart for hkClassEnum_20Class, again with the value at 0 and the name at 4.
static hkClassMember hkClassEnumItem_Third_Members[] = {
    {"value", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkClassEnumItem_ThirdClass("hkClassEnumItem", nullptr, 8, nullptr, 0, nullptr, 0, hkClassEnumItem_Third_Members, 2, nullptr);

// Elements lie in the array itself, as the subtype TYPE_STRUCT says, so consecutive variants are
// 16 bytes apart, the size of the record below.
static hkClassMember hkRootLevelContainer_Members[] = {
    {"namedVariants", &hkRootLevelContainerNamedVariantClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 0, nullptr},
};
hkClass hkRootLevelContainerClass("hkRootLevelContainer", nullptr, 8, nullptr, 0, nullptr, 0, hkRootLevelContainer_Members, 1, nullptr);

// Two string pointers and an 8-byte variant: 4 + 4 + 8 = 16.
static hkClassMember hkRootLevelContainerNamedVariant_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"className", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"variant", nullptr, nullptr, hkClassMember::TYPE_VARIANT, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkRootLevelContainerNamedVariantClass("hkRootLevelContainerNamedVariant", nullptr, 16, nullptr, 0, nullptr, 0, hkRootLevelContainerNamedVariant_Members, 3, nullptr);

// No member is a pointer, so the 64 bytes keep their layout whatever the pointer size. A C array
// size other than 0 multiplies the element: magic takes 2 * 4 bytes, layoutRules 4 * 1,
// contentsVersion 16 * 1 from 40 to 55, and pad fills the last 8 bytes up to 64.
static hkClassMember hkPackfileHeader_Members[] = {
    {"magic", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 2, 0, 0, nullptr},
    {"userTag", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"fileVersion", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
    {"layoutRules", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 4, 0, 16, nullptr},
    {"numSections", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"contentsSectionIndex", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"contentsSectionOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
    {"contentsClassNameSectionIndex", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"contentsClassNameSectionOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 36, nullptr},
    {"contentsVersion", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 16, 0, 40, nullptr},
    {"pad", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 2, 0, 56, nullptr},
};
hkClass hkPackfileHeaderClass("hkPackfileHeader", nullptr, 64, nullptr, 0, nullptr, 0, hkPackfileHeader_Members, 11, nullptr);

// The tag has 19 characters and nullByte follows as the 20th, so a tag that uses all 19 still ends
// in a terminator. Seven 32-bit integers from 20 on bring the size to 20 + 28 = 48, and without
// pointers that holds for either pointer size.
static hkClassMember hkPackfileSectionHeader_Members[] = {
    {"sectionTag", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 19, 0, 0, nullptr},
    {"nullByte", nullptr, nullptr, hkClassMember::TYPE_CHAR, hkClassMember::TYPE_VOID, 0, 0, 19, nullptr},
    {"absoluteDataStart", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"localFixupsOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
    {"globalFixupsOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 28, nullptr},
    {"virtualFixupsOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"exportsOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 36, nullptr},
    {"importsOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 40, nullptr},
    {"endOffset", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 44, nullptr},
};
hkClass hkPackfileSectionHeaderClass("hkPackfileSectionHeader", nullptr, 48, nullptr, 0, nullptr, 0, hkPackfileSectionHeader_Members, 9, nullptr);

// The offsets start at 8 because hkxAttributeHolder, the parent, takes the first 8 bytes. Its
// attributeGroups member is not repeated here; it is found by following the parent.
static hkClassMember hkxMeshUserChannelInfo_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"className", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 12, nullptr},
};
hkClass hkxMeshUserChannelInfoClass("hkxMeshUserChannelInfo", &hkxAttributeHolderClass, 16, nullptr, 0, nullptr, 0, hkxMeshUserChannelInfo_Members, 2, nullptr);

// The two arrays differ in what they hold: sections is an array of pointers to hkxMeshSection
// objects, 4 bytes apart, while userChannelInfos holds the 16-byte structures themselves.
static hkClassMember hkxMesh_Members[] = {
    {"sections", &hkxMeshSectionClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_POINTER, 0, 0, 0, nullptr},
    {"userChannelInfos", &hkxMeshUserChannelInfoClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 8, nullptr},
};
hkClass hkxMeshClass("hkxMesh", nullptr, 16, nullptr, 0, nullptr, 0, hkxMesh_Members, 2, nullptr);

// The vertex buffer and the material are pointers to single objects, indexBuffers an array of
// pointers. The elements of userChannels are variants, 8 bytes each, and have no class in the
// entry.
static hkClassMember hkxMeshSection_Members[] = {
    {"vertexBuffer", &hkxVertexBufferClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 0, nullptr},
    {"indexBuffers", &hkxIndexBufferClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_POINTER, 0, 0, 4, nullptr},
    {"material", &hkxMaterialClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 12, nullptr},
    {"userChannels", nullptr, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_VARIANT, 0, 0, 16, nullptr},
};
hkClass hkxMeshSectionClass("hkxMeshSection", nullptr, 24, nullptr, 0, nullptr, 0, hkxMeshSection_Members, 4, nullptr);

// Also the parent of hkxMeshUserChannelInfo and hkxMaterial, so another member here would shift
// the offsets of both.
static hkClassMember hkxAttributeHolder_Members[] = {
    {"attributeGroups", &hkxAttributeGroupClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 0, nullptr},
};
hkClass hkxAttributeHolderClass("hkxAttributeHolder", nullptr, 8, nullptr, 0, nullptr, 0, hkxAttributeHolder_Members, 1, nullptr);

// An 8-byte variant rather than a typed pointer: the entry names no class for the texture. With
// usageHint at 8 the size is 12, the step between the stages of a material.
static hkClassMember hkxMaterialTextureStage_Members[] = {
    {"texture", nullptr, nullptr, hkClassMember::TYPE_VARIANT, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"usageHint", nullptr, nullptr, hkClassMember::TYPE_INT32, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
};
hkClass hkxMaterialTextureStageClass("hkxMaterialTextureStage", nullptr, 12, nullptr, 0, nullptr, 0, hkxMaterialTextureStage_Members, 2, nullptr);

static const hkClassEnum::Item hkxMaterial_TextureType_Items[] = {{0, "TEX_UNKNOWN"}, {1, "TEX_DIFFUSE"}, {2, "TEX_REFLECTION"}, {3, "TEX_BUMP"}, {4, "TEX_NORMAL"}, {5, "TEX_DISPLACEMENT"}};
const hkClassEnum hkxMaterial_Enums[] = {
    {"TextureType", hkxMaterial_TextureType_Items, 6, nullptr, 0},
};
// Members start at 8, after the hkxAttributeHolder parent. The stages array ends at 20, but a
// vector needs 16-byte alignment, so bytes 20 to 31 are padding and diffuseColor starts at 32. The
// four colors run to 96, then subMaterials and extraData take 8 bytes each, ending at 112, which
// is 7 * 16. The subMaterials entry names hkxMaterialClass itself, so materials form a tree or
// graph that a walker has to follow by recursion.
static hkClassMember hkxMaterial_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"stages", &hkxMaterialTextureStageClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 12, nullptr},
    {"diffuseColor", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 32, nullptr},
    {"ambientColor", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 48, nullptr},
    {"specularColor", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 64, nullptr},
    {"emissiveColor", nullptr, nullptr, hkClassMember::TYPE_VECTOR4, hkClassMember::TYPE_VOID, 0, 0, 80, nullptr},
    {"subMaterials", &hkxMaterialClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_POINTER, 0, 0, 96, nullptr},
    {"extraData", nullptr, nullptr, hkClassMember::TYPE_VARIANT, hkClassMember::TYPE_VOID, 0, 0, 104, nullptr},
};
hkClass hkxMaterialClass("hkxMaterial", &hkxAttributeHolderClass, 112, nullptr, 0, hkxMaterial_Enums, 1, hkxMaterial_Members, 8, nullptr);

static const hkClassEnum::Item hkxIndexBuffer_IndexType_Items[] = {{0, "INDEX_TYPE_INVALID"}, {1, "INDEX_TYPE_TRI_LIST"}, {2, "INDEX_TYPE_TRI_STRIP"}, {3, "INDEX_TYPE_TRI_FAN"}, {4, "INDEX_TYPE_MAX_ID"}};
const hkClassEnum hkxIndexBuffer_Enums[] = {
    {"IndexType", hkxIndexBuffer_IndexType_Items, 5, nullptr, 0},
};
// The type is stored in one byte, and three bytes of padding follow so that the pointer of
// indices16 falls on 4. There is one array for 16-bit and one for 32-bit indices, 8 bytes each,
// whether or not both hold elements.
static hkClassMember hkxIndexBuffer_Members[] = {
    {"indexType", nullptr, &hkxIndexBuffer_Enums[0], hkClassMember::TYPE_ENUM, hkClassMember::TYPE_INT8, 0, 0, 0, nullptr},
    {"indices16", nullptr, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_UINT16, 0, 0, 4, nullptr},
    {"indices32", nullptr, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_UINT32, 0, 0, 12, nullptr},
    {"vertexBaseOffset", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 20, nullptr},
    {"length", nullptr, nullptr, hkClassMember::TYPE_UINT32, hkClassMember::TYPE_VOID, 0, 0, 24, nullptr},
};
hkClass hkxIndexBufferClass("hkxIndexBuffer", nullptr, 28, nullptr, 0, hkxIndexBuffer_Enums, 1, hkxIndexBuffer_Members, 5, nullptr);

// A TYPE_HOMOGENEOUSARRAY takes 12 bytes, 4 more than a simple array, which puts format at 12. Its
// entry names neither a class nor an element type.
static hkClassMember hkxVertexBuffer_Members[] = {
    {"vertexData", nullptr, nullptr, hkClassMember::TYPE_HOMOGENEOUSARRAY, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"format", &hkxVertexFormatClass, nullptr, hkClassMember::TYPE_POINTER, hkClassMember::TYPE_STRUCT, 0, 0, 12, nullptr},
};
hkClass hkxVertexBufferClass("hkxVertexBuffer", nullptr, 16, nullptr, 0, nullptr, 0, hkxVertexBuffer_Members, 2, nullptr);

// The middle level of the attributes: a holder has groups, a group has a name and attributes,
// stored in place 12 bytes apart.
static hkClassMember hkxAttributeGroup_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"attributes", &hkxAttributeClass, nullptr, hkClassMember::TYPE_SIMPLEARRAY, hkClassMember::TYPE_STRUCT, 0, 0, 4, nullptr},
};
hkClass hkxAttributeGroupClass("hkxAttributeGroup", nullptr, 12, nullptr, 0, nullptr, 0, hkxAttributeGroup_Members, 2, nullptr);

// Twelve single bytes, so the size is 12 with no padding and does not depend on pointers. Stride
// and offsets within a vertex are thus limited to 255.
static hkClassMember hkxVertexFormat_Members[] = {
    {"stride", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"positionOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 1, nullptr},
    {"normalOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 2, nullptr},
    {"tangentOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 3, nullptr},
    {"binormalOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
    {"numBonesPerVertex", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 5, nullptr},
    {"boneIndexOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 6, nullptr},
    {"boneWeightOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 7, nullptr},
    {"numTextureChannels", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 8, nullptr},
    {"tFloatCoordOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 9, nullptr},
    {"tQuantizedCoordOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 10, nullptr},
    {"colorOffset", nullptr, nullptr, hkClassMember::TYPE_UINT8, hkClassMember::TYPE_VOID, 0, 0, 11, nullptr},
};
hkClass hkxVertexFormatClass("hkxVertexFormat", nullptr, 12, nullptr, 0, nullptr, 0, hkxVertexFormat_Members, 12, nullptr);

// The values are bits, and HINT_TRANSFORM_AND_SCALE is the sum of two of them, 2 + 4 = 6.
// HINT_FLIP, 8, is a bit of its own.
static const hkClassEnum::Item hkxAttribute_Hint_Items[] = {{0, "HINT_NONE"}, {1, "HINT_IGNORE"}, {2, "HINT_TRANSFORM"}, {4, "HINT_SCALE"}, {6, "HINT_TRANSFORM_AND_SCALE"}, {8, "HINT_FLIP"}};
const hkClassEnum hkxAttribute_Enums[] = {
    {"Hint", hkxAttribute_Hint_Items, 6, nullptr, 0},
};
// Laid out like hkCustomAttributesAttribute, a name at 0 and a variant at 4.
static hkClassMember hkxAttribute_Members[] = {
    {"name", nullptr, nullptr, hkClassMember::TYPE_CSTRING, hkClassMember::TYPE_VOID, 0, 0, 0, nullptr},
    {"value", nullptr, nullptr, hkClassMember::TYPE_VARIANT, hkClassMember::TYPE_VOID, 0, 0, 4, nullptr},
};
hkClass hkxAttributeClass("hkxAttribute", nullptr, 12, nullptr, 0, hkxAttribute_Enums, 1, hkxAttribute_Members, 2, nullptr);


namespace {
// Must stay below the records. Variables at namespace scope in one source file are initialised in
// the order of their definitions, so by the time this initialiser calls layOutRecords, the records
// above have been constructed. Moved to the top, it could run before their constructors, which
// would then write the 4-byte-pointer sizes again. Code that runs during the static initialisation
// of other source files has no such guarantee and may still see the records before they are laid
// out.
const bool g_recordsLaidOut = hkBuiltinClasses::layOutRecords();
}
