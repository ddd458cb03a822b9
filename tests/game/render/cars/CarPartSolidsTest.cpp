// The solids of a car's part models: the render info sets their vertex masks from the damage
// texture when it is built, once per solid, and gives part solids clones of their own geometry.
#include "demo/DemoCarGeometry.h"
#include "game/render/device/assets/eClone.h"
#include "game/render/device/assets/eSolidVertexMask.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/cars/LoadedSolidBundle.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"
#include "demo/DemoCarShapes.h"

#include <memory>

namespace {

using namespace host::d3d9;

// The mask fields (bytes 6-7) of the vertices the device holds for a segment.
std::vector<int16_t> DeviceMasks(eD3DBufferManager& bm, const eSolidSegment& s)
{
    bm.FlushUploads();
    std::vector<int16_t> masks;
    IDirect3DVertexBuffer9* vb = s.vertexKey != -1 ? bm.VertexBuffer(s.vertexKey) : nullptr;
    void* p = nullptr;
    if (vb == nullptr ||
        vb->Lock(uint32_t(s.vertexOffset) * bm.Stride(s.vertexKey), s.vertexBytes, &p, D3DLOCK_READONLY) != D3D_OK)
        return masks;
    const auto* bytes = static_cast<const uint8_t*>(p);
    for (uint32_t at = 0; at + kPackedVertexSize <= s.vertexBytes; at += kPackedVertexSize)
        masks.push_back(int16_t(uint16_t(bytes[at + 6] | (bytes[at + 7] << 8))));
    vb->Unlock();
    return masks;
}

class CarPartSolids : public carconntest::CarConnFixture {
protected:
    void SetUp() override
    {
        CarConnFixture::SetUp();
        eResetHandOff();
        bm = std::make_unique<eD3DBufferManager>(dev.device);
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        hooks.acquireModel = [](uint32_t key) -> eModel* {
            auto* m = new eModel(key);
            if (m->GetSolid() == nullptr) {
                delete m;
                return nullptr;
            }
            carconntest::Models()[m] = key;
            return m;
        };
        SetCarRenderDrawHooks(hooks);
    }
    void TearDown() override
    {
        eDrainDeferredCommands();
        CarConnFixture::TearDown();
    }
    // The kit wheel's five models, each a solid of two mesh entries: the first samples the damage
    // texture (texture 1 of its table), the second the paint (texture 0). Loaded with their meshes
    // on the test's device.
    void LoadSolids(LoadedSolidBundle& bundle)
    {
        eSolidRendererServices services;
        services.loadMesh = [](eSolid* solid, bChunk* chunk) {
            const int ok = eDefaultLoadPlatformMesh(solid, chunk);
            eDrainDeferredCommands();
            return ok;
        };
        services.unloadMesh = [](eSolid* solid, bChunk* chunk) {
            eDefaultUnloadPlatformMesh(solid, chunk);
            eDrainDeferredCommands();
        };
        eSetSolidRendererServices(services);
        std::vector<nrtools::SolidDesc> solids;
        for (int lod = 0; lod < 5; ++lod) {
            nrtools::SolidDesc d;
            d.name = "KITWHEEL_" + std::to_string(lod);
            d.hash = Part(0, carconntest::kKitWheelList).GetModelNameHash(0, lod, 0);
            d.textures = {{bStringHash("PAINT")}, {CarRenderInfo::kDamageTextureKey}};
            d.mesh = nrtools::SolidMeshWithEntries(2, {1}, {bStringHash("DIFFUSE_SAMPLER")}, {0x1234}, 0);
            solids.push_back(d);
        }
        // The second entry samples the paint.
        for (nrtools::SolidDesc& d : solids)
            d.mesh.segments[1].recordTail[0] = 0;
        bundle.Load(solids);
    }
    eSolid* SolidAt(const CarRenderInfo& info, int lod)
    {
        eModel* model = info.Part(CarSlot::kWindowFront, lod).model;
        return model != nullptr ? model->GetSolid() : nullptr;
    }

