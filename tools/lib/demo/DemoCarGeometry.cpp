#include "demo/DemoCarGeometry.h"

#include "formats/ResidentGroupWriter.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCarPlates.h"
#include "demo/DemoCarShapes.h"
#include "demo/DemoRenderMaterials.h"
#include "formats/SolidListWriter.h"
#include "formats/StreamingPackWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace nrtools {

namespace {

// A mesh of one segment over the vertices and triangles, under the car body material: its first
// sampler the damage texture (texture-table entry 1, which marks the mesh as one that shows
// damage), its second the diffuse texture (entry 0, the paint or the glass).
SolidMeshDesc CarMesh(const std::vector<SolidVertex>& vertices, const std::vector<uint16_t>& indices)
{
    SolidMeshDesc mesh = SolidMeshWithEntries(
        1, {1, 0}, {Attrib::StringToKey("NORMALMAP_SAMPLER"), Attrib::StringToKey("DIFFUSE_SAMPLER")},
        {DemoRenderMaterialKey(kDemoCarBodyMaterial)}, 0);
    mesh.triangleCount0 = uint32_t(indices.size() / 3);
    mesh.indices = indices;
    SolidSegmentDesc& segment = mesh.segments[0];
    segment.indexStart = 0;
    segment.indexEnd = uint32_t(indices.size());
    segment.vertices = PackSolidVertices(vertices);
    return mesh;
}

// A flat panel from `origin` along `u` and `v` (car space, metres), two triangles.
SolidMeshDesc PanelMesh(const float origin[3], const float u[3], const float v[3])
{
    static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    std::vector<SolidVertex> corners;
    for (const auto& c : kCorners) {
        SolidVertex p;
        p.x = origin[0] + c[0] * u[0] + c[1] * v[0];
        p.y = origin[1] + c[0] * u[1] + c[1] * v[1];
        p.z = origin[2] + c[0] * u[2] + c[1] * v[2];
        p.s = c[0], p.t = c[1];
        p.nz = 1.0f;
        p.tx = 1.0f;
        corners.push_back(p);
    }
    return CarMesh(corners, {0, 1, 2, 0, 2, 3});
}

void AddSolids(std::vector<SolidDesc>& solids, const DemoCarType& car, const std::vector<std::string>& names,
               const SolidMeshDesc& mesh, const std::vector<SolidVertex>& vertices)
{
    for (const std::string& name : names) {
        SolidDesc solid;
        solid.name = name;
        solid.boundsMin[0] = -car.halfExtents[2], solid.boundsMin[1] = -car.halfExtents[0], solid.boundsMin[2] = 0.0f;
        solid.boundsMax[0] = car.halfExtents[2], solid.boundsMax[1] = car.halfExtents[0],
        solid.boundsMax[2] = 2.0f * kDemoCarRestHeight;
        for (const SolidVertex& v : vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int i = 0; i < 3; ++i) {
                solid.boundsMin[i] = std::min(solid.boundsMin[i], p[i]);
                solid.boundsMax[i] = std::max(solid.boundsMax[i], p[i]);
            }
        }
        // The renderer puts the centre of the car's box on the body, so the box stays centred on
        // the height the body rests at: a shape taller than twice that height reaches as far under
        // the ground as it rises above it.
        solid.boundsMin[2] = std::min(solid.boundsMin[2], 2.0f * kDemoCarRestHeight - solid.boundsMax[2]);
        solid.mesh = mesh;
        solid.textures = {{bStringHash(DemoCarPaintTextureName(car.name).c_str()), 0},
                          {bStringHash(kDemoCarDamageTexture), 0}};
        solids.push_back(solid);
    }
}

} // namespace

std::string DemoCarPaintTextureName(const std::string& carType)
{
    return carType + "_PAINT";
}

uint32_t DemoCarPaintColour(const std::string& carType)
{
    // The player's car red; the others each a colour of their own by their car type's number.
    static const uint32_t kPaints[] = {0xFFD81E1Eu, 0xFF1E5AD8u, 0xFFF0C020u, 0xFF20A040u, 0xFFE8E8E8u,
                                       0xFF202020u, 0xFFE07010u, 0xFF8030C0u, 0xFF20B0C0u};
    for (const DemoCarType& car : DemoCarTypes())
        if (carType == car.name)
            return car.typeClass == 1 ? 0xFFF4F4F4u : kPaints[uint32_t(car.id - 1) % std::size(kPaints)];
    return 0xFF9098A0u;
}

std::vector<std::string> DemoCarBodyModelNames(const DemoCarType& car)
{
    std::vector<std::string> names;
    for (const char* letter : {"A", "B", "C"})
        names.push_back(std::string(car.name) + "_KIT00_" + letter);
    return names;
}

std::vector<std::string> DemoCarWindscreenModelNames(const DemoCarType& car)
{
    std::vector<std::string> names;
    for (const char* letter : {"A", "B", "C"})
        names.push_back(std::string(car.name) + "_KIT00_WINDOW_FRONT_" + letter);
    return names;
}

std::vector<std::string> DemoCarHoodModelNames(const DemoCarType& car)
{
    std::vector<std::string> names;
    for (const char* letter : {"A", "B", "C"})
        names.push_back(std::string(car.name) + "_KIT00_HOOD_" + letter);
    return names;
}

