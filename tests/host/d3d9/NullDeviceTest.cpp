/*
 * Drives a null Direct3D 9 device through locks, draws, states, loss, reset, queries and release,
 * and checks both the results and the validation errors it records. Tests start on the device that
 * the fixture's SetUp opens; those that need another script call Open again, which first closes
 * that device and settles its error count. A call refused as invalid has to be matched by
 * ExpectInvalid, ExpectError or ExpectGlobalError, because Close compares that tally with the
 * counters of the device and the process. Failures that come from a script add nothing to the
 * tally and are compared directly. Objects are released before the device goes, since one still
 * held is itself recorded as an error.
 */
#include <cstring>
#include <thread>

#include "tests/host/d3d9/NullDeviceFixture.h"

namespace d3d9_nulldevice_test {

using namespace host::d3d9;
using d3d9test::NullDeviceFixture;

class NullDevice : public NullDeviceFixture {
protected:
    // The caller owns the returned reference and must release it. The check is an EXPECT because
    // gtest's ASSERT macros need a function returning void, so a failed creation is reported but
    // does not stop the test. The managed default keeps a buffer from blocking Reset; a caller
    // that passes D3DUSAGE_DYNAMIC must also pass D3DPOOL_DEFAULT.
    IDirect3DVertexBuffer9* MakeVertexBuffer(UINT bytes, DWORD usage = D3DUSAGE_WRITEONLY, D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, usage, 0, pool, &vb), D3D_OK);
        return vb;
    }
    // Sizes the buffer at two bytes an index, so nine indices take 18 bytes. Lock(0, 0) maps the
    // whole buffer, which is just what the copy fills. The caller releases the result.
    IDirect3DIndexBuffer9* MakeIndices(const std::vector<uint16_t>& indices) {
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), indices.size() * 2);
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        return ib;
    }
};

// ---- locks ----

struct NullLockCase {
    // Offset 0 with size 0 locks the whole buffer.
    UINT offset, size;
    DWORD usage, flags;
    bool ok;
    // Part of the validation message to look for; it is not read when ok is true.
    const char* message;
};

TEST_F(NullDevice, BufferLockRangesAndFlagsAreChecked) {
    // The ranges sit on the edges of a 64-byte buffer: 16 + 48 ends exactly at 64 and passes,
    // while 60 + 8 ends at 68. An offset of 65 is refused even with size 0. The two flags that are
    // allowed alone on a dynamic buffer must still not be given together.
    const NullLockCase cases[] = {
        {0, 0, 0, 0, true, ""},
        {16, 48, 0, 0, true, ""},
        {60, 8, 0, 0, false, "past the 64-byte buffer"},
        {65, 0, 0, 0, false, "past the 64-byte buffer"},
        {0, 0, 0, D3DLOCK_DISCARD, false, "need a dynamic buffer"},
        {0, 0, 0, D3DLOCK_NOOVERWRITE, false, "need a dynamic buffer"},
        {0, 0, D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD, true, ""},
        {0, 0, D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE, false, "cannot be combined"},
        {0, 0, 0, 0x1, false, "not allowed"},
    };
    for (const NullLockCase& c : cases) {
        // A dynamic buffer cannot be managed, so the pool follows the usage. A new buffer for each
        // row keeps one row's lock out of the next.
        IDirect3DVertexBuffer9* vb = MakeVertexBuffer(64, c.usage, c.usage & D3DUSAGE_DYNAMIC ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED);
        void* data = nullptr;
        HRESULT hr = vb->Lock(c.offset, c.size, &data, c.flags);
        if (c.ok) {
            EXPECT_EQ(hr, D3D_OK) << c.offset << " " << c.size;
            EXPECT_EQ(vb->Unlock(), D3D_OK);
        } else {
            ExpectInvalid(hr, c.message);
            // The pointer was null before the call, so this shows that a refused lock hands out no
            // memory.
            EXPECT_EQ(data, nullptr);
        }
        vb->Release();
    }
}

TEST_F(NullDevice, DoubleLockAndStrayUnlockAreErrors) {
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(64);
    void* data = nullptr;
    ExpectInvalid(vb->Unlock(), "not locked");
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    // The refused second lock leaves the first one in force, which is why a single Unlock below
    // succeeds and ends it.
    ExpectInvalid(vb->Lock(0, 0, &data, 0), "already locked");
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    vb->Release();
}

