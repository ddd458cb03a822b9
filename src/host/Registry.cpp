/*
 * Keeps the registry as one in-memory map that is read from a text file on first use and written
 * back whole. OpenKey and CreateKey load the store and hand out a Key that carries the normalised
 * path; the value calls look that path up in the map, and CloseKey saves when the handle was
 * opened for writing. The single Store is shared by all handles, and its lock is taken by the
 * public functions, so Load and Save expect it to be held already. A file that could not be read
 * sets a flag that stops Save for as long as that file stays loaded.
 */
#include "host/Registry.h"
#include "host/FileKind.h"

#include "host/Fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host::registry {

// What a KeyHandle points to. It holds the path as text and no pointer into the map, so a handle
// stays usable when the map is cleared or the key is gone: the next lookup simply finds nothing.
// OpenKey and CreateKey allocate it, CloseKey frees it.
struct Key {
    std::string path; // "root\lower-case key path"
    bool write;
};

namespace {

struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

// Folds ASCII letters only and ignores the locale, so the bytes of UTF-8 names above 0x7F pass
// unchanged and a stored name folds the same way on every machine.
std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Key paths use "\" between names; "/" is taken as the same separator.
std::string KeyName(Root root, const char* path)
{
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '/')
            c = '\\';
    // Trailing separators go, so "Software/Game/" and "Software\Game" under CurrentUser both
    // become "HKCU\software\game". An empty path leaves "HKCU\", the root itself.
    while (!p.empty() && p.back() == '\\')
        p.pop_back();
    return std::string(root == Root::LocalMachine ? "HKLM" : "HKCU") + "\\" + Lower(p);
}

// The whole registry and what is known of its file. Everything below the lock is read and changed
// while holding it.
struct Store {
    std::mutex lock;
    // Empty until SetStoreFile or the first Load fills it in.
    std::string file;
    bool loaded = false;
    // The file is there but could not be read: it is never written over, so settings that could
    // not be read are not lost; changes then live for this run only.
    bool unreadable = false;
    // Keeps the report about unwritten settings to one per loaded file, although every close of a
    // writable key comes through Save.
    bool toldUnwritten = false;
    std::map<std::string, std::map<std::string, Value>> keys; // key -> lower-case name -> value
};

// A store larger than this is no registry the program wrote: it is not read.
constexpr off_t kMaxStoreBytes = off_t(256) << 20;

// A local static is built on first use, and the language makes that safe when several threads
// arrive at once.
Store& TheStore()
{
    static Store store;
    return store;
}

