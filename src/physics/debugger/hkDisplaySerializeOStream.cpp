/*
 * Encodes vectors, transforms, meshes, display shapes, text and reflected objects into the
 * debugger's byte stream, either into a memory array or through a buffered writer. Composite
 * writers are built from the small ones, and hkDisplaySerializeIStream reads the same fields in
 * the same order. The computeBytesRequired functions predict the sizes without writing, so a
 * layout change has to be made in the writer, the size function and the reader together.
 */
#include "physics/debugger/hkDisplaySerializeOStream.h"

#include <cstring>

#include "physics/base/math/hkQuaternion.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"
#include "physics/base/serialize/hkRelocationInfo.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {
constexpr int kOStreamBufferBytes = 8192;

hkStreamWriter* makeBufferedWriter(hkStreamWriter* writer)
{
    return writer ? hkCreateObject<hkBufferedStreamWriter>(writer, kOStreamBufferBytes) : nullptr;
}
} // namespace

// Writes into the caller's array, with no buffered writer added in between.
hkDisplaySerializeOStream::hkDisplaySerializeOStream(hkArray<char>& buffer) : hkOArchive(buffer, false) {}

// Output collects in the buffer in front of the given writer, so call flush when the bytes have to
// go out. A null writer gives an archive without a writer, hence the test below.
hkDisplaySerializeOStream::hkDisplaySerializeOStream(hkStreamWriter* writer)
    : hkOArchive(makeBufferedWriter(writer), false)
{
    // The archive took its own reference to the buffered writer: it is the only one.
    if (getWriter()) {
        getWriter()->removeReference();
    }
}

// Sends x, y and z only, 12 bytes; the fourth component is lost and sphere radii are therefore
// written separately.
void hkDisplaySerializeOStream::writeVector3(const hkVector4& v)
{
    writeFloatArray(v.v, 3);
}

// The rotation matrix is sent as a quaternion, which makes a transform 12 + 16 = 28 bytes.
void hkDisplaySerializeOStream::writeTransform(const hkTransform& t)
{
    writeVector3(t.getTranslation());
    hkQuaternion q;
    q.set(t.getRotation());
    writeFloatArray(q.m_vec.v, 4);
}

void hkDisplaySerializeOStream::writeTriangle(int32_t a, int32_t b, int32_t c)
{
    const int32_t abc[3] = {a, b, c};
    writeInt32Array(abc, 3);
}

void hkDisplaySerializeOStream::writeGeometry(const hkTriangleGeometry& geometry)
{
    writeInt32(geometry.m_vertices.getSize());
    for (const hkVector4& v : geometry.m_vertices) {
        writeVector3(v);
    }
    writeInt32(geometry.m_triangles.getSize());
    for (const hkTriangleGeometry::Triangle& t : geometry.m_triangles) {
        writeTriangle(t.m_a, t.m_b, t.m_c);
    }
}

