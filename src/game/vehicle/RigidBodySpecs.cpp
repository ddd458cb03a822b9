/*
 * Converts the rigid-body settings between their 180-byte record and the struct, one field at a
 * time at fixed byte offsets. Read and Write name the same offsets, so a field that moves has to
 * move in both.
 */
#include "game/vehicle/RigidBodySpecs.h"

#include "game/core/UCrc32.h"

#include <cstring>

namespace {

// Assembles the value lowest byte first with shifts, so neither the host's byte order nor
// alignment matters: bytes 01 02 00 00 give 0x0201 = 513.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

struct Reader {
    const uint8_t* base;
    size_t size;
    // The whole word has to fit: with size 178, offset 176 reads 0 although two of its bytes are
    // there, while size 180 just admits it (176 + 4 = 180).
    uint32_t U32(size_t offset) const { return base != nullptr && offset + 4 <= size ? ReadU32(base + offset) : 0; }
    float F32(size_t offset) const
    {
        const uint32_t bits = U32(offset);
        float f;
        // Copying the bits keeps the float pattern without reading an integer through a float
        // pointer, which the aliasing rules forbid.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    bVector3 V3(size_t offset) const { return bVector3{F32(offset), F32(offset + 4), F32(offset + 8)}; }
    uint8_t U8(size_t offset) const { return base != nullptr && offset < size ? base[offset] : 0; }
};

void PutF32(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    WriteU32(p, bits);
}

void PutV3(uint8_t* p, const bVector3& v)
{
    PutF32(p, v.x);
    PutF32(p + 4, v.y);
    PutF32(p + 8, v.z);
}

} // namespace

RigidBodySpecs RigidBodySpecs::Read(const void* layout, size_t size)
{
    const Reader r{static_cast<const uint8_t*>(layout), size};
    RigidBodySpecs s;
    s.barrierContactInertiaScale = r.V3(0);
    s.objectContactInertiaScale = r.V3(16);
    s.objectContactMassFlag = r.F32(28);
    s.linearDrag = r.V3(48);
    s.angularDrag = r.V3(64);
    s.centerOfMass = r.V3(96);
    s.shape = r.U32(112);
    s.material = r.U32(120);
    s.maxLinearSpeed = r.F32(128);
    s.maxAngularSpeed = r.F32(132);
    s.restitution = r.F32(140);
    s.groundRestitution = r.F32(144);
    s.barrierRestitution = r.F32(148);
    s.noBarrierCollision = r.U8(152);
    s.noObjectCollision = r.U8(153);
    s.noGroundCollision = r.U8(154);
    s.gravity = r.F32(164);
    s.friction = r.F32(168);
    s.groundFriction = r.F32(172);
    s.barrierFriction = r.F32(176);
    return s;
}

void RigidBodySpecs::Write(void* layout) const
{
    auto* p = static_cast<uint8_t*>(layout);
    // Clears the gaps between the fields too, such as bytes 12 to 15, so nothing old stays in the
    // record. The buffer must hold kLayoutSize bytes.
    std::memset(p, 0, kLayoutSize);
    PutV3(p + 0, barrierContactInertiaScale);
    PutV3(p + 16, objectContactInertiaScale);
    PutF32(p + 28, objectContactMassFlag);
    PutV3(p + 48, linearDrag);
    PutV3(p + 64, angularDrag);
    PutV3(p + 96, centerOfMass);
    WriteU32(p + 112, shape);
    WriteU32(p + 120, material);
    PutF32(p + 128, maxLinearSpeed);
    PutF32(p + 132, maxAngularSpeed);
    PutF32(p + 140, restitution);
    PutF32(p + 144, groundRestitution);
    PutF32(p + 148, barrierRestitution);
    p[152] = noBarrierCollision;
    p[153] = noObjectCollision;
    p[154] = noGroundCollision;
    PutF32(p + 164, gravity);
    PutF32(p + 168, friction);
    PutF32(p + 172, groundFriction);
    PutF32(p + 176, barrierFriction);
}

uint32_t SphereShapeKey()
{
    static const uint32_t key = UCrc32::HashString("SPHERE");
    return key;
}
