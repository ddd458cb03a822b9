// The host's art of a UI movie: the shape and bitmap entries the content tools write are read back
// as the fills and texture keys they hold, damaged entries are refused with their reason, and a
// shape's fills become the stage quads a person sees: placed and sized by the shape's transform,
// tinted, a gradient's colours on its corners, a bitmap fill with its texture's key and cell.
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEMovieArt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

nrtools::MovieShapeFill Fill(uint32_t kind, float x, float y, float w, float h, uint32_t c0, uint32_t c1 = 0)
{
    nrtools::MovieShapeFill f;
    f.kind = kind;
    f.colour[0] = c0;
    f.colour[1] = c1;
    f.rect[0] = x, f.rect[1] = y, f.rect[2] = w, f.rect[3] = h;
    return f;
}

void PutArtU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(FEMovieArt, TheToolsBitmapEntryNamesItsTexture)
{
    const std::vector<uint8_t> entry = nrtools::WriteMovieBitmapAsset("FE_BACKDROP");
    const char* why = "?";
    EXPECT_EQ(FEMovieArt::ReadBitmap(entry.data(), entry.size(), &why), bStringHash("FE_BACKDROP"));
    EXPECT_STREQ(why, "");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> magic = entry, version = entry, longer = entry;
    magic[0] ^= 0xFF;
    PutArtU32(version, 4, 2);
    longer.push_back(0);
    const Case cases[] = {{"empty", {}}, {"cut", {entry.begin(), entry.end() - 1}}, {"magic", magic},
                          {"version", version}, {"longer", longer}};
    for (const Case& c : cases) {
        why = "";
        EXPECT_EQ(FEMovieArt::ReadBitmap(c.bytes.data(), c.bytes.size(), &why), 0u) << c.name;
        EXPECT_STRNE(why, "") << c.name;
    }
}