// A variable that is set but empty counts as not set. Without either folder variable the store
// goes below the current folder.
std::string DefaultFile()
{
    if (const char* f = std::getenv("NIGHTRUN_REGISTRY"); f && *f)
        return f;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = ".";
    return base + "/nightrun/registry";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line: key <TAB> name <TAB> type <TAB> hex bytes. False for anything else (the line is then
// dropped): a key outside the two roots, a name with control characters, a type that is no
// decimal 32-bit number, bytes that are no whole hex pairs.
bool ParseLine(const std::string& line, std::string* key, std::string* name, Value* value)
{
    const size_t a = line.find('\t');
    // A tab that was not found is passed along as npos; adding 1 to it would wrap to 0 and search
    // the line from its start again.
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    const size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
    // Exactly three tabs are required, no fewer and no more.
    if (c == std::string::npos || line.find('\t', c + 1) != std::string::npos)
        return false;
    *key = line.substr(0, a);
    *name = line.substr(a + 1, b - a - 1);
    const std::string type = line.substr(b + 1, c - b - 1);
    const std::string hex = line.substr(c + 1);
    // The root names are matched in upper case as KeyName writes them; a line beginning "hkcu\" is
    // refused, while the rest of the path may have any case.
    if ((key->compare(0, 5, "HKLM\\") != 0 && key->compare(0, 5, "HKCU\\") != 0) || key->size() < 5)
        return false;
    for (char ch : *key)
        if (static_cast<unsigned char>(ch) < 0x20)
            return false;
    // A name of the single character 0x01 is let through, since StoreText writes it to keep a key
    // that has no values.
    for (char ch : *name)
        if (static_cast<unsigned char>(ch) < 0x20 && !(ch == '\x01' && name->size() == 1))
            return false;
    // Ten digits are enough for any 32-bit number and keep the 64-bit sum below from overflowing.
    // 4294967296 also has ten digits and is caught by the range check after the loop.
    if (type.empty() || type.size() > 10)
        return false;
    uint64_t t = 0;
    for (char ch : type) {
        if (ch < '0' || ch > '9')
            return false;
        t = t * 10 + uint64_t(ch - '0');
    }
    if (t > 0xFFFFFFFFull || hex.size() % 2 != 0)
        return false;
    value->type = uint32_t(t);
    value->bytes.clear();
    value->bytes.reserve(hex.size() / 2);
    // Two digits make a byte, in either case: "0aFF" gives 0x0A and 0xFF. An empty text is a value
    // of no bytes.
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        value->bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return true;
}

// Reads the whole file without ever blocking on it: a FIFO or device in its place is refused.
// False (and reported) when the file is there but cannot be read; a missing file reads as empty.
bool ReadStoreText(const std::string& file, std::string* text)
{
    text->clear();
    // Looked at before the open, so no device or FIFO is ever opened in the normal case; the open
    // file is looked at again, which no change of the path in between escapes.
    struct stat before {};
    if (::stat(file.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        Reportf("%s: %s, not a regular file; the settings are not read, nor written back", file.c_str(),
                host::FileKindName(before.st_mode));
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a writer should a FIFO have taken the path since
    // the check above.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file yet is the normal first run: the text stays empty and the store may be written
        // later.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        Reportf("%s: the settings cannot be read: %s; they are not written back either", file.c_str(),
                std::strerror(errno));
        return false;
    }
    // Asked of the descriptor and not of the path, so the answer is about the very file that will
    // be read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Reportf("%s: %s, not a regular file; the settings are not read, nor written back", file.c_str(),
                host::FileKindName(st.st_mode));
        ::close(fd);
        return false;
    }
    if (st.st_size > kMaxStoreBytes) {
        Reportf("%s: %lld bytes, more than the %lld bytes a settings file may have; it is not read, nor written "
                "back",
                file.c_str(), static_cast<long long>(st.st_size), static_cast<long long>(kMaxStoreBytes));
        ::close(fd);
        return false;
    }
    text->resize(size_t(st.st_size));
    size_t done = 0;
    bool ok = true;
    // Reads until read answers 0, not until the measured size is reached. A file of 100 bytes
    // fills the buffer, which then grows to 100 + 4096 + 50 = 4246; the next read gives 0 and the
    // text is cut back to 100.
    for (;;) {
        if (done == text->size())
            text->resize(done + 4096 + done / 2); // the file grew since it was measured
        const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Reportf("%s: the settings cannot be read: %s; they are not written back either", file.c_str(),
                    std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += size_t(n);
        // The size limit is checked again on what was really read, since a growing file can pass
        // the check made on its measured size.
        if (off_t(done) > kMaxStoreBytes) {
            Reportf("%s: more than the %lld bytes a settings file may have; it is not read, nor written back",
                    file.c_str(), static_cast<long long>(kMaxStoreBytes));
            ok = false;
            break;
        }
    }
    ::close(fd);
    text->resize(done);
    return ok;
}

// Fills the store once; the caller holds the lock. Later calls return at once until SetStoreFile
// clears the flag.
void Load(Store& s)
{
    if (s.loaded)
        return;
    // Set before the reading, so a file that cannot be read is tried and reported once and not at
    // every key that is opened.
    s.loaded = true;
    s.unreadable = false;
    s.toldUnwritten = false;
    if (s.file.empty())
        s.file = DefaultFile();
    std::string text;
    if (!ReadStoreText(s.file, &text)) {
        s.unreadable = true;
        return;
    }
    size_t dropped = 0;
    size_t firstDropped = 0;
    size_t lineNumber = 0;
    // Takes the text line by line. A last line without a newline ends at the end of the text, and
    // at then lies beyond it, which ends the loop.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Accepts lines that an editor ended with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::string key, name;
        Value v;
        if (!ParseLine(line, &key, &name, &v)) {
            if (dropped++ == 0)
                firstDropped = lineNumber;
            continue;
        }
        // Keys and names compare without regard to case: a hand-edited line is found as well.
        key = key.substr(0, 5) + Lower(key.substr(5));
        // Makes the key even when the line is only the marker of a key without values. When a name
        // occurs twice in a key, the later line wins.
        s.keys[key];
        if (name != "\x01") // a key without values
            s.keys[key][Lower(name)] = std::move(v);
    }
    if (dropped > 0)
        Reportf("%s: %zu line(s) that hold no setting (the first is line %zu) are dropped when the settings are "
                "written back",
                s.file.c_str(), dropped, firstDropped);
}

