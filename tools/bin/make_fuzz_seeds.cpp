// Writes a seed corpus for every fuzz target: valid files of each format, made with the same
// writers the tests and the demo content use, so fuzzing starts from real inputs rather than
// from nothing. Usage: make_fuzz_seeds OUTDIR (writes OUTDIR/<FuzzTarget>/<seed>).
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/DemoCars.h"
#include "formats/BigWriter.h"
#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/CommandScriptWriter.h"
#include "formats/CompressedBlockWriter.h"
#include "formats/DiscWriter.h"
#include "formats/RefpackWriter.h"
#include "formats/RoadPackWriter.h"
#include "formats/audio/AudioTableFuzzSeeds.h"
#include "formats/audio/layer3/Layer3FuzzSeeds.h"
#include "formats/audio/legacy/LegacyFuzzSeeds.h"
#include "formats/mox/MovieFuzzSeeds.h"
#include "formats/granular/GranularFuzzSeeds.h"
#include "formats/speech/SpeechFuzzSeeds.h"
#include "formats/PropPlacementWriter.h"
#include "formats/SurfaceEffectTriggerWriter.h"
#include "formats/WorldChunkWriter.h"
#include "game/physics/scgTypes.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "formats/damage/HvgWriter.h"
#include "net/NetFuzzSeeds.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

int gWritten = 0;
bool gFailed = false;

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(dir);
    const fs::path path = dir / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
        gFailed = true;
    } else {
        ++gWritten;
    }
    if (f != nullptr)
        std::fclose(f);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Compressible sample data: repeated words with a little variation.
Bytes Sample(size_t size, uint32_t seed)
{
    Bytes out(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i % 64 < 48) ? uint8_t("the quick car turns left "[i % 25]) : uint8_t(x >> 24);
    }
    return out;
}

// A collision packfile whose root bounds' shape is an SDK shape copied in (its table pointer is
// written over when the reader finishes it), with one stored array of `count` elements of
// `elementSize` bytes at `arrayAt` of the shape: fuzzing reaches the sizes and indices the load
// checks guard.
Bytes SdkShapePackfile(uint32_t nameHash, const void* shape, size_t shapeSize, const char* className,
                       size_t arrayAt, const void* elements, size_t count, size_t elementSize)
{
    nrtools::CollisionPackfileWriter w;
    const uint32_t header = w.Add(sizeof(scgHeader));
    w.Object(header, "scgHeader");
    scgHeader h{};
    h.fNameHash = nameHash;
    h.fNumBounds = 1;
    h.arrBones.capacityAndFlags = int32_t(0x80000000u);
    h.arrRenderNodes.capacityAndFlags = int32_t(0x80000000u);
    w.Put(header, h);
    const uint32_t root = w.Add(sizeof(scgBounds));
    scgBounds b{};
    b.fNameHash = 1;
    b.fChildren.capacityAndFlags = int32_t(0x80000000u);
    w.Put(root, b);
    w.Object(root, "scgBounds");
    w.Pointer(header + offsetof(scgHeader, fRoot), root);
    const uint32_t at = w.Add(shapeSize + 64); // room for the record's size of the class
    w.Put(at, shape, shapeSize);
    w.Object(at, className);
    w.Pointer(root + offsetof(scgBounds, fShape), at);
    const uint32_t data = w.Add(count * elementSize + 16);
    w.Put(data, elements, count * elementSize);
    const int32_t sizes[2] = {int32_t(count), int32_t(count) | int32_t(0x80000000u)};
    w.Put(uint32_t(at + arrayAt + 8), sizes, sizeof(sizes));
    w.Pointer(uint32_t(at + arrayAt), data);
    return w.Packfile();
}

