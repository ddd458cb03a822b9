#include "physics/debugger/hkServerDebugDisplayHandler.h"

#include <cstring>

#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"

#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"

using namespace hkVisualDebuggerProtocol;

namespace {
uint64_t sdhId(uintptr_t id)
{
    return uint64_t(id);
}

// Packet assembly on the stack for the per-frame packets, handed to the stream in one write.
// The stream never swaps bytes, so the little-endian host values go as they are.
class SdhPacket {
public:
    template <class T>
    void put(const T& v)
    {
        std::memcpy(m_bytes + m_used, &v, sizeof(T));
        m_used += int(sizeof(T));
    }
    void putVector3(const hkVector4& v)
    {
        const float xyz[3] = {v.v[0], v.v[1], v.v[2]};
        put(xyz);
    }
    void putTransform(const hkTransform& t)
    {
        putVector3(t.getTranslation());
        hkQuaternion q;
        q.set(t.getRotation());
        put(q.m_vec.v);
    }
    void send(hkDisplaySerializeOStream* os) const
    {
        os->writeUInt8Array(reinterpret_cast<const uint8_t*>(m_bytes), m_used);
    }

private:
    char m_bytes[64];
    int m_used = 0;
};
} // namespace

hkServerDebugDisplayHandler::hkServerDebugDisplayHandler(hkDisplaySerializeOStream* out)
    : m_outStream(out), m_lock(1000)
{
}

hkResult hkServerDebugDisplayHandler::result() const
{
    return m_outStream && m_outStream->isOk() ? HK_SUCCESS : HK_FAILURE;
}

hkResult hkServerDebugDisplayHandler::addGeometry(const hkArray<hkDisplayGeometry*>& geometries,
                                                  const hkTransform& transform, uintptr_t id, int tag, uintptr_t)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        m_announcedIds.insert(sdhId(id), 1);
        os->writeInt32(41 + hkDisplaySerializeOStream::computeBytesRequired(geometries));
        os->writeUInt8(SEND_ADD_GEOMETRY);
        os->writeDisplayGeometryBlock(geometries);
        os->writeTransform(transform);
        os->writeUInt64(sdhId(id));
        os->writeInt32(tag);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::addGeometryInstance(uintptr_t, const hkTransform&, uintptr_t, int, uintptr_t)
{
    hkCriticalSectionLock lock(m_lock);
    return result();
}

hkResult hkServerDebugDisplayHandler::setGeometryColor(uint32_t color, uintptr_t id, int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(17);
        os->writeUInt8(SEND_SET_COLOR);
        os->writeInt32(int32_t(color));
        os->writeUInt64(sdhId(id));
        os->writeInt32(tag);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::updateGeometry(const hkTransform& transform, uintptr_t id, int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        SdhPacket p;
        p.put(int32_t(41));
        p.put(uint8_t(SEND_UPDATE_GEOMETRY));
        p.putTransform(transform);
        p.put(sdhId(id));
        p.put(int32_t(tag));
        p.send(os);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::removeGeometry(uintptr_t id, int tag, uintptr_t)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        m_announcedIds.remove(sdhId(id));
        os->writeInt32(13);
        os->writeUInt8(SEND_REMOVE_GEOMETRY);
        os->writeUInt64(sdhId(id));
        os->writeInt32(tag);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::updateCamera(const hkVector4& from, const hkVector4& to, const hkVector4& up,
                                                   float nearPlane, float farPlane, float fov, const char* name)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        // The name is cut to what its length field can hold, like the other texts.
        const int n = hkDisplaySerializeOStream::clampedTextLength(name);
        os->writeInt32(51 + n);
        os->writeUInt8(SEND_UPDATE_CAMERA);
        os->writeVector3(from);
        os->writeVector3(to);
        os->writeVector3(up);
        os->writeFloat(nearPlane);
        os->writeFloat(farPlane);
        os->writeFloat(fov);
        os->writeText16(name);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::displayPoint(const hkVector4& position, uint32_t color, int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(21);
        os->writeUInt8(SEND_DISPLAY_POINT);
        os->writeVector3(position);
        os->writeInt32(int32_t(color));
        os->writeInt32(tag);
    }
    return result();
}

void hkServerDebugDisplayHandler::lineLocked(const hkVector4& a, const hkVector4& b, uint32_t color, int tag)
{
    if (hkDisplaySerializeOStream* os = m_outStream) {
        SdhPacket p;
        p.put(int32_t(33));
        p.put(uint8_t(SEND_DISPLAY_LINE));
        p.putVector3(a);
        p.putVector3(b);
        p.put(int32_t(color));
        p.put(int32_t(tag));
        p.send(os);
    }
}

hkResult hkServerDebugDisplayHandler::displayLine(const hkVector4& start, const hkVector4& end, uint32_t color,
                                                  int tag)
{
    hkCriticalSectionLock lock(m_lock);
    lineLocked(start, end, color, tag);
    return result();
}

hkResult hkServerDebugDisplayHandler::displayTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c,
                                                      uint32_t color, int tag)
{
    hkCriticalSectionLock lock(m_lock);
    lineLocked(a, b, color, tag);
    lineLocked(b, c, color, tag);
    lineLocked(c, a, color, tag);
    return result();
}

