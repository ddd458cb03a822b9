/*
 * Feeds files and memory blocks through a Stream and checks what its readers hand out: block
 * sizes, order, alignment, file ids and bytes. A test creates the stream over a buffer of its own,
 * queues sources, takes blocks with AcquireBlock and gives them back with ReleaseBlock; blocks
 * that are held keep their room and can stall reading. Parsers decide where blocks are cut and
 * which reader receives them. The device works on its own thread, so tests poll with WaitUntil, or
 * hold a read at the memory driver's gate where the order matters. Destroy has to come before the
 * buffer goes away.
 */
#include "FileSystemFixture.h"

#include "host/SoundClock.h"
#include "packages/zt/filesys/Stream.h"

#include <chrono>
#include <thread>

using namespace fstest;

namespace {

// Keeps a copy of the bytes, because the block's memory may be filled again once it is given back.
// The address is kept as a number for alignment checks and is not meant to be followed.
struct Got {
    uint32_t fileId;
    std::vector<uint8_t> data;
    uintptr_t address;
};

// Takes and gives back every block of the reader until the stream is idle and nothing waits.
std::vector<Got> Drain(StreamReader* reader)
{
    std::vector<Got> got;
    EXPECT_TRUE(WaitUntil([&] {
        // Empties the reader before asking whether it is idle. If it is not, more blocks may still
        // arrive, and WaitUntil runs the whole step again.
        while (StreamBlock* b = reader->AcquireBlock()) {
            // The copy must come before ReleaseBlock, which lets the stream reuse these bytes.
            got.push_back({b->fileId, std::vector<uint8_t>(b->data, b->data + b->size), uintptr_t(b->data)});
            EXPECT_TRUE(reader->ReleaseBlock(b));
        }
        return reader->IsIdle();
    }));
    return got;
}

// Puts the blocks together in the order they were taken. A fileId of 0 selects all files, which is
// unambiguous because the queue calls return 0 only when they refuse.
std::vector<uint8_t> Join(const std::vector<Got>& blocks, uint32_t fileId = 0)
{
    std::vector<uint8_t> all;
    for (const auto& b : blocks)
        if (!fileId || b.fileId == fileId)
            all.insert(all.end(), b.data.begin(), b.data.end());
    return all;
}

// Cuts blocks of 1000 bytes. With less than that available it answers 0 and leaves the size alone,
// so the stream has to bring more bytes or reach the end of the file.
int Blocks1000(const uint8_t*, uint64_t available, uint32_t, void*, uintptr_t, uintptr_t, uint64_t* size)
{
    if (available < 1000)
        return 0;
    *size = 1000;
    return 1;
}

// Records of the form {tag, length, payload}: a parser entry takes the records whose tag is its
// first argument.
int TaggedRecords(const uint8_t* data, uint64_t available, uint32_t, void*, uintptr_t tag, uintptr_t, uint64_t* size)
{
    // The order of the tests matters: data[1] may be read only once two bytes are known to be
    // there. A record of length 3 needs 2 + 3 = 5 bytes, and with 4 available the answer is 0. A
    // foreign tag also gives 0 and leaves the record to another parser entry.
    if (available < 2 || available < uint64_t(2) + data[1] || data[0] != tag)
        return 0;
    *size = uint64_t(2) + data[1];
    return 1;
}

class Streams : public DiskRoot {
protected:
    // Shared by the stream and the test, as blocks point straight into it. The alignment to 16
    // makes the address checks meaningful. At 16384 bytes it holds eight reads of 2048, so the
    // longer test files cannot fit and must stall the stream.
    alignas(16) uint8_t mBuffer[16384];
};

} // namespace

