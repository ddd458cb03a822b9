// make_demo_content: writes the small content folder the program runs on.
//
//   make_demo_content <folder> [--no-collision-in SECTION] [--missing-car-type] [--unreachable-checkpoint]
//                     [--circuit-laps N]
//
// The folder gets the emulated disc ("SKD/ZDIR.BIN", "SKD/NAMES.HOO" and its archives) holding the
// global memory file, the attribute vault packs (the database with its car and race classes, and
// the cars vault) and the global bundle (holding the road pack of the small city the races run in
// and the props along the races' route); the track region "DEMO" (its region table in the boot
// bundle GLOBALB, with the resident textures, its region bundle, and its stream file whose
// sections hold the city's world collision); a BIG archive of front-end files; and the
// build-version command script.
// The switches write damaged content on purpose, for tests: --no-collision-in writes the named
// section without its collision pack; --missing-car-type makes the sprint's first opponent name a
// car type no vehicle record holds; --unreachable-checkpoint puts the sprint's last checkpoint far
// off every road. --circuit-laps makes "demo_circuit" N laps (1 to 9) instead of 3, for the tests
// that race it in real time.
#include "demo/DemoIntro.h"
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoRoadBlockProps.h"
#include "demo/DemoCars.h"
#include "demo/DemoCinematics.h"
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoCityGrid.h"
#include "demo/DemoDrive.h"
#include "demo/DemoFrontEndDrive.h"
#include "demo/DemoGameDb.h"
#include "demo/DemoGameplay.h"
#include "demo/DemoAudio.h"
#include "demo/DemoMixMap.h"
#include "demo/DemoFrontEnd.h"
#include <algorithm>
#include "demo/DemoMovies.h"
#include "demo/DemoRaceFlow.h"
#include "demo/DemoRaces.h"
#include "demo/DemoRouteProps.h"
#include "demo/DemoSpeech.h"
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarPlates.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoTextures.h"
#include "demo/DemoWorldMeshes.h"
#include "demo/DemoTrack.h"
#include "online/PlayNowConfigWriter.h"
#include "game/core/string/bStringHash.h"
#include "formats/BigWriter.h"
#include "formats/ChunkWriter.h"
#include "formats/LightPackWriter.h"
#include "formats/ParticleChunkWriter.h"
#include "formats/GameDbImageWriter.h"
#include "formats/TextureChunkWriter.h"
#include "formats/ShaderLibraryWriter.h"
#include "demo/DemoShaders.h"
#include "formats/UsagesLibraryWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/CommandScriptWriter.h"
#include "formats/DiscWriter.h"
#include "formats/PropPlacementWriter.h"
#include "game/core/UCrc32.h"
#include "formats/RoadPackWriter.h"
#include "formats/WorldChunkWriter.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// A file under the content root by the game's own name ("FRONTEND\\UI\\ROOT.BIG"): each
// backslash-separated part is one folder level.
bool WriteGameFile(const fs::path& root, const std::string& gamePath, const std::vector<uint8_t>& bytes)
{
    fs::path path = root;
    for (size_t at = 0; at <= gamePath.size();) {
        const size_t next = std::min(gamePath.find('\\', at), gamePath.size());
        path /= gamePath.substr(at, next - at);
        at = next + 1;
    }
    return WriteFile(path, bytes);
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

// The demo's road network is the small city (tools/lib/demo/DemoCity.h) at the world's origin,
// its street level 1 m below it: corner A of its loop lies under the spot where the free-roam car
// is placed, and both races run on the loop.
nrtools::RoadPack DemoRoadPack()
{
    return nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel).pack;
}

} // namespace

