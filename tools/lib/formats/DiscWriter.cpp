#include "formats/DiscWriter.h"

#include "formats/CommandScriptWriter.h"

#include <algorithm>

namespace nrtools {
namespace {

constexpr uint32_t kUnit = 2048;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

uint32_t DiscNameKey(const std::string& path)
{
    uint32_t h = 0xFFFFFFFFu;
    for (char c : path) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c == '/')
            c = '\\';
        h = h * 33u + uint8_t(c);
    }
    return h;
}

std::vector<uint8_t> WriteDiscDirectory(const std::vector<DiscEntry>& entries)
{
    std::vector<uint8_t> out;
    out.reserve(entries.size() * 24);
    for (const DiscEntry& e : entries) {
        PutU32(out, e.key);
        PutU32(out, e.archive);
        PutU32(out, e.position);
        PutU32(out, e.sector);
        PutU32(out, e.size);
        PutU32(out, e.unused);
    }
    return out;
}

DiscImage WriteDisc(const std::vector<DiscFile>& files, const std::vector<std::string>& archiveNames,
                    uint32_t gapSectors)
{
    DiscImage image;
    image.archives.resize(archiveNames.size());
    for (size_t i = 0; i < archiveNames.size(); ++i)
        image.archives[i].name = archiveNames[i];

    std::vector<std::pair<size_t, uint32_t>> placed; // file index, position in units
    for (size_t i = 0; i < files.size(); ++i) {
        const DiscFile& f = files[i];
        if (f.archive >= image.archives.size())
            image.archives.resize(f.archive + 1);
        std::vector<uint8_t>& bytes = image.archives[f.archive].bytes;
        const uint32_t position = uint32_t(bytes.size() / kUnit);
        bytes.insert(bytes.end(), f.data.begin(), f.data.end());
        bytes.resize((bytes.size() + kUnit - 1) / kUnit * kUnit);
        placed.push_back({i, position});
    }
    uint32_t sector = 0;
    for (DiscArchive& a : image.archives) {
        a.firstSector = sector;
        sector += uint32_t(a.bytes.size() / kUnit) + gapSectors;
    }
    for (const auto& [index, position] : placed) {
        const DiscFile& f = files[index];
        image.entries.push_back(DiscEntry{DiscNameKey(f.name), f.archive, position,
                                          image.archives[f.archive].firstSector + position, uint32_t(f.data.size()), 0});
    }
    std::stable_sort(image.entries.begin(), image.entries.end(),
                     [](const DiscEntry& a, const DiscEntry& b) { return a.key < b.key; });
    image.directory = WriteDiscDirectory(image.entries);

    CommandScriptWriter names;
    for (const DiscArchive& a : image.archives) {
        if (a.name.empty())
            names.Command("Unused:");
        else
            names.Command("Outfile:", {a.name});
    }
    image.names = names.Text();
    return image;
}

} // namespace nrtools
