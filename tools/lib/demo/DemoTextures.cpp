#include "demo/DemoTextures.h"

#include "demo/DemoAdSurfaces.h"
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarShapes.h"
#include "demo/DemoCinematics.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoCityTextures.h"
#include "demo/DemoCars.h"
#include "demo/DemoFont.h"
#include "demo/DemoFrontEndArt.h"
#include "demo/DemoParticleTextures.h"
#include "formats/TextureChunkWriter.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace nrtools {

const std::vector<const char*>& DemoColourCubeNames()
{
    static const std::vector<const char*> names = {"FILTER0",   "TRANSFORMERS", "GONEIN60SECONDS", "BOYSINTHEHOOD",
                                                   "INTHEZONE", "COPINTRO",     "LEVELUP",         "WHITEOVERLAY",
                                                   "FECUBE",    "PAUSETREATMENT"};
    return names;
}

std::vector<uint8_t> DemoIdentityCube()
{
    constexpr int kEdge = 32;
    std::vector<uint8_t> texels(size_t(kEdge) * kEdge * kEdge * 4);
    for (int i = 0; i < kEdge * kEdge * kEdge; ++i) {
        const int r = i % kEdge, g = (i / kEdge) % kEdge, b = i / (kEdge * kEdge);
        texels[size_t(i) * 4 + 0] = uint8_t(b * 255 / (kEdge - 1));
        texels[size_t(i) * 4 + 1] = uint8_t(g * 255 / (kEdge - 1));
        texels[size_t(i) * 4 + 2] = uint8_t(r * 255 / (kEdge - 1));
        texels[size_t(i) * 4 + 3] = 255;
    }
    return texels;
}

TexturePackTexture DemoMirrorMaskTexture()
{
    constexpr int kWidth = 64, kHeight = 16, kRadius = 4;
    TexturePackTexture t;
    t.record.name = "RVM_MASK";
    t.record.width = kWidth;
    t.record.height = kHeight;
    t.image.assign(size_t(kWidth) * kHeight * 4, 0xFF);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The distance into the nearest corner's square, beyond its quarter circle.
            const int dx = x < kRadius ? kRadius - x : x >= kWidth - kRadius ? x - (kWidth - kRadius - 1) : 0;
            const int dy = y < kRadius ? kRadius - y : y >= kHeight - kRadius ? y - (kHeight - kRadius - 1) : 0;
            if (dx * dx + dy * dy > kRadius * kRadius)
                t.image[(size_t(y) * kWidth + x) * 4 + 3] = 0;
        }
    return t;
}

std::vector<uint8_t> DemoCarShadowTexels()
{
    constexpr int kEdge = kDemoCarShadowTextureSize;
    std::vector<uint8_t> texels(size_t(kEdge) * kEdge * 4, 0);
    // Full opacity over the middle, falling off smoothly over the outer twentieth on each side.
    auto ramp = [](float t) {
        const float x = std::clamp(t / 0.05f, 0.0f, 1.0f);
        return x * x * (3.0f - 2.0f * x);
    };
    for (int y = 0; y < kEdge; ++y)
        for (int x = 0; x < kEdge; ++x) {
            const float u = (float(x) + 0.5f) / float(kEdge), v = (float(y) + 0.5f) / float(kEdge);
            const float a = ramp(std::min(u, 1.0f - u)) * ramp(std::min(v, 1.0f - v));
            texels[(size_t(y) * kEdge + size_t(x)) * 4 + 3] = uint8_t(std::lround(a * float(kDemoCarShadowOpacity)));
        }
    return texels;
}

