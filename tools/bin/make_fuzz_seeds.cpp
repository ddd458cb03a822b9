// Writes a seed corpus for every fuzz target: valid files of each format, made with the same
// writers the tests and the demo content use, so fuzzing starts from real inputs rather than
// from nothing. Usage: make_fuzz_seeds OUTDIR (writes OUTDIR/<FuzzTarget>/<seed>).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "demo/DemoCars.h"
#include "formats/BigWriter.h"
#include "formats/ChunkWriter.h"
#include "formats/fng/FengPackageWriter.h"
#include "formats/movie/MovieWriter.h"
#include "formats/movie/Vp6Encoder.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/CommandScriptWriter.h"
#include "formats/CompressedBlockWriter.h"
#include "formats/DiscWriter.h"
#include "formats/RefpackWriter.h"
#include "formats/RoadPackWriter.h"
#include "formats/SaveImageWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarState.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/save/BinarySavableHelpers.h"
#include "game/engine/save/SaveDigest.h"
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
#include "formats/damage/DamageSettingsWriter.h"
#include "demo/DemoDamageCar.h"
#include "demo/DemoMixMap.h"
#include "formats/audio/SpliceBankWriter.h"
#include "formats/audio/TrackBlockWriter.h"
#include "game/damage/DamageSettings.h"
#include "net/NetFuzzSeeds.h"
#include "vorn/VornFuzzSeeds.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/net/GameLink.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoTunnel.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "tools/mopp/MoppBuilder.h"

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

// The physics library's shapes keep their arrays in its thread memory.
void StartPhysicsMemory()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    static hkThreadMemory thread(&memory, 16);
    static std::vector<char> stack(1 << 20);
    hkThreadMemory::replaceInstance(&thread);
    thread.setStackArea(stack.data(), int(stack.size()));
}