// Writes the type byte, then the fields of that kind. A null geometry becomes a single 0 byte, and
// a type without a case is likewise sent as its byte alone.
void hkDisplaySerializeOStream::writeDisplayGeometry(const hkDisplayGeometry* g)
{
    const int type = g ? int(g->getType()) : 0;
    writeUInt8(uint8_t(type));
    switch (type) {
    case HK_DISPLAY_SPHERE: {
        const auto* s = static_cast<const hkDisplaySphere*>(g);
        writeTransform(s->getTransform());
        // The radius lives in the fourth component, which writeVector3 leaves out, so it goes
        // first as a float of its own.
        writeFloat(s->m_sphere.v[3]);
        writeVector3(s->m_sphere);
        writeInt32(s->m_xRes);
        writeInt32(s->m_yRes);
        break;
    }
    case HK_DISPLAY_BOX: {
        const auto* b = static_cast<const hkDisplayBox*>(g);
        writeTransform(b->getTransform());
        writeVector3(b->m_halfExtents);
        break;
    }
    case HK_DISPLAY_AABB: {
        const auto* b = static_cast<const hkDisplayAABB*>(g);
        writeVector3(b->m_min);
        writeVector3(b->m_max);
        break;
    }
    case HK_DISPLAY_CONE: {
        const auto* c = static_cast<const hkDisplayCone*>(g);
        writeVector3(c->m_startPos);
        writeVector3(c->m_axis);
        writeFloat(c->m_coneAngle);
        writeFloat(c->m_coneHeight);
        writeInt32(c->m_numSegments);
        break;
    }
    case HK_DISPLAY_SEMICIRCLE: {
        const auto* c = static_cast<const hkDisplaySemiCircle*>(g);
        writeVector3(c->m_centre);
        writeVector3(c->m_normal);
        writeVector3(c->m_perpendicular);
        writeFloat(c->m_radius);
        writeFloat(c->m_startAngle);
        writeFloat(c->m_endAngle);
        writeInt32(c->m_numSegments);
        break;
    }
    case HK_DISPLAY_CONVEX: {
        writeTransform(g->getTransform());
        if (g->getGeometry()) {
            writeGeometry(*g->getGeometry());
        } else {
            // Two zero counts, no vertices and no triangles, give the reader an empty mesh and
            // keep the stream aligned.
            writeInt32(0);
            writeInt32(0);
        }
        break;
    }
    case HK_DISPLAY_PLANE: {
        const auto* p = static_cast<const hkDisplayPlane*>(g);
        writeVector3(p->m_centre);
        writeVector3(p->m_normal);
        writeVector3(p->m_perpendicular);
        // Only the first extent is sent; the reader copies it to all components.
        writeFloat(p->m_extents.v[0]);
        break;
    }
    case HK_DISPLAY_CAPSULE:
    case HK_DISPLAY_CYLINDER: {
        // The shared base class holds all the fields, so one cast serves both kinds.
        const auto* c = static_cast<const hkDisplayAxialGeometry*>(g);
        writeTransform(c->getTransform());
        writeFloat(c->m_radius);
        writeVector3(c->m_top);
        writeVector3(c->m_bottom);
        writeInt32(c->m_numSides);
        writeInt32(c->m_numHeightSegments);
        break;
    }
    default:
        break;
    }
}

// A count followed by the shapes. Null entries are counted too and take one byte each, which keeps
// the count and the entries in step.
void hkDisplaySerializeOStream::writeDisplayGeometryBlock(const hkArray<hkDisplayGeometry*>& geometries)
{
    writeInt32(geometries.getSize());
    for (const hkDisplayGeometry* g : geometries) {
        writeDisplayGeometry(g);
    }
}

// Sends a 16-bit length and the characters without a terminator; null text is sent as length 0.
void hkDisplaySerializeOStream::writeText16(const char* text)
{
    const int n = clampedTextLength(text);
    writeUInt16(uint16_t(n));
    if (n > 0) {
        writeUInt8Array(reinterpret_cast<const uint8_t*>(text), n);
    }
}

int hkDisplaySerializeOStream::computeBytesRequired(const hkTriangleGeometry& geometry)
{
    // Two 4-byte counts, then 12 bytes per vertex (three floats) and per triangle (three indices).
    // A tetrahedron with 4 vertices and 4 triangles takes 8 + 12 * 8 = 104.
    return 8 + 12 * (geometry.m_vertices.getSize() + geometry.m_triangles.getSize());
}

// Each constant includes the type byte. A sphere is 1 + 28 transform + 4 radius + 12 centre + 8
// resolutions = 53; a capsule is 1 + 28 + 4 + 24 for both ends + 8 = 65. A convex shape is 29 plus
// its mesh, or plus 8 for the two zero counts when it has none.
int hkDisplaySerializeOStream::computeBytesRequired(const hkDisplayGeometry* g)
{
    switch (g ? int(g->getType()) : 0) {
    case HK_DISPLAY_SPHERE:
        return 53;
    case HK_DISPLAY_BOX:
        return 41;
    case HK_DISPLAY_AABB:
        return 25;
    case HK_DISPLAY_CONE:
        return 37;
    case HK_DISPLAY_SEMICIRCLE:
        return 53;
    case HK_DISPLAY_CONVEX:
        return 29 + (g->getGeometry() ? computeBytesRequired(*g->getGeometry()) : 8);
    case HK_DISPLAY_PLANE:
        return 41;
    case HK_DISPLAY_CAPSULE:
    case HK_DISPLAY_CYLINDER:
        return 65;
    default:
        return 1;
    }
}