TEST_F(NullDevice, TextureLocksCheckLevelRectangleAndPool) {
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 32, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &managed), D3D_OK);
    // Asking for 0 levels gives the full chain: 64, 32, 16, 8, 4, 2 and 1 wide make 7. Valid
    // levels are therefore 0 to 6, and the next call asks for one too many.
    EXPECT_EQ(managed->GetLevelCount(), 7u);
    D3DLOCKED_RECT locked;
    ExpectInvalid(managed->LockRect(7, &locked, nullptr, 0), "level 7 of 7");
    RECT outside{0, 0, 65, 4};
    ExpectInvalid(managed->LockRect(0, &locked, &outside, 0), "outside");
    // The left edge 2 falls inside a block. The rectangle after it has edges at 4 and 8 and is
    // accepted.
    RECT unaligned{2, 0, 8, 4};
    ExpectInvalid(managed->LockRect(0, &locked, &unaligned, 0), "whole 4x4 blocks");
    RECT block{4, 4, 8, 8};
    ASSERT_EQ(managed->LockRect(0, &locked, &block, 0), D3D_OK);
    // The pitch belongs to the whole level, not to the locked rectangle, which is one block wide
    // here.
    EXPECT_EQ(locked.Pitch, 16 * 8);  // 16 blocks of 8 bytes a row
    EXPECT_EQ(managed->UnlockRect(0), D3D_OK);
    // A level smaller than a block is still one block.
    ASSERT_EQ(managed->LockRect(6, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    EXPECT_EQ(managed->UnlockRect(6), D3D_OK);
    managed->Release();

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    ExpectInvalid(target->LockRect(0, &locked, nullptr, 0), "cannot be locked");
    target->Release();
    // A plain default-pool texture without D3DUSAGE_DYNAMIC cannot be locked either, so being a
    // render target is not what decides it.
    IDirect3DTexture9* fixed = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fixed), D3D_OK);
    ExpectInvalid(fixed->LockRect(0, &locked, nullptr, 0), "cannot be locked");
    fixed->Release();
}

// One CreateTexture request that has to be refused, with the part of the message that tells which
// check refused it.
struct NullCreateCase {
    UINT width, height, levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    const char* message;
};

TEST_F(NullDevice, TextureCreationRefusesImpossibleRequests) {
    // A 16x16 texture has the levels 16, 8, 4, 2 and 1, so 6 is one more than exists. The 2x2 DXT5
    // row is refused because its top level is not a whole block, although the lower levels of a
    // larger block-compressed texture may be that small, as the lock test above shows.
    const NullCreateCase cases[] = {
        {0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, "of 0x16"},
        {8192, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, "above the device's"},
        {16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, "at most 5"},
        {2, 2, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, "multiples of 4"},
        {16, 16, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, "not a texture format"},
        {16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, "default pool"},
        {16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, "cannot be managed"},
    };
    for (const NullCreateCase& c : cases) {
        // Starts as a non-null value that is not a real object, so the null check below proves
        // that the refused call cleared the pointer. Starting from null would prove nothing.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        ExpectInvalid(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture), c.message);
        EXPECT_EQ(texture, nullptr);
    }
}

// ---- resources kept in memory ----

TEST_F(NullDevice, ResourcesKeepWhatWasWritten) {
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(256);
    void* data = nullptr;
    // A lock at offset 100 returns a pointer to byte 100 itself, whereas the whole-buffer lock
    // below returns byte 0, so the same bytes are then looked for at data + 100.
    ASSERT_EQ(vb->Lock(100, 4, &data, 0), D3D_OK);
    std::memcpy(data, "\x11\x22\x33\x44", 4);
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(data) + 100, "\x11\x22\x33\x44", 4), 0);
    vb->Unlock();

    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    for (uint32_t face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 1, &locked, nullptr, 0), D3D_OK);
        // Level 1 of an 8-wide cube is 4x4 texels of 4 bytes, 64 bytes in all, so byte 63 read
        // below is the last. Writing all six faces before reading them back would expose faces
        // that share memory: they would hold the last value written.
        std::memset(locked.pBits, int(face + 1), 4 * 4 * 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 1);
    }
    for (uint32_t face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[63], face + 1);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 1);
    }
    // A level surface shares the level's memory and counts through its texture.
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &surface), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // D3DCUBEMAP_FACE_NEGATIVE_Y is face 3, which was filled with 3 + 1.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 4);
    surface->UnlockRect();
    // The surface's reference keeps the cube alive, so the first release leaves 1 and the second
    // ends both. The order shows that a level surface may outlive the caller's hold on its
    // texture.
    EXPECT_EQ(cube->Release(), 1u);
    EXPECT_EQ(surface->Release(), 0u);

    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume), D3D_OK);
    D3DLOCKED_BOX box;
    // The last two numbers are front and back, so this is slice 3 alone. A row is 4 texels of 4
    // bytes, 16, and a slice 4 rows, 64; the byte written here is found again at 3 * 64 in a lock
    // of the whole volume.
    D3DBOX slice{0, 0, 4, 4, 3, 4};
    ASSERT_EQ(volume->LockBox(0, &box, &slice, 0), D3D_OK);
    EXPECT_EQ(box.RowPitch, 16);
    EXPECT_EQ(box.SlicePitch, 64);
    static_cast<uint8_t*>(box.pBits)[0] = 0x5A;
    volume->UnlockBox(0);
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(box.pBits)[3 * 64], 0x5A);
    volume->UnlockBox(0);
    // The vertex buffer takes 256 bytes and the volume 4 * 4 * 4 texels of 4 bytes, another 256.
    // The cube has already gone.
    EXPECT_GE(control->ResidentBytes(), 256u + 256u);
    volume->Release();
    vb->Release();
    // The device still has its own back buffer and depth surface here, so they are not part of
    // this count.
    EXPECT_EQ(control->LiveResources(), 0u);
}

