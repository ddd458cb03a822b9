// Reflection records of the constraint classes a packfile can hold in this program: the
// constraint data base, the bridge atom, the generic constraint and its scheme, the breakable,
// malleable and point-to-path constraints, and the parametric curves; with the finish and
// clean-up hooks of the loadable ones. Offsets and object sizes are those of 4-byte-pointer
// programs; start-up lays every record out for this program, whose classes keep the same member
// order with explicit tail padding.
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"
#include "physics/dynamics/constraint/malleable/hkpMalleableConstraintData.h"
#include "physics/dynamics/constraint/pointtopath/hkpPointToPathConstraintData.h"
#include "physics/dynamics/constraint/pointtopath/hkpLinearParametricCurve.h"

namespace {
using M = hkClassMember;
}

// A row gives the member's name, its class and enum where it has them, its type and element type,
// a fixed array length, flags and then the byte offset. Here the user value sits at 8, directly
// after the 8 bytes of the base.
static hkClassMember hkpConstraintData_Members[] = {
    {"userData", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 0, 0, 8, nullptr},
};
// The size is 8 bytes of base plus 4 for the user value. The number after the member table is its
// row count and has to change together with the table.
hkClass hkpConstraintDataClass("hkpConstraintData", &hkReferencedObjectClass, 12, nullptr, 0, nullptr, 0,
                               hkpConstraintData_Members, 1, nullptr);

static hkClassMember hkpConstraintAtom_Members[] = {
    {"type", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 0, nullptr},
};
// With a size of 2 and no base, derived atoms can place members from offset 2 on, as the contact
// atom does with sizeOfAllAtoms.
hkClass hkpConstraintAtomClass("hkpConstraintAtom", nullptr, 2, nullptr, 0, nullptr, 0, hkpConstraintAtom_Members, 1,
                               nullptr);

// The 7 in the last row is a fixed array length: seven 4-byte words from offset 4 end at 4 + 28 =
// 32, the object size given below.
static hkClassMember hkpSimpleContactConstraintDataInfo_Members[] = {
    {"flags", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"index", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"data", nullptr, nullptr, M::TYPE_UINT32, M::TYPE_VOID, 7, 0, 4, nullptr},
};
hkClass hkpSimpleContactConstraintDataInfoClass("hkpSimpleContactConstraintDataInfo", nullptr, 32, nullptr, 0, nullptr,
                                                0, hkpSimpleContactConstraintDataInfo_Members, 3, nullptr);

// The head of a contact list (its points and properties follow it in memory, not in the record).
static hkClassMember hkpSimpleContactConstraintAtom_Members[] = {
    {"sizeOfAllAtoms", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 2, nullptr},
    {"numContactPoints", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"numReservedContactPoints", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 6, nullptr},
    {"numUserDatasForBodyA", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"numUserDatasForBodyB", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 9, nullptr},
    {"contactPointPropertiesStriding", nullptr, nullptr, M::TYPE_UINT8, M::TYPE_VOID, 0, 0, 10, nullptr},
    {"maxNumContactPoints", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"info", &hkpSimpleContactConstraintDataInfoClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 16, nullptr},
};
// The embedded info starts at 16 and takes 32 bytes, which gives 48. Byte 11 and bytes 14 to 15
// are alignment gaps and have no row.
hkClass hkpSimpleContactConstraintAtomClass("hkpSimpleContactConstraintAtom", &hkpConstraintAtomClass, 48, nullptr, 0,
                                            nullptr, 0, hkpSimpleContactConstraintAtom_Members, 8, nullptr);

// The bridge's function and data are set again by the finishing constructor of its data.
static hkClassMember hkpBridgeConstraintAtom_Members[] = {
    {"buildJacobianFunc", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 4, nullptr},
    {"constraintData", &hkpConstraintDataClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, M::SERIALIZE_IGNORED, 8,
     nullptr},
};
// The inherited type fills bytes 0 and 1, two bytes of padding follow, and the two pointers at 4
// and 8 end at 12. Both pointers are flagged as ignored, so the type is the only stored value of
// the atom.
hkClass hkpBridgeConstraintAtomClass("hkpBridgeConstraintAtom", &hkpConstraintAtomClass, 12, nullptr, 0, nullptr, 0,
                                     hkpBridgeConstraintAtom_Members, 2, nullptr);

static hkClassMember hkpBridgeAtoms_Members[] = {
    {"bridgeAtom", &hkpBridgeConstraintAtomClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 0, nullptr},
};
// Has the same 12 bytes as its single atom. The constraint records below embed this struct, so a
// change of its size moves the offsets that follow it in each of them.
hkClass hkpBridgeAtomsClass("hkpBridgeAtoms", nullptr, 12, nullptr, 0, nullptr, 0, hkpBridgeAtoms_Members, 1, nullptr);

// --- generic constraints ---

