#include "demo/DemoTrack.h"

#include "demo/DemoAdSurfaces.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoDistricts.h"
#include "demo/DemoWorldAnims.h"
#include "formats/ChunkWriter.h"
#include "formats/SceneryWriter.h"
#include "demo/DemoWorldMeshes.h"
#include "formats/TrackStreamWriter.h"
#include "formats/VisibleSectionWriter.h"
#include "formats/WorldZoneWriter.h"
#include "game/core/compress/bCompression.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nrtools {
namespace {

// Two areas are neighbours when their rectangles touch (edges or corners) or overlap.
bool DemoTrackTouches(const DemoCollisionSection& a, const DemoCollisionSection& b)
{
    constexpr float kSlack = 0.01f;
    return a.x0 <= b.x1 + kSlack && b.x0 <= a.x1 + kSlack && a.z0 <= b.z1 + kSlack && b.z0 <= a.z1 + kSlack;
}

} // namespace

SceneryPackDesc DemoStreetLampGrid(const DemoTrackSection& s, const DemoCollisionSection& area)
{
    const float spacing = std::min(s.maxX - s.minX, s.maxY - s.minY) / 4.0f;
    return MakeSceneryGridPack(s.number, bStringHash(kDemoStreetLampModel), s.minX + spacing, s.minY + spacing,
                               spacing, 3, kDemoStreetLevel - kDemoGroundDrop,
                               DemoClearOfRoads(area, kDemoStreetLampClearance));
}

bool WriteDemoTrack(const RoadPack& city, DemoTrack& out, int16_t sectionWithoutCollision)
{
    out = DemoTrack{};
    const std::vector<DemoCollisionSection> areas = DemoCityCollisionSections(city);

    // The stream: one section per city area, its chunks its world collision pack; then the two
    // sections every needed set holds.
    std::vector<TrackStreamSectionSpec> specs;
    for (const DemoCollisionSection& area : areas) {
        DemoTrackSection s;
        s.number = int16_t(area.section);
        s.name = area.name;
        // The simulation rectangle x0..x1, z0..z1 lies over ground x z0..z1, y -x1..-x0.
        DemoSimToGround(area.x1, area.z0, s.minX, s.minY);
        DemoSimToGround(area.x0, area.z1, s.maxX, s.maxY);
        for (const DemoCollisionSection& other : areas)
            if (DemoTrackTouches(area, other))
                s.visible.push_back(int16_t(other.section));
        std::sort(s.visible.begin(), s.visible.end());
        s.hasCollision = s.number != sectionWithoutCollision;

        ChunkWriter chunks;
        chunks.Chunk(0, std::vector<uint8_t>(8, 0));
        if (s.hasCollision && !WriteDemoCityCollisionPack(chunks, area))
            return false;
        // Its mesh: what the section looks like (ground, streets, walls, buildings).
        const SolidDesc mesh = DemoSectionMeshSolid(area, city);
        SolidListDesc meshList;
        meshList.name = mesh.name;
        meshList.solids = {mesh};
        // Its scenery: the grid of street lamps, the section's mesh and the billboards standing in
        // it (their solids join the section's list).
        SceneryPackDesc scenery = DemoStreetLampGrid(s, area);
        AddDemoSectionMeshInstance(scenery, mesh, s.number);
        AddDemoBillboards(area, scenery, meshList.solids);
        WriteDemoSolidBundle(chunks, {meshList});
        WriteSceneryPack(chunks, scenery);
        // Its animated props: a turning lamp with a swinging and a bobbing one, mid-section.
        WriteDemoWorldAnims(chunks, s.number, 0.5f * (s.minX + s.maxX), 0.5f * (s.minY + s.maxY));
        TrackStreamSectionSpec spec;
        spec.number = s.number;
        spec.centreX = 0.5f * (s.minX + s.maxX);
        spec.centreY = 0.5f * (s.minY + s.maxY);
        spec.chunks = chunks.Take();
        specs.push_back(std::move(spec));
        out.sections.push_back(std::move(s));
    }
    for (int16_t always : {int16_t(24000), int16_t(25000)}) {
        TrackStreamSectionSpec spec;
        spec.number = always;
        spec.paddingSize = 128;
        specs.push_back(std::move(spec));
    }
    TrackStreamImage image = WriteTrackStream(specs);
    for (size_t i = 0; i < out.sections.size(); ++i) {
        out.sections[i].offset = image.offsets[i];
        out.sections[i].size = image.sizes[i];
    }
    out.streamFile = std::move(image.streamFile);

    // The region bundle: the section table, the visible sections, the world zones and the
    // showroom's marker.
    ChunkWriter bundle;
    bundle.Chunk(0, std::vector<uint8_t>(8, 0));
    AppendTrackStreamTable(bundle, image);
    VisibleSectionPackDesc visible;
    for (const DemoTrackSection& s : out.sections) {
        DrivableBoundaryDesc b;
        b.section = s.number;
        b.points = {{s.minX, s.minY}, {s.maxX, s.minY}, {s.maxX, s.maxY}, {s.minX, s.maxY}};
        visible.boundaries.push_back(std::move(b));
        VisibleSectionDesc r;
        r.number = s.number;
        r.list = s.visible;
        r.capacity = uint16_t(s.visible.size());
        visible.records.push_back(std::move(r));
    }
    WriteVisibleSectionPack(bundle, visible);
    // The zone pack: the city's districts, which the world map finds under its cursor, the
    // reset zones beyond the world's edges and the highway's zone.
    std::vector<WorldZoneDesc> zones = DemoDistrictZones();
    const std::vector<WorldZoneDesc> edges = DemoEdgeResetZones();
    zones.insert(zones.end(), edges.begin(), edges.end());
    zones.push_back(DemoHighwayZone());
    WriteWorldZonePack(bundle, zones);
    WriteTrackMarkers(bundle, {{kDemoShowroomMarkerName,
                                {kDemoShowroomMarker[0], kDemoShowroomMarker[1], kDemoShowroomMarker[2]},
                                kDemoRegionId,
                                0}});
    out.regionBundle = bundle.Take();

    // The region table, read at boot from the compressed global bundle.
    ChunkWriter globalB;
    globalB.Chunk(0, std::vector<uint8_t>(8, 0));
    WriteTrackRegions(globalB, {{kDemoRegionName, kDemoRegionId}});
    out.globalBChunks = globalB.Take();
    out.globalB.resize(bMaxCompressedSize(out.globalBChunks.size()));
    out.globalB.resize(bCompress(out.globalBChunks.data(), uint32_t(out.globalBChunks.size()), out.globalB.data()));
    if (out.globalB.empty()) {
        std::fprintf(stderr, "demo track: the region table could not be compressed\n");
        return false;
    }

    out.precullerScript = PrecullerScriptText({});
    return true;
}

} // namespace nrtools
