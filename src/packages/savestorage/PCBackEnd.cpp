#include "packages/savestorage/PCBackEnd.h"
#include "host/FileKind.h"

#include "host/DebugOutput.h"
#include "host/Fatal.h"
#include "packages/savestorage/MessageFormat.h"
#include "packages/savestorage/OstmcChecksum.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Ostmc {
namespace {

constexpr uint32_t kDeviceCheckValue = 0x10000;
constexpr uint32_t kBootSuppressBits = 0x4000;
constexpr uint32_t kAutosaveSuppressBits = 0x500;

// Bit of the suppress word tested by each message kind 7-14.
uint32_t MessageBit(int kind)
{
    static const int bits[] = {8, 10, 11, 14, 15, 16, 18, 19};
    return (kind >= 7 && kind <= 14) ? (1u << bits[kind - 7]) : 0;
}

// Packed byte-sized button ids, lowest byte first.
uint32_t MessageButtons(int kind)
{
    return (kind == 7 || kind == 12) ? 0x0304u : 5u;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A write past the file-size limit fails with EFBIG (the back end ignores SIGXFSZ), like a full disk.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            errno = ENOSPC;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Opens a save file without ever blocking: a FIFO in a save's place would hold the open (and the
// save thread) until someone opened its other end. The open does not wait (O_NONBLOCK, cleared
// after) and anything but a regular file is refused, naming it. -1 when refused or failed;
// `missing` tells a file that is not there (not reported) from one that cannot be used.
int OpenRegular(const std::string& path, int flags, bool* missing)
{
    *missing = false;
    // Looked at before the open, so no device or FIFO is ever opened in the normal case; the open
    // file is looked at again below, which no change of the path in between escapes.
    struct stat before;
    if (::lstat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        host::Reportf("%s: %s, not a regular file; refused", path.c_str(), host::FileKindName(before.st_mode));
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        if (error == ENOENT) {
            *missing = true;
        } else if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            host::Reportf("%s: %s, not a regular file; refused", path.c_str(), host::FileKindName(st.st_mode));
        } else {
            host::Reportf("%s: cannot be opened: %s", path.c_str(), std::strerror(error));
        }
        return -1;
    }
    struct stat st;
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        host::Reportf("%s: %s, not a regular file; refused", path.c_str(), host::FileKindName(st.st_mode));
        ::close(fd);
        return -1;
    }
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The rename is kept only once the folder that holds the new name is on the disk: without this a
// power loss after "saved" may bring the previous save back, or none. A file system that cannot
// sync a folder (EINVAL) keeps its names by other means. False (said) when the sync failed.
bool SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0) {
            error = errno;
        }
        ::close(fd);
    }
    if (error == 0 || error == EINVAL) {
        return true;
    }
    host::Reportf("%s: the folder cannot be synced after the save: %s; the save may not survive a power loss",
                  folder.c_str(), std::strerror(error));
    return false;
}

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Splits "folder/file" (or "folder\file") at the last separator; both parts must be plain.
bool SplitPath(const char* name, std::string* folder, std::string* file)
{
    if (name == nullptr) {
        return false;
    }
    const std::string s(name);
    const size_t at = s.find_last_of("/\\");
    if (at == std::string::npos) {
        return false;
    }
    *folder = s.substr(0, at);
    *file = s.substr(at + 1);
    return IsPlainName(folder->c_str()) && IsPlainName(file->c_str());
}

void Debug(const char* what, const char* name)
{
    char text[160];
    std::snprintf(text, sizeof text, "Ostmc: %s \"%.40s\"\n", what, name ? name : "(null)");
    host::DebugOutput(text);
}

} // namespace

bool IsPlainName(const char* name)
{
    if (name == nullptr || name[0] == 0) {
        return false;
    }
    const size_t length = std::strlen(name);
    if (length > size_t(kMaxNameLength)) {
        return false;
    }
    return std::strpbrk(name, "/\\") == nullptr && std::strstr(name, "..") == nullptr &&
           std::strcmp(name, ".") != 0;
}

