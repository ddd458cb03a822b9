#pragma once
// The program tests' child processes: a program started in a folder of its own with its output
// sent to files, waited for with a time limit, and a file read whole.
#include <fcntl.h>
#include <signal.h>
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

// The running test's own folder, emptied: <NIGHTRUN_TEST_TMP, or the system's temporary folder>/
// nightrun-program-tests/<the test's name>, with the subfolders named made in it.
inline std::filesystem::path FreshTestFolder(std::initializer_list<const char*> subfolders)
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    const std::filesystem::path root = base && *base ? std::filesystem::path(base)
                                                     : std::filesystem::temp_directory_path() / "nightrun-program-tests";
    const std::filesystem::path folder = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* sub : subfolders)
        std::filesystem::create_directories(folder / sub);
    return folder;
}

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts `words` (the program first) in `folder` with the environment added, its standard output
// in `out` and its standard error in `err`; returns the child's id (the child exits 120 when it
// cannot enter the folder, 121 when the program cannot be run).
inline pid_t Start(const std::vector<std::string>& words, const std::filesystem::path& folder,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::filesystem::path& out, const std::filesystem::path& err)
{
    const pid_t child = fork();
    if (child == 0) {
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
