/*
 * Decodes the debugger's byte stream into vectors, transforms, meshes, display shapes, text and
 * object records. The reader handed in is wrapped in a tracker that remembers a short read, and a
 * separate format flag records counts out of range; isOk combines both, and neither is cleared
 * here. The larger readers are built from the small ones and test isOk before trusting a count or
 * handing out a result. Field order must match hkDisplaySerializeOStream exactly, since the stream
 * carries no field names or sizes to resynchronise on.
 */
#include "physics/debugger/hkDisplaySerializeIStream.h"

#include <cstring>

#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

// Forwards reads and remembers the first one that came up short, so that a cut packet (or a
// socket read that timed out) leaves the stream bad instead of yielding zeros.
class DsiShortReadTracker : public hkStreamReader {
public:
    // Holds a reference on the wrapped reader for as long as the tracker exists.
    explicit DsiShortReadTracker(hkStreamReader* inner) : m_inner(inner) { m_inner->addReference(); }
    ~DsiShortReadTracker() override { m_inner->removeReference(); }
    // Stays false after one short read, even if the wrapped reader recovers and later reads
    // succeed.
    hkBool isOk() const override { return !m_short && m_inner->isOk(); }
    int read(void* buffer, int count) override
    {
        const int got = m_inner->read(buffer, count);
        if (got < count) {
            m_short = true;
        }
        return got;
    }
    // A skip that falls short counts like a short read, because the stream position is then no
    // longer where the caller believes it is.
    int skip(int count) override
    {
        const int got = m_inner->skip(count);
        if (got < count) {
            m_short = true;
        }
        return got;
    }
    hkBool canSeekAndTell() const override { return m_inner->canSeekAndTell(); }
    int tell() const override { return m_inner->tell(); }

private:
    hkStreamReader* m_inner;
    bool m_short = false;
};

// A null reader stays null, so the archive gets no tracker around nothing.
hkStreamReader* dsiTrack(hkStreamReader* reader)
{
    return reader ? new DsiShortReadTracker(reader) : nullptr;
}

} // namespace

// The tracker is made in the base class initialiser, before m_tracker exists, so the body fetches
// the pointer back from the archive.
hkDisplaySerializeIStream::hkDisplaySerializeIStream(hkStreamReader* reader) : hkIArchive(dsiTrack(reader), false)
{
    // The archive holds the tracker's only counted reference from here on.
    m_tracker = getReader();
}

hkDisplaySerializeIStream::~hkDisplaySerializeIStream()
{
    // The tracker was made with new: release the archive's hold first, then free it.
    if (m_tracker) {
        // Must come before the delete: otherwise the base destructor would still hold the tracker
        // and release an object already freed.
        replaceReader(nullptr);
        delete m_tracker;
    }
}

void hkDisplaySerializeIStream::readVector3(hkVector4& v)
{
    float xyz[3] = {0, 0, 0};
    readArray(xyz, 3);
    v.set(xyz[0], xyz[1], xyz[2], 0.0f);
}

// Takes 28 bytes: three floats of translation, then the quaternion as x, y, z, w.
void hkDisplaySerializeIStream::readTransform(hkTransform& t)
{
    hkVector4 translation;
    readVector3(translation);
    translation.v[3] = 1.0f;
    // Starts as the identity rotation rather than four zeros, which are no rotation at all.
    float q[4] = {0, 0, 0, 1};
    readArray(q, 4);
    t.getRotation().set(hkQuaternion(q[0], q[1], q[2], q[3]));
    t.setTranslation(translation);
}

void hkDisplaySerializeIStream::readTriangle(int32_t& a, int32_t& b, int32_t& c)
{
    int32_t abc[3] = {0, 0, 0};
    readArray(abc, 3);
    a = abc[0];
    b = abc[1];
    c = abc[2];
}