hkResult hkServerDebugDisplayHandler::displayText(const char* text, uint32_t color, int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(11 + hkDisplaySerializeOStream::clampedTextLength(text));
        os->writeUInt8(SEND_DISPLAY_TEXT);
        os->writeText16(text);
        os->writeInt32(int32_t(color));
        os->writeInt32(tag);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::display3dText(const char* text, const hkVector4& position, uint32_t color,
                                                    int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(23 + hkDisplaySerializeOStream::clampedTextLength(text));
        os->writeUInt8(SEND_DISPLAY_3D_TEXT);
        os->writeText16(text);
        os->writeInt32(int32_t(color));
        os->writeInt32(tag);
        os->writeVector3(position);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::displayGeometry(const hkArray<hkDisplayGeometry*>& geometries, uint32_t color,
                                                      int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(9 + hkDisplaySerializeOStream::computeBytesRequired(geometries));
        os->writeUInt8(SEND_DISPLAY_GEOMETRY);
        os->writeDisplayGeometryBlock(geometries);
        os->writeInt32(int32_t(color));
        os->writeInt32(tag);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::displayGeometry(const hkArray<hkDisplayGeometry*>& geometries,
                                                      const hkTransform& transform, uint32_t color, int tag)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(37 + hkDisplaySerializeOStream::computeBytesRequired(geometries));
        os->writeUInt8(SEND_DISPLAY_GEOMETRY_WITH_TRANSFORM);
        os->writeDisplayGeometryBlock(geometries);
        os->writeTransform(transform);
        os->writeInt32(int32_t(color));
        os->writeInt32(tag);
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::sendMemStatsDump(const char* data, int length)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        const int n = data && length > 0 ? length : 0;
        os->writeInt32(5 + n);
        os->writeUInt8(SEND_MEM_STATS_DUMP);
        os->writeInt32(n);
        if (n) {
            os->writeUInt8Array(reinterpret_cast<const uint8_t*>(data), n);
        }
    }
    return result();
}

hkResult hkServerDebugDisplayHandler::holdImmediate()
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(1);
        os->writeUInt8(SEND_HOLD_IMMEDIATE);
    }
    return result();
}

bool hkServerDebugDisplayHandler::isAnnouncedId(uint64_t id)
{
    hkCriticalSectionLock lock(m_lock);
    return m_announcedIds.hasKey(id);
}

hkResult hkServerDebugDisplayHandler::step(float frameTimeMs)
{
    hkCriticalSectionLock lock(m_lock);
    if (hkDisplaySerializeOStream* os = m_outStream) {
        os->writeInt32(5);
        os->writeUInt8(SEND_STEP);
        os->writeFloat(frameTimeMs);
    }
    return result();
}