void CollisionShapeSeeds(const fs::path& dir)
{
    StartPhysicsMemory();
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

// Packfiles of a list of a box, a sphere, a two-triangle storage mesh, a 3 x 3 height field and a
// convex piece mesh (the shapes whose loads check sizes and indices; the XML seed holds the first
// three), written by the physics library's binary and XML packfile writers. The binary target
// reads an input whose first byte is odd as a whole file (the rest of the input) and otherwise as
// edits of its own file.
// A binary packfile whose fixups are well formed but land on the wrong bytes: the first child
// pointer misaligned, inside the child it named, inside the list's own members, at the end of the
// section's data; and the list's child array moved by one record.
void WrongTargetSeeds(const fs::path& dir, const Bytes& file)
{
    const auto at = [&](size_t o) {
        int32_t v = 0;
        if (o + 4 <= file.size()) {
            std::memcpy(&v, file.data() + o, 4);
        }
        return v;
    };
    const int32_t s = at(24);
    const size_t header = 64 + 48 * size_t(s);
    const int32_t data = at(header + 20);
    const int32_t size = at(header + 24);
    const size_t locals = size_t(data) + size_t(size);
    const size_t globals = size_t(data) + size_t(at(header + 28));
    if (s < 0 || data <= 0 || globals + 12 > file.size()) {
        std::fprintf(stderr, "make_fuzz_seeds: unexpected binary packfile layout\n");
        gFailed = true;
        return;
    }
    const auto edited = [&](size_t where, int32_t value) {
        Bytes out = file;
        std::memcpy(out.data() + where, &value, 4);
        return Prefixed(1, out);
    };
    const int32_t child = at(globals + 8);
    Write(dir, "child_misaligned.hkx", edited(globals + 8, child + 2));
    Write(dir, "child_inside_object.hkx", edited(globals + 8, child + 16));
    Write(dir, "child_inside_list.hkx", edited(globals + 8, at(28) + 16));
    Write(dir, "child_at_section_end.hkx", edited(globals + 8, size));
    Write(dir, "child_array_moved.hkx", edited(locals + 4, at(locals + 4) + 16));
}

void PackfileSeeds(const fs::path& binaryDir, const fs::path& xmlDir)
{
    StartPhysicsMemory();
    static hkVtableClassRegistry vtables;
    vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
    const uint16_t indices[] = {0, 2, 1, 1, 2, 3};
    hkpMeshShapeSubpart part;
    part.m_vertexBase = vertices;
    part.m_vertexStriding = 12;
    part.m_numVertices = 4;
    part.m_indexBase = indices;
    part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT16;
    part.m_indexStriding = 6;
    part.m_numTriangles = 2;
    // the mesh leaves its padding unset and the writers copy it: built in zeroed storage, the
    // seeds come out the same on every run
    alignas(16) unsigned char meshBytes[sizeof(hkpStorageMeshShape)] = {};
    hkpStorageMeshShape& mesh = *::new (meshBytes) hkpStorageMeshShape();
    mesh.addSubpart(part);
    {
        hkpBoxShape box(hkVector4(1, 1, 1), 0.0f);
        hkpSphereShape sphere(0.5f);
        hkpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = 3;
        ci.m_zRes = 3;
        const float heights[9] = {0, 0.1f, 0, 0.2f, 0.3f, 0.1f, 0, 0.1f, 0};
        hkpStorageSampledHeightFieldShape field(ci, heights, 9);
        hkpSimpleMeshShape display(0.0f);
        for (int i = 0; i < 4; ++i) {
            display.m_vertices.pushBack(hkVector4(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]));
        }
        hkpSimpleMeshShapeTriangle t;
        t.m_a = 0, t.m_b = 2, t.m_c = 1;
        display.m_triangles.pushBack(t);
        t.m_a = 1, t.m_b = 2, t.m_c = 3;
        display.m_triangles.pushBack(t);
        hkpConvexPieceStreamData pieceStream;
        for (uint32_t w : {2u, 0u, 1u, 0x3Fu}) {
            pieceStream.m_convexPieceStream.pushBack(w);
        }
        pieceStream.m_convexPieceOffsets.pushBack(0);
        pieceStream.m_convexPieceSingleTriangles.pushBack(1);
        hkpConvexPieceMeshShape pieces(&display, &pieceStream, 0.0f);
        const hkpShape* children[] = {&box, &sphere, &mesh, &field, &pieces};
        // the XML seed holds the first three only: its text is about 35 kB, all five near 54 kB
        hkpListShape list(children, 5), shortList(children, 3);
        const auto written = [&](hkPackfileWriter& writer, const hkpListShape& contents) {
            writer.setContentsWithRegistry(&contents, hkpListShapeClass, &vtables);
            hkArray<char> bytes;
            hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
            if (writer.writePackfile(&stream, hkPackfileWriter::Options()) != HK_SUCCESS) {
                std::fprintf(stderr, "make_fuzz_seeds: a packfile writer failed\n");
                gFailed = true;
            }
            return Bytes(bytes.begin(), bytes.end());
        };
        hkBinaryPackfileWriter binary;
        const Bytes whole = written(binary, list);
        Write(binaryDir, "list_whole.hkx", Prefixed(1, whole));
        WrongTargetSeeds(binaryDir, whole);
        Write(binaryDir, "own_file", {0});
        Write(binaryDir, "own_file_one_edit", {0, 0x10, 0x00, 0x7F});
        hkXmlPackfileWriter xml;
        Write(xmlDir, "list.xml", written(xml, shortList));
    }
    mesh.~hkpStorageMeshShape();
}