    eResourceTestDevice dev;
    std::unique_ptr<eD3DBufferManager> bm;
    DefaultTexture defaultTexture;
};

TEST_F(CarPartSolids, TheRenderInfoMarksEachPartSolidsVerticesOnce)
{
    ASSERT_TRUE(dev.Ok());
    LoadedSolidBundle bundle("CARMASK");
    LoadSolids(bundle);
    ASSERT_TRUE(bundle.loaded);
    RideInfo ride = Ride(0, {{CarSlot::kWindowFront, carconntest::kKitWheelList}});
    CarRenderInfo info(&ride);
    for (int lod = 0; lod < 5; ++lod) {
        eSolid* solid = SolidAt(info, lod);
        ASSERT_NE(solid, nullptr) << lod;
        EXPECT_NE(solid->flags & kSolidVerticesMarked, 0) << lod;
        ASSERT_NE(solid->mesh, nullptr);
        ASSERT_NE(solid->mesh->pc, nullptr);
        const std::vector<eSolidSegment>& segments = solid->mesh->pc->Segments();
        ASSERT_EQ(segments.size(), 2u);
        // The entry sampling the damage texture takes 0, the painted one 32767.
        EXPECT_EQ(DeviceMasks(*bm, segments[0]), std::vector<int16_t>(3, kPackedMaskDamage)) << lod;
        EXPECT_EQ(DeviceMasks(*bm, segments[1]), std::vector<int16_t>(3, kPackedMaskIntact)) << lod;
    }
    // Marked solids are not treated again, by this car or another of the same parts.
    EXPECT_EQ(info.MarkPartVertices(), 0);
    CarRenderInfo second(&ride);
    EXPECT_EQ(second.MarkPartVertices(), 0);
}

TEST_F(CarPartSolids, ClonedPartSolidsDrawTheirOwnGeometry)
{
    ASSERT_TRUE(dev.Ok());
    LoadedSolidBundle bundle("CARCLONE");
    LoadSolids(bundle);
    ASSERT_TRUE(bundle.loaded);
    RideInfo ride = Ride(0, {{CarSlot::kWindowFront, carconntest::kKitWheelList}});
    CarRenderInfo info(&ride);
    eSolid* sources[2] = {SolidAt(info, 0), SolidAt(info, 1)};
    eSolid* solids[2] = {sources[0], sources[1]};
    eModel* models[2] = {info.Part(CarSlot::kWindowFront, 0).model, info.Part(CarSlot::kWindowFront, 1).model};
    ASSERT_NE(solids[0], nullptr);
    ASSERT_NE(solids[1], nullptr);
    CarRenderInfo::ClonePartSolids(solids, models, 2);
    eDrainDeferredCommands();
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(solids[i], sources[i]) << i;
        EXPECT_EQ(solids[i]->source, sources[i]) << i;
        EXPECT_EQ(models[i]->GetSolid(), solids[i]) << i;
        ASSERT_NE(solids[i]->mesh->pc, nullptr) << i;
        EXPECT_NE(solids[i]->mesh->pc, sources[i]->mesh->pc) << i;
        const eSolidSegment& own = solids[i]->mesh->pc->Segments()[0];
        const eSolidSegment& from = sources[i]->mesh->pc->Segments()[0];
        EXPECT_FALSE(own.vertexKey == from.vertexKey && own.vertexOffset == from.vertexOffset) << i;
        // The clone starts with the source's vertices (their marks included).
        EXPECT_EQ(DeviceMasks(*bm, own), DeviceMasks(*bm, from)) << i;
    }
    // The clone's vertices are its own: marking them leaves the source's as they are.
    eSolidVertexAccess(solids[0]->mesh->pc).SetSegmentMask(0, kPackedMaskIntact);
    EXPECT_EQ(DeviceMasks(*bm, solids[0]->mesh->pc->Segments()[0]), std::vector<int16_t>(3, kPackedMaskIntact));
    EXPECT_EQ(DeviceMasks(*bm, sources[0]->mesh->pc->Segments()[0]), std::vector<int16_t>(3, kPackedMaskDamage));
    // A clone is not cloned again; one whose source gained flag 0x2000 takes the source's flags.
    eSolid* clone = solids[0];
    sources[0]->flags = uint16_t(sources[0]->flags | 0x2000);
    CarRenderInfo::ClonePartSolids(solids, models, 1);
    EXPECT_EQ(solids[0], clone);
    EXPECT_EQ(clone->flags, sources[0]->flags);
    EXPECT_EQ(eClonedSolidsInUse(), 2);
}

// The demo cars' body, hood and windscreen solids as the content writes them: the renderer's
// marking (the damage texture looked up in each solid's texture table through its samplers) gives
// every vertex the device holds the damage mask 0. Before, the content named the damage texture
// as a sampler's name instead of a texture of the table, so nothing selected it and every vertex
// was marked 32767 while the damage skinning (which read the sampler names) took the same meshes
// as damaged.
TEST_F(CarPartSolids, TheDemoCarsSolidsSampleTheDamageTextureOfTheirTable)
{
    ASSERT_TRUE(dev.Ok());
    LoadedSolidBundle bundle("DEMOMASKS"); // its own mesh hooks are replaced below
    eSolidRendererServices services;
    services.loadMesh = [](eSolid* solid, bChunk* chunk) {
        const int ok = eDefaultLoadPlatformMesh(solid, chunk);
        eDrainDeferredCommands();
        return ok;
    };
    services.unloadMesh = [](eSolid* solid, bChunk* chunk) {
        eDefaultUnloadPlatformMesh(solid, chunk);
        eDrainDeferredCommands();
    };
    eSetSolidRendererServices(services);
    const nrtools::DemoCarType& car = nrtools::DemoCarTypes()[0];
    ASSERT_TRUE(nrtools::DemoCarHasWindscreenPart(car));
    // Under names of their own (the fixture's cars stand under the demo's).
    std::vector<nrtools::SolidDesc> solids = nrtools::DemoCarGeometrySolids(car);
    ASSERT_EQ(solids.size(), 9u) << "three LODs of the body, the hood and the windscreen";
    for (size_t i = 0; i < solids.size(); ++i) {
        solids[i].name = "DEMOMASK_" + std::to_string(i) + "_" + solids[i].name;
        solids[i].hash = bStringHash(solids[i].name.c_str());
    }
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);
    for (const nrtools::SolidDesc& d : solids) {
        SCOPED_TRACE(d.name);
        eSolid* solid = eFindSolid(bStringHash(d.name.c_str()));
        ASSERT_NE(solid, nullptr);
        ASSERT_NE(solid->mesh, nullptr);
        ASSERT_NE(solid->mesh->pc, nullptr);
        ASSERT_EQ(eSetSolidVertexMask(solid, solid->textures, solid->textureCount, CarRenderInfo::kDamageTextureKey), 1);
        const std::vector<eSolidSegment>& segments = solid->mesh->pc->Segments();
        ASSERT_EQ(segments.size(), 1u);
        const std::vector<int16_t> masks = DeviceMasks(*bm, segments[0]);
        ASSERT_FALSE(masks.empty());
        EXPECT_EQ(masks, std::vector<int16_t>(masks.size(), kPackedMaskDamage));
    }
}

} // namespace
