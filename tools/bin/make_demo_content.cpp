// make_demo_content: writes the small content folder the program runs on.
//
//   make_demo_content <folder>
//
// The folder gets the emulated disc ("SKD/ZDIR.BIN", "SKD/NAMES.HOO" and its archives) holding the
// global memory file, the attribute vault packs (the database with its car and race classes, and
// the cars vault) and the global bundle; a BIG archive of front-end files; and the build-version
// command script.
#include "demo/DemoAttributes.h"
#include "formats/BigWriter.h"
#include "formats/ChunkWriter.h"
#include "formats/CommandScriptWriter.h"
#include "formats/DiscWriter.h"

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_content <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];

    // The global bundle is a chunk stream; the demo's holds one padding chunk.
    nrtools::ChunkWriter bundle;
    bundle.Chunk(0, std::vector<uint8_t>(8, 0));
    const std::vector<nrtools::DiscFile> discFiles = {
        {"Global\\GlobalMemoryFile.bin", Filler("GLOBALMEMORYFILE", 4096), 0},
        {nrtools::kDemoAttributesPath, nrtools::WriteDemoAttributesPack(), 0},
        {nrtools::kDemoCarsVaultPath, nrtools::WriteDemoCarsVaultPack(), 0},
        {"GLOBAL\\GLOBALA.BUN", bundle.Take(), 1},
    };
    const nrtools::DiscImage disc = nrtools::WriteDisc(discFiles, {"ZZDATA0.BIN", "ZZDATA1.BIN"});
    bool ok = WriteFile(root / "SKD" / "ZDIR.BIN", disc.directory) &&
              WriteFile(root / "SKD" / "NAMES.HOO", Bytes(disc.names));
    for (const nrtools::DiscArchive& archive : disc.archives)
        if (!archive.name.empty())
            ok = ok && WriteFile(root / "SKD" / archive.name, archive.bytes);

    const nrtools::BigArchive big = nrtools::WriteBig({{"fe\\title.txt", Bytes("Skarda Nightrun demo\n")},
                                                       {"fe\\credits.txt", Bytes("made by the demo builder\n"), true}});
    ok = ok && WriteFile(root / "FRONTEND" / "FRONTA.BIG", big.bytes);

    nrtools::CommandScriptWriter version;
    version.Comment("build version of the demo content")
        .Command("ChangelistNumber", {"1"})
        .Command("Machine", {"demo"})
        .Command("ChangelistName", {"demo content"})
        .Command("BuildVersionName", {"demo"})
        .Command("BuildVersionFullName", {"Nightrun demo content"});
    ok = ok && WriteFile(root / "World" / "Global" / "Pipeline" / "BuildVersion.moo", Bytes(version.Text()));

    if (!ok)
        return 1;
    std::printf("make_demo_content: wrote %zu disc files in %zu directory entries (attribute vaults \"db\" and "
                "\"cars\": %u classes, %u collections, %u of them inheriting from a parent), a BIG archive of 2 "
                "files and the build-version script under %s\n",
                discFiles.size(), disc.entries.size(), nrtools::kDemoAttributeClasses,
                nrtools::kDemoAttributeCollections, nrtools::kDemoCollectionsWithParent, root.string().c_str());
    return 0;
}
