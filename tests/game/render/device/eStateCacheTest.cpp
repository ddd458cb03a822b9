/*
 * Checks the render state and stream caches by counting the calls that reach a test Direct3D 9
 * device, then checks the matrix and colour helpers against known results. The caches are global
 * and outlive a test, so the cache tests start by invalidating them. After that, a repeated value
 * should be dropped and a changed one sent.
 */
#include "game/render/device/eStateCache.h"

#include "game/render/device/eMatrixHelpers.h"

#include "eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host::d3d9;

namespace {

TEST(eStateCache, OnlyTheSentinelValueIsResentEveryTime)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    InvalidateStateCaches();
    // Each value is set three times. An ordinary value reaches the device once, and 0x00ABCDEF
    // reaches it three times, while its neighbour 0x00ABCDEE behaves like the rest.
    struct StateCacheCase {
        uint32_t value;
        uint64_t sendsOfThree;
    } cases[] = {{0u, 1}, {1u, 1}, {0x00ABCDEEu, 1}, {0x00ABCDEFu, 3}, {0xFFFFFFFFu, 1}};
    for (const StateCacheCase& c : cases) {
        InvalidateStateCaches();
        dev.control->ResetStats();
        for (int i = 0; i < 3; ++i)
            SetRenderStateCached(dev.device, D3DRS_TEXTUREFACTOR, c.value);
        EXPECT_EQ(dev.control->Stats().renderStateSetsByState[D3DRS_TEXTUREFACTOR], c.sendsOfThree) << c.value;
        EXPECT_EQ(dev.control->CurrentRenderState(D3DRS_TEXTUREFACTOR), c.value);
    }
    // After an invalidation the same value reaches the device again; states beyond the cache always do.
    dev.control->ResetStats();
    SetRenderStateCached(dev.device, D3DRS_ZENABLE, 1);
    SetRenderStateCached(dev.device, D3DRS_ZENABLE, 1);
    InvalidateStateCaches();
    SetRenderStateCached(dev.device, D3DRS_ZENABLE, 1);
    SetRenderStateCached(dev.device, D3DRS_SRCBLENDALPHA + 1, 2);
    SetRenderStateCached(dev.device, D3DRS_SRCBLENDALPHA + 1, 2);
    // The first ZENABLE call is sent, the second dropped, and the one after the invalidation sent
    // again: 2. The state past the cache also counts 2, but because neither of its two calls is
    // dropped.
    EXPECT_EQ(dev.control->Stats().renderStateSetsByState[D3DRS_ZENABLE], 2u);
    EXPECT_EQ(dev.control->Stats().renderStateSetsByState[D3DRS_SRCBLENDALPHA + 1], 2u);
    // The direct call carries the value that is already cached and still reaches the device,
    // raising the count from 2 to 3.
    SetRenderStateDirect(dev.device, D3DRS_ZENABLE, 1);
    EXPECT_EQ(dev.control->Stats().renderStateSetsByState[D3DRS_ZENABLE], 3u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eStateCache, StreamSourceSentOnceUntilInvalidated)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev.device->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    InvalidateStateCaches();
    dev.control->ResetStats();
    EXPECT_EQ(SetStreamSourceCached(dev.device, 1, vb, 32, 32), D3D_OK);
    // A dropped call returns 0, the same value as D3D_OK, so the result cannot tell the two apart;
    // the count below does.
    EXPECT_EQ(SetStreamSourceCached(dev.device, 1, vb, 32, 32), 0);
    EXPECT_EQ(dev.control->Stats().streamSourceSets, 1u);
    SetStreamSourceCached(dev.device, 1, vb, 64, 32); // another offset
    EXPECT_EQ(dev.control->Stats().streamSourceSets, 2u);
    // Either invalidation makes the cache forget its streams, so the same binding is sent again
    // after each of them.
    InvalidateStreamCache();
    SetStreamSourceCached(dev.device, 1, vb, 64, 32);
    EXPECT_EQ(dev.control->Stats().streamSourceSets, 3u);
    InvalidateStateCaches();
    SetStreamSourceCached(dev.device, 1, vb, 64, 32);
    EXPECT_EQ(dev.control->Stats().streamSourceSets, 4u);
    // Unbinding first makes the device give up its reference to the buffer and takes the address
    // out of the cache before the buffer is released.
    SetStreamSourceCached(dev.device, 1, nullptr, 0, 0);
    vb->Release();
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eStateCache, InvalidationAndConstantBlocks)
{
    InvalidateStateCaches();
    for (uint32_t v : gStateCache.renderStates)
        ASSERT_EQ(v, kStateUnknown);
    for (uintptr_t t : gStateCache.samplerTextures)
        ASSERT_EQ(t, kStateUnknown);
    EXPECT_EQ(gStateCache.indexBuffer, kStateUnknown);
    EXPECT_EQ(gStateCache.streams[7].stride, kStateUnknown);
    // The vertex shader slot is cleared to null and not to the unknown marker that the other slots
    // hold.
    EXPECT_EQ(gStateCache.vertexShader, nullptr);
    InitShaderConstantBlocks();
    for (int i = 0; i < 16; ++i) {
        // The elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
        EXPECT_EQ(gIdentityConstants[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(gClearedConstants[i], 0.0f);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gIdentityConstants) % 16, 0u);
}

bool MatrixNear(const bMatrix4& a, const bMatrix4& b, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.Elements()[i] - b.Elements()[i]) > tol)
            return false;
    return true;
}

