/*
 * Generates visual content: colour cube textures, noise-filled ad images, and a vault pack with
 * the lens-flare and visual-look classes. WriteVisualContentVaultPack drives the vault part: it
 * declares the types, has each Add function write its class and one collection per spec into a
 * shared VaultWriter, then builds the blocks. A collection's fixed values go as a layout into the
 * data block, and its offset is kept in the collection. The layout offsets, definition sizes and
 * type table describe the same bytes, so they have to change together.
 */
#include "formats/VisualContentWriter.h"

#include "game/core/attrib/AttribKey.h"
#include "host/d3d9/DdsReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nrtools {
namespace {

uint32_t Key(const char* s) { return Attrib::StringToKey(s); }

constexpr uint8_t kDefLayout = 0x02;
constexpr uint8_t kDefNoDefault = 0x08;
// With this flag a node's data is the value itself, as for the bool below; without it, data is an
// offset into the data block.
constexpr uint8_t kNodeInline = 0x40;
constexpr uint8_t kPointerNode = 0x00;

// Overwrites four bytes in place without growing the buffer, so offset + 4 must lie within it.
void PutF32(std::vector<uint8_t>& b, size_t offset, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = uint8_t(u >> (8 * i));
}

void PutU32(std::vector<uint8_t>& b, size_t offset, uint32_t u)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = uint8_t(u >> (8 * i));
}

// The look attributes in their declared order with their sizes.
const uint32_t kLookKeys[29] = {0x4cc61f33u, 0x096b287cu, 0x220ef7d4u, 0xd32994fdu, 0xd5f579adu, 0xf30dce85u,
                                0xbdef95d5u, 0x631371e3u, 0x9b41e277u, 0xbb2f510du, 0x185be481u, 0xe6bb6a96u,
                                0xc182cb37u, 0xb9cf9326u, 0x12631d77u, 0xa222b3b5u, 0xe268247fu, 0xb51af56cu,
                                0x8f38d8f7u, 0xfdc0a311u, 0xd8f56963u, 0x20752af8u, 0x8060b924u, 0x1dc5d45fu,
                                0xdc4d3cc5u, 0xf82ef177u, 0x5f3c91f8u, 0xfd53ca8du, 0x5eba4fd3u};
// Parallel to kLookKeys by index, so an attribute is added to or removed from both. The sizes add
// up to 172, and LookType knows three of them: 16, 12, and 4 as float.
const uint16_t kLookBytes[29] = {4, 4, 16, 4, 16, 4, 4, 4, 4, 4, 4, 4, 12, 4, 12, 4, 4, 4, 4, 4, 4, 12, 4, 12, 4, 4, 4, 4, 4};
constexpr uint32_t kCubeWeightKey = 0x3366e254u;
constexpr uint32_t kCubeSlotKey = 0xd10f4742u;

const char* LookType(uint16_t bytes)
{
    return bytes == 16 ? "UMath::Vector4" : bytes == 12 ? "Attrib::Types::Vector3" : "float";
}

} // namespace

// ---- colour cubes ----

ColourCubeFunction IdentityColourCube()
{
    return [](int x, int y, int z, uint8_t bgr[3]) {
        // Spreads 0..31 over 0..255 with rounding: 16 gives 132 and 31 gives exactly 255, so white
        // stays white.
        auto scale = [](int i) { return uint8_t(std::lround(double(i) * 255.0 / 31.0)); };
        bgr[0] = scale(z);
        bgr[1] = scale(y);
        bgr[2] = scale(x);
    };
}

ColourCubeFunction ConstantColourCube(uint8_t blue, uint8_t green, uint8_t red)
{
    return [=](int, int, int, uint8_t bgr[3]) {
        bgr[0] = blue;
        bgr[1] = green;
        bgr[2] = red;
    };
}

std::vector<uint8_t> ColourCubeTexels(const ColourCubeFunction& cube)
{
    std::vector<uint8_t> texels(32 * 32 * 32 * 4);
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // x runs fastest and z slowest: x = 1, y = 2, z = 3 is texel 3137, at byte 12548.
                // The callback fills the first three bytes in blue, green, red order, which is how
                // A8R8G8B8 lies in little-endian memory.
                uint8_t* t = &texels[size_t(z * 1024 + y * 32 + x) * 4];
                cube(x, y, z, t);
                t[3] = 0xFF;
            }
    return texels;
}

std::vector<uint8_t> WriteColourCubeDds(const ColourCubeFunction& cube)
{
    host::d3d9::DdsWriteDesc desc;
    desc.kind = host::d3d9::DdsKind::Texture2D;
    desc.format = host::d3d9::D3DFMT_A8R8G8B8;
    // The image has as many texels as the cube, 32768. One row of 1024 holds one z slice, as 32
    // runs of x, one for each y.
    desc.width = 1024;
    desc.height = 32;
    desc.levels = 1;
    const std::vector<uint8_t> texels = ColourCubeTexels(cube);
    return host::d3d9::WriteDds(desc, texels.data());
}

