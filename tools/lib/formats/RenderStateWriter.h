#pragma once
// Writer of the renderer's render-state descriptions in an attribute vault: the classes
// "render_state_depthstencil", "render_state_blend", "render_state_rasterizer" and
// "render_state_sampler", each with the attribute "data" (a value of the kind's record size:
// 80, 156, 64 and 64 bytes), and one collection per named state. Records are built field by field
// at the byte offsets the renderer decodes (32-bit little-endian words, byte flags 1 for true,
// index fields into the renderer's translation tables).
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

enum class RenderStateKind : uint8_t { DepthStencil = 0, Blend = 1, Rasterizer = 2, Sampler = 3 };

uint32_t RenderStateRecordBytes(RenderStateKind kind);
const char* RenderStateClass(RenderStateKind kind);
// The vault type of each kind's "data" value ("DepthStencilData", "BlendData", ...).
const char* RenderStateDataType(RenderStateKind kind);

// A raw record with little-endian setters.
struct RenderStateRecord {
    std::vector<uint8_t> bytes;
    explicit RenderStateRecord(RenderStateKind kind) : bytes(RenderStateRecordBytes(kind), 0) {}
    RenderStateRecord& U32(uint32_t offset, uint32_t v);
    RenderStateRecord& U8(uint32_t offset, uint8_t v);
    RenderStateRecord& F32(uint32_t offset, float f);
};

struct RenderStateCollectionSpec {
    RenderStateKind kind = RenderStateKind::DepthStencil;
    std::string name;
    std::vector<uint8_t> data;  // empty: the collection holds no "data"
};

// The four data types, for the vault's type table.
std::vector<std::pair<std::string, uint32_t>> RenderStateTypes();
// The four classes and the collections.
void AddRenderStateClasses(VaultWriter& w, const std::vector<RenderStateCollectionSpec>& collections);
// A vault pack "db" holding only the render states.
std::vector<uint8_t> WriteRenderStateVaultPack(const std::vector<RenderStateCollectionSpec>& collections);

// The demo content's states: "default" of each kind, the nine of the 2-D screen (its six and its
// three stencil masks), the depth test without depth writes of blended quads in the world
// ("world_depth_test") and the particles', the car's and the sky's ("depth_test_no_write",
// "additive", "alpha_blend", "no_cull").
std::vector<RenderStateCollectionSpec> DemoRenderStates();
constexpr uint32_t kDemoRenderStateClasses = 4;
constexpr uint32_t kDemoRenderStateCollections = 18;
// The demo's states and a few named ones for tests: "car_blend" (alpha blending),
// "no_depth_write" and "clamp_linear".
std::vector<RenderStateCollectionSpec> ExampleRenderStates();

} // namespace nrtools
