// The state manager: "default" states, passes applied through the redundancy filter, the compiled
// values the device receives, index fields checked against their tables, attribute edits that
// re-decode a state, and incremental mode off.
#include "game/core/attrib/Database.h"
#include "game/render/device/eVideoOptions.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "host/d3d9/D3D9.h"

#include "RenderStateTestSupport.h"

#include <gtest/gtest.h>

using namespace statetest;
using namespace host::d3d9;

namespace {

// Runs the state manager against a counting test device, to show which Direct3D values it sends
// and when it sends none. Load must come first in a test: it appends a default collection of each
// kind, loads the vault and builds the manager, which is null until then. Tests then name
// collections on a pass, or acquire them from a store, where a record is decoded into a
// description shared through handles. ApplyPass sends what differs from the current states, and
// the device's counters and state values are checked. ResetStats separates the setup's calls from
// those under test.
class StateManagerScene : public ::testing::Test {
protected:
    // The list is taken by value, so the defaults are added to a copy. Records are filled by byte
    // offset: for depth-stencil, 5 is the depth test, 6 the depth write and 8 the compare index;
    // for blend, 16 and 48 are the source and destination factor indices; for rasterizer, 4 is the
    // fill index and 40 the cull index.
    void Load(std::vector<StateCollection> collections)
    {
        collections.push_back({eRenderStateKind::DepthStencil, "default", DepthStencilRecord().U8(5, 1).U8(6, 1).U32(8, 3).bytes});
        collections.push_back({eRenderStateKind::Blend, "default", BlendRecord().U32(16, 1).U32(48, 0).bytes});
        collections.push_back({eRenderStateKind::Rasterizer, "default", RasterizerRecord().U32(4, 1).U32(40, 2).bytes});
        collections.push_back({eRenderStateKind::Sampler, "default", SamplerRecord().U32(32, 3).U32(36, 3).U32(40, 3).bytes});
        ASSERT_TRUE(db.Load(StateVaultPack(collections))) << Attrib::GetLastVaultError();
        manager = std::make_unique<cStateManager>();
        eSetStateManager(manager.get());
        manager->CreateDefaultStates();
    }
    void TearDown() override
    {
        // The manager goes first, while the database and the device it was built on are still
        // there.
        manager.reset();
        // The filter limits are global, so those set by one test would otherwise carry over to the
        // next.
        eSetSamplerFilterLimits(eSamplerFilterLimits{});
    }
    attribtest::OwnDatabaseScope db;
    StateDeviceScope device;
    std::unique_ptr<cStateManager> manager;
};

TEST_F(StateManagerScene, DefaultsComeFromTheCollectionsNamedDefault)
{
    Load({});
    ASSERT_NE(manager->DefaultDepthStencil(), nullptr);
    EXPECT_TRUE(manager->DefaultDepthStencil()->Found());
    // The current state is a pointer to the default asset's own description, not a copy, and it is
    // set before anything is applied.
    EXPECT_EQ(manager->CurrentDepthStencil(), &manager->DefaultDepthStencil()->desc);
    EXPECT_EQ(manager->CurrentBlend(), &manager->DefaultBlend()->desc);
    EXPECT_EQ(manager->CurrentRasterizer(), &manager->DefaultRasterizer()->desc);
    for (int s = 0; s < kStateSamplers; ++s)
        EXPECT_EQ(manager->CurrentSampler(s), &manager->DefaultSampler()->desc) << s;
    manager->ApplyAllDefaults();
    EXPECT_EQ(device.State(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(device.State(D3DRS_ZFUNC), 4u) << "compare index 3 is D3DCMP_LESSEQUAL";
    EXPECT_EQ(device.State(D3DRS_CULLMODE), 3u) << "cull index 2 is counter-clockwise";
    EXPECT_EQ(device.State(D3DRS_FILLMODE), 3u) << "fill index 1 is solid";
    EXPECT_EQ(device.Stats().samplerStateSets, 16u * 8u) << "all 16 samplers, forced";
    EXPECT_EQ(device.dev.NewErrors(), 0u);
}

TEST_F(StateManagerScene, IdenticalDepthStencilUnderTwoNamesSharesOneObjectAndSwitchingSendsNothing)
{
    // Offset 6 is left out, so depth writes are off, and compare index 1 becomes 2, D3DCMP_LESS.
    const std::vector<uint8_t> noDepthWrite = DepthStencilRecord().U8(5, 1).U32(8, 1).bytes;
    Load({{eRenderStateKind::DepthStencil, "sky_depth", noDepthWrite},
          {eRenderStateKind::DepthStencil, "glass_depth", noDepthWrite}});
    cEffectPass sky, glass;
    ASSERT_TRUE(sky.SetDepthStencilName("sky_depth"));
    ASSERT_TRUE(glass.SetDepthStencilName("glass_depth"));
    ASSERT_EQ(sky.depthStencil.Get(), glass.depthStencil.Get()) << "one compiled object";
    manager->ApplyAllDefaults();
    ApplyPass(&sky, manager.get());
    EXPECT_EQ(device.State(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(device.State(D3DRS_ZFUNC), 2u);
    // The first pass had to send its differences from the defaults; only the eight switches after
    // this are counted.
    device.ResetStats();
    for (int i = 0; i < 4; ++i) {
        ApplyPass(&glass, manager.get());
        ApplyPass(&sky, manager.get());
    }
    EXPECT_EQ(device.Stats().renderStateSets, 0u) << "switching between them sends no render state";
    EXPECT_EQ(device.Stats().samplerStateSets, 0u);
}

TEST_F(StateManagerScene, OnlyTheDifferingValuesAreSent)
{
    // The compare and factor indices used here lie one below the Direct3D values: compare index 4
    // is sent as 5, D3DCMP_GREATER.
    Load({{eRenderStateKind::DepthStencil, "greater", DepthStencilRecord().U8(5, 1).U8(6, 1).U32(8, 4).bytes},
          {eRenderStateKind::Blend, "alpha", BlendRecord().U8(4, 1).U32(16, 4).U32(48, 5).bytes}});
    cEffectPass pass;
    pass.SetDepthStencilName("greater");
    pass.SetBlendName("alpha");
    manager->ApplyAllDefaults();
    device.ResetStats();
    ApplyPass(&pass, manager.get());
    const NullDeviceStats s = device.Stats();
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_ZFUNC], 1u);
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_ZENABLE], 0u) << "equal to the default";
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_SRCBLEND], 1u);
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_DESTBLEND], 1u);
    EXPECT_EQ(s.renderStateSets, 4u);
    EXPECT_EQ(device.State(D3DRS_ZFUNC), 5u);
    EXPECT_EQ(device.State(D3DRS_SRCBLEND), 5u) << "factor index 4 is D3DBLEND_SRCALPHA";
    EXPECT_EQ(device.State(D3DRS_DESTBLEND), 6u) << "factor index 5 is D3DBLEND_INVSRCALPHA";
}

