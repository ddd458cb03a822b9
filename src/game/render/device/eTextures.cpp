/*
 * Creates, tracks, locks and releases the Direct3D textures behind eTextureInfo objects, and loads
 * the noise volume and cube textures from DDS chunks. CreateDeviceTexture checks the pixel data,
 * fills a source record, hands it to the render thread and lists the node as resident. Releasing
 * unlists the node and queues its texture, and ReleasePendingTextures empties that queue a few at
 * a time. A compression job locks two textures, lets an encoder read one and write the other, and
 * unlocks both from Poll. The resident list and the release queue take no lock of their own.
 */
#include "game/render/device/eTextures.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"
#include "host/d3d9/DdsReader.h"

#include <new>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

uint32_t gSpecialTextureHashes[3] = {0, 0, 0};
uint32_t gSpecialTextureHash4 = 0;
IDirect3DVolumeTexture9* gNoiseVolumeTexture = nullptr;
IDirect3DCubeTexture9* gCubeTextures[kCubeTextureSlots] = {};
eSpecialTextures gSpecialTextures;

namespace {

eTextureDeviceLimits gLimits;
eTextureNode gResidentHead; // circular: the head points to itself when empty
size_t gResidentCount = 0;
// Textures already detached from their nodes and counted as released, waiting for the actual
// release. Code that drains the queue must not count them again.
std::deque<IDirect3DTexture9*> gToRelease;
int gCubeCount = 0;
// What the run made and released (for the run's report; the lists are empty again after shutdown).
std::atomic<uint32_t> gTexturesMade{0};
std::atomic<uint32_t> gTexturesReleased{0};
std::atomic<uint32_t> gPeakResident{0};
std::atomic<uint32_t> gVolumeTexturesReleased{0};
std::atomic<uint32_t> gCubeTexturesReleased{0};

void CountTexture(std::atomic<uint32_t>& counter)
{
    // Relaxed order is enough because the counters are plain tallies; no other data is published
    // through them.
    counter.fetch_add(1, std::memory_order_relaxed);
}
eTextureInfo* (*gLookup)(uint32_t) = nullptr;
eBlockEncoderFactory gEncoderFactory = nullptr;
float gStamp = 0.0f;
bool gStamped = false;

void TextureMessage(const char* what, const char* name)
{
    char text[200];
    std::snprintf(text, sizeof text, "eTextures: %s (%s)\n", what, name ? name : "");
    host::DebugOutput(text);
}

void ResidentInit()
{
    if (!gResidentHead.next) {
        gResidentHead.next = &gResidentHead;
        gResidentHead.previous = &gResidentHead;
    }
}

void ResidentAppend(eTextureNode* n)
{
    ResidentInit();
    // The list is circular, so even the last node has a non-null next. A null next therefore means
    // the node is not listed.
    if (n->next)
        return; // already listed
    n->previous = gResidentHead.previous;
    n->next = &gResidentHead;
    gResidentHead.previous->next = n;
    gResidentHead.previous = n;
    ++gResidentCount;
    if (gResidentCount > gPeakResident.load(std::memory_order_relaxed))
        gPeakResident.store(uint32_t(gResidentCount), std::memory_order_relaxed);
}

void ResidentUnlink(eTextureNode* n)
{
    if (!n->next)
        return;
    n->previous->next = n->next;
    n->next->previous = n->previous;
    // Null links mark the node as unlisted, so a second unlink returns early and gResidentCount
    // drops only once.
    n->next = n->previous = nullptr;
    --gResidentCount;
}

void FreeExpandedPixels(uint8_t* data)
{
    bFree(data);
}

void HandOver()
{
    if (gLimits.handOver)
        gLimits.handOver();
    else
        eSyncRenderThread();
}

uint32_t AddressBits(uint8_t mode, int bitA, int bitB)
{
    // bitA wins when both bits are set. With bitA 2 and bitB 0, mode 0x1 gives 1, modes 0x4 and
    // 0x5 give 2, and mode 0x2 gives 3.
    if (mode & (1u << bitA))
        return 2;
    if (mode & (1u << bitB))
        return 1;
    return 3;
}

bool TextureNameStarts(const char* name, const char* prefix)
{
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Bytes of one level as the creation command reads it (rounded up to 16).
uint64_t TextureLevelBytes(D3DFORMAT format, int width, int height, int level)
{
    // A side that shifts down to 0 counts as 1: an 8x2 texture at level 2 is measured as 2x1.
    const uint32_t w = uint32_t(width >> level) ? uint32_t(width >> level) : 1u;
    const uint32_t h = uint32_t(height >> level) ? uint32_t(height >> level) : 1u;
    return (SurfaceBytes(format, w, h) + 15) & ~uint64_t(15);
}

} // namespace

eTextureNode::~eTextureNode()
{
    // Unlinking comes first so that the list keeps no pointer to a destroyed node. The texture
    // itself only joins the queue here.
    ResidentUnlink(this);
    if (texture) {
        gToRelease.push_back(texture);
        CountTexture(gTexturesReleased);
    }
    texture = nullptr;
}

// The steps run in order and later ones override earlier ones; bits that no step touches pass
// through from word. With word, alphaTest, flags, blendMode, addressMode and filter all 0 and an
// ordinary name, the word grows to 0x800002, then 0x800123 after the blend step, 0x80F123 after
// the address steps, and ends as 0x0B80F123.
uint32_t eDeriveTextureRenderFlags(const eTextureInfo& info, uint32_t word)
{
    word = info.alphaTest == 1 ? (word | 0x4u) : (word & ~0x4u);
    word &= ~(1u << 22);
    word |= 1u << 23;
    if (!(info.flags & 0x2) && !(word & 0x4))
        word |= 0x2u;
    // Between its mask and its OR value, each listed mode decides all of bits 4 to 11, so none of
    // those bits survives from an earlier mode. An unlisted value such as 4 only sets 0x8 and
    // keeps them.
    if (info.blendMode == 0) {
        word = (word & ~0xED8u) | 0x121u;
    } else {
        word |= 0x8u;
        switch (info.blendMode) {
        case 1: word = (word & ~0x9A0u) | 0x650u; break;
        case 2: word = (word & ~0xDA0u) | 0x420250u; break;
        case 3: word = (word & ~0xBE0u) | 0x410u; break;
        case 5: word = (word & ~0x780u) | 0x870u; break;
        case 6: word = (word & ~0xD80u) | 0x270u; break;
        default: break;
        }
    }
    word = (word & ~(3u << 12)) | (AddressBits(info.addressMode, 2, 0) << 12);
    word = (word & ~(3u << 14)) | (AddressBits(info.addressMode, 3, 1) << 14);
    word = (word & ~(3u << 19)) | (uint32_t(info.filter & 3) << 19);
    word &= ~(1u << 26);
    word |= (1u << 24) | (1u << 25) | (1u << 27);
    // The table entries start at 0, so without the first test a texture whose hash is 0 would
    // match an unset entry.
    const bool special = info.nameHash != 0 && (info.nameHash == gSpecialTextureHashes[0] ||
                                                info.nameHash == gSpecialTextureHashes[1] ||
                                                info.nameHash == gSpecialTextureHashes[2]);
    if (special) {
        word |= 1u << 21;
        word &= ~(0x2u | 0x8u);
        word |= 0x1u | 0x4u;
        word = info.nameHash == gSpecialTextureHash4 ? (word | (1u << 22)) : (word & ~(1u << 22));
        word = info.flags2 != 0 ? (word | (1u << 16)) : (word & ~(1u << 16));
    }
    // This comes last because blend mode 2 and the special case can both set bit 22.
    if (TextureNameStarts(info.name, "SFX_TRACKBARRIER"))
        word &= ~(1u << 22);
    return word;
}

void eSetTextureDeviceLimits(const eTextureDeviceLimits& limits)
{
    gLimits = limits;
}

int eTextureSkipLevels(const eTextureInfo& info, int16_t* width, int16_t* height)
{
    int s = gLimits.skipLevels ? gLimits.skipLevels(uint32_t(info.width), uint32_t(info.height)) : 0;
    const bool exempt = info.packTypeHash == 0x254D5C19u || TextureNameStarts(info.name, "ADS_");
    int16_t w = info.width, h = info.height;
    if (s > 0 && !exempt) {
        // At least one level must remain: with 2 levels a request to skip 3 becomes 1, and with a
        // single level it becomes 0.
        if (info.mipCount <= s)
            s = info.mipCount <= 1 ? 0 : info.mipCount - 1;
        if (s >= 1 && s <= 3) {
            w = int16_t(w / (1 << s));
            h = int16_t(h / (1 << s));
        }
    } else {
        s = 0;
    }
    // The width limit applies to exempt textures too. With a limit of 2048, a 4096x1024 texture
    // becomes 2048x512 and one more level is skipped. The w > 0 test ends the loop even for a
    // limit of 0.
    while (w > 0 && uint32_t(w) > gLimits.maxTextureWidth) {
        w = int16_t(w / 2);
        h = int16_t(h / 2);
        ++s;
    }
    *width = w;
    *height = h;
    return s;
}

int eTextureInfo::CreateDeviceTexture()
{
    if (!node)
        return 0;
    // Derived before the pixel check, so the node's flags follow the info even when there is
    // nothing to upload.
    node->renderFlags = eDeriveTextureRenderFlags(*this, node->renderFlags);
    if (node->texture)
        ReleaseDeviceTexture();
    if (!pixels)
        return 0;
    // eDeriveTextureRenderFlags sets bit 23 for every texture, so these exceptions can only clear
    // it afterwards.
    if (classHash == 0xC509D75Cu || classHash == 0x754F4DE0u || nameHash == 0x68BBEFF8u)
        node->renderFlags &= ~(1u << 23);

    // The levels must fit the data.
    if (width <= 0 || height <= 0 || mipCount < 1 || mipCount > 16) {
        TextureMessage("bad size or level count; not created", name);
        return 0;
    }
    // The limit of 16 levels keeps every shift here below 16. A 4x4 texture with 3 levels gives 16
    // + 4 + 1 = 21 pixels.
    uint64_t levelPixels = 0;
    for (int i = 0; i < mipCount; ++i)
        levelPixels += uint64_t(width >> i) * uint64_t(height >> i);
    if (node->deviceFormat == D3DFMT_P8) {
        // The source holds one index byte per pixel, so pixelBytes bounds the reads, while
        // totalPixels bounds the writes into the buffer allocated below.
        if (!palette || levelPixels > totalPixels || levelPixels > pixelBytes) {
            TextureMessage("palettised levels exceed the pixel data; not created", name);
            return 0;
        }
        auto* out = static_cast<uint32_t*>(bMalloc(size_t(totalPixels) * 4, 0, 0));
        if (!out) {
            TextureMessage("no memory to expand a palettised texture", name);
            return 0;
        }
        size_t at = 0;
        for (int i = 0; i < mipCount; ++i) {
            const size_t n = size_t(width >> i) * size_t(height >> i);
            for (size_t k = 0; k < n; ++k, ++at)
                out[at] = palette[pixels[at]];
        }
        // Pointer, size and both formats change together because the source record below is built
        // from them. The index data that pixels pointed to is not freed here.
        pixels = reinterpret_cast<uint8_t*>(out);
        pixelBytes = size_t(totalPixels) * 4;
        formatCode = kTextureFormat32Bit;
        node->deviceFormat = D3DFMT_A8R8G8B8;
        expanded = true;
    } else {
        uint64_t need = 0;
        for (int i = 0; i < mipCount; ++i)
            need += TextureLevelBytes(node->deviceFormat, width, height, i);
        // A total of 0 is refused as well. Since levels are rounded up, a 1x1 level of a 4-byte
        // format needs 16 bytes.
        if (need == 0 || need > pixelBytes) {
            TextureMessage("levels exceed the pixel data (or the format is unknown); not created", name);
            return 0;
        }
    }

    // Width and height are about to take the reduced size, while the source record must describe
    // the data as stored. For 512x256 with 10 levels and 2 skipped, the record says 512x256 with
    // 10 levels, width and height become 128x64, and 8 levels are requested.
    const int16_t dataWidth = width, dataHeight = height;
    int16_t w = width, h = height;
    const int s = eTextureSkipLevels(*this, &w, &h);
    width = w;
    height = h;
    const int levels = mipCount - s > 0 ? mipCount - s : 1;

    source = eTextureSource{};
    source.width = uint32_t(dataWidth);
    source.height = uint32_t(dataHeight);
    source.levels = uint32_t(mipCount);
    source.format = node->deviceFormat;
    source.data = pixels;
    source.dataSize = uint32_t(pixelBytes);
    // Only the buffer allocated for palette expansion gets a free function; other pixel data is
    // passed without one.
    source.freeData = expanded ? FreeExpandedPixels : nullptr;
    eCreateTexture(&source, uint32_t(levels), expanded);
    // The creation command works on the source member, so its result must not be read until this
    // hand-over has let the command run.
    HandOver();
    // A null source.data is taken to mean that the expanded buffer has been given back, so pixels
    // must not go on pointing to it.
    if (expanded && source.data == nullptr)
        pixels = nullptr;
    node->texture = source.texture;
    if (!node->texture) {
        TextureMessage("the device did not create the texture", name);
        return 0;
    }
    ResidentAppend(node);
    CountTexture(gTexturesMade);
    return 1;
}

void eTextureInfo::ReleaseDeviceTexture()
{
    // The wait comes before the null checks, so a caller pays for it even when there is no texture
    // to release.
    eWaitForRenderThread();
    if (!node || !node->texture)
        return;
    gToRelease.push_back(node->texture);
    node->texture = nullptr;
    ResidentUnlink(node);
    CountTexture(gTexturesReleased);
}

namespace {
// The records of main-thread locks given up while their command still waits to run.
std::vector<std::unique_ptr<D3DLOCKED_RECT>> gGivenUpLocks;
} // namespace

uint8_t* eTextureInfo::LockPixels()
{
    if (!node || !node->texture)
        return nullptr;
    D3DLOCKED_RECT rect;
    // The render thread can lock level 0 directly; queueing the lock would leave it waiting for
    // itself.
    if (eOnRenderThread()) {
        if (FAILED(node->texture->LockRect(0, &rect, nullptr, 0)))
            return nullptr;
        return static_cast<uint8_t*>(rect.pBits);
    }
    // The render thread's lock command writes the pointer into a record of its own, read here only
    // once the command has run (the resource queue publishes its run count after the command).
    // Each hand-off runs the deferred commands on the render thread and waits until it has, however
    // long a busy render thread takes to come to them. A pass whose device is lost keeps them for a
    // later one: after a few such passes (or at once without a render thread that could run them)
    // the lock is given up. Its record is then left to the command, which still writes it once the
    // device is back (so it is kept for good: a few bytes per lock given up), and an unlock queued
    // behind it, so the texture is not left locked.
    auto record = std::make_unique<D3DLOCKED_RECT>();
    // make_unique zeroes the record, so pBits is null until the command fills it. This pointer
    // stays valid when the record moves into gGivenUpLocks, since only ownership moves and not the
    // heap object.
    D3DLOCKED_RECT* out = record.get();
    eLockTexture(node->texture, out);
    constexpr int kLockHandOffs = 8;
    for (int handOffs = 0; handOffs < kLockHandOffs && !eDeferredWorkDone(); ++handOffs) {
        if (eRenderThreadRunning()) {
            eSyncRenderThread();
            continue;
        }
        // Without a render thread a resource queue without storage runs the commands at once.
        eDrainDeferredCommands();
        break;
    }
    if (eDeferredWorkDone())
        return static_cast<uint8_t*>(out->pBits);
    gGivenUpLocks.push_back(std::move(record));
    eUnlockTexture(node->texture);
    return nullptr;
}

void eTextureInfo::UnlockPixels()
{
    if (!node || !node->texture)
        return;
    if (eOnRenderThread()) {
        node->texture->UnlockRect(0);
        return;
    }
    eUnlockTexture(node->texture);
    eKickDeferredCommands();
}

namespace {
SlotPool* gTextureRefPool = nullptr;
}

eTextureRef* AllocTextureRef(eTextureInfo* info)
{
    // The pool is made on first use. If the pool or a slot cannot be had, the caller gets null.
    if (!gTextureRefPool)
        gTextureRefPool = bNewSlotPool(int(sizeof(eTextureRef)), 64, "TextureRefs", 0, 0);
    void* slot = gTextureRefPool ? gTextureRefPool->Malloc() : nullptr;
    auto* ref = slot ? new (slot) eTextureRef() : nullptr;
    if (ref) {
        ref->info = info;
        // The texture pointer is copied once; a ref does not follow a later release or re-creation
        // of the info's texture.
        ref->texture = info && info->node ? info->node->texture : nullptr;
    }
    return ref;
}

void FreeTextureRef(eTextureRef* ref)
{
    if (ref && gTextureRefPool) {
        // The object was built in its slot with placement new, so the destructor has to be called
        // by hand before the slot goes back to the pool.
        ref->~eTextureRef();
        gTextureRefPool->Free(ref);
    }
}

eTextureNode* eResidentTexturesHead()
{
    // Initialising here lets a caller walk the list before any texture exists: start at next and
    // stop on reaching the head again, which is a sentinel and not a texture.
    ResidentInit();
    return &gResidentHead;
}

size_t eResidentTextureCount()
{
    return gResidentCount;
}

eTextureRunStats eGetTextureRunStats()
{
    eTextureRunStats s;
    s.made = gTexturesMade.load(std::memory_order_relaxed);
    s.released = gTexturesReleased.load(std::memory_order_relaxed);
    s.peakResident = gPeakResident.load(std::memory_order_relaxed);
    s.volumeReleased = gVolumeTexturesReleased.load(std::memory_order_relaxed);
    s.cubeReleased = gCubeTexturesReleased.load(std::memory_order_relaxed);
    return s;
}

size_t eTexturesToReleaseCount()
{
    return gToRelease.size();
}

void ReleasePendingTextures()
{
    // Takes at most three textures per call, so 7 waiting textures need three calls, releasing 3,
    // 3 and 1.
    for (int i = 0; i < 3 && !gToRelease.empty(); ++i) {
        IDirect3DTexture9* t = gToRelease.front();
        gToRelease.pop_front();
        eReleaseResource(t);
    }
}

void ReleaseAllTextures()
{
    if (gNoiseVolumeTexture)
        CountTexture(gVolumeTexturesReleased);
    SafeRelease(gNoiseVolumeTexture);
    ResidentInit();
    while (gResidentHead.next != &gResidentHead) {
        eTextureNode* n = gResidentHead.next;
        // Unlinking moves the head's next forward, which is what ends this loop. The node object
        // itself is not deleted.
        ResidentUnlink(n);
        if (n->texture)
            CountTexture(gTexturesReleased);
        SafeRelease(n->texture);
    }
    // These were counted when they joined the queue, so only the release remains. Unlike
    // ReleasePendingTextures, this releases them directly and without a limit.
    while (!gToRelease.empty()) {
        IDirect3DTexture9* t = gToRelease.front();
        gToRelease.pop_front();
        if (t)
            t->Release();
    }
}

// ---- global DDS chunks ----

namespace {

bool DdsChunkAcceptable(bChunk* chunk, DdsKind kind, const char* what)
{
    DdsImage image;
    std::string error;
    // The parse serves only as a check: the image is dropped on return, and the creation functions
    // receive the raw chunk bytes.
    if (!ReadDds(chunk->GetData(), chunk->GetSize(), &image, &error)) {
        TextureMessage(("bad DDS chunk: " + error).c_str(), what);
        return false;
    }
    if (image.kind != kind) {
        TextureMessage("DDS chunk of the wrong kind", what);
        return false;
    }
    return true;
}

int LoadNoiseChunkThunk(bChunk* c)
{
    return eLoadNoiseVolumeTextureChunk(c);
}
int LoadCubeChunkThunk(bChunk* c)
{
    return eLoadCubeTextureChunk(c);
}
int UnloadNoiseChunk(bChunk* c)
{
    // Unloading only acknowledges the chunk. The volume texture stays until ReleaseAllTextures.
    return c && c->GetID() == kNoiseVolumeTextureChunk ? 1 : 0;
}
int UnloadCubeChunk(bChunk* c)
{
    // The cube textures likewise outlive their chunks, until eResetCubeTextureTable.
    return c && c->GetID() == kCubeTextureChunk ? 1 : 0;
}

bChunkLoader gNoiseLoader(kNoiseVolumeTextureChunk, LoadNoiseChunkThunk, UnloadNoiseChunk);
bChunkLoader gCubeLoader(kCubeTextureChunk, LoadCubeChunkThunk, UnloadCubeChunk);

} // namespace

int eLoadNoiseVolumeTextureChunk(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kNoiseVolumeTextureChunk)
        return 0;
    // A chunk with unacceptable data still counts as handled and returns 1; 0 means only a null
    // chunk or another ID.
    if (DdsChunkAcceptable(chunk, DdsKind::Volume, "noise volume texture"))
        eCreateVolumeTextureFromDDS(&gNoiseVolumeTexture, chunk->GetData(), chunk->GetSize());
    return 1;
}

