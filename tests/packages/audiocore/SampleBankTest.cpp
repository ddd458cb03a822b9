// Sample files and sample banks: the writers in tools/ and the readers of the core agree, and the
// bank manager refuses images that are not banks or whose contents leave them.
#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/SampleFileWriter.h"
#include "packages/audiocore/decoders/SampleBank.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zt::audio::core;
using nrtools::SampleBlock;
using nrtools::SampleSpec;

namespace {

// Each block gets its own fill byte (0x11, 0x22, 0x33 and so on), and the payload is never decoded
// here. With the 4-byte head and 4-byte frame count, a 10-byte payload makes an 18-byte block.
std::vector<SampleBlock> Blocks(int count, uint32_t frames, size_t payload)
{
    std::vector<SampleBlock> blocks;
    for (int i = 0; i < count; ++i) {
        SampleBlock b;
        b.frames = frames;
        b.payload.assign(payload, uint8_t(0x11 * (i + 1)));
        blocks.push_back(b);
    }
    return blocks;
}

// Walks a stream part: the frame counts of its data blocks until the last block.
std::vector<uint32_t> StreamFrames(uint8_t format, const std::vector<uint8_t>& stream, bool* sawLast)
{
    std::vector<uint32_t> frames;
    size_t at = 0;
    *sawLast = false;
    while (at + 4 <= stream.size()) {
        BlockHead head = ReadBlockHead(format, stream.data() + at);
        // A head without data adds no frame count, but its size is still stepped over below.
        if (head.data)
            frames.push_back(ReadBe32(stream.data() + at + 4));
        at += head.size;
        if (head.last) {
            *sawLast = true;
            break;
        }
    }
    // The walk must end exactly at the end of the stream: no bytes after the last block and no
    // block that claims more than is there. An empty stream passes with no frames and sawLast
    // false.
    EXPECT_EQ(at, stream.size());
    return frames;
}

} // namespace

TEST(SampleFile, EveryFramingStorageAndLoopRoundTrips)
{
    for (uint8_t format : {0, 1})
        for (uint8_t storage : {0, 1, 2})
            for (bool loop : {false, true})
                for (uint32_t loopStart : {0u, 300u, 700u}) {
                    // Without a loop the start has no meaning, so that case runs once. This leaves
                    // 2 formats * 3 storages * 4 loop settings = 24 files.
                    if (!loop && loopStart)
                        continue;
                    SCOPED_TRACE(testing::Message() << "format " << int(format) << " storage " << int(storage)
                                                    << " loop " << loop << " start " << loopStart);
                    SampleSpec spec;
                    spec.fileFormat = format;
                    spec.codec = 4;
                    spec.channels = 2;
                    spec.sampleRate = 32000;
                    spec.storage = storage;
                    spec.loop = loop;
                    spec.loopStart = loopStart;
                    spec.residentSampleCount = 256;
                    // With 256 frames per block, loop start 0 lies in block 0, 300 in block 1 (256
                    // to 511) and 700 in block 2 (512 to 767). The resident count of 256 set above
                    // is exactly the first block.
                    auto blocks = Blocks(4, 256, 10);
                    nrtools::SampleFile file = nrtools::WriteSampleFile(spec, blocks);

                    SampleHeader h;
                    ASSERT_TRUE(ReadSampleHeader(file.resident.data(), file.resident.size(), &h));
                    EXPECT_EQ(h.fileFormat, format);
                    EXPECT_EQ(h.codec, 4);
                    EXPECT_EQ(h.channels, 2);
                    EXPECT_EQ(h.sampleRate, 32000u);
                    EXPECT_EQ(h.storage, storage);
                    EXPECT_EQ(h.sampleCount, 1024u);
                    // The reader reports a missing loop as -1, because 0 is a valid loop start.
                    EXPECT_EQ(h.loopStart, loop ? int32_t(loopStart) : -1);
                    EXPECT_EQ(h.residentSampleCount, storage == 2 ? 256u : 0u);
                    EXPECT_EQ(h.loopOffset, file.loopOffset);
                    EXPECT_EQ(h.headerBytes, file.headerBytes);

                    size_t resident = 0;
                    ASSERT_TRUE(CheckResidentBlocks(h, file.resident.data(), file.resident.size(), &resident));
                    EXPECT_EQ(resident, file.resident.size());
                    // Storage 0 keeps all four blocks beside the header, storage 1 none, and
                    // storage 2 only those covered by the resident count, here one. The remaining
                    // blocks go to the stream part.
                    const size_t residentBlocks = storage == 0 ? 4 : storage == 2 ? 1 : 0;
                    EXPECT_EQ(file.resident.size(), file.headerBytes + residentBlocks * 18);

                    bool sawLast = false;
                    auto frames = StreamFrames(format, file.stream, &sawLast);
                    EXPECT_EQ(frames.size(), 4 - residentBlocks);
                    // Storage 0 has an empty stream, so there is no last block to meet.
                    EXPECT_EQ(sawLast, storage != 0);
                    // An offset of 0 is skipped: it means either no offset or the first streamed
                    // block. This also keeps the subtraction below from wrapping when the loop
                    // starts in the resident block, as with start 0 and storage 2.
                    if (h.loopOffset) {
                        // The loop block starts where the loop start's block lies in the stream.
                        const uint32_t firstStreamed = uint32_t(residentBlocks) * 256;
                        // For start 700 and storage 2 the stream begins at frame 256: (700 - 256)
                        // / 256 = 1, so the offset is 18. For storage 1 it is 700 / 256 = 2, so
                        // 36.
                        const uint32_t blockIndex = (loopStart - firstStreamed) / 256;
                        EXPECT_EQ(h.loopOffset, blockIndex * 18u);
                    }
                }
}