// The current states' last handles go with their pass; the next pass's states (whose assets may
// take the freed ones' memory) are still sent in full, and nothing reads the freed descriptions.
TEST_F(StateManagerScene, ReleasingTheCurrentStatesLastHandleLeavesTheNextPassSentInFull)
{
    Load({{eRenderStateKind::DepthStencil, "greater", DepthStencilRecord().U8(5, 1).U8(6, 1).U32(8, 4).bytes},
          {eRenderStateKind::DepthStencil, "less", DepthStencilRecord().U8(5, 1).U8(6, 0).U32(8, 1).bytes},
          {eRenderStateKind::Blend, "alpha", BlendRecord().U8(4, 1).U32(16, 4).U32(48, 5).bytes},
          {eRenderStateKind::Blend, "additive", BlendRecord().U8(4, 1).U32(16, 1).U32(48, 1).bytes},
          {eRenderStateKind::Rasterizer, "wire", RasterizerRecord().U32(4, 2).U32(40, 2).bytes},
          {eRenderStateKind::Rasterizer, "unculled", RasterizerRecord().U32(4, 1).U32(40, 0).bytes}});
    manager->ApplyAllDefaults();
    // After the first round the next pass's own handles have been dropped as well, so later rounds
    // start from released states on both sides.
    for (int round = 0; round < 3; ++round) {
        {
            cEffectPass first;
            ASSERT_TRUE(first.SetDepthStencilName("greater"));
            ASSERT_TRUE(first.SetBlendName("alpha"));
            ASSERT_TRUE(first.SetRasterizerName("wire"));
            ApplyPass(&first, manager.get());
            ASSERT_EQ(device.State(D3DRS_ZFUNC), 5u);
            ASSERT_EQ(device.State(D3DRS_FILLMODE), 2u);
        } // the pass held the states' only handles
        cEffectPass next;
        ASSERT_TRUE(next.SetDepthStencilName("less"));
        ASSERT_TRUE(next.SetBlendName("additive"));
        ASSERT_TRUE(next.SetRasterizerName("unculled"));
        ApplyPass(&next, manager.get());
        // Each value checked from here differs from the first pass's, so a state wrongly taken as
        // still current would leave the old one: ZFUNC would stay 5 instead of becoming 2.
        EXPECT_EQ(device.State(D3DRS_ZFUNC), 2u) << round;
        EXPECT_EQ(device.State(D3DRS_ZWRITEENABLE), 0u) << round;
        EXPECT_EQ(device.State(D3DRS_SRCBLEND), 2u) << round;
        EXPECT_EQ(device.State(D3DRS_DESTBLEND), 2u) << round;
        EXPECT_EQ(device.State(D3DRS_FILLMODE), 3u) << round;
        EXPECT_EQ(device.State(D3DRS_CULLMODE), 1u) << round;
    }
    // Once current again, a state is sent incrementally.
    cEffectPass still;
    still.SetDepthStencilName("less");
    // The pass is applied once before counting, since its states may not be the current ones yet;
    // only the second application must send nothing.
    ApplyPass(&still, manager.get());
    device.ResetStats();
    ApplyPass(&still, manager.get());
    EXPECT_EQ(device.Stats().renderStateSets, 0u) << "current: nothing sent";
    EXPECT_EQ(device.dev.NewErrors(), 0u);
}

