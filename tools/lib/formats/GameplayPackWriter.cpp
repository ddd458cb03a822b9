/*
 * Turns gameplay records into vaults, packs the vaults into one image and writes that image to
 * disk plain and compressed. AddGameplayClass defines the attributes and WriteGameplayVault stores
 * the values; both derive keys and types by the same rules, so a change in one must be matched in
 * the other. WriteGameplayImage joins finished vaults, WriteGameplayLzc compresses the result, and
 * WriteGameplayFiles saves both forms. CompileLuaChunk stands apart and yields bytes that can
 * serve as a record's byte array.
 */
#include "formats/GameplayPackWriter.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/compress/bCompression.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }
// A name written "0x" and 8 hexadecimal digits stands for that key itself (attributes and records
// that the data knows only by key).
uint32_t Key(const std::string& name)
{
    // The tests for length and digits leave stoul exactly eight hexadecimal digits, so it can
    // neither throw nor exceed 32 bits. "0x0357A77B" gives 0x0357A77B, while a name one digit
    // shorter is hashed like other text.
    if (name.size() == 10 && name[0] == '0' && name[1] == 'x' &&
        name.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
        return uint32_t(std::stoul(name.substr(2), nullptr, 16));
    return Attrib::StringToKey(name.c_str());
}

// The node kind tells how to read a node's value word: inline nodes hold the value itself, while
// pointer and array nodes hold what AddText, AddData or AddArray returned.
constexpr uint8_t kInlineNode = 0x40;
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kDefNoDefault = 0x08;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites four bytes that must already exist; it is used to fill in offsets known only after
// later data has been placed.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// An array value: header {capacity, count, element size, type word}, then the elements.
uint32_t AddArray(VaultWriter& w, const void* elements, uint16_t count, uint16_t elementSize)
{
    // Elements of 16 bytes or more get a 16-byte header, marked by 0x8000 in the type word, and
    // its last 8 bytes stay zero. Three 4-byte keys make the header {3, 3, 4, 0} and a block of 8
    // + 12 = 20 bytes; one 28-byte element makes 16 + 28 = 44.
    const uint32_t headerSize = elementSize >= 16 ? 16 : 8;
    std::vector<uint8_t> block(headerSize + size_t(count) * elementSize, 0);
    const uint16_t header[4] = {count, count, elementSize, uint16_t(headerSize == 16 ? 0x8000 : 0)};
    std::memcpy(block.data(), header, sizeof header);
    // An empty array still gets its header, and its elements pointer is not read.
    if (count)
        std::memcpy(block.data() + headerSize, elements, size_t(count) * elementSize);
    return w.AddData(block.data(), block.size(), 4);
}

uint32_t TypeSize(const std::string& type);

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. TypeSize looks sizes up here, which makes this the place to add a type for
// GameplayRecord::arrays.
const std::vector<std::pair<std::string, uint32_t>>& GameplayAttributeTypes()
{
    static const std::vector<std::pair<std::string, uint32_t>> types = {
        {"bool", 1}, {"uint8_t", 1}, {"int32_t", 4}, {"float", 4}, {"GCollectionKey", 4},
        {"Qv::Reflection::Text", 4}, {"Attrib::Types::Vector3", 12},
        {"uint16_t", 2}, {"GMapCurve", 4}, {"GMapPoint", 8}, {"GMapRegionInfo", 28},
    };
    return types;
}

namespace {
// The size of a gameplay attribute type (0 for a name that is none).
uint32_t TypeSize(const std::string& type)
{
    for (const auto& [name, size] : GameplayAttributeTypes())
        if (name == type)
            return size;
    return 0;
}
} // namespace

void AddGameplayClass(VaultWriter& w, const std::vector<GameplayRecord>& records)
{
    VaultClass c;
    c.key = Key("gameplay");
    c.collectionSlots = 64;
    std::vector<uint32_t> seen;
    // Defines each key once. The first call fixes type, size and array flag, and later calls for
    // the same key do nothing, so the four common attributes below take precedence over what the
    // records use.
    auto define = [&](uint32_t key, const char* type, uint16_t size, bool array) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return;
        seen.push_back(key);
        c.definitions.push_back({key, Key(type), 0, size, 0, uint8_t(kDefNoDefault | (array ? 0x01 : 0))});
    };
    define(Key("Template"), "bool", 1, false);
    define(0x0357A77Bu, "uint8_t", 1, false);
    define(Key("Children"), "GCollectionKey", 4, true);
    define(Key("RecordName"), "Qv::Reflection::Text", 4, false);
    for (const GameplayRecord& r : records) {
        // A link counts as an array unless it has exactly one target and is not marked as one.
        // WriteGameplayVault makes the same choice per record, and the two conditions must stay
        // alike.
        for (const GameplayRecord::KeyLink& link : r.keyLinks)
            define(Key(link.attribute), "GCollectionKey", 4, link.array || link.targets.size() != 1);
        for (const auto& t : r.texts)
            define(Key(t.first), "Qv::Reflection::Text", 4, false);
        for (const auto& v : r.ints)
            define(Key(v.first), "int32_t", 4, false);
        for (const auto& v : r.floats)
            define(Key(v.first), "float", 4, false);
        for (const auto& v : r.bools)
            define(Key(v.first), "bool", 1, false);
        for (const auto& v : r.bytes)
            define(Key(v.first), "uint8_t", 1, true);
        for (const auto& v : r.vectors)
            define(Key(v.first), "Attrib::Types::Vector3", 12, false);
        for (const auto& a : r.arrays)
            define(Key(a.attribute), a.type.c_str(), uint16_t(TypeSize(a.type)), true);
    }
    w.AddClass(c);
}

