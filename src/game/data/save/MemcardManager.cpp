/*
 * Starts save, load, search, delete and check requests on the save package and passes the
 * package's callbacks on to the game interface. Requests that work on a file note it in
 * mCurrentFile before the package starts, because the callbacks find their file there. Update then
 * drives the package, and the callbacks that end an operation store mLastResult and tell mGame.
 * During a replay the requests return true without starting the package, since Update feeds the
 * journal's events instead. A request the package refuses is still reported to mGame as an
 * operation error, so a waiting flow gets an answer.
 */
#include "game/data/save/MemcardManager.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "host/DebugOutput.h"
#include "packages/savestorage/MessageFormat.h"
#include "packages/savestorage/OstmcTypes.h"

#include <cstdio>
#include <cstring>

namespace Qv::Memcard {

MemcardManager* MemcardManager::sInstance = nullptr;

namespace {

MemcardManager::BusyScreenHook gBusyScreen = nullptr;
MemcardManager::LanguageNameHook gLanguageName = nullptr;

// The user pointer is the manager that Init registers with the text callback; the destructor
// withdraws the registration, so the cast never meets a destroyed manager.
const char16_t* ManagerText(int id, void* user) { return static_cast<const MemcardManager*>(user)->GetMessageText(id); }

void Trace(const char* text) { host::DebugOutput(text); }

// Text longer than 159 characters is cut off, because snprintf keeps the last byte of the buffer
// for the terminator.
template <class... Args>
void Tracef(const char* format, Args... args)
{
    char line[160];
    std::snprintf(line, sizeof line, format, args...);
    host::DebugOutput(line);
}

void BusyScreen(bool push)
{
    if (gBusyScreen != nullptr)
        gBusyScreen(push);
}

// Looks the manager up on each call instead of holding a pointer, and answers false when there is
// none.
bool KeepDataOfManager()
{
    const MemcardManager* manager = MemcardManager::Get();
    return manager != nullptr && manager->keepData;
}

// Every option bit the package knows.
constexpr uint32_t kAllOptionBits = 0xFFFFFFFFu;

} // namespace

void MemcardManager::SetBusyScreenHook(BusyScreenHook hook) { gBusyScreen = hook; }
void MemcardManager::SetLanguageNameHook(LanguageNameHook hook) { gLanguageName = hook; }

// Languages 21 and 22 share the English file whatever their name. Language 10 gets a suffix, so
// the name "X" gives "memcard/LOCALE_X_SPANISH.loc". A null name becomes "UNKNOWN", which normally
// leads to a file that does not exist and so to the English fallback in Init.
std::string MemcardLocaleFileName(int language, const char* languageName)
{
    const std::string name = languageName != nullptr ? languageName : "UNKNOWN";
    if (language == 10)
        return "memcard/LOCALE_" + name + "_SPANISH.loc";
    if (language == 21 || language == 22)
        return "memcard/LOCALE_ENGLISH.loc";
    return "memcard/LOCALE_" + name + ".loc";
}

bool MemcardManager::IsSaveSystemReady()
{
    return sSaveSystemEnabled && sInstance != nullptr && sInstance->mPackage.IsIdle();
}

MemcardManager::MemcardManager() : mPackage(this)
{
    sInstance = this;
    SetKeepDataQuery(&KeepDataOfManager);
}

// The text callback is withdrawn before the locale bytes are freed, so no text can be asked of a
// table whose bytes are gone.
MemcardManager::~MemcardManager()
{
    ClearEntries();
    Ostmc::SetTextCallback(nullptr, nullptr);
    if (mLocaleBytes != nullptr)
        bFree(mLocaleBytes);
    // The interface is destroyed only if it is still the one this manager picked up; one that was
    // replaced meanwhile is left alone.
    if (mGame != nullptr && SKDMemcardInterface::Peek() == mGame)
        SKDMemcardInterface::Destroy();
    // If another manager has registered itself since, its instance pointer and keep-data query
    // stay in place.
    if (sInstance == this) {
        sInstance = nullptr;
        SetKeepDataQuery(nullptr);
    }
}

// Can be called any number of times: the request methods call it first, and it tries again for the
// interface until there is one. The title is copied once, up to its terminator or the stated
// length, whichever comes first, so a title without a terminator is not read past its length.
void MemcardManager::Start()
{
    if (mGame == nullptr)
        mGame = SKDMemcardInterface::Get();
    if (mStarted || mGame == nullptr)
        return;
    mStarted = true;
    const char16_t* title = mGame->GetGameTitle();
    mGameTitle.clear();
    for (int i = 0; title != nullptr && title[i] != 0 && i < mGame->GetGameTitleLength(); ++i)
        mGameTitle.push_back(title[i]);
}

void MemcardManager::Init(int language)
{
    Start();
    // The table was set up on mLocaleBytes, so it is replaced by an empty one before those bytes
    // are freed. The new bytes must stay allocated for as long as the new table is in use.
    mLocale = Ostmc::LocTable();
    if (mLocaleBytes != nullptr) {
        bFree(mLocaleBytes);
        mLocaleBytes = nullptr;
    }
    if (mGame != nullptr)
        mGame->RefreshDescriptions();
    mLocaleFile = MemcardLocaleFileName(language, gLanguageName != nullptr ? gLanguageName(language) : nullptr);
    if (!bFileExists(mLocaleFile.c_str()))
        mLocaleFile = "memcard/LOCALE_ENGLISH.loc";
    int size = 0;
    mLocaleBytes = bGetFile(mLocaleFile.c_str(), &size, 0);
    // A missing, empty or unreadable file is only traced. While the table is not valid,
    // GetMessageText returns null for every id.
    if (mLocaleBytes == nullptr || size <= 0 || !mLocale.Init(mLocaleBytes, size_t(size)))
        Tracef("Memcard: no message texts in %s \n", mLocaleFile.c_str());
    Ostmc::SetTextCallback(&ManagerText, this);
}

const char16_t* MemcardManager::GetMessageText(int id) const { return mLocale.IsValid() ? mLocale.Get(uint32_t(id)) : nullptr; }

bool MemcardManager::Replaying() const { return mGame != nullptr && mGame->IsReplaying(); }

void MemcardManager::ResetState()
{
    Start();
    if (mGame != nullptr) {
        for (int i = 0; i < mGame->GetSaveGameCount(); ++i) {
            if (IMemcardFile* file = mGame->GetSaveGame(i))
                file->Reset();
        }
    }
    // Dropped after the files are reset, so that a later callback does not act on the file of an
    // earlier operation.
    mCurrentFile = nullptr;
    OnFindStart();
    if (mGame != nullptr)
        mGame->Reset();
    mLastResult = 0;
    keepData = false;
}

void MemcardManager::Update(int milliseconds)
{
    (void)milliseconds;
    Start();
    if (mGame == nullptr || !mGame->IsSaveSystemEnabled())
        return;
    // The package's completions service frames of their own (a load applies its image over
    // several), and those frames update the front end, which updates this manager again: that
    // inner update does nothing, so a finished operation is never finished a second time inside
    // its own completion.
    if (mUpdating)
        return;
    mUpdating = true;
    // Clears the flag on every way out, including the early return of the replay branch; a flag
    // left set would stop all later updates.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{mUpdating};
    if (autosavePending && mGame->CanShowSaveUI()) {
        // Cleared before the request, so one pending autosave asks for the save screen once; until
        // the screen can be shown the request stays pending.
        autosavePending = false;
        mGame->RequestSaveUI();
    }
    if (mGame->IsReplaying()) {
        mGame->ReplayEvents();
        return;
    }
    mPackage.Update();
    if (mGame->IsCapturing())
        mGame->EndEvents();
}

bool MemcardManager::BootupCheck()
{
    Start();
    Trace("Memcard: Start of Bootup Check \n");
    if (mGame == nullptr)
        return false;
    IMemcardFile* file = mGame->GetActiveSaveGame();
    mCurrentFile = file;
    if (Replaying())
        return true;
    const char* name = file != nullptr ? file->GetName() : "";
    const char* names[1] = {name};
    // An active file without a name is checked as an empty list: the count is 0, and the empty
    // string in the array is not passed off as a save name.
    if (!mPackage.BootCheck(names, name[0] != 0 ? 1 : 0))
        return Refused("start-up check", name);
    return true;
}

// Unlike Load and Delete, this accepts a null file: the search takes every name, and AddEntry
// sorts out which belong to a save game. The old entries are cleared first, also in a replay, so
// results of two searches never mix.
bool MemcardManager::FindEntries(IMemcardFile* file)
{
    Start();
    mCurrentFile = file;
    Tracef("Memcard: Start of FindEntries %s \n", file != nullptr ? file->GetName() : "");
    OnFindStart();
    if (Replaying())
        return true;
    if (!mPackage.Find("*", {}))
        return Refused("search", file != nullptr ? file->GetName() : "");
    return true;
}

bool MemcardManager::Load(IMemcardFile* file, bool silent)
{
    Start();
    mCurrentFile = file;
    g_memcardLoadFailed = false;
    if (file != nullptr) {
        Tracef("Memcard: Start of Load %s, %d \n", file->GetName(), silent ? 1 : 0);
        if (silent)
            OptionPresetA();
        else
            SetOptionBits(0, kAllOptionBits);
    }
    if (Replaying())
        return true;
    if (file == nullptr)
        return Refused("load", "");
    // No buffer of the file is passed here; ProvideLoadBuffers hands them out once the sizes of
    // the stored save are known.
    if (!mPackage.Load(file->GetName(), nullptr, nullptr, {}, {}, file->GetTitle()))
        return Refused("load", file->GetName());
    return true;
}

bool MemcardManager::Save(IMemcardFile* file, bool silent, bool showBusyScreen)
{
    Start();
    if (showBusyScreen)
        BusyScreen(true);
    mCurrentFile = file;
    Tracef("Memcard: Start of save, silent: %d \n", silent ? 1 : 0);
    if (file == nullptr) {
        if (Replaying())
            return true;
        // Refused does not touch the busy screen, so the one pushed above has to be taken down
        // here. The later failures go through OnStepFailed, which does it itself.
        if (showBusyScreen)
            BusyScreen(false);
        return Refused("save", "");
    }
    if (silent)
        OptionPresetB();
    else
        SetOptionBits(0, kAllOptionBits);
    if (Replaying()) {
        // The journal gives the package's callbacks, so nothing is written; the image is still
        // built, as the capture built it, with the notifiables told and the frames its build runs.
        file->PrepareSave();
        return true;
    }
    if (!file->PrepareSave()) {
        // The flow waits for a callback: the failure reaches it as an operation error.
        Trace("Memcard: the save image could not be built; nothing is written \n");
        OnStepFailed(Ostmc::kOutcomeFailed, Ostmc::kErrDisk);
        return false;
    }
    const Ostmc::BlockSizes sizes{file->GetHeaderSize(), file->GetDataSize()};
    if (!mPackage.Save(file->GetName(), file->GetHeaderBuffer(), file->GetImage(), sizes, file->GetTitle())) {
        Tracef("Memcard: the save package refused the save %s \n", file->GetName());
        OnStepFailed(Ostmc::kOutcomeFailed, Ostmc::kErrDisk);
        return false;
    }
    return true;
}

bool MemcardManager::Delete(IMemcardFile* file)
{
    Start();
    mCurrentFile = file;
    if (file != nullptr)
        Tracef("Memcard: Deleteing %s \n", file->GetName());
    if (Replaying())
        return true;
    if (file == nullptr)
        return Refused("delete", "");
    if (!mPackage.Delete(file->GetName()))
        return Refused("delete", file->GetName());
    return true;
}

bool MemcardManager::SetAutosave(int value)
{
    Trace("Memcard: SetAutosave \n");
    if (Replaying())
        return true;
    if (!mPackage.SetAutosave(value != 0))
        return Refused("autosave setting", "");
    return true;
}

// Tells the interface at once, so the operation error arrives before the request method has
// returned false. The current file is not told, as nothing was started for it.
bool MemcardManager::Refused(const char* request, const char* name)
{
    Tracef("Memcard: the %s %s was refused before it started \n", request, name != nullptr ? name : "");
    mLastResult = Ostmc::kErrRefused;
    if (mGame != nullptr)
        mGame->OnOperationError(Ostmc::kOutcomeFailed, Ostmc::kErrRefused);
    return false;
}

// The mask is 1 + 4096 + 8192 + 16384 = 28673, used for silent loads; OptionPresetB gives 1 + 256
// + 512 + 1024 = 1793 for silent saves.
void MemcardManager::OptionPresetA() { SetOptionBits(1, 1u | 4096u | 8192u | 16384u); }

void MemcardManager::OptionPresetB() { SetOptionBits(1, 1u | 256u | 1024u | 512u); }

// Stores the same result as OnCardChanged, so mLastResult alone cannot tell the two apart; only
// the removal also turns autosaveOn off.
void MemcardManager::OnCardRemoved()
{
    Trace("Memcard: OnCardRemoved \n");
    mLastResult = kResultCardChanged;
    autosaveOn = false;
    if (mGame != nullptr)
        mGame->OnCardRemoved();
}

void MemcardManager::OnCardChanged(int a, int b)
{
    Tracef("Memcard: OnCardChanged, %d, %d \n", a, b);
    mLastResult = kResultCardChanged;
    if (mGame != nullptr)
        mGame->OnCardChanged(a, b);
}

// ---- the package's callbacks ----

void MemcardManager::ShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts)
{
    Trace("Memcard: OnShowMessage \n");
    if (mGame != nullptr)
        mGame->OnShowMessage(text, buttonCount, buttonTexts);
}

