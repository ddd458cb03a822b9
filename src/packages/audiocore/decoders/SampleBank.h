#pragma once
// Sample banks: one contiguous big-endian image ('SBKR', version 1) holding the headers and
// resident data of many samples and a table of where each sample's chunks lie ('SNR1': header
// and resident blocks; 'SNS1': offset of the streamed part in the bank's stream file). The game
// registers loaded images with a `SampleBankManager` and finds samples by bank and sample id.
// Registration checks the whole image against its size (tables, chunk references, headers and
// resident blocks), so every lookup afterwards reads inside it. The manager keeps its own list
// of banks; the image is never written except its stream-file name field, and stays owned by the
// caller for as long as it is registered or any of its samples plays.
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/qv/CoreAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

constexpr uint32_t kChunkSnr1 = FourCc('S', 'N', 'R', '1');
constexpr uint32_t kChunkSns1 = FourCc('S', 'N', 'S', '1');

// Bank image layout.
namespace bank {
constexpr uint32_t kMagic = FourCc('S', 'B', 'K', 'R');
constexpr size_t kVersion = 0x04;
constexpr size_t kBankId = 0x14;
constexpr size_t kSampleCount = 0x1C;
constexpr size_t kNameField = 0x20;
constexpr size_t kSampleTable = 0x24;
constexpr size_t kChunkTypes = 0x28;
constexpr size_t kHeaderBytes = 0x2C;
constexpr size_t kSampleEntryBytes = 10;
constexpr size_t kChunkRefBytes = 6;
constexpr size_t kChunkTypeBytes = 6;
} // namespace bank

// {bank image, its size, the sample's 10-byte table entry}; image and entry may be null.
struct SampleLocation {
    const uint8_t* bank = nullptr;
    const uint8_t* entry = nullptr;
    size_t bankBytes = 0;
};

struct StreamInfo {
    const uint8_t* header = nullptr;   // the 'SNR1' chunk: header and resident blocks
    size_t headerBytes = 0;            // bytes readable from `header` (to the end of the image)
    const char* streamFileName = nullptr; // the bank's name field; null when not streamed
    size_t streamFileNameBytes = 0;    // the field's capacity (the name may lack a terminator)
    uint64_t streamOffset = 0;
};

class SampleBankManager {
public:
    // Null when the record cannot be allocated (the program-wide list is then unchanged).
    static SampleBankManager* Create(Qv::Allocator::ICoreAllocator* allocator);
    // Unlinks the manager from the program-wide list and frees it and its list nodes; the bank
    // images are left as they are.
    static void Destroy(SampleBankManager* manager);

    // 0 on success (the handle receives the image); -1 null image, too small or not 'SBKR'; -2
    // version not 1; -3 this image already registered, or a bank of the same id is; -4 a table,
    // chunk, header or resident block leaves the image; -5 no list node could be allocated.
    int AddBank(const uint8_t** handle, uint8_t* image, size_t imageBytes, const char* streamFileName);
    void RemoveBank(const uint8_t* image);
    SampleLocation FindSample(uint32_t sampleId, uint32_t bankId) const;
    uint32_t BankCount() const;

    // The program-wide list of managers, oldest first.
    static SampleBankManager* First();
    SampleBankManager* Next() const { return m_next; }

private:
    struct Node {
        Node* next;
        uint8_t* image;
        size_t bytes;
    };
    SampleBankManager() = default;
    Qv::Allocator::ICoreAllocator* m_allocator = nullptr;
    SampleBankManager* m_next = nullptr;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};

namespace SampleBank {
// The first 6-byte chunk reference of that type, or null.
const uint8_t* FindChunk(const SampleLocation& location, uint32_t chunkType);
// Header and stream information of a sample; a location without an entry or an 'SNR1' chunk
// yields an empty record (null header).
void GetStreamInfo(StreamInfo* out, const SampleLocation& location);
// The whole check `AddBank` makes: 0 when the image is a sound bank of `imageBytes` bytes whose
// stream-file name field (written at registration) shares no byte with what is read in place.
int Validate(const uint8_t* image, size_t imageBytes);
uint32_t BankId(const uint8_t* image);
} // namespace SampleBank

} // namespace zt::audio::core