// Makes each folder above the file in turn: for "/a/b/registry" that is "/a", then "/a/b". The
// search starts at 1 to pass over a leading slash. Results are ignored because a folder that
// exists fails too; one that is really missing shows when Save opens its file.
void MakeFolders(const std::string& file)
{
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1))
        ::mkdir(file.substr(0, at).c_str(), 0755);
}

// Continues after short writes and interrupted ones. On false, errno tells why.
bool WriteAllBytes(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, and Save reports whatever is there, so a reason is
            // supplied.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes the form that ParseLine reads. A value of type 4 with the bytes 80 02 00 00 ends in the
// fields 4 and 80020000. The maps are sorted, so the same settings give the same text.
std::string StoreText(const Store& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const auto& [key, values] : s.keys) {
        // Without this marker line an empty key would vanish at the next load.
        if (values.empty())
            out += key + "\t\x01\t0\t\n";
        for (const auto& [name, v] : values) {
            out += key + '\t' + name + '\t' + std::to_string(v.type) + '\t';
            for (uint8_t b : v.bytes) {
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            out += '\n';
        }
    }
    return out;
}

// Writes the store through a temporary file that then replaces the old one, so an interrupted
// write loses nothing. A failure is reported, naming the file, and leaves no temporary behind.
bool Save(Store& s)
{
    // Writing now would replace settings that were never seen with the few made in this run.
    if (s.unreadable) {
        if (!s.toldUnwritten)
            Reportf("%s: the settings of this run are not written, since the file could not be read",
                    s.file.c_str());
        s.toldUnwritten = true;
        return false;
    }
    MakeFolders(s.file);
    // Placed beside the store file, so the rename stays within one folder and can replace the old
    // file in one step.
    const std::string temp = s.file + ".tmp";
    struct stat before {};
    if (::lstat(temp.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        Reportf("%s: %s, not a regular file; the settings are not written", temp.c_str(), host::FileKindName(before.st_mode));
        return false;
    }
    // O_TRUNC clears what an interrupted run left behind, and O_NOFOLLOW refuses a symbolic link
    // in the temporary file's place.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) {
        Reportf("%s: the settings cannot be written: %s", temp.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Reportf("%s: %s, not a regular file; the settings are not written", temp.c_str(), host::FileKindName(st.st_mode));
        ::close(fd);
        return false;
    }
    const char* failed = nullptr;
    int error = 0;
    // The data is forced out before the rename; otherwise a crash could leave the new name on a
    // file whose contents never arrived.
    if (!WriteAllBytes(fd, StoreText(s)) || ::fsync(fd) != 0) {
        failed = "the settings cannot be written";
        error = errno;
    }
    // Closing can report a late write error too. An error found earlier is kept, since it is the
    // cause.
    if (::close(fd) != 0 && failed == nullptr) {
        failed = "the settings cannot be written";
        error = errno;
    }
    if (failed == nullptr && std::rename(temp.c_str(), s.file.c_str()) != 0) {
        failed = "the settings cannot replace the previous ones";
        error = errno;
    }
    if (failed != nullptr) {
        Reportf("%s: %s: %s; %s keeps the previous settings", temp.c_str(), failed, std::strerror(error),
                s.file.c_str());
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Refuses the characters the file uses to separate fields and lines, and 0x01, which marks a key
// without values.
bool CleanName(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p == '\t' || *p == '\n' || *p == '\r' || *p == '\x01')
            return false;
    return true;
}

} // namespace

// Drops what is in memory without saving it; the next OpenKey or CreateKey reads the new file.
void SetStoreFile(const std::string& path)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    s.file = path.empty() ? DefaultFile() : path;
    s.keys.clear();
    s.loaded = false;
}

std::string StoreFile()
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    return s.file.empty() ? DefaultFile() : s.file;
}