uint32_t SaveTimeFromLocal(time_t t)
{
    if (t < 0) {
        return 0;
    }
    struct tm lt;
    if (::localtime_r(&t, &lt) == nullptr) {
        return 0;
    }
    const int64_t y = int64_t(lt.tm_year) + 1900 - 2000;
    if (y < 0) {
        return 0;
    }
    // Leap days of the whole years 2000 .. year-1; the current year's is inside tm_yday.
    const int64_t leapDays = (y + 3) / 4;
    const int64_t days = y * 365 + lt.tm_yday + leapDays;
    const int64_t seconds = days * 86400 + int64_t(lt.tm_hour) * 3600 + lt.tm_min * 60 + lt.tm_sec;
    return seconds > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(seconds);
}

PCBackEnd::PCBackEnd(OstmcIface::IGameInterface* game) : mGame(game)
{
    // A save that meets the file-size limit must fail and keep the previous one, not end the game.
    host::IgnoreFileSizeSignal();
}

bool PCBackEnd::SetRoot(const char* path)
{
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) {
        return false;
    }
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    if (absolute.size() > size_t(kMaxRootLength)) {
        return false;
    }
    mRoot = absolute;
    return true;
}

std::string PCBackEnd::Path(const std::string& a) const
{
    return mRoot + "/" + a;
}

std::string PCBackEnd::Path(const std::string& a, const std::string& b) const
{
    return mRoot + "/" + a + "/" + b;
}

// ---- requests and the chain ----

bool PCBackEnd::Submit(Request request)
{
    if (!mChainActive) {
        mSteps[0] = std::move(request);
        mStepCount = 1;
        mStepIndex = 0;
        mChainActive = true;
        mBootCheck = false;
        mChainExtraBits = 0;
        mLastError = 0;
        StartStep(0);
        return true;
    }
    // The request becomes the chain's second step. While that step or a later one runs, it has
    // already been taken: the request would never run, so it is refused.
    if (mOp != kOpNone && mStepIndex >= 1) {
        Debug("a request while the chain's last steps run is refused", "");
        return false;
    }
    mSteps[1] = std::move(request);
    if (mStepCount < 2) {
        mStepCount = 2;
    }
    if (mOp == kOpNone && mStepIndex > 1) {
        --mStepIndex; // between steps: the new request runs next
    }
    return true;
}

bool PCBackEnd::BootCheck(const char* const* names, int count)
{
    if (mChainActive || count < 0 || (count > 0 && names == nullptr)) {
        return false;
    }
    mBootNames.clear();
    for (int i = 0; i < count; ++i) {
        if (IsPlainName(names[i])) {
            mBootNames.emplace_back(names[i]);
        } else {
            Debug("boot check skips the name", names[i]);
        }
    }
    mBootSeen.assign(mBootNames.size(), std::string());
    mBootNext = 0;
    mSteps[0] = Request{};
    mSteps[0].op = kOpDeviceCheck;
    mSteps[1] = Request{};
    mSteps[1].op = kOpFind;
    mSteps[1].pattern = "*";
    mSteps[2] = Request{};
    mSteps[2].op = kOpLoad;
    mSteps[2].bootLoads = true;
    mStepCount = 3;
    mStepIndex = 0;
    mChainActive = true;
    mBootCheck = true;
    mChainExtraBits = kBootSuppressBits;
    mLastError = 0;
    StartStep(0);
    return true;
}

void PCBackEnd::RequestSpaceInfo()
{
    if (mChainActive) {
        mGame->OnSpaceInfo(mSpace);
        return;
    }
    Request r;
    r.op = kOpSpaceInfo;
    (void)Submit(std::move(r));
}

bool PCBackEnd::Save(const char* name, const void* block1, const void* block2, BlockSizes sizes,
                     const char16_t* displayName)
{
    if (!IsPlainName(name)) {
        Debug("save refuses the name", name);
        return false;
    }
    Request r;
    r.op = kOpSave;
    r.folder = name;
    r.file = name;
    r.saveBlock1 = block1;
    r.saveBlock2 = block2;
    r.sizes = {block1 ? sizes.size1 : 0, block2 ? sizes.size2 : 0};
    if (!BuildSaveHeader(block1, r.sizes.size1, block2, r.sizes.size2, &r.header)) {
        return false;
    }
    r.displayName = displayName ? displayName : Widen(name);
    return Submit(std::move(r));
}

