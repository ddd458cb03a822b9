#include "demo/DemoRoadBlockProps.h"

#include "demo/DemoSawhorse.h"
#include "formats/AnimChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/physics/scgTypes.h"
#include "physics/collide/shape/hkpBoxShape.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace nrtools {
namespace {

scgBounds DemoRoadBlockPropBox(const DemoRoadBlockProp& prop)
{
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
    return b;
}

// The box shape of the bounds at `bounds` (the one the prop's body is built from): a full body is
// made of its bounds' shape, and bounds without one make no body, so the prop is not placed. The
// object is built in zeroed memory and written without its virtual table pointer, which loading
// restores, so the file's bytes are the same on every run.
void PutDemoRoadBlockPropShape(CollisionPackfileWriter& w, uint32_t bounds, const DemoRoadBlockProp& prop)
{
    alignas(16) unsigned char shapeBytes[sizeof(hkpBoxShape)] = {};
    ::new (shapeBytes) hkpBoxShape(hkVector4(prop.halfExtents[0], prop.halfExtents[1], prop.halfExtents[2]), 0.0f);
    std::memset(shapeBytes, 0, sizeof(void*));
    const uint32_t shape = w.Add(sizeof shapeBytes);
    w.Put(shape, shapeBytes, sizeof shapeBytes);
    w.Object(shape, "hkpBoxShape");
    w.Pointer(bounds + offsetof(scgBounds, fShape), shape);
}

// One collision header whose root is a single box of the prop's half extents; for a rigged prop,
// a hierarchy node of that box over one hierarchy child, the box its body is built from, and the
// header names the rig.
std::vector<uint8_t> DemoRoadBlockPropPackfile(const DemoRoadBlockProp& prop)
{
    CollisionPackfileWriter w;
    const uint32_t header = w.Add(sizeof(scgHeader));
    w.Object(header, "scgHeader");
    scgHeader h{};
    h.fNameHash = UCrc32::HashString(prop.name);
    h.fNumBounds = prop.rig != nullptr ? 2 : 1;
    h.fRigHash = prop.rig != nullptr ? AnimNameHash(prop.rig) : 0;
    h.arrBones.capacityAndFlags = int32_t(0x80000000u);
    h.arrRenderNodes.capacityAndFlags = int32_t(0x80000000u);
    w.Put(header, h);

    const uint32_t root = w.Add(sizeof(scgBounds));
    w.Object(root, "scgBounds");
    scgBounds b = DemoRoadBlockPropBox(prop);
    if (prop.rig != nullptr) {
        b.fType = scgBounds::kBounds_Node;
        b.fSubType = scgBounds::kBounds_Node_Heirarchy;
        b.fNameHash = UCrc32::HashString("ROOT");
        b.fChildren.size = 1;
        b.fChildren.capacityAndFlags = int32_t(1u | 0x80000000u);
    }
    w.Put(root, b);
    w.Pointer(header + offsetof(scgHeader, fRoot), root);
    if (prop.rig == nullptr)
        PutDemoRoadBlockPropShape(w, root, prop);
    if (prop.rig != nullptr) {
        const uint32_t list = w.Add(8, 8);
        w.Pointer(root + offsetof(scgBounds, fChildren), list);
        const uint32_t child = w.Add(sizeof(scgBounds));
        w.Object(child, "scgBounds");
        scgBounds body = DemoRoadBlockPropBox(prop);
        body.fType = scgBounds::kBounds_Node;
        body.fSubType = scgBounds::kBounds_Node_Heirarchy;
        w.Put(child, body);
        w.Pointer(list, child);
        PutDemoRoadBlockPropShape(w, child, prop);
    }
    return w.Packfile();
}

} // namespace

const std::vector<DemoRoadBlockProp>& DemoRoadBlockProps()
{
    // A sawhorse 2 m wide and a metre high, on its rig (the swing barrier of DemoSawhorse.h); a
    // spike strip 4 m across a lane, 5 cm high.
    static const std::vector<DemoRoadBlockProp> props = {
        {"XOs_Sawhorse_1a_00", {1.0f, 0.5f, 0.2f}, kDemoSawhorsePart},
        {"XOs_SpikeBelt_1a_00", {2.0f, 0.025f, 0.25f}, nullptr},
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
    // The rigs the headers name, loaded with them.
    WriteAnimDataChunk(bundle, {DemoSawhorseSkeleton()}, {});
}

} // namespace nrtools
