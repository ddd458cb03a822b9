/*
 * Loads sound assets one file at a time and calls InitSFX on a requester once everything it asked
 * for is in. QueueAsset records the request in the pending list and gives each distinct key an
 * entry in a packed array; Update moves mCurrent along that array, starts a read, and on a later
 * call links the data according to its asset type. An entry's bytes live either in a reusable slot
 * of its category or in a block the entry owns. Entries shift when one is erased, so code that
 * waits or runs Update must look its entry up again by key. The sound-event files named in the
 * attribute database are read and registered on a separate path.
 */
#include "game/audio/AudioAssetManager.h"

#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/debug/bTicker.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/services/FileQueue.h"
#include "host/SoundClock.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/dresk/Dresk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

const char* const QvXUlmtManager::kFolders[kFolderCount] = {
    "sound\\",          "sound\\Engine\\",   "sound\\Engine\\MRV\\", "sound\\evt_sys\\", "sound\\FE\\",
    "sound\\Global\\",  "sound\\IG_Global\\", "sound\\NOS\\",        "sound\\PFData\\",  "sound\\Skids\\",
    "sound\\Speech\\",  "sound\\Turbo\\",    "sound\\Shifting\\",   "sound\\FXEdit\\",  "sound\\Splicer\\",
    "sound\\Blower\\",  "sound\\Damage\\",   "sound\\NIS\\",        "sound\\Moments\\",
};

namespace {

// The completion of the read in flight (the manager loads one file at a time).
uint32_t gAssetReadStamp = 0;

} // namespace

// The name's 16-bit hash as the sound-event data stores it (FNV-1a folded to 16 bits).
uint16_t QvXUlmtManager::EventNameHash(const char* name)
{
    // FNV-1a in 32 bits, then the upper half is folded into the lower by exclusive or. For "a" the
    // 32-bit hash is 0xE40C292C, and 0x292C ^ 0xE40C gives 0xCD20. Case matters, and a null name
    // is not allowed.
    uint32_t h = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        h = (h ^ *c) * 16777619u;
    return uint16_t(h ^ (h >> 16));
}

