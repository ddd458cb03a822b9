/*
 * Checks colour records, colour transforms, 4x4 matrices and the transform stack against values
 * worked out by hand or by a second route. Matrices are 16 floats that map row vectors, with the
 * translation in elements 12 and 13. Colours are 32-bit words whose channel 0 is the highest byte.
 * The stack is static and shared, so its test pairs each Init with a Shutdown while the memory
 * scope is alive.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"

#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using moxtest::MoxMemoryScope;
using moxtest::RecordingHost;

namespace {

// Maps a point through a 4x4 matrix as a row vector.
void Apply(const float M[16], float x, float y, float* ox, float* oy)
{
    *ox = x * M[0] + y * M[4] + M[12];
    *oy = x * M[1] + y * M[5] + M[13];
}

} // namespace

TEST(MoxColourRecord, ChannelsClampAndTruncate)
{
    MoxColourRecord r;
    EXPECT_EQ(r.GetWord(), 0u);
    // Out-of-range values clamp to 0 or 255 and fractions are cut off, so the channels become 255,
    // 0, 12 and 0, which is the word 0xFF000C00.
    r.SetChannel(0, 300);
    r.SetChannel(1, -5);
    r.SetChannel(2, 12.9f);
    r.SetChannel(3, -0.5f);
    EXPECT_EQ(r.GetChannel(0), 255);
    EXPECT_EQ(r.GetChannel(1), 0);
    EXPECT_EQ(r.GetChannel(2), 12);
    EXPECT_EQ(r.GetChannel(3), 0);
    // NaN lies on neither side of the range and is stored as 0.
    r.SetChannel(3, std::nanf(""));
    EXPECT_EQ(r.GetChannel(3), 0);
    r.SetChannel(4, 7); // no such channel: nothing changes
    EXPECT_EQ(r.GetWord(), 0xFF000C00u);

    MoxColourRecord w(0x80FF0000u);
    EXPECT_EQ(w.GetChannel(0), 128);
    EXPECT_EQ(w.GetChannel(1), 255);
    EXPECT_EQ(w.GetChannel(2), 0);
    EXPECT_EQ(w.GetChannel(3), 0);
    // This is the stored byte as a float; GetNormalised is the one that divides by 255.
    EXPECT_EQ(w.GetChannelFloat(0), 128.0f);
    float n[4];
    w.GetNormalised(n);
    EXPECT_FLOAT_EQ(n[0], 128.0f / 255.0f);
    EXPECT_EQ(n[1], 1.0f);
    // Scaling by 255 also truncates: 127.5 becomes 0x7F and 63.75 becomes 0x3F.
    const float in[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    w.SetNormalised(in);
    EXPECT_EQ(w.GetWord(), 0xFF7F003Fu);
}

TEST(MoxColourTransform, Constructors)
{
    // The casts pick the constructor, since a bare nullptr fits both pointer types. Null gives
    // zero words, which differs from Identity with its full multiply word.
    EXPECT_EQ(MoxColourTransform(static_cast<const MoxColourTransform*>(nullptr)).mMultiply.GetWord(), 0u);
    EXPECT_EQ(MoxColourTransform(static_cast<const float*>(nullptr)).mAdd.GetWord(), 0u);
    const MoxColourTransform id = MoxColourTransform::Identity();
    const MoxColourTransform copy(&id);
    EXPECT_EQ(copy.mMultiply.GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(copy.mAdd.GetWord(), 0u);
    // The first four floats are the multiply channels and the last four the add channels, so the
    // 0.5 lands in the second byte of mAdd.
    const float eight[8] = {1, 1, 1, 1, 0, 0.5f, 0, 0};
    const MoxColourTransform f(eight);
    EXPECT_EQ(f.mMultiply.GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(f.mAdd.GetWord(), 0x007F0000u);
}

TEST(MoxMatrix, Multiply2DAppliesBFirst)
{
    float A[16], B[16], D[16];
    MoxMatrix::Identity(A);
    MoxMatrix::Identity(B);
    MoxMatrix::Identity(D);
    B[12] = 10.0f; // translation by (10, 0)
    A[0] = A[5] = 2.0f; // scale by 2
    MoxMatrix::Multiply2D(D, A, B);
    EXPECT_EQ(D[0], 2.0f);
    EXPECT_EQ(D[5], 2.0f);
    EXPECT_EQ(D[1], 0.0f);
    EXPECT_EQ(D[4], 0.0f);
    // The origin moves to 10 and is then scaled to 20; the opposite order would leave it at 10.
    EXPECT_EQ(D[12], 20.0f);
    EXPECT_EQ(D[13], 0.0f);

    // On random affine matrices the product maps a point as B then A, also in place.
    std::mt19937 rng(61);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i) {
        MoxMatrix2x3 a{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
        MoxMatrix2x3 b{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
        MoxMatrix::From2x3(A, a);
        MoxMatrix::From2x3(B, b);
        MoxMatrix::Multiply2D(D, A, B);
        float bx, by, ax, ay, dx, dy;
        Apply(B, 1.5f, -2.0f, &bx, &by);
        Apply(A, bx, by, &ax, &ay);
        Apply(D, 1.5f, -2.0f, &dx, &dy);
        EXPECT_NEAR(dx, ax, 1e-3f);
        EXPECT_NEAR(dy, ay, 1e-3f);
        float D3[16];
        MoxMatrix::Identity(D3);
        MoxMatrix::Multiply3D(D3, A, B);
        // These six elements are the ones a 2D affine matrix uses: four for the linear part, two
        // for the translation.
        for (int k : {0, 1, 4, 5, 12, 13})
            EXPECT_NEAR(D3[k], D[k], 1e-4f) << k;
        // Overwrites A, so it comes after the last use of A's old values; the next round fills A
        // again.
        MoxMatrix::Multiply3D(A, A, B); // D aliasing A
        for (int k : {0, 1, 4, 5, 12, 13})
            EXPECT_NEAR(A[k], D[k], 1e-4f) << k;
        MoxMatrix2x3 back;
        MoxMatrix::To2x3(back, B);
        // Compares bits, so the conversion there and back must copy the floats without any
        // arithmetic.
        EXPECT_EQ(std::memcmp(&back, &b, sizeof b), 0);
    }
}

TEST(MoxMatrix, RotationsWriteOnlyTheirElements)
{
    float M[16];
    MoxMatrix::Identity(M);
    // Set beforehand to show that the rotation leaves the translation alone.
    M[12] = 5.0f;
    MoxMatrix::RotateY(M, 3.14159265f / 2);
    EXPECT_NEAR(M[0], 0.0f, 1e-6f);
    EXPECT_NEAR(M[8], 1.0f, 1e-6f);
    EXPECT_NEAR(M[2], -1.0f, 1e-6f);
    EXPECT_EQ(M[5], 1.0f);
    EXPECT_EQ(M[12], 5.0f);
    MoxMatrix::Identity(M);
    MoxMatrix::RotateX(M, 3.14159265f / 2);
    EXPECT_NEAR(M[6], 1.0f, 1e-6f);
    EXPECT_NEAR(M[9], -1.0f, 1e-6f);
    EXPECT_EQ(M[0], 1.0f);
    // Exact equality holds because the sine is taken in double and then narrowed.
    EXPECT_EQ(SinF(0.5f), float(std::sin(0.5)));
    EXPECT_EQ(CosF(0.5f), float(std::cos(0.5)));
}

TEST(MoxTransformStack, CapacityIsCheckedAndNothingIsWrittenPastTheStack)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    // 128 states make a block above the pooled sizes: it comes from the host, exactly sized,
    // so under AddressSanitizer a write past it fails the test.
    MoxTransformStack::Init(128);

    MoxTransformState* bottom = MoxTransformStack::Top();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bottom) % 16, 0u);
    // Empty means a count of 0, yet the bottom state exists and Top may be used.
    EXPECT_TRUE(MoxTransformStack::IsEmpty());
    float identity[16];
    MoxMatrix::Identity(identity);
    EXPECT_EQ(std::memcmp(bottom->matrix, identity, sizeof identity), 0);
    EXPECT_EQ(bottom->multiplyWord, 0xFFFFFFFFu);
    EXPECT_EQ(bottom->addWord, 0u);

    // The bottom state takes one of the 128 places, so 127 pushes fill the stack without an
    // assert.
    for (int i = 1; i <= 127; ++i) {
        MoxTransformState* s = MoxTransformStack::Push();
        std::memset(s, 0, sizeof *s);
        s->matrix[0] = float(i);
    }
    EXPECT_TRUE(host.TakeAsserts().empty());
    EXPECT_EQ(MoxTransformStack::GetCount(), 127);
    // Pushes beyond the capacity are reported but still return a writable state. Writing to it
    // must not disturb state 127, and each such push needs its own pop.
    for (int i = 0; i < 3; ++i) {
        MoxTransformState* s = MoxTransformStack::Push();
        ASSERT_NE(s, nullptr);
        std::memset(s, 0xEE, sizeof *s);
    }
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>(3, "(m_nStackCount+1) < m_nStackCapacity"));
    for (int i = 0; i < 3; ++i)
        MoxTransformStack::Pop();
    EXPECT_EQ(MoxTransformStack::Top()->matrix[0], 127.0f);
    for (int i = 127; i >= 1; --i) {
        EXPECT_EQ(MoxTransformStack::Top()->matrix[0], float(i));
        MoxTransformStack::Pop();
    }
    EXPECT_TRUE(MoxTransformStack::IsEmpty());
    EXPECT_EQ(MoxTransformStack::Top(), bottom);
    EXPECT_EQ(bottom->matrix[0], 1.0f);
    MoxTransformStack::Pop(); // below the bottom: reported, stays at the bottom
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"m_nStackCount > 0"}));
    EXPECT_EQ(MoxTransformStack::Top(), bottom);

    // The loop above left zeroes in this place, so the identity and the full multiply word must
    // come from this call.
    MoxTransformState* fresh = MoxTransformStack::PushIdentity();
    EXPECT_EQ(std::memcmp(fresh->matrix, identity, sizeof identity), 0);
    EXPECT_EQ(fresh->multiplyWord, 0xFFFFFFFFu);
    MoxTransformStack::Pop();
    MoxTransformStack::Shutdown();
    // 0x10000 is one more than 16 bits can hold; it is reported and the capacity becomes 0xFFFF.
    MoxTransformStack::Init(0x10000);
    EXPECT_EQ(MoxTransformStack::GetCapacity(), 0xFFFF);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"nMaxTransforms <= 0xFFFF && \"Max Transforms is currently bounded by a uint 16.\""}));
    MoxTransformStack::Shutdown();
}
