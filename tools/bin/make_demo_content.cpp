// make_demo_content: writes the small content folder the program runs on.
//
//   make_demo_content <folder>
//
// The folder gets the emulated disc ("SKD/ZDIR.BIN", "SKD/NAMES.HOO" and its archives) holding the
// global memory file, the attribute vault packs (the database with its car and race classes, and
// the cars vault) and the global bundle (holding the road pack of the demo town and the AI's small
// city); a BIG archive of front-end files; and the build-version command script.
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoCars.h"
#include "demo/DemoCity.h"
#include "demo/DemoDrive.h"
#include "demo/DemoGameDb.h"
#include "demo/DemoGameplay.h"
#include "demo/DemoMovies.h"
#include "game/core/string/bStringHash.h"
#include "formats/BigWriter.h"
#include "formats/ChunkWriter.h"
#include "formats/LightPackWriter.h"
#include "formats/ParticleChunkWriter.h"
#include "formats/GameDbImageWriter.h"
#include "formats/TextureChunkWriter.h"
#include "formats/UsagesLibraryWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/CommandScriptWriter.h"
#include "formats/DiscWriter.h"
#include "formats/PropPlacementWriter.h"
#include "game/core/UCrc32.h"
#include "formats/RoadPackWriter.h"
#include "formats/WorldChunkWriter.h"
#include "game/physics/scgTypes.h"
#include "physics/collide/shape/hkpMeshShape.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_content: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Bytes that are easy to recognise in a dump: a label, then a counting pattern.
std::vector<uint8_t> Filler(const std::string& label, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = i < label.size() ? uint8_t(label[i]) : uint8_t(i * 7 + 3);
    return bytes;
}

// Where the AI's small city (tools/lib/demo/DemoCity.h) lies beside the demo town: its origin
// 2 km east of the town's, clear of the town's streets.
constexpr float kDemoSmallCityOffsetX = 2000.0f;

// The demo town's road network: a square block of four streets (roads 0-3, 200 m a side, the
// north street curved) with an avenue (road 4) leaving its south-east corner, two-lane streets and
// a four-lane avenue, and north of the block a loop of its own (roads 5-8, 280 m by 40 m, z = 250
// to 290) where the traffic manager's survey finds the places of the cars it puts around the
// player's drive; one section in the world grid. The AI's small city follows in the same pack (one road network is
// loaded at a time), its ids after the town's.
nrtools::RoadPack DemoRoadPack()
{
    nrtools::RoadPack pack;
    nrtools::RoadPackProfile street, avenue;
    street.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    street.split = 1;
    avenue.lanes = {{1, 3.5f, 5.25f}, {1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}, {1, 3.5f, 5.25f}};
    avenue.split = 2;
    pack.profiles = {street, avenue};
    pack.nodes = {{0, 0, 0, 0, {}},     {200, 0, 0, 1, {}},   {200, 0, 200, 0, {}}, {0, 0, 200, 0, {}},
                  {500, 0, -50, 1, {}},  {-90, 0, 250, 0, {}}, {190, 0, 250, 0, {}}, {190, 0, 290, 0, {}},
                  {-90, 0, 290, 0, {}}};
    const uint16_t ends[9][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}, {5, 6}, {6, 7}, {7, 8}, {8, 5}};
    for (int i = 0; i < 9; ++i) {
        nrtools::RoadPackSegment s;
        s.node0 = ends[i][0];
        s.node1 = ends[i][1];
        s.road = int16_t(i);
        pack.segments.push_back(s);
        pack.nodes[s.node0].segments.push_back(uint16_t(i));
        pack.nodes[s.node1].segments.push_back(uint16_t(i));
        pack.roads.push_back({256, 255, uint16_t(i + 1)});
    }
    nrtools::RoadPackSegment& north = pack.segments[2];
    north.flags = 0x0100; // curved
    north.handle0[0] = -60.0f;
    north.handle0[2] = 40.0f;
    north.handle1[0] = 60.0f;
    north.handle1[2] = 40.0f;
    north.length = 215.0f;
    pack.grid.origin[0] = -100.0f;
    pack.grid.origin[2] = -200.0f;
    pack.grid.cellSize = 100.0f;
    pack.grid.rows = 5;
    pack.grid.columns = 7;
    pack.grid.sections = {{1, 0, 0, 7, 5}};
    pack.sectionValue = 1;
    nrtools::AppendRoadPack(pack, nrtools::MakeDemoSmallCity(kDemoSmallCityOffsetX, 0.0f).pack);
    return pack;
}

