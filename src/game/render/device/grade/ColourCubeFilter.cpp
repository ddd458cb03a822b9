/*
 * Loads ten named 32x32x32 colour cubes from textures, keeps them in CPU memory as packed 3-byte
 * texels, and offers one volume texture for the grade: a slot's own or a weighted blend of
 * several. LoadAll drives a chain in which OnCubeLoaded stores one slot and requests the next; the
 * last slot creates the blend job. CreateTextures copies the cubes to the device, so it has to
 * follow LoadAll. Blend then sets the selection and, for several entries, writes the blend target,
 * and CurrentCubeTexture returns the outcome. The request callbacks and the blend data are
 * file-wide, so blends must not overlap, even from different filter objects.
 */
#include "game/render/device/grade/ColourCubeFilter.h"

#include "game/render/device/grade/ColourCubeKernels.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eTextures.h"
#include "host/DebugOutput.h"
#include "host/d3d9/D3DX9.h"
#include "packages/jobs/Manager.h"

#include <algorithm>
#include <xmmintrin.h>
#include <atomic>
#include <functional>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace host::d3d9;

namespace {

// The position is the slot number, the index into mNameHashes and the bit in mMissing, so the
// order matters: OnCubeLoaded stores 0 to 8 in mCubes and sends 9 to LoadPauseCube.
const char* const kSlotNames[kColourCubeSlots] = {"FILTER0",       "TRANSFORMERS", "GONEIN60SECONDS", "BOYSINTHEHOOD",
                                                  "INTHEZONE",     "COPINTRO",     "LEVELUP",         "WHITEOVERLAY",
                                                  "FECUBE",        "PAUSETREATMENT"};

// The default texture requests: a request completes at the next service, through the texture
// lookup by hash.
struct PendingRequest {
    void (*callback)(void*) = nullptr;
    void* context = nullptr;
};
// Holds one request: a second DefaultRequest before the next service replaces the first.
PendingRequest gPending;

void DefaultRequest(uint32_t, void (*callback)(void*), void* context)
{
    gPending.callback = callback;
    gPending.context = context;
}
void DefaultRelease(uint32_t) {}
void DefaultService()
{
    PendingRequest p = gPending;
    // Cleared before the callback runs, because OnCubeLoaded requests the next slot from inside
    // it; clearing afterwards would erase that new request and stop the chain.
    gPending = PendingRequest{};
    if (p.callback)
        p.callback(p.context);
}

eCubeTextureRequests gRequests{&DefaultRequest, &DefaultRelease, &DefaultService};

void CubeMessage(const char* text)
{
    // Longer text is cut to fit by snprintf, which can also drop the line's closing newline.
    char line[400];
    std::snprintf(line, sizeof line, "ColourCubeFilter: %s\n", text);
    host::DebugOutput(line);
}

// The blend job's entry: word 1 is the data block.
std::atomic<size_t> gLastBlendThread{0};

void BlendJobEntry(uintptr_t, uintptr_t data, uintptr_t, uintptr_t)
{
    // A hash of the running thread's id, so a caller of LastBlendThread can compare it with its
    // own; it stays 0 until the first blend runs.
    gLastBlendThread.store(std::hash<std::thread::id>()(std::this_thread::get_id()));
    ColourCubeBlendRun(*reinterpret_cast<const ColourCubeBlendData*>(data));
}

struct FillContext {
    const uint8_t* cube;
};

// D3DX calls this for each texel of the volume. Coordinates run from 0 to 1, so 0.5 becomes index
// 16, and 1.0 would give 32, which the clamp brings back to 31.
void FillTexel(D3DXVECTOR4* out, const D3DXVECTOR3* uvw, const D3DXVECTOR3*, void* data)
{
    const uint8_t* cube = static_cast<FillContext*>(data)->cube;
    auto index = [](float c) {
        int i = int(c * float(kColourCubeEdge));
        return std::clamp(i, 0, kColourCubeEdge - 1);
    };
    const int x = index(uvw->x), y = index(uvw->y), z = index(uvw->z);
    // Texels are packed with x fastest, then y, then z: (1, 2, 3) is texel 3 * 1024 + 2 * 32 + 1 =
    // 3137, at byte 9411. Bytes are stored blue first, so byte 2 becomes the red output.
    const uint8_t* t = cube + 3 * (z * 1024 + y * 32 + x);
    out->x = float(t[2]) / 255.0f;
    out->y = float(t[1]) / 255.0f;
    out->z = float(t[0]) / 255.0f;
    out->w = 1.0f;
}

// One level in the managed pool, which lets Blend lock the texture directly. The result is null
// without a device or when creation fails, and the callers go on without that texture.
IDirect3DVolumeTexture9* CreateCubeVolume()
{
    if (!gD3DDevice)
        return nullptr;
    IDirect3DVolumeTexture9* t = nullptr;
    if (FAILED(gD3DDevice->CreateVolumeTexture(kColourCubeEdge, kColourCubeEdge, kColourCubeEdge, 1, 0, D3DFMT_A8R8G8B8,
                                               D3DPOOL_MANAGED, &t)))
        return nullptr;
    return t;
}

} // namespace