std::vector<DemoPlatePlace> DemoCarPlatePlaces(const DemoCarType& car)
{
    if (DemoCarIsHelicopter(car))
        return {};
    // The bumpers span 0.2 to 0.36 m over the road and stand 5 cm out of the nose and the tail.
    const float length = car.halfExtents[2];
    return {{kDemoPlateMarkers[0], true, length + 0.055f, 0.28f},
            {kDemoPlateMarkers[1], false, -length - 0.015f, 0.435f}};
}

std::vector<SolidDesc> DemoCarGeometrySolids(const DemoCarType& car)
{
    std::vector<SolidDesc> solids;
    // The body: the car type's shape (DemoCarShapes.h). The hood: a panel from its rear edge at
    // 1 m, 1 m up, 0.9 m forward and 0.1 m down, 1.4 m wide (over the damage geometry's hood).
    const bool windscreen = DemoCarHasWindscreenPart(car);
    const DemoCarShape shape = DemoCarBodyShape(car, !windscreen);
    const size_t bodies = solids.size();
    AddSolids(solids, car, DemoCarBodyModelNames(car), CarMesh(shape.vertices, shape.indices), shape.vertices);
    // The engine's marker (where a damaged engine smokes): under the hood, 0.8 of the way to the
    // car's front, on the hood's surface.
    for (size_t i = bodies; i < solids.size(); ++i) {
        std::vector<uint8_t> marker(80, 0);
        const uint32_t key = 0x66E91B12u;
        const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.8f * car.halfExtents[2], 0.0f, 1.0f, 1};
        std::memcpy(marker.data(), &key, 4);
        std::memcpy(marker.data() + 16, frame, sizeof frame);
        solids[i].markers.push_back(marker);
        // The licence plates: the front one on the front bumper's face, the rear one on the tail
        // between the bumper and the tail lights, each a hair proud of the body; the rear marker
        // turned half about z, so the plate faces backwards.
        if (!DemoCarIsHelicopter(car))
            for (const DemoPlatePlace& place : DemoCarPlatePlaces(car)) {
                std::vector<uint8_t> plate(80, 0);
                const uint32_t plateKey = bStringHash(place.marker);
                const float turn = place.front ? 1.0f : -1.0f;
                const float plateFrame[16] = {turn, 0, 0, 0, 0, turn, 0, 0, 0, 0, 1, 0, place.x, 0.0f, place.z, 1};
                std::memcpy(plate.data(), &plateKey, 4);
                std::memcpy(plate.data() + 16, plateFrame, sizeof plateFrame);
                solids[i].markers.push_back(plate);
            }
    }
    const float hoodOrigin[3] = {1.0f, -0.7f, 1.0f}, hoodU[3] = {0.9f, 0.0f, -0.1f}, hoodV[3] = {0.0f, 1.4f, 0.0f};
    AddSolids(solids, car, DemoCarHoodModelNames(car), PanelMesh(hoodOrigin, hoodU, hoodV), {});
    // The windscreen: the pane alone, sampling the glass texture.
    if (windscreen) {
        const DemoCarShape pane = DemoCarWindscreenShape(car);
        const size_t first = solids.size();
        AddSolids(solids, car, DemoCarWindscreenModelNames(car), CarMesh(pane.vertices, pane.indices), pane.vertices);
        for (size_t i = first; i < solids.size(); ++i)
            solids[i].textures = {{bStringHash(kDemoWindscreenTexture), 0}, {bStringHash(kDemoCarDamageTexture), 0}};
    }
    return solids;
}

std::vector<uint8_t> DemoCarGeometryPack(const DemoCarType& car)
{
    return DemoCarGeometryPackFile(car).bytes;
}

std::vector<uint8_t> DemoCarHeadersImage()
{
    std::vector<ResidentFile> files;
    for (const DemoCarType& car : DemoCarTypes()) {
        const StreamingPackFile pack = DemoCarGeometryPackFile(car);
        ResidentFile f;
        f.path = std::string("CARS\\") + car.name + "\\GEOMETRY.BIN";
        f.fileSize = uint32_t(pack.bytes.size());
        f.present.assign(pack.bytes.begin(), pack.bytes.begin() + StreamingPackHeaderSpan(pack));
        files.push_back(std::move(f));
    }
    return WriteResidentGroup(files);
}

StreamingPackFile DemoCarGeometryPackFile(const DemoCarType& car)
{
    // The player's car streams its models from the pack: the garage changes the parts it wears.
    // Every other car wears its stock body only, whose models lie in the pack's resident block:
    // they load with the pack's header when the car packs are installed, so a dressed opponent,
    // traffic or police car asks the file queue for no more than a bare one would and is ready to
    // be drawn on the same frame.
    StreamingPackDesc desc;
    if (std::string_view(car.name) == kDemoPlayerCar) {
        for (const SolidDesc& solid : DemoCarGeometrySolids(car)) {
            StreamingPackResource r;
            r.hash = bStringHash(solid.name.c_str());
            r.bytes = WriteSolid(solid);
            desc.resources.push_back(r);
        }
    } else {
        SolidListDesc list;
        list.name = car.name;
        list.solids = DemoCarGeometrySolids(car);
        desc.resident = WriteSolidBundle({list});
    }
    return WriteStreamingPack(desc);
}

} // namespace nrtools
