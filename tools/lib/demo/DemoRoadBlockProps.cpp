#include "demo/DemoRoadBlockProps.h"

#include "formats/CollisionPackfileWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/physics/scgTypes.h"

#include <cstddef>
#include <cstring>

namespace nrtools {
namespace {

// One collision header whose root is a single box of the prop's half extents.
std::vector<uint8_t> DemoRoadBlockPropPackfile(const DemoRoadBlockProp& prop)
{
    CollisionPackfileWriter w;
    const uint32_t header = w.Add(sizeof(scgHeader));
    w.Object(header, "scgHeader");
    scgHeader h{};
    h.fNameHash = UCrc32::HashString(prop.name);
    h.fNumBounds = 1;
    h.arrBones.capacityAndFlags = int32_t(0x80000000u);
    h.arrRenderNodes.capacityAndFlags = int32_t(0x80000000u);
    w.Put(header, h);

    const uint32_t root = w.Add(sizeof(scgBounds));
    w.Object(root, "scgBounds");
    scgBounds b{};
    b.fOrientation[3] = 1.0f;
    for (int i = 0; i < 3; ++i)
        b.fHalfDimensions[i] = prop.halfExtents[i];
    b.fType = scgBounds::kBounds_Geometry;
    b.fShapeType = scgBounds::kShape_Box;
    b.fNameHash = UCrc32::HashString("BODY");
    b.fBoneIndex = -1;
    b.fRenderHeirarchyIndex = -1;
    b.fChildren.capacityAndFlags = int32_t(0x80000000u);
    w.Put(root, b);
    w.Pointer(header + offsetof(scgHeader, fRoot), root);
    return w.Packfile();
}

} // namespace

const std::vector<DemoRoadBlockProp>& DemoRoadBlockProps()
{
    // A sawhorse 2 m wide and a metre high; a spike strip 4 m across a lane, 5 cm high.
    static const std::vector<DemoRoadBlockProp> props = {
        {"XOs_Sawhorse_1a_00", {1.0f, 0.5f, 0.2f}},
        {"XOs_SpikeBelt_1a_00", {2.0f, 0.025f, 0.25f}},
    };
    return props;
}

std::vector<std::pair<std::string, uint32_t>> DemoRoadBlockPropTypes()
{
    return {{"bool", 1}, {kDemoBehaviourPairType, 8}};
}

std::vector<VaultDefinition> DemoRoadBlockPropDefinitions()
{
    // Neither has a default: a record without them is a full body with no extra behaviour.
    constexpr uint8_t kArray = 0x01, kNoDefault = 0x08;
    return {{kDemoSmackableAlwaysSimple, Attrib::StringToKey("bool"), 0, 1, 0, kNoDefault},
            {kDemoSmackableBehaviours, Attrib::StringToKey(kDemoBehaviourPairType), 0, 8, 0, uint8_t(kArray | kNoDefault)}};
}

void AddDemoRoadBlockPropRecords(VaultWriter& w, uint32_t smackableClass, uint16_t layoutSize)
{
    constexpr uint8_t kInline = 0x40, kArrayNode = 0x02;
    const auto record = [&](const char* name, float mass) {
        std::vector<uint8_t> layout(layoutSize, 0);
        std::memcpy(layout.data() + 16, &mass, 4);
        VaultCollection c;
        c.key = Attrib::StringToKey(name);
        c.classKey = smackableClass;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        return c;
    };
    w.AddCollection(record(kDemoSawhorseRecord, kDemoSawhorseMass));

    VaultCollection strip = record(kDemoSpikeStripRecord, kDemoSpikeStripMass);
    strip.nodes.push_back({kDemoSmackableAlwaysSimple, 1, Attrib::StringToKey("bool"), kInline});
    // One behaviour: {mechanic, implementation}, both the key of "SpikeStrip"; the array's 8-byte
    // header is {capacity, count, element size, type word}.
    const uint32_t behaviour = UCrc32::HashString(kDemoSpikeStripBehaviour);
    const uint16_t header[4] = {1, 1, 8, 0};
    const uint32_t pair[2] = {behaviour, behaviour};
    std::vector<uint8_t> bytes(sizeof header + sizeof pair);
    std::memcpy(bytes.data(), header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, pair, sizeof pair);
    strip.nodes.push_back({kDemoSmackableBehaviours, w.AddData(bytes.data(), bytes.size(), 4),
                           Attrib::StringToKey(kDemoBehaviourPairType), kArrayNode});
    w.AddCollection(strip);
}

void WriteDemoRoadBlockPropCollision(ChunkWriter& bundle)
{
    std::vector<std::vector<uint8_t>> packfiles;
    for (const DemoRoadBlockProp& prop : DemoRoadBlockProps())
        packfiles.push_back(DemoRoadBlockPropPackfile(prop));
    WriteCollisionChunk(bundle, packfiles);
}

} // namespace nrtools