// Differs from Key in also taking a capital X: "0X0357A77B" is a key here but would be hashed as
// an attribute name.
uint32_t GameplayRecordKey(const std::string& name)
{
    // "0x" and eight hexadecimal digits: a record known only by its key.
    if (name.size() == 10 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') &&
        name.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
        return uint32_t(std::stoul(name.substr(2), nullptr, 16));
    return Key(name);
}

// Each record becomes one collection whose nodes follow the order of the blocks below. Text,
// arrays and vectors go into the writer's data first, and the node keeps the value that the call
// returned.
VaultBlocks WriteGameplayVault(const std::string& packName, const std::vector<GameplayRecord>& records)
{
    VaultWriter w(packName);
    for (const GameplayRecord& r : records) {
        VaultCollection c;
        c.key = GameplayRecordKey(r.name);
        c.classKey = Key("gameplay");
        // Key 0 stands for no parent, so an empty name must not reach the hash.
        c.parentKey = r.parent.empty() ? 0 : GameplayRecordKey(r.parent);
        c.nodes.push_back({Key("RecordName"), w.AddText(r.name), Key("Qv::Reflection::Text"), kPointerNode});
        // Template and the kind byte are written only when set; a record with the default values
        // has no node for them.
        if (r.isTemplate)
            c.nodes.push_back({Key("Template"), 1, Key("bool"), kInlineNode});
        if (r.kind)
            c.nodes.push_back({0x0357A77Bu, r.kind, Key("uint8_t"), kInlineNode});
        if (!r.children.empty()) {
            std::vector<uint32_t> keys;
            for (const std::string& child : r.children)
                keys.push_back(GameplayRecordKey(child));
            c.nodes.push_back({Key("Children"), AddArray(w, keys.data(), uint16_t(keys.size()), 4),
                               Key("GCollectionKey"), kArrayNode});
        }
        for (const GameplayRecord::KeyLink& link : r.keyLinks) {
            std::vector<uint32_t> keys;
            for (const std::string& t : link.targets)
                keys.push_back(GameplayRecordKey(t));
            // No targets at all also take the array path, as an array of count 0, so keys[0] below
            // is read only when it exists.
            if (link.array || keys.size() != 1)
                c.nodes.push_back({Key(link.attribute), AddArray(w, keys.data(), uint16_t(keys.size()), 4),
                                   Key("GCollectionKey"), kArrayNode});
            else
                c.nodes.push_back({Key(link.attribute), keys[0], Key("GCollectionKey"), kInlineNode});
        }
        for (const auto& [name, text] : r.texts)
            c.nodes.push_back({Key(name), w.AddText(text), Key("Qv::Reflection::Text"), kPointerNode});
        // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
        for (const auto& [name, v] : r.ints)
            c.nodes.push_back({Key(name), uint32_t(v), Key("int32_t"), kInlineNode});
        for (const auto& [name, v] : r.floats) {
            uint32_t bits = 0;
            // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, where a
            // cast would give 1.
            std::memcpy(&bits, &v, 4);
            c.nodes.push_back({Key(name), bits, Key("float"), kInlineNode});
        }
        for (const auto& [name, v] : r.bools)
            c.nodes.push_back({Key(name), v ? 1u : 0u, Key("bool"), kInlineNode});
        // The count field has 16 bits, so the array ends after 65,535 bytes; without the limit,
        // the cast would wrap 65,536 to 0.
        for (const auto& [name, v] : r.bytes)
            c.nodes.push_back({Key(name), AddArray(w, v.data(), uint16_t(std::min<size_t>(v.size(), 0xFFFF)), 1),
                               Key("uint8_t"), kArrayNode});
        for (const GameplayRecord::TypedArray& a : r.arrays) {
            const uint32_t size = TypeSize(a.type);
            // An unknown type has size 0 and gives an empty array, which also avoids dividing by
            // zero. Only whole elements count: 30 bytes of a 4-byte type make 7, and the last 2
            // bytes are left out.
            const size_t count = size ? std::min<size_t>(a.bytes.size() / size, 0xFFFF) : 0;
            c.nodes.push_back({Key(a.attribute), AddArray(w, a.bytes.data(), uint16_t(count), uint16_t(size)),
                               Key(a.type), kArrayNode});
        }
        for (const auto& [name, v] : r.vectors) {
            float xyz[3] = {0, 0, 0};
            // Missing components stay 0 and those after the third are ignored. The 12 bytes do not
            // fit the value word, so the node refers to data.
            std::memcpy(xyz, v.data(), std::min<size_t>(v.size(), 3) * 4);
            c.nodes.push_back({Key(name), w.AddData(xyz, sizeof xyz, 4), Key("Attrib::Types::Vector3"), kPointerNode});
        }
        w.AddCollection(c);
    }
    return w.Build();
}

// Takes the packs by value, so sorting leaves the caller's list as it was. Header and entry table
// are laid down first and their offsets filled in as the data is placed.
std::vector<uint8_t> WriteGameplayImage(std::vector<GameplayPack> packs)
{
    std::sort(packs.begin(), packs.end(), [](const GameplayPack& a, const GameplayPack& b) { return a.name < b.name; });
    const uint32_t n = uint32_t(packs.size());
    std::vector<uint8_t> names;
    std::vector<uint32_t> nameAt;
    for (const GameplayPack& p : packs) {
        nameAt.push_back(uint32_t(names.size()));
        names.insert(names.end(), p.name.begin(), p.name.end());
        names.push_back(0);
    }
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, n);
    PutU32(out, 0); // name block offset, set below
    PutU32(out, uint32_t(names.size()));
    // Reserves the entry table, so that the names start right behind it: with two packs at 16 + 40
    // = 56.
    out.resize(16 + size_t(20) * n, 0);
    SetU32(out, 8, uint32_t(out.size()));
    out.insert(out.end(), names.begin(), names.end());
    // Pads with zeros up to the next multiple of 16, so 66 becomes 80 and 80 stays 80.
    auto align = [&] { out.resize((out.size() + 15) & ~size_t(15), 0); };
    for (uint32_t i = 0; i < n; ++i) {
        const GameplayPack& p = packs[i];
        const size_t e = 16 + size_t(20) * i;
        SetU32(out, e, nameAt[i]);
        // The sizes are those of the data without padding; a reader has to go by the offsets to
        // find the next block.
        SetU32(out, e + 4, uint32_t(p.blocks.bin.size()));
        SetU32(out, e + 8, uint32_t(p.blocks.vlt.size()));
        // Padding must come before the offset is taken, or the entry would point at the zeros
        // ahead of the data.
        align();
        SetU32(out, e + 12, uint32_t(out.size()));
        out.insert(out.end(), p.blocks.bin.begin(), p.blocks.bin.end());
        align();
        SetU32(out, e + 16, uint32_t(out.size()));
        out.insert(out.end(), p.blocks.vlt.begin(), p.blocks.vlt.end());
        align();
    }
    align();
    return out;
}