TEST_F(StateManagerScene, CompiledValues)
{
    Load({{eRenderStateKind::Blend, "red_factor",
           BlendRecord().F32(112, 1.0f).F32(116, 0.0f).F32(120, 0.0f).F32(124, 1.0f).U8(128, 1).U8(131, 1).bytes},
          {eRenderStateKind::Sampler, "no_aniso", SamplerRecord().U32(28, 0).U32(40, 3).bytes},
          {eRenderStateKind::Rasterizer, "scissored",
           RasterizerRecord().U32(4, 2).U8(16, 1).U32(24, 10).U32(28, 20).U32(32, 100).U32(36, 50).U32(40, 3)
               .F32(8, 0.5f).bytes}});
    cBlendStateHandle blend;
    manager->BlendStore()->AcquireByName(blend, "red_factor");
    // The four floats from offset 112 are red, green, blue and alpha, packed as ARGB bytes: 1.0
    // becomes 0xFF, so alpha and red fill the top two bytes.
    EXPECT_EQ(blend->desc.blendFactor, 0xFFFF0000u) << "(1, 0, 0, 1) is sent as 0xFFFF0000";
    // Byte 128 gives bit 1 and byte 131 gives bit 8, so the mask is 9.
    EXPECT_EQ(blend->desc.writeMask[0], 1u | 8u) << "red and alpha enabled";

    // A maximum anisotropy of 0 is sent as 1; with bilinear filtering a linear mip filter is point.
    VideoOptions bilinear = DefaultVideoOptions();
    bilinear.At(kVoTextureFiltering) = 0;
    // The limits have to be set before the sampler is acquired: they act when the record is
    // decoded, so the description already holds the limited filter.
    eSetSamplerFilterLimits(eSamplerFilterLimitsFor(bilinear, 0xFFFFFFFFu));
    cSamplerStateHandle sampler;
    manager->SamplerStore()->AcquireByName(sampler, "no_aniso");
    EXPECT_EQ(sampler->desc.maxAnisotropy, 1u);
    EXPECT_EQ(sampler->desc.mipFilter, 1u);
    manager->ApplySampler(3, sampler.Get());
    uint32_t value = 0;
    device.dev.device->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, &value);
    EXPECT_EQ(value, 1u);

    cRasterizerStateHandle r;
    manager->RasterizerStore()->AcquireByName(r, "scissored");
    EXPECT_EQ(r->desc.fillMode, 2u) << "fill index 2 is wireframe";
    EXPECT_EQ(r->desc.cullMode, 0xFFFFFFFFu) << "cull index 3";
    // The record holds a corner and a size: 10 + 100 = 110 for the right edge and 20 + 50 = 70 for
    // the bottom.
    EXPECT_EQ(r->desc.scissor.right, 110);
    EXPECT_EQ(r->desc.scissor.bottom, 70);
    EXPECT_EQ(r->desc.depthBias, 0.5f);
}

