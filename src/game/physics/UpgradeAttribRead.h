#pragma once
// Small helpers shared by the upgrade and tuning code (internal to it): report formatting,
// key names, unaligned little-endian reads of attribute element fields, and element lookups.
#include "game/physics/CarUpgrades.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Physics {
namespace Upgrades {
namespace Detail {

// printf-style text for a report line (truncated to 511 characters).
inline std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

inline std::string K(uint32_t key) { return KeyToString(key); }

inline uint32_t Read32(const void* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

inline float ReadF(const void* p, uint32_t offset)
{
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

// Element n of the attribute, or null when it has none or is read-only.
inline void* WritableElement(const Attrib::Attribute& a, uint32_t n)
{
    return a.IsDynamic() ? a.GetElementPointer(n) : nullptr;
}

// Element index of a reference attribute, or null when the attribute is missing, is not made of
// references, or has no such element.
inline const Attrib::RefSpec* RefAt(const Attrib::Attribute& a, uint32_t index)
{
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
        return nullptr;
    return static_cast<const Attrib::RefSpec*>(a.GetElementPointer(index));
}

} // namespace Detail
} // namespace Upgrades
} // namespace Physics