TEST(FEMovieArt, DamagedShapeEntriesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good =
        nrtools::WriteMovieShapeAsset({Fill(0, 0, 0, 10, 10, 0xFF0000FFu), Fill(1, 0, 10, 10, 10, 0xFFFFFFFFu, 0)});
    std::vector<FEMovieArt::Fill> fills;
    ASSERT_TRUE(FEMovieArt::ReadShape(good.data(), good.size(), &fills, nullptr));
    ASSERT_EQ(fills.size(), 2u);

    std::vector<uint8_t> unknownKind = good, notANumber = good, tooMany = good, magic = good, trailing = good;
    PutArtU32(unknownKind, 12 + 48, 4);
    const float nan = std::nanf("");
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    PutArtU32(notANumber, 12 + 16, nanBits);
    PutArtU32(tooMany, 8, FEMovieArt::kMaxFills + 1);
    magic[3] = 'X';
    trailing.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason; // a part of the reason given
    };
    const Case cases[] = {
        {"empty", {}, "no geometry"},
        {"short head", {good.begin(), good.begin() + 11}, "no shape of this form"},
        {"magic", magic, "no shape of this form"},
        {"cut in a fill", {good.begin(), good.end() - 1}, "does not match"},
        {"a byte past the fills", trailing, "does not match"},
        {"more fills than allowed", tooMany, "too many fills"},
        {"unknown kind", unknownKind, "unknown kind"},
        {"a place that is no number", notANumber, "not a number"},
    };
    for (const Case& c : cases) {
        fills.assign(3, FEMovieArt::Fill{});
        const char* why = "";
        EXPECT_FALSE(FEMovieArt::ReadShape(c.bytes.data(), c.bytes.size(), &fills, &why)) << c.name;
        EXPECT_TRUE(fills.empty()) << c.name << ": a refused shape draws nothing";
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

// A shape of a solid box, a gradient across and down and a bitmap fill, drawn scaled by 2 and
// moved to (100, 50), its colours halved by the tint: each fill's quad lies where the transform
// puts its rectangle, with the colours on the corners a gradient gives them.
TEST(FEMovieArt, FillsBecomeQuadsWhereTheShapesTransformPutsThem)
{
    nrtools::MovieShapeFill bitmap = Fill(3, 0, 40, 64, 32, 0xFFFFFFFFu);
    bitmap.bitmap = 4;
    bitmap.uv[0] = 0.25f, bitmap.uv[1] = 0.0f, bitmap.uv[2] = 0.75f, bitmap.uv[3] = 0.5f;
    const std::vector<uint8_t> entry = nrtools::WriteMovieShapeAsset({Fill(0, 0, 0, 20, 10, 0xFF804020u),
                                                                      Fill(1, 0, 10, 20, 10, 0xFFFF0000u, 0x000000FFu),
                                                                      Fill(2, 20, 0, 10, 20, 0xFF00FF00u, 0xFF0000FFu), bitmap});
    std::vector<FEMovieArt::Fill> fills;
    ASSERT_TRUE(FEMovieArt::ReadShape(entry.data(), entry.size(), &fills, nullptr));
    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
    FEMovieArt::Placement placement;
    placement.matrix = matrix;
    placement.tint = [](uint32_t argb) {
        uint32_t out = argb & 0xFF000000u;
        for (int shift : {0, 8, 16})
            out |= ((argb >> shift & 0xFFu) / 2) << shift;
        return out;
    };
    placement.textureOf = [](uint32_t character) { return character == 4 ? 0xABCD1234u : 0u; };
    const std::vector<FEDrawQuad> quads = FEMovieArt::Quads(fills, placement, 7);
    ASSERT_EQ(quads.size(), 4u);

    const FEDrawQuad& box = quads[0];
    EXPECT_FLOAT_EQ(box.corner[0], 100.0f);
    EXPECT_FLOAT_EQ(box.corner[1], 50.0f);
    EXPECT_FLOAT_EQ(box.right[0], 40.0f);
    EXPECT_FLOAT_EQ(box.right[1], 0.0f);
    EXPECT_FLOAT_EQ(box.up[0], 0.0f);
    EXPECT_FLOAT_EQ(box.up[1], 20.0f);
    EXPECT_EQ(box.colour, 0xFF402010u);
    EXPECT_FALSE(box.shaded);
    EXPECT_EQ(box.texture, 0u);
    EXPECT_EQ(box.code, 7u);

    const FEDrawQuad& across = quads[1];
    EXPECT_FLOAT_EQ(across.corner[1], 70.0f);
    ASSERT_TRUE(across.shaded);
    // Corners: the corner, + right, + right + up, + up.
    EXPECT_EQ(across.cornerColours[0], 0xFF7F0000u);
    EXPECT_EQ(across.cornerColours[1], 0x0000007Fu);
    EXPECT_EQ(across.cornerColours[2], 0x0000007Fu);
    EXPECT_EQ(across.cornerColours[3], 0xFF7F0000u);

    const FEDrawQuad& down = quads[2];
    EXPECT_FLOAT_EQ(down.corner[0], 140.0f);
    EXPECT_FLOAT_EQ(down.up[1], 40.0f);
    ASSERT_TRUE(down.shaded);
    EXPECT_EQ(down.cornerColours[0], 0xFF007F00u);
    EXPECT_EQ(down.cornerColours[1], 0xFF007F00u);
    EXPECT_EQ(down.cornerColours[2], 0xFF00007Fu);
    EXPECT_EQ(down.cornerColours[3], 0xFF00007Fu);

    const FEDrawQuad& picture = quads[3];
    EXPECT_EQ(picture.texture, 0xABCD1234u);
    EXPECT_FLOAT_EQ(picture.corner[1], 130.0f);
    EXPECT_FLOAT_EQ(picture.right[0], 128.0f);
    EXPECT_FLOAT_EQ(picture.uv[0], 0.25f);
    EXPECT_FLOAT_EQ(picture.uv[2], 0.75f);
    EXPECT_FLOAT_EQ(picture.uv[3], 0.5f);
    EXPECT_EQ(picture.colour, 0xFF7F7F7Fu);

    // A rotated shape (a quarter turn): its box's right edge runs down the stage.
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 10, 0, 1};
    placement.matrix = turned;
    const FEDrawQuad turnedBox = FEMovieArt::Quads(fills, placement, 7)[0];
    EXPECT_FLOAT_EQ(turnedBox.right[0], 0.0f);
    EXPECT_FLOAT_EQ(turnedBox.right[1], 20.0f);
    EXPECT_FLOAT_EQ(turnedBox.up[0], -10.0f);
    EXPECT_FLOAT_EQ(turnedBox.up[1], 0.0f);
}