void hkDisplaySerializeIStream::readGeometry(hkTriangleGeometry& geometry, int maxElements)
{
    geometry.m_vertices.clear();
    geometry.m_triangles.clear();
    const int32_t nv = read32();
    // Checked before setSize, so a corrupt count cannot decide the size of the allocation. The
    // isOk test comes first because the count means nothing after a failed read.
    if (!isOk() || nv < 0 || nv > maxElements) {
        m_formatError = true;
        return;
    }
    geometry.m_vertices.setSize(nv);
    for (int i = 0; i < nv && isOk(); ++i) {
        readVector3(geometry.m_vertices[i]);
    }
    const int32_t nt = read32();
    // This also catches a stream cut among the vertices: the loop above stops early, the count
    // read fails, and the half-filled vertices are dropped.
    if (!isOk() || nt < 0 || nt > maxElements) {
        m_formatError = true;
        geometry.m_vertices.clear();
        return;
    }
    geometry.m_triangles.setSize(nt);
    // A cut here only ends the loop and leaves the triangle array at its full size, so callers
    // check isOk before using the mesh.
    for (int i = 0; i < nt && isOk(); ++i) {
        hkTriangleGeometry::Triangle& t = geometry.m_triangles[i];
        readTriangle(t.m_a, t.m_b, t.m_c);
    }
}

namespace {
template <class T>
T* makeDisplayGeometry()
{
    return hkCreateObject<T>();
}
} // namespace

// The type byte selects the layout that follows. Each case builds its object in made, and out is
// assigned only at the end, once the whole payload has been read from a stream that is still good.
void hkDisplaySerializeIStream::readDisplayGeometry(hkDisplayGeometry*& out)
{
    const int type = read8u();
    if (!isOk()) {
        return;
    }
    hkDisplayGeometry* made = nullptr;
    switch (type) {
    case HK_DISPLAY_SPHERE: {
        auto* s = makeDisplayGeometry<hkDisplaySphere>();
        hkTransform t;
        readTransform(t);
        s->setTransform(t);
        // The radius precedes the centre in the stream, but readVector3 sets the fourth component
        // to 0, so the radius has to wait in a local and be stored afterwards.
        const float radius = readFloat32();
        readVector3(s->m_sphere);
        s->m_sphere.v[3] = radius;
        s->m_xRes = read32();
        s->m_yRes = read32();
        made = s;
        break;
    }
    case HK_DISPLAY_BOX: {
        auto* b = makeDisplayGeometry<hkDisplayBox>();
        hkTransform t;
        readTransform(t);
        b->setTransform(t);
        readVector3(b->m_halfExtents);
        made = b;
        break;
    }
    case HK_DISPLAY_AABB: {
        auto* b = makeDisplayGeometry<hkDisplayAABB>();
        readVector3(b->m_min);
        readVector3(b->m_max);
        made = b;
        break;
    }
    case HK_DISPLAY_CONE: {
        auto* c = makeDisplayGeometry<hkDisplayCone>();
        readVector3(c->m_startPos);
        readVector3(c->m_axis);
        c->m_coneAngle = readFloat32();
        c->m_coneHeight = readFloat32();
        c->m_numSegments = read32();
        made = c;
        break;
    }
    case HK_DISPLAY_SEMICIRCLE: {
        auto* c = makeDisplayGeometry<hkDisplaySemiCircle>();
        readVector3(c->m_centre);
        readVector3(c->m_normal);
        readVector3(c->m_perpendicular);
        c->m_radius = readFloat32();
        c->m_startAngle = readFloat32();
        c->m_endAngle = readFloat32();
        c->m_numSegments = read32();
        made = c;
        break;
    }
    case HK_DISPLAY_CONVEX: {
        hkTransform t;
        readTransform(t);
        // The mesh is read first because the shape is constructed around it. If the shape cannot
        // be created, nobody has taken the mesh and it is deleted here.
        auto* geometry = new hkTriangleGeometry();
        readGeometry(*geometry);
        auto* c = hkCreateObject<hkDisplayConvex>(geometry);
        if (!c) {
            delete geometry;
            return;
        }
        c->setTransform(t);
        made = c;
        break;
    }
    case HK_DISPLAY_PLANE: {
        auto* p = makeDisplayGeometry<hkDisplayPlane>();
        readVector3(p->m_centre);
        readVector3(p->m_normal);
        readVector3(p->m_perpendicular);
        // One extent is sent and used for all four components.
        const float e = readFloat32();
        p->m_extents.set(e, e, e, e);
        made = p;
        break;
    }
    case HK_DISPLAY_CAPSULE:
    case HK_DISPLAY_CYLINDER: {
        // Both kinds share one layout and take their dimensions in the constructor, so all fields
        // are read into locals before either is created.
        hkTransform t;
        readTransform(t);
        const float radius = readFloat32();
        hkVector4 top;
        hkVector4 bottom;
        readVector3(top);
        readVector3(bottom);
        const int sides = read32();
        const int segments = read32();
        if (type == HK_DISPLAY_CAPSULE) {
            made = hkCreateObject<hkDisplayCapsule>(top, bottom, radius, sides, segments);
        } else {
            made = hkCreateObject<hkDisplayCylinder>(top, bottom, radius, sides, segments);
        }
        if (made) {
            made->setTransform(t);
        }
        break;
    }
    // Also reached by the lone 0 byte the writer sends for a null geometry, which has no payload
    // to read.
    default:
        return;
    }
    if (!made) {
        return;
    }
    // A shape whose payload was cut is released here, so the caller never receives one with partly
    // read fields.
    if (!isOk()) {
        made->removeReference();
        return;
    }
    out = made;
}

