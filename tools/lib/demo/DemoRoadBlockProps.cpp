#include "demo/DemoRoadBlockProps.h"

#include "formats/CollisionPackfileWriter.h"
#include "game/core/UCrc32.h"
#include "game/physics/scgTypes.h"

#include <cstddef>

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

void WriteDemoRoadBlockPropCollision(ChunkWriter& bundle)
{
    std::vector<std::vector<uint8_t>> packfiles;
    for (const DemoRoadBlockProp& prop : DemoRoadBlockProps())
        packfiles.push_back(DemoRoadBlockPropPackfile(prop));
    WriteCollisionChunk(bundle, packfiles);
}

} // namespace nrtools
