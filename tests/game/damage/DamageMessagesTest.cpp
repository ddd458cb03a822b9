// The damage messages' byte layouts: receivers read them by offset.
#include "game/damage/public/DamageMessages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies sizeof(T) bytes from the given byte offset, so each check sees what a receiver reading by
// offset sees, whatever the member is called. memcpy keeps the read free of alignment and aliasing
// rules that a cast pointer would have to meet.
template <typename T>
T At(const void* message, int offset)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(message) + offset, sizeof v);
    return v;
}

TEST(DamageMessages, CarDamageLayout)
{
    MNotifyCarDamage m;
    m.fImpulse = 12.5f;
    m.fPosition[2] = -3.0f;
    m.fVehicle = 0xAABBCCDD;
    // The first and last elements pin both ends of the byte array: index 0 reads back at 36 and
    // index 30 at 36 + 30 = 66, so the count follows at 67 and the next 32-bit word at 68.
    m.fPartIds[0] = 7;
    m.fPartIds[30] = 9;
    m.fPartCount = 31;
    m.fDirection = 1 | 4;
    EXPECT_EQ(At<uint32_t>(&m, 0), 0xFA0B5C83u);
    EXPECT_EQ(At<uint32_t>(&m, 8), 72u);
    EXPECT_EQ(At<float>(&m, 16), 12.5f);
    EXPECT_EQ(At<float>(&m, 28), -3.0f);
    EXPECT_EQ(At<uint32_t>(&m, 32), 0xAABBCCDDu);
    EXPECT_EQ(At<uint8_t>(&m, 36), 7);
    EXPECT_EQ(At<uint8_t>(&m, 66), 9);
    EXPECT_EQ(At<uint8_t>(&m, 67), 31);
    EXPECT_EQ(At<uint32_t>(&m, 68), 5u);
}

TEST(DamageMessages, GlassDamageLayout)
{
    MNotifyGlassDamage g(0x1234, true, MNotifyGlassDamage::kGlass, 0x10);
    EXPECT_EQ(At<uint32_t>(&g, 0), 0x9567AF0u);
    EXPECT_EQ(At<uint32_t>(&g, 8), 40u);
    EXPECT_EQ(At<uint32_t>(&g, 16), 0x1234u);
    // The bool argument is read back as a whole 32-bit word, so its upper three bytes must be zero
    // too.
    EXPECT_EQ(At<uint32_t>(&g, 20), 1u);
    EXPECT_EQ(At<uint32_t>(&g, 24), 1u);
    EXPECT_EQ(At<uint32_t>(&g, 28), 0u);
    EXPECT_EQ(At<uint32_t>(&g, 32), 0u);
    EXPECT_EQ(At<uint32_t>(&g, 36), 0x10u);
}

} // namespace