TEST_F(Streams, DefaultParserCutsFiveThousandBytesAs2048_2048_904)
{
    const auto data = Pattern(5000, 11);
    Write("Music/Track.bin", data);
    // A read size of 0 lets the stream choose: 16384 / 6 is about 2730, and the next multiple of
    // 2048 is 4096. Without a parser the blocks are cut at 2048 bytes, independent of the read
    // size.
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 0, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetStream()->GetReadSize(), 4096u); // a sixth of the buffer, raised to 2048s
    EXPECT_EQ(reader->GetBufferSize(), sizeof mBuffer);
    const uint32_t id = reader->QueueFileByName("music/track.BIN", 0, nullptr, nullptr);
    ASSERT_NE(id, 0u);
    const auto blocks = Drain(reader);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].data.size(), 2048u);
    EXPECT_EQ(blocks[1].data.size(), 2048u);
    EXPECT_EQ(blocks[2].data.size(), 904u);
    EXPECT_EQ(blocks[0].address % 16, 0u);
    EXPECT_EQ(Join(blocks), data);
    EXPECT_EQ(blocks[0].fileId, id);
    // Still answers after the file has been consumed, so the size outlasts the last block.
    EXPECT_EQ(reader->GetCurrentFileSize(), 5000u);
    EXPECT_EQ(reader->GetStreamState(), Stream::kIdle);
    reader->Destroy();
}

TEST_F(Streams, MemoryBlocksAndFilesQueueOneAfterTheOther)
{
    const auto memory = Pattern(10000, 12);
    const auto file = Pattern(3000, 13);
    Write("a.bin", file);
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    const uint32_t m = reader->QueueMemory(memory.data(), memory.size(), nullptr, nullptr);
    const uint32_t f = reader->QueueFileByName("a.bin", 0, nullptr, nullptr);
    // Gets a valid id although the file does not exist, because opening happens later. The failure
    // shows only in that no blocks arrive, and the source queued after it must still play.
    const uint32_t missing = reader->QueueFileByName("missing.bin", 0, nullptr, nullptr);
    const uint32_t again = reader->QueueMemory(memory.data(), 100, nullptr, nullptr);
    ASSERT_TRUE(m && f && missing && again);
    const auto blocks = Drain(reader);
    EXPECT_EQ(Join(blocks, m), memory);
    EXPECT_EQ(Join(blocks, f), file);
    EXPECT_EQ(Join(blocks, missing).size(), 0u); // a file that does not open is dropped
    EXPECT_EQ(Join(blocks, again), std::vector<uint8_t>(memory.begin(), memory.begin() + 100));
    std::vector<size_t> sizes;
    for (const auto& b : blocks) {
        sizes.push_back(b.data.size());
        EXPECT_EQ(b.address % 16 == 0, true) << "each block here starts a file or follows whole 2048s";
    }
    // The memory gives 4 x 2048 + 1808 = 10000, the file 2048 + 952 = 3000, and then come the last
    // 100. No block mixes two sources. As 952 is not a multiple of 16, the last block is aligned
    // only because each source starts at an aligned address.
    EXPECT_EQ(sizes, (std::vector<size_t>{2048, 2048, 2048, 2048, 1808, 2048, 952, 100}));
    reader->Destroy();
}

TEST_F(Streams, SameNameTwiceIsNotOpenedAgainAndStartOffsetsAlignDown)
{
    MemoryDriver& mem = Memory();
    const auto data = Pattern(3000, 14);
    mem.Put("twice.bin", data);
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    // The driver counts across tests, so the number is noted here and compared as a difference.
    const int opens = mem.Opens();
    mem.ClearReads();
    const uint32_t a = reader->QueueFileByName("mem:twice.bin", 0, nullptr, nullptr);
    const uint32_t b = reader->QueueFileByName("mem:twice.bin", 6, nullptr, nullptr);
    ASSERT_TRUE(a && b);
    const auto blocks = Drain(reader);
    EXPECT_EQ(mem.Opens() - opens, 1);
    EXPECT_EQ(Join(blocks, a), data);
    EXPECT_EQ(Join(blocks, b), std::vector<uint8_t>(data.begin() + 6, data.end()));
    // Reads ask for the read size at multiples of 4: offset 6 is read from 4 and 2 bytes skipped.
    const auto reads = mem.Reads();
    std::vector<uint64_t> offsets;
    for (const auto& r : reads) {
        offsets.push_back(r.offset);
        // The full read size is asked for even at the end of the file, where only 952 of the 3000
        // bytes are left.
        EXPECT_EQ(r.count, 2048u);
    }
    // The first pass reads at 0 and 2048. The second starts at 4 instead of 6 and goes on from
    // there, at 4 + 2048 = 2052.
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 2048, 4, 2052}));
    reader->Destroy();
    mem.Remove("twice.bin");
}