// Three cones by the town's first street (scenery instances 0-2, prop group 1), the second
// animated. The demo has no scenery render or cone collision model yet, so they load as placements
// without models.
std::vector<nrtools::PropPlacementSpec> DemoProps()
{
    const uint32_t cone = UCrc32::HashString("demo_cone");
    std::vector<nrtools::PropPlacementSpec> props(3);
    for (int i = 0; i < 3; ++i) {
        props[size_t(i)].position[0] = 4.0f + 3.0f * float(i);
        props[size_t(i)].position[2] = 6.0f;
        props[size_t(i)].collisionKey = cone;
        props[size_t(i)].attributeKey = cone;
        props[size_t(i)].instance = i;
        props[size_t(i)].groupMask = 1;
    }
    props[1].flags = 1;
    props[1].animationKey = 0x51;
    return props;
}

// The demo town's ground: one flat square of two triangles, 1 m below the spot where the player's
// car is placed, 600 m a side (under the town and its traffic street), as a physics packfile of
// static world collision (a contents record whose shape is a simple triangle mesh, with one surface
// key per triangle).
constexpr float kDemoGroundHeight = -1.0f;
constexpr float kDemoGroundHalfSide = 300.0f;

std::vector<uint8_t> DemoGroundPackfile()
{
    const float lo = -kDemoGroundHalfSide, hi = kDemoGroundHalfSide, y = kDemoGroundHeight;
    const float vertices[4][4] = {{lo, y, lo, 0}, {hi, y, lo, 0}, {lo, y, hi, 0}, {hi, y, hi, 0}};
    const int32_t triangles[2][3] = {{0, 2, 1}, {1, 2, 3}};
    const uint32_t surfaces[2] = {UCrc32::HashString("demo_asphalt"), UCrc32::HashString("demo_asphalt")};

    nrtools::CollisionPackfileWriter w;
    const uint32_t contents = w.Add(sizeof(CARP_RudarCollisionShape));
    w.Object(contents, "CARP_RudarCollisionShape");
    const uint32_t table = w.Add(sizeof surfaces + 4);
    w.Put(table, surfaces, sizeof surfaces);

    hkpSimpleMeshShape mesh(0.0f);
    const auto* base = reinterpret_cast<const uint8_t*>(&mesh);
    const uint32_t verticesAt = uint32_t(reinterpret_cast<const uint8_t*>(&mesh.m_vertices) - base);
    const uint32_t trianglesAt = uint32_t(reinterpret_cast<const uint8_t*>(&mesh.m_triangles) - base);
    const uint32_t shape = w.Add(sizeof(hkpSimpleMeshShape));
    w.Put(shape, &mesh, sizeof(mesh));
    w.Object(shape, "hkpSimpleMeshShape");
    auto arrayHeader = [&](uint32_t at, int32_t size) {
        const int32_t fields[2] = {size, size | int32_t(0x80000000u)};
        w.Put(at + 8, fields, sizeof fields);
    };
    const uint32_t vertexData = w.Add(sizeof vertices);
    w.Put(vertexData, vertices, sizeof vertices);
    const uint32_t triangleData = w.Add(16 * 2);
    for (uint32_t i = 0; i < 2; ++i) {
        hkpSimpleMeshShapeTriangle t;
        t.m_a = triangles[i][0], t.m_b = triangles[i][1], t.m_c = triangles[i][2];
        w.Put(triangleData + 16 * i, &t, sizeof t);
    }
    arrayHeader(shape + verticesAt, 4);
    arrayHeader(shape + trianglesAt, 2);
    w.Pointer(shape + verticesAt, vertexData);
    w.Pointer(shape + trianglesAt, triangleData);

    CARP_RudarCollisionShape record{};
    record.iID = 1;
    record.arrSurfaceLookup.size = 2;
    record.arrSurfaceLookup.capacityAndFlags = 2 | int32_t(0x80000000u);
    record.shapeType = 1; // ground
    w.Put(contents, record);
    w.Pointer(contents + offsetof(CARP_RudarCollisionShape, pShape), shape);
    w.Pointer(contents + offsetof(CARP_RudarCollisionShape, arrSurfaceLookup), table);
    return w.Packfile();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_content <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];

    // The global bundle is a chunk stream; the demo's holds one padding chunk, the town's road
    // pack and props, and the car part database.
    nrtools::ChunkWriter bundle;
    bundle.Chunk(0, std::vector<uint8_t>(8, 0));
    bundle.AlignedChunk(0x3B800, nrtools::WriteRoadPackPayload(DemoRoadPack()));
    nrtools::WritePropPlacementChunk(bundle, 0, DemoProps());
    nrtools::WriteDemoCarPartDatabase(bundle);
    // The renderer's global textures: the noise volume texture and one cube texture, as DDS chunks.
    for (const std::vector<uint8_t>& c : {nrtools::WriteNoiseVolumeTextureChunk(16, 16, 16, 21, 1),
                                          nrtools::WriteCubeTextureChunk(16, 0x31545844, 1)}) {
        const uint32_t id = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
        bundle.Chunk(id, std::vector<uint8_t>(c.begin() + 8, c.end()));
    }
    // The town's world lights: two street lights and a warm colour light over the square.
    {
        nrtools::LightPackDesc lights;
        nrtools::LightPackLight street;
        street.kind = 2;
        street.r = 255, street.g = 214, street.b = 160;
        street.z = 6.0f;
        street.outerRadius = 18.0f;
        street.innerRadius = 4.0f;
        street.x = 20.0f;
        lights.lights.push_back(street);
        street.x = -20.0f;
        lights.lights.push_back(street);
        nrtools::LightPackLight warm;
        warm.kind = 0;
        warm.subKind = 2;
        warm.r = 90, warm.g = 60, warm.b = 30;
        warm.outerRadius = 60.0f;
        lights.lights.push_back(warm);
        nrtools::WriteLightPack(bundle, lights);
    }
    // The town's world emitters: steam over the square, made when the bundle loads (kind 2600),
    // and a second vent switched on while it is in view.
    {
        nrtools::ParticlePlacementDesc steam;
        steam.effectKey = bStringHashConst("WORLD_STEAM");
        steam.kind = 2600;
        steam.matrix[12] = 5.0f, steam.matrix[14] = 0.5f;
        nrtools::ParticlePlacementDesc vent = steam;
        vent.kind = 1;
        vent.matrix[12] = -5.0f;
        nrtools::WriteParticleEffectChunk(bundle, {});
        nrtools::WriteParticlePlacementChunk(bundle, {steam, vent});
    }
    // The ground's collision pack: one instance of the ground packfile, in place.
    nrtools::WriteWorldCollisionPack(bundle, 0, {nrtools::CollisionInstanceSpec{}}, {{0, DemoGroundPackfile()}});
    // The in-game bundle, loaded on the way into a race once the physics reads collision chunks:
    // the car types' collision bounds, which give each car's body its size.
    nrtools::ChunkWriter inGame;
    inGame.Chunk(0, std::vector<uint8_t>(8, 0));
    nrtools::WriteDemoCarCollision(inGame);
    // The gameplay packs, uncompressed (read per pack while streaming) and as one compressed block
    // (read whole at boot).
    const std::vector<uint8_t> gameplay = nrtools::WriteDemoGameplayImage();
    // The game database image (the schema of the query templates, version 4), enciphered.
    const std::vector<uint8_t> gameDb = nrtools::WriteDemoGameDbImage();
    const std::vector<nrtools::DiscFile> discFiles = {
        {"Global\\GlobalMemoryFile.bin", Filler("GLOBALMEMORYFILE", 4096), 0},
        {nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack(), 0},
        {nrtools::kDemoCarsVaultPath, nrtools::WriteDemoCarsVaultPack(), 0},
        {nrtools::kDemoGameplayPath, gameplay, 0},
        {nrtools::kDemoGameplayLzcPath, nrtools::WriteGameplayLzc(gameplay), 0},
        {nrtools::kDemoGameDbPath, gameDb, 0},
        {"GLOBAL\\GLOBALA.BUN", bundle.Take(), 1},
        {"Global\\InGameA.bun", inGame.Take(), 1},
    };
    const nrtools::DiscImage disc = nrtools::WriteDisc(discFiles, {"ZZDATA0.BIN", "ZZDATA1.BIN"});
    std::printf("make_demo_content: the game database image %s holds %zu bytes (database version %d)\n",
                nrtools::kDemoGameDbPath, gameDb.size(), nrtools::kGameDbCurrentVersion);
    bool ok = WriteFile(root / "SKD" / "ZDIR.BIN", disc.directory) &&
              WriteFile(root / "SKD" / "NAMES.HOO", Bytes(disc.names));
    for (const nrtools::DiscArchive& archive : disc.archives)
        if (!archive.name.empty())
            ok = ok && WriteFile(root / "SKD" / archive.name, archive.bytes);

    const nrtools::BigArchive big = nrtools::WriteBig({{"fe\\title.txt", Bytes("Skarda Nightrun demo\n")},
                                                       {"fe\\credits.txt", Bytes("made by the demo builder\n"), true}});
    ok = ok && WriteFile(root / "FRONTEND" / "FRONTA.BIG", big.bytes);

    // The UI movies (a menu and a HUD): each an image and its constant file.
    const std::vector<nrtools::DemoMovie> movies = nrtools::DemoMovies();
    for (const nrtools::DemoMovie& m : movies)
        ok = ok && WriteFile(root / nrtools::kDemoMoviesFolder / (m.name + ".mox"), m.image.image) &&
             WriteFile(root / nrtools::kDemoMoviesFolder / (m.name + ".moxc"), m.image.constants);
    if (ok)
        std::printf("make_demo_content: wrote %zu UI movies (%s, %s) under %s\n", movies.size(), nrtools::kDemoMenuMovie,
                    nrtools::kDemoHudMovie, (root / nrtools::kDemoMoviesFolder).string().c_str());

    nrtools::CommandScriptWriter version;
    version.Comment("build version of the demo content")
        .Command("ChangelistNumber", {"1"})
        .Command("Machine", {"demo"})
        .Command("ChangelistName", {"demo content"})
        .Command("BuildVersionName", {"demo"})
        .Command("BuildVersionFullName", {"Nightrun demo content"});
    ok = ok && WriteFile(root / "World" / "Global" / "Pipeline" / "BuildVersion.moo", Bytes(version.Text()));
    // The effect usages (vertex layouts), for both shader-model folders.
    const std::vector<uint8_t> usages = nrtools::WriteUsagesLibrary(nrtools::DemoUsages());
    // The effects (the particle effect) beside them.
    const std::vector<uint8_t> effects = nrtools::WriteEffectsLibrary(nrtools::DemoEffects());
    for (const char* model : {"sm3", "sm2"})
        ok = ok && WriteFile(root / "effects" / model / "UsagesLibrary.bin", usages) &&
             WriteFile(root / "effects" / model / "EffectsLibrary.bin", effects);
    // The scripted drive `make run` plays (nightrun --input-script drive.txt).
    ok = ok && WriteFile(root / nrtools::kDemoDriveScriptPath, Bytes(nrtools::DemoDriveScript()));

    if (!ok)
        return 1;
    std::string aiVehicles;
    for (const nrtools::DemoAIVehicle& v : nrtools::DemoAIVehicles())
        aiVehicles += std::string(aiVehicles.empty() ? "" : ", ") + v.vehicle + " -> " + v.tuning;
    std::printf("make_demo_content: the vault \"db\" holds %zu AI tuning collections of class \"%s\" (%s)\n",
                nrtools::DemoAITunings().size(), nrtools::kDemoAITuningClass, aiVehicles.c_str());
    const nrtools::DemoHeatSpec& heat = nrtools::DemoHeat();
    std::printf("make_demo_content: the vault \"db\" holds the heat levels (up to %d, %d s each), %zu costs to the "
                "state and %zu catch-up collection(s)\n",
                int(heat.maxHeatLevel), int(heat.secondsPerHeatLevel), nrtools::DemoCostsToState().size(),
                nrtools::DemoCatchUps().size());
    std::printf("make_demo_content: wrote %zu disc files in %zu directory entries (attribute vaults \"db\" and "
                "\"cars\": %u classes, %u collections, %u of them inheriting from a parent), a BIG archive of 2 "
                "files, the build-version script and the drive script %s under %s\n",
                discFiles.size(), disc.entries.size(), nrtools::kDemoAttributeClasses,
                nrtools::kDemoAttributeCollections, nrtools::kDemoCollectionsWithParent, nrtools::kDemoDriveScriptPath, root.string().c_str());
    return 0;
}