bool PCBackEnd::Load(const char* name, void* block1, void* block2, BlockSizes sizes, LoadOptions options,
                     const char16_t* displayName)
{
    Request r;
    r.op = kOpLoad;
    if (options.pathMode) {
        if (!SplitPath(name, &r.folder, &r.file)) {
            Debug("load refuses the path", name);
            return false;
        }
    } else {
        if (!IsPlainName(name)) {
            Debug("load refuses the name", name);
            return false;
        }
        r.folder = name;
        r.file = name;
    }
    r.loadBlock1 = block1;
    r.loadBlock2 = block2;
    r.sizes = sizes;
    r.options = options;
    r.displayName = displayName ? displayName : Widen(name);
    return Submit(std::move(r));
}

bool PCBackEnd::Delete(const char* name)
{
    if (!IsPlainName(name)) {
        Debug("delete refuses the name", name);
        return false;
    }
    Request r;
    r.op = kOpDelete;
    r.folder = name;
    r.displayName = Widen(name);
    return Submit(std::move(r));
}

bool PCBackEnd::Find(const char* pattern, LoadOptions options)
{
    Request r;
    r.op = kOpFind;
    r.options = options;
    if (options.pathMode) {
        if (!SplitPath(pattern, &r.pattern, &r.file)) {
            return false;
        }
    } else {
        if (!IsPlainName(pattern)) {
            return false;
        }
        r.pattern = pattern;
    }
    return Submit(std::move(r));
}

bool PCBackEnd::SetAutosave(bool on)
{
    Request r;
    r.op = kOpAutosave;
    r.autosaveOn = on;
    return Submit(std::move(r));
}

void PCBackEnd::SetMessageMask(int mode, uint32_t bits)
{
    if (mode == 1) {
        mSuppressMask |= bits;
        mForceMask &= ~bits;
    } else if (mode == 2) {
        mForceMask |= bits;
        mSuppressMask &= ~bits;
    } else {
        mSuppressMask &= ~bits;
        mForceMask &= ~bits;
    }
}

void PCBackEnd::StartStep(int index)
{
    mCur = mSteps[index];
    mOp = mCur.op;
    mStep = 0;
    mOutcome = kOutcomeRunning;
    mCode = kErrRunning;
    mAnswer = 0;
    mWaiting = false;
    if (mOp == kOpFind && !mBootCheck) {
        mGame->OnFindStart();
    }
    if (mCur.bootLoads && !StartNextBootLoad()) {
        Finish(kOutcomeDone, mLastError);
    }
}

int PCBackEnd::Update()
{
    if (mOp == kOpNone) {
        if (!mChainActive) {
            return kOpNone;
        }
        StartStep(mStepIndex);
        if (mOp == kOpNone) {
            return kOpNone; // the step ended as it started
        }
    }
    const int op = mOp;
    if (mWaiting) {
        if (mAnswer == 0) {
            return op;
        }
        mWaiting = false;
    }
    RunStep();
    return op;
}

void PCBackEnd::RunStep()
{
    switch (mOp) {
    case kOpSpaceInfo:
        StepSpace();
        break;
    case kOpDeviceCheck:
        Finish(kOutcomeDone, kErrNone);
        break;
    case kOpSave:
        StepSave();
        break;
    case kOpLoad:
        StepLoad();
        break;
    case kOpDelete:
        StepDelete();
        break;
    case kOpFind:
        StepFind();
        break;
    case kOpAutosave:
        mAutosave = mCur.autosaveOn;
        Finish(kOutcomeDone, kErrNone);
        break;
    default:
        Finish(kOutcomeFailed, kErrNotFound);
        break;
    }
}