TEST_F(Streams, HeldBlocksStallTheStreamAndGivingOneBackResumes)
{
    MemoryDriver& mem = Memory();
    const auto data = Pattern(100000, 15);
    mem.Put("long.bin", data);
    // Odd block sizes leave unparsed tails at every wrap of the ring.
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, &Blocks1000, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->QueueFileByName("mem:long.bin", 0, nullptr, nullptr), 0u);
    // The file is far larger than the buffer and nobody takes blocks, so the stream must run out
    // of room and stop.
    ASSERT_TRUE(WaitUntil([&] { return reader->GetStreamState() == Stream::kStalled; }));
    std::vector<StreamBlock*> held;
    while (StreamBlock* b = reader->AcquireBlock())
        held.push_back(b);
    ASSERT_GT(held.size(), 10u);
    // The blocks held at one time must fit into the buffer, which allows at most 16 of 1000 bytes.
    EXPECT_LT(held.size() * 1000, sizeof mBuffer);
    EXPECT_EQ(reader->AcquireBlock(), nullptr);
    // Taking a block frees nothing; only giving it back does.
    EXPECT_EQ(reader->GetStreamState(), Stream::kStalled);

    std::vector<uint8_t> joined;
    // Copied while the blocks are still held, since their memory may be overwritten after the
    // release.
    for (StreamBlock* b : held)
        joined.insert(joined.end(), b->data, b->data + b->size);
    // Giving back the oldest blocks makes room: reading goes on and more blocks arrive.
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(reader->ReleaseBlock(held[i]));
    EXPECT_FALSE(reader->ReleaseBlock(held[0])); // not taken any more
    // The new block depends on a read on the device thread, so it is polled for and not expected
    // at once.
    ASSERT_TRUE(WaitUntil([&] {
        StreamBlock* b = reader->AcquireBlock();
        if (!b)
            return false;
        held.push_back(b);
        return true;
    }));
    joined.insert(joined.end(), held.back()->data, held.back()->data + held.back()->size);
    // The first three are already back. The rest includes the block that has just arrived, whose
    // bytes were added to the joined data beforehand.
    for (size_t i = 3; i < held.size(); ++i)
        ASSERT_TRUE(reader->ReleaseBlock(held[i]));
    for (const auto& b : Drain(reader))
        joined.insert(joined.end(), b.data.begin(), b.data.end());
    // Any byte lost, repeated or moved where the ring wraps would show here, as the pieces were
    // joined in the order of the file.
    EXPECT_EQ(joined, data);
    reader->Destroy();
    mem.Remove("long.bin");
}

