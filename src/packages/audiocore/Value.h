#pragma once
// The audio core's tagged 8-byte value: the unit of every constructor parameter, attribute and
// event parameter of every plug-in. The high 32 bits tell the type of a number (0x7ff7fff1 a
// 32-bit float, also enumerations; 0x7ff7fff5 a 32-bit integer); strings and pointers hold a 48-bit
// address under the 16-bit tags 0x7ff3 and 0x7ff4; any other bit pattern is a 64-bit double. Every
// tag is a signalling-NaN pattern, so it never collides with a double a plug-in uses.
#include <atomic>
#include <bit>
#include <cstdint>

namespace zt::audio::core {

enum ValueType : uint8_t {
    kValueEnum = 0,
    kValueFloat = 1,
    kValueDouble = 2,
    kValueString = 3,
    kValuePointer = 4,
    kValueInteger = 5,
};

struct Value {
    static constexpr uint32_t kTagFloat = 0x7ff7fff1u;
    static constexpr uint32_t kTagInteger = 0x7ff7fff5u;
    static constexpr uint16_t kTagString = 0x7ff3u;
    static constexpr uint16_t kTagPointer = 0x7ff4u;
    static constexpr uint64_t kAddressMask = (uint64_t(1) << 48) - 1;

    uint64_t bits = 0;

    static constexpr Value FromBits(uint64_t b) { Value v; v.bits = b; return v; }
    static constexpr Value Double(double d) { return FromBits(std::bit_cast<uint64_t>(d)); }
    static constexpr Value Float(float f)
    {
        return FromBits(uint64_t(kTagFloat) << 32 | std::bit_cast<uint32_t>(f));
    }
    static constexpr Value Integer(uint32_t i) { return FromBits(uint64_t(kTagInteger) << 32 | i); }
    static Value String(const char* s) { return Address(kTagString, s); }
    static Value Pointer(const void* p) { return Address(kTagPointer, p); }

    constexpr uint32_t High() const { return uint32_t(bits >> 32); }
    constexpr uint32_t Low() const { return uint32_t(bits); }
    constexpr bool IsFloat() const { return High() == kTagFloat; }
    constexpr bool IsInteger() const { return High() == kTagInteger; }
    constexpr bool IsString() const { return uint16_t(bits >> 48) == kTagString; }
    constexpr bool IsPointer() const { return uint16_t(bits >> 48) == kTagPointer; }

    // The low word read as a float (whatever the tag).
    constexpr float LowFloat() const { return std::bit_cast<float>(Low()); }
    // All 8 bytes read as a double.
    constexpr double AsDouble() const { return std::bit_cast<double>(bits); }
    // The number the value holds, whichever numeric form it has (strings and pointers give 0).
    double Number() const;
    // The address of a string or pointer value; null for any other tag.
    const char* AsString() const { return IsString() ? reinterpret_cast<const char*>(bits & kAddressMask) : nullptr; }
    void* AsPointer() const { return IsPointer() ? reinterpret_cast<void*>(bits & kAddressMask) : nullptr; }

    // A value one thread writes while another reads it (the meters and positions the output
    // thread publishes as attributes while the game reads them): whole 8-byte loads and stores.
    static Value LoadShared(const Value& v)
    {
        return FromBits(std::atomic_ref<uint64_t>(const_cast<uint64_t&>(v.bits)).load(std::memory_order_relaxed));
    }
    static void StoreShared(Value& v, Value x)
    {
        std::atomic_ref<uint64_t>(v.bits).store(x.bits, std::memory_order_relaxed);
    }

private:
    static Value Address(uint16_t tag, const void* p)
    {
        return FromBits(uint64_t(tag) << 48 | (reinterpret_cast<uintptr_t>(p) & kAddressMask));
    }
};
static_assert(sizeof(Value) == 8);

// Round to nearest as the plug-ins convert enumerations and channel numbers.
int32_t RoundToInt(double x);

} // namespace zt::audio::core
