#pragma once
// A name carried as its 32-bit name key (0 for a null or empty name): port names and the like.
#include "game/core/UCrc32.h"

#include <cstdint>

namespace Pellian {

struct HashedName {
    constexpr HashedName() = default;
    explicit HashedName(const char* name) : key(UCrc32::HashString(name)) {}
    static constexpr HashedName FromKey(uint32_t value) { HashedName n; n.key = value; return n; }
    constexpr uint32_t GetKey() const { return key; }
    friend constexpr bool operator==(HashedName a, HashedName b) { return a.key == b.key; }

    uint32_t key = 0;
};

} // namespace Pellian
