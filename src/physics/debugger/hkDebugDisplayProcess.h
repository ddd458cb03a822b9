/*
 * Declares a process that is also a display handler, which lets the global debug display call it
 * like any other drawing target. Registration stores a tag shared by all instances, the factory
 * builds instances through the static creator, and the overrides send each call on to the handler
 * of the client the instance belongs to.
 */
#pragma once
// The "Debug Display" process: everything drawn through the global debug display reaches its
// client, tagged with this process's tag, so a viewer switches all ad-hoc drawing as one viewer.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/debugger/hkProcess.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

class hkProcessContext;

class hkDebugDisplayProcess : public hkReferencedObject, public hkProcess, public hkDebugDisplayHandler {
public:
    // Registers the process type if its tag is still 0, then adds this object to the global
    // display's handlers.
    hkDebugDisplayProcess();
    // Takes the object out of the global display's handlers again.
    ~hkDebugDisplayProcess() override;

    // Creator passed to the process factory; it ignores contexts and returns a new instance.
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    // Registers "Debug Display" with the process factory (once) and returns its tag.
    static int registerProcess();
    // The name under which the factory knows this process; registerProcess passes it on.
    static const char* getName() { return "Debug Display"; }

    int getProcessTag() override { return m_tag; }

    // In this and the following overrides the tag argument is ignored and m_tag is sent instead.
    // The result is that of the client's handler, or HK_FAILURE without one.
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
    // This call and holdImmediate have no tag to replace.
    hkResult sendMemStatsDump(const char* data, int length) override;
    hkResult holdImmediate() override;

    // Shared by all instances; 0 means not registered yet, which is what the constructor tests.
    static inline int m_tag = 0;
};
