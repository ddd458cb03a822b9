/*
 * Builds, seals, checks and applies the save image, and owns the buffers and header that go with
 * it. For a save, PrepareSave allocates, SaveAll fills the image and digests it, and the header is
 * made from the resulting root size. For a load, the buffers must already hold the stored bytes
 * when ApplyLoadedImage checks the header and lets LoadAll hand the blocks to the savables. Both
 * walks go through the global savable list in the same order, so registration order is part of the
 * format. Load failures are gathered in g_memcardLoadFailed, which Reset clears.
 */
#include "game/data/save/MemcardSaveGame.h"

#include "game/engine/joylog/Joylog.h"

#include "game/core/string/bStringHash.h"
#include "game/data/save/MemcardEntry.h"
#include "game/data/save/MemcardSavable.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/save/SaveDigest.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Qv::Memcard {

bool g_memcardLoadFailed = false;

static_assert(bStringHashConst("MEMCARD_ROOT") == kRootTag);
// AlignInImage measures distances back from the image's end, so its results are multiples of 16
// from the start only while the size is one too.
static_assert(kSaveDataSize % 16 == 0);

namespace {

BlockingFrameHook gBlockingFrame = &ServiceBlockingFrame;
KeepDataQuery gKeepData = nullptr;
MemcardSaveGame::LocalizedText gLocalizedText = nullptr;

// Whether or not a journal runs: a capture is a live run and services the frames a plain run does
// (its sound, frames and everything after them are the plain run's), and a replay builds the same
// save image at the same moment (the save manager skips only the package's call), so it services
// them too and stays in step with the capture.
void BlockingFrame()
{
    if (gBlockingFrame != nullptr)
        gBlockingFrame();
}

bool KeepData() { return gKeepData != nullptr && gKeepData(); }

// Writes byte by byte, so the stored order does not depend on the host and the address needs no
// alignment.
void PutLe32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

uint32_t GetLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void Trace(const char* text) { host::DebugOutput(text); }

} // namespace

void SetBlockingFrameHook(BlockingFrameHook hook) { gBlockingFrame = hook; }
void ResetBlockingFrameHook() { gBlockingFrame = &ServiceBlockingFrame; }
void SetKeepDataQuery(KeepDataQuery query) { gKeepData = query; }
void MemcardSaveGame::SetLocalizedTextHook(LocalizedText hook) { gLocalizedText = hook; }

// ---- IMemcardFile ----

void IMemcardFile::SortEntries(std::vector<MemcardEntry*>& entries) const
{
    // A positive comparison puts the later date first; entries with equal dates keep the order
    // they came in.
    std::stable_sort(entries.begin(), entries.end(), [](const MemcardEntry* a, const MemcardEntry* b) {
        return CompareSaveDates(a->date, b->date) > 0;
    });
}

// ---- MemcardSavableImpl ----

