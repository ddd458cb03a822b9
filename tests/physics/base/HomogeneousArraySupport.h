#pragma once
// A vertex buffer over boxes: an array of objects of a class the array names itself. Its record
// and the box record join the running class list while a test runs.
#include <cstdint>
#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"

namespace physics_test {

// A vertex buffer (class, element array, count; then a format pointer) over boxes, laid out by
// the running record's offsets.
struct alignas(16) Box {
    float min[4];
    float max[4];
};

// The vertex-buffer and box records join the running class list (through two of the slots the
// game fills) while a test runs.
class ScopedRunningClasses {
public:
    ScopedRunningClasses()
    {
        for (int k = 0; k < 2; ++k) {
            m_classes[k] = hkBuiltinClasses::getClassList()[SLOT + k];
            m_infos[k] = const_cast<hkTypeInfo*>(hkBuiltinClasses::getTypeInfoList()[SLOT + k]);
        }
        hkBuiltinClasses::setGameClass(SLOT, &hkxVertexBufferClass, &m_vertexBufferInfo);
        hkBuiltinClasses::setGameClass(SLOT + 1, &hkAabbClass, &m_boxInfo);
    }
    ~ScopedRunningClasses()
    {
        for (int k = 0; k < 2; ++k) {
            hkBuiltinClasses::setGameClass(SLOT + k, m_classes[k], m_infos[k]);
        }
    }

private:
    static constexpr int SLOT = hkBuiltinClasses::NUM_GAME_CLASSES - 2;
    hkClass* m_classes[2];
    hkTypeInfo* m_infos[2];
    hkTypeInfo m_vertexBufferInfo{"hkxVertexBuffer", nullptr, nullptr, nullptr};
    hkTypeInfo m_boxInfo{"hkAabb", nullptr, nullptr, nullptr};
};

struct VertexBuffer {
    const hkClass& klass = hkxVertexBufferClass;
    alignas(16) char bytes[64] = {};
    int at(const char* member) const { return klass.getMemberByName(member)->m_offset; }
    void set(const hkClass* elementClass, const Box* boxes, int32_t count)
    {
        std::memcpy(bytes + at("vertexData"), &elementClass, sizeof(elementClass));
        std::memcpy(bytes + at("vertexData") + sizeof(void*), &boxes, sizeof(boxes));
        std::memcpy(bytes + at("vertexData") + 2 * sizeof(void*), &count, 4);
    }
    static const hkClass* elementClass(const void* object, int offset)
    {
        const hkClass* k;
        std::memcpy(&k, static_cast<const char*>(object) + offset, sizeof(k));
        return k;
    }
    static const Box* elements(const void* object, int offset)
    {
        const Box* b;
        std::memcpy(&b, static_cast<const char*>(object) + offset + sizeof(void*), sizeof(b));
        return b;
    }
    static int32_t count(const void* object, int offset)
    {
        int32_t n;
        std::memcpy(&n, static_cast<const char*>(object) + offset + 2 * sizeof(void*), 4);
        return n;
    }
};


} // namespace physics_test