namespace {

uint16_t AssetEventNameHash(const char* name) { return QvXUlmtManager::EventNameHash(name); }

// The game's named sound-event handles, bound again whenever a stage's assets are all in.
struct AssetNamedEvent {
    uint16_t group;
    // Chooses BindMessage instead of BindEvent when the table is rebound.
    bool message;
    const char* name;
    // Starts empty and is filled by RebindNamedEvents. The table has static storage, so Dresk is
    // given the same handle address on every rebind.
    Dresk::Handle handle;
};
AssetNamedEvent gAssetNamedEvents[] = {
    {0x6cdc, false, "FX_NITROUS", {}},      {0x6cdc, false, "FX_PURGE", {}},
    {0x6cdc, false, "FX_SHIFTING_01", {}},  {0x6cdc, false, "FX_Camera", {}},
    {0x6cdc, false, "FX_UVES", {}},         {0x6cdc, false, "FX_Grind", {}},
    {0x6cdc, false, "FX_Helicopter", {}},   {0x6cdc, false, "FX_Radar", {}},
    {0x6cdc, false, "FX_Siren", {}},        {0x6cdc, false, "FX_Horn", {}},
    {0x6cdc, false, "FX_SCRAPE", {}},       {0x6cdc, false, "FX_MAIN_MEM", {}},
    {0x6cdc, false, "FX_WIND", {}},         {0x6cdc, false, "FX_WIND_Weather", {}},
    {0x6cdc, false, "noise_A", {}},         {0x6a16, true, "Sputter_Message", {}},
    {0x6a16, false, "CAR_SWTN", {}},        {0x6a16, false, "CAR_WHINE", {}},
    {0x6a16, false, "CAR_TRANNY", {}},      {0x6a16, false, "CAR_Sputter", {}},
    {0x6a16, false, "CAR_SputOutput", {}},  {0x6a16, false, "FX_BOG", {}},
    {0x6a16, false, "FX_REV", {}},          {0x6a16, false, "FX_Backfire", {}},
    {0x5dbd, false, "FX_BLOWER", {}},       {0x7686, false, "FX_SKID_NG", {}},
    {0x7686, false, "FX_ROLL", {}},         {0x7686, false, "FX_ROLL_TRANS", {}},
    {0x7686, false, "FX_BODY", {}},         {0x7686, false, "FX_Skid_Traffic", {}},
};

// Audio modules load where their file was read: the allocation callback hands the source back.
void* AssetModuleInPlace(void* source, uint32_t, uint32_t) { return source; }

// The {key, name} element of an attribute array (key 0 and "" when absent).
struct AssetStringKey {
    uint32_t key;
    const char* text;
};

// Reads one file name out of the sound system's attribute array. Every way of failing gives ""
// rather than null, so ReadEventFiles can test the first character without a null check. The
// returned text is not a copy; it belongs to the attribute data.
const char* EventFileName(int index)
{
    const Attrib::Collection* collection =
        Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    if (collection == nullptr)
        return "";
    Attrib::Instance instance(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute a = instance.Get(QvXUlmtManager::kEventFileArray);
    // The size test keeps the copy below from reading past an element of a smaller type. The cast
    // to unsigned also rejects a negative index: -1 becomes 4294967295, which is beyond any real
    // length.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(AssetStringKey) || uint32_t(index) >= a.GetLength())
        return "";
    const void* element = a.GetElementPointer(uint32_t(index));
    if (element == nullptr)
        return "";
    AssetStringKey pair;
    std::memcpy(&pair, element, sizeof(pair));
    return pair.text != nullptr ? pair.text : "";
}

bool SameRequester(const SndAssetRequest& r, const SndBase* requester) { return r.requester == requester; }

} // namespace

// ---- creation ----

void QvXUlmtManager::CreateInstance()
{
    // A second call keeps the existing manager, with its entries and slots, instead of replacing
    // it.
    if (gSoundGlobals.assetManager != nullptr)
        return;
    QvXUlmtManager* manager = new (std::nothrow) QvXUlmtManager();
    gSoundGlobals.assetManager = manager;
    // If the allocation failed, the queue that was installed before stays in place.
    if (manager != nullptr)
        SetSndAssetQueue(manager);
}

QvXUlmtManager* QvXUlmtManager::Get() { return gSoundGlobals.assetManager; }

void QvXUlmtManager::DestroyInstanceForTest()
{
    QvXUlmtManager* manager = gSoundGlobals.assetManager;
    if (manager == nullptr)
        return;
    // The queue is reset only while it still points at this manager; one installed since then is
    // left alone.
    if (&GetSndAssetQueue() == manager)
        SetSndAssetQueue(nullptr);
    // Cleared before the delete, so file completions delivered by the destructor's wait get null
    // from Get() and return without touching an object that is being torn down.
    gSoundGlobals.assetManager = nullptr;
    delete manager;
}

QvXUlmtManager::QvXUlmtManager() = default;

QvXUlmtManager::~QvXUlmtManager()
{
    // Let a read in flight land before its block goes.
    if (mReading || mEventReadsInFlight > 0)
        bWaitForReads(nullptr);
    CloseFile();
    mPending.clear();
    // Erasing from the back avoids shifting entries. This has to come before FreeAllSlots, because
    // EraseEntry zeroes the slot's block and needs that memory to be still allocated.
    while (mCount > 0) {
        ClearEntryContents(mEntries[mCount - 1]);
        EraseEntry(mCount - 1);
    }
    FreeAllSlots();
    for (void*& block : mEventData) {
        if (block != nullptr) {
            // The sound-event interface must let go of the block before its memory is freed.
            Dresk::UnregisterData(block);
            AudioMemBase::Free(block);
        }
        block = nullptr;
    }
}

// Joins a folder index and a file name; folder 3 with "a.bin" gives "sound\evt_sys\a.bin". A
// folder out of range leaves an empty string, which StartLoad reports as an unknown folder. A
// result longer than the buffer is cut to fit.
void QvXUlmtManager::BuildPath(char* out, size_t capacity, int folder, const char* name)
{
    if (capacity == 0)
        return;
    out[0] = 0;
    if (folder < 0 || folder >= kFolderCount)
        return;
    std::snprintf(out, capacity, "%s%s", kFolders[folder], name != nullptr ? name : "");
}

// ---- requests ----

int QvXUlmtManager::FindEntry(uint32_t key) const
{
    for (int i = 0; i < mCount; ++i)
        if (mEntries[i].nameKey == key)
            return i;
    return -1;
}

// Finds by file name an entry that is ready for use. The name goes through bStringHash, not
// EventNameHash, so it matches only requests whose nameKey was made with the same hash. The
// pointer is good only until an entry is erased, since that moves the ones behind it.
const QvXUlmtManager::Entry* QvXUlmtManager::FindLoaded(const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const uint32_t key = bStringHash(name);
    for (int i = 0; i < mCount; ++i)
        if (mEntries[i].nameKey == key && mEntries[i].loaded != 0)
            return &mEntries[i];
    return nullptr;
}

// An entry's own block takes precedence over its slot. The result is null for an entry with
// neither, as before its load has started, and a non-null result does not mean the bytes have
// arrived; that is what the loaded flag tells.
const uint8_t* QvXUlmtManager::EntryBytes(const Entry& entry)
{
    if (entry.data != nullptr)
        return static_cast<const uint8_t*>(entry.data);
    return entry.slot != nullptr ? static_cast<const uint8_t*>(entry.slot->block) : nullptr;
}

void QvXUlmtManager::RemoveRequestsOfRequester(const SndBase* requester)
{
    if (requester == nullptr)
        return;
    mPending.remove_if([requester](const PendingRef& p) { return SameRequester(p.request, requester); });
}

// Returns the entry's index, or -1 when refused, in which case all of the requester's other
// pending requests go as well. A key already present shares its entry and only gains a reference,
// so a file asked for by three objects is read once. A negative category means no slot: StartLoad
// then allocates a block of the file's size.
int32_t QvXUlmtManager::QueueAsset(const SndAssetRequest& request, int32_t category)
{
    int index = FindEntry(request.nameKey);
    if (index < 0) {
        // Every entry in use: the request is refused like one that finds no slot.
        if (mCount >= kMaxEntries) {
            ++mRefusedEntries;
            RemoveRequestsOfRequester(request.requester);
            return -1;
        }
        Slot* slot = nullptr;
        if (category >= 0) {
            slot = TakeSlot(category);
            if (slot == nullptr) {
                RemoveRequestsOfRequester(request.requester);
                return -1;
            }
            // Freeing the slot may have removed entries; the count is then smaller.
        }
        // The index is taken only now because TakeSlot can erase entries and so lower mCount.
        // Appending at the end also puts the entry past mCurrent, where Advance will reach it.
        index = mCount++;
        Entry& entry = mEntries[index];
        ResetEntry(entry);
        entry.bankIndex = request.bankIndex;
        entry.type = request.type;
        entry.nameKey = request.nameKey;
        entry.name = request.name != nullptr ? request.name : "";
        entry.folder = request.folder;
        entry.fromTop = request.fromTop;
        if (request.requester != nullptr)
            entry.references.push_back(request.requester);
        if (slot != nullptr) {
            entry.slot = slot;
            slot->entry = &entry;
        }
    } else if (request.requester != nullptr) {
        std::vector<SndBase*>& refs = mEntries[index].references;
        bool held = false;
        // The list holds each object at most once, even if it asks for the same asset repeatedly.
        for (SndBase* r : refs)
            held = held || r == request.requester;
        if (!held)
            refs.push_back(request.requester);
    }
    // Queued even when the asset is already loaded: the next Update finds it in and notifies the
    // requester by the same route as for a fresh load.
    mPending.push_back(PendingRef{request});
    return index;
}

// Detaches an object from the manager completely. Assets it used stay loaded, but an entry left
// with no references becomes one whose slot TakeSlot may reclaim.
void QvXUlmtManager::RemoveRequestsOf(const SndBase* object)
{
    RemoveRequestsOfRequester(object);
    // The object holds none of the entries any more.
    for (int i = 0; i < mCount; ++i) {
        std::vector<SndBase*>& refs = mEntries[i].references;
        // The index advances only when nothing was erased, since erasing moves the next element
        // into the current position.
        for (size_t k = 0; k < refs.size();) {
            if (refs[k] == object)
                refs.erase(refs.begin() + long(k));
            else
                ++k;
        }
    }
}

bool QvXUlmtManager::HasPendingForState(const CSTATE_Base* state)
{
    for (const PendingRef& p : mPending)
        if (p.request.requester != nullptr && p.request.requester->state == state)
            return true;
    return false;
}

// The manager is reached through the requester's state, so requests without a requester, or whose
// requester has no state, never count.
bool QvXUlmtManager::HasPendingForManager(const CSTATEMGR_Base* manager)
{
    for (const PendingRef& p : mPending) {
        const SndBase* r = p.request.requester;
        if (r != nullptr && r->state != nullptr && r->state->manager == manager)
            return true;
    }
    return false;
}

// ---- slots ----

int QvXUlmtManager::SlotCountOf(int category) const
{
    int n = 0;
    for (const Slot& s : mSlots)
        n += s.category == category;
    return n;
}

// Finds a slot in three steps: a free one, then one whose loaded entry nobody references, then one
// whose entry is unreferenced but not yet loaded. Reclaiming goes through RemoveEntry, which can
// block and run Update, so entry indices and pointers held by the caller may be stale afterwards.
// Returns null when every slot of the category is still referenced or the removal did not succeed.
QvXUlmtManager::Slot* QvXUlmtManager::TakeSlot(int category)
{
    for (Slot& s : mSlots)
        if (s.category == category && s.entry == nullptr)
            return &s;
    Slot* victim = nullptr;
    // The entry can be dereferenced without a null test because the loop above would have returned
    // any slot of this category that had none.
    for (Slot& s : mSlots)
        if (victim == nullptr && s.category == category && s.entry->loaded && s.entry->references.empty())
            victim = &s;
    for (Slot& s : mSlots)
        if (victim == nullptr && s.category == category && s.entry->references.empty())
            victim = &s;
    if (victim == nullptr)
        return nullptr;
    const int index = int(victim->entry - mEntries);
    RemoveEntry(index);
    // An entry that has not loaded stays (and keeps its slot).
    return victim->entry == nullptr ? victim : nullptr;
}

// Only raises the number wanted; RebuildSlots allocates the blocks. Bad categories and counts of
// zero or less are ignored.
void QvXUlmtManager::GrowCategory(int category, int count)
{
    if (category >= 0 && category < kCategoryCount && count > 0)
        mCategoryCounts[category] += count;
}

// Brings each category up to its wanted number and never frees a surplus. With 3 wanted and 1
// present, it adds slots with index 1 and 2. If memory runs out, that category stays short and the
// next one is still tried.
void QvXUlmtManager::RebuildSlots()
{
    for (int c = 0; c < kCategoryCount; ++c) {
        int have = SlotCountOf(c);
        while (have < mCategoryCounts[c]) {
            void* block = AudioMemBase::AllocTagged(kCategoryBytes[c], "AudioAssetSlot", false);
            if (block == nullptr)
                break;
            std::memset(block, 0, kCategoryBytes[c]);
            Slot s;
            s.category = c;
            s.index = have;
            s.block = block;
            s.current = static_cast<uint8_t*>(block);
            s.size = kCategoryBytes[c];
            mSlots.push_back(s);
            ++have;
        }
    }
}

void QvXUlmtManager::FreeAllSlots()
{
    for (Slot& s : mSlots) {
        // The entry outlives its slot here, so its pointer is cleared to keep it from referring to
        // freed memory.
        if (s.entry != nullptr)
            s.entry->slot = nullptr;
        AudioMemBase::Free(s.block);
    }
    mSlots.clear();
}

void QvXUlmtManager::ZeroCategoryCounts()
{
    for (int& c : mCategoryCounts)
        c = 0;
}

// ---- loading ----

bool QvXUlmtManager::IsBusy() const
{
    // Entries beyond mCurrent have not been started: with mCount 3 and mCurrent 0, entries 1 and 2
    // still wait. Pending requests count too, so the manager stays busy until its requesters have
    // been notified, not just until the files are in.
    return mLoading != nullptr || mReading || mCurrent < mCount - 1 || !mPending.empty();
}

// Starts the read for the entry at mCurrent. Returns 0 once the read is under way; -1 (no usable
// file) and -4 (no room for it) are both treated as failure by Advance, and mFailReason carries
// the text for the log.
int QvXUlmtManager::StartLoad()
{
    if (mCurrent < 0 || mCurrent >= mCount)
        return -1;
    Entry& entry = mEntries[mCurrent];
    // A request without a name (an absent attribute) names no file.
    if (entry.name == nullptr || entry.name[0] == 0) {
        mFailReason = "it names no file";
        return -1;
    }
    BuildPath(mPath, sizeof(mPath), entry.folder, entry.name);
    const int size = mPath[0] != 0 ? bFileSize(mPath) : -1;
    if (size < 1) {
        mFailReason = mPath[0] == 0 ? "its folder is unknown" : size == 0 ? "the file is empty" : "no such file";
        return -1;
    }
    // Types 0 to 4 become one type from here on, so FinishRead links them all as audio modules and
    // ClearEntryContents unloads them as such.
    if (entry.type >= 0 && entry.type <= 4)
        entry.type = 0;
    entry.storageMode = 3;
    entry.size = size;
    void* block = nullptr;
    if (entry.slot != nullptr) {
        if (entry.slot->size < uint32_t(size)) {
            mFailReason = "the file is larger than its slot";
            return -4;
        }
        block = entry.slot->block;
    } else {
        block = AudioMemBase::AllocTagged(size_t(size), entry.name, entry.fromTop != 0);
        if (block == nullptr) {
            mFailReason = "no audio memory is left for it";
            return -4;
        }
        entry.data = block;
    }
    bFile* file = bOpen(mPath, BFILE_READ);
    if (file == nullptr) {
        mFailReason = "the file cannot be opened";
        // Only a block allocated above is freed. A slot's block belongs to the slot, which is
        // released when the failed entry is erased.
        if (entry.data != nullptr)
            AudioMemBase::Free(entry.data);
        entry.data = nullptr;
        return -1;
    }
    // These flags are set before the read is issued, so a completion that runs at once is not
    // overwritten afterwards.
    mReading = true;
    mReadFailed = false;
    mReadArrived = false;
    // FinishRead finds the entry by this key, because the entry's address can change while the
    // read is in flight.
    mReadKey = entry.nameKey;
    mFile = file;
    file->ReadAsync(block, size, &QvXUlmtManager::OnReadDone, nullptr);
    return 0;
}

// The read's completion runs whenever the file layer is pumped after the device thread finished
// (a file queue's service, a loading wait), which depends on the threads' timing. It only notes
// that the data is in; the update finishes the load at its own fixed point, so the frame on which
// an asset becomes loaded, and every sound that waits for it, is the same on every run.
void QvXUlmtManager::OnReadDone(void*)
{
    QvXUlmtManager* self = Get();
    if (self == nullptr)
        return;
    // Kept outside the entry, which may have moved or gone by now; FinishRead copies it into
    // completionStamp if the entry still exists.
    gAssetReadStamp = bGetTicker();
    self->mReading = false;
    self->mReadArrived = true;
}

// Turns the bytes that arrived into a usable asset. Clearing mReadArrived first makes a second
// call harmless, which Update relies on when it calls this twice in one pass. A failure only sets
// mReadFailed and a reason; the entry's memory is released later, through FailCurrentEntry.
void QvXUlmtManager::FinishRead()
{
    if (!mReadArrived)
        return;
    mReadArrived = false;
    bFile* file = mFile;
    const int index = FindEntry(mReadKey);
    if (index < 0)
        return;
    Entry& entry = mEntries[index];
    mLoading = &entry;
    entry.completionStamp = gAssetReadStamp;
    // A short read (the file changed or went) fails the entry.
    if (file == nullptr || file->GetBytesArrived() < entry.size) {
        mReadFailed = true;
        mFailReason = "its read came back short";
        return;
    }
    void* block = entry.slot != nullptr ? entry.slot->block : entry.data;
    char path[256];
    BuildPath(path, sizeof(path), entry.folder, entry.name);
    switch (entry.type) {
    case 0:
    case 1:
    case 2: {
        // The module is linked inside the block it was read into, so that block must stay
        // allocated and unmoved until the module is unloaded.
        const int32_t id = Ulmt::LoadModule(block, size_t(entry.size), nullptr, 0, &AssetModuleInPlace);
        if (id < 0) {
            mReadFailed = true;
            mFailReason = "it is not an audio module the sound system can link";
            return;
        }
        if (entry.slot != nullptr)
            entry.slot->used += uint32_t(entry.size);
        entry.moduleHandle = id;
        break;
    }
    case 5:
        break;
    case 6: {
        ZTAudioCoreWrapper* wrapper = QvXSound::Get() != nullptr ? QvXSound::Get()->GetWrapper() : nullptr;
        VodoSampleBankManager* banks = wrapper != nullptr ? wrapper->GetSampleBankManager() : nullptr;
        // A sample bank needs a block owned by the entry, so an entry that uses a slot fails here.
        if (entry.data == nullptr || banks == nullptr) {
            mReadFailed = true;
            mFailReason = "no sample bank manager takes it";
            return;
        }
        char bankName[256];
        std::snprintf(bankName, sizeof(bankName), "%s", path);
        // Replaces the extension with .sbs, so "sound\NIS\a.bnk" becomes "sound\NIS\a.sbs". A dot
        // followed by a backslash belongs to a folder name and is left in place.
        if (char* dot = std::strrchr(bankName, '.'); dot != nullptr && std::strchr(dot, '\\') == nullptr)
            *dot = 0;
        std::strncat(bankName, ".sbs", sizeof(bankName) - std::strlen(bankName) - 1);
        if (banks->AddBank(entry.data, size_t(entry.size), bankName) == nullptr) {
            mReadFailed = true;
            mFailReason = "the sample bank manager refused it";
            return;
        }
        break;
    }
    case 7:
        if (entry.data == nullptr || entry.bankIndex >= kSpliceBankCount) {
            mReadFailed = true;
            mFailReason = "its splice bank index is out of range";
            return;
        }
        // A splice bank asked for without a bank index (a sound object's own request) is kept as
        // data: its user registers it with the splicer under the bank it plays from.
        if (entry.bankIndex < 0)
            break;
        // The splicer decodes the bank; refused data fails the entry (the bank keeps what it had).
        if (Splicer::SpliceManager* splicer = Splicer::SpliceManager::Get();
            splicer != nullptr && !splicer->LoadBank(entry.data, size_t(entry.size), entry.bankIndex)) {
            mReadFailed = true;
            mFailReason = "the splicer refused the bank";
            return;
        }
        mSpliceBanks[entry.bankIndex] = entry.data;
        break;
    default:
        // An asset type the manager cannot build fails its entry rather than never finishing.
        mReadFailed = true;
        mFailReason = "its asset type is not one the manager builds";
        return;
    }
    // Reached only when the type's own step succeeded. Update needs readDone to finish the load
    // without failing it, and loaded is what lets waiting requesters be notified.
    entry.readDone = 1;
    entry.loaded = 1;
}

// Returns the number of distinct objects affected, so an object that asked twice counts once.
// Requests without a requester are removed but not counted.
int QvXUlmtManager::DropRequestersOf(uint32_t key)
{
    // Every requester that asked for the failed asset loses all its pending requests (no notice).
    std::vector<SndBase*> requesters;
    // The requesters are collected before the removal below, which erases the only record here of
    // who asked.
    for (const PendingRef& p : mPending)
        if (p.request.nameKey == key && p.request.requester != nullptr &&
            std::find(requesters.begin(), requesters.end(), p.request.requester) == requesters.end())
            requesters.push_back(p.request.requester);
    mPending.remove_if([key](const PendingRef& p) { return p.request.nameKey == key; });
    for (const SndBase* r : requesters)
        RemoveRequestsOfRequester(r);
    // A state no longer waits for requests that are gone: its objects that asked for the asset stay
    // silent (they are not told), the others go on as their own assets come in.
    for (SndBase* r : requesters)
        if (r->state != nullptr && !HasPendingForState(r->state))
            r->state->waitingForAssets = 0;
    return int(requesters.size());
}

void QvXUlmtManager::FailCurrentEntry()
{
    ++mFailedLoads;
    const char* reason = mFailReason != nullptr ? mFailReason : "it could not be loaded";
    // The reason is used once, so it cannot be reported for a later failure that gives none.
    mFailReason = nullptr;
    if (mCurrent < 0 || mCurrent >= mCount)
        return;
    Entry& entry = mEntries[mCurrent];
    const int dropped = DropRequestersOf(entry.nameKey);
    // Each failure of a named asset is said on standard error with the asset's path, the first
    // kFailuresListed of them (a car that comes back into hearing asks for its banks again). A
    // request without a name is what the stage queues for an attribute the content leaves out: it
    // is counted, not said.
    if (mFailuresListed < kFailuresListed && entry.name != nullptr && entry.name[0] != 0) {
        char path[256] = "";
        BuildPath(path, sizeof(path), entry.folder, entry.name);
        std::fprintf(stderr, "sound: the asset \"%s\" (folder %d, type %d) failed to load: %s; %d sound object(s) asking for it go on without it\n",
                     path[0] != 0 ? path : entry.name, int(entry.folder), int(entry.type), reason, dropped);
        if (++mFailuresListed == kFailuresListed)
            std::fprintf(stderr, "sound: further assets that fail to load are not listed\n");
    }
    // Erasing the entry, rather than marking it bad, means a later request for the same key
    // creates a new entry and tries the file again.
    ClearEntryContents(entry);
    EraseEntry(mCurrent);
}

// Starts the next unstarted entry, passing over those that fail at once. FailCurrentEntry steps
// mCurrent back as it erases, so the increment lands on the entry that moved into the gap. It ends
// with one read in flight or with no entries left to start.
void QvXUlmtManager::Advance()
{
    while (mCurrent < mCount - 1) {
        ++mCurrent;
        mLoading = &mEntries[mCurrent];
        if (StartLoad() == 0)
            return;
        mLoading = nullptr;
        FailCurrentEntry();
    }
    mLoading = nullptr;
}

void QvXUlmtManager::Update()
{
    // 1. Requesters whose assets are all in.
    for (bool again = true; again;) {
        again = false;
        for (auto it = mPending.begin(); it != mPending.end(); ++it) {
            const int index = FindEntry(it->request.nameKey);
            if (index < 0 || !mEntries[index].loaded)
                continue;
            SndBase* requester = it->request.requester;
            const uint32_t key = it->request.nameKey;
            // The requester and key were copied first because this removal destroys the element
            // the iterator points to; that is also why the scan restarts from the beginning.
            mPending.remove_if([&](const PendingRef& p) {
                return p.request.requester == requester && p.request.nameKey == key;
            });
            bool left = false;
            for (const PendingRef& p : mPending)
                left = left || p.request.requester == requester;
            // An object waiting for A and B is not told when A arrives, as B is still pending;
            // when B arrives nothing is left and InitSFX runs once.
            if (requester != nullptr && !left)
                requester->InitSFX();
            again = true;
            break;
        }
    }
    // 2. The load in flight. Its read finishes here, on the frame after it started, whatever the
    // file threads' timing: the frame on which an asset arrives (and every sound that waits for
    // it) is then the same on every run.
    if (mLoading != nullptr) {
        if (mReading && mFile != nullptr && mLoading->readDone == 0 && !mReadFailed)
            bWaitForReads(mFile);
        FinishRead();
        uint32_t done = mLoading != nullptr && (mLoading->readDone != 0 || mReadFailed) ? 1u : 0u;
        // The done flag passes through the joylog, so a replay finishes each load on the update
        // that was recorded, whatever the disk does.
        done = Joylog::Channel(done, 8, Joylog::JOYLOG_CHANNEL_SOUND_LOADING);
        if (done == 0)
            return;
        // A replayed completion can run ahead of the read: let the file service finish it.
        if (mReading)
            bWaitForReads(nullptr);
        FinishRead();
        CloseFile();
        if (mLoading == nullptr) {
            // The entry went while its read was in flight.
            mReadFailed = false;
            Advance();
            return;
        }
        // mLoading is cleared before the failure is handled, because FailCurrentEntry works from
        // mCurrent and erases the entry that mLoading points to.
        if (mReadFailed || mLoading->readDone == 0) {
            mLoading = nullptr;
            mReadFailed = false;
            FailCurrentEntry();
        }
        mLoading = nullptr;
        Advance();
        return;
    }
    // 3. Nothing in flight.
    Advance();
    // Fires only when nothing is loading and no request is pending. That is tested after Advance,
    // which can start a read or drop requests by failing an entry. The event handles are rebound
    // first, so the callback finds them current.
    if (mLoading == nullptr && !mReading && mCallback != nullptr && mPending.empty()) {
        RebindNamedEvents();
        CompletionCallback callback = mCallback;
        void* data = mCallbackData;
        // Cleared before the call, so the callback runs once and may register a new one without it
        // being wiped on return.
        mCallback = nullptr;
        mCallbackData = nullptr;
        callback(data);
    }
}

void QvXUlmtManager::RebindNamedEvents()
{
    ++mRebinds;
    for (AssetNamedEvent& e : gAssetNamedEvents) {
        const Dresk::Key key{e.name, e.group, AssetEventNameHash(e.name)};
        if (e.message)
            Dresk::BindMessage(&e.handle, key);
        else
            Dresk::BindEvent(&e.handle, key);
    }
}

// Can be called with no file open, and clearing the pointer prevents a second close.
void QvXUlmtManager::CloseFile()
{
    if (mFile != nullptr)
        bClose(mFile);
    mFile = nullptr;
}

// ---- removal ----

void QvXUlmtManager::WaitWhileBusy(bool onlyIfPendingNames, uint32_t key)
{
    if (onlyIfPendingNames) {
        bool named = false;
        for (const PendingRef& p : mPending)
            named = named || p.request.nameKey == key;
        if (!named)
            return;
    }
    for (int n = 0; n < kMaxRemoveWaits && IsBusy(); ++n) {
        bServiceReads();
        Update();
        if (!IsBusy())
            break;
        ServiceBlockingFrame();
        host::SleepOnSoundClock(60); // the sound output moves on meanwhile
    }
    if (IsBusy())
        std::fprintf(stderr, "sound: asset manager still busy after %d waits\n", kMaxRemoveWaits);
}

// Removes a loaded entry and returns whether it did. A loaded entry in a slot waits only if a
// pending request names it; any other waits for the whole manager to go idle. An entry still not
// loaded after that stays and gives false, which TakeSlot sees as a slot still occupied.
bool QvXUlmtManager::RemoveEntry(int index)
{
    if (index < 0 || index >= mCount)
        return false;
    mRemoving = &mEntries[index];
    const uint32_t key = mEntries[index].nameKey;
    const bool slotted = mEntries[index].slot != nullptr && mEntries[index].loaded;
    WaitWhileBusy(slotted, key);
    // The wait may have moved or removed entries.
    index = FindEntry(key);
    mRemoving = nullptr;
    if (index < 0)
        return false;
    Entry& entry = mEntries[index];
    if (!entry.loaded)
        return false;
    ClearEntryContents(entry);
    EraseEntry(index);
    return true;
}

// Releases what the entry holds, always detaching the data from its user (module, sample bank or
// splicer) before freeing the memory underneath. The slot and its block are left to EraseEntry. It
// also works on a half-loaded entry, since the handle is still -1 and null pointers are skipped.
void QvXUlmtManager::ClearEntryContents(Entry& entry)
{
    entry.readDone = 0;
    entry.loaded = 0;
    if (entry.type >= 0 && entry.type <= 4) {
        if (entry.moduleHandle >= 0) {
            Ulmt::UnloadModule(entry.moduleHandle);
            // Unloading may not finish at once, so the platform is serviced between checks, up to
            // a fixed number of times.
            for (int n = 0; n < kMaxModuleUnloadWaits && !Ulmt::IsModuleUnloaded(entry.moduleHandle); ++n) {
                bServicePlatform();
                host::SleepOnSoundClock(1);
            }
        }
    } else if (entry.type == 6 && entry.data != nullptr) {
        ZTAudioCoreWrapper* wrapper = QvXSound::Get() != nullptr ? QvXSound::Get()->GetWrapper() : nullptr;
        if (wrapper != nullptr && wrapper->GetSampleBankManager() != nullptr)
            wrapper->GetSampleBankManager()->RemoveBank(entry.data);
    } else if (entry.type == 7 && entry.bankIndex >= 0 && entry.bankIndex < kSpliceBankCount &&
               mSpliceBanks[entry.bankIndex] == entry.data) {
        mSpliceBanks[entry.bankIndex] = nullptr;
        if (Splicer::SpliceManager* splicer = Splicer::SpliceManager::Get())
            splicer->ClearBank(entry.bankIndex);
    }
    entry.moduleHandle = -1;
    delete entry.object;
    entry.object = nullptr;
    if (entry.data != nullptr)
        AudioMemBase::Free(entry.data);
    entry.data = nullptr;
    // Blocks are freed in the reverse of the order they were added.
    for (auto it = entry.ownedBlocks.rbegin(); it != entry.ownedBlocks.rend(); ++it)
        AudioMemBase::Free(*it);
    entry.ownedBlocks.clear();
}

// Overwrites the pointers without freeing anything, so an entry that still owns memory must go
// through ClearEntryContents first.
void QvXUlmtManager::ResetEntry(Entry& entry)
{
    entry.bankIndex = -1;
    entry.type = -1;
    entry.nameKey = 0;
    entry.name = "";
    entry.folder = 0;
    entry.fromTop = 0;
    entry.storageMode = 0;
    entry.slot = nullptr;
    entry.data = nullptr;
    entry.object = nullptr;
    entry.size = 0;
    entry.moduleHandle = -1;
    entry.readDone = 0;
    entry.loaded = 0;
    entry.ownedBlocks.clear();
    entry.references.clear();
    entry.completionStamp = 0;
    entry.reserved = 0;
}

// Closes the gap so that entries 0 to mCount - 1 stay contiguous, then corrects everything that
// refers to a position: the slots' back pointers, mCurrent and mLoading. The slot is zeroed and
// becomes free for TakeSlot.
void QvXUlmtManager::EraseEntry(int index)
{
    if (index < 0 || index >= mCount)
        return;
    Entry* loadingBefore = mLoading;
    const int loadingIndex = loadingBefore != nullptr ? int(loadingBefore - mEntries) : -1;
    if (Slot* slot = mEntries[index].slot; slot != nullptr) {
        slot->entry = nullptr;
        slot->current = static_cast<uint8_t*>(slot->block);
        slot->used = 0;
        std::memset(slot->block, 0, slot->size);
    }
    for (int i = index; i + 1 < mCount; ++i) {
        mEntries[i] = std::move(mEntries[i + 1]);
        if (mEntries[i].slot != nullptr)
            mEntries[i].slot->entry = &mEntries[i];
    }
    // After the shift the last element still holds copies of its neighbour's raw pointers.
    // Resetting drops them without freeing, as the moved entry now owns them.
    ResetEntry(mEntries[mCount - 1]);
    --mCount;
    // With five entries and mCurrent at 2, erasing entry 2 brings the old entry 3 to index 2 and
    // sets mCurrent to 1, so the next Advance starts exactly that entry and skips none.
    if (mCurrent >= index)
        --mCurrent;
    if (loadingIndex == index)
        mLoading = nullptr;
    else if (loadingIndex > index)
        mLoading = &mEntries[loadingIndex - 1];
}

// ---- stage ----

void QvXUlmtManager::ResetForStage()
{
    // The read writes into an entry's memory, so it has to finish before that memory is released.
    if (mReading)
        bWaitForReads(nullptr);
    mReadArrived = false;
    CloseFile();
    mPending.clear();
    while (mCount > 0) {
        ClearEntryContents(mEntries[mCount - 1]);
        EraseEntry(mCount - 1);
    }
    // One before the first entry, so the next Advance begins at index 0.
    mCurrent = -1;
    mLoading = nullptr;
    mRemoving = nullptr;
    mReadFailed = false;
}

// Completion of one event file; the user pointer carries the file's index, not an address. The
// data is registered only when sound is on.
void QvXUlmtManager::OnEventFileRead(void* userData)
{
    QvXUlmtManager* self = Get();
    if (self == nullptr)
        return;
    // Counted down before the index is checked, so every completion balances the increment made in
    // ReadEventFiles.
    --self->mEventReadsInFlight;
    const int index = int(reinterpret_cast<intptr_t>(userData));
    if (index < 0 || index >= kEventFileCount)
        return;
    self->mLastEventFile = index;
    ++self->mEventFilesRead;
    if (IsSoundOn() && self->mEventData[index] != nullptr &&
        Dresk::RegisterData(self->mEventData[index], size_t(self->mEventSizes[index])) != 0) {
        std::fprintf(stderr, "sound: event file %d refused by the sound-event interface\n", index);
    }
}

// Reads every event file named in the attributes, replacing the data of an earlier call. A file
// with no name, no content or no memory for it is skipped, leaves its place null and does not stop
// the rest.
void QvXUlmtManager::ReadEventFiles()
{
    mEventFilesNamed = kEventFileCount;
    for (int i = 0; i < kEventFileCount; ++i) {
        if (mEventData[i] != nullptr) {
            // A read from the earlier call may still be writing into the block, so it must land
            // before the block is unregistered and freed.
            if (mEventReadsInFlight > 0)
                bWaitForReads(nullptr);
            Dresk::UnregisterData(mEventData[i]);
            AudioMemBase::Free(mEventData[i]);
            mEventData[i] = nullptr;
            mEventSizes[i] = 0;
        }
        const char* name = EventFileName(i);
        if (name[0] == 0)
            continue;
        char path[256];
        BuildPath(path, sizeof(path), kEventFileFolder, name);
        const int size = bFileSize(path);
        if (size < 1)
            continue;
        void* block = AudioMemBase::AllocTagged(size_t(size), "evt_sys", false);
        if (block == nullptr)
            continue;
        bFile* file = bOpen(path, BFILE_READ);
        if (file == nullptr) {
            AudioMemBase::Free(block);
            continue;
        }
        // Block, size and count are stored before the read is issued, because OnEventFileRead uses
        // all three.
        mEventData[i] = block;
        mEventSizes[i] = size;
        ++mEventReadsInFlight;
        file->ReadAsync(block, size, &QvXUlmtManager::OnEventFileRead, reinterpret_cast<void*>(intptr_t(i)));
        bClose(file);
    }
    // When loads are to complete on the same frame on any machine (fixed frames), the event files
    // are registered here and now, not whenever the file layer is next pumped after their reads.
    if (GetQueuedFileReadsAwaited() && mEventReadsInFlight > 0)
        bWaitForReads(nullptr);
}
