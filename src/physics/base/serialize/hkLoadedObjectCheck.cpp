/*
 * Decides whether objects lying in loaded bytes may be used, and finishes them if so.
 * finishLoadedObjects maps each object's address to its class, tests pointer types and shape
 * cycles against that map, runs the load checks, finishes the objects and then runs the finished
 * checks. membersInside is a separate walk that tests addresses against one block of bytes;
 * finishLoadedObjects does not call it. The walks share one pattern: they go through a class's
 * members by offset and recurse into embedded structs. The added checks live in two static tables,
 * which also take in the binary reader's own check slots.
 */
#include "physics/base/serialize/hkLoadedObjectCheck.h"

#include <cstdint>
#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"

namespace {

using Member = hkClassMember;

// The pointer must equal the start address of a known object; one into the middle of an object is
// not a key of the map and is refused. Without an expected class there is nothing to compare, so
// the pointer passes.
bool targetOk(const void* p, const hkClass* expected, const hkPointerMap<const void*, const hkClass*>& objects)
{
    if (!p || !expected || expected == &hkClassClass) {
        return true; // class records stand for themselves
    }
    const hkClass* actual = nullptr;
    return objects.get(p, &actual) == HK_SUCCESS && actual && expected->isSuperClass(*actual);
}

bool check(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects, int depth,
           const char** badSlot)
{
    // Embedded structs are followed down to depth 16, the object itself being depth 0. Deeper
    // nesting counts as a refusal, which also bounds the recursion when arrays of structs lead
    // back to themselves.
    if (depth > 16) {
        return false;
    }
    for (int i = 0; i < klass.getNumMembers(); ++i) {
        const Member& m = klass.getMember(i);
        const char* at = object + m.m_offset;
        // A plain member has a C array size of 0 and is handled as an array of one.
        const int n = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
        switch (m.m_type) {
        case Member::TYPE_POINTER:
            if (m.m_subtype == Member::TYPE_STRUCT) {
                for (int k = 0; k < n; ++k) {
                    const void* p;
                    // Loaded bytes are read with memcpy, which needs neither alignment nor a live
                    // object of the pointer's type at that address.
                    std::memcpy(&p, at + k * int(sizeof(void*)), sizeof(p));
                    if (!targetOk(p, m.m_class, objects)) {
                        *badSlot = at + k * int(sizeof(void*));
                        return false;
                    }
                }
            }
            break;
        case Member::TYPE_ARRAY:
        case Member::TYPE_SIMPLEARRAY: {
            const char* data;
            int32_t size;
            std::memcpy(&data, at, sizeof(data));
            std::memcpy(&size, at + sizeof(void*), 4);
            // An empty array is accepted whatever its data pointer holds, as no element is read
            // through it.
            if (!data || size <= 0) {
                break;
            }
            if (m.m_subtype == Member::TYPE_POINTER) {
                for (int k = 0; k < size; ++k) {
                    const void* p;
                    // The index is widened before multiplying: element 300000000 of 8-byte
                    // pointers lies 2400000000 bytes in, more than a 32-bit int can hold.
                    std::memcpy(&p, data + int64_t(k) * int(sizeof(void*)), sizeof(p));
                    if (!targetOk(p, m.m_class, objects)) {
                        *badSlot = data + int64_t(k) * int(sizeof(void*));
                        return false;
                    }
                }
            } else if (m.m_subtype == Member::TYPE_STRUCT && m.m_class) {
                for (int k = 0; k < size; ++k) {
                    if (!check(data + int64_t(k) * m.m_class->getObjectSize(), *m.m_class, objects, depth + 1, badSlot)) {
                        return false;
                    }
                }
            }
            break;
        }
        case Member::TYPE_STRUCT:
            if (m.m_class) {
                for (int k = 0; k < n; ++k) {
                    if (!check(at + k * m.m_class->getObjectSize(), *m.m_class, objects, depth + 1, badSlot)) {
                        return false;
                    }
                }
            }
            break;
        case Member::TYPE_VARIANT:
            for (int k = 0; k < n; ++k) {
                const void* p;
                const hkClass* c;
                // A variant is two pointers, the object and then its class. With 8-byte pointers,
                // the variant at k = 1 has its object at byte 16 and its class at byte 24.
                std::memcpy(&p, at + 2 * k * int(sizeof(void*)), sizeof(p));
                std::memcpy(&c, at + (2 * k + 1) * int(sizeof(void*)), sizeof(c));
                // targetOk accepts any object when the class is null, so an object without a class
                // needs the second test. A class without an object passes.
                if ((p && !targetOk(p, c ? c : nullptr, objects)) || (p && !c)) {
                    *badSlot = at + 2 * k * int(sizeof(void*)); // a wrong target, or an object without its class
                    return false;
                }
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// The targets of pointers whose declared class derives from base (members, struct members and
// arrays of either).
void collectEdges(const char* object, const hkClass& klass, const hkClass& base, hkArray<const void*>& out, int depth)
{
    // Stops quietly here, where check refuses. finishLoadedObjects runs the type check first, so
    // objects nested this deeply do not get this far on that path.
    if (depth > 16) {
        return;
    }
    for (int i = 0; i < klass.getNumMembers(); ++i) {
        const Member& m = klass.getMember(i);
        const char* at = object + m.m_offset;
        const int n = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
        // The member's declared class decides, not the class of the object it points at. A pointer
        // declared with a class above base is therefore not an edge. Despite the variable's name,
        // base can be any class.
        const bool shapePointer = m.m_class && base.isSuperClass(*m.m_class);
        if (m.m_type == Member::TYPE_POINTER && m.m_subtype == Member::TYPE_STRUCT && shapePointer) {
            for (int k = 0; k < n; ++k) {
                const void* p;
                std::memcpy(&p, at + k * int(sizeof(void*)), sizeof(p));
                if (p) {
                    out.pushBack(p);
                }
            }
        } else if (m.m_type == Member::TYPE_ARRAY || m.m_type == Member::TYPE_SIMPLEARRAY) {
            const char* data;
            int32_t size;
            std::memcpy(&data, at, sizeof(data));
            std::memcpy(&size, at + sizeof(void*), 4);
            for (int k = 0; data && k < size; ++k) {
                if (m.m_subtype == Member::TYPE_POINTER && shapePointer) {
                    const void* p;
                    std::memcpy(&p, data + int64_t(k) * int(sizeof(void*)), sizeof(p));
                    if (p) {
                        out.pushBack(p);
                    }
                } else if (m.m_subtype == Member::TYPE_STRUCT && m.m_class) {
                    collectEdges(data + int64_t(k) * m.m_class->getObjectSize(), *m.m_class, base, out, depth + 1);
                }
            }
        } else if (m.m_type == Member::TYPE_STRUCT && m.m_class) {
            for (int k = 0; k < n; ++k) {
                collectEdges(at + k * m.m_class->getObjectSize(), *m.m_class, base, out, depth + 1);
            }
        }
    }
}

// [begin, end) of one block of loaded bytes.
struct Block {
    uintptr_t begin;
    uintptr_t end;
    // compared as addresses: a stored pointer may hold any value, and moving it could overflow
    bool holds(const void* p, uint64_t bytes) const
    {
        const uintptr_t c = reinterpret_cast<uintptr_t>(p);
        // The order matters: c <= end is tested first so that end - c cannot wrap. For a block
        // from 100 to 200, an address of 196 with 8 bytes fails because only 4 remain. An address
        // equal to end holds 0 bytes but not 1.
        return c >= begin && c <= end && bytes <= end - c;
    }
};

// The slot at at must already be known to be readable; inside makes sure of that by testing the
// whole object first. Null passes, and any other pointer needs at least one byte of the block
// behind it.
bool pointerInside(const char* at, bool isString, const Block& block)
{
    const char* p;
    std::memcpy(&p, at, sizeof(p));
    if (!p) {
        return true;
    }
    if (!block.holds(p, 1)) {
        return false;
    }
    // The search for the terminator stops at the end of the block, so an unterminated string is
    // refused without reading past it.
    return !isString || std::memchr(p, 0, size_t(block.end - reinterpret_cast<uintptr_t>(p))) != nullptr;
}

int32_t readI32At(const char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool inside(const char* object, const hkClass& klass, const Block& block, int depth)
{
    // The object's full size is tested before any member is read, so the reads at member offsets
    // below stay within the block.
    if (depth > 16 || !block.holds(object, uint64_t(klass.getObjectSize()))) {
        return false;
    }
    for (int m = 0; m < klass.getNumMembers(); ++m) {
        const Member& mem = klass.getMember(m);
        const char* at = object + mem.m_offset;
        const int count = mem.m_cArraySize > 0 ? mem.m_cArraySize : 1;
        switch (mem.m_type) {
        case Member::TYPE_POINTER:
        case Member::TYPE_CSTRING:
            for (int k = 0; k < count; ++k) {
                // A pointer to char is treated like a C string and must also end inside the block.
                if (!pointerInside(at + k * int(sizeof(void*)),
                                   mem.m_type == Member::TYPE_CSTRING || mem.m_subtype == Member::TYPE_CHAR, block)) {
                    return false;
                }
            }
            break;
        case Member::TYPE_VARIANT:
            // Both halves of a variant are tested, so its class pointer must be null or inside the
            // block too.
            for (int k = 0; k < 2 * count; ++k) {
                if (!pointerInside(at + k * int(sizeof(void*)), false, block)) {
                    return false;
                }
            }
            break;
        case Member::TYPE_HOMOGENEOUSARRAY:
            // the class record may be the running one; the elements must be loaded bytes
            if (!pointerInside(at + sizeof(void*), false, block) || readI32At(at + 2 * sizeof(void*)) < 0) {
                return false;
            }
            break;
        case Member::TYPE_ARRAY:
        case Member::TYPE_SIMPLEARRAY: {
            const char* data;
            std::memcpy(&data, at, sizeof(data));
            const int32_t size = readI32At(at + sizeof(void*));
            if (mem.m_type == Member::TYPE_ARRAY) {
                const int32_t flags = readI32At(at + sizeof(void*) + 4);
                // storage the array would free (an owned capacity) is not the loaded bytes'
                const bool owned = (uint32_t(flags) & 0x80000000u) == 0 && (flags & 0x3FFFFFFF) != 0;
                // The low 30 bits are the capacity and must cover the size. For size 5, flags of
                // 0x80000005 pass, 0x80000004 has too little capacity, and a plain 5 lacks the top
                // bit and counts as owned. Flags of 0 with size 0 pass as an empty array.
                if (owned || (flags & 0x3FFFFFFF) < size) {
                    return false;
                }
            }
            // An array of void may only be empty, since its elements have no type to walk.
            if (size < 0 || (size > 0 && mem.m_subtype == Member::TYPE_VOID)) {
                return false;
            }
            if (size == 0) {
                break;
            }
            const int elementSize = hkLoadedObjectCheck::loadedArrayElementSize(mem);
            // Both factors are positive here, so the 64-bit product cannot wrap. Null data with a
            // positive size is refused too: membersInside demands a non-null begin, and address 0
            // lies below it.
            if (elementSize <= 0 || !block.holds(data, uint64_t(size) * uint64_t(elementSize))) {
                return false;
            }
            for (int k = 0; k < size; ++k) {
                const char* e = data + int64_t(k) * elementSize;
                if (mem.m_subtype == Member::TYPE_STRUCT) {
                    // m_class cannot be null here, because a struct element without a class has
                    // size 0 and was refused above.
                    if (!inside(e, *mem.m_class, block, depth + 1)) {
                        return false;
                    }
                } else if (mem.m_subtype == Member::TYPE_POINTER || mem.m_subtype == Member::TYPE_CSTRING) {
                    if (!pointerInside(e, mem.m_subtype == Member::TYPE_CSTRING, block)) {
                        return false;
                    }
                } else if (mem.m_subtype == Member::TYPE_VARIANT) {
                    if (!pointerInside(e, false, block) || !pointerInside(e + sizeof(void*), false, block)) {
                        return false;
                    }
                }
            }
            break;
        }
        case Member::TYPE_STRUCT:
            if (mem.m_class) {
                for (int k = 0; k < count; ++k) {
                    if (!inside(at + k * mem.m_class->getObjectSize(), *mem.m_class, block, depth + 1)) {
                        return false;
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// The checks the libraries add. Filled while the libraries start (their class tables' static
// set-up) and only read afterwards; a fixed table, so adding allocates nothing.
class CheckTable {
public:
    hkResult add(hkLoadedObjectCheck::ClassCheck check)
    {
        if (!check) {
            return HK_FAILURE;
        }
        // Duplicates are looked for before the table is tested for room, so adding a known check
        // again succeeds even when all 16 places are taken.
        for (int i = 0; i < m_count; ++i) {
            if (m_checks[i] == check) {
                return HK_SUCCESS;
            }
        }
        if (m_count == MAX_CHECKS) {
            return HK_FAILURE;
        }
        m_checks[m_count++] = check;
        return HK_SUCCESS;
    }

    // Every added check, then the older single slot's unless it is one of them.
    hkResult run(hkLoadedObjectCheck::ClassCheck slot, const char* className, const void* object) const
    {
        // slotRun means that the slot needs no call of its own: it is empty, or its check was met
        // in the table. If the slot holds the same function as m_checks[1], it runs once, in the
        // loop.
        bool slotRun = slot == nullptr;
        for (int i = 0; i < m_count; ++i) {
            slotRun = slotRun || m_checks[i] == slot;
            if (m_checks[i](className, object) != HK_SUCCESS) {
                return HK_FAILURE;
            }
        }
        return slotRun || slot(className, object) == HK_SUCCESS ? HK_SUCCESS : HK_FAILURE;
    }

private:
    static constexpr int MAX_CHECKS = 16;
    hkLoadedObjectCheck::ClassCheck m_checks[MAX_CHECKS] = {};
    int m_count = 0;
};

// A local static is built on the first call, so a library can add its check during its own static
// set-up, whatever order the files are initialised in.
CheckTable& loadChecks()
{
    static CheckTable table;
    return table;
}

CheckTable& finishedChecks()
{
    static CheckTable table;
    return table;
}

// The binary reader runs its finished checks only when its own slot holds one: the slot is given
// this forwarder once a finished check is added, so that reader runs the added checks as well.
// It is never run as the slot's check itself (runFinishedCheck runs the table instead).
hkResult forwardToFinishedChecks(const char* className, const void* object)
{
    return hkLoadedObjectCheck::runFinishedCheck(className, object);
}

} // namespace

namespace hkLoadedObjectCheck {

hkResult addLoadCheck(ClassCheck check)
{
    return loadChecks().add(check);
}

hkResult addFinishedCheck(ClassCheck check)
{
    // A check already in the reader's slot is kept, and runFinishedCheck calls it after the added
    // ones. Adding a known check again also succeeds, so it fills the slot again if that has been
    // emptied meanwhile.
    const hkResult added = finishedChecks().add(check);
    if (added == HK_SUCCESS && !hkBinaryPackfileReader::getFinishedCheck()) {
        hkBinaryPackfileReader::setFinishedCheck(&forwardToFinishedChecks);
    }
    return added;
}

hkResult runLoadCheck(const char* className, const void* object)
{
    // The slot is passed on as it is, because addLoadCheck puts no forwarder there.
    return loadChecks().run(hkBinaryPackfileReader::getLoadCheck(), className, object);
}

hkResult runFinishedCheck(const char* className, const void* object)
{
    const ClassCheck slot = hkBinaryPackfileReader::getFinishedCheck();
    // The forwarder is replaced by null, as running it would call this function again without end.
    return finishedChecks().run(slot == &forwardToFinishedChecks ? nullptr : slot, className, object);
}

int loadedArrayElementSize(const hkClassMember& member)
{
    using Member = hkClassMember;
    switch (member.m_subtype) {
    // A class-less struct gives 0, which inside takes as a refusal.
    case Member::TYPE_STRUCT: return member.m_class ? member.m_class->getObjectSize() : 0;
    case Member::TYPE_POINTER:
    case Member::TYPE_CSTRING:
    case Member::TYPE_ULONG: return int(sizeof(void*));
    case Member::TYPE_VARIANT: return 2 * int(sizeof(void*));
    default: return hkClassMember::getClassMemberTypeProperties(member.m_subtype).m_size;
    }
}

// A null begin or an end before begin gives false. The object must lie in the same block as the
// things it points at.
bool membersInside(const char* object, const hkClass& klass, const char* begin, const char* end)
{
    const Block block{reinterpret_cast<uintptr_t>(begin), reinterpret_cast<uintptr_t>(end)};
    return begin && end >= begin && inside(object, klass, block, 0);
}

FinishOutcome finishLoadedObjects(const hkArray<LoadedObject>& objects, FinishedFunction onFinished, void* context)
{
    // The map is completed before the first test, since a pointer may lead to an object later in
    // the list. Objects without a class stay out of it, so a typed pointer to one of them is
    // refused.
    hkPointerMap<const void*, const hkClass*> classes;
    for (const LoadedObject& o : objects) {
        if (o.m_class) {
            classes.insert(o.m_object, o.m_class);
        }
    }
    for (const LoadedObject& o : objects) {
        if (o.m_class && !pointersTypeSafe(static_cast<const char*>(o.m_object), *o.m_class, classes)) {
            return FinishOutcome::POINTER_REFUSED;
        }
    }
    // When no class of this name is registered, the cycle test is skipped.
    const hkClass* shape = hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName("hkpShape");
    if (shape && !containmentAcyclic(classes, *shape)) {
        return FinishOutcome::CYCLE_REFUSED;
    }
    // Load checks come after the pointer test has passed for the whole list, because they may
    // follow pointers into other objects.
    for (const LoadedObject& o : objects) {
        if (o.m_class && runLoadCheck(o.m_class->getName(), o.m_object) != HK_SUCCESS) {
            return FinishOutcome::LOAD_CHECK_REFUSED;
        }
    }
    for (const LoadedObject& o : objects) {
        if (!o.m_typeInfo || !o.m_typeInfo->m_finishLoadedObjectFunction) {
            continue;
        }
        if (o.m_class) {
            // Done before the finish function runs, so that it already meets an object that owns
            // no allocation.
            clearAllocationSize(o.m_object, *o.m_class);
        }
        o.m_typeInfo->finishLoadedObject(o.m_object);
        // The caller is told right after each object, so it knows which ones were finished even
        // when a finished check refuses afterwards.
        if (onFinished) {
            onFinished(context, o.m_object, *o.m_typeInfo);
        }
    }
    // This is a loop of its own because a finished check may look at other objects, which must all
    // be finished by then. Objects without a finish function are passed over.
    for (const LoadedObject& o : objects) {
        if (o.m_class && o.m_typeInfo && o.m_typeInfo->m_finishLoadedObjectFunction &&
            runFinishedCheck(o.m_class->getName(), o.m_object) != HK_SUCCESS) {
            return FinishOutcome::FINISHED_CHECK_REFUSED;
        }
    }
    return FinishOutcome::FINISHED;
}

// Keeps its own stack, so a long chain of objects does not deepen the call stack. For A to B to A,
// A and B are both marked 1 when the edge back to A is met, and the answer is false. If B and C
// both point at D, D is already 2 when reached the second time, which is no cycle.
bool containmentAcyclic(const hkPointerMap<const void*, const hkClass*>& objects, const hkClass& base)
{
    // iterative depth-first search: 1 = on the current path, 2 = finished
    hkPointerMap<const void*, int> state;
    struct Frame {
        const void* object;
        int begin; // the object's edges: [begin, end) of edges, next the one to follow
        int next;
        int end;
    };
    hkArray<const void*> edges;
    hkArray<Frame> stack;
    for (int r = objects.getFirstIndex(); objects.isValidIndex(r); r = objects.getNextIndex(r)) {
        const void* root = objects.getKey(r);
        if (state.getWithDefault(root, 0) != 0) {
            continue;
        }
        // A new object's edges go on the end of the shared array, above those of the objects on
        // the path. If A holds [0, 2) and B adds one edge, B gets [2, 3).
        auto push = [&](const void* o) {
            const hkClass* k = objects.getWithDefault(o, nullptr);
            const int begin = edges.getSize();
            if (k) {
                collectEdges(static_cast<const char*>(o), *k, base, edges, 0);
            }
            state.insert(o, 1);
            stack.pushBack({o, begin, begin, edges.getSize()});
        };
        push(root);
        while (stack.getSize() > 0) {
            Frame& f = stack.back();
            if (f.next == f.end) {
                state.insert(f.object, 2);
                // Cuts off the finished object's edges, leaving its parent's range at the end
                // again. The begin index must be read before popBack removes the frame.
                edges.setSize(f.begin);
                stack.popBack();
                continue;
            }
            // The target is copied out and next moved on before push is called, since push can
            // grow both arrays and leave f dangling.
            const void* target = edges[f.next++];
            const int s = state.getWithDefault(target, 0);
            if (s == 1) {
                return false; // back to an object on the path: a cycle
            }
            // Targets outside the map have no known class and so no edges to follow.
            if (s == 0 && objects.hasKey(target)) {
                push(target);
            }
        }
        edges.clear();
    }
    return true;
}

void clearAllocationSize(void* object, const hkClass& klass)
{
    if (hkReferencedObjectClass.isSuperClass(klass)) {
        // The offset is the same for every derived object, so it is looked up once and kept.
        static const int at = hkReferencedObjectClass.getMemberByName("memSizeAndFlags")->m_offset;
        const uint16_t none = 0;
        // Writes exactly the 16 bits of the field; the bytes around it stay as loaded.
        std::memcpy(static_cast<char*>(object) + at, &none, sizeof(none));
    }
}

bool pointersTypeSafe(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects,
                      const char** badSlot)
{
    // The slot first receives the object's own address, so a refusal for too deep nesting, which
    // names no pointer, still reports a place. The local variable takes the writes when the caller
    // passes no badSlot, sparing check a null test.
    const char* ignored = nullptr;
    *(badSlot ? badSlot : &ignored) = object;
    return check(object, klass, objects, 0, badSlot ? badSlot : &ignored);
}

} // namespace hkLoadedObjectCheck