void WriteDemoTexturePack(ChunkWriter& bundle, size_t streamOffset)
{
    TexturePackDesc pack;
    pack.packName = kDemoTexturePackName;
    pack.fileName = "GLOBAL\\GLOBALA.BUN";
    pack.packKey = 0x44454D31u; // "DEM1"
    TexturePackTexture alpha;
    alpha.record.name = "DEFAULTALPHA";
    alpha.record.width = alpha.record.height = 4;
    alpha.image.assign(4 * 4 * 4, 0xFF);
    pack.textures.push_back(alpha);
    const std::vector<uint8_t> cube = DemoIdentityCube();
    for (const char* name : DemoColourCubeNames()) {
        TexturePackTexture t;
        t.record.name = name;
        t.record.width = 1024;
        t.record.height = 32;
        t.image = cube;
        pack.textures.push_back(t);
    }
    AppendDemoSkinTextures(pack);
    // The city's roads, pavements and walls.
    for (TexturePackTexture& t : DemoCityTextures())
        pack.textures.push_back(std::move(t));
    // The particle sprites' pages: a soft round puff and its normals.
    for (TexturePackTexture& t : DemoParticleTextures())
        pack.textures.push_back(std::move(t));
    // The ad zone's surfaces, blank until the ad client places a creative on them.
    for (const char* surface : kDemoAdSurfaces)
        pack.textures.push_back(DemoAdSurfaceTexture(surface));
    // The front end's font glyphs.
    pack.textures.push_back(DemoFontTexture());
    // The rear-view mirror's outline: opaque inside, its corners rounded off (the mask's alpha).
    pack.textures.push_back(DemoMirrorMaskTexture());
    // The skid managers' marks: a dark rubber trace and a pale scrape, both see-through, with a
    // tread pattern of 4-texel squares.
    for (const auto& [name, light, dark] : {std::tuple{"SKID_COMBINED", 0xC0181818u, 0x90262626u},
                                            std::tuple{"SCRAPE_COMBINED", 0xA0B4B0A8u, 0x70908C84u}}) {
        TexturePackTexture skid;
        skid.record.name = name;
        skid.record.width = 16;
        skid.record.height = 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t c = ((x / 4) + (y / 4)) % 2 == 0 ? light : dark;
                skid.image.insert(skid.image.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
            }
        pack.textures.push_back(skid);
    }
    // Every car type's paint, resident: the atlas its body and hood sample (DemoCarShapes.h).
    for (const DemoCarType& car : DemoCarTypes()) {
        TexturePackTexture paint;
        paint.record.name = DemoCarPaintTextureName(car.name);
        paint.record.width = paint.record.height = kDemoCarPaintTextureSize;
        paint.image = DemoCarPaintTexels(car);
        pack.textures.push_back(paint);
    }
    // The cars' damage texture, which their solids' tables name: a flat normal map.
    {
        TexturePackTexture damage;
        damage.record.name = kDemoCarDamageTexture;
        damage.record.width = damage.record.height = 4;
        for (int i = 0; i < 16; ++i)
            damage.image.insert(damage.image.end(), {uint8_t(255), uint8_t(128), uint8_t(128), uint8_t(255)});
        pack.textures.push_back(damage);
    }
    // The windscreen's glass, intact ("WINDOW_FRONT"), cracked and shattered (DemoCarShapes.h).
    for (const auto& [state, key] : {std::pair{DemoGlassState::kIntact, bStringHash(kDemoWindscreenTexture)},
                                     std::pair{DemoGlassState::kCracked, kDemoCrackedGlassKey},
                                     std::pair{DemoGlassState::kShattered, kDemoShatteredGlassKey}}) {
        TexturePackTexture glass;
        glass.record.name = state == DemoGlassState::kIntact    ? kDemoWindscreenTexture
                            : state == DemoGlassState::kCracked ? "GLASS_CRACKED"
                                                                : "GLASS_SHATTERED";
        glass.record.nameHash = key;
        glass.record.width = glass.record.height = kDemoWindscreenTextureSize;
        glass.image = DemoWindscreenTexels(state);
        pack.textures.push_back(glass);
    }
    // Every car type's ground shadow, in the race ("_SHADOWIG") and in the showroom ("_SHADOWFE"):
    // black, its opacity soft towards the edges of the footprint it is stretched over.
    const std::vector<uint8_t> shadow = DemoCarShadowTexels();
    for (const DemoCarType& car : DemoCarTypes())
        for (const char* suffix : {"_SHADOWIG", "_SHADOWFE"}) {
            TexturePackTexture t;
            t.record.name = std::string(car.name) + suffix;
            t.record.width = t.record.height = kDemoCarShadowTextureSize;
            t.image = shadow;
            pack.textures.push_back(t);
        }
    AppendTexturePack(bundle, pack, streamOffset);
}

void AppendTexturePack(ChunkWriter& bundle, const TexturePackDesc& pack, size_t streamOffset)
{
    const std::vector<uint8_t> whole = WriteTexturePackBundle(pack);
    // The bundle is laid out for a 128-byte aligned start: pad the stream up to one.
    const size_t at = streamOffset + bundle.Bytes().size();
    if (at % 128 != 0) {
        size_t pad = 128 - at % 128;
        if (pad < 8)
            pad += 128;
        bundle.Chunk(0, std::vector<uint8_t>(pad - 8, 0));
    }
    bundle.Chunk(0xb3300000u, std::vector<uint8_t>(whole.begin() + 8, whole.end()));
}

std::vector<uint8_t> WriteDemoFrontEndBundle()
{
    TexturePackDesc pack;
    pack.packName = kDemoFrontEndTexturePackName;
    pack.fileName = kDemoFrontEndBundlePath;
    pack.packKey = 0x44454D32u; // "DEM2"
    pack.textures = DemoFrontEndArtTextures();
    ChunkWriter file;
    AppendTexturePack(file, pack, 0);
    // The showroom's cinematic camera takes, resident with the front end's art.
    WriteDemoFrontEndCinematics(file);
    return file.Take();
}

} // namespace nrtools