long OpenKey(Root root, const char* path, bool write, KeyHandle* key)
{
    if (!key || !path)
        return kInvalidParameter;
    *key = nullptr;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    Load(s);
    // Keys are a flat list of full paths. Creating "a\b" does not create "a", so opening "a" then
    // answers kNotFound.
    const std::string name = KeyName(root, path);
    if (!s.keys.count(name))
        return kNotFound;
    *key = new Key{name, write};
    return kSuccess;
}

long CreateKey(Root root, const char* path, KeyHandle* key)
{
    if (!key || !path || !CleanName(path))
        return kInvalidParameter;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    Load(s);
    const std::string name = KeyName(root, path);
    // Adds an empty key when there is none and leaves the values of an existing one alone. The
    // file learns of it when the handle closes.
    s.keys[name];
    *key = new Key{name, true};
    return kSuccess;
}

// With data null and size given it only reports the size, so a caller can ask first and allocate
// after. The type is filled in even when the answer is kMoreData.
long QueryValue(KeyHandle key, const char* name, uint32_t* type, void* data, uint32_t* size)
{
    if (!key)
        return kInvalidParameter;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    auto k = s.keys.find(key->path);
    if (k == s.keys.end())
        return kNotFound;
    // A null name is the same as the empty one, here and in SetValue and DeleteValue.
    auto v = k->second.find(Lower(name ? name : ""));
    if (v == k->second.end())
        return kNotFound;
    if (type)
        *type = v->second.type;
    const uint32_t n = uint32_t(v->second.bytes.size());
    if (!size)
        return data ? kInvalidParameter : kSuccess;
    // For a value of 4 bytes and a capacity of 2, size becomes 4 and data is left untouched.
    if (data && *size < n) {
        *size = n;
        return kMoreData;
    }
    if (data && n)
        std::memcpy(data, v->second.bytes.data(), n);
    *size = n;
    return kSuccess;
}

long SetValue(KeyHandle key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    if (!key || (!data && size) || !CleanName(name ? name : ""))
        return kInvalidParameter;
    if (!key->write)
        return kAccessDenied;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    Value v;
    v.type = type;
    v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Replaces a value of the same name, type included, and brings the key back if it is no longer
    // in the map.
    s.keys[key->path][Lower(name ? name : "")] = std::move(v);
    return kSuccess;
}

long DeleteValue(KeyHandle key, const char* name)
{
    if (!key)
        return kInvalidParameter;
    if (!key->write)
        return kAccessDenied;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    auto k = s.keys.find(key->path);
    // The key stays when its last value goes; StoreText then writes it with the marker.
    return (k != s.keys.end() && k->second.erase(Lower(name ? name : ""))) ? kSuccess : kNotFound;
}

// Saves the whole store, not just this key, and does so for any writable handle whether or not
// something changed. The handle is freed even when saving fails, so it must not be used or closed
// again after kAccessDenied.
long CloseKey(KeyHandle key)
{
    if (!key)
        return kInvalidParameter;
    long result = kSuccess;
    if (key->write) {
        Store& s = TheStore();
        std::lock_guard<std::mutex> g(s.lock);
        if (!Save(s))
            result = kAccessDenied;
    }
    delete key;
    return result;
}

} // namespace host::registry