// ---- released resources ----

TEST_F(NullDevice, StalePointersAreCaughtNotFollowed) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    // The pointer is used after its last Release on purpose. The device has to recognise it and
    // report it, which relies on the object's memory outliving its reference count.
    ExpectInvalid(device->SetTexture(0, texture), "released texture");
    D3DLOCKED_RECT locked;
    ExpectInvalid(texture->LockRect(0, &locked, nullptr, 0), "released texture");
    EXPECT_EQ(texture->Release(), 0u);
    // Release and AddRef return a count, not an HRESULT, so ExpectError is used. It has to come
    // before the next refused call, because just the last message can be read.
    ExpectError("Release of a released texture");
    EXPECT_EQ(texture->AddRef(), 0u);
    ExpectError("AddRef of a released texture");
    EXPECT_EQ(control->LiveResources(D3DRTYPE_TEXTURE), 0u);
}

TEST_F(NullDevice, ABoundResourceStaysDrawableAfterItsLastRelease) {
    IDirect3DVertexDeclaration9* decl = PositionDeclaration();
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(36);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, 12);
    device->SetTexture(0, texture);
    // From here the device's bindings alone keep the texture and the buffer usable. The draw needs
    // all 36 bytes of the buffer: one triangle of three 12-byte positions.
    texture->Release();
    vb->Release();
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    // Unbinding drops the device's hold on both resources, so nothing is left of them when the
    // fixture closes the device.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    decl->Release();
    EXPECT_EQ(control->Stats().draws, 1u);
}

// ---- draws ----

TEST_F(NullDevice, DrawsAreCheckedAgainstTheBoundBuffers) {
    IDirect3DVertexDeclaration9* decl = PositionDeclaration();
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(12 * 4);  // four positions
    // Three triangles. The last one names vertex 4, which a buffer of four positions does not
    // have, and is used to provoke the index check.
    IDirect3DIndexBuffer9* ib = MakeIndices({0, 1, 2, 2, 1, 3, 0, 1, 4});
    // The draw is repeated while its needs are met one at a time, so the messages also fix the
    // order of the checks: scene first, then declaration, then stream. Setting things up in
    // another order would change which message appears.
    ExpectInvalid(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), "outside BeginScene");
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ExpectInvalid(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), "without a vertex declaration");
    device->SetVertexDeclaration(decl);
    ExpectInvalid(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), "stream 0 has no vertex buffer");
    device->SetStreamSource(0, vb, 0, 12);
    // A strip of 2 triangles reads 4 vertices, 4 * 12 = 48 bytes, and so just fits. The list below
    // starts at vertex 2 and ends after vertex 4, at 5 * 12 = 60.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ExpectInvalid(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), "reads bytes up to 60 of a 48-byte");
    ExpectInvalid(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), "of 0 primitives");
    ExpectInvalid(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), "without an index buffer");
    device->SetIndices(ib);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // Index 4 lies outside the vertex range the draw names.
    ExpectInvalid(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 6, 1), "index 4 at position 8");
    // Three triangles from index 3 need nine indices and end at 12, but the buffer holds 9. In the
    // draw after this one, base vertex 1 moves the range 0..3 to vertices 1..4, which ends at byte
    // 5 * 12 = 60 of 48.
    ExpectInvalid(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 3), "indices 3..12 past the 9");
    // The range itself must lie in the buffer.
    ExpectInvalid(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), "reads bytes up to 60");
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Refused draws leave the counters alone. The strip and the one accepted indexed draw give 2
    // draws of 2 triangles each, 4 primitives, and the indexed draw counts under draws as well.
    const NullDeviceStats stats = control->Stats();
    EXPECT_EQ(stats.draws, 2u);
    EXPECT_EQ(stats.indexedDraws, 1u);
    EXPECT_EQ(stats.primitives, 4u);
    EXPECT_EQ(stats.scenes, 1u);
    device->SetIndices(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    ib->Release();
    vb->Release();
    decl->Release();
}

