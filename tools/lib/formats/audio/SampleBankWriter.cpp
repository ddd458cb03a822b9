/*
 * Builds a big-endian bank image in one growing byte vector, reserving zeroed space first and
 * patching offsets in once they are known. Positions are kept as offsets, not pointers, because
 * each Grow may move the vector's storage. The header comes first, then the optional name field,
 * the type table and the sample table; after them, each sample adds its reference list and chunks.
 */
#include "formats/audio/SampleBankWriter.h"

#include <algorithm>

namespace nrtools {

namespace {
void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}
void PutBe16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}
size_t Grow(std::vector<uint8_t>& out, size_t bytes)
{
    size_t at = out.size();
    out.resize(at + bytes, 0);
    return at;
}
} // namespace

SampleBankImage WriteSampleBank(uint32_t bankId, std::vector<BankSample> samples, uint16_t nameCapacity, uint8_t version)
{
    // Sorts the by-value copy, so the caller's order is untouched. Samples with equal ids end up
    // in no guaranteed order.
    std::sort(samples.begin(), samples.end(), [](const BankSample& a, const BankSample& b) { return a.id < b.id; });
    SampleBankImage out;
    std::vector<uint8_t>& img = out.image;
    img.assign(0x2C, 0);
    img[0] = 'S';
    img[1] = 'B';
    img[2] = 'K';
    img[3] = 'R';
    img[4] = version;
    PutBe32(img, 0x14, bankId);
    PutBe32(img, 0x1C, uint32_t(samples.size()));
    if (nameCapacity > 0) {
        size_t at = Grow(img, 2 + nameCapacity);
        PutBe16(img, at, nameCapacity);
        PutBe32(img, 0x20, uint32_t(at));
    }
    // Two 6-byte entries, a tag and two zero bytes each. Their order fixes the type numbers used
    // in the reference lists: 0 for SNR1, 1 for SNS1.
    size_t types = Grow(img, 12);
    img[types] = 'S', img[types + 1] = 'N', img[types + 2] = 'R', img[types + 3] = '1';
    img[types + 6] = 'S', img[types + 7] = 'N', img[types + 8] = 'S', img[types + 9] = '1';
    PutBe32(img, 0x28, uint32_t(types));
    // Ten bytes per sample: id, 16-bit chunk count, 32-bit list offset. Reserving the whole table
    // now keeps its rows contiguous.
    size_t table = Grow(img, samples.size() * 10);
    PutBe32(img, 0x24, uint32_t(table));
    for (size_t i = 0; i < samples.size(); ++i) {
        const BankSample& s = samples[i];
        const bool streams = !s.file.stream.empty();
        const uint16_t chunks = streams ? 2 : 1;
        size_t list = Grow(img, chunks * 6u);
        size_t entry = table + i * 10;
        PutBe32(img, entry, s.id);
        PutBe16(img, entry + 4, chunks);
        PutBe32(img, entry + 6, uint32_t(list));
        size_t snr = Grow(img, s.file.resident.size());
        std::copy(s.file.resident.begin(), s.file.resident.end(), img.begin() + snr);
        PutBe16(img, list, 0);
        PutBe32(img, list + 2, uint32_t(snr));
        if (streams) {
            // The SNS1 chunk holds just the start of this sample's part in the stream file, so it
            // must be read before the append below. After a first stream of 100 bytes, the next
            // one stores 100.
            size_t sns = Grow(img, 4);
            PutBe32(img, sns, uint32_t(out.streamFile.size()));
            PutBe16(img, list + 6, 1);
            PutBe32(img, list + 8, uint32_t(sns));
            out.streamFile.insert(out.streamFile.end(), s.file.stream.begin(), s.file.stream.end());
        }
    }
    return out;
}

} // namespace nrtools