uint32_t PCBackEnd::SuppressWord() const
{
    return (mSuppressMask | (mAutosave ? kAutosaveSuppressBits : 0u) | mChainExtraBits) & ~mForceMask;
}

void PCBackEnd::Message(int kind, bool withName)
{
    if (SuppressWord() & MessageBit(kind)) {
        mAnswer = (kind == 7 || kind == 12) ? 2 : 1;
        mWaiting = false;
        return;
    }
    MessageArg arg;
    arg.text = mCur.displayName.c_str();
    const char16_t* text = FormatMessage(kind, withName ? "s" : "", &arg, withName ? 1 : 0);
    const char16_t* buttons[4] = {};
    int count = 0;
    for (uint32_t packed = MessageButtons(kind); packed != 0 && count < 4; packed >>= 8) {
        buttons[count++] = LookUpText(int(packed & 0xFF));
    }
    if (mMessageShown) {
        mGame->HideMessage();
    }
    mGame->ShowMessage(text ? text : u"", count, buttons);
    mMessageShown = true;
    mAnswer = 0;
    mWaiting = true;
}

void PCBackEnd::Finish(int outcome, int code)
{
    if (mMessageShown) {
        mGame->HideMessage();
        mMessageShown = false;
    }
    mOutcome = outcome;
    mCode = code;
    if (code != kErrNone) {
        mLastError = code;
    }
    const bool done = outcome == kOutcomeDone;
    switch (mOp) {
    case kOpSpaceInfo:
        mGame->OnSpaceInfo(mSpace);
        break;
    case kOpSave:
        done ? mGame->OnSaveDone(0) : mGame->OnStepFailed(outcome, code);
        break;
    case kOpLoad:
        if (!(mCur.bootLoads && mCur.folder.empty())) { // not the end of the boot loads
            done ? mGame->OnLoadDone(0) : mGame->OnStepFailed(outcome, code);
        }
        break;
    case kOpDelete:
        done ? mGame->OnDeleteDone(0) : mGame->OnStepFailed(outcome, code);
        break;
    case kOpFind:
        // A boot check's find only marks the names it saw; the chain reports once, at its end.
        if (!mBootCheck)
            mGame->OnFindDone(code);
        break;
    case kOpAutosave:
        mGame->OnAutosaveResult(outcome, code, mAutosave ? 1 : 0);
        break;
    default:
        break;
    }
    if (mCur.bootLoads && !mCur.folder.empty() && StartNextBootLoad()) {
        return; // the next requested save loads within the same step
    }
    mOp = kOpNone;
    mWaiting = false;
    ++mStepIndex;
    if (mStepIndex >= mStepCount) {
        EndChain();
    }
}

void PCBackEnd::EndChain()
{
    const bool boot = mBootCheck;
    mChainActive = false;
    mBootCheck = false;
    mChainExtraBits = 0;
    mStepCount = 0;
    mStepIndex = 0;
    if (boot) {
        const uint32_t words[4] = {uint32_t(mLastError), kDeviceCheckValue, 0, 0};
        mGame->OnBootCheckDone(words);
    }
}

// Sets up the load of the next requested name the boot find saw; names it did not see are
// reported not found on the way. False when no name is left.
bool PCBackEnd::StartNextBootLoad()
{
    while (mBootNext < mBootNames.size()) {
        const size_t i = mBootNext++;
        if (mBootSeen[i].empty()) {
            mLastError = kErrNotFound;
            mGame->OnStepFailed(kOutcomeFailed, kErrNotFound);
            continue;
        }
        mCur.folder = mBootSeen[i];
        mCur.file = mBootSeen[i];
        mCur.gameName = mBootNames[i];
        mCur.displayName = Widen(mBootNames[i]);
        mCur.loadBlock1 = nullptr;
        mCur.loadBlock2 = nullptr;
        mCur.sizes = {};
        mCur.options = {};
        mOp = kOpLoad;
        mStep = 0;
        mOutcome = kOutcomeRunning;
        mCode = kErrRunning;
        mAnswer = 0;
        mWaiting = false;
        return true;
    }
    mCur.folder.clear();
    return false;
}

