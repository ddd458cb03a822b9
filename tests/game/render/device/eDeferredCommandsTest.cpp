/*
 * Checks the commands that render code queues for the device: each call only records work, and a
 * drain then runs the commands in the order they were queued. Tests therefore look at the outputs
 * twice, untouched before the drain and filled after it, and the variables a command writes to
 * have to outlive the drain. The rig puts a null device into the global device pointer that the
 * commands use. The larger part deals with texture creation, where source data is laid out by
 * level and face and compared byte by byte with the locked texture.
 */
#include "game/render/device/eDeferredCommands.h"

#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderThread.h"
#include "host/Window.h"
#include "host/d3d9/DdsReader.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace host::d3d9;

namespace {

// A null device as the renderer's device; the queues storage-less, so a drain runs every command
// at once on this thread.
class DeferredDeviceRig {
public:
    explicit DeferredDeviceRig(const NullScript& script = DefaultNullScript()) : d3d(CreateNullDirect3D(script))
    {
        errorsAtStart = NullValidationErrors();
        // Hand-off state and queue are global, so both are brought to a known empty state before
        // the device exists.
        eResetHandOff();
        eClearDeferredCommands();
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 640;
        p.BackBufferHeight = 480;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = &window;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // The device goes straight into the global pointer. EXPECT is used because GoogleTest's
        // ASSERT returns from the function, which a constructor does not allow.
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &gD3DDevice),
                  D3D_OK);
    }
    ~DeferredDeviceRig()
    {
        // Emptied before the device is released, so that no command left by a failed test remains
        // queued for a device that has gone.
        eClearDeferredCommands();
        SafeRelease(gD3DDevice);
        d3d->Release();
        EXPECT_EQ(NullValidationErrors(), errorsAtStart) << NullLastValidationMessage();
    }
    host::Window window;
    IDirect3D9* d3d;
    uint64_t errorsAtStart = 0;
};

TEST(DeferredCommands, ALockRunsBeforeItsUnlockAndACreationBeforeItsRelease)
{
    DeferredDeviceRig rig;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(gD3DDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    IDirect3DQuery9* query = nullptr;
    // The rectangle is only filled in during the drain; reading it before then would give
    // uninitialised values.
    eLockTexture(texture, &locked);
    eUnlockTexture(texture);
    eCreateQuery(D3DQUERYTYPE_EVENT, &query);
    EXPECT_EQ(eDeferredCommandCount(), 3u);
    EXPECT_EQ(query, nullptr);
    eDrainDeferredCommands();
    EXPECT_EQ(eDeferredCommandCount(), 0u);
    EXPECT_NE(locked.pBits, nullptr);
    // Eight texels of four bytes make a row of 32 bytes.
    EXPECT_EQ(locked.Pitch, 32);
    ASSERT_NE(query, nullptr);
    eReleaseResource(query);
    eReleaseResource(texture);
    // Releases are queued as well, so a resource stays alive until the drain and commands queued
    // earlier can still use it.
    EXPECT_EQ(eDeferredCommandCount(), 2u);
    eDrainDeferredCommands();
    EXPECT_EQ(NullControl(gD3DDevice)->LiveResources(D3DRTYPE_TEXTURE), 0u);
}

// The hooks below are set to a free function, which has no object to record into, hence a global
// list. A test clears it before use.
std::vector<int32_t> gDeferredReleasedKeys;
void DeferredRecordRelease(int32_t key, int32_t)
{
    gDeferredReleasedKeys.push_back(key);
}

TEST(DeferredCommands, NullReleasesMakeNoCommandAndKeyMinusOneDoesNothing)
{
    DeferredDeviceRig rig;
    gDeferredReleasedKeys.clear();
    eBufferBlockHooks hooks;
    // Both hooks share one recorder, so the list also shows the order between vertex and index
    // releases.
    hooks.releaseVertexBlock = DeferredRecordRelease;
    hooks.pushIndexRelease = DeferredRecordRelease;
    eSetBufferBlockHooks(hooks);
    eReleaseResource(nullptr);
    EXPECT_EQ(eDeferredCommandCount(), 0u);
    eReleaseVertexBlock(-1, 0); // a command that does nothing when it runs
    eReleaseVertexBlock(5, 64);
    eReleaseIndexBlock(int32_t(0x80000002u), 12);
    eReleaseRawIndexBuffer(nullptr);
    // Two vertex releases, one index release and one raw release of null. Only eReleaseResource
    // drops a null before queuing; the others make a command and decide when it runs.
    EXPECT_EQ(eDeferredCommandCount(), 4u);
    eDrainDeferredCommands();
    EXPECT_EQ(gDeferredReleasedKeys, (std::vector<int32_t>{5, int32_t(0x80000002u)}));
    // The hooks are global: without this, later tests would go on calling the recorder.
    eSetBufferBlockHooks(eBufferBlockHooks{});
}

// Byte i is i * 7 + 3 modulo 256, which repeats after 256 bytes; enough where a test checks a
// single known place.
std::vector<uint8_t> DeferredPattern(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 7 + 3);
    return data;
}

