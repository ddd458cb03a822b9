#pragma once
// The program tests' child processes: a program started in a folder of its own with its output
// sent to files, waited for with a time limit, and a file read whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace program_process {

// Where the program tests' folders go: NIGHTRUN_TEST_TMP, or "test-tmp/direct" beside the test
// program. Beside the program, two checkouts running the same test at once do not share (and
// empty) each other's folders.
inline std::filesystem::path TestFolderRoot()
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", failed);
    return base && *base ? std::filesystem::path(base)
           : !failed     ? program.parent_path() / "test-tmp" / "direct"
                         : std::filesystem::temp_directory_path() / "nightrun-program-tests";
}

// The running test's own folder, emptied: <TestFolderRoot()>/<the test's name>, with the
// subfolders named made in it.
inline std::filesystem::path FreshTestFolder(std::initializer_list<const char*> subfolders)
{
    const std::filesystem::path folder = TestFolderRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* sub : subfolders)
        std::filesystem::create_directories(folder / sub);
    return folder;
}

// A folder that several tests of one process share (a run they all read): <TestFolderRoot()>/
// <name>-<the process id>, made empty when the holder is made and removed with it (at the
// process's end when the holder is a static). No test's name has a "-", and another process
// running the same tests (another shard of the program, say) has a folder of its own.
class SharedFolder {
public:
    explicit SharedFolder(const std::string& name)
        : mPath(TestFolderRoot() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~SharedFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts `words` (the program first) in `folder` with the environment added, its standard output
// in `out` and its standard error in `err`; returns the child's id (the child exits 120 when it
// cannot enter the folder, 121 when the program cannot be run). The child is killed when the test
// process ends, however it ends (a test killed at its time limit leaves no program running).
inline pid_t Start(const std::vector<std::string>& words, const std::filesystem::path& folder,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::filesystem::path& out, const std::filesystem::path& err)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // The test process may have ended between the fork and the death signal being set.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(122);
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        for (const std::string& w : words)
            argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Say why on the child's standard error, so a failing test shows it.
        const char* why = strerror(errno);
        [[maybe_unused]] const ssize_t said = write(2, why, strlen(why));
        _exit(121);
    }
    return child;
}

// The child's exit status (128 + the signal when a signal ended it), or -1 when it was still running
// after `limit` and had to be killed.
inline int Wait(pid_t child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A started child owned by its holder: whatever path leaves the holder's scope (a failed
// assertion, an exception, a test's end) kills the child if it still runs and reaps it, and a
// child that has been reaped is never signalled again (its id may be another process's by then).
class Child {
public:
    Child() = default;
    explicit Child(pid_t id) : mId(id) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept : mId(other.mId), mStatus(other.mStatus), mReaped(other.mReaped) { other.mId = -1; }
    Child& operator=(Child&& other) noexcept
    {
        if (this != &other) {
            Kill();
            mId = other.mId;
            mStatus = other.mStatus;
            mReaped = other.mReaped;
            other.mId = -1;
        }
        return *this;
    }
    ~Child() { Kill(); }

    pid_t Id() const { return mId; }
    bool Started() const { return mId > 0; }
    // Whether the child still runs (false once it has ended; its status is then kept).
    bool Running()
    {
        if (mId <= 0 || mReaped)
            return false;
        int status = 0;
        const pid_t got = waitpid(mId, &status, WNOHANG);
        if (got == 0)
            return true;
        mReaped = true;
        mStatus = got == mId ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : -1;
        return false;
    }
    // Its exit status as program_process::Wait gives it (-1 when it had to be killed at `limit`).
    int Wait(std::chrono::seconds limit)
    {
        if (mId <= 0)
            return -1;
        if (!mReaped) {
            mStatus = program_process::Wait(mId, limit);
            mReaped = true;
        }
        return mStatus;
    }
    // Asks the child to end with `signal`, waits at most `limit`, then kills it.
    int Stop(int signal, std::chrono::seconds limit)
    {
        if (Running())
            kill(mId, signal);
        return Wait(limit);
    }
    void Kill()
    {
        if (Running()) {
            kill(mId, SIGKILL);
            int status = 0;
            waitpid(mId, &status, 0);
            mReaped = true;
            mStatus = 128 + SIGKILL;
        }
    }

private:
    pid_t mId = -1;
    int mStatus = -1;
    bool mReaped = false;
};

// A finished run: its status as Wait gives it, its standard output and its standard error.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts `words` as Start does, waits for it at most `limit` and reads what it wrote.
inline Finished Run(const std::vector<std::string>& words, const std::filesystem::path& folder,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::filesystem::path& out, const std::filesystem::path& err, std::chrono::seconds limit)
{
    Finished run;
    run.status = Wait(Start(words, folder, environment, out, err), limit);
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

} // namespace program_process