// Saved contact records as FuzzSavedContactAgents reads them: a top-level list agent whose
// track holds two box-box entries, alone and with a nested list owning a track of its own.
void SavedContactSeeds(const fs::path& dir)
{
    StartPhysicsMemory();
    static hkpCollisionDispatcher dispatcher;
    hkpAgentRegisterUtil::registerAllAgents(&dispatcher);
    auto indexOf = [&](hkpSerializedAgentType kind) {
        for (int i = 0; i < dispatcher.getNumAgent3Types(); ++i) {
            if (hkAgent3::getSerializedAgentType(dispatcher.getAgent3Funcs(i).m_processFunc) == kind)
                return uint8_t(i);
        }
        return uint8_t(0);
    };
    const uint8_t list = indexOf(hkpSerializedAgentType::LIST_AGENT3);
    const uint8_t boxBox = indexOf(hkpSerializedAgentType::BOX_BOX_AGENT3);
    auto sector = [&](std::vector<uint8_t> entries) {
        Bytes s(512, 0);
        const uint32_t used = uint32_t(entries.size());
        std::memcpy(s.data(), &used, 4);
        std::memcpy(s.data() + 16, entries.data(), entries.size());
        return s;
    };
    auto boxEntry = [&](uint8_t numPoints) {
        Bytes e(80, 0x11);
        e[0] = 2;
        e[1] = boxBox;
        e[2] = 0;
        e[3] = 80;
        e[16 + 33] = numPoints;
        return e;
    };
    Bytes end(16, 0);
    end[0] = 1;
    end[3] = 16;
    for (int nested = 0; nested < 2; ++nested) {
        Bytes in = {1, uint8_t(nested), 0, 0, 20, uint8_t(nested)};
        Bytes top(160, 0);
        top[0] = 2;
        top[1] = list;
        top[3] = 128;
        in.insert(in.end(), top.begin(), top.end());
        Bytes entries = boxEntry(2);
        if (nested) {
            in.insert(in.end(), {0, 80, 0}); // the nested list sits behind the first box entry
            Bytes inner(32, 0);
            inner[0] = 2;
            inner[1] = list;
            inner[3] = 32;
            entries.insert(entries.end(), inner.begin(), inner.end());
        } else {
            const Bytes second = boxEntry(1);
            entries.insert(entries.end(), second.begin(), second.end());
        }
        entries.insert(entries.end(), end.begin(), end.end());
        const Bytes outer = sector(entries);
        in.insert(in.end(), outer.begin(), outer.end());
        if (nested) {
            Bytes innerEntries = boxEntry(3);
            innerEntries.insert(innerEntries.end(), end.begin(), end.end());
            const Bytes inner = sector(innerEntries);
            in.insert(in.end(), inner.begin(), inner.end());
        }
        in.insert(in.end(), 40, 0x3C); // two property records
        Write(dir, nested ? "nested_list" : "list_of_boxes", in);
    }
}

// MOPP code from the MOPP builder over a grid of triangles filling the target's query grid (its
// code offset is 0 with 65536 units a metre: the builder's top grid spans 253 m here), with the
// 8 bytes of query place, size and options in front.
void MoppSeeds(const fs::path& dir)
{
    StartPhysicsMemory();
    std::vector<MoppBuildPrimitive> triangles;
    const float lo = 1.26f, step = 252.49f / 12.0f;
    uint32_t key = 0;
    for (int z = 0; z < 12; ++z) {
        for (int x = 0; x < 12; ++x) {
            const float x0 = lo + step * float(x), z0 = lo + step * float(z), y = lo + float((x * 7 + z * 3) % 11);
            triangles.push_back(MoppBuildPrimitive::fromTriangle(key++, hkVector4(x0, y, z0), hkVector4(x0 + step, y, z0),
                                                                 hkVector4(x0, y + 2.0f, z0 + step)));
        }
    }
    // the last one stretches the span to the full 252.49 m on every axis
    triangles.push_back(MoppBuildPrimitive::fromTriangle(key, hkVector4(lo, lo, lo), hkVector4(lo + 252.49f, lo, lo),
                                                         hkVector4(lo, lo + 252.49f, lo + 252.49f)));
    // chunked code takes 512 bytes a chunk: its seeds cover the first rows and the spanning one
    std::vector<MoppBuildPrimitive> few(triangles.begin(), triangles.begin() + 24);
    few.push_back(triangles.back());
    struct Form {
        const char* name;
        MoppBuildOptions options;
        uint8_t query[8];
    };
    const Form forms[] = {
        {"plain_centre", {false, true}, {128, 6, 128, 8, 0, 3, 200, 200}},
        {"plain_corner_wide", {false, true}, {20, 3, 230, 40, 13, 7, 250, 1}},
        {"loose_leaves", {false, false}, {60, 8, 90, 4, 6, 20, 60, 250}},
        {"chunked", {true, true}, {128, 6, 128, 12, 9, 5, 10, 10}},
        {"chunked_small_box", {true, true}, {200, 2, 40, 1, 4, 70, 200, 200}},
    };
    for (const Form& f : forms) {
        hkpMoppCode* code = buildMoppCode(f.options.chunked ? few : triangles, f.options);
        if (code == nullptr) {
            std::fprintf(stderr, "make_fuzz_seeds: the MOPP builder failed\n");
            gFailed = true;
            continue;
        }
        Bytes seed(f.query, f.query + 8);
        seed.insert(seed.end(), code->m_data.begin(), code->m_data.end());
        code->removeReference();
        Write(dir, f.name, seed);
    }
}

