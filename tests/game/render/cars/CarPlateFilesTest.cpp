// The licence plates' two files as the tools write them pass the car loader's checks and their
// solids load; damaged files are refused with the reason, without a read past their bytes.
#include "demo/DemoCarPlates.h"
#include "formats/ChunkWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPlateFiles.h"
#include "game/render/device/assets/eStreamingPack.h"
#include "game/render/device/assets/eSolid.h"
#include "tests/game/render/cars/LoadedSolidBundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {


void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// The reason for `bytes`, checked from a block of exactly their size (a read past it would be
// caught by the address sanitizer).
std::string FaultOf(const std::vector<uint8_t>& bytes, uint32_t content)
{
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    const char* fault = CarPlateFileFault(exact.empty() ? nullptr : exact.data(), exact.size(), content);
    return fault == nullptr ? std::string() : std::string(fault);
}

TEST(CarPlateFiles, TheToolsFilesPassAndEachHoldsItsOwnKindOfBundle)
{
    const std::vector<uint8_t> geometry = nrtools::DemoPlateGeometryFile();
    const std::vector<uint8_t> textures = nrtools::DemoPlateTexturesFile();
    EXPECT_EQ(FaultOf(geometry, kSolidPackChunkId), "");
    EXPECT_EQ(FaultOf(textures, kTexturePackChunkId), "");
    // Each file in the other's place is refused.
    EXPECT_EQ(FaultOf(geometry, kTexturePackChunkId), "it holds a chunk that is not a texture pack bundle");
    EXPECT_EQ(FaultOf(textures, kSolidPackChunkId), "it holds a chunk that is not a solid bundle");
}

TEST(CarPlateFiles, DamagedFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = nrtools::DemoPlateGeometryFile();
    ASSERT_GE(good.size(), 64u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* said;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "the file is too short to hold a chunk"});
    cases.push_back({"a chunk header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6),
                     "the file is too short to hold a chunk"});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 4), "its chunks do not tile the file"});
    {
        std::vector<uint8_t> b = good;
        PutU32(b, 4, 0xFFFFFFF0u); // the bundle claims far more than the file holds
        cases.push_back({"bundle length past the end", b, "its chunks do not tile the file"});
    }
    {
        std::vector<uint8_t> b = good;
        PutU32(b, 8 + 4, uint32_t(good.size())); // the bundle's first child runs past the bundle
        cases.push_back({"child past its bundle", b, "a container's chunks do not tile it, or nest more than 10 deep"});
    }
    {
        // Eleven containers one inside the other.
        nrtools::ChunkWriter w;
        for (int i = 0; i < 10; ++i)
            w.Begin(kSolidPackChunkId);
        w.Begin(0x80000001u);
        w.Chunk(1, std::vector<uint8_t>(4, 0));
        w.End();
        for (int i = 0; i < 10; ++i)
            w.End();
        cases.push_back({"nested 11 deep", w.Take(), "a container's chunks do not tile it, or nest more than 10 deep"});
    }
    {
        nrtools::ChunkWriter w;
        w.Chunk(0, std::vector<uint8_t>(120, 0));
        cases.push_back({"padding only", w.Take(), "it holds no solid bundle"});
    }
    {
        nrtools::ChunkWriter w;
        w.Chunk(0x00034600u, std::vector<uint8_t>(16, 0));
        std::vector<uint8_t> b = w.Take();
        b.insert(b.end(), good.begin(), good.end());
        cases.push_back({"another chunk beside the bundle", b, "it holds a chunk that is not a solid bundle"});
    }
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.bytes, kSolidPackChunkId), c.said) << c.what;
}

// The geometry file loads as the boot loads it (checked, then the chunk loaders, in place): the
// plate's models at each level of detail.
TEST(CarPlateFiles, TheGeometryFileHoldsThePlateModelsAtEachLevelOfDetail)
{
    // The solids' texture look-ups stand on the default texture (a texture pack's own load makes
    // device textures, which this test has not).
    DefaultTexture texture;
    LoadedSolidBundle bundle("PLATES");
    const std::vector<uint8_t> file = nrtools::DemoPlateGeometryFile();
    bundle.lines.assign(file.size() / 128 + 1, LoadedSolidBundle::Line{});
    uint8_t* data = bundle.Data();
    std::memcpy(data, file.data(), file.size());
    ASSERT_EQ(CarPlateFileFault(data, file.size(), kSolidPackChunkId), nullptr);
    for (const char* name : nrtools::kDemoPlateModelNames)
        EXPECT_EQ(eFindSolid(bStringHash(name)), nullptr) << name;
    bLoadBundleChunks(data, file.size(), nrtools::kDemoPlateGeometryPath);
    for (const char* name : nrtools::kDemoPlateModelNames)
        EXPECT_NE(eFindSolid(bStringHash(name)), nullptr) << name;
    bUnloadChunks(data, file.size(), nrtools::kDemoPlateGeometryPath, false);
}

} // namespace
