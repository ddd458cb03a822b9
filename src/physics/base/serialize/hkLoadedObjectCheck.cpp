#include "physics/base/serialize/hkLoadedObjectCheck.h"

#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"

namespace {

using Member = hkClassMember;

bool targetOk(const void* p, const hkClass* expected, const hkPointerMap<const void*, const hkClass*>& objects)
{
    if (!p || !expected || expected == &hkClassClass) {
        return true; // class records stand for themselves
    }
    const hkClass* actual = nullptr;
    return objects.get(p, &actual) == HK_SUCCESS && actual && expected->isSuperClass(*actual);
}

bool check(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects, int depth)
{
    if (depth > 16) {
        return false;
    }
    for (int i = 0; i < klass.getNumMembers(); ++i) {
        const Member& m = klass.getMember(i);
        const char* at = object + m.m_offset;
        const int n = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
        switch (m.m_type) {
        case Member::TYPE_POINTER:
            if (m.m_subtype == Member::TYPE_STRUCT) {
                for (int k = 0; k < n; ++k) {
                    const void* p;
                    std::memcpy(&p, at + k * int(sizeof(void*)), sizeof(p));
                    if (!targetOk(p, m.m_class, objects)) {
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
            if (!data || size <= 0) {
                break;
            }
            if (m.m_subtype == Member::TYPE_POINTER) {
                for (int k = 0; k < size; ++k) {
                    const void* p;
                    std::memcpy(&p, data + int64_t(k) * int(sizeof(void*)), sizeof(p));
                    if (!targetOk(p, m.m_class, objects)) {
                        return false;
                    }
                }
            } else if (m.m_subtype == Member::TYPE_STRUCT && m.m_class) {
                for (int k = 0; k < size; ++k) {
                    if (!check(data + int64_t(k) * m.m_class->getObjectSize(), *m.m_class, objects, depth + 1)) {
                        return false;
                    }
                }
            }
            break;
        }
        case Member::TYPE_STRUCT:
            if (m.m_class) {
                for (int k = 0; k < n; ++k) {
                    if (!check(at + k * m.m_class->getObjectSize(), *m.m_class, objects, depth + 1)) {
                        return false;
                    }
                }
            }
            break;
        case Member::TYPE_VARIANT:
            for (int k = 0; k < n; ++k) {
                const void* p;
                const hkClass* c;
                std::memcpy(&p, at + 2 * k * int(sizeof(void*)), sizeof(p));
                std::memcpy(&c, at + (2 * k + 1) * int(sizeof(void*)), sizeof(c));
                if (p && !targetOk(p, c ? c : nullptr, objects)) {
                    return false;
                }
                if (p && !c) {
                    return false; // an object without its class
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
    if (depth > 16) {
        return;
    }
    for (int i = 0; i < klass.getNumMembers(); ++i) {
        const Member& m = klass.getMember(i);
        const char* at = object + m.m_offset;
        const int n = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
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

} // namespace

namespace hkLoadedObjectCheck {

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
                edges.setSize(f.begin);
                stack.popBack();
                continue;
            }
            const void* target = edges[f.next++];
            const int s = state.getWithDefault(target, 0);
            if (s == 1) {
                return false; // back to an object on the path: a cycle
            }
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
        static const int at = hkReferencedObjectClass.getMemberByName("memSizeAndFlags")->m_offset;
        const uint16_t none = 0;
        std::memcpy(static_cast<char*>(object) + at, &none, sizeof(none));
    }
}

bool pointersTypeSafe(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects)
{
    return check(object, klass, objects, 0);
}

} // namespace hkLoadedObjectCheck