int main(int argc, char** argv)
{
    int sectionWithoutCollision = 0;
    int circuitLaps = nrtools::kDemoCircuitLaps;
    nrtools::DemoRaceFaults faults;
    const char* folder = nullptr;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const std::string a = argv[i];
        if (a == "--missing-car-type") {
            faults.missingCarType = true;
        } else if (a == "--unreachable-checkpoint") {
            faults.unreachableCheckpoint = true;
        } else if (a == "--no-collision-in" && i + 1 < argc) {
            sectionWithoutCollision = std::atoi(argv[++i]);
            usage = sectionWithoutCollision <= 0 || sectionWithoutCollision > 25999;
        } else if (a == "--circuit-laps" && i + 1 < argc) {
            circuitLaps = std::atoi(argv[++i]);
            usage = circuitLaps < 1 || circuitLaps > 9;
        } else if (folder == nullptr && !a.empty() && a[0] != '-') {
            folder = argv[i];
        } else {
            usage = true;
        }
    }
    if (folder == nullptr || usage) {
        std::fprintf(stderr, "usage: make_demo_content <folder> [--no-collision-in SECTION] [--missing-car-type] "
                             "[--unreachable-checkpoint] [--circuit-laps N]\n");
        return 2;
    }
    nrtools::SetDemoRaceFaults(faults);
    nrtools::SetDemoCircuitLaps(circuitLaps);
    const fs::path root = folder;

    // The global bundle is a chunk stream; the demo's holds one padding chunk, the city's road
    // pack and props, and the car part database.
    nrtools::ChunkWriter bundle;
    bundle.Chunk(0, std::vector<uint8_t>(8, 0));
    bundle.AlignedChunk(0x3B800, nrtools::WriteRoadPackPayload(DemoRoadPack()));
    // The world grid of the road pack's section: which segments cross each cell.
    nrtools::WriteDemoCityGridChunk(bundle, DemoRoadPack());
    nrtools::WritePropPlacementChunk(bundle, 0, nrtools::DemoRouteProps(DemoRoadPack()));
    nrtools::WriteDemoCarPartDatabase(bundle);
    nrtools::WriteDemoVinylPartTable(bundle);
    // The renderer's global textures: the noise volume texture and one cube texture, as DDS chunks.
    for (const std::vector<uint8_t>& c : {nrtools::WriteNoiseVolumeTextureChunk(16, 16, 16, 21, 1),
                                          nrtools::WriteCubeTextureChunk(16, 0x31545844, 1)}) {
        const uint32_t id = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
        bundle.Chunk(id, std::vector<uint8_t>(c.begin() + 8, c.end()));
    }
    // The city's world lights: two street lights and a warm colour light by corner A.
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
    // The city's world emitters: steam by corner A, made when the bundle loads (kind 2600),
    // and a second vent switched on while it is in view; both on the open ground beside the
    // start's street, a little above it.
    {
        nrtools::ParticlePlacementDesc steam;
        steam.effectKey = bStringHashConst("WORLD_STEAM");
        steam.kind = 2600;
        steam.matrix[12] = 5.0f, steam.matrix[13] = 12.0f;
        steam.matrix[14] = nrtools::kDemoStreetLevel - nrtools::kDemoGroundDrop + 0.2f;
        nrtools::ParticlePlacementDesc vent = steam;
        vent.kind = 1;
        vent.matrix[12] = -5.0f;
        nrtools::WriteParticleEffectChunk(bundle, {});
        nrtools::WriteParticlePlacementChunk(bundle, {steam, vent});
    }
    // The city's world collision: one pack per track section (ground, roads, the bridge and its
    // walls), each a triangle mesh under MOPP code, in that section's chunks of the track stream.
    const nrtools::RoadPack roads = DemoRoadPack();
    nrtools::DemoTrack track;
    if (!nrtools::WriteDemoTrack(roads, track, int16_t(sectionWithoutCollision)))
        return 1;
    // The in-game bundle, loaded on the way into a race once the physics reads collision chunks:
    // the car types' collision bounds, which give each car's body its size.
    nrtools::ChunkWriter inGame;
    inGame.Chunk(0, std::vector<uint8_t>(8, 0));
    nrtools::WriteDemoCarCollision(inGame);
    // The road block's props: the sawhorse's and the spike strip's collision bounds.
    nrtools::WriteDemoRoadBlockPropCollision(inGame);
    // The cinematic takes: the race-start take and a recorded camera shake.
    nrtools::WriteDemoCinematics(inGame);
    // The cut-scene catalogue: the race's two finish scenes.
    nrtools::WriteDemoCutSceneCatalogue(inGame);
    // The gameplay packs, uncompressed (read per pack while streaming) and as one compressed block
    // (read whole at boot).
    const std::vector<uint8_t> gameplay = nrtools::WriteDemoGameplayImage();
    // The game database image (the schema of the query templates, version 4), enciphered.
    const std::vector<uint8_t> gameDb = nrtools::WriteDemoGameDbImage();
    // The boot's second global bundle (read compressed before rendering starts): the region table,
    // then the resident textures, the default texture and the colour grade's cubes, and the sky.
    std::vector<uint8_t> globalB = track.globalBChunks;
    {
        nrtools::ChunkWriter textures;
        nrtools::WriteDemoTexturePack(textures, globalB.size());
        // The sky dome's solids, the route guidance's arrow and the sections' street lamp, resident,
        // after the textures they sample.
        nrtools::WriteDemoSolidBundle(
            textures, {nrtools::DemoSkySolids(), nrtools::DemoMarkerSolids(), nrtools::DemoPropSolids()},
            globalB.size());
        const std::vector<uint8_t> more = textures.Take();
        globalB.insert(globalB.end(), more.begin(), more.end());
    }
    std::vector<nrtools::DiscFile> discFiles = {
        {"Global\\GlobalMemoryFile.bin", Filler("GLOBALMEMORYFILE", 4096), 0},
        {nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack(), 0},
        {nrtools::kDemoCarsVaultPath, nrtools::WriteDemoCarsVaultPack(), 0},
        {nrtools::kDemoGameplayPath, gameplay, 0},
        {nrtools::kDemoGameplayLzcPath, nrtools::WriteGameplayLzc(gameplay), 0},
        {nrtools::kDemoGameDbPath, gameDb, 0},
        {"GLOBAL\\GLOBALA.BUN", bundle.Take(), 1},
        // The front end's global bundle: its art.
        {nrtools::kDemoFrontEndBundlePath, nrtools::WriteDemoFrontEndBundle(), 1},
        {"Global\\InGameA.bun", inGame.Take(), 1},
        {nrtools::kDemoGlobalBPath, nrtools::WriteGameplayLzc(globalB), 2},
        {nrtools::kDemoRegionBundlePath, track.regionBundle, 2},
        {nrtools::kDemoTrackStreamPath, track.streamFile, 2},
        {nrtools::kDemoPrecullerScriptPath, Bytes(track.precullerScript), 2},
    };
    // The cars' own texture packs and the vinyl file the car loader reads.
    for (const nrtools::DemoCarType& car : nrtools::DemoCarTypes()) {
        discFiles.push_back({std::string("CARS\\") + car.name + "\\TEXTURES.BIN", nrtools::DemoCarTexturePack(car.name), 0});
        discFiles.push_back({std::string("CARS\\") + car.name + "\\GEOMETRY.BIN", nrtools::DemoCarGeometryPack(car), 0});
    }
    discFiles.push_back({"CARS\\VINYLS\\VINYLS.BIN", nrtools::DemoVinylFile(), 0});
    // The licence plates every car type shares, read whole by the car loader at boot.
    discFiles.push_back({nrtools::kDemoPlateGeometryPath, nrtools::DemoPlateGeometryFile(), 0});
    discFiles.push_back({nrtools::kDemoPlateTexturesPath, nrtools::DemoPlateTexturesFile(), 0});
    // The car loader's boot image: the car packs' headers, read from memory at boot.
    discFiles.push_back({nrtools::kDemoCarHeadersImagePath, nrtools::DemoCarHeadersImage(), 0});
    // The finish scenes' bundles and the scene overlays' textures.
    for (const char* scene : {nrtools::kDemoFinishWonScene, nrtools::kDemoFinishLostScene})
        discFiles.push_back({nrtools::DemoCutSceneBundlePath(scene), nrtools::DemoCutSceneBundle(scene), 0});
    discFiles.push_back({nrtools::kDemoNISOverlayTexturesPath, nrtools::DemoNISOverlayTextures(), 0});
    // The online matchmaking's configuration text.
    discFiles.push_back({nrtools::kDemoPlayNowConfigPath, Bytes(nrtools::WritePlayNowConfig(nrtools::DemoPlayNowConfig())), 0});
    const nrtools::DiscImage disc = nrtools::WriteDisc(discFiles, {"ZZDATA0.BIN", "ZZDATA1.BIN", "ZZDATA2.BIN"});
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

    // The front end: language packs, the UI movie packages, fonts, UI sounds and race routes.
    const std::vector<nrtools::DemoFile> frontEnd = nrtools::DemoFrontEndFiles();
    for (const nrtools::DemoFile& f : frontEnd)
        ok = ok && WriteGameFile(root, f.path, f.bytes);
    if (ok)
        std::printf("make_demo_content: wrote %zu front-end files (language packs, %zu UI movie packages, fonts, UI "
                    "sounds, race routes)\n", frontEnd.size(), nrtools::DemoFrontEndMovieNames().size());

    nrtools::CommandScriptWriter version;
    version.Comment("build version of the demo content")
        .Command("ChangelistNumber", {"1"})
        .Command("Machine", {"demo"})
        .Command("ChangelistName", {"demo content"})
        .Command("BuildVersionName", {"demo"})
        .Command("BuildVersionFullName", {"Nightrun demo content"});
    ok = ok && WriteFile(root / "World" / "Global" / "Pipeline" / "BuildVersion.moo", Bytes(version.Text()));
    // The tracks' folder on disk (the tracks themselves are in the disc image): the development
    // tools keep each track's hot positions there ("TRACKS\\HotPosition<region>.HOT").
    {
        std::error_code ec;
        fs::create_directories(root / "TRACKS", ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_content: cannot make %s\n", (root / "TRACKS").string().c_str());
            ok = false;
        }
    }
    // The effect usages (vertex layouts), for both shader-model folders.
    const std::vector<uint8_t> usages = nrtools::WriteUsagesLibrary(nrtools::DemoUsages());
    // The effects (the particle effect) beside them.
    const std::vector<uint8_t> effects = nrtools::WriteEffectsLibrary(nrtools::DemoEffects());
    // The texture types and the compiled shaders of the effects (one set per shader model).
    for (int model : {3, 2}) {
        const std::string folder = model == 3 ? "sm3" : "sm2";
        const nrtools::DemoShaderLibraries shaders = nrtools::MakeDemoShaderLibraries(
            nrtools::DemoEffects(), model, &nrtools::DemoShaderProgram, &nrtools::DemoShaderSamplers);
        ok = ok && WriteFile(root / "effects" / folder / "UsagesLibrary.bin", usages) &&
             WriteFile(root / "effects" / folder / "EffectsLibrary.bin", effects) &&
             WriteFile(root / "effects" / folder / "TextureTypesLibrary.bin", shaders.textureTypes) &&
             WriteFile(root / "effects" / folder / "shaders" / "ShadersLibrary.bin", shaders.shaders) &&
             WriteFile(root / "effects" / folder / "shaders" / "ShaderDeDupMapping.bin", shaders.deDup);
    }
    // The scripted drive `make run` plays (nightrun --input-script drive.txt).
    ok = ok && WriteFile(root / nrtools::kDemoDriveScriptPath, Bytes(nrtools::DemoDriveScript()));
    ok = ok && WriteFile(root / nrtools::kDemoPursuitEscapePath,
                         Bytes(nrtools::DemoPursuitScript(nrtools::DemoPursuitDrive::kEscape)));
    ok = ok && WriteFile(root / nrtools::kDemoPursuitArrestPath,
                         Bytes(nrtools::DemoPursuitScript(nrtools::DemoPursuitDrive::kArrest)));
    ok = ok && WriteFile(root / nrtools::kDemoPursuitRoadBlockPath,
                         Bytes(nrtools::DemoPursuitScript(nrtools::DemoPursuitDrive::kRoadBlock)));
    ok = ok && WriteFile(root / nrtools::kDemoPursuitWitnessPath,
                         Bytes(nrtools::DemoPursuitScript(nrtools::DemoPursuitDrive::kWitness)));
    ok = ok && WriteFile(root / nrtools::kDemoFrontEndScriptPath, Bytes(nrtools::DemoFrontEndScript()));
    ok = ok && WriteFile(root / nrtools::kDemoCareerScriptPath, Bytes(nrtools::DemoFrontEndScript(nrtools::DemoCareerTaps())));
    ok = ok && WriteFile(root / nrtools::kDemoCareerNextScriptPath,
                         Bytes(nrtools::DemoFrontEndScript(nrtools::DemoCareerNextTaps())));
    ok = ok && WriteFile(root / nrtools::kDemoFrontEndOnlineScriptPath,
                         Bytes(nrtools::DemoFrontEndScript(nrtools::DemoFrontEndOnlineTaps())));
    // The title's intro movie.
    ok = ok && WriteGameFile(root, nrtools::kDemoIntroMoviePath, nrtools::DemoIntroMovie());
    // The dynamic mixer's mix map.
    ok = ok && WriteFile(root / nrtools::kDemoMixMapPath, nrtools::WriteMixMap(nrtools::DemoMixMap()));
    // The car engines' data files (track blocks over granular recordings).
    for (const auto& [path, bytes] : nrtools::DemoEngineFiles())
        ok = ok && WriteGameFile(root, path, bytes);
    // The police radio's speech banks and bank archive.
    for (const auto& [path, bytes] : nrtools::DemoSpeechFiles())
        ok = ok && WriteGameFile(root, path, bytes);

    if (!ok)
        return 1;
    std::string sections, racers;
    size_t triangles = 0;
    for (const nrtools::DemoCollisionSection& s : nrtools::DemoCityCollisionSections(roads)) {
        sections += std::string(sections.empty() ? "" : ", ") + std::to_string(s.section) + " " + s.name;
        triangles += s.surface.triangles.size() + s.walls.triangles.size() + s.ramp.triangles.size() +
                     s.rampSides.triangles.size();
    }
    for (const nrtools::DemoCarType* car : nrtools::DemoRacingCars())
        racers += std::string(racers.empty() ? "" : ", ") + car->name + " (" + car->carClass + ")";
    std::printf("make_demo_content: the small city: %zu street segment(s) in %zu road(s), its world collision in 8 "
                "section pack(s) of MOPP meshes (%s; %zu triangles), %zu cone(s) along the races' route, a jump "
                "ramp %.0f m high at (%.0f, %.0f)\n",
                roads.segments.size(), roads.roads.size(), sections.c_str(), triangles,
                nrtools::DemoRouteProps(roads).size(), double(nrtools::kDemoJumpRamp.height),
                double(nrtools::kDemoJumpRamp.lipX), double(nrtools::kDemoJumpRamp.lipZ));
    std::printf("make_demo_content: the track region \"%s\" (id %d): %s with %zu city section(s) and sections "
                "24000 and 25000 (%zu bytes), its region bundle %s and its region table in %s\n",
                nrtools::kDemoRegionName, int(nrtools::kDemoRegionId), nrtools::kDemoTrackStreamPath,
                track.sections.size(), track.streamFile.size(), nrtools::kDemoRegionBundlePath, nrtools::kDemoGlobalBPath);
    if (sectionWithoutCollision != 0)
        std::printf("make_demo_content: section %d is written without its world collision pack\n",
                    sectionWithoutCollision);
    std::printf("make_demo_content: %zu car type(s), %zu of them racing cars: %s; the races \"demo_sprint\" and "
                "\"demo_circuit\" each against the %u others\n",
                nrtools::DemoCarTypes().size(), nrtools::DemoRacingCars().size(), racers.c_str(),
                nrtools::kDemoOpponentCars);
    std::string police;
    for (const nrtools::DemoCarType& t : nrtools::DemoCarTypes())
        if (t.typeClass == nrtools::kDemoCopTypeClass)
            police += std::string(police.empty() ? "" : ", ") + t.name + " (" + std::to_string(t.budget) + " units)";
    std::printf("make_demo_content: the police's car types: %s\n", police.c_str());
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
