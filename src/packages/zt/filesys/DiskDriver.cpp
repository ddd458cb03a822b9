/*
 * Serves file requests from one folder of the local disk through POSIX calls. The calls that take
 * a path start in Resolve, which walks it below the root and returns a disk path, or an empty
 * string for a refusal. Open and FindFirst place their records in Manager memory and return them
 * as opaque pointers, to be given back to Close and FindClose. A mutex guards the root, but
 * nothing guards a handle's position, so two threads must not use one handle at the same time.
 */
#include "packages/zt/filesys/DiskDriver.h"
#include "host/FileKind.h"

#include "host/Fatal.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/util/StringOps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zt::core::filesys {
namespace {

using filesystem::Manager;

// Lives in a block from Manager::Allocate, so Close has to run the destructor by hand: `where` may
// own heap memory that freeing the block would leak.
struct DiskHandle {
    int fd = -1;
    // pread and pwrite leave the descriptor's own offset alone, so this is the offset that counts.
    uint64_t position = 0; // cached file position
    std::string where;     // the path on the disk, for reports
};

// A snapshot made by FindFirst: a file added later is not listed, and one removed since still
// appears, with little more than its name filled in.
struct DiskFind {
    std::vector<std::string> names; // matches, sorted
    std::string folder;
    size_t next = 0;
};

// ASCII letters only; the bytes of other characters must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "*" any run (the empty one included), "?" one character; letter case ignored.
bool WildcardMatch(const char* pattern, const char* name)
{
    // The latest "*" is the only one to remember, because it can absorb whatever an earlier one
    // might have taken. With "*.bun" and "a.b.bun", the first try at ".b.bun" fails on the second
    // dot; the star then grows until ".bun" is left, which matches.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            // Let the star take one more character and try the rest of the pattern again from
            // there.
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up. Stars left over match the empty run, so "a*" accepts "a", while "a?"
    // still wants a character and fails.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Empty on failure. realpath needs the whole path to exist, so a file about to be created has no
// real path yet.
std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Both arguments must be real paths, since the test compares text and knows nothing of links.
bool Inside(const std::string& real, const std::string& root)
{
    if (real.empty())
        return false;
    if (real == root)
        return true;
    // The general test would look for a separator at index 1, where "/etc" has an "e".
    if (root == "/")
        return real[0] == '/';
    // The separator after the prefix keeps "/data2/x" out of the root "/data".
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

// File times count 100-ns steps from 1601-01-01.
uint64_t FileTime(const timespec& t)
{
    // Shifts the start from 1970 to 1601, so Unix time 0 becomes 116444736000000000 steps. A time
    // before 1601 would turn negative and is held at 0.
    const int64_t seconds = int64_t(t.tv_sec) + 11644473600LL;
    return seconds < 0 ? 0 : uint64_t(seconds) * 10000000ull + uint64_t(t.tv_nsec) / 100u;
}

void FillInfo(const std::string& path, const std::string& name, FindInfo* info)
{
    if (!info)
        return;
    *info = FindInfo{};
    struct stat st {};
    // stat follows links, so a link is described by its target. On failure the fields keep their
    // defaults and the name is still set.
    if (stat(path.c_str(), &st) == 0) {
        // Looks at the owner's write bit, not at whether this process may write.
        info->flags = ((st.st_mode & S_IWUSR) ? 0u : uint32_t(FindInfo::kReadOnly)) |
                      (S_ISDIR(st.st_mode) ? uint32_t(FindInfo::kDirectory) : 0u);
        info->creationTime = FileTime(st.st_ctim);
        info->lastAccessTime = FileTime(st.st_atim);
        info->lastWriteTime = FileTime(st.st_mtim);
        info->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    }
    // A name too long for the field is cut, leaving room for the closing zero.
    const size_t n = std::min(name.size(), sizeof info->name - 1);
    std::memcpy(info->name, name.data(), n);
    info->name[n] = 0;
}

// A file that is there but cannot be used is reported once per path and problem: the layers above
// probe a file several times (exists, size, open) and one line tells the user enough.
void ReportOnce(const std::string& where, const std::string& problem)
{
    host::ReportOncef("%s: %s", where.c_str(), problem.c_str());
}

// Moves `count` bytes at the handle's position with `move` (a pread or pwrite of the bytes left
// after `done`), going on after a short transfer or an interrupting signal, and advances the
// position; returns the bytes moved, fewer at the end of the file or on an error (which is
// reported: a full disk, a file past the size limit, a failing medium).
template <class Move>
uint32_t Transfer(DiskHandle* handle, uint32_t count, const char* what, Move move)
{
    uint32_t done = 0;
    while (done < count) {
        // The offset is read from the handle on every round, so after a short transfer the next
        // call goes on where the last one stopped.
        const ssize_t n = move(done, count - done, off_t(handle->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ReportOnce(handle->where, std::string(what) + " failed: " + std::strerror(errno));
        // Zero means the end of the file. Reading 100 bytes at position 40 of a 100-byte file
        // moves 60, then 0: the result is 60 and the position 100. Bytes moved before an error are
        // counted too.
        if (n <= 0)
            break;
        done += uint32_t(n);
        handle->position += uint64_t(n);
    }
    return done;
}

} // namespace

// If the working directory cannot be resolved, the root stays empty and Resolve refuses every path
// until SetRoot succeeds.
DiskDriver::DiskDriver(const char* name) : DeviceDriver(name) { SetRoot(nullptr); }

DiskDriver& DiskDriver::Instance()
{
    // Built on the first call, which is when the working directory is read; a later chdir does not
    // move the root, because it is stored as an absolute path.
    static DiskDriver driver("C:");
    return driver;
}

bool DiskDriver::SetRoot(const char* folder)
{
    // Stored as a real path because Inside compares it with real paths; a root that went through a
    // link would match nothing.
    std::string real = RealPath((folder && folder[0]) ? folder : ".");
    struct stat st {};
    if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Locked after the checks, so a failed call keeps the old root and no disk access happens
    // under the lock.
    std::lock_guard<std::mutex> guard(mRootLock);
    mRoot = real;
    return true;
}

std::string DiskDriver::GetRoot() const
{
    std::lock_guard<std::mutex> guard(mRootLock);
    return mRoot;
}

// Builds the disk path one component at a time, correcting letter case on the way. With the root
// "/game" and "DATA/A.BUN" on the disk, "C:\data\a.bun" loses its prefix, splits into two parts
// and becomes "/game/DATA/A.BUN". A path without components gives the root itself.
std::string DiskDriver::Resolve(const char* path, bool forCreate) const
{
    if (!path)
        return {};
    // One copy serves the walk and the final check, so a SetRoot in between cannot mix two roots.
    const std::string root = GetRoot();
    if (root.empty())
        return {};
    if (const char* colon = std::strchr(path, ':')) {
        const std::string prefix(path, size_t(colon - path) + 1);
        if (StrICmp(prefix.c_str(), GetName()) != 0)
            return {};
        path = colon + 1;
    } else if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        return {}; // a network path
    }

    std::vector<std::string> parts;
    // Runs of separators count as one and a trailing one adds nothing: "/a//b/" gives "a" and "b".
    for (const char* p = path; *p;) {
        while (IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        if (p > start)
            parts.emplace_back(start, size_t(p - start));
    }

    std::string resolved = root;
    bool created = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == ".")
            continue;
        // Refused even where it would stay inside the root, as in "a/../b".
        if (part == "..")
            return {};
        std::string candidate = resolved + "/" + part;
        struct stat st {};
        // lstat looks at the link itself, so a dangling link counts as found here and is refused
        // by the real-path check below.
        if (lstat(candidate.c_str(), &st) == 0) {
            resolved = candidate;
            continue;
        }
        // No exact match: the first name (in byte order) that differs only in letter case.
        std::string match;
        if (DIR* dir = opendir(resolved.c_str())) {
            while (dirent* e = readdir(dir)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                    continue;
                // readdir gives names in no fixed order; keeping the smallest makes the choice
                // repeatable when several names differ only in case.
                if (StrICmp(e->d_name, part.c_str()) == 0 && (match.empty() || match > e->d_name))
                    match = e->d_name;
            }
            closedir(dir);
        }
        if (!match.empty()) {
            resolved += "/" + match;
        } else if (forCreate && i + 1 == parts.size()) {
            // The last component alone may be missing, and it keeps the caller's spelling. A
            // missing folder before it ends in a refusal.
            resolved = candidate;
            created = true;
        } else {
            return {};
        }
    }

    // Symbolic links may not lead out of the root.
    std::string real;
    if (created) {
        // The new name has no real path yet, so its folder is checked instead.
        const size_t slash = resolved.rfind('/');
        real = RealPath(resolved.substr(0, slash));
    } else {
        real = RealPath(resolved);
    }
    if (real.empty()) {
        ReportOnce(resolved, "a symbolic link that leads nowhere; refused");
        return {};
    }
    if (!Inside(real, root)) {
        ReportOnce(resolved, "leads outside the content folder " + root + " (to " + real + "); refused");
        return {};
    }
    // Returns the path with its links kept, so Delete on a link removes the link and not its
    // target.
    return resolved;
}

// Null stands for every failure. The outer-file argument is left untouched, since a disk file
// holds its own data.
void* DiskDriver::Open(const char* path, uint32_t flags, File**)
{
    const uint32_t mode = flags & kOpenModeMask;
    const bool write = (flags & kOpenWrite) != 0;
    const bool mayCreate = mode == kOpenCreateNew || mode == kOpenCreateAlways;
    if (mode == kOpenTruncateExisting && !write)
        return nullptr; // truncation needs write access
    const std::string where = Resolve(path, mayCreate);
    if (where.empty())
        return nullptr;
    // Only regular files are opened: a FIFO would block the open (and every read) until a writer
    // came, and a device or folder holds no file content. The path is looked at first, so nothing
    // else is ever opened in the normal case; the open itself does not block (O_NONBLOCK, cleared
    // after), and the open file is looked at again, which no change of the path in between escapes.
    struct stat before {};
    const bool existed = ::stat(where.c_str(), &before) == 0;
    if (existed && !S_ISREG(before.st_mode)) {
        ReportOnce(where, std::string(host::FileKindName(before.st_mode)) + ", not a regular file; refused");
        return nullptr;
    }
    int oflags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    // O_EXCL makes the test and the creation one step: of two callers creating the same name, one
    // gets EEXIST.
    case kOpenCreateNew: oflags |= O_CREAT | O_EXCL; break;
    case kOpenTruncateExisting: oflags |= O_TRUNC; break;
    case kOpenCreateAlways: oflags |= O_CREAT | O_TRUNC; break;
    default: break;
    }
    // A file that is created must not be reached through a link.
    struct stat link {};
    // Applies when the name is still absent. A link already there is followed, as Resolve has
    // checked where it leads.
    if (mayCreate && lstat(where.c_str(), &link) != 0)
        oflags |= O_NOFOLLOW;
    const int fd = ::open(where.c_str(), oflags, 0644);
    if (fd < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        // A missing file, or an existing one under create-new, is an ordinary answer to a probe
        // and is not reported.
        if (error != ENOENT && error != ENOTDIR && !(error == EEXIST && mode == kOpenCreateNew))
            ReportOnce(where, std::string("cannot be opened: ") + std::strerror(error));
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ReportOnce(where, std::string(host::FileKindName(st.st_mode)) + ", not a regular file; refused");
        ::close(fd);
        return nullptr;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return nullptr;
    }
    // Advice that affects speed alone, so its result is ignored.
    if (flags & kOpenSequential)
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    void* block = Manager::Allocate(sizeof(DiskHandle));
    if (!block) {
        ::close(fd);
        return nullptr;
    }
    auto* handle = new (block) DiskHandle();
    handle->fd = fd;
    handle->where = where;
    return handle;
}

void DiskDriver::Close(void* h)
{
    auto* handle = static_cast<DiskHandle*>(h);
    if (!handle)
        return;
    if (handle->fd >= 0)
        ::close(handle->fd);
    // The descriptor is closed while the record still exists; then the destructor runs, and the
    // block goes back with the size it was allocated with.
    handle->~DiskHandle();
    Manager::Free(handle, sizeof(DiskHandle));
}

uint32_t DiskDriver::Read(void* h, void* buffer, uint32_t count, DeviceDriver*, void*)
{
    auto* handle = static_cast<DiskHandle*>(h);
    // A null argument gives 0, the same answer as the end of the file.
    if (!handle || !buffer)
        return 0;
    return Transfer(handle, count, "a read", [&](uint32_t done, uint32_t left, off_t at) {
        return pread(handle->fd, static_cast<char*>(buffer) + done, left, at);
    });
}

uint32_t DiskDriver::Write(void* h, const void* buffer, uint32_t count, DeviceDriver*, void*)
{
    auto* handle = static_cast<DiskHandle*>(h);
    if (!handle || !buffer)
        return 0;
    // Writing past the end grows the file, and the gap reads as zeros.
    return Transfer(handle, count, "a write", [&](uint32_t done, uint32_t left, off_t at) {
        return pwrite(handle->fd, static_cast<const char*>(buffer) + done, left, at);
    });
}

// `position` counts from the start of the file. A value above INT64_MAX does not fit off_t and is
// ignored, which the caller can tell from the old position coming back.
uint64_t DiskDriver::Seek(void* h, uint64_t position, int, DeviceDriver*, void*)
{
    auto* handle = static_cast<DiskHandle*>(h);
    if (!handle)
        return 0;
    // Reads and writes are positioned, so a seek only moves the cached position.
    if (position <= uint64_t(INT64_MAX))
        handle->position = position;
    return handle->position;
}

uint64_t DiskDriver::GetSize(void* h)
{
    auto* handle = static_cast<DiskHandle*>(h);
    struct stat st {};
    // Asks the disk on each call, so growth through other handles is seen. 0 means an empty file
    // or a failure.
    if (!handle || fstat(handle->fd, &st) != 0)
        return 0;
    return uint64_t(st.st_size);
}

bool DiskDriver::SetSize(void* h, uint64_t size)
{
    auto* handle = static_cast<DiskHandle*>(h);
    // Also grows a file, filling with zeros. The cached position stays put, even beyond a new,
    // shorter end.
    return handle && size <= uint64_t(INT64_MAX) && ftruncate(handle->fd, off_t(size)) == 0;
}

bool DiskDriver::Delete(const char* path)
{
    const std::string where = Resolve(path, false);
    return !where.empty() && unlink(where.c_str()) == 0;
}

bool DiskDriver::Rename(const char* oldPath, const char* newPath)
{
    const std::string from = Resolve(oldPath, false);
    // The target may be missing but its folder must exist. If a file of that name exists in other
    // letter case, that is the one replaced.
    const std::string to = Resolve(newPath, true);
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool DiskDriver::MakeDirectory(const char* path)
{
    // Creates one level at a time, because Resolve refuses a missing parent. An existing name
    // resolves and then fails in mkdir.
    const std::string where = Resolve(path, true);
    return !where.empty() && mkdir(where.c_str(), 0755) == 0;
}

bool DiskDriver::RemoveDirectory(const char* path)
{
    const std::string where = Resolve(path, false);
    // "C:" and "/" resolve to the root, which rmdir would remove if it were empty.
    return !where.empty() && where != GetRoot() && rmdir(where.c_str()) == 0;
}

void* DiskDriver::FindFirst(const char* pattern, FindInfo* info)
{
    if (!pattern)
        return nullptr;
    std::string text = pattern;
    size_t cut = text.find_last_of("/\\");
    std::string folderPath = cut == std::string::npos ? std::string() : text.substr(0, cut);
    std::string wildcard = cut == std::string::npos ? text : text.substr(cut + 1);
    if (const size_t colon = wildcard.find(':'); colon != std::string::npos) {
        folderPath = wildcard.substr(0, colon + 1); // "C:*.txt"
        wildcard = wildcard.substr(colon + 1);
    }
    // By DOS custom "*.*" means all files, but WildcardMatch would demand a dot in the name.
    if (wildcard == "*.*")
        wildcard = "*";
    const std::string folder = Resolve(folderPath.empty() ? "/" : folderPath.c_str(), false);
    if (folder.empty())
        return nullptr;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return nullptr;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (WildcardMatch(wildcard.c_str(), e->d_name))
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    // No match looks the same as a missing folder, so a returned search holds at least one name.
    if (names.empty())
        return nullptr;
    std::sort(names.begin(), names.end());
    void* block = Manager::Allocate(sizeof(DiskFind));
    if (!block)
        return nullptr;
    auto* find = new (block) DiskFind();
    find->names = std::move(names);
    find->folder = folder;
    // Hands out the first name and moves `next` to 1, so the caller's first FindNext gives the
    // second.
    FindNext(find, info);
    return find;
}

bool DiskDriver::FindNext(void* f, FindInfo* info)
{
    auto* find = static_cast<DiskFind*>(f);
    // At the end `info` is left as it was.
    if (!find || find->next >= find->names.size())
        return false;
    const std::string& name = find->names[find->next++];
    FillInfo(find->folder + "/" + name, name, info);
    return true;
}

bool DiskDriver::FindClose(void* f)
{
    auto* find = static_cast<DiskFind*>(f);
    if (!find)
        return false;
    find->~DiskFind();
    Manager::Free(find, sizeof(DiskFind));
    return true;
}

} // namespace zt::core::filesys