TEST(SampleFile, HeaderLengthsFollowTheOptionalFields)
{
    // The base is 8 bytes, and each optional field adds 4: the loop start if there is a loop, the
    // resident count for storage 2, and the loop offset if the loop starts in streamed data. That
    // is why storage 2 with 100 resident frames needs 16 bytes for a loop at 50 but 20 for one at
    // exactly 100.
    struct Case {
        uint8_t storage;
        bool loop;
        uint32_t loopStart;
        uint32_t resident;
        uint32_t bytes;
    } cases[] = {
        {0, false, 0, 0, 8},     {0, true, 10, 0, 12},    {1, false, 0, 0, 8},     {1, true, 10, 0, 16},
        {2, false, 0, 100, 12},  {2, true, 50, 100, 16},  {2, true, 100, 100, 20}, {2, true, 400, 100, 20},
    };
    for (const Case& c : cases) {
        SampleSpec spec;
        spec.storage = c.storage;
        spec.loop = c.loop;
        spec.loopStart = c.loopStart;
        auto bytes = nrtools::WriteSampleHeader(spec, 1000, c.resident, 0);
        EXPECT_EQ(bytes.size(), c.bytes) << int(c.storage) << " " << c.loop << " " << c.loopStart;
        // The length is worked out in three places, by the writer, by this function and by the
        // reader, and all of them must follow the same rule.
        EXPECT_EQ(SampleHeaderFieldBytes(c.storage, c.loop, int32_t(c.loopStart), c.resident), c.bytes);
        SampleHeader h;
        ASSERT_TRUE(ReadSampleHeader(bytes.data(), bytes.size(), &h));
        EXPECT_EQ(h.headerBytes, c.bytes);
        // One byte short is refused, never read past.
        EXPECT_FALSE(ReadSampleHeader(bytes.data(), bytes.size() - 1, &h));
    }
}

TEST(SampleFile, HBlockHeaderIsReadFourBytesOnAndReportsSixtyFourChannels)
{
    SampleSpec spec;
    spec.fileFormat = 1;
    spec.channels = 64;
    spec.sampleRate = 262143;
    spec.codec = 5;
    // The values sit at the top of their ranges: 262143 is 2^18 - 1 and 0x1FFFFFFF is 2^29 - 1, so
    // a field one bit too narrow would lose data.
    auto bytes = nrtools::WriteSampleHeader(spec, 0x1FFFFFFF, 0, 0);
    ASSERT_EQ(bytes[0], 'H');
    // Four leading bytes plus the 8-byte base header; headerBytes counts both, so the blocks still
    // begin at headerBytes.
    ASSERT_EQ(bytes.size(), 12u);
    SampleHeader h;
    ASSERT_TRUE(ReadSampleHeader(bytes.data(), bytes.size(), &h));
    EXPECT_EQ(h.headerBytes, 12u);
    EXPECT_EQ(h.channels, 64);
    FileInfo info{};
    // GetFileInfo gets no size, so the caller must pass a complete header. It is given the start
    // of the block head and has to step over those four bytes itself.
    SndPlayer1::GetFileInfo(bytes.data(), &info);
    EXPECT_EQ(info.channels, 64);
    EXPECT_EQ(info.sampleRate, 262143u);
    EXPECT_EQ(info.sampleCount, 0x1FFFFFFFu);
    EXPECT_EQ(info.codec, 5);
    EXPECT_EQ(CodecDecoderId(info.codec), FourCc('Q', 'L', '3', '1'));
    EXPECT_EQ(CodecDecoderId(4), FourCc('X', 'a', 's', '1'));
    // A codec number without a decoder gives 0, not some default decoder.
    EXPECT_EQ(CodecDecoderId(9), 0u);
}