void MemcardManager::HideMessage()
{
    Trace("Memcard: OnClearMessage \n");
    if (mGame != nullptr)
        mGame->OnClearMessage();
}

void MemcardManager::OnBootCheckDone(const uint32_t words[4])
{
    const int result = words != nullptr ? int(words[0]) : 0;
    Tracef("Memcard: OnBootupCheckDone %d, %d \n", result, words != nullptr ? int(words[1]) : 0);
    mLastResult = result;
    if (mGame != nullptr)
        mGame->OnBootupCheckDone(result);
}

void MemcardManager::OnSaveDone(uint32_t)
{
    Trace("Memcard: OnSaveDone \n");
    BusyScreen(false);
    const char* name = mCurrentFile != nullptr ? mCurrentFile->GetName() : "";
    // The file is brought up to date before the interface hears of the save, so whatever reacts to
    // OnSaveDone sees the finished state.
    if (mCurrentFile != nullptr)
        mCurrentFile->OnSaveFinished();
    mLastResult = 0;
    if (mGame != nullptr)
        mGame->OnSaveDone(name);
}

// Returns 0 only when both blocks are set. The sizes are compared before anything is allocated, so
// a save of another layout is turned down without memory being taken for it.
int MemcardManager::ProvideLoadBuffers(const char* name, uint32_t size1, uint32_t size2, void** block1, void** block2)
{
    Tracef("Memcard: OnLoadReady %u, %u \n", size1, size2);
    if (mGame != nullptr)
        mGame->OnLoadReady(name, size1, size2);
    if (mCurrentFile == nullptr || block1 == nullptr || block2 == nullptr || !mCurrentFile->HasSizes(size1, size2))
        return 1;
    if (!mCurrentFile->AllocateBuffer())
        return 1;
    *block1 = mCurrentFile->GetHeaderBuffer();
    *block2 = mCurrentFile->GetImage();
    return 0;
}

