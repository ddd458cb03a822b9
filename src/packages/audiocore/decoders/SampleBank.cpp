/*
 * Checks big-endian bank images, keeps the registered ones on a linked list per manager, and turns
 * a bank id and sample id into a sample's header and stream position. `AddBank` runs `Validate`
 * before it links a node; `FindSample`, `FindChunk` and `GetStreamInfo` then follow offsets from
 * the image without checking them again. `FindSample` yields the location that `GetStreamInfo`
 * hands to `FindChunk`. The managers themselves hang on one program-wide list that starts at
 * `gFirstManager`.
 */
#include "packages/audiocore/decoders/SampleBank.h"

#include <cstring>
#include <new>

namespace zt::audio::core {

namespace {
SampleBankManager* gFirstManager = nullptr;

// Comparing against `size - offset` avoids a sum that could wrap. With size 100, offset 98 and 4
// bytes fail because 4 > 2, while offset 100 with 0 bytes passes.
bool Fits(uint64_t offset, uint64_t bytes, size_t size) { return offset <= size && bytes <= size - offset; }

// The stream-file name's characters, the one range of a bank written after registration
// ([begin, end); empty without a name field), and whether a range read in place shares a byte
// with it.
class NameRange {
public:
    NameRange(uint64_t begin, uint64_t end) : m_begin(begin), m_end(end) {}
    void Read(uint64_t offset, uint64_t bytes)
    {
        // Both ranges are half-open. For a name at [50, 60), 4 bytes read at 46 end at 50 and do
        // not touch it, but 5 bytes do. Once set, the flag stays set.
        if (bytes && m_begin < m_end && offset < m_end && m_begin < offset + bytes)
            m_overlap = true;
    }
    bool Overlapped() const { return m_overlap; }

private:
    uint64_t m_begin, m_end;
    bool m_overlap = false;
};

uint32_t ChunkTypeAt(const uint8_t* image, uint16_t index)
{
    // `index` is not checked here, so `Validate` bounds the type entry before it calls this.
    return ReadBe32(image + ReadBe32(image + bank::kChunkTypes) + size_t(index) * bank::kChunkTypeBytes);
}
} // namespace

// ---- bank images ----

uint32_t SampleBank::BankId(const uint8_t* image) { return ReadBe32(image + bank::kBankId); }

int SampleBank::Validate(const uint8_t* image, size_t size)
{
    if (!image || size < bank::kHeaderBytes || ReadBe32(image) != bank::kMagic)
        return -1;
    if (image[bank::kVersion] != 1)
        return -2;
    // A zero field offset means the bank has no name field. Otherwise a 2-byte capacity comes
    // first and that many characters follow.
    const uint32_t nameField = ReadBe32(image + bank::kNameField);
    uint64_t nameBytes = 0;
    if (nameField != 0) {
        if (!Fits(nameField, 2, size))
            return -4;
        nameBytes = ReadBe16(image + nameField);
        if (!Fits(uint64_t(nameField) + 2, nameBytes, size))
            return -4;
    }
    // Registration writes the stream-file name into its field, so the field may share no byte
    // with the header, a table, a chunk reference or a chunk that later reads take as checked.
    NameRange name(uint64_t(nameField) + 2, uint64_t(nameField) + 2 + nameBytes);
    name.Read(0, bank::kHeaderBytes);
    name.Read(nameField, nameField ? 2 : 0);
    const uint32_t count = ReadBe32(image + bank::kSampleCount);
    const uint32_t table = ReadBe32(image + bank::kSampleTable);
    const uint32_t types = ReadBe32(image + bank::kChunkTypes);
    // The 64-bit product cannot wrap for any 32-bit count. No entry count is read for the chunk
    // type table, so only its start is checked here and each referenced entry is checked in the
    // loop below.
    if (!Fits(table, uint64_t(count) * bank::kSampleEntryBytes, size) || types > size)
        return -4;
    name.Read(table, uint64_t(count) * bank::kSampleEntryBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = image + table + size_t(i) * bank::kSampleEntryBytes;
        const uint16_t chunks = ReadBe16(entry + 4);
        const uint32_t list = ReadBe32(entry + 6);
        if (!Fits(list, uint64_t(chunks) * bank::kChunkRefBytes, size))
            return -4;
        name.Read(list, uint64_t(chunks) * bank::kChunkRefBytes);
        for (uint16_t c = 0; c < chunks; ++c) {
            const uint8_t* ref = image + list + size_t(c) * bank::kChunkRefBytes;
            const uint16_t typeIndex = ReadBe16(ref);
            const uint32_t offset = ReadBe32(ref + 2);
            // Index 2 needs three whole type entries, 18 bytes from the table start. A chunk must
            // also begin before the end of the image, which keeps `size - offset` above zero.
            if (!Fits(types, (uint64_t(typeIndex) + 1) * bank::kChunkTypeBytes, size) || offset >= size)
                return -4;
            name.Read(types + uint64_t(typeIndex) * bank::kChunkTypeBytes, bank::kChunkTypeBytes);
            const uint32_t type = ChunkTypeAt(image, typeIndex);
            if (type == kChunkSnr1) {
                SampleHeader header;
                size_t resident = 0;
                if (!ReadSampleHeader(image + offset, size - offset, &header) ||
                    !CheckResidentBlocks(header, image + offset, size - offset, &resident))
                    return -4;
                // `resident` runs from the chunk start through the header to the last block
                // needed, so the name may not lie in any of it.
                name.Read(offset, resident);
            } else if (type == kChunkSns1) {
                // Only the 4-byte stream offset is read from this chunk later, so only that much
                // is checked.
                if (!Fits(offset, 4, size))
                    return -4;
                name.Read(offset, 4);
            }
        }
    }
    return name.Overlapped() ? -4 : 0;
}

const uint8_t* SampleBank::FindChunk(const SampleLocation& location, uint32_t chunkType)
{
    // `FindSample` returns a location without an entry for an unknown sample, and this lets it be
    // passed straight on.
    if (!location.bank || !location.entry)
        return nullptr;
    const uint16_t chunks = ReadBe16(location.entry + 4);
    const uint8_t* list = location.bank + ReadBe32(location.entry + 6);
    for (uint16_t c = 0; c < chunks; ++c) {
        const uint8_t* ref = list + size_t(c) * bank::kChunkRefBytes;
        if (ChunkTypeAt(location.bank, ReadBe16(ref)) == chunkType)
            return ref;
    }
    return nullptr;
}

void SampleBank::GetStreamInfo(StreamInfo* out, const SampleLocation& location)
{
    *out = StreamInfo{};
    const uint8_t* snr = FindChunk(location, kChunkSnr1);
    if (!snr)
        return;
    // `Validate` refused offsets at or past the end, so the subtraction below leaves at least one
    // byte.
    const uint32_t offset = ReadBe32(snr + 2);
    out->header = location.bank + offset;
    out->headerBytes = location.bankBytes - offset;
    const uint8_t* sns = FindChunk(location, kChunkSns1);
    const uint32_t nameField = ReadBe32(location.bank + bank::kNameField);
    // The header fields are already filled, so a sample held entirely in the bank returns with a
    // null stream name.
    if (!sns || nameField == 0)
        return;
    out->streamFileName = reinterpret_cast<const char*>(location.bank + nameField + 2);
    out->streamFileNameBytes = ReadBe16(location.bank + nameField);
    // Two steps: the reference gives the chunk's place in the image, and the four bytes there give
    // the offset in the stream file.
    out->streamOffset = ReadBe32(location.bank + ReadBe32(sns + 2));
}

// ---- the manager ----

SampleBankManager* SampleBankManager::Create(Qv::Allocator::ICoreAllocator* allocator)
{
    void* block = allocator->Alloc(sizeof(SampleBankManager), "zt::audio::core::SampleBankManager", 1, 16, 0);
    if (!block)
        return nullptr;
    auto* manager = new (block) SampleBankManager();
    manager->m_allocator = allocator;
    // Walking the address of each link lets an empty list and a filled one share the same append.
    SampleBankManager** link = &gFirstManager;
    while (*link)
        link = &(*link)->m_next;
    *link = manager;
    return manager;
}

void SampleBankManager::Destroy(SampleBankManager* manager)
{
    if (!manager)
        return;
    for (SampleBankManager** link = &gFirstManager; *link; link = &(*link)->m_next) {
        if (*link == manager) {
            *link = manager->m_next;
            break;
        }
    }
    // Copied out because the manager's own block, which holds this pointer, is freed last through
    // it.
    Qv::Allocator::ICoreAllocator* allocator = manager->m_allocator;
    for (Node* node = manager->m_head; node;) {
        Node* next = node->next;
        allocator->Free(node, 0);
        node = next;
    }
    manager->~SampleBankManager();
    allocator->Free(manager, 0);
}

SampleBankManager* SampleBankManager::First() { return gFirstManager; }

int SampleBankManager::AddBank(const uint8_t** handle, uint8_t* image, size_t imageBytes, const char* streamFileName)
{
    // These checks come ahead of `Validate` because the duplicate test below reads the bank id
    // from the header. A damaged image whose id is already registered therefore gives -3, not -4.
    if (!image || imageBytes < bank::kHeaderBytes || ReadBe32(image) != bank::kMagic)
        return -1;
    if (image[bank::kVersion] != 1)
        return -2;
    const uint32_t id = SampleBank::BankId(image);
    for (Node* node = m_head; node; node = node->next) {
        if (node->image == image || SampleBank::BankId(node->image) == id)
            return -3;
    }
    const int check = SampleBank::Validate(image, imageBytes);
    if (check != 0)
        return check;
    // Nothing has been changed up to here, so a failed allocation leaves the list, the image and
    // `*handle` as they were.
    auto* node = static_cast<Node*>(m_allocator->Alloc(sizeof(Node), "zt::audio::core::SampleBankManager::Node", 1, 16, 0));
    if (!node)
        return -5;
    *node = Node{nullptr, image, imageBytes};
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;

    const uint32_t nameField = ReadBe32(image + bank::kNameField);
    // A null or empty name keeps the characters already in the image. A longer name is cut to the
    // capacity and a shorter one is padded with zeros: with capacity 8, a 5-character name gets 3
    // zeros, while a 9-character name loses its last character and has no terminator.
    if (streamFileName && streamFileName[0] && nameField != 0) {
        const uint16_t capacity = ReadBe16(image + nameField);
        char* chars = reinterpret_cast<char*>(image + nameField + 2);
        size_t length = 0;
        while (length < capacity && streamFileName[length])
            ++length;
        std::memcpy(chars, streamFileName, length);
        std::memset(chars + length, 0, capacity - length);
    }
    *handle = image;
    return 0;
}

// Matches by image address, not bank id; an address that is not registered changes nothing.
void SampleBankManager::RemoveBank(const uint8_t* image)
{
    Node* previous = nullptr;
    for (Node* node = m_head; node; previous = node, node = node->next) {
        if (node->image != image)
            continue;
        (previous ? previous->next : m_head) = node->next;
        // Without this step the next `AddBank` would append to a freed node. Removing the only
        // node leaves head and tail both null.
        if (m_tail == node)
            m_tail = previous;
        m_allocator->Free(node, 0);
        return;
    }
}

uint32_t SampleBankManager::BankCount() const
{
    uint32_t n = 0;
    for (Node* node = m_head; node; node = node->next)
        ++n;
    return n;
}

// An unknown bank gives an all-null location; a known bank without the sample gives the bank and
// its size but a null entry.
SampleLocation SampleBankManager::FindSample(uint32_t sampleId, uint32_t bankId) const
{
    SampleLocation location;
    const Node* found = nullptr;
    for (const Node* node = m_head; node && !found; node = node->next) {
        if (SampleBank::BankId(node->image) == bankId)
            found = node;
    }
    if (!found)
        return location;
    location.bank = found->image;
    location.bankBytes = found->bytes;
    const uint32_t count = ReadBe32(found->image + bank::kSampleCount);
    if (count == 0)
        return location;
    const uint8_t* table = found->image + ReadBe32(found->image + bank::kSampleTable);
    // The search needs the table in ascending sample id. Signed bounds let `high` reach -1: with
    // one entry and a smaller id wanted, `mid` is 0, `high` becomes -1 and the loop ends.
    int64_t low = 0;
    int64_t high = int64_t(count) - 1;
    while (high >= low) {
        const int64_t mid = (low + high) / 2;
        const uint8_t* entry = table + size_t(mid) * bank::kSampleEntryBytes;
        const uint32_t id = ReadBe32(entry);
        if (id < sampleId)
            low = mid + 1;
        else if (id > sampleId)
            high = mid - 1;
        else {
            location.entry = entry;
            break;
        }
    }
    return location;
}

} // namespace zt::audio::core
