/*
 * Opens files and lists directories on the host through replaceable function pointers. Names pass
 * through convertPathHook before they reach the stdio streams or the directory calls, so replacing
 * that one hook redirects reading, writing and the native enumeration alike. Converted paths live
 * in a scratch array owned by the calling function, and listed names are separate heap copies
 * owned by the listing.
 */
#include "physics/base/fileSystem/hkFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/stream/hkBufferedStreamReader.h"
#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/base/stream/hkStdioStreamReader.h"
#include "physics/base/stream/hkStdioStreamWriter.h"
#include "physics/base/string/hkTextString.h"

hkEnumerateDirectoryFunc enumerateDirectoryHook = hkNativeEnumerateDirectory;
hkConvertPathFunc convertPathHook = hkNativeConvertPath;
hkNormalizePathFunc normalizePathHook = hkNativeNormalizePath;

namespace {
// The array holds bare pointers, so each string goes back to the thread memory before the array is
// emptied.
void freeNames(hkArray<char*>& names)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    for (char* n : names) {
        if (mem && n) {
            mem->deallocateSized(n);
        }
    }
    names.clear();
}

// The size of out counts the terminator: "abc" gives 4. text must not point into out, which is
// cleared and resized before the copy.
void copyInto(hkArray<char>& out, const char* text, int n)
{
    out.clear();
    out.setSize(n + 1);
    std::memcpy(out.begin(), text, size_t(n));
    out[n] = 0;
}
} // namespace

hkFileSystem::DirectoryEntries::~DirectoryEntries()
{
    clear();
}

void hkFileSystem::DirectoryEntries::clear()
{
    freeNames(directories);
    freeNames(files);
}

hkStreamReader* hkNativeFileSystem::createReader(const char* name)
{
    // path may point into scratch, so scratch has to live until the stream has been created.
    hkArray<char> scratch;
    const char* path = convertPathHook(name ? name : "", scratch);
    hkStreamReader* file = hkCreateObject<hkStdioStreamReader>(path);
    if (!file || file->canMark()) {
        return file;
    }
    hkStreamReader* buffered = hkCreateObject<hkBufferedStreamReader>(file, 4096);
    // Gives up this function's reference to the file, leaving the caller with only the wrapper to
    // release.
    file->removeReference();
    return buffered;
}

hkStreamWriter* hkNativeFileSystem::createWriter(const char* name)
{
    hkArray<char> scratch;
    const char* path = convertPathHook(name ? name : "", scratch);
    hkStreamWriter* file = hkCreateObject<hkStdioStreamWriter>(path);
    if (!file) {
        return nullptr;
    }
    hkStreamWriter* buffered = hkCreateObject<hkBufferedStreamWriter>(file, 4096);
    file->removeReference();
    return buffered;
}

int hkNativeFileSystem::enumerateDirectory(const char* path, DirectoryEntries& listing)
{
    return enumerateDirectoryHook(path, listing);
}

const char* hkNativeConvertPath(const char* name, hkArray<char>& scratch)
{
    const char* text = name ? name : "";
    copyInto(scratch, text, int(std::strlen(text)));
    return scratch.begin();
}

// Names are added to what the listing already holds; a caller reusing one clears it first.
int hkNativeEnumerateDirectory(const char* path, hkFileSystem::DirectoryEntries& listing)
{
    // The search pattern is the path, a '/' unless it ends with one, and '*'; the directory
    // opened is the pattern without its '*'.
    const char* given = path ? path : "";
    const int len = int(std::strlen(given));
    if (len == 0) {
        return HK_FAILURE;
    }
    hkTextString pattern(given);
    if (given[len - 1] != '/') {
        pattern += "/";
    }
    pattern += "*";
    hkArray<char> scratch;
    const char* converted = convertPathHook(pattern.cString(), scratch);
    hkTextString directory(converted, hkStringLength(converted) - 1);

    struct stat st;
    // Checked before opendir so that a missing path or a plain file reports failure, while a
    // directory that merely cannot be opened gives success with nothing added.
    if (::stat(directory.cString(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return HK_FAILURE;
    }
    DIR* dir = ::opendir(directory.cString());
    if (!dir) {
        return HK_SUCCESS; // an enumeration that cannot go on ends early with success
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        bool isDir = e->d_type == DT_DIR;
        // The entry type may be unreported or describe the link itself. stat follows links, so a
        // link to a directory is listed as a directory and a dangling one as a file.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            hkTextString full = directory + e->d_name;
            struct stat es;
            isDir = ::stat(full.cString(), &es) == 0 && S_ISDIR(es.st_mode);
        }
        char* copy = hkStringDuplicate(e->d_name);
        // Running out of memory ends the walk; the names gathered so far stay and the directory is
        // still closed.
        if (!copy) {
            break;
        }
        (isDir ? listing.directories : listing.files).pushBack(copy);
    }
    ::closedir(dir);
    return HK_SUCCESS;
}

const char* hkNativeNormalizePath(const char* name, hkArray<char>& out)
{
    hkTextString s(name ? name : "");
    bool changed = s.substituteInPlace('\\', '/', REPLACE_ALL);
    // Replacing "/./" once per occurrence may leave a new one where two met ("/././"): repeat.
    while (s.substituteInPlace(hkTextString("/./"), hkTextString("/"), REPLACE_ALL)) {
        changed = true;
    }
    // One removal is enough for repeated prefixes: the loop above has already turned "././a" into
    // "./a", which becomes "a" here.
    if (s.hasPrefix("./")) {
        s = s.cString() + 2;
        changed = true;
    }
    // out is left untouched in this case, and a null name comes back as null.
    if (!changed) {
        return name;
    }
    copyInto(out, s.cString(), s.getLength());
    return out.begin();
}
