#pragma once
// Device textures: a loaded texture info becomes a device texture (8-bit palettised images are
// expanded to 32-bit colour, top mip levels are dropped for the texture-size option and the card's
// maximum width, the creation is queued for the render thread); the resident list and the list of
// textures waiting to be released (3 per frame); locked pixel access from any thread; the loaders of
// the two global DDS chunks (noise volume texture, cube textures); the named special textures; and
// the job that compresses one texture into another.
//
// Every size and count of a texture info is checked against its data before anything is read: a
// texture whose levels do not fit its pixel data is refused with a message and stays non-resident.
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/assets/eTextureRef.h"
#include "host/d3d9/D3D9.h"

#include <cstddef>
#include <cstdint>

struct eTextureInfo;

// The device node of a texture: resident-list links, the render flags, the device format, the
// device texture (null when not resident).
struct eTextureNode {
    eTextureNode() = default;
    eTextureNode(const eTextureNode&) = delete;
    eTextureNode& operator=(const eTextureNode&) = delete;
    // A node that goes away leaves the resident list; its texture waits with the others to be released.
    ~eTextureNode();

    eTextureNode* next = nullptr;
    eTextureNode* previous = nullptr;
    uint32_t renderFlags = 0;
    host::d3d9::D3DFORMAT deviceFormat = host::d3d9::D3DFMT_A8R8G8B8;
    host::d3d9::IDirect3DTexture9* texture = nullptr;
    eTextureInfo* info = nullptr;
};

constexpr uint8_t kTextureFormat32Bit = 0x20;

// The texture info fields the device code uses (the record is loaded with the texture packs).
struct eTextureInfo {
    eTextureNode* node = nullptr;
    uint32_t nameHash = 0;
    uint32_t classHash = 0;
    uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;            // bytes held at `pixels`
    const uint32_t* palette = nullptr; // 256 colours
    int16_t width = 0, height = 0;
    uint8_t formatCode = 0;           // 0x20: 32-bit colour
    int8_t mipCount = 0;
    uint32_t totalPixels = 0;         // of all levels
    uint32_t packTypeHash = 0;        // the texture pack's type hash
    const char* name = "";
    // Bytes the render flags are derived from.
    uint8_t alphaTest = 0, flags = 0, blendMode = 0, addressMode = 0, filter = 0, kind = 0, flags2 = 0;

    // The device-side source the creation command reads (filled by CreateDeviceTexture).
    eTextureSource source;
    bool expanded = false; // pixels were expanded here and are freed with the source

    // 1 when the device texture was queued and the node made resident; 0 when refused.
    int CreateDeviceTexture();
    void ReleaseDeviceTexture();
    uint8_t* LockPixels();
    void UnlockPixels();
    const uint32_t* GetPalette() const { return palette; }
    void SetNode(eTextureNode* n)
    {
        node = n;
        if (n)
            n->info = this;
    }
};

// The render flags word of a node from its texture info (Data model of the device textures).
uint32_t eDeriveTextureRenderFlags(const eTextureInfo& info, uint32_t previousFlags);
// The three special texture hashes and the fourth (globals set by the material code).
extern uint32_t gSpecialTextureHashes[3];
extern uint32_t gSpecialTextureHash4;

// What CreateDeviceTexture reads of the device and the options: the texture-size skip (the video
// options' GetTextureSkipLevels) and the card's maximum texture width, and how the queued creation
// is handed to the render thread and waited for. The display installs these; the defaults skip
// nothing, allow 4096 texels and hand over with eSyncRenderThread.
struct eTextureDeviceLimits {
    int (*skipLevels)(uint32_t width, uint32_t height) = nullptr;
    uint32_t maxTextureWidth = 4096;
    void (*handOver)() = nullptr;
};
void eSetTextureDeviceLimits(const eTextureDeviceLimits& limits);

// The levels to drop for a texture (steps 5 and 6 of the creation): updates width and height as
// the created texture will have them.
int eTextureSkipLevels(const eTextureInfo& info, int16_t* width, int16_t* height);