TEST_F(NullDevice, InstancedDrawsCountInstancesAndCheckTheInstanceStream) {
    // Stream 0 holds a position for each vertex and stream 1 four floats for each instance, hence
    // strides of 12 and 16 and room for ten instances in the second buffer.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    IDirect3DVertexBuffer9* geometry = MakeVertexBuffer(12 * 3);
    IDirect3DVertexBuffer9* instances = MakeVertexBuffer(16 * 10);
    IDirect3DIndexBuffer9* ib = MakeIndices({0, 1, 2});
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, geometry, 0, 12);
    device->SetStreamSource(1, instances, 0, 16);
    device->SetIndices(ib);
    // The frequency of stream 0 carries the number of instances to draw, while that of stream 1
    // says how many instances share one element, here 1.
    device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 10);
    device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
    ExpectInvalid(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), "instancing needs an indexed draw");
    // Eleven instances need 11 * 16 = 176 bytes of a stream that holds 160. The vertex and index
    // ranges are unchanged, so the instance stream is what gets refused.
    device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 11);
    ExpectInvalid(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), "stream 1 reads bytes up to 176");
    device->EndScene();
    ExpectInvalid(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1), "stream 0 cannot hold instance data");
    ExpectInvalid(device->SetStreamSourceFreq(1, 0), "a frequency of 0");
    // The one accepted draw has 1 triangle and 10 instances, so it counts as 10 primitives.
    EXPECT_EQ(control->Stats().instances, 10u);
    EXPECT_EQ(control->Stats().primitives, 10u);
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    ib->Release();
    instances->Release();
    geometry->Release();
    decl->Release();
}

TEST_F(NullDevice, UserPointerDrawsUnbindStreamZero) {
    IDirect3DVertexDeclaration9* decl = PositionDeclaration();
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(36);
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, 12);
    const float triangle[9] = {};
    const uint16_t indices[3] = {0, 1, 3};
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    // A draw from user memory leaves stream 0 empty, as in Direct3D 9, so code that goes on
    // drawing from a buffer has to set the stream again. It is also why vb can be released below
    // without being unbound first.
    EXPECT_EQ(control->BoundStream(0, nullptr, nullptr), nullptr);
    // The draw names 3 vertices, so indices 0 to 2 are valid and the 3 in the last place is not.
    ExpectInvalid(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, triangle, 12),
                  "index 3 at position 2");
    device->EndScene();
    EXPECT_EQ(control->Stats().userDraws, 1u);
    vb->Release();
    decl->Release();
}

// ---- states ----

TEST_F(NullDevice, StateNumbersAreCheckedAndChangesCounted) {
    // Numbers in the gaps of D3DRENDERSTATETYPE and beyond its end; 210 is one past
    // D3DRS_BLENDOPALPHA, the last state.
    const uint32_t invalid[] = {0, 1, 10, 138, 177, 196, 197, 210, 0x00ABCDEF};
    for (uint32_t state : invalid) ExpectInvalid(device->SetRenderState(D3DRENDERSTATETYPE(state), 0), "does not exist");
    EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_BLENDOPALPHA, 1), D3D_OK);  // the default value
    // Three accepted calls make three sets but one change: the second writes the value already
    // there, and the third writes the default. The refused numbers above are not counted.
    NullDeviceStats stats = control->Stats();
    EXPECT_EQ(stats.renderStateSets, 3u);
    EXPECT_EQ(stats.renderStateChanges, 1u);
    EXPECT_EQ(stats.renderStateSetsByState[D3DRS_ALPHABLENDENABLE], 2u);
    EXPECT_EQ(control->CurrentRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    // Pixel samplers run from 0 to 15. The vertex samplers are a separate range of four, whose
    // last is D3DVERTEXTEXTURESAMPLER0 + 3 and is accepted below.
    ExpectInvalid(device->SetSamplerState(16, D3DSAMP_MAGFILTER, 2), "sampler 16 does not exist");
    EXPECT_EQ(device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0 + 3, D3DSAMP_MAGFILTER, 2), D3D_OK);
    ExpectInvalid(device->SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 2), "sampler state 14");
    ExpectInvalid(device->SetTexture(20, nullptr), "sampler 20 does not exist");
    ExpectInvalid(device->SetStreamSource(16, nullptr, 0, 0), "stream 16 does not exist");
    const float plane[4] = {1, 2, 3, 4};
    // Six clip planes exist, 0 to 5, so 6 is the first refused and 5 the last kept. A valid index
    // with a null plane is refused too.
    ExpectInvalid(device->SetClipPlane(6, plane), "SetClipPlane(6");
    ExpectInvalid(device->SetClipPlane(0, nullptr), "SetClipPlane(0");
    EXPECT_EQ(device->SetClipPlane(5, plane), D3D_OK);
    float kept[4] = {};
    EXPECT_EQ(device->GetClipPlane(5, kept), D3D_OK);
    EXPECT_EQ(kept[3], 4.0f);
    // The instancing switch is a probe the script answers.
    EXPECT_EQ(device->SetRenderState(D3DRS_POINTSIZE, D3DFMT_INST), D3DERR_INVALIDCALL);
    // The refusal just above is an answer to a probe and records no validation error.
    // ExpectInvalid there would raise the tally and make the fixture's closing check fail.
    control->SetAcceptInstancingSwitch(true);
    EXPECT_EQ(device->SetRenderState(D3DRS_POINTSIZE, D3DFMT_INST), D3D_OK);
}

