/*
 * Builds render-state records as raw bytes and stores them in a vault, one class per kind and one
 * collection per named state. RenderStateRecord starts zeroed at its kind's size and its chained
 * setters fill in fields; the finished bytes travel in a RenderStateCollectionSpec to
 * AddRenderStateClasses, which turns them into a "data" node. WriteRenderStateVaultPack wraps that
 * in a complete pack, with the database and its type list added first. The demo and example lists
 * supply ready-made states.
 */
#include "formats/RenderStateWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {

namespace {

// This table and the two below are indexed by the numeric value of RenderStateKind, so their order
// has to follow the enum, and a new kind needs an entry in each as well as a higher loop bound
// where 4 is written out.
constexpr uint32_t kBytes[4] = {80, 156, 64, 64};
constexpr const char* kClasses[4] = {"render_state_depthstencil", "render_state_blend", "render_state_rasterizer",
                                     "render_state_sampler"};
constexpr const char* kTypes[4] = {"DepthStencilData", "BlendData", "RasterizerData", "SamplerData"};

uint32_t Key(const char* s) { return Attrib::StringToKey(s); }

} // namespace

uint32_t RenderStateRecordBytes(RenderStateKind kind) { return kBytes[int(kind)]; }
const char* RenderStateClass(RenderStateKind kind) { return kClasses[int(kind)]; }
const char* RenderStateDataType(RenderStateKind kind) { return kTypes[int(kind)]; }

// Writes the low byte first whatever the host's order. Bytes that would fall past the record's end
// are dropped, so a wrong offset never grows the record. Returning the record itself is what lets
// calls be chained.
RenderStateRecord& RenderStateRecord::U32(uint32_t offset, uint32_t v)
{
    for (uint32_t i = 0; i < 4 && offset + i < bytes.size(); ++i)
        bytes[offset + i] = uint8_t(v >> (8 * i));
    return *this;
}

RenderStateRecord& RenderStateRecord::U8(uint32_t offset, uint8_t v)
{
    if (offset < bytes.size())
        bytes[offset] = v;
    return *this;
}

RenderStateRecord& RenderStateRecord::F32(uint32_t offset, float f)
{
    uint32_t u;
    // Copies the float's bit pattern instead of converting its value: 1.0f becomes 0x3F800000,
    // stored as 00 00 80 3F.
    std::memcpy(&u, &f, 4);
    return U32(offset, u);
}

std::vector<std::pair<std::string, uint32_t>> RenderStateTypes()
{
    std::vector<std::pair<std::string, uint32_t>> types;
    for (int k = 0; k < 4; ++k)
        types.push_back({kTypes[k], kBytes[k]});
    return types;
}

void AddRenderStateClasses(VaultWriter& w, const std::vector<RenderStateCollectionSpec>& collections)
{
    const uint32_t dataKey = Key("data");
    // All four classes are added, even those no collection uses, and before any collection that
    // refers to them by key.
    for (int k = 0; k < 4; ++k) {
        VaultClass c;
        c.key = Key(kClasses[k]);
        c.collectionSlots = 16;
        // Uses the same name and size tables as RenderStateTypes, so the definition and the type
        // list agree on the record size.
        c.definitions.push_back({dataKey, Key(kTypes[k]), 0, uint16_t(kBytes[k]), 0, 0});
        w.AddClass(c);
    }
    for (const RenderStateCollectionSpec& s : collections) {
        const int k = int(s.kind);
        VaultCollection c{Key(s.name.c_str()), Key(kClasses[k]), 0, 0, 0, false, 0, {}};
        // A spec without data still gets its collection, just with no node in it. The data's
        // length is not compared with the kind's record size, so callers should build it with
        // RenderStateRecord.
        if (!s.data.empty())
            c.nodes.push_back({dataKey, w.AddData(s.data.data(), s.data.size(), 16), Key(kTypes[k]), 0});
        w.AddCollection(c);
    }
}