const char* ColourCubeSlotName(int slot)
{
    return slot >= 0 && slot < kColourCubeSlots ? kSlotNames[slot] : "";
}

void eSetCubeTextureRequests(const eCubeTextureRequests& requests)
{
    // Null members fall back one by one. DefaultService completes only what DefaultRequest stored,
    // so a replaced request function needs its own service unless it calls back by itself.
    gRequests = requests;
    if (!gRequests.request)
        gRequests.request = &DefaultRequest;
    if (!gRequests.release)
        gRequests.release = &DefaultRelease;
    if (!gRequests.service)
        gRequests.service = &DefaultService;
}

// ---- kernel and job ----

void ColourCubeKernel(uint8_t* destination, const uint8_t* const* sources, const float* weights, int k)
{
    // Nothing is written for a source count outside 2 to 6; the local arrays hold six sources at
    // most.
    if (k < 2 || k > 6)
        return;
    // The vector kernels take one weight vector per source and 16-byte aligned blocks; blocks that
    // are not aligned go through aligned copies.
    alignas(16) float lanes[6][4];
    alignas(16) uint8_t copies[6][48];
    // One call handles 16 texels: 48 bytes read from each source (3 per texel) and 64 bytes
    // written (4 per texel).
    alignas(16) uint8_t out[64];
    const float* w[6];
    const uint8_t* s[6];
    for (int i = 0; i < k; ++i) {
        for (float& lane : lanes[i])
            lane = weights[i];
        w[i] = lanes[i];
        s[i] = sources[i];
        if (reinterpret_cast<uintptr_t>(s[i]) & 15) {
            std::memcpy(copies[i], s[i], 48);
            s[i] = copies[i];
        }
    }
    const bool aligned = (reinterpret_cast<uintptr_t>(destination) & 15) == 0;
    ColourCubeBlendVector(aligned ? destination : out, s, w, k);
    if (!aligned)
        std::memcpy(destination, out, 64);
}

// Checks everything before the first write, so bad data leaves the destination untouched. A count
// of 0 or 1 also ends here.
void ColourCubeBlendRun(const ColourCubeBlendData& data)
{
    const int k = data.count;
    if (k < 2 || k > 6 || data.destination == nullptr || data.edge != kColourCubeEdge)
        return;
    for (int s = 0; s < k; ++s)
        if (data.sources[s] == nullptr)
            return;
    const uint8_t* src[6];
    for (int s = 0; s < k; ++s)
        src[s] = data.sources[s];
    uint8_t* slice = data.destination;
    // The destination moves by the locked box's pitches, which may include padding, while the
    // sources are packed and simply run on. A row is two groups of 16 texels, 128 bytes written
    // and 96 read per source, so a full pass reads 32 * 32 * 96 = 98304 bytes of each cube.
    for (int z = 0; z < kColourCubeEdge; ++z, slice += data.slicePitch) {
        uint8_t* row = slice;
        for (int y = 0; y < kColourCubeEdge; ++y, row += data.rowPitch) {
            uint8_t* d = row;
            for (int group = 0; group < kColourCubeEdge / 16; ++group) {
                ColourCubeKernel(d, src, data.weights, k);
                d += 64;
                for (int s = 0; s < k; ++s)
                    src[s] += 48;
            }
        }
    }
}

// ---- ColourCubeFilter ----

ColourCubeFilter::ColourCubeFilter()
{
    for (int i = 0; i < kColourCubeSlots; ++i)
        mNameHashes[i] = bStringHash(kSlotNames[i]);
}

