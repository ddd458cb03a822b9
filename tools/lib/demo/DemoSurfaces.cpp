/*
 * Writes the road-surface class and its collections into a vault, and supplies tyre attributes for
 * a class and collection the caller assembles. Single values sit in their nodes as raw 32-bit
 * words; arrays go into the vault's data first, and the node keeps what AddData returned. Each
 * attribute is therefore described twice, as a definition and as a node, and the key, type and
 * array count have to match between the two.
 */
#include "demo/DemoSurfaces.h"
#include "demo/DemoVaultValues.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <cstring>

namespace nrtools {
namespace {

// Nodes and definitions have separate flags: a single value pairs definition 0x00 with node 0x40,
// an array pairs definition 0x01 with node 0x02.
constexpr uint8_t kSurfaceInlineNode = 0x40;
constexpr uint8_t kSurfaceDefNode = 0x00;
constexpr uint8_t kSurfaceDefArray = 0x01;
constexpr uint8_t kSurfaceArrayNode = 0x02;

// A float array in its stored form: the header (capacity, count, element size, type word), then
// the elements.
uint32_t AddSurfaceFloatArray(VaultWriter& w, const float* values, uint16_t count)
{
    // Capacity equals count, so the array has no spare room: four widths take 8 header bytes plus
    // 16, 24 in all.
    const uint16_t header[4] = {count, count, 4, 0};
    std::vector<uint8_t> bytes(sizeof header + size_t(count) * 4);
    std::memcpy(bytes.data(), header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, values, size_t(count) * 4);
    return w.AddData(bytes.data(), bytes.size(), 4);
}

// The smoke table: one row for the dry road (mode 0), the effect watched and unwatched alike, its
// ramp over the wheel's heat.
uint32_t AddSurfaceSmokeTable(VaultWriter& w)
{
    // Nine words make up the 36 bytes of kDemoSurfaceEffectRowSize, which the header below gives
    // as the element size, so the two have to change together. Words 3 to 6 stay 0.
    uint32_t row[9] = {};
    row[0] = 0;                                           // mode: a dry road
    row[1] = 0xABA86E60u;                                 // the particle-effect class
    row[2] = bStringHashConst(kDemoTyreSmokeEffect);      // its collection
    // The row is made of integers, so the ramp ends go in as float bits: 1.0 as 0x3F800000, 5.0 as
    // 0x40A00000.
    row[7] = DemoFloatBits(kDemoTyreSmokeRampLow);
    row[8] = DemoFloatBits(kDemoTyreSmokeRampHigh);
    const uint16_t header[4] = {1, 1, uint16_t(kDemoSurfaceEffectRowSize), 0};
    std::vector<uint8_t> bytes(sizeof header + sizeof row);
    std::memcpy(bytes.data(), header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, row, sizeof row);
    return w.AddData(bytes.data(), bytes.size(), 4);
}

} // namespace

// Built once from the struct's default values and kept until the program ends, so the reference
// can serve as AddDemoSurfaces' default argument.
const DemoSurfaceSpec& DemoDefaultSurface()
{
    static const DemoSurfaceSpec spec;
    return spec;
}

void AddDemoSurfaces(VaultWriter& w, const DemoSurfaceSpec& s)
{
    const uint32_t kInt = Attrib::StringToKey("int32_t"), kFloat = Attrib::StringToKey("float");
    // One table feeds both the definitions and the nodes, so no threshold can have one without the
    // other.
    const struct {
        const char* name;
        float value;
    } thresholds[6] = {{"slip_forward_low", s.forwardLow},   {"slip_forward_high", s.forwardHigh},
                       {"slip_braking_low", s.brakingLow},   {"slip_braking_high", s.brakingHigh},
                       {"slip_lateral_low", s.lateralLow},   {"slip_lateral_high", s.lateralHigh}};
    const uint32_t textureKey = Attrib::StringToKey("skid_texture");

    VaultClass surface;
    surface.key = kDemoSurfaceClassKey;
    // Room for the default and one collection per city name, 1 + 4 = 5; a new name in
    // kDemoCitySurfaceNames needs a larger count.
    surface.collectionSlots = kDemoSurfaceCollections;
    const uint32_t kRow = Attrib::StringToKey(kDemoSurfaceEffectRowType);
    surface.definitions = {{kDemoSurfaceSkidMarksKey, kInt, 0, 4, 0, kSurfaceDefNode},
                           {textureKey, kInt, 0, 4, 0, kSurfaceDefNode},
                           {kDemoSurfaceSmokeTableKey, kRow, 0, uint16_t(kDemoSurfaceEffectRowSize), 1, kSurfaceDefArray}};
    for (const auto& t : thresholds)
        surface.definitions.push_back({Attrib::StringToKey(t.name), kFloat, 0, 4, 0, kSurfaceDefNode});
    w.AddClass(surface);

    VaultCollection c;
    c.key = Attrib::StringToKey("null");
    c.classKey = surface.key;
    c.nodes.push_back({kDemoSurfaceSkidMarksKey, s.skidMarks ? 1u : 0u, kInt, kSurfaceInlineNode});
    c.nodes.push_back({textureKey, uint32_t(s.skidTexture), kInt, kSurfaceInlineNode});
    for (const auto& t : thresholds)
        c.nodes.push_back({Attrib::StringToKey(t.name), DemoFloatBits(t.value), kFloat, kSurfaceInlineNode});
    c.nodes.push_back({kDemoSurfaceSmokeTableKey, AddSurfaceSmokeTable(w), kRow, kSurfaceArrayNode});
    w.AddCollection(c);

    // The city's surfaces: children of the default that inherit all it holds.
    for (const char* name : kDemoCitySurfaceNames) {
        VaultCollection child;
        // Hashed with UCrc32, unlike the default's key, because this is the hash the collision
        // faces carry.
        child.key = UCrc32::HashString(name);
        child.classKey = surface.key;
        // The link is the default's key, and the child gets no nodes, so a changed value in the
        // spec reaches the city's surfaces too.
        child.parentKey = c.key;
        w.AddCollection(child);
    }
}

// The counts 4, 2 and 2 are the array lengths AddDemoTyreRenderNodes writes; change them in both
// places.
void AddDemoTyreRenderDefinitions(std::vector<VaultDefinition>& definitions)
{
    const uint32_t kFloat = Attrib::StringToKey("float");
    definitions.push_back({kDemoSkidWidthKey, kFloat, 0, 4, 4, kSurfaceDefArray});
    definitions.push_back({kDemoTyreDustKey, kFloat, 0, 4, 2, kSurfaceDefArray});
    definitions.push_back({kDemoTyreSlideKey, kFloat, 0, 4, 2, kSurfaceDefArray});
}

// The writer has to be the one that receives the nodes' collection, since the arrays are stored in
// its data.
void AddDemoTyreRenderNodes(VaultWriter& w, std::vector<VaultNode>& nodes, const DemoTyreRenderSpec& spec)
{
    const uint32_t kFloat = Attrib::StringToKey("float");
    nodes.push_back({kDemoSkidWidthKey, AddSurfaceFloatArray(w, spec.skidWidth, 4), kFloat, kSurfaceArrayNode});
    nodes.push_back({kDemoTyreDustKey, AddSurfaceFloatArray(w, spec.dust, 2), kFloat, kSurfaceArrayNode});
    nodes.push_back({kDemoTyreSlideKey, AddSurfaceFloatArray(w, spec.slide, 2), kFloat, kSurfaceArrayNode});
}

} // namespace nrtools