TEST_F(StateManagerScene, CullOverrideSwapsOrRemovesCulling)
{
    Load({{eRenderStateKind::Rasterizer, "cw", RasterizerRecord().U32(4, 1).U32(40, 1).bytes}});
    cEffectPass pass;
    pass.SetRasterizerName("cw");
    // The collection culls clockwise, value 2. Override 0 keeps it, 1 turns it into 3,
    // counter-clockwise, and 2 into 1, no culling.
    struct CullCase {
        int32_t override;
        uint32_t sent;
    } cases[] = {{0, 2u}, {1, 3u}, {2, 1u}};
    for (const CullCase& c : cases) {
        manager->SetCullOverride(c.override);
        // The defaults go back in first, so that the pass's rasterizer is not the current one left
        // by the previous case and its cull mode is sent anew.
        manager->ApplyAllDefaults();
        ApplyPass(&pass, manager.get());
        EXPECT_EQ(device.State(D3DRS_CULLMODE), c.sent) << c.override;
    }
}

TEST_F(StateManagerScene, AnIndexOutsideItsTableIsRefused)
{
    // Each record has one index outside its table: cull index 3, for instance, is still valid and
    // 4 is not.
    Load({{eRenderStateKind::Blend, "broken", BlendRecord().U8(4, 1).U32(32, 5).bytes},
          {eRenderStateKind::DepthStencil, "broken_ds", DepthStencilRecord().U8(5, 1).U32(8, 8).bytes},
          {eRenderStateKind::Rasterizer, "broken_cull", RasterizerRecord().U32(40, 4).bytes},
          {eRenderStateKind::Sampler, "broken_filter", SamplerRecord().U32(40, 8).bytes}});
    cBlendStateHandle b;
    manager->BlendStore()->AcquireByName(b, "broken");
    EXPECT_FALSE(b->Found());
    EXPECT_NE(b->Error().find("colour operation"), std::string::npos) << b->Error();
    // The record does set the enable byte, so a zero here shows that the good fields of a refused
    // record are not kept either.
    EXPECT_EQ(b->desc.blendEnable, 0) << "the state is left empty";
    cDepthStencilStateHandle d;
    manager->DepthStencilStore()->AcquireByName(d, "broken_ds");
    EXPECT_FALSE(d->Found()) << "compare index 8 names a colour-write state, not a comparison";
    EXPECT_EQ(d->desc.depthTest, 0);
    cRasterizerStateHandle r;
    manager->RasterizerStore()->AcquireByName(r, "broken_cull");
    EXPECT_FALSE(r->Found());
    cSamplerStateHandle s;
    manager->SamplerStore()->AcquireByName(s, "broken_filter");
    EXPECT_FALSE(s->Found());
    EXPECT_NE(s->Error().find("mip filter"), std::string::npos) << s->Error();
}

TEST_F(StateManagerScene, ACollectionWithoutDataCompilesToZerosAndIsResolved)
{
    Load({{eRenderStateKind::DepthStencil, "nodata", {}}});
    cDepthStencilStateHandle h;
    manager->DepthStencilStore()->AcquireByName(h, "nodata");
    EXPECT_TRUE(h->Found());
    EXPECT_EQ(h->desc.depthTest, 0);
    EXPECT_EQ(h->desc.depthWrite, 0);
    // A collection without data is decoded as zeros, and index 0 then maps to the first Direct3D
    // value, 1. A raw 0 in this field means that nothing was decoded, as for the missing
    // collection below.
    EXPECT_EQ(h->desc.depthCompare, 1u) << "D3DCMP_NEVER";
    EXPECT_EQ(h->desc.ops[0], 1u) << "D3DSTENCILOP_KEEP";
    cDepthStencilStateHandle missing;
    manager->DepthStencilStore()->AcquireByName(missing, "not_in_the_vault");
    EXPECT_FALSE(missing->Found());
    EXPECT_EQ(missing->desc.depthCompare, 0u) << "an unresolved state stays empty";
}

