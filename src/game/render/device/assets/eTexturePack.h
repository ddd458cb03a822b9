#pragma once
// Texture packs: resident bundles (chunk 0xb3300000 with its data chunk 0xb3320000) and streamed
// packs (the texture pack manager, one texture per entry). A pack owns a native index sorted by
// hash {hash, info}; lookups go through eGetTextureInfo: a presence table rejects absent hashes,
// the pack list is most recently used first, each index is bisected. Lookups never load: a
// missing texture is null or, when allowed, the default texture ("DEFAULTALPHA"), which must be
// loaded by then (a lookup allowing the default without it stops with a message).
//
// Chunk layout of a header (0xb3310000): 0x33310001 header record, 0x33310002 index of 8-byte
// {hash, pointer slot} sorted by hash, 0x33310003 streaming entries, 0x33310004 stored texture
// infos (89 + L bytes each, index order), 0x33310005 24-byte platform records (one per index
// entry), 0xb3312000 animations (0xb3312004 each: record chunk, frame-table chunk).
#include "game/render/device/assets/eTextureInfo.h"
#include "game/render/device/assets/eTextureRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;
struct eStreamingPack;
struct eStreamingPackEntry;
struct eStreamingPackHeaderInfo;

constexpr uint32_t kTexturePackDataChunkId = 0xb3320000;
constexpr uint32_t kTexturePackHeaderRecordChunkId = 0x33310001;
constexpr uint32_t kTexturePackIndexChunkId = 0x33310002;
constexpr uint32_t kTexturePackInfosChunkId = 0x33310004;
constexpr uint32_t kTexturePackPlatformChunkId = 0x33310005;
constexpr uint32_t kTextureAnimationsChunkId = 0xb3312000;
constexpr uint32_t kTextureAnimationChunkId = 0xb3312004;
constexpr uint32_t kTextureDataSkipChunkId = 0xb0300100;
constexpr uint32_t kTextureExtraChunkId = 0xb0300300;
constexpr uint32_t kTextureExtraRecordChunkId = 0x30300301;
constexpr uint32_t kTextureExtraPayload1ChunkId = 0x30300302;
constexpr uint32_t kTextureExtraPayload2ChunkId = 0x30300303;
constexpr int kTexturePackSlots = 1000;
constexpr int kTexturePresenceSlots = 16000;
constexpr uint32_t kTexturePresenceMask = 0x3e7f;
constexpr size_t kTexturePackHeaderRecordSize = 124;
constexpr size_t kTextureAnimationRecordSize = 44;
constexpr size_t kTextureAnimationFrameSize = 12;
constexpr size_t kStreamedTextureImageOffset = 256; // image bytes of a streamed entry

// The 0x33310001 record, decoded.
struct TexturePackHeader {
    char packName[29] = {};
    char fileName[65] = {};
    uint32_t packKey = 0;
    uint8_t parsed = 0;
};

struct eTextureAnimation {
    struct Frame {
        uint32_t hash = 0;
        TextureInfo* info = nullptr;
        host::d3d9::IDirect3DTexture9* texture = nullptr; // the frame's own platform texture
    };
    eTextureAnimation* next = nullptr;
    eTextureAnimation* prev = nullptr;
    uint32_t nameHash = 0; // first word after the list node
    uint8_t frameCount = 0;
    uint8_t framesPerSecond = 0;
    uint8_t realTimeClock = 0;
    uint8_t active = 0;
    uint8_t currentFrame = 0;
    TexturePack* pack = nullptr;
    std::vector<Frame> frames;
};

struct TexturePack {
    struct IndexEntry {
        uint32_t hash = 0;
        TextureInfo* info = nullptr;
    };
    TexturePack* next = nullptr; // the global pack list, most recently used first
    TexturePack* prev = nullptr;
    char name[29] = {};          // "<null>" when absent
    char fileName[65] = {};
    uint32_t nameHash = 0;
    TexturePackHeader header;
    int32_t textureCount = 0;
    int64_t residentDataSize = -1; // -1 until resident data is attached
    eTextureRefList refs;          // references bound to its textures
    std::vector<IndexEntry> index; // sorted by hash
    std::vector<TextureInfo*> ownedInfos; // infos decoded for this pack (freed with it)
    std::vector<eTextureAnimation*> animations;
    eStreamingPack* streamingPack = nullptr; // the manager's pack of a streamed texture pack