// Counts calls and frees nothing, since the data belongs to a vector in the test.
int gDeferredFrees = 0;
void DeferredFreeData(uint8_t*)
{
    ++gDeferredFrees;
}

TEST(DeferredCommands, CreateTextureSkipsTheLargestLevelsBeyondTheMipCount)
{
    DeferredDeviceRig rig;
    // DXT1 64x64 with 7 levels: 2048, 512, 128, 32, 8, 8, 8 bytes, each started at a 16-byte step.
    const uint32_t sizes[7] = {2048, 512, 128, 32, 8, 8, 8};
    // Rounds each level up to 16 bytes: the three 8-byte levels take 16 each, so the total is
    // 2,768 and not 2,744.
    uint32_t total = 0;
    for (uint32_t s : sizes)
        total += (s + 15) / 16 * 16;
    std::vector<uint8_t> data = DeferredPattern(total);
    eTextureSource source;
    source.width = 64;
    source.height = 64;
    source.levels = 7;
    source.format = D3DFMT_DXT1;
    source.data = data.data();
    source.dataSize = total;
    source.freeData = DeferredFreeData;
    gDeferredFrees = 0;
    // Five of seven levels are asked for, so the two largest are left out and the texture starts
    // at 64 >> 2 = 16 texels. The last argument asks for the source data to be freed after the
    // copy.
    eCreateTexture(&source, 5, true);
    eDrainDeferredCommands();
    ASSERT_NE(source.texture, nullptr);
    EXPECT_EQ(source.texture->GetLevelCount(), 5u);
    D3DSURFACE_DESC desc;
    source.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 16u);
    // Level 0 of the texture is level 2 of the data.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Skips the 2,048 and 512 bytes of the two dropped levels. A 16x16 DXT1 level is 4 * 4 blocks
    // of 8 bytes, which is 128.
    EXPECT_EQ(std::memcmp(locked.pBits, data.data() + 2048 + 512, 128), 0);
    source.texture->UnlockRect(0);
    // Freed exactly once, and the pointer is cleared so that nothing uses or frees the data again.
    EXPECT_EQ(gDeferredFrees, 1);
    EXPECT_EQ(source.data, nullptr);
    source.texture->Release();
}