int MemcardManager::CheckRawData(const void* block, size_t size)
{
    Trace("Memcard: OnCheckLoadedData \n");
    if (mGame != nullptr)
        mGame->OnCheckLoadedData();
    // Only the image buffer given out by ProvideLoadBuffers, at its full size, goes on to
    // VerifyImage; any other block is answered with 1.
    if (mCurrentFile == nullptr || block == nullptr || block != mCurrentFile->GetImage() ||
        size != mCurrentFile->GetDataSize())
        return 1;
    return mCurrentFile->VerifyImage(static_cast<const uint8_t*>(block)) ? 1 : 0;
}

void MemcardManager::OnLoadDone(uint32_t)
{
    Trace("Memcard: OnLoadDone \n");
    const char* name = mCurrentFile != nullptr ? mCurrentFile->GetName() : "";
    if (mCurrentFile != nullptr) {
        // The image has to be applied before its buffers are freed, and both happen before the
        // interface is told that the load is done.
        mCurrentFile->ApplyLoadedImage();
        mCurrentFile->FreeBuffers();
    }
    mLastResult = 0;
    if (mGame != nullptr)
        mGame->OnLoadDone(name);
}

void MemcardManager::OnDeleteDone(uint32_t)
{
    Trace("Memcard: OnDeleteDone \n");
    mLastResult = 0;
    if (mGame != nullptr)
        mGame->OnDeleteDone(mCurrentFile != nullptr ? mCurrentFile->GetName() : "");
}

