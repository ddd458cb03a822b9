#pragma once
// A check the packfile readers run over every loaded object before anything is finished: each
// pointer member that names a class points at null or at the start of a loaded object of that
// class or a subclass, so no loaded object is used as an object of another class.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/system/hkBaseTypes.h"

class hkClass;
class hkClassMember;
class hkTypeInfo;

namespace hkLoadedObjectCheck {

// A loaded reference-counted object owns no allocation: its recorded allocation size (not
// stored, but present in the bytes) becomes 0, so no reference release ever frees it.
void clearAllocationSize(void* object, const hkClass& klass);

// Every pointer of the object (members, struct members, arrays of either, variants) is null or
// the start of an object of a class its member accepts. When one is not, badSlot (if given)
// receives the address of that pointer.
bool pointersTypeSafe(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects,
                      const char** badSlot = nullptr);

// No object reaches itself through pointers whose declared class derives from base (a shape
// containing itself would make every query run without end).
bool containmentAcyclic(const hkPointerMap<const void*, const hkClass*>& objects, const hkClass& base);

// The per-class checks every reader runs. Each library that loads objects in place adds its own
// (collision, dynamics); every added check runs for every object, and the first refusal refuses
// it. A load check runs before anything is finished and may read other objects through checked
// pointers; a finished check runs once every object of the file is finished. A check added twice
// runs once. A check set through the binary reader's older single slot runs as well, after the
// added ones (adding a finished check fills an empty slot with a forwarder to these, since that
// reader looks at its slot before running finished checks). Both answer HK_SUCCESS when no
// check refuses.
using ClassCheck = hkResult (*)(const char* className, const void* object);
// HK_FAILURE when the table of checks is full (the check is not added).
hkResult addLoadCheck(ClassCheck check);
hkResult addFinishedCheck(ClassCheck check);
hkResult runLoadCheck(const char* className, const void* object);
hkResult runFinishedCheck(const char* className, const void* object);

// Every pointer of an object held in one block of loaded bytes [begin, end): pointers null or
// inside, array storage inside (elements with sound members, never owned by the array), strings
// ended inside. For readers whose stored pointers are not all patched from a checked table.
bool membersInside(const char* object, const hkClass& klass, const char* begin, const char* end);

// The bytes of one element of an array or simple-array member as loaded objects lay it out (0 for
// a struct element without a class).
int loadedArrayElementSize(const hkClassMember& member);

// One object of a loaded file: where it lies, its running class, and the type info that finishes
// it (null: it is left as stored and is not checked).
struct LoadedObject {
    void* m_object;
    const hkClass* m_class;
    const hkTypeInfo* m_typeInfo;
};

enum class FinishOutcome { FINISHED, POINTER_REFUSED, CYCLE_REFUSED, LOAD_CHECK_REFUSED, FINISHED_CHECK_REFUSED };

// The finishing path of the readers whose objects' bytes are checked: allocation sizes cleared,
// pointers type safe, shapes acyclic, every load check passed (any refusal before this point
// finishes nothing), each object finished in the given order (onFinished told of each), then
// every finished check. FINISHED_CHECK_REFUSED leaves the objects finished.
using FinishedFunction = void (*)(void* context, void* object, const hkTypeInfo& info);
FinishOutcome finishLoadedObjects(const hkArray<LoadedObject>& objects, FinishedFunction onFinished, void* context);

} // namespace hkLoadedObjectCheck
