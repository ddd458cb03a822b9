#pragma once
// A parameter handle of a parameter schema: {schema, parameter index, kind}. Kinds: 0 vector,
// 1 float, 2 sampler, 3 not found. An unset handle is {null, 0xFFFF, 3}. Copied whole.
#include <cstdint>

enum : uint8_t { kScopeVector = 0, kScopeFloat = 1, kScopeSampler = 2, kScopeNotFound = 3 };

struct ScopeHandle {
    const void* schema = nullptr;
    uint16_t index = 0xFFFF;
    uint8_t kind = kScopeNotFound;

    bool IsSet() const { return kind != kScopeNotFound; }
};