// Damage settings texts from the settings writer (both axis switches; the target chooses its
// switch by the input's length, so each text also comes one byte longer), the demo SocketDefaults
// text and single property lines.
void DamageTextSeeds(const fs::path& dir)
{
    DamageSettings s;
    s.SetDefaults();
    s.parametersPresent = 1;
    s.steps = 3;
    s.gravity[1] = -9.81f;
    s.integrator = 3;
    s.isDeformable = 1;
    for (const bool axes : {false, true}) {
        const std::string text = WriteDamageSettingsText(s, axes, "DemoPanel");
        const std::string name = axes ? "settings_tool_axes" : "settings_game_axes";
        Write(dir, name, Text(text));
        Write(dir, name + "_long", Text(text + "\n"));
    }
    const std::string sockets = nrtools::DemoSocketDefaults();
    Write(dir, "socket_defaults", Text(sockets));
    Write(dir, "socket_defaults_long", Text(sockets + " "));
    Write(dir, "property_radius", Text("Radius = 0.3"));
    Write(dir, "property_attach", Text("Attach = CAR HOOD"));
}

// Saved input recorded by the movie runtime's own recorder: pointer and input words, input
// events, analogue events, file loads, checkpoints and custom blocks at advancing clocks.
Bytes gRecorded;

void SavedInputSeeds(const fs::path& dir)
{
    gMoxFuncs.pfnDebugAddSavedInput = [](const void* data, int32_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        gRecorded.insert(gRecorded.end(), p, p + size);
    };
    gMoxFuncs.pfnDebugSetScreenGrabPending = [](const char*) {};
    gMoxFuncs.pfnMemAlloc = [](uint32_t size) { return std::malloc(size); };
    gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
    const auto word = [](uint32_t code, uint32_t value, uint32_t controller) {
        return code << 17 | value << 10 | controller << 2 | 1;
    };
    const auto position = [](uint32_t x, uint32_t y) { return x << 17 | y << 2; };
    const auto record = [&](const std::string& name, bool withFiles) {
        gRecorded.clear();
        MoxSetSavedInputRecording(1);
        uint32_t clock = 0;
        for (uint32_t n = 0; n < 12; ++n) {
            clock += 17 + n * 9;
            MoxSetFrameClock(clock);
            MoxRecordInputWord(position(100 + n * 20, 50 + n * 10), nullptr);
            MoxRecordInputWord(word(13 + n, 1, n % 4), nullptr);
            const MoxInputEvent e{float(10 * n), float(5 * n), n % 4, n % 2 ? kMoxInputCodeEventA : kMoxInputCodeEventB};
            MoxRecordInputWord(word(e.code, 1, e.controller), &e);
            const MoxInputEvent analogue{0.25f * float(1 + n % 4), -0.5f, n % 4, kMoxInputCodeAnalogueX};
            MoxRecordAnalogueEvent(analogue);
            const std::string blob = "blob" + std::to_string(n);
            MoxAddCustomSavedInput(blob.data(), int32_t(blob.size()));
            if (n % 4 == 3)
                MoxRecordCheckpoint();
            if (withFiles && n == 5)
                MoxRecordFileLoaded("menu.mox");
        }
        MoxSetSavedInputRecording(0);
        MoxSetFrameClock(0);
        Write(dir, name, gRecorded);
    };
    record("inputs", false);
    record("inputs_and_load", true);
    gMoxFuncs.pfnDebugAddSavedInput = nullptr;
    gMoxFuncs.pfnDebugSetScreenGrabPending = nullptr;
    gMoxFuncs.pfnMemAlloc = nullptr;
    gMoxFuncs.pfnMemFree = nullptr;
}