TEST_F(Streams, CancellingTheFileBeingReadGivesBackItsBlocksAndGoesOn)
{
    MemoryDriver& mem = Memory();
    mem.Put("first.bin", Pattern(60000, 16));
    const auto second = Pattern(5000, 17);
    mem.Put("second.bin", second);
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    const uint32_t first = reader->QueueFileByName("mem:first.bin", 0, nullptr, nullptr);
    const uint32_t next = reader->QueueFileByName("mem:second.bin", 0, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return reader->GetStreamState() == Stream::kStalled; }));
    // Taken before the cancel, to separate the block that the reader holds from those still
    // waiting in the buffer. The cancel drops the waiting ones but may not pull this one away.
    StreamBlock* taken = reader->AcquireBlock();
    ASSERT_NE(taken, nullptr);
    EXPECT_GT(reader->GetFileBuffered(first), 0u);
    EXPECT_EQ(reader->GetFileState(first), Stream::kSlotReading);
    EXPECT_EQ(reader->GetFileState(next), Stream::kSlotQueued);

    EXPECT_TRUE(reader->Cancel(first));
    EXPECT_EQ(reader->GetFileBuffered(first), 0u);
    // The total drops to 0 as well, although one block is still out: a taken block does not count
    // as buffered.
    EXPECT_EQ(reader->GetBuffered(), 0u);
    // The taken block stays the reader's until it gives it back.
    EXPECT_EQ(taken->state, StreamBlock::kTaken);
    EXPECT_TRUE(reader->ReleaseBlock(taken));
    const auto blocks = Drain(reader);
    EXPECT_EQ(Join(blocks, first).size(), 0u);
    // All blocks that arrive after the cancel belong to the second file, and it comes through
    // whole, from its first byte.
    EXPECT_EQ(Join(blocks), second);
    EXPECT_EQ(reader->GetFileState(first), 0); // freed once consumed: the id is stale
    EXPECT_FALSE(reader->Cancel(first));
    reader->Destroy();
    mem.Remove("first.bin");
    mem.Remove("second.bin");
}

TEST_F(Streams, ParserEntriesSendBlocksToTheirReaders)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < 300; ++i) {
        // Every third record is a B, which makes 100 of them against 200 As. Lengths run from 0 to
        // 49, so some records are only the two header bytes and still have to arrive as blocks.
        const uint8_t tag = (i % 3 == 0) ? 'B' : 'A';
        const uint8_t length = uint8_t(i % 50);
        data.push_back(tag);
        data.push_back(length);
        for (int k = 0; k < length; ++k)
            data.push_back(uint8_t(i));
    }
    Write("tagged.bin", data);
    StreamReader* one = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, &TaggedRecords, nullptr);
    ASSERT_NE(one, nullptr);
    StreamReader* two = one->AddReader();
    ASSERT_NE(two, nullptr);
    // Readers are numbered from 1, the one returned by Create being the first. AddParser takes
    // this number to say who gets the blocks.
    EXPECT_EQ(two->GetIndex(), 2);
    // The second argument reaches TaggedRecords as its tag. The two entries use the same function
    // and differ only in that value.
    ASSERT_TRUE(one->AddParser(1, 'A', 0));
    ASSERT_TRUE(one->AddParser(2, 'B', 0));
    ASSERT_NE(one->QueueFileByName("tagged.bin", 0, nullptr, nullptr), 0u);
    std::vector<Got> a, b;
    ASSERT_TRUE(WaitUntil([&] {
        while (StreamBlock* x = one->AcquireBlock()) {
            a.push_back({x->fileId, std::vector<uint8_t>(x->data, x->data + x->size), 0});
            one->ReleaseBlock(x);
        }
        while (StreamBlock* x = two->AcquireBlock()) {
            b.push_back({x->fileId, std::vector<uint8_t>(x->data, x->data + x->size), 0});
            two->ReleaseBlock(x);
        }
        // Both readers have to be asked, since one can be finished while blocks for the other are
        // still waiting.
        return one->IsIdle() && two->IsIdle();
    }));
    ASSERT_EQ(a.size(), 200u);
    ASSERT_EQ(b.size(), 100u);
    for (const auto& x : a)
        EXPECT_EQ(x.data[0], 'A');
    for (const auto& x : b)
        EXPECT_EQ(x.data[0], 'B');
    // The second B is record i = 3, with length 3, so its block has 2 + 3 = 5 bytes.
    EXPECT_EQ(b[1].data.size(), 2u + 3 % 50);
    one->Destroy();
}

