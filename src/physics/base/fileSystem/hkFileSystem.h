#pragma once
// The one replaceable global file system through which the SDK opens files by name. Opening
// never fails with null: a file that cannot be opened gives a stream whose isOk is false.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/stream/hkStreamReader.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkFileSystem : public hkReferencedObject, public hkSingleton<hkFileSystem> {
public:
    // Names found in a directory, each its own copy from hkStringDuplicate. The listing frees
    // the copies it still holds when it is destroyed.
    struct DirectoryEntries {
        hkArray<char*> directories;
        hkArray<char*> files;
        ~DirectoryEntries();
        void clear();
    };

    // A new reader (or writer) holding one reference for the caller, or null only when no
    // memory is available for the stream object.
    virtual hkStreamReader* createReader(const char* name) = 0;
    virtual hkStreamWriter* createWriter(const char* name) = 0;
    // 0 on success, 1 when the path is not an existing directory.
    virtual int enumerateDirectory(const char* path, DirectoryEntries& listing) = 0;
};

// Files opened with the runtime library: readers as they are (they can mark), writers behind a
// 4096-byte buffer.
class hkNativeFileSystem : public hkFileSystem {
public:
    hkStreamReader* createReader(const char* name) override;
    hkStreamWriter* createWriter(const char* name) override;
    int enumerateDirectory(const char* path, DirectoryEntries& listing) override;
};

// Host hooks of the native file system, replaceable by the program.
using hkEnumerateDirectoryFunc = int (*)(const char* path, hkFileSystem::DirectoryEntries& listing);
// Turns an SDK path into the host's form in scratch; returns scratch's data.
using hkConvertPathFunc = const char* (*)(const char* name, hkArray<char>& scratch);
// Cleans a path ('\\' to '/', "/./" to "/", a leading "./" dropped); returns name itself when
// nothing changed, else out's data.
using hkNormalizePathFunc = const char* (*)(const char* name, hkArray<char>& out);

extern hkEnumerateDirectoryFunc enumerateDirectoryHook;
extern hkConvertPathFunc convertPathHook;
extern hkNormalizePathFunc normalizePathHook;

int hkNativeEnumerateDirectory(const char* path, hkFileSystem::DirectoryEntries& listing);
// This host keeps '/' as its separator: the conversion copies the name unchanged.
const char* hkNativeConvertPath(const char* name, hkArray<char>& scratch);
const char* hkNativeNormalizePath(const char* name, hkArray<char>& out);
