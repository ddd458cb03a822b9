// Instance properties read from and written into the matrix and colour transform.
#include "packages/mox/script/MoxTransformProperties.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One instance's state; its drawing is a rectangle from 0,0 to `width` x `height` in its own space.
struct Instance {
    // The order is a, b, c, d, then the x and y offsets; this is the identity.
    MoxMatrix2x3 matrix{1, 0, 0, 1, 0, 0};
    MoxColourTransform colour = MoxColourTransform::Identity();
    bool visible = true;
    float z = 0, yRotation = 0, xRotation = 0;
    bool hasRotation = false;
    float rotation = 0;
    bool scriptControlled = false;
    float width = 50, height = 20;

    // Builds a view made of pointers into this instance, so writes through it land here and it
    // must not outlive the instance. The bounds callback captures nothing and gets the instance
    // back through the trailing this pointer.
    MoxInstanceState State()
    {
        return {&matrix, &colour, &visible, &z, &yRotation, &xRotation, &hasRotation, &rotation, &scriptControlled,
                [](void* p) {
                    const Instance& i = *static_cast<Instance*>(p);
                    // A drawing without size reports 0,0,0,0 whatever the matrix says, instead of
                    // a point at the matrix offset.
                    if (i.width == 0 && i.height == 0)
                        return MoxRect{0, 0, 0, 0};
                    // The box is measured after the matrix is applied, so width reads include the
                    // scale: 50 at double scale gives 100.
                    MoxRect r = MoxRect::Empty();
                    r.AddTransformed({0, 0, i.width, i.height}, i.matrix);
                    return r;
                },
                this};
    }
    float Get(int32_t code) { return MoxGetInstanceProperty(State(), code); }
    void Set(int32_t code, float v)
    {
        MoxInstanceState s = State();
        MoxSetInstanceProperty(s, code, v, true);
    }
};

} // namespace

TEST(MoxTransformProperties, RotationWritesTheMatrixAndKeepsItsNormalisedValue)
{
    Instance i;
    EXPECT_EQ(i.Get(kMoxPropXScale), 100.0f);
    EXPECT_EQ(i.Get(kMoxPropRotation), 0.0f);
    i.Set(kMoxPropRotation, 90);
    EXPECT_NEAR(i.matrix.a, 0.0f, 1e-6f);
    EXPECT_NEAR(i.matrix.b, 1.0f, 1e-6f);
    EXPECT_NEAR(i.matrix.c, -1.0f, 1e-6f);
    EXPECT_NEAR(i.matrix.d, 0.0f, 1e-6f);
    // Exactly 90, although the matrix entries are only near their ideal values: the angle is read
    // from the stored rotation, not worked out again.
    EXPECT_EQ(i.Get(kMoxPropRotation), 90.0f);
    EXPECT_TRUE(i.scriptControlled);

    struct Case {
        float written, stored;
    };
    // The cases fit a remainder by 360 followed by subtracting 360 from results above 180: 270
    // becomes -90 and 725 becomes 5. The negative side is not folded, so -200 stays.
    const Case cases[] = {{270, -90}, {540, 180}, {-200, -200}, {180, 180}, {-540, -180}, {725, 5}};
    for (const Case& k : cases) {
        Instance j;
        j.Set(kMoxPropRotation, k.written);
        EXPECT_EQ(j.rotation, k.stored) << k.written;
    }
    // Without a rotation cell the angle comes from the matrix, negative below the x axis.
    Instance m;
    // The x axis is (0.5, -0.5): its angle is -45 degrees and its length 0.7071, which reads as
    // 70.71 per cent.
    m.matrix = {0.5f, -0.5f, 0.5f, 0.5f, 0, 0};
    EXPECT_NEAR(m.Get(kMoxPropRotation), -45.0f, 1e-4f);
    EXPECT_NEAR(m.Get(kMoxPropXScale), 70.710678f, 1e-4f);
}