TEST(DeferredCommands, ATextureWhoseDataIsCutShortIsFilledOnlyFromWhatIsThere)
{
    DeferredDeviceRig rig;
    std::vector<uint8_t> data = DeferredPattern(100); // a 16x16 A8R8G8B8 level needs 1,024 bytes
    eTextureSource source;
    source.width = 16;
    source.height = 16;
    source.levels = 1;
    source.format = D3DFMT_A8R8G8B8;
    source.data = data.data();
    source.dataSize = uint32_t(data.size());
    eCreateTexture(&source, 1, false);
    eDrainDeferredCommands();
    ASSERT_NE(source.texture, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
    EXPECT_EQ(std::memcmp(bytes, data.data(), 100), 0);
    // The first 100 bytes come from the data; the remaining 924 must read as zero, not as whatever
    // lies behind the source buffer.
    EXPECT_EQ(bytes[100], 0);
    EXPECT_EQ(bytes[1023], 0);
    source.texture->UnlockRect(0);
    EXPECT_EQ(source.data, data.data()); // not freed without the flag
    source.texture->Release();
}

TEST(DeferredCommands, ABlockTextureSmallerThanABlockIsMadeFourByFourAndEmpty)
{
    DeferredDeviceRig rig;
    std::vector<uint8_t> data = DeferredPattern(16);
    eTextureSource source;
    // A 2x2 image is smaller than one 4x4 DXT block, so the size is raised to a whole block.
    source.width = 2;
    source.height = 2;
    source.levels = 1;
    source.format = D3DFMT_DXT5;
    source.data = data.data();
    source.dataSize = 16;
    eCreateTexture(&source, 1, false);
    eDrainDeferredCommands();
    ASSERT_NE(source.texture, nullptr);
    D3DSURFACE_DESC desc;
    source.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 4u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t zero[16] = {};
    // The source holds a full 16-byte DXT5 block of non-zero pattern, and still none of it is
    // copied.
    EXPECT_EQ(std::memcmp(locked.pBits, zero, 16), 0);
    source.texture->UnlockRect(0);
    source.texture->Release();
}

TEST(DeferredCommands, ACubeTextureTakesItsSixFacesInOrder)
{
    DeferredDeviceRig rig;
    // 4x4 A8R8G8B8, one level: 64 bytes a face, each face at a 128-byte step.
    std::vector<uint8_t> data(6 * 128);
    // Each face gets its own value from 0x10 to 0x15, so swapped faces are told apart. The 64
    // bytes of padding after a face stay 0 and must not show up in a texture.
    for (int face = 0; face < 6; ++face)
        std::memset(data.data() + face * 128, 0x10 + face, 64);
    eTextureSource source;
    source.width = 4;
    source.height = 4;
    source.levels = 1;
    source.format = D3DFMT_A8R8G8B8;
    source.cube = true;
    source.data = data.data();
    source.dataSize = uint32_t(data.size()); // (data size / 6) per face: 128, never more than a face holds
    eCreateTexture(&source, 1, false);
    eDrainDeferredCommands();
    ASSERT_NE(source.cubeTexture, nullptr);
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(source.cubeTexture->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
        // The first and last byte of the 64 are enough, as the whole face has one value; a wrong
        // face step would bring in padding or a neighbour.
        EXPECT_EQ(bytes[0], 0x10 + face) << face;
        EXPECT_EQ(bytes[63], 0x10 + face) << face;
        source.cubeTexture->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    source.cubeTexture->Release();
}

// Every level of a texture made by the CreateTexture command holds the texels of its own level in
// the data: a level's size follows from its width, height and format (4 x 4 blocks for DXT), levels
// start at 16-byte steps, cube faces at 128-byte steps.
struct DeferredLevelCase {
    const char* what;
    D3DFORMAT format;
    // held is the number of levels in the data and mipCount the number asked for; the largest held
    // - mipCount levels are skipped.
    uint32_t width, height, held, mipCount;
    bool cube;
    uint32_t cutTo; // data size when not 0 (shorter than the chain)
};

// DXT sizes are rounded up to whole blocks, so a 1x1 DXT1 level still takes 8 bytes; the other
// formats are width * height * texel size. Any format not named here counts as one byte a texel.
uint64_t DeferredLevelBytes(D3DFORMAT format, uint32_t w, uint32_t h)
{
    if (format == D3DFMT_DXT1 || format == D3DFMT_DXT5)
        return uint64_t((w + 3) / 4) * ((h + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    const uint32_t texel = format == D3DFMT_A8R8G8B8 ? 4 : format == D3DFMT_R5G6B5 ? 2 : 1;
    return uint64_t(w) * h * texel;
}

// Depends on the whole offset and not just its low byte. With a pattern that repeats every 256
// bytes, a copy taken 256 bytes too early or late would still look right.
uint8_t DeferredLevelByte(uint64_t at)
{
    return uint8_t((uint32_t(at) * 2654435761u) >> 24);
}

TEST(DeferredCommands, EveryTextureLevelHoldsItsOwnTexels)
{
    const DeferredLevelCase cases[] = {
        {"A8R8G8B8 16x8, 5 levels", D3DFMT_A8R8G8B8, 16, 8, 5, 5, false, 0},
        {"R5G6B5 12x6, sizes off the 16-byte step", D3DFMT_R5G6B5, 12, 6, 4, 4, false, 0},
        {"L8 8x4, one byte a texel", D3DFMT_L8, 8, 4, 4, 4, false, 0},
        {"A8R8G8B8 32x32, 6 held, 4 asked for", D3DFMT_A8R8G8B8, 32, 32, 6, 4, false, 0},
        {"DXT1 16x16, 5 levels down to 1x1", D3DFMT_DXT1, 16, 16, 5, 5, false, 0},
        {"DXT5 8x8, 4 held, 3 asked for", D3DFMT_DXT5, 8, 8, 4, 3, false, 0},
        {"cube A8R8G8B8 edge 8, 3 levels", D3DFMT_A8R8G8B8, 8, 8, 3, 3, true, 0},
        {"cube DXT1 edge 8, 2 levels", D3DFMT_DXT1, 8, 8, 2, 2, true, 0},
        {"A8R8G8B8 8x8 cut inside level 1", D3DFMT_A8R8G8B8, 8, 8, 3, 3, false, 256 + 20},
    };
    for (const DeferredLevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        DeferredDeviceRig rig;
        // Where each level of each face starts in the data, laid out independently of the executor.
        const uint32_t faces = c.cube ? 6 : 1;
        std::vector<std::vector<uint64_t>> starts(faces);
        uint64_t at = 0;
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t level = 0; level < c.held; ++level) {
                // Records the start before adding the level's padded size. For the 12x6 R5G6B5
                // case, level 0 is 144 bytes and already on a step, while level 1 is 6 * 3 * 2 =
                // 36 and pads to 48, so level 2 starts at 192.
                starts[face].push_back(at);
                at += (DeferredLevelBytes(c.format, std::max(1u, c.width >> level), std::max(1u, c.height >> level)) +
                       15) / 16 * 16;
            }
            // Applied after the last level of a face. The A8R8G8B8 cube has 256 + 64 + 16 = 336
            // bytes a face, so the next face starts at 384.
            if (c.cube)
                at = (at + 127) / 128 * 128;
        }
        // The starts are worked out for the full chain and only the buffer is shortened, so a
        // start can lie beyond its end.
        const uint64_t size = c.cutTo != 0 ? c.cutTo : at;
        std::vector<uint8_t> data(size);
        for (uint64_t i = 0; i < size; ++i)
            data[i] = DeferredLevelByte(i);
        eTextureSource source;
        source.width = c.width;
        source.height = c.height;
        source.levels = c.held;
        source.format = c.format;
        source.cube = c.cube;
        source.data = data.data();
        source.dataSize = uint32_t(size);
        eCreateTexture(&source, c.mipCount, false);
        eDrainDeferredCommands();
        ASSERT_NE(c.cube ? static_cast<void*>(source.cubeTexture) : static_cast<void*>(source.texture), nullptr);
        // For the 32x32 case with 6 held and 4 asked for this is 2: texture level 0 is compared
        // with data level 2, which is 8x8.
        const uint32_t skip = c.held - c.mipCount;
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t level = 0; level < c.mipCount; ++level) {
                const uint32_t dataLevel = level + skip;
                const uint32_t w = std::max(1u, c.width >> dataLevel), h = std::max(1u, c.height >> dataLevel);
                const uint64_t bytes = DeferredLevelBytes(c.format, w, h);
                D3DLOCKED_RECT locked;
                HRESULT hr = c.cube ? source.cubeTexture->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr,
                                                                   D3DLOCK_READONLY)
                                    : source.texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
                ASSERT_EQ(hr, D3D_OK) << "face " << face << " level " << level;
                // Reads the level as one unbroken run and ignores the pitch, so this relies on the
                // null device packing its rows without gaps.
                const auto* texels = static_cast<const uint8_t*>(locked.pBits);
                // Mismatches are counted and reported once for each level; a check on every byte
                // could print thousands of lines.
                uint64_t wrong = 0;
                for (uint64_t i = 0; i < bytes; ++i) {
                    const uint64_t from = starts[face][dataLevel] + i;
                    // Bytes past the end of the data must be zero. In the cut case level 1 starts
                    // at 256 and needs 64 bytes: 20 come from the data and 44 are zero, and level
                    // 2 is wholly zero.
                    const uint8_t want = from < size ? DeferredLevelByte(from) : 0;
                    wrong += texels[i] != want;
                }
                EXPECT_EQ(wrong, 0u) << "face " << face << " level " << level << " (" << w << "x" << h << ")";
                if (c.cube)
                    source.cubeTexture->UnlockRect(D3DCUBEMAP_FACES(face), level);
                else
                    source.texture->UnlockRect(level);
            }
        }
        if (c.cube)
            source.cubeTexture->Release();
        else
            source.texture->Release();
    }
}