// ---- the steps the operations share ----

void PCBackEnd::AskFirst(int messageKind, bool withName, Operation again)
{
    Message(messageKind, withName);
    mStep = 1;
    if (!mWaiting)
        (this->*again)();
}

bool PCBackEnd::Declined()
{
    if (mAnswer != 1)
        return false;
    Finish(kOutcomeDeclined, kErrNone);
    return true;
}

void PCBackEnd::Act(int (PCBackEnd::*action)(), int doneMessage, int failedMessage)
{
    mCode = (this->*action)();
    mOutcome = mCode == kErrNone ? kOutcomeDone : kOutcomeFailed;
    Message(mCode == kErrNone ? doneMessage : failedMessage, mCode != kErrNone);
    ++mStep;
}

// ---- save ----

void PCBackEnd::StepSave()
{
    switch (mStep) {
    case 0:
        // An existing save is overwritten only once the player agrees.
        if (IsDirectory(Path(mCur.folder)))
            AskFirst(7, false, &PCBackEnd::StepSave);
        else
            mStep = 2;
        return;
    case 1:
        if (!Declined())
            mStep = 2;
        return;
    case 2:
        Act(&PCBackEnd::WriteSaveFile, 8, 9);
        return;
    default:
        Finish(mOutcome, mCode);
        return;
    }
}

int PCBackEnd::WriteSaveFile()
{
    const std::string folder = Path(mCur.folder);
    ::mkdir(folder.c_str(), 0700); // an existing folder is fine; a failure shows at the open
    const std::string final = Path(mCur.folder, mCur.file);
    const std::string temp = final + kTempSuffix;
    mIdle.store(false, std::memory_order_release);
    int code = kErrNone;
    bool missing = false;
    // A temporary file left by an interrupted save (the program stopped between its open and its
    // rename) is removed, not written through: it may be read-only, or a second name of another
    // file that a truncation would clobber. The new save is written into a file of its own.
    struct stat left;
    if (::lstat(temp.c_str(), &left) == 0 && S_ISREG(left.st_mode)) {
        ::unlink(temp.c_str());
    }
    const int fd = OpenRegular(temp, O_WRONLY | O_CREAT | O_EXCL, &missing);
    if (fd < 0) {
        if (missing) // the save folder is not there and could not be made
            host::Reportf("%s: cannot be created: %s", temp.c_str(), std::strerror(ENOENT));
        code = kErrDisk;
    } else {
        uint8_t header[kSaveHeaderSize];
        EncodeSaveHeader(mCur.header, header);
        const char* failed = nullptr;
        int error = 0;
        bool ok = WriteAll(fd, header, sizeof header);
        if (ok && mCur.saveBlock1 && mCur.sizes.size1) {
            ok = WriteAll(fd, mCur.saveBlock1, mCur.sizes.size1);
        }
        if (ok && mCur.saveBlock2 && mCur.sizes.size2) {
            ok = WriteAll(fd, mCur.saveBlock2, mCur.sizes.size2);
        }
        if (!ok) {
            failed = "cannot be written";
            error = errno;
        } else if (::fsync(fd) != 0) {
            ok = false;
            failed = "cannot be written";
            error = errno;
        }
        if (::close(fd) != 0 && ok) {
            ok = false;
            failed = "cannot be written";
            error = errno;
        }
        // Only a complete file replaces the old save.
        if (ok && ::rename(temp.c_str(), final.c_str()) != 0) {
            ok = false;
            failed = "cannot replace the previous save";
            error = errno;
        }
        if (!ok) {
            host::Reportf("%s: %s: %s; the previous save is kept", temp.c_str(), failed, std::strerror(error));
            ::unlink(temp.c_str());
            code = kErrDisk;
        } else if (!SyncFolder(folder)) {
            code = kErrDisk;
        }
    }
    mIdle.store(true, std::memory_order_release);
    if (code != kErrNone) {
        Debug("save could not write", mCur.folder.c_str());
    }
    return code;
}

// ---- load ----