ColourCubeFilter::~ColourCubeFilter()
{
    for (uint8_t*& cube : mCubes) {
        FreeCube(cube);
        cube = nullptr;
    }
    FreeCube(mPristineZone);
    mPristineZone = nullptr;
}

uint8_t* ColourCubeFilter::AllocateCube()
{
    // Memory from here has to go back through FreeCube, which uses std::free to match
    // aligned_alloc. The result can be null.
    return static_cast<uint8_t*>(std::aligned_alloc(kColourCubeAlignment, kColourCubeBytes));
}

void ColourCubeFilter::FreeCube(uint8_t* cube)
{
    std::free(cube);
}

// Runs once per completed request and takes the slot from mLoadCursor, not from the request, so
// requests must complete in order, one at a time.
void ColourCubeFilter::OnCubeLoaded(void* context)
{
    auto* f = static_cast<ColourCubeFilter*>(context);
    const int k = f->mLoadCursor;
    if (k < 0 || k >= kColourCubeSlots)
        return;
    eTextureInfo* texture = eFindTextureInfo(f->mNameHashes[k]);
    bool missing = false;
    if (k <= 8) {
        // Freeing the earlier cube first lets LoadAll start again from slot 0 after an unfinished
        // load without leaking.
        FreeCube(f->mCubes[k]);
        f->mCubes[k] = f->LoadCube(texture);
        missing = f->mCubes[k] == nullptr;
    } else {
        f->LoadPauseCube(texture);
        missing = f->mPauseMissing != 0;
    }
    if (k == kColourCubeZoneSlot) {
        // A second, separate copy of this cube, which Tint reads as its source, so tinting the
        // slot itself never alters it.
        FreeCube(f->mPristineZone);
        f->mPristineZone = f->LoadCube(eFindTextureInfo(bStringHash("INTHEZONE")));
    }
    if (missing)
        f->mMissing |= 1u << k;
    // Released only after the texels are copied out, since the texture need not stay loaded after
    // this.
    gRequests.release(f->mNameHashes[k]);
    // Advanced before the next request, so a request function that calls back at once already
    // finds the new slot.
    f->mLoadCursor = k + 1;
    if (f->mLoadCursor < kColourCubeSlots) {
        gRequests.request(f->mNameHashes[f->mLoadCursor], &ColourCubeFilter::OnCubeLoaded, f);
    } else {
        f->CreateBlendJob();
        // Set even when cubes are missing: loading is then finished, later LoadAll calls return at
        // once, and the empty slots remain null.
        f->mLoaded = 1;
        if (f->mMissing != 0 && !eHasTextureLookup()) {
            // Without a texture lookup no cube can be found: that is not a fault of the content.
            CubeMessage("no texture packs are readable yet; the colour grade runs without its cubes");
        } else if (f->mMissing != 0) {
            std::string names;
            for (int i = 0; i < kColourCubeSlots; ++i)
                if (f->mMissing & (1u << i))
                    names += std::string(names.empty() ? "" : ", ") + kSlotNames[i];
            CubeMessage(("missing or not a 32x32x32 cube, their slots stay empty: " + names).c_str());
        }
    }
}

void ColourCubeFilter::LoadAll()
{
    if (mLoaded)
        return;
    mLoadCursor = 0;
    mMissing = 0;
    gRequests.request(mNameHashes[0], &ColourCubeFilter::OnCubeLoaded, this);
    // Each service completes at most one request; a request that never completes ends the wait
    // after a bounded number of services.
    for (int i = 0; i < 100000 && !mLoaded; ++i)
        gRequests.service();
    if (!mLoaded)
        CubeMessage("the cube textures did not finish loading");
}

// Rewrites the slot's CPU cube from the pristine copy, so repeated tints do not add up. The slot's
// volume texture changes only when FillCubeVolume copies the cube again.
void ColourCubeFilter::Tint(int slot, const float colour[3])
{
    if (!mLoaded || slot < 0 || slot >= kColourCubeBlendSlots || !mCubes[slot] || !mPristineZone)
        return;
    const uint8_t* source = mPristineZone;
    uint8_t* target = mCubes[slot];
    for (size_t i = 0; i < kColourCubeBytes; ++i) {
        const float a = float(source[i]) / 255.0f;
        const float b = colour[i % 3];
        // Dark source values are multiplied and bright ones screened; a colour of 0.5 keeps the
        // source, apart from rounding down. With colour 0.25, byte 101 gives 50.5, stored as 50,
        // and byte 128 gives about 0.253, stored as 64.
        float r = a > 0.5f ? 2.0f * (a + b - a * b) - 1.0f : 2.0f * a * b;
        r = std::clamp(r, 0.0f, 1.0f);
        target[i] = uint8_t(r * 255.0f);
    }
}