// ---- ad images ----

uint32_t AdImageLevelSize(uint32_t width, uint32_t height)
{
    // DXT1 takes half a byte per texel and at least one 8-byte block: 8 x 8 gives 32 bytes, 2 x 2
    // gives 8. The product is 64-bit so that large dimensions cannot wrap before the division.
    const uint64_t texels = uint64_t(width) * height;
    return texels < 16 ? 8u : uint32_t(texels / 2);
}

std::vector<uint8_t> WriteAdImageDds(uint32_t width, uint32_t height, uint32_t levels, uint32_t seed)
{
    // The magic and the 124-byte header in one zeroed buffer; the fields set below are the ones
    // that are not zero.
    std::vector<uint8_t> out(128, 0);
    PutU32(out, 0, 0x20534444u); // "DDS "
    PutU32(out, 4, 124);
    PutU32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000); // caps, height, width, format, mips, linear size
    PutU32(out, 12, height);
    PutU32(out, 16, width);
    PutU32(out, 20, AdImageLevelSize(width, height));
    PutU32(out, 28, levels);
    PutU32(out, 76, 32);          // pixel format size
    PutU32(out, 80, 0x4);         // FourCC
    PutU32(out, 84, 0x31545844u); // "DXT1"
    // The texture bit is always set; the complex and mipmap bits are added only when there is more
    // than one level.
    PutU32(out, 108, 0x1000 | (levels > 1 ? 0x400008u : 0u));
    uint32_t w = width, h = height;
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t bytes = AdImageLevelSize(w, h);
        for (uint32_t i = 0; i < bytes; ++i) {
            // Unsigned arithmetic wraps by definition, so equal arguments give equal bytes. The
            // state carries over between levels, and the output comes from bits 16 to 23 because
            // the low bits of such a generator repeat quickly. Any 8 bytes form a valid DXT1
            // block, so the noise decodes.
            state = state * 1103515245u + 12345u + level;
            out.push_back(uint8_t(state >> 16));
        }
        // Each side halves down to 1: 16 x 8 with three levels gives 64, 16 and 8 bytes, a file of
        // 216 with the header.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return out;
}

// ---- lens-flare designs ----

std::string LensFlareElementName(int design, int element)
{
    char text[16];
    // Design 3, element 12 becomes "s03elem12". Two digits are kept of each number, so names are
    // distinct just for 0 to 99; 103 would give the same name as 3.
    std::snprintf(text, sizeof text, "s%d%delem%d%d", (design / 10) % 10, design % 10, (element / 10) % 10, element % 10);
    return text;
}

std::vector<uint8_t> LensFlareLayoutBytes(const LensFlareElementSpec& s)
{
    // The far colour comes first at 0 and the centre colour at 16; the enabled byte at 72 is
    // followed by three zero bytes.
    std::vector<uint8_t> b(76, 0);
    for (int i = 0; i < 4; ++i) {
        PutF32(b, size_t(i) * 4, s.colourFar[i]);
        PutF32(b, 16 + size_t(i) * 4, s.colourCentre[i]);
    }
    PutF32(b, 32, s.halfWidth);
    PutF32(b, 36, s.halfHeight);
    PutF32(b, 40, s.offsetX);
    PutF32(b, 44, s.offsetY);
    PutU32(b, 48, uint32_t(s.textureIndex));
    PutF32(b, 52, s.e1);
    PutF32(b, 56, s.s1);
    PutF32(b, 60, s.e2);
    PutF32(b, 64, s.s2);
    PutF32(b, 68, s.rotation);
    b[72] = s.enabled;
    return b;
}

void AddLensFlareClass(VaultWriter& w, const std::vector<LensFlareElementSpec>& elements)
{
    VaultClass c;
    c.key = Key("lensflare");
    c.collectionSlots = 160;
    c.layoutSize = 80;
    // These two attributes are not part of the layout: their definitions lack the layout flag, and
    // a collection carries them as nodes.
    c.definitions.push_back({Key("texture_name"), Key("Qv::Reflection::Text"), 0, 4, 0, kDefNoDefault});
    c.definitions.push_back({Key("fixed_rotation"), Key("bool"), 0, 1, 0, kDefNoDefault});
    w.AddClass(c);
    for (const LensFlareElementSpec& s : elements) {
        std::vector<uint8_t> layout = LensFlareLayoutBytes(s);
        // Brings the 76 bytes up to the layoutSize declared for the class.
        layout.resize(80, 0);
        VaultCollection col;
        // The key comes from design and element alone, so two specs with the same pair would write
        // one key twice, which AddCollection does not accept.
        col.key = Key(LensFlareElementName(s.design, s.element).c_str());
        col.classKey = c.key;
        col.hasLayout = true;
        col.layoutOffset = w.AddData(layout.data(), layout.size());
        // An empty texture name or an unset rotation adds no node, so the collection simply lacks
        // that attribute.
        if (!s.textureName.empty())
            col.nodes.push_back({Key("texture_name"), w.AddText(s.textureName), Key("Qv::Reflection::Text"), kPointerNode});
        if (s.fixedRotation)
            col.nodes.push_back({Key("fixed_rotation"), 1, Key("bool"), kNodeInline});
        w.AddCollection(col);
    }
}

