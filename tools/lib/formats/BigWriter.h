#pragma once
// BIG archive writer: named ("BIGF" or "BIG" + width digit), compact (0xC0 0xFB) and hashed
// ("Viv4") directories, entries optionally RefPack-compressed, an optional version trailer.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct BigEntry {
    std::string name;
    std::vector<uint8_t> data;
    bool compress = false;
};

struct BigOptions {
    enum Form { kNamed, kCompact, kHashed } form = kNamed;
    char widthCharacter = 'F'; // named form: 'F' (4 bytes) or a digit
    int version = -1;          // named and compact forms: a trailer "V" + three digits + 4 bytes
    uint32_t dataAlignment = 16;
};

struct BigArchive {
    std::vector<uint8_t> bytes;     // the whole archive
    std::vector<uint8_t> directory; // the directory alone (what a ".bh" header file holds)
};

BigArchive WriteBig(const std::vector<BigEntry>& entries, const BigOptions& options = {});

} // namespace nrtools