// ---- ColourCubeFilterPC ----

namespace {
// Outlives the Blend call because the job receives a pointer to it; LastBlendData also reads it
// afterwards.
ColourCubeBlendData gBlendData;
}

ColourCubeFilterPC::~ColourCubeFilterPC()
{
    ReleaseTextures();
    for (IDirect3DVolumeTexture9*& t : mSlotTextures)
        SafeRelease(t);
    FreeCube(mPauseCube);
    mPauseCube = nullptr;
    delete static_cast<Qv::Jobs::Job*>(mJob);
    mJob = nullptr;
}

// Returns a new cube that the caller owns, or null when the texture is absent, not 32-bit, or has
// fewer than 32768 texels. A larger texture is accepted and its first 32768 texels are used.
uint8_t* ColourCubeFilterPC::LoadCube(eTextureInfo* texture)
{
    if (texture == nullptr)
        return nullptr;
    const size_t need = size_t(kColourCubeTexels) * 4;
    if (texture->formatCode != kTextureFormat32Bit || int(texture->width) * int(texture->height) < kColourCubeTexels)
        return nullptr;
    const uint8_t* pixels = texture->pixels;
    bool locked = false;
    if (pixels != nullptr) {
        if (texture->pixelBytes < need)
            return nullptr;
    } else {
        // Without a CPU copy of the pixels the texture is locked instead, and the lock is undone
        // below even when the cube could not be allocated.
        pixels = texture->LockPixels();
        locked = pixels != nullptr;
        if (!pixels)
            return nullptr;
    }
    uint8_t* cube = AllocateCube();
    if (cube) {
        // The image is read as one run of 4-byte texels and the fourth byte is dropped; texel i of
        // the image is texel i of the cube.
        for (int i = 0; i < kColourCubeTexels; ++i) {
            cube[i * 3 + 0] = pixels[i * 4 + 0];
            cube[i * 3 + 1] = pixels[i * 4 + 1];
            cube[i * 3 + 2] = pixels[i * 4 + 2];
        }
    }
    if (locked)
        texture->UnlockPixels();
    return cube;
}

void ColourCubeFilterPC::LoadPauseCube(eTextureInfo* texture)
{
    FreeCube(mPauseCube);
    mPauseCube = LoadCube(texture);
    mPauseMissing = mPauseCube == nullptr ? 1 : 0;
}

void ColourCubeFilterPC::CreateBlendJob()
{
    if (mJob)
        return;
    auto* job = new Qv::Jobs::Job("ColourCubeBlend", &BlendJobEntry);
    mJob = job;
    for (float& w : gBlendData.weights)
        w = 0.0f;
}

// The fill finishes before D3DX returns, so the context can live on the stack.
bool FillCubeVolume(IDirect3DVolumeTexture9* texture, const uint8_t* cube)
{
    if (!texture || !cube)
        return false;
    FillContext context{cube};
    return SUCCEEDED(D3DXFillVolumeTexture(texture, &FillTexel, &context));
}

// Can be called again: existing textures are kept and the slots are refilled from their CPU cubes.
// A slot without a cube still gets a texture, but nothing is copied into it.
void ColourCubeFilterPC::CreateTextures()
{
    if (!mBlendTarget)
        mBlendTarget = CreateCubeVolume();
    for (int i = 0; i < kColourCubeBlendSlots; ++i) {
        if (!mSlotTextures[i])
            mSlotTextures[i] = CreateCubeVolume();
        if (mSlotTextures[i] && mCubes[i])
            FillCubeVolume(mSlotTextures[i], mCubes[i]);
    }
    if (!mPauseTexture)
        mPauseTexture = CreateCubeVolume();
    if (mPauseTexture && mPauseCube)
        FillCubeVolume(mPauseTexture, mPauseCube);
    FreeCube(mPauseCube);
    mPauseCube = nullptr;
}

void ColourCubeFilterPC::ReleaseTextures()
{
    SafeRelease(mBlendTarget);
    SafeRelease(mPauseTexture);
}