// Written out by hand so that the expected values do not come from the helpers under test.
bMatrix4 MatrixIdentityForTest()
{
    bMatrix4 m{};
    m.At(0, 0) = m.At(1, 1) = m.At(2, 2) = m.At(3, 3) = 1.0f;
    return m;
}

TEST(eMatrixHelpers, PublishedCases)
{
    const uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44};
    // Bytes in the order red, green, blue, alpha become an ARGB word: alpha 0x44 moves to the top.
    EXPECT_EQ(PackColourBytes(rgba), 0x44112233u);

    bMatrix4 t, inv;
    const bVector3 v{1, 2, 3};
    eMakeTranslation(&t, &v);
    eInvertRigidMatrix(&inv, &t);
    bMatrix4 want = MatrixIdentityForTest();
    // The translation sits in row 3, so vectors multiply from the left, and undoing a move by (1,
    // 2, 3) puts (-1, -2, -3) there.
    want.At(3, 0) = -1;
    want.At(3, 1) = -2;
    want.At(3, 2) = -3;
    EXPECT_TRUE(MatrixNear(inv, want));

    bMatrix4 look;
    const bVector3 eye{0, 0, 0}, at{0, 0, 1}, up{0, 1, 0};
    // An eye at the origin that looks along +z with +y up is already the view space, hence the
    // identity.
    eLookAtMatrix(&look, &eye, &at, &up);
    EXPECT_TRUE(MatrixNear(look, MatrixIdentityForTest()));

    // A rigid matrix times its inverse is the identity; a quarter turn about z maps x to y.
    bMatrix4 r, rt, rInv, prod;
    // Angles are 16-bit fractions of a turn: 0x4000 is a quarter and 0x2000 an eighth.
    eMakeRotationZ(&r, 0x4000);
    eTranslateMatrix(&rt, &r, &v);
    eInvertRigidMatrix(&rInv, &rt);
    eMulMatrix(&prod, &rt, &rInv);
    EXPECT_TRUE(MatrixNear(prod, MatrixIdentityForTest()));
    bVector3 x{1, 0, 0}, out;
    eTransformVector3(&out, &r, &x);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);

    // The axis rotation about z agrees with Rz; the rotation part is the transpose without row 3.
    bMatrix4 axisZ;
    const bVector3 zAxis{0, 0, 1};
    eMakeAxisRotation(&axisZ, &zAxis, 0x2000);
    bMatrix4 rz;
    eMakeRotationZ(&rz, 0x2000);
    bMatrix4 rzT;
    eRotationPart(&rzT, &rz);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(axisZ.At(i, j), rzT.At(i, j), 1e-5f) << i << j;
    EXPECT_EQ(rzT.At(3, 3), 0.0f);

    bMatrix4 ry, id = MatrixIdentityForTest();
    eRotateMatrixY(&ry, &id, 0x4000);
    // Row 0 is where x goes: a quarter turn about y takes x to -z and z to x. About x, below, it
    // takes y to z and z to -y.
    EXPECT_NEAR(ry.At(0, 2), -1.0f, 1e-5f);
    EXPECT_NEAR(ry.At(2, 0), 1.0f, 1e-5f);
    bMatrix4 rx;
    eRotateMatrixX(&rx, &id, 0x4000);
    EXPECT_NEAR(rx.At(1, 2), 1.0f, 1e-5f);
    EXPECT_NEAR(rx.At(2, 1), -1.0f, 1e-5f);
}

} // namespace
