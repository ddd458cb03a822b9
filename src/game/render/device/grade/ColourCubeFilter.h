#pragma once
// The colour-cube filter: ten named colour cubes (3-D look-up tables of 32 x 32 x 32 colours) kept
// in system memory and, on the PC, as volume textures; a weighted blend of up to five cubes into
// one volume texture, run as a job of the job manager; and an overlay tint of one cube.
//
// Cube buffers: 32 x 32 x 32 texels of 3 bytes (blue, green, red), x fastest, then y, then z:
// texel (x, y, z) at 3 x (z x 1024 + y x 32 + x), 98,304 bytes, 8,192-byte aligned. A cube ships as
// an ordinary texture whose level 0 holds the 32,768 texels as consecutive A8R8G8B8 texels.
#include "host/d3d9/D3D9.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct eTextureInfo;
namespace Qv::Jobs {
class Manager;
}

constexpr int kColourCubeEdge = 32;
constexpr int kColourCubeTexels = kColourCubeEdge * kColourCubeEdge * kColourCubeEdge;
constexpr size_t kColourCubeBytes = size_t(kColourCubeTexels) * 3;
constexpr size_t kColourCubeAlignment = 8192;
constexpr int kColourCubeSlots = 10;      // slots 0..8 blendable, 9 the pause-menu cube
constexpr int kColourCubeBlendSlots = 9;
constexpr int kColourCubePauseSlot = 9;
constexpr int kColourCubeZoneSlot = 4;    // "INTHEZONE", tinted at run time
constexpr int kColourCubeMaxBlend = 5;
constexpr int kColourCubeSelectBlend = 9; // the selection that names the blend target

// The slot's texture name ("FILTER0" ... "PAUSETREATMENT").
const char* ColourCubeSlotName(int slot);

struct ColourCubeBlendEntry {
    int slot = 0;       // 0..8
    float weight = 0.0f;
};

// The blend job's data block: edge, source count, destination pitches and pointer, up to six
// sources and their normalised weights.
struct ColourCubeBlendData {
    int edge = kColourCubeEdge;
    int count = 0;
    int rowPitch = 0;
    int slicePitch = 0;
    uint8_t* destination = nullptr;
    const uint8_t* sources[6] = {};
    float weights[6] = {};
};

// The kernel of k sources (2..6): 16 destination texels of 4 bytes from 16 texels of 3 bytes of
// each source through the vector blend kernels (ColourCubeKernels.h: the round-to-nearest-even,
// saturated weighted sum; the fourth bytes as the kernels lay them out). Any alignment.
void ColourCubeKernel(uint8_t* destination, const uint8_t* const* sources, const float* weights, int k);
// The blend job's work on a data block: for k = 2..6 every slice, row and group of 16 texels
// through the kernel; other counts write nothing.
void ColourCubeBlendRun(const ColourCubeBlendData& data);

class ColourCubeFilter {
public:
    ColourCubeFilter();
    virtual ~ColourCubeFilter();
    ColourCubeFilter(const ColourCubeFilter&) = delete;
    ColourCubeFilter& operator=(const ColourCubeFilter&) = delete;

    // A new cube buffer copied from the texture (null when the texture is missing or does not hold
    // 32,768 32-bit texels; the slot then stays empty and a message says so).
    virtual uint8_t* LoadCube(eTextureInfo* texture) = 0;
    virtual void LoadPauseCube(eTextureInfo* texture) = 0;

    // Completion of the texture request of the current slot: loads it, releases the texture's
    // reference, then requests the next slot or, after slot 9, makes the blend job and sets the
    // loaded flag.
    static void OnCubeLoaded(void* filter);
    // The boot's loading chain: cursor 0, the first request, then servicing until loaded.
    void LoadAll();

    // Rewrites the slot's cube from the pristine "INTHEZONE" copy with an overlay tint by the
    // colour (three floats in 0..1). Nothing before loading has finished.
    void Tint(int slot, const float colour[3]);

    bool IsLoaded() const { return mLoaded != 0; }
    const uint8_t* Cube(int slot) const { return slot >= 0 && slot < kColourCubeBlendSlots ? mCubes[slot] : nullptr; }
    uint8_t* MutableCube(int slot) { return slot >= 0 && slot < kColourCubeBlendSlots ? mCubes[slot] : nullptr; }
    const uint8_t* PristineZoneCube() const { return mPristineZone; }
    uint32_t NameHash(int slot) const { return slot >= 0 && slot < kColourCubeSlots ? mNameHashes[slot] : 0; }
    int LoadCursor() const { return mLoadCursor; }
    // Slots whose texture was missing or unusable during loading.
    uint32_t MissingCubes() const { return uint32_t(__builtin_popcount(mMissing)); }