TEST_F(Streams, SlotsRunOutAndStaleIdsReadZero)
{
    MemoryDriver& mem = Memory();
    mem.Put("gate.bin", Pattern(100, 18));
    StreamReader* reader = Stream::Create(2, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    mem.CloseGate("gate.bin");
    const uint32_t a = reader->QueueFileByName("mem:gate.bin", 0, nullptr, nullptr);
    const uint32_t b = reader->QueueFileByName("mem:gate.bin", 0, nullptr, nullptr);
    // From here on the first file is being read and the second waits, so both slots are in use
    // however fast the threads run.
    mem.WaitUntilHeldAtGate();
    EXPECT_EQ(reader->QueueFileByName("mem:gate.bin", 0, nullptr, nullptr), 0u);
    // Memory needs a slot just as a file does, so it is refused too, with the id 0.
    EXPECT_EQ(reader->QueueMemory(mBuffer, 1, nullptr, nullptr), 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(reader->Cancel(b)); // queued: freed at once
    EXPECT_EQ(reader->GetFileState(b), 0);
    const uint32_t c = reader->QueueFileByName("mem:gate.bin", 0, nullptr, nullptr);
    // The low eight bits of an id name the slot and the rest tells its successive uses apart. That
    // is why the old id b finds nothing, although its slot is busy again.
    EXPECT_EQ(c & 0xFF, b & 0xFF); // the same slot, a new id
    EXPECT_NE(c, b);
    EXPECT_EQ(reader->GetFileBuffered(b), 0u);
    mem.OpenGate();
    const auto blocks = Drain(reader);
    EXPECT_EQ(Join(blocks, a).size(), 100u);
    EXPECT_EQ(Join(blocks, c).size(), 100u);
    EXPECT_EQ(reader->GetFileState(12345u), 0);
    reader->Destroy();
    mem.Remove("gate.bin");
}

TEST_F(Streams, BelowTheLowWaterMarkReadsGoFirst)
{
    MemoryDriver& mem = Memory();
    mem.Put("gate.bin", {1});
    mem.Put("other.bin", Pattern(64, 19));
    mem.Put("streamed.bin", Pattern(3000, 20));
    File* gate = OpenWait("mem:gate.bin");
    File* other = OpenWait("mem:other.bin");
    ASSERT_TRUE(gate && other);
    StreamReader* reader = Stream::Create(2, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);

    // Hold the device, then line up the stream's open (normal priority) and another read.
    mem.CloseGate("gate.bin");
    AsyncRequest hold, competing;
    uint8_t sink[64];
    hold.Read(gate, sink, 0, 1, nullptr, nullptr, 0);
    mem.WaitUntilHeldAtGate();
    // The expected list below still begins with gate.bin, so the held read is noted when it gets
    // past the gate, after this call.
    mem.ClearReads();
    ASSERT_NE(reader->QueueFileByName("mem:streamed.bin", 0, nullptr, nullptr), 0u);
    competing.Read(other, sink, 0, 64, nullptr, nullptr, 0);
    // The stream has nothing buffered: a low-water mark above that makes it urgent, and its
    // waiting request overtakes.
    reader->SetLowWater(100000);
    mem.OpenGate();
    EXPECT_EQ(competing.WaitForStatus(), 1);
    const auto blocks = Drain(reader);
    EXPECT_EQ(Join(blocks).size(), 3000u);
    const auto reads = mem.Reads();
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[0].name, "gate.bin");
    // Being queued first is not enough for this. Only the stream's open stands ahead of the
    // competing read; its first read is made after that open and, at equal priority, would come
    // behind other.bin.
    EXPECT_EQ(reads[1].name, "streamed.bin");
    reader->Destroy();
    CloseWait(gate);
    CloseWait(other);
}

TEST(StreamCreate, RefusesBuffersTooSmallForTheReadSize)
{
    alignas(16) static uint8_t buffer[8192];
    EXPECT_EQ(Stream::Create(4, buffer, sizeof buffer, 4096, nullptr, nullptr), nullptr);
    EXPECT_EQ(Stream::Create(0, buffer, sizeof buffer, 2048, nullptr, nullptr), nullptr);
    EXPECT_EQ(Stream::Create(4, nullptr, sizeof buffer, 2048, nullptr, nullptr), nullptr);
    // The same buffer with half the read size is accepted, so the first refusal is about 8192
    // bytes being too few for reads of 4096. The other two refusals are for zero slots and a null
    // buffer.
    StreamReader* r = Stream::Create(4, buffer, sizeof buffer, 2048, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    r->Destroy();
}

TEST_F(Streams, AFileOfTheCallersStaysOpenAndOwnedFilesAreClosed)
{
    MemoryDriver& mem = Memory();
    const auto mine = Pattern(3000, 21);
    const auto named = Pattern(2500, 22);
    mem.Put("mine.bin", mine);
    mem.Put("named.bin", named);
    File* file = OpenWait("mem:mine.bin");
    ASSERT_NE(file, nullptr);
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    const int closes = mem.Closes();
    // Passing an open file leaves its ownership with the caller. The queue call by name below
    // makes the stream open a file itself, and that one it also has to close.
    const uint32_t a = reader->QueueFile(nullptr, file, 0, nullptr, nullptr);
    const uint32_t b = reader->QueueFileByName("mem:named.bin", 0, nullptr, nullptr);
    const uint32_t c = reader->QueueFile("again", file, 1000, nullptr, nullptr);
    ASSERT_TRUE(a && b && c);
    const auto blocks = Drain(reader);
    EXPECT_EQ(Join(blocks, a), mine);
    EXPECT_EQ(Join(blocks, b), named);
    EXPECT_EQ(Join(blocks, c), std::vector<uint8_t>(mine.begin() + 1000, mine.end()));
    EXPECT_EQ(mem.Closes() - closes, 1); // the stream's own file, before it took the caller's again
    reader->Destroy();
    // The stream's current file is the caller's at this point, so Destroy has nothing of its own
    // to close.
    EXPECT_EQ(mem.Closes() - closes, 1);
    EXPECT_EQ(ReadAll(file), mine); // still open
    CloseWait(file);

    // Destroy closes a file the stream opened itself.
    reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader->QueueFileByName("mem:named.bin", 0, nullptr, nullptr), 0u);
    Drain(reader);
    // Noted after the stream has been drained. The one close that follows shows that a consumed
    // file stays open until Destroy, or until another file takes its place.
    const int before = mem.Closes();
    reader->Destroy();
    EXPECT_EQ(mem.Closes() - before, 1);
    mem.Remove("mine.bin");
    mem.Remove("named.bin");
}

TEST_F(Streams, DestroyWaitsForTheReadInFlight)
{
    MemoryDriver& mem = Memory();
    mem.Put("slow.bin", Pattern(50000, 23));
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    mem.CloseGate("slow.bin");
    const uint32_t id = reader->QueueFileByName("mem:slow.bin", 0, nullptr, nullptr);
    ASSERT_NE(id, 0u);
    mem.WaitUntilHeldAtGate();
    const int closes = mem.Closes();
    std::atomic<bool> destroyed{false};
    // Destroy blocks until the held read is done, and the gate is opened by this thread. Calling
    // it here directly would leave both waiting for ever. The flag is atomic because the two
    // threads share it.
    std::thread destroyer([&] {
        reader->Destroy();
        destroyed = true;
    });
    // Destroy cannot finish while the read is held; once it completes the owned file is closed.
    EXPECT_FALSE(destroyed.load());
    mem.OpenGate();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    // Counting starts while the read is held, so the single close falls into the time of Destroy.
    EXPECT_EQ(mem.Closes() - closes, 1);
    mem.Remove("slow.bin");
}

namespace {
// Blocks of 1000 bytes; a block whose first byte is 0xEE is the file's last.
int Blocks1000EndAtEE(const uint8_t* data, uint64_t available, uint32_t, void*, uintptr_t, uintptr_t, uint64_t* size)
{
    // Tested before data[0] is looked at, so the end mark counts only at the start of a complete
    // block.
    if (available < 1000)
        return 0;
    *size = 1000;
    return data[0] == 0xEE ? kParserLastBlock : 1;
}
} // namespace

TEST_F(Streams, AParserAnsweringLastBlockEndsThatFilesReadAtTheBlock)
{
    auto data = Pattern(6000, 21);
    // Clears the first byte of each block, so that a 0xEE from the pattern cannot end the file by
    // chance.
    for (int i = 0; i < 6; ++i)
        data[size_t(i) * 1000] = 0;
    data[2000] = 0xEE; // the third block ends the file; three more blocks follow in it
    Write("ends.bin", data);
    const auto after = Pattern(2500, 22);
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    const uint32_t f = reader->QueueFileByName("ends.bin", 0, &Blocks1000EndAtEE, nullptr);
    const uint32_t m = reader->QueueMemory(data.data(), data.size(), &Blocks1000EndAtEE, nullptr);
    // Parsers given with the queue call apply to that source alone; the reader itself was created
    // without one. These 2500 bytes are not a multiple of 1000, and the check below wants all of
    // them, so the last 500 must arrive although Blocks1000 answers 0 for them.
    const uint32_t next = reader->QueueMemory(after.data(), after.size(), &Blocks1000, nullptr);
    ASSERT_TRUE(f && m && next);
    const auto blocks = Drain(reader);
    // The block with the mark is still delivered, hence 3000 bytes and not 2000. Two reads of 2048
    // are needed to complete it, so 1096 bytes beyond it have been read by then and must be
    // dropped.
    EXPECT_EQ(Join(blocks, f), std::vector<uint8_t>(data.begin(), data.begin() + 3000));
    EXPECT_EQ(Join(blocks, m), std::vector<uint8_t>(data.begin(), data.begin() + 3000));
    EXPECT_EQ(Join(blocks, next), after) << "the file after it is read whole";
    EXPECT_EQ(reader->GetStreamState(), Stream::kIdle);
    reader->Destroy();
}

// On a stepped sound clock a look at the stream waits for the reads in flight: the reader finds
// all the stream could read (here the whole file) however slow the device, and after the global
// settle no stream has a read in flight.
TEST_F(Streams, OnASteppedSoundClockAReaderFindsWhatTheReadsInFlightBring)
{
    MemoryDriver& mem = Memory();
    mem.Put("stepped.bin", Pattern(6000, 31));
    StreamReader* reader = Stream::Create(4, mBuffer, sizeof mBuffer, 2048, &Blocks1000, nullptr);
    ASSERT_NE(reader, nullptr);
    host::SetSoundClockStepped(true);
    mem.CloseGate("stepped.bin");
    const uint32_t id = reader->QueueFileByName("mem:stepped.bin", 0, nullptr, nullptr);
    ASSERT_NE(id, 0u);
    mem.WaitUntilHeldAtGate();
    // GetBuffered below waits for the held read, so another thread has to open the gate. The pause
    // makes it likely that the call is already waiting by then.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mem.OpenGate();
    });
    // One call has to see the reads through to the end of the file: 2048 + 2048 + 1904 = 6000.
    // Returning after the first would give a smaller number.
    EXPECT_EQ(reader->GetBuffered(), 6000u);
    opener.join();
    int blocks = 0;
    while (StreamBlock* b = reader->AcquireBlock()) {
        ++blocks;
        EXPECT_TRUE(reader->ReleaseBlock(b));
    }
    EXPECT_EQ(blocks, 6);
    SettleStreamsForSteppedClock();
    EXPECT_TRUE(reader->IsIdle());
    // The setting is global and would make the streams of later tests wait in the same way.
    host::SetSoundClockStepped(false);
    reader->Destroy();
    mem.Remove("stepped.bin");
}