int64_t MemcardSavableImpl::SaveAll(uint8_t* image) const
{
    BlockingFrame();
    if (image == nullptr)
        return -1;
    uint8_t* const end = image + kSaveDataSize;
    // Runs before any block is written, because these hooks may move game state into the data that
    // the savables are about to store.
    for (IMemcardNotifiable* notifiable : GetNotifiableList())
        notifiable->BeforeSave();

    const std::vector<IMemcardSavable*>& savables = GetSavableList();
    PutLe32(image + kSavableCountOffset, uint32_t(savables.size()));
    std::memset(image + kSavableCountOffset + 4, 0, kRootHeaderOffset - kSavableCountOffset - 4);
    uint8_t* root = image + kRootHeaderOffset;
    std::memset(root, 0, kBlockHeaderSize);
    PutLe32(root, kRootTag);
    root[8] = 1;

    uint8_t* cursor = image + kFirstBlockOffset;
    for (IMemcardSavable* savable : savables) {
        // The difference cannot be negative: the cursor starts inside the image, and each
        // savable's final cursor is checked against the end before it is taken over.
        if (size_t(end - cursor) < kBlockHeaderSize) {
            Trace("MEMCARD: the save image has no room for another block\n");
            return -1;
        }
        savable->cursor = cursor;
        savable->end = end;
        savable->blockStart = cursor;
        std::memset(cursor, 0, kBlockHeaderSize);
        PutLe32(cursor, savable->GetTag());
        cursor[8] = 1;
        // The first block's header covers offsets 460 to 471, so its data starts at 480 and the 8
        // bytes between are zeroed below.
        savable->cursor = AlignInImage(cursor + kBlockHeaderSize, end);
        std::memset(cursor + kBlockHeaderSize, 0, size_t(savable->cursor - cursor) - kBlockHeaderSize);
        // The cursor the savable leaves behind decides where the next block starts, so it is
        // checked even when Save reports success.
        if (!savable->Save(GetSavableArgument()) || savable->cursor < cursor + kBlockHeaderSize ||
            savable->cursor > end) {
            char line[96];
            std::snprintf(line, sizeof line, "MEMCARD: savable 0x%08X does not fit in the save image\n",
                          savable->GetTag());
            Trace(line);
            return -1;
        }
        // With a 20-byte payload in the first block, the chunk runs from 480 to 528 and the size
        // is 528 - 460 - 12 = 56. LoadAll adds the same 12 and 56 to reach the next header at 528.
        const uint32_t size = uint32_t(savable->cursor - cursor - kBlockHeaderSize);
        PutLe32(cursor + 4, size);
        savable->blockSize = size;
        cursor = savable->cursor;
    }
    // Counts from the first block, so it is 0 when no savable is registered.
    const uint32_t rootSize = uint32_t(cursor - root - kBlockHeaderSize);
    PutLe32(root + 4, rootSize);
    // A new writer leaves the unused bytes zero.
    std::memset(cursor, 0, size_t(end - cursor));

    BlockingFrame();
    // Must come last: a byte changed after this, from offset 16 on, would make IsDamaged reject
    // the image.
    ComputeSaveDigest(image + kSaveDigestSize, kSaveDataSize - kSaveDigestSize, image);
    BlockingFrame();
    return rootSize;
}

int MemcardSavableImpl::LoadAll(const uint8_t* image) const
{
    // ApplyLoadedImage services one frame in place of this one when a replay has no buffers, so
    // the two places must keep the same number of frames.
    BlockingFrame();
    if (image == nullptr)
        return 0;
    const uint8_t* const end = image + kSaveDataSize;
    const uint8_t* cursor = image + kFirstBlockOffset;
    int loaded = 0;
    // Blocks and savables are paired by position; no block is searched for by its tag.
    for (IMemcardSavable* savable : GetSavableList()) {
        if (size_t(end - cursor) < kBlockHeaderSize) {
            Trace("MEMCARD: a block header lies past the end of the save image\n");
            g_memcardLoadFailed = true;
            break;
        }
        const uint32_t tag = GetLe32(cursor);
        const uint32_t size = GetLe32(cursor + 4);
        // The test above guarantees room for the header, so the subtraction cannot wrap, and a
        // huge stored size is caught without overflowing an addition.
        if (size > size_t(end - cursor) - kBlockHeaderSize) {
            Trace("MEMCARD: a block reaches past the end of the save image\n");
            g_memcardLoadFailed = true;
            break;
        }
        // On another tag the block is skipped: the savable keeps its present data, the failure
        // flag stays as it was and the block still counts as visited.
        if (tag == savable->GetTag()) {
            // The savables read through their cursor only; they never write into the image.
            uint8_t* block = const_cast<uint8_t*>(cursor);
            savable->end = const_cast<uint8_t*>(end);
            savable->blockStart = block;
            savable->blockSize = size;
            savable->cursor = AlignInImage(block + kBlockHeaderSize, end);
            // A refused block does not end the walk, since the next position comes from the stored
            // size and not from the savable's cursor.
            if (!savable->Load(GetSavableArgument()))
                g_memcardLoadFailed = true;
        }
        cursor += kBlockHeaderSize + size;
        ++loaded;
    }
    for (IMemcardNotifiable* notifiable : GetNotifiableList())
        notifiable->AfterLoad();
    char line[64];
    std::snprintf(line, sizeof line, "MEMCARD: TOTAL SAVABLES LOADED %d \n", loaded);
    Trace(line);
    return loaded;
}

bool MemcardSavableImpl::IsDamaged(const uint8_t* image) const
{
    if (image == nullptr)
        return true;
    uint8_t digest[kSaveDigestSize];
    ComputeSaveDigest(image + kSaveDigestSize, kSaveDataSize - kSaveDigestSize, digest);
    if (std::memcmp(digest, image, kSaveDigestSize) != 0)
        return true;
    // LoadAll never reads the stored count, so an image written with a different number of
    // savables has to be turned away here.
    return GetLe32(image + kSavableCountOffset) != GetSavableList().size();
}