std::vector<uint8_t> WriteRenderStateVaultPack(const std::vector<RenderStateCollectionSpec>& collections)
{
    VaultWriter w("db");
    // AddRenderStateClasses names only the four record types; "int32_t" is added to the type list
    // here.
    std::vector<std::pair<std::string, uint32_t>> types = {{"int32_t", 4}};
    for (const auto& t : RenderStateTypes())
        types.push_back(t);
    w.AddDatabase(8, 256, types);
    AddRenderStateClasses(w, collections);
    return WriteVaultPack({{"db", w.Build()}});
}

// Each entry lists only the fields that differ from zero, so an omitted flag is off and an omitted
// index is 0. The number of entries has to match kDemoRenderStateCollections in the header. Some
// states are byte for byte the same under different names, such as "world_depth_test" and
// "depth_test_no_write", because collections are keyed by name.
std::vector<RenderStateCollectionSpec> DemoRenderStates()
{
    using K = RenderStateKind;
    // Index fields: compare 3 less-equal; blend factors 1 one, 4 source alpha, 5 inverse source
    // alpha; fill 1 solid; cull 0 none, 2 counter-clockwise; address 0 wrap, 2 clamp; filter 3 linear.
    const auto colourWrites = [](RenderStateRecord r) { return r.U8(128, 1).U8(129, 1).U8(130, 1).U8(131, 1); };
    // In the depth records byte 5 turns on the test, byte 6 the write and byte 7 the stencil. For
    // a pixel under two open masks, "screen_stencil_add" runs twice and leaves 2, so the test 1 <=
    // 2 draws; after two subtractions it is 0 and nothing is drawn. In the blend records offset 16
    // is the source factor and 48 the destination factor: source 0.8 at alpha 0.5 over 0.4 gives
    // 0.6 with index 5 and 0.8 with index 1.
    return {
        {K::DepthStencil, "default", RenderStateRecord(K::DepthStencil).U8(5, 1).U8(6, 1).U32(8, 3).U32(12, 7)
                                         .U32(16, 7).U32(28, 0xFF).U32(36, 0xFF).bytes},
        {K::Blend, "default", colourWrites(RenderStateRecord(K::Blend).U32(16, 1).U32(64, 1)).U32(12, 7).bytes},
        {K::Rasterizer, "default", RenderStateRecord(K::Rasterizer).U32(4, 1).U32(40, 2).U32(48, 0xFFFFFFFFu).bytes},
        {K::Sampler, "default", RenderStateRecord(K::Sampler).U32(28, 1).U32(32, 3).U32(36, 3).U32(40, 3).bytes},
        // The 2-D screen's: no depth test or write; blended by the source's alpha, added, or (the
        // mask passes) no colour written.
        {K::DepthStencil, "screen_no_depth", RenderStateRecord(K::DepthStencil).U32(8, 3).U32(12, 7).U32(16, 7)
                                                 .U32(28, 0xFF).U32(36, 0xFF).bytes},
        // The 2-D screen's stencil masks (compare index 7 always, 3 less-equal; operation index 3
        // add one, 4 take one away, both saturating): the mask passes count the masks open over a
        // pixel, the masked pass draws where at least one is (reference 1 <= the count).
        {K::DepthStencil, "screen_stencil_add", RenderStateRecord(K::DepthStencil).U8(7, 1).U32(8, 3).U32(12, 7)
                                                    .U32(16, 7).U32(28, 0xFF).U32(36, 0xFF).U32(60, 3).U32(64, 3).bytes},
        {K::DepthStencil, "screen_stencil_sub", RenderStateRecord(K::DepthStencil).U8(7, 1).U32(8, 3).U32(12, 7)
                                                    .U32(16, 7).U32(28, 0xFF).U32(36, 0xFF).U32(60, 4).U32(64, 4).bytes},
        {K::DepthStencil, "screen_stencil_test", RenderStateRecord(K::DepthStencil).U8(7, 1).U32(8, 3).U32(12, 3)
                                                     .U32(16, 3).U32(20, 1).U32(28, 0xFF).U32(36, 0).bytes},
        {K::Blend, "screen_alpha", colourWrites(RenderStateRecord(K::Blend).U8(4, 1).U32(16, 4).U32(48, 5).U32(64, 1))
                                       .U32(12, 7).bytes},
        {K::Blend, "screen_additive", colourWrites(RenderStateRecord(K::Blend).U8(4, 1).U32(16, 4).U32(48, 1).U32(64, 1))
                                          .U32(12, 7).bytes},
        {K::Blend, "screen_no_colour", RenderStateRecord(K::Blend).U32(16, 1).U32(64, 1).U32(12, 7).bytes},
        {K::Sampler, "screen_clamp", RenderStateRecord(K::Sampler).U32(4, 2).U32(8, 2).U32(12, 2).U32(28, 1)
                                         .U32(32, 3).U32(36, 3).U32(40, 3).bytes},
        {K::Rasterizer, "screen_no_cull", RenderStateRecord(K::Rasterizer).U32(4, 1).U32(40, 0).U32(48, 0xFFFFFFFFu).bytes},
        // Blended quads in the world (the cars' ground shadows): tested against the scene's depth,
        // which they leave as it is.
        {K::DepthStencil, "world_depth_test", RenderStateRecord(K::DepthStencil).U8(5, 1).U32(8, 3).U32(12, 7)
                                                  .U32(16, 7).U32(28, 0xFF).U32(36, 0xFF).bytes},
        // The particles' passes (sprites, sparks, flares): tested against the scene's depth without
        // writing it, added or blended by the source's alpha, both faces drawn; the car's and the
        // sky's passes draw both faces too.
        {K::DepthStencil, "depth_test_no_write", RenderStateRecord(K::DepthStencil).U8(5, 1).U32(8, 3).U32(12, 7)
                                                     .U32(16, 7).U32(28, 0xFF).U32(36, 0xFF).bytes},
        {K::Blend, "additive", colourWrites(RenderStateRecord(K::Blend).U8(4, 1).U32(16, 4).U32(48, 1).U32(64, 1))
                                   .U32(12, 7).bytes},
        {K::Blend, "alpha_blend", colourWrites(RenderStateRecord(K::Blend).U8(4, 1).U32(16, 4).U32(48, 5).U32(64, 1))
                                      .U32(12, 7).bytes},
        {K::Rasterizer, "no_cull", RenderStateRecord(K::Rasterizer).U32(4, 1).U32(40, 0).U32(48, 0xFFFFFFFFu).bytes},
    };
}

