#pragma once
// The SDK's process-wide drawing service: every call is forwarded, in registration order, to each
// registered handler, under one re-entrant lock held for the whole call. With no handler every
// call draws nothing. Composite primitives (arrows, stars, planes, frames, rays and model-space
// forms) are broken into lines first. The display neither owns nor counts its handlers: whoever
// adds one removes it before destroying it.
#include <atomic>
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/thread/hkCriticalSection.h"

class hkDebugDisplayHandler;
class hkDisplayGeometry;
class hkQsTransform;
class hkTransform;
class hkVector4;

class hkDebugDisplay : public hkReferencedObject, public hkSingleton<hkDebugDisplay> {
public:
    hkDebugDisplay();
    ~hkDebugDisplay() override;

    // The one instance: made by the SDK's start-up; made here on first use when start-up has not
    // run (tests and tools that draw without the base system).
    static hkDebugDisplay& get();

    void addDebugDisplayHandler(hkDebugDisplayHandler* handler);
    // Removes the first equal pointer by moving the last one into its place.
    void removeDebugDisplayHandler(hkDebugDisplayHandler* handler);
    void clearDebugDisplayHandlers();
    int getNumHandlers() const { return m_handlers.getSize(); }
    // Calls forwarded so far (each composite counts its lines), handlers or not.
    uint64_t getNumForwardedCalls() const { return m_numForwarded.load(std::memory_order_relaxed); }

    void addGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform, uintptr_t id,
                     int tag, uintptr_t shapeIdHint);
    void addGeometryInstance(uintptr_t sourceId, const hkTransform& transform, uintptr_t id, int tag,
                             uintptr_t shapeIdHint);
    void setGeometryColor(uint32_t color, uintptr_t id, int tag);
    void updateGeometry(const hkTransform& transform, uintptr_t id, int tag);
    void removeGeometry(uintptr_t id, int tag, uintptr_t shapeIdHint);
    void updateCamera(const hkVector4& from, const hkVector4& to, const hkVector4& up, float nearPlane, float farPlane,
                      float fov, const char* name);
    void displayPoint(const hkVector4& position, uint32_t color, int tag);
    void displayLine(const hkVector4& start, const hkVector4& end, uint32_t color, int tag);
    void displayTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c, uint32_t color, int tag);
    void displayText(const char* text, uint32_t color, int tag);
    void display3dText(const char* text, const hkVector4& position, uint32_t color, int tag);
    void displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color, int tag);
    void displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, const hkTransform& transform, uint32_t color,
                         int tag);

    // ---- composites ----
    void displayRay(const hkVector4& start, const hkVector4& direction, uint32_t color, int tag);
    // Shaft and four head lines; nothing for a direction shorter than the float epsilon.
    void displayArrow(const hkVector4& from, const hkVector4& direction, uint32_t color, int tag);
    void displayStar(const hkVector4& position, float scale, uint32_t color, int tag);
    // plane: normal in x, y, z and distance in w.
    void displayPlane(const hkVector4& plane, const hkVector4& offset, float scale, uint32_t color, int tag);
    // Arrows along the frame's axes: x red, y green, z blue.
    void displayFrame(const hkQsTransform& transform, float size, int tag);
    void displayFrame(const hkTransform& transform, float size, int tag);
    void displayLineModelSpace(const hkQsTransform& t, const hkVector4& start, const hkVector4& end, uint32_t color,
                               int tag);
    void displayLineModelSpace(const hkTransform& t, const hkVector4& start, const hkVector4& end, uint32_t color,
                               int tag);
    void displayStarModelSpace(const hkQsTransform& t, const hkVector4& position, float scale, uint32_t color, int tag);
    void displayStarModelSpace(const hkTransform& t, const hkVector4& position, float scale, uint32_t color, int tag);
    // The direction turns with the transform's rotation only.
    void displayRayModelSpace(const hkQsTransform& t, const hkVector4& start, const hkVector4& direction,
                              uint32_t color, int tag);
    void displayRayModelSpace(const hkTransform& t, const hkVector4& start, const hkVector4& direction, uint32_t color,
                              int tag);

private:
    template <class F>
    void forward(F f);

    hkArray<hkDebugDisplayHandler*> m_handlers;
    hkCriticalSection m_lock;
    std::atomic<uint64_t> m_numForwarded{0};
};
