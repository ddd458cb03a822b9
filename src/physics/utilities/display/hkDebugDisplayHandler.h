#pragma once
// What drawing means to one receiver of the debug display: a remote viewer's server, a capture
// file, a test's recorder. Ids name persistent geometries together with the tag of the viewer
// that draws (the address of the object shown, pointer-wide); colours are 32-bit ARGB.
#include <cstddef>
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/system/hkBaseTypes.h"

class hkDisplayGeometry;
class hkTransform;
class hkVector4;

class hkDebugDisplayHandler {
public:
    virtual ~hkDebugDisplayHandler() = default;
    virtual hkResult addGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform,
                                 uintptr_t id, int tag, uintptr_t shapeIdHint) = 0;
    virtual hkResult addGeometryInstance(uintptr_t sourceId, const hkTransform& transform, uintptr_t id, int tag,
                                         uintptr_t shapeIdHint) = 0;
    virtual hkResult setGeometryColor(uint32_t color, uintptr_t id, int tag) = 0;
    virtual hkResult updateGeometry(const hkTransform& transform, uintptr_t id, int tag) = 0;
    virtual hkResult removeGeometry(uintptr_t id, int tag, uintptr_t shapeIdHint) = 0;
    virtual hkResult updateCamera(const hkVector4& from, const hkVector4& to, const hkVector4& up, float nearPlane,
                                  float farPlane, float fov, const char* name) = 0;
    virtual hkResult displayPoint(const hkVector4& position, uint32_t color, int tag) = 0;
    virtual hkResult displayLine(const hkVector4& start, const hkVector4& end, uint32_t color, int tag) = 0;
    virtual hkResult displayTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c, uint32_t color,
                                     int tag) = 0;
    virtual hkResult displayText(const char* text, uint32_t color, int tag) = 0;
    virtual hkResult display3dText(const char* text, const hkVector4& position, uint32_t color, int tag) = 0;
    virtual hkResult displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color, int tag) = 0;
    virtual hkResult displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform,
                                     uint32_t color, int tag) = 0;
    virtual hkResult sendMemStatsDump(const char* data, int length) = 0;
    virtual hkResult holdImmediate() = 0;
    virtual void lockForUpdate() {}
    virtual void unlockForUpdate() {}
};
