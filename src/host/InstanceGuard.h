#pragma once
// A named lock seen by every process of the user: the first holder of a name keeps it until it is
// released or the process ends; anyone else (another process, or this one again) is told that it
// already exists. It is a lock file, locked with flock, in the runtime folder; anything but a
// regular file in its place (a folder, a FIFO) is refused, never waited on.
#include <memory>
#include <string>

namespace host {

class InstanceGuard {
public:
    // Takes the lock `name`. Null when it cannot be taken; *existed is then true when another
    // holder has it and false when the lock file could not be made at all, and *why (when given)
    // says what failed, naming the folder or file.
    static std::unique_ptr<InstanceGuard> Create(const char* name, bool* existed, std::string* why = nullptr);
    // Releases the lock (the file stays, unlocked).
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    const std::string& Path() const { return mPath; }

private:
    InstanceGuard(int fd, std::string path) : mFd(fd), mPath(std::move(path)) {}
    int mFd;
    std::string mPath;
};

// The folder of the lock files: $NIGHTRUN_RUNTIME_DIR, else $XDG_RUNTIME_DIR/nightrun, else
// /tmp/nightrun-<user id>; created when missing. The folder must be the user's own (owned by the
// user, a real folder, not writable by everyone). Empty when none can be had (*why, when given,
// then says which folder and why).
std::string RuntimeFolder(std::string* why = nullptr);
// The lock file of a name: every character other than a letter, digit, '-' or '.' becomes '_'.
std::string InstanceLockPath(const char* name);

} // namespace host
