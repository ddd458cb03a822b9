#include "host/InstanceGuard.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

} // namespace

std::string RuntimeFolder()
{
    if (const char* folder = std::getenv("NIGHTRUN_RUNTIME_DIR"); folder && *folder)
        return MakeFolder(folder) ? std::string(folder) : std::string();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string folder = std::string(runtime) + "/nightrun";
        if (MakeFolder(folder))
            return folder;
    }
    std::string folder = "/tmp/nightrun-" + std::to_string(getuid());
    return MakeFolder(folder) ? folder : std::string();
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

std::unique_ptr<InstanceGuard> InstanceGuard::Create(const char* name, bool* existed)
{
    if (existed != nullptr)
        *existed = false;
    std::string path = InstanceLockPath(name);
    if (path.empty())
        return nullptr;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        if (existed != nullptr)
            *existed = held;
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