// Reliable-UDP datagrams: the sequence word (big-endian), then either one game-link packet
// (payload, an optional 10-byte timing trailer, the kind byte) or, when the word's top nibble k is
// set, k + 1 packets packed as the splitter reads them: the highest packet first, then each lower
// one (highest first) followed by its length byte.
Bytes LinkPacket(uint8_t kind, const std::string& payload, bool timed)
{
    Bytes p(payload.begin(), payload.end());
    if (timed) {
        const uint8_t trailer[kGameLinkTrailer] = {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0, 40};
        p.insert(p.end(), trailer, trailer + kGameLinkTrailer);
        kind = uint8_t(kind | kGameLinkTimed);
    }
    p.push_back(kind);
    return p;
}

Bytes Datagram(uint32_t high, const std::vector<Bytes>& packets)
{
    const uint32_t k = uint32_t(packets.size() - 1);
    const uint32_t word = k << 28 | high;
    Bytes out = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    out.insert(out.end(), packets.back().begin(), packets.back().end());
    for (size_t i = packets.size() - 1; i-- > 0;) {
        out.insert(out.end(), packets[i].begin(), packets[i].end());
        out.push_back(uint8_t(packets[i].size()));
    }
    return out;
}

void DatagramSeeds(const fs::path& dir)
{
    Write(dir, "single", Datagram(256, {LinkPacket(7, "position 12 40", false)}));
    Write(dir, "single_timed", Datagram(300, {LinkPacket(9, "lap 2", true)}));
    Write(dir, "keep_alive_timed", Datagram(301, {LinkPacket(0, "", true)}));
    Write(dir, "packed_three", Datagram(400, {LinkPacket(7, "first", false), LinkPacket(8, "to all", true),
                                              LinkPacket(12, "third packet", false)}));
    std::vector<Bytes> many;
    for (int i = 0; i < 6; ++i)
        many.push_back(LinkPacket(uint8_t(7 + i % 3), "part " + std::to_string(i), i % 2 == 0));
    Write(dir, "packed_six", Datagram(1000, many));
}

void VaultSeeds(const fs::path& dir)
{
    // The harness builds its own valid pack and applies the input as edits: an empty input loads
    // the pack as written (the fuzzer drops empty seeds, so an edit of the first byte, which the
    // loader does not check, stands for it); three-byte groups change one byte each.
    Write(dir, "unchanged", {});
    Write(dir, "first_byte", {0x00, 0x00, 0x00});
    Write(dir, "one_edit", {0x00, 0x10, 0xFF});
    Write(dir, "cut_half", {0x80});
}

// Tunnel datagrams enciphered as a peer sends them, for the harness's enciphered mode (its first
// byte's bit 7; the key "fuzz-key"): the header words, the control block and the payloads of the
// enciphered ports (those first) form one range of the key stream at the head word's position.
void EncipheredTunnelSeeds(const fs::path& dir)
{
    struct Sub {
        uint8_t port;
        Bytes payload;
    };
    auto datagram = [](uint16_t head, uint8_t portFlags, const std::vector<Sub>& subs) {
        Bytes d{uint8_t(0x80 | portFlags), uint8_t(head >> 8), uint8_t(head)};
        int enciphered = 2 * int(subs.size());
        for (const Sub& s : subs) {
            const uint16_t w = uint16_t(s.payload.size() << 4 | s.port);
            d.push_back(uint8_t(w >> 8));
            d.push_back(uint8_t(w));
            if (s.port == kTunnelControlPort || ((portFlags >> s.port) & 1))
                enciphered += int(s.payload.size());
        }
        for (const Sub& s : subs)
            d.insert(d.end(), s.payload.begin(), s.payload.end());
        NetRc4State rc4;
        NetRc4Init(&rc4, reinterpret_cast<const uint8_t*>("fuzz-key"), 8, 1);
        NetRc4Skip(&rc4, 4 * head);
        NetRc4Apply(&rc4, d.data() + 3, enciphered);
        return d;
    };
    const Bytes control = {0, 0x11, 0x22, 0x33, 0x44, 1};
    Write(dir, "enciphered-control-and-two.bin",
          datagram(0, 0x02, {{kTunnelControlPort, control}, {1, Sample(5, 1)}, {0, Sample(3, 2)}}));
    Write(dir, "enciphered-one.bin", datagram(0, 0x01, {{0, Sample(32, 4)}}));
    Write(dir, "enciphered-ahead.bin", datagram(12, 0x06, {{1, Sample(40, 5)}, {2, Sample(9, 6)}}));
}

} // namespace