TEST_F(StateManagerScene, AnAttributeEditReDecodesTheStateAndRestoresDefaults)
{
    Load({{eRenderStateKind::Blend, "tinted", BlendRecord().U32(16, 2).F32(112, 0.0f).bytes}});
    cEffectPass pass;
    pass.SetBlendName("tinted");
    manager->ApplyAllDefaults();
    ApplyPass(&pass, manager.get());
    EXPECT_EQ(pass.blend->desc.blendFactor, 0u);

    // The collection is edited in place and the change announced.
    Attrib::Collection* c = Attrib::FindCollection(RenderStateClassKey(eRenderStateKind::Blend), Attrib::StringToKey("tinted"));
    ASSERT_NE(c, nullptr);
    // The const is cast away to write the loaded record itself, the bytes the next decode will
    // read.
    auto* record = static_cast<uint8_t*>(const_cast<void*>(RenderStateRecordOf(eRenderStateKind::Blend, c)));
    const float green = 1.0f;
    // Offset 116 is green, so with alpha still 0 the packed factor becomes 0x0000FF00.
    std::memcpy(record + 116, &green, 4);
    manager->OnAttributesChanged(c);
    EXPECT_EQ(pass.blend->desc.blendFactor, 0x0000FF00u) << "re-decoded into the asset in use";
    EXPECT_TRUE(manager->Dirty(cStateManager::kDirtyBlend));
    EXPECT_FALSE(manager->Dirty(cStateManager::kDirtyDepthStencil));

    device.ResetStats();
    ApplyPass(&pass, manager.get());
    EXPECT_FALSE(manager->Dirty(cStateManager::kDirtyBlend));
    // The default's blend factor is 0, as the device's already is, so going back to the defaults
    // adds no set and the green value is the only one sent.
    EXPECT_EQ(device.Stats().renderStateSetsByState[D3DRS_BLENDFACTOR], 1u);
    EXPECT_EQ(device.State(D3DRS_BLENDFACTOR), 0x0000FF00u);

    // An edit of a blend collection nobody holds makes the asset, decodes it, and drops it again.
    const size_t held = manager->BlendStore()->SearchKeyEntries();
    Attrib::Collection* def = Attrib::FindCollection(RenderStateClassKey(eRenderStateKind::Blend), Attrib::kDefaultCollectionKey);
    ASSERT_NE(def, nullptr);
    cStateManager other;  // a manager whose stores hold nothing yet
    // The stores of this manager are its own and start empty, so the counts below come from this
    // one edit alone.
    other.OnAttributesChanged(def);
    EXPECT_TRUE(other.Dirty(cStateManager::kDirtyBlend));
    EXPECT_EQ(other.BlendStore()->SearchKeyEntries(), 0u) << "made and destroyed again";
    // The creation counter shows that an asset was made even though no entry is left.
    EXPECT_EQ(other.BlendStore()->CreationCounter(), 1);
    EXPECT_EQ(manager->BlendStore()->SearchKeyEntries(), held);
}

TEST_F(StateManagerScene, IncrementalModeOffRestoresDefaultsBeforeEveryPass)
{
    Load({{eRenderStateKind::DepthStencil, "greater", DepthStencilRecord().U8(5, 1).U8(6, 1).U32(8, 4).bytes}});
    cEffectPass pass;
    pass.SetDepthStencilName("greater");
    manager->ApplyAllDefaults();
    manager->SetIncrementalMode(false);
    InvalidateStateCaches();  // so that every value sent reaches the device
    device.ResetStats();
    ApplyPass(&pass, manager.get());
    const NullDeviceStats s = device.Stats();
    EXPECT_EQ(s.samplerStateSets, 16u * 8u) << "the default samplers in full";
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_ZFUNC], 2u) << "the default, then the pass's difference";
    // The pass's stencil comparison equals the default's, so once the defaults are sent the filter
    // drops it, while ZFUNC goes to 4 and then 5 and counts twice.
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_STENCILFUNC], 1u);
    EXPECT_EQ(s.renderStateSetsByState[D3DRS_BLENDFACTOR], 1u) << "the default blend in full";
    EXPECT_EQ(device.State(D3DRS_ZFUNC), 5u);
}

