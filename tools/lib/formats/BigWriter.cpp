/*
 * Payloads are compressed before anything else, because the directory records their stored sizes.
 * The directory comes next, and its length has to be final before any offset is known, since
 * offsets count from the start of the archive. The data then follows in entry order. Numbers are
 * big-endian in all three forms.
 */
#include "formats/BigWriter.h"

#include "formats/RefpackWriter.h"
#include "packages/zt/filesys/BigView.h"

namespace nrtools {
namespace {

void PutBE(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void SetBE(std::vector<uint8_t>& out, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

} // namespace

BigArchive WriteBig(const std::vector<BigEntry>& entries, const BigOptions& o)
{
    std::vector<std::vector<uint8_t>> stored;
    for (const auto& e : entries)
        stored.push_back(e.compress ? RefpackCompress(e.data) : e.data);

    int offsetBytes = 4, sizeBytes = 4;
    if (o.form == BigOptions::kNamed && o.widthCharacter >= '1' && o.widthCharacter <= '8') {
        // Digit '5' gives five-byte offsets with four-byte sizes, and '3' gives three bytes for
        // both; any other character keeps four and four.
        offsetBytes = o.widthCharacter - '0';
        sizeBytes = offsetBytes < 4 ? offsetBytes : 4;
    }
    if (o.form == BigOptions::kCompact)
        offsetBytes = sizeBytes = 3;

    // Directory with placeholder offsets; remembered slots are patched once the data is placed.
    std::vector<uint8_t> dir;
    std::vector<size_t> offsetSlots;
    if (o.form == BigOptions::kCompact) {
        dir = {0xC0, 0xFB, 0, 0};
        PutBE(dir, entries.size(), 2);
    } else {
        const char* magic = o.form == BigOptions::kHashed ? "Viv4" : nullptr;
        if (magic)
            dir.insert(dir.end(), magic, magic + 4);
        else
            dir.insert(dir.end(), {'B', 'I', 'G', uint8_t(o.widthCharacter)});
        PutBE(dir, 0, 4);
        PutBE(dir, entries.size(), 4);
        PutBE(dir, 0, 4); // header size, patched below
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        offsetSlots.push_back(dir.size());
        if (o.form == BigOptions::kHashed) {
            PutBE(dir, 0, 4);
            PutBE(dir, stored[i].size(), 4);
            PutBE(dir, entries[i].compress ? entries[i].data.size() : 0, 4);
            PutBE(dir, zt::core::BigView::HashName(entries[i].name.c_str()), 4);
        } else {
            PutBE(dir, 0, offsetBytes);
            PutBE(dir, stored[i].size(), sizeBytes);
            dir.insert(dir.end(), entries[i].name.begin(), entries[i].name.end());
            dir.push_back(0);
        }
    }
    if (o.version >= 0 && o.form != BigOptions::kHashed) {
        dir.push_back('V');
        // The divisions pick out decimal digits, so version 7 becomes "V007" and 1234 keeps just
        // its last three, "V234".
        dir.push_back(uint8_t('0' + o.version / 100 % 10));
        dir.push_back(uint8_t('0' + o.version / 10 % 10));
        dir.push_back(uint8_t('0' + o.version % 10));
        PutBE(dir, 0, 4);
    }
    // Set after the trailer so that it is counted too. The compact form leaves its first four
    // bytes out of the size.
    if (o.form == BigOptions::kCompact)
        SetBE(dir, 2, dir.size() - 4, 2);
    else
        SetBE(dir, 12, dir.size(), 4);

    BigArchive a;
    a.bytes = dir;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Padding goes before an entry and stays out of its stored size: after a 50-byte directory
        // with alignment 16, the first entry starts at 64.
        while (o.dataAlignment > 1 && a.bytes.size() % o.dataAlignment)
            a.bytes.push_back(0);
        SetBE(a.bytes, offsetSlots[i], a.bytes.size(), o.form == BigOptions::kHashed ? 4 : offsetBytes);
        a.bytes.insert(a.bytes.end(), stored[i].begin(), stored[i].end());
    }
    // Copied back from the archive because the offsets were patched there, not in dir.
    a.directory.assign(a.bytes.begin(), a.bytes.begin() + long(dir.size()));
    return a;
}

} // namespace nrtools
