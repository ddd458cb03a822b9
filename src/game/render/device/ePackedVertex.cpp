/*
 * Converts between floating-point vertex values and 32-byte records of signed 16-bit fields.
 * ePackVertex and eUnpackVertex pass the values through ePackField or eUnpackField and move them
 * byte by byte, so the offsets and ranges used by the two must stay matched.
 */
#include "game/render/device/ePackedVertex.h"

#include <cstring>

namespace {

int16_t PackedRead(const uint8_t* bytes, int at)
{
    // Assembled from single bytes, so the result depends on neither the host's byte order nor
    // alignment; FF 7F reads as 32767.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

void PackedWrite(uint8_t* bytes, int at, int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    bytes[at] = static_cast<uint8_t>(u & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(u >> 8);
}

} // namespace

void eSetPackedVertexMasks(uint8_t* vertices, size_t count, int16_t mask)
{
    if (vertices == nullptr)
        return;
    const uint16_t bits = uint16_t(mask);
    for (size_t v = 0; v < count; ++v) {
        // The mask is stored raw, without the scaling of ePackField; 32767 unpacks as 1.0. The
        // caller must supply count * 32 bytes.
        uint8_t* p = vertices + v * kPackedVertexSize;
        p[6] = uint8_t(bits & 0xFF);
        p[7] = uint8_t(bits >> 8);
    }
}

int16_t ePackField(float value, float range)
{
    const float scaled = value * 32767.0f / range;
    // Only NaN differs from itself; it must be caught here because both range tests below are
    // false for it.
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    // The value is in range by now, so the conversion to int is defined. A value of 2.5 with range
    // 10 scales to 8191.75, is stored as 8191 and unpacks to about 2.4998.
    return static_cast<int16_t>(static_cast<int>(scaled));
}

float eUnpackField(int16_t field, float range)
{
    return static_cast<float>(field) * range / 32767.0f;
}

ePackedVertexValues eUnpackVertex(const uint8_t* bytes)
{
    ePackedVertexValues v;
    v.position = {eUnpackField(PackedRead(bytes, 0), 10.0f), eUnpackField(PackedRead(bytes, 2), 10.0f),
                  eUnpackField(PackedRead(bytes, 4), 10.0f)};
    v.damageMask = eUnpackField(PackedRead(bytes, 6), 1.0f);
    v.s = eUnpackField(PackedRead(bytes, 8), 32.0f);
    v.t = eUnpackField(PackedRead(bytes, 10), 32.0f);
    v.normal = {eUnpackField(PackedRead(bytes, 16), 1.0f), eUnpackField(PackedRead(bytes, 18), 1.0f),
                eUnpackField(PackedRead(bytes, 20), 1.0f)};
    v.tangent = {eUnpackField(PackedRead(bytes, 24), 1.0f), eUnpackField(PackedRead(bytes, 26), 1.0f),
                 eUnpackField(PackedRead(bytes, 28), 1.0f)};
    return v;
}

void ePackVertex(uint8_t* bytes, const ePackedVertexValues& v)
{
    PackedWrite(bytes, 0, ePackField(v.position.x, 10.0f));
    PackedWrite(bytes, 2, ePackField(v.position.y, 10.0f));
    PackedWrite(bytes, 4, ePackField(v.position.z, 10.0f));
    PackedWrite(bytes, 6, ePackField(v.damageMask, 1.0f));
    PackedWrite(bytes, 8, ePackField(v.s, 32.0f));
    PackedWrite(bytes, 10, ePackField(v.t, 32.0f));
    PackedWrite(bytes, 16, ePackField(v.normal.x, 1.0f));
    PackedWrite(bytes, 18, ePackField(v.normal.y, 1.0f));
    PackedWrite(bytes, 20, ePackField(v.normal.z, 1.0f));
    PackedWrite(bytes, 22, 0);
    PackedWrite(bytes, 24, ePackField(v.tangent.x, 1.0f));
    PackedWrite(bytes, 26, ePackField(v.tangent.y, 1.0f));
    PackedWrite(bytes, 28, ePackField(v.tangent.z, 1.0f));
}