    IndexEntry* FindEntry(uint32_t hash);
    // The info of the index entry, whatever its state / only when usable.
    TextureInfo* Find(uint32_t hash);
    TextureInfo* FindLoaded(uint32_t hash);

    // Stores the info in its index entry (found by hash when not given; counted in the presence
    // table), sets its pack and platform record, clears its data pointers.
    void Attach(TextureInfo* info, eTextureNode* platform, IndexEntry* entry);
    // Info i of the stored records gets index entry i (and platform record i).
    bool AttachAll(const uint8_t* records, size_t size);
    void AttachData(uint8_t* data, uint32_t base, int64_t size);
    void DetachData(uint32_t base, int64_t size);
    void DetachAll();
};

// Lookup by name hash (never loads): anyState takes an info whatever its state.
TextureInfo* eGetTextureInfo(uint32_t hash, bool allowDefault, bool anyState);
TextureInfo* eGetDefaultTexture();
TexturePack* eTexturePackList();
int32_t eTexturePresenceCount(uint32_t hash); // the counter of the hash's slot
int64_t eTexturePresenceTotal();
bool eTexturesChanged();
void eSetTexturesChanged(bool on);
int eTexturePacksInUse();
// The pool every TexturePack is made in ("TexturePackSlotPool", 1000 slots, not growing): made on
// first use, or ahead of any load by the render pools' creation. eFreeTexturePackSlot destroys a
// pack made there and gives its slot back.
struct SlotPool;
SlotPool* eCreateTexturePackPool();
void eFreeTexturePackSlot(TexturePack* pack);

// Decodes a 0xb3310000 header chunk (payload bytes) into a new pack in the list, or null.
TexturePack* eLoadTexturePackHeader(const uint8_t* payload, size_t size);
void eUnloadTexturePackHeader(TexturePack* pack);
void eQueueTextureData(bChunk* chunk);

// Chunk loaders (registered with the chunk loader table).
int eTexturePackChunkLoader(bChunk* chunk);
int eTexturePackChunkUnloader(bChunk* chunk);
int eTextureExtraChunkLoader(bChunk* chunk);
int eTextureExtraChunkUnloader(bChunk* chunk);

// Texture pack manager hooks. eInstallTexturePackHooks (the renderer at start-up) installs them on
// the texture pack manager, makes eGetTextureInfo the named-texture lookup of the device textures
// and the asset refresh the chunk loader's post-load fix-up.
bool eTexturePackParseHook(eStreamingPackHeaderInfo& info);
void eTextureLoadHook(void* data, eStreamingPackEntry* entry, eStreamingPack* pack);
void eTextureUnloadHook(void* data, eStreamingPackEntry* entry, eStreamingPack* pack);
void eTexturePackUnloadHook(eStreamingPack* pack);
const char* eTextureNameOfHash(uint32_t hash);
void eInstallTexturePackHooks();

// Animated textures: once per rendered frame. The clocks are read through the settable source
// (ticks of 1/60 s; the game mode value 3 uses the real-time clock for the game clock).
struct eTextureAnimationClock {
    uint32_t (*realTicks)() = nullptr;
    uint32_t (*gameTicks)() = nullptr;
    int (*gameMode)() = nullptr;
};
void eSetTextureAnimationClock(const eTextureAnimationClock& clock);
void eAnimateTextures();
void eResolveTextureAnimations(TexturePack* pack);

// After chunk loads and unloads: when solids or textures changed, runs the asset refresh (the
// renderer installs it) and clears both flags.
void eSetAssetRefreshHook(void (*refresh)());
void eRefreshAfterAssetChange();

// Everything back to the start (tests): packs, presence table, default texture, refs, queues.
void eResetTexturePacksForTests();

// How a usable info gets its platform texture and loses it (defaults: the device texture's
// CreateDeviceTexture / ReleaseDeviceTexture). Null fields keep the defaults; tests record.
struct eTexturePlatformHooks {
    int (*create)(TextureInfo* info) = nullptr;
    void (*release)(TextureInfo* info) = nullptr;
};
void eSetTexturePlatformHooks(const eTexturePlatformHooks& hooks);