TEST_F(NullDevice, ViewportsAndTargetsMustFit) {
    // Rows 240 to 479 fill the lower half and end exactly at 480. One row further down, 241 + 240
    // = 481 no longer fits.
    D3DVIEWPORT9 inside{0, 240, 640, 240, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&inside), D3D_OK);
    D3DVIEWPORT9 outside{0, 241, 640, 240, 0.0f, 1.0f};
    ExpectInvalid(device->SetViewport(&outside), "outside the 640x480");
    IDirect3DSurface9* big = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(1024, 1024, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &big), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, big), D3D_OK);
    // Setting target 0 also resets the viewport to the whole of the new target.
    EXPECT_EQ(control->CurrentViewport().Width, 1024u);
    ExpectInvalid(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), "smaller than the 1024x1024");
    // The automatic depth surface is still 640x480 and cannot serve a 1024x1024 target. With it
    // removed, a colour clear is accepted, and a depth clear is refused for want of a surface.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    ExpectInvalid(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), "without a depth surface");
    ExpectInvalid(device->SetRenderTarget(0, nullptr), "cannot be empty");
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Puts the back buffer back as target 0, so the device no longer holds the big surface when it
    // is released.
    device->SetRenderTarget(0, back);
    back->Release();
    big->Release();
}

// ---- presentation, lost states and reset ----

TEST_F(NullDevice, LostDeviceFollowsItsScript) {
    // The argument is how many TestCooperativeLevel calls still answer D3DERR_DEVICELOST before
    // the device can be reset. The Present and Reset between the two such calls use up none of
    // them, so the third call is the first to answer D3DERR_DEVICENOTRESET.
    control->LoseDevice(2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters();
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);  // not yet resettable
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A reset needs the default pool empty.
    IDirect3DVertexBuffer9* dynamic = MakeVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
    IDirect3DVertexBuffer9* managed = MakeVertexBuffer(64);
    // The count is 1 although two buffers are alive, because the managed one does not stand in the
    // way of a reset.
    ExpectInvalid(device->Reset(&p), "1 default-pool resources still held");
    dynamic->Release();
    // Reset calls take these results in turn. The first fails and leaves the device lost but still
    // resettable; the second brings it back.
    control->ScriptResetResults({D3DERR_DEVICELOST, D3D_OK});
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
    EXPECT_TRUE(control->IsLost());
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Of all the Reset calls above, just the one that succeeded is counted. A Present on the lost
    // device goes to its own counter.
    NullDeviceStats stats = control->Stats();
    EXPECT_EQ(stats.resets, 1u);
    EXPECT_EQ(stats.presents, 1u);
    EXPECT_EQ(stats.lostPresents, 1u);
    managed->Release();  // managed resources survive a reset
}

TEST_F(NullDevice, ResetPutsEveryStateBackAndMakesNewDeviceSurfaces) {
    device->SetRenderState(D3DRS_CULLMODE, 1);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters(800, 600);
    // The test's reference to the back buffer blocks the reset, since a reset replaces that
    // surface. After the release below, back is a stale address, kept for comparison and for the
    // deliberate wrong call at the end.
    ExpectInvalid(device->Reset(&p), "device surface");
    back->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    // 3 is D3DCULL_CCW, the default, in place of the D3DCULL_NONE set at the start.
    EXPECT_EQ(control->CurrentRenderState(D3DRS_CULLMODE), 3u);
    IDirect3DSurface9* fresh = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &fresh), D3D_OK);
    EXPECT_NE(fresh, back);
    D3DSURFACE_DESC desc;
    fresh->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(control->CurrentViewport().Height, 600u);
    fresh->Release();
    // The old back buffer is gone: using it is caught.
    ExpectInvalid(device->SetRenderTarget(0, back), "released");
}

