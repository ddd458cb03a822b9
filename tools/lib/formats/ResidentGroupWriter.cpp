/*
 * Builds a memory-file image by reserving the header and entry table first, then appending each
 * file's bytes and filling in its entry.
 */
#include "formats/ResidentGroupWriter.h"

#include "formats/DiscWriter.h"

namespace nrtools {
namespace {

void GroupSetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> WriteResidentGroup(const std::vector<ResidentFile>& files)
{
    constexpr size_t kHeader = 16, kEntry = 20;
    std::vector<uint8_t> out(kHeader + files.size() * kEntry, 0);
    GroupSetU32(out, 12, uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const ResidentFile& f = files[i];
        // Pads before the entry is filled in, because out.size() becomes the data offset. With one
        // file the table ends at 36 and the data starts at 48.
        while (out.size() % 16 != 0)
            out.push_back(0);
        const size_t entry = kHeader + i * kEntry;
        GroupSetU32(out, entry, DiscNameKey(f.path));
        GroupSetU32(out, entry + 4, uint32_t(out.size()));
        GroupSetU32(out, entry + 8, f.fileSize);
        GroupSetU32(out, entry + 12, uint32_t(f.present.size()));
        out.insert(out.end(), f.present.begin(), f.present.end());
    }
    return out;
}

} // namespace nrtools