void CollisionShapeSeeds(const fs::path& dir)
{
    // the shapes' arrays come from the physics library's thread memory
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    static hkThreadMemory thread(&memory, 16);
    hkThreadMemory::replaceInstance(&thread);
    // a height field of 8 x 8 samples
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 8;
    ci.m_zRes = 8;
    std::vector<float> heights(64);
    for (size_t i = 0; i < heights.size(); ++i) {
        heights[i] = 0.1f * float(i % 7);
    }
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 64);
    const size_t storage = size_t(reinterpret_cast<const char*>(&field.m_storage) - reinterpret_cast<const char*>(&field));
    // a simple mesh of a 4 x 4 grid of squares; its vertex array is stored, its triangles too
    hkpSimpleMeshShape mesh(0.0f);
    std::vector<hkVector4> vertices;
    for (int z = 0; z < 5; ++z) {
        for (int x = 0; x < 5; ++x) {
            vertices.push_back(hkVector4(float(x), 0.0f, float(z)));
        }
    }
    const size_t vertexArray = size_t(reinterpret_cast<const char*>(&mesh.m_vertices) - reinterpret_cast<const char*>(&mesh));
    nrtools::ChunkWriter w;
    nrtools::WriteCollisionChunk(w, {SdkShapePackfile(0x30, &field, sizeof(field), "hkpStorageSampledHeightFieldShape",
                                                      storage, heights.data(), heights.size(), sizeof(float)),
                                     SdkShapePackfile(0x40, &mesh, sizeof(mesh), "hkpSimpleMeshShape", vertexArray,
                                                      vertices.data(), vertices.size(), sizeof(hkVector4))});
    Write(dir, "sdk-shapes", w.Take());
}