void PCBackEnd::StepLoad()
{
    if (mStep == 0)
        Act(&PCBackEnd::ReadSaveFile, 10, 11);
    else
        Finish(mOutcome, mCode);
}

int PCBackEnd::ReadSaveFile()
{
    const std::string path = Path(mCur.folder, mCur.file);
    bool missing = false;
    const int fd = OpenRegular(path, O_RDONLY, &missing);
    if (fd < 0) {
        return missing ? kErrNotFound : kErrDisk;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        return kErrDisk;
    }
    // The header counts the whole file in 32 bits: a larger file is no save.
    if (uint64_t(st.st_size) > 0xFFFFFFFFull) {
        host::Reportf("%s: %llu bytes, more than the %llu bytes a save file may have; refused", path.c_str(),
                      static_cast<unsigned long long>(st.st_size), 0xFFFFFFFFull);
        return kErrDisk;
    }
    const uint32_t length = uint32_t(st.st_size);
    // A damaged save is named with what is wrong with it; the save itself is left as it is.
    auto damaged = [&path](const char* why) {
        host::Reportf("%s: a damaged save (%s); not loaded", path.c_str(), why);
        return kErrDamaged;
    };
    const std::string name = !mCur.gameName.empty() ? mCur.gameName
                             : mCur.options.pathMode ? mCur.folder + "/" + mCur.file
                                                     : mCur.folder;

    if (mCur.options.raw) {
        void* block = mCur.loadBlock2;
        if (block != nullptr) {
            if (length > mCur.sizes.size2) {
                return damaged("larger than the data it may hold"); // larger than the request's buffer
            }
        } else {
            void* unused = nullptr;
            if (mGame->ProvideLoadBuffers(name.c_str(), 0, length, &unused, &block) == 1 || block == nullptr) {
                return damaged("its size is not one the game saves");
            }
        }
        if (!ReadAll(fd, block, length)) {
            return kErrDisk;
        }
        return mGame->CheckRawData(block, length) != 0 ? damaged("the game refused its data") : kErrNone;
    }

    if (length < kSaveHeaderSize) {
        return damaged("shorter than a save header");
    }
    uint8_t bytes[kSaveHeaderSize];
    if (!ReadAll(fd, bytes, sizeof bytes)) {
        return kErrDisk;
    }
    if (!SaveHeaderIsSound(bytes)) {
        return damaged("its header is not a save header");
    }
    const SaveHeader h = DecodeSaveHeader(bytes);
    if (h.totalSize != length || uint64_t(kSaveHeaderSize) + h.size1 + h.size2 != length) {
        return damaged("its length is not the one its header gives");
    }
    void* block1 = mCur.loadBlock1;
    void* block2 = mCur.loadBlock2;
    if (block1 == nullptr && block2 == nullptr) {
        if (mGame->ProvideLoadBuffers(name.c_str(), h.size1, h.size2, &block1, &block2) == 1) {
            return damaged("its block sizes are not the ones the game saves");
        }
    } else if ((block1 && h.size1 > mCur.sizes.size1) || (block2 && h.size2 > mCur.sizes.size2)) {
        return damaged("its blocks are larger than the data they may hold"); // larger than the request's buffers
    }
    if (block1 != nullptr) {
        if (!ReadAll(fd, block1, h.size1)) {
            return kErrDisk;
        }
    } else if (block2 != nullptr) {
        const off_t target = off_t(kSaveHeaderSize) + off_t(h.size1);
        if (::lseek(fd, target, SEEK_SET) != target) {
            return kErrDisk;
        }
    }
    if (block2 != nullptr && !ReadAll(fd, block2, h.size2)) {
        return kErrDisk;
    }
    if ((block1 && Checksum(block1, h.size1) != h.checksum1) || (block2 && Checksum(block2, h.size2) != h.checksum2)) {
        return damaged("a block's checksum is wrong");
    }
    // The checksums only catch accidents; the game has the last word on the data it asked for
    // (its save image carries a digest that only the game can check).
    if (block2 != nullptr && mGame->CheckRawData(block2, h.size2) != 0) {
        return damaged("the game refused its data");
    }
    return kErrNone;
}

