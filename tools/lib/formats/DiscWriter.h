#pragma once
// Writer of the emulated disc: the directory "ZDIR.BIN" (24-byte little-endian entries sorted by
// name key), the archive list "NAMES.HOO" (a command script, one command per archive slot) and the
// archive files the entries point into (each file starts on a 2,048-byte boundary).
//
// Archives lie on the disc one after the other, so an entry's sector is the archive's first sector
// plus the file's position in it. A file may be stored in several archives; the directory then
// holds one entry per copy.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct DiscEntry {
    uint32_t key = 0;
    uint32_t archive = 0;
    uint32_t position = 0; // in 2,048-byte units
    uint32_t sector = 0;
    uint32_t size = 0;
    uint32_t unused = 0;
};

struct DiscFile {
    std::string name;          // the path the game opens ("Global\\InGameA.bun")
    std::vector<uint8_t> data;
    uint32_t archive = 0;      // slot of the archive that holds it
};

struct DiscArchive {
    std::string name;          // file name as NAMES.HOO gives it; empty for an unused slot
    std::vector<uint8_t> bytes;
    uint32_t firstSector = 0;
};

struct DiscImage {
    std::vector<uint8_t> directory; // ZDIR.BIN
    std::string names;              // NAMES.HOO
    std::vector<DiscArchive> archives;
    std::vector<DiscEntry> entries; // as written, sorted by key
};

// The name key of a path: 'a'-'z' raised, '/' turned into '\', then h = h * 33 + byte from
// 0xFFFFFFFF.
uint32_t DiscNameKey(const std::string& path);

// archiveNames[i] names slot i's archive file ("" writes a command other than "Outfile:", which
// leaves the slot empty). `gapSectors` empty sectors separate consecutive archives on the disc.
DiscImage WriteDisc(const std::vector<DiscFile>& files, const std::vector<std::string>& archiveNames,
                    uint32_t gapSectors = 16);

// Entries exactly as given (no sorting, no checks): for directories a test wants broken.
std::vector<uint8_t> WriteDiscDirectory(const std::vector<DiscEntry>& entries);

} // namespace nrtools
