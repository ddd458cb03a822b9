#pragma once
// The registry: keys named by paths under a root, each holding named values of a type and bytes.
// Kept in one text file under the user's configuration folder ($NIGHTRUN_REGISTRY names the file;
// else $XDG_CONFIG_HOME/nightrun/registry, else ~/.config/nightrun/registry). Key paths and value
// names compare without regard to ASCII case. Every change is written back when its key closes,
// through a temporary file that replaces the old one, so an interrupted write loses nothing.
//
// Bad files are said on standard error, naming the file, and never block: a FIFO, folder or device
// in the store's place, or a file that cannot be read, is not read and never written over (changes
// then last for the run); lines that hold no setting are dropped when the store is written back; a
// write that fails leaves the old file and no temporary file, and CloseKey answers kAccessDenied.
#include <cstdint>
#include <string>

namespace host::registry {

enum class Root { LocalMachine, CurrentUser };

enum : uint32_t { kTypeString = 1, kTypeBinary = 3, kTypeDword = 4 };

// Results as the system reports them.
enum : long { kSuccess = 0, kNotFound = 2, kAccessDenied = 5, kInvalidParameter = 87, kMoreData = 234 };

struct Key;
using KeyHandle = Key*;

long OpenKey(Root root, const char* path, bool write, KeyHandle* key);
// Opens the key, creating it when it does not exist.
long CreateKey(Root root, const char* path, KeyHandle* key);
// Copies the value into data (size in: capacity, out: the value's size). A value larger than the
// capacity copies nothing and answers kMoreData.
long QueryValue(KeyHandle key, const char* name, uint32_t* type, void* data, uint32_t* size);
long SetValue(KeyHandle key, const char* name, uint32_t type, const void* data, uint32_t size);
long DeleteValue(KeyHandle key, const char* name);
long CloseKey(KeyHandle key);

// The file the store lives in; tests point it elsewhere (empty restores the default) and drop
// what was loaded.
void SetStoreFile(const std::string& path);
std::string StoreFile();

} // namespace host::registry