static hkClassMember hkpGenericConstraintDataSchemeConstraintInfo_Members[] = {
    {"maxSizeOfSchema", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 0, nullptr},
    {"sizeOfSchemas", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 4, nullptr},
    {"numSolverResults", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"numSolverElemTemps", nullptr, nullptr, M::TYPE_INT32, M::TYPE_VOID, 0, 0, 12, nullptr},
};
// Four 4-byte counters make 16 bytes, which is why the scheme's first array starts at 16.
hkClass hkpGenericConstraintDataSchemeConstraintInfoClass("hkpGenericConstraintDataSchemeConstraintInfo", nullptr, 16,
                                                          nullptr, 0, nullptr, 0,
                                                          hkpGenericConstraintDataSchemeConstraintInfo_Members, 4,
                                                          nullptr);

// The account is recomputed from the commands after loading; modifiers are application objects.
// Motors are not stored either: a loaded program's motor commands find no motor and build no row.
static hkClassMember hkpGenericConstraintDataScheme_Members[] = {
    {"info", &hkpGenericConstraintDataSchemeConstraintInfoClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0,
     M::SERIALIZE_IGNORED, 0, nullptr},
    {"data", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_VECTOR4, 0, 0, 16, nullptr},
    {"commands", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_INT32, 0, 0, 28, nullptr},
    {"modifiers", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, M::SERIALIZE_IGNORED, 40, nullptr},
    {"motors", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, M::SERIALIZE_IGNORED, 52, nullptr},
};
// An array head takes 12 bytes in this layout, so the four arrays start at 16, 28, 40 and 52 and
// end at 64. The ignored members keep their rows and still take up room in the object.
hkClass hkpGenericConstraintDataSchemeClass("hkpGenericConstraintDataScheme", nullptr, 64, nullptr, 0, nullptr, 0,
                                            hkpGenericConstraintDataScheme_Members, 5, nullptr);

static hkClassMember hkpGenericConstraintData_Members[] = {
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"scheme", &hkpGenericConstraintDataSchemeClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 24, nullptr},
};
// The bridge atoms run from 12 to 24 and the 64-byte scheme follows, giving 24 + 64 = 88.
hkClass hkpGenericConstraintDataClass("hkpGenericConstraintData", &hkpConstraintDataClass, 88, nullptr, 0, nullptr, 0,
                                      hkpGenericConstraintData_Members, 2, nullptr);

// --- wrappers ---

// The listener is an application object.
static hkClassMember hkpBreakableConstraintData_Members[] = {
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"constraintData", &hkpConstraintDataClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"childRuntimeSize", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 28, nullptr},
    {"childNumSolverResults", nullptr, nullptr, M::TYPE_UINT16, M::TYPE_VOID, 0, 0, 30, nullptr},
    {"solverResultLimit", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 32, nullptr},
    {"removeWhenBroken", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 36, nullptr},
    {"revertBackVelocityOnBreak", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 37, nullptr},
    {"listener", nullptr, nullptr, M::TYPE_POINTER, M::TYPE_VOID, 0, M::SERIALIZE_IGNORED, 40, nullptr},
};
// The two flags at 36 and 37 are followed by two bytes of padding, so the listener pointer sits at
// 40 and the object ends at 44. The pointer to the wrapped data is stored, unlike the ignored one
// inside the bridge atom.
hkClass hkpBreakableConstraintDataClass("hkpBreakableConstraintData", &hkpConstraintDataClass, 44, nullptr, 0, nullptr,
                                        0, hkpBreakableConstraintData_Members, 8, nullptr);

// The wrapped data comes before the atoms here, the reverse of the breakable record: the pointer
// at 12 moves the atoms to 16 and the strength to 28.
static hkClassMember hkpMalleableConstraintData_Members[] = {
    {"constraintData", &hkpConstraintDataClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 12, nullptr},
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"strength", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 28, nullptr},
};
hkClass hkpMalleableConstraintDataClass("hkpMalleableConstraintData", &hkpConstraintDataClass, 32, nullptr, 0, nullptr,
                                        0, hkpMalleableConstraintData_Members, 3, nullptr);

// --- point to path ---

static const hkClassEnum::Item hkpPointToPathConstraintData_OrientationConstraintType_Items[] = {
    {0, "CONSTRAIN_ORIENTATION_INVALID"},  {1, "CONSTRAIN_ORIENTATION_NONE"}, {2, "CONSTRAIN_ORIENTATION_ALLOW_SPIN"},
    {3, "CONSTRAIN_ORIENTATION_TO_PATH"}, {4, "CONSTRAIN_ORIENTATION_MAX_ID"}};