    // Cube buffer memory (8,192-byte aligned).
    static uint8_t* AllocateCube();
    static void FreeCube(uint8_t* cube);

protected:
    virtual void CreateBlendJob() = 0;

    uint8_t* mCubes[kColourCubeBlendSlots] = {};
    int mLoadCursor = 0;
    uint8_t* mPristineZone = nullptr;
    uint32_t mNameHashes[kColourCubeSlots] = {};
    uint8_t mLoaded = 0;
    uint32_t mMissing = 0;
    uint8_t mPauseMissing = 0; // set by LoadPauseCube
};

class ColourCubeFilterPC final : public ColourCubeFilter {
public:
    ColourCubeFilterPC() = default;
    ~ColourCubeFilterPC() override;

    uint8_t* LoadCube(eTextureInfo* texture) override;
    void LoadPauseCube(eTextureInfo* texture) override;

    // Render thread, after loading: the blend target, a texture per slot filled from its buffer and
    // the pause cube texture (whose buffer is then freed).
    void CreateTextures();
    // Releases the blend target and the pause cube texture (the device's shutdown).
    void ReleaseTextures();
    // The device's end: every texture of the filter (the slot textures too; the memory cubes stay).
    void ReleaseDeviceTextures();

    // Blends the entries (one entry: selects its slot; else up to five into the blend target on the
    // blend job and waits for it).
    void Blend(const ColourCubeBlendEntry* entries, int count);
    void Blend(const std::vector<ColourCubeBlendEntry>& entries) { Blend(entries.data(), int(entries.size())); }

    host::d3d9::IDirect3DVolumeTexture9* CurrentCubeTexture() const;
    host::d3d9::IDirect3DVolumeTexture9* PauseCubeTexture() const { return mPauseTexture; }
    host::d3d9::IDirect3DVolumeTexture9* BlendTarget() const { return mBlendTarget; }
    host::d3d9::IDirect3DVolumeTexture9* SlotTexture(int slot) const
    {
        return slot >= 0 && slot < kColourCubeBlendSlots ? mSlotTextures[slot] : nullptr;
    }
    int Selection() const { return mSelection; }
    const uint8_t* PauseCube() const { return mPauseCube; }
    // Blends that ran through the job (for the run's report).
    uint32_t JobBlends() const { return mJobBlends; }
    const ColourCubeBlendData& LastBlendData() const;
    // The job manager the blend job goes to (null: the program's manager). Without job threads
    // the blend runs on the caller's thread.
    void SetJobManager(Qv::Jobs::Manager* manager) { mManager = manager; }
    // The thread (std::hash of its id) that ran the last blend.
    static size_t LastBlendThread();

protected:
    void CreateBlendJob() override;

private:
    uint8_t* mPauseCube = nullptr;
    host::d3d9::IDirect3DVolumeTexture9* mBlendTarget = nullptr;
    host::d3d9::IDirect3DVolumeTexture9* mPauseTexture = nullptr;
    host::d3d9::IDirect3DVolumeTexture9* mSlotTextures[kColourCubeBlendSlots] = {};
    int mSelection = -1;
    void* mJob = nullptr;
    Qv::Jobs::Manager* mManager = nullptr;
    uint32_t mJobBlends = 0;
};

// Fills a 32^3 volume texture from a cube buffer: for each texel centre (u, v, w) the cube texel
// (trunc(u x 32), trunc(v x 32), trunc(w x 32)) with red = byte 2 / 255, green = byte 1 / 255,
// blue = byte 0 / 255. False when the fill fails.
bool FillCubeVolume(host::d3d9::IDirect3DVolumeTexture9* texture, const uint8_t* cube);

// The texture request of the cube loading (the texture streaming's request by name hash with a
// completion callback); the default completes at once. The release drops the request's reference.
struct eCubeTextureRequests {
    void (*request)(uint32_t nameHash, void (*callback)(void*), void* context) = nullptr;
    void (*release)(uint32_t nameHash) = nullptr;
    void (*service)() = nullptr;
};
void eSetCubeTextureRequests(const eCubeTextureRequests& requests);

// The render globals' filter ("Colour Cube Filter Plat"), made on first use.
ColourCubeFilterPC& eGetColourCubeFilter();