int eLoadCubeTextureChunk(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kCubeTextureChunk)
        return 0;
    if (gCubeCount >= kCubeTextureSlots) {
        TextureMessage("the cube-texture table is full; chunk ignored", "cube texture");
        return 1;
    }
    // The count advances only for an accepted chunk, so slots fill in load order and a rejected
    // chunk leaves no gap.
    if (DdsChunkAcceptable(chunk, DdsKind::Cube, "cube texture"))
        eCreateCubeTextureFromDDS(&gCubeTextures[gCubeCount++], chunk->GetData(), chunk->GetSize());
    return 1;
}

int eCubeTextureCount()
{
    return gCubeCount;
}

void eResetCubeTextureTable()
{
    for (IDirect3DCubeTexture9*& t : gCubeTextures) {
        if (t)
            CountTexture(gCubeTexturesReleased);
        SafeRelease(t);
    }
    gCubeCount = 0;
}

// ---- named textures ----

void eSetTextureLookup(eTextureInfo* (*lookup)(uint32_t nameHash))
{
    gLookup = lookup;
}

eTextureInfo* eFindTextureInfo(uint32_t nameHash)
{
    return gLookup ? gLookup(nameHash) : nullptr;
}

bool eHasTextureLookup()
{
    return gLookup != nullptr;
}