void MemcardSavableImpl::SetDefaults() const
{
    if (KeepData())
        return;
    for (IMemcardSavable* savable : GetSavableList())
        savable->SetDefaults(GetSavableArgument());
}

void MemcardSavableImpl::ResetData() const
{
    if (KeepData())
        return;
    for (IMemcardSavable* savable : GetSavableList())
        savable->ResetData(GetSavableArgument());
}

// ---- MemcardSaveGame ----

MemcardSaveGame::~MemcardSaveGame()
{
    FreeBuffers();
    FreeSaveInfo();
    FreeHeader();
}

// Drops any earlier buffers first, then leaves either both the image and the header buffer
// allocated and zeroed, or neither.
bool MemcardSaveGame::AllocateBuffer()
{
    FreeBuffers();
    mRaw = new (std::nothrow) uint8_t[kSaveDataSize + 15];
    if (mRaw == nullptr)
        return false;
    // The 15 spare bytes leave room to round up to a multiple of 16: an address ending in 8 moves
    // up by 8. mData points into mRaw, so only mRaw is ever deleted.
    mData = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mRaw) + 15) & ~uintptr_t(15));
    std::memset(mData, 0, kSaveDataSize);
    mHeaderBuffer = new (std::nothrow) uint8_t[kSaveHeaderSize]();
    if (mHeaderBuffer == nullptr) {
        FreeBuffers();
        return false;
    }
    return true;
}

// Clears each pointer after the delete, so calling it again does nothing. Pointers handed out by
// GetImage and GetHeaderBuffer are invalid afterwards.
void MemcardSaveGame::FreeBuffers()
{
    delete[] mHeaderBuffer;
    mHeaderBuffer = nullptr;
    delete[] mRaw;
    mRaw = nullptr;
    mData = nullptr;
}

void MemcardSaveGame::FreeHeader()
{
    delete mHeader;
    mHeader = nullptr;
}

// Needs both buffers from AllocateBuffer. The image is written first because its root size goes
// into the header, and an existing header object is replaced only once that has worked.
bool MemcardSaveGame::BuildHeader()
{
    if (mData == nullptr || mHeaderBuffer == nullptr)
        return false;
    const int64_t size = mSavables.SaveAll(mData);
    if (size < 0)
        return false;
    FreeHeader();
    mHeader = new (std::nothrow) MemcardSaveGameHeader;
    if (mHeader == nullptr)
        return false;
    mHeader->words[1] = uint32_t(size);
    mHeader->words[2] = kSaveHeaderVersion;
    mHeader->words[3] = uint32_t(mOwner != nullptr ? mOwner->GetGameVersion() : 0);
    // Word 0 and words 4 to 6 were never set, so they are stored as the zeros they start with.
    for (int i = 0; i < 7; ++i)
        PutLe32(mHeaderBuffer + 4 * i, mHeader->words[i]);
    return true;
}

bool MemcardSaveGame::PrepareSave()
{
    if (!AllocateBuffer())
        return false;
    // BuildHeader can fail after the buffers exist or after the old header is gone, so both are
    // released to leave nothing allocated.
    if (!BuildHeader()) {
        FreeBuffers();
        FreeHeader();
        return false;
    }
    CreateSaveInfo();
    return true;
}

// The save's memory is released before the notifiables hear of the end, so an AfterSave hook finds
// no image or header here.
bool MemcardSaveGame::OnSaveFinished()
{
    FreeBuffers();
    FreeSaveInfo();
    FreeHeader();
    for (IMemcardNotifiable* notifiable : GetNotifiableList())
        notifiable->AfterSave();
    savedMark = true;
    loadedMark2 = true;
    return true;
}

// Judges the header object, not the raw buffer, so the words must have been copied in first.
// Without an owner no game version can be accepted, and the header is refused.
bool MemcardSaveGame::CheckHeader() const
{
    if (mHeader == nullptr || mHeader->Version() != kSaveHeaderVersion) {
        Trace("WARNING MemcardCareer: Memcard Lib version has changed. file is out of date and is not being loaded!\n");
        return false;
    }
    if (mOwner == nullptr || !mOwner->IsGameVersionAccepted(int(mHeader->GameVersion()))) {
        Trace("WARNING MemcardCareer: The Game version changed so the memcard file is not being loaded!\n");
        return false;
    }
    return true;
}