TEST_F(StateManagerScene, APassWithoutPixelShaderUnsetsTheCachedOne)
{
    Load({});
    cEffectPass pass;
    // A made-up address: it need only differ from null, and the test does not call through it.
    IDirect3DPixelShader9* fake = reinterpret_cast<IDirect3DPixelShader9*>(0x1000);
    // Written straight into the cache without a device call, so the cached value alone makes the
    // unset necessary.
    gStateCache.pixelShader = fake;
    device.ResetStats();
    ApplyPass(&pass, manager.get());
    EXPECT_EQ(gStateCache.pixelShader, nullptr);
    EXPECT_EQ(device.Stats().pixelShaderSets, 1u);
    // The cache now holds null, so a second pass without a pixel shader sends nothing more.
    ApplyPass(&pass, manager.get());
    EXPECT_EQ(device.Stats().pixelShaderSets, 1u);
}

TEST_F(StateManagerScene, TheBindingCacheResetValue)
{
    Load({});
    cBindingCache& c = manager->BindingCache();
    c.vertex.words[2] = 7;
    c.pixelScopes[1] = &c;
    manager->ResetBindingCache();
    uint8_t bytes[4];
    // The flags are copied out as raw bytes from the field's address. A reset gives 1, 1, 0 and
    // not all zeros, so merely clearing the memory would not do.
    std::memcpy(bytes, &c.pixel.flags, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(c.vertex.words[2], 0u);
    EXPECT_EQ(c.pixelScopes[1], nullptr);
}

} // namespace

namespace {

TEST(RenderStateDemo, TheDemoAndExampleStatesAllDecode)
{
    // The database is declared before the manager so that it is destroyed after it. No device
    // scope is set up, as the states are only decoded and not applied.
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(nrtools::WriteRenderStateVaultPack(nrtools::ExampleRenderStates()))) << Attrib::GetLastVaultError();
    cStateManager manager;
    manager.CreateDefaultStates();
    EXPECT_TRUE(manager.DefaultDepthStencil()->Found());
    EXPECT_TRUE(manager.DefaultBlend()->Found());
    EXPECT_TRUE(manager.DefaultRasterizer()->Found());
    EXPECT_TRUE(manager.DefaultSampler()->Found());
    EXPECT_EQ(manager.DefaultBlend()->desc.writeMask[0], 15u);
    cBlendStateHandle car;
    manager.BlendStore()->AcquireByName(car, "car_blend");
    ASSERT_TRUE(car->Found());
    EXPECT_EQ(car->desc.blendEnable, 1);
    EXPECT_EQ(car->desc.srcColour[0], 5u);
    EXPECT_EQ(car->desc.dstColour[0], 6u);
    for (const nrtools::RenderStateCollectionSpec& s : nrtools::ExampleRenderStates()) {
        // Stays false for a kind without a case, so a new kind fails here until it gets its own
        // store lookup.
        bool found = false;
        switch (s.kind) {
        case nrtools::RenderStateKind::DepthStencil: {
            cDepthStencilStateHandle h;
            found = manager.DepthStencilStore()->AcquireByName(h, s.name.c_str())->Found();
            break;
        }
        case nrtools::RenderStateKind::Blend: {
            cBlendStateHandle h;
            found = manager.BlendStore()->AcquireByName(h, s.name.c_str())->Found();
            break;
        }
        case nrtools::RenderStateKind::Rasterizer: {
            cRasterizerStateHandle h;
            found = manager.RasterizerStore()->AcquireByName(h, s.name.c_str())->Found();
            break;
        }
        case nrtools::RenderStateKind::Sampler: {
            cSamplerStateHandle h;
            found = manager.SamplerStore()->AcquireByName(h, s.name.c_str())->Found();
            break;
        }
        }
        EXPECT_TRUE(found) << s.name;
    }
}

} // namespace
