#pragma once
// Texture infos of the texture packs: the native record of one texture (name, hash, sizes, format,
// where its image bytes are) decoded from the pack's stored record. The device side of a texture
// (its node, pixels, palette, device creation) is the eTextureInfo base; a TextureInfo adds what
// the packs know: offsets and sizes inside the pack data, the owning pack, the second block.
//
// Stored record (89 + L bytes in a pack header, 124 bytes at the start of a streamed entry): the
// run-time pointer slots of the file (platform record at 0, pack at 76, image at 80, second block
// at 84) are never read; everything else is decoded field by field.
#include "game/render/device/eTextures.h"

#include <cstddef>
#include <cstdint>

struct TexturePack;

constexpr size_t kTextureInfoRecordSize = 124;     // a whole record (streamed entries)
constexpr size_t kTextureInfoFixedSize = 89;       // the part before the name
constexpr size_t kTextureInfoMaxNameLength = 34;   // longer names are cut
constexpr size_t kTexturePlatformRecordSize = 24;  // one per info in a pack header

struct TextureInfo : eTextureInfo {
    uint8_t opaque4[8] = {};     // bytes 4..11
    uint32_t opaque16 = 0;       // 0 when made in code
    uint32_t imageOffset = 0;    // in the pack's texture data
    int32_t secondOffset = -1;   // -1: no second block in the pack data
    uint32_t imageSize = 0;      // 0: no image data
    uint32_t secondSize = 0;     // 0: no second block expected
    uint32_t computedSize = 0;   // image size as computed when made in code
    uint8_t widthShift = 0, heightShift = 0;
    uint16_t creator16 = 0;
    uint8_t madeInCode = 0;
    uint8_t touched = 0;         // set each time a pack lookup returns the info
    uint8_t creator8a = 0, creator8b = 0;
    uint8_t bytes51to54[4] = {};
    uint16_t word68 = 0, word70 = 0;
    uint16_t word72 = 0, word74 = 0; // 256, 256 when made in code
    uint8_t stored60to67[8] = {};

    TexturePack* pack = nullptr;     // null for infos made in code
    void* secondBlock = nullptr;     // inside the pack data, or an extra record (chunk 0xb0300300)
    uint8_t nameLength = 0;          // L of the stored record
    char nameText[kTextureInfoMaxNameLength + 1] = {};
    eTextureNode platformNode;       // the platform record (one per info)

    TextureInfo() { name = nameText; SetNode(&platformNode); }
    TextureInfo(const TextureInfo&) = delete;
    TextureInfo& operator=(const TextureInfo&) = delete;

    // Has image data and, when a second block is expected, the second block.
    bool IsUsable() const { return pixels != nullptr && (secondSize == 0 || secondBlock != nullptr); }
    // A code-made info: name (cut to 34 characters), L, hash, size fields, shifts, format, creator
    // values and the defaults of a code-made record.
    static void Init(TextureInfo* info, const char* name, void* data, int width, int height, int format,
                     void* secondBlock, uint16_t creator16, uint8_t creator8a, uint8_t creator8b);
};

// L for a name: 4 x floor((strlen + 5) / 4) - 1 (with the name cut to 34 characters).
uint8_t eTextureInfoNameFieldLength(const char* name);
// Image bytes a code-made info stores for a format (0 for formats without a size rule).
uint32_t eTextureInfoImageSize(int format, int width, int height);
// Decodes a stored record of `available` bytes (at least 89 + its L) into `info` (pointer slots
// ignored). Returns the record's stored size (89 + L), or 0 when the bytes are too few or L is
// not a sound name field.
size_t eDecodeTextureInfo(const uint8_t* bytes, size_t available, TextureInfo* info);

// A new code-made info (owned by the caller; delete it) with every field at its default.
TextureInfo* eNewTextureInfo();
void eSetTextureFlag2(TextureInfo* info, bool on);