// One CreateDevice request and whether it must succeed.
struct NullPresentCase {
    bool windowed;
    UINT width, height, refresh;
    D3DMULTISAMPLE_TYPE samples;
    D3DSWAPEFFECT swap;
    bool ok;
};

TEST_F(NullDevice, PresentationParametersAreCheckedAgainstTheModes) {
    // Full screen must match a listed mode, refresh rate included, so 1280x1024 passes at 60 and
    // fails at 75, and 1000x700 fails. A window may have that size but must leave the rate at 0,
    // as the last row shows. Multisampling works with D3DSWAPEFFECT_DISCARD and not with COPY.
    const NullPresentCase cases[] = {
        {false, 1280, 1024, 60, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_COPY, true},
        {false, 1280, 1024, 75, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_COPY, false},
        {false, 1000, 700, 60, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, false},
        {true, 1000, 700, 0, D3DMULTISAMPLE_4_SAMPLES, D3DSWAPEFFECT_DISCARD, true},
        {true, 1000, 700, 0, D3DMULTISAMPLE_4_SAMPLES, D3DSWAPEFFECT_COPY, false},
        {true, 640, 480, 60, D3DMULTISAMPLE_NONE, D3DSWAPEFFECT_DISCARD, false},
    };
    for (const NullPresentCase& c : cases) {
        D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters(c.width, c.height);
        p.Windowed = c.windowed;
        p.FullScreen_RefreshRateInHz = c.refresh;
        p.MultiSampleType = c.samples;
        p.SwapEffect = c.swap;
        IDirect3DDevice9* second = nullptr;
        HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &second);
        if (c.ok) {
            ASSERT_EQ(hr, D3D_OK);
            // The new device has an error count of its own. A refused creation has no device to
            // charge, so below it goes to the process record alone.
            EXPECT_EQ(NullControl(second)->ValidationErrors(), 0u);
            second->Release();
        } else {
            EXPECT_EQ(hr, D3DERR_INVALIDCALL);
            ExpectGlobalError("CreateDevice");
        }
    }
}

// ---- the Direct3D object's script ----

TEST_F(NullDevice, ScriptedAdaptersModesChecksAndCreation) {
    NullScript script = DefaultNullScript();
    NullAdapter perf = script.adapters[0];
    std::strcpy(perf.identifier.Description, "NVIDIA PerfHUD");
    perf.identifier.VendorId = 0x10DE;
    // The modes differ in format alone, so the count for D3DFMT_X8R8G8B8 below must be 1 and not
    // 2.
    perf.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_A2R10G10B10}};
    script.adapters.push_back(perf);
    // Refuses more than two samples and grants all other format questions, among them those asked
    // while Open creates its device.
    script.formatCheck = [](const NullFormatQuestion& q) {
        return q.check == NullCheck::MultiSample && q.multiSample > D3DMULTISAMPLE_2_SAMPLES ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    Open(script);
    // Set after Open, because Open creates a device itself and would use up the scripted failure.
    NullScriptOf(d3d)->createDeviceResults = {D3DERR_NOTAVAILABLE};
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "NVIDIA PerfHUD");
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 1u);
    D3DDISPLAYMODE mode;
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, 1, D3DMULTISAMPLE_2_SAMPLES, nullptr), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, 1, D3DMULTISAMPLE_4_SAMPLES, nullptr),
              D3DERR_NOTAVAILABLE);
    // The scripted failure comes first; the next creation succeeds.
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters();
    IDirect3DDevice9* reference = nullptr;
    EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_REF, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &reference),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(reference, nullptr);
    ASSERT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_REF, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &reference), D3D_OK);
    EXPECT_EQ(NullControl(reference)->Adapter(), 1u);
    EXPECT_EQ(NullControl(reference)->DeviceType(), D3DDEVTYPE_REF);
    EXPECT_EQ(NullLastDevice(d3d), reference);
    reference->Release();
    // The fixture's device was made by the same object and is still alive, yet the answer is null:
    // the record does not fall back to an earlier device.
    EXPECT_EQ(NullLastDevice(d3d), nullptr);
}

// ---- queries ----

