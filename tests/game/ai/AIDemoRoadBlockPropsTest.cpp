// The demo's road-block props: the sawhorse and the spike strip a road block places load as
// collision headers under their model names (what a placeable prop is made from), each a box of the
// size the demo gives it; the sawhorse's header names its rig and holds its box as a hierarchy.
#include "demo/DemoRoadBlockProps.h"
#include "demo/DemoSawhorse.h"
#include "formats/AnimChunkWriter.h"
#include "formats/ChunkWriter.h"
#include "game/ai/AIRoadBlock.h"
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/CollisionChunk.h"
#include "physics/base/TestSupport.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/system/hkBaseSystem.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpShapeType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bounds a prop's full body is built from carry the box shape of the prop's half extents
// (bounds without a shape make no body, and the prop is not placed).
void ExpectBoxShape(const scgBounds* bounds, const nrtools::DemoRoadBlockProp& prop)
{
    ASSERT_NE(bounds->fShape, nullptr) << "the body's bounds carry no shape";
    ASSERT_EQ(bounds->fShape->getType(), HK_SHAPE_BOX);
    const hkVector4& half = static_cast<const hkpBoxShape*>(bounds->fShape)->getHalfExtents();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(half(k), prop.halfExtents[k]) << k;
    // Linking ties the shape back to its bounds.
    EXPECT_EQ(bounds->fShape->m_userData, reinterpret_cast<uintptr_t>(bounds));
}

} // namespace

TEST(AIDemoRoadBlockProps, TheSawhorseAndTheSpikeStripLoadAsBoxesUnderTheirModelNames)
{
    // The shapes are SDK objects the loader finishes, as the game does once the SDK is up.
    physics_test::ScopedThreadMemory threadMemory;
    const bool sdkWasUp = hkTypeInfoRegistry::getInstancePtr() != nullptr;
    ASSERT_EQ(hkBaseSystem::initSingletons(), 0);
    struct QuitSdk {
        bool quit;
        ~QuitSdk()
        {
            if (quit)
                hkBaseSystem::quitSingletons();
        }
    } quitSdk{!sdkWasUp};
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
        const scgBounds* root = header->fRoot;
        if (prop.rig == nullptr) {
            // A plain prop: one box, no rig.
            EXPECT_EQ(header->fRigHash, 0u);
            EXPECT_EQ(header->fNumBounds, 1u);
            EXPECT_EQ(root->fType, scgBounds::kBounds_Geometry);
            EXPECT_EQ(root->fChildren.size, 0);
            ExpectBoxShape(root, prop);
            continue;
        }
        // A rigged prop (the sawhorse): the header names its skeleton part, and its root is a
        // hierarchy node over one hierarchy child of the same box, linked back to its parent.
        EXPECT_EQ(header->fRigHash, nrtools::AnimNameHash(nrtools::kDemoSawhorsePart));
        EXPECT_EQ(header->fNumBounds, 2u);
        EXPECT_EQ(root->fType, scgBounds::kBounds_Node);
        EXPECT_EQ(root->fSubType, scgBounds::kBounds_Node_Heirarchy);
        ASSERT_EQ(root->fChildren.size, 1);
        const scgBounds* body = root->fChildren.data[0];
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->fType, scgBounds::kBounds_Node);
        EXPECT_EQ(body->fSubType, scgBounds::kBounds_Node_Heirarchy);
        EXPECT_EQ(body->fShapeType, scgBounds::kShape_Box);
        EXPECT_EQ(body->pParentBounds, root);
        EXPECT_EQ(body->fCollection, header);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(body->fHalfDimensions[k], prop.halfExtents[k]) << k;
        EXPECT_EQ(root->fShape, nullptr);
        ExpectBoxShape(body, prop);
    }
    EXPECT_EQ(UnloadCollisionChunk(chunk), 1);
    EXPECT_EQ(FindCollisionHeader(UCrc32::HashString(AIRoadBlockKeys::kSpikeStripModel)), nullptr);
    std::free(memory);
}
