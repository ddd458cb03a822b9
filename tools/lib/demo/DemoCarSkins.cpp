#include "demo/DemoCarSkins.h"

#include "formats/StreamingPackWriter.h"
#include "formats/VinylWriter.h"
#include "game/core/string/bStringHash.h"

namespace nrtools {

namespace {

// Masks hold two subsamples a pixel each way in rows of whole 128-bit groups.
size_t DemoMaskBytes(int size) { return size_t(4 * ((2 * size - 1) / 128 + 1)) * size_t(2 * size) * 4; }

TexturePackTexture DemoSkinTexture(const std::string& name, uint32_t hash, int width, int height, uint32_t fill)
{
    TexturePackTexture t;
    t.record.name = name;
    t.record.nameHash = hash;
    t.record.width = uint16_t(width);
    t.record.height = uint16_t(height);
    t.image.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < t.image.size(); i += 4) {
        t.image[i] = uint8_t(fill), t.image[i + 1] = uint8_t(fill >> 8);
        t.image[i + 2] = uint8_t(fill >> 16), t.image[i + 3] = uint8_t(fill >> 24);
    }
    return t;
}

} // namespace

uint32_t DemoVinylKey() { return bStringHash(kDemoVinylName); }

void AppendDemoSkinTextures(TexturePackDesc& pack)
{
    for (const char* name : {"DUMMY_SKIN1", "DUMMY_SKIN2"})
        pack.textures.push_back(DemoSkinTexture(name, 0, kDemoSkinSize, kDemoSkinSize, 0x00000000u));
    // Keyed by hash: the working image and the three masks and the float map of the painter.
    pack.textures.push_back(DemoSkinTexture("SKIN_WORKING_IMAGE", 0xA433C85Au, kDemoSkinSize, kDemoSkinSize, 0));
    const int maskPixels = int(DemoMaskBytes(kDemoSkinSize) / 4);
    for (uint32_t hash : {0x818BF68Au, 0x818F410Bu, 0x33813FBBu})
        pack.textures.push_back(DemoSkinTexture("SKIN_MASK", hash, maskPixels / 32, 32, 0));
    pack.textures.push_back(DemoSkinTexture("SKIN_FLOAT_MAP", 0xB2C3EDA8u, kDemoSkinSize, kDemoSkinSize, 0));
}

std::vector<uint8_t> DemoVinylFile()
{
    VinylPackDesc vinyl;
    vinyl.key = DemoVinylKey();
    vinyl.aspect = 1.0f;
    // Two racing stripes along the car with a dark outline and a soft shadow, and a number disc
    // filled with a gradient.
    for (float x : {0.34f, 0.56f}) {
        VinylShapeDesc stripe;
        AddVinylRectanglePath(stripe, x, 0.05f, x + 0.1f, 0.95f);
        stripe.fill = 0xFFF0F0F0u;
        stripe.outline = VinylOutlineDesc{0xFF202020u, 0.01f, 2};
        stripe.shadow = VinylShadowDesc{0x80000000u, 0.01f, 0.01f, 0.01f};
        vinyl.shapes.push_back(stripe);
    }
    VinylShapeDesc disc;
    AddVinylRectanglePath(disc, 0.4f, 0.4f, 0.6f, 0.6f);
    disc.gradient = VinylGradientDesc{45.0f, 0xFFFF2000u, 0xFFFFE000u, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    disc.edgeBand = VinylEdgeBandDesc{0xFF000000u, 1, 0.02f, 0.5f};
    vinyl.shapes.push_back(disc);
    return WriteVinylFile({{vinyl.key, VinylPackChunk(vinyl)}});
}

std::vector<uint8_t> DemoCarTexturePack(const std::string& carType)
{
    StreamingPackDesc desc;
    desc.texturePack = true;
    TexturePackTexture badge = DemoSkinTexture(carType + "_BADGING", 0, 4, 4, 0xFFFFFFFFu);
    StreamingPackResource r;
    r.hash = bStringHash(badge.record.name.c_str());
    r.bytes = WriteStreamedTextureEntry(badge);
    desc.resources.push_back(r);
    return WriteStreamingPack(desc).bytes;
}

} // namespace nrtools