// The 5 counts every item of the list, with CONSTRAIN_ORIENTATION_MAX_ID among them, for the
// values 0 to 4.
static const hkClassEnum hkpPointToPathConstraintData_Enums[] = {
    {"OrientationConstraintType", hkpPointToPathConstraintData_OrientationConstraintType_Items, 5, nullptr, 0},
};
// The orientation kind is an enum stored in a single signed byte at 32, with its names taken from
// the enum table above. The transforms need 16-byte alignment and so begin at 48 rather than at
// 33.
static hkClassMember hkpPointToPathConstraintData_Members[] = {
    {"atoms", &hkpBridgeAtomsClass, nullptr, M::TYPE_STRUCT, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"path", &hkpParametricCurveClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"maxFrictionForce", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 28, nullptr},
    {"angularConstrainedDOF", nullptr, hkpPointToPathConstraintData_Enums, M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 32,
     nullptr},
    {"transform_OS_KS", nullptr, nullptr, M::TYPE_TRANSFORM, M::TYPE_VOID, 2, 0, 48, nullptr},
};
// The 2 in the transform row is an array length: two transforms of 64 bytes from offset 48 end at
// 48 + 128 = 176. The path row takes only the address of the curve record, so that record may be
// defined further down.
hkClass hkpPointToPathConstraintDataClass("hkpPointToPathConstraintData", &hkpConstraintDataClass, 176, nullptr, 0,
                                          hkpPointToPathConstraintData_Enums, 1, hkpPointToPathConstraintData_Members,
                                          5, nullptr);

// --- curves ---

hkClass hkpParametricCurveClass("hkpParametricCurve", &hkReferencedObjectClass, 8, nullptr, 0, nullptr, 0, nullptr, 0,
                                nullptr);

// Offsets start at 8 because the base curve adds no members to the referenced object. The
// direction vector needs 16-byte alignment, which leaves three unused bytes after the flag at 12.
static hkClassMember hkpLinearParametricCurve_Members[] = {
    {"smoothingFactor", nullptr, nullptr, M::TYPE_REAL, M::TYPE_VOID, 0, 0, 8, nullptr},
    {"closedLoop", nullptr, nullptr, M::TYPE_BOOL, M::TYPE_VOID, 0, 0, 12, nullptr},
    {"dirNotParallelToTangentAlongWholePath", nullptr, nullptr, M::TYPE_VECTOR4, M::TYPE_VOID, 0, 0, 16, nullptr},
    {"points", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_VECTOR4, 0, 0, 32, nullptr},
    {"distance", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_REAL, 0, 0, 44, nullptr},
};
// The last array ends at 44 + 12 = 56, and the size is rounded up to 64 to stay a multiple of the
// vector's 16-byte alignment.
hkClass hkpLinearParametricCurveClass("hkpLinearParametricCurve", &hkpParametricCurveClass, 64, nullptr, 0, nullptr, 0,
                                      hkpLinearParametricCurve_Members, 5, nullptr);

namespace {

// The primary table of the class, from a temporary finished on the stack.
template <class T>
const void* tableOf()
{
    // A finishing constructor can leave loaded values as it finds them, as hkpConstraintData does
    // with its user value. The zeros stand in for loaded data, so neither it nor the destructor
    // meets leftover stack bytes.
    alignas(T) unsigned char buffer[sizeof(T)] = {};
    T* temp = new (buffer) T(hkFinishLoadedObjectFlag{});
    // Read while the object is alive, because a destructor may change the table pointer. The table
    // itself belongs to the program, so its address stays good after the temporary is gone.
    const void* table = hkVtableOf(temp);
    // An object made by placement new is not destroyed on leaving the scope, so the destructor is
    // called by hand; the buffer itself needs no freeing.
    temp->~T();
    return table;
}

// T must be a concrete class with a constructor taking the finish flag, since tableOf builds one.
// hkpConstraintData has pure virtual methods and could not be installed this way.
template <class T>
void install(const char* name)
{
    // The lookup goes by text, and a name without type information is passed over with no error.
    // Nothing compares the name with T, so a call has to name the same class in both places.
    if (hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(name)) {
        info->m_finishLoadedObjectFunction = &hkReferencedObject::finishLoaded<T>;
        info->m_cleanupLoadedObjectFunction = &hkCleanupLoadedObject<T>;
        info->m_vtable = tableOf<T>();
    }
}

// Variables of one source file are initialised in the order of their definition, so these two stay
// below the records: first the layout is done, then the hooks go in.
const bool g_recordsLaidOut = hkBuiltinClasses::layOutRecords();
const bool g_hooksInstalled = [] {
    // Only whole objects are listed; structs embedded in them, such as the scheme and the bridge
    // atoms, have no entry. A further loadable class of this kind needs a line of its own here.
    install<hkpGenericConstraintData>("hkpGenericConstraintData");
    install<hkpLinearParametricCurve>("hkpLinearParametricCurve");
    install<hkpBreakableConstraintData>("hkpBreakableConstraintData");
    install<hkpMalleableConstraintData>("hkpMalleableConstraintData");
    install<hkpPointToPathConstraintData>("hkpPointToPathConstraintData");
    // The value carries no result; it only gives the variable an initialiser, so that the calls
    // above run at start-up.
    return true;
}();

} // namespace