TEST(SampleFile, BadFormatStorageAndShortBlocksAreRefused)
{
    uint8_t header[8] = {0x24, 0, 0xBB, 0x80, 0, 0, 0, 10}; // format 2
    SampleHeader h;
    EXPECT_FALSE(ReadSampleHeader(header, 8, &h));
    uint8_t storage3[8] = {0x04, 0, 0xBB, 0x80, 0xC0, 0, 0, 10};
    EXPECT_FALSE(ReadSampleHeader(storage3, 8, &h));

    SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, Blocks(2, 100, 6));
    ASSERT_TRUE(ReadSampleHeader(file.resident.data(), file.resident.size(), &h));
    size_t resident = 0;
    // The cuts run from no block at all to one byte short. They include the cut between the two
    // blocks, where the first is whole: a clean block boundary is not enough while samples are
    // still missing.
    for (size_t cut = h.headerBytes; cut < file.resident.size(); ++cut)
        EXPECT_FALSE(CheckResidentBlocks(h, file.resident.data(), cut, &resident)) << cut;
    // A block head claiming less than its head and frame count is refused.
    auto tiny = file.resident;
    // Byte 3 is the low byte of the big-endian head, so the 14-byte block (4 + 4 + 6) now claims 4
    // bytes. A reader that trusted this would step into the middle of the block.
    tiny[h.headerBytes + 3] = 4;
    EXPECT_FALSE(CheckResidentBlocks(h, tiny.data(), tiny.size(), &resident));
}

// Gives each test its own manager on a counting allocator and checks at the end that everything
// was returned.
class SampleBankTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = SampleBankManager::Create(&allocator);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // Tests may leave banks registered. Their images are locals of the test body and already
        // gone here, so Destroy cannot rely on reading them. It has to run before the allocator is
        // checked.
        SampleBankManager::Destroy(manager);
        EXPECT_TRUE(allocator.live.empty());
    }
    static nrtools::SampleBankImage Bank(uint32_t bankId, std::vector<uint32_t> ids, uint16_t nameCapacity = 32)
    {
        std::vector<nrtools::BankSample> samples;
        for (size_t i = 0; i < ids.size(); ++i) {
            SampleSpec spec;
            // Position in ids decides the storage: samples at even positions are resident, those
            // at odd positions streamed. Tests count on this when they pick an id, for example the
            // second one for a streamed sample.
            spec.storage = i % 2 ? 1 : 0;
            spec.sampleRate = 1000 + uint32_t(i);
            samples.push_back({ids[i], nrtools::WriteSampleFile(spec, Blocks(3, 50, 4))});
        }
        return nrtools::WriteSampleBank(bankId, samples, nameCapacity);
    }

    audiotest::CountingAllocator allocator;
    SampleBankManager* manager = nullptr;
};