TEST(DeferredCommands, ARawIndexBufferRefusedInVideoMemoryIsMadeInSystemMemory)
{
    // The default pool is refused in both rows; refuseSystem also closes the fallback, so no
    // buffer can be made at all.
    struct Case {
        bool refuseSystem;
        bool made;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        DeferredDeviceRig rig;
        NullControl(gD3DDevice)->SetCreateFilter([c](const NullCreateRequest& r) -> HRESULT {
            if (r.type != D3DRTYPE_INDEXBUFFER)
                return D3D_OK;
            return r.pool == D3DPOOL_DEFAULT || c.refuseSystem ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
        });
        IDirect3DIndexBuffer9* buffer = nullptr;
        std::atomic<int32_t> pending{1};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        eCreateRawIndexBuffer(&buffer, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, sizeof indices, indices, &pending);
        eDrainDeferredCommands();
        EXPECT_EQ(pending.load(), 0) << "the counter counts down in every case";
        EXPECT_EQ(buffer != nullptr, c.made);
        if (buffer != nullptr) {
            EXPECT_EQ(buffer->GetPool(), D3DPOOL_SYSTEMMEM);
            // The release is a command too, so a second drain is needed before the rig checks for
            // errors and releases the device.
            eReleaseRawIndexBuffer(buffer);
            eDrainDeferredCommands();
        }
    }
}

