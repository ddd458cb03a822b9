#pragma once
// "SBKR" sample bank writer: the bank image (header, stream-file name field, chunk-type table,
// sample table sorted by id, chunk-reference lists, 'SNR1' and 'SNS1' chunks) and the bank's
// stream file, the samples' stream parts laid one after another.
#include "formats/audio/SampleFileWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

struct BankSample {
    uint32_t id = 0;
    SampleFile file;
};

struct SampleBankImage {
    std::vector<uint8_t> image;
    std::vector<uint8_t> streamFile; // empty when no sample streams
};

// `nameCapacity` 0 writes no name field (offset 0); otherwise a field of that many bytes is
// reserved whenever `nameCapacity` > 0. A sample with a stream part gets an 'SNS1' chunk.
SampleBankImage WriteSampleBank(uint32_t bankId, std::vector<BankSample> samples, uint16_t nameCapacity = 64,
                                uint8_t version = 1);

} // namespace nrtools
