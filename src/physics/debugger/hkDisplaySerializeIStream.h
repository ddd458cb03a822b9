#pragma once
// The visual debugger's input byte stream: the reader side of hkDisplaySerializeOStream over a
// stream reader, without buffering of its own. A short read (a cut packet, a socket read that
// timed out) or an out-of-range count turns isOk false for good.
#include "physics/base/stream/hkArchive.h"

struct hkTriangleGeometry;
class hkDisplayGeometry;
class hkTransform;
class hkVector4;

class hkDisplaySerializeIStream : public hkIArchive {
public:
    explicit hkDisplaySerializeIStream(hkStreamReader* reader);
    ~hkDisplaySerializeIStream() override;

    // The fourth component reads as 0.
    void readVector3(hkVector4& v);
    // The quaternion becomes a rotation matrix; the translation's fourth component is 1.
    void readTransform(hkTransform& t);
    void readTriangle(int32_t& a, int32_t& b, int32_t& c);
    // Replaces the geometry's contents. Counts are checked against maxElements (negative or
    // larger counts leave the stream bad and the geometry empty), so a corrupt stream never
    // makes a huge allocation.
    void readGeometry(hkTriangleGeometry& geometry, int maxElements = 1 << 20);
    // A new geometry (reference count 1, the caller's) of the kind named by the type byte;
    // an unknown type, or a failed read, leaves out untouched.
    void readDisplayGeometry(hkDisplayGeometry*& out);
    // Reads a u16 length and that many bytes into text (terminated).
    void readText16(hkArray<char>& text);

    // An object record as the other side's writeObjectRecord wrote it. The data comes back with
    // every local fixup resolved into a pointer within it; fixups outside the data (or counts
    // and sizes above the limits) fail the read. False, with everything emptied, on failure.
    struct ObjectRecord {
        uint64_t m_objectId = 0;
        uint64_t m_classId = 0;
        struct GlobalFixup {
            int32_t m_fromOffset;
            uint64_t m_objectId;
            uint64_t m_classId;
        };
        hkArray<GlobalFixup> m_globals;
        hkArray<char> m_data;
    };
    bool readObjectRecord(ObjectRecord& out, int maxDataBytes = 64 << 20, int maxFixups = 1 << 20);

    // The reader's state, and false once a count read was out of range.
    hkBool isOk() const { return hkIArchive::isOk() && !m_formatError; }
    void setFormatError() { m_formatError = true; }

private:
    bool m_formatError = false;
    hkStreamReader* m_tracker = nullptr;
};