TEST(DeferredCommands, VolumeAndCubeTexturesFromDdsFilesInMemory)
{
    DeferredDeviceRig rig;
    DdsWriteDesc volume;
    volume.kind = DdsKind::Volume;
    volume.format = D3DFMT_A8R8G8B8;
    volume.width = volume.height = volume.depth = 4;
    volume.levels = 1;
    std::vector<uint8_t> pixels(DdsDataBytes(volume), 0x5A);
    const std::vector<uint8_t> volumeFile = WriteDds(volume, pixels.data());
    // Copies the volume's format and size, so kind and depth have to be changed: a cube has faces,
    // not slices.
    DdsWriteDesc cube = volume;
    cube.kind = DdsKind::Cube;
    cube.depth = 1;
    pixels.assign(DdsDataBytes(cube), 0x33);
    const std::vector<uint8_t> cubeFile = WriteDds(cube, pixels.data());
    IDirect3DVolumeTexture9* volumeTexture = nullptr;
    IDirect3DCubeTexture9* cubeTexture = nullptr;
    IDirect3DCubeTexture9* refused = nullptr;
    // Nothing is parsed yet. The file vectors and the three output pointers stay in scope until
    // the drain, when the outputs are written.
    eCreateVolumeTextureFromDDS(&volumeTexture, volumeFile.data(), uint32_t(volumeFile.size()));
    eCreateCubeTextureFromDDS(&cubeTexture, cubeFile.data(), uint32_t(cubeFile.size()));
    // A volume file is no cube: refused, nothing made.
    eCreateCubeTextureFromDDS(&refused, volumeFile.data(), uint32_t(volumeFile.size()));
    EXPECT_EQ(volumeTexture, nullptr);
    eDrainDeferredCommands();
    ASSERT_NE(volumeTexture, nullptr);
    ASSERT_NE(cubeTexture, nullptr);
    EXPECT_EQ(refused, nullptr);
    D3DVOLUME_DESC desc;
    volumeTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Depth, 4u);
    volumeTexture->Release();
    cubeTexture->Release();
}

TEST(DeferredCommands, TheShadowMeshCommandCarriesACopyOfItsParameters)
{
    // Static because the callback below captures nothing: a lambda without captures can reach
    // statics but not locals.
    static uint8_t sSeen[60];
    static void* sMesh = nullptr;
    uint8_t parameters[60];
    for (int i = 0; i < 60; ++i)
        parameters[i] = uint8_t(i + 1);
    int mesh = 0;
    eQueueShadowMeshBuild(&mesh, parameters, [](void* m, const uint8_t* p) {
        sMesh = m;
        std::memcpy(sSeen, p, 60);
    });
    std::memset(parameters, 0, sizeof parameters); // the caller's copy may change at once
    eDrainDeferredCommands();
    EXPECT_EQ(sMesh, &mesh);
    // The first and last bytes are 1 and 60, the values from before the caller's array was zeroed,
    // so the whole 60 bytes were copied when the command was queued.
    EXPECT_EQ(sSeen[0], 1);
    EXPECT_EQ(sSeen[59], 60);
}

TEST(DeferredCommands, TheReadyCommandSetsTheRenderEngineReadyFlag)
{
    // The flag is global and may have been left set, so it is cleared first; otherwise the check
    // before the drain would prove nothing. It is cleared again at the end for later tests.
    eResetRenderEngineReady();
    eSetRenderEngineReady(1);
    EXPECT_FALSE(eIsRenderEngineReady());
    eDrainDeferredCommands();
    EXPECT_TRUE(eIsRenderEngineReady());
    eResetRenderEngineReady();
}

} // namespace