void MemcardSaveGame::ApplyLoadedImage()
{
    if (mData == nullptr || mHeaderBuffer == nullptr) {
        // A replay loads no image (the journal gives the load's callbacks): it services the frame
        // the capture's apply of the image did, so the frames after it stay in step.
        if (Joylog::IsReplaying() && !skipApply)
            BlockingFrame();
        return;
    }
    FreeHeader();
    mHeader = new (std::nothrow) MemcardSaveGameHeader;
    if (mHeader == nullptr) {
        g_memcardLoadFailed = true;
        return;
    }
    // Word 0 is skipped and stays 0 whatever the stored header holds.
    for (int i = 1; i < 7; ++i)
        mHeader->words[i] = GetLe32(mHeaderBuffer + 4 * i);
    // The header object is filled by now, so GetHeaderObject can describe the save while the
    // game's data and the loaded marks stay untouched.
    if (skipApply)
        return;
    // Cleared before the check, so a refused header leaves both marks false even after an earlier
    // successful load.
    loadedMark1 = false;
    loadedMark2 = false;
    if (!CheckHeader()) {
        g_memcardLoadFailed = true;
        return;
    }
    mSavables.LoadAll(mData);
    // The marks tell that the walk ran, not that every block was taken; g_memcardLoadFailed
    // carries that.
    loadedMark1 = true;
    loadedMark2 = true;
}

// Also clears the saved mark and the failure flag, but keeps the name, the title and the loaded
// marks.
void MemcardSaveGame::Reset()
{
    FreeBuffers();
    FreeSaveInfo();
    FreeHeader();
    savedMark = false;
    g_memcardLoadFailed = false;
}

// AfterSave runs here as it does on success, so whatever a notifiable set up in BeforeSave can be
// undone. Unlike OnSaveFinished, it leaves the marks alone.
void MemcardSaveGame::OnOperationFailed()
{
    FreeBuffers();
    FreeSaveInfo();
    FreeHeader();
    for (IMemcardNotifiable* notifiable : GetNotifiableList())
        notifiable->AfterSave();
}

bool MemcardSaveGame::HasSizes(uint32_t headerSize, uint32_t dataSize) const
{
    return headerSize == kSaveHeaderSize && dataSize == kSaveDataSize;
}

bool MemcardSaveGame::VerifyImage(const uint8_t* image) const { return mSavables.IsDamaged(image); }

void MemcardSaveGame::SetName(const char* text)
{
    // Clearing all 32 bytes matters because strncpy adds no terminator when the text has 31
    // characters or more; longer names are cut there. A null text gives an empty name and title.
    std::memset(mName, 0, sizeof mName);
    if (text != nullptr)
        std::strncpy(mName, text, kMaxName);
    BuildTitle();
}

void MemcardSaveGame::BuildTitle()
{
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "%s", mName + GetNamePrefixLength());
    size_t i = 0;
    // Goes through unsigned char so that a byte above 127 is not sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; i < 31 && narrow[i] != 0; ++i)
        mTitle[i] = char16_t(static_cast<unsigned char>(narrow[i]));
    mTitle[i] = 0;
}

void MemcardSaveGame::BuildDescription()
{
    // The array has one unit more than the 22 the loop may copy, so clearing it keeps the text
    // terminated. Without a hook or a text the description is empty.
    std::memset(mDescription, 0, sizeof mDescription);
    const char16_t* text = gLocalizedText != nullptr ? gLocalizedText(kDescriptionKey) : nullptr;
    for (size_t i = 0; text != nullptr && i < kDescriptionLength && text[i] != 0; ++i)
        mDescription[i] = text[i];
}

// Copies the description as it stands now, so a later BuildDescription does not reach an existing
// save info.
void MemcardSaveGame::CreateSaveInfo()
{
    FreeSaveInfo();
    mSaveInfo = new (std::nothrow) PCSaveInfo;
    if (mSaveInfo != nullptr) {
        mSaveInfo->description = mDescription;
        mSaveInfo->description2 = mDescription;
    }
}

void MemcardSaveGame::FreeSaveInfo()
{
    delete mSaveInfo;
    mSaveInfo = nullptr;
}

void MemcardSaveGame::SortEntries(std::vector<MemcardEntry*>& entries) const
{
    // The comparison is by byte value, so in ASCII "Zoe" comes before "adam"; equal names keep the
    // order they came in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MemcardEntry* a, const MemcardEntry* b) { return std::strcmp(a->name, b->name) < 0; });
}

} // namespace Qv::Memcard