TEST_F(SampleBankTest, RegistersAndFindsSamplesByBankAndId)
{
    // The ids are out of order on purpose, since the lookup must not depend on the order given to
    // the writer. 0xFFFFFFF0 would be negative as a signed number and so sort wrongly.
    auto bank = Bank(7, {900, 5, 0xFFFFFFF0u, 40, 41});
    const uint8_t* handle = nullptr;
    uint8_t word8[4];
    std::memcpy(word8, bank.image.data() + 8, 4);
    ASSERT_EQ(manager->AddBank(&handle, bank.image.data(), bank.image.size(), "stream.sbs"), 0);
    // The handle is the address of the image itself, so the caller must keep the image alive and
    // in place while the bank is registered.
    EXPECT_EQ(handle, bank.image.data());
    EXPECT_EQ(std::memcmp(word8, bank.image.data() + 8, 4), 0) << "the link word stays untouched";
    for (uint32_t id : {5u, 40u, 41u, 900u, 0xFFFFFFF0u}) {
        SampleLocation loc = manager->FindSample(id, 7);
        ASSERT_NE(loc.entry, nullptr) << id;
        EXPECT_EQ(ReadBe32(loc.entry), id);
        StreamInfo info;
        SampleBank::GetStreamInfo(&info, loc);
        ASSERT_NE(info.header, nullptr);
        SampleHeader h;
        ASSERT_TRUE(ReadSampleHeader(info.header, info.headerBytes, &h));
        // A resident sample reports no stream file name, even though the bank has one.
        const bool streamed = h.storage == 1;
        EXPECT_EQ(info.streamFileName != nullptr, streamed) << id;
        if (streamed) {
            EXPECT_STREQ(info.streamFileName, "stream.sbs");
        }
    }
    EXPECT_EQ(manager->FindSample(6, 7).entry, nullptr);
    // An unknown id in a known bank still returns the bank, with a null entry; an unknown bank id
    // returns a null bank. Callers can tell the two cases apart.
    EXPECT_NE(manager->FindSample(6, 7).bank, nullptr);
    EXPECT_EQ(manager->FindSample(5, 8).bank, nullptr);
    // The two streamed samples (ids 5 and 40) lie one after another in the stream file.
    StreamInfo a, b;
    SampleBank::GetStreamInfo(&a, manager->FindSample(5, 7));
    SampleBank::GetStreamInfo(&b, manager->FindSample(40, 7));
    EXPECT_EQ(a.streamOffset, 0u);
    // Both streamed samples have the same blocks and so the same size, which puts the second at
    // half the file.
    EXPECT_EQ(b.streamOffset, bank.streamFile.size() / 2);
    manager->RemoveBank(bank.image.data());
    EXPECT_EQ(manager->FindSample(5, 7).bank, nullptr);
    manager->RemoveBank(bank.image.data()); // not there: nothing happens
}

TEST_F(SampleBankTest, RegistrationCodes)
{
    auto a = Bank(1, {1, 2});
    auto b = Bank(1, {3});
    auto v2 = nrtools::WriteSampleBank(2, {}, 8, 2);
    auto badMagic = Bank(3, {1});
    badMagic.image[3] = 'X';
    // The handle starts with its own address, a value that is neither null nor an image, so any
    // write by a failing call would show below.
    const uint8_t* handle = reinterpret_cast<const uint8_t*>(&handle);
    const uint8_t* untouched = handle;
    EXPECT_EQ(manager->AddBank(&handle, nullptr, 0, nullptr), -1);
    EXPECT_EQ(manager->AddBank(&handle, badMagic.image.data(), badMagic.image.size(), nullptr), -1);
    EXPECT_EQ(manager->AddBank(&handle, v2.image.data(), v2.image.size(), nullptr), -2);
    EXPECT_EQ(handle, untouched);
    // The duplicate checks need a registered bank first. After it, both the same image and another
    // image with the same bank id give -3.
    ASSERT_EQ(manager->AddBank(&handle, a.image.data(), a.image.size(), nullptr), 0);
    EXPECT_EQ(manager->AddBank(&handle, a.image.data(), a.image.size(), nullptr), -3);
    EXPECT_EQ(manager->AddBank(&handle, b.image.data(), b.image.size(), nullptr), -3);
    // Sample 2 exists only in the first image, so finding it shows that the refused second bank
    // has not replaced it.
    EXPECT_EQ(manager->FindSample(2, 1).bank, a.image.data());
    EXPECT_EQ(manager->BankCount(), 1u);
}

TEST_F(SampleBankTest, EmptyAndOneSampleBanks)
{
    auto empty = Bank(10, {});
    auto one = Bank(11, {77});
    const uint8_t* h;
    ASSERT_EQ(manager->AddBank(&h, empty.image.data(), empty.image.size(), nullptr), 0);
    ASSERT_EQ(manager->AddBank(&h, one.image.data(), one.image.size(), nullptr), 0);
    // The lowest and highest id and one in between: a search over zero entries must not touch the
    // table.
    for (uint32_t id : {0u, 77u, 0xFFFFFFFFu})
        EXPECT_EQ(manager->FindSample(id, 10).entry, nullptr);
    EXPECT_NE(manager->FindSample(77, 11).entry, nullptr);
    // The neighbours on both sides of the only id, where a search that is off by one would return
    // the wrong entry.
    EXPECT_EQ(manager->FindSample(76, 11).entry, nullptr);
    EXPECT_EQ(manager->FindSample(78, 11).entry, nullptr);
}