void MemcardManager::ClearEntries()
{
    mEntries.clear();
    mEntryCount = 0;
}

void MemcardManager::OnFindStart()
{
    ClearEntries();
    if (mGame != nullptr)
        mGame->OnClearEntries();
}

// In count-only mode each entry found is counted and none is stored, whatever its name. Otherwise
// an entry counts only if its name leads to a save game and has something after the prefix: with a
// prefix length of 4, "ABCD" is skipped and "ABCDE" is kept. The count then equals the size of
// mEntries.
void MemcardManager::AddEntry(const Ostmc::EntryInfo& entry)
{
    if (mGame == nullptr)
        return;
    if (mGame->IsCountOnly()) {
        ++mEntryCount;
        return;
    }
    const char* name = entry.name != nullptr ? entry.name : "";
    const int index = mGame->FindSaveGame(name);
    IMemcardFile* file = mGame->GetSaveGame(index);
    if (file == nullptr)
        return;
    if (std::strlen(name) <= size_t(file->GetNamePrefixLength()))
        return;
    ++mEntryCount;
    mEntries.push_back(std::make_unique<MemcardEntry>(name, index, entry.lastWrite));
}

// The interface hears of every entry, including those AddEntry left out, and by then the list and
// count are up to date.
void MemcardManager::OnEntryFound(const Ostmc::EntryInfo& entry)
{
    AddEntry(entry);
    if (mGame != nullptr)
        mGame->OnFoundEntry(entry);
}

