#include "demo/DemoCarPlates.h"

#include "demo/DemoRenderMaterials.h"
#include "demo/DemoTextures.h"
#include "demo/DemoWorldMeshes.h"
#include "formats/ChunkWriter.h"

namespace nrtools {

std::vector<uint8_t> DemoPlateTexels()
{
    std::vector<uint8_t> texels;
    texels.reserve(size_t(kDemoPlateTextureWidth) * kDemoPlateTextureHeight * 4);
    for (int y = 0; y < kDemoPlateTextureHeight; ++y)
        for (int x = 0; x < kDemoPlateTextureWidth; ++x) {
            const bool border = x == 0 || y == 0 || x == kDemoPlateTextureWidth - 1 || y == kDemoPlateTextureHeight - 1;
            // Six characters of 3 x 4 texels with a texel between them, on rows 2..5.
            const int column = x - 4;
            const bool character = y >= 2 && y <= 5 && column >= 0 && column < 24 && column % 4 != 3 &&
                                   ((column / 4 + y + column) % 3 != 0);
            const uint32_t c = border || character ? kDemoPlateInkColour : kDemoPlateFieldColour;
            texels.insert(texels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return texels;
}

SolidListDesc DemoPlateSolids()
{
    constexpr float kHalfWidth = 0.26f, kHalfHeight = 0.055f;
    // The face (up, +z) and the back (down): each two triangles written clockwise seen from the
    // side they face, as the views draw a front. The text's top lies towards -x and its left
    // towards -y on the face, so the car render's stand (a quarter turn about y) shows it upright
    // from ahead of the plate.
    DemoMeshPart plate;
    plate.texture = kDemoPlateTexture;
    for (const float side : {1.0f, -1.0f}) {
        const uint16_t first = uint16_t(plate.vertices.size());
        // Corners as the texture reads them: left-top, right-top, right-bottom, left-bottom.
        const float corners[4][2] = {{-kHalfWidth, kHalfHeight}, {kHalfWidth, kHalfHeight},
                                     {kHalfWidth, -kHalfHeight}, {-kHalfWidth, -kHalfHeight}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            DemoMeshVertex v;
            v.x = -corners[i][1];
            v.y = corners[i][0] * side;
            v.z = 0.0f;
            v.nx = 0.0f, v.ny = 0.0f, v.nz = side;
            v.u = uv[i][0];
            v.v = uv[i][1];
            plate.vertices.push_back(v);
        }
        for (const uint16_t i : {0, 1, 2, 0, 2, 3})
            plate.indices.push_back(uint16_t(first + i));
    }
    SolidListDesc list;
    list.name = "PLATES";
    for (const char* name : kDemoPlateModelNames)
        list.solids.push_back(DemoMeshSolidOfParts(name, {plate}, kDemoWorldMaterial));
    return list;
}

std::vector<uint8_t> DemoPlateGeometryFile()
{
    ChunkWriter file;
    WriteDemoSolidBundle(file, {DemoPlateSolids()}, 0);
    return file.Take();
}

std::vector<uint8_t> DemoPlateTexturesFile()
{
    TexturePackDesc pack;
    pack.packName = kDemoPlateTexturePackName;
    pack.fileName = kDemoPlateTexturesPath;
    pack.packKey = 0x504C5431u; // "PLT1"
    TexturePackTexture texture;
    texture.record.name = kDemoPlateTexture;
    texture.record.width = kDemoPlateTextureWidth;
    texture.record.height = kDemoPlateTextureHeight;
    texture.image = DemoPlateTexels();
    pack.textures.push_back(texture);
    ChunkWriter file;
    AppendTexturePack(file, pack, 0);
    return file.Take();
}

} // namespace nrtools
