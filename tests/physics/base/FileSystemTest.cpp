/*
 * Checks the native file system's streams, its directory listing and the two path hooks on a real
 * directory tree. Each test that needs files gets an emptied directory of its own, so leftovers of
 * an earlier run can't change a listing. Streams come back with a reference that the test
 * releases, and for a writer this release is also what brings the buffered bytes to the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/stream/hkBufferedStreamWriter.h"

using namespace physics_test;
namespace fs = std::filesystem;

namespace {

fs::path freshDir(const char* name)
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    fs::path dir = (base && base[0] ? fs::path(base) : fs::temp_directory_path() / "nightrun-physics") / name;
    // Removed and made again, so the directory starts empty. Tests must use different names, or
    // one would delete the files of another.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct FileSystem : ::testing::Test {
    ScopedThreadMemory mem;
    hkNativeFileSystem fileSystem;
};

// Copies the names and sorts them, since the order in which a directory is listed isn't fixed.
std::vector<std::string> names(const hkArray<char*>& a)
{
    std::vector<std::string> v;
    for (char* n : a) {
        v.push_back(n);
    }
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(FileSystem, WriterIsBufferedAndReaderReadsItBack)
{
    const std::string path = (freshDir("fs-rw") / "a.txt").string();
    hkStreamWriter* w = fileSystem.createWriter(path.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isOk());
    EXPECT_NE(dynamic_cast<hkBufferedStreamWriter*>(w), nullptr);
    EXPECT_EQ(w->write("abc", 3), 3);
    EXPECT_EQ(fs::file_size(path), 0u) << "the bytes wait in the 4096-byte buffer";
    // Dropping the last reference destroys the writer, which flushes: the size on disk goes from 0
    // to 3.
    w->removeReference();
    EXPECT_EQ(fs::file_size(path), 3u);
    hkStreamReader* r = fileSystem.createReader(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->canMark());
    char buf[4] = {};
    // Four bytes are asked for and three exist. The zeroed fourth byte of buf then ends the string
    // for the comparison.
    EXPECT_EQ(r->read(buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    r->removeReference();
}

TEST_F(FileSystem, MissingOrUnwritablePathsGiveStreamsThatAreNotOk)
{
    const fs::path dir = freshDir("fs-missing");
    hkStreamReader* r = fileSystem.createReader((dir / "nothing").string().c_str());
    // Creation returns a stream even when the path can't be opened. Callers must ask isOk(), as a
    // null check tells them nothing here.
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->isOk());
    r->removeReference();
    hkStreamWriter* w = fileSystem.createWriter((dir / "no-such-dir" / "x").string().c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isOk());
    // A full count from write doesn't prove that the bytes were stored. With a buffer in front,
    // the failure shows in isOk() and not in this result.
    EXPECT_EQ(w->write("abc", 3), 3) << "the buffer accepts what the file will not get";
    w->removeReference();
}

TEST_F(FileSystem, ListsFilesAndDirectoriesWithoutDotEntries)
{
    const fs::path dir = freshDir("fs-list");
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "one.bin") << "1";
    std::ofstream(dir / "two.bin") << "2";
    // The path is given with and without a closing slash, and both must list the same bare names,
    // without the directory in front.
    for (const std::string& given : {dir.string(), dir.string() + "/"}) {
        hkFileSystem::DirectoryEntries listing;
        ASSERT_EQ(fileSystem.enumerateDirectory(given.c_str(), listing), HK_SUCCESS) << given;
        EXPECT_EQ(names(listing.directories), (std::vector<std::string>{"sub"}));
        EXPECT_EQ(names(listing.files), (std::vector<std::string>{"one.bin", "two.bin"}));
    }
    hkFileSystem::DirectoryEntries listing;
    // A plain file, an absent path and an empty path all fail and add nothing. An existing but
    // empty directory succeeds with no entries, so callers can tell the two apart by the result.
    EXPECT_EQ(fileSystem.enumerateDirectory((dir / "one.bin").string().c_str(), listing), HK_FAILURE);
    EXPECT_EQ(fileSystem.enumerateDirectory((dir / "absent").string().c_str(), listing), HK_FAILURE);
    EXPECT_EQ(fileSystem.enumerateDirectory("", listing), HK_FAILURE);
    EXPECT_TRUE(listing.files.isEmpty());
    const fs::path empty = freshDir("fs-list-empty");
    EXPECT_EQ(fileSystem.enumerateDirectory(empty.string().c_str(), listing), HK_SUCCESS);
    EXPECT_TRUE(listing.files.isEmpty() && listing.directories.isEmpty());
}

TEST_F(FileSystem, PathsKeepTheirSlashesAndTheCallersTextIsUntouched)
{
    hkArray<char> scratch;
    const char* name = "dir/sub/file.txt";
    const char* converted = convertPathHook(name, scratch);
    EXPECT_STREQ(converted, "dir/sub/file.txt");
    // The result is a copy and not the given pointer, so it must not be used after scratch is
    // gone.
    EXPECT_NE(converted, name);
    struct Case {
        const char* in;
        // Backslashes become slashes and "." parts disappear, at the start as well as inside:
        // ".\a\.\b" loses both dots and gives "a/b".
        const char* out;
    } cases[] = {{".\\a\\.\\b", "a/b"}, {"x/././y", "x/y"}, {"./z", "z"}};
    for (const Case& c : cases) {
        hkArray<char> out;
        EXPECT_STREQ(normalizePathHook(c.in, out), c.out) << c.in;
    }
    hkArray<char> out;
    const char* same = "a/b";
    // Pointers are compared here, not text. The result may therefore point at the input or into
    // out, and both must live as long as it is used.
    EXPECT_EQ(normalizePathHook(same, out), same) << "an unchanged path is returned as it came";
}

} // namespace