void FindSpecialTextures()
{
    // Without a lookup function every search gives null, so a call before eSetTextureLookup clears
    // these entries.
    auto find = [](const char* name) { return gLookup ? gLookup(bStringHash(name)) : nullptr; };
    gSpecialTextures.rvm = find("RVM");
    gSpecialTextures.rvmMask = find("RVM_MASK");
    gSpecialTextures.pipMask = find("PIP_MASK");
    gSpecialTextures.white = find("WHITE16X16_NOALPHA");
    gSpecialTextures.ghostCar = find("GHOSTCAR");
    for (eTextureInfo*& t : gSpecialTextures.ghostCarTable)
        t = gSpecialTextures.ghostCar;
}

// Holds one time value until more than 15 seconds have passed, at 4000 ticks per second. If the
// first call has 8000 ticks it returns 2.0; at 68000 the difference is exactly 15, so 2.0 is
// returned again; at 72000 the stamp moves to 18.0.
float StampFifteenSeconds(uint32_t gameTicks)
{
    const float now = float(gameTicks) / 4000.0f;
    if (!gStamped || now - gStamp > 15.0f) {
        gStamp = now;
        gStamped = true;
    }
    return gStamp;
}

// ---- compression job ----

void eSetBlockEncoderFactory(eBlockEncoderFactory factory)
{
    gEncoderFactory = factory;
}

