// The demo's road-block props: the sawhorse and the spike strip a road block places load as
// collision headers under their model names (what a placeable prop is made from), each a box of the
// size the demo gives it.
#include "demo/DemoRoadBlockProps.h"
#include "formats/ChunkWriter.h"
#include "game/ai/AIRoadBlock.h"
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/CollisionChunk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(AIDemoRoadBlockProps, TheSawhorseAndTheSpikeStripLoadAsBoxesUnderTheirModelNames)
{
    nrtools::ChunkWriter w;
    nrtools::WriteDemoRoadBlockPropCollision(w);
    const std::vector<uint8_t> bytes = w.Take();
    // The packfiles are read in place: 16-byte aligned memory, as the chunk loader gives.
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
    ASSERT_NE(memory, nullptr);
    std::memcpy(memory, bytes.data(), bytes.size());
    bChunk* chunk = bChunk::At(memory);
    ASSERT_EQ(LoadCollisionChunk(chunk), 1);
    // The names the road-block builder asks for.
    const std::vector<std::string> wanted = {AIRoadBlockKeys::kSawhorseModel, AIRoadBlockKeys::kSpikeStripModel};
    ASSERT_EQ(nrtools::DemoRoadBlockProps().size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        const nrtools::DemoRoadBlockProp& prop = nrtools::DemoRoadBlockProps()[i];
        SCOPED_TRACE(prop.name);
        EXPECT_EQ(std::string(prop.name), wanted[i]);
        const scgHeader* header = FindCollisionHeader(UCrc32::HashString(prop.name));
        ASSERT_NE(header, nullptr);
        ASSERT_NE(header->fRoot, nullptr);
        EXPECT_EQ(header->fRoot->fShapeType, scgBounds::kShape_Box);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(header->fRoot->fHalfDimensions[k], prop.halfExtents[k]) << k;
    }
    EXPECT_EQ(UnloadCollisionChunk(chunk), 1);
    EXPECT_EQ(FindCollisionHeader(UCrc32::HashString(AIRoadBlockKeys::kSpikeStripModel)), nullptr);
    std::free(memory);
}
