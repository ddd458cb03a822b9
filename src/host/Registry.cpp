#include "host/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace host::registry {

struct Key {
    std::string path; // "root\lower-case key path"
    bool write;
};

namespace {

struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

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
    while (!p.empty() && p.back() == '\\')
        p.pop_back();
    return std::string(root == Root::LocalMachine ? "HKLM" : "HKCU") + "\\" + Lower(p);
}

struct Store {
    std::mutex lock;
    std::string file;
    bool loaded = false;
    std::map<std::string, std::map<std::string, Value>> keys; // key -> lower-case name -> value
};

Store& TheStore()
{
    static Store store;
    return store;
}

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

// Text lines: key <TAB> name <TAB> type <TAB> hex bytes. Names and keys hold no tabs or newlines
// (such names are refused when set).
void Load(Store& s)
{
    if (s.loaded)
        return;
    s.loaded = true;
    if (s.file.empty())
        s.file = DefaultFile();
    std::ifstream in(s.file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, name, type, hex;
        if (!std::getline(fields, key, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, type, '\t'))
            continue;
        std::getline(fields, hex);
        Value v;
        v.type = uint32_t(std::strtoul(type.c_str(), nullptr, 10));
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            v.bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        s.keys[key];
        if (name != "\x01") // a key without values
            s.keys[key][name] = v;
    }
}

void MakeFolders(const std::string& file)
{
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1))
        ::mkdir(file.substr(0, at).c_str(), 0755);
}

bool Save(Store& s)
{
    MakeFolders(s.file);
    const std::string temp = s.file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return false;
        for (const auto& [key, values] : s.keys) {
            if (values.empty())
                out << key << "\t\x01\t0\t\n";
            for (const auto& [name, v] : values) {
                out << key << '\t' << name << '\t' << v.type << '\t';
                static const char* digits = "0123456789abcdef";
                for (uint8_t b : v.bytes)
                    out << digits[b >> 4] << digits[b & 15];
                out << '\n';
            }
        }
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), s.file.c_str()) == 0;
}

bool CleanName(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p == '\t' || *p == '\n' || *p == '\r' || *p == '\x01')
            return false;
    return true;
}

} // namespace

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
    s.keys[name];
    *key = new Key{name, true};
    return kSuccess;
}

long QueryValue(KeyHandle key, const char* name, uint32_t* type, void* data, uint32_t* size)
{
    if (!key)
        return kInvalidParameter;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    auto k = s.keys.find(key->path);
    if (k == s.keys.end())
        return kNotFound;
    auto v = k->second.find(Lower(name ? name : ""));
    if (v == k->second.end())
        return kNotFound;
    if (type)
        *type = v->second.type;
    const uint32_t n = uint32_t(v->second.bytes.size());
    if (!size)
        return data ? kInvalidParameter : kSuccess;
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
    return (k != s.keys.end() && k->second.erase(Lower(name ? name : ""))) ? kSuccess : kNotFound;
}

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