// The save image as the game writes it (the three savables' blocks behind the game's digest and
// its header), whole and cut after its block headers.
// A full car-state message body (flags 47) of a car at time t moving along x.
Bytes OnlineCarMessage(float t)
{
    CarState s;
    s.time = t;
    s.position[0] = 10.0f * t;
    s.velocity[0] = 10.0f;
    s.steering = 0.25f;
    s.control1 = 1.0f;
    s.gear = 3;
    PacketBitBuffer b;
    s.Write(b, CarState::kFullMessage, 0, CarStateCodec::Get());
    b.WriteBits(1, 1);
    return Bytes(b.Data(), b.Data() + b.ByteSize());
}

void OnlineCarStateSeeds(const fs::path& dir)
{
    Bytes body = {0, CarState::kFullMessage};
    const Bytes one = OnlineCarMessage(2.0f);
    body.insert(body.end(), one.begin(), one.end());
    Write(dir, "body", body);
    Bytes run = {1};
    for (int i = 0; i < 12; ++i) {
        const Bytes m = OnlineCarMessage(1.0f + float(i) / 60.0f);
        run.push_back(uint8_t(m.size()));
        run.push_back(uint8_t(CarState::kFullMessage | (i == 0 ? 0x80 : 0)));
        run.insert(run.end(), m.begin(), m.end());
    }
    Write(dir, "messages", run);
    // A position file: R, start time, one online player, five frames of two records.
    const uint32_t r = uint32_t(one.size());
    Bytes file = {2};
    auto u32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    u32(r);
    const float start = 1.0f;
    uint32_t startBits;
    std::memcpy(&startBits, &start, 4);
    u32(startBits);
    u32(1);
    for (int f = 0; f < 10; ++f) {
        const Bytes m = OnlineCarMessage(1.0f + float(f / 2) / 60.0f);
        file.insert(file.end(), m.begin(), m.end());
    }
    Write(dir, "replay", file);
}