// ---- visual looks ----

const std::vector<VisualLookAttributeSpec>& VisualLookLayout()
{
    // Built once on first use, so the returned reference stays valid. Offsets are running sums of
    // the sizes: the cube weight lands at 172 and the cube slot at 176, as entries 29 and 30.
    static const std::vector<VisualLookAttributeSpec> layout = [] {
        std::vector<VisualLookAttributeSpec> l;
        uint16_t offset = 0;
        for (int i = 0; i < 29; ++i) {
            l.push_back({kLookKeys[i], offset, kLookBytes[i]});
            offset = uint16_t(offset + kLookBytes[i]);
        }
        l.push_back({kCubeWeightKey, offset, 4});
        l.push_back({kCubeSlotKey, uint16_t(offset + 4), 4});
        return l;
    }();
    return layout;
}

uint16_t VisualLookLayoutBytes()
{
    const VisualLookAttributeSpec& last = VisualLookLayout().back();
    // Rounds the end of the last attribute up to a multiple of 16: 180 becomes 192.
    return uint16_t((last.offset + last.bytes + 15) & ~15);
}

void AddVisualLookClass(VaultWriter& w, const std::vector<VisualLookSpec>& looks)
{
    VaultClass c;
    c.key = Key("visuallook");
    c.collectionSlots = 32;
    c.layoutSize = VisualLookLayoutBytes();
    for (const VisualLookAttributeSpec& a : VisualLookLayout()) {
        // The slot is the one integer attribute; its size of 4 alone would make LookType call it a
        // float.
        const char* type = a.key == kCubeSlotKey ? "int32_t" : LookType(a.bytes);
        c.definitions.push_back({a.key, Key(type), a.offset, a.bytes, 0, kDefLayout});
    }
    w.AddClass(c);
    for (const VisualLookSpec& look : looks) {
        std::vector<uint8_t> layout(VisualLookLayoutBytes(), 0);
        // Values are matched by key. An unknown key is ignored, missing floats stay zero, and
        // floats beyond the attribute's size are dropped: three floats for a 4-byte attribute
        // store just the first.
        for (const auto& [key, floats] : look.values)
            for (const VisualLookAttributeSpec& a : VisualLookLayout())
                if (a.key == key)
                    for (size_t i = 0; i < floats.size() && i * 4 < a.bytes; ++i)
                        PutF32(layout, a.offset + i * 4, floats[i]);
        const VisualLookAttributeSpec& weight = VisualLookLayout()[29];
        const VisualLookAttributeSpec& slot = VisualLookLayout()[30];
        // Written after the values, so cubeWeight and cubeSlot win over anything given under their
        // keys.
        PutF32(layout, weight.offset, look.cubeWeight);
        PutU32(layout, slot.offset, uint32_t(look.cubeSlot));
        VaultCollection col;
        // An explicit key takes precedence; zero means that the key is derived from the name.
        col.key = look.key != 0 ? look.key : Key(look.name.c_str());
        col.classKey = c.key;
        col.hasLayout = true;
        col.layoutOffset = w.AddData(layout.data(), layout.size());
        w.AddCollection(col);
    }
}

std::vector<std::pair<std::string, uint32_t>> VisualContentTypes()
{
    // Has to name each type that the class definitions use, with sizes equal to theirs; Text is 4
    // because the value is a 32-bit pointer slot.
    return {{"float", 4}, {"int32_t", 4}, {"bool", 1}, {"Qv::Reflection::Text", 4},
            {"Attrib::Types::Vector3", 12}, {"UMath::Vector4", 16}};
}

std::vector<uint8_t> WriteVisualContentVaultPack(const std::vector<LensFlareElementSpec>& flares,
                                                 const std::vector<VisualLookSpec>& looks)
{
    VaultWriter w("db");
    w.AddDatabase(8, 256, VisualContentTypes());
    AddLensFlareClass(w, flares);
    AddVisualLookClass(w, looks);
    // The pack entry carries the same name as the writer, whose own dependencies are "db.vlt" and
    // "db.bin".
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