std::vector<RenderStateCollectionSpec> ExampleRenderStates()
{
    using K = RenderStateKind;
    // Sets the four colour write flags, without which a blend state draws no colour. The record is
    // taken by value, so the result is a separate copy that can be chained further.
    const auto colourWrites = [](RenderStateRecord r) { return r.U8(128, 1).U8(129, 1).U8(130, 1).U8(131, 1); };
    std::vector<RenderStateCollectionSpec> states = DemoRenderStates();
    // These three repeat the bytes of "alpha_blend", "depth_test_no_write" and "screen_clamp"
    // under names of their own.
    const std::vector<RenderStateCollectionSpec> named = {
        {K::Blend, "car_blend", colourWrites(RenderStateRecord(K::Blend).U8(4, 1).U32(16, 4).U32(48, 5).U32(64, 1))
                                    .U32(12, 7).bytes},
        {K::DepthStencil, "no_depth_write", RenderStateRecord(K::DepthStencil).U8(5, 1).U32(8, 3).U32(12, 7)
                                                .U32(16, 7).U32(28, 0xFF).U32(36, 0xFF).bytes},
        {K::Sampler, "clamp_linear", RenderStateRecord(K::Sampler).U32(4, 2).U32(8, 2).U32(12, 2).U32(28, 1)
                                         .U32(32, 3).U32(36, 3).U32(40, 3).bytes},
    };
    // Appended after the demo's states, so those keep their positions and the list grows from 18
    // to 21.
    states.insert(states.end(), named.begin(), named.end());
    return states;
}

} // namespace nrtools