Bytes Prefixed(uint8_t first, const Bytes& rest)
{
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void BigSeeds(const fs::path& dir)
{
    const std::vector<nrtools::BigEntry> entries = {
        {"GLOBAL\\ATTRIBUTES.BIN", Sample(300, 1)},
        {"TRACKS\\L2RA\\STREAML2RA.BUN", Sample(1000, 2), true},
        {"cars\\coupe\\geometry.bin", Sample(64, 3)},
    };
    nrtools::BigOptions named;
    Write(dir, "named.big", nrtools::WriteBig(entries, named).bytes);
    named.version = 3;
    Write(dir, "named_versioned.big", nrtools::WriteBig(entries, named).bytes);
    nrtools::BigOptions compact;
    compact.form = nrtools::BigOptions::kCompact;
    Write(dir, "compact.big", nrtools::WriteBig(entries, compact).bytes);
    nrtools::BigOptions hashed;
    hashed.form = nrtools::BigOptions::kHashed;
    Write(dir, "hashed.viv", nrtools::WriteBig(entries, hashed).bytes);
    Write(dir, "header.bh", nrtools::WriteBig(entries, named).directory);
}

void ChunkSeeds(const fs::path& dir)
{
    nrtools::ChunkWriter w;
    w.Chunk(0x00034110, Sample(40, 4));
    w.Begin(0x80034100);
    w.Chunk(0x00034101, Sample(24, 5));
    w.AlignedChunk(0x00034102, Sample(48, 6));
    w.End();
    Write(dir, "nested.chunks", w.Take());
    nrtools::ChunkWriter c;
    c.CompressInPlaceChunk(Sample(32, 7));
    c.Chunk(0, {});
    Write(dir, "in_place.chunks", c.Take());
}

void ScriptSeeds(const fs::path& dir)
{
    nrtools::CommandScriptWriter w;
    w.Comment("demo build settings")
        .Command("BuildVersion", {"1", "2", "3"})
        .Command("CameraPosition", {"1.5", "-2", "30.25"})
        .Command("Name", {nrtools::CommandScriptWriter::Quote("night run")})
        .Command("Include", {"other.txt"});
    Write(dir, "script.txt", Text(w.Text()));
}

void BlockSeeds(const fs::path& dir)
{
    // The harness takes its first byte as the method index (JDLZ, HUFF, RFPK, COMP, RAWW) and
    // writes that method's tag over the block.
    const Bytes data = Sample(4096, 8);
    Write(dir, "jdlz.blk", Prefixed(0, nrtools::WriteJdlzBlock(data)));
    Write(dir, "huff.blk", Prefixed(1, nrtools::WriteHuffBlock(data)));
    Write(dir, "rfpk.blk", Prefixed(2, nrtools::WriteRfpkBlock(data)));
    Write(dir, "comp.blk", Prefixed(3, nrtools::WriteCompBlock(data)));
    Write(dir, "comp_stored.blk", Prefixed(3, nrtools::WriteCompBlock(data, true)));
    Write(dir, "raww.blk", Prefixed(4, nrtools::WriteRawwBlock(Sample(200, 9))));
}

void DiscSeeds(const fs::path& dir)
{
    const nrtools::DiscImage disc = nrtools::WriteDisc(
        {{"GLOBAL\\GLOBALA.BUN", Sample(5000, 10), 0},
         {"GLOBAL\\ATTRIBUTES.BIN", Sample(700, 11), 0},
         {"TRACKS\\STREAML2RA.BUN", Sample(3000, 12), 1}},
        {"ZZDATA1.BIN", "ZZDATA2.BIN"});
    Write(dir, "zdir.bin", disc.directory);
}

void RefpackSeeds(const fs::path& dir)
{
    // The harness takes its first byte as the step size of the resumable decoder's input.
    const Bytes data = Sample(6000, 13);
    Write(dir, "plain.rp", Prefixed(0, nrtools::RefpackCompress(data)));
    nrtools::RefpackOptions o;
    o.smallWindow = true;
    o.withCompressedSize = true;
    Write(dir, "small_window_sized.rp", Prefixed(3, nrtools::RefpackCompress(data, o)));
    nrtools::RefpackOptions wide;
    wide.fourByteSizes = true;
    Write(dir, "four_byte_sizes.rp", Prefixed(5, nrtools::RefpackCompress(data, wide)));
    nrtools::RefpackOptions lit;
    lit.literalsOnly = true;
    Write(dir, "literals.rp", Prefixed(6, nrtools::RefpackCompress(Sample(300, 14), lit)));
}

void VaultSeeds(const fs::path& dir)
{
    // The harness builds its own valid pack and applies the input as edits: an empty input loads
    // the pack as written; three-byte groups change one byte each.
    Write(dir, "unchanged", {});
    Write(dir, "one_edit", {0x00, 0x10, 0xFF});
    Write(dir, "cut_half", {0x80});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    BigSeeds(out / "FuzzBigArchive");
    ChunkSeeds(out / "FuzzChunkStream");
    {
        nrtools::BoundsSpec root;
        root.nameHash = 1;
        root.debugName = "root";
        root.children.resize(2);
        nrtools::ChunkWriter w;
        nrtools::WriteCollisionChunk(w, {nrtools::WriteCollisionPackfile(0x10, root), nrtools::WriteCollisionPackfile(0x20, root)});
        Write(out / "FuzzCollisionChunk", "two-trees", w.Take());
    }
    CollisionShapeSeeds(out / "FuzzCollisionChunk");
    {
        // A crossing of two roads, one curved, with a junction link and lane profiles.
        nrtools::RoadPack pack;
        nrtools::RoadPackProfile lanes;
        lanes.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
        lanes.split = 1;
        pack.profiles = {lanes};
        pack.nodes = {{0, 0, 0, 0, {0}}, {50, 0, 0, 0, {0, 1, 2, 3}}, {100, 0, 0, -1, {1}},
                      {50, 0, -50, 0, {2}}, {50, 0, 50, 0, {3}}};
        pack.segments.resize(4);
        const uint16_t ends[4][2] = {{0, 1}, {1, 2}, {3, 1}, {1, 4}};
        for (int i = 0; i < 4; ++i) {
            pack.segments[size_t(i)].node0 = ends[i][0];
            pack.segments[size_t(i)].node1 = ends[i][1];
            pack.segments[size_t(i)].road = int16_t(i / 2);
        }
        pack.segments[2].flags = 0x0100;
        pack.segments[2].handle0[0] = 10.0f;
        pack.segments[3].flags = 0x0041;
        pack.roads = {{256, 255, 7}, {256, 255, 8}};
        pack.grid.cellSize = 50.0f;
        pack.grid.rows = pack.grid.columns = 4;
        pack.grid.origin[0] = pack.grid.origin[2] = -100.0f;
        pack.grid.sections = {{1, 0, 0, 4, 4}};
        Write(out / "FuzzRoadPack", "crossing", nrtools::WriteRoadPackChunk(pack));
    }
    {
        // The demo's car part database, one chunk a seed.
        nrtools::ChunkWriter all;
        nrtools::WriteDemoCarPartDatabase(all);
        const Bytes& bytes = all.Bytes();
        int n = 0;
        for (size_t at = 0; at + 8 <= bytes.size(); ++n) {
            uint32_t length;
            std::memcpy(&length, bytes.data() + at + 4, 4);
            Write(out / "FuzzCarPartDatabase", "demo" + std::to_string(n),
                  Bytes(bytes.begin() + long(at), bytes.begin() + long(at + 8 + length)));
            at += 8 + length;
        }
    }
    {
        HvgNode panel;
        panel.name = "HOOD_PANEL";
        panel.positions = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
        panel.faces.resize(1);
        panel.faces[0].position = {0, 1, 2};
        panel.channels.resize(1);
        panel.channels[0].colours = {{255, 0, 0, 255}};
        panel.channels[0].faces = {{0, 0, 0}};
        panel.hasProperties = true;
        panel.properties = "MaterialFile car.mtl";
        Write(out / "FuzzDamageGeometry", "panel", HvgWriter::File({{1, "PAINT", {{2, 0, "paint.tga"}}}}, {panel}));
        Write(out / "FuzzDamageGeometry", "panel_text", Text(HvgWriter::Text({{1, "PAINT", {}}}, {panel})));
    }
    ScriptSeeds(out / "FuzzCommandScript");
    BlockSeeds(out / "FuzzCompressedBlock");
    DiscSeeds(out / "FuzzDiscDirectory");
    RefpackSeeds(out / "FuzzRefpack");
    VaultSeeds(out / "FuzzVaultPack");
    for (const auto& [name, bytes] : netfmt::CertificateSeeds())
        Write(out / "FuzzCertificate", name, bytes);
    for (const auto& [name, bytes] : netfmt::SslRecordSeeds())
        Write(out / "FuzzSslRecord", name, bytes);
    for (const auto& [name, bytes] : netfmt::FieldTextSeeds())
        Write(out / "FuzzFieldText", name, bytes);
    for (const auto& [name, bytes] : netfmt::TunnelSeeds())
        Write(out / "FuzzTunnel", name, bytes);
    for (const auto& [name, bytes] : netfmt::XmlSeeds())
        Write(out / "FuzzXml", name, bytes);
    for (const auto& [name, bytes] : netfmt::HttpSeeds())
        Write(out / "FuzzHttp", name, bytes);
    for (const auto& [name, bytes] : nrtools::MovieImageFuzzSeeds())
        Write(out / "FuzzMovieImage", name, bytes);
    for (const auto& [name, bytes] : nrtools::layer3::Layer3FuzzSeeds())
        Write(out / "FuzzLayer3", name, bytes);
    for (const auto& [name, bytes] : nrtools::AudioTableFuzzSeeds())
        Write(out / "FuzzAudioTables", name, bytes);
    for (const auto& [name, bytes] : nrtools::LegacyChunkFuzzSeeds())
        Write(out / "FuzzLegacyChunks", name, bytes);
    for (const auto& [name, bytes] : nrtools::LegacyDecoderFuzzSeeds())
        Write(out / "FuzzLegacyDecoders", name, bytes);
    for (const auto& [name, bytes] : nrtools::LegacyFilePlayerFuzzSeeds())
        Write(out / "FuzzLegacyFilePlayers", name, bytes);
    for (const auto& [name, bytes] : nrtools::SpeechFuzzSeeds())
        Write(out / "FuzzSpeechBank", name, bytes);
    for (const auto& [name, bytes] : nrtools::GranularFuzzSeeds())
        Write(out / "FuzzGranularImage", name, bytes);
    for (const auto& [name, bytes] : nrtools::WorldChunkFuzzSeeds())
        Write(out / "FuzzWorldChunks", name, bytes);
    for (const auto& [name, bytes] : nrtools::PropPlacementFuzzSeeds())
        Write(out / "FuzzPropPlacement", name, bytes);
    for (const auto& [name, bytes] : nrtools::SurfaceEffectTriggerFuzzSeeds())
        Write(out / "FuzzSurfaceEffectTriggers", name, bytes);
    std::printf("make_fuzz_seeds: wrote %d seed file(s) under %s\n", gWritten, out.c_str());
    return gFailed ? 1 : 0;
}