int hkDisplaySerializeOStream::computeBytesRequired(const hkArray<hkDisplayGeometry*>& geometries)
{
    // The 4 bytes are the leading count of the block.
    int n = 4;
    for (const hkDisplayGeometry* g : geometries) {
        n += computeBytesRequired(g);
    }
    return n;
}

int hkDisplaySerializeOStream::clampedTextLength(const char* text)
{
    if (!text) {
        return 0;
    }
    const size_t n = std::strlen(text);
    // The length field has 16 bits, so longer text is cut to 65,535 bytes instead of wrapping:
    // 65,536 would otherwise be sent as 0.
    return n > 65535 ? 65535 : int(n);
}

// Returns the number of bytes written, or -1 on failure. The object goes into a temporary array
// first, because the fixup tables precede the data in the stream but are known only once the
// object has been written. A failure at that stage leaves this stream untouched.
int hkDisplaySerializeOStream::writeObjectRecord(const void* object, const hkClass& klass,
                                                 hkRelocationInfo* globalsOut, uint64_t objectId)
{
    hkArray<char> data;
    hkRelocationInfo relocations;
    {
        hkArrayStreamWriter writer(&data, hkArrayStreamWriter::ARRAY_BORROW);
        // The data keeps this machine's own layout, so the reading side needs the same pointer
        // size to patch its slots.
        hkPlatformObjectWriter objectWriter(hkStructureLayout::HostLayoutRules);
        if (objectWriter.writeObject(&writer, object, klass, relocations) != HK_SUCCESS) {
            return -1;
        }
    }
    // An objectId of 0 means the object's address serves as its id, matching the addresses sent
    // for global fixup targets below.
    writeUInt64(objectId ? objectId : uint64_t(reinterpret_cast<uintptr_t>(object)));
    writeUInt64(uint64_t(reinterpret_cast<uintptr_t>(&klass)));
    writeInt32(relocations.m_local.getSize());
    for (const hkRelocationInfo::Local& l : relocations.m_local) {
        writeInt32(l.m_fromOffset);
        writeInt32(l.m_toOffset);
    }
    writeInt32(relocations.m_global.getSize());
    for (const hkRelocationInfo::Global& g : relocations.m_global) {
        writeInt32(g.m_fromOffset);
        writeUInt64(uint64_t(reinterpret_cast<uintptr_t>(g.m_toAddress)));
        writeUInt64(uint64_t(reinterpret_cast<uintptr_t>(g.m_toClass)));
        // The caller can collect the referenced objects here, for instance to send them as records
        // of their own. Entries are added before the final isOk test, so they may be present even
        // when -1 is returned.
        if (globalsOut) {
            globalsOut->addGlobal(g.m_fromOffset, g.m_toAddress, g.m_toClass);
        }
    }
    writeInt32(data.getSize());
    if (data.getSize() > 0) {
        writeUInt8Array(reinterpret_cast<const uint8_t*>(data.begin()), data.getSize());
    }
    if (!isOk()) {
        return -1;
    }
    // Ids, three counts, 8 bytes per local and 20 per global fixup, then the data. Two locals, one
    // global and 64 data bytes give 16 + 4 + 16 + 4 + 20 + 4 + 64 = 128.
    return 16 + 4 + 8 * relocations.m_local.getSize() + 4 + 20 * relocations.m_global.getSize() + 4 +
           data.getSize();
}

void hkDisplaySerializeOStream::flush()
{
    if (getWriter()) {
        getWriter()->flush();
    }
}