// ---- delete ----

void PCBackEnd::StepDelete()
{
    switch (mStep) {
    case 0:
        AskFirst(12, true, &PCBackEnd::StepDelete);
        return;
    case 1:
        if (!Declined())
            mStep = 2;
        return;
    case 2:
        Act(&PCBackEnd::DeleteFolders, 13, 14);
        return;
    default:
        Finish(mOutcome, mCode);
        return;
    }
}

int PCBackEnd::DeleteFolders()
{
    mIdle.store(false, std::memory_order_release);
    bool removed = false;
    bool failed = false;
    int lastProblem = kErrNone;
    const std::string folder = Path(mCur.folder);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        lastProblem = kErrNotFound;
    } else {
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                continue;
            }
            const std::string entry = folder + "/" + e->d_name;
            struct stat st;
            if (::lstat(entry.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
                continue;
            }
            if (::unlink(entry.c_str()) == 0) {
                removed = true;
            } else {
                failed = true;
                lastProblem = kErrDisk;
            }
        }
        ::closedir(dir);
        if (::rmdir(folder.c_str()) == 0) {
            removed = true;
        } else {
            failed = true;
            lastProblem = kErrDisk;
        }
    }
    mIdle.store(true, std::memory_order_release);
    if (removed && (!failed || lastProblem == kErrNotFound)) {
        return kErrNone;
    }
    return lastProblem == kErrDisk ? kErrDisk : kErrNotFound;
}

// ---- find ----

void PCBackEnd::StepFind()
{
    bool reported = false;
    DIR* dir = mRoot.empty() ? nullptr : ::opendir(mRoot.c_str());
    if (dir != nullptr) {
        std::vector<std::string> folders;
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                continue;
            }
            if (::fnmatch(mCur.pattern.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) {
                continue;
            }
            if (IsPlainName(e->d_name) && IsDirectory(Path(e->d_name))) {
                folders.emplace_back(e->d_name);
            }
        }
        ::closedir(dir);
        for (const std::string& folder : folders) {
            const std::string file = mCur.options.pathMode ? mCur.file : folder;
            struct stat st;
            const bool exists = ::stat(Path(folder, file).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
            if (mCur.options.pathMode && !exists) {
                continue;
            }
            const std::string name = mCur.options.pathMode ? folder + "/" + file : folder;
            EntryInfo info;
            info.name = name.c_str();
            if (exists) {
                const uint64_t size = uint64_t(st.st_size);
                info.fileSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
                info.dataSize = info.fileSize > kSaveHeaderSize ? info.fileSize - uint32_t(kSaveHeaderSize) : 0;
                info.status = info.fileSize < kSaveHeaderSize ? kEntryNoData : kEntryValid;
                info.created = SaveTimeFromLocal(st.st_ctime);
                info.lastWrite = SaveTimeFromLocal(st.st_mtime);
                info.lastAccess = SaveTimeFromLocal(st.st_atime);
            } else {
                info.status = kEntryNoData;
            }
            reported = true;
            if (mBootCheck) {
                for (size_t i = 0; i < mBootNames.size(); ++i) {
                    if (::strncasecmp(mBootNames[i].c_str(), folder.c_str(), size_t(kMaxNameLength)) == 0) {
                        mBootSeen[i] = folder;
                    }
                }
            } else {
                mGame->OnEntryFound(info);
            }
        }
    }
    Finish(kOutcomeDone, reported ? kErrNone : kErrNotFound);
}

// ---- free space ----

void PCBackEnd::StepSpace()
{
    struct statvfs vs;
    SpaceInfo info;
    if (::statvfs(mRoot.empty() ? "." : mRoot.c_str(), &vs) == 0) {
        info.status = 0;
        info.availableClusters = vs.f_bavail;
        info.totalClusters = vs.f_blocks;
    } else {
        info.status = kErrDisk;
    }
    mSpace = info;
    Finish(info.status == 0 ? kOutcomeDone : kOutcomeFailed, info.status);
}

} // namespace Ostmc
