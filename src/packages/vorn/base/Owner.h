#pragma once
// Whose list, record, statistic or achievement a community-service request is about: a 64-bit
// id and an owner type (1 is a user). A plain value. On the wire the id is a string field made
// with "%I64d" and the type an integer field, under names each service gives.
#include <cstdint>

namespace Vorn {

struct Owner {
    static constexpr int32_t kTypeUser = 1;

    int64_t id = 0;
    int32_t type = kTypeUser;

    Owner() = default;
    Owner(int64_t ownerId, int32_t ownerType) : id(ownerId), type(ownerType) {}

    // Types first, then ids; both signed.
    bool operator<(const Owner& o) const { return type != o.type ? type < o.type : id < o.id; }
    bool operator==(const Owner& o) const { return type == o.type && id == o.id; }
};

} // namespace Vorn