void hkDisplaySerializeIStream::readText16(hkArray<char>& text)
{
    const int n = read16u();
    // One extra byte makes room for the terminator. Shrinking to n afterwards leaves the zero just
    // past the end, so text.begin() works as a C string while getSize() counts the characters
    // only.
    text.setSize(n + 1);
    if (n > 0) {
        readArray(text.begin(), n);
    }
    text[n] = 0;
    text.setSize(n);
}

// Reads ids, local fixups, global fixups and data in that order. Once good turns false, the
// short-circuit tests skip all further reads and control falls through to the single cleanup at
// the end.
bool hkDisplaySerializeIStream::readObjectRecord(ObjectRecord& out, int maxDataBytes, int maxFixups)
{
    out.m_globals.clear();
    out.m_data.clear();
    out.m_objectId = read64u();
    out.m_classId = read64u();
    // Byte offsets into the data: from is where a pointer is stored, to is what it points at. They
    // are kept aside because the data arrives after them.
    struct LocalFixup {
        int32_t from;
        int32_t to;
    };
    hkArray<LocalFixup> locals;
    const int32_t numLocals = read32();
    bool good = isOk() && numLocals >= 0 && numLocals <= maxFixups;
    for (int i = 0; good && i < numLocals; ++i) {
        LocalFixup l;
        l.from = read32();
        l.to = read32();
        locals.pushBack(l);
        good = isOk();
    }
    const int32_t numGlobals = good ? read32() : 0;
    good = good && isOk() && numGlobals >= 0 && numGlobals <= maxFixups;
    for (int i = 0; good && i < numGlobals; ++i) {
        ObjectRecord::GlobalFixup g;
        g.m_fromOffset = read32();
        g.m_objectId = read64u();
        g.m_classId = read64u();
        out.m_globals.pushBack(g);
        good = isOk();
    }
    const int32_t size = good ? read32() : 0;
    good = good && isOk() && size >= 0 && size <= maxDataBytes;
    if (good) {
        out.m_data.setSize(size);
        if (size > 0) {
            readArray(out.m_data.begin(), size);
        }
        good = isOk();
    }
    // Resolve each local fixup into a pointer inside the data; both ends must lie within it.
    for (int i = 0; good && i < locals.getSize(); ++i) {
        const LocalFixup& l = locals[i];
        // The whole pointer slot must fit: with 8-byte pointers and size 16, from 8 passes and
        // from 9 fails. The 64-bit sum cannot overflow for a from near the int32 maximum. A target
        // equal to size, one past the end, is accepted.
        good = l.from >= 0 && int64_t(l.from) + int64_t(sizeof(void*)) <= size && l.to >= 0 && l.to <= size;
        if (good) {
            char* target = out.m_data.begin() + l.to;
            // Copied bytewise, since from need not be aligned for a pointer. The stored addresses
            // refer to m_data's present buffer and go stale if that buffer is reallocated.
            std::memcpy(out.m_data.begin() + l.from, &target, sizeof(target));
        }
    }
    // Global fixups are only checked for range; their slots stay unpatched, because the targets
    // are other objects known here by id alone.
    for (int i = 0; good && i < out.m_globals.getSize(); ++i) {
        const int32_t from = out.m_globals[i].m_fromOffset;
        good = from >= 0 && int64_t(from) + int64_t(sizeof(void*)) <= size;
    }
    if (!good) {
        // Marks the stream bad even when the bytes arrived but a value was out of range, since the
        // position of the next record is then unknown.
        m_formatError = true;
        out.m_globals.clear();
        out.m_data.clear();
        out.m_objectId = 0;
        out.m_classId = 0;
        return false;
    }
    return true;
}