TEST_F(NullDevice, QueriesAnswerAfterTheirScriptedLatency) {
    // With no place for a result, CreateQuery just tells whether the type is supported and creates
    // nothing to release.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE(4), nullptr), D3DERR_NOTAVAILABLE);
    IDirect3DQuery9* event = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    BOOL done = 0;
    ExpectInvalid(event->GetData(&done, 4, D3DGETDATA_FLUSH), "never issued");
    ExpectInvalid(event->Issue(D3DISSUE_BEGIN), "no D3DISSUE_BEGIN");
    // A latency of 2 means that two GetData calls answer S_FALSE and the third has the result.
    // Polling code can so be tested without a real wait.
    control->SetQueryLatency(2);
    ASSERT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(event->GetData(&done, 4, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(event->GetData(&done, 4, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(event->GetData(&done, 4, D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(done, 1);

    control->SetQueryLatency(0);
    IDirect3DQuery9* occlusion = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    ExpectInvalid(occlusion->Issue(D3DISSUE_END), "not begun");
    IDirect3DVertexDeclaration9* decl = PositionDeclaration();
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(12 * 6);
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, 12);
    device->BeginScene();
    // Drawn before the query begins, so it must not count: the strip's 4 triangles give 4, not 5.
    // The strip reads six vertices, which is the size of the buffer.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    occlusion->Issue(D3DISSUE_BEGIN);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 4);
    ExpectInvalid(occlusion->GetData(&done, 4, 0), "still begun");
    occlusion->Issue(D3DISSUE_END);
    device->EndScene();
    DWORD pixels = 0;
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), S_OK);
    // A drawing device counts the pixels drawn instead (none here: no shaders are set).
    EXPECT_EQ(pixels, d3d9test::FixtureDrawing() ? 0u : 4u);
    // The answer is worked out from the primitives drawn between begin and end. None are drawn
    // this time, so it is 0 * 100 = 0.
    control->SetOcclusionAnswer([](uint64_t primitives) { return uint32_t(primitives * 100); });
    occlusion->Issue(D3DISSUE_BEGIN);
    occlusion->Issue(D3DISSUE_END);
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), S_OK);
    EXPECT_EQ(pixels, 0u);
    // Once the device is lost, a query that would otherwise answer at once reports the loss, so a
    // polling loop has to handle D3DERR_DEVICELOST and not wait for S_OK.
    control->LoseDevice(0);
    occlusion->Issue(D3DISSUE_BEGIN);
    occlusion->Issue(D3DISSUE_END);
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), D3DERR_DEVICELOST);
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    decl->Release();
    occlusion->Release();
    event->Release();
}

// ---- the device's own lifetime ----

