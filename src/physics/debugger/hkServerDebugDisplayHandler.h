#pragma once
// Turns debug-display calls into packets on one client's stream: i32 length, command byte,
// payload. Writes are serialised by the handler's own lock, so several threads may draw into
// one client; each call reports failure once the stream is gone or bad.
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

class hkDisplaySerializeOStream;

class hkServerDebugDisplayHandler : public hkReferencedObject, public hkDebugDisplayHandler {
public:
    // The stream is borrowed (may be null: every call then writes nothing and fails).
    explicit hkServerDebugDisplayHandler(hkDisplaySerializeOStream* out);

    hkResult addGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform, uintptr_t id,
                         int tag, uintptr_t shapeIdHint) override;
    hkResult addGeometryInstance(uintptr_t sourceId, const hkTransform& transform, uintptr_t id, int tag,
                                 uintptr_t shapeIdHint) override;
    hkResult setGeometryColor(uint32_t color, uintptr_t id, int tag) override;
    hkResult updateGeometry(const hkTransform& transform, uintptr_t id, int tag) override;
    hkResult removeGeometry(uintptr_t id, int tag, uintptr_t shapeIdHint) override;
    hkResult updateCamera(const hkVector4& from, const hkVector4& to, const hkVector4& up, float nearPlane,
                          float farPlane, float fov, const char* name) override;
    hkResult displayPoint(const hkVector4& position, uint32_t color, int tag) override;
    hkResult displayLine(const hkVector4& start, const hkVector4& end, uint32_t color, int tag) override;
    hkResult displayTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c, uint32_t color,
                             int tag) override;
    hkResult displayText(const char* text, uint32_t color, int tag) override;
    hkResult display3dText(const char* text, const hkVector4& position, uint32_t color, int tag) override;
    hkResult displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color, int tag) override;
    hkResult displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform,
                             uint32_t color, int tag) override;
    hkResult sendMemStatsDump(const char* data, int length) override;
    hkResult holdImmediate() override;

    // Writes the step packet (frame time in milliseconds).
    hkResult step(float frameTimeMs);
    // The lock every writer of this client's stream holds (recursive): the handler's own calls,
    // the per-frame flush and the processes that write packets of their own.
    hkCriticalSection& getStreamLock() { return m_lock; }

    // Whether this client has been sent addGeometry for the id and no removeGeometry since.
    // Commands that name a display id act only on such ids.
    bool isAnnouncedId(uint64_t id);

    hkDisplaySerializeOStream* m_outStream;

private:
    hkResult result() const;
    void lineLocked(const hkVector4& a, const hkVector4& b, uint32_t color, int tag);

    hkCriticalSection m_lock;
    hkPointerMap<uint64_t, int> m_announcedIds;
};