void MemcardManager::OnFindDone(int code)
{
    Tracef("Memcard: OnFindEntriesDone, %d \n", code);
    mLastResult = code;
    if (mCurrentFile != nullptr) {
        std::vector<MemcardEntry*> order;
        // Ownership passes to plain pointers so the file can reorder them, and is taken back
        // below. SortEntries must therefore leave each pointer in the list exactly once: a dropped
        // one would leak and a doubled one would be deleted twice.
        for (auto& e : mEntries)
            order.push_back(e.release());
        mCurrentFile->SortEntries(order);
        mEntries.clear();
        for (MemcardEntry* e : order)
            mEntries.emplace_back(e);
        mCurrentFile->SetCount(mEntryCount);
    }
    if (mGame != nullptr)
        mGame->OnFindEntriesDone(code);
}

// Also called directly by Save when the image cannot be built or the package refuses it, so
// mCurrentFile must be set before then for the file to be told and the busy screen taken down.
void MemcardManager::OnStepFailed(int outcome, int code)
{
    Tracef("Memcard: OnOperationError, %d, %d \n", outcome, code);
    if (mCurrentFile != nullptr) {
        mCurrentFile->OnOperationFailed();
        BusyScreen(false);
    }
    mLastResult = code;
    if (mGame != nullptr)
        mGame->OnOperationError(outcome, code);
}

void MemcardManager::OnSpaceInfo(const Ostmc::SpaceInfo& info)
{
    Tracef("Memcard: OnCardChecked %d \n", int(info.status));
    if (mGame != nullptr)
        mGame->OnCardChecked(info);
}

void MemcardManager::OnAutosaveResult(int outcome, int code, int value)
{
    Tracef("Memcard: OnSetAutosaveDone, %d, %d, %d \n", outcome, code, value);
    mLastResult = code;
    // Only the value 1 counts as on; 0 or any other value turns the flag off, whatever the outcome
    // and code say.
    autosaveOn = value == 1;
    if (mGame != nullptr)
        mGame->OnSetAutosaveDone(outcome, code, value);
}

} // namespace Qv::Memcard
