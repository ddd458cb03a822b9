/*
 * Relays debug drawing from the global debug display to one client's display handler. Each
 * instance joins the global display's handlers when constructed and leaves when destroyed; in
 * between, the display's calls arrive at the overrides below. Each override passes its arguments
 * on to m_displayHandler, putting the shared m_tag in place of the caller's tag where the call has
 * one.
 */
#include "physics/debugger/hkDebugDisplayProcess.h"

#include "physics/debugger/hkProcessFactory.h"
#include "physics/utilities/display/hkDebugDisplay.h"

// m_tag is static, so the first instance registers the name if nobody has done so yet and later
// instances find the tag already set. The tag is in place before the handler is added, so no
// forwarded call carries the initial 0.
hkDebugDisplayProcess::hkDebugDisplayProcess() : hkProcess(true)
{
    if (m_tag == 0) {
        registerProcess();
    }
    hkDebugDisplay::get().addDebugDisplayHandler(this);
}

hkDebugDisplayProcess::~hkDebugDisplayProcess()
{
    // The global display holds a plain pointer to this object, which must be gone before the
    // object is.
    hkDebugDisplay::get().removeDebugDisplayHandler(this);
}

// Matches the creator signature the factory expects; this process needs none of the contexts, so
// the parameter is unnamed.
hkProcess* hkDebugDisplayProcess::create(const hkArray<hkProcessContext*>&)
{
    return new hkDebugDisplayProcess();
}

int hkDebugDisplayProcess::registerProcess()
{
    // Hands the factory the name together with the function that builds an instance, and keeps the
    // returned tag for all instances.
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
    return m_tag;
}

// Each call goes to the client's own display handler with this process's tag; without one
// (a process not yet given to a client) nothing is drawn.
#define HK_DDP_FORWARD(call) return m_displayHandler ? m_displayHandler->call : HK_FAILURE

// The unnamed int is the tag given by the drawing code. It is dropped here and in the overrides
// below, so a viewer sees one tag for all this output.
hkResult hkDebugDisplayProcess::addGeometry(const hkArray<hkDisplayGeometry*>& geometries,
                                            const hkTransform& transform, uintptr_t id, int, uintptr_t hint)
{
    HK_DDP_FORWARD(addGeometry(geometries, transform, id, m_tag, hint));
}

hkResult hkDebugDisplayProcess::addGeometryInstance(uintptr_t sourceId, const hkTransform& transform, uintptr_t id,
                                                    int, uintptr_t hint)
{
    HK_DDP_FORWARD(addGeometryInstance(sourceId, transform, id, m_tag, hint));
}

hkResult hkDebugDisplayProcess::setGeometryColor(uint32_t color, uintptr_t id, int)
{
    HK_DDP_FORWARD(setGeometryColor(color, id, m_tag));
}

hkResult hkDebugDisplayProcess::updateGeometry(const hkTransform& transform, uintptr_t id, int)
{
    HK_DDP_FORWARD(updateGeometry(transform, id, m_tag));
}

hkResult hkDebugDisplayProcess::removeGeometry(uintptr_t id, int, uintptr_t hint)
{
    HK_DDP_FORWARD(removeGeometry(id, m_tag, hint));
}

// Camera updates carry no tag, so the arguments go through unchanged.
hkResult hkDebugDisplayProcess::updateCamera(const hkVector4& from, const hkVector4& to, const hkVector4& up,
                                             float nearPlane, float farPlane, float fov, const char* name)
{
    HK_DDP_FORWARD(updateCamera(from, to, up, nearPlane, farPlane, fov, name));
}

hkResult hkDebugDisplayProcess::displayPoint(const hkVector4& position, uint32_t color, int)
{
    HK_DDP_FORWARD(displayPoint(position, color, m_tag));
}

hkResult hkDebugDisplayProcess::displayLine(const hkVector4& start, const hkVector4& end, uint32_t color, int)
{
    HK_DDP_FORWARD(displayLine(start, end, color, m_tag));
}

hkResult hkDebugDisplayProcess::displayTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c,
                                                uint32_t color, int)
{
    HK_DDP_FORWARD(displayTriangle(a, b, c, color, m_tag));
}

hkResult hkDebugDisplayProcess::displayText(const char* text, uint32_t color, int)
{
    HK_DDP_FORWARD(displayText(text, color, m_tag));
}

hkResult hkDebugDisplayProcess::display3dText(const char* text, const hkVector4& position, uint32_t color, int)
{
    HK_DDP_FORWARD(display3dText(text, position, color, m_tag));
}

hkResult hkDebugDisplayProcess::displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color, int)
{
    HK_DDP_FORWARD(displayGeometry(geometries, color, m_tag));
}

hkResult hkDebugDisplayProcess::displayGeometry(const hkArray<hkDisplayGeometry*>& geometries,
                                                const hkTransform& transform, uint32_t color, int)
{
    HK_DDP_FORWARD(displayGeometry(geometries, transform, color, m_tag));
}

// Not tagged either; data and length are passed on as they came, without a copy.
hkResult hkDebugDisplayProcess::sendMemStatsDump(const char* data, int length)
{
    HK_DDP_FORWARD(sendMemStatsDump(data, length));
}

// Returns the client handler's own result, or HK_FAILURE when there is no handler.
hkResult hkDebugDisplayProcess::holdImmediate()
{
    HK_DDP_FORWARD(holdImmediate());
}

#undef HK_DDP_FORWARD
