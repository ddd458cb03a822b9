#pragma once
// Writers of the save package's files, for tools and test fixtures (header-only, so the save
// package's own tests use them without linking the tools library):
// - save files: "20CM" magic, 28-byte header {magic, total size, size 1, size 2, checksum 1,
//   checksum 2, header checksum over bytes 0-23}, then block 1 and block 2, all little-endian;
// - save-message text tables (".loc"): header {unused, id index offset, flags, language count,
//   language table offsets}, an optional id index {.., .., count, .., entries {u16 id, u16 number}}
//   and per language a string table {.., .., .., count, string offsets} followed by its texts of
//   16-bit characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The save checksum, computed bit by bit (independent of the package's table-driven one):
// CRC-32, most significant bit first, polynomial 0x04C11DB7, register seeded with the
// complement of the first four bytes (big-endian), result complemented; 0 below four bytes.
inline uint32_t SaveChecksum(const uint8_t* data, size_t length)
{
    if (length < 4) {
        return 0;
    }
    uint32_t r = ~((uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3]);
    for (size_t i = 4; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (r & 0x80000000u) != 0;
            r = (r << 1) | ((data[i] >> bit) & 1u);
            if (top) {
                r ^= 0x04C11DB7u;
            }
        }
    }
    return ~r;
}

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

inline std::vector<uint8_t> WriteSaveFile(const std::vector<uint8_t>& block1, const std::vector<uint8_t>& block2)
{
    std::vector<uint8_t> out(28);
    PutLe32(out, 0, 0x4D433032u); // "20CM"
    PutLe32(out, 4, uint32_t(28 + block1.size() + block2.size()));
    PutLe32(out, 8, uint32_t(block1.size()));
    PutLe32(out, 12, uint32_t(block2.size()));
    PutLe32(out, 16, SaveChecksum(block1.data(), block1.size()));
    PutLe32(out, 20, SaveChecksum(block2.data(), block2.size()));
    PutLe32(out, 24, SaveChecksum(out.data(), 24));
    out.insert(out.end(), block1.begin(), block1.end());
    out.insert(out.end(), block2.begin(), block2.end());
    return out;
}

// languages[l][n] is string number n of language l. With ids, the id index maps each id to a
// string number (sorted by id here).
inline std::vector<uint8_t> WriteLocTable(const std::vector<std::vector<std::u16string>>& languages,
                                          std::vector<std::pair<uint16_t, uint16_t>> ids = {}, bool useIds = false)
{
    auto align4 = [](std::vector<uint8_t>& v) {
        while (v.size() % 4) {
            v.push_back(0);
        }
    };
    std::vector<uint8_t> out(16 + 4 * languages.size(), 0);
    PutLe32(out, 8, useIds ? 1u : 0u);
    PutLe32(out, 12, uint32_t(languages.size()));
    if (useIds) {
        for (size_t i = 1; i < ids.size(); ++i) { // insertion sort keeps the writer dependency-free
            for (size_t j = i; j > 0 && ids[j - 1].first > ids[j].first; --j) {
                std::swap(ids[j - 1], ids[j]);
            }
        }
        const size_t index = out.size();
        out.resize(index + 16 + 4 * ids.size(), 0);
        PutLe32(out, 4, uint32_t(index));
        PutLe32(out, index + 8, uint32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            const size_t e = index + 16 + 4 * i;
            out[e] = uint8_t(ids[i].first);
            out[e + 1] = uint8_t(ids[i].first >> 8);
            out[e + 2] = uint8_t(ids[i].second);
            out[e + 3] = uint8_t(ids[i].second >> 8);
        }
    }
    for (size_t l = 0; l < languages.size(); ++l) {
        align4(out);
        const size_t table = out.size();
        PutLe32(out, 16 + 4 * l, uint32_t(table));
        const auto& strings = languages[l];
        out.resize(table + 16 + 4 * strings.size(), 0);
        PutLe32(out, table + 12, uint32_t(strings.size()));
        for (size_t n = 0; n < strings.size(); ++n) {
            align4(out);
            PutLe32(out, table + 16 + 4 * n, uint32_t(out.size() - table));
            for (char16_t c : strings[n]) {
                out.push_back(uint8_t(c));
                out.push_back(uint8_t(c >> 8));
            }
            out.push_back(0);
            out.push_back(0);
        }
    }
    return out;
}

} // namespace nrtools