std::vector<uint8_t> WriteGameplayLzc(const std::vector<uint8_t>& image)
{
    // The buffer starts at the largest size the compressor may need and is cut to the size it
    // reports.
    std::vector<uint8_t> out(bMaxCompressedSize(image.size()));
    const uint32_t size = bCompress(image.data(), uint32_t(image.size()), out.data());
    out.resize(size);
    return out;
}

bool WriteGameplayFiles(const std::string& root, const std::vector<uint8_t>& image)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(root) / "GLOBAL";
    std::error_code ec;
    // The error code overload reports trouble without throwing, and its result is not examined: if
    // the folder is absent, opening the file fails and the function returns false.
    fs::create_directories(folder, ec);
    auto write = [](const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(f);
    };
    // The compressed file is made only after the plain one was written. If the second write fails,
    // the new GAMEPLAY.BIN stays on disk although the result is false.
    return write(folder / "GAMEPLAY.BIN", image) && write(folder / "GAMEPLAY.LZC", WriteGameplayLzc(image));
}

std::vector<uint8_t> CompileLuaChunk(const std::string& source, const std::string& chunkName, std::string* error)
{
    std::vector<uint8_t> out;
    lua_State* L = luaL_newstate();
    if (!L) {
        if (error)
            *error = "no Lua state";
        return out;
    }
    // Loading compiles the source and leaves the function on the stack without running it.
    if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
        // The message belongs to the Lua state, so it is copied before lua_close. The fallback
        // text covers an error value that is not a string.
        if (error)
            *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the chunk does not compile";
        lua_close(L);
        return out;
    }
    // Dumps the function on top of the stack. Lua may deliver the chunk in several pieces, so the
    // writer appends each one and returns 0 to continue. It reaches the vector through ud because
    // a lambda with captures would not convert to the C function pointer.
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* ud) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(ud);
            bytes->insert(bytes->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
            return 0;
        },
        &out);
    lua_close(L);
    return out;
}

} // namespace nrtools