void SaveImageSeeds(const fs::path& dir)
{
    using namespace Qv::Memcard;
    std::vector<nrtools::SaveImageBlock> blocks(3);
    blocks[0] = {bStringHash(DatabaseBinarySavableHelper::kName), DatabaseBinarySavableHelper::kChunkTag,
                 Bytes(4096, 0x5A)};
    blocks[1] = {bStringHash(VehicleBinarySavableHelper::kName), VehicleBinarySavableHelper::kChunkTag,
                 Bytes(sizeof(FEPlayerCarDB), 0)};
    Bytes gameplay(GameplayStateSavableHelper::kPayloadSize);
    for (size_t i = 0; i < gameplay.size(); ++i)
        gameplay[i] = uint8_t(i * 7 + 1);
    blocks[2] = {bStringHash(GameplayStateSavableHelper::kName), bStringHash(GameplayStateSavableHelper::kClassName),
                 gameplay};
    const nrtools::SaveImageLayout layout = nrtools::WriteSaveImage(
        blocks, [](const void* data, size_t length, uint8_t digest[16]) { ComputeSaveDigest(data, length, digest); });
    if (layout.image.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: the save image's blocks do not fit\n");
        gFailed = true;
        return;
    }
    Bytes whole = nrtools::WriteSaveImageHeader(layout.rootSize);
    whole.insert(whole.end(), layout.image.begin(), layout.image.end());
    Write(dir, "game", whole);
    // The header, the savable count, the root and the first block with the start of its chunk
    // (the rest of the image reads as zeros).
    const size_t cut = nrtools::kSaveImageHeaderBytes + layout.blockOffsets.front() + 128;
    Write(dir, "block_headers", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
}

// Movies of the test pattern (bool and Huffman, with and without tagged sound), and VP6 frame
// sequences in the frame fuzzer's form (16-bit length, frame bytes).
void MovieSeeds(const fs::path& containerDir, const fs::path& frameDir)
{
    // The container harness reads a mode byte before the file (bit 0: a language is asked for,
    // bits 1-4: the arrival step, bits 5-7: the buffer size): each movie arrives in large steps
    // into a larger buffer and in small steps.
    const std::pair<const char*, Bytes> movies[] = {
        {"plain", nrtools::MakeTestMovie(32, 32, 4, 40, false, 0, false)},
        {"sound_en", nrtools::MakeTestMovie(32, 32, 3, 40, true, 2, true, "en")},
        {"sound", nrtools::MakeTestMovie(16, 16, 3, 20, false, 0, true)}};
    for (const auto& [name, movie] : movies) {
        Write(containerDir, std::string(name) + "_whole.mov", Prefixed(0x1F | 0x20, movie));
        Write(containerDir, std::string(name) + "_steps.mov", Prefixed(0x03, movie));
    }
    for (int variant = 0; variant < 4; ++variant) {
        nrtools::Vp6Encoder encoder;
        Bytes sequence;
        for (int f = 0; f < 3; ++f) {
            nrtools::Vp6FrameOptions o;
            o.quantiser = 10 + 15 * variant;
            o.huffman = variant & 1;
            o.interlaced = variant >= 2;
            o.updateModels = variant == 3;
            o.goldenRefresh = f == 2;
            const Bytes frame = encoder.EncodeFrame(nrtools::MakeTestPicture(64, 48, f, uint32_t(variant)), o);
            sequence.push_back(uint8_t(frame.size()));
            sequence.push_back(uint8_t(frame.size() >> 8));
            sequence.insert(sequence.end(), frame.begin(), frame.end());
        }
        Write(frameDir, "stream" + std::to_string(variant) + ".vp6", sequence);
    }
    {
        // A key frame of 120 macroblocks (192 x 160) that changes the instance's size, then an
        // inter frame of that size.
        nrtools::Vp6Encoder encoder;
        Bytes sequence;
        for (int f = 0; f < 2; ++f) {
            nrtools::Vp6FrameOptions o;
            o.quantiser = 20;
            const Bytes frame = encoder.EncodeFrame(nrtools::MakeTestPicture(192, 160, f, 5), o);
            if (frame.size() > 0xFFFF)
                break; // the harness's length is 16 bits
            sequence.push_back(uint8_t(frame.size()));
            sequence.push_back(uint8_t(frame.size() >> 8));
            sequence.insert(sequence.end(), frame.begin(), frame.end());
        }
        Write(frameDir, "large.vp6", sequence);
    }
}

void MoviePlaybackSeeds(const fs::path& dir)
{
    // Whole movies as the player takes them: without sound, with a sound track, with Huffman-coded
    // frames, and one whose frames are 120 macroblocks.
    Write(dir, "plain.vp6", nrtools::MakeTestMovie(32, 32, 4, 40, false, 0, false));
    Write(dir, "sound.vp6", nrtools::MakeTestMovie(32, 32, 3, 40, false, 2, true));
    Write(dir, "huffman.vp6", nrtools::MakeTestMovie(48, 32, 3, 30, true, 0, false));
    Write(dir, "large.vp6", nrtools::MakeTestMovie(192, 160, 2, 30, false, 0, false));
}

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
        // The demo mix map behind nine state counts (main 1, player 2, AI 4, traffic 6, ...).
        Bytes seed = {1, 2, 4, 6, 1, 1, 1, 1, 1};
        const Bytes map = nrtools::WriteMixMap(nrtools::DemoMixMap());
        seed.insert(seed.end(), map.begin(), map.end());
        Write(out / "FuzzMixMap", "demo", seed);
    }
    {
        // The demo engine block over a stand-in granular image.
        const Bytes image(64, 0x11);
        Write(out / "FuzzTrackBlock", "demo-engine",
              nrtools::WriteTrackBlock(nrtools::DemoEngineBlock(1, image, 800.0f, 7000.0f)));
    }
    {
        // A bank of two entries (one stereo voice, one delayed mono voice) for bank 1.
        nrtools::SpliceBankDesc bank;
        nrtools::SpliceVoiceDesc mono;
        mono.delay = 0.1f;
        nrtools::SpliceVoiceDesc stereo;
        stereo.sample = 1;
        stereo.pan = -127.0f;
        bank.entries = {{mono}, {stereo, mono}};
        bank.samples = {Bytes(16, 1), Bytes(24, 2)};
        Bytes seed = {1};
        const Bytes data = nrtools::WriteSpliceBank(bank);
        seed.insert(seed.end(), data.begin(), data.end());
        Write(out / "FuzzSpliceBank", "two-entries", seed);
    }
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
    PackfileSeeds(out / "FuzzBinaryPackfile", out / "FuzzXmlPackfile");
    MoppSeeds(out / "FuzzMoppCode");
    SavedContactSeeds(out / "FuzzSavedContactAgents");
    DamageTextSeeds(out / "FuzzDamageTexts");
    SavedInputSeeds(out / "FuzzSavedInput");
    DatagramSeeds(out / "FuzzPackedDatagram");
    SaveImageSeeds(out / "FuzzSaveImage");
    OnlineCarStateSeeds(out / "FuzzOnlineCarState");
    MovieSeeds(out / "FuzzVideoContainer", out / "FuzzVp6Frame");
    MoviePlaybackSeeds(out / "FuzzMoviePlayback");
    for (const auto& [name, bytes] : netfmt::CertificateSeeds())
        Write(out / "FuzzCertificate", name, bytes);
    for (const auto& [name, bytes] : netfmt::SslRecordSeeds())
        Write(out / "FuzzSslRecord", name, bytes);
    for (const auto& [name, bytes] : netfmt::FieldTextSeeds())
        Write(out / "FuzzFieldText", name, bytes);
    for (const auto& [name, bytes] : netfmt::TunnelSeeds())
        Write(out / "FuzzTunnel", name, bytes);
    EncipheredTunnelSeeds(out / "FuzzTunnel");
    for (const auto& [name, bytes] : netfmt::XmlSeeds())
        Write(out / "FuzzXml", name, bytes);
    for (const auto& [name, bytes] : netfmt::HttpSeeds())
        Write(out / "FuzzHttp", name, bytes);
    for (const auto& [name, bytes] : vornfmt::FieldPacketSeeds())
        Write(out / "FuzzVornFieldPacket", name, bytes);
    for (const auto& [name, bytes] : vornfmt::FragmentJoinSeeds())
        Write(out / "FuzzVornJoin", name, bytes);
    for (const auto& [name, bytes] : vornfmt::AttachmentSeeds())
        Write(out / "FuzzVornAttachments", name, bytes);
    for (const auto& [name, bytes] : vornfmt::PeerMessageSeeds())
        Write(out / "FuzzVornPeerMessage", name, bytes);
    for (const auto& [name, bytes] : vornfmt::PlayNowTextSeeds())
        Write(out / "FuzzVornPlayNowText", name, bytes);
    for (const auto& [name, bytes] : nrtools::MovieImageFuzzSeeds())
        Write(out / "FuzzMovieImage", name, bytes);
    for (const auto& [name, package] : nrtools::DemoFengPackages())
        Write(out / "FuzzFengPackage", name, nrtools::WriteFengPackage(package));
    Write(out / "FuzzFengPackage", "grouped_v2.fng", nrtools::WriteFengPackage(nrtools::GroupedFengPackage()));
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
