/*
 * Checks wrappers that forward a draw call to the device only when its primitive count is below
 * 100000. A recording device shows whether the call got through, and two hooks show whether the
 * renderer's cached state was invalidated afterwards. Dropped draws return their own code and
 * raise a running counter.
 */
#include "game/core/util/DrawGuards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the device and logs each call that reaches it, so an empty list means the guard
// stopped the draw.
struct RecordingDevice : IDrawDevice {
    std::vector<std::string> calls;
    int32_t DrawIndexedPrimitive(int, int32_t, uint32_t, uint32_t, uint32_t, uint32_t count) override
    {
        calls.push_back("DIP " + std::to_string(count));
        return 0;
    }
    int32_t DrawIndexedPrimitiveUP(int, uint32_t, uint32_t, uint32_t count, const void*, int, const void*,
                                   uint32_t) override
    {
        calls.push_back("DIPUP " + std::to_string(count));
        return 7; // the device's own result is passed back
    }
    int32_t DrawPrimitiveUP(int, uint32_t count, const void*, uint32_t) override
    {
        calls.push_back("DPUP " + std::to_string(count));
        return 0;
    }
};

int gResets = 0;
uint32_t gCachedIndexBuffer = 0;

TEST(DrawGuards, PassBelow100000AndFailAtOrAbove)
{
    // The hooks are lambdas without captures, so they report through the two globals above.
    SetDrawGuardRenderState({[] { ++gResets; }, [](uint32_t v) { gCachedIndexBuffer = v; }});
    RecordingDevice device;
    struct Case {
        uint32_t primitives;
        bool drawn;
    };
    // 99999 and 100000 sit on either side of the limit. 0xFFFFFFFF would be -1 as a signed number
    // and pass a signed comparison, so it must be compared unsigned.
    const Case cases[] = {{1, true}, {99999, true}, {100000, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            device.calls.clear();
            gResets = 0;
            gCachedIndexBuffer = 0;
            // The counter runs on across draws, so the checks compare with its value just before
            // the call.
            const uint32_t droppedBefore = GetDroppedDrawCount();
            int32_t result = 0;
            if (kind == 0) {
                result = DrawIndexedPrimitiveGuarded("test", &device, 4, 0, 0, 3, 0, c.primitives);
            } else if (kind == 1) {
                result = DrawIndexedPrimitiveUPGuarded("test", &device, 4, 0, 3, c.primitives, nullptr, 101, nullptr, 12);
            } else {
                result = DrawPrimitiveUPGuarded("test", &device, 4, c.primitives, nullptr, 12);
            }
            EXPECT_EQ(device.calls.size(), c.drawn ? 1u : 0u) << c.primitives << " kind " << kind;
            if (c.drawn) {
                EXPECT_EQ(result, kind == 1 ? 7 : 0);
                EXPECT_EQ(GetDroppedDrawCount(), droppedBefore);
                // A user-pointer draw leaves the renderer's cached bindings unknown.
                EXPECT_EQ(gResets, kind == 0 ? 0 : 1);
                EXPECT_EQ(gCachedIndexBuffer, kind == 0 ? 0u : kUnknownIndexBuffer);
            } else {
                EXPECT_EQ(result, kDrawDropped); // a dropped draw is a failure, not a success
                EXPECT_EQ(GetDroppedDrawCount(), droppedBefore + 1);
                // Nothing reached the device, so the cached state is still valid and must not be
                // reset.
                EXPECT_EQ(gResets, 0);
            }
        }
    }
    // One primitive is well under the limit; the null device alone makes this a dropped draw.
    EXPECT_EQ(DrawPrimitiveUPGuarded("no device", nullptr, 4, 1, nullptr, 12), kDrawDropped);
    // The hooks are global, so they are cleared to keep later tests from calling these lambdas.
    SetDrawGuardRenderState({});
}

} // namespace