TEST_F(SampleBankTest, NameFieldRules)
{
    // No name field: a sample with an 'SNS1' chunk still reads as not streamed.
    auto noField = Bank(20, {1, 2}, 0);
    const uint8_t* h;
    ASSERT_EQ(manager->AddBank(&h, noField.image.data(), noField.image.size(), "x.sbs"), 0);
    // Id 2 is at the second position and therefore streamed. Its stream chunk is present, but
    // without a name field there is nowhere to store the file name.
    SampleLocation streamed = manager->FindSample(2, 20);
    ASSERT_NE(SampleBank::FindChunk(streamed, kChunkSns1), nullptr);
    StreamInfo info;
    SampleBank::GetStreamInfo(&info, streamed);
    EXPECT_NE(info.header, nullptr);
    EXPECT_EQ(info.streamFileName, nullptr);
    EXPECT_EQ(info.streamOffset, 0u);

    // A long name is cut at the capacity with no terminator; an empty one leaves the field as is.
    auto small = Bank(21, {1, 2}, 4);
    // The word at 0x20 is the offset of the name field, which is a 2-byte capacity followed by the
    // characters. Filling them with 'z' shows whether an empty name writes anything.
    const size_t field = ReadBe32(small.image.data() + 0x20);
    std::memset(small.image.data() + field + 2, 'z', 4);
    ASSERT_EQ(manager->AddBank(&h, small.image.data(), small.image.size(), ""), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small.image.data() + field + 2), 4), "zzzz");
    // The bank must be removed before it is added again, or the second call would give -3 for the
    // duplicate id.
    manager->RemoveBank(small.image.data());
    ASSERT_EQ(manager->AddBank(&h, small.image.data(), small.image.size(), "abcdefgh"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small.image.data() + field + 2), 4), "abcd");
    // The field ends at 2 + 4 = 6 bytes, so this is the first byte after it, where a terminator
    // would have landed.
    EXPECT_EQ(small.image[field + 6], 'S') << "the chunk-type table after the field is not written";
    SampleBank::GetStreamInfo(&info, manager->FindSample(2, 21));
    // A name that fills the field has no terminator, so readers must use the byte count and not
    // treat it as a C string.
    EXPECT_EQ(info.streamFileNameBytes, 4u);
    EXPECT_EQ(std::string(info.streamFileName, 4), "abcd");
    manager->RemoveBank(small.image.data());
    ASSERT_EQ(manager->AddBank(&h, small.image.data(), small.image.size(), "ab"), 0);
    // A shorter name is padded with zeros to the capacity, so the "cd" of the earlier name does
    // not survive.
    EXPECT_EQ(std::memcmp(small.image.data() + field + 2, "ab\0\0", 4), 0);
}

TEST_F(SampleBankTest, ImagesWhoseContentsLeaveThemAreRefused)
{
    auto bank = Bank(30, {1, 2, 3});
    const uint8_t* h;
    // Every truncation is refused without reading past the cut.
    for (size_t cut = 0; cut < bank.image.size(); ++cut) {
        // The copy holds exactly the bytes before the cut, so a read past it leaves the allocation
        // and a memory checker can report it.
        std::vector<uint8_t> copy(bank.image.begin(), bank.image.begin() + cut);
        const int r = manager->AddBank(&h, copy.data(), copy.size(), nullptr);
        // Both codes are allowed, since the length of the cut decides which check fails first.
        EXPECT_TRUE(r == -1 || r == -4) << cut << " gave " << r;
    }
    // Table offsets, counts and chunk indices pointing outside.
    struct Patch {
        size_t at;
        uint32_t value;
    } patches[] = {{0x1C, 0x10000000}, {0x24, 0xFFFFFFF0}, {0x28, 0x7FFFFFFF}, {0x20, 0xFFFFFF00}};
    for (const Patch& p : patches) {
        auto copy = bank.image;
        copy[p.at] = uint8_t(p.value >> 24), copy[p.at + 1] = uint8_t(p.value >> 16);
        copy[p.at + 2] = uint8_t(p.value >> 8), copy[p.at + 3] = uint8_t(p.value);
        // No name is passed, yet a name field offset outside the image (0x20) is refused too.
        EXPECT_EQ(manager->AddBank(&h, copy.data(), copy.size(), nullptr), -4) << p.at;
    }
    const size_t table = ReadBe32(bank.image.data() + 0x24);
    // A table entry has its chunk list offset at byte 6. Each list entry is a 2-byte chunk-type
    // index followed by a 4-byte chunk offset, which is why the patches below go to list and list
    // + 2.
    const size_t list = ReadBe32(bank.image.data() + table + 6);
    auto badIndex = bank.image;
    badIndex[list] = 0x40; // chunk-type index 0x4000
    EXPECT_EQ(manager->AddBank(&h, badIndex.data(), badIndex.size(), nullptr), -4);
    auto badChunk = bank.image;
    badChunk[list + 2] = 0x7F;
    EXPECT_EQ(manager->AddBank(&h, badChunk.data(), badChunk.size(), nullptr), -4);
    EXPECT_EQ(manager->BankCount(), 0u);
}

