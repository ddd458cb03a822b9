#pragma once
// The visual debugger's output byte stream: little-endian values, 28-byte transforms
// (translation, then the rotation as a quaternion), triangle geometries and display geometries
// with their type byte. Made over a growable byte array (to assemble a packet or a record before
// sending it) or over a stream writer, which it wraps in an 8192-byte buffered writer whose only
// reference it keeps. Writers check nothing: callers ask isOk afterwards.
#include "physics/base/container/hkArray.h"
#include "physics/base/stream/hkArchive.h"

struct hkTriangleGeometry;
class hkClass;
class hkDisplayGeometry;
class hkRelocationInfo;
class hkTransform;
class hkVector4;

class hkDisplaySerializeOStream : public hkOArchive {
public:
    explicit hkDisplaySerializeOStream(hkArray<char>& buffer);
    explicit hkDisplaySerializeOStream(hkStreamWriter* writer);

    void writeVector3(const hkVector4& v);
    void writeTransform(const hkTransform& t);
    void writeTriangle(int32_t a, int32_t b, int32_t c);
    void writeGeometry(const hkTriangleGeometry& geometry);
    // Type byte and body; an unknown kind writes its type byte only.
    void writeDisplayGeometry(const hkDisplayGeometry* geometry);
    // i32 count, then each geometry in array order.
    void writeDisplayGeometryBlock(const hkArray<hkDisplayGeometry*>& geometries);
    // u16 byte count (the first 65535 bytes at most), then the bytes without terminator.
    void writeText16(const char* text);

    static int computeBytesRequired(const hkTriangleGeometry& geometry);
    static int computeBytesRequired(const hkDisplayGeometry* geometry);
    static int computeBytesRequired(const hkArray<hkDisplayGeometry*>& geometries);
    // The length a text takes on the wire: its byte count, at most 65535.
    static int clampedTextLength(const char* text);

    // One object as an object record, laid out for the running program: u64 object id, u64
    // class id; local fixups (i32 count, then i32 from, i32 to); global fixups (i32 count, then
    // i32 from, u64 object id, u64 class id); i32 data size and the data. The globals are also
    // appended to globalsOut when given. The object id is the object's address unless objectId
    // names another (non-zero) one. Returns the bytes written, or -1 when the object could not be
    // written or the stream turned bad.
    int writeObjectRecord(const void* object, const hkClass& klass, hkRelocationInfo* globalsOut = nullptr,
                          uint64_t objectId = 0);

    // Hands buffered bytes to the wrapped writer (nothing for the array form).
    void flush();
};