TEST_F(NullDevice, ReleasingTheDeviceWithHeldObjectsIsReportedAndSafe) {
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(64);
    IDirect3DDevice9* last = device;
    NullDeviceControl* lastControl = control;
    // With device null, Close skips the device's own count and compares the process record alone,
    // which is why this test tallies with ExpectGlobalError.
    device = nullptr;  // the fixture must not release it again
    uint64_t before = NullValidationErrors();
    EXPECT_EQ(last->Release(), 0u);
    EXPECT_EQ(NullValidationErrors(), before + 1);
    EXPECT_NE(NullLastValidationMessage().find("1 objects are still held"), std::string::npos);
    ExpectGlobalError("still held");
    // The held buffer's memory is still there, but using it after its device is an error; its
    // release ends the device (the leak checker watches).
    void* data = nullptr;
    // The lock succeeds and records an error at the same time, so the return value alone would not
    // show the misuse.
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_NE(lastControl->LastValidationMessage().find("on a released device"), std::string::npos);
    ExpectGlobalError("on a released device");
    vb->Unlock();
    // Two errors: the release with an object held, and the lock. The Unlock adds none. lastControl
    // must not be used after the release below, which ends the device it belongs to.
    EXPECT_EQ(lastControl->ValidationErrors(), 2u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(NullDevice, CallsOffTheDeviceThreadAreCaughtWhenAsked) {
    NullScript script = DefaultNullScript();
    script.checkThreads = true;
    Open(script);
    std::thread other([this] { device->SetRenderState(D3DRS_ZENABLE, 0); });
    // Joining first makes sure the other thread's error is recorded before ExpectError reads it.
    // The thread drops the HRESULT, so the recorded message is what gets checked.
    other.join();
    ExpectError("off the device's thread");
    EXPECT_EQ(device->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
}

TEST_F(NullDevice, GammaRampIsKept) {
    D3DGAMMARAMP ramp;
    // The ramp falls from 65535, so entry 10 is 65525. A default rising ramp could not be mistaken
    // for it.
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(65535 - i);
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    EXPECT_EQ(control->CurrentGammaRamp().green[10], 65525);
    device->SetGammaRamp(1, 0, &ramp);
    // SetGammaRamp returns nothing, so the refusal of swap chain 1 shows just in the record and in
    // the set counter, which stays at 1.
    ExpectError("SetGammaRamp(1");
    EXPECT_EQ(control->Stats().gammaRampSets, 1u);
}

} // namespace d3d9_nulldevice_test

namespace d3d9_nulldevice_test {

using namespace host::d3d9;
using d3d9test::NullDeviceFixture;

class NullDeviceScript : public NullDeviceFixture {};

TEST_F(NullDeviceScript, CreationFailuresAreScriptedWithoutValidationErrors) {
    // Video memory is full: default-pool index buffers fail, system memory still works.
    control->SetCreateFilter([](const NullCreateRequest& request) {
        // Both conditions must hold for the failure, so the same index buffer in system memory
        // gets D3D_OK and is really created.
        return request.type == D3DRTYPE_INDEXBUFFER && request.pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
    });
    IDirect3DIndexBuffer9* ib = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ib, nullptr);
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
    D3DINDEXBUFFER_DESC desc;
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Size, 64u);
    ib->Release();
    control->SetCreateFilter(nullptr);
}

TEST_F(NullDeviceScript, TheProcessDefaultScriptFeedsDirect3DCreate9) {
    // A wrong SDK version gives a null object and, unlike the refused CreateDevice below, no
    // validation error to tally.
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
    NullScript script = DefaultNullScript();
    script.adapters[0].identifier.VendorId = 0x10DE;
    script.queryTypes = {D3DQUERYTYPE_EVENT};
    SetDefaultNullScript(script);
    IDirect3D9* made = Direct3DCreate9(D3D_SDK_VERSION);
    // Restored before the first ASSERT, which could leave the test early and let the changed
    // script reach later tests. The object made above still answers with the changed vendor, so it
    // took its script when it was created.
    SetDefaultNullScript(DefaultNullScript());
    ASSERT_NE(made, nullptr);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(made->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.VendorId, 0x10DEu);
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters();
    IDirect3DDevice9* other = nullptr;
    EXPECT_EQ(made->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
              D3DERR_INVALIDCALL);
    ExpectGlobalError("exactly one vertex-processing flag");
    ASSERT_EQ(made->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other), D3D_OK);
    // The script lists event queries alone, so asking for occlusion support is answered with no.
    EXPECT_EQ(other->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(NullControl(other)->BehaviourFlags(), DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    other->Release();
    made->Release();
}

TEST_F(NullDeviceScript, RenderTargetDataComesBackThroughSystemMemory) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);  // lockable: its memory exists from here
    target->UnlockRect();
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel;
    // Row 7 and byte 7 * 4 = 28 give the last texel of the 8x8 surface, so a clear or a copy that
    // stopped short would show. The row offset uses the returned pitch, as rows may be padded.
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + 7 * locked.Pitch + 28, 4);
    EXPECT_EQ(texel, 0xFF102030u);
    copy->UnlockRect();
    IDirect3DSurface9* wrong = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &wrong), D3D_OK);
    // GetRenderTargetData does not scale or convert: 4x4 against 8x8 is refused.
    ExpectInvalid(device->GetRenderTargetData(target, wrong), "differ in size or format");
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Takes the target off the device before its release, so that the device does not go on
    // holding it.
    device->SetRenderTarget(0, back);
    back->Release();
    wrong->Release();
    copy->Release();
    target->Release();
}

} // namespace d3d9_nulldevice_test

namespace d3d9_nulldevice_test {

using namespace host::d3d9;

class NullDevicePlannedLoss : public d3d9test::NullDeviceFixture {};

TEST_F(NullDevicePlannedLoss, ADeviceLosesItselfAfterThePlannedPresents) {
    NullScript script = DefaultNullScript();
    // Two Presents succeed and the third finds the device lost. With lostTests at 1, one
    // TestCooperativeLevel call answers D3DERR_DEVICELOST before the device may be reset.
    script.loseAtPresent = 2;
    script.lostTests = 1;
    Open(script);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    // The plan was used up: the device stays usable.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The count starts at this call, not at the device's creation: one more Present succeeds
    // although six have already done so. With no lost tests, the next answer is
    // D3DERR_DEVICENOTRESET at once.
    control->LoseDeviceAtPresent(1, 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

} // namespace d3d9_nulldevice_test
