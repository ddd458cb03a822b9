/*
 * Checks that bSameInstance compares handles, not addresses: two separate objects with handle 7
 * match. Two nulls also match, but a null does not match an object, even one whose handle is 0.
 */
#include "game/core/list/bSameInstance.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Handled {
    uint32_t handle;
    uint32_t GetHandle() const { return handle; }
};

} // namespace

TEST(SameInstance, NullsAndHandles)
{
    const Handled a{7}, copyOfA{7}, b{8}, zero{0};
    struct Case {
        const Handled* x;
        const Handled* y;
        bool same;
    } cases[] = {
        {nullptr, nullptr, true}, {&a, nullptr, false}, {nullptr, &a, false}, {nullptr, &zero, false},
        {&a, &a, true},           {&a, &copyOfA, true}, {&a, &b, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bSameInstance(c.x, c.y), c.same) << (c.x ? int(c.x->handle) : -1) << " " << (c.y ? int(c.y->handle) : -1);
}
