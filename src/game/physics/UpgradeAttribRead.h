#pragma once
// Small helpers shared by the upgrade and tuning code (internal to it): report formatting,
// key names, unaligned little-endian reads of attribute element fields, and element lookups.
#include "game/physics/CarUpgrades.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// A new run-time collection whose parent is the instance's collection (even when that one is
// dynamic itself), so writes never reach a collection someone else may hold. Unbound when the
// instance is.
inline Attrib::Instance PrivateCopy(const Attrib::Instance& i, const char* stem)
{
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Collection* parent = i.GetCollection();
    if (!db || !parent || !parent->GetClass())
        return Attrib::Instance();
    Attrib::Collection* c = Attrib::Collection::CreateDynamic(parent->GetClass(), parent,
                                                              db->MakeUniqueKey(parent->GetClass()->GetKey(), stem), 0);
    if (!c)
        return Attrib::Instance();
    Attrib::Instance copy(c, nullptr);
    c->Release(); // the instance holds it now
    return copy;
}

// Element index of the vehicle's `car_tuning` levels made writable: levels the (dynamic) vehicle
// inherits from its parent are first copied into an attribute of its own. Null when the vehicle
// is not dynamic or has no such reference element.
inline Attrib::RefSpec* OwnLevelSlot(Attrib::Instance& vehicle, uint32_t index)
{
    const uint32_t key = Keys::CarTuning();
    const Attrib::Attribute levels = vehicle.Get(key);
    if (!vehicle.IsDynamic() || !RefAt(levels, index))
        return nullptr;
    if (!levels.IsDynamic()) {
        std::vector<std::pair<uint32_t, uint32_t>> refs;
        for (uint32_t i = 0, n = levels.GetLength(); i < n; ++i) {
            const Attrib::RefSpec* r = RefAt(levels, i);
            refs.emplace_back(r ? r->GetClassKey() : 0u, r ? r->GetCollectionKey() : 0u);
        }
        if (!vehicle.Add(key, uint32_t(refs.size())))
            return nullptr;
        const Attrib::Attribute own = vehicle.Get(key);
        if (own.GetNode()->IsArray())
            const_cast<Attrib::Attribute&>(own).SetLength(uint32_t(refs.size()));
        for (uint32_t i = 0; i < refs.size(); ++i)
            if (auto* slot = static_cast<Attrib::RefSpec*>(own.GetElementPointer(i)))
                slot->SetKeys(refs[i].first, refs[i].second);
    }
    const Attrib::Attribute own = vehicle.Get(key);
    return own.IsDynamic() && RefAt(own, index) ? static_cast<Attrib::RefSpec*>(own.GetElementPointer(index)) : nullptr;
}

} // namespace Detail
} // namespace Upgrades
} // namespace Physics
