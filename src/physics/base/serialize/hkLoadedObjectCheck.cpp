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

} // namespace

namespace hkLoadedObjectCheck {

bool pointersTypeSafe(const char* object, const hkClass& klass, const hkPointerMap<const void*, const hkClass*>& objects)
{
    return check(object, klass, objects, 0);
}

} // namespace hkLoadedObjectCheck