TEST(SampleBankManagerList, ManagersChainProgramWideAndCreationFailureLeavesItUnchanged)
{
    audiotest::CountingAllocator allocator;
    SampleBankManager* a = SampleBankManager::Create(&allocator);
    SampleBankManager* b = SampleBankManager::Create(&allocator);
    // Set only after both managers exist, so just the third creation fails; it must not leave a
    // half-made manager in the list.
    allocator.failAfter = 0;
    EXPECT_EQ(SampleBankManager::Create(&allocator), nullptr);
    auto count = [] {
        int n = 0;
        for (auto* m = SampleBankManager::First(); m; m = m->Next())
            ++n;
        return n;
    };
    EXPECT_EQ(count(), 2);
    // New managers go to the end of the list, so the first one created stays at the head until it
    // is destroyed.
    EXPECT_EQ(SampleBankManager::First(), a);
    EXPECT_EQ(a->Next(), b);
    SampleBankManager::Destroy(a);
    EXPECT_EQ(SampleBankManager::First(), b);
    SampleBankManager::Destroy(b);
    // The list is shared by the whole program, so this holds only if every other test has
    // destroyed its manager.
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(allocator.live.empty());
}

// The stream-file name is written into the image at registration: a name field whose characters
// reach the header, the sample table, a chunk list, a chunk-type entry or a chunk is refused.
TEST_F(SampleBankTest, NameFieldOverlappingWhatIsReadIsRefused)
{
    auto bank = Bank(40, {1, 2});
    const uint8_t* img = bank.image.data();
    const size_t table = ReadBe32(img + 0x24);
    const size_t types = ReadBe32(img + 0x28);
    const size_t list = ReadBe32(img + table + 6);
    const size_t chunk = ReadBe32(img + list + 2);
    // Apart from the header, each offset points inside its item rather than at its start, so
    // catching only a field that covers the beginning is not enough.
    struct Target {
        const char* what;
        size_t offset;
    } targets[] = {
        {"header", 0x1C}, {"sample table", table + 4}, {"chunk list", list + 2},
        {"chunk-type entry", types + 2}, {"chunk", chunk + 2},
    };
    for (const Target& t : targets) {
        // A field start whose 16-bit capacity (as the image holds it) carries its characters
        // over the target.
        size_t field = 0;
        // Searches backwards from the target for two bytes that, read as a capacity, make the
        // characters cover it but still end inside the image. Only the offset in the header then
        // needs patching, and the refusal cannot come from a field that leaves the image. The
        // result 0 means none was found.
        for (size_t x = t.offset - 2; x > 0 && !field; --x) {
            const size_t capacity = ReadBe16(img + x);
            if (capacity && x + 2 <= t.offset && x + 2 + capacity > t.offset && x + 2 + capacity <= bank.image.size())
                field = x;
        }
        ASSERT_NE(field, 0u) << t.what;
        auto copy = bank.image;
        copy[0x20] = uint8_t(field >> 24), copy[0x21] = uint8_t(field >> 16);
        copy[0x22] = uint8_t(field >> 8), copy[0x23] = uint8_t(field);
        const uint8_t* h = nullptr;
        EXPECT_EQ(manager->AddBank(&h, copy.data(), copy.size(), "a-long-stream-file-name.sbs"), -4) << t.what;
        // The expected image is the original with only the patched offset copied in. Comparing all
        // bytes shows that the overlap is checked before the name is written, not after.
        EXPECT_EQ(copy, [&] {
            auto expected = bank.image;
            std::copy(copy.begin() + 0x20, copy.begin() + 0x24, expected.begin() + 0x20);
            return expected;
        }()) << t.what << ": a refused bank is not written";
    }
    EXPECT_EQ(manager->BankCount(), 0u);
    const uint8_t* h = nullptr;
    // The unpatched image is accepted, so the refusals above come from the moved field and not
    // from the bank itself.
    EXPECT_EQ(manager->AddBank(&h, bank.image.data(), bank.image.size(), "s.sbs"), 0);
}
