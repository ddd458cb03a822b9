#pragma once
// Parameter records of events made from data, as stored in data and as built by the script bridge:
// the event's 32-bit name key, then the fields in the descriptor's order, each exactly its byte size
// with no padding, all little-endian. Record size = 4 + the sum of the field sizes.
//
// A text field takes 4 bytes holding the signed distance in bytes from the field itself to the
// text's zero-terminated bytes, or 0 for no text. (The loaded record keeps its byte layout; the text
// lives wherever the loader or the builder put it, normally right after the record.)
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/EventTypeRegistry.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace EventSys {

// Field type keys.
enum : uint32_t {
    kFieldFloat = 0x9A98B235,    // 32-bit float
    kFieldUInt32 = 0xCB6E83A7,   // unsigned 32-bit integer
    kFieldInt32 = 0x570A3A9D,    // signed 32-bit integer
    kFieldNameKey = 0x91D0A144,  // 32-bit name key of a text (a script passes the text)
    kFieldText = 0xADFEFC2C,     // text
    kFieldInt8 = 0x837E34EE,     // signed 8-bit integer
    kFieldUInt8 = 0x25EC65C7,    // unsigned 8-bit value (flags, booleans)
    kFieldInt16 = 0x65346453,    // signed 16-bit integer
    kFieldUInt16 = 0x9647A9CA,   // unsigned 16-bit integer
    kFieldDouble = 0x49FE54C6,   // 64-bit float
    kFieldInt64A = 0x0C6C765B,   // 64-bit integer
    kFieldInt64B = 0xBCBC0BF0,   // 64-bit integer
    kFieldKey64 = 0x63E5073A,    // 8-byte key made from a text
    kFieldVector3 = 0x272CD66D,  // three 32-bit floats
    kFieldVector4 = 0x72A8D008,  // four 32-bit floats
    kFieldCodeA = 0x6CE5937C,    // 32-bit value of code-built records
    kFieldCodeB = 0x851258B2,    // 32-bit value of code-built records
};

// Field flags.
enum : uint16_t {
    kFieldCopiedText = 1, // a text the event copies into its queue when constructed
    kFieldTextOffset = 2, // a text stored as an offset in the record
};

// Bytes a field of this type takes in a record; 0 for an unknown type.
constexpr uint16_t FieldSize(uint32_t type)
{
    switch (type) {
    case kFieldInt8:
    case kFieldUInt8: return 1;
    case kFieldInt16:
    case kFieldUInt16: return 2;
    case kFieldFloat:
    case kFieldUInt32:
    case kFieldInt32:
    case kFieldNameKey:
    case kFieldText:
    case kFieldCodeA:
    case kFieldCodeB: return 4;
    case kFieldDouble:
    case kFieldInt64A:
    case kFieldInt64B:
    case kFieldKey64: return 8;
    case kFieldVector3: return 12;
    case kFieldVector4: return 16;
    default: return 0;
    }
}

// A field descriptor: size from the type; text fields get the offset flag (and the copy flag
// when the event copies the text).
constexpr EventFieldDescriptor Field(uint32_t type, std::string_view name)
{
    return EventFieldDescriptor{type, UCrc32::Constant(name), uint16_t(type == kFieldText ? kFieldTextOffset : 0),
                                FieldSize(type)};
}
constexpr EventFieldDescriptor CopiedText(std::string_view name)
{
    return EventFieldDescriptor{kFieldText, UCrc32::Constant(name), uint16_t(kFieldTextOffset | kFieldCopiedText),
                                4};
}

template <std::size_t N>
constexpr uint32_t RecordSizeOf(const EventFieldDescriptor (&fields)[N])
{
    uint32_t size = 4;
    for (const EventFieldDescriptor& f : fields)
        size += f.size;
    return size;
}
template <std::size_t N>
constexpr bool HasTextField(const EventFieldDescriptor (&fields)[N])
{
    for (const EventFieldDescriptor& f : fields)
        if (f.flags & kFieldTextOffset)
            return true;
    return false;
}

// The record's name key.
inline uint32_t RecordNameKey(const void* record)
{
    uint32_t key = 0;
    std::memcpy(&key, record, 4);
    return key; // x86_64 is little-endian, as the records are
}

// Reads a record's fields in order, from the byte after the name key. The caller checked the
// record's size against its descriptor (the record passed to a creation function always is).
class RecordReader {
public:
    explicit RecordReader(const void* record) : mBase(static_cast<const uint8_t*>(record)), mAt(4) {}

    uint8_t U8() { return mBase[mAt++]; }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() { return Read<uint16_t>(); }
    int16_t I16() { return Read<int16_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    int32_t I32() { return Read<int32_t>(); }
    float F32() { return Read<float>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    double F64() { return Read<double>(); }
    bVector3 Vector3()
    {
        bVector3 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    bVector4 Vector4()
    {
        bVector4 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        v.w = F32();
        return v;
    }
    // The text of a text field, or null for offset 0.
    const char* Text()
    {
        const uint8_t* field = mBase + mAt;
        int32_t offset = I32();
        return offset == 0 ? nullptr : reinterpret_cast<const char*>(field + offset);
    }
    // Bytes read so far, name key included.
    uint32_t Position() const { return mAt; }

private:
    template <class T>
    T Read()
    {
        T value;
        std::memcpy(&value, mBase + mAt, sizeof value);
        mAt += uint32_t(sizeof value);
        return value;
    }

    const uint8_t* mBase;
    uint32_t mAt;
};

} // namespace EventSys