// A texture reference: a slot of the texture-reference slot pool holding an info's device texture
// (the record is the texture packs' reference, game/render/device/assets/eTextureRef.h).
// Null when the pool cannot give a slot.
eTextureRef* AllocTextureRef(eTextureInfo* info);
void FreeTextureRef(eTextureRef* ref);

// Lists.
eTextureNode* eResidentTexturesHead();
size_t eResidentTextureCount();
// What the run made and released: device textures of texture infos (made, released, the most
// resident at once) and the global DDS textures released at the device's shutdown.
struct eTextureRunStats {
    uint32_t made = 0;
    uint32_t released = 0;
    uint32_t peakResident = 0;
    uint32_t volumeReleased = 0;
    uint32_t cubeReleased = 0;
};
eTextureRunStats eGetTextureRunStats();
size_t eTexturesToReleaseCount();
void ReleasePendingTextures();
void ReleaseAllTextures();

// Global DDS chunks: the noise volume texture and the cube-texture table.
constexpr uint32_t kNoiseVolumeTextureChunk = 0x30300200;
constexpr uint32_t kCubeTextureChunk = 0x30300201;
constexpr int kCubeTextureSlots = 16;
extern host::d3d9::IDirect3DVolumeTexture9* gNoiseVolumeTexture;
extern host::d3d9::IDirect3DCubeTexture9* gCubeTextures[kCubeTextureSlots];
int eLoadNoiseVolumeTextureChunk(class bChunk* chunk);
int eLoadCubeTextureChunk(class bChunk* chunk);
int eCubeTextureCount();
void eResetCubeTextureTable();

// The named textures, looked up through the texture packs' lookup (installed by the packs).
void eSetTextureLookup(eTextureInfo* (*lookup)(uint32_t nameHash));
// The texture of a name hash through the installed lookup (null without one).
eTextureInfo* eFindTextureInfo(uint32_t nameHash);
// Whether a named-texture lookup is installed at all (no texture packs can be read without one).
bool eHasTextureLookup();
void FindSpecialTextures();
struct eSpecialTextures {
    eTextureInfo* rvm = nullptr;
    eTextureInfo* rvmMask = nullptr;
    eTextureInfo* pipMask = nullptr;
    eTextureInfo* white = nullptr;
    eTextureInfo* ghostCar = nullptr;
    eTextureInfo* ghostCarTable[10] = {};
};
extern eSpecialTextures gSpecialTextures;

// Keeps a time stamp (game ticks / 4000, in seconds), replaced only when the new time is more than
// 15 seconds later. Returns the stamp.
float StampFifteenSeconds(uint32_t gameTicks);

// ---- texture compression ----
// The block encoder (DXT formats 0..2) the job drives.
class eBlockEncoder {
public:
    virtual ~eBlockEncoder() = default;
    virtual void SetProgressive(bool progressive) = 0;
    virtual void Start(uint8_t* destination) = 0;
    virtual void Step() = 0;
    virtual bool IsDone() = 0;
};
using eBlockEncoderFactory = eBlockEncoder* (*)(int mode, int parameter0, int parameter1, const uint8_t* source,
                                                int width, int height);
void eSetBlockEncoderFactory(eBlockEncoderFactory factory);

struct TextureCompressJob {
    eTextureInfo* source = nullptr;
    eTextureInfo* destination = nullptr;
    uint8_t* sourcePixels = nullptr;
    uint8_t* destinationPixels = nullptr;
    int parameter0 = 0, parameter1 = 0;
    int state = 0; // 2 running, 4 finished, -1 refused
    bool progressive = false;
    eBlockEncoder* encoder = nullptr;

    ~TextureCompressJob();
    // False (state -1) when the destination's format has no encoder mode or nothing can be locked.
    bool Start();
    // True when finished.
    bool Poll();
};
// The encoder mode of a destination format code: 0x22 -> 0, 0x24 -> 1, 0x26 -> 2, else -1.
int eCompressionModeOf(uint8_t formatCode);