// Also drops the slot textures, which ReleaseTextures keeps. The CPU cubes in mCubes stay, so
// CreateTextures can fill the slots again.
void ColourCubeFilterPC::ReleaseDeviceTextures()
{
    ReleaseTextures();
    for (IDirect3DVolumeTexture9*& t : mSlotTextures)
        SafeRelease(t);
}

// May be null, for example when a blend is selected but the blend target was not created.
IDirect3DVolumeTexture9* ColourCubeFilterPC::CurrentCubeTexture() const
{
    if (mSelection == kColourCubeSelectBlend)
        return mBlendTarget;
    return SlotTexture(mSelection);
}

const ColourCubeBlendData& ColourCubeFilterPC::LastBlendData() const
{
    return gBlendData;
}

void ColourCubeFilterPC::Blend(const ColourCubeBlendEntry* entries, int count)
{
    // A single entry needs no blending: its slot is selected whatever its weight, and the blend
    // target is left alone.
    if (count == 1 && entries != nullptr) {
        mSelection = entries[0].slot;
        return;
    }
    mSelection = kColourCubeSelectBlend;
    if (!mBlendTarget)
        return;
    D3DLOCKED_BOX box;
    if (FAILED(mBlendTarget->LockBox(0, &box, nullptr, 0)))
        return;
    // Stage up to five entries; a slot outside 0..8 or without a cube has nothing to give.
    const int n = std::min(count < 0 ? 0 : count, kColourCubeMaxBlend);
    int k = 0;
    const uint8_t* sources[kColourCubeMaxBlend] = {};
    float weights[kColourCubeMaxBlend] = {};
    int slots[kColourCubeMaxBlend] = {};
    for (int i = 0; i < n && entries != nullptr; ++i) {
        const uint8_t* cube = Cube(entries[i].slot);
        if (!cube)
            continue;
        // Usable entries are packed to the front, so sources, weights and slots share the index k,
        // which can differ from i.
        sources[k] = cube;
        weights[k] = entries[i].weight;
        slots[k] = entries[i].slot;
        ++k;
    }
    float sum = 0.0f;
    for (int i = 0; i < k; ++i)
        sum += weights[i];
    // Written as a negated test so that a NaN sum is caught too. With k at 0 the code below still
    // runs, but ColourCubeBlendRun returns before writing.
    if (!(sum > 0.0f))
        k = 0; // weights that do not sum to a positive value blend nothing
    if (k == 1) {
        // One usable cube: select its texture, as a single entry does.
        mBlendTarget->UnlockBox(0);
        mSelection = slots[0];
        return;
    }
    ColourCubeBlendData& data = gBlendData;
    data = ColourCubeBlendData{};
    data.destination = static_cast<uint8_t*>(box.pBits);
    data.rowPitch = box.RowPitch;
    data.slicePitch = box.SlicePitch;
    data.count = k;
    data.edge = kColourCubeEdge;
    for (int i = 0; i < k; ++i) {
        // Scales the weights to a sum of 1 over the usable entries, so a skipped entry does not
        // darken the result: 3 and 1 become 0.75 and 0.25.
        data.weights[i] = weights[i] / sum;
        data.sources[i] = sources[i];
    }
    auto* job = static_cast<Qv::Jobs::Job*>(mJob);
    Qv::Jobs::Manager& manager = mManager != nullptr ? *mManager : Qv::Jobs::Manager::Instance();
    if (job && manager.GetBackend()) {
        job->SetData(&data, 256);
        manager.RunOne(*job);
        // The job writes into the locked box and reads gBlendData, so it must finish before the
        // unlock below and before another Blend refills the data.
        job->Wait();
        ++mJobBlends;
    } else {
        // No job threads (or no job yet): the same work here.
        BlendJobEntry(0, reinterpret_cast<uintptr_t>(&data), 256, 0);
    }
    mBlendTarget->UnlockBox(0);
}

size_t ColourCubeFilterPC::LastBlendThread()
{
    return gLastBlendThread.load();
}

ColourCubeFilterPC& eGetColourCubeFilter()
{
    // Created on first use and never deleted, so its destructor does not run at program exit;
    // device textures have to be released by an explicit call.
    static ColourCubeFilterPC* filter = new ColourCubeFilterPC();
    return *filter;
}
