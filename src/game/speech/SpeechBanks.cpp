/*
 * Reads the speech files into memory and turns them into registered banks. Load reads the bank
 * archive in one call and starts four asynchronous reads; OnRead moves each finished file's bit
 * from mPending to mBits, and once all four bits are set it calls Register. Register builds the
 * bank table, then hands the data to the sound-event interface, the scheduler and finally the
 * queues, in that order. After that, a scheduler handle leads to a bank, and the bank's offsets
 * lead into the memory blocks.
 */
#include "game/speech/SpeechBanks.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/speech/SpeechQueues.h"
#include "packages/audiolibs/speech/SpeechSched.h"
#include "packages/dresk/Dresk.h"
#include "packages/zt/filesys/BigView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Speech {
namespace {

constexpr uint32_t kSchedulerSeed = 0x53504348u;
constexpr int32_t kBytesPerSecond = 32000;

void* SchedAllocate(size_t n) { return std::malloc(n); }
void SchedFree(void* p) { std::free(p); }

uint32_t ReadU32(const uint8_t* p)
{
    // Assembled byte by byte, so the pointer needs no alignment and the result does not depend on
    // the host's byte order: 01 02 00 00 gives 0x0201, or 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Entry i of an archive held whole in memory, checked against its bytes.
bool EntryOf(const std::vector<uint8_t>& archive, uint32_t i, uint32_t* offset, uint32_t* size, std::string* name)
{
    const zt::core::BigView view(archive.data(), archive.size());
    uint64_t o = 0, s = 0;
    const char* n = view.FindEntry(i, &o, &s);
    // The size is compared with what remains after the offset, because o + s could wrap. The test
    // on o must come first, or the subtraction itself would wrap. In a 100-byte archive, offset 90
    // with size 20 is refused, as 20 > 10.
    if (!n || o > archive.size() || s > archive.size() - o)
        return false;
    *offset = uint32_t(o);
    *size = uint32_t(s);
    if (name) {
        char text[64];
        view.GetEntryName(i, text, sizeof text);
        *name = text;
    }
    return true;
}

} // namespace

SpeechFileNames SpeechFileNames::Defaults()
{
    return {"sound\\speech\\copspeech.evt", "sound\\speech\\copspeech.drk", "sound\\speech\\copspeech.hdr",
            "sound\\speech\\copspeech.sth", "sound\\speech\\copspeech.big"};
}

SpeechBanks::SpeechBanks(SpeechEventQueues& queues) : mQueues(queues), mBuilder(queues, 0) {}

SpeechBanks::~SpeechBanks()
{
    // Reads still in flight land in the blocks: they finish first.
    if (mPending)
        bWaitForReads(nullptr);
    // The builder is a member and dies with this object, so the queues must let go of it first. A
    // different builder installed since then is left alone.
    if (mRegistered && mQueues.SentenceBuilder() == &mBuilder)
        mQueues.SetSentenceBuilder(nullptr);
    // Tracked apart from mRegistered, because Register can fail after the DRESK block was
    // accepted. The block must still be withdrawn before its vector is freed.
    if (mDreskRegistered)
        Dresk::UnregisterData(mDresk.data());
}

void SpeechBanks::StartRead(const std::string& path, std::vector<uint8_t>& block, Read& read)
{
    const int size = bFileSize(path.c_str());
    if (size < 1)
        return; // the module never reaches the loaded state
    bFile* file = bOpen(path.c_str(), BFILE_READ);
    if (!file)
        return;
    // The read writes straight into this storage, so the vector must not be resized until the read
    // has finished.
    block.assign(size_t(size), 0);
    // Marked pending before the read is issued, so a completion clears a bit that is already set,
    // however early it comes.
    mPending |= read.bit;
    file->ReadAsync(block.data(), size, &SpeechBanks::OnRead, &read);
    bClose(file);
}

void SpeechBanks::Load(const SpeechFileNames& names, int channel)
{
    if (mStarted)
        return;
    mStarted = true;
    mChannel = channel;
    mArchiveName = names.archive;
    // The bank archive: its directory locates every bank's sample data.
    int size = 0;
    // The archive has no bit among the four files, so a missing one does not hold registration
    // back. Its banks then keep data size 0 and FindSampleData answers false for them.
    if (void* whole = bGetFile(names.archive.c_str(), &size, 0)) {
        const uint8_t* bytes = static_cast<const uint8_t*>(whole);
        mArchive.assign(bytes, bytes + (size > 0 ? size : 0));
        bFree(whole);
    }
    // These records are the callbacks' user data, so they live in the object rather than on the
    // stack and are filled in before any read starts.
    mReads[0] = {this, kEventsLoaded};
    mReads[1] = {this, kHdrLoaded};
    mReads[2] = {this, kDreskLoaded};
    mReads[3] = {this, kSthLoaded};
    StartRead(names.events, mEvents, mReads[0]);
    StartRead(names.hdr, mHdr, mReads[1]);
    StartRead(names.dresk, mDresk, mReads[2]);
    StartRead(names.sth, mSth, mReads[3]);
}

void SpeechBanks::OnRead(void* userData)
{
    Read* read = static_cast<Read*>(userData);
    SpeechBanks* self = read->owner;
    self->mPending &= ~read->bit;
    self->mBits |= read->bit;
    // The bits add up to 0x3C0 when complete. Events and hdr alone give 0x180, so completions in
    // any order work and the last one registers.
    if (self->Loaded())
        self->Register();
}

bool SpeechBanks::BuildBankTable()
{
    const zt::core::BigView hdr(mHdr.data(), mHdr.size());
    const uint32_t count = hdr.GetEntryCount();
    const zt::core::BigView sth(mSth.data(), mSth.size());
    const zt::core::BigView archive(mArchive.data(), mArchive.size());
    mBanks.clear();
    for (uint32_t i = 0; i < count; ++i) {
        Bank b;
        std::string name;
        if (!EntryOf(mHdr, i, &b.hdrOffset, &b.hdrSize, &name)) {
            mError = "a bank header lies outside the hdr data";
            return false;
        }
        // The same index i links the hdr and sth entries. A bank without a usable sample table
        // keeps size 0 and stays in the list, whereas a bad hdr entry above fails the whole table.
        if (i < sth.GetEntryCount() && !EntryOf(mSth, i, &b.sthOffset, &b.sthSize, nullptr))
            b.sthOffset = b.sthSize = 0;
        // Swaps the last three characters, so "abc.hdr" looks up "abc.dat". A name shorter than
        // three characters is used unchanged.
        b.dataName = name.size() >= 3 ? name.substr(0, name.size() - 3) + "dat" : name;
        if (b.dataName.size() > 47)
            b.dataName.resize(47);
        uint64_t o = 0, s = 0;
        if (archive.FindEntry(b.dataName.c_str(), &o, &s) && o <= mArchive.size() && s <= mArchive.size() - o) {
            b.dataOffset = o;
            b.dataSize = s;
        }
        mBanks.push_back(b);
    }
    return true;
}

bool SpeechBanks::Register()
{
    if (mRegistered)
        return true;
    // Until the sound-event interface runs, registration waits (and is tried again).
    if (mFailed || !Loaded() || !Dresk::IsInitialised())
        return false;
    // Set ahead of the work so that each early return below leaves it set; the successful end
    // clears it again.
    mFailed = true; // whatever is refused below stays refused
    if (!BuildBankTable())
        return false;
    if (Dresk::RegisterData(mDresk.data(), mDresk.size()) != 0) {
        mError = "the DRESK data was refused";
        return false;
    }
    mDreskRegistered = true;
    SpeechSched::SetAllocFunctions(&SchedAllocate, &SchedFree);
    if (SpeechSched::Init(&SpeechSchedBuilder::OnPart, kSchedulerSeed, kBytesPerSecond) != 1) {
        mError = "the speech scheduler did not start";
        return false;
    }
    const int count = BankCount();
    // Rounds the byte size up to 8-byte words and adds one: 20 bytes give 27 / 8 = 3, plus 1, so 4
    // words. The uint64_t elements align the storage for the table entries, and the extra word
    // keeps it non-empty.
    mTable.assign((SpeechSched::GetTableMemSize(count) + 7) / 8 + 1, 0);
    SpeechSched::InitTable(count, reinterpret_cast<SpeechSched::TableEntry*>(mTable.data()));
    mBuilder.ClearSampleData();
    for (Bank& b : mBanks) {
        // A refused phrase set does not stop registration: its bank keeps a negative handle, which
        // BankByHandle does not match.
        b.handle = SpeechSched::AddRequest(mHdr.data() + b.hdrOffset, b.hdrSize);
        if (b.handle >= 0)
            mBuilder.SetSampleData(b.handle, uint32_t(b.dataSize));
    }
    if (SpeechSched::LoadHeader(mEvents.data(), mEvents.size(), mChannel) != 1) {
        mError = "the events bank was refused";
        return false;
    }
    mBuilder.SetChannel(mChannel);
    mBuilder.BindMessages();
    // Installed last, once the banks, the scheduler and the channel are set up, so no failure path
    // above leaves the queues pointing at the builder.
    mQueues.SetSentenceBuilder(&mBuilder);
    mRegistered = true;
    mFailed = false;
    return true;
}

int SpeechBanks::BankByHandle(int32_t handle) const
{
    for (int i = 0; i < BankCount(); ++i)
        if (mBanks[size_t(i)].handle == handle && handle >= 0)
            return i;
    return -1;
}

int SpeechBanks::SampleIndex(int bank, uint32_t key) const
{
    const Bank* b = BankAt(bank);
    if (!b || b->sthSize < 4)
        return -1;
    const uint8_t* t = mSth.data() + b->sthOffset;
    const uint32_t n = ReadU32(t);
    // The count stored in the data is not enough: the loop also stops where the entry ends. With
    // sthSize 12 and a count of 5, i = 1 needs 12 bytes and passes, i = 2 needs 16 and ends the
    // search.
    for (uint32_t i = 0; i < n && 4u + 4u * (i + 1) <= b->sthSize; ++i)
        if (ReadU32(t + 4 + 4 * i) == key)
            return int(i);
    return -1;
}

bool SpeechBanks::FindSampleData(uint32_t handle, uint64_t* position) const
{
    // A handle of 0xFFFFFFFF becomes -1 here and finds no bank. On a false return *position is
    // left untouched.
    const int i = BankByHandle(int32_t(handle));
    if (i < 0 || mBanks[size_t(i)].dataSize == 0)
        return false;
    if (position)
        *position = mBanks[size_t(i)].dataOffset;
    return true;
}

} // namespace Speech