int eCompressionModeOf(uint8_t formatCode)
{
    switch (formatCode) {
    case 0x22: return 0;
    case 0x24: return 1;
    case 0x26: return 2;
    default: return -1;
    }
}

TextureCompressJob::~TextureCompressJob()
{
    delete encoder;
}

bool TextureCompressJob::Start()
{
    // A missing destination becomes mode -1, so the test below covers it together with unsupported
    // format codes.
    const int mode = destination ? eCompressionModeOf(destination->formatCode) : -1;
    if (!source || mode < 0 || !gEncoderFactory) {
        state = -1;
        return false;
    }
    sourcePixels = source->LockPixels();
    destinationPixels = destination->LockPixels();
    // The two locks can fail independently, so only the one that was obtained is given back.
    if (!sourcePixels || !destinationPixels) {
        if (sourcePixels)
            source->UnlockPixels();
        if (destinationPixels)
            destination->UnlockPixels();
        state = -1;
        return false;
    }
    // The job owns its encoder. One left from an earlier run stays until the next Start or the
    // destructor.
    delete encoder;
    encoder = gEncoderFactory(mode, parameter0, parameter1, sourcePixels, source->width, source->height);
    if (!encoder) {
        source->UnlockPixels();
        destination->UnlockPixels();
        state = -1;
        return false;
    }
    if (progressive)
        encoder->SetProgressive(true);
    // The encoder works on raw pointers into both textures, so the locks must stay held until Poll
    // finds it done.
    encoder->Start(destinationPixels);
    state = 2;
    return true;
}

bool TextureCompressJob::Poll()
{
    if (state == 4)
        return true;
    // A failed job (-1) also returns true, so a polling loop ends; the caller must read state to
    // tell failure from completion, which is 4.
    if (state != 2 || !encoder)
        return state == -1;
    // A progressive job advances by one Step per call, so it depends on being polled repeatedly.
    if (progressive)
        encoder->Step();
    if (!encoder->IsDone())
        return false;
    source->UnlockPixels();
    destination->UnlockPixels();
    state = 4;
    return true;
}
