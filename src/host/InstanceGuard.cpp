#include "host/InstanceGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool MakeFolder(const std::string& path, std::string* why)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why != nullptr)
            *why = "the lock folder " + path + " cannot be made: " + std::strerror(errno);
        return false;
    }
    // The folder must be the user's own: a folder another user made in its place (a shared /tmp),
    // or one others may write in, could hold or swap the lock file and block or fool the program.
    // lstat: a symbolic link in its place is refused too.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (why != nullptr)
            *why = "the lock folder " + path + " cannot be made: something else of that name is in the way";
        return false;
    }
    if (info.st_uid != getuid() || (info.st_mode & S_IWOTH) != 0) {
        if (why != nullptr)
            *why = "the lock folder " + path + " is not the user's own (another owner, or anyone may write in it)";
        return false;
    }
    return true;
}

void Say(std::string* why, const std::string& text)
{
    if (why != nullptr)
        *why = text;
}

} // namespace

std::string RuntimeFolder(std::string* why)
{
    if (const char* folder = std::getenv("NIGHTRUN_RUNTIME_DIR"); folder && *folder)
        return MakeFolder(folder, why) ? std::string(folder) : std::string();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string folder = std::string(runtime) + "/nightrun";
        if (MakeFolder(folder, nullptr))
            return folder;
    }
    std::string folder = "/tmp/nightrun-" + std::to_string(getuid());
    return MakeFolder(folder, why) ? folder : std::string();
}

std::string InstanceLockPath(const char* name)
{
    std::string folder = RuntimeFolder();
    if (folder.empty() || name == nullptr || *name == '\0')
        return std::string();
    std::string file;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.';
        file += keep ? c : '_';
    }
    return folder + "/" + file + ".lock";
}

std::unique_ptr<InstanceGuard> InstanceGuard::Create(const char* name, bool* existed, std::string* why)
{
    if (existed != nullptr)
        *existed = false;
    if (name == nullptr || *name == '\0') {
        Say(why, "the lock has no name");
        return nullptr;
    }
    if (RuntimeFolder(why).empty())
        return nullptr;
    std::string path = InstanceLockPath(name);
    if (path.empty()) {
        Say(why, "the lock folder cannot be made");
        return nullptr;
    }
    // Only a regular file is a lock: anything else in its place is refused before it is opened, and
    // O_NONBLOCK keeps a FIFO that appears meanwhile from holding the open.
    struct stat before;
    if (lstat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        Say(why, "the lock file " + path + " is not a regular file");
        return nullptr;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Say(why, "the lock file " + path + " cannot be opened: " + std::strerror(errno));
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        Say(why, "the lock file " + path + " is not a regular file");
        return nullptr;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        const bool held = error == EWOULDBLOCK;
        close(fd);
        if (existed != nullptr)
            *existed = held;
        Say(why, held ? "the lock file " + path + " is held by another process"
                      : "the lock file " + path + " cannot be locked: " + std::strerror(error));
        return nullptr;
    }
    return std::unique_ptr<InstanceGuard>(new InstanceGuard(fd, std::move(path)));
}

InstanceGuard::~InstanceGuard()
{
    flock(mFd, LOCK_UN);
    close(mFd);
}

} // namespace host