TEST(MoxTransformProperties, ScaleAndSizeWritesKeepAPositiveScale)
{
    Instance i;
    // Zero is replaced by a tiny scale, so the axis keeps a length and a direction.
    i.Set(kMoxPropXScale, 0);
    EXPECT_EQ(i.matrix.a, 0.0001f);

    Instance w;
    w.Set(kMoxPropWidth, 0);
    EXPECT_FLOAT_EQ(w.Get(kMoxPropXScale), 1.1322573f);
    w = Instance();
    // The drawing is 50 wide, so a width of 100 needs a scale of 200 per cent; likewise a height
    // of 10 over 20 gives 50.
    w.Set(kMoxPropWidth, 100);
    EXPECT_FLOAT_EQ(w.Get(kMoxPropXScale), 200.0f);
    EXPECT_FLOAT_EQ(w.Get(kMoxPropWidth), 100.0f);
    w.Set(kMoxPropWidth, -5); // negative widths do nothing
    EXPECT_FLOAT_EQ(w.Get(kMoxPropWidth), 100.0f);
    w.Set(kMoxPropHeight, 10);
    EXPECT_FLOAT_EQ(w.Get(kMoxPropYScale), 50.0f);

    Instance empty;
    empty.width = empty.height = 0;
    // With no drawn width there is nothing to scale from, so the write leaves the matrix alone.
    empty.Set(kMoxPropWidth, 100);
    EXPECT_EQ(empty.matrix.a, 1.0f);
    EXPECT_EQ(empty.Get(kMoxPropWidth), 0.0f);

    // A rotated clip scales along its own axes.
    Instance r;
    r.Set(kMoxPropRotation, 30);
    // Only the length of the x axis doubles, to about (1.73, 1); the y axis stays at length 1 and
    // the 30 degree angle is kept.
    r.Set(kMoxPropXScale, 200);
    EXPECT_NEAR(r.Get(kMoxPropXScale), 200.0f, 1e-3f);
    EXPECT_NEAR(r.Get(kMoxPropYScale), 100.0f, 1e-3f);
}

TEST(MoxTransformProperties, AlphaColourVisibilityAndTheScriptFlag)
{
    Instance i;
    i.Set(kMoxPropAlpha, 150);
    EXPECT_EQ(i.colour.mMultiply.GetChannel(0), 255);
    EXPECT_EQ(i.Get(kMoxPropAlpha), 100.0f);
    i.Set(kMoxPropAlpha, -5);
    EXPECT_EQ(i.colour.mMultiply.GetChannel(0), 0);
    // 10 per cent of 255 is 25.5, cut to 25.
    i.Set(kMoxPropAlpha, 10);
    EXPECT_EQ(i.colour.mMultiply.GetChannel(0), 25);
    i.Set(kMoxPropGreenAdd, 300);
    EXPECT_EQ(i.Get(kMoxPropGreenAdd), 255.0f);
    i.Set(kMoxPropBlueAdd, -3);
    EXPECT_EQ(i.Get(kMoxPropBlueAdd), 0.0f);

    // Cleared by hand because the writes above went through Set, which asks for script control.
    i.scriptControlled = false;
    i.Set(kMoxPropVisible, 0.5f); // not above 0.5: hidden, and the flag is left alone
    EXPECT_FALSE(i.visible);
    EXPECT_FALSE(i.scriptControlled);
    i.Set(kMoxPropVisible, 0.75f);
    EXPECT_TRUE(i.visible);
    // s holds pointers, so the flag set on the next line is seen through it.
    MoxInstanceState s = i.State();
    i.scriptControlled = true;
    MoxSetInstanceProperty(s, kMoxPropX, 5, false); // a write without script control clears it
    EXPECT_FALSE(i.scriptControlled);
    EXPECT_EQ(i.Get(kMoxPropX), 5.0f);
    EXPECT_EQ(i.Get(99), -1.0f);
    // An unknown code does not touch the flag, even with script control asked for.
    MoxSetInstanceProperty(s, 99, 5, true);
    EXPECT_FALSE(i.scriptControlled);
}

TEST(MoxTransformProperties, RectangleTestsIncludeTheirEdges)
{
    const MoxRect a{0, 0, 10, 10};
    EXPECT_TRUE(MoxRectContains(a, 10, 0));
    EXPECT_FALSE(MoxRectContains(a, 10.01f, 5));
    EXPECT_TRUE(MoxRectsOverlap(a, {10, 10, 20, 20}));
    EXPECT_FALSE(MoxRectsOverlap(a, {10.5f, 0, 20, 20}));
    MoxRect r = MoxRect::Empty();
    EXPECT_TRUE(r.IsEmpty());
    // x becomes 100 - y, so 90 to 100, and y becomes 50 + x, so 50 to 60. The starting empty
    // rectangle adds no bounds of its own.
    r.AddTransformed(a, {0, 1, -1, 0, 100, 50}); // rotated a quarter turn, moved
    EXPECT_EQ(r.xMin, 90.0f);
    EXPECT_EQ(r.xMax, 100.0f);
    EXPECT_EQ(r.yMin, 50.0f);
    EXPECT_EQ(r.yMax, 60.0f);
}
